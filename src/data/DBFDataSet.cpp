// dBase and FoxPro tables.
//
// The table file is a 32-byte header, 32-byte field descriptors ending with
// 0x0D, then fixed-length records, each a deletion flag (" " or "*") and the
// fields' bytes. Records are read a chunk at a time and values are decoded
// only when a field asks, so that a walk over any number of records runs in
// constant memory. Deleted records are skipped: the position of every 1024th
// live record is kept as the walk finds it, so that going back (First, a
// bookmark) does not start again from the beginning of the file.
//
// Memo fields hold the number of a block in the memo file beside the table:
// ten ASCII digits, or a 32-bit little-endian number in Visual FoxPro tables.
#include "korvanta/DBFDataSet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "TableFiles.h"
#include "korvanta/CodePages.h"
#include "korvanta/Encoding.h"
#include "korvanta/Pictures.h"

namespace kvt {

namespace {

constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kDescriptorSize = 32;
constexpr unsigned char kHeaderEnd = 0x0D;
constexpr unsigned char kDeleted = '*';
// The back link comes after the field terminator and is counted in the header length, so the size
// test in LooksLikeDBFHeader has to allow for it.
constexpr std::size_t kBacklinkSize = 263;
constexpr std::size_t kChunkBytes = 64 * 1024;
// From a known checkpoint, MoveTo passes at most 1023 live records to reach its target. A smaller
// step shortens that walk and costs more entries in checkpoints_.
constexpr std::uint64_t kCheckpointEvery = 1024;
constexpr std::uint32_t kDBase3BlockSize = 512;
// Julian day number of 30 December 1899, day 0 of TDateTime.
constexpr std::int64_t kJulianDayOfZeroDate = 2415019;
constexpr double kMillisecondsPerDay = 86400000.0;

// VFP field flags (descriptor byte 18).
constexpr std::uint8_t kFlagSystem = 0x01;
constexpr std::uint8_t kFlagNullable = 0x02;
constexpr std::uint8_t kFlagBinary = 0x04;
// Two bits, one of them kFlagBinary, so a test for auto-increment must compare the whole mask: a
// nonzero result alone would also match a plain binary field.
constexpr std::uint8_t kFlagAutoInc = 0x0C;

bool IsVisualFoxPro(std::uint8_t version) { return version >= 0x30 && version <= 0x32; }

// 0x04 is absent from the list; ReadHeader tests for it beforehand so that this version gets its
// own message.
bool KnownVersion(std::uint8_t v) {
  switch (v) {
    case 0x02: case 0x03: case 0x30: case 0x31: case 0x32: case 0x43: case 0x63: case 0x83:
    case 0x8B: case 0x8E: case 0xCB: case 0xF5: case 0xFB:
      return true;
    default:
      return false;
  }
}

std::uint64_t LE64(const unsigned char* p) {
  return static_cast<std::uint64_t>(GetLE32(p)) | (static_cast<std::uint64_t>(GetLE32(p + 4)) << 32);
}

// Type B depends on the version: in Visual FoxPro it is an eight-byte double stored in the record,
// elsewhere a memo block number. ReadHeader and DecodeField split the type the same way, and the
// three must stay in step.
bool IsMemoType(char type, std::uint8_t version) {
  return type == 'M' || type == 'G' || type == 'P' || type == 'W' ||
         (type == 'B' && !IsVisualFoxPro(version));
}

// Strips blanks and zero bytes from both ends without copying. The view points into the caller's
// buffer, so one taken from a record is good only until Record loads another chunk. Input of
// nothing but blanks gives an empty view.
std::string_view TrimBlanks(const unsigned char* p, std::size_t n) {
  std::size_t a = 0;
  while (a < n && (p[a] == ' ' || p[a] == 0)) ++a;
  while (n > a && (p[n - 1] == ' ' || p[n - 1] == 0)) --n;
  return std::string_view(reinterpret_cast<const char*>(p + a), n - a);
}

}  // namespace

// Maps the language driver, byte 29 of the header, to a code page: 0xC9 gives 1251, for instance.
// Zero means that the driver is not known, and ReadHeader then falls back to the ANSI code page.
int DBFLanguageDriverCodePage(std::uint8_t driver) {
  switch (driver) {
    case 0x01: case 0x09: case 0x0B: case 0x0D: case 0x0F: case 0x11: case 0x15: case 0x18:
    case 0x19: case 0x1B:
      return 437;
    case 0x02: case 0x0A: case 0x0E: case 0x10: case 0x12: case 0x14: case 0x16: case 0x1A:
    case 0x1D: case 0x25: case 0x37:
      return 850;
    case 0x03: case 0x57: case 0x58: case 0x59: return 1252;
    case 0x04: return 10000;
    case 0x08: case 0x17: case 0x66: return 865;
    case 0x13: case 0x7B: return 932;
    case 0x1C: case 0x6C: return 863;
    case 0x1F: case 0x22: case 0x23: case 0x40: case 0x64: case 0x87: return 852;
    case 0x24: return 860;
    case 0x26: case 0x65: return 866;
    case 0x4D: case 0x7A: return 936;
    case 0x4E: case 0x79: return 949;
    case 0x4F: case 0x78: return 950;
    case 0x50: case 0x7C: return 874;
    case 0x67: return 861;
    case 0x6A: case 0x86: return 737;
    case 0x6B: case 0x88: return 857;
    case 0x7D: return 1255;
    case 0x7E: return 1256;
    case 0x96: return 10007;
    case 0x97: return 10029;
    case 0x98: return 10006;
    case 0xC8: return 1250;
    case 0xC9: return 1251;
    case 0xCA: return 1254;
    case 0xCB: return 1253;
    case 0xCC: return 1257;
    default: return 0;
  }
}

bool LooksLikeDBFHeader(const unsigned char* h, std::size_t length, std::uint64_t fileSize) {
  if (length < kHeaderSize || fileSize < kHeaderSize + 1) return false;
  if (!KnownVersion(h[0])) return false;
  const unsigned month = h[2], day = h[3];
  // A few writers leave the date empty.
  if (month > 12 || day > 31 || (month == 0) != (day == 0)) return false;
  // With three fields the header length is 32 + 3 * 32 + 1 = 129, and 128 is a multiple of 32.
  // With a back link it is 392, and 392 - 1 - 263 is 128 again.
  const std::size_t headerLength = GetLE16(h + 8), recordLength = GetLE16(h + 10);
  // The least header is 32 + 32 + 1 = 65 bytes, for one field and the terminator; the least record
  // is the deletion flag and one byte. ReadHeader and Record divide by the record length and rely
  // on it not being zero.
  if (headerLength < kHeaderSize + kDescriptorSize + 1 || recordLength < 2) return false;
  // Whole descriptors, then the terminator, and in FoxPro tables often the
  // 263-byte back link to a database container.
  if ((headerLength - 1) % kDescriptorSize != 0 &&
      (headerLength < 1 + kBacklinkSize || (headerLength - 1 - kBacklinkSize) % kDescriptorSize != 0))
    return false;
  // ReadHeader subtracts the header length from the file size in unsigned arithmetic, which would
  // wrap around without this test.
  if (headerLength > fileSize) return false;
  // The first field's type, when the caller read that far.
  constexpr std::size_t kFirstType = kHeaderSize + 11;
  // DetectTableFile passes up to 128 bytes and so gets the type tested. ReadHeader passes just the
  // 32-byte header, which ends before the type; there an unknown type is reported when the field
  // is defined.
  return length <= kFirstType || std::strchr("CNFLDMGPBWVQIYT0", h[kFirstType]) != nullptr;
}

// ---------------------------------------------------------------- TDBFTable

const TClassInfo* TDBFTable::StaticClassInfo() {
  // A function-local static is built on the first call, so the parent's class information is ready
  // when it is needed, whatever order the source files are initialised in.
  static const TClassInfo info{"TDBFTable", TTableDataSet::StaticClassInfo(), {}};
  return &info;
}

TDBFTable::TDBFTable(TComponent* owner) : TTableDataSet(owner) {}

// Closing has to happen here: once the base destructor runs, a virtual call no longer reaches this
// class's CloseCursor, and the files would stay open.
TDBFTable::~TDBFTable() { Close(); }

// Does not return. Callers count on that and go on without a check of their own after a failed
// test.
void TDBFTable::Fail(const std::string& what) const {
  throw EDatabaseError("Table '" + FileName() + "': " + what);
}

// Resets the position, the checkpoints and the chunk before ReadHeader, because ReadHeader may
// already read records to find the type of a memo field. With a stale chunkCount_, Record could
// answer from the previous table's bytes.
void TDBFTable::OpenCursor() {
  if (TableName().empty()) throw EDatabaseError("No table name given");
  const std::string path = FileName();
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) throw EDatabaseError("Cannot open table '" + path + "': " + std::strerror(errno));
  current_ = -1;
  checkpoints_.clear();
  chunkCount_ = 0;
  recordCount_ = -1;
  ReadHeader();
}

