// Settings objects and the two root classes of every export component, with
// the run cycle: Execute = BeforeExecute, the format's DoExport, AfterExecute.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvanta/DB.h"
#include "korvanta/KVTEngine.h"
#include "korvanta/LayoutGeometry.h"
#include "korvanta/Services.h"
#include "korvanta/SysUtils.h"

namespace kvt {

// ------------------------------------------------------------ data formats

// How values become text during a run; its separators and currency string are
// installed as the process-wide settings while the run lasts.
class TKVTDataFormats : public TPersistent {
  KVT_CLASS_INFO
 public:
  // Filled from the process's current settings.
  TKVTDataFormats();

  TKVTDateOrder DateOrder() const { return dateOrder_; }
  void SetDateOrder(TKVTDateOrder v) { dateOrder_ = v; }
  char DateSeparator() const { return dateSeparator_; }
  void SetDateSeparator(char v) { dateSeparator_ = v; }
  char TimeSeparator() const { return timeSeparator_; }
  void SetTimeSeparator(char v) { timeSeparator_ = v; }
  bool FourDigitYear() const { return fourDigitYear_; }
  void SetFourDigitYear(bool v) { fourDigitYear_ = v; }
  bool LeadingZerosInDate() const { return leadingZerosInDate_; }
  void SetLeadingZerosInDate(bool v) { leadingZerosInDate_ = v; }
  char ThousandSeparator() const { return thousandSeparator_; }
  void SetThousandSeparator(char v) { thousandSeparator_ = v; }
  char DecimalSeparator() const { return decimalSeparator_; }
  void SetDecimalSeparator(char v) { decimalSeparator_ = v; }
  std::string CurrencyString() const { return currencyString_; }
  void SetCurrencyString(const std::string& v) { currencyString_ = v; }
  std::string CustomDateTimeFormat() const { return customDateTimeFormat_; }
  void SetCustomDateTimeFormat(const std::string& v) { customDateTimeFormat_ = v; }
  std::string BooleanTrue() const { return booleanTrue_; }
  void SetBooleanTrue(const std::string& v) { booleanTrue_ = v; }
  std::string BooleanFalse() const { return booleanFalse_; }
  void SetBooleanFalse(const std::string& v) { booleanFalse_ = v; }

  // Patterns for FormatDateTime built from the settings above.
  std::string GetDateFormat() const;
  std::string GetTimeFormat() const;
  std::string GetDateTimeFormat() const;

  void Assign(const TPersistent& source) override;

 private:
  TKVTDateOrder dateOrder_ = doMDY;
  char dateSeparator_;
  char timeSeparator_;
  bool fourDigitYear_;
  bool leadingZerosInDate_;
  char thousandSeparator_;
  char decimalSeparator_;
  std::string currencyString_;
  std::string customDateTimeFormat_;
  std::string booleanTrue_;
  std::string booleanFalse_;
};

// Row colouring style; setting another style sets both colours from its table.
class TKorvantaStyle : public TPersistent {
  KVT_CLASS_INFO
 public:
  TKVTStyle Style() const { return style_; }
  void SetStyle(TKVTStyle v);
  TColor OddColor() const { return oddColor_; }
  void SetOddColor(TColor v) { oddColor_ = v; }
  TColor EvenColor() const { return evenColor_; }
  void SetEvenColor(TColor v) { evenColor_ = v; }
  void Assign(const TPersistent& source) override;

 private:
  TKVTStyle style_ = esNormal;
  TColor oddColor_ = clBlack;
  TColor evenColor_ = clBlack;
};

class TKVTSendTo : public TPersistent {
  KVT_CLASS_INFO
 public:
  std::string EMailRecipient() const { return recipient_; }
  void SetEMailRecipient(const std::string& v) { recipient_ = v; }
  std::string EMailSubject() const { return subject_; }
  void SetEMailSubject(const std::string& v) { subject_ = v; }
  std::string EMailBody() const { return body_; }
  void SetEMailBody(const std::string& v) { body_ = v; }
  bool EMailOpenBeforeSend() const { return openBeforeSend_; }
  void SetEMailOpenBeforeSend(bool v) { openBeforeSend_ = v; }
  void Assign(const TPersistent& source) override;

