// SPSS system files. A 176-byte file header, a dictionary (a 32-byte record
// per variable, continuation records for strings wider than 8, the machine
// information record, the terminator) and then the cases, compressed: blocks
// of 8 command bytes, each followed by the 8-byte data elements its commands
// call for. Small integers fit into the command byte itself (bias 100);
// strings go in 8-character chunks, an all-blank chunk as one command.
//
// The file must read back whatever the component's settings are, so the
// dictionary and the cases agree by construction: every cell is encoded by
// the variable it belongs to (its kind and declared width), header and footer
// lines and titles are not written, and the header's case count is the number
// of cases really written.
//
// Beyond the names of 8 characters the dictionary holds, readers take the
// long variable names (the field names as they are) from an extension
// record, variable labels (the column titles) from the variable records, and
// the words of a Boolean variable (written as 1 and 0) from value labels.
#include "korvanta/KVT2SPSS.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "UniqueName.h"
#include "korvanta/CodePages.h"
#include "korvanta/Encoding.h"
#include "korvanta/KVTUtils.h"

namespace kvt {

namespace {

constexpr const char* kMagic = "$FL2";
constexpr const char* kProductPrefix = "@(#) SPSS DATA FILE Korvanta ";
constexpr const char* kMakerAddress = "https://korvanta.example";
constexpr std::size_t kProductSize = 60;
constexpr std::size_t kLabelSize = 64;
constexpr std::int32_t kLayoutCode = 2;
constexpr std::int32_t kCompressionBytecode = 1;
constexpr double kCompressionBias = 100.0;
// Significant digits of a number's cell text.
constexpr int kShownDigits = 15;

constexpr std::int32_t kRecVariable = 2;
constexpr std::int32_t kRecValueLabels = 3;
constexpr std::int32_t kRecValueLabelVariables = 4;
constexpr std::int32_t kRecExtension = 7;
constexpr std::int32_t kSubMachineInteger = 3;
constexpr std::int32_t kSubLongNames = 13;
constexpr std::int32_t kRecTerminator = 999;
constexpr std::int32_t kContinuation = -1;

constexpr std::uint8_t kCmdPadding = 0;
constexpr std::uint8_t kCmdEndOfData = 252;
constexpr std::uint8_t kCmdData = 253;
constexpr std::uint8_t kCmdSpaces = 254;
constexpr std::uint8_t kCmdSysmis = 255;
constexpr int kBias = 100;
constexpr int kMinCompressed = 1 - kBias;    // -99
constexpr int kMaxCompressed = 251 - kBias;  // 151

constexpr int kMaxStringWidth = 255;
constexpr std::size_t kMaxNameLength = 8;
constexpr std::size_t kMaxLongNameLength = 64;
constexpr std::size_t kMaxLabelLength = 255;
constexpr std::size_t kMaxValueLabelLength = 120;

// Format types.
constexpr std::uint32_t kFmtA = 1;
constexpr std::uint32_t kFmtF = 5;
constexpr std::uint32_t kFmtDate = 20;
constexpr std::uint32_t kFmtTime = 21;
constexpr std::uint32_t kFmtDateTime = 22;

constexpr std::uint32_t MakeFormat(std::uint32_t type, std::uint32_t width, std::uint32_t decimals) {
  return type << 16 | width << 8 | decimals;
}

// Seconds from 14 October 1582 to 30 December 1899.
constexpr double kDaysTo1899 = 115859.0;
constexpr double kSecondsPerDay = 86400.0;
constexpr double kMSecsPerDay = 86400000.0;

void PutInt(std::string& out, std::int32_t v) { PutLE32(out, static_cast<std::uint32_t>(v)); }

void PutPadded(std::string& out, std::string_view text, std::size_t size) {
  std::size_t n = std::min(text.size(), size);
  out.append(text.data(), n);
  out.append(size - n, ' ');
}

const char* const kReservedWords[] = {"ALL", "AND", "BY", "EQ", "GE", "GT", "LE",
                                      "LT",  "NE",  "NOT", "OR", "TO", "WITH"};

bool IsReserved(const std::string& name) {
  for (const char* w : kReservedWords)
    if (name == w) return true;
  return false;
}

bool IsBinaryBlob(const TField* field) {
  const TFieldType t = field->DataType();
  return field->IsBlob() && t != ftMemo && t != ftFmtMemo && t != ftOraClob;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The print format of a numeric variable of cell type T. Every format here is
// one the readers accept: integers take a field wide enough for any 32-bit
// value, dates and times the standard widths with seconds.
std::uint32_t NumericFormat(TCellType t) {
  switch (t) {
    case ctInteger: return MakeFormat(kFmtF, 11, 0);
    case ctDate: return MakeFormat(kFmtDate, 11, 0);
    case ctTime: return MakeFormat(kFmtTime, 8, 0);
    case ctDateTime: return MakeFormat(kFmtDateTime, 20, 0);
    default: return MakeFormat(kFmtF, 8, 2);
  }
}

// A date, time or date-time as the file holds it: seconds since 14 October
// 1582 (a time of day: since midnight), from a day number and the
// milliseconds of its time of day.
double CaseSeconds(TCellType cellType, double days, double msecs) {
  if (cellType == ctDate) msecs = 0;
  if (cellType == ctTime) return msecs / 1000.0;
  return (days + kDaysTo1899) * kSecondsPerDay + msecs / 1000.0;
}

// The seconds of the value its cell text reads back as (Text made as a
// field makes it under the settings in force). A text that is no date
// raises the platform's error.
double SecondsOfText(TCellType cellType, const std::string& text) {
  TDateTime value = Variant(text).ToDateTime();
  double days = std::trunc(value);
  return CaseSeconds(cellType, days, std::round(std::fabs(value - days) * kMSecsPerDay));
}

const char* FieldDatePattern(TCellType cellType) {
  return cellType == ctDate ? "ddddd" : cellType == ctTime ? "tt" : "c";
}

// The seconds of Value's text read back, computed from the value: the whole
// seconds of its time of day (the text shows no fraction). Only for values
// from 30 December 1899 on.
bool SecondsOfValue(TCellType cellType, TDateTime value, double& seconds) {
  if (!std::isfinite(value) || value < 0 || value >= 2958466.0) return false;  // up to 9999
  const std::int64_t t = std::llround(value * kMSecsPerDay);
  const std::int64_t msPerDay = static_cast<std::int64_t>(kMSecsPerDay);
  seconds = CaseSeconds(cellType, static_cast<double>(t / msPerDay),
                        static_cast<double>(t % msPerDay / 1000 * 1000));
  return true;
}

bool StartsWithNoCase(std::string_view s, std::size_t i, std::string_view word) {
  if (s.size() - i < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k)
    if (std::tolower(static_cast<unsigned char>(s[i + k])) != word[k]) return false;
  return true;
}

// True when Pattern shows each part as digits, once: yyyy, m or mm, d or dd
// for a date; h or hh, n or nn, s or ss and at most one am/pm marker for a
// time; nothing between them but characters that are no letters or quotes.
bool ShowsPartsAsDigits(std::string_view pattern, bool time) {
  const std::string_view parts = time ? "hns" : "ymd";
  int seen[3] = {0, 0, 0};
  int markers = 0;
  for (std::size_t i = 0; i < pattern.size();) {
    if (time && (StartsWithNoCase(pattern, i, "am/pm") || StartsWithNoCase(pattern, i, "ampm"))) {
      i += StartsWithNoCase(pattern, i, "ampm") ? 4 : 5;
      ++markers;
      continue;
    }
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(pattern[i])));
    if (c == '"' || c == '\'') return false;
    if (!IsLetter(c)) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < pattern.size() && std::tolower(static_cast<unsigned char>(pattern[j])) == c) ++j;
    const std::size_t k = parts.find(c);
    if (k == std::string_view::npos || seen[k]++ > 0) return false;
    if (!time && k == 0 ? j - i != 4 : j - i > 2) return false;
    i = j;
  }
  return seen[0] == 1 && seen[1] == 1 && seen[2] == 1 && markers <= 1;
}

