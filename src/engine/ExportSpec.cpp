// Specification files: every setting of a component in an INI-like text file
// (".kvt") that import tools with the same settings read too.
//
// The layout is fixed: sections in order, "Key=value" lines ending in CR LF,
// values as they are except the character settings, which are hex-encoded so
// that a tab, a NUL or a line break survive. Reading ignores the sections and
// takes the first line of each key, compared without regard to case; the
// lines are indexed once, so that huge files load in linear time.
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>

#include "korvanta/ExCnst.h"
#include "korvanta/ExportDS.h"
#include "korvanta/KVTUtils.h"
#include "korvanta/Services.h"
#include "korvanta/Streams.h"

namespace kvt {

namespace {

constexpr const char* kSpecDefaultExt = "kvt";
constexpr const char* kSpecDescription = "Korvanta: specification";
constexpr std::int64_t kRowLast = 2147483647;
// Map<i> keys may leave gaps up to this index; past it the first missing one
// ends the columns.
constexpr int kLastMapGap = 150;
// The bits of the eleven options.
constexpr std::int64_t kOptionsMask = (1 << (soExportBlankValues + 1)) - 1;
// Message ids of the save dialog's texts.
constexpr int kMsgOK = 11, kMsgCancel = 12, kMsgExportToFile = 68, kMsgAllFiles = 70;

std::string SpecificationFilter(TKVTCustomBaseComponent& component) {
  return SExportSpecification + "|*.KVT|" + component.GetLanguageString(kMsgAllFiles);
}

std::string Bool(bool v) { return v ? "1" : "0"; }

std::string HexEncode(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) out += IntToHex(static_cast<unsigned char>(c), 2);
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Two characters per byte; a trailing odd character is ignored.
std::string HexDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0)
      throw EConvertError(Format("'%s' is not a valid integer value",
                                 {"$" + std::string(text.substr(i, 2))}));
    out += static_cast<char>(hi << 4 | lo);
  }
  return out;
}

// ----------------------------------------------------------------- writing

class SpecWriter {
 public:
  void Section(const char* name) {
    if (!out_.empty()) out_ += "\r\n";
    out_ += '[';
    out_ += name;
    out_ += "]\r\n";
  }
  // Values are written as they are: a line break inside one would end the line
  // early and let the rest pose as a key of its own, so it is refused.
  void Line(std::string_view key, std::string_view value) {
    if (value.find_first_of("\r\n") != std::string_view::npos)
      throw Exception(Format("The specification cannot hold %s: its value contains a line break",
                             {key}));
    out_ += key;
    out_ += '=';
    out_ += value;
    out_ += "\r\n";
  }
  void Line(std::string_view key, std::int64_t value) { Line(key, IntToStr(value)); }
  std::string& Text() { return out_; }

 private:
  std::string out_;
};

// alignment,colour,font name,charset,font colour,size,style
std::string CellLook(TAlignment alignment, TColor color, const TFont& font) {
  std::string s;
  AppendInt(s, alignment);
  s += ',';
  AppendInt(s, color);
  s += ',';
  s += font.Name();
  s += ',';
  AppendInt(s, font.Charset());
  s += ',';
  AppendInt(s, font.Color());
  s += ',';
  AppendInt(s, font.Size());
  s += ',';
  AppendInt(s, font.StyleMask());
  return s;
}

// ----------------------------------------------------------------- reading

// What a specification holds: its sections, its keys, and the keys that are
// numbered per column or per line. A text with none of them (an empty file,
// a picture, a file of another format) is no specification.
constexpr std::string_view kSpecSections[] = {"common", "exportstyle", "sendto",
                                              "mappings", "columns", "header",
                                              "footer",  "text",        "dataformat"};
