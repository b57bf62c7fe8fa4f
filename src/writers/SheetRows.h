// Helpers shared by the worksheet writers (XLS, WK1, WQ1): the row limit of a
// file and the cutting of label texts to what one length byte can count.
//
// Row numbers are 16-bit in these formats, and readers stop earlier still.
// Rather than let a large export wrap its row numbers and overwrite its own
// first rows (or be cut short by the reader), a run that needs more rows
// in one file than the format holds stops with an error that points the user
// to RowsPerFile: before the file is opened when the record count is known,
// and at the first cell past the limit when it is not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "korvanta/KVT2Cell.h"

namespace kvt::sheet {

// The largest number of records per file that fits into MaxRows rows; 0 when
// the header, titles and footer alone need more.
int RecordsThatFit(const TKorvantaToCellFile& writer, int maxRows);

// Raises the row-limit error when the file part about to be opened needs more
// than MaxRows rows.
void CheckPartRows(const TKorvantaToCellFile& writer, int maxRows, std::string_view formatName);

// The row-limit error (an Exception whose text names RowsPerFile).
[[noreturn]] void RaiseRowLimit(const TKorvantaToCellFile& writer, int maxRows,
                                std::string_view formatName);

// The first MaxChars characters of Text, and never more than MaxChars bytes:
// under the UTF-8 code page a character may take several bytes, and a cut
// never splits one.
std::string_view CutLabel(std::string_view text, std::size_t maxChars);

}  // namespace kvt::sheet
