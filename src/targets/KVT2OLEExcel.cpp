// The workbook target: the whole export is one body of calls to the
// spreadsheet's automation model. It opens or creates the workbook, finds or
// adds the sheet named like KeyGenerator (below what a merged sheet already
// holds), formats whole columns, writes header lines, the title row, one row
// per record as a one-row value array, pictures of graphic fields over their
// cells and the footer lines, then saves in the format of ExcelVersion.
#include <algorithm>

#include "korvanta/CodePages.h"
#include "korvanta/ExCnst.h"
#include "korvanta/KVT2OLE.h"
#include "korvanta/KVTStat.h"
#include "korvanta/KVTUtils.h"
#include "korvanta/OutputFile.h"
#include "korvanta/Pictures.h"
#include "korvanta/Streams.h"
#include "office/OfficeModel.h"

namespace kvt {

using office::Range;
using office::Worksheet;

namespace {

// A 97-2003 workbook holds 256 columns and 65536 rows; the office leaves out
// whatever lies past them when it saves one, without a word.
constexpr const char* kBiffFilter = "MS Excel 97";
constexpr int kBiffColumns = 256;
constexpr int kBiffRows = 65536;
// The office saves at most this many characters (UTF-16 units) of a cell in
// an .xls or .xlsx file, and cuts the rest; an .ods file keeps them all.
constexpr int kMaxCellText = 32767;
constexpr const char* kOdsFilter = "calc8";

// An unknown value is treated as left, so the result is a valid code for whatever is passed.
int AlignmentCode(TAlignment a) {
  switch (a) {
    case taRightJustify: return office::xlRight;
    case taCenter: return office::xlCenter;
    case taLeftJustify:
    default: return office::xlLeft;
  }
}

// Font.Name, Font.Size and Font.Color where they differ from the cell's,
// then the styles the font has.
void ApplyCellFont(const Range& cell, const TFont& font) {
  // Properties are read first and written on a difference, because FormatColumns has usually given
  // the whole column the same font already. Styles are switched on and not off here; a style the
  // font lacks leaves the cell as it was.
  auto f = cell.Font();
  if (f.Name() != font.Name()) f.SetName(font.Name());
  if (f.Size() != font.Size()) f.SetSize(font.Size());
  TColor color = ColorToRGB(font.Color());
  if (f.Color() != color) f.SetColor(color);
  if (font.Style().contains(fsBold)) f.SetBold(true);
  if (font.Style().contains(fsItalic)) f.SetItalic(true);
  if (font.Style().contains(fsUnderline)) f.SetUnderline(true);
}

}  // namespace

const TClassInfo* TKorvantaToExcel::StaticClassInfo() {
  using T = TKorvantaToExcel;
  using B = TKorvantaBaseComponent;
  using R = TKVTCustomBaseComponent;
  static const TClassInfo info{
      "TKorvantaToExcel",
      TKorvantaBaseComponent::StaticClassInfo(),
      {PropOrd<B, TActionAfterExport>("ActionAfterExport", TypeInfoActionAfterExport(),
                                      &B::ActionAfterExport, &B::SetActionAfterExport),
       PropStr<B>("FileName", &B::FileName, &B::SetFileName),
       PropOrd<R, bool>("AddTitle", TypeInfoBoolean(), &R::AddTitle, &R::SetAddTitle),
       PropOrd<R, TCharacterSet>("CharacterSet", TypeInfoCharacterSet(), &R::CharacterSet,
                                 &R::SetCharacterSet),
       PropObj<R, TStrings>("Header", "TStrings", &R::Header, &R::SetHeader),
       PropObj<R, TStrings>("Footer", "TStrings", &R::Footer, &R::SetFooter),
       PropObj<R, TKorvantaStyle>("ExportStyle", "TKorvantaStyle", &R::ExportStyle,
                                  &R::SetExportStyle),
       PropEvent<R>("OnGetCellParams", "TGetCellParamsEvent", &R::OnGetCellParams),
       PropOrd<T, bool>("AutoFitColumns", TypeInfoBoolean(), &T::AutoFitColumns,
                        &T::SetAutoFitColumns),
       PropOrd<T, bool>("UseCurrentInstance", TypeInfoBoolean(), &T::UseCurrentInstance,
                        &T::SetUseCurrentInstance),
       PropOrd<T, TMSExcelVersion>("ExcelVersion", TypeInfoExcelVersion(), &T::ExcelVersion,
                                   &T::SetExcelVersion),
       PropStr<T>("TemplateFile", &T::TemplateFile, &T::SetTemplateFile),
       PropObj<T, TKVTPageSetup>("PageSetup", "TKVTPageSetup", &T::PageSetup, &T::SetPageSetup)}};
  return &info;
}

// The page setup object is owned by the component and exists for its whole life, so DoExport can
// use it without a null check.
TKorvantaToExcel::TKorvantaToExcel(TComponent* owner)
    : TKorvantaBaseComponent(owner), pageSetup_(std::make_unique<TKVTPageSetup>()) {
  SetTableType(teExcel);
}

TKorvantaToExcel::~TKorvantaToExcel() = default;

// From a source of another class, such as the monitor, only the common settings arrive. The page
// setup is copied by content, so the two components never share one object.
void TKorvantaToExcel::Assign(const TPersistent& source) {
  TKorvantaBaseComponent::Assign(source);
  if (auto* s = dynamic_cast<const TKorvantaToExcel*>(&source)) {
    autoFitColumns_ = s->autoFitColumns_;
    useCurrentInstance_ = s->useCurrentInstance_;
    excelVersion_ = s->excelVersion_;
    templateFile_ = s->templateFile_;
    pageSetup_->Assign(*s->pageSetup_);
  }
}

// Integers get "0" and dates an empty format; the rest, floating-point types included, get "@",
// the spreadsheet's text format, which keeps a string such as "007" as written. The parameter is
// set on all paths, so its former content does not matter.
void TKorvantaToExcel::GetNumberFormat(TFieldType fieldType, std::string& format) {
  switch (fieldType) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: format = "0"; break;
    case ftDate: case ftTime: case ftDateTime: format.clear(); break;
    default: format = "@"; break;
  }
}