constexpr std::string_view kSpecKeys[] = {
    "app", "description", "specification", "tabletype", "addtitle", "blankifzero",
    "sourcefilename", "selectedrecord", "tablename", "characterset", "options",
    "exportifempty", "actionafterexport", "style", "oddcolor", "evencolor", "layout",
    "recipient", "subject", "opendialog", "count", "fielddelimiter", "textqualifier",
    "recordseparator", "fixed", "rowfirst", "rowlast", "escapeformulas", "dateorder",
    "dateseparator", "timeseparator", "thousandseparator", "decimalseparator",
    "currencystring", "fourdigityear", "leadingzerosindate", "customdatetimeformat",
    "booleantrue", "booleanfalse"};
constexpr std::string_view kSpecNumberedKeys[] = {"map", "col", "coltitle", "width", "header",
                                                  "footer"};

template <std::size_t N>
bool OneOf(std::string_view lower, const std::string_view (&names)[N]) {
  for (std::string_view n : names)
    if (lower == n) return true;
  return false;
}

bool IsSpecificationKey(std::string_view lower) {
  if (OneOf(lower, kSpecKeys)) return true;
  std::size_t digits = lower.size();
  while (digits > 0 && lower[digits - 1] >= '0' && lower[digits - 1] <= '9') --digits;
  return digits < lower.size() && OneOf(lower.substr(0, digits), kSpecNumberedKeys);
}

// The key lines of a specification text: the first value of each key, with
// the number of its line for messages.
class SpecReader {
 public:
  explicit SpecReader(std::string_view text) {
    std::size_t i = 0;
    int lineNo = 0;
    while (i < text.size()) {
      ++lineNo;
      std::size_t j = text.find_first_of("\r\n", i);
      if (j == std::string_view::npos) j = text.size();
      std::string_view line = text.substr(i, j - i);
      std::size_t eq = line.find('=');
      if (eq != std::string_view::npos) {
        std::string key = LowerCase(line.substr(0, eq));
        if (!recognised_ && IsSpecificationKey(key)) recognised_ = true;
        values_.try_emplace(std::move(key), Value{line.substr(eq + 1), lineNo});
      } else if (!recognised_ && line.size() > 2 && line.front() == '[' && line.back() == ']') {
        recognised_ = OneOf(LowerCase(line.substr(1, line.size() - 2)), kSpecSections);
      }
      if (j < text.size() && text[j] == '\r') ++j;
      if (j < text.size() && text[j] == '\n') ++j;
      i = j;
    }
  }

  // Whether the text holds at least one section or key of a specification.
  bool Recognised() const { return recognised_; }

  const std::string_view* Find(std::string_view key) const {
    const Value* v = FindValue(key);
    return v ? &v->Text : nullptr;
  }
  const std::string_view* Find(std::string_view key, int index) const {
    std::string k(key);
    AppendInt(k, index);
    return Find(k);
  }
  // Empty when missing.
  std::string Text(std::string_view key) const {
    const std::string_view* v = Find(key);
    return v ? std::string(*v) : std::string();
  }
  // True exactly for "1".
  bool Bool(std::string_view key) const {
    const std::string_view* v = Find(key);
    return v && *v == "1";
  }
  // A number within Min..Max, or nothing (missing, not a number, out of range).
  std::optional<std::int64_t> Int(std::string_view key, std::int64_t min,
                                  std::int64_t max) const {
    const std::string_view* v = Find(key);
    return v ? Number(*v, min, max) : std::nullopt;
  }
  static std::optional<std::int64_t> Number(std::string_view text, std::int64_t min,
                                            std::int64_t max) {
    std::int64_t n;
    if (!TryStrToInt64(text, n) || n < min || n > max) return std::nullopt;
    return n;
  }
  // Hex-decoded, or nothing when missing. A value that is not hex fails
  // with the key and its line.
  std::optional<std::string> Hex(std::string_view key) const {
    const Value* v = FindValue(key);
    if (!v) return std::nullopt;
    try {
      return HexDecode(v->Text);
    } catch (const EConvertError& e) {
      throw EConvertError(Format("Line %d, %s: %s", {IntToStr(v->Line), key, e.what()}));
    }
  }

