// dBase tables: new tables in the DBF writer's encoding, and an appender for
// existing dBase III, dBase IV and FoxPro tables. Records go after the last
// one; the record count in the header, the date of the last update and the
// memo file's next free block are rewritten when the table closes.
//
// A new table with memo fields is a FoxPro table with an .fpt memo file:
// its memo blocks carry their length and kind, so binary values keep every
// byte, and readers of dBase tables read it (not all read dBase IV memos).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "BDETables.h"
#include "TargetValues.h"
#include "korvanta/CodePages.h"
#include "korvanta/Encoding.h"
#include "korvanta/KVT2DBF.h"
#include "korvanta/Streams.h"

namespace kvt::bde {

namespace {

using namespace targets;

constexpr int kMaxChar = 254;
constexpr int kNumberLength = 20;
constexpr int kFloatDecimals = 8;
constexpr int kCurrencyDecimals = 4;
constexpr int kMemoReference = 10;
constexpr int kMaxRecordLength = 65535;
constexpr std::uint8_t kDBase3 = 0x03, kFoxProMemo = 0xF5;
constexpr char kEndOfFile = 0x1A;
// Memo blocks of new tables: small, as FoxPro makes them, so that a short
// memo does not take half a kilobyte.
constexpr std::size_t kNewMemoBlock = 64;

// The code page a language-driver byte names, by the writer's own table.
int CodePageOfDriver(std::uint8_t driver) {
  // Searched in this order, so where two code pages share a driver byte the earlier one wins. A
  // zero byte, or one without a supported match, falls back to the ANSI code page.
  static const int candidates[] = {437, 850, 1252, 865, 852, 866, 861, 737,
                                   857, 874, 1255, 1256, 1250, 1251, 1254, 1253};
  if (driver != 0)
    for (int cp : candidates)
      if (DBFLanguageDriver(cp) == driver && IsCodePageSupported(cp)) return cp;
  return AnsiCodePage();
}

// A field name readers take: letters, digits and "_", a letter first, at
// most ten characters, and none twice (compared without regard to case).
std::string DBaseFieldName(const std::string& wanted, const std::vector<TDBFFieldDescriptor>& taken) {
  // "Order Number" is cut to "Order Numb" and becomes "Order_Numb". If that is taken, a number
  // replaces its tail, giving "Order_Num1" and later "Order_Nu10", so the result stays within ten
  // characters. A name such as "2nd" gets a leading F.
  std::string name;
  for (char ch : wanted.substr(0, 10)) {
    bool keep = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
                ch == '_';
    name += keep ? ch : '_';
  }
  if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0])))
    name = ("F" + name).substr(0, 10);
  auto used = [&](const std::string& n) {
    return std::any_of(taken.begin(), taken.end(),
                       [&](const TDBFFieldDescriptor& d) { return SameText(d.name, n); });
  };
  const std::string base = name;
  for (int n = 1; used(name); ++n) {
    std::string suffix = IntToStr(n);
    name = base.substr(0, 10 - suffix.size()) + suffix;
  }
  return name;
}

struct DBaseType {
  char type;
  int length, decimals;
};