// Letters form a number system without a zero, hence the - 1 in both steps. For 28: 27 % 26 = 1
// gives B, 27 / 26 = 1 remains and gives A in front, so "AB"; 26 gives "Z" and 702 "ZZ". Zero or
// less gives an empty string, which WriteRecords must not use in a range address.
std::string TKorvantaToExcel::ColumnLetters(int number) {
  std::string letters;
  while (number > 0) {
    int digit = (number - 1) % 26;
    letters.insert(letters.begin(), static_cast<char>('A' + digit));
    number = (number - 1) / 26;
  }
  return letters;
}

// evExcel5 and evExcel7 share one code. evExcelAuto and unknown values give 0, and DoExport passes
// that on both to the early check and to SaveAs.
int TKorvantaToExcel::FileFormatCode(TMSExcelVersion version) {
  switch (version) {
    case evExcel2: return 16;
    case evExcel2FarEast: return 27;
    case evExcel3: return 29;
    case evExcel4: return 33;
    case evExcel5: case evExcel7: return 39;
    case evExcel9597: return 43;
    case evExcelAuto:
    default: return 0;
  }
}

// --------------------------------------------------------------- the body

void TKorvantaToExcel::DoExport() {
  // What can be checked here is checked before the office starts.
  std::string problem;
  // Called for the problem text alone, with the same file name and format code that SaveAs gets at
  // the end, so an unsuitable pair fails before the records are read.
  office::WorkbookFilter(FileName(), FileFormatCode(ExcelVersion()), problem);
  if (!problem.empty()) throw Exception(problem);
  std::string missing = OfficeMissingReason(false);
  if (!missing.empty()) throw Exception(missing);

  std::unique_ptr<office::Application> app =
      office::CreateApplication(UseCurrentInstance(), OfficeSettings());
  // Quit also on failure: an unfinished workbook is closed unsaved, and an
  // office this run started is ended.
  try {
    RunBody(*app);
  } catch (...) {
    // A failure of Quit is swallowed here, since the exception that broke the export is the one
    // the user needs to see; it is rethrown below.
    try {
      app->Quit();
    } catch (...) {
    }
    throw;
  }
  // Stands outside the try block, so that a Quit that fails after a good run is reported and not
  // attempted a second time.
  app->Quit();
}