 private:
  struct Value {
    std::string_view Text;
    int Line;
  };
  const Value* FindValue(std::string_view key) const {
    key_.assign(key);
    for (char& c : key_)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    auto it = values_.find(key_);
    return it == values_.end() ? nullptr : &it->second;
  }
  std::unordered_map<std::string, Value> values_;
  mutable std::string key_;
  bool recognised_ = false;
};

constexpr std::int64_t kColorMin = std::numeric_limits<TColor>::min();
constexpr std::int64_t kColorMax = std::numeric_limits<TColor>::max();
constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();

// The fields of a Col/ColTitle value, from the left: a field is taken only
// when a comma follows it, the style is the rest after the sixth comma; an
// empty field or a number that does not fit keeps the current setting.
void ParseCellLook(std::string_view value, TAlignment& alignment, TColor& color, TFont& font) {
  std::size_t pos = 0;
  for (int field = 0; field < 7; ++field) {
    std::string_view raw;
    if (field < 6) {
      std::size_t comma = value.find(',', pos);
      if (comma == std::string_view::npos) return;
      raw = value.substr(pos, comma - pos);
      pos = comma + 1;
    } else {
      raw = value.substr(pos);
    }
    std::string text = Trim(raw);
    if (text.empty()) continue;
    auto number = [&](std::int64_t min, std::int64_t max) {
      return SpecReader::Number(text, min, max);
    };
    switch (field) {
      case 0:
        if (auto n = number(taLeftJustify, taCenter)) alignment = static_cast<TAlignment>(*n);
        break;
      case 1:
        if (auto n = number(kColorMin, kColorMax)) color = static_cast<TColor>(*n);
        break;
      case 2:
        font.SetName(text);
        break;
      case 3:
        if (auto n = number(0, 255)) font.SetCharset(static_cast<std::uint8_t>(*n));
        break;
      case 4:
        if (auto n = number(kColorMin, kColorMax)) font.SetColor(static_cast<TColor>(*n));
        break;
      case 5:
        if (auto n = number(std::numeric_limits<int>::min(), kIntMax))
          font.SetSize(static_cast<int>(*n));
        break;
      case 6:
        if (auto n = number(0, 15)) font.SetStyleMask(static_cast<std::uint8_t>(*n));
        break;
    }
  }
}

// A name the save dialog proposes for a new file: the specification's name,
// kept to one file name.
std::string ProposedBaseName(const std::string& specName) {
  std::string base = specName;
  for (char& c : base)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < ' ') c = '_';
  if (base == "." || base == "..") base.clear();
  return base;
}

}  // namespace

// --------------------------------------------------------------- save

