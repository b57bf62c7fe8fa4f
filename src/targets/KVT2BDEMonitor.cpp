// The export monitor: the common settings of an export and the set of
// formats a user may choose from. Execute asks in the setup dialog (when
// wanted), stores the answers back into the monitor, and runs the writer of
// the chosen table type as a component of its own, so that a writer's run
// cycle (status window, messages, action after export) is the same whether a
// program runs it directly or through the monitor.
#include "korvanta/ExCnst.h"
#include "korvanta/KVT2BDE.h"
#include "korvanta/KVT2CLP.h"
#include "korvanta/KVT2DBF.h"
#include "korvanta/KVT2DIF.h"
#include "korvanta/KVT2HTML.h"
#include "korvanta/KVT2LDIF.h"
#include "korvanta/KVT2OLE.h"
#include "korvanta/KVT2PDF.h"
#include "korvanta/KVT2RTF.h"
#include "korvanta/KVT2SPSS.h"
#include "korvanta/KVT2SQL.h"
#include "korvanta/KVT2SYLK.h"
#include "korvanta/KVT2TXT.h"
#include "korvanta/KVT2WKS.h"
#include "korvanta/KVT2WQ.h"
#include "korvanta/KVT2XLS.h"
#include "korvanta/KVT2XLSX.h"
#include "korvanta/KVT2XML.h"
#include "korvanta/KVTUtils.h"
#include "korvanta/Services.h"