// True when, under the settings in force, every date, time and date-time
// value from 1899 on reads back from its text as SecondsOfValue says: the
// patterns show every part as digits, and a set of values across the
// months, the hours around noon and midnight and the rounding of
// milliseconds reads back so.
bool DatesReadBackAsTheirParts() {
  const TFormatSettings& fs = FormatSettings();
  if (IsLetter(fs.DateSeparator) || IsLetter(fs.TimeSeparator) ||
      (fs.DateSeparator >= '0' && fs.DateSeparator <= '9') ||
      (fs.TimeSeparator >= '0' && fs.TimeSeparator <= '9') ||
      !ShowsPartsAsDigits(fs.ShortDateFormat, false) || !ShowsPartsAsDigits(fs.LongTimeFormat, true))
    return false;
  static const int kTimes[][3] = {{0, 0, 0},   {0, 0, 1},   {1, 2, 3},   {11, 59, 59},
                                  {12, 0, 0},  {12, 0, 1},  {13, 45, 10}, {23, 59, 59}};
  std::vector<TDateTime> probes = {0.0, 1.0 - 0.4 / kMSecsPerDay, 1.5 + 0.6 / kMSecsPerDay,
                                   EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59, 999)};
  for (int m = 1; m <= 12; ++m) {
    const int* hms = kTimes[m % 8];
    const TDateTime time = EncodeTime(hms[0], hms[1], hms[2], m * 7);
    probes.push_back(EncodeDate(1899 + m * 9, m, m == 2 ? 29 - (m % 4 ? 1 : 0) : 28) + time);
    probes.push_back(EncodeDate(1990 + m * 3, m, m % 3 == 0 ? 1 : 30 - (m == 2 ? 2 : 0)) + time);
  }
  try {
    for (TCellType t : {ctDate, ctTime, ctDateTime}) {
      for (TDateTime v : probes) {
        std::string text;
        AppendDateTime(text, FieldDatePattern(t), v, fs);
        double direct = 0;
        if (!SecondsOfValue(t, v, direct) || direct != SecondsOfText(t, text)) return false;
      }
    }
  } catch (const Exception&) {
    return false;
  }
  return true;
}

}  // namespace

