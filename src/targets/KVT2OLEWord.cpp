// The word-processor target: a cell writer whose hooks fill a document of
// the office's word processor instead of a stream. Header and footer lines
// become paragraphs, the title row and the records become rows of one table
// (each row appended before it is written, so the table ends with an empty
// row), pictures of graphic fields go into their cells, and the document is
// saved and closed when the output file part closes.
#include <algorithm>

#include "korvanta/KVT2OLE.h"
#include "korvanta/KVTUtils.h"
#include "korvanta/Streams.h"
#include "office/OfficeModel.h"

namespace kvt {

namespace {

// Columns a table of the word processor holds.
constexpr int kMaxTableColumns = 63;

int WordAlignment(TAlignment a) {
  switch (a) {
    case taRightJustify: return office::wdAlignParagraphRight;
    case taCenter: return office::wdAlignParagraphCenter;
    case taLeftJustify:
    default: return office::wdAlignParagraphLeft;
  }
}

}  // namespace

const TClassInfo* TKorvantaToWord::StaticClassInfo() {
  using T = TKorvantaToWord;
  using R = TKVTCustomBaseComponent;
  static const TClassInfo info{
      "TKorvantaToWord",
      TKorvantaToCellFile::StaticClassInfo(),
      {PropObj<R, TKorvantaStyle>("ExportStyle", "TKorvantaStyle", &R::ExportStyle,
                                  &R::SetExportStyle),
       PropObj<T, TKVTPageSetup>("PageSetup", "TKVTPageSetup", &T::PageSetup, &T::SetPageSetup),
       PropOrd<T, bool>("UseCurrentInstance", TypeInfoBoolean(), &T::UseCurrentInstance,
                        &T::SetUseCurrentInstance),
       PropStr<T>("TemplateFile", &T::TemplateFile, &T::SetTemplateFile),
       PropOrd<T, bool>("AutoFitColumns", TypeInfoBoolean(), &T::AutoFitColumns,
                        &T::SetAutoFitColumns)}};
  return &info;
}

TKorvantaToWord::TKorvantaToWord(TComponent* owner)
    : TKorvantaToCellFile(owner), pageSetup_(std::make_unique<TKVTPageSetup>()) {
  SetTableType(teWord);
}

// Covers an export that never reached CloseFilePart: the application is let go without saving.
TKorvantaToWord::~TKorvantaToWord() { ReleaseApplication(); }

// Copies the settings only. The application, document and table of a running export stay with
// their own component, and the page setup is copied by value, so the two objects share nothing.
void TKorvantaToWord::Assign(const TPersistent& source) {
  TKorvantaToCellFile::Assign(source);
  if (auto* s = dynamic_cast<const TKorvantaToWord*>(&source)) {
    pageSetup_->Assign(*s->pageSetup_);
    useCurrentInstance_ = s->useCurrentInstance_;
    templateFile_ = s->templateFile_;
    autoFitColumns_ = s->autoFitColumns_;
  }
}

// The result is the 1-based place in the table: clBlack gives 1, clRed gives 6. Only exact matches
// count; 0 means no match, and WriteCell then leaves the colour as it is.
int TKorvantaToWord::WordColorIndex(TColor color) {
  static const TColor table[] = {clBlack, clBlue,   clAqua,  clLime,  clFuchsia, clRed,
                                 clYellow, clWhite, clNavy,  clTeal,  clGreen,   clPurple,
                                 clMaroon, clOlive, clGray,  clSilver};
  TColor rgb = ColorToRGB(color);
  for (int i = 0; i < 16; ++i)
    if (table[i] == rgb) return i + 1;
  return 0;
}

// Inches and centimetres go through twips, 20 to the point: 1 inch is 1440 / 20 = 72 points, 2 cm
// are 1134 / 20 = 56.7. Picas are converted by the application when there is one, otherwise at 12
// points each.
double TKorvantaToWord::ToPoints(TKVTMeasure measure, double value) const {
  switch (measure) {
    case emInch: return value * 1440 / 20;
    case emCentimeters: return value * 567 / 20;
    case emPicas: return app_ ? app_->PicasToPoints(value) : value * 12;
    case emPoint:
    default: return value;
  }
}

// ------------------------------------------------------------------ hooks

void TKorvantaToWord::CreateFileStream(const std::string& fileName) {
  // What can be checked here is checked before the office starts.
  std::string problem;
  // Called only for the problem it reports about the file name; the filter itself is not used
  // here.
  office::DocumentFilter(fileName, problem);
  if (!problem.empty()) throw Exception(problem);
  std::string missing = OfficeMissingReason(true);
  if (!missing.empty()) throw Exception(missing);

  try {
    if (!app_) {
      app_ = office::CreateApplication(UseCurrentInstance(), OfficeSettings());
      app_->SetScreenUpdating(false);
      app_->SetCheckSpellingAsYouType(false);
      app_->SetCheckGrammarAsYouType(false);
    }
    // Merging into an existing file wins over the template, and the template over an empty
    // document. Whichever is opened, CloseFilePart saves it under outputFileName_.
    if (Options().contains(soMergeData) && FileExists(FileName())) app_->OpenDocument(FileName());
    else if (!TemplateFile().empty()) app_->OpenDocument(TemplateFile());
    else app_->AddDocument();
    // A plain pointer to a document the application holds, so it has to be cleared before app_
    // goes away.
    document_ = &app_->ActiveDocument();
    TKVTPageSetup* ps = PageSetup();
    if (!ps->UseDefault()) {
      const std::pair<office::Margin, float> margins[] = {
          {office::Margin::Top, ps->TopMargin()},
          {office::Margin::Bottom, ps->BottomMargin()},
          {office::Margin::Left, ps->LeftMargin()},
          {office::Margin::Right, ps->RightMargin()}};
      // A margin of zero or less keeps what the document or template already has.
      for (const auto& [margin, value] : margins)
        if (value > 0) document_->SetPageMargin(margin, ToPoints(ps->Measure(), value));
    }
    outputFileName_ = fileName;
  } catch (...) {
    // Without this a failed start would leave the office running with a half-prepared document.
    ReleaseApplication();
    throw;
  }
}

void TKorvantaToWord::WriteDimensions(int rowCount, int colCount) {
  TKorvantaToCellFile::WriteDimensions(rowCount, colCount);
  rowCount_ = rowCount;
  colCount_ = colCount;
  // The max keeps a negative count from turning into a huge unsigned size. Entries left at 0 mean
  // that no width was given.
  columnWidths_.assign(static_cast<std::size_t>(std::max(colCount, 0)), 0);
}

void TKorvantaToWord::WriteColumnWidth(int index, int width) {
  TKorvantaToCellFile::WriteColumnWidth(index, width);
  if (width >= 1 && index >= 0 && index <= 63 &&
      index < static_cast<int>(columnWidths_.size()))
    columnWidths_[static_cast<std::size_t>(index)] = width * 4;
}

void TKorvantaToWord::WriteDataBegin() {
  TKorvantaToCellFile::WriteDataBegin();
  if (!document_ || rowCount_ < 1 || colCount_ < 2) return;
  // With more visible columns than a table holds, the table gets all the
  // columns it can; cells beyond them are left out.
  const int columns = std::min(colCount_ - 1, kMaxTableColumns);
  table_ = &document_->AddTable(1, columns);
  // Every part has the same columns: those left out are counted once.
  if (PartNumber() == 0 && colCount_ - 1 > columns)
    AddWarning(wkColumnsDropped, colCount_ - 1 - columns,
               Geometry().Layout() == elColumnar && VisibleColumnCount() > columns
                   ? ColumnName(VisibleColumn(columns))
                   : std::string(),
               0, kMaxTableColumns);

  const bool cols = Options().contains(soColLines), rows = Options().contains(soRowLines);
  const std::pair<int, bool> borders[] = {
      {office::wdBorderLeft, cols},  {office::wdBorderRight, cols},
      {office::wdBorderVertical, cols}, {office::wdBorderTop, rows},
      {office::wdBorderBottom, rows}, {office::wdBorderHorizontal, rows}};
  for (const auto& [kind, on] : borders)
    table_->SetBorderLineStyle(kind, on ? office::wdLineStyleSingle : office::wdLineStyleNone);

  if (PageSetup()->TableWidth() != 0)
    table_->SetWidth(ToPoints(PageSetup()->Measure(), PageSetup()->TableWidth()));

  // Column widths (four points a character), scaled down to the table's
  // width when together they are wider.
  const int n = static_cast<int>(columnWidths_.size());
  long long total = 0;
  for (int i = 0; i <= n - 2; ++i) total += columnWidths_[static_cast<std::size_t>(i)];
  const long long w = static_cast<long long>(table_->Width());
  if (total != 0 && w < total)
    for (int i = 0; i <= n - 2; ++i) {
      int& entry = columnWidths_[static_cast<std::size_t>(i)];
      entry = static_cast<int>(entry * w / total);
    }
  for (int i = 0; i <= n - 2 && i < columns; ++i)
    if (columnWidths_[static_cast<std::size_t>(i)] != 0)
      table_->SetColumnWidth(i + 1, columnWidths_[static_cast<std::size_t>(i)]);
}

// InData decides where the text goes: outside the data part it becomes a paragraph, inside it a
// cell of the table that WriteDataBegin made.
void TKorvantaToWord::WriteCell(TField* field, TCellType cellType, int aRow, int aCol,
                                const std::string& text, TAlignment alignment, const TFont* font,
                                TColor color) {
  // Column numbers start at 0, so 62 is the last of the 63 columns a table holds. Cells beyond it
  // do not reach the inherited writer either.
  if (aCol > 62) return;
  TKorvantaToCellFile::WriteCell(field, cellType, aRow, aCol, text, alignment, font, color);
  if (!document_) return;
  if (!InData()) {
    document_->AppendParagraph(text, WordAlignment(alignment));
    return;
  }
  if (!table_) return;
  // Must stay ahead of the test for empty text: a record with an empty first cell still needs its
  // row, or the rows after it would no longer match aRow.
  if (aCol == 0) table_->AddRow();
  if (text.empty()) return;
  // aRow also counts the header lines, which are not in the table: with 2 of them, aRow 2 is table
  // row 1.
  const int r = aRow - Header()->Count() + 1;
  const int c = aCol + 1;
  if (c > table_->ColumnCount()) return;

  if (field && field->IsBlob() && !field->IsNull() && field->BlobType() == ftGraphic) {
    std::string data = field->AsString();
    std::string file = GetPictureFileName("", 0, data);
    {
      // The inner block closes the stream, so the picture is completely written before AddPicture
      // opens it.
      TFileStream out(file, fmCreate);
      out.Write(data.data(), data.size());
    }
    // The picture file is temporary and is deleted whether or not AddPicture succeeds.
    try {
      table_->AddPicture(r, c, file);
    } catch (...) {
      DeleteFile(file);
      throw;
    }
    DeleteFile(file);
    return;
  }

  std::unique_ptr<office::CellRange> cell = table_->Cell(r, c);
  if (Options().contains(soColorsFonts) && font) {
    if (font->Style().contains(fsBold)) cell->SetBold(true);
    if (font->Style().contains(fsItalic)) cell->SetItalic(true);
    if (font->Style().contains(fsUnderline)) cell->SetUnderline(true);
    if (int index = WordColorIndex(font->Color())) cell->SetFontColorIndex(index);
    // The font name, like the alignment below, is set only when it differs from what the cell
    // already has.
    if (cell->FontName() != font->Name()) cell->SetFontName(font->Name());
    if (int index = WordColorIndex(color)) cell->SetHighlightColorIndex(index);
  }
  if (cell->ParagraphAlignment() != WordAlignment(alignment))
    cell->SetParagraphAlignment(WordAlignment(alignment));
  cell->InsertAfter(text);
}

void TKorvantaToWord::CloseFilePart() {
  TKorvantaToCellFile::CloseFilePart();
  if (closing_) return;  // a failure while closing: not again
  closing_ = true;
  try {
    if (table_ && AutoFitColumns()) table_->AutoFitColumns();
    if (document_) {
      WriteFooter();
      // Into a file of the run, put in place with the others when it ends.
      document_->SaveAs(outputFileName_, CreateOutputFile(outputFileName_)->WorkingName());
      CloseDocument();
      app_->SetScreenUpdating(true);
    }
  } catch (...) {
    CloseDocument();
    ReleaseApplication();
    closing_ = false;
    throw;
  }
  ReleaseApplication();
  closing_ = false;
}

void TKorvantaToWord::CloseDocument() {
  // Both pointers are cleared before Close, so nothing refers to the document any more even if
  // Close throws.
  office::Document* doc = document_;
  table_ = nullptr;
  document_ = nullptr;
  if (doc) doc->Close();
}

// An office this component started is told to quit; one it attached to is
// only let go (what it still holds of ours is closed unsaved).
void TKorvantaToWord::ReleaseApplication() {
  table_ = nullptr;
  document_ = nullptr;
  if (!app_) return;
  // app_ is emptied before Quit, so a repeated call finds nothing to do. Errors from Quit are
  // swallowed because the destructor and the error handlers call this method.
  std::unique_ptr<office::Application> app = std::move(app_);
  try {
    app->Quit();
  } catch (...) {
  }
}

}  // namespace kvt