void TKorvantaToExcel::CheckRow(int row) const {
  if (maxRows_ > 0 && row > maxRows_)
    throw Exception(Format(SSheetRowLimit, {"XLS", IntToStr(maxRows_)}));
}

void TKorvantaToExcel::NoteCellText(const std::string& text, const std::string& column,
                                    int record) {
  // No code page takes more than a byte for a UTF-16 unit.
  if (maxText_ == 0 || text.size() <= static_cast<std::size_t>(maxText_)) return;
  const std::string utf8 = AnsiToUtf8(text);
  std::int64_t units = 0;
  for (std::size_t pos = 0; pos < utf8.size();)
    units += NextUtf8Char(utf8, pos) >= 0x10000 ? 2 : 1;
  if (units > maxText_) AddWarning(wkTextsCut, 1, column, record, maxText_);
}

void TKorvantaToExcel::RunBody(office::Application& app) {
  std::string problem;
  const std::string filter =
      office::WorkbookFilter(FileName(), FileFormatCode(ExcelVersion()), problem);
  const bool biff = filter == kBiffFilter;
  maxRows_ = biff ? kBiffRows : 0;
  maxText_ = filter == kOdsFilter ? 0 : kMaxCellText;
  if (biff && VisibleColumnCount() > kBiffColumns)
    AddWarning(wkColumnsDropped, VisibleColumnCount() - kBiffColumns,
               VisibleColumn(kBiffColumns)->FieldName(), 0, kBiffColumns);

  office::Workbook& book = Options().contains(soMergeData) && FileExists(FileName())
                               ? app.OpenWorkbook(FileName())
                               : app.AddWorkbook(TemplateFile());

  // The target sheet, and the row above the export.
  Worksheet* sheet = nullptr;
  int r0 = 0;
  for (int i = 1, n = book.SheetCount(); i <= n && !sheet; ++i) {
    Worksheet& s = book.Sheet(i);
    if (s.Name() == KeyGenerator()) {
      s.Activate();
      r0 = s.UsedRangeRowCount() + 2;
      sheet = &s;
    }
  }
  if (!sheet) {
    sheet = &book.AddSheet();
    sheet->SetName(KeyGenerator());
  }

  TKVTPageSetup* ps = PageSetup();
  if (!ps->UseDefault()) {
    sheet->SetPageMargin(office::Margin::Left, ps->LeftMargin());
    sheet->SetPageMargin(office::Margin::Right, ps->RightMargin());
    sheet->SetPageMargin(office::Margin::Top, ps->TopMargin());
    sheet->SetPageMargin(office::Margin::Bottom, ps->BottomMargin());
  }
  if (ps->Orientation() == emPortrait) sheet->SetPageOrientation(office::xlPortrait);
  if (ps->Orientation() == emLandscape) sheet->SetPageOrientation(office::xlLandscape);

  FormatColumns(*sheet);

  const int h = Header()->Count();
  for (int i = 0; i < h; ++i) WriteHeaderFooterLine(*sheet, r0 + i + 1, (*Header())[i]);
  int row = r0 + h + 1;
  if (AddTitle()) {
    WriteTitleRow(*sheet, row);
    row += Options().contains(soBlankRowAfterCaptions) ? 2 : 1;
  }
  WriteRecords(*sheet, row);
  for (int i = 0; i < Footer()->Count(); ++i) WriteHeaderFooterLine(*sheet, row++, (*Footer())[i]);

  for (int k = 1; k <= Columns()->Count(); ++k) sheet->Columns(k).SetHidden(false);
  if (AutoFitColumns()) sheet->AutoFitColumns();
  app.SetDisplayAlerts(false);
  // Saved beside the workbook and put in its place once whole: a save that
  // fails leaves the old workbook.
  TOutputFileStream saved(FileName());
  book.SaveAs(FileName(), FileFormatCode(ExcelVersion()), saved.WorkingName());
  book.Close();
  saved.Commit();
}