const TClassInfo* TKorvantaToSPSS::StaticClassInfo() {
  static const TClassInfo info{"TKorvantaToSPSS", TKorvantaToCellFile::StaticClassInfo(), {}};
  return &info;
}

TKorvantaToSPSS::TKorvantaToSPSS(TComponent* owner) : TKorvantaToCellFile(owner) {
  SetTableType(teSPSS);
}

void TKorvantaToSPSS::BeforeExecute() {
  TKorvantaToCellFile::BeforeExecute();
  // One case per record: the other layouts would turn columns into cases.
  ShapeRun(elColumnar, false);
}

void TKorvantaToSPSS::GetFieldText(TField* field, std::string& text) {
  direct_ = nullptr;
  // A number of a case goes into the file as the number its text reads back
  // as; where that is the field's own value the text is not made at all.
  if (field && inRecord_ && DirectNumber(field)) {
    direct_ = field;
    text.clear();
    return;
  }
  TKorvantaToCellFile::GetFieldText(field, text);
  if (field && IsBinaryBlob(field)) text = field->IsNull() ? std::string() : field->DisplayText();
}

// True when the cell of Field would read back as exactly its value, which
// is then kept in directInt_ or directDouble_: no cell event or field mask
// can change the text, no blank-if-zero rule empties it, and the value is an
// integer of an integer variable or a finite number whose shortest form has
// at most the 15 digits the text shows.
bool TKorvantaToSPSS::DirectNumber(TField* field) {
  if (OnGetCellParams || BlankIfZero() || Options().contains(soFieldMask) ||
      CharacterSet() == csASCII_MSDOS)
    return false;
  if (std::find(directFields_.begin(), directFields_.end(), field) == directFields_.end()) return false;
  const char separator = FormatSettings().DecimalSeparator;
  if (separator != '.' && separator != ',') return false;
  const Variant& v = field->ValueRef();
  const TVarType vt = v.VarType();
  const TCellType t = ClassifyCellType(field->DataType(), v, false);
  if (t == ctDate || t == ctTime || t == ctDateTime)
    return (vt == varDate || vt == varDouble) && SecondsOfValue(t, v.ToDouble(), directDouble_);
  if (t == ctInteger) {
    if (vt != varInteger && vt != varBoolean) return false;
    directInt_ = v.ToInt64();
    return true;
  }
  if (vt != varInteger && vt != varBoolean && vt != varDouble && vt != varCurrency) return false;
  double d = v.ToDouble();
  if (!std::isfinite(d)) return false;
  if (d == 0) {
    directDouble_ = 0.0;  // the text of -0 is "0"
    return true;
  }
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  const char* e = static_cast<const char*>(std::memchr(buf, 'e', static_cast<std::size_t>(res.ptr - buf)));
  int digits = 0;
  for (const char* c = buf; c < e; ++c) digits += *c >= '0' && *c <= '9';
  if (digits > kShownDigits) return false;
  directDouble_ = d;
  return true;
}

