/*
 * Small helpers shared by the export code: names and extensions of the table types, the kind of
 * cell a field value becomes, the file name prompt and the about box. The table type functions
 * look up one constant array by index, while the others work on their arguments and the code page
 * settings and reach the user through Services(). Nothing here keeps state between calls, so there
 * is no order of calls to respect.
 */
#include "korvanta/KVTUtils.h"

#include "korvanta/CodePages.h"
#include "korvanta/Services.h"

namespace kvt {

namespace {
struct TableTypeInfo {
  const char* name;
  const char* ext;
};
// The position in this array is the table type number, so an entry can't be moved without changing
// what callers get. Extensions are not unique: entries 4 and 5 both give ".XLS".
constexpr TableTypeInfo kTableTypes[kTableTypeCount] = {
    {"Paradox", ".DB"},    {"DBase", ".DBF"},  {"Text", ".TXT"},      {"HTML", ".HTM"},
    {"XLS", ".XLS"},       {"Excel", ".XLS"},  {"Word", ".DOC"},      {"SYLK", ".SLK"},
    {"DIF", ".DIF"},       {"WKS", ".WK1"},    {"Quattro", ".WQ1"},   {"SQL", ".SQL"},
    {"XML", ".XML"},       {"Access", ".MDB"}, {"Clipboard", ""},     {"RTF", ".RTF"},
    {"SPSS", ".SAV"},      {"PDF", ".PDF"},    {"LDIF", ".LDIF"},    {"XLSX", ".XLSX"},
};
}  // namespace

// True means that text was set here. On false, which covers a null field, a field that is no blob
// and the three text blob types, text is left as it was and the caller has to get it another way.
bool BinaryCellText(TField* field, std::string& text) {
  if (!field || !field->IsBlob()) return false;
  switch (field->DataType()) {
    case ftMemo: case ftFmtMemo: case ftOraClob: return false;
    default: break;
  }
  if (field->IsNull())
    text.clear();
  else
    text = field->DisplayText();
  return true;
}

std::string GetTableTypeExt(int tableType) {
  if (tableType < 0 || tableType >= kTableTypeCount) return "";
  return kTableTypes[tableType].ext;
}

std::string GetTableTypeName(int tableType) {
  if (tableType < 0 || tableType >= kTableTypeCount) return "";
  return kTableTypes[tableType].name;
}

// A blank value turns into ctBlank only for the number, currency and date or time types. The
// default branch returns before that test, so a blank string stays ctString even with checkBlank.
TCellType ClassifyCellType(TFieldType fieldType, const Variant& value, bool checkBlank) {
  TCellType type;
  switch (fieldType) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: type = ctInteger; break;
    case ftFloat: case ftBCD: type = ctDouble; break;
    case ftCurrency: type = ctCurrency; break;
    case ftDate: type = ctDate; break;
    case ftTime: type = ctTime; break;
    case ftDateTime: type = ctDateTime; break;
    default: return ctString;
  }
  return checkBlank && VarIsBlank(value) ? ctBlank : type;
}

std::string ConvertToOEM(const std::string& text) { return AnsiToOem(text); }

bool PromptForFileName(TComponent*, const std::string& defaultExt, const std::string& filter,
                       bool forOpen, std::string& fileName, const std::string& title,
                       const std::string& initialDir) {
  TFileDialogOptions options;
  options.ForOpen = forOpen;
  options.Title = title;
  options.InitialDir = initialDir;
  options.DefaultExt = defaultExt;
  options.Filter = filter;
  // The dialog works on a copy, so fileName keeps its old value when the user cancels or the name
  // is refused.
  std::string chosen = fileName;
  if (!Services().PromptForFileName(options, chosen)) return false;
  // Done before the length test, so that the added extension counts too. "report" becomes
  // "report.txt" whether defaultExt is "txt" or ".txt".
  if (!defaultExt.empty() && ExtractFileExt(chosen).empty()) {
    chosen += (defaultExt[0] == '.' ? "" : ".") + defaultExt;
  }
  // The dialogs take names up to 260 characters. A longer one is refused as
  // the system's dialog refuses it, not cut: a cut name is another file.
  if (AnsiLength(chosen) > kMaxFileNameLength) return false;
  fileName = chosen;
  return true;
}

std::string AboutText() {
  return std::string(kProductVersion) +
         "\n\nExport components:\n"
         "TKorvantaToText - delimited and fixed-width text\n"
         "TKorvantaToClipboard - text on the clipboard\n"
         "TKorvantaToHTML - HTML pages\n"
         "TKorvantaToXML - XML in five dialects\n"
         "TKorvantaToSQL - SQL scripts\n"
         "TKorvantaToRTF - RTF documents\n"
         "TKorvantaToLDIF - LDIF directory files\n"
         "TKorvantaToSYLK - SYLK spreadsheets\n"
         "TKorvantaToDIF - DIF files\n"
         "TKorvantaToXLS - native worksheets\n"
         "TKorvantaToXLSX - streamed .xlsx workbooks\n"
         "TKorvantaToWKS - WK1 worksheets\n"
         "TKorvantaToQuattro - WQ1 worksheets\n"
         "TKorvantaToDBF - dBase and FoxPro tables\n"
         "TKorvantaToSPSS - SPSS data files\n"
         "TKorvantaToPDF - PDF documents\n"
         "TKorvantaToExcel - workbooks of the spreadsheet program\n"
         "TKorvantaToWord - documents of the word processor\n"
         "TKorvantaToAccess - tables of a desktop database\n"
         "TKorvantaToBDE - Paradox, dBase and ASCII tables\n"
         "TKorvantaMonitor - the export monitor: one setup dialog for every format\n"
         "TKVTWizardDlg - the export wizard\n"
         "\nKorvanta, https://korvanta.invalid, support@korvanta.invalid";
}

void ShowAbout() {
  Services().MessageBox(AboutText(), std::string("About ") + kProductVersion, mtInformation,
                        {mbOK});
}

}  // namespace kvt
