// Paradox tables through pxlib.
//
// pxlib finds a record by its number and hands out every value of it at once
// (PX_retrieve_record); the values of the current record are kept until the
// cursor moves. Text arrives in the table's code page as it is stored (no
// target encoding is set in pxlib) and is converted here, as every dataset
// converts at its edge. pxlib reports errors through a handler: the last
// message is kept and becomes the text of the EDatabaseError.
#include "korvanta/ParadoxDataSet.h"

extern "C" {
#include <paradox.h>
}

#include <filesystem>

#include "TableFiles.h"
#include "korvanta/CodePages.h"

namespace kvt {

namespace {

// Paradox dates count days from 1 January 0001 (day 1); TDateTime from
// 30 December 1899, which is Paradox day 693594.
constexpr double kParadoxDayOfZeroDate = 693594;
constexpr double kMillisecondsPerDay = 86400000.0;
constexpr int kBCDPrecision = 32;

std::uint32_t LE16(const unsigned char* p) { return p[0] | (p[1] << 8); }

bool IsStringValueType(int type) {
  switch (type) {
    case pxfAlpha: case pxfMemoBLOb: case pxfBLOb: case pxfFmtMemoBLOb: case pxfOLE:
    case pxfGraphic: case pxfBCD: case pxfBytes:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool LooksLikeParadoxHeader(const unsigned char* h, std::size_t length, std::uint64_t fileSize) {
  constexpr std::size_t kMinHeader = 0x58;
  if (length < kMinHeader) return false;
  const std::uint32_t recordSize = LE16(h), headerSize = LE16(h + 2);
  const unsigned fileType = h[4], blockKiB = h[5], version = h[0x39];
  const std::uint32_t fields = LE16(h + 0x21);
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
  bool blobFile = false;

  static void OnError(pxdoc_t*, int type, const char* msg, void* data) {
    if (type == PX_Warning) return;
    static_cast<Doc*>(data)->error = msg ? msg : "unknown error";
  }
};

const TClassInfo* TParadoxTable::StaticClassInfo() {
  using T = TParadoxTable;
  static const TClassInfo info{
      "TParadoxTable",
      TDataSet::StaticClassInfo(),
      {PropStr<T>("DatabaseName", &T::DatabaseName, &T::SetDatabaseName),
       PropStr<T>("TableName", &T::TableName, &T::SetTableName)}};
  return &info;
}

TParadoxTable::TParadoxTable(TComponent* owner) : TDataSet(owner) {}

TParadoxTable::~TParadoxTable() { Close(); }

void TParadoxTable::SetDatabaseName(const std::string& v) {
  if (v == databaseName_) return;
  Close();
  databaseName_ = v;
}

void TParadoxTable::SetTableName(const std::string& v) {
  if (v == tableName_) return;
  Close();
  tableName_ = v;
}

void TParadoxTable::SetCodePage(int v) {
  if (v == codePage_) return;
  if (v != 0 && !IsCodePageSupported(v))
    throw EDatabaseError("Code page " + std::to_string(v) + " is not supported");
  Close();
  codePage_ = v;
}

std::string TParadoxTable::FileName() const {
  if (databaseName_.empty()) return tableName_;
  return FindTableFile(databaseName_, tableName_);
}

void TParadoxTable::Fail(const std::string& what) const {
  std::string text = "Table '" + FileName() + "': " + what;
  if (doc_ && !doc_->error.empty()) text += ": " + doc_->error;
  throw EDatabaseError(text);
}

void TParadoxTable::OpenCursor() {
  if (tableName_.empty()) throw EDatabaseError("No table name given");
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
  tableCodePage_ = codePage_                                      ? codePage_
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
    // and reading one without it fails with pxlib's message.
    std::string mb = FindTableFile(ExtractFilePath(path), ExtractFileName(ChangeFileExt(path, ".mb")));
    std::error_code ec;
    if (std::filesystem::is_regular_file(mb, ec)) {
      if (PX_set_blob_file(doc_->px, mb.c_str()) < 0) Fail("cannot open its blob file");
      doc_->blobFile = true;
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
  pxval_t** values = PX_retrieve_record(doc_->px, static_cast<int>(index));
  if (!values) Fail("cannot read record " + std::to_string(index + 1));
  pxdoc_t* px = doc_->px;
  const int count = FieldCount();
  row_.assign(static_cast<std::size_t>(count), Variant::Null());
  for (int i = 0; i < count; ++i) {
    pxval_t* v = values[i];
    if (!v) continue;
    Variant& out = row_[static_cast<std::size_t>(i)];
    if (!v->isnull) {
      const TFieldType type = Fields(i)->DataType();
      switch (v->type) {
        case pxfShort: case pxfLong: case pxfAutoInc:
          out = Variant(static_cast<std::int64_t>(v->value.lval));
          break;
        case pxfLogical: out = Variant(v->value.lval != 0); break;
        case pxfDate: out = Variant::Date(static_cast<double>(v->value.lval) - kParadoxDayOfZeroDate); break;
        case pxfTime: out = Variant::Date(static_cast<double>(v->value.lval) / kMillisecondsPerDay); break;
        case pxfTimestamp:
          out = Variant::Date(v->value.dval / kMillisecondsPerDay - kParadoxDayOfZeroDate);
          break;
        case pxfNumber: out = Variant(v->value.dval); break;
        case pxfCurrency: out = Variant::Currency(v->value.dval); break;
        default: {
          std::string bytes(v->value.str.val ? v->value.str.val : "",
                            v->value.str.val ? static_cast<std::size_t>(v->value.str.len) : 0);
          if (v->type == pxfBCD) {
            static const TFormatSettings plain{};
            double d;
            out = TryStrToFloat(bytes, d, plain) ? Variant(d) : Variant(bytes);
          } else if (type == ftString || type == ftMemo) {
            // Alpha fields are padded with zero bytes.
            while (type == ftString && !bytes.empty() && bytes.back() == '\0') bytes.pop_back();
            out = Variant(ConvertCodePage(bytes, tableCodePage_, AnsiCodePage()));
          } else {
            out = Variant::Bytes(std::move(bytes));
          }
        }
      }
    }
    if (IsStringValueType(v->type) && !v->isnull && v->value.str.val) px->free(px, v->value.str.val);
    px->free(px, v);
  }
  px->free(px, values);
  current_ = index;
  return true;
}

Variant TParadoxTable::ReadField(int fieldNo) {
  if (current_ < 0) return Variant::Null();
  return row_.at(static_cast<std::size_t>(fieldNo));
}

}  // namespace kvt