 private:
  std::string recipient_, subject_, body_;
  bool openBeforeSend_ = true;
};

// ------------------------------------------------------------- warnings

// What a run wrote otherwise than the source held it, or left beside its
// output: one kind per entry of the run's warning list.
enum TKVTWarningKind : std::uint8_t {
  wkColumnsDropped = 0,      // columns past the last one a file of the format holds
  wkTextsCut = 1,            // texts longer than a cell of the format holds
  wkValuesCut = 2,           // values wider than their field
  wkCharactersReplaced = 3,  // characters the output's code page cannot hold, written as '?'
  wkRecordsSplit = 4,        // separators or line breaks in values with no qualifier around them
  wkOldParts = 5,            // numbered parts of an earlier, longer split left in place
};

struct TKVTWarning {
  TKVTWarningKind Kind = wkColumnsDropped;
  std::int64_t Count = 0;  // columns, texts, values, characters or files
  // Where the first one was met: the column's field name and the record,
  // counted from 1 (empty, 0 when there is no such place).
  std::string Column;
  int Row = 0;
  int Limit = 0;       // the limit that first one met (columns, characters)
  std::string Detail;  // the code pages, or the names of the old parts
  std::string Text;    // the report, from the message table, made when the run ends
};

// ------------------------------------------------------------- root class

constexpr const char* kKeyGenerator = "Korvanta 4.50";

class TKVTCustomBaseComponent : public TComponent {
  KVT_CLASS_INFO
 public:
  explicit TKVTCustomBaseComponent(TComponent* owner);
  ~TKVTCustomBaseComponent() override;

  // Virtual operations in slot order (after the constructor).
  virtual void SetTableType(TTableTypeExport value);
  virtual int GetMappingKind() { return 0; }
  virtual void DoExport() {}
  virtual void GetFieldText(TField* field, std::string& text);
  virtual void GetDefaultExt(std::string& ext) { ext = ".EXP"; }

  // Published.
  std::string About() const { return ""; }
  void SetAbout(const std::string&) {}
  bool AnimatedStatus() const { return animatedStatus_; }
  void SetAnimatedStatus(bool v) { animatedStatus_ = v; }
  TKVTDataFormats* DataFormats() const { return dataFormats_.get(); }
  void SetDataFormats(TKVTDataFormats* v) { dataFormats_->Assign(*v); }
  std::string KeyGenerator() const { return keyGenerator_; }
  void SetKeyGenerator(const std::string& v) { keyGenerator_ = v; }
  bool SelectedRecord() const { return selectedRecord_; }
  void SetSelectedRecord(bool v) { selectedRecord_ = v; }
  bool BlankIfZero() const { return blankIfZero_; }
  void SetBlankIfZero(bool v) { blankIfZero_ = v; }
  TKVOptions Options() const { return options_; }
  void SetOptions(TKVOptions v) { options_ = v; }
  std::uint16_t OptionsMask() const { return options_.ToMask(); }
  void SetOptionsMask(std::uint16_t v) { options_ = TKVOptions::FromMask(v); }
  bool RightToLeft() const { return rightToLeft_; }
  void SetRightToLeft(bool v) { rightToLeft_ = v; }
  TKVTSendTo* SendTo() const { return sendTo_.get(); }
  void SetSendTo(TKVTSendTo* v) { sendTo_->Assign(*v); }
  bool ExportIfEmpty() const { return exportIfEmpty_; }
  void SetExportIfEmpty(bool v) { exportIfEmpty_ = v; }

  TKVTGetLanguageStringEvent OnGetLanguageString;
  TNotifyEvent OnBeforeExecute;
  TNotifyEvent OnAfterExecute;
  TKVTGetFileName OnGetFileName;
  TKVTProgress OnProgress;

