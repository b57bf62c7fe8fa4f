// Workbooks and sheets over Calc. Values arrive one row at a time, as the
// automation model's one-row range assignments, and go to the office in
// blocks of rows: one call per block instead of one per row. Pictures are
// kept until the workbook is saved and inserted after everything else,
// because the office can loop while saving a sheet whose cell-anchored
// picture was followed by row-height or column changes.
#include <com/sun/star/awt/FontSlant.hpp>
#include <com/sun/star/awt/FontWeight.hpp>
#include <com/sun/star/awt/FontUnderline.hpp>
#include <com/sun/star/awt/Point.hpp>
#include <com/sun/star/awt/Size.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/document/XUndoManager.hpp>
#include <com/sun/star/document/XUndoManagerSupplier.hpp>
#include <com/sun/star/drawing/XDrawPageSupplier.hpp>
#include <com/sun/star/drawing/XShape.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/graphic/GraphicProvider.hpp>
#include <com/sun/star/graphic/XGraphic.hpp>
#include <com/sun/star/io/SequenceInputStream.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/table/BorderLine2.hpp>
#include <com/sun/star/table/BorderLineStyle.hpp>
#include <com/sun/star/table/CellHoriJustify.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>
#include <com/sun/star/util/MalformedNumberFormatException.hpp>
#include <com/sun/star/util/XNumberFormatTypes.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>

#include <algorithm>
#include <cmath>
#include <map>

#include "UnoSession.h"

namespace kvt::office::uno {

namespace {

using css::table::XCellRange;

// Rows sent to the office in one call.
constexpr std::size_t kBlockRows = 512;

// A column width of N characters of the standard font, in 1/100 mm: the
// width of N digits of the office's default font plus the cell padding, as
// the 97-2003 and 2007 workbook files count it back.
sal_Int32 ColumnWidthHmm(double characters) {
  constexpr double kDigitHmm = 224.0;  // one digit of the default font, as the files count it
  constexpr double kPaddingHmm = 0.0;
  return static_cast<sal_Int32>(std::lround(characters * kDigitHmm + kPaddingHmm));
}

// How a value typed into a cell is kept.
enum class Kind : std::uint8_t { Text, Number, Date, DateTime, Time };

// One cell's value after typing. The number counts for each kind but Text; for Date, DateTime and
// Time it is the serial value from the parser, and the kind later picks the number format that
// makes it readable. The text is what a Text cell sends.
struct Typed {
  Kind kind = Kind::Text;
  double number = 0;
  std::string text;
};

// A text as typed into a cell whose number format is (Text) or is not text.
Typed TypeValue(const std::string& text, bool textFormat) {
  Typed t;
  t.text = text;
  // A text column keeps its digits as they came, so "007" stays "007" there and does not become 7.
  // An empty text stays Text and is sent as an empty string.
  if (textFormat || text.empty()) return t;
  // Works on a copy of the settings, so that numbers are read with a decimal point whatever the
  // user's locale, while the date and time tests below still use the locale's own separators.
  TFormatSettings point = FormatSettings();
  point.DecimalSeparator = '.';
  double v = 0;
  // Texts that parse to infinity or NaN are not taken as numbers, since a cell cannot hold them as
  // a value.
  if (TryStrToFloat(text, v, point) && std::isfinite(v)) {
    t.kind = Kind::Number;
    t.number = v;
    return t;
  }
  const TFormatSettings& fs = FormatSettings();
  // The separators found decide which one parser is tried: only a date separator means a date,
  // only a time separator a time, both a date with time. A text with neither, or one its parser
  // refuses, stays Text.
  bool dateSep = text.find(fs.DateSeparator) != std::string::npos;
  bool timeSep = text.find(fs.TimeSeparator) != std::string::npos;
  if (dateSep && !timeSep && TryStrToDate(text, v, fs)) t.kind = Kind::Date;
  else if (timeSep && !dateSep && TryStrToTime(text, v, fs)) t.kind = Kind::Time;
  else if (dateSep && timeSep && TryStrToDateTime(text, v, fs)) t.kind = Kind::DateTime;
  else return t;
  t.number = v;
  return t;
}

class UnoWorkbook;

// One sheet with three kinds of work held back: rows of values, runs of row borders, and pictures.
// Code that depends on cell contents in the office has to call Flush first, and a change of number
// format must do so too, because each value was typed under the format its column had when it
// arrived.
class UnoWorksheet final : public Worksheet {
 public:
  UnoWorksheet(UnoWorkbook& book, Reference<css::sheet::XSpreadsheet> sheet)
      : book_(book), sheet_(std::move(sheet)) {}