std::string TKorvantaBaseComponent::SpecificationText(const std::string& specName) {
  SpecWriter w;
  w.Section("Common");
  w.Line("App", ApplicationTitle());
  w.Line("Description", kSpecDescription);
  w.Line("Specification", specName);
  w.Line("TableType", GetTableTypeName(TableType()));
  w.Line("AddTitle", Bool(AddTitle()));
  w.Line("BlankIfZero", Bool(BlankIfZero()));
  w.Line("SourceFileName", FileName());
  w.Line("SelectedRecord", Bool(SelectedRecord()));
  w.Line("TableName", TableName());
  w.Line("CharacterSet", CharacterSet());
  w.Line("SourceFileName", FileName());
  w.Line("Options", Options().ToMask());
  w.Line("ExportIfEmpty", Bool(ExportIfEmpty()));
  w.Line("ActionAfterExport", ActionAfterExport());

  w.Section("ExportStyle");
  w.Line("Style", ExportStyle()->Style());
  w.Line("OddColor", ExportStyle()->OddColor());
  w.Line("EvenColor", ExportStyle()->EvenColor());
  w.Line("Layout", Layout());

  w.Section("SendTo");
  w.Line("Recipient", SendTo()->EMailRecipient());
  w.Line("Subject", SendTo()->EMailSubject());
  w.Line("OpenDialog", Bool(SendTo()->EMailOpenBeforeSend()));

  const TKVTColumns& columns = *Columns();
  const int kind = GetMappingKind();
  w.Section("Mappings");
  w.Line("Count", columns.Count());
  std::string key, value;
  const TKVTVisibleColumns visibleColumns(columns);
  for (int i = 0; i < columns.Count(); ++i) {
    const TKVTColumn* c = columns.Items(i);
    value = c->FieldName() + " = ";
    if (const int visible = visibleColumns.PositionOf(i); visible >= 0) {
      if (kind == 1) {
        value += SText;
        AppendInt(value, visible);
        value += '-';
        AppendInt(value, c->Width());
      } else if (kind == 2) {
        value += SField;
        AppendInt(value, visible);
      } else {
        // An empty mapping reads back as an invisible column: a visible
        // column without a caption keeps its place under its field's name.
        value += c->Title()->Caption().empty() ? c->FieldName() : c->Title()->Caption();
      }
    }
    key = "Map";
    AppendInt(key, i);
    w.Line(key, value);
  }
  if (columns.Count() > 0) {
    w.Section("COLUMNS");
    for (int i = 0; i < columns.Count(); ++i) {
      const TKVTColumn* c = columns.Items(i);
      const TKVTColumnTitle* t = c->Title();
      std::string n = IntToStr(i);
      w.Line("Col" + n, CellLook(c->Alignment(), c->Color(), *c->Font()));
      w.Line("ColTitle" + n, CellLook(t->Alignment(), t->Color(), *t->Font()));
      w.Line("Width" + n, c->Width());
    }
  }

  auto lines = [&w](const char* section, const TStrings& list) {
    w.Section(section);
    w.Line("Count", list.Count());
    for (int i = 0; i < list.Count(); ++i) w.Line(section + IntToStr(i), list[i]);
  };
  lines("Header", *Header());
  lines("Footer", *Footer());

  auto hexChar = [](char c) { return HexEncode(std::string_view(&c, 1)); };
  w.Section("Text");
  w.Line("FieldDelimiter", hexChar(Separator()));
  w.Line("TextQualifier", hexChar(TextQualifier()));
  w.Line("RecordSeparator", HexEncode(RecordSeparator()));
  w.Line("Fixed", Bool(Fixed()));
  w.Line("RowFirst", LayoutGeometry(true, 0).FirstRecordRow());
  w.Line("RowLast", kRowLast);
  // Written only when set: a file without it reads as off, and files of
  // components that never set it keep their layout to the byte.
  if (EscapeFormulas()) w.Line("EscapeFormulas", Bool(true));

  const TKVTDataFormats& f = *DataFormats();
  w.Section("DataFormat");
  w.Line("DateOrder", f.DateOrder());
  w.Line("DateSeparator", hexChar(f.DateSeparator()));
  w.Line("TimeSeparator", hexChar(f.TimeSeparator()));
  w.Line("ThousandSeparator", hexChar(f.ThousandSeparator()));
  w.Line("DecimalSeparator", hexChar(f.DecimalSeparator()));
  w.Line("CurrencyString", f.CurrencyString());
  w.Line("FourDigitYear", Bool(f.FourDigitYear()));
  w.Line("LeadingZerosInDate", Bool(f.LeadingZerosInDate()));
  w.Line("CustomDateTimeFormat", f.CustomDateTimeFormat());
  w.Line("BooleanTrue", f.BooleanTrue());
  w.Line("BooleanFalse", f.BooleanFalse());

  const TSpecificationSection own = FormatSpecification();
  if (!own.Name.empty()) {
    w.Section(own.Name.c_str());
    for (const auto& [key, value] : own.Lines) w.Line(key, value);
  }
  return std::move(w.Text());
}

