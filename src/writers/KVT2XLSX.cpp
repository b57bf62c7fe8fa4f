/*
 * Turns the cells of an export into an .xlsx package, written as a stream of compressed parts
 * rather than held whole in memory. WriteCell picks a type and a style for each cell and puts its
 * XML in the current row; a new row number flushes that row through EmitRow into buffer_, which
 * goes to the ZIP writer. Sheets open on demand, when a row needs one or the last is full. Styles,
 * sheet names and filter ranges gather along the way, so WriteWorkbookParts can only run after the
 * last sheet is closed. WriteFileBegin resets this state, and zip_ is set only between it and
 * WriteFileEnd.
 */
#include "korvanta/KVT2XLSX.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "KVT2XLSXZip.h"
#include "korvanta/CodePages.h"
#include "korvanta/KVTUtils.h"
#include "korvanta/DB.h"
#include "korvanta/Graphics.h"
#include "korvanta/KVT2XLS.h"

namespace kvt {

namespace {

constexpr int kFastLevel = 1;
// Number formats every reader knows by id.
constexpr int kFmtGeneral = 0;
// Ids below 164 are kept for built-in formats, so the file's own formats count up from here.
constexpr int kFirstCustomFormat = 164;
// The sheet XML is handed to the compressor in pieces of about this size.
constexpr std::size_t kBufferSize = 64 * 1024;
// Integers with more digits than a double holds exactly go in as text.
constexpr std::size_t kMaxExactDigits = 15;
// Day 61 is 1 March 1900 both as a TDateTime and as a sheet serial; below it the two counts
// differ.
constexpr double kFirstExactSerial = 61.0;

constexpr const char* kXmlDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The shortest text that reads back as the same double, in the forms of
// printf's %g: plain digits from 1e-4 to below 1e15, an exponent outside.
void AppendDouble(std::string& out, double v) {
  char buf[40];
  // The scientific form is made first only to learn the exponent: 1234.5 gives "1.2345e+03", so
  // exponent 3, and is then written again as "1234.5". 1e20 stays as "1e+20".
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  const char* e = std::find(buf, r.ptr, 'e');
  int exponent = 0;
  // std::from_chars accepts a minus sign but no plus, so a '+' after the 'e' has to be skipped.
  if (e != r.ptr) std::from_chars(e + (e[1] == '+' ? 2 : 1), r.ptr, exponent);
  if (exponent >= -4 && exponent < 15) r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  out.append(buf, r.ptr);
}

// AppendXmlText escapes the double quote too, so its result fits inside an attribute as well as in
// element text.
std::string Attr(std::string_view utf8) {
  std::string out;
  TKorvantaToXLSX::AppendXmlText(out, utf8);
  return out;
}

// One leading sign is allowed, but at least one digit must follow, so a true result means the text
// is not empty and its first character can be read.
bool IsDigits(std::string_view t) {
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) t.remove_prefix(1);
  return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

const TClassInfo* TKorvantaToXLSX::StaticClassInfo() {
  using R = TKorvantaToXLSX;
  static const TClassInfo info{
      "TKorvantaToXLSX",
      TKorvantaToCellFile::StaticClassInfo(),
      {PropStr<R>("SheetName", &R::SheetName, &R::SetSheetName),
       PropOrd<R, bool>("FreezeTitles", TypeInfoBoolean(), &R::FreezeTitles, &R::SetFreezeTitles),
       PropOrd<R, bool>("AutoFilter", TypeInfoBoolean(), &R::AutoFilter, &R::SetAutoFilter),
       PropOrd<R, int>("RowsPerSheet", TypeInfoInteger(), &R::RowsPerSheet, &R::SetRowsPerSheet)}};
  return &info;
}

TKorvantaToXLSX::TKorvantaToXLSX(TComponent* owner) : TKorvantaToCellFile(owner) {
  SetTableType(teXLSX);
}

TKorvantaToXLSX::~TKorvantaToXLSX() = default;

// The base part is copied from whatever source the base accepts; the workbook settings follow only
// from another exporter of this class and otherwise stay as they are.
void TKorvantaToXLSX::Assign(const TPersistent& source) {
  TKorvantaToCellFile::Assign(source);
  if (auto* s = dynamic_cast<const TKorvantaToXLSX*>(&source)) workbook_ = s->workbook_;
}

// ReadSpecification reads these same keys and takes only "1" as true, so the two must change
// together.
TKorvantaBaseComponent::TSpecificationSection TKVTWorkbookSettings::Specification() const {
  return {"XLSX",
          {{"SheetName", SheetName},
           {"FreezeTitles", FreezeTitles ? "1" : "0"},
           {"AutoFilter", AutoFilter ? "1" : "0"},
           {"RowsPerSheet", std::to_string(RowsPerSheet)}}};
}

// A key that is absent leaves its setting alone, so a partial specification changes just what it
// names.
void TKVTWorkbookSettings::ReadSpecification(
    const TKorvantaBaseComponent::TSpecificationValue& value) {
  if (auto v = value("SheetName")) SheetName = std::string(*v);
  if (auto v = value("FreezeTitles")) FreezeTitles = *v == "1";
  if (auto v = value("AutoFilter")) AutoFilter = *v == "1";
  std::int64_t rows = 0;
  // A row count that is not a number or lies outside 1..kMaxSheetRows is passed over and the old
  // value stays; nothing is thrown here.
  if (auto v = value("RowsPerSheet"); v && TryStrToInt64(*v, rows) && rows >= 1 && rows <= kMaxSheetRows)
    RowsPerSheet = static_cast<int>(rows);
}

// ------------------------------------------------------------ text helpers

std::string TKorvantaToXLSX::ColumnName(int col) {
  // Letters count in base 26 without a zero digit, hence the n - 1 in both steps. Column 27 starts
  // with n = 28: 27 % 26 = 1 gives 'B', then n = 27 / 26 = 1 gives 'A', so "AB". Column 0 is "A"
  // and 701 is "ZZ".
  std::string name;
  for (int n = col + 1; n > 0; n = (n - 1) / 26)
    name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
  return name;
}

// Appends s, read as UTF-8, in a form that is valid XML text whatever bytes it holds. It serves
// cell texts and, through Attr, attribute values.
void TKorvantaToXLSX::AppendXmlText(std::string& out, std::string_view s) {
  char esc[8];
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\t': case '\n': out += static_cast<char>(c); break;
        case '\r': out += "&#13;"; break;  // a plain CR would be read as a line end
        case '_':
          // "_x0041_" is the escape of a control character: a literal one
          // keeps its underscore escaped.
          if (i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_')
            out += "_x005F_";
          else
            out += '_';
          break;
        default:
          if (c < 0x20) {
            // XML 1.0 has no way to hold most control characters, not even as a character
            // reference, so they take the spreadsheet form: 0x01 becomes "_x0001_". That is 7
            // characters and the end mark, which just fills esc.
            std::snprintf(esc, sizeof esc, "_x%04X_", c);
            out += esc;
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    // A well-formed UTF-8 sequence goes through; a stray byte becomes U+FFFD.
    const std::size_t len = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    // The chain above gives 3 for bytes from 0xF5 up as well, so the c < 0xF5 test is what turns
    // them away. The size test keeps a sequence cut off at the end of s from being read past it.
    bool ok = len > 0 && c < 0xF5 && i + len <= s.size();
    for (std::size_t k = 1; ok && k < len; ++k)
      ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    if (ok && len == 3) {
      // After E0 a second byte below A0 would be an overlong form, and after ED one from A0 up
      // would be a UTF-16 surrogate; neither is legal UTF-8.
      const auto c1 = static_cast<unsigned char>(s[i + 1]);
      ok = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0);
    } else if (ok && len == 4) {
      // The same for four bytes: F0 with less than 90 is overlong, F4 with 90 or more lies beyond
      // U+10FFFF.
      const auto c1 = static_cast<unsigned char>(s[i + 1]);
      ok = !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
    }
    if (ok) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      // Only one byte is skipped, so the scan picks up again at the next possible start. A lone E2
      // 82 at the end therefore yields two U+FFFD.
      ++i;
    }
  }
}

// Names the later sheets of a split export by counting on from the user's name. "Sheet1" with
// number 2 gives "Sheet2", while "Orders" gives "Orders 2". The first sheet keeps the name
// untouched.
std::string TKorvantaToXLSX::NumberedSheetName(const std::string& name, int number) {
  if (number <= 1) return name;
  std::size_t digits = name.size();
  while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
  std::string base, suffix, space;
  // At most 8 trailing digits are counted on, which fits a long of any size; a longer run is
  // treated as part of the name and gets a space and a number after it.
  if (digits < name.size() && name.size() - digits < 9) {
    base = name.substr(0, digits);
    suffix = std::to_string(std::stol(name.substr(digits)) + number - 1);
  } else {
    base = name;
    space = " ";
    suffix = std::to_string(number);
  }
  // A sheet name holds 31 characters: the number stays, the name gives way.
  const std::size_t room = 31 - std::min<std::size_t>(31, suffix.size() + space.size());
  // Counts characters, not bytes, so the cut never splits a UTF-8 sequence. For a 31-letter name
  // and the suffix " 2", room is 29, and the result is again 31 long.
  std::size_t cut = 0, chars = 0;
  while (cut < base.size() && chars < room) {
    const auto c = static_cast<unsigned char>(base[cut]);
    // The lead byte alone gives the step, so a broken sequence at the end could carry cut past the
    // end; the std::min below takes care of that.
    cut += c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    ++chars;
  }
  return base.substr(0, std::min(cut, base.size())) + space + suffix;
}

std::string TKorvantaToXLSX::ToUtf8(std::string_view text) const {
  return ConvertCodePage(text, TextCodePage(), CP_UTF8);
}

// The view returned points either at the caller's text or at utf8_, so it holds only until the
// next call or until the text passed in goes away.
std::string_view TKorvantaToXLSX::CellTextUtf8(std::string_view text) {
  // ASCII is the same in every code page the export writes in.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return text;
  utf8_ = ToUtf8(text);
  return utf8_;
}

// ------------------------------------------------------------------- run

void TKorvantaToXLSX::CheckSettings() const {
  if (workbook_.RowsPerSheet < 1 || workbook_.RowsPerSheet > kMaxSheetRows)
    throw Exception("RowsPerSheet " + std::to_string(workbook_.RowsPerSheet) +
                    " is outside 1.." + std::to_string(kMaxSheetRows));
  // The limits are checked on the UTF-8 form, since that is what goes into the workbook and what
  // NumberedSheetName later shortens.
  const std::string name = ToUtf8(workbook_.SheetName);
  std::size_t chars = 0;
  // Bytes of the form 10xxxxxx continue a character, so counting the others counts characters.
  for (unsigned char c : name) chars += (c & 0xC0) != 0x80;
  // The chars == 0 test has to come first: it keeps front() and back() from being called on an
  // empty name.
  if (chars == 0 || chars > 31 || name.find_first_of("[]:*?/\\") != std::string::npos ||
      name.front() == '\'' || name.back() == '\'')
    throw Exception("'" + workbook_.SheetName +
                    "' is not a valid sheet name: 1 to 31 characters, none of [ ] : * ? / \\, "
                    "and no quote at either end");
}

void TKorvantaToXLSX::BeforeExecute() {
  TKorvantaToCellFile::BeforeExecute();
  // Covers what can be judged from the settings alone; whether RowsPerSheet leaves room below the
  // titles depends on the layout and is checked in WriteFileBegin.
  CheckSettings();
}

void TKorvantaToXLSX::AfterExecute() {
  // After a completed WriteFileEnd these three are empty already; the resets matter for a run that
  // did not get that far.
  zip_.reset();
  pending_.clear();
  repeatRows_.clear();
  TKorvantaToCellFile::AfterExecute();
}

void TKorvantaToXLSX::WriteFileBegin() {
  TKorvantaToCellFile::WriteFileBegin();
  // Record rows count from 0, so the number of the first one is also the number of rows above it.
  // With 3 such rows a RowsPerSheet of 3 is refused, and 4 leaves one record per sheet.
  const int titleRows = Geometry().FirstRecordRow();
  if (workbook_.RowsPerSheet <= titleRows && Geometry().Layout() == elColumnar)
    throw Exception("RowsPerSheet " + std::to_string(workbook_.RowsPerSheet) +
                    " leaves no room for records below the " + std::to_string(titleRows) +
                    " header and title rows");
  // The qualified call sends the packed bytes to the base class's WriteString, past any override.
  // The lambda holds this, which is fine because zip_ belongs to the same object.
  zip_ = std::make_unique<xlsx::ZipWriter>(
      [this](std::string_view bytes) { TKorvantaToCellFile::WriteString(bytes); }, kFastLevel);
  // Widths reported before this point are dropped, and BeginSheet writes those known when it runs,
  // so they have to arrive between this call and the first emitted row.
  widths_.clear();
  pending_.clear();
  rowCells_ = 0;
  rowNumber_ = -1;
  repeatRows_.clear();
  // These go together: styleCache_ holds indexes into styles_, and styleOrder_ points at its keys.
  // The StyleIndex call below must be the first after the clearing, so that the default style gets
  // index 0, the one a cell without an s attribute uses.
  styleCache_.clear();
  styles_.clear();
  styleOrder_.clear();
  numFmts_.clear();
  // -1 means no id given yet; NumberFormatId fills a slot when a cell first needs that format.
  dateFmt_ = timeFmt_ = dateTimeFmt_ = currencyFmt_ = -1;
  sheetNames_.clear();
  filterRanges_.clear();
  sheetOpen_ = false;
  lastRow_ = -1;
  // Style 0: the default font, general format, no alignment of its own.
  StyleIndex(Style{kFmtGeneral, "", 0, 0xFF});
}

void TKorvantaToXLSX::WriteColumnWidth(int index, int width) {
  TKorvantaToCellFile::WriteColumnWidth(index, width);
  if (index < 0 || index >= kMaxSheetColumns || width < 1) return;
  // Columns skipped over get width 0, which BeginSheet reads as no width set.
  if (static_cast<std::size_t>(index) >= widths_.size()) widths_.resize(index + 1, 0);
  widths_[static_cast<std::size_t>(index)] = width;
}

// ---------------------------------------------------------------- styles

std::string TKorvantaToXLSX::CurrencyFormat() const {
  const TFormatSettings& fs = FormatSettings();
  // The symbol is a quoted literal in the format code, so that its letters are not read as format
  // characters; quotes inside it are dropped because they would end the literal.
  std::string symbol = "\"";
  for (char c : ToUtf8(fs.CurrencyString))
    if (c != '"') symbol += c;
  symbol += '"';
  std::string amount;
  // 0 and 2 put the symbol in front, 3 puts it behind with a space, and 1 and all other values put
  // it behind without one.
  switch (fs.CurrencyFormat) {
    case 0: amount = symbol + "#,##0.00"; break;
    case 2: amount = symbol + " #,##0.00"; break;
    case 3: amount = "#,##0.00 " + symbol; break;
    default: amount = "#,##0.00" + symbol; break;
  }
  // The second section is for negative amounts: with symbol € and form 3 the code is #,##0.00
  // "€";-#,##0.00 "€". The minus leads whichever form is chosen.
  return amount + ";-" + amount;
}

int TKorvantaToXLSX::NumberFormatId(TCellType type) {
  // Any type but the three date and time ones lands in the currency slot, so callers must pass
  // only these four types.
  int* slot = type == ctDate ? &dateFmt_ : type == ctTime ? &timeFmt_ : type == ctDateTime ? &dateTimeFmt_ : &currencyFmt_;
  if (*slot < 0) {
    std::string code;
    if (type == ctCurrency) {
      code = CurrencyFormat();
    } else {
      code = ToUtf8(TKorvantaToXLS::CellNumberFormat(type));
    }
    *slot = kFirstCustomFormat + static_cast<int>(numFmts_.size());
    // The id just given is 164 plus the place the code takes here: 164 for the first, 165 for the
    // second. WriteWorkbookParts numbers the list the same way, so nothing may be removed or
    // reordered.
    numFmts_.push_back(code);
  }
  return *slot;
}

int TKorvantaToXLSX::StyleIndex(const Style& style) {
  // The size is taken before the insertion, so a new style gets the next free index, counted from
  // 0. styleOrder_ keeps the address of the key inside styles_, which therefore has to keep its
  // keys in place as it grows.
  auto [it, added] = styles_.try_emplace(style, static_cast<int>(styles_.size()));
  if (added) styleOrder_.push_back(&it->first);
  return it->second;
}

// ----------------------------------------------------------------- cells


void TKorvantaToXLSX::WriteCell(TField* field, TCellType cellType, int aRow, int aCol,
                                const std::string& text, TAlignment alignment, const TFont* font,
                                TColor color) {
  TKorvantaToCellFile::WriteCell(field, cellType, aRow, aCol, text, alignment, font, color);
  // Outside WriteFileBegin and WriteFileEnd there is no package to write to, and only the base
  // class sees the cell.
  if (!zip_) return;
  if (aCol >= kMaxSheetColumns)
    throw Exception("An .xlsx sheet holds " + std::to_string(kMaxSheetColumns) +
                    " columns; this export needs more");

  TCellType type = cellType;
  // Under a field mask the text is what the user wants to see, so it is never turned back into a
  // number or date. An empty text counts as a string here too and is not dropped by the blank test
  // below.
  if (Options().contains(soFieldMask))
    type = ctString;
  else if (text.empty())
    type = ctBlank;
  else if (type == ctString && field && field->DataType() == ftLargeint &&
           text == field->AsString())
    type = ctInteger;  // a number too, kept as text below past 15 digits
  // A dropped cell leaves no trace in row_. If it leaves a whole row without cells, EmitRow still
  // keeps that row's place by its number.
  if (type == ctBlank && !Options().contains(soExportBlankValues)) return;

  // The alignment code is an index into kAlign in WriteWorkbookParts: 0 left, 1 center, 2 right.
  Style style{kFmtGeneral, "", 0,
              static_cast<std::uint8_t>(alignment == taRightJustify ? 2 : alignment == taCenter ? 1 : 0)};
  if (Options().contains(soColorsFonts)) {
    if (font) {
      // The finished XML serves as the font's identity: equal strings share one entry in the
      // styles part, so the elements must be built in the same order each time.
      std::string f = "<font>";
      if (font->Style().contains(fsBold)) f += "<b/>";
      if (font->Style().contains(fsItalic)) f += "<i/>";
      if (font->Style().contains(fsStrikeOut)) f += "<strike/>";
      if (font->Style().contains(fsUnderline)) f += "<u/>";
      f += "<sz val=\"" + std::to_string(std::max(font->Size(), 1)) + "\"/>";
      const auto rgb = static_cast<std::uint32_t>(ColorToRGB(font->Color())) & 0xFFFFFF;
      char argb[16];
      // A TColor has red in its lowest byte while the file wants ARGB, so the bytes are swapped
      // round: 0x0000FF, pure red, becomes "FFFF0000".
      std::snprintf(argb, sizeof argb, "FF%02X%02X%02X", rgb & 0xFF, (rgb >> 8) & 0xFF, rgb >> 16);
      f += "<color rgb=\"" + std::string(argb) + "\"/>";
      f += "<name val=\"" + Attr(ToUtf8(font->Name())) + "\"/></font>";
      style.font = std::move(f);
    }
    const auto bg = static_cast<std::uint32_t>(ColorToRGB(color)) & 0xFFFFFF;
    // Stored one higher so that 0 can mean no fill: black is 1. White counts as no fill, which
    // leaves the sheet's grid lines visible.
    if (bg != 0xFFFFFF) style.fill = bg + 1;
  }

  // A member, so its storage is reused from cell to cell.
  std::string& value = value_;
  value.clear();
  switch (type) {
    case ctBlank: break;
    case ctInteger:
    case ctDouble:
    case ctCurrency: {
      std::int64_t integer = 0;
      double number = 0.0;
      std::string_view digits = text;
      // The sign does not count as a digit: "-123456789012345" has 15 and stays a number, while
      // "1234567890123456" has 16 and becomes text, as a double would not hold all such values
      // exactly.
      if (type == ctInteger && IsDigits(digits) &&
          digits.size() - (digits[0] == '-' || digits[0] == '+') > kMaxExactDigits) {
        type = ctString;  // every digit kept
      } else if (type == ctInteger && TryStrToInt64(text, integer)) {
        AppendInt(value, integer);
      } else if (TryStrToFloat(text, number) && std::isfinite(number)) {
        AppendDouble(value, number);
        // Set only once the text has proved to be a number, so an amount that falls back to text
        // keeps the general format.
        if (type == ctCurrency) style.numFmt = NumberFormatId(ctCurrency);
      } else {
        type = ctString;  // not a number after all: the text as it stands
      }
      break;
    }
    case ctDate:
    case ctTime:
    case ctDateTime: {
      TDateTime v = 0.0;
      bool parsed = false;
      // The field's own value when the text is what the export made of it
      // (its patterns need not be the ones the text parser knows); else the
      // text parsed under the settings in force.
      // Without a cell event in an ANSI export the driver's text is that.
      if (field && !field->IsNull() &&
          (field->DataType() == ftDate || field->DataType() == ftTime ||
           field->DataType() == ftDateTime)) {
        // With a cell event or the MS-DOS character set the text may differ from the field's, so
        // the field's text is made again and compared. If they differ, the value is parsed from
        // the text, and the sheet shows what the cell was given.
        const bool own = !OnGetCellParams && CharacterSet() != csASCII_MSDOS
                             ? true
                             : (GetFieldText(field, ownText_), ownText_ == text);
        if (own) {
          v = field->AsDateTime();
          parsed = true;
        }
      }
      if (!parsed)
        parsed = type == ctDate   ? TryStrToDate(text, v, FormatSettings())
                 : type == ctTime ? TryStrToTime(text, v, FormatSettings())
                                  : TryStrToDateTime(text, v, FormatSettings());
      // Spreadsheets count days from 1900 with a 29 February 1900 that never
      // was: a date before 1 March 1900 (serial 61) would come back a day
      // off or not at all, so it stays text, as do unparsable texts.
      if (parsed && (type == ctTime || v >= kFirstExactSerial)) {
        // A pure date loses its time of day: 45000.75 is written as 45000. A time is the fraction
        // of a day, so noon is 0.5. The 1900 limit does not apply to times, whose values lie below
        // it.
        AppendDouble(value, type == ctDate ? std::trunc(v) : static_cast<double>(v));
        style.numFmt = NumberFormatId(type);
      } else {
        type = ctString;
      }
      break;
    }
    default: type = ctString; break;
  }
  bool boolean = false;
  // The type stays ctString and the flag takes precedence when the cell is written. The text must
  // equal the field's own, so that one given other words for true and false keeps them.
  if (type == ctString && field && field->DataType() == ftBoolean && !field->IsNull() &&
      !Options().contains(soFieldMask) && text == field->AsString()) {
    boolean = true;
    value = field->AsBoolean() ? "1" : "0";
  }

  // The style a column used last is most likely the one it uses again.
  if (static_cast<std::size_t>(aCol) >= styleCache_.size())
    styleCache_.resize(static_cast<std::size_t>(aCol) + 1, {Style{}, -1});
  auto& cached = styleCache_[static_cast<std::size_t>(aCol)];
  // A negative index marks an entry never filled. On a hit the style lookup, which compares or
  // hashes the font string, is saved.
  if (cached.second < 0 || !(cached.first == style)) cached = {style, StyleIndex(style)};
  const int s = cached.second;

  // This call adds the cell to its row, and may first flush the row before it, so everything that
  // can drop or refuse the cell has to come earlier. The reference is good only until the next
  // CellBody call.
  std::string& body = CellBody(aRow, aCol);
  if (s != 0) {
    body += " s=\"";
    AppendInt(body, s);
    body += '"';
  }
  if (boolean) {
    body += " t=\"b\"><v>";
    body += value;
    body += "</v></c>";
  } else if (type == ctString) {
    const std::string_view utf8 = CellTextUtf8(text);
    // Without xml:space="preserve" a reader may drop the blanks at the ends of the text.
    const bool keepSpaces =
        !utf8.empty() && (std::isspace(static_cast<unsigned char>(utf8.front())) ||
                          std::isspace(static_cast<unsigned char>(utf8.back())));
    // Texts stand inline in their cells rather than in a shared string table, so nothing has to be
    // kept until the end of the file for them.
    body += keepSpaces ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                       : " t=\"inlineStr\"><is><t>";
    AppendXmlText(body, utf8);
    body += "</t></is></c>";
  } else if (type == ctBlank) {
    // A blank cell is written for its style alone, such as its background color.
    body += "/>";
  } else {
    body += "><v>";
    body += value;
    body += "</v></c>";
  }
}

// ----------------------------------------------------------------- sheets

std::string& TKorvantaToXLSX::CellBody(int aRow, int aCol) {
  // The reversed layout's rows are the columns: they wait for the end of the
  // file (a sheet has few of them). The driver writes the rows of the other
  // layouts in order, so a new row number closes the row before it.
  if (Geometry().Layout() == elReversedColumnar) {
    std::vector<Cell>& cells = pending_[aRow];
    cells.push_back(Cell{aCol, {}});
    return cells.back().body;
  }
  if (aRow != rowNumber_) {
    FlushRow();
    rowNumber_ = aRow;
  }
  // row_ never shrinks; rowCells_ tells how many of its entries belong to the current row, and the
  // rest are leftovers kept for their storage.
  if (rowCells_ == row_.size()) row_.emplace_back();
  Cell& c = row_[rowCells_++];
  c.col = aCol;
  c.body.clear();  // its storage stays for the next rows
  return c.body;
}

void TKorvantaToXLSX::FlushRow() {
  // Setting the count to 0 makes a second flush harmless, so WriteFileEnd can call this whether or
  // not a row is open.
  if (rowCells_ > 0) EmitRow(rowNumber_, row_.data(), rowCells_, false);
  rowCells_ = 0;
}

const std::string& TKorvantaToXLSX::ColumnRef(int col) {
  const auto i = static_cast<std::size_t>(col);
  // Names are built once per column and kept, also from one export to the next, since they depend
  // on nothing but the number.
  if (i >= columnNames_.size()) columnNames_.resize(i + 1);
  if (columnNames_[i].empty()) columnNames_[i] = ColumnName(col);
  return columnNames_[i];
}

void TKorvantaToXLSX::BeginSheet() {
  // The number counts the sheet being opened, so the first gets 1 and keeps its name. The entry
  // name below uses the same count, and WriteWorkbookParts relies on sheet N being in sheetN.xml.
  sheetNames_.push_back(NumberedSheetName(ToUtf8(workbook_.SheetName), static_cast<int>(sheetNames_.size()) + 1));
  zip_->BeginEntry("xl/worksheets/sheet" + std::to_string(sheetNames_.size()) + ".xml");
  sheetOpen_ = true;
  sheetRow_ = 0;
  filterFirstRow_ = -1;
  // The schema fixes the order of the parts: sheetViews, cols, sheetData, and then the autoFilter
  // that EndSheet adds.
  buffer_ = kXmlDecl;
  buffer_ += "<worksheet xmlns=\"";
  buffer_ += kMainNs;
  buffer_ += "\" xmlns:r=\"";
  buffer_ += kRelNs;
  buffer_ += "\">";
  const int frozen = Geometry().FirstRecordRow();
  buffer_ += "<sheetViews><sheetView workbookViewId=\"0\"";
  if (sheetNames_.size() == 1) buffer_ += " tabSelected=\"1\"";
  if (workbook_.FreezeTitles && frozen > 0 && Geometry().Layout() == elColumnar) {
    // With 3 rows above the records, ySplit is 3 and the scrolling part starts at A4.
    buffer_ += "><pane ySplit=\"" + std::to_string(frozen) + "\" topLeftCell=\"A" +
               std::to_string(frozen + 1) +
               "\" activePane=\"bottomLeft\" state=\"frozen\"/></sheetView></sheetViews>";
  } else {
    buffer_ += "/></sheetViews>";
  }
  bool anyWidth = false;
  for (std::size_t i = 0; i < widths_.size(); ++i) {
    if (widths_[i] <= 0) continue;
    if (!anyWidth) buffer_ += "<cols>";
    anyWidth = true;
    // Columns count from 1 in the file and from 0 here.
    buffer_ += "<col min=\"" + std::to_string(i + 1) + "\" max=\"" + std::to_string(i + 1) +
               "\" width=\"" + std::to_string(widths_[i]) + "\" customWidth=\"1\"/>";
  }
  if (anyWidth) buffer_ += "</cols>";
  buffer_ += "<sheetData>";
  // The header lines and titles head every sheet, in the rows they have on
  // the first; the records go on below them.
  if (sheetNames_.size() > 1 && Geometry().Layout() == elColumnar) {
    for (const auto& [row, cells] : repeatRows_) {
      // EmitRow may sort the cells it gets, so it works on a copy. Passing true keeps it from
      // asking for a new sheet row, which could lead back here, and from adding to repeatRows_
      // while this loop walks it.
      std::vector<Cell> copy = cells;
      EmitRow(row, copy.data(), copy.size(), true);
    }
    // Set outright rather than counted, so that a blank row between titles and records keeps its
    // place too.
    sheetRow_ = Geometry().FirstRecordRow();
  }
}

int TKorvantaToXLSX::NextSheetRow() {
  if (!sheetOpen_) {
    BeginSheet();
  } else if (sheetRow_ >= workbook_.RowsPerSheet) {
    // A full sheet: the next rows go on a new one.
    EndSheet();
    BeginSheet();
  }
  // The number returned counts from 1, as in the file. On a later columnar sheet with 2 rows
  // repeated at the top, the first call returns 3.
  return ++sheetRow_;
}

void TKorvantaToXLSX::EndSheet() {
  // Lets WriteFileEnd call this without knowing whether a sheet is open.
  if (!sheetOpen_) return;
  buffer_ += "</sheetData>";
  std::string filter;
  const int columns = std::min(Geometry().VisibleColumns(), kMaxSheetColumns);
  if (workbook_.AutoFilter && filterFirstRow_ >= 0 && columns > 0) {
    // From the title row to the last row, over the exported columns.
    const std::string last = std::to_string(std::max(sheetRow_, filterFirstRow_ + 1));
    // filterFirstRow_ counts from 0. With titles in the first row, 3 columns and 10 records, the
    // range is A1:C11, and $A$1:$C$11 in the workbook part.
    const std::string first = std::to_string(filterFirstRow_ + 1);
    const std::string col = ColumnName(columns - 1);
    buffer_ += "<autoFilter ref=\"A" + first + ":" + col + last + "\"/>";
    filter = "$A$" + first + ":$" + col + "$" + last;
  }
  // Added even when empty, so that filterRanges_ and sheetNames_ keep matching entry for entry.
  filterRanges_.push_back(filter);
  buffer_ += "</worksheet>";
  zip_->Write(buffer_);
  buffer_.clear();
  zip_->EndEntry();
  sheetOpen_ = false;
}

// Repeated: a header or title row written again at the top of a later sheet.
void TKorvantaToXLSX::EmitRow(int aRow, Cell* cells, std::size_t count, bool repeated) {
  const TLayoutGeometry& g = Geometry();
  const bool columnar = g.Layout() == elColumnar;
  auto byColumn = [](const Cell& a, const Cell& b) { return a.col < b.col; };
  // The format wants a row's cells from left to right. Most of the work is saved when they already
  // are, and a stable sort keeps cells of the same column in the order they were written.
  if (!std::is_sorted(cells, cells + count, byColumn)) std::stable_sort(cells, cells + count, byColumn);
  int sheetRow;  // counted from 1
  if (repeated) {
    // Repeated rows take their place from the driver's number and leave sheetRow_ and lastRow_
    // alone.
    sheetRow = aRow + 1;
  } else {
    // Rows without cells keep their place (the blank row after the titles, a
    // record of empty values): the driver's row numbers are the rows. A row
    // above those written (the tabular layout's footer) goes below them.
    for (int gap = aRow - lastRow_ - 1; gap > 0; --gap) NextSheetRow();
    // This may close the full sheet and open the next, with its repeated titles, all in buffer_.
    // It therefore has to happen before any of this row's own XML is added.
    sheetRow = NextSheetRow();
    // lastRow_ runs on across sheets, unlike sheetRow_. The maximum keeps a row that comes late
    // with a lower number from causing a false gap afterwards.
    lastRow_ = std::max(lastRow_, aRow);
    if (columnar && aRow < g.FirstRecordRow())
      repeatRows_.emplace_back(aRow, std::vector<Cell>(cells, cells + count));
  }
  // The filter's buttons sit on the title row.
  if (columnar && g.WritesTitleRow() && aRow == g.TitleCell(0).Row) filterFirstRow_ = sheetRow - 1;
  // The row number is turned into text once and used for the row and for each of its cell
  // references.
  char r[16];
  const auto end = std::to_chars(r, r + sizeof r, sheetRow).ptr;
  const std::string_view number(r, static_cast<std::size_t>(end - r));
  buffer_ += "<row r=\"";
  buffer_ += number;
  buffer_ += "\">";
  for (std::size_t i = 0; i < count; ++i) {
    buffer_ += "<c r=\"";
    buffer_ += ColumnRef(cells[i].col);
    buffer_ += number;
    buffer_ += '"';
    // The body made by WriteCell starts right after the reference, with the style and type
    // attributes, and ends by closing the cell.
    buffer_ += cells[i].body;
  }
  buffer_ += "</row>";
  if (buffer_.size() >= kBufferSize) {
    zip_->Write(buffer_);
    buffer_.clear();
  }
}

void TKorvantaToXLSX::WriteFileEnd() {
  TKorvantaToCellFile::WriteFileEnd();
  if (!zip_) return;
  // No further cell comes to push out the last row, so it is flushed here.
  FlushRow();
  // The reversed layout's rows are complete only now. EmitRow fills gaps by comparing with the
  // last row, so they have to come in rising order.
  for (auto& [row, cells] : pending_) EmitRow(row, cells.data(), cells.size(), false);
  pending_.clear();
  // A workbook needs at least one sheet, so an export without any row still gets an empty one.
  if (!sheetOpen_ && sheetNames_.empty()) BeginSheet();
  EndSheet();
  WriteWorkbookParts();
  zip_->Finish();
  // From here on WriteCell hands cells to the base class only.
  zip_.reset();
  repeatRows_.clear();
}

void TKorvantaToXLSX::WriteWorkbookParts() {
  const int sheets = static_cast<int>(sheetNames_.size());
  std::string x;

  // Styles: fonts, fills and formats each once, one cell format per style.
  std::vector<std::string> fonts = {"<font><sz val=\"10\"/><name val=\"Arial\"/></font>"};
  std::vector<std::uint32_t> fills;
  x = kXmlDecl;
  x += "<styleSheet xmlns=\"";
  x += kMainNs;
  x += "\">";
  if (!numFmts_.empty()) {
    x += "<numFmts count=\"" + std::to_string(numFmts_.size()) + "\">";
    for (std::size_t i = 0; i < numFmts_.size(); ++i)
      x += "<numFmt numFmtId=\"" + std::to_string(kFirstCustomFormat + i) + "\" formatCode=\"" +
           Attr(numFmts_[i]) + "\"/>";
    x += "</numFmts>";
  }
  std::string xfs;
  for (const Style* st : styleOrder_) {
    std::size_t fontId = 0, fillId = 0;
    if (!st->font.empty()) {
      auto it = std::find(fonts.begin(), fonts.end(), st->font);
      // For a font not yet listed, find returns the end, and its distance is the index push_back
      // is about to give it. The index has to be taken first, since push_back may invalidate the
      // iterator.
      fontId = static_cast<std::size_t>(it - fonts.begin());
      if (it == fonts.end()) fonts.push_back(st->font);
    }
    if (st->fill) {
      auto it = std::find(fills.begin(), fills.end(), st->fill);
      // Fills 0 and 1 are the fixed none and gray125 patterns written below, so the first color of
      // the export is fill 2.
      fillId = 2 + static_cast<std::size_t>(it - fills.begin());
      if (it == fills.end()) fills.push_back(st->fill);
    }
    xfs += "<xf numFmtId=\"" + std::to_string(st->numFmt) + "\" fontId=\"" +
           std::to_string(fontId) + "\" fillId=\"" + std::to_string(fillId) +
           "\" borderId=\"0\" xfId=\"0\"";
    if (st->numFmt != kFmtGeneral) xfs += " applyNumberFormat=\"1\"";
    if (fontId) xfs += " applyFont=\"1\"";
    if (fillId) xfs += " applyFill=\"1\"";
    // The default style carries 0xFF and so gets no alignment element.
    if (st->align <= 2) {
      static constexpr const char* kAlign[] = {"left", "center", "right"};
      xfs += " applyAlignment=\"1\"><alignment horizontal=\"";
      xfs += kAlign[st->align];
      xfs += "\"/></xf>";
    } else {
      xfs += "/>";
    }
  }
  x += "<fonts count=\"" + std::to_string(fonts.size()) + "\">";
  for (const std::string& f : fonts) x += f;
  x += "</fonts><fills count=\"" + std::to_string(fills.size() + 2) +
       "\"><fill><patternFill patternType=\"none\"/></fill>"
       "<fill><patternFill patternType=\"gray125\"/></fill>";
  for (std::uint32_t f : fills) {
    // Takes back the 1 that WriteCell added to tell black from no fill.
    const std::uint32_t rgb = f - 1;
    char argb[16];
    std::snprintf(argb, sizeof argb, "FF%02X%02X%02X", rgb & 0xFF, (rgb >> 8) & 0xFF, rgb >> 16);
    x += "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"" + std::string(argb) +
         "\"/><bgColor indexed=\"64\"/></patternFill></fill>";
  }
  x += "</fills><borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border>"
       "</borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
       "borderId=\"0\"/></cellStyleXfs>";
  // A cell's s attribute is a position in this list, which is why the styles are written in the
  // order of styleOrder_.
  x += "<cellXfs count=\"" + std::to_string(styleOrder_.size()) + "\">" + xfs + "</cellXfs>";
  x += "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
       "</cellStyles></styleSheet>";
  zip_->BeginEntry("xl/styles.xml");
  zip_->Write(x);

  x = kXmlDecl;
  x += "<workbook xmlns=\"";
  x += kMainNs;
  x += "\" xmlns:r=\"";
  x += kRelNs;
  x += "\"><bookViews><workbookView/></bookViews><sheets>";
  // The r:id values have to match the relationships written below, where sheet N is rIdN as well.
  for (int i = 0; i < sheets; ++i)
    x += "<sheet name=\"" + Attr(sheetNames_[static_cast<std::size_t>(i)]) + "\" sheetId=\"" +
         std::to_string(i + 1) + "\" r:id=\"rId" + std::to_string(i + 1) + "\"/>";
  x += "</sheets>";
  // The spreadsheet programs find a sheet's filter through this hidden name.
  std::string names;
  for (int i = 0; i < sheets; ++i) {
    const std::string& range = filterRanges_[static_cast<std::size_t>(i)];
    if (range.empty()) continue;
    std::string quoted = "'";
    // Inside a quoted sheet name a quote is doubled: Year's becomes 'Year''s'!$A$1:$C$11.
    for (char c : sheetNames_[static_cast<std::size_t>(i)]) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    // localSheetId is the sheet's position counted from 0, unlike sheetId, which starts at 1.
    names += "<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"" + std::to_string(i) +
             "\" hidden=\"1\">" + Attr(quoted + "'!" + range) + "</definedName>";
  }
  if (!names.empty()) x += "<definedNames>" + names + "</definedNames>";
  x += "</workbook>";
  zip_->BeginEntry("xl/workbook.xml");
  zip_->Write(x);

  x = kXmlDecl;
  x += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (int i = 0; i < sheets; ++i)
    x += "<Relationship Id=\"rId" + std::to_string(i + 1) +
         "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "worksheet\" Target=\"worksheets/sheet" +
         std::to_string(i + 1) + ".xml\"/>";
  // The styles part takes the first id after the sheets: with 3 sheets it is rId4.
  x += "<Relationship Id=\"rId" + std::to_string(sheets + 1) +
       "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
       "Target=\"styles.xml\"/></Relationships>";
  zip_->BeginEntry("xl/_rels/workbook.xml.rels");
  zip_->Write(x);

  // The entry point of the package: a reader starts here to find the workbook part.
  zip_->BeginEntry("_rels/.rels");
  x = kXmlDecl;
  x += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
       "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
  zip_->Write(x);

  x = kXmlDecl;
  x += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"rels\" ContentType=\"application/"
       "vnd.openxmlformats-package.relationships+xml\"/>"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
       "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
       "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
       "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/"
       "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
  // The default for .xml names only a generic type, so each sheet needs an entry of its own. Their
  // number is known only now that all sheets are closed.
  for (int i = 0; i < sheets; ++i)
    x += "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(i + 1) +
         ".xml\" ContentType=\"application/"
         "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
  x += "</Types>";
  zip_->BeginEntry("[Content_Types].xml");
  zip_->Write(x);
  // Closes the last part; the caller's Finish then completes the archive.
  zip_->EndEntry();
}

}  // namespace kvt
