// Documents and tables over Writer. The export fills a table row by row,
// appending a row before each record is written; those rows, their cell
// texts, their character and paragraph settings and their pictures are kept
// here and sent to the office in blocks: the rows in one call, the texts in
// one call, the settings in one call per run of alike cells down a column.
// Every added row copies the empty row below it, so until a block is sent its
// cells answer with the settings of a fresh cell, read once from the new table.
#include <com/sun/star/awt/FontSlant.hpp>
#include <com/sun/star/awt/FontUnderline.hpp>
#include <com/sun/star/awt/FontWeight.hpp>
#include <com/sun/star/awt/Size.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/document/XUndoManager.hpp>
#include <com/sun/star/document/XUndoManagerSupplier.hpp>
#include <com/sun/star/frame/DispatchHelper.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XDispatchProvider.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/graphic/GraphicProvider.hpp>
#include <com/sun/star/graphic/XGraphic.hpp>
#include <com/sun/star/io/SequenceInputStream.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/style/ParagraphAdjust.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/table/BorderLine2.hpp>
#include <com/sun/star/table/BorderLineStyle.hpp>
#include <com/sun/star/table/TableBorder2.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/text/ControlCharacter.hpp>
#include <com/sun/star/text/HoriOrientation.hpp>
#include <com/sun/star/text/TableColumnSeparator.hpp>
#include <com/sun/star/text/TextContentAnchorType.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/text/XTextTable.hpp>
#include <com/sun/star/view/XSelectionSupplier.hpp>

#include <map>
#include <optional>

#include "UnoSession.h"

namespace kvt::office::uno {

namespace {

using css::table::XCellRange;

// Rows kept before they go to the office in one block.
constexpr int kBlockRows = 256;

// The word processor's 16 colours by index (red, green, blue).
sal_Int32 IndexColor(int index) {
  // The order is the index order, shifted by one because indexes start at 1: index 2 reads
  // colors[1], 0x0000FF, and index 6 reads colors[5], 0xFF0000.
  static const sal_Int32 colors[] = {
      0x000000, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0xFFFF00, 0xFFFFFF,
      0x000080, 0x008080, 0x008000, 0x800080, 0x800000, 0x808000, 0x808080, 0xC0C0C0};
  // An index outside 1 to 16, such as 0, gives -1, which SetCellSettings takes as no colour to
  // set, so the cell keeps the one it has.
  return index >= 1 && index <= 16 ? colors[index - 1] : -1;
}

// Code 3 is justified text. A code without a case here falls back to left, so an unknown alignment
// does not fail.
css::style::ParagraphAdjust ToAdjust(int code) {
  switch (code) {
    case wdAlignParagraphCenter: return css::style::ParagraphAdjust_CENTER;
    case wdAlignParagraphRight: return css::style::ParagraphAdjust_RIGHT;
    case 3: return css::style::ParagraphAdjust_BLOCK;
    default: return css::style::ParagraphAdjust_LEFT;
  }
}

// The way back from ToAdjust. It takes a sal_Int32 because callers read the property into one, and
// the office's stretched alignment, which has no code of its own here, reads as justified (3).
int FromAdjust(sal_Int32 adjust) {
  switch (adjust) {
    case css::style::ParagraphAdjust_CENTER: return wdAlignParagraphCenter;
    case css::style::ParagraphAdjust_RIGHT: return wdAlignParagraphRight;
    case css::style::ParagraphAdjust_BLOCK: case css::style::ParagraphAdjust_STRETCH: return 3;
    default: return wdAlignParagraphLeft;
  }
}

// What the export did to one cell, in the order the office gets it: the text
// and the picture first, then the settings over the whole cell.
struct CellEdit {
  // Text to be added at the end of what the cell holds; empty means that no text is added.
  std::string text;
  std::string picture;  // the bytes of a picture for the cell
  // An empty optional means the export left the setting alone, which differs from false: bold set
  // to false sends a normal weight, bold not set sends nothing.
  std::optional<bool> bold, italic, underline;
  std::optional<int> colorIndex, highlightIndex, alignment;
  std::optional<std::string> fontName;

  // Leaves out text and picture on purpose. Flush uses this to join neighbouring cells of a column
  // into one call, and cells with different texts can still share their settings.
  bool SameSettings(const CellEdit& o) const {
    return bold == o.bold && italic == o.italic && underline == o.underline &&
           colorIndex == o.colorIndex && highlightIndex == o.highlightIndex &&
           alignment == o.alignment && fontName == o.fontName;
  }
  bool HasSettings() const {
    return bold || italic || underline || colorIndex || highlightIndex || alignment || fontName;
  }
};

// Declared ahead because the two classes need each other: a table keeps a reference to its
// document, and the document's inline FlushTables calls into the table.
class UnoDocument;

// Rows and columns are counted from 1 in this interface and from 0 in the office's calls. Rows
// below officeRows_ live in the office alone; from officeRows_ on, their edits wait in edits_
// until Flush.
class UnoTable final : public Table {
 public:
  UnoTable(UnoDocument& doc, Reference<css::text::XTextTable> table, int rows, int cols);