namespace kvt {

// ---------------------------------------------------------- the dispatch

std::unique_ptr<TKorvantaBaseComponent> CreateExportComponent(TTableTypeExport tableType,
                                                              TComponent* owner) {
  switch (tableType) {
    case teParadox: {
      auto bde = std::make_unique<TKorvantaToBDE>(owner);
      bde->SetTableType(ttParadox);
      return bde;
    }
    case teDBase: return std::make_unique<TKorvantaToDBF>(owner);
    case teText: return std::make_unique<TKorvantaToText>(owner);
    case teClipboard: return std::make_unique<TKorvantaToClipboard>(owner);
    case teExcel: return std::make_unique<TKorvantaToExcel>(owner);
    case teWord: return std::make_unique<TKorvantaToWord>(owner);
    case teAccess: return std::make_unique<TKorvantaToAccess>(owner);
    case teHTML: return std::make_unique<TKorvantaToHTML>(owner);
    case teXLS: return std::make_unique<TKorvantaToXLS>(owner);
    case teXLSX: return std::make_unique<TKorvantaToXLSX>(owner);
    case teSYLK: return std::make_unique<TKorvantaToSYLK>(owner);
    case teDIF: return std::make_unique<TKorvantaToDIF>(owner);
    case teWKS: return std::make_unique<TKorvantaToWKS>(owner);
    case teQuattro: return std::make_unique<TKorvantaToQuattro>(owner);
    case teSQL: return std::make_unique<TKorvantaToSQL>(owner);
    case teXML: return std::make_unique<TKorvantaToXML>(owner);
    case teRTF: return std::make_unique<TKorvantaToRTF>(owner);
    case teSPSS: return std::make_unique<TKorvantaToSPSS>(owner);
    case tePDF: return std::make_unique<TKorvantaToPDF>(owner);
    case teLDIF: return std::make_unique<TKorvantaToLDIF>(owner);
  }
  throw Exception("There is no export component for table type " +
                  IntToStr(static_cast<int>(tableType)));
}

TExportFormatTypes AllExportFormats() {
  return TExportFormatTypes::FromMask((std::uint32_t{1} << kTableTypeCount) - 1);
}

// ------------------------------------------------------ the setup dialog

namespace {

TKVTExportDialog& InstalledDialog() {
  static TKVTExportDialog dialog;
  return dialog;
}

// Without a window the dialog confirms what it was given, as the window would
// when the user pressed OK at once: the type it shows is the given one when
// it is offered, else the first offered, whose extension the file name then
// gets; with no type offered there is no dialog and nothing to confirm.
bool HeadlessExportDialog(TKorvantaMonitor& monitor, TKVTExportDialogValues& values) {
  TExportFormatTypes formats = monitor.Formats();
  if (formats.empty()) return false;
  if (!formats.contains(values.TableType))
    for (int t = 0; t < kTableTypeCount; ++t)
      if (formats.contains(static_cast<TTableTypeExport>(t))) {
        values.TableType = static_cast<TTableTypeExport>(t);
        if (!values.FileName.empty())
          values.FileName = ChangeFileExt(values.FileName, GetTableTypeExt(values.TableType));
        break;
      }
  return true;
}

}  // namespace

void SetExportDialog(TKVTExportDialog dialog) { InstalledDialog() = std::move(dialog); }

bool ShowMonitorDialog(TKorvantaMonitor& monitor, TKVTExportDialogValues& values) {
  if (InstalledDialog()) return InstalledDialog()(monitor, values);
  return HeadlessExportDialog(monitor, values);
}

// ------------------------------------------------------------ the monitor

const TClassInfo* TKorvantaMonitor::StaticClassInfo() {
  using T = TKorvantaMonitor;
  using B = TKorvantaBaseComponent;
  using R = TKVTCustomBaseComponent;
  static const TClassInfo info{
      "TKorvantaMonitor",
      TKorvantaBaseComponent::StaticClassInfo(),
      {PropOrd<T, std::uint32_t>("Formats", TypeInfoExportFormatTypes(), &T::FormatsMask,
                                 &T::SetFormatsMask),
       PropOrd<R, char>("TextQualifier", TypeInfoChar(), &R::TextQualifier, &R::SetTextQualifier),
       PropOrd<R, char>("Separator", TypeInfoChar(), &R::Separator, &R::SetSeparator),
       PropStr<R>("RecordSeparator", &R::RecordSeparator, &R::SetRecordSeparator),
       PropOrd<R, bool>("Fixed", TypeInfoBoolean(), &R::Fixed, &R::SetFixed),
       PropStr<R>("TableName", &R::TableName, &R::SetTableName),
       PropOrd<R, TTableTypeExport>("TableType", TypeInfoTableTypeExport(), &R::TableType,
                                    &R::SetTableType),
       PropOrd<B, TActionAfterExport>("ActionAfterExport", TypeInfoActionAfterExport(),
                                      &B::ActionAfterExport, &B::SetActionAfterExport),
       PropStr<B>("FileName", &B::FileName, &B::SetFileName),
       PropOrd<R, int>("RowsPerFile", TypeInfoInteger(), &R::RowsPerFile, &R::SetRowsPerFile),
       PropOrd<B, TKVTLayout>("Layout", TypeInfoLayout(), &B::Layout, &B::SetLayout),
       PropOrd<R, bool>("AddTitle", TypeInfoBoolean(), &R::AddTitle, &R::SetAddTitle),
       PropOrd<R, TCharacterSet>("CharacterSet", TypeInfoCharacterSet(), &R::CharacterSet,
                                 &R::SetCharacterSet),
       PropObj<R, TKorvantaStyle>("ExportStyle", "TKorvantaStyle", &R::ExportStyle,
                                  &R::SetExportStyle),
       PropObj<R, TStrings>("Header", "TStrings", &R::Header, &R::SetHeader),
       PropObj<R, TStrings>("Footer", "TStrings", &R::Footer, &R::SetFooter),
       PropEvent<R>("OnGetCellParams", "TGetCellParamsEvent", &R::OnGetCellParams)}};
  return &info;
}

TKorvantaMonitor::TKorvantaMonitor(TComponent* owner)
    : TKorvantaBaseComponent(owner), formats_(AllExportFormats()) {
  SetTableType(teText);
}

TKorvantaMonitor::~TKorvantaMonitor() = default;

void TKorvantaMonitor::Assign(const TPersistent& source) {
  TKorvantaBaseComponent::Assign(source);
  if (auto* s = dynamic_cast<const TKorvantaMonitor*>(&source)) formats_ = s->formats_;
}

int TKorvantaMonitor::SelectionMode() const {
  if (ColumnSource() == csDataSet) return 2;
  if (SelectedRecord()) return IsWWGrid() ? 2 : 1;
  return 0;
}

void TKorvantaMonitor::Execute(bool showDialog) {
  ClearWarnings();
  SetReplacements(0, {});
  SetNothingWritten(false);
  try {
    TKVTExportDialogValues v;
    v.SelectionMode = SelectionMode();
    v.FileName = FileName();
    v.TableName = TableName();
    if (v.TableName.empty()) v.TableName = GetDatasetTableName(GetSourceDataSet());
    v.TableType = TableType();
    v.CharacterSet = CharacterSet();
    v.Separator = Separator();
    v.AddTitle = AddTitle();
    v.Fixed = Fixed();
    v.BlankIfZero = BlankIfZero();
    if (showDialog && !ShowMonitorDialog(*this, v)) return;

    // The confirmed values are the monitor's own from now on, so that the
    // next run starts from them.
    SetTableType(v.TableType);
    SetFileName(v.FileName);
    SetTableName(v.TableName);
    SetCharacterSet(v.CharacterSet);
    SetSeparator(v.Separator);
    SetAddTitle(v.AddTitle);
    SetFixed(v.Fixed);
    SetBlankIfZero(v.BlankIfZero);
    SetSelectedRecord(v.SelectionMode > 0);

    std::unique_ptr<TKorvantaBaseComponent> writer = CreateExportComponent(TableType(), this);
    writer->Assign(*this);
    writer->Execute();
    SetExportResult(writer->ExportResult());
    TakeWarnings(*writer);
    SetNothingWritten(writer->NothingWritten());
  } catch (const std::exception& e) {
    // Only what the writer's run cycle does not cover gets here (a writer
    // that cannot take the settings); it ends the same way as a failed run.
    SetExportResult(erError);
    if (Options().contains(soShowMessage))
      Services().MessageBox(GetLanguageString(msgExportError) + ": " + e.what(), "",
                            mtInformation, {mbOK});
  }
}

}  // namespace kvt
