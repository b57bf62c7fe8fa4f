/*
 * Turns named parts into the bytes of a ZIP archive, handed to a sink in order. BeginEntry sends a
 * local header, Write updates the entry's CRC and size and compresses through Deflate, EndEntry
 * flushes the rest and sends the descriptor, and Finish builds the directory from entries_. Emit
 * counts in written_ what the sink received, and the offsets in the archive come from that count.
 * Write works on the last element of entries_, so it needs a BeginEntry before it; Finish comes
 * last.
 */
#include "KVT2XLSXZip.h"

#include <zlib.h>

#if KVT_HAVE_ISAL
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#endif

#include "korvanta/Encoding.h"
#include "korvanta/SysUtils.h"

namespace kvt::xlsx {

namespace {

// PutLE32 stores the low byte first, so this one comes out as 50 4B 03 04, the "PK" signature a
// reader looks for.
constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kDataDescriptor = 0x08074b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndOfCentralDirectory = 0x06054b50;
constexpr std::uint16_t kVersionNeeded = 20;  // deflate
constexpr std::uint16_t kFlags = 0x0808;      // sizes after the data; UTF-8 names
constexpr std::uint16_t kDeflated = 8;
// 1 January 1980, 00:00 (the earliest DOS date): the bytes of a file do not
// depend on the clock.
constexpr std::uint16_t kDosTime = 0;
// Day in bits 0 to 4, month from bit 5, years since 1980 from bit 9: 32 + 1 = 33 is day 1 of month
// 1 of year 0.
constexpr std::uint16_t kDosDate = (1 << 5) | 1;
constexpr std::uint64_t kMax32 = 0xFFFFFFFFu;
// The end record counts the entries in 16 bits.
constexpr std::size_t kMaxEntries = 0xFFFF;
constexpr std::size_t kChunk = 256 * 1024;

}  // namespace

// The deflate compressor: ISA-L's where the build has it (several times as
// fast as zlib at its fastest level, for files of about the same size),
// zlib's otherwise. Both write raw deflate data, so the archive is the same
// to a reader.
#if KVT_HAVE_ISAL
struct ZipWriter::Stream {
  isal_zstream z{};
  std::vector<std::uint8_t> levelBuffer = std::vector<std::uint8_t>(ISAL_DEF_LVL1_DEFAULT);

  void Begin(int) {
    // The init call resets the stream's settings, so the fields below are set after it, again for
    // each entry.
    isal_deflate_init(&z);
    z.level = 1;
    z.level_buf = levelBuffer.data();
    z.level_buf_size = static_cast<std::uint32_t>(levelBuffer.size());
    z.gzip_flag = IGZIP_DEFLATE;
    z.flush = NO_FLUSH;
  }
  void In(std::string_view data) {
    z.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<std::uint32_t>(data.size());
  }
  // Compresses into Out[0, Room); the bytes left free, and whether the
  // stream is complete (Finish) or all input taken.
  std::size_t Run(char* out, std::size_t room, bool finish, bool& done) {
    z.next_out = reinterpret_cast<std::uint8_t*>(out);
    z.avail_out = static_cast<std::uint32_t>(room);
    z.end_of_stream = finish ? 1 : 0;
    if (isal_deflate(&z) != COMP_OK) throw Exception("The compression of the workbook failed");
    // Without finish, a full output buffer is not yet done even when the input is used up: output
    // may still be pending, and Deflate calls again with fresh room.
    done = finish ? z.internal_state.state == ZSTATE_END : (z.avail_in == 0 && z.avail_out > 0);
    return z.avail_out;
  }
  void End() {}
  static std::uint32_t Crc(std::uint32_t crc, std::string_view data) {
    return crc32_gzip_refl(crc, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  }
};
#else
struct ZipWriter::Stream {
  z_stream z{};
  bool open = false;