  int ColumnCount() override { return cols_; }
  void SetBorderLineStyle(int kind, int style) override;
  double Width() override;
  void SetWidth(double points) override;
  void SetColumnWidth(int index, double points) override;
  void AddRow() override;
  std::unique_ptr<CellRange> Cell(int row, int col) override;
  void AddPicture(int row, int col, const std::string& fileName) override;
  void AutoFitColumns() override;

  // Sends the kept rows; all of them with All, else all but the last added
  // (which the next record's cells still go to).
  void Flush(bool all);

  // The office's last row is kept unwritten until rows follow it, so that
  // every row added copies an untouched one, as a fresh table row is.
  bool Pending(int row) const { return row >= officeRows_; }
  // Makes an empty edit when the cell has none. Meant for pending rows, since Flush collects edits
  // from officeRows_ onwards.
  CellEdit& Edit(int row, int col);
  // A cell already in the office: its edit applied at once.
  void Apply(int row, int col, const CellEdit& edit);
  std::string FontName(int row, int col);
  int Alignment(int row, int col);

 private:
  void CheckCell(int row, int col) const;
  void LoadWidths();
  void ApplyWidths();
  void SetCellSettings(int col, int row1, int row2, const CellEdit& edit);
  void InsertPicture(int row, int col, const std::string& data);

  // The document owns its tables, so this reference holds as long as the table exists. It gives
  // access to the session, the document's services and the width of its text area.
  UnoDocument& doc_;
  Reference<css::text::XTextTable> table_;
  Reference<XCellRange> cells_;
  int cols_;
  // At most rows_. Flush raises it to rows_ once the office has inserted the missing rows, and it
  // does not go down, so a row that has stopped being pending does not become pending again.
  int officeRows_;  // rows the office has
  int rows_;        // rows including those kept here
  // Keyed by row, then column, so that Flush can drop a finished block as one range from the
  // front. A cell that was not touched has no entry.
  std::map<std::pair<int, int>, CellEdit> edits_;  // of kept rows
  std::string freshFont_;
  int freshAlignment_ = wdAlignParagraphLeft;
  // Empty until LoadWidths fills it, and emptied again by AutoFitColumns. While it is filled,
  // widths are read and changed here without asking the office.
  std::vector<double> widths_;  // column widths in 1/100 mm, when changed here
  bool widthsChanged_ = false;
};

// A short-lived handle on one cell that must not outlive its table. Handles on the same pending
// cell share one edit in the table; for a cell already in the office each handle gathers its own.
class UnoCellRange final : public CellRange {
 public:
  UnoCellRange(UnoTable& table, int row, int col) : t_(table), row_(row), col_(col) {}
  void SetBold(bool v) override { Edit().bold = v; }
  void SetItalic(bool v) override { Edit().italic = v; }
  void SetUnderline(bool v) override { Edit().underline = v; }
  void SetFontColorIndex(int index) override { Edit().colorIndex = index; }
  // The handle's own unsent setting comes first, so a name just set reads back before it has
  // reached the office. For a pending row edit_ is empty and the table looks in its kept edits.
  std::string FontName() override {
    return edit_.fontName ? *edit_.fontName : t_.FontName(row_, col_);
  }
  void SetFontName(const std::string& name) override { Edit().fontName = name; }
  void SetHighlightColorIndex(int index) override { Edit().highlightIndex = index; }
  int ParagraphAlignment() override {
    return edit_.alignment ? *edit_.alignment : t_.Alignment(row_, col_);
  }
  void SetParagraphAlignment(int code) override { Edit().alignment = code; }
  // For a cell already in the office this sends the text at once, together with the settings
  // gathered before it. Settings made later wait for the next InsertAfter or for the destructor.
  void InsertAfter(const std::string& text) override {
    Edit().text += text;
    Commit();
  }
  // Sends settings made after the last InsertAfter. An exception leaving a destructor would end
  // the program, so one raised here is swallowed.
  ~UnoCellRange() override {
    try {
      Commit();
    } catch (...) {
    }
  }

