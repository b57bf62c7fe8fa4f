// Targets in other applications: the exported table as a workbook of the
// office suite's spreadsheet or as a table in a document of its word
// processor, both driven through the suite's automation interface, and as a
// table of a desktop database.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "korvanta/Classes.h"
#include "korvanta/ExportDS.h"
#include "korvanta/KVT2Cell.h"

namespace kvt {

// ============================================ spreadsheet and word processor

namespace office {
class Application;
class Workbook;
class Worksheet;
class Document;
class Table;
}  // namespace office

enum TKVTMeasure : std::uint8_t { emPoint = 0, emInch = 1, emCentimeters = 2, emPicas = 3 };
enum TKVTOrientation : std::uint8_t { emDefault = 0, emPortrait = 1, emLandscape = 2 };
enum TMSExcelVersion : std::uint8_t {
  evExcelAuto = 0, evExcel2 = 1, evExcel2FarEast = 2, evExcel3 = 3, evExcel4 = 4, evExcel5 = 5,
  evExcel7 = 6, evExcel9597 = 7,
};

const TTypeInfo* TypeInfoMeasure();
const TTypeInfo* TypeInfoOrientation();
const TTypeInfo* TypeInfoExcelVersion();

// Margins, orientation and table width of the page the export fills.
class TKVTPageSetup : public TPersistent {
  KVT_CLASS_INFO
 public:
  TKVTMeasure Measure() const { return measure_; }
  void SetMeasure(TKVTMeasure v) { measure_ = v; }
  bool UseDefault() const { return useDefault_; }
  void SetUseDefault(bool v) { useDefault_ = v; }
  float TopMargin() const { return topMargin_; }
  void SetTopMargin(float v) { topMargin_ = v; }
  float BottomMargin() const { return bottomMargin_; }
  void SetBottomMargin(float v) { bottomMargin_ = v; }
  float LeftMargin() const { return leftMargin_; }
  void SetLeftMargin(float v) { leftMargin_ = v; }
  float RightMargin() const { return rightMargin_; }
  void SetRightMargin(float v) { rightMargin_ = v; }
  float TableWidth() const { return tableWidth_; }
  void SetTableWidth(float v) { tableWidth_ = v; }
  TKVTOrientation Orientation() const { return orientation_; }
  void SetOrientation(TKVTOrientation v) { orientation_ = v; }

  void Assign(const TPersistent& source) override;

 private:
  TKVTMeasure measure_ = emPoint;
  bool useDefault_ = true;
  float topMargin_ = 0, bottomMargin_ = 0, leftMargin_ = 0, rightMargin_ = 0;
  float tableWidth_ = 0;
  TKVTOrientation orientation_ = emDefault;
};

// Where the office suite is and how the targets reach it; process-wide.
struct TKVTOfficeSettings {
  // The suite's program folder (soffice, its libraries and type libraries);
  // by default the one found when this program was built.
  std::string ProgramDir;
  // UseCurrentInstance attaches to an office accepting connections on this
  // pipe: soffice --accept="pipe,name=korvanta;urp;"
  std::string PipeName = "korvanta";
  // Seconds an office started here may take until it accepts the connection,
  // and a save may take before the run gives up on it.
  int StartTimeout = 60;
  int SaveTimeout = 300;
};
TKVTOfficeSettings& OfficeSettings();

// Whether the spreadsheet / word processor of the office suite can be used:
// this program was built with the suite's SDK and the suite is installed.
bool IsExcelInstalled();
bool IsWordInstalled();
// Why not, when one of the two answers False: what is missing.
std::string OfficeMissingReason(bool wordProcessor);

// The table as a workbook of the spreadsheet, saved under FileName.
class TKorvantaToExcel : public TKorvantaBaseComponent {
  KVT_CLASS_INFO
 public:
  explicit TKorvantaToExcel(TComponent* owner);
  ~TKorvantaToExcel() override;

  void DoExport() override;
  void GetDefaultExt(std::string& ext) override { ext = ".XLS"; }
  // "0" for the integer types, "" for dates and times, "@" for the rest.
  virtual void GetNumberFormat(TFieldType fieldType, std::string& format);

  bool AutoFitColumns() const { return autoFitColumns_; }
  void SetAutoFitColumns(bool v) { autoFitColumns_ = v; }
  bool UseCurrentInstance() const { return useCurrentInstance_; }
  void SetUseCurrentInstance(bool v) { useCurrentInstance_ = v; }
  TMSExcelVersion ExcelVersion() const { return excelVersion_; }
  void SetExcelVersion(TMSExcelVersion v) { excelVersion_ = v; }
  std::string TemplateFile() const { return templateFile_; }
  void SetTemplateFile(const std::string& v) { templateFile_ = v; }
  TKVTPageSetup* PageSetup() const { return pageSetup_.get(); }
  void SetPageSetup(TKVTPageSetup* v) { pageSetup_->Assign(*v); }

  // The column letters of column Number (1 = A, 26 = Z, 27 = AA).
  static std::string ColumnLetters(int number);
  // The file format code SaveAs receives for a version; 0 for evExcelAuto.
  static int FileFormatCode(TMSExcelVersion version);

  void Assign(const TPersistent& source) override;

 private:
  void RunBody(office::Application& app);
  void FormatColumns(office::Worksheet& sheet);
  void WriteTitleRow(office::Worksheet& sheet, int row);
  void WriteRecords(office::Worksheet& sheet, int& row);
  void WriteHeaderFooterLine(office::Worksheet& sheet, int row, const std::string& line);
  // Raises the row-limit error for a row past the last the workbook's file holds.
  void CheckRow(int row) const;
  // Counts Text when the workbook's file holds less of it than there is.
  void NoteCellText(const std::string& text, const std::string& column, int record);