// Works in two passes over the fields. The first finds each column's offset and flag bits, then
// the memo file is opened, and the second defines the fields. MemoFieldType reads records and
// memos in the second pass, so the order cannot be changed.
void TDBFTable::ReadHeader() {
  unsigned char h[kHeaderSize];
  std::error_code ec;
  const std::uint64_t size = std::filesystem::file_size(FileName(), ec);
  if (ec || std::fread(h, 1, sizeof h, file_) != sizeof h) Fail("not a dBase table (too short)");
  if (h[0] == 0x04) Fail("dBase 7 tables are not supported");
  if (!LooksLikeDBFHeader(h, sizeof h, size)) Fail("not a dBase table");
  version_ = h[0];
  headerLength_ = GetLE16(h + 8);
  recordLength_ = GetLE16(h + 10);
  // A header that promises more records than the file holds counts only the
  // whole records there are.
  const std::uint64_t inFile = (size - headerLength_) / recordLength_;
  // With a header of 129 bytes, records of 20 and a file of 1129 bytes there is room for 50
  // records; a header that claims 60 gives 50, one that claims 40 gives 40. Deleted records are
  // included in this count.
  physicalCount_ = std::min<std::uint64_t>(GetLE32(h + 4), inFile);

  const int driverCodePage = DBFLanguageDriverCodePage(h[29]);
  // A code page set by the caller comes first, then the one the file names, then the ANSI code
  // page.
  tableCodePage_ = CodePage() ? CodePage() : driverCodePage ? driverCodePage : AnsiCodePage();
  if (!IsCodePageSupported(tableCodePage_))
    Fail("its code page " + std::to_string(tableCodePage_) + " is not supported");

  std::vector<unsigned char> d(headerLength_ - kHeaderSize);
  if (std::fread(d.data(), 1, d.size(), file_) != d.size()) Fail("the header is cut short");
  columns_.clear();
  nullFlagsColumn_ = -1;
  std::size_t offset = 0;
  std::vector<std::string> names;
  std::vector<std::uint8_t> flags;
  // Stops at the terminator, or when fewer than 32 bytes are left, so a back link after the
  // terminator is not taken for fields.
  for (std::size_t p = 0; p + kDescriptorSize <= d.size() && d[p] != kHeaderEnd;
       p += kDescriptorSize) {
    const unsigned char* f = d.data() + p;
    Column c;
    c.type = static_cast<char>(f[11]);
    c.length = f[16];
    c.decimals = f[17];
    // FoxPro and Clipper keep the high byte of a long character field's
    // length where other fields keep their decimals.
    if (c.type == 'C') {
      // A length byte of 0x2C with 0x01 in the decimals byte makes 0x012C, a field of 300
      // characters.
      c.length |= static_cast<std::size_t>(f[17]) << 8;
      c.decimals = 0;
    }
    // Offsets start after the deletion flag, which is why the code that reads a field adds 1 to
    // them.
    c.offset = offset;
    offset += c.length;
    // Byte 18 is taken as flags in Visual FoxPro tables alone; for other versions the flags are
    // zero, so no column is binary, nullable or hidden through them.
    const std::uint8_t flag = IsVisualFoxPro(version_) ? f[18] : 0;
    c.binary = (flag & kFlagBinary) != 0;
    // A name fills up to 11 bytes and has no closing zero when it takes them all, so the length is
    // counted with a limit.
    std::size_t n = 0;
    while (n < 11 && f[n]) ++n;
    names.emplace_back(reinterpret_cast<const char*>(f), n);
    flags.push_back(flag);
    // Hidden columns still go into columns_, since their bytes count towards the offsets and the
    // null flags are read from one of them.
    if (c.type == '0' || (flag & kFlagSystem)) {
      if (SameText(names.back(), "_NullFlags")) nullFlagsColumn_ = static_cast<int>(columns_.size());
    }
    columns_.push_back(c);
  }
  if (columns_.empty()) Fail("it has no fields");
  // The 1 is the deletion flag. The test keeps the declared bytes of each field inside the record
  // that Record returns.
  if (offset + 1 > recordLength_) Fail("its fields do not fit in its records");

  // Visual FoxPro: a bit of _NullFlags for every variable-length field and
  // every field that may be Null, in field order.
  int bit = 0;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (static_cast<int>(i) == nullFlagsColumn_) continue;
    // The length bit comes before the Null bit of the same field. If the first field is a nullable
    // V it takes bits 0 and 1, and a nullable C after it takes bit 2. Swapping these two lines
    // would shift the meaning of the flags.
    if (columns_[i].type == 'V' || columns_[i].type == 'Q') columns_[i].varLengthBit = bit++;
    if (flags[i] & kFlagNullable) columns_[i].nullBit = bit++;
  }

  bool memoFields = false;
  for (const Column& c : columns_) memoFields = memoFields || IsMemoType(c.type, version_);
  // The memo file is looked for just when a column needs it, so a table without memo fields opens
  // without one.
  OpenMemo(memoFields);

  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const Column& c = columns_[i];
    // Hidden columns become no field, so field numbers and column numbers can differ;
    // fieldColumns_ keeps the link between them.
    if (static_cast<int>(i) == nullFlagsColumn_ || (flags[i] & kFlagSystem)) continue;
    TFieldDef def;
    def.Name = ConvertCodePage(names[i], tableCodePage_, AnsiCodePage());
    switch (c.type) {
      case 'C':
        def.DataType = ftString;
        def.Size = static_cast<int>(c.length);
        break;
      case 'V':
        def.DataType = c.binary ? ftVarBytes : ftString;
        def.Size = static_cast<int>(c.length);
        break;
      case 'Q':
        def.DataType = ftVarBytes;
        def.Size = static_cast<int>(c.length);
        break;
      case 'N':
        // The limits are the widths whose largest value surely fits: 9999 in 16 bits, 999999999 in
        // 32 bits and eighteen nines in 64 bits. Wider numbers, and those with decimals, become
        // BCD.
        if (c.decimals == 0 && c.length <= 4) {
          def.DataType = ftSmallint;
        } else if (c.decimals == 0 && c.length <= 9) {
          def.DataType = ftInteger;
        } else if (c.decimals == 0 && c.length <= 18) {
          def.DataType = ftLargeint;
        } else {
          def.DataType = ftBCD;
          def.Precision = static_cast<int>(c.length);
          def.Size = c.decimals;
        }
        break;
      case 'F': def.DataType = ftFloat; break;
      case 'B':
        def.DataType = IsVisualFoxPro(version_) ? ftFloat : ftBlob;
        break;
      case 'Y': def.DataType = ftCurrency; break;
      case 'I': def.DataType = (flags[i] & kFlagAutoInc) == kFlagAutoInc ? ftAutoInc : ftInteger; break;
      case 'L': def.DataType = ftBoolean; break;
      case 'D': def.DataType = ftDate; break;
      case 'T': def.DataType = ftDateTime; break;
      case 'M': def.DataType = MemoFieldType(c); break;
      case 'G': def.DataType = ftDBaseOle; break;
      case 'P': def.DataType = ftGraphic; break;
      case 'W': def.DataType = ftBlob; break;
      default:
        Fail(std::string("field ") + names[i] + " has the unknown type '" + c.type + "'");
    }
    // DecodeField looks at this type later to decide whether a memo is returned as text or as
    // bytes.
    columns_[i].fieldType = def.DataType;
    TField* field = AddField(def);
    field->SetReadOnly(true);
    // Must be appended in step with AddField, as ReadField uses the field number as the index
    // here.
    fieldColumns_.push_back(static_cast<int>(i));
  }
}

