#include "korvanta/SheetFile.h"

#include <algorithm>

#include "korvanta/CodePages.h"
#include "korvanta/Encoding.h"
#include "korvanta/ExCnst.h"
#include "korvanta/KVTUtils.h"

namespace kvt {


TKorvantaToSheetFile::TKorvantaToSheetFile(TComponent* owner, const char* formatName,
                                           int maxRows)
    : TKorvantaToCellFile(owner), formatName_(formatName), maxRows_(maxRows) {}

void TKorvantaToSheetFile::BeforeExecute() {
  TKorvantaToCellFile::BeforeExecute();
  partOpen_ = false;
  rowLimitHit_ = false;
}

void TKorvantaToSheetFile::OpenFilePart(const std::string& fileName, int number) {
  if (Geometry().Rows() > maxRows_) RaiseRowLimit();
  TKorvantaToCellFile::OpenFilePart(fileName, number);
  // Every part of a columnar export has the same columns: counted once.
  const int held = kMaxColumn + 1;
  if (number == 0 && Geometry().Layout() == elColumnar && VisibleColumnCount() > held)
    AddWarning(wkColumnsDropped, VisibleColumnCount() - held, ColumnName(VisibleColumn(held)), 0,
               held);
}

void TKorvantaToSheetFile::WriteFileBegin() {
  TKorvantaToCellFile::WriteFileBegin();
  partOpen_ = true;
  rowLimitHit_ = false;
}

bool TKorvantaToSheetFile::EndPart() {
  // True only for the first call after WriteFileBegin, so a caller can tell whether a part is
  // still to be finished.
  if (!partOpen_) return false;
  partOpen_ = false;
  return true;
}

bool TKorvantaToSheetFile::TakesCell(int aRow, int aCol) {
  if (!partOpen_ || rowLimitHit_) return false;
  if (aRow >= maxRows_) {
    // The file is closed with what fits; the run ends with the error.
    rowLimitHit_ = true;
    RaiseRowLimit();
  }
  if (aCol > kMaxColumn) {
    // Columnar parts count their columns past the last when they open; in
    // the reversed layout the columns are records, each counted as its
    // first cell is dropped.
    if (Geometry().Layout() == elReversedColumnar && aRow == 0 && CellRecord() > 0)
      NoteLoss(wkColumnsDropped, kMaxColumn + 1);
    return false;
  }
  return aCol >= 0 && aRow >= 0;
}

void TKorvantaToSheetFile::PutRecord(std::string& out, std::uint16_t id, std::string_view body) {
  PutLE16(out, id);
  PutLE16(out, static_cast<std::uint16_t>(body.size()));
  out.append(body);
}

void TKorvantaToSheetFile::WriteRecord(std::uint16_t id, std::string_view body) {
  frame_.clear();
  PutLE16(frame_, id);
  PutLE16(frame_, static_cast<std::uint16_t>(body.size()));
  WriteString(frame_);
  WriteString(body);
}

void TKorvantaToSheetFile::RaiseRowLimit() const {
  // The number of rows grows with the number of records: search the largest
  // count that still fits.
  const TLayoutGeometry& geometry = Geometry();
  int fit = 0;
  if (geometry.RowsFor(1) <= maxRows_) {
    int hi = maxRows_;
    while (fit < hi) {
      // Rounding up makes every pass shrink the range: with fit 3 and hi 4, mid is 4, while
      // rounding down would give 3 and never end.
      int mid = fit + (hi - fit + 1) / 2;
      if (geometry.RowsFor(mid) <= maxRows_)
        fit = mid;
      else
        hi = mid - 1;
    }
  }
  const std::string limit = IntToStr(maxRows_);
  if (fit <= 0) throw Exception(Format(SRowLimitNoRecords, {formatName_, limit}));
  throw Exception(Format(SRowLimit, {formatName_, limit, IntToStr(fit)}));
}

std::string_view TKorvantaToSheetFile::CutLabel(std::string_view text, std::size_t maxChars) {
  if (AnsiCodePage() != CP_UTF8) return text.substr(0, std::min(text.size(), maxChars));
  std::size_t pos = 0, chars = 0;
  while (pos < text.size() && chars < maxChars) {
    auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // maxChars bounds the bytes too: with 5, three two-byte characters are cut to two, since the
    // third would end at byte 6.
    if (pos + len > maxChars || pos + len > text.size()) break;
    pos += len;
    ++chars;
  }
  return text.substr(0, pos);
}

}  // namespace kvt
