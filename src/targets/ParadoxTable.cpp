// Paradox tables through pxlib.
//
// Records go through pxlib's raw-record path: each value is encoded into
// the record buffer with PX_put_data_* and the record is added with
// PX_put_record (the value-list path drops binary and graphic fields and
// encodes BCD numbers wrongly). Blob values are written here, not by pxlib:
// its blob writer cannot append to an existing .MB file (it takes the
// header block for free space), leaves the file short of whole 4 KB blocks,
// and stores graphics without their header. A blob that does not fit the
// field's part in the record goes to the end of the .MB file: up to 2 KB
// into a 4 KB block shared with other small blobs, larger ones into blocks
// of their own; so the file always is whole 4 KB blocks. pxlib adds each
// record with dozens of small reads and writes (it rewrites the header every
// time): the table file is read and written through a cache of large pages.
//
// The smallest value of a short (-32768) and of a long integer field is the
// encoding Paradox uses for "no value", so neither can be stored: small
// integers get long integer fields, and the smallest long integer is refused.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "BDETables.h"
#include "PagedFile.h"
#include "TargetValues.h"
#include "korvanta/CodePages.h"
#include "korvanta/Encoding.h"
#include "korvanta/Streams.h"

extern "C" {
#include <paradox.h>
}

namespace kvt::bde {

namespace {

using namespace targets;

constexpr int kMaxAlpha = 255;
constexpr int kMaxFieldName = 25;
constexpr int kBlobTail = 10;            // offset, size and modification number in the record
constexpr int kMemoLeader = 10;          // characters of a memo kept in the record itself
constexpr int kBcdLength = 17;
constexpr int kBcdMaxDigits = 32;
constexpr std::size_t kMbBlock = 4096;
constexpr std::int64_t kDayOfYearOne = 693594;  // Paradox day number of TDateTime 0
constexpr double kMsPerDay = 86400000.0;
// Blobs up to this size share 4 KB blocks: 12 bytes of header, 64 pointers
// of 5 bytes, and the data from the 21st unit of 16 bytes on.
constexpr std::size_t kSharedBlobMax = 2048;
constexpr int kSharedPointers = 64;
constexpr std::int64_t kSharedPointerTable = 12;
constexpr int kSharedDataUnit = 21;
constexpr int kDataBlockHeader = 6;  // next and previous block, size of the data
constexpr int kMaxBlocks = 65535;

// pxlib sets the process's locale when it starts; the locale-free number and
// date handling of this process must not see that.
void BootPxlib() {
  static std::once_flag once;
  std::call_once(once, [] {
    const char* current = std::setlocale(LC_ALL, nullptr);
    std::string saved = current ? current : "C";
    PX_boot();
    std::setlocale(LC_ALL, saved.c_str());
  });
}

bool IsBlobType(int t) {
  return t == pxfMemoBLOb || t == pxfBLOb || t == pxfFmtMemoBLOb || t == pxfOLE ||
         t == pxfGraphic;
}

bool IsTextBlob(int t) { return t == pxfMemoBLOb || t == pxfFmtMemoBLOb; }

TFieldType FieldTypeOf(int pxType) {
  switch (pxType) {
    case pxfAlpha: return ftString;
    case pxfDate: return ftDate;
    case pxfShort: return ftSmallint;
    case pxfLong: return ftInteger;
    case pxfAutoInc: return ftAutoInc;
    case pxfCurrency: return ftCurrency;
    case pxfNumber: return ftFloat;
    case pxfLogical: return ftBoolean;
    case pxfMemoBLOb: return ftMemo;
    case pxfFmtMemoBLOb: return ftFmtMemo;
    case pxfBLOb: return ftBlob;
    case pxfOLE: return ftParadoxOle;
    case pxfGraphic: return ftGraphic;
    case pxfTime: return ftTime;
    case pxfTimestamp: return ftDateTime;
    case pxfBCD: return ftBCD;
    case pxfBytes: return ftBytes;
    default: return ftUnknown;
  }
}

struct PxType {
  int type, length, decimals;
};

// The Paradox field a field definition becomes.
PxType ParadoxTypeOf(const TFieldDef& d) {
  switch (d.DataType) {
    // A short field cannot hold -32768, a value every small integer may take.
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: return {pxfLong, 4, 0};
    // A BCD number holds every digit of a 64-bit integer.
    case ftLargeint: return {pxfBCD, kBcdLength, 0};
    case ftFloat: return {pxfNumber, 8, 0};
    case ftCurrency: return {pxfCurrency, 8, 0};
    case ftBCD: case ftFMTBcd:
      return {pxfBCD, kBcdLength, std::clamp(d.Size, 0, kBcdMaxDigits)};
    case ftBoolean: return {pxfLogical, 1, 0};
    case ftDate: return {pxfDate, 4, 0};
    case ftTime: return {pxfTime, 4, 0};
    case ftDateTime: case ftTimeStamp: return {pxfTimestamp, 8, 0};
    case ftMemo: case ftOraClob: return {pxfMemoBLOb, kBlobTail + kMemoLeader, 0};
    case ftFmtMemo: return {pxfFmtMemoBLOb, kBlobTail + kMemoLeader, 0};
    case ftGraphic: return {pxfGraphic, kBlobTail, 0};
    case ftParadoxOle: case ftDBaseOle: return {pxfOLE, kBlobTail, 0};
    case ftBytes:
      if (d.Size > 0 && d.Size <= kMaxAlpha) return {pxfBytes, d.Size, 0};
      return {pxfBLOb, kBlobTail, 0};
    case ftVarBytes: case ftBlob: case ftTypedBinary: case ftOraBlob:
      return {pxfBLOb, kBlobTail, 0};
    default:
      // Strings and everything else as text; a text longer than an alpha
      // field holds becomes a memo, so that nothing is cut.
      if (d.Size > kMaxAlpha) return {pxfMemoBLOb, kBlobTail + kMemoLeader, 0};
      return {pxfAlpha, d.Size > 0 ? d.Size : kMaxAlpha, 0};
  }
}

// The single-byte code page a new table is written in: the process's ANSI
// code page, or under UTF-8 the Windows code page of the user's language.
int NewTableCodePage() {
  if (AnsiCodePage() != CP_UTF8) return AnsiCodePage();
  const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::string locale;
  for (const char* n : names)
    if (const char* v = std::getenv(n); v && *v) {
      locale = v;
      break;
    }
  int ansi, oem;
  CodePagesOfLocale(locale, ansi, oem);
  return ansi;
}

std::string BlobFileName(const std::string& tableFileName, bool existing) {
  std::string ext = ExtractFileExt(tableFileName);
  bool lower = !ext.empty() && ext == LowerCase(ext);
  std::string preferred = ChangeFileExt(tableFileName, lower ? ".mb" : ".MB");
  if (!existing || FileExists(preferred)) return preferred;
  std::string other = ChangeFileExt(tableFileName, lower ? ".MB" : ".mb");
  return FileExists(other) ? other : preferred;
}

class TParadoxTable final : public TTargetTable {
 public:
  using TTargetTable::TTargetTable;
  ~TParadoxTable() override { CloseQuietly(); }