 private:
  // Settings of a kept row go straight into its edit; those of a cell the
  // office has already are gathered and sent with the text.
  CellEdit& Edit() { return t_.Pending(row_) ? t_.Edit(row_, col_) : edit_; }
  // Does nothing for a pending row, whose edit is already in the table and goes out with Flush,
  // nor when nothing was gathered.
  void Commit() {
    if (t_.Pending(row_) || (edit_.text.empty() && !edit_.HasSettings())) return;
    // The edit is taken out and reset before the call. If Apply throws, the destructor then finds
    // nothing left and does not insert the same text a second time.
    CellEdit e = std::move(edit_);
    edit_ = CellEdit();
    t_.Apply(row_, col_, e);
  }

  UnoTable& t_;
  int row_, col_;
  CellEdit edit_;
};

// Owns its tables and the order of work with them: kept rows are flushed before a paragraph or
// another table is added and before the document is stored. The session is held by reference and
// must outlive the document.
class UnoDocument final : public Document {
 public:
  UnoDocument(Session& session, Reference<css::lang::XComponent> doc, bool lock, bool spellCheck);
  void SetPageMargin(Margin margin, double points) override;
  void AppendParagraph(const std::string& text, int alignment) override;
  Table& AddTable(int rows, int cols) override;
  void SaveAs(const std::string& fileName, const std::string& into) override;
  void Close() override;
  void SetScreenUpdating(bool on);
  // Width of the text area of the first page, in 1/100 mm.
  sal_Int32 TextAreaWidth();

  Session& session_;
  Reference<css::lang::XComponent> doc_;
  Reference<css::text::XText> text_;

  // Goes over all tables, not just the newest. A table without kept rows, edits or changed widths
  // sends nothing, so calling this again costs little.
  void FlushTables() {
    for (auto& t : tables_) t->Flush(true);
  }