// Looks beside the table for the extension usual for its version and then for the other one. When
// a memo file is required and neither exists, opening the table fails.
void TDBFTable::OpenMemo(bool required) {
  memoKind_ = mkNone;
  if (!required) return;
  const std::string table = FileName();
  const bool fox = version_ == 0xF5 || version_ == 0xFB || IsVisualFoxPro(version_);
  const std::string first = fox ? ".fpt" : ".dbt", second = fox ? ".dbt" : ".fpt";
  std::string path;
  for (const std::string& ext : {first, second}) {
    std::string candidate = FindTableFile(ExtractFilePath(table), ExtractFileName(ChangeFileExt(table, ext)));
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) {
      path = candidate;
      break;
    }
  }
  if (path.empty()) Fail("its memo file (" + first + ") is missing");
  memo_ = std::fopen(path.c_str(), "rb");
  if (!memo_) Fail("cannot open its memo file: " + std::string(std::strerror(errno)));
  std::error_code ec;
  memoSize_ = std::filesystem::file_size(path, ec);
  unsigned char h[32] = {};
  if (std::fread(h, 1, sizeof h, memo_) != sizeof h) Fail("its memo file is too short");
  // The format follows the extension of the file that was found, not the table's version.
  if (SameText(ExtractFileExt(path), ".fpt")) {
    memoKind_ = mkFoxPro;
    // The block size is big-endian here, unlike the numbers in the table header: bytes 0x00 0x40
    // mean 64.
    memoBlockSize_ = (h[6] << 8) | h[7];
    if (memoBlockSize_ == 0) memoBlockSize_ = kDBase3BlockSize;
  } else {
    // dBase IV keeps its block size in the header; dBase III's are 512 bytes.
    const std::uint32_t size = GetLE16(h + 20);
    // The version bytes 0x83 and 0x03 settle for dBase III whatever the header says; for other
    // versions a size of zero does.
    memoKind_ = version_ == 0x83 || version_ == 0x03 || size == 0 ? mkDBase3 : mkDBase4;
    memoBlockSize_ = memoKind_ == mkDBase4 ? size : kDBase3BlockSize;
  }
}

