// Paradox tables through pxlib.
//
// pxlib finds a record by its number and decodes its fields; the values of
// the current record are kept until the cursor moves. Text arrives in the
// table's code page as it is stored (no target encoding is set in pxlib) and
// is converted here, as every dataset converts at its edge. pxlib reports
// errors through a handler: the last message is kept and becomes the text of
// the EDatabaseError.
//
// Blobs longer than the part of them kept in the record are read from the
// .mb file here rather than through pxlib, whose reading of the .mb header
// overruns a buffer on the stack (it aborts when built with a stack
// protector, as distributions build it). The record's last ten bytes say
// where a blob is: its block's offset (with an index into the block's table
// in the low byte), its length and a modification number. A block of type 2
// holds one blob after a 9-byte header (17 for graphics, whose length counts
// 8 more bytes); a block of type 3 holds small blobs, each found through a
// 5-byte entry of the table at offset 12: start in 16-byte units, length in
// 16-byte units rounded up, and the length modulo 16.
#include "korvanta/ParadoxDataSet.h"

extern "C" {
#include <paradox.h>
}

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "TableFiles.h"
#include "korvanta/CodePages.h"
#include "korvanta/Encoding.h"

namespace kvt {

namespace {

// Paradox dates count days from 1 January 0001 (day 1); TDateTime from
// 30 December 1899, which is Paradox day 693594.
constexpr double kParadoxDayOfZeroDate = 693594;
constexpr double kMillisecondsPerDay = 86400000.0;
constexpr int kBCDPrecision = 32;

// A 4-byte number (long, autoincrement, date, time): big-endian with the sign
// bit flipped, so that the bytes sort as the numbers; all zero is Null. Read
// here because pxlib's own decoder tests for Null through a wider integer
// than the four bytes it copied and so takes Null for a value on 64-bit
// systems.
bool Long(const char* data, long& value) {
  const std::uint32_t raw = GetBE32(data);
  if (raw == 0) return false;
  value = static_cast<std::int32_t>(raw ^ 0x80000000u);
  return true;
}

}  // namespace

bool LooksLikeParadoxHeader(const unsigned char* h, std::size_t length, std::uint64_t fileSize) {
  constexpr std::size_t kMinHeader = 0x58;
  if (length < kMinHeader) return false;
  const std::uint32_t recordSize = GetLE16(h), headerSize = GetLE16(h + 2);
  const unsigned fileType = h[4], blockKiB = h[5], version = h[0x39];
  const std::uint32_t fields = GetLE16(h + 0x21);
  if (recordSize == 0 || headerSize < kMinHeader || headerSize > fileSize) return false;
  if (fileType != pxfFileTypIndexDB && fileType != pxfFileTypNonIndexDB) return false;
  if (blockKiB != 1 && blockKiB != 2 && blockKiB != 3 && blockKiB != 4 && blockKiB != 8 &&
      blockKiB != 16 && blockKiB != 32)
    return false;
  return version >= 3 && version <= 12 && fields >= 1 && fields <= 255;
}

// The pxlib document and the last error it reported.
struct TParadoxTable::Doc {
  pxdoc_t* px = nullptr;
  std::string error;