namespace {

// A name of at most MaxLength characters from a field name: the characters
// names may hold, a letter first, no period or underscore last.
std::string NameOf(const std::string& fieldName, std::size_t maxLength) {
  std::string name;
  for (char c : fieldName) {
    if (name.size() == maxLength) break;
    bool keep = IsLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '@' ||
                c == '#' || c == '$';
    name += keep ? c : '_';
  }
  while (!name.empty() && (name.back() == '.' || name.back() == '_')) name.pop_back();
  if (name.empty() || !IsLetter(name[0])) name = ("V" + name).substr(0, maxLength);
  return name;
}

}  // namespace

std::string TKorvantaToSPSS::VariableName(const std::string& fieldName) {
  return UpperCase(NameOf(fieldName, kMaxNameLength));
}

std::string TKorvantaToSPSS::LongVariableName(const std::string& fieldName) {
  return NameOf(fieldName, kMaxLongNameLength);
}

// ---------------------------------------------------------- dictionary

void TKorvantaToSPSS::BuildVariables() {
  variables_.clear();
  directFields_.clear();
  int datesDirect = -1;  // found out at the first date variable
  TKVTCustomDataEngine* engine = Engine();
  for (TKVTColumn* c : VisibleColumns()) {
    Variable v;
    TField* field =
        engine && c->ColumnKind() != ckConstant ? engine->GetField(c) : nullptr;
    // The kind follows the field's type, not the blankness of the record the
    // dataset happens to stand on.
    TCellType t = field ? GetFieldCellType(field, false) : ctString;
    if (Options().contains(soFieldMask)) t = ctString;  // every cell is display text then
    v.cellType = t;
    v.boolean = field && field->DataType() == ftBoolean && !Options().contains(soFieldMask);
    if (v.boolean) {
      v.cellType = ctInteger;
      v.format = MakeFormat(kFmtF, 1, 0);
    } else if (t == ctString) {
      int w = c->Width() <= 0 ? 10 : c->Width();
      // A memo is as wide as a string can be, not its display width of 10.
      if (field && field->IsBlob() && !IsBinaryBlob(field)) w = kMaxStringWidth;
      v.width = std::min(w, kMaxStringWidth);
      v.format = MakeFormat(kFmtA, static_cast<std::uint32_t>(v.width), 0);
    } else {
      v.format = NumericFormat(t);
    }
    // Unique among the names before it; a reserved word counts as taken.
    v.name = UniqueName(VariableName(c->FieldName()), kMaxNameLength, [&](const std::string& n) {
      if (IsReserved(n)) return true;
      for (const Variable& other : variables_)
        if (other.name == n) return true;
      return false;
    });
    v.longName = UniqueName(LongVariableName(c->FieldName()), kMaxLongNameLength,
                            [&](const std::string& n) {
                              if (IsReserved(UpperCase(n))) return true;
                              for (const Variable& other : variables_)
                                if (SameText(other.longName, n)) return true;
                              return false;
                            });
    // A title that only repeats the name says nothing; one the name could
    // not hold as it is ("Items total" for Items_total) is the label.
    const std::string& caption = c->Title()->Caption();
    if (caption != v.longName)
      v.label = caption.substr(0, AnsiFitBytes(caption, kMaxLabelLength));
    variables_.push_back(v);
    // Numbers whose cells can skip their text; dates and times where their
    // text under the settings in force shows all their parts.
    const bool date = t == ctDate || t == ctTime || t == ctDateTime;
    if (date && datesDirect < 0) datesDirect = DatesReadBackAsTheirParts() ? 1 : 0;
    if (field && v.width == 0 && !v.boolean &&
        (t == ctInteger || t == ctDouble || t == ctCurrency || (date && datesDirect == 1)))
      directFields_.push_back(field);
  }
}

