#include "Formats.h"

#include "korvanta/KVT2BDE.h"
#include "korvanta/KVT2CLP.h"
#include "korvanta/KVT2DBF.h"
#include "korvanta/KVT2HTML.h"
#include "korvanta/KVT2PDF.h"
#include "korvanta/KVT2SPSS.h"
#include "korvanta/KVT2DIF.h"
#include "korvanta/KVT2LDIF.h"
#include "korvanta/KVT2OLE.h"
#include "korvanta/KVT2RTF.h"
#include "korvanta/KVT2SQL.h"
#include "korvanta/KVT2SYLK.h"
#include "korvanta/KVT2TXT.h"
#include "korvanta/KVT2WKS.h"
#include "korvanta/KVT2WQ.h"
#include "korvanta/KVT2XLS.h"
#include "korvanta/KVT2XML.h"
#include "korvanta/KVTUtils.h"

namespace kvt::cli {

namespace {
template <class W>
std::function<std::unique_ptr<TKorvantaBaseComponent>()> Make() {
  return [] { return std::make_unique<W>(nullptr); };
}
}  // namespace

const std::vector<FormatEntry>& Formats() {
  // One line per writer; a writer that needs settings of its own for a name
  // (csv) sets them in its factory.
  static const std::vector<FormatEntry> formats = {
      {"text", teText, {".txt"}, Make<TKorvantaToText>()},
      {"csv", teText, {".csv"},
       [] {
         auto w = std::make_unique<TKorvantaToText>(nullptr);
         w->SetSeparator(',');
         w->SetTextQualifier('"');
         return std::unique_ptr<TKorvantaBaseComponent>(std::move(w));
       }},
      {"clipboard", teClipboard, {}, Make<TKorvantaToClipboard>()},
      {"dbase", teDBase, {".dbf"}, Make<TKorvantaToDBF>()},
      {"spss", teSPSS, {".sav"}, Make<TKorvantaToSPSS>()},
      {"xls", teXLS, {".xls"}, Make<TKorvantaToXLS>()},
      {"wks", teWKS, {".wk1"}, Make<TKorvantaToWKS>()},
      {"quattro", teQuattro, {".wq1"}, Make<TKorvantaToQuattro>()},
      {"pdf", tePDF, {".pdf"}, Make<TKorvantaToPDF>()},
      {"html", teHTML, {".htm", ".html"}, Make<TKorvantaToHTML>()},
      {"xml", teXML, {".xml"}, Make<TKorvantaToXML>()},
      {"sql", teSQL, {".sql"}, Make<TKorvantaToSQL>()},
      {"rtf", teRTF, {".rtf"}, Make<TKorvantaToRTF>()},
      {"ldif", teLDIF, {".ldif"}, Make<TKorvantaToLDIF>()},
      {"sylk", teSYLK, {".slk", ".sylk"}, Make<TKorvantaToSYLK>()},
      {"dif", teDIF, {".dif"}, Make<TKorvantaToDIF>()},
      // Database tables: the table kind of "paradox" follows the extension
      // (.db Paradox, .dbf dBase, .txt ASCII) unless --set TableType= names it.
      {"access", teAccess, {".mdb"}, Make<TKorvantaToAccess>()},
      {"paradox", teParadox, {".db"}, Make<TKorvantaToBDE>()},
      // Through the office suite: a workbook of its spreadsheet, a document of
      // its word processor.
      {"excel", teExcel, {".xlsx", ".ods"}, Make<TKorvantaToExcel>()},
      {"word", teWord, {".doc", ".docx", ".odt"}, Make<TKorvantaToWord>()},
  };
  return formats;
}

bool Available(const FormatEntry& format) {
  switch (format.tableType) {
    case teExcel: return IsExcelInstalled();
    case teWord: return IsWordInstalled();
    default: return true;
  }
}

const FormatEntry* FindFormat(const std::string& name) {
  for (const auto& f : Formats())
    if (SameText(f.name, name)) return &f;
  // Any table-type name without its "te" prefix names the format of that type.
  for (const auto& f : Formats())
    if (SameText(GetTableTypeName(f.tableType), name)) return &f;
  return nullptr;
}

const FormatEntry* FormatForFile(const std::string& fileName) {
  std::string ext = LowerCase(ExtractFileExt(fileName));
  if (ext.empty()) return nullptr;
  for (const auto& f : Formats())
    for (const auto& e : f.extensions)
      if (e == ext) return &f;
  return nullptr;
}

}  // namespace kvt::cli