 private:
  // Held by pointer so that the references AddTable hands out, and those inside cell handles, stay
  // valid when the vector grows.
  std::vector<std::unique_ptr<UnoTable>> tables_;
  // True while this object holds its one lock on the controllers.
  bool locked_ = false;
};

// ------------------------------------------------------------- document

UnoDocument::UnoDocument(Session& session, Reference<css::lang::XComponent> doc, bool lock,
                         bool spellCheck)
    : session_(session), doc_(std::move(doc)) {
  // The query gives an empty reference for a spreadsheet or other kind of document. It is closed
  // before the throw, because no UnoDocument comes into being whose Close could do it later.
  Reference<css::text::XTextDocument> td(doc_, UNO_QUERY);
  if (!td.is()) {
    CloseDocument(doc_);
    throw OfficeError("The file is not a text document");
  }
  text_ = Try("Document.Content", [&] { return td->getText(); });
  // Nobody will undo the export: recording every step only costs time.
  try {
    // A document that cannot lock its undo list still exports properly, so a failure here is
    // ignored.
    Reference<css::document::XUndoManagerSupplier>(doc_, UNO_QUERY_THROW)->getUndoManager()->lock();
  } catch (const css::uno::Exception&) {
  }
  // Goes through SetScreenUpdating rather than locking directly, so that locked_ records the lock
  // and a later call can release it.
  if (lock) SetScreenUpdating(false);
  if (!spellCheck) {
    // Checking as you type is a setting of the document's view.
    try {
      Reference<css::frame::XModel> model(doc_, UNO_QUERY_THROW);
      PropSet(model->getCurrentController())->setPropertyValue("IsConstantSpellcheck", Any(false));
    } catch (const css::uno::Exception&) {
      // A view without the setting checks nothing while it is hidden anyway.
    }
  }
}

// The office counts controller locks, so a second lock would need a second unlock. The first test
// returns when the wanted state is already there: with locked_ false, on == true changes nothing.
// After Close the empty doc_ makes this a no-op.
void UnoDocument::SetScreenUpdating(bool on) {
  if (on == !locked_ || !doc_.is()) return;
  Try("ScreenUpdating", [&] {
    Reference<css::frame::XModel> model(doc_, UNO_QUERY_THROW);
    if (on) model->unlockControllers();
    else model->lockControllers();
  });
  // Set after the call has succeeded, so a failed attempt leaves the recorded state as it was.
  locked_ = !on;
}

namespace {

// Finds the page style through the text: a cursor at the very start names the style in use there,
// and that name is looked up in the PageStyles family. Office exceptions pass through, so callers
// run it inside Try.
Reference<css::beans::XPropertySet> FirstPageStyle(const Reference<css::lang::XComponent>& doc,
                                                  const Reference<css::text::XText>& text) {
  rtl::OUString styleName;
  PropSet(text->createTextCursorByRange(text->getStart()))->getPropertyValue("PageStyleName") >>= styleName;
  Reference<css::style::XStyleFamiliesSupplier> families(doc, UNO_QUERY_THROW);
  Reference<css::container::XNameAccess> pages(families->getStyleFamilies()->getByName("PageStyles"),
                                               UNO_QUERY_THROW);
  return Reference<css::beans::XPropertySet>(pages->getByName(styleName), UNO_QUERY_THROW);
}

}  // namespace

void UnoDocument::SetPageMargin(Margin margin, double points) {
  // Margin is the index into this array, so the order of the names has to follow the values of
  // that enumeration.
  static const char* names[] = {"LeftMargin", "RightMargin", "TopMargin", "BottomMargin"};
  const char* name = names[static_cast<int>(margin)];
  Try(std::string("PageSetup.") + name, [&] {
    // Changes the page style itself, so all pages using that style get the margin. For example, 72
    // points are sent as 2540.
    FirstPageStyle(doc_, text_)->setPropertyValue(rtl::OUString::createFromAscii(name), Any(PointsToHmm(points)));
  });
}

// A page 21000 wide with margins of 2000 on both sides gives 17000. The values are read afresh on
// each call, but a table that has loaded its widths keeps the ones worked out from the earlier
// margins.
sal_Int32 UnoDocument::TextAreaWidth() {
  Reference<css::beans::XPropertySet> style = FirstPageStyle(doc_, text_);
  sal_Int32 width = 0, left = 0, right = 0;
  style->getPropertyValue("Width") >>= width;
  style->getPropertyValue("LeftMargin") >>= left;
  style->getPropertyValue("RightMargin") >>= right;
  return width - left - right;
}

// The text goes into the document's last paragraph, and the break after it leaves a new last
// paragraph for whatever comes next.
void UnoDocument::AppendParagraph(const std::string& text, int alignment) {
  FlushTables();
  Try("Range.InsertAfter", [&] {
    Reference<css::text::XTextCursor> cursor = text_->createTextCursorByRange(text_->getEnd());
    text_->insertString(Reference<css::text::XTextRange>(cursor, UNO_QUERY_THROW), ToOU(text), false);
    // The alignment is set before the break is inserted, while the cursor still stands in the
    // paragraph just written.
    PropSet(cursor)->setPropertyValue("ParaAdjust", Any(static_cast<sal_Int16>(ToAdjust(alignment))));
    text_->insertControlCharacter(text_->getEnd(), css::text::ControlCharacter::PARAGRAPH_BREAK, false);
  });
}

Table& UnoDocument::AddTable(int rows, int cols) {
  FlushTables();
  Reference<css::text::XTextTable> table = Try("Tables.Add", [&] {
    Reference<css::lang::XMultiServiceFactory> factory(doc_, UNO_QUERY_THROW);
    Reference<css::text::XTextTable> t(factory->createInstance("com.sun.star.text.TextTable"),
                                       UNO_QUERY_THROW);
    // A text table takes its size before it is inserted; afterwards it can no longer be
    // initialized.
    t->initialize(rows, cols);
    text_->insertTextContent(text_->getEnd(), Reference<css::text::XTextContent>(t, UNO_QUERY_THROW),
                             false);
    return t;
  });
  // Reads the fresh cell's settings from the office, so the table must already be in the text. The
  // reference returned stays good until Close.
  tables_.push_back(std::make_unique<UnoTable>(*this, table, rows, cols));
  return *tables_.back();
}

void UnoDocument::SaveAs(const std::string& fileName, const std::string& into) {
  std::string problem;
  // The filter is chosen first, so a file name without a usable one fails before any kept rows are
  // sent.
  std::string filter = DocumentFilter(fileName, problem);
  if (filter.empty()) throw OfficeError("SaveAs: " + problem);
  // Without this the stored file would lack the rows and texts still kept in the tables.
  FlushTables();
  StoreDocument(session_, doc_, fileName, into, filter);
}

void UnoDocument::Close() {
  // The tables go first, as they hold references into the document. Kept rows are dropped here,
  // not sent, and references returned by AddTable end with them.
  tables_.clear();
  CloseDocument(doc_);
  doc_.clear();
}

// ---------------------------------------------------------------- table

UnoTable::UnoTable(UnoDocument& doc, Reference<css::text::XTextTable> table, int rows, int cols)
    : doc_(doc), table_(std::move(table)), cols_(cols), officeRows_(rows), rows_(rows) {
  cells_.set(table_, UNO_QUERY_THROW);
  Try("Table.Cell(1, 1)", [&] {
    // Read while the table is still untouched, so that pending cells can answer FontName and
    // ParagraphAlignment without a call to the office for each.
    Reference<css::beans::XPropertySet> first = PropSet(cells_->getCellRangeByPosition(0, 0, 0, 0));
    rtl::OUString name;
    first->getPropertyValue("CharFontName") >>= name;
    freshFont_ = FromOU(name);
    sal_Int32 adjust = 0;
    first->getPropertyValue("ParaAdjust") >>= adjust;
    freshAlignment_ = FromAdjust(adjust);
  });
}

// Checks against rows_, not officeRows_, so rows that are still kept here count as part of the
// table.
void UnoTable::CheckCell(int row, int col) const {
  if (row < 1 || row > rows_ || col < 1 || col > cols_)
    throw OfficeError("Table.Cell(" + IntToStr(row) + ", " + IntToStr(col) + "): the table has " +
                      IntToStr(rows_) + " rows and " + IntToStr(cols_) + " columns");
}

void UnoTable::SetBorderLineStyle(int kind, int style) {
  Try("Table.Borders.Item(" + IntToStr(kind) + ")", [&] {
    Reference<css::beans::XPropertySet> ps = PropSet(table_);
    css::table::TableBorder2 border;
    ps->getPropertyValue("TableBorder2") >>= border;
    css::table::BorderLine2 line;
    // For wdLineStyleNone the line keeps zero widths, and setting such a line removes the border.
    // Other styles all give the same solid line.
    if (style != wdLineStyleNone) {
      line.LineStyle = css::table::BorderLineStyle::SOLID;
      // The unit is 1/100 mm: 0.5 * 2540 / 72 is 17.6, rounded to 18.
      line.OuterLineWidth = 18;  // half a point
      line.LineWidth = 18;
    }
    // The office changes the lines marked valid and leaves the others alone. All marks are cleared
    // and the switch sets one, so a call for the top border does not disturb the left one.
    border.IsTopLineValid = border.IsBottomLineValid = border.IsLeftLineValid =
        border.IsRightLineValid = border.IsHorizontalLineValid = border.IsVerticalLineValid = false;
    switch (kind) {
      case wdBorderTop: border.TopLine = line, border.IsTopLineValid = true; break;
      case wdBorderLeft: border.LeftLine = line, border.IsLeftLineValid = true; break;
      case wdBorderBottom: border.BottomLine = line, border.IsBottomLineValid = true; break;
      case wdBorderRight: border.RightLine = line, border.IsRightLineValid = true; break;
      case wdBorderHorizontal: border.HorizontalLine = line, border.IsHorizontalLineValid = true; break;
      case wdBorderVertical: border.VerticalLine = line, border.IsVerticalLineValid = true; break;
      // Thrown before the property is set, so an unknown kind leaves the table's borders as they
      // were.
      default: throw OfficeError("no such border");
    }
    ps->setPropertyValue("TableBorder2", Any(border));
  });
}

// Turns the office's relative column separators into widths in 1/100 mm. Does nothing when the
// widths are already here, which also protects changes not yet applied.
void UnoTable::LoadWidths() {
  if (!widths_.empty()) return;
  Try("Table.Columns.Width", [&] {
    Reference<css::beans::XPropertySet> ps = PropSet(table_);
    sal_Int32 width = 0;
    // Starts at 1 so that the division below stays defined if the property yields no value.
    sal_Int16 sum = 1;
    Sequence<css::text::TableColumnSeparator> seps;
    ps->getPropertyValue("Width") >>= width;
    sal_Int16 orient = css::text::HoriOrientation::FULL;
    ps->getPropertyValue("HoriOrient") >>= orient;
    // A table as wide as the text area has its width only once laid out:
    // until then it is the width of the page less its margins.
    if (orient == css::text::HoriOrientation::FULL) width = doc_.TextAreaWidth();
    ps->getPropertyValue("TableColumnRelativeSum") >>= sum;
    ps->getPropertyValue("TableColumnSeparators") >>= seps;
    double previous = 0;
    // A table of n columns has n - 1 separators, each at its distance from the left edge. With
    // width 17000, sum 10000 and separators at 2500 and 5000, the columns are 4250, 4250 and, from
    // the rest after the loop, 8500.
    for (sal_Int32 i = 0; i < seps.getLength(); ++i) {
      widths_.push_back((seps[i].Position - previous) * width / sum);
      previous = seps[i].Position;
    }
    widths_.push_back((sum - previous) * width / sum);
  });
}

// Sends all width changes made since the last time as one update. AddRow and Flush call it before
// anything else, so rows inserted afterwards copy a row with the new columns.
void UnoTable::ApplyWidths() {
  if (!widthsChanged_) return;
  // Cleared before the call, so if the office refuses the widths, later rows do not repeat the
  // attempt.
  widthsChanged_ = false;
  Try("Table.Columns.SetWidth", [&] {
    Reference<css::beans::XPropertySet> ps = PropSet(table_);
    double total = 0;
    for (double w : widths_) total += w;
    sal_Int16 sum = 1;
    Sequence<css::text::TableColumnSeparator> seps;
    ps->getPropertyValue("TableColumnRelativeSum") >>= sum;
    ps->getPropertyValue("TableColumnSeparators") >>= seps;
    // A table set to fill the text area ignores its width, so the orientation has to change before
    // Width is set.
    ps->setPropertyValue("HoriOrient", Any(css::text::HoriOrientation::LEFT));
    ps->setPropertyValue("Width", Any(static_cast<sal_Int32>(total + 0.5)));
    double at = 0;
    auto* s = seps.getArray();
    for (sal_Int32 i = 0; i < seps.getLength(); ++i) {
      at += widths_[static_cast<std::size_t>(i)];
      // Positions come from the running total rather than from single widths, so rounding errors
      // do not add up. Widths 4250, 4250 and 8500 with sum 10000 put the separators back at 2500
      // and 5000.
      s[i].Position = static_cast<sal_Int16>(at * sum / total + 0.5);
    }
    ps->setPropertyValue("TableColumnSeparators", Any(seps));
  });
}

// Counts changes not yet sent, because it adds up the widths kept here.
double UnoTable::Width() {
  LoadWidths();
  double total = 0;
  for (double w : widths_) total += w;
  return HmmToPoints(static_cast<sal_Int32>(total + 0.5));
}

void UnoTable::SetWidth(double points) {
  LoadWidths();
  double total = 0;
  for (double w : widths_) total += w;
  double target = PointsToHmm(points);
  // Columns keep their proportions: 4000 and 6000 brought to 360 points (12700) become 5080 and
  // 7620. When the old widths add up to zero there is no proportion to keep, and the columns share
  // the target equally.
  for (double& w : widths_) w = total > 0 ? w * target / total : target / static_cast<double>(widths_.size());
  widthsChanged_ = true;
}

void UnoTable::SetColumnWidth(int index, double points) {
  if (index < 1 || index > cols_)
    throw OfficeError("Table.Columns.Item(" + IntToStr(index) + "): the table has " +
                      IntToStr(cols_) + " columns");
  LoadWidths();
  // The other columns keep their widths, so the table as a whole grows or shrinks by the
  // difference.
  widths_[static_cast<std::size_t>(index - 1)] = PointsToHmm(points);
  widthsChanged_ = true;
}

// Counts the row without telling the office. Starting from one row, the first block goes out when
// row 259 is added: 258 - 1 is more than 256, rows 1 to 257 are written, and row 258 stays
// pending.
void UnoTable::AddRow() {
  ApplyWidths();
  // The last row so far is the one the next cells go to: it stays here.
  if (rows_ - officeRows_ > kBlockRows) Flush(false);
  ++rows_;
}

std::unique_ptr<CellRange> UnoTable::Cell(int row, int col) {
  CheckCell(row, col);
  return std::make_unique<UnoCellRange>(*this, row, col);
}

CellEdit& UnoTable::Edit(int row, int col) { return edits_[{row, col}]; }

std::string UnoTable::FontName(int row, int col) {
  // The office may not have this row yet, or has it still unwritten, so the answer comes from the
  // kept edit, else from the fresh cell.
  if (Pending(row)) {
    auto it = edits_.find({row, col});
    return it != edits_.end() && it->second.fontName ? *it->second.fontName : freshFont_;
  }
  return Try("Cell.Range.Font.Name", [&] {
    rtl::OUString name;
    // The order is left, top, right, bottom, counted from 0: row 3, column 2 becomes (1, 2, 1, 2).
    PropSet(cells_->getCellRangeByPosition(col - 1, row - 1, col - 1, row - 1))
            ->getPropertyValue("CharFontName") >>= name;
    return FromOU(name);
  });
}

int UnoTable::Alignment(int row, int col) {
  // Answers for pending rows as FontName does, without a call to the office.
  if (Pending(row)) {
    auto it = edits_.find({row, col});
    return it != edits_.end() && it->second.alignment ? *it->second.alignment : freshAlignment_;
  }
  return Try("Cell.Range.ParagraphFormat.Alignment", [&] {
    sal_Int32 adjust = 0;
    PropSet(cells_->getCellRangeByPosition(col - 1, row - 1, col - 1, row - 1))
            ->getPropertyValue("ParaAdjust") >>= adjust;
    return FromAdjust(adjust);
  });
}

void UnoTable::AddPicture(int row, int col, const std::string& fileName) {
  CheckCell(row, col);
  // Read now even when the row is kept, so the file need not exist any more when the block is
  // sent.
  std::string data = ReadWholeFile(fileName);
  if (Pending(row)) Edit(row, col).picture = std::move(data);
  else InsertPicture(row, col, data);
}

// The cell's row must already be in the office. The picture goes in after the text the cell holds
// at that moment.
void UnoTable::InsertPicture(int row, int col, const std::string& data) {
  Try("InlineShapes.AddPicture", [&] {
    Session& session = doc_.session_;
    Sequence<sal_Int8> bytes(reinterpret_cast<const sal_Int8*>(data.data()),
                             static_cast<sal_Int32>(data.size()));
    // The office gets the bytes through a stream, so it needs no access to the file itself.
    auto stream = css::io::SequenceInputStream::createStreamFromSequence(session.context, bytes);
    Reference<css::graphic::XGraphic> graphic = css::graphic::GraphicProvider::create(session.context)
                                                    ->queryGraphic(Props({{"InputStream", Any(stream)}}));
    if (!graphic.is()) throw OfficeError("InlineShapes.AddPicture: the office cannot read the picture");
    Reference<css::lang::XMultiServiceFactory> factory(doc_.doc_, UNO_QUERY_THROW);
    Reference<css::text::XTextContent> shape(
        factory->createInstance("com.sun.star.text.TextGraphicObject"), UNO_QUERY_THROW);
    Reference<css::beans::XPropertySet> ps = PropSet(shape);
    ps->setPropertyValue("Graphic", Any(graphic));
    // Anchored as a character, the picture becomes part of the cell's text and moves with it.
    ps->setPropertyValue("AnchorType", Any(css::text::TextContentAnchorType_AS_CHARACTER));
    double w = 0, h = 0;
    PictureSizePoints(data, w, h);
    // Set when the size is known, else left to the office. A picture of 96 by 48 pixels is 72 by
    // 36 points, or 2540 by 1270 here.
    if (w > 0 && h > 0) ps->setPropertyValue("Size", Any(css::awt::Size(PointsToHmm(w), PointsToHmm(h))));
    Reference<css::text::XText> cellText(cells_->getCellByPosition(col - 1, row - 1), UNO_QUERY_THROW);
    cellText->insertTextContent(cellText->getEnd(), shape, false);
  });
}

// Sends the settings that were made to rows row1 to row2 of one column, both included. Each
// setting is a call of its own over the whole range, so longer runs mean fewer calls.
void UnoTable::SetCellSettings(int col, int row1, int row2, const CellEdit& e) {
  std::vector<std::pair<const char*, Any>> values;
  if (e.bold) values.emplace_back("CharWeight", Any(*e.bold ? css::awt::FontWeight::BOLD : css::awt::FontWeight::NORMAL));
  if (e.italic) values.emplace_back("CharPosture", Any(*e.italic ? css::awt::FontSlant_ITALIC : css::awt::FontSlant_NONE));
  if (e.underline)
    values.emplace_back("CharUnderline",
                        Any(*e.underline ? css::awt::FontUnderline::SINGLE : css::awt::FontUnderline::NONE));
  if (e.colorIndex && IndexColor(*e.colorIndex) >= 0) values.emplace_back("CharColor", Any(IndexColor(*e.colorIndex)));
  if (e.highlightIndex && IndexColor(*e.highlightIndex) >= 0)
    values.emplace_back("CharHighlight", Any(IndexColor(*e.highlightIndex)));
  if (e.fontName) values.emplace_back("CharFontName", Any(ToOU(*e.fontName)));
  if (e.alignment) values.emplace_back("ParaAdjust", Any(static_cast<sal_Int16>(ToAdjust(*e.alignment))));
  // A run of cells without settings ends here and costs no call to the office.
  if (values.empty()) return;
  // A range of cells takes its settings one by one.
  Reference<css::beans::XPropertySet> ps =
      PropSet(cells_->getCellRangeByPosition(col - 1, row1 - 1, col - 1, row2 - 1));
  for (const auto& [name, value] : values) ps->setPropertyValue(rtl::OUString::createFromAscii(name), value);
}

// The settings follow the text because they cover the whole cell, and so take in the text just
// added.
void UnoTable::Apply(int row, int col, const CellEdit& edit) {
  Try("Cell.Range", [&] {
    if (!edit.text.empty()) {
      Reference<css::text::XText> cellText(cells_->getCellByPosition(col - 1, row - 1), UNO_QUERY_THROW);
      cellText->insertString(cellText->getEnd(), ToOU(edit.text), false);
    }
    SetCellSettings(col, row, row, edit);
  });
  if (!edit.picture.empty()) InsertPicture(row, col, edit.picture);
}

// Works in a fixed order: widths, new rows, texts, settings, pictures, and last the removal of the
// edits sent. The block starts at officeRows_, the office's last row, which was kept unwritten as
// the pattern for the new ones.
void UnoTable::Flush(bool all) {
  ApplyWidths();
  const int first = officeRows_;
  const int last = all ? rows_ : rows_ - 1;
  if (rows_ > officeRows_) {
    Try("Table.Rows.Add", [&] {
      Reference<css::table::XTableRows> rows = table_->getRows();
      // The new rows go after the office's last row, which is still empty when they copy it;
      // writing the block's texts first would hand its content on to them.
      rows->insertByIndex(rows->getCount(), rows_ - officeRows_);
    });
    officeRows_ = rows_;
  }
  // Without All and with no added rows, last is one less than first and there is nothing to write.
  if (last < first) return;
  // Texts of the block in one call.
  bool anyText = false;
  // The array must match the range exactly, so cells without an edit get an empty string rather
  // than being left out.
  Sequence<Sequence<Any>> data(last - first + 1);
  for (int r = first; r <= last; ++r) {
    Sequence<Any> line(cols_);
    for (int c = 1; c <= cols_; ++c) {
      auto it = edits_.find({r, c});
      std::string text = it != edits_.end() ? it->second.text : std::string();
      anyText = anyText || !text.empty();
      line.getArray()[c - 1] = Any(ToOU(text));
    }
    data.getArray()[r - first] = line;
  }
  Try("Cell.Range.InsertAfter", [&] {
    // With no text in the block the call is skipped, so flushing again with nothing new does not
    // replace the last row's texts with empty ones.
    if (anyText)
      Reference<css::sheet::XCellRangeData>(
          cells_->getCellRangeByPosition(0, first - 1, cols_ - 1, last - 1), UNO_QUERY_THROW)
          ->setDataArray(data);
      // Settings: one call per run of alike cells down a column.
    for (int c = 1; c <= cols_; ++c) {
      int r = first;
      while (r <= last) {
        auto it = edits_.find({r, c});
        // Stands in for cells without an entry, so that they compare alike with cells that have
        // text but no settings, and a run can pass over both.
        CellEdit none;
        const CellEdit& e = it != edits_.end() ? it->second : none;
        int end = r;
        // Extends the run while the next cell has the same settings. With rows 1 to 3 bold and
        // rows 4 and 5 plain, the first run sends one call and the second sends none.
        while (end < last) {
          auto next = edits_.find({end + 1, c});
          if (!(next != edits_.end() ? next->second : none).SameSettings(e)) break;
          ++end;
        }
        SetCellSettings(c, r, end, e);
        r = end + 1;
      }
    }
  });
  // Pictures come last because writing the texts replaces the whole content of a cell, and a
  // picture put in earlier would be lost.
  for (int r = first; r <= last; ++r)
    for (int c = 1; c <= cols_; ++c) {
      auto it = edits_.find({r, c});
      if (it != edits_.end() && !it->second.picture.empty()) InsertPicture(r, c, it->second.picture);
    }
  // Columns start at 1, so {last + 1, 0} sorts before the cells of the next row: the edits up to
  // row last go, and those of a row held back stay.
  edits_.erase(edits_.begin(), edits_.lower_bound({last + 1, 0}));
}

void UnoTable::AutoFitColumns() {
  // The office can fit columns to content it has, so kept rows must be sent first. Afterwards
  // officeRows_ equals rows_, and the selection below covers the whole table.
  Flush(true);
  Try("Table.Columns.AutoFit", [&] {
    Reference<css::frame::XModel> model(doc_.doc_, UNO_QUERY_THROW);
    // The view works out the widths: it must see the document meanwhile.
    bool locked = model->hasControllersLocked();
    while (model->hasControllersLocked()) model->unlockControllers();
    Reference<css::frame::XController> controller = model->getCurrentController();
    Reference<css::view::XSelectionSupplier> selection(controller, UNO_QUERY_THROW);
    // The command takes no range of its own and works on the view's selection, so the table is
    // selected first.
    selection->select(Any(cells_->getCellRangeByPosition(0, 0, cols_ - 1, officeRows_ - 1)));
    Reference<css::frame::XDispatchProvider> provider(controller->getFrame(), UNO_QUERY_THROW);
    css::frame::DispatchHelper::create(doc_.session_.context)
        ->executeDispatch(provider, ".uno:SetOptimalColumnWidth", "", 0, {});
    if (locked) model->lockControllers();
  });
  // The office has changed the widths, so the ones kept here are out of date; the next use loads
  // them again.
  widths_.clear();
}

}  // namespace

// Raises OfficeError when the document is not a text document, which has then been closed already.
// The session must outlive the result.
std::unique_ptr<Document> MakeDocument(Session& session, Reference<css::lang::XComponent> doc,
                                       bool lockControllers, bool spellCheck) {
  return std::make_unique<UnoDocument>(session, std::move(doc), lockControllers, spellCheck);
}

// The cast is not checked: a Document of another class passed here would be undefined behaviour.
void SetDocumentScreenUpdating(Document& document, bool on) {
  static_cast<UnoDocument&>(document).SetScreenUpdating(on);
}

}  // namespace kvt::office::uno
