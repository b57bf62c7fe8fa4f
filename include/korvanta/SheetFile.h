// What the worksheet writers (XLS, WK1, WQ1) share: files of records (a
// 16-bit id, a 16-bit body length, the body; little-endian), the life of a
// file part between its beginning and end records, and the row limit of a
// file.
//
// Row numbers are 16-bit in these formats, and readers stop earlier still.
// Rather than let a large export wrap its row numbers and overwrite its own
// first rows (or be cut short by the reader), a run that needs more rows in
// one file than the format holds stops with an error that points the user to
// RowsPerFile: before the file is opened when the record count is known, and
// at the first cell past the limit when it is not. The file is then ended
// with what fits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "korvanta/KVT2Cell.h"

namespace kvt {

// It publishes nothing and has no class information of its own: the writers
// name the cell-file driver as their parent class.
class TKorvantaToSheetFile : public TKorvantaToCellFile {
 public:
  bool ShowsBinaryAsGridText() const override { return true; }
  // The last column a file holds (column numbers are 8-bit).
  static constexpr int kMaxColumn = 255;

  void BeforeExecute() override;
  // Refuses a part that needs more rows than a file holds, before it opens.
  void OpenFilePart(const std::string& fileName, int number) override;
  void WriteFileBegin() override;

  // Appends one record (id, length, body) to Out.
  static void PutRecord(std::string& out, std::uint16_t id, std::string_view body);
  // The first MaxChars characters of Text, and never more than MaxChars bytes:
  // under the UTF-8 code page a character may take several bytes, and a cut
  // never splits one.
  static std::string_view CutLabel(std::string_view text, std::size_t maxChars);

 protected:
  // FormatName names the format in messages ("XLS"); MaxRows is the number
  // of rows one file holds.
  TKorvantaToSheetFile(TComponent* owner, const char* formatName, int maxRows);

  void WriteRecord(std::uint16_t id, std::string_view body);
  // For WriteFileEnd: true when the part is open and is to be ended now (a
  // part whose beginning was refused is not ended either).
  bool EndPart();
  // For WriteCell: whether the cell at (ARow, ACol) is written: the part is
  // open and the cell lies within the columns and rows a file holds. The
  // first row past the limit raises the row-limit error, and the rest of the
  // part is dropped.
  bool TakesCell(int aRow, int aCol);

  std::string body_;  // reused for every record

 private:
  [[noreturn]] void RaiseRowLimit() const;

  const char* formatName_;
  int maxRows_;
  std::string frame_;
  bool partOpen_ = false;     // between the file's beginning and its end
  bool rowLimitHit_ = false;  // the rest of the file is dropped
};

}  // namespace kvt
