#include "korvanta/KVT2XLS.h"

#include <algorithm>
#include <cmath>

#include "korvanta/Encoding.h"

namespace kvt {

namespace {

constexpr std::uint16_t kRecBOF = 0x0809;
constexpr std::uint16_t kRecFormat = 0x001E;
constexpr std::uint16_t kRecDimensions = 0x0200;
constexpr std::uint16_t kRecColWidth = 0x0024;
constexpr std::uint16_t kRecBlank = 0x0001;
constexpr std::uint16_t kRecInteger = 0x0002;
constexpr std::uint16_t kRecNumber = 0x0003;
constexpr std::uint16_t kRecLabel = 0x0004;
constexpr std::uint16_t kRecFont = 0x0031;
constexpr std::uint16_t kRecEOF = 0x000A;

constexpr std::uint16_t kWorksheet = 0x0010;

// Format indexes of the cells, into NumberFormats().
constexpr std::uint8_t kFmtGeneral = 0;
constexpr std::uint8_t kFmtInteger = 1;
constexpr std::uint8_t kFmtDouble = 2;
constexpr std::uint8_t kFmtCurrency = 8;
constexpr std::uint8_t kFmtDate = 14;
constexpr std::uint8_t kFmtTime = 18;
constexpr std::uint8_t kFmtDateTime = 22;

constexpr std::size_t kMaxLabel = 255;
constexpr int kMaxWidth = 255;  // characters; more would overflow the 1/256 units

std::uint8_t AlignmentCode(TAlignment a) {
  switch (a) {
    case taRightJustify: return 3;
    case taCenter: return 2;
    case taLeftJustify:
    default: return 1;
  }
}

// A counted 8-bit string: one length byte, then at most 255 bytes.
void PutShortString(std::string& out, std::string_view text) {
  text = text.substr(0, std::min<std::size_t>(text.size(), 255));
  out += static_cast<char>(text.size());
  out.append(text);
}

double ParseFloat(const std::string& text) {
  double v = 0.0;
  return TryStrToFloat(text, v) ? v : 0.0;
}

}  // namespace

const TClassInfo* TKorvantaToXLS::StaticClassInfo() {
  using R = TKVTCustomBaseComponent;
  static const TClassInfo info{
      "TKorvantaToXLS",
      TKorvantaToCellFile::StaticClassInfo(),
      {PropObj<R, TKorvantaStyle>("ExportStyle", "TKorvantaStyle", &R::ExportStyle,
                                  &R::SetExportStyle)}};
  return &info;
}

TKorvantaToXLS::TKorvantaToXLS(TComponent* owner) : TKorvantaToSheetFile(owner, "XLS", kMaxRows) {
  SetTableType(teXLS);
}

TKorvantaToXLS::~TKorvantaToXLS() = default;

std::vector<std::string> TKorvantaToXLS::NumberFormats() {
  const TFormatSettings& fs = FormatSettings();
  std::string currency;
  switch (fs.CurrencyFormat) {
    case 0: currency = fs.CurrencyString + "00.00"; break;
    case 2: currency = fs.CurrencyString + " 00.00"; break;
    case 3: currency = "00.00 " + fs.CurrencyString; break;
    default: currency = "00.00" + fs.CurrencyString; break;
  }
  return {"General",
          "0",
          "0.00",
          "#,##0",
          "#,##0.00",
          "($#,##0_);($#,##0)",
          "($#,##0_);[Red]($#,##0)",
          currency,
          "($#,##0.00_);[Red]($#,##0.00)",
          "0%",
          "0.00%",
          "0.00E+00",
          "# ?/?",
          "# ?\?/??",
          fs.ShortDateFormat,
          "d-mmm-yy",
          "d-mmm",
          "mmm-yy",
          fs.ShortTimeFormat,
          "h:mm:ss AM/PM",
          "h:mm",
          "h:mm:ss",
          fs.ShortDateFormat,
          "(#,##0_);(#,##0)",
          "(#,##0_);[Red](#,##0)",
          "(#,##0.00_);(#,##0.00)",
          "(#,##0.00_);[Red](#,##0.00)",
          "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)",
          "_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)",
          "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"?\?_);_(@_)",
          "_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"?\?_);_(@_)",
          "mm:ss",
          "[h]:mm:ss",
          "mm:ss.0",
          "##0.0E+0",
          "@"};
}

// ------------------------------------------------------------------- run

void TKorvantaToXLS::BeforeExecute() {
  TKorvantaToSheetFile::BeforeExecute();
  fontTable_.clear();
}

void TKorvantaToXLS::AfterExecute() {
  fontTable_.clear();
  fontTable_.shrink_to_fit();
  fontRecords_.reset();
  TKorvantaToSheetFile::AfterExecute();
}

// --------------------------------------------------------------- records

void TKorvantaToXLS::WriteFileBegin() {
  TKorvantaToSheetFile::WriteFileBegin();
  body_.clear();
  PutLE16(body_, 0);
  PutLE16(body_, kWorksheet);
  PutLE16(body_, 0);
  WriteRecord(kRecBOF, body_);
  for (const std::string& format : NumberFormats()) WriteFormatRecord(format);
}

void TKorvantaToXLS::WriteFormatRecord(const std::string& format) {
  body_.clear();
  PutShortString(body_, format);
  WriteRecord(kRecFormat, body_);
}

void TKorvantaToXLS::WriteDimensions(int rowCount, int colCount) {
  TKorvantaToSheetFile::WriteDimensions(rowCount, colCount);
  body_.clear();
  PutLE16(body_, 0);
  PutLE16(body_, static_cast<std::uint16_t>(rowCount));
  PutLE16(body_, 0);
  PutLE16(body_, static_cast<std::uint16_t>(std::clamp(colCount, 0, kMaxColumn)));
  PutLE16(body_, 0);
  WriteRecord(kRecDimensions, body_);
}