  static void OnError(pxdoc_t*, int type, const char* msg, void* data) {
    if (type == PX_Warning) return;
    static_cast<Doc*>(data)->error = msg ? msg : "unknown error";
  }
};

const TClassInfo* TParadoxTable::StaticClassInfo() {
  static const TClassInfo info{"TParadoxTable", TTableDataSet::StaticClassInfo(), {}};
  return &info;
}

TParadoxTable::TParadoxTable(TComponent* owner) : TTableDataSet(owner) {}

TParadoxTable::~TParadoxTable() { Close(); }

void TParadoxTable::Fail(const std::string& what) const {
  std::string text = "Table '" + FileName() + "': " + what;
  if (doc_ && !doc_->error.empty()) text += ": " + doc_->error;
  throw EDatabaseError(text);
}

void TParadoxTable::OpenCursor() {
  if (TableName().empty()) throw EDatabaseError("No table name given");
  const std::string path = FileName();
  {
    // pxlib opens anything it is given: check first that this is a table.
    unsigned char h[0x58] = {};
    std::error_code ec;
    const std::uint64_t size = std::filesystem::file_size(path, ec);
    if (ec) throw EDatabaseError("Cannot open table '" + path + "': " + ec.message());
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw EDatabaseError("Cannot open table '" + path + "'");
    const std::size_t n = std::fread(h, 1, sizeof h, f);
    std::fclose(f);
    if (!LooksLikeParadoxHeader(h, n, size)) Fail("not a Paradox table");
  }
  doc_ = new Doc;
  doc_->px = PX_new3(&Doc::OnError, nullptr, nullptr, nullptr, doc_);
  if (!doc_->px) Fail("cannot start pxlib");
  if (PX_open_file(doc_->px, path.c_str()) < 0) Fail("cannot open the table");
  pxhead_t* head = doc_->px->px_head;
  if (!head) Fail("cannot read the table's header");

  const int tableCodePage = head->px_doscodepage;
  tableCodePage_ = CodePage()                                      ? CodePage()
                   : tableCodePage && IsCodePageSupported(tableCodePage) ? tableCodePage
                                                                  : OEMCodePage();

  const int count = PX_get_num_fields(doc_->px);
  bool blobs = false;
  for (int i = 0; i < count; ++i) {
    pxfield_t* f = PX_get_field(doc_->px, i);
    if (!f) Fail("cannot read field " + std::to_string(i + 1));
    TFieldDef def;
    def.Name = ConvertCodePage(f->px_fname ? f->px_fname : "", tableCodePage_, AnsiCodePage());
    switch (f->px_ftype) {
      case pxfAlpha: def.DataType = ftString; def.Size = f->px_flen; break;
      case pxfDate: def.DataType = ftDate; break;
      case pxfShort: def.DataType = ftSmallint; break;
      case pxfLong: def.DataType = ftInteger; break;
      case pxfAutoInc: def.DataType = ftAutoInc; break;
      case pxfCurrency: def.DataType = ftCurrency; break;
      case pxfNumber: def.DataType = ftFloat; break;
      case pxfLogical: def.DataType = ftBoolean; break;
      case pxfTime: def.DataType = ftTime; break;
      case pxfTimestamp: def.DataType = ftDateTime; break;
      case pxfBCD:
        def.DataType = ftBCD;
        def.Precision = kBCDPrecision;
        def.Size = f->px_fdc;
        break;
      case pxfBytes: def.DataType = ftBytes; def.Size = f->px_flen; break;
      case pxfMemoBLOb: def.DataType = ftMemo; blobs = true; break;
      case pxfFmtMemoBLOb: def.DataType = ftFmtMemo; blobs = true; break;
      case pxfBLOb: def.DataType = ftBlob; blobs = true; break;
      case pxfOLE: def.DataType = ftParadoxOle; blobs = true; break;
      case pxfGraphic: def.DataType = ftGraphic; blobs = true; break;
      default:
        Fail("field " + def.Name + " has the unknown type " + std::to_string(f->px_ftype));
    }
    AddField(def)->SetReadOnly(true);
  }
  if (blobs) {
    // Short blobs live in the record itself; the rest need the .mb file,
    // and reading one without it says so.
    std::string mb = FindTableFile(ExtractFilePath(path), ExtractFileName(ChangeFileExt(path, ".mb")));
    std::error_code ec;
    if (std::filesystem::is_regular_file(mb, ec)) {
      mbSize_ = std::filesystem::file_size(mb, ec);
      mb_ = std::fopen(mb.c_str(), "rb");
      if (!mb_) Fail("cannot open its blob file " + mb);
    }
  }
  records_ = PX_get_num_records(doc_->px);
  current_ = -1;
}

void TParadoxTable::CloseCursor() {
  if (doc_) {
    if (doc_->px) {
      PX_close(doc_->px);
      PX_delete(doc_->px);
    }
    delete doc_;
    doc_ = nullptr;
  }
  if (mb_) std::fclose(mb_);
  mb_ = nullptr;
  mbSize_ = 0;
  records_ = 0;
  current_ = -1;
  row_.clear();
}

int TParadoxTable::RecordCount() {
  CheckActive();
  return records_;
}

bool TParadoxTable::MoveTo(std::int64_t index) {
  if (!doc_ || index < 0 || index >= records_) return false;
  if (index == current_) return true;
  doc_->error.clear();
  pxdoc_t* px = doc_->px;
  std::vector<char> record(static_cast<std::size_t>(PX_get_recordsize(px)));
  if (PX_get_record(px, static_cast<int>(index), record.data()) == nullptr)
    Fail("cannot read record " + std::to_string(index + 1));
  const int count = FieldCount();
  row_.assign(static_cast<std::size_t>(count), Variant::Null());
  char* data = record.data();
  for (int i = 0; i < count; ++i) {
    pxfield_t* f = PX_get_field(px, i);
    row_[static_cast<std::size_t>(i)] = Decode(f->px_ftype, data, f->px_flen, f->px_fdc, i);
    data += f->px_flen;
  }
  current_ = index;
  return true;
}

// pxlib's decoders allocate what they hand out with the document's allocator.
Variant TParadoxTable::Decode(int type, char* data, int length, int decimals, int fieldNo) {
  pxdoc_t* px = doc_->px;
  auto text = [&](char* value, std::size_t n, bool convert) {
    std::string bytes(value, n);
    px->free(px, value);
    return convert ? Variant(ConvertCodePage(bytes, tableCodePage_, AnsiCodePage()))
                   : Variant::Bytes(std::move(bytes));
  };
  long l = 0;
  short sh = 0;
  double d = 0;
  char c = 0;
  char* value = nullptr;
  switch (type) {
    case pxfAlpha:
      if (PX_get_data_alpha(px, data, length, &value) <= 0 || !value) return Variant::Null();
      return text(value, std::strlen(value), true);
    case pxfShort:
      if (PX_get_data_short(px, data, length, &sh) <= 0) return Variant::Null();
      return Variant(static_cast<std::int64_t>(sh));
    case pxfLong:
    case pxfAutoInc:
      if (!Long(data, l)) return Variant::Null();
      return Variant(static_cast<std::int64_t>(l));
    case pxfLogical:
      if (PX_get_data_byte(px, data, length, &c) <= 0) return Variant::Null();
      return Variant(c != 0);
    case pxfDate:
      if (!Long(data, l)) return Variant::Null();
      return Variant::Date(static_cast<double>(l) - kParadoxDayOfZeroDate);
    case pxfTime:
      if (!Long(data, l)) return Variant::Null();
      return Variant::Date(static_cast<double>(l) / kMillisecondsPerDay);
    case pxfTimestamp:
      if (PX_get_data_double(px, data, length, &d) <= 0) return Variant::Null();
      return Variant::Date(d / kMillisecondsPerDay - kParadoxDayOfZeroDate);
    case pxfNumber:
      if (PX_get_data_double(px, data, length, &d) <= 0) return Variant::Null();
      return Variant(d);
    case pxfCurrency:
      if (PX_get_data_double(px, data, length, &d) <= 0) return Variant::Null();
      return Variant::Currency(d);
    case pxfBCD: {
      if (PX_get_data_bcd(px, reinterpret_cast<unsigned char*>(data), decimals, &value) <= 0 || !value)
        return Variant::Null();
      // pxlib writes the C locale's decimal point; ours reads '.'.
      std::string t(value);
      px->free(px, value);
      for (char& ch : t)
        if (ch == ',') ch = '.';
      static const TFormatSettings plain{};
      return TryStrToFloat(t, d, plain) ? Variant(d) : Variant(t);
    }
    case pxfBytes:
      if (PX_get_data_bytes(px, data, length, &value) <= 0 || !value) return Variant::Null();
      return text(value, static_cast<std::size_t>(length), false);
    default: {
      std::string blob;
      if (!ReadBlob(reinterpret_cast<const unsigned char*>(data), length, type == pxfGraphic, blob, fieldNo))
        return Variant::Null();
      const TFieldType t = Fields(fieldNo)->DataType();
      if (t == ftMemo) return Variant(ConvertCodePage(blob, tableCodePage_, AnsiCodePage()));
      return Variant::Bytes(std::move(blob));
    }
  }
}

bool TParadoxTable::ReadBlob(const unsigned char* data, int length, bool graphic, std::string& out,
                             int fieldNo) {
  const int leader = length - 10;
  if (leader < 0) return false;
  const unsigned char* p = data + leader;
  const std::uint32_t where = GetLE32(p);
  const std::uint32_t size = GetLE32(p + 4);
  const std::uint32_t extra = graphic ? 8 : 0;  // a graphic's length counts 8 bytes before it
  if (size <= extra) return false;
  const std::uint32_t wanted = size - extra;
  if (wanted <= static_cast<std::uint32_t>(leader)) {
    out.assign(reinterpret_cast<const char*>(data), wanted);
    return true;
  }
  const std::string field = Fields(fieldNo)->FieldName();
  if (!mb_) Fail("the blob of field " + field + " is in the .mb file, which is missing");
  const std::uint64_t offset = where & 0xFFFFFF00u;
  const unsigned index = where & 0xFF;
  auto readAt = [&](std::uint64_t at, void* buf, std::size_t n) {
    if (at + n > mbSize_ || std::fseek(mb_, static_cast<long>(at), SEEK_SET) != 0 ||
        std::fread(buf, 1, n, mb_) != n)
      Fail("the blob of field " + field + " lies outside the .mb file");
  };
  unsigned char head[17];
  readAt(offset, head, 3);
  if (head[0] == 2) {
    const std::size_t headSize = graphic ? 17 : 9;
    readAt(offset, head, headSize);
    const std::uint32_t stored = GetLE32(head + 3);
    if (index != 0xFF || stored != size) Fail("the blob of field " + field + " does not match the .mb file");
    out.resize(wanted);
    readAt(offset + headSize, out.data(), wanted);
    return true;
  }
  if (head[0] == 3) {
    unsigned char entry[5];
    readAt(offset + 12 + index * 5u, entry, sizeof entry);
    const std::uint32_t stored = (static_cast<std::uint32_t>(entry[1]) - 1) * 16 + entry[4];
    if (entry[1] == 0 || stored != size) Fail("the blob of field " + field + " does not match the .mb file");
    out.resize(wanted);
    readAt(offset + entry[0] * 16u + extra, out.data(), wanted);
    return true;
  }
  Fail("the blob of field " + field + " points to no blob block of the .mb file");
}

Variant TParadoxTable::ReadField(int fieldNo) {
  if (current_ < 0) return Variant::Null();
  return row_.at(static_cast<std::size_t>(fieldNo));
}

}  // namespace kvt