  void Begin(int level) {
    // Later entries reuse the memory and level of the first call; only the stream state starts
    // anew.
    if (open) {
      deflateReset(&z);
      return;
    }
    // Raw deflate: the ZIP entry carries no zlib header.
    if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw Exception("Cannot start the compression of the workbook");
    open = true;
  }
  void In(std::string_view data) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
  }
  std::size_t Run(char* out, std::size_t room, bool finish, bool& done) {
    z.next_out = reinterpret_cast<Bytef*>(out);
    z.avail_out = static_cast<uInt>(room);
    const int rc = deflate(&z, finish ? Z_FINISH : Z_NO_FLUSH);
    // Z_BUF_ERROR passes: it means that no progress was possible, as when one call filled the
    // buffer exactly and the next finds nothing left to write. done then turns true, since room
    // remains.
    if (rc == Z_STREAM_ERROR) throw Exception("The compression of the workbook failed");
    done = finish ? rc == Z_STREAM_END : (z.avail_in == 0 && z.avail_out > 0);
    return z.avail_out;
  }
  void End() {
    if (open) deflateEnd(&z);
    open = false;
  }
  static std::uint32_t Crc(std::uint32_t crc, std::string_view data) {
    return static_cast<std::uint32_t>(
        crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  }
};
#endif

ZipWriter::ZipWriter(Sink sink, int level)
    : sink_(std::move(sink)), level_(level), z_(std::make_unique<Stream>()) {
  out_.reserve(kChunk);
}

ZipWriter::~ZipWriter() { z_->End(); }

void ZipWriter::Emit(std::string_view bytes) {
  sink_(bytes);
  written_ += bytes.size();
}

void ZipWriter::BeginEntry(const std::string& name) {
  if (inEntry_) EndEntry();
  if (written_ > kMax32) throw Exception("The workbook is larger than 4 GiB: split it with RowsPerFile");
  if (entries_.size() >= kMaxEntries)
    throw Exception("The workbook would have more than 65,535 parts (one per sheet): raise "
                    "RowsPerSheet or split it with RowsPerFile");
  Entry e;
  e.name = name;
  e.offset = written_;
  std::string h;
  PutLE32(h, kLocalHeader);
  PutLE16(h, kVersionNeeded);
  PutLE16(h, kFlags);
  PutLE16(h, kDeflated);
  PutLE16(h, kDosTime);
  PutLE16(h, kDosDate);
  PutLE32(h, 0);  // CRC and sizes: in the data descriptor
  PutLE32(h, 0);
  PutLE32(h, 0);
  PutLE16(h, static_cast<std::uint16_t>(name.size()));
  PutLE16(h, 0);
  h += name;
  Emit(h);
  entries_.push_back(std::move(e));

  z_->Begin(level_);
  inEntry_ = true;
}

// out_ carries its unsent bytes over from call to call, and e.compressed counts a chunk when it is
// emitted. With 262,000 bytes held, Run gets 144 bytes of room; if it fills them, the loop sends
// 262,144 bytes and runs again.
void ZipWriter::Deflate(std::string_view data, bool finish) {
  z_->In(data);
  Entry& e = entries_.back();
  for (bool done = false; !done;) {
    if (out_.size() == kChunk) {
      e.compressed += out_.size();
      Emit(out_);
      out_.clear();
    }
    const std::size_t used = out_.size();
    // Run needs writable memory up to the full chunk; the second resize cuts off what it left
    // free.
    out_.resize(kChunk);
    const std::size_t left = z_->Run(out_.data() + used, kChunk - used, finish, done);
    out_.resize(kChunk - left);
  }
}

void ZipWriter::Write(std::string_view data) {
  if (data.empty()) return;
  Entry& e = entries_.back();
  e.crc = Stream::Crc(e.crc, data);
  e.size += data.size();
  // Tested on the 64-bit sum before compressing, so the 32-bit cast of the size in EndEntry cannot
  // wrap.
  if (e.size > kMax32)
    throw Exception("The part " + e.name +
                    " of the workbook is larger than 4 GiB: lower RowsPerSheet or RowsPerFile");
  Deflate(data, false);
}

void ZipWriter::EndEntry() {
  if (!inEntry_) return;
  // Finishing with no input writes the last deflate block, so a part without a Write still holds a
  // valid empty stream.
  Deflate({}, true);
  Entry& e = entries_.back();
  e.compressed += out_.size();
  Emit(out_);
  out_.clear();
  inEntry_ = false;
  std::string d;
  PutLE32(d, kDataDescriptor);
  PutLE32(d, e.crc);
  PutLE32(d, static_cast<std::uint32_t>(e.compressed));
  PutLE32(d, static_cast<std::uint32_t>(e.size));
  Emit(d);
}

void ZipWriter::Finish() {
  EndEntry();
  // Taken after EndEntry, whose descriptor still moves the position where the directory begins.
  const std::uint64_t start = written_;
  if (start > kMax32) throw Exception("The workbook is larger than 4 GiB: split it with RowsPerFile");
  std::string c;
  for (const Entry& e : entries_) {
    PutLE32(c, kCentralHeader);
    PutLE16(c, kVersionNeeded);  // made by: MS-DOS, 2.0
    PutLE16(c, kVersionNeeded);
    PutLE16(c, kFlags);
    PutLE16(c, kDeflated);
    PutLE16(c, kDosTime);
    PutLE16(c, kDosDate);
    PutLE32(c, e.crc);
    PutLE32(c, static_cast<std::uint32_t>(e.compressed));
    PutLE32(c, static_cast<std::uint32_t>(e.size));
    PutLE16(c, static_cast<std::uint16_t>(e.name.size()));
    PutLE16(c, 0);  // extra field
    PutLE16(c, 0);  // comment
    PutLE16(c, 0);  // disk
    PutLE16(c, 0);  // internal attributes
    PutLE32(c, 0);  // external attributes
    PutLE32(c, static_cast<std::uint32_t>(e.offset));
    c += e.name;
  }
  // Read before the end record goes into the same string, as the directory size must not include
  // it.
  const std::size_t directorySize = c.size();
  PutLE32(c, kEndOfCentralDirectory);
  PutLE16(c, 0);
  PutLE16(c, 0);
  PutLE16(c, static_cast<std::uint16_t>(entries_.size()));
  PutLE16(c, static_cast<std::uint16_t>(entries_.size()));
  PutLE32(c, static_cast<std::uint32_t>(directorySize));
  PutLE32(c, static_cast<std::uint32_t>(start));
  PutLE16(c, 0);
  Emit(c);
  entries_.clear();
}

}  // namespace kvt::xlsx