void TKorvantaBaseComponent::SaveSpecification(const std::string& specName,
                                               const std::string& fileName, bool showDialog) {
  std::string name = specName, file = fileName;
  if (showDialog) {
    TSaveSpecificationDialog d;
    d.Caption = SExportSpecification;
    d.SpecNameLabel = SExportSpecification;
    d.SpecName = name.empty() ? SExportSpecification : name;
    d.FileNameLabel = GetLanguageString(kMsgExportToFile);
    if (!file.empty()) {
      d.FileName = file;
    } else {
      // The folder is used as it stands, as the list of specifications scans
      // it, so that the proposed file shows up there.
      std::string dir = SpecificationDir().empty() ? ApplicationDir() : SpecificationDir();
      d.FileName = dir + ProposedBaseName(d.SpecName) + "." + kSpecDefaultExt;
    }
    d.OkCaption = GetLanguageString(kMsgOK);
    d.CancelCaption = GetLanguageString(kMsgCancel);
    d.DefaultExt = kSpecDefaultExt;
    d.Filter = SpecificationFilter(*this);
    if (!Services().SaveSpecificationDialog(d)) return;
    name = d.SpecName;
    file = d.FileName;
  }
  if (file.empty() || name.empty()) return;
  if (OnBeforeSaveSpecification) OnBeforeSaveSpecification(this, file);
  if (file.empty()) return;
  // Built in full first: a setting the file cannot hold leaves any existing
  // file untouched.
  std::string text = SpecificationText(name);
  WriteFileBytes(file, text);
  if (OnAfterSaveSpecification) OnAfterSaveSpecification(this, file);
}

// --------------------------------------------------------------- load

void TKorvantaBaseComponent::LoadSpecification(const std::string& fileName) {
  std::string file = fileName;
  if (file.empty() &&
      !PromptForFileName(nullptr, kSpecDefaultExt, SpecificationFilter(*this), true, file))
    return;
  if (file.empty() || !FileExists(file)) return;
  if (OnBeforeLoadSpecification) OnBeforeLoadSpecification(this, file);
  std::string text = ReadFileBytes(file);
  ReadSpecificationText(text);
  if (OnAfterLoadSpecification) OnAfterLoadSpecification(this, file);
}