void TKorvantaToXLS::WriteColumnWidth(int index, int width) {
  TKorvantaToSheetFile::WriteColumnWidth(index, width);
  if (width < 1 || index < 0 || index > kMaxColumn) return;
  // 10 characters is the grid's default width; it is widened so that such a
  // column does not look unset.
  if (width == 10) width = 12;
  width = std::min(width, kMaxWidth);
  body_.clear();
  body_ += static_cast<char>(index);
  body_ += static_cast<char>(index);
  PutLE16(body_, static_cast<std::uint16_t>(width << 8));
  WriteRecord(kRecColWidth, body_);
}

void TKorvantaToXLS::WriteCell(TField* field, TCellType cellType, int aRow, int aCol,
                               const std::string& text, TAlignment alignment, const TFont* font,
                               TColor color) {
  TKorvantaToSheetFile::WriteCell(field, cellType, aRow, aCol, text, alignment, font, color);
  if (!TakesCell(aRow, aCol)) return;

  TCellType type = cellType;
  std::int64_t integer = 0;
  if (Options().contains(soFieldMask)) {
    type = ctString;
  } else if (text.empty()) {
    type = ctBlank;
  } else if (type == ctInteger) {
    if (!TryStrToInt64(text, integer)) integer = 0;
    if (integer > 255 || integer < 0) type = ctDouble;
  }
  if (type == ctBlank && !Options().contains(soExportBlankValues)) return;

  std::uint16_t id = kRecLabel;
  std::uint8_t format = kFmtGeneral;
  std::string value;
  switch (type) {
    case ctBlank:
      id = kRecBlank;
      break;
    case ctInteger:
      id = kRecInteger;
      format = kFmtInteger;
      PutLE16(value, static_cast<std::uint16_t>(integer));
      break;
    case ctDouble:
      id = kRecNumber;
      format = kFmtDouble;
      PutLEDouble(value, ParseFloat(text));
      break;
    case ctCurrency:
      id = kRecNumber;
      format = kFmtCurrency;
      PutLEDouble(value, ParseFloat(text));
      break;
    case ctDateTime: {
      TDateTime v = 0.0;
      if (!TryStrToDateTime(text, v, FormatSettings())) v = 0.0;
      id = kRecNumber;
      format = kFmtDateTime;
      PutLEDouble(value, v);
      break;
    }
    case ctTime: {
      TDateTime v = 0.0;
      if (!TryStrToTime(text, v, FormatSettings())) v = 0.0;
      id = kRecNumber;
      format = kFmtTime;
      PutLEDouble(value, v);
      break;
    }
    case ctDate: {
      double day = std::trunc(StrToDate(text));
      format = kFmtDate;
      // The integer record holds 0..65535; a day outside that (before 1900 or
      // after 2079) would wrap into another date, so it goes as a number.
      if (day >= 0 && day <= 0xFFFF) {
        id = kRecInteger;
        PutLE16(value, static_cast<std::uint16_t>(day));
      } else {
        id = kRecNumber;
        PutLEDouble(value, day);
      }
      break;
    }
    case ctString:
    default:
      id = kRecLabel;
      PutShortString(value, CutLabel(text, kMaxLabel));
      break;
  }

  int fontIndex = 0;
  if (Options().contains(soColorsFonts)) fontIndex = std::max(GetFontIndex(font), 0);

  body_.clear();
  PutLE16(body_, static_cast<std::uint16_t>(aRow));
  PutLE16(body_, static_cast<std::uint16_t>(aCol));
  body_ += '\0';
  body_ += static_cast<char>((fontIndex << 6) | format);
  body_ += static_cast<char>(AlignmentCode(alignment));
  body_ += value;
  WriteRecord(id, body_);
}

// ----------------------------------------------------------------- fonts

int TKorvantaToXLS::GetFontIndex(const TFont* font) {
  if (!font) return -1;
  if (fontTable_.empty()) {
    // Font 0 of every file that uses fonts.
    TFont first;
    first.SetName("Arial");
    first.SetSize(8);
    first.SetStyle(TFontStyles());
    fontTable_.push_back(first);
  }
  // Colour is not part of the worksheet font: fonts that differ only in it share an entry.
  for (std::size_t i = 0; i < fontTable_.size(); ++i) {
    const TFont& f = fontTable_[i];
    if (f.Name() == font->Name() && f.Style() == font->Style() && f.Size() == font->Size())
      return static_cast<int>(i);
  }
  if (fontTable_.size() >= kMaxFonts) return -1;
  fontTable_.push_back(*font);
  return static_cast<int>(fontTable_.size()) - 1;
}

void TKorvantaToXLS::WriteFontRecord(const TFont& font) {
  if (!fontRecords_) fontRecords_ = std::make_unique<TMemoryStream>();
  std::string body;
  PutLE16(body, static_cast<std::uint16_t>(std::clamp(font.Size() * 20, 0, 0xFFFF)));
  PutLE16(body, font.StyleMask());
  PutShortString(body, font.Name());
  std::string record;
  PutRecord(record, kRecFont, body);
  fontRecords_->Write(record);
}

void TKorvantaToXLS::WriteFileEnd() {
  TKorvantaToSheetFile::WriteFileEnd();
  if (!EndPart()) return;
  for (const TFont& f : fontTable_) WriteFontRecord(f);
  if (fontRecords_ && fontRecords_->Size() > 0) WriteString(fontRecords_->Data());
  // Each file carries the fonts of its own cells only.
  fontTable_.clear();
  if (fontRecords_) fontRecords_->Clear();
  body_.clear();
  WriteRecord(kRecEOF, body_);
}

}  // namespace kvt
