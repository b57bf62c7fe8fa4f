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
  // One line per table type; a name with settings of its own beyond its
  // type's component (csv: comma, double quotes and, as every CSV tool writes
  // them, the column titles) sets them in its adjustment.
  static const std::vector<FormatEntry> formats = {
      {"text", teText, {".txt"}, {}, true},
      {"csv", teText, {".csv"},
       [](TKorvantaBaseComponent& w) {
         w.SetSeparator(',');
         w.SetTextQualifier('"');
         w.SetAddTitle(true);
       },
       true},
      {"clipboard", teClipboard, {}, {}},
      {"dbase", teDBase, {".dbf"}, {}},
      {"spss", teSPSS, {".sav"}, {}},
      {"xls", teXLS, {".xls"}, {}},
      {"xlsx", teXLSX, {".xlsx"}, {}},
      {"wks", teWKS, {".wk1"}, {}},
      {"quattro", teQuattro, {".wq1"}, {}},
      {"pdf", tePDF, {".pdf"}, {}},
      {"html", teHTML, {".htm", ".html"}, {}, true},
      {"xml", teXML, {".xml"}, {}, true},
      {"sql", teSQL, {".sql"}, {}, true},
      {"rtf", teRTF, {".rtf"}, {}, true},
      {"ldif", teLDIF, {".ldif"}, {}, true},
      {"sylk", teSYLK, {".slk", ".sylk"}, {}, true},
      {"dif", teDIF, {".dif"}, {}, true},
      // Database tables: the table kind of "paradox" follows the extension
      // (.db Paradox, .dbf dBase, .txt ASCII) unless --set TableType= names it.
      {"access", teAccess, {".mdb"}, {}, false,
       "a table in a desktop database, an SQLite 3 file (.mdb); the table is --set "
       "TableName=NAME, by default the name of the source table; --merge appends to an "
       "existing table"},
      {"paradox", teParadox, {".db"},
       [](TKorvantaBaseComponent& w) {
         if (auto* bde = dynamic_cast<TKorvantaToBDE*>(&w)) bde->SetTableType(ttDefault);
       },
       false,
       "a Paradox (.db), dBase (.dbf) or ASCII (.txt with its .sch schema) table, by the "
       "extension of OUT or --set TableType=ttParadox|ttDBase|ttASCII; --merge appends to an "
       "existing table"},
      // Through the office suite: a workbook of its spreadsheet, a document of
      // its word processor.
      {"excel", teExcel, {".xlsx", ".ods"}, {}, false,
       "a workbook made by the office suite's spreadsheet (--office-pipe for a running office)"},
      {"word", teWord, {".doc", ".docx", ".odt"}, {}, false,
       "a document made by the office suite's word processor (--office-pipe for a running "
       "office)"},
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