  std::string Name() override;
  void SetName(const std::string& name) override;
  void Activate() override;
  int UsedRangeRowCount() override;
  void SetPageMargin(Margin margin, double points) override;
  void SetPageOrientation(int orientation) override;
  void AutoFitColumns() override;
  void InsertPicture(const std::string& fileName) override;
  void SetProperty(const RangeRef& ref, Prop p, const PropValue& v) override;
  PropValue GetProperty(const RangeRef& ref, Prop p) override;
  void SetValues(const RangeRef& ref, const std::vector<std::string>& texts) override;
  // Only remembers the upper left cell of the range as the place for the next InsertPicture; the
  // selection in the office does not change.
  void Select(const RangeRef& ref) override { selRow_ = ref.row1, selCol_ = ref.col1; }

  // Sends the border runs and then the pending rows. Calling it with nothing pending does nothing,
  // so it can be called freely before a read.
  void Flush();
  // Sends the border runs alone and leaves the pending rows where they are.
  void FlushRuns();
  void InsertPictures();
  const Reference<css::sheet::XSpreadsheet>& Sheet() const { return sheet_; }

 private:
  // Turns a 1-based range into the office object that carries its properties: a column, a row or a
  // cell range.
  Reference<css::uno::XInterface> Target(const RangeRef& ref);
  bool TextFormatColumn(int col);
  Reference<css::beans::XPropertySet> PageStyle();

  // The workbook owns this object through its list of wrappers, so the reference stays valid for
  // the sheet's whole life.
  UnoWorkbook& book_;
  Reference<css::sheet::XSpreadsheet> sheet_;
  // The pending block: rows from blockRow_, columns from blockCol_.
  int blockRow_ = 0, blockCol_ = 0, blockWidth_ = 0;
  // The rows have no gaps: entry i belongs to sheet row blockRow_ + i, and each has blockWidth_
  // values. SetValues flushes before it changes the three numbers above, since Flush needs them to
  // place the rows.
  std::vector<std::vector<Typed>> block_;
  // Filled on demand by TextFormatColumn, to save a call to the office for every cell. Apply
  // corrects or clears it whenever a number format is set through SetProperty.
  std::map<int, bool> textColumns_;  // column -> its number format is text
  // Row borders of consecutive one-row ranges, sent as one range each.
  struct Run {
    Prop prop;
    PropValue value;
    RangeRef ref;
  };
  // Holds at most one run for each border side, because a second run of the same side makes
  // SetProperty send all of them first.
  std::vector<Run> runs_;
  void Apply(const RangeRef& ref, Prop p, const PropValue& v);
  // Row and column are 1-based, and A1 is the place for pictures until something is selected.
  int selRow_ = 1, selCol_ = 1;
  struct Picture {
    int row, col;
    // The whole content of the picture file, not its name.
    std::string data;
  };
  std::vector<Picture> pictures_;
};

// Owns the document and its sheet wrappers. Session, document, number formats and the helpers
// FormatKey and View are public because the worksheets work through them.
class UnoWorkbook final : public Workbook {
 public:
  UnoWorkbook(Session& session, Reference<css::lang::XComponent> doc);
  int SheetCount() override;
  Worksheet& Sheet(int index) override;
  Worksheet& AddSheet() override;
  Worksheet& ActiveSheet() override;
  void SaveAs(const std::string& fileName, int fileFormat, const std::string& into) override;
  void Close() override;

  Session& session_;
  Reference<css::lang::XComponent> doc_;
  Reference<css::sheet::XSpreadsheets> sheets_;
  Reference<css::util::XNumberFormats> formats_;
  // Keys are valid only in the number format table of this document, so the cache belongs to the
  // workbook and is not shared between workbooks.
  std::map<std::string, sal_Int32> formatKeys_;

  sal_Int32 FormatKey(const std::string& code);
  Reference<css::sheet::XSpreadsheetView> View();