  int maxRows_ = 0;  // the rows the workbook's file holds; 0: no limit of ours
  int maxText_ = 0;  // the characters a cell of the file holds; 0: no limit
  bool autoFitColumns_ = false;
  bool useCurrentInstance_ = false;
  TMSExcelVersion excelVersion_ = evExcelAuto;
  std::string templateFile_;
  std::unique_ptr<TKVTPageSetup> pageSetup_;
};

// The table in a document of the word processor: a cell writer whose hooks
// fill one table and the paragraphs around it, saved when the part closes.
class TKorvantaToWord : public TKorvantaToCellFile {
  KVT_CLASS_INFO
 public:
  explicit TKorvantaToWord(TComponent* owner);
  ~TKorvantaToWord() override;

  void GetDefaultExt(std::string& ext) override { ext = ".DOC"; }
  // soMergeData opens the existing document and adds the table to it.
  bool CanMergeData() override { return true; }
  void CreateFileStream(const std::string& fileName) override;
  void WriteDimensions(int rowCount, int colCount) override;
  void WriteColumnWidth(int index, int width) override;
  void WriteDataBegin() override;
  void WriteCell(TField* field, TCellType cellType, int aRow, int aCol, const std::string& text,
                 TAlignment alignment, const TFont* font, TColor color) override;
  void CloseFilePart() override;

  TKVTPageSetup* PageSetup() const { return pageSetup_.get(); }
  void SetPageSetup(TKVTPageSetup* v) { pageSetup_->Assign(*v); }
  bool UseCurrentInstance() const { return useCurrentInstance_; }
  void SetUseCurrentInstance(bool v) { useCurrentInstance_ = v; }
  std::string TemplateFile() const { return templateFile_; }
  void SetTemplateFile(const std::string& v) { templateFile_ = v; }
  bool AutoFitColumns() const { return autoFitColumns_; }
  void SetAutoFitColumns(bool v) { autoFitColumns_ = v; }

  // The word processor's colour index of a colour (0: none of its 16).
  static int WordColorIndex(TColor color);
  // A page-setup length in points; picas through the application.
  double ToPoints(TKVTMeasure measure, double value) const;

  void Assign(const TPersistent& source) override;

 private:
  void CloseDocument();
  void ReleaseApplication();

  std::unique_ptr<TKVTPageSetup> pageSetup_;
  bool useCurrentInstance_ = false;
  std::string templateFile_;
  bool autoFitColumns_ = false;

  // Run state.
  std::unique_ptr<office::Application> app_;
  office::Document* document_ = nullptr;
  office::Table* table_ = nullptr;
  std::string outputFileName_;
  int rowCount_ = 0;
  int colCount_ = 0;
  std::vector<int> columnWidths_;
  bool closing_ = false;
};

// ============================================================ desktop database
//
// TKorvantaToAccess fills a table of a desktop database through the
// database engine's object model: it opens the database (or creates it),
// creates the table from the column model (or appends to the existing one)
// and adds one record per exported record. The database is an SQLite 3 file
// (default extension ".MDB"); its columns are declared with the names of the
// engine's field types (LONG, CURRENCY, DATETIME, TEXT(n), LONGTEXT,
// LONGBINARY ...), so that the SQLite datasets read them back as the types
// they were exported from.

enum TMSAccessVersion : std::uint8_t { avAuto = 0, avAccess97 = 1, avAccess2000 = 2 };
const TTypeInfo* TypeInfoMSAccessVersion();

// The engine version new components take; the wizard changes it.
TMSAccessVersion DefaultMSAccessVersion();
void SetDefaultMSAccessVersion(TMSAccessVersion version);

// True when the database engine can be used.
bool IsAccessInstalled();

// The user tables of a database file into Strings (system tables left out).
// An empty DatabaseName raises; a missing file, or one that is not a
// database, gives an empty list.
void GetAccessTableNames(TStrings* strings, const std::string& databaseName);

class TKorvantaToAccess : public TKorvantaBaseComponent {
  KVT_CLASS_INFO
 public:
  explicit TKorvantaToAccess(TComponent* owner);
  ~TKorvantaToAccess() override;

  // Attach to an engine this process already runs, when there is one.
  bool UseCurrentInstance() const { return useCurrentInstance_; }
  void SetUseCurrentInstance(bool v) { useCurrentInstance_ = v; }
  TMSAccessVersion MSAccessVersion() const { return msAccessVersion_; }
  void SetMSAccessVersion(TMSAccessVersion v) { msAccessVersion_ = v; }
  // Kept with the settings; the export does not use it.
  std::string UserName() const { return userName_; }
  void SetUserName(const std::string& v) { userName_ = v; }
  // Handed to the engine when an existing database is opened. SQLite files
  // have no password, so it protects nothing; it is never written anywhere.
  std::string Password() const { return password_; }
  void SetPassword(const std::string& v) { password_ = v; }

  void GetDefaultExt(std::string& ext) override { ext = ".MDB"; }
  // Dates and times as the platform's date-time text, blobs as their bytes.
  void GetFieldText(TField* field, std::string& text) override;
  void DoExport() override;
  void Assign(const TPersistent& source) override;

 private:
  bool useCurrentInstance_ = false;
  TMSAccessVersion msAccessVersion_;
  std::string userName_;
  std::string password_;
};

}  // namespace kvt