// A memo field holds text unless its first stored memo says otherwise: a
// FoxPro block marked as picture or object, or a dBase IV memo with zero
// bytes in it, is binary data, and a picture by its signature.
TFieldType TDBFTable::MemoFieldType(const Column& c) {
  // dBase III blocks carry no type, so no memo is read and the column's own flag decides.
  if (memoKind_ == mkDBase3) return c.binary ? ftBlob : ftMemo;
  constexpr std::uint64_t kLook = 64;
  // The search covers the first 64 physical records, deleted ones included in the count, so that
  // opening a large table with empty memos stays quick. The first memo found decides for the whole
  // field; with none, the column's flag does.
  for (std::uint64_t r = 0; r < std::min(physicalCount_, kLook); ++r) {
    if (Deleted(r)) continue;
    const unsigned char* rec = Record(r);
    if (IsNullFlagged(c, c.nullBit, rec)) continue;
    std::uint32_t block = MemoBlock(c, rec + 1 + c.offset);
    if (!block) continue;
    std::string data;
    bool binary = false;
    ReadMemo(block, data, binary);
    if (!binary && !c.binary && data.find('\0') == std::string::npos) return ftMemo;
    return IdentifyPicture(data).Format != pfUnknown ? ftGraphic : ftBlob;
  }
  return c.binary ? ftBlob : ftMemo;
}

