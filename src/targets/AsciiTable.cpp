// ASCII tables: a fixed-width text file (.TXT), one line per record ended by
// CR LF, and its schema file (.SCH) beside it:
//
//   [ORDERS]
//   FILETYPE=FIXED
//   CHARSET=ANSIINTL
//   Field1=OrderNo,LongInt,11,00,00
//   Field2=Company,Char,30,00,11
//
// Each field line gives name, type, width, decimals and the offset of the
// field in the line (counted from 0). Numbers are right-aligned and use "."
// as decimal point; Bool is T or F; dates, times and time stamps are ISO
// 8601 ("2024-03-15", "14:30:05", "2024-03-15 14:30:05", with ".mmm" when
// there are milliseconds). A fixed-width line has no room for memos, binary
// data or line breaks: such fields and values are refused, not cut.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "BDETables.h"
#include "TargetValues.h"
#include "korvanta/CodePages.h"
#include "korvanta/Streams.h"

namespace kvt::bde {

namespace {

using namespace targets;

// Width of a Char column whose definition gives no size.
constexpr int kDefaultChar = 255;
// Fits the longest 64-bit integer: -9223372036854775808 has 20 characters.
constexpr int kNumberWidth = 20;
constexpr int kFloatWidth = 24;  // the longest shortest form of a double

// The order must match kKindNames: Create looks up the name by kind, and Open turns the position
// of a found name back into the kind.
enum TKind : std::uint8_t { kChar, kLongInt, kFloat, kNumber, kBool, kDate, kTime, kTimeStamp };
const char* const kKindNames[] = {"Char", "LongInt", "Float", "Number",
                                  "Bool", "Date",    "Time",  "TimeStamp"};

// Where one field stands in the record line. ColumnOf leaves the offset at 0; Create adds up the
// offsets for the schema, and Open reads them back from there.
struct Column {
  TKind kind = kChar;
  int width = 0, decimals = 0, offset = 0;
};

bool IsBlob(TFieldType t) {
  switch (t) {
    case ftBytes: case ftVarBytes: case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo:
    case ftParadoxOle: case ftDBaseOle: case ftTypedBinary: case ftOraBlob: case ftOraClob:
      return true;
    default:
      return false;
  }
}

// The widths fit the longest text of the type: "-32768" has 6 characters, "65535" 5, "-2147483648"
// 11, and a time stamp with milliseconds 10 + 1 + 12 = 23.
Column ColumnOf(const TFieldDef& d) {
  switch (d.DataType) {
    case ftSmallint: return {kLongInt, 6};
    case ftWord: return {kLongInt, 5};
    case ftInteger: case ftAutoInc: return {kLongInt, 11};
    case ftLargeint: return {kNumber, kNumberWidth};
    case ftFloat: return {kFloat, kFloatWidth};
    case ftCurrency: return {kFloat, kNumberWidth, 4};
    case ftBCD: case ftFMTBcd: {
      // Two characters beyond the precision hold the sign and the decimal point: precision 10 with
      // 2 decimals gives width 12, just enough for "-12345678.90".
      int width = d.Precision > 0 ? d.Precision + 2 : kNumberWidth;
      return {kNumber, width, std::clamp(d.Size, 0, width - 2)};
    }
    case ftBoolean: return {kBool, 1};
    case ftDate: return {kDate, 10};
    case ftTime: return {kTime, 12};
    case ftDateTime: case ftTimeStamp: return {kTimeStamp, 23};
    default: return {kChar, d.Size > 0 ? d.Size : kDefaultChar};
  }
}

// The schema keeps the kind but not the type the field was created with, so a Smallint field comes
// back as ftInteger. A Number column counts as a 64-bit integer unless it has decimals.
TFieldType FieldTypeOf(TKind kind, int decimals) {
  switch (kind) {
    case kLongInt: return ftInteger;
    case kFloat: return ftFloat;
    case kNumber: return decimals > 0 ? ftBCD : ftLargeint;
    case kBool: return ftBoolean;
    case kDate: return ftDate;
    case kTime: return ftTime;
    case kTimeStamp: return ftDateTime;
    default: return ftString;
  }
}

// The CHARSET name of a code page, and back.
std::string CharsetName(int codePage) {
  if (codePage == 1252) return "ANSIINTL";
  if (codePage == 437) return "ascii";
  return CodePageName(codePage);
}

// A name such as "CP850" gives its number when that code page is supported; a name that matches
// nothing here falls back to the ANSI code page.
int CharsetCodePage(std::string name) {
  name = UpperCase(Trim(name));
  if (name == "ANSIINTL") return 1252;
  if (name == "ASCII") return 437;
  if (name == "UTF-8" || name == "UTF8") return CP_UTF8;
  std::int64_t cp;
  if (name.rfind("CP", 0) == 0 && TryStrToInt64(name.substr(2), cp) &&
      IsCodePageSupported(static_cast<int>(cp)))
    return static_cast<int>(cp);
  return AnsiCodePage();
}

// The schema extension follows the case of the table's: orders.txt goes with orders.sch,
// ORDERS.TXT with ORDERS.SCH. The other case is tried when that file does not exist, which matters
// on case-sensitive file systems. With neither there, the first name is returned, for Create to
// write or for Open to name in its error.
std::string SchemaFileName(const std::string& table) {
  std::string ext = ExtractFileExt(table);
  bool lower = !ext.empty() && ext == LowerCase(ext);
  std::string name = ChangeFileExt(table, lower ? ".sch" : ".SCH");
  if (FileExists(name)) return name;
  std::string other = ChangeFileExt(table, lower ? ".SCH" : ".sch");
  return FileExists(other) ? other : name;
}

// A name as it can stand in a schema line.
std::string SchemaName(std::string name) {
  // Open splits the schema at line ends and commas, so a name holding one would upset the five
  // parts of its line: "A,B" is written as "A_B".
  for (char& c : name)
    if (c == ',' || c == '\r' || c == '\n' || c == '=') c = '_';
  return name;
}

// Writes records through one reused line buffer. Open must come before the records, since it
// builds the columns, the buffer and the stream from the schema file, also for a table that Create
// has just made. For a record, Append blanks the buffer, SetValue puts text into it and PostRecord
// writes it out.
class TAsciiTable final : public TTargetTable {
 public:
  using TTargetTable::TTargetTable;
  // Closing happens here because a base class destructor can no longer reach this class's Close.
  ~TAsciiTable() override { CloseQuietly(); }