 private:
  UnoWorksheet& Wrap(Reference<css::sheet::XSpreadsheet> sheet);
  // Held by pointer, so that the references handed out by Sheet, AddSheet and ActiveSheet stay
  // valid when the list grows. They end with Close.
  std::vector<std::unique_ptr<UnoWorksheet>> wrapped_;
};

// ------------------------------------------------------------- workbook

UnoWorkbook::UnoWorkbook(Session& session, Reference<css::lang::XComponent> doc)
    : session_(session), doc_(std::move(doc)) {
  Reference<css::sheet::XSpreadsheetDocument> sd(doc_, UNO_QUERY);
  // The constructor has already taken over the document, and no destructor runs when a constructor
  // throws, so it is closed here before the error leaves.
  if (!sd.is()) {
    CloseDocument(doc_);
    throw OfficeError("The file is not a workbook");
  }
  // Nobody will undo the export: recording every step only costs time.
  try {
    // The lock only saves time, so a document that refuses it is still used and the exception is
    // dropped.
    Reference<css::document::XUndoManagerSupplier>(doc_, UNO_QUERY_THROW)->getUndoManager()->lock();
  } catch (const css::uno::Exception&) {
  }
  Try("Workbook.Sheets", [&] {
    sheets_ = sd->getSheets();
    formats_ = Reference<css::util::XNumberFormatsSupplier>(doc_, UNO_QUERY_THROW)->getNumberFormats();
  });
}

// Returns the key of a format code in this document, adding the format if it is not there yet. A
// key is cached only after the office has accepted the code, so a failed code is tried afresh the
// next time.
sal_Int32 UnoWorkbook::FormatKey(const std::string& code) {
  auto it = formatKeys_.find(code);
  if (it != formatKeys_.end()) return it->second;
  // Codes in the office's own locale first; codes it does not know in its
  // language (the date keywords of another language) in English.
  sal_Int32 key = Try("NumberFormat = \"" + code + "\"", [&] {
    // A locale with empty fields stands for the office's own default locale.
    css::lang::Locale office;
    // An empty code means the general format, which has a key of its own and is not looked up by
    // text.
    if (code.empty())
      return Reference<css::util::XNumberFormatTypes>(formats_, UNO_QUERY_THROW)->getStandardIndex(office);
    rtl::OUString c = ToOU(code);
    sal_Int32 k = formats_->queryKey(c, office, false);
    // queryKey answers -1 for a code it does not find, and 0 is a valid key, hence the test
    // against zero and not for truth.
    if (k >= 0) return k;
    try {
      return formats_->addNew(c, office);
    } catch (const css::util::MalformedNumberFormatException&) {
      css::lang::Locale english("en", "US", "");
      // The code may already be in the table under English, so it is looked up again before it is
      // added; adding a format that exists would raise an error.
      k = formats_->queryKey(c, english, false);
      return k >= 0 ? k : formats_->addNew(c, english);
    }
  });
  formatKeys_[code] = key;
  return key;
}

Reference<css::sheet::XSpreadsheetView> UnoWorkbook::View() {
  Reference<css::frame::XModel> model(doc_, UNO_QUERY_THROW);
  Reference<css::sheet::XSpreadsheetView> view(model->getCurrentController(), UNO_QUERY);
  // A document without a controller gives an empty reference here, and both the active sheet and
  // activation need a view.
  if (!view.is()) throw OfficeError("The workbook has no view to activate a sheet in");
  return view;
}

// Each call makes a new wrapper with its own pending rows, runs and pictures, even for a sheet
// that was wrapped before. SaveAs goes through the wrappers in the order they were made.
UnoWorksheet& UnoWorkbook::Wrap(Reference<css::sheet::XSpreadsheet> sheet) {
  wrapped_.push_back(std::make_unique<UnoWorksheet>(*this, std::move(sheet)));
  return *wrapped_.back();
}

int UnoWorkbook::SheetCount() {
  return Try("Sheets.Count", [&] {
    return Reference<css::container::XIndexAccess>(sheets_, UNO_QUERY_THROW)->getCount();
  });
}

Worksheet& UnoWorkbook::Sheet(int index) {
  return Wrap(Try("Sheets.Item(" + IntToStr(index) + ")", [&] {
    Reference<css::container::XIndexAccess> list(sheets_, UNO_QUERY_THROW);
    // Sheets count from 1 in the automation model and from 0 in the office.
    return Reference<css::sheet::XSpreadsheet>(list->getByIndex(index - 1), UNO_QUERY_THROW);
  }));
}

// Inserts a sheet in front of the active one and makes it active, as the automation model's
// Sheets.Add does without arguments.
Worksheet& UnoWorkbook::AddSheet() {
  return Wrap(Try("Sheets.Add", [&] {
    Reference<css::container::XNameAccess> names(sheets_, UNO_QUERY_THROW);
    Reference<css::sheet::XSpreadsheetView> view = View();
    Reference<css::sheet::XCellRangeAddressable> active(view->getActiveSheet(), UNO_QUERY_THROW);
    std::string name;
    // Starts at the number the new sheet would have and goes up past names in use: with three
    // sheets it tries "Sheet4", and if that is taken, "Sheet5".
    for (int n = SheetCount() + 1;; ++n) {
      name = "Sheet" + IntToStr(n);
      if (!names->hasByName(ToOU(name))) break;
    }
    // The new sheet takes the index of the active one, which moves one place to the right.
    sheets_->insertNewByName(ToOU(name), active->getRangeAddress().Sheet);
    Reference<css::sheet::XSpreadsheet> sheet(names->getByName(ToOU(name)), UNO_QUERY_THROW);
    view->setActiveSheet(sheet);
    return sheet;
  }));
}

Worksheet& UnoWorkbook::ActiveSheet() {
  return Wrap(Try("ActiveSheet", [&] { return View()->getActiveSheet(); }));
}

void UnoWorkbook::SaveAs(const std::string& fileName, int fileFormat, const std::string& into) {
  std::string problem;
  // The filter is settled before anything is sent, so an unsupported format fails with the pending
  // rows and pictures still in place.
  std::string filter = WorkbookFilter(fileName, fileFormat, problem);
  if (filter.empty()) throw OfficeError("SaveAs: " + problem);
  // All sheets are flushed in a loop of their own before the first picture goes in, so that no
  // pending values or borders of any sheet are sent after a picture.
  for (auto& s : wrapped_) s->Flush();
  for (auto& s : wrapped_) s->InsertPictures();
  StoreDocument(session_, doc_, fileName, into, filter);
}

void UnoWorkbook::Close() {
  // Wrappers go first, as they hold references into the document. Rows, borders and pictures still
  // pending are dropped, not written; only SaveAs sends everything.
  wrapped_.clear();
  CloseDocument(doc_);
  doc_.clear();
}

// ------------------------------------------------------------ worksheet

std::string UnoWorksheet::Name() {
  return Try("Worksheet.Name", [&] {
    return FromOU(Reference<css::container::XNamed>(sheet_, UNO_QUERY_THROW)->getName());
  });
}

void UnoWorksheet::SetName(const std::string& name) {
  Try("Worksheet.Name = \"" + name + "\"",
      [&] { Reference<css::container::XNamed>(sheet_, UNO_QUERY_THROW)->setName(ToOU(name)); });
}

void UnoWorksheet::Activate() {
  Try("Worksheet.Activate", [&] { book_.View()->setActiveSheet(sheet_); });
}

int UnoWorksheet::UsedRangeRowCount() {
  // Pending rows are not in the sheet yet and would be missing from the count.
  Flush();
  return Try("UsedRange.Rows.Count", [&] {
    Reference<css::sheet::XSheetCellCursor> cursor = sheet_->createCursor();
    Reference<css::sheet::XUsedAreaCursor> used(cursor, UNO_QUERY_THROW);
    used->gotoStartOfUsedArea(false);
    // The argument true expands the cursor from the start cell instead of moving it, so that it
    // ends up covering the whole used area.
    used->gotoEndOfUsedArea(true);
    auto a = Reference<css::sheet::XCellRangeAddressable>(cursor, UNO_QUERY_THROW)->getRangeAddress();
    // Counts from the first used row, not from row 1: data in rows 3 to 10 has the 0-based bounds
    // 2 and 9 and gives 8.
    return static_cast<int>(a.EndRow - a.StartRow + 1);
  });
}

// Margins and paper size belong to a page style that the sheet refers to by name, so a change made
// through the result reaches every sheet using the same style.
Reference<css::beans::XPropertySet> UnoWorksheet::PageStyle() {
  rtl::OUString name;
  PropSet(sheet_)->getPropertyValue("PageStyle") >>= name;
  Reference<css::style::XStyleFamiliesSupplier> families(book_.doc_, UNO_QUERY_THROW);
  Reference<css::container::XNameAccess> pages(
      families->getStyleFamilies()->getByName("PageStyles"), UNO_QUERY_THROW);
  return Reference<css::beans::XPropertySet>(pages->getByName(name), UNO_QUERY_THROW);
}

void UnoWorksheet::SetPageMargin(Margin margin, double points) {
  // Indexed by the value of Margin, so the order here must match the order of that enumeration.
  static const char* names[] = {"LeftMargin", "RightMargin", "TopMargin", "BottomMargin"};
  const char* name = names[static_cast<int>(margin)];
  Try(std::string("PageSetup.") + name, [&] {
    Reference<css::beans::XPropertySet> style = PageStyle();
    sal_Int32 hmm = PointsToHmm(points);
    // The top and bottom margins reach the table; the office's own margins
    // end at its header and footer, which sit in between.
    const char* on = margin == Margin::Top ? "HeaderIsOn" : margin == Margin::Bottom ? "FooterIsOn" : nullptr;
    bool isOn = false;
    // Left and right margins have no switch to ask for and skip this block, as do a header or
    // footer that is turned off.
    if (on && (style->getPropertyValue(rtl::OUString::createFromAscii(on)) >>= isOn) && isOn) {
      // A header of fixed height, so that the distance is the same on every
      // page and in every file format.
      const bool top = margin == Margin::Top;
      style->setPropertyValue(top ? "HeaderIsDynamicHeight" : "FooterIsDynamicHeight", Any(false));
      sal_Int32 height = 0;
      style->getPropertyValue(top ? "HeaderHeight" : "FooterHeight") >>= height;
      // The office adds the header's height to its margin, so it is taken off here: a wanted 2540
      // with a header of 500 leaves 2040. A header taller than the wanted margin gives 0, not a
      // negative margin.
      hmm = std::max<sal_Int32>(hmm - height, 0);
    }
    style->setPropertyValue(rtl::OUString::createFromAscii(name), Any(hmm));
  });
}

void UnoWorksheet::SetPageOrientation(int orientation) {
  Try("PageSetup.Orientation", [&] {
    Reference<css::beans::XPropertySet> style = PageStyle();
    bool landscape = orientation == xlLandscape;
    css::awt::Size size;
    style->getPropertyValue("Size") >>= size;
    // Setting IsLandscape does not turn the paper, so width and height are swapped too, but only
    // if they do not fit the orientation yet. 21000 x 29700 becomes 29700 x 21000 for landscape,
    // and a second call leaves it so.
    if ((size.Width > size.Height) != landscape) std::swap(size.Width, size.Height);
    style->setPropertyValue("IsLandscape", Any(landscape));
    style->setPropertyValue("Size", Any(size));
  });
}

void UnoWorksheet::AutoFitColumns() {
  // The width is fitted to the contents the office knows, so the pending rows have to be there
  // first.
  Flush();
  Try("Columns.AutoFit", [&] {
    Reference<css::sheet::XSheetCellCursor> cursor = sheet_->createCursor();
    Reference<css::sheet::XUsedAreaCursor> used(cursor, UNO_QUERY_THROW);
    used->gotoStartOfUsedArea(false);
    used->gotoEndOfUsedArea(true);
    Reference<css::table::XColumnRowRange> cr(cursor, UNO_QUERY_THROW);
    PropSet(cr->getColumns())->setPropertyValue("OptimalWidth", Any(true));
  });
}

void UnoWorksheet::InsertPicture(const std::string& fileName) {
  // The file is read now, so it may change or disappear before the workbook is saved.
  pictures_.push_back({selRow_, selCol_, ReadWholeFile(fileName)});
}

void UnoWorksheet::InsertPictures() {
  if (pictures_.empty()) return;
  // The list is emptied before the work starts, so a second save does not insert the same pictures
  // again.
  std::vector<Picture> pending = std::move(pictures_);
  pictures_.clear();
  Try("Pictures.Insert", [&] {
    Reference<css::lang::XMultiServiceFactory> factory(book_.doc_, UNO_QUERY_THROW);
    Reference<css::drawing::XDrawPageSupplier> pageSupplier(sheet_, UNO_QUERY_THROW);
    Reference<css::drawing::XShapes> page(pageSupplier->getDrawPage(), UNO_QUERY_THROW);
    Reference<css::graphic::XGraphicProvider> provider =
        css::graphic::GraphicProvider::create(book_.session_.context);
    for (const Picture& p : pending) {
      Sequence<sal_Int8> bytes(reinterpret_cast<const sal_Int8*>(p.data.data()),
                               static_cast<sal_Int32>(p.data.size()));
      auto stream = css::io::SequenceInputStream::createStreamFromSequence(book_.session_.context, bytes);
      Reference<css::graphic::XGraphic> graphic =
          provider->queryGraphic(Props({{"InputStream", Any(stream)}}));
      if (!graphic.is()) throw OfficeError("Pictures.Insert: the office cannot read the picture");
      Reference<css::drawing::XShape> shape(
          factory->createInstance("com.sun.star.drawing.GraphicObjectShape"), UNO_QUERY_THROW);
      PropSet(shape)->setPropertyValue("Graphic", Any(graphic));
      page->add(shape);
      double w = 0, h = 0;
      PictureSizePoints(p.data, w, h);
      // If the size cannot be told from the data, the shape keeps the size it has.
      if (w > 0 && h > 0) shape->setSize(css::awt::Size(PointsToHmm(w), PointsToHmm(h)));
      Reference<css::table::XCell> cell = sheet_->getCellByPosition(p.col - 1, p.row - 1);
      css::awt::Point at;
      // The cell's position is read at save time, so it reflects the column widths and row heights
      // set up to then.
      PropSet(cell)->getPropertyValue("Position") >>= at;
      shape->setPosition(at);
      // The anchor is set last, when size and position are final, and ties the picture to its cell
      // instead of the page.
      PropSet(shape)->setPropertyValue("Anchor", Any(cell));
    }
  });
}

// Column and row ranges give only their first column or row. Cell ranges are shifted from 1-based
// to 0-based on both ends, so B3:D3 becomes columns 1 to 3 of row 2.
Reference<css::uno::XInterface> UnoWorksheet::Target(const RangeRef& ref) {
  Reference<css::table::XColumnRowRange> cr(sheet_, UNO_QUERY_THROW);
  switch (ref.kind) {
    case RangeRef::Columns:
      return Reference<css::uno::XInterface>(cr->getColumns()->getByIndex(ref.col1 - 1), UNO_QUERY_THROW);
    case RangeRef::Rows:
      return Reference<css::uno::XInterface>(cr->getRows()->getByIndex(ref.row1 - 1), UNO_QUERY_THROW);
    case RangeRef::Cells:
    default:
      return sheet_->getCellRangeByPosition(ref.col1 - 1, ref.row1 - 1, ref.col2 - 1, ref.row2 - 1);
  }
}

// The automation model's name of a property, used as the label of office calls and in error texts.
// The four border sides share one name.
const char* PropName(Prop p) {
  switch (p) {
    case Prop::InteriorColor: return "Interior.Color";
    case Prop::FontName: return "Font.Name";
    case Prop::FontSize: return "Font.Size";
    case Prop::FontColor: return "Font.Color";
    case Prop::FontBold: return "Font.Bold";
    case Prop::FontItalic: return "Font.Italic";
    case Prop::FontUnderline: return "Font.Underline";
    case Prop::NumberFormat: return "NumberFormat";
    case Prop::ColumnWidth: return "ColumnWidth";
    case Prop::RowHeight: return "RowHeight";
    case Prop::HorizontalAlignment: return "HorizontalAlignment";
    case Prop::BorderLeft: case Prop::BorderTop: case Prop::BorderBottom: case Prop::BorderRight:
      return "Borders.LineStyle";
    case Prop::Hidden: return "Hidden";
  }
  return "?";
}

// These three read a property value without throwing: a value of another type counts as 0, false
// or an empty string.
double Num(const PropValue& v) { return std::holds_alternative<double>(v) ? std::get<double>(v) : 0.0; }
bool Flag(const PropValue& v) { return std::holds_alternative<bool>(v) && std::get<bool>(v); }
std::string Str(const PropValue& v) {
  return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::string();
}

// Borders of one-row cell ranges are collected in runs, while any other property goes to the
// office at once, after the runs, so that changes keep their order. Pending values stay pending
// unless the number format changes.
void UnoWorksheet::SetProperty(const RangeRef& ref, Prop p, const PropValue& v) {
  bool border = p == Prop::BorderLeft || p == Prop::BorderTop || p == Prop::BorderBottom ||
                p == Prop::BorderRight;
  if (border && ref.kind == RangeRef::Cells && ref.row1 == ref.row2) {
    for (Run& run : runs_) {
      // A run grows only with the same side, value and columns, and only by the row right below
      // it: a run over rows 4 to 6 takes row 7 but not row 8.
      if (run.prop == p && run.value == v && run.ref.col1 == ref.col1 && run.ref.col2 == ref.col2 &&
          run.ref.row2 + 1 == ref.row1) {
        run.ref.row2 = ref.row2;
        return;
      }
    }
    bool samePropPending = std::any_of(runs_.begin(), runs_.end(), [&](const Run& r) { return r.prop == p; });
    // A range that does not continue its side's run sends all runs first, so an earlier border
    // cannot overwrite a later one on the same cells.
    if (samePropPending || runs_.size() >= 4) FlushRuns();
    runs_.push_back({p, v, ref});
    return;
  }
  FlushRuns();
  Apply(ref, p, v);
}

void UnoWorksheet::FlushRuns() {
  // Moved out first, so that a run that fails is not sent a second time by a later flush.
  std::vector<Run> runs = std::move(runs_);
  runs_.clear();
  for (const Run& r : runs) Apply(r.ref, r.prop, r.value);
}

void UnoWorksheet::Apply(const RangeRef& ref, Prop p, const PropValue& v) {
  if (p == Prop::NumberFormat) {
    // Rows still pending were typed under the old format and have to be in the sheet before it
    // changes.
    Flush();
    // A column format is known exactly and can be noted. A format on cells or rows may touch
    // several columns, so the whole cache is dropped and asked for again.
    if (ref.kind == RangeRef::Columns) textColumns_[ref.col1] = Str(v) == "@";
    else textColumns_.clear();
  }
  Try(PropName(p), [&] {
    Reference<css::beans::XPropertySet> ps = PropSet(Target(ref));
    switch (p) {
      case Prop::InteriorColor:
        ps->setPropertyValue("CellBackColor", Any(ToOfficeColor(static_cast<TColor>(Num(v)))));
        ps->setPropertyValue("IsCellBackgroundTransparent", Any(false));
        break;
      case Prop::FontName: ps->setPropertyValue("CharFontName", Any(ToOU(Str(v)))); break;
      // CharHeight is a float property, and an Any holding a double would not convert to it.
      case Prop::FontSize: ps->setPropertyValue("CharHeight", Any(static_cast<float>(Num(v)))); break;
      case Prop::FontColor:
        ps->setPropertyValue("CharColor", Any(ToOfficeColor(static_cast<TColor>(Num(v)))));
        break;
      case Prop::FontBold:
        ps->setPropertyValue("CharWeight",
                             Any(Flag(v) ? css::awt::FontWeight::BOLD : css::awt::FontWeight::NORMAL));
        break;
      case Prop::FontItalic:
        ps->setPropertyValue("CharPosture",
                             Any(Flag(v) ? css::awt::FontSlant_ITALIC : css::awt::FontSlant_NONE));
        break;
      case Prop::FontUnderline:
        ps->setPropertyValue("CharUnderline",
                             Any(Flag(v) ? css::awt::FontUnderline::SINGLE : css::awt::FontUnderline::NONE));
        break;
      case Prop::NumberFormat: ps->setPropertyValue("NumberFormat", Any(book_.FormatKey(Str(v)))); break;
      case Prop::ColumnWidth: ps->setPropertyValue("Width", Any(ColumnWidthHmm(Num(v)))); break;
      case Prop::RowHeight: ps->setPropertyValue("Height", Any(PointsToHmm(Num(v)))); break;
      case Prop::HorizontalAlignment: {
        int code = static_cast<int>(Num(v));
        auto j = code == xlRight    ? css::table::CellHoriJustify_RIGHT
                 : code == xlCenter ? css::table::CellHoriJustify_CENTER
                 : code == xlLeft   ? css::table::CellHoriJustify_LEFT
                                    : css::table::CellHoriJustify_STANDARD;
        ps->setPropertyValue("HoriJustify", Any(j));
        break;
      }
      case Prop::BorderLeft: case Prop::BorderTop: case Prop::BorderBottom: case Prop::BorderRight: {
        css::table::BorderLine2 line;
        // A value of 0 sends a line without any width, which removes the border.
        if (static_cast<int>(Num(v)) != 0) {
          line.LineStyle = css::table::BorderLineStyle::SOLID;
          line.OuterLineWidth = 26;  // the thin line of the 97-2003 files
          line.LineWidth = 26;
        }
        const char* name = p == Prop::BorderLeft  ? "LeftBorder"
                           : p == Prop::BorderTop ? "TopBorder"
                           : p == Prop::BorderBottom ? "BottomBorder"
                                                     : "RightBorder";
        ps->setPropertyValue(rtl::OUString::createFromAscii(name), Any(line));
        break;
      }
      // The office keeps the opposite flag, visible instead of hidden.
      case Prop::Hidden: ps->setPropertyValue("IsVisible", Any(!Flag(v))); break;
    }
  });
}

// Reads only the fill colour and the font's name, size and colour; any other property throws.
PropValue UnoWorksheet::GetProperty(const RangeRef& ref, Prop p) {
  FlushRuns();
  return Try(PropName(p), [&]() -> PropValue {
    Reference<css::beans::XPropertySet> ps = PropSet(Target(ref));
    switch (p) {
      case Prop::InteriorColor: {
        bool transparent = false;
        ps->getPropertyValue("IsCellBackgroundTransparent") >>= transparent;
        // Starts at -1, so a range that gives no colour reads as white, the same as a transparent
        // background.
        sal_Int32 c = -1;
        ps->getPropertyValue("CellBackColor") >>= c;
        return static_cast<double>(transparent || c < 0 ? clWhite : FromOfficeColor(c));
      }
      case Prop::FontName: {
        rtl::OUString name;
        ps->getPropertyValue("CharFontName") >>= name;
        return FromOU(name);
      }
      case Prop::FontSize: {
        float size = 0;
        ps->getPropertyValue("CharHeight") >>= size;
        return static_cast<double>(size);
      }
      case Prop::FontColor: {
        sal_Int32 c = -1;
        ps->getPropertyValue("CharColor") >>= c;
        return static_cast<double>(c < 0 ? clBlack : FromOfficeColor(c));  // -1: automatic
      }
      default:
        throw OfficeError(std::string(PropName(p)) + " cannot be read");
    }
  });
}

// Tells whether texts for this column must be kept as typed. The office is asked once per column,
// and the answer is cached until a number format is set.
bool UnoWorksheet::TextFormatColumn(int col) {
  auto it = textColumns_.find(col);
  if (it != textColumns_.end()) return it->second;
  bool text = Try("NumberFormat", [&] {
    Reference<css::table::XColumnRowRange> cr(sheet_, UNO_QUERY_THROW);
    // Stays 0 if the office returns no single format for the column.
    sal_Int32 key = 0;
    PropSet(Reference<css::uno::XInterface>(cr->getColumns()->getByIndex(col - 1), UNO_QUERY_THROW))
            ->getPropertyValue("NumberFormat") >>= key;
    rtl::OUString code;
    Reference<css::beans::XPropertySet> format = book_.formats_->getByKey(key);
    if (format.is()) format->getPropertyValue("FormatString") >>= code;
    return code == "@";
  });
  textColumns_[col] = text;
  return text;
}

// Types one row and adds it to the pending block. Only a range of exactly one row with one text
// per cell is accepted.
void UnoWorksheet::SetValues(const RangeRef& ref, const std::vector<std::string>& texts) {
  const int width = ref.col2 - ref.col1 + 1;
  if (ref.kind != RangeRef::Cells || ref.row1 != ref.row2 || width < 1 ||
      static_cast<int>(texts.size()) != width)
    throw OfficeError("Range.Value: a row of " + IntToStr(static_cast<int>(texts.size())) +
                      " values for a range of " + IntToStr(width) + " cells");
  // The row joins the block only if it has the same first column and width and comes right after
  // the last one: a block from row 5 with three rows takes row 8 next. Any other row, even one
  // going back up, sends the block and starts a new one.
  bool follows = !block_.empty() && ref.col1 == blockCol_ && width == blockWidth_ &&
                 ref.row1 == blockRow_ + static_cast<int>(block_.size());
  if (!follows) {
    Flush();
    blockRow_ = ref.row1;
    blockCol_ = ref.col1;
    blockWidth_ = width;
  }
  std::vector<Typed> row;
  row.reserve(texts.size());
  for (int k = 0; k < width; ++k)
    row.push_back(TypeValue(texts[static_cast<std::size_t>(k)], TextFormatColumn(ref.col1 + k)));
  block_.push_back(std::move(row));
  // A full block is sent at once, which limits the memory held; the next row then finds the block
  // empty and starts another.
  if (block_.size() >= kBlockRows) Flush();
}

void UnoWorksheet::Flush() {
  FlushRuns();
  if (block_.empty()) return;
  // The rows leave block_ before the office is called, so a failing block is not sent again. The
  // block's row, column and width stay as they are, because the code below still needs them.
  std::vector<std::vector<Typed>> rows = std::move(block_);
  block_.clear();
  const int n = static_cast<int>(rows.size());
  Try("Range.Value", [&] {
    Sequence<Sequence<Any>> data(n);
    Sequence<Any>* out = data.getArray();
    for (int r = 0; r < n; ++r) {
      Sequence<Any> line(blockWidth_);
      Any* cell = line.getArray();
      for (int k = 0; k < blockWidth_; ++k) {
        const Typed& t = rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)];
        // Texts go as strings, which setDataArray stores without parsing, so a text of digits
        // stays text. All other kinds go as plain numbers.
        cell[k] = t.kind == Kind::Text ? Any(ToOU(t.text)) : Any(t.number);
      }
      out[r] = line;
    }
    // The last column and row are included: first column 2 with width 3 gives 1 to 3, and first
    // row 5 with 4 rows gives 4 to 7. The range must have exactly the size of the data, or
    // setDataArray refuses it.
    Reference<XCellRange> range = sheet_->getCellRangeByPosition(
        blockCol_ - 1, blockRow_ - 1, blockCol_ + blockWidth_ - 2, blockRow_ + n - 2);
    Reference<css::sheet::XCellRangeData>(range, UNO_QUERY_THROW)->setDataArray(data);
    // Dates and times typed into a general cell show as dates and times: one
    // call per run of such cells down a column.
    for (int k = 0; k < blockWidth_; ++k) {
      int r = 0;
      while (r < n) {
        Kind kind = rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)].kind;
        int end = r + 1;
        while (end < n && rows[static_cast<std::size_t>(end)][static_cast<std::size_t>(k)].kind == kind) ++end;
        // Cells of a text column are of kind Text whatever they look like, so their format is not
        // touched here.
        if (kind == Kind::Date || kind == Kind::DateTime || kind == Kind::Time) {
          const char* code = kind == Kind::Date       ? "YYYY-MM-DD"
                             : kind == Kind::DateTime ? "YYYY-MM-DD HH:MM:SS"
                                                      : "HH:MM:SS";
          // The run covers r up to but not including end: in a block from row 5, r = 0 and end = 3
          // give the 0-based rows 4 to 6.
          PropSet(sheet_->getCellRangeByPosition(blockCol_ - 1 + k, blockRow_ - 1 + r,
                                                 blockCol_ - 1 + k, blockRow_ - 2 + end))
              ->setPropertyValue("NumberFormat", Any(book_.FormatKey(code)));
        }
        r = end;
      }
    }
  });
}

}  // namespace

// Takes over the document. If it is not a workbook, it is closed and an OfficeError is thrown.
std::unique_ptr<Workbook> MakeWorkbook(Session& session, Reference<css::lang::XComponent> doc) {
  return std::make_unique<UnoWorkbook>(session, std::move(doc));
}

}  // namespace kvt::office::uno
