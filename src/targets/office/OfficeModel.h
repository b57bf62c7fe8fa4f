// A small automation object model of the office suite: the objects and calls
// the workbook and word-processor targets make (application, workbooks,
// sheets, ranges with their fonts, interiors and borders, pictures; documents,
// text ranges, tables, cells, inline pictures), in the shape of the classic
// spreadsheet and word-processor automation models. The implementation over
// the suite's own interface lives in uno/; nothing here depends on it.
//
// Colours are 0x00BBGGRR values (TColor layout); lengths are points unless
// a call says otherwise; sheet rows and columns count from 1.
#pragma once

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "korvanta/Graphics.h"
#include "korvanta/KVT2OLE.h"
#include "korvanta/SysUtils.h"

namespace kvt::office {

// A failed call: the text names the call and carries the office's message.
class OfficeError : public Exception {
 public:
  using Exception::Exception;
};

// ================================================================= sheets

// Horizontal alignment codes of a range.
constexpr int xlLeft = -4131;
constexpr int xlRight = -4152;
constexpr int xlCenter = -4108;
// Border items of a range and the one line style used.
constexpr int xlEdgeLeft = 7;
constexpr int xlEdgeTop = 8;
constexpr int xlEdgeBottom = 9;
constexpr int xlEdgeRight = 10;
constexpr int xlContinuous = 1;
// Page orientation.
constexpr int xlPortrait = 1;
constexpr int xlLandscape = 2;

// What a range covers on its sheet: cells, whole columns or whole rows.
struct RangeRef {
  enum Kind { Cells, Columns, Rows } kind = Cells;
  int row1 = 1, col1 = 1, row2 = 1, col2 = 1;
};

// The settable properties of a range.
enum class Prop {
  InteriorColor,
  FontName,
  FontSize,
  FontColor,
  FontBold,
  FontItalic,
  FontUnderline,
  NumberFormat,
  ColumnWidth,  // in characters of the standard font
  RowHeight,
  HorizontalAlignment,
  BorderLeft,
  BorderTop,
  BorderBottom,
  BorderRight,
  Hidden,
};
using PropValue = std::variant<bool, double, std::string>;

enum class Margin { Left, Right, Top, Bottom };

class Worksheet;

// A range handle: cheap to copy; every call goes to its sheet.
class Range {
 public:
  Range(Worksheet& sheet, RangeRef ref) : sheet_(&sheet), ref_(ref) {}

  class FontRef {
   public:
    explicit FontRef(const Range& r) : r_(r) {}
    std::string Name() const;
    double Size() const;
    TColor Color() const;
    void SetName(const std::string& v) const;
    void SetSize(double v) const;
    void SetColor(TColor v) const;
    void SetBold(bool v) const;
    void SetItalic(bool v) const;
    void SetUnderline(bool v) const;

   private:
    const Range& r_;
  };
  class InteriorRef {
   public:
    explicit InteriorRef(const Range& r) : r_(r) {}
    // A cell without fill answers white, as the automation model does.
    TColor Color() const;
    void SetColor(TColor v) const;

   private:
    const Range& r_;
  };
  class BorderRef {
   public:
    BorderRef(const Range& r, int item) : r_(r), item_(item) {}
    void SetLineStyle(int style) const;

   private:
    const Range& r_;
    int item_;
  };

  FontRef Font() const { return FontRef(*this); }
  InteriorRef Interior() const { return InteriorRef(*this); }
  BorderRef Borders(int item) const { return BorderRef(*this, item); }
  void SetNumberFormat(const std::string& format) const;
  void SetColumnWidth(double characters) const;
  void SetRowHeight(double points) const;
  void SetHorizontalAlignment(int code) const;
  void SetHidden(bool hidden) const;
  // Values as typed: a text is a number, a date or a time where the cell's
  // number format is not text and the text reads as one, else text (never a
  // formula). A one-row range takes one text per cell.
  void SetValue(const std::string& text) const;
  void SetValue(const std::vector<std::string>& row) const;
  void Select() const;

  Worksheet& Sheet() const { return *sheet_; }
  const RangeRef& Ref() const { return ref_; }

 private:
  void Set(Prop p, PropValue v) const;
  PropValue Get(Prop p) const;

  Worksheet* sheet_;
  RangeRef ref_;
};

class Worksheet {
 public:
  virtual ~Worksheet() = default;
  virtual std::string Name() = 0;
  virtual void SetName(const std::string& name) = 0;
  virtual void Activate() = 0;
  // Rows of the used range.
  virtual int UsedRangeRowCount() = 0;
  // PageSetup.
  virtual void SetPageMargin(Margin margin, double points) = 0;
  virtual void SetPageOrientation(int orientation) = 0;
  // Columns.AutoFit over the whole sheet.
  virtual void AutoFitColumns() = 0;
  // Pictures.Insert: the picture in File at its natural size, its top left
  // corner on the selected cell. The file is read at once.
  virtual void InsertPicture(const std::string& fileName) = 0;

  Range Columns(int col) { return Range(*this, {RangeRef::Columns, 1, col, 1, col}); }
  Range Rows(int row) { return Range(*this, {RangeRef::Rows, row, 1, row, 1}); }
  Range Cells(int row, int col) { return Range(*this, {RangeRef::Cells, row, col, row, col}); }
  // Range("A5", "AB5").
  Range CellRange(const std::string& cell1, const std::string& cell2);