// Numeric widths are those of the longest value with its sign: "-32768" takes 6, "65535" takes 5,
// "-2147483648" takes 11 and the smallest 64-bit integer takes 20. Open and SetValue depend on
// these letters and lengths, so a change here changes what a value may hold.
DBaseType DBaseTypeOf(const TFieldDef& d) {
  switch (d.DataType) {
    case ftSmallint: return {'N', 6, 0};
    case ftWord: return {'N', 5, 0};
    case ftInteger: case ftAutoInc: return {'N', 11, 0};
    case ftLargeint: return {'N', kNumberLength, 0};
    case ftFloat: return {'N', kNumberLength, kFloatDecimals};
    case ftCurrency: return {'N', kNumberLength, kCurrencyDecimals};
    case ftBCD: case ftFMTBcd: {
      // The two extra characters are for the sign and the decimal point: precision 10 with 2
      // decimals becomes a field of 12 with 2 decimals. A precision of 19 would need 21 and is
      // held to 20; an unknown precision (0) takes the full 20.
      int length = d.Precision > 0 ? std::min(d.Precision + 2, kNumberLength) : kNumberLength;
      return {'N', length, std::clamp(d.Size, 0, length - 2)};
    }
    case ftBoolean: return {'L', 1, 0};
    case ftDate: return {'D', 8, 0};
    // dBase has no time of day: the time and the date-time as ISO text.
    case ftTime: return {'C', 12, 0};
    case ftDateTime: case ftTimeStamp: return {'C', 23, 0};
    case ftBytes: case ftVarBytes: case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo:
    case ftParadoxOle: case ftDBaseOle: case ftTypedBinary: case ftOraBlob: case ftOraClob:
      return {'M', kMemoReference, 0};
    default:
      // A text longer than a character field holds goes into the memo file.
      if (d.Size > kMaxChar) return {'M', kMemoReference, 0};
      return {'C', d.Size > 0 ? d.Size : kMaxChar, 0};
  }
}

// The memo file beside a table: .dbt or .fpt, in the letter case of the
// table's extension, or the one that exists.
std::string MemoFileName(const std::string& table, bool fox) {
  // "orders.dbf" gives "orders.fpt", while "ORDERS.DBF" and a mixed-case extension give ".FPT". If
  // neither spelling exists, the first name is returned, and Create makes the new memo file under
  // it.
  std::string ext = ExtractFileExt(table);
  bool lower = !ext.empty() && ext == LowerCase(ext);
  std::string name = ChangeFileExt(table, fox ? (lower ? ".fpt" : ".FPT") : (lower ? ".dbt" : ".DBT"));
  if (FileExists(name)) return name;
  std::string other = ChangeFileExt(table, fox ? (lower ? ".FPT" : ".fpt") : (lower ? ".DBT" : ".dbt"));
  return FileExists(other) ? other : name;
}

std::uint32_t GetBE32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

class TDBaseTable final : public TTargetTable {
 public:
  using TTargetTable::TTargetTable;
  // Has to happen in this destructor: once the base class's destructor runs, the streams are gone
  // and this Close can no longer be reached by a virtual call.
  ~TDBaseTable() override { CloseQuietly(); }

  void Create(const std::vector<TFieldDef>& defs) override;
  void Open() override;
  void Append() override;
  void SetValue(int field, const Variant& value) override;
  void Close() override;

 protected:
  void PostRecord() override;

 private:
  void OpenMemo();
  // Cut: set when the value kept fewer decimals than the field has.
  std::string Number(int field, const Variant& value, const TDBFFieldDescriptor& d,
                     bool& cut) const;

  // Runs parallel to the base class's fields_: the same index names the same field in both.
  std::vector<TDBFFieldDescriptor> desc_;
  std::vector<TFieldDef> createdDefs_;  // what this run created the fields from
  std::unique_ptr<TFileStream> table_;
  // Records in the table, those already there plus those posted; the header receives it in Close.
  std::uint32_t records_ = 0;
  int recordLength_ = 1;
  bool endMarker_ = false;  // the table ended with the end-of-file byte
  int codePage_ = 0;
  // The image of one record, recordLength_ bytes long. Byte 0 is the deletion flag, and a blank
  // there means the record is live.
  std::string record_;
  // Memo file.
  std::unique_ptr<TFileStream> memo_;
  TDBFMemoLayout layout_ = mlDBase3;
  std::size_t blockSize_ = kDBFMemoBlockSize;
  // First free block, counted in units of blockSize_; it moves forward with each memo written.
  std::uint32_t nextBlock_ = 1;
  std::string block_;
};