void TKorvantaBaseComponent::ReadSpecificationText(std::string_view text) {
  const SpecReader r(text);
  // Refused before anything changes: read as one, an empty or foreign file
  // would turn every setting to its "missing" value.
  // A format's own settings count as a specification's too.
  const auto holdsOwnSetting = [&r](const TSpecificationSection& own) {
    for (const auto& line : own.Lines)
      if (r.Find(line.first)) return true;
    return false;
  };
  if (!r.Recognised() && !holdsOwnSetting(FormatSpecification()))
    throw EConvertError("The file holds no section and no setting of an export specification");

  // The character settings are decoded before anything changes, so that one
  // that is not hex fails the load as a whole.
  std::optional<std::string> fieldDelimiter = r.Hex("FieldDelimiter"),
                             textQualifier = r.Hex("TextQualifier"),
                             recordSeparator = r.Hex("RecordSeparator"),
                             dateSeparator = r.Hex("DateSeparator"),
                             timeSeparator = r.Hex("TimeSeparator"),
                             thousandSeparator = r.Hex("ThousandSeparator"),
                             decimalSeparator = r.Hex("DecimalSeparator");

  SetFileName(r.Text("SourceFileName"));
  SetTableName(r.Text("TableName"));
  if (auto n = r.Int("Options", 0, kOptionsMask))
    SetOptionsMask(static_cast<std::uint16_t>(*n));
  SetExportIfEmpty(r.Bool("ExportIfEmpty"));
  SetAddTitle(r.Bool("AddTitle"));
  SetBlankIfZero(r.Bool("BlankIfZero"));
  SetSelectedRecord(r.Bool("SelectedRecord"));
  if (auto n = r.Int("CharacterSet", csANSI_WINDOWS, csASCII_MSDOS))
    SetCharacterSet(static_cast<TCharacterSet>(*n));
  if (auto n = r.Int("ActionAfterExport", aeNone, aeEMail))
    SetActionAfterExport(static_cast<TActionAfterExport>(*n));

  // A type the component has already keeps its file name as saved; another
  // type gives the file name that type's extension. A name that is no type
  // keeps the current one.
  if (const std::string_view* v = r.Find("TableType")) {
    int type = GetEnumValue(TypeInfoTableTypeExport(), "te" + std::string(*v));
    if (type >= 0 && type < kTableTypeCount && type != TableType())
      SetTableType(static_cast<TTableTypeExport>(type));
  }

  TKorvantaStyle& style = *ExportStyle();
  if (auto n = r.Int("Style", esNormal, esWheat)) style.SetStyle(static_cast<TKVTStyle>(*n));
  if (auto n = r.Int("OddColor", kColorMin, kColorMax)) style.SetOddColor(static_cast<TColor>(*n));
  if (auto n = r.Int("EvenColor", kColorMin, kColorMax))
    style.SetEvenColor(static_cast<TColor>(*n));
  if (auto n = r.Int("Layout", elColumnar, elTabularForm))
    SetLayout(static_cast<TKVTLayout>(*n));

  SendTo()->SetEMailRecipient(r.Text("Recipient"));
  SendTo()->SetEMailSubject(r.Text("Subject"));
  SendTo()->SetEMailOpenBeforeSend(r.Bool("OpenDialog"));

  TKVTColumns& columns = *Columns();
  columns.Clear();
  for (int i = 0;; ++i) {
    const std::string_view* map = r.Find("Map", i);
    if (!map) {
      if (i > kLastMapGap) break;
      continue;
    }
    if (map->empty() || *map == " = ") continue;
    TKVTColumn* c = columns.Add();
    std::string caption;
    std::size_t sep = map->find(" = ");
    if (sep != std::string_view::npos) {
      c->SetFieldName(Trim(map->substr(0, sep)));
      caption = Trim(map->substr(sep + 3));
    } else {
      c->SetFieldName(Trim(*map));
    }
    if (caption.empty()) {
      caption = c->FieldName();
      c->SetVisible(false);
    }
    c->Title()->SetCaption(caption);
    if (const std::string_view* v = r.Find("Col", i)) {
      TAlignment a = c->Alignment();
      TColor color = c->Color();
      ParseCellLook(*v, a, color, *c->Font());
      c->SetAlignment(a);
      c->SetColor(color);
    }
    if (const std::string_view* v = r.Find("ColTitle", i)) {
      TKVTColumnTitle* t = c->Title();
      TAlignment a = t->Alignment();
      TColor color = t->Color();
      ParseCellLook(*v, a, color, *t->Font());
      t->SetAlignment(a);
      t->SetColor(color);
    }
    if (const std::string_view* v = r.Find("Width", i))
      if (auto n = SpecReader::Number(*v, 0, kIntMax)) c->SetWidth(static_cast<int>(*n));
  }

  auto lines = [&r](const char* key, TStrings& list) {
    list.Clear();
    for (int i = 0;; ++i) {
      const std::string_view* v = r.Find(key, i);
      if (!v || v->empty()) break;
      list.Add(std::string(*v));
    }
  };
  lines("Header", *Header());
  lines("Footer", *Footer());

  if (fieldDelimiter && !fieldDelimiter->empty()) SetSeparator((*fieldDelimiter)[0]);
  if (textQualifier && !textQualifier->empty()) SetTextQualifier((*textQualifier)[0]);
  // Assigned also when the file has no such key: an empty separator then.
  SetRecordSeparator(recordSeparator.value_or(std::string()));
  SetFixed(r.Bool("Fixed"));
  SetEscapeFormulas(r.Bool("EscapeFormulas"));

  TKVTDataFormats& f = *DataFormats();
  if (auto n = r.Int("DateOrder", doMDY, doMYD)) f.SetDateOrder(static_cast<TKVTDateOrder>(*n));
  if (dateSeparator && !dateSeparator->empty()) f.SetDateSeparator((*dateSeparator)[0]);
  if (timeSeparator && !timeSeparator->empty()) f.SetTimeSeparator((*timeSeparator)[0]);
  if (thousandSeparator && !thousandSeparator->empty())
    f.SetThousandSeparator((*thousandSeparator)[0]);
  if (decimalSeparator && !decimalSeparator->empty())
    f.SetDecimalSeparator((*decimalSeparator)[0]);
  f.SetCurrencyString(r.Text("CurrencyString"));
  f.SetFourDigitYear(r.Bool("FourDigitYear"));
  f.SetLeadingZerosInDate(r.Bool("LeadingZerosInDate"));
  f.SetCustomDateTimeFormat(r.Text("CustomDateTimeFormat"));
  f.SetBooleanTrue(r.Text("BooleanTrue"));
  f.SetBooleanFalse(r.Text("BooleanFalse"));

  ReadFormatSpecification([&r](std::string_view key) -> std::optional<std::string_view> {
    const std::string_view* v = r.Find(key);
    return v ? std::optional<std::string_view>(*v) : std::nullopt;
  });
}