void TKorvantaToExcel::FormatColumns(Worksheet& sheet) {
  const bool colorsFonts = Options().contains(soColorsFonts);
  // Sheet columns count from 1 and VisibleColumn from 0; hidden export columns take no sheet
  // column, so the sheet has no gaps.
  for (int k = 1; k <= VisibleColumnCount(); ++k) {
    TKVTColumn* column = VisibleColumn(k - 1);
    Range c = sheet.Columns(k);
    if (colorsFonts) {
      TColor color = ColorToRGB(column->Color());
      if (c.Interior().Color() != color) c.Interior().SetColor(color);
      const TFont& font = *column->Font();
      c.Font().SetName(font.Name());
      c.Font().SetSize(font.Size());
      c.Font().SetColor(ColorToRGB(font.Color()));
      if (font.Style().contains(fsBold)) c.Font().SetBold(true);
      if (font.Style().contains(fsItalic)) c.Font().SetItalic(true);
      if (font.Style().contains(fsUnderline)) c.Font().SetUnderline(true);
    }
    // With soFieldMask the text already carries its format, so the column keeps whatever number
    // format the sheet has.
    if (!Options().contains(soFieldMask)) {
      std::string format;
      GetNumberFormat(Engine()->GetFieldType(column), format);
      c.SetNumberFormat(format);
    }
    // Caps wide columns: a width of 200 becomes 50, while 12 stays 12.
    c.SetColumnWidth(std::min(column->Width(), 50));
    c.SetHorizontalAlignment(AlignmentCode(column->Alignment()));
    if (Options().contains(soColLines)) {
      c.Borders(office::xlEdgeLeft).SetLineStyle(office::xlContinuous);
      c.Borders(office::xlEdgeRight).SetLineStyle(office::xlContinuous);
    }
  }
}

void TKorvantaToExcel::WriteHeaderFooterLine(Worksheet& sheet, int row, const std::string& line) {
  CheckRow(row);
  std::string text = line;
  TFont font;
  TAlignment alignment = taLeftJustify;
  TColor color = clWhite;
  TCellType type = ctString;
  if (OnGetCellParams) OnGetCellParams(this, nullptr, text, font, alignment, color, type);
  if (CharacterSet() == csASCII_MSDOS) text = ConvertToOEM(text);
  NoteCellText(text, "", 0);
  sheet.Cells(row, 1).SetValue(text);
}

void TKorvantaToExcel::WriteTitleRow(Worksheet& sheet, int row) {
  CheckRow(row);
  const bool colorsFonts = Options().contains(soColorsFonts);
  const bool fieldNames = Options().contains(soUseFieldNameAsCaption);
  for (int k = 1; k <= VisibleColumnCount(); ++k) {
    TKVTColumn* column = VisibleColumn(k - 1);
    TKVTColumnTitle* title = column->Title();
    std::string text = fieldNames ? column->FieldName() : title->Caption();
    TColor color = title->Color();
    TFont font = *title->Font();
    TAlignment alignment = title->Alignment();
    TCellType type = ctString;
    if (OnGetCellParams) OnGetCellParams(this, nullptr, text, font, alignment, color, type);
    Range cell = sheet.Cells(row, k);
    if (colorsFonts) {
      if (color != title->Color() || color != column->Color())
        cell.Interior().SetColor(ColorToRGB(color));
      if (alignment != title->Alignment()) cell.SetHorizontalAlignment(AlignmentCode(alignment));
      ApplyCellFont(cell, font);
    }
    if (CharacterSet() == csASCII_MSDOS) text = ConvertToOEM(text);
    cell.SetValue(text);
  }
  if (Options().contains(soRowLines)) {
    sheet.Rows(row).Borders(office::xlEdgeTop).SetLineStyle(office::xlContinuous);
    sheet.Rows(row).Borders(office::xlEdgeBottom).SetLineStyle(office::xlContinuous);
  }
}