void TDBaseTable::Create(const std::vector<TFieldDef>& defs) {
  if (defs.empty()) Fail("a table needs at least one field");
  std::vector<TDBFFieldDescriptor> desc;
  int offset = 1;
  bool memo = false;
  for (const TFieldDef& d : defs) {
    DBaseType t = DBaseTypeOf(d);
    TDBFFieldDescriptor f;
    f.name = DBaseFieldName(d.Name, desc);
    f.type = t.type;
    f.offset = offset;
    f.length = t.length;
    f.decimals = t.decimals;
    offset += t.length;
    memo = memo || t.type == 'M';
    desc.push_back(f);
  }
  if (offset > kMaxRecordLength)
    Fail("a record holds at most " + IntToStr(kMaxRecordLength) + " bytes; these fields need " +
         IntToStr(offset));
  if (desc.size() > 2046) Fail("a table holds at most 2046 fields");
  // A new table replaces the old one and whatever memo file it had.
  for (bool fox : {false, true}) Obsolete(MemoFileName(FileName(), fox));
  int y, m, d;
  DecodeDate(kvt::Date(), y, m, d);
  const std::uint8_t version = memo ? kFoxProMemo : kDBase3;
  std::string h;
  AppendDBFTableHeader(h, version, y, m, d, 0, offset, desc, 0,
                       DBFLanguageDriver(AnsiCodePage()), 0);
  WriteFileBytes(Working(FileName()), h);
  if (memo) {
    std::string mh;
    // The header takes the first 512 bytes, whatever the block size.
    AppendDBFMemoHeader(mh, mlFoxPro, kDBFMemoBlockSize / kNewMemoBlock, version, kNewMemoBlock);
    mh.resize(kDBFMemoBlockSize, '\0');
    WriteFileBytes(Working(MemoFileName(FileName(), true)), mh);
  }
  createdDefs_ = defs;
  created_ = true;
}

void TDBaseTable::Open() {
  table_ = std::make_unique<TFileStream>(Working(FileName(), true), fmOpenReadWrite);
  unsigned char head[32];
  if (table_->Read(head, sizeof head) != sizeof head) Fail("not a dBase table");
  const std::uint8_t version = head[0];
  const bool known = version == 0x03 || version == 0x83 || version == 0x8B || version == 0xCB ||
                     version == 0xF5 || version == 0xFB;
  if (!known)
    Fail("tables of version byte " + IntToStr(version) +
         " (Visual FoxPro and others) cannot be appended to");
  records_ = GetLE32(head + 4);
  const int headerLength = GetLE16(head + 8);
  recordLength_ = GetLE16(head + 10);
  codePage_ = CodePageOfDriver(head[29]);
  std::string rest(static_cast<std::size_t>(std::max(headerLength - 32, 0)), '\0');
  if (table_->Read(rest.data(), rest.size()) != rest.size()) Fail("the header is cut short");
  desc_.clear();
  fields_.clear();
  int offset = 1;
  bool memo = false;
  for (std::size_t p = 0; p + 32 <= rest.size() && rest[p] != '\r'; p += 32) {
    TDBFFieldDescriptor f;
    f.name = rest.substr(p, 11).c_str();
    f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[p + 11])));
    f.length = static_cast<unsigned char>(rest[p + 16]);
    f.decimals = static_cast<unsigned char>(rest[p + 17]);
    f.offset = offset;
    offset += f.length;
    if (std::string("CNFLDM").find(f.type) == std::string::npos || (f.type == 'M' && f.length != kMemoReference))
      Fail(std::string("field ") + f.name + " is of a type rows cannot be added to ('" + f.type + "')");
    memo = memo || f.type == 'M';
    TTableField tf;
    tf.Name = codePage_ == AnsiCodePage() ? f.name : ConvertCodePage(f.name, codePage_, AnsiCodePage());
    tf.Type = f.type == 'N' || f.type == 'F' ? (f.decimals > 0 ? ftFloat : ftLargeint)
              : f.type == 'L'                ? ftBoolean
              : f.type == 'D'                ? ftDate
              : f.type == 'M'                ? ftMemo
                                             : ftString;
    tf.Size = f.length;
    const std::size_t i = fields_.size();
    if (created_ && i < createdDefs_.size()) {
      tf.Type = createdDefs_[i].DataType;
      tf.Required = createdDefs_[i].Required;
    }
    fields_.push_back(tf);
    desc_.push_back(f);
  }
  if (offset != recordLength_) Fail("the record length does not match the fields");
  // Records go after the last one the header counts; an end-of-file byte
  // there moves behind them.
  const std::int64_t end = headerLength + static_cast<std::int64_t>(records_) * recordLength_;
  const std::int64_t size = table_->Size();
  if (size < end) Fail("the file holds fewer records than its header counts");
  if (size > end) {
    char c = 0;
    table_->Seek(end, soBeginning);
    table_->Read(&c, 1);
    endMarker_ = c == kEndOfFile;
  }
  table_->Seek(end, soBeginning);
  if (memo) {
    layout_ = version == 0xF5 || version == 0xFB ? mlFoxPro
              : (version & 0x08)                 ? mlDBase4
                                                 : mlDBase3;
    OpenMemo();
  }
  record_.assign(static_cast<std::size_t>(recordLength_), ' ');
  ClearAssigned();
}