void TKorvantaToSPSS::WriteDimensions(int rowCount, int colCount) {
  TKorvantaToCellFile::WriteDimensions(rowCount, colCount);
  BuildVariables();
  announcedCases_ = std::max(rowCount, 0);
  casesWritten_ = 0;
  fileStart_ = OutputStream() ? OutputStream()->Position() : 0;
  EmitHeader();
}

void TKorvantaToSPSS::EmitHeader() {
  std::string h;
  h.reserve(176);
  h += kMagic;
  PutPadded(h, std::string(kProductPrefix) + kMakerAddress + " " + KeyGenerator(), kProductSize);
  PutInt(h, kLayoutCode);
  int caseSize = 0;
  for (const Variable& v : variables_) caseSize += v.Segments();
  PutInt(h, caseSize);
  PutInt(h, kCompressionBytecode);
  PutInt(h, 0);  // no weight variable
  PutInt(h, announcedCases_);
  PutLEDouble(h, kCompressionBias);
  static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  TDateTime now = Now();
  int y, mo, d, hh, mi, ss, ms;
  DecodeDate(now, y, mo, d);
  DecodeTime(now, hh, mi, ss, ms);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d %s %02d", d, kMonths[(mo - 1) % 12], y % 100);
  h.append(buf, 9);
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", hh, mi, ss);
  h.append(buf, 8);
  h.append(kLabelSize, ' ');
  h.append(3, '\0');
  WriteString(h);
}

void TKorvantaToSPSS::EmitVariable(const Variable& v) {
  std::string r;
  PutInt(r, kRecVariable);
  PutInt(r, v.width);
  PutInt(r, v.label.empty() ? 0 : 1);
  PutInt(r, 0);  // no missing values
  PutInt(r, static_cast<std::int32_t>(v.format));
  PutInt(r, static_cast<std::int32_t>(v.format));
  PutPadded(r, v.name, kMaxNameLength);
  if (!v.label.empty()) {
    // Its length, then the label padded to a multiple of 4 bytes.
    PutInt(r, static_cast<std::int32_t>(v.label.size()));
    PutPadded(r, v.label, (v.label.size() + 3) / 4 * 4);
  }
  for (int i = 1; i < v.Segments(); ++i) {
    PutInt(r, kRecVariable);
    PutInt(r, kContinuation);
    PutInt(r, 0);
    PutInt(r, 0);
    PutInt(r, v.width * 256);
    PutInt(r, v.width * 256);
    r.append(kMaxNameLength, ' ');
  }
  WriteString(r);
}

