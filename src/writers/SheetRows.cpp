#include "SheetRows.h"

#include <algorithm>

#include "korvanta/CodePages.h"
#include "korvanta/ExCnst.h"

namespace kvt::sheet {

std::int64_t RowsForRecords(const TKorvantaToCellFile& writer, std::int64_t records) {
  const std::int64_t h = writer.Header()->Count();
  const std::int64_t f = writer.Footer()->Count();
  const std::int64_t v = writer.VisibleColumnCount();
  const std::int64_t t =
      writer.AddTitle() ? (writer.Options().contains(soBlankRowAfterCaptions) ? 2 : 1) : 0;
  // Footer lines follow the last record row the driver counted, in every layout.
  const std::int64_t footerEnd = f > 0 ? h + t + records + f : 0;
  switch (writer.Layout()) {
    case elReversedColumnar:
      // Records run across; the rows are the columns of the source.
      return std::max({h, t + records > 0 ? v : 0, footerEnd});
    case elTabularForm:
      // One row per column and record.
      return std::max({h, records > 0 ? v * (h + t + records) : 0, footerEnd});
    case elColumnar:
    default:
      return h + t + records + f;
  }
}

int RecordsThatFit(const TKorvantaToCellFile& writer, int maxRows) {
  // The number of rows grows with the number of records: search the largest
  // count that still fits.
  int lo = 0, hi = maxRows;
  if (RowsForRecords(writer, 1) > maxRows) return 0;
  while (lo < hi) {
    int mid = lo + (hi - lo + 1) / 2;
    if (RowsForRecords(writer, mid) <= maxRows)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

void CheckPartRows(const TKorvantaToCellFile& writer, int maxRows, std::string_view formatName) {
  std::int64_t records = std::max(writer.RecordCount() - writer.RowsDone(), 0);
  // Only a run that writes its own files splits them (an export into a
  // caller's stream keeps every record in one sheet).
  if (writer.OwnsStream() && writer.RowsPerFile() > 0)
    records = std::min<std::int64_t>(records, writer.RowsPerFile());
  if (RowsForRecords(writer, records) > maxRows) RaiseRowLimit(writer, maxRows, formatName);
}

void RaiseRowLimit(const TKorvantaToCellFile& writer, int maxRows, std::string_view formatName) {
  const std::string limit = IntToStr(maxRows);
  const int fit = RecordsThatFit(writer, maxRows);
  if (fit <= 0) throw Exception(Format(SRowLimitNoRecords, {formatName, limit}));
  throw Exception(Format(SRowLimit, {formatName, limit, IntToStr(fit)}));
}

std::string_view CutLabel(std::string_view text, std::size_t maxChars) {
  if (AnsiCodePage() != CP_UTF8) return text.substr(0, std::min(text.size(), maxChars));
  std::size_t pos = 0, chars = 0;
  while (pos < text.size() && chars < maxChars) {
    auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (pos + len > maxChars || pos + len > text.size()) break;
    pos += len;
    ++chars;
  }
  return text.substr(0, pos);
}

}  // namespace kvt::sheet