// Returns the table to the state before opening. The file pointers are tested because a table may
// have no memo file, and set to null so that a second call does not close them again.
void TDBFTable::CloseCursor() {
  if (file_) std::fclose(file_);
  if (memo_) std::fclose(memo_);
  file_ = memo_ = nullptr;
  columns_.clear();
  fieldColumns_.clear();
  chunk_.clear();
  chunk_.shrink_to_fit();
  chunkCount_ = 0;
  checkpoints_.clear();
  current_ = -1;
  recordCount_ = -1;
}

// --------------------------------------------------------------- records

const unsigned char* TDBFTable::Record(std::uint64_t physical) {
  if (physical < chunkFirst_ || physical >= chunkFirst_ + chunkCount_) {
    // Records of 100 bytes give 655 to a chunk, so a forward walk reads the file once in 655
    // records.
    const std::uint64_t per = std::max<std::uint64_t>(1, kChunkBytes / recordLength_);
    const std::uint64_t count = std::min(per, physicalCount_ - physical);
    chunk_.resize(count * recordLength_);
    const std::uint64_t at = headerLength_ + physical * recordLength_;
    if (std::fseek(file_, static_cast<long>(at), SEEK_SET) != 0 ||
        std::fread(chunk_.data(), 1, chunk_.size(), file_) != chunk_.size()) {
      // The buffer may hold part of the new chunk by now, so it is marked empty before the error
      // is thrown.
      chunkCount_ = 0;
      Fail("cannot read record " + std::to_string(physical + 1));
    }
    chunkFirst_ = physical;
    chunkCount_ = count;
  }
  return chunk_.data() + (physical - chunkFirst_) * recordLength_;
}

