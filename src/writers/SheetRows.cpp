/*
 * Finds how many records fit under a worksheet's row limit and turns an excess into an error.
 * CheckPartRows compares the layout's rows with the limit and hands over to RaiseRowLimit, which
 * asks RecordsThatFit for the count to suggest. CutLabel stands apart: it returns a view into the
 * caller's text, which must outlive the result.
 */
#include "SheetRows.h"

#include <algorithm>

#include "korvanta/CodePages.h"
#include "korvanta/ExCnst.h"

namespace kvt::sheet {

int RecordsThatFit(const TKorvantaToCellFile& writer, int maxRows) {
  // The number of rows grows with the number of records: search the largest
  // count that still fits.
  const TLayoutGeometry& geometry = writer.Geometry();
  int lo = 0, hi = maxRows;
  if (geometry.RowsFor(1) > maxRows) return 0;
  while (lo < hi) {
    int mid = lo + (hi - lo + 1) / 2;
    if (geometry.RowsFor(mid) <= maxRows)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

void CheckPartRows(const TKorvantaToCellFile& writer, int maxRows, std::string_view formatName) {
  if (writer.Geometry().Rows() > maxRows) RaiseRowLimit(writer, maxRows, formatName);
}

void RaiseRowLimit(const TKorvantaToCellFile& writer, int maxRows, std::string_view formatName) {
  const std::string limit = IntToStr(maxRows);
  const int fit = RecordsThatFit(writer, maxRows);
  // Zero means that not even one record fits, so there is no count to suggest.
  if (fit <= 0) throw Exception(Format(SRowLimitNoRecords, {formatName, limit}));
  throw Exception(Format(SRowLimit, {formatName, limit, IntToStr(fit)}));
}

std::string_view CutLabel(std::string_view text, std::size_t maxChars) {
  if (AnsiCodePage() != CP_UTF8) return text.substr(0, std::min(text.size(), maxChars));
  std::size_t pos = 0, chars = 0;
  while (pos < text.size() && chars < maxChars) {
    auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // A character whose lead byte promises more bytes than the text still holds is left out whole.
    if (pos + len > maxChars || pos + len > text.size()) break;
    pos += len;
    ++chars;
  }
  return text.substr(0, pos);
}

}  // namespace kvt::sheet
