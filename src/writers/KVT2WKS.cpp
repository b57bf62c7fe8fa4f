#include "korvanta/KVT2WKS.h"

#include <algorithm>
#include <cmath>

#include "korvanta/CodePages.h"
#include "korvanta/Encoding.h"

namespace kvt {

namespace {

constexpr std::uint16_t kOpBOF = 0x0000;
constexpr std::uint16_t kOpEOF = 0x0001;
constexpr std::uint16_t kOpRange = 0x0006;
constexpr std::uint16_t kOpBlank = 0x000C;
constexpr std::uint16_t kOpInteger = 0x000D;
constexpr std::uint16_t kOpNumber = 0x000E;
constexpr std::uint16_t kOpLabel = 0x000F;

constexpr int kLastRangeColumn = 254;
constexpr std::size_t kMaxLabel = 253;
constexpr std::int64_t kMaxInteger = 32767;

// LibreOffice and gnumeric take WK1 labels in code page 850.
constexpr TWorksheetDialect kWK1{"WK1", TKorvantaToWKS::kMaxRows, 0x0404, 0x22, 0x82, 0xF1, 0xF1,
                                 false, 850, false};

// The format byte of a number: fixed (0x00) with the decimals its text shows,
// none for a whole number; general (0x71) for a text in exponent form or with
// more decimals than the byte holds.
std::uint8_t NumberFormatOf(double value, std::string_view text) {
  constexpr std::uint8_t kFixed = 0x00, kGeneral = 0x71;
  if (std::floor(value) == value && std::fabs(value) < 1e15) return kFixed;
  if (text.find_first_of("eE") != std::string_view::npos) return kGeneral;
  const std::size_t sep = text.find(FormatSettings().DecimalSeparator);
  if (sep == std::string_view::npos) return kGeneral;
  std::size_t decimals = 0;
  while (sep + 1 + decimals < text.size() && text[sep + 1 + decimals] >= '0' &&
         text[sep + 1 + decimals] <= '9')
    ++decimals;
  return decimals >= 1 && decimals <= 15 ? static_cast<std::uint8_t>(kFixed | decimals) : kGeneral;
}

char LabelPrefix(TAlignment a) {
  switch (a) {
    case taRightJustify: return '"';
    case taCenter: return '^';
    case taLeftJustify:
    default: return '\'';
  }
}

}  // namespace

const TClassInfo* TKorvantaToWKS::StaticClassInfo() {
  static const TClassInfo info{"TKorvantaToWKS", TKorvantaToCellFile::StaticClassInfo(), {}};
  return &info;
}

TKorvantaToWKS::TKorvantaToWKS(TComponent* owner) : TKorvantaToWKS(owner, kWK1) {
  SetTableType(teWKS);
}

TKorvantaToWKS::TKorvantaToWKS(TComponent* owner, const TWorksheetDialect& dialect)
    : TKorvantaToSheetFile(owner, dialect.name, dialect.maxRows), dialect_(dialect) {}

void TKorvantaToWKS::WriteFileBegin() {
  TKorvantaToSheetFile::WriteFileBegin();
  body_.clear();
  PutLE16(body_, dialect_.version);
  WriteRecord(kOpBOF, body_);
}

void TKorvantaToWKS::WriteFileEnd() {
  TKorvantaToSheetFile::WriteFileEnd();
  if (!EndPart()) return;
  body_.clear();
  WriteRecord(kOpEOF, body_);
}

void TKorvantaToWKS::WriteDimensions(int rowCount, int colCount) {
  TKorvantaToSheetFile::WriteDimensions(rowCount, colCount);
  const int lastColumn = colCount <= kMaxColumn ? colCount - 1 : kLastRangeColumn;
  body_.clear();
  PutLE16(body_, 0);
  PutLE16(body_, 0);
  PutLE16(body_, static_cast<std::uint16_t>(std::max(lastColumn, 0)));
  // An empty sheet ends its range in the first row rather than wrapping to 65535.
  PutLE16(body_, static_cast<std::uint16_t>(std::max(rowCount - 1, 0)));
  WriteRecord(kOpRange, body_);
}

void TKorvantaToWKS::WriteCell(TField* field, TCellType cellType, int aRow, int aCol,
                               const std::string& text, TAlignment alignment, const TFont* font,
                               TColor color) {
  TKorvantaToSheetFile::WriteCell(field, cellType, aRow, aCol, text, alignment, font, color);
  if (!TakesCell(aRow, aCol)) return;

  TCellType type = cellType;
  std::int64_t integer = 0;
  if (Options().contains(soFieldMask)) {
    type = ctString;
  } else {
    const bool number = type == ctInteger || type == ctDouble || type == ctCurrency;
    double parsed;
    if (number && text.empty())
      type = ctBlank;  // a number without a value (a null field) stays empty, not 0
    else if (number && !TryStrToFloat(text, parsed))
      type = ctString;  // a text that is no number stays the text it is
    else if (type == ctInteger &&
             (!TryStrToInt64(text, integer) || integer < -kMaxInteger || integer > kMaxInteger))
      type = ctDouble;  // beyond the integer record, or a fraction
  }

  std::uint16_t opcode;
  std::uint8_t format;
  std::string value;
  switch (type) {
    case ctBlank:
      opcode = kOpBlank;
      format = dialect_.blankFormat;
      break;
    case ctInteger:
      opcode = kOpInteger;
      format = dialect_.integerFormat;
      PutLE16(value, static_cast<std::uint16_t>(static_cast<std::int16_t>(integer)));
      break;
    case ctDouble:
    case ctCurrency: {
      double v = 0.0;
      if (!TryStrToFloat(text, v)) v = 0.0;
      opcode = kOpNumber;
      format = dialect_.numberFormatByValue ? NumberFormatOf(v, text) : dialect_.numberFormat;
      PutLEDouble(value, v);
      break;
    }
    default: {
      // Strings, and dates and times as their formatted text.
      // The label ends at its zero byte: a zero inside the text (binary data
      // shown as text) would leave bytes a reader takes for garbage, so the
      // label stops there.
      std::string_view source = text;
      source = source.substr(0, source.find('\0'));
      const int target =
          CharacterSet() == csASCII_MSDOS ? OEMCodePage() : dialect_.labelCodePage;
      bool cut = source.size() < text.size();
      bool fittedCut = false;
      const std::string label =
          ConvertFitted(source, TextCodePage(), target, kMaxLabel, &fittedCut);
      if (cut || fittedCut) NoteLoss(wkTextsCut, static_cast<int>(kMaxLabel));
      opcode = kOpLabel;
      format = dialect_.labelFormat;
      value += LabelPrefix(alignment);
      if (dialect_.labelLengthByte) value += static_cast<char>(label.size());
      value.append(label);
      value += '\0';
      break;
    }
  }
  body_.clear();
  body_ += static_cast<char>(format);
  PutLE16(body_, static_cast<std::uint16_t>(aCol));
  PutLE16(body_, static_cast<std::uint16_t>(aRow));
  body_ += value;
  WriteRecord(opcode, body_);
}

}  // namespace kvt