bool TDBFTable::Deleted(std::uint64_t physical) { return Record(physical)[0] == kDeleted; }

// Goes to the index-th live record, counted from 0. It walks on from the current record or from a
// checkpoint, counting live records and noting new checkpoints. A negative index returns false and
// leaves the position alone; an index past the end returns false and clears it.
bool TDBFTable::MoveTo(std::int64_t index) {
  if (!file_ || index < 0) return false;
  if (index == current_) return true;
  std::int64_t logical;
  std::uint64_t physical;
  // For index 3000, k is 2 and the checkpoint is live record 2048. From record 2500 the walk goes
  // on from there, as 2048 lies behind it; from record 10 it starts at the checkpoint if that is
  // known already. Going back to record 100 starts at checkpoint 0.
  const auto k = static_cast<std::uint64_t>(index) / kCheckpointEvery;
  if (current_ >= 0 && index > current_ &&
      (k >= checkpoints_.size() || static_cast<std::int64_t>(k * kCheckpointEvery) <= current_)) {
    logical = current_;
    physical = currentPhysical_;
  } else if (!checkpoints_.empty()) {
    // If the wanted checkpoint is not known yet, the last known one is the nearest start.
    const std::uint64_t from = std::min<std::uint64_t>(k, checkpoints_.size() - 1);
    logical = static_cast<std::int64_t>(from * kCheckpointEvery);
    physical = checkpoints_[from];
  } else {
    logical = -1;
    physical = 0;
  }
  // Walk from a live record (or the start) to the index-th live record.
  std::uint64_t p = logical < 0 ? 0 : physical + 1;
  // The target is the checkpoint itself, for example index 2048. The loop starts one record later
  // and would miss it.
  if (logical >= 0 && logical == index) {
    current_ = index;
    currentPhysical_ = physical;
    return true;
  }
  for (; p < physicalCount_; ++p) {
    if (Deleted(p)) continue;
    ++logical;
    // The second test keeps checkpoints_[k] equal to the place of live record k * 1024 when a
    // stretch is walked again: a checkpoint already stored is not added twice.
    if (static_cast<std::uint64_t>(logical) % kCheckpointEvery == 0 &&
        static_cast<std::uint64_t>(logical) / kCheckpointEvery == checkpoints_.size())
      checkpoints_.push_back(p);
    if (logical == index) {
      current_ = index;
      currentPhysical_ = p;
      return true;
    }
  }
  // The walk has reached the end, so the last index plus one is the number of live records, and
  // RecordCount need not scan. An empty table leaves logical at -1 and gives 0.
  if (recordCount_ < 0) recordCount_ = static_cast<int>(logical + 1);
  // ReadField answers Null while there is no current record.
  current_ = -1;
  return false;
}

// The header's count includes deleted records, so the first call reads the whole table, unless
// MoveTo has met the end before. The result is kept until the table is closed. The scan may
// replace the chunk but leaves the current position as it is.
int TDBFTable::RecordCount() {
  CheckActive();
  if (recordCount_ >= 0) return recordCount_;
  std::uint64_t live = 0;
  for (std::uint64_t p = 0; p < physicalCount_; ++p)
    if (!Deleted(p)) ++live;
  recordCount_ = static_cast<int>(live);
  return recordCount_;
}

// ------------------------------------------------------------------ values

bool TDBFTable::IsNullFlagged(const Column&, int bit, const unsigned char* record) const {
  if (bit < 0 || nullFlagsColumn_ < 0) return false;
  const Column& flags = columns_[static_cast<std::size_t>(nullFlagsColumn_)];
  const auto byte = static_cast<std::size_t>(bit / 8);
  if (byte >= flags.length) return false;
  return (record[1 + flags.offset + byte] >> (bit % 8)) & 1;
}

// Returns 0 for no memo: for an empty field, for text that is not a number and for a number
// outside 1 to 0xFFFFFFFF.
std::uint32_t TDBFTable::MemoBlock(const Column& c, const unsigned char* field) const {
  if (c.length == 4) return GetLE32(field);  // Visual FoxPro: binary block number
  std::string_view digits = TrimBlanks(field, c.length);
  std::int64_t block = 0;
  if (digits.empty() || !TryStrToInt64(digits, block) || block <= 0 || block > 0xFFFFFFFF) return 0;
  return static_cast<std::uint32_t>(block);
}