void TKorvantaToExcel::WriteRecords(Worksheet& sheet, int& row) {
  TKVTCustomDataEngine* engine = Engine();
  const bool colorsFonts = Options().contains(soColorsFonts);
  const int visible = VisibleColumnCount();
  std::vector<std::string> values(static_cast<std::size_t>(visible));
  const std::string last = ColumnLetters(visible);
  int pictures = 0;

  bool prepared = false, disabled = false;
  try {
    engine->DisableControls();
    disabled = true;
    engine->BeforeExecute();
    prepared = true;
    engine->First();
    SetTotalRows(0);
    while (!IsExportCancelled() && !engine->Eof()) {
      if (AnimatedStatus()) UpdateProgress(GetLanguageString(msgExporting), TotalRows());
      if (OnProgress) {
        bool abort = false;
        OnProgress(this, TotalRows(), engine->GetRecordCount(), abort);
        if (abort) SetExportCancelled(true);
      }
      SetTotalRows(TotalRows() + 1);
      CheckRow(row);
      for (int k = 1; k <= visible; ++k) {
        TKVTColumn* column = VisibleColumn(k - 1);
        TColor color = column->Color();
        TFont font = *column->Font();
        TAlignment alignment = column->Alignment();
        bool constant = column->ColumnKind() == ckConstant;
        TField* field = !constant && engine->RowHasFields(TotalRows() - 1)
                            ? engine->GetField(column)
                            : nullptr;
        std::string text;
        if (field) {
          GetFieldText(field, text);
        } else if (constant) {
          text = column->FieldName();
        } else {
          Variant value;
          engine->GetValue(column, value);
          text = value.ToString();
        }
        ApplyStyleColor(TotalRows(), color);
        TCellType type = ctString;
        if (OnGetCellParams) OnGetCellParams(this, field, text, font, alignment, color, type);
        Range cell = sheet.Cells(row, k);
        if (colorsFonts) {
          if (color != column->Color()) cell.Interior().SetColor(ColorToRGB(color));
          if (alignment != column->Alignment()) cell.SetHorizontalAlignment(AlignmentCode(alignment));
          ApplyCellFont(cell, font);
        }
        if (CharacterSet() == csASCII_MSDOS) text = ConvertToOEM(text);
        if (type != ctString) std::replace(text.begin(), text.end(), ',', '.');
        std::string& element = values[static_cast<std::size_t>(k - 1)];
        if (field && field->IsBlob() && !field->IsNull() && field->BlobType() == ftGraphic) {
          std::string data = field->AsString();
          std::string file = GetPictureFileName("", pictures++, data);
          {
            TFileStream out(file, fmCreate);
            out.Write(data.data(), data.size());
          }
          try {
            // The row as high as the picture: its height in points, the unit
            // of row heights (the picture is placed at 96 pixels per inch).
            TPictureInfo info = IdentifyPicture(data);
            if (info.Height > 0) sheet.Rows(row).SetRowHeight(info.Height * 0.75);
            cell.Select();
            sheet.InsertPicture(file);
          } catch (...) {
            DeleteFile(file);
            throw;
          }
          DeleteFile(file);
          element.clear();
        } else {
          NoteCellText(text, column->FieldName(), TotalRows());
          element = text;
        }
      }
      if (visible > 0) {
        Range range = sheet.CellRange("A" + IntToStr(row), last + IntToStr(row));
        range.SetValue(values);
        if (Options().contains(soRowLines)) {
          range.Borders(office::xlEdgeTop).SetLineStyle(office::xlContinuous);
          range.Borders(office::xlEdgeBottom).SetLineStyle(office::xlContinuous);
        }
      }
      engine->Next();
      ++row;
    }
    prepared = false;
    engine->AfterExecute();
    disabled = false;
    engine->EnableControls();
  } catch (...) {
    // The source goes back to its row and its controls, as after any run.
    try {
      if (prepared) engine->AfterExecute();
      if (disabled) engine->EnableControls();
    } catch (...) {
    }
    throw;
  }
}

}  // namespace kvt