// ------------------------------------------------ after a specification

void TKorvantaBaseComponent::RestoreColumnsFromSource(const TKVTColumns& source) {
  TKVTColumns& cols = *Columns();
  const TKVTVisibleColumns visibleColumns(cols);
  for (int i = 0; i < cols.Count(); ++i) {
    TKVTColumn* c = cols.Items(i);
    const int visible = visibleColumns.PositionOf(i);
    int found = source.IndexOfField(c->FieldName());
    if (found >= 0) {
      const TKVTColumn* s = source.Items(found);
      c->SetDataType(s->DataType());
      c->SetPrecision(s->Precision());
      // The names either text writer saves, as a file of one may be read
      // by a component of another format.
      const std::string& caption = c->Title()->Caption();
      if (visible >= 0 && (caption == SField + IntToStr(visible) ||
                           caption == SText + IntToStr(visible) + "-" + IntToStr(c->Width())))
        c->Title()->SetCaption(s->Title()->Caption());
    }
  }
}

namespace {

// The published settings of Obj as path and text, following the objects it
// owns; the source references, the column model and events are left out.
void CollectSettings(const TObject* obj, const std::string& prefix,
                     std::vector<std::pair<std::string, std::string>>& out, int depth = 0) {
  if (!obj || depth > 4) return;
  if (auto* lines = dynamic_cast<const TStrings*>(obj)) {
    out.emplace_back(prefix, lines->Text());
    return;
  }
  for (const TPropInfo* p : obj->ClassInfo()->PublishedProps()) {
    std::string path = prefix.empty() ? p->Name : prefix + "." + p->Name;
    if (p->Kind() == tkMethod) continue;
    if (p->Kind() == tkClass) {
      if (SameText(p->Name, "DataSet") || SameText(p->Name, "DBGrid") ||
          SameText(p->Name, "DataEngine") || SameText(p->Name, "Columns"))
        continue;
      CollectSettings(p->GetObj(obj), path, out, depth + 1);
      continue;
    }
    out.emplace_back(path, GetPropText(obj, p->Name));
  }
}

}  // namespace

std::vector<std::string> TKorvantaBaseComponent::SettingsNotInSpecification(
    TKorvantaBaseComponent& fresh) {
  fresh.ReadSpecificationText(SpecificationText(SExportSpecification));
  std::vector<std::pair<std::string, std::string>> want, got;
  CollectSettings(this, "", want);
  CollectSettings(&fresh, "", got);
  std::vector<std::string> lost;
  for (std::size_t i = 0; i < want.size() && i < got.size(); ++i)
    if (want[i] != got[i]) lost.push_back(want[i].first);
  return lost;
}

}  // namespace kvt

namespace kvt {

std::string SpecificationDisplayName(const std::string& fileName) {
  try {
    const std::string text = ReadFileBytes(fileName);
    const SpecReader r(text);
    const std::string_view* name = r.Find("Specification");
    return name ? std::string(*name) : fileName;
  } catch (const std::exception&) {
    return fileName;  // unreadable: still listed, under its file name
  }
}

}  // namespace kvt
