/*
 * Builds a ZIP archive as one forward run of bytes into a sink callback. BeginEntry writes a local
 * header and readies the shared deflate stream, Write feeds it, EndEntry flushes it and adds the
 * descriptor, and Finish closes an open entry and writes the directory from the recorded entries.
 * Offsets come from the running count written_, so output has to pass through Emit. Write needs an
 * open entry, because it works on the last element of entries_.
 */
#include "KVT2XLSXZip.h"

#include <zlib.h>

#include "korvanta/Encoding.h"
#include "korvanta/SysUtils.h"

namespace kvt::xlsx {

namespace {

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
constexpr std::uint16_t kDosDate = (1 << 5) | 1;
// The largest value a 32-bit size or offset field can hold. The counters have 64 bits, so passing
// it shows as a larger number instead of wrapping to a small one.
constexpr std::uint64_t kMax32 = 0xFFFFFFFFu;
constexpr std::size_t kChunk = 64 * 1024;

}  // namespace

struct ZipWriter::Stream {
  z_stream z{};
  bool open = false;
};

ZipWriter::ZipWriter(Sink sink, int level)
    : sink_(std::move(sink)), level_(level), z_(std::make_unique<Stream>()) {
  out_.reserve(kChunk);
}

ZipWriter::~ZipWriter() {
  // deflateEnd is due only once deflateInit2 has succeeded, which open records. The archive itself
  // is not completed here; that takes Finish.
  if (z_->open) deflateEnd(&z_->z);
}

void ZipWriter::Emit(std::string_view bytes) {
  sink_(bytes);
  written_ += bytes.size();
}

void ZipWriter::BeginEntry(const std::string& name) {
  if (inEntry_) EndEntry();
  if (written_ > kMax32) throw Exception("The workbook is larger than 4 GiB: split it with RowsPerFile");
  Entry e;
  e.name = name;
  // Taken before the header goes out, as the directory must point at its first byte: 0 for the
  // first entry.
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

  if (!z_->open) {
    // Raw deflate: the ZIP entry carries no zlib header.
    if (deflateInit2(&z_->z, level_, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw Exception("Cannot start the compression of the workbook");
    z_->open = true;
  } else {
    // The stream is allocated once; later entries reset it, which keeps its memory and level.
    deflateReset(&z_->z);
  }
  inEntry_ = true;
}

void ZipWriter::Deflate(std::string_view data, bool finish) {
  z_stream& z = z_->z;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  Entry& e = entries_.back();
  for (;;) {
    // Output gathers in out_ across calls and leaves in full chunks. With 60000 bytes held,
    // deflate gets room for 5536; if it leaves 1536 unused, out_ shrinks to 64000.
    if (out_.size() == kChunk) {
      e.compressed += out_.size();
      Emit(out_);
      out_.clear();
    }
    const std::size_t used = out_.size();
    out_.resize(kChunk);
    z.next_out = reinterpret_cast<Bytef*>(out_.data() + used);
    z.avail_out = static_cast<uInt>(kChunk - used);
    const int rc = deflate(&z, finish ? Z_FINISH : Z_NO_FLUSH);
    out_.resize(kChunk - z.avail_out);
    if (rc == Z_STREAM_ERROR) throw Exception("The compression of the workbook failed");
    // A full output buffer may mean that zlib still holds data, so another round follows even when
    // the input is used up.
    if (finish ? rc == Z_STREAM_END : (z.avail_in == 0 && z.avail_out > 0)) break;
  }
}

void ZipWriter::Write(std::string_view data) {
  if (data.empty()) return;
  Entry& e = entries_.back();
  e.crc = static_cast<std::uint32_t>(
      crc32(e.crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  e.size += data.size();
  if (e.size > kMax32)
    throw Exception("The part " + e.name +
                    " of the workbook is larger than 4 GiB: lower RowsPerSheet or RowsPerFile");
  Deflate(data, false);
}

void ZipWriter::EndEntry() {
  if (!inEntry_) return;
  Deflate({}, true);
  Entry& e = entries_.back();
  // Up to one chunk is still in out_; it must be counted and sent before the descriptor, which
  // states the compressed size.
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
  // Measured before the end record joins the same string: one entry with a 10-byte name gives 46 +
  // 10 = 56.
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