void TDBaseTable::OpenMemo() {
  const std::string name = MemoFileName(FileName(), layout_ == mlFoxPro);
  if (!Exists(name)) Fail("the memo file " + name + " is missing");
  memo_ = std::make_unique<TFileStream>(Working(name, true), fmOpenReadWrite);
  unsigned char h[24] = {};
  memo_->Read(h, sizeof h);
  if (layout_ == mlFoxPro) {
    nextBlock_ = GetBE32(h);
    blockSize_ = static_cast<std::size_t>(h[6]) << 8 | h[7];
  } else {
    nextBlock_ = GetLE32(h);
    blockSize_ = layout_ == mlDBase4 && GetLE16(h + 20) != 0 ? GetLE16(h + 20) : kDBFMemoBlockSize;
  }
  if (blockSize_ == 0 || nextBlock_ == 0) Fail("the memo file " + name + " has a broken header");
}

void TDBaseTable::Append() {
  // Fields left unassigned stay blank, which is how a null is stored, and the blank in byte 0
  // marks the record as live.
  std::fill(record_.begin(), record_.end(), ' ');
  ClearAssigned();
}

std::string TDBaseTable::Number(int field, const Variant& value, const TDBFFieldDescriptor& d,
                                bool& cut) const {
  std::int64_t i;
  double v;
  std::string t;
  if (d.decimals == 0 && ValueToInt64(value, i)) {
    t = IntToStr(i);
  } else {
    if (!ValueToDouble(value, v) || !std::isfinite(v)) Refuse(field, value);
    // A value too wide for its decimals keeps as many as fit, and is
    // counted as cut.
    char buf[400];
    for (int decimals = d.decimals; decimals >= 0; --decimals) {
      std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
      t = buf;
      if (static_cast<int>(t.size()) <= d.length) {
        if (decimals < d.decimals) cut = true;
        break;
      }
    }
  }
  if (static_cast<int>(t.size()) > d.length)
    Refuse(field, value, "wider than the " + IntToStr(d.length) + " characters it holds");
  return std::string(static_cast<std::size_t>(d.length) - t.size(), ' ') + t;
}