  // Held here, published by descendants.
  TStrings* Header() const { return header_.get(); }
  void SetHeader(TStrings* v) { header_->Assign(*v); }
  TStrings* Footer() const { return footer_.get(); }
  void SetFooter(TStrings* v) { footer_->Assign(*v); }
  bool AddTitle() const { return addTitle_; }
  void SetAddTitle(bool v) { addTitle_ = v; }
  TCharacterSet CharacterSet() const { return characterSet_; }
  void SetCharacterSet(TCharacterSet v) { characterSet_ = v; }
  int RowsPerFile() const { return rowsPerFile_; }
  void SetRowsPerFile(int v) { rowsPerFile_ = v; }
  TKorvantaStyle* ExportStyle() const { return exportStyle_.get(); }
  void SetExportStyle(TKorvantaStyle* v) { exportStyle_->Assign(*v); }
  TGetCellParamsEvent OnGetCellParams;
  char Separator() const { return separator_; }
  void SetSeparator(char v) { separator_ = v; }
  char TextQualifier() const { return textQualifier_; }
  void SetTextQualifier(char v) { textQualifier_ = v; }
  std::string RecordSeparator() const { return recordSeparator_; }
  void SetRecordSeparator(const std::string& v) { recordSeparator_ = v; }
  bool Fixed() const { return fixed_; }
  void SetFixed(bool v) { fixed_ = v; }
  // A text cell that a spreadsheet would take for a formula gets a single
  // quote in front (text writers).
  bool EscapeFormulas() const { return escapeFormulas_; }
  void SetEscapeFormulas(bool v) { escapeFormulas_ = v; }
  std::string TableName() const { return tableName_; }
  void SetTableName(const std::string& v) { tableName_ = v; }
  TTableTypeExport TableType() const { return tableType_; }
  TKVTExportResult ExportResult() const { return exportResult_; }
  int TotalRows() const { return totalRows_; }
  // Characters the last run could not write in the code page of its output
  // and replaced by '?', and those code pages (read-only; set by every run).
  std::int64_t ReplacedCharacters() const { return replacedCharacters_; }
  const std::vector<int>& ReplacementCodePages() const { return replacementCodePages_; }
  // What the last run wrote otherwise than the source held it: one entry per
  // kind, in the order first met, each with its report in Text (read-only;
  // cleared when a run starts). The replaced characters are one of them.
  const std::vector<TKVTWarning>& Warnings() const { return warnings_; }
  // Counts Count more of Kind; the first call of a kind names its place and
  // limit (a count of 0 names the place alone).
  void AddWarning(TKVTWarningKind kind, std::int64_t count, const std::string& column, int row,
                  int limit = 0, const std::string& detail = {});
  // The code page of the texts the cell driver hands to a writer: the OEM
  // code page with csASCII_MSDOS, the ANSI code page otherwise.
  int TextCodePage() const;

  // The text of message Id, after OnGetLanguageString.
  void GetLanguageString(int id, std::string& text);
  std::string GetLanguageString(int id);

  void Assign(const TPersistent& source) override;

 protected:
  void SetExportResult(TKVTExportResult v) { exportResult_ = v; }
  void SetTotalRows(int v) { totalRows_ = v; }
  void SetReplacements(std::int64_t count, std::vector<int> codePages);
  void ClearWarnings() { warnings_.clear(); }
  // For a component that runs another for it: that run's warnings and
  // replacements become this one's.
  void TakeWarnings(const TKVTCustomBaseComponent& run) {
    warnings_ = run.warnings_;
    replacedCharacters_ = run.replacedCharacters_;
    replacementCodePages_ = run.replacementCodePages_;
  }
  // Writes each warning's report from the message table.
  void ComposeWarnings();
  // The date patterns of field texts read once for a run, after its settings
  // are in force (none: each value reads them).
  void SetRunPatterns(std::unique_ptr<TFieldTextPatterns> patterns) {
    runPatterns_ = std::move(patterns);
  }

 private:
  std::unique_ptr<TFieldTextPatterns> runPatterns_;
  bool animatedStatus_ = true;
  std::unique_ptr<TKVTDataFormats> dataFormats_;
  std::string keyGenerator_ = kKeyGenerator;
  bool selectedRecord_ = false;
  bool blankIfZero_ = false;
  TKVOptions options_ = TKVOptions::FromMask(kDefaultOptions);
  bool rightToLeft_ = false;
  std::unique_ptr<TKVTSendTo> sendTo_;
  bool exportIfEmpty_ = true;
  std::unique_ptr<TStringList> header_;
  std::unique_ptr<TStringList> footer_;
  bool addTitle_ = false;
  TCharacterSet characterSet_ = csANSI_WINDOWS;
  int rowsPerFile_ = 0;
  std::unique_ptr<TKorvantaStyle> exportStyle_;
  char separator_ = '\t';
  char textQualifier_ = '\0';
  std::string recordSeparator_ = "\r\n";
  bool fixed_ = false;
  bool escapeFormulas_ = false;
  std::string tableName_;
  TTableTypeExport tableType_ = teParadox;
  TKVTExportResult exportResult_ = erNone;
  int totalRows_ = 0;
  std::int64_t replacedCharacters_ = 0;
  std::vector<int> replacementCodePages_;
  std::vector<TKVTWarning> warnings_;
};

// ------------------------------------------------------- table component

class TKorvantaBaseComponent : public TKVTCustomBaseComponent {
  KVT_CLASS_INFO
 public:
  explicit TKorvantaBaseComponent(TComponent* owner);
  ~TKorvantaBaseComponent() override;