// Reads one memo into data, replacing what was there. A damaged block throws through Fail, so the
// function does not return false.
bool TDBFTable::ReadMemo(std::uint32_t block, std::string& data, bool& binary) const {
  const std::uint64_t at = std::uint64_t{block} * memoBlockSize_;
  data.clear();
  binary = false;
  if (at >= memoSize_ || std::fseek(memo_, static_cast<long>(at), SEEK_SET) != 0)
    Fail("memo block " + std::to_string(block) + " lies outside its memo file");
  unsigned char head[8];
  const std::uint64_t left = memoSize_ - at;
  // The length comes from the file, so it is compared with the bytes left before memory is taken
  // for it.
  auto readLength = [&](std::uint64_t length) {
    if (length > left) Fail("memo block " + std::to_string(block) + " runs past its memo file");
    data.resize(length);
    if (length && std::fread(data.data(), 1, length, memo_) != length)
      Fail("cannot read memo block " + std::to_string(block));
  };
  if (memoKind_ == mkFoxPro) {
    if (left < 8 || std::fread(head, 1, 8, memo_) != 8) Fail("memo block " + std::to_string(block) + " is cut short");
    // Block type 1 is text; other types are handed on as binary.
    binary = GetBE32(head) != 1;
    readLength(GetBE32(head + 4));
    return true;
  }
  // Without this mark the block is read as dBase III text, even in a dBase IV file, and the eight
  // bytes just read are part of the text. That is why the code below seeks back to the start of
  // the block.
  if (left >= 8 && std::fread(head, 1, 8, memo_) == 8 && head[0] == 0xFF && head[1] == 0xFF &&
      head[2] == 0x08 && head[3] == 0x00) {
    // dBase IV: the length counts the eight bytes before the text.
    const std::uint32_t length = GetLE32(head + 4);
    // A stored length of 108 means 100 bytes of text.
    readLength(length >= 8 ? length - 8 : 0);
    return true;
  }
  // dBase III: the text ends with 0x1A 0x1A (a lone 0x1A at the file's end).
  std::fseek(memo_, static_cast<long>(at), SEEK_SET);
  std::string buf(kDBase3BlockSize, '\0');
  for (;;) {
    std::size_t n = std::fread(buf.data(), 1, buf.size(), memo_);
    if (n == 0) break;
    data.append(buf.data(), n);
    // Starts one byte before the new piece, so that a terminator split between two reads is found.
    // After a second read of 512 bytes data holds 1024, and the search begins at 511.
    std::size_t end = data.find("\x1A\x1A", data.size() > n ? data.size() - n - 1 : 0);
    if (end != std::string::npos) {
      data.resize(end);
      return true;
    }
  }
  // Reached when the file ends without the double mark.
  std::size_t end = data.find('\x1A');
  if (end != std::string::npos) data.resize(end);
  return true;
}

std::string TDBFTable::Text(const unsigned char* p, std::size_t n) const {
  std::string_view raw(reinterpret_cast<const char*>(p), n);
  if (tableCodePage_ == AnsiCodePage()) return std::string(raw);
  return ConvertCodePage(raw, tableCodePage_, AnsiCodePage());
}

// Takes a field number, not a column number. The record is fetched again through Record, since a
// scan may have replaced the chunk after MoveTo.
Variant TDBFTable::ReadField(int fieldNo) {
  if (current_ < 0) return Variant::Null();
  const Column& c = columns_[static_cast<std::size_t>(fieldColumns_[static_cast<std::size_t>(fieldNo)])];
  return DecodeField(c, Record(currentPhysical_));
}