void TKorvantaToSPSS::EmitBooleanLabels() {
  // One set of labels, 1 and 0, for every Boolean variable; the variables are
  // named by their position among the dictionary's 8-byte segments.
  std::vector<std::int32_t> indexes;
  std::int32_t segment = 1;
  for (const Variable& v : variables_) {
    if (v.boolean) indexes.push_back(segment);
    segment += v.Segments();
  }
  if (indexes.empty()) return;
  std::string r;
  PutInt(r, kRecValueLabels);
  PutInt(r, 2);
  for (const auto& [value, word] : {std::pair<double, std::string>{1.0, DataFormats()->BooleanTrue()},
                                    {0.0, DataFormats()->BooleanFalse()}}) {
    const std::string label = word.substr(0, AnsiFitBytes(word, kMaxValueLabelLength));
    PutLEDouble(r, value);
    // A length byte and the label, padded to a multiple of 8 bytes together.
    r += static_cast<char>(label.size());
    PutPadded(r, label, (label.size() + 1 + 7) / 8 * 8 - 1);
  }
  PutInt(r, kRecValueLabelVariables);
  PutInt(r, static_cast<std::int32_t>(indexes.size()));
  for (std::int32_t i : indexes) PutInt(r, i);
  WriteString(r);
}

void TKorvantaToSPSS::EmitLongNames() {
  std::string names;
  for (const Variable& v : variables_) {
    if (!names.empty()) names += '\t';
    names += v.name + "=" + v.longName;
  }
  std::string r;
  PutInt(r, kRecExtension);
  PutInt(r, kSubLongNames);
  PutInt(r, 1);
  PutInt(r, static_cast<std::int32_t>(names.size()));
  WriteString(r + names);
}

void TKorvantaToSPSS::EmitMachineInfo() {
  // The strings are in the code page of the export: name it.
  const int codePage = TextCodePage();
  std::string r;
  for (std::int32_t v : {kRecExtension, kSubMachineInteger, 4, 8,  // type, subtype, size, count
                         7, 5, 0,                                  // version 7.5.0
                         720,                                      // machine code
                         1,                                        // IEEE 754 doubles
                         kCompressionBytecode,
                         2})                                       // little-endian
    PutInt(r, v);
  PutInt(r, codePage);
  WriteString(r);
}

void TKorvantaToSPSS::EmitTerminator() {
  std::string r;
  PutInt(r, kRecTerminator);
  PutInt(r, 0);
  WriteString(r);
}

void TKorvantaToSPSS::WriteDataBegin() {
  TKorvantaToCellFile::WriteDataBegin();
  for (const Variable& v : variables_) EmitVariable(v);
  EmitBooleanLabels();
  EmitMachineInfo();
  if (!variables_.empty()) EmitLongNames();
  EmitTerminator();
  StartBlock();
}

// --------------------------------------------------------------- cases

void TKorvantaToSPSS::StartBlock() {
  std::memset(block_, kCmdData, 8);
  std::memset(block_ + 8, ' ', 64);
  commands_ = 0;
  dataPos_ = 8;
}

void TKorvantaToSPSS::FlushBlock() {
  WriteString(std::string_view(block_, static_cast<std::size_t>(dataPos_)));
  StartBlock();
}

void TKorvantaToSPSS::Command(std::uint8_t code) {
  block_[commands_++] = static_cast<char>(code);
  if (commands_ == 8) FlushBlock();
}

void TKorvantaToSPSS::CommandWithData(const char* data) {
  std::memcpy(block_ + dataPos_, data, 8);
  dataPos_ += 8;
  Command(kCmdData);
}

void TKorvantaToSPSS::CommandWithDouble(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  char* out = block_ + dataPos_;
  for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(bits >> (8 * i));  // little-endian
  dataPos_ += 8;
  Command(kCmdData);
}

void TKorvantaToSPSS::EncodeString(const Variable& v, const std::string& text) {
  std::string_view t(text);
  t = t.substr(0, AnsiFitBytes(t, static_cast<std::size_t>(v.width)));
  // The value is padded with spaces anyway: only a cut into what comes
  // before trailing spaces loses anything.
  if (text.find_first_not_of(' ', t.size()) != std::string::npos)
    NoteLoss(v.width == kMaxStringWidth ? wkTextsCut : wkValuesCut, v.width);
  const std::size_t size = static_cast<std::size_t>(v.Segments()) * 8;
  // Chunk by chunk, padded with blanks, straight into the block.
  for (std::size_t i = 0; i < size; i += 8) {
    const std::size_t n = i < t.size() ? std::min<std::size_t>(8, t.size() - i) : 0;
    char* chunk = block_ + dataPos_;
    std::memcpy(chunk, t.data() + i, n);
    std::memset(chunk + n, ' ', 8 - n);
    if (std::memcmp(chunk, "        ", 8) == 0) {
      Command(kCmdSpaces);
    } else {
      dataPos_ += 8;
      Command(kCmdData);
    }
  }
}