  // The only call a user makes. Never throws; the outcome is in ExportResult.
  void Execute();

  void SetTableType(TTableTypeExport value) override;

  // Virtual operations added here, in slot order.
  virtual void CreateDataEngine();
  virtual void FreeDataEngine();
  virtual void BeforeExecute();
  virtual void AfterExecute();
  virtual void DoActionAfterExport();

  // Published.
  TKVTColumns* Columns() const { return columns_.get(); }
  void SetColumns(TKVTColumns* v) { columns_->Assign(*v); }
  TControl* DBGrid() const { return dbGrid_; }
  // Refuses a control that is not a supported grid (message 1 with its name).
  void SetDBGrid(TControl* v);
  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* v) { dataSet_ = v; }
  TKVTCustomDataEngine* DataEngine() const { return dataEngine_; }
  void SetDataEngine(TKVTCustomDataEngine* v) { dataEngine_ = v; }
  TColumnSource ColumnSource() const { return columnSource_; }
  void SetColumnSource(TColumnSource v) { columnSource_ = v; }
  std::string SpecificationDir() const { return specificationDir_; }
  void SetSpecificationDir(const std::string& v) { specificationDir_ = v; }
  TKVTGetNextSelected OnGetNextSelected;
  TKVTGetSelectedCount OnGetSelectedCount;
  TKVTSpecificationEvent OnBeforeLoadSpecification;
  TKVTSpecificationEvent OnAfterLoadSpecification;
  TKVTSpecificationEvent OnBeforeSaveSpecification;
  TKVTSpecificationEvent OnAfterSaveSpecification;

  // Held here, published by descendants.
  std::string FileName() const { return fileName_; }
  void SetFileName(const std::string& v) { fileName_ = v; }
  TActionAfterExport ActionAfterExport() const { return actionAfterExport_; }
  void SetActionAfterExport(TActionAfterExport v) { actionAfterExport_ = v; }
  TKVTLayout Layout() const { return layout_; }
  void SetLayout(TKVTLayout v) { layout_ = v; }

  // The last run had no rows, and ExportIfEmpty being off, it wrote nothing:
  // a file of that name was left as it was.
  bool NothingWritten() const { return nothingWritten_; }

  // Shared operations of the bodies.
  void ApplyStyleColor(int rowIndex, TColor& color) const;
  TCellType GetFieldCellType(TField* field, bool checkBlank) const;
  TDataSet* GetSourceDataSet();
  // The run's engine (nullptr outside a run), record count and column facts.
  TKVTCustomDataEngine* Engine() const { return engine_; }
  int RunRecordCount() const { return recordCount_; }
  bool UserColumns() const { return userColumns_; }
  // The visible columns of the run, counted once when the column model is
  // complete; empty outside a run.
  const TKVTVisibleColumns& VisibleColumns() const { return visibleColumns_; }
  TKVTColumn* VisibleColumn(int k) const { return visibleColumns_[k]; }
  int VisibleColumnCount() const { return visibleColumns_.Count(); }
  // Where a part of Records records puts its cells under the current settings,
  // for a writer that shows titles (CanAddTitle) or not.
  TLayoutGeometry LayoutGeometry(bool canAddTitle, int records) const;
  bool IsWWGrid() const { return isWWGrid_; }
  bool IsAdvGrid() const { return isAdvGrid_; }

  // Mails FileName as an attachment, or BodyText in the note when it is given.
  // 0 on success.
  int SendMail(const std::string& fileName, const std::string* bodyText = nullptr);
  // The message SendMail hands on: subject, note, recipient, attachment.
  TMailMessage MailMessage(const std::string& fileName, const std::string* bodyText) const;

