// The cell-file driver: the base of every writer that produces its output
// cell by cell into a stream. It owns the whole walk over the data (files and
// numbered parts, dimensions, column widths, header lines, titles, records in
// one of three layouts, footer lines) and resolves every cell's text, type,
// colour, font and alignment; a writer only overrides the hooks it needs.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "korvanta/CodePages.h"
#include "korvanta/ExportDS.h"
#include "korvanta/OutputFile.h"

namespace kvt {

class TKorvantaToCellFile : public TKorvantaBaseComponent {
  KVT_CLASS_INFO
 public:
  explicit TKorvantaToCellFile(TComponent* owner);
  ~TKorvantaToCellFile() override;

  void DoExport() override;
  // Exports into Stream (the caller's; neither created nor freed, no file
  // splitting) with the whole run cycle around it. Never throws: the outcome
  // is in ExportResult. With nullptr the file named FileName is written.
  void ExportToStream(TStream* stream);

  // Hooks, in slot order. Overrides normally call the base first.
  virtual bool CanMergeData() { return false; }
  // Formats that go back to rewrite what they wrote (a record count in the
  // header) refuse an output that cannot seek, before writing.
  virtual bool NeedsSeekableOutput() const { return false; }
  virtual bool CanAddTitle() { return true; }
  // Writers of what a person reads (worksheets, pages, documents) show a
  // picture or blob as a grid shows it, "(GRAPHIC)" or "(BLOB)": its bytes
  // in a text cell read as garbage. Those that carry bytes keep them.
  virtual bool ShowsBinaryAsGridText() const { return false; }
  void GetFieldText(TField* field, std::string& text) override;
  virtual void CreateFileStream(const std::string& fileName);
  virtual void WriteHeader();
  virtual void WriteFooter();
  virtual void WriteString(std::string_view text);
  virtual void WriteFileBegin();
  virtual void WriteFileEnd() {}
  virtual void WriteDimensions(int rowCount, int colCount);
  virtual void WriteColumnWidth(int index, int width);
  virtual void WriteDataBegin() { inData_ = true; }
  virtual void WriteDataEnd() { inData_ = false; }
  virtual void WriteRowBegin(bool isCaptionRow);
  virtual void WriteRowEnd(bool isCaptionRow);
  // Font may be nullptr (cells of the blank row after the titles).
  virtual void WriteCell(TField* field, TCellType cellType, int aRow, int aCol,
                         const std::string& text, TAlignment alignment, const TFont* font,
                         TColor color);
  virtual void OpenFilePart(const std::string& fileName, int number);
  virtual void CloseFilePart();

  // The name of part Number of FileName: the name itself for part 0, else the
  // number with at least three digits before the extension (list001.txt).
  static std::string PartFileName(const std::string& fileName, int number);

  // Run state writers may read.
  int RecordCount() const { return recordCount_; }
  int TitleRows() const { return geometry_.TitleRows(); }
  int CurrentRow() const { return currentRow_; }
  bool InData() const { return inData_; }
  TStream* OutputStream() const { return outputStream_; }
  // The run writes files of its own (Execute), not the caller's stream
  // (ExportToStream): it creates and frees each part's file.
  bool OwnsStream() const { return ownsStream_; }
  // Only a run that writes its own files splits them into parts.
  bool SplitsFiles() const { return ownsStream_ && RowsPerFile() > 0; }
  int RowsSinceFlush() const { return rowsSinceFlush_; }
  // The name of the file part being written (after OnGetFileName).
  const std::string& CurrentFileName() const { return currentFileName_; }
  int PartNumber() const { return partNumber_; }
  // Where the current file part puts its cells: built when the part opens.
  const TLayoutGeometry& Geometry() const { return geometry_; }
  int RowsDone() const { return rowsDone_; }
  // The record whose cell is being written, counted from 1 as the source
  // counts it; 0 while no record cell is written (header, titles, footer).
  int CellRecord() const { return cellRecord_; }
  // Counts one more value of the current cell that Kind's limit (characters,
  // columns) changed or dropped; its column and record name the place.
  void NoteLoss(TKVTWarningKind kind, int limit, std::int64_t count = 1);
  // The name a report gives a column: its field's name, or its caption.
  static std::string ColumnName(const TKVTColumn* column);