  void Create(const std::vector<TFieldDef>& defs) override;
  void Open() override;
  void Append() override;
  void SetValue(int field, const Variant& value) override;
  void Close() override;

 protected:
  void PostRecord() override;

 private:

  // Runs parallel to fields_: the same index means the same field.
  std::vector<Column> columns_;
  // Kept from Create for Open, because the schema lines have no place for a required flag.
  std::vector<bool> required_;
  std::unique_ptr<TFileStream> data_;
  std::string line_;
  // The code page of the data file, taken from CHARSET; Char values are converted to it.
  int codePage_ = 0;
};

void TAsciiTable::Create(const std::vector<TFieldDef>& defs) {
  if (defs.empty()) Fail("a table needs at least one field");
  std::string schema = "[" + ChangeFileExt(ExtractFileName(FileName()), "") + "]\r\n";
  schema += "FILETYPE=FIXED\r\nCHARSET=" + CharsetName(AnsiCodePage()) + "\r\n";
  int offset = 0;
  for (std::size_t i = 0; i < defs.size(); ++i) {
    if (IsBlob(defs[i].DataType))
      Fail("field " + defs[i].Name + " is a memo or binary field, which an ASCII table cannot hold");
    Column c = ColumnOf(defs[i]);
    char buf[64];
    std::snprintf(buf, sizeof buf, ",%s,%d,%02d,%02d\r\n", kKindNames[c.kind], c.width, c.decimals,
                  offset);
    schema += "Field" + IntToStr(static_cast<std::int64_t>(i + 1)) + "=" +
              SchemaName(defs[i].Name) + buf;
    offset += c.width;
  }
  const std::string data = Working(FileName());  // the table's own file first
  WriteFileBytes(Working(SchemaFileName(FileName())), schema);
  WriteFileBytes(data, "");
  created_ = true;
  required_.clear();
  for (const TFieldDef& d : defs) required_.push_back(d.Required);
}

void TAsciiTable::Open() {
  const std::string schemaFile = SchemaFileName(FileName());
  if (!Exists(schemaFile)) Fail("the schema file " + schemaFile + " is missing");
  const std::string schema = ReadFileBytes(Current(schemaFile));
  fields_.clear();
  columns_.clear();
  codePage_ = AnsiCodePage();
  std::size_t start = 0;
  while (start < schema.size()) {
    std::size_t end = schema.find('\n', start);
    if (end == std::string::npos) end = schema.size();
    std::string line = Trim(std::string_view(schema).substr(start, end - start));
    start = end + 1;
    std::size_t eq = line.find('=');
    if (line.empty() || line[0] == '[' || eq == std::string::npos) continue;
    std::string key = UpperCase(Trim(line.substr(0, eq)));
    std::string value = Trim(line.substr(eq + 1));
    if (key == "FILETYPE" && UpperCase(value) != "FIXED")
      Fail("only fixed-width ASCII tables can be appended to (FILETYPE=" + value + ")");
    if (key == "CHARSET") codePage_ = CharsetCodePage(value);
    if (key.rfind("FIELD", 0) != 0) continue;
    std::vector<std::string> parts;
    for (std::size_t p = 0;;) {
      std::size_t comma = value.find(',', p);
      parts.push_back(Trim(value.substr(p, comma == std::string::npos ? std::string::npos : comma - p)));
      if (comma == std::string::npos) break;
      p = comma + 1;
    }
    Column c;
    std::int64_t width, decimals, offset;
    if (parts.size() != 5 || !TryStrToInt64(parts[2], width) || !TryStrToInt64(parts[3], decimals) ||
        !TryStrToInt64(parts[4], offset) || width <= 0 || offset < 0)
      Fail("the schema line '" + line + "' is not Name,Type,Width,Decimals,Offset");
    auto kind = std::find_if(std::begin(kKindNames), std::end(kKindNames),
                             [&](const char* k) { return SameText(k, parts[1]); });
    if (kind == std::end(kKindNames)) Fail("the field type '" + parts[1] + "' is not known");
    c.kind = static_cast<TKind>(kind - std::begin(kKindNames));
    c.width = static_cast<int>(width);
    c.decimals = static_cast<int>(decimals);
    c.offset = static_cast<int>(offset);
    TTableField f;
    f.Name = parts[0];
    f.Type = FieldTypeOf(c.kind, c.decimals);
    f.Size = c.width;
    f.Required = created_ && fields_.size() < required_.size() && required_[fields_.size()];
    fields_.push_back(f);
    columns_.push_back(c);
  }
  if (fields_.empty()) Fail("the schema file " + schemaFile + " names no fields");
  int length = 0;
  for (const Column& c : columns_) length = std::max(length, c.offset + c.width);
  line_.assign(static_cast<std::size_t>(length), ' ');
  data_ = std::make_unique<TFileStream>(Working(FileName(), true), fmOpenReadWrite);
  // A last line without its line end gets one before the new records.
  const std::int64_t size = data_->Seek(0, soEnd);
  if (size > 0) {
    char last = 0;
    data_->Seek(size - 1, soBeginning);
    data_->Read(&last, 1);
    data_->Seek(size, soBeginning);
    if (last != '\n') data_->Write(std::string("\r\n"));
  }
  ClearAssigned();
}

void TAsciiTable::Append() {
  // Blanks out the previous record, so a field that gets no value is written as spaces.
  std::fill(line_.begin(), line_.end(), ' ');
  ClearAssigned();
}

void TAsciiTable::SetValue(int field, const Variant& value) {
  const Column& c = columns_.at(static_cast<std::size_t>(field));
  // The whole field is blanked first, or a shorter value would leave the tail of a longer one
  // behind. Null and empty values stop after this and set no mark.
  line_.replace(static_cast<std::size_t>(c.offset), static_cast<std::size_t>(c.width),
                static_cast<std::size_t>(c.width), ' ');
  if (value.IsNull() || value.IsEmpty()) return;
  std::string text;
  bool right = false;
  // Has room for the largest double, with 309 digits before the point, and some decimals; the
  // width check below then refuses such a text.
  char buf[400];
  switch (c.kind) {
    case kLongInt: {
      std::int64_t i;
      if (!ValueToInt64(value, i)) Refuse(field, value);
      text = IntToStr(i);
      right = true;
      break;
    }
    case kFloat: case kNumber: {
      std::int64_t i;
      double d;
      // Integers avoid the double here, which would change digits beyond 2^53.
      if (c.decimals == 0 && c.kind == kNumber && ValueToInt64(value, i)) {
        text = IntToStr(i);
      } else {
        // Infinity and NaN have no decimal form.
        if (!ValueToDouble(value, d) || !std::isfinite(d)) Refuse(field, value);
        if (c.kind == kFloat && c.decimals == 0) {
          text = ShortestDouble(d);
        } else {
          // With 4 decimals 12.5 becomes "12.5000".
          std::snprintf(buf, sizeof buf, "%.*f", c.decimals, d);
          text = buf;
        }
      }
      right = true;
      break;
    }
    case kBool: {
      bool b;
      if (!ValueToBoolean(value, b)) Refuse(field, value);
      text = b ? "T" : "F";
      break;
    }
    case kDate: case kTime: case kTimeStamp: {
      TDateTime t;
      if (!ValueToDateTime(value, t) || t < MinDateTime) Refuse(field, value);
      text = c.kind == kDate ? ISODate(t) : c.kind == kTime ? ISOTime(t) : ISOTimestamp(t);
      break;
    }
    default: {
      TDateTime t;
      // A date in a Char column gets ISO text, in line with the date kinds.
      if (value.VarType() == varDate && ValueToDateTime(value, t))
        text = ISOText(t);
      else
        text = ValueToText(value);
      if (text.find_first_of("\r\n") != std::string::npos)
        Refuse(field, value, "a line break cannot stand in a fixed-width line");
      // Converted ahead of the width check, because the width counts bytes in the file: in UTF-8
      // an "é" takes two of them.
      if (codePage_ != AnsiCodePage()) text = ConvertCodePage(text, AnsiCodePage(), codePage_);
      break;
    }
  }
  if (static_cast<int>(text.size()) > c.width)
    Refuse(field, value, "wider than the " + IntToStr(c.width) + " characters of the field");
  // Numbers are pushed to the right edge: "12.5000" in a column of width 20 starts 13 characters
  // after its offset.
  const std::size_t at = static_cast<std::size_t>(c.offset) +
                         (right ? static_cast<std::size_t>(c.width) - text.size() : 0);
  line_.replace(at, text.size(), text);
  MarkAssigned(field);
}

void TAsciiTable::PostRecord() {
  if (!data_) Fail("the table is not open");
  // The full line goes out, trailing blanks included, so the records keep one length.
  data_->Write(line_);
  data_->Write(std::string_view("\r\n"));
}

void TAsciiTable::Close() {
  // Taking the stream out of data_ first makes a second Close, such as the destructor's, do
  // nothing, and frees the stream even when Flush throws.
  std::unique_ptr<TFileStream> data = std::move(data_);
  if (data) data->Flush();
}

}  // namespace

std::unique_ptr<TTargetTable> NewAsciiTable(const std::string& fileName) {
  return std::make_unique<TAsciiTable>(fileName);
}

}  // namespace kvt::bde