  // Specification files (".kvt"): the settings of the component as text.
  // Save asks for name and file first when ShowDialog; nothing is written
  // unless both are non-empty. Load prompts for a file when FileName is empty
  // and does nothing for a missing file; a character setting that is not hex
  // raises EConvertError before anything changes.
  void SaveSpecification(const std::string& specName, const std::string& fileName,
                         bool showDialog);
  void LoadSpecification(const std::string& fileName);
  // The text Save writes, and the reading of such a text without the events.
  std::string SpecificationText(const std::string& specName);
  void ReadSpecificationText(std::string_view text);
  // The settings of the format itself, which the shared sections do not
  // hold: a section of their own after [DataFormat] (none by default, so the
  // files of the other formats stay as they are). Reading is given the value
  // of a key (by name, without regard to case), or nothing for a key the file
  // lacks; it runs after the shared settings were read.
  struct TSpecificationSection {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Lines;
  };
  using TSpecificationValue = std::function<std::optional<std::string_view>(std::string_view)>;
  virtual TSpecificationSection FormatSpecification() const { return {}; }
  virtual void ReadFormatSpecification(const TSpecificationValue& value) { (void)value; }
  // A specification keeps no column's data type or precision, and the text
  // writers keep numbered names ("Field0", "Text0-12") in place of titles:
  // the columns that name a field of Source (the columns a data engine fills
  // for the data source) take these from it again.
  void RestoreColumnsFromSource(const TKVTColumns& source);
  // The published settings, as property paths (DataFormats.DateOrder), that
  // a specification file does not carry: this component's text is read into
  // Fresh, a new component of the same class given what the caller sets on
  // every run anyway, and the settings that then differ are named. Source
  // references, the column model and events are left out.
  std::vector<std::string> SettingsNotInSpecification(TKorvantaBaseComponent& fresh);

  void Assign(const TPersistent& source) override;

 protected:
  // Undoes what BeforeExecute did, when an error ends the run.
  void UndoBeforeExecute();
  // For a body that, having no rows to write, wrote nothing.
  void SetNothingWritten(bool v = true) { nothingWritten_ = v; }
  // For a format that holds one shape only: this run uses Layout and, with
  // RecordsOnly, no header or footer lines and no title row. The component's
  // own settings come back when the run ends, however it ends.
  void ShapeRun(TKVTLayout layout, bool recordsOnly);
  // BeforeExecute, Body (inside the status window when WithDialog), then
  // AfterExecute; an error ends the run with erError and is reported, never
  // passed on.
  void RunCycle(const std::function<void()>& body, bool withDialog);

 private:
  void FailRun(const std::string& reason) noexcept;

 private:
  std::unique_ptr<TKVTColumns> columns_;
  TComponentRef<TControl> dbGrid_{this};
  TComponentRef<TDataSet> dataSet_{this};
  TComponentRef<TKVTCustomDataEngine> dataEngine_{this};
  TColumnSource columnSource_ = csDBGrid;
  std::string specificationDir_;
  std::string fileName_;
  TActionAfterExport actionAfterExport_ = aeNone;
  TKVTLayout layout_ = elColumnar;
  bool isWWGrid_ = false;
  bool isAdvGrid_ = false;

  // Run state.
  // The engine a run makes for a grid or a dataset, freed when the run ends.
  std::unique_ptr<TKVTCustomDataEngine> ownedEngine_;
  // The run's engine: ownedEngine_, or the caller's DataEngine, which stays
  // the caller's.
  TComponentRef<TKVTCustomDataEngine> engine_{this};
  int recordCount_ = 0;
  bool nothingWritten_ = false;
  bool userColumns_ = true;
  TKVTVisibleColumns visibleColumns_;
  // What BeforeExecute changed, so that an error can undo exactly that.
  bool settingsSwapped_ = false;
  bool cursorSet_ = false;
  bool controlsDisabled_ = false;
  char savedDecimal_ = '.', savedDate_ = '/', savedTime_ = ':', savedThousand_ = ',';
  std::string savedCurrency_;
  struct TSavedShape {
    TKVTLayout Layout;
    bool AddTitle;
    TStrings Header, Footer;
  };
  std::unique_ptr<TSavedShape> savedShape_;  // what ShapeRun changed
};

// The name a specification file gives itself (its "Specification" key), or
// the file name when it has none or cannot be read.
std::string SpecificationDisplayName(const std::string& fileName);

// Whether the closing message of a run (the status window's last text and,
// with soShowMessage, its message box) lists the run's warnings, one line
// each below the outcome; on unless turned off. A program that reports
// Warnings() in its own way turns it off, so that they are not told twice.
void SetClosingMessageListsWarnings(bool list);
bool ClosingMessageListsWarnings();

}  // namespace kvt
