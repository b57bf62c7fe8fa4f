// How the wizard runs the export it set up: the writer of the chosen table
// type, given every setting of the wizard, runs its own run cycle (status
// window, messages, action after the export).
#include <memory>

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
#include "korvanta/KVT2XML.h"
#include "korvanta/ui/KVTWiz.h"

namespace kvt {

namespace {

// The writer component of a table type, owned by Owner.
TKorvantaBaseComponent* CreateWriter(TTableTypeExport type, TComponent* owner) {
  switch (type) {
    case teParadox: {
      auto* bde = new TKorvantaToBDE(owner);
      bde->SetTableType(ttParadox);
      return bde;
    }
    case teDBase: return new TKorvantaToDBF(owner);
    case teText: return new TKorvantaToText(owner);
    case teClipboard: return new TKorvantaToClipboard(owner);
    case teExcel: return new TKorvantaToExcel(owner);
    case teWord: return new TKorvantaToWord(owner);
    case teAccess: return new TKorvantaToAccess(owner);
    case teHTML: return new TKorvantaToHTML(owner);
    case teXLS: return new TKorvantaToXLS(owner);
    case teSYLK: return new TKorvantaToSYLK(owner);
    case teDIF: return new TKorvantaToDIF(owner);
    case teWKS: return new TKorvantaToWKS(owner);
    case teQuattro: return new TKorvantaToQuattro(owner);
    case teSQL: return new TKorvantaToSQL(owner);
    case teXML: return new TKorvantaToXML(owner);
    case teRTF: return new TKorvantaToRTF(owner);
    case teSPSS: return new TKorvantaToSPSS(owner);
    case tePDF: return new TKorvantaToPDF(owner);
    case teLDIF: return new TKorvantaToLDIF(owner);
  }
  throw Exception("Unknown table type " + std::to_string(static_cast<int>(type)));
}

}  // namespace

// The dispatch from table type to writer, as the export monitor does it
// without its setup dialog: the writer gets every setting by Assign, runs,
// and is released also when its run throws.
void TKVTWizardDlg::RunExportThroughMonitor() {
  std::unique_ptr<TKorvantaBaseComponent> writer(CreateWriter(TableType(), nullptr));
  const TTableTypeExport ownType = writer->TableType();
  writer->Assign(*this);
  // Assign copies the table type too; the writer keeps the one it writes.
  writer->SetTableType(ownType);
  writer->SetFileName(FileName());
  writer->Execute();
}

}  // namespace kvt