  // What Range calls.
  virtual void SetProperty(const RangeRef& ref, Prop p, const PropValue& v) = 0;
  virtual PropValue GetProperty(const RangeRef& ref, Prop p) = 0;
  virtual void SetValues(const RangeRef& ref, const std::vector<std::string>& texts) = 0;
  virtual void Select(const RangeRef& ref) = 0;
};

class Workbook {
 public:
  virtual ~Workbook() = default;
  virtual int SheetCount() = 0;
  virtual Worksheet& Sheet(int index) = 0;  // from 1
  // Sheets.Add: a new sheet before the active one, which it becomes.
  virtual Worksheet& AddSheet() = 0;
  virtual Worksheet& ActiveSheet() = 0;
  // SaveAs(FileName[, FileFormat]); FileFormat 0 saves by the extension.
  // The file is written into Into, a temporary file the caller puts in
  // FileName's place once it is whole.
  virtual void SaveAs(const std::string& fileName, int fileFormat, const std::string& into) = 0;
  virtual void Close() = 0;
};

// ========================================================= word processor

// Paragraph alignment codes.
constexpr int wdAlignParagraphLeft = 0;
constexpr int wdAlignParagraphCenter = 1;
constexpr int wdAlignParagraphRight = 2;
// Table border kinds and line styles.
constexpr int wdBorderTop = -1;
constexpr int wdBorderLeft = -2;
constexpr int wdBorderBottom = -3;
constexpr int wdBorderRight = -4;
constexpr int wdBorderHorizontal = -5;
constexpr int wdBorderVertical = -6;
constexpr int wdLineStyleNone = 0;
constexpr int wdLineStyleSingle = 1;

// A range of a table cell's text.
class CellRange {
 public:
  virtual ~CellRange() = default;
  virtual void SetBold(bool v) = 0;
  virtual void SetItalic(bool v) = 0;
  virtual void SetUnderline(bool v) = 0;
  virtual void SetFontColorIndex(int index) = 0;
  virtual std::string FontName() = 0;
  virtual void SetFontName(const std::string& name) = 0;
  virtual void SetHighlightColorIndex(int index) = 0;
  virtual int ParagraphAlignment() = 0;
  virtual void SetParagraphAlignment(int code) = 0;
  virtual void InsertAfter(const std::string& text) = 0;
};

class Table {
 public:
  virtual ~Table() = default;
  virtual int ColumnCount() = 0;
  virtual void SetBorderLineStyle(int kind, int style) = 0;
  // The width of the whole table, and setting it (its columns share it).
  virtual double Width() = 0;
  virtual void SetWidth(double points) = 0;
  // Columns.Item(Index).SetWidth(Points, adjust none): the other columns keep
  // their widths, the table grows or shrinks.
  virtual void SetColumnWidth(int index, double points) = 0;  // from 1
  virtual void AddRow() = 0;
  virtual std::unique_ptr<CellRange> Cell(int row, int col) = 0;  // from 1
  // InlineShapes.AddPicture into a cell: the picture in File, embedded.
  virtual void AddPicture(int row, int col, const std::string& fileName) = 0;
  virtual void AutoFitColumns() = 0;
};

class Document {
 public:
  virtual ~Document() = default;
  virtual void SetPageMargin(Margin margin, double points) = 0;
  // A paragraph at the end of the document: the text of the last paragraph
  // grows by Text, then a paragraph mark follows. Alignment applies to the
  // paragraph that received the text.
  virtual void AppendParagraph(const std::string& text, int alignment) = 0;
  // Tables.Add at the end of the document (before its last paragraph mark).
  virtual Table& AddTable(int rows, int cols) = 0;
  // The format by FileName's extension, written into Into (as Workbook's).
  virtual void SaveAs(const std::string& fileName, const std::string& into) = 0;
  virtual void Close() = 0;
};

// ============================================================ application

// One office instance: started here (told to quit when done) or attached.
class Application {
 public:
  virtual ~Application() = default;
  virtual bool StartedHere() const = 0;

  virtual Workbook& OpenWorkbook(const std::string& fileName) = 0;
  // A new workbook, based on Template when it is not empty.
  virtual Workbook& AddWorkbook(const std::string& templateFile) = 0;
  virtual void SetDisplayAlerts(bool v) = 0;

  virtual void SetScreenUpdating(bool v) = 0;
  // Options.CheckSpellingAsYouType / CheckGrammarAsYouType for the documents
  // this application opens.
  virtual void SetCheckSpellingAsYouType(bool v) = 0;
  virtual void SetCheckGrammarAsYouType(bool v) = 0;
  virtual Document& OpenDocument(const std::string& fileName) = 0;
  virtual Document& AddDocument() = 0;
  virtual Document& ActiveDocument() = 0;
  virtual double PicasToPoints(double picas) const { return picas * 12.0; }

  // Closes what this application object still holds without saving; an
  // office started here is then told to quit and its process group ended.
  virtual void Quit() = 0;
};

// Attaches to the office on the settings' pipe (with UseCurrent) or starts a
// private one. Raises OfficeError, with the office's message, when neither works.
std::unique_ptr<Application> CreateApplication(bool useCurrent, const TKVTOfficeSettings& settings);
// Whether an office accepts connections on the settings' pipe.
bool OfficeAccepts(const TKVTOfficeSettings& settings);
// Tells the office on the settings' pipe to quit; for the one who started it.
void TellOfficeToQuit(const TKVTOfficeSettings& settings);
// The process group of the office this process started last (0: none yet).
int LastStartedProcessGroup();

// Column number of letters ("AB" = 28) and cell references ("AB5").
int ColumnNumber(std::string_view letters);
bool ParseCellRef(std::string_view ref, int& row, int& col);

// The export filter for a file: Calc's by the extension (.xls, .xlsx, .ods)
// or by a file format code of the automation model; Writer's by the extension
// (.doc, .docx, .odt, .rtf). An empty result with Problem set otherwise.
std::string WorkbookFilter(const std::string& fileName, int fileFormat, std::string& problem);
std::string DocumentFilter(const std::string& fileName, std::string& problem);

}  // namespace kvt::office
