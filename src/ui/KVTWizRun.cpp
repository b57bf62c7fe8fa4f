// How the wizard runs the export it set up: the writer of the chosen table
// type, from the export monitor's dispatch and given every setting of the
// wizard, runs its own run cycle (status window, messages, action after the
// export).
#include <memory>

#include "korvanta/KVT2BDE.h"
#include "korvanta/KVT2XLSX.h"
#include "korvanta/ui/KVTWiz.h"

namespace kvt {

// The dispatch from table type to writer, as the export monitor does it
// without its setup dialog: the writer gets every setting by Assign, runs,
// and is released also when its run throws. Its outcome and warnings become
// the wizard's ExportResult and Warnings, so that a caller can read what the
// run did; the modal result Execute returns stays the wizard's own.
void TKVTWizardDlg::RunExportThroughMonitor() {
  std::unique_ptr<TKorvantaBaseComponent> writer = CreateExportComponent(TableType(), nullptr);
  const TTableTypeExport ownType = writer->TableType();
  writer->Assign(*this);
  // Assign copies the table type too; the writer keeps the one it writes.
  writer->SetTableType(ownType);
  writer->SetFileName(FileName());
  if (auto* workbook = dynamic_cast<TKorvantaToXLSX*>(writer.get())) workbook->SetWorkbook(workbook_);
  writer->Execute();
  SetExportResult(writer->ExportResult());
  TakeWarnings(*writer);
}

}  // namespace kvt