void TKorvantaToSPSS::EncodeInteger(std::int64_t v) {
  if (v >= kMinCompressed && v <= kMaxCompressed)
    Command(static_cast<std::uint8_t>(v + kBias));
  else
    CommandWithDouble(static_cast<double>(v));
}

void TKorvantaToSPSS::EncodeNumber(TCellType cellType, const std::string& text) {
  if (cellType == ctBlank || Trim(text).empty()) {
    Command(kCmdSysmis);
    return;
  }
  switch (cellType) {
    case ctInteger: {
      std::int64_t v = 0;
      // A fraction goes as the number it is (below), not as 0.
      if (!TryStrToInt64(text, v)) break;
      EncodeInteger(v);
      return;
    }
    case ctDate: case ctDateTime: case ctTime:
      // The platform's conversion under the settings in force; a text that is
      // no date stops the export with its message.
      CommandWithDouble(SecondsOfText(cellType, text));
      return;
    default:
      break;
  }
  // A numeric variable holds numbers only: a text that is none stops the
  // export with the platform's message rather than become 0.
  CommandWithDouble(StrToFloat(text));
}

void TKorvantaToSPSS::WriteRowBegin(bool isCaptionRow) {
  TKorvantaToCellFile::WriteRowBegin(isCaptionRow);
  inRecord_ = !isCaptionRow && InData();
}

void TKorvantaToSPSS::WriteRowEnd(bool isCaptionRow) {
  if (inRecord_) ++casesWritten_;
  inRecord_ = false;
  TKorvantaToCellFile::WriteRowEnd(isCaptionRow);
}

void TKorvantaToSPSS::WriteCell(TField* field, TCellType cellType, int aRow, int aCol,
                                const std::string& text, TAlignment alignment, const TFont* font,
                                TColor color) {
  TKorvantaToCellFile::WriteCell(field, cellType, aRow, aCol, text, alignment, font, color);
  // Header and footer lines, titles and the blank row are no cases.
  if (!inRecord_ || aCol < 0 || aCol >= static_cast<int>(variables_.size())) return;
  const Variable& v = variables_[static_cast<std::size_t>(aCol)];
  if (v.boolean && field && field->IsNull())
    Command(kCmdSysmis);
  else if (v.boolean && field)
    EncodeInteger(field->AsBoolean() ? 1 : 0);
  else if (field && field == direct_ && cellType == ctInteger)
    EncodeInteger(directInt_);
  else if (field && field == direct_)
    CommandWithDouble(directDouble_);
  else if (v.width > 0)
    EncodeString(v, cellType == ctBlank ? std::string() : text);
  else
    EncodeNumber(cellType, text);
}

void TKorvantaToSPSS::WriteFileEnd() {
  if (commands_ > 0) FlushBlock();
  static const char kEnd[8] = {static_cast<char>(kCmdEndOfData), kCmdPadding, kCmdPadding,
                               kCmdPadding, kCmdPadding, kCmdPadding, kCmdPadding, kCmdPadding};
  WriteString(std::string_view(kEnd, 8));
  TStream* out = OutputStream();
  if (out && casesWritten_ != announcedCases_) {
    // A run that stopped early, or a source that miscounted: the header
    // tells the cases the file holds.
    std::int64_t end = out->Position();
    std::string count;
    PutInt(count, casesWritten_);
    out->Seek(fileStart_ + 80, soBeginning);
    out->Write(count.data(), count.size());
    out->Seek(end, soBeginning);
  }
  TKorvantaToCellFile::WriteFileEnd();
}

}  // namespace kvt