  void Create(const std::vector<TFieldDef>& defs) override;
  void Open() override;
  void Append() override;
  void SetValue(int field, const Variant& value) override;
  void Close() override;

 protected:
  void PostRecord() override;

 private:
  static void OnError(pxdoc_t*, int type, const char* message, void* self) {
    if (type != PX_Warning) static_cast<TParadoxTable*>(self)->error_ = message ? message : "";
  }
  // Fail with what pxlib said, when it said something.
  [[noreturn]] void FailPx(const std::string& what) const {
    TTargetTable::Fail(what + (error_.empty() ? "" : " (" + error_ + ")"));
  }
  pxdoc_t* NewDoc();
  void CacheFile();
  static TParadoxTable* Of(pxdoc_t* p) {
    return static_cast<TParadoxTable*>(p->errorhandler_user_data);
  }
  static size_t CacheRead(pxdoc_t* p, pxstream_t*, size_t count, void* buffer);
  static int CacheSeek(pxdoc_t* p, pxstream_t*, long offset, int whence);
  static long CacheTell(pxdoc_t* p, pxstream_t*);
  static size_t CacheWrite(pxdoc_t* p, pxstream_t*, size_t count, void* buffer);
  void WriteBlob(int field, char* data, std::string bytes);
  void OpenBlobFile();

