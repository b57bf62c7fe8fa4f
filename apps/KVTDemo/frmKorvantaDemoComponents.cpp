// The components of the demo window as the window starts them: the table of
// the radio group's items and the settings every component is given.
#include "frmKorvantaDemo.h"

#include "korvanta/CodePages.h"
#include "korvanta/KVTUtils.h"

namespace kvt {

namespace {

// The no-break space between thousands, where the text's code page has one
// of one byte (0xA0 in every single-byte Windows page). A UTF-8 text has
// none: a lone 0xA0 would be a broken character there, so a plain space
// takes its place.
char ThousandSpace() {
  const int cp = AnsiCodePage();
  // Page 1252 passes and gives 0xA0; 65001 and a double-byte page such as 932 fail the test and
  // give the plain space. The cast is needed because 0xA0 does not fit a signed char.
  const bool singleByte = cp == 874 || (cp >= 1250 && cp <= 1258);
  return singleByte ? static_cast<char>(0xA0) : ' ';
}

// The page's character set as the browser is told it: the Western page as
// its ISO name, UTF-8 by that name, any other Windows page by its number.
std::string HTMLCharset() {
  const int cp = AnsiCodePage();
  if (cp == 1252) return "iso-8859-1";
  if (cp == CP_UTF8) return "UTF-8";
  // Reached by pages other than 1252 and UTF-8: 1250, for instance, becomes windows-1250.
  return "windows-" + std::to_string(cp);
}

// Gives a component both sources, the grid and the table, so that RunExport can switch between
// them with SetColumnSource alone. The column source, animated status, selected records and blank
// zeros are just starting values, which RunExport overwrites from the window before each run; the
// data formats are not touched there and stay as set here or in SetUpComponents.
void SetCommon(TKorvantaBaseComponent& c, TDBGrid& grid, TDataSet& table) {
  c.SetDBGrid(&grid);
  c.SetDataSet(&table);
  c.SetColumnSource(csDBGrid);
  c.SetAnimatedStatus(true);
  c.SetSelectedRecord(false);
  c.SetBlankIfZero(false);
  c.SetRightToLeft(false);
  c.SetCharacterSet(csANSI_WINDOWS);
  c.SetKeyGenerator(kKeyGenerator);
  // A reference to the component's own formats object, so the calls below change the component
  // directly and nothing has to be handed back.
  TKVTDataFormats& f = *c.DataFormats();
  f.SetDateSeparator('/');
  f.SetTimeSeparator(':');
  f.SetFourDigitYear(false);
  f.SetLeadingZerosInDate(true);
  f.SetThousandSeparator(ThousandSpace());
  f.SetDecimalSeparator('.');
  f.SetCurrencyString("$");
  f.SetBooleanTrue("True");
  f.SetBooleanFalse("False");
}

void SetStyle(TKorvantaBaseComponent& c, TKVTStyle style) { c.ExportStyle()->SetStyle(style); }

}  // namespace

void TfrmKorvantaDemo::SetUpComponents() {
  // The order of the rows is the order of the radio buttons, and the index of a button is the
  // index of its row. The pointers lead to members of the window, so they hold as long as items_
  // does. KorvantaToText stands in two rows that differ in the Fixed flag, and with one component
  // they also share one file name.
  items_ = {
      {"TKVTWizardDlg", &KVTWizardDlg, false},
      {"TKorvantaMonitor", &KorvantaMonitor, false},
      {"TKorvantaToXLS", &KorvantaToXLS, false},
      {"TKorvantaToExcel", &KorvantaToExcel, false},
      {"TKorvantaToWord", &KorvantaToWord, false},
      {"TKorvantaToText (fixed)", &KorvantaToText, true},
      {"TKorvantaToText (CSV)", &KorvantaToText, false},
      {"TKorvantaToHtml", &KorvantaToHTML, false},
      {"TKorvantaToSYLK", &KorvantaToSYLK, false},
      {"TKorvantaToDIF", &KorvantaToDIF, false},
      {"TKorvantaToBDE", &KorvantaToBDE, false},
      {"TKorvantaToWKS", &KorvantaToWKS, false},
      {"TKorvantaToQuattro", &KorvantaToQuattro, false},
      {"TKorvantaToSQL", &KorvantaToSQL, false},
      {"TKorvantaToXML", &KorvantaToXML, false},
      {"TKorvantaToAccess", &KorvantaToAccess, false},
      {"TKorvantaToClipboard", &KorvantaToClipboard, false},
      {"TKorvantaToRTF", &KorvantaToRTF, false},
  };
  // Runs before the settings of the single components, so that those can override it, as the XML
  // date formats do. KorvantaToText is visited twice, which changes nothing because the same
  // values are set again.
  for (const TExportItem& item : items_) SetCommon(*item.Component, DBGrid, tblDemoExport);

  TExportFormatTypes monitorFormats = AllExportFormats();
  // The three types taken out of the monitor's choice have no row in items_ either.
  for (TTableTypeExport t : {teSPSS, tePDF, teLDIF}) monitorFormats.erase(t);
  KorvantaMonitor.SetFormats(monitorFormats);
  KorvantaMonitor.SetTableType(teText);
  KorvantaMonitor.SetFileName("Korvanta.TXT");
  KorvantaMonitor.SetSeparator(';');
  KorvantaMonitor.SetRecordSeparator("\r\n");
  KorvantaMonitor.SetFixed(false);
  KorvantaMonitor.SetAddTitle(false);
  SetStyle(KorvantaMonitor, esNormal);
  KorvantaMonitor.ExportStyle()->SetOddColor(clBlack);
  KorvantaMonitor.ExportStyle()->SetEvenColor(clBlack);

  KVTWizardDlg.SetFormats(AllTableTypes());
  KVTWizardDlg.SetTableType(teParadox);
  KVTWizardDlg.SetFileName("Korvanta.DB");
  // This replaces the wizard's whole option set and is what RunExport starts from: soMergeData
  // then follows its check box, while soColorsFonts counts as the wizard's own and outlasts custom
  // drawing.
  KVTWizardDlg.SetOptions({soShowMessage, soBlankRowAfterCaptions, soMergeData, soColLines,
                           soRowLines, soColorsFonts});
  KVTWizardDlg.SetWizardStyle(wsWindows2000);
  KVTWizardDlg.SetSeparator('\0');
  KVTWizardDlg.SetRecordSeparator("\r\n");
  KVTWizardDlg.SetFixed(false);
  KVTWizardDlg.SetAddTitle(true);
  SetStyle(KVTWizardDlg, esMSMoney);
  KVTWizardDlg.ExportStyle()->SetOddColor(TColor(0xFFFBF0));
  KVTWizardDlg.ExportStyle()->SetEvenColor(clWindow);
  KVTWizardDlg.UserAccess()->SetSpecification(true);

  KorvantaToExcel.SetFileName("Korvanta.xls");
  KorvantaToExcel.SetAddTitle(false);
  SetStyle(KorvantaToExcel, esNormal);

  KorvantaToWord.SetFileName("Korvanta.doc");
  KorvantaToWord.SetAddTitle(false);
  SetStyle(KorvantaToWord, esNormal);

  KorvantaToText.SetFileName("Korvanta.txt");
  KorvantaToText.SetTextQualifying(tqStringOnly);
  KorvantaToText.SetSeparator(';');
  KorvantaToText.SetRecordSeparator("\r\n");
  // A starting value only: RunExport sets the flag again from the chosen row before it executes
  // the component.
  KorvantaToText.SetFixed(true);
  KorvantaToText.SetAddTitle(false);

  KorvantaToHTML.SetFileName("Korvanta.htm");
  KorvantaToHTML.SetAddTitle(true);
  KorvantaToHTML.SetHeaderFooterWithHTML(false);
  SetStyle(KorvantaToHTML, esNormal);
  TStrings& page = *KorvantaToHTML.HTMLPattern();
  // The pattern is emptied first because Add appends; lines already in it would otherwise stay in
  // front of these.
  page.Clear();
  // Each element is a std::string, as the list needs one type and two of its lines are put
  // together at run time. The charset line completes the meta tag begun on the line before it, so
  // the two must stay next to each other and in this order.
  for (const std::string& line :
       {std::string("<html>"), std::string("<head>"),
        std::string("<meta http-equiv=\"Content-Type\""),
        "content=\"text/html; charset=" + HTMLCharset() + "\">",
        "<meta name=\"GENERATOR\" content=\"" + std::string(kProductVersion) + "\">",
        std::string("<title>The exported data by Korvanta generator</title>"),
        std::string("</head>"), std::string(), std::string("<body bgcolor=\"#FFFFFF\">"),
        std::string("</body>")})
    page.Add(line);

  // With ttDefault the kind of table follows the extension of the file name, so Korvanta.db asks
  // for a Paradox table.
  KorvantaToBDE.SetTableType(ttDefault);
  KorvantaToBDE.SetFileName("Korvanta.db");

  KorvantaToXLS.SetFileName("Korvanta.xls");
  KorvantaToXLS.SetAddTitle(false);
  SetStyle(KorvantaToXLS, esNormal);

  // These four need nothing beyond a file name and no titles, both set through the base class, so
  // a list of base pointers serves them all.
  const std::pair<TKorvantaBaseComponent*, const char*> sheets[] = {
      {&KorvantaToSYLK, "Korvanta.SLK"},
      {&KorvantaToDIF, "Korvanta.DIF"},
      {&KorvantaToWKS, "Korvanta.WK1"},
      {&KorvantaToQuattro, "Korvanta.WQ1"},
  };
  for (const auto& [component, file] : sheets) {
    component->SetFileName(file);
    component->SetAddTitle(false);
  }

  KorvantaToSQL.SetFileName("Korvanta.SQL");
  KorvantaToSQL.SetAddTitle(false);
  KorvantaToSQL.SetAddCreateTable(false);
  KorvantaToSQL.SetCommitTerm("COMMIT;");
  KorvantaToSQL.SetSQLQuote('"');
  KorvantaToSQL.SetSQLTerm(";");
  // The SQL column type for each field type. Several field types share one text: ftSmallint,
  // ftWord and ftBoolean all become INTEGER, and the three date and time types DATETIME. CHAR(%d)
  // is the one entry with a placeholder. A field type not listed keeps the text the component
  // already has for it.
  const std::pair<TFieldType, const char*> sqlTypes[] = {
      {ftString, "CHAR(%d)"}, {ftSmallint, "INTEGER"}, {ftInteger, "INTEGER"},
      {ftWord, "INTEGER"},    {ftBoolean, "INTEGER"},  {ftLargeint, "INTEGER"},
      {ftFloat, "DECIMAL"},   {ftBCD, "DECIMAL"},      {ftCurrency, "MONEY"},
      {ftDate, "DATETIME"},   {ftTime, "DATETIME"},    {ftDateTime, "DATETIME"},
      {ftAutoInc, "IDENTITY"}, {ftBlob, "BLOB"},       {ftMemo, "BLOB"},
      {ftGraphic, "IMAGE"},
  };
  for (const auto& [type, text] : sqlTypes) KorvantaToSQL.SQLTypes()->SetTypeText(type, text);

  KorvantaToXML.SetFileName("Korvanta.XML");
  // Set after SetCommon, whose general formats also went to this component. The pattern puts the
  // year first, in line with doYMD, and has no date or time separators in it, so those from
  // SetCommon play no part there.
  KorvantaToXML.DataFormats()->SetDateOrder(doYMD);
  KorvantaToXML.DataFormats()->SetCustomDateTimeFormat("yyyymmddThhnnsszzz");
  KorvantaToXML.SetFormat(xmlIE);
  KorvantaToXML.SetGenerateXSL(false);
  KorvantaToXML.XMLTags()->SetRecordsTag("RECORDS");
  KorvantaToXML.XMLTags()->SetRecordTag("RECORD");
  KorvantaToXML.XMLTags()->SetRowTag("ROW");

  KorvantaToAccess.SetFileName("Korvanta.MDB");
  KorvantaToAccess.SetTableName("korvanta");

  KorvantaToClipboard.SetFileName("Korvanta.EXP");
  KorvantaToClipboard.SetTextQualifying(tqStringOnly);
  KorvantaToClipboard.SetRecordSeparator("\r\n");
  KorvantaToClipboard.SetFixed(false);

  KorvantaToRTF.SetFileName("Korvanta.RTF");
  KorvantaToRTF.SetAddTitle(false);
}

}  // namespace kvt