  // The files of a run (each part and every file beside it: pictures, memo
  // files, style sheets) are written as temporary files and put in place
  // together when the run ends, also after a cancel; a run that fails leaves
  // every target as it was. A file made here belongs to the run.
  TOutputFileStream* CreateOutputFile(const std::string& fileName, bool append = false);
  // Writes File out and closes it; raises EFileError when its data could not
  // all be written.
  void CloseOutputFile(TStream* file);
  // The run leaves no file named FileName after all: what it wrote there
  // goes, and so does the file an earlier run left there once this run
  // completes (a memo file the table no longer needs, a work file).
  void DropOutputFile(const std::string& fileName);
  // The run leaves a file in the place of FileName (made or dropped).
  bool IsRunOutput(const std::string& fileName) const;

 private:
  void RunDriver(TStream* stream);
  // The cell of Column, the Index-th visible one, of the current record.
  void ResolveRecordCell(TKVTColumn* column, int index);
  void CheckRecordTexts(int record);
  void FireCellParams();
  void WriteTitleRow();
  void WriteTextCell(TCellPos at, const std::string& text, TColor color, TAlignment alignment,
                     std::optional<int> styleRow);
  void WriteBlankRow();
  void WriteRecord();
  int RecordsInPart() const;
  void ReleaseStream();
  void SettleCellFont();
  // The first cell after which the run's code-page counter has counted
  // replacements is their place.
  void NoteReplacementPlace() {
    if (!replacementPlaced_ && replacementCounter_ && replacementCounter_->Count() != 0)
      PlaceFirstReplacement();
  }
  void PlaceFirstReplacement();
  // Names numbered parts a longer split of an earlier run left after this one's.
  void NoteOldParts();
  [[noreturn]] void RaiseRejectedValue(const TKVTColumn* column, const std::string& reason);
  void CommitOutputFiles();
  void DiscardOutputFiles();
  void RefuseSourceFile(const std::string& fileName);
  [[noreturn]] void RefuseUnseekable(const std::string& output);

  // The current cell, passed by reference to OnGetCellParams.
  TField* cellField_ = nullptr;
  std::string cellText_;
  TCellType cellType_ = ctString;
  TColor cellColor_ = clWhite;
  TFont cellFont_;
  TAlignment cellAlignment_ = taLeftJustify;
  // Where the current cell is: its column (nullptr outside record and title
  // cells) and record (0 outside records).
  const TKVTColumn* cellColumn_ = nullptr;
  int cellRecord_ = 0;
  TDataSet* sourceDataSet_ = nullptr;  // the run's, for its record numbers
  bool replacementPlaced_ = false;
  const TReplacementCounter* replacementCounter_ = nullptr;
  std::vector<TField*> recordFields_;  // the current record's, by visible column
  // The font of the current cell: cellFont_, or, for a record cell that no
  // OnGetCellParams handler can change, the column's own font (no copy per cell).
  const TFont* cellFontRef_ = &cellFont_;

  int recordCount_ = 0;
  TLayoutGeometry geometry_;
  int currentRow_ = 0;
  bool inData_ = false;
  // The stream being written: the caller's, or the file of the current part.
  TStream* outputStream_ = nullptr;
  // The files of the run, to be put in place when it ends well; a dropped
  // one (nullptr) only removes what an earlier run left.
  struct TRunOutput {
    std::string target;
    std::unique_ptr<TOutputFileStream> file;
  };
  std::vector<TRunOutput> outputs_;
  std::set<std::string> outputNames_;  // the targets of outputs_
  bool ownsStream_ = false;
  int rowsSinceFlush_ = 0;
  std::string currentFileName_;
  int partNumber_ = 0;
  int rowsDone_ = 0;
  bool closing_ = false;  // the footer is being written: a failure must not repeat it
};

}  // namespace kvt
