#include "Formats.h"

#include "korvanta/KVT2BDE.h"
#include "korvanta/KVT2OLE.h"
#include "korvanta/KVTUtils.h"

namespace kvt::cli {

std::unique_ptr<TKorvantaBaseComponent> FormatEntry::make() const {
  std::unique_ptr<TKorvantaBaseComponent> w = CreateExportComponent(tableType, nullptr);
  if (adjust) adjust(*w);
  return w;
}

const std::vector<FormatEntry>& Formats() {
  static const std::vector<FormatEntry> formats = {
      {"text", teText, {".txt"}, {}},
      {"csv", teText, {".csv"},
       [](TKorvantaBaseComponent& w) {
         w.SetSeparator(',');
         w.SetTextQualifier('"');
       }},
      {"clipboard", teClipboard, {}, {}},
      {"dbase", teDBase, {".dbf"}, {}},
      {"spss", teSPSS, {".sav"}, {}},
      {"xls", teXLS, {".xls"}, {}},
      {"xlsx", teXLSX, {".xlsx"}, {}},
      {"wks", teWKS, {".wk1"}, {}},
      {"quattro", teQuattro, {".wq1"}, {}},
      {"pdf", tePDF, {".pdf"}, {}},
      {"html", teHTML, {".htm", ".html"}, {}},
      {"xml", teXML, {".xml"}, {}},
      {"sql", teSQL, {".sql"}, {}},
      {"rtf", teRTF, {".rtf"}, {}},
      {"ldif", teLDIF, {".ldif"}, {}},
      {"sylk", teSYLK, {".slk", ".sylk"}, {}},
      {"dif", teDIF, {".dif"}, {}},
      // Database tables. Here the table kind of "paradox" follows the
      // extension (.db Paradox, .dbf dBase, .txt ASCII) unless
      // --set TableType= names it.
      {"access", teAccess, {".mdb"}, {}},
      {"paradox", teParadox, {".db"},
       [](TKorvantaBaseComponent& w) {
         if (auto* bde = dynamic_cast<TKorvantaToBDE*>(&w)) bde->SetTableType(ttDefault);
       }},
      // Through the office suite: a workbook of its spreadsheet, a document of
      // its word processor.
      {"excel", teExcel, {".xlsx", ".ods"}, {}},
      {"word", teWord, {".doc", ".docx", ".odt"}, {}},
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