  struct Slot {
    int type, length, decimals, offset;
  };
  pxdoc_t* px_ = nullptr;
  std::string error_;
  std::vector<Slot> slots_;
  std::vector<bool> required_;  // from the definitions this run created the table with
  std::vector<char> record_;
  int codePage_ = 0;
  // The table file: pxlib's file, read and written through the cache.
  FILE* file_ = nullptr;
  std::unique_ptr<TPagedFile> cache_;
  std::int64_t pos_ = 0;
  int capacity_ = 0;  // records the table can hold
  // The blob file, also through a cache; the block that small blobs share.
  int mbFd_ = -1;
  std::string mbName_;
  std::unique_ptr<TPagedFile> mb_;
  std::uint16_t modCount_ = 0;
  std::int64_t shared_ = -1;  // start of the block of small blobs being filled
  int sharedCount_ = 0;       // its pointers in use
  int sharedFree_ = 0;        // its free 16-byte units
};

pxdoc_t* TParadoxTable::NewDoc() {
  BootPxlib();
  error_.clear();
  pxdoc_t* px = PX_new3(&TParadoxTable::OnError, nullptr, nullptr, nullptr, this);
  if (!px) FailPx("pxlib cannot start");
  return px;
}

void TParadoxTable::Create(const std::vector<TFieldDef>& defs) {
  if (defs.empty()) throw EDatabaseError(TableName() + ": a table needs at least one field");
  for (std::size_t i = 0; i < defs.size(); ++i) {
    const std::string& name = defs[i].Name;
    if (name.empty() || static_cast<int>(name.size()) > kMaxFieldName)
      throw EDatabaseError(TableName() + ": '" + name + "' is not a Paradox field name (1 to " +
                           IntToStr(kMaxFieldName) + " characters)");
    for (std::size_t j = 0; j < i; ++j)
      if (SameText(defs[j].Name, name))
        throw EDatabaseError(TableName() + ": the field name '" + name + "' is used twice");
  }
  const std::string blobFile = BlobFileName(FileName(), false);
  const std::string oldBlobFile = BlobFileName(FileName(), true);
  const std::string tableFile = Working(FileName());

  pxdoc_t* px = NewDoc();
  bool blobs = false;
  auto* fields = static_cast<pxfield_t*>(
      px->malloc(px, defs.size() * sizeof(pxfield_t), "fields of a new table"));
  for (std::size_t i = 0; i < defs.size(); ++i) {
    PxType t = ParadoxTypeOf(defs[i]);
    std::string name = NewTableCodePage() == AnsiCodePage()
                           ? defs[i].Name
                           : ConvertCodePage(defs[i].Name, AnsiCodePage(), NewTableCodePage());
    fields[i].px_fname = PX_strdup(px, name.c_str());
    fields[i].px_ftype = static_cast<char>(t.type);
    fields[i].px_flen = t.length;
    fields[i].px_fdc = t.decimals;
    blobs = blobs || IsBlobType(t.type);
  }
  // pxlib owns the field list from here on.
  if (PX_create_file(px, fields, static_cast<int>(defs.size()), tableFile.c_str(),
                     pxfFileTypNonIndexDB) < 0) {
    PX_delete(px);
    FailPx("cannot create the table");
  }
  PX_set_tablename(px, ExtractFileName(FileName()).c_str());
  PX_set_value(px, "codepage", static_cast<float>(NewTableCodePage()));
  // The blob file with its header block; blobs themselves are written here.
  int rc = blobs ? PX_set_blob_file(px, Working(blobFile).c_str()) : 0;
  PX_close(px);
  PX_delete(px);
  if (rc < 0) FailPx("cannot create the blob file " + blobFile);
  // The new table replaces the old one, blob file included.
  if (!blobs || oldBlobFile != blobFile) Obsolete(oldBlobFile);
  mbName_ = blobs ? blobFile : std::string();
  created_ = true;
  required_.clear();
  for (const TFieldDef& d : defs) required_.push_back(d.Required);
}

void TParadoxTable::Open() {
  px_ = NewDoc();
  if (PX_open_file(px_, Working(FileName(), true).c_str()) < 0) {
    PX_delete(px_);
    px_ = nullptr;
    FailPx("cannot open the table");
  }
  const pxhead_t* head = px_->px_head;
  if (head->px_encryption != 0) Fail("the table is encrypted; rows cannot be added to it");
  // The primary index of a keyed table would have to be rebuilt.
  if (head->px_filetype != pxfFileTypNonIndexDB)
    Fail("the table has a primary key; rows can be added only to a table without one");
  codePage_ = head->px_doscodepage > 0 && IsCodePageSupported(head->px_doscodepage)
                  ? head->px_doscodepage
                  : AnsiCodePage();
  fields_.clear();
  slots_.clear();
  int offset = 0;
  bool blobs = false;
  for (int i = 0; i < PX_get_num_fields(px_); ++i) {
    const pxfield_t* f = PX_get_field(px_, i);
    TTableField tf;
    tf.Name = codePage_ == AnsiCodePage() ? f->px_fname
                                          : ConvertCodePage(f->px_fname, codePage_, AnsiCodePage());
    tf.Type = FieldTypeOf(f->px_ftype);
    tf.Size = f->px_ftype == pxfAlpha ? f->px_flen : f->px_ftype == pxfBCD ? f->px_fdc : 0;
    tf.Required = created_ && static_cast<std::size_t>(i) < required_.size() && required_[i];
    fields_.push_back(tf);
    slots_.push_back({f->px_ftype, f->px_flen, f->px_fdc, offset});
    offset += f->px_flen;
    blobs = blobs || IsBlobType(f->px_ftype);
  }
  record_.assign(static_cast<std::size_t>(std::max(offset, PX_get_recordsize(px_))), '\0');
  // Block numbers are 16 bits: a table holds so many blocks of records.
  const int perBlock = (head->px_maxtablesize * 1024 - kDataBlockHeader) / head->px_recordsize;
  capacity_ = perBlock * kMaxBlocks;
  CacheFile();
  if (blobs) OpenBlobFile();
  ClearAssigned();
}

void TParadoxTable::CacheFile() {
  pxstream_t* stream = px_->px_stream;
  file_ = stream->s.fp;
  cache_ = std::make_unique<TPagedFile>(fileno(file_), FileName());
  pos_ = 0;
  stream->close = px_false;  // closed here, after the cache is written out
  px_->read = stream->read = &TParadoxTable::CacheRead;
  px_->seek = stream->seek = &TParadoxTable::CacheSeek;
  px_->tell = stream->tell = &TParadoxTable::CacheTell;
  px_->write = stream->write = &TParadoxTable::CacheWrite;
}

size_t TParadoxTable::CacheRead(pxdoc_t* p, pxstream_t*, size_t count, void* buffer) {
  TParadoxTable* t = Of(p);
  std::size_t n = t->cache_->Read(t->pos_, buffer, count);
  t->pos_ += static_cast<std::int64_t>(n);
  return n;
}

int TParadoxTable::CacheSeek(pxdoc_t* p, pxstream_t*, long offset, int whence) {
  TParadoxTable* t = Of(p);
  const std::int64_t base = whence == SEEK_CUR ? t->pos_ : whence == SEEK_END ? t->cache_->Size() : 0;
  if (base + offset < 0) return -1;
  t->pos_ = base + offset;
  return 0;
}

long TParadoxTable::CacheTell(pxdoc_t* p, pxstream_t*) { return static_cast<long>(Of(p)->pos_); }

size_t TParadoxTable::CacheWrite(pxdoc_t* p, pxstream_t*, size_t count, void* buffer) {
  TParadoxTable* t = Of(p);
  if (!t->cache_->Write(t->pos_, buffer, count)) return 0;
  t->pos_ += static_cast<std::int64_t>(count);
  return count;
}

void TParadoxTable::OpenBlobFile() {
  if (!created_) mbName_ = BlobFileName(FileName(), true);
  if (!Exists(mbName_)) Fail("the blob file " + mbName_ + " is missing");
  mbFd_ = ::open(Working(mbName_, true).c_str(), O_RDWR | O_CLOEXEC);
  if (mbFd_ < 0) Fail("cannot open the blob file " + mbName_ + ": " + std::strerror(errno));
  mb_ = std::make_unique<TPagedFile>(mbFd_, mbName_);
  unsigned char head[5] = {};
  if (mb_->Read(0, head, sizeof head) != sizeof head || head[0] != 0)
    Fail(mbName_ + " is not a Paradox blob file");
  modCount_ = GetLE16(head + 3);
  // A blob file must be whole 4 KB blocks; pxlib's own blob writer leaves the
  // last one short.
  const std::int64_t size = mb_->Size();
  if (size % static_cast<std::int64_t>(kMbBlock) != 0) {
    std::string pad(kMbBlock - static_cast<std::size_t>(size % kMbBlock), '\0');
    mb_->Write(size, pad.data(), pad.size());
  }
}

void TParadoxTable::Append() {
  std::fill(record_.begin(), record_.end(), '\0');
  ClearAssigned();
}

void TParadoxTable::SetValue(int field, const Variant& value) {
  const Slot& s = slots_.at(static_cast<std::size_t>(field));
  char* data = record_.data() + s.offset;
  std::memset(data, 0, static_cast<std::size_t>(s.length));
  if (value.IsNull() || value.IsEmpty()) return;
  auto toText = [&](const Variant& v) {
    std::string t = ValueToText(v);
    return codePage_ == AnsiCodePage() ? t : ConvertCodePage(t, AnsiCodePage(), codePage_);
  };
  switch (s.type) {
    case pxfAlpha: {
      std::string t = toText(value);
      if (static_cast<int>(t.size()) > s.length)
        Refuse(field, value, "longer than the " + IntToStr(s.length) + " characters it holds");
      if (t.empty()) return;
      PX_put_data_alpha(px_, data, s.length, t.data());
      break;
    }
    case pxfShort: case pxfLong: case pxfAutoInc: {
      std::int64_t i;
      if (!ValueToInt64(value, i)) Refuse(field, value);
      // The smallest value of the type encodes "no value".
      const std::int64_t limit = s.type == pxfShort ? 32767 : 2147483647;
      if (i < -limit || i > limit)
        Refuse(field, value, "outside -" + IntToStr(limit) + ".." + IntToStr(limit));
      if (s.type == pxfShort)
        PX_put_data_short(px_, data, s.length, static_cast<short>(i));
      else
        PX_put_data_long(px_, data, s.length, static_cast<int>(i));
      break;
    }
    case pxfNumber: case pxfCurrency: {
      double d;
      if (!ValueToDouble(value, d) || !std::isfinite(d)) Refuse(field, value);
      PX_put_data_double(px_, data, s.length, d);
      break;
    }
    case pxfLogical: {
      bool b;
      if (!ValueToBoolean(value, b)) Refuse(field, value);
      PX_put_data_byte(px_, data, s.length, b ? 1 : 0);
      break;
    }
    case pxfDate: case pxfTime: case pxfTimestamp: {
      TDateTime t;
      if (!ValueToDateTime(value, t) || t < MinDateTime) Refuse(field, value);
      const double day = std::floor(t);
      const double ms = std::round((t - day) * kMsPerDay);
      if (s.type == pxfDate)
        PX_put_data_long(px_, data, s.length, static_cast<int>(day + kDayOfYearOne));
      else if (s.type == pxfTime)
        PX_put_data_long(px_, data, s.length, static_cast<int>(ms));
      else
        PX_put_data_double(px_, data, s.length, (day + kDayOfYearOne) * kMsPerDay + ms);
      break;
    }
    case pxfBCD: {
      std::string digits;
      std::int64_t i;
      double d;
      if (value.VarType() == varInteger && ValueToInt64(value, i)) {
        digits = IntToStr(i);
      } else if (ValueToDouble(value, d) && std::isfinite(d)) {
        char buf[400];
        std::snprintf(buf, sizeof buf, "%.*f", s.decimals, d);
        digits = buf;
      } else {
        Refuse(field, value);
      }
      // pxlib finds the integer digits by the decimal point: there must be one.
      std::size_t point = digits.find('.');
      if (point == std::string::npos) {
        point = digits.size();
        digits += '.';
      }
      std::size_t whole = point - (digits[0] == '-' ? 1 : 0);
      if (static_cast<int>(whole) > kBcdMaxDigits - s.decimals)
        Refuse(field, value, "more digits than the field holds");
      PX_put_data_bcd(px_, data, s.decimals, digits.data());
      break;
    }
    case pxfBytes: {
      const std::string b = ValueToText(value);
      if (static_cast<int>(b.size()) > s.length)
        Refuse(field, value, "longer than the " + IntToStr(s.length) + " bytes it holds");
      std::memcpy(data, b.data(), b.size());
      break;
    }
    default:
      if (!IsBlobType(s.type)) Refuse(field, value, "the field type is not supported");
      WriteBlob(field, data, IsTextBlob(s.type) ? toText(value) : ValueToText(value));
      break;
  }
  MarkAssigned(field);
}

void TParadoxTable::WriteBlob(int field, char* data, std::string bytes) {
  const Slot& s = slots_.at(static_cast<std::size_t>(field));
  const std::size_t leader = static_cast<std::size_t>(s.length - kBlobTail);
  if (bytes.empty()) return;  // an empty blob is no blob
  const bool graphic = s.type == pxfGraphic;
  // A graphic carries eight more header bytes and counts them in its size.
  const std::size_t extra = graphic ? 8 : 0;
  const std::uint32_t size = static_cast<std::uint32_t>(bytes.size() + extra);
  std::memcpy(data, bytes.data(), std::min(leader, bytes.size()));
  std::string tail;
  if (bytes.size() <= leader && !graphic) {
    // The whole value sits in the record.
    PutLE32(tail, 0);
    PutLE32(tail, size);
    PutLE16(tail, 0);
    std::memcpy(data + leader, tail.data(), tail.size());
    return;
  }
  if (!mb_) Fail("the table has no blob file");
  ++modCount_;
  std::uint32_t reference;
  const int units = static_cast<int>((bytes.size() + 15) / 16);
  if (!graphic && bytes.size() <= kSharedBlobMax) {
    // Small blobs share a block: a table of 64 pointers, then the data in
    // units of 16 bytes.
    if (shared_ < 0 || sharedCount_ == kSharedPointers || sharedFree_ < units) {
      shared_ = mb_->Size();
      std::string b(kMbBlock, '\0');
      b[0] = '\x03';
      b[1] = '\x01';  // one 4 KB block
      if (!mb_->Write(shared_, b.data(), b.size())) Fail("cannot write " + mbName_ + ": " + mb_->Error());
      sharedCount_ = 0;
      sharedFree_ = static_cast<int>(kMbBlock / 16) - kSharedDataUnit;
    }
    const int unit = static_cast<int>(kMbBlock / 16) - sharedFree_;
    std::string pointer;
    pointer += static_cast<char>(unit);
    pointer += static_cast<char>(units);
    PutLE16(pointer, modCount_);
    pointer += static_cast<char>(bytes.size() % 16 == 0 ? 16 : bytes.size() % 16);
    if (!mb_->Write(shared_ + kSharedPointerTable + 5 * sharedCount_, pointer.data(),
                    pointer.size()) ||
        !mb_->Write(shared_ + 16 * unit, bytes.data(), bytes.size()))
      Fail("cannot write " + mbName_ + ": " + mb_->Error());
    reference = static_cast<std::uint32_t>(shared_) | static_cast<std::uint32_t>(sharedCount_);
    ++sharedCount_;
    sharedFree_ -= units;
  } else {
    // A block of its own, as many 4 KB as it takes.
    const std::size_t header = 9 + extra;
    const std::size_t blocks = (header + bytes.size() + kMbBlock - 1) / kMbBlock;
    const std::int64_t at = mb_->Size();
    if (blocks > 0xFFFF || at + static_cast<std::int64_t>(blocks * kMbBlock) > 0xFFFFFF00LL)
      Refuse(field, Variant::Bytes(bytes), "the blob file cannot grow that far");
    std::string b;
    b.reserve(blocks * kMbBlock);
    b += '\x02';
    PutLE16(b, static_cast<std::uint16_t>(blocks));
    PutLE32(b, size);
    PutLE16(b, modCount_);
    b.append(extra, '\0');
    b += bytes;
    b.append(blocks * kMbBlock - b.size(), '\0');
    if (!mb_->Write(at, b.data(), b.size())) Fail("cannot write " + mbName_ + ": " + mb_->Error());
    reference = static_cast<std::uint32_t>(at) | 0xFF;
  }
  PutLE32(tail, reference);
  PutLE32(tail, size);
  PutLE16(tail, modCount_);
  std::memcpy(data + leader, tail.data(), tail.size());
}

void TParadoxTable::PostRecord() {
  if (!px_) Fail("the table is not open");
  error_.clear();
  if (PX_get_num_records(px_) >= capacity_)
    Fail("a Paradox table of these fields holds at most " + IntToStr(capacity_) + " records");
  if (PX_put_record(px_, record_.data()) < 0) FailPx("cannot add the record");
  if (!cache_->Error().empty()) Fail("cannot write the table: " + cache_->Error());
}

void TParadoxTable::Close() {
  if (mb_) {
    // The header keeps the number of the last modification.
    std::string count;
    PutLE16(count, modCount_);
    std::unique_ptr<TPagedFile> mb = std::move(mb_);
    const int fd = mbFd_;
    mbFd_ = -1;
    bool written = mb->Write(3, count.data(), count.size());
    try {
      mb->Flush();
    } catch (...) {
      ::close(fd);
      throw;
    }
    mb.reset();
    ::close(fd);
    if (!written) Fail("cannot write " + mbName_);
  }
  if (px_) {
    PX_close(px_);
    PX_delete(px_);
    px_ = nullptr;
  }
  if (file_) {
    std::unique_ptr<TPagedFile> cache = std::move(cache_);
    FILE* file = file_;
    file_ = nullptr;
    try {
      cache->Flush();
    } catch (...) {
      std::fclose(file);
      throw;
    }
    cache.reset();
    std::fclose(file);
  }
}

}  // namespace

std::unique_ptr<TTargetTable> NewParadoxTable(const std::string& fileName) {
  return std::make_unique<TParadoxTable>(fileName);
}

}  // namespace kvt::bde
