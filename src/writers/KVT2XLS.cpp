#include "korvanta/KVT2XLS.h"

#include <algorithm>
#include <cmath>

#include "korvanta/CodePages.h"
#include "korvanta/Encoding.h"
#include "korvanta/Graphics.h"

namespace kvt {

namespace {

constexpr std::uint16_t kRecBOF = 0x0809;
constexpr std::uint16_t kRecCodePage = 0x0042;
constexpr std::uint16_t kRecFormat = 0x001E;
constexpr std::uint16_t kRecDimensions = 0x0200;
constexpr std::uint16_t kRecColWidth = 0x0024;
constexpr std::uint16_t kRecBlank = 0x0001;
constexpr std::uint16_t kRecInteger = 0x0002;
constexpr std::uint16_t kRecNumber = 0x0003;
constexpr std::uint16_t kRecLabel = 0x0004;
constexpr std::uint16_t kRecFont = 0x0031;
constexpr std::uint16_t kRecFontColor = 0x0045;
constexpr std::uint16_t kRecXF = 0x0043;
constexpr std::uint16_t kRecIXFE = 0x0044;
constexpr std::uint16_t kRecEOF = 0x000A;

constexpr std::uint16_t kWorksheet = 0x0010;
// The version word of the beginning of the file. It says "the records of the
// first spreadsheet generation": one reader takes a file without it for the
// later generation, whose sheets keep no FORMAT, FONT, XF or COLWIDTH records.
constexpr std::uint16_t kVersionBIFF2 = 0x0200;
// A cell names XF 0..62 itself; 63 says "the XF of the IXFE record before me".
constexpr int kXFInCell = 63;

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

// The nearest of the eight colours every reader knows by index (black,
// white, red, green, blue, yellow, magenta, cyan).
int BasicColorIndex(TColor color) {
  static constexpr std::uint32_t kRGB[] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00,
                                           0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF};
  const std::uint32_t bgr = static_cast<std::uint32_t>(ColorToRGB(color)) & 0xFFFFFF;
  const int r = bgr & 0xFF, g = (bgr >> 8) & 0xFF, b = (bgr >> 16) & 0xFF;
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < 8; ++i) {
    const int dr = r - static_cast<int>(kRGB[i] >> 16);
    const int dg = g - static_cast<int>((kRGB[i] >> 8) & 0xFF);
    const int db = b - static_cast<int>(kRGB[i] & 0xFF);
    const long d = static_cast<long>(dr) * dr + static_cast<long>(dg) * dg + static_cast<long>(db) * db;
    if (bestDistance < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

bool IsNumberCell(TCellType type) {
  return type == ctInteger || type == ctDouble || type == ctCurrency;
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

// ------------------------------------------------------------------- run

void TKorvantaToXLS::BeforeExecute() {
  TKorvantaToSheetFile::BeforeExecute();
  fontTable_.clear();
  xfTable_.clear();
}

void TKorvantaToXLS::AfterExecute() {
  fontTable_.clear();
  fontTable_.shrink_to_fit();
  xfTable_.clear();
  TKorvantaToSheetFile::AfterExecute();
}

// --------------------------------------------------------------- records

void TKorvantaToXLS::WriteFileBegin() {
  TKorvantaToSheetFile::WriteFileBegin();
  fontTable_.clear();
  xfTable_.clear();
  body_.clear();
  PutLE16(body_, kVersionBIFF2);
  PutLE16(body_, kWorksheet);
  PutLE16(body_, 0);
  WriteRecord(kRecBOF, body_);
  // The records hold 8-bit text in one code page, which readers learn from
  // this record: the text's own page, or the legacy page when it is UTF-8.
  codePage_ = LegacyCodePageFor(TextCodePage());
  body_.clear();
  PutLE16(body_, static_cast<std::uint16_t>(codePage_));
  WriteRecord(kRecCodePage, body_);
  for (const std::string& format : NumberFormats()) WriteFormatRecord(format);
}

void TKorvantaToXLS::WriteFormatRecord(const std::string& format) {
  body_.clear();
  // The currency symbol and date patterns are ANSI text.
  PutShortString(body_, ConvertFitted(format, AnsiCodePage(), codePage_, kMaxLabel));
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
  double number = 0.0;
  if (Options().contains(soFieldMask)) {
    type = ctString;
  } else if (text.empty()) {
    type = ctBlank;
  } else if (IsNumberCell(type) && !TryStrToFloat(text, number)) {
    // A text that is no number (a source without fixed column types, or a
    // cell event's text) stays the text it is rather than becoming 0.
    type = ctString;
  } else if (type == ctInteger) {
    if (!TryStrToInt64(text, integer) || integer > 255 || integer < 0) type = ctDouble;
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
      PutLEDouble(value, number);
      break;
    case ctCurrency:
      id = kRecNumber;
      format = kFmtCurrency;
      PutLEDouble(value, number);
      break;
    case ctDateTime: {
      // A text that is no date and time stops the export, as a date does:
      // 0 would be a day the source never held.
      const TDateTime v = StrToDateTime(text);
      id = kRecNumber;
      format = kFmtDateTime;
      PutLEDouble(value, v);
      break;
    }
    case ctTime: {
      const TDateTime v = StrToTime(text);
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
    {
      id = kRecLabel;
      bool cut = false;
      PutShortString(value, ConvertFitted(text, TextCodePage(), codePage_, kMaxLabel, &cut));
      if (cut) NoteLoss(wkTextsCut, static_cast<int>(kMaxLabel));
      break;
    }
  }

  int fontIndex = 0;
  if (Options().contains(soColorsFonts)) fontIndex = std::max(GetFontIndex(font), 0);
  // The cell's font, format and alignment as an XF record, written before
  // the first cell that names it (readers resolve XFs as cells come).
  const std::uint8_t align = AlignmentCode(alignment);
  const int xf = GetXFIndex(fontIndex, format, align);

  body_.clear();
  PutLE16(body_, static_cast<std::uint16_t>(aRow));
  PutLE16(body_, static_cast<std::uint16_t>(aCol));
  body_ += static_cast<char>(std::min(xf, kXFInCell));
  body_ += static_cast<char>((fontIndex << 6) | format);
  body_ += static_cast<char>(align);
  body_ += value;
  WriteRecord(id, body_);
}

// ----------------------------------------------------------------- fonts

void TKorvantaToXLS::AddFont(const TFont& font) {
  fontTable_.push_back(font);
  // Readers take a font only when its record comes before the cells (and
  // the XFs) that use it.
  WriteFontRecord(font);
}

void TKorvantaToXLS::EnsureFirstFont() {
  if (!fontTable_.empty()) return;
  // Font 0 of every file: the font of the cells that name none, and of all
  // cells without soColorsFonts.
  TFont first;
  first.SetName("Arial");
  first.SetSize(8);
  first.SetStyle(TFontStyles());
  AddFont(first);
}

int TKorvantaToXLS::GetXFIndex(int fontIndex, std::uint8_t format, std::uint8_t align) {
  EnsureFirstFont();
  const XFKey key{fontIndex, format, align};
  int xf = -1;
  for (std::size_t i = 0; i < xfTable_.size() && xf < 0; ++i)
    if (xfTable_[i] == key) xf = static_cast<int>(i);
  if (xf < 0) {
    xf = static_cast<int>(xfTable_.size());
    xfTable_.push_back(key);
    body_.clear();
    body_ += static_cast<char>(fontIndex);
    body_ += '\0';
    body_ += static_cast<char>(format);
    body_ += static_cast<char>(align);
    WriteRecord(kRecXF, body_);
  }
  if (xf >= kXFInCell) {
    body_.clear();
    PutLE16(body_, static_cast<std::uint16_t>(xf));
    WriteRecord(kRecIXFE, body_);
  }
  return xf;
}

int TKorvantaToXLS::GetFontIndex(const TFont* font) {
  if (!font) return -1;
  EnsureFirstFont();
  // Colour is not part of the worksheet font: fonts that differ only in it share an entry.
  for (std::size_t i = 0; i < fontTable_.size(); ++i) {
    const TFont& f = fontTable_[i];
    if (f.Name() == font->Name() && f.Style() == font->Style() && f.Size() == font->Size())
      return static_cast<int>(i);
  }
  if (fontTable_.size() >= kMaxFonts) return -1;
  AddFont(*font);
  return static_cast<int>(fontTable_.size()) - 1;
}

void TKorvantaToXLS::WriteFontRecord(const TFont& font) {
  std::string body;
  PutLE16(body, static_cast<std::uint16_t>(std::clamp(font.Size() * 20, 0, 0xFFFF)));
  PutLE16(body, font.StyleMask());
  PutShortString(body, ConvertFitted(font.Name(), AnsiCodePage(), codePage_, kMaxLabel));
  WriteRecord(kRecFont, body);
  // A coloured font says its colour in the record after it.
  const int color = BasicColorIndex(font.Color());
  if (color != 0) {
    body.clear();
    PutLE16(body, static_cast<std::uint16_t>(color));
    WriteRecord(kRecFontColor, body);
  }
}

void TKorvantaToXLS::WriteFileEnd() {
  TKorvantaToSheetFile::WriteFileEnd();
  if (!EndPart()) return;
  // Each file carries the fonts and XFs of its own cells only.
  fontTable_.clear();
  xfTable_.clear();
  body_.clear();
  WriteRecord(kRecEOF, body_);
}

}  // namespace kvt
