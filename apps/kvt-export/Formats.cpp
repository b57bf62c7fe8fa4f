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
  // (csv: comma, double quotes and, as every CSV tool writes them, the
  // column titles) sets them in its factory.
  static const std::vector<FormatEntry> formats = {
      {"text", teText, {".txt"}, Make<TKorvantaToText>(), true},
      {"csv", teText, {".csv"},
       [] {
         auto w = std::make_unique<TKorvantaToText>(nullptr);
         w->SetSeparator(',');
         w->SetTextQualifier('"');
         w->SetAddTitle(true);
         return std::unique_ptr<TKorvantaBaseComponent>(std::move(w));
       },
       true},
      {"clipboard", teClipboard, {}, Make<TKorvantaToClipboard>()},
      {"dbase", teDBase, {".dbf"}, Make<TKorvantaToDBF>()},
      {"spss", teSPSS, {".sav"}, Make<TKorvantaToSPSS>()},
      {"xls", teXLS, {".xls"}, Make<TKorvantaToXLS>()},
      {"wks", teWKS, {".wk1"}, Make<TKorvantaToWKS>()},
      {"quattro", teQuattro, {".wq1"}, Make<TKorvantaToQuattro>()},
      {"pdf", tePDF, {".pdf"}, Make<TKorvantaToPDF>()},
      {"html", teHTML, {".htm", ".html"}, Make<TKorvantaToHTML>(), true},
      {"xml", teXML, {".xml"}, Make<TKorvantaToXML>(), true},
      {"sql", teSQL, {".sql"}, Make<TKorvantaToSQL>(), true},
      {"rtf", teRTF, {".rtf"}, Make<TKorvantaToRTF>(), true},
      {"ldif", teLDIF, {".ldif"}, Make<TKorvantaToLDIF>(), true},
      {"sylk", teSYLK, {".slk", ".sylk"}, Make<TKorvantaToSYLK>(), true},
      {"dif", teDIF, {".dif"}, Make<TKorvantaToDIF>(), true},
      // Database tables: the table kind of "paradox" follows the extension
      // (.db Paradox, .dbf dBase, .txt ASCII) unless --set TableType= names it.
      {"access", teAccess, {".mdb"}, Make<TKorvantaToAccess>(), false,
       "a table in a desktop database, an SQLite 3 file (.mdb); the table is --set "
       "TableName=NAME, by default the name of the source table; --merge appends to an "
       "existing table"},
      {"paradox", teParadox, {".db"}, Make<TKorvantaToBDE>(), false,
       "a Paradox (.db), dBase (.dbf) or ASCII (.txt with its .sch schema) table, by the "
       "extension of OUT or --set TableType=ttParadox|ttDBase|ttASCII; --merge appends to an "
       "existing table"},
      // Through the office suite: a workbook of its spreadsheet, a document of
      // its word processor.
      {"excel", teExcel, {".xlsx", ".ods"}, Make<TKorvantaToExcel>(), false,
       "a workbook made by the office suite's spreadsheet (--office-pipe for a running office)"},
      {"word", teWord, {".doc", ".docx", ".odt"}, Make<TKorvantaToWord>(), false,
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