void TDBaseTable::SetValue(int field, const Variant& value) {
  const TDBFFieldDescriptor& d = desc_.at(static_cast<std::size_t>(field));
  const std::size_t at = static_cast<std::size_t>(d.offset);
  const std::size_t length = static_cast<std::size_t>(d.length);
  record_.replace(at, length, length, ' ');
  if (value.IsNull() || value.IsEmpty()) return;
  auto toText = [&](const std::string& t) {
    return codePage_ == AnsiCodePage() ? t : ConvertCodePage(t, AnsiCodePage(), codePage_);
  };
  std::string text;
  switch (d.type) {
    case 'N': case 'F': {
      bool cut = false;
      text = Number(field, value, d, cut);
      if (cut) NoteCut(d.length);
      break;
    }
    case 'L': {
      bool b;
      if (!ValueToBoolean(value, b)) Refuse(field, value);
      text = b ? "T" : "F";
      break;
    }
    case 'D': {
      TDateTime t;
      if (!ValueToDateTime(value, t) || t < MinDateTime) Refuse(field, value);
      text = ISODate(t);
      text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
      break;
    }
    case 'M': {
      const bool binary = value.VarType() == varBytes;
      const std::string data = binary ? value.Str() : toText(ValueToText(value));
      if (data.empty()) return;
      block_.clear();
      const std::uint32_t block = nextBlock_;
      std::size_t blocks = AppendDBFMemo(block_, layout_, data, binary, blockSize_);
      memo_->Seek(static_cast<std::int64_t>(block) * static_cast<std::int64_t>(blockSize_),
                  soBeginning);
      memo_->Write(block_);
      nextBlock_ += static_cast<std::uint32_t>(blocks);
      text = IntToStr(block);
      text.insert(0, static_cast<std::size_t>(kMemoReference) - text.size(), ' ');
      break;
    }
    default: {
      // A date-time goes into a character field as ISO text.
      const TFieldType kind = Field(field).Type;
      TDateTime t;
      if (value.VarType() == varDate || kind == ftDateTime || kind == ftTime || kind == ftTimeStamp) {
        if (!ValueToDateTime(value, t)) Refuse(field, value);
        text = kind == ftTime ? ISOTime(t) : kind == ftDateTime || kind == ftTimeStamp
                                                 ? ISOTimestamp(t)
                                                 : ISOText(t);
      } else {
        text = toText(ValueToText(value));
      }
      if (text.size() > length)
        Refuse(field, value, "longer than the " + IntToStr(d.length) + " characters it holds");
      text.resize(length, ' ');
      break;
    }
  }
  record_.replace(at + length - text.size(), text.size(), text);
  MarkAssigned(field);
}

void TDBaseTable::PostRecord() {
  if (!table_) Fail("the table is not open");
  // Relies on the stream standing behind the last record, where Open left it; nothing may seek in
  // the table between posts. The count rises only after the write, so a record that failed is not
  // counted.
  table_->Write(record_);
  ++records_;
}

void TDBaseTable::Close() {
  // Taking the streams out first makes a second call do nothing, such as the destructor's after an
  // explicit Close or one that threw. The memo header goes first: if that fails, the table keeps
  // its old count and does not count records whose memo blocks are not accounted for.
  std::unique_ptr<TFileStream> memo = std::move(memo_);
  std::unique_ptr<TFileStream> table = std::move(table_);
  if (memo) {
    std::string next;
    if (layout_ == mlFoxPro) {
      for (int shift = 24; shift >= 0; shift -= 8)
        next += static_cast<char>((nextBlock_ >> shift) & 0xFF);
    } else {
      PutLE32(next, nextBlock_);
    }
    memo->Seek(0, soBeginning);
    memo->Write(next);
    memo->Flush();
  }
  if (table) {
    // Must come before the seek below, while the stream still stands behind the last record.
    if (endMarker_) table->Write(std::string(1, kEndOfFile));
    int y, m, d;
    DecodeDate(kvt::Date(), y, m, d);
    std::string h;
    // Seven bytes from offset 1: the year less 1900 (2024 is 124), the month, the day, then the
    // record count at offset 4, where Open reads it.
    h += static_cast<char>((y - 1900) & 0xFF);
    h += static_cast<char>(m);
    h += static_cast<char>(d);
    PutLE32(h, records_);
    table->Seek(1, soBeginning);
    table->Write(h);
    table->Flush();
  }
}

}  // namespace

// Only stores the file name; the disk is not touched until Create or Open.
std::unique_ptr<TTargetTable> NewDBaseTable(const std::string& fileName) {
  return std::make_unique<TDBaseTable>(fileName);
}

}  // namespace kvt::bde