// Turns the stored bytes of one column into a value. The Null flag is tested first, because a
// field flagged as Null may still hold bytes that look like a value.
Variant TDBFTable::DecodeField(const Column& c, const unsigned char* record) const {
  if (IsNullFlagged(c, c.nullBit, record)) return Variant::Null();
  const unsigned char* f = record + 1 + c.offset;
  switch (c.type) {
    case 'C': {
      // Character fields are padded with blanks: a blank field is Null.
      std::size_t n = c.length;
      while (n > 0 && (f[n - 1] == ' ' || (c.binary && f[n - 1] == 0))) --n;
      // Leading blanks are kept, as they may belong to the text.
      if (n == 0) return Variant::Null();
      return c.binary ? Variant::Bytes(std::string(reinterpret_cast<const char*>(f), n))
                      : Variant(Text(f, n));
    }
    case 'V':
    case 'Q': {
      std::size_t n = c.length;
      // When the bit is set, the last byte of the field holds the length: "abc" in a field of 10
      // bytes has 3 there. When it is clear, the value fills the whole field.
      if (IsNullFlagged(c, c.varLengthBit, record)) n = std::min<std::size_t>(f[c.length - 1], c.length);
      std::string bytes(reinterpret_cast<const char*>(f), n);
      if (c.type == 'Q' || c.binary) return Variant::Bytes(std::move(bytes));
      return Variant(Text(f, n));
    }
    case 'N':
    case 'F': {
      std::string_view t = TrimBlanks(f, c.length);
      // Empty, or stars where the value did not fit: no value.
      if (t.empty() || t.find_first_not_of('*') == std::string_view::npos) return Variant::Null();
      static const TFormatSettings plain{};
      std::int64_t i;
      // Whole numbers are read as integers, because a double would lose digits beyond about 15.
      if (c.type == 'N' && c.decimals == 0 && TryStrToInt64(t, i)) return Variant(i);
      double d;
      if (TryStrToFloat(t, d, plain)) return Variant(d);
      return Variant(std::string(t));  // not a number: kept as it is
    }
    case 'L':
      switch (f[0]) {
        case 'T': case 't': case 'Y': case 'y': return Variant(true);
        case 'F': case 'f': case 'N': case 'n': return Variant(false);
        // A blank or a question mark means that the value was not filled in.
        default: return Variant::Null();
      }
    case 'D': {
      std::string_view t = TrimBlanks(f, c.length);
      if (t.empty() || t == "00000000") return Variant::Null();
      std::int64_t ymd;
      TDateTime d;
      // 20240131 splits into 2024, 202401 % 100 = 1 and 31. Text that is not a real date is
      // returned as text rather than dropped.
      if (t.size() == 8 && TryStrToInt64(t, ymd) &&
          TryEncodeDate(static_cast<int>(ymd / 10000), static_cast<int>(ymd / 100 % 100),
                        static_cast<int>(ymd % 100), d))
        return Variant::Date(d);
      return Variant(std::string(t));
    }
    case 'T': {
      const std::int32_t day = static_cast<std::int32_t>(GetLE32(f));
      const std::uint32_t ms = GetLE32(f + 4);
      if (day == 0 && ms == 0) return Variant::Null();
      // Day 2451545 less 2415019 is 36526, which is 1 January 2000; 43200000 milliseconds add 0.5,
      // for noon.
      return Variant::Date(static_cast<double>(day - kJulianDayOfZeroDate) + ms / kMillisecondsPerDay);
    }
    case 'I': return Variant(static_cast<std::int64_t>(static_cast<std::int32_t>(GetLE32(f))));
    // The stored integer counts ten-thousandths: 123456 is 12.3456.
    case 'Y': return Variant::Currency(static_cast<double>(static_cast<std::int64_t>(LE64(f))) / 10000.0);
    case 'B':
      if (IsVisualFoxPro(version_)) {
        double d;
        std::uint64_t bits = LE64(f);
        // Copying the bytes is the defined way to read an integer's bits as a double.
        std::memcpy(&d, &bits, sizeof d);
        return Variant(d);
      }
      [[fallthrough]];
    case 'M':
    case 'G':
    case 'P':
    case 'W': {
      const std::uint32_t block = MemoBlock(c, f);
      if (!block || !memo_) return Variant::Null();
      std::string data;
      bool binary;
      ReadMemo(block, data, binary);
      // The field's type was settled at opening from one memo, so a later memo marked as binary is
      // still returned as bytes, even in a text field.
      if (binary || c.fieldType != ftMemo) return Variant::Bytes(std::move(data));
      // An empty memo is no value, as a blank character field is none.
      if (data.empty()) return Variant::Null();
      return Variant(Text(reinterpret_cast<const unsigned char*>(data.data()), data.size()));
    }
    default: return Variant::Null();
  }
}

}  // namespace kvt
