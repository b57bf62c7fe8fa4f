/*
 * Drives an export from start to end and holds the settings it runs with. Execute passes DoExport
 * to RunCycle, which prepares with BeforeExecute, runs the body and closes with AfterExecute; an
 * exception on the way goes to FailRun. For the length of a run the global format settings are
 * replaced by the component's own, and UndoBeforeExecute puts them back, guided by flags that say
 * which steps were taken. Losses are collected as warnings and turned into text before the closing
 * message. The settings classes list their properties in StaticClassInfo and copy themselves with
 * Assign.
 */
#include "korvanta/ExportDS.h"

#include <atomic>

#include "korvanta/CodePages.h"
#include "korvanta/ExCnst.h"
#include "korvanta/KVTEngDB.h"
#include "korvanta/KVTEngWW.h"
#include "korvanta/KVTStat.h"
#include "korvanta/KVTUtils.h"
#include "korvanta/Services.h"

namespace kvt {

// ------------------------------------------------------------ data formats

const TClassInfo* TKVTDataFormats::StaticClassInfo() {
  using T = TKVTDataFormats;
  // Built once, at the first call, and shared by the objects of the class, so the pointer stays
  // valid to the end of the program. The property names are strings of their own: renaming a
  // getter leaves the published name as it is.
  static const TClassInfo info{
      "TKVTDataFormats",
      TPersistent::StaticClassInfo(),
      {PropOrd<T, TKVTDateOrder>("DateOrder", TypeInfoDateOrder(), &T::DateOrder, &T::SetDateOrder),
       PropOrd<T, char>("DateSeparator", TypeInfoChar(), &T::DateSeparator, &T::SetDateSeparator),
       PropOrd<T, char>("TimeSeparator", TypeInfoChar(), &T::TimeSeparator, &T::SetTimeSeparator),
       PropOrd<T, bool>("FourDigitYear", TypeInfoBoolean(), &T::FourDigitYear, &T::SetFourDigitYear),
       PropOrd<T, bool>("LeadingZerosInDate", TypeInfoBoolean(), &T::LeadingZerosInDate,
                        &T::SetLeadingZerosInDate),
       PropOrd<T, char>("ThousandSeparator", TypeInfoChar(), &T::ThousandSeparator,
                        &T::SetThousandSeparator),
       PropOrd<T, char>("DecimalSeparator", TypeInfoChar(), &T::DecimalSeparator,
                        &T::SetDecimalSeparator),
       PropStr<T>("CurrencyString", &T::CurrencyString, &T::SetCurrencyString),
       PropStr<T>("CustomDateTimeFormat", &T::CustomDateTimeFormat, &T::SetCustomDateTimeFormat),
       PropStr<T>("BooleanTrue", &T::BooleanTrue, &T::SetBooleanTrue),
       PropStr<T>("BooleanFalse", &T::BooleanFalse, &T::SetBooleanFalse)}};
  return &info;
}

TKVTDataFormats::TKVTDataFormats() {
  // A snapshot: later changes of the global settings do not reach this object. One created during
  // a run picks up the separators that run has put in place.
  const TFormatSettings& fs = FormatSettings();
  dateSeparator_ = fs.DateSeparator;
  timeSeparator_ = fs.TimeSeparator;
  // Both flags are read off the lower-case letters of the pattern: "dd/mm/yyyy" sets the two,
  // "d.m.yy" neither.
  fourDigitYear_ = fs.ShortDateFormat.find("yyyy") != std::string::npos;
  leadingZerosInDate_ = fs.ShortDateFormat.find("dd") != std::string::npos;
  thousandSeparator_ = fs.ThousandSeparator;
  decimalSeparator_ = fs.DecimalSeparator;
  currencyString_ = fs.CurrencyString;
  booleanTrue_ = STrue;
  booleanFalse_ = SFalse;
}

std::string TKVTDataFormats::GetDateFormat() const {
  // A custom format replaces order, separator and digit flags altogether; upper case brings its
  // letters in line with the patterns built below.
  if (!customDateTimeFormat_.empty()) return UpperCase(customDateTimeFormat_);
  auto part = [this](char letter) {
    std::string p(leadingZerosInDate_ ? 2 : 1, letter);
    // Unless four digits are asked for, the year follows the leading-zero flag like day and month:
    // "YY" with it, "Y" without.
    if (letter == 'Y' && fourDigitYear_) p = "YYYY";
    return p;
  };
  // Indexed by the value of the date order, so the entries must stay in the order of the enum.
  static constexpr const char* kOrders[] = {"MDY", "DMY", "YMD", "YDM", "DYM", "MYD"};
  // A value of 6 or more falls back to MDY. With DMY, '.', leading zeros and four-digit years the
  // loop gives "DD.MM.YYYY"; with no separator it gives "DDMMYYYY".
  const char* order = kOrders[dateOrder_ < 6 ? dateOrder_ : 0];
  std::string result;
  for (int i = 0; i < 3; ++i) {
    if (i > 0 && dateSeparator_ != '\0') result += dateSeparator_;
    result += part(order[i]);
  }
  return result;
}

std::string TKVTDataFormats::GetTimeFormat() const {
  // A separator of '\0' means none: ':' gives "HH:NN:SS", '\0' gives "HHNNSS". Minutes are NN
  // because MM already stands for the month.
  std::string sep = timeSeparator_ ? std::string(1, timeSeparator_) : std::string();
  return "HH" + sep + "NN" + sep + "SS";
}

std::string TKVTDataFormats::GetDateTimeFormat() const {
  return GetDateFormat() + " " + GetTimeFormat();
}

void TKVTDataFormats::Assign(const TPersistent& source) {
  // Copied field by field, so a new field must be added here too or copies will lose it. A source
  // of another class is left to the base class.
  if (auto* s = dynamic_cast<const TKVTDataFormats*>(&source)) {
    dateOrder_ = s->dateOrder_;
    dateSeparator_ = s->dateSeparator_;
    timeSeparator_ = s->timeSeparator_;
    fourDigitYear_ = s->fourDigitYear_;
    leadingZerosInDate_ = s->leadingZerosInDate_;
    thousandSeparator_ = s->thousandSeparator_;
    decimalSeparator_ = s->decimalSeparator_;
    currencyString_ = s->currencyString_;
    customDateTimeFormat_ = s->customDateTimeFormat_;
    booleanTrue_ = s->booleanTrue_;
    booleanFalse_ = s->booleanFalse_;
    return;
  }
  TPersistent::Assign(source);
}

// ------------------------------------------------------------------- style

const TClassInfo* TKorvantaStyle::StaticClassInfo() {
  using T = TKorvantaStyle;
  static const TClassInfo info{
      "TKorvantaStyle",
      TPersistent::StaticClassInfo(),
      {PropOrd<T, TKVTStyle>("Style", TypeInfoKVTStyle(), &T::Style, &T::SetStyle),
       PropOrd<T, TColor>("OddColor", TypeInfoColor(), &T::OddColor, &T::SetOddColor),
       PropOrd<T, TColor>("EvenColor", TypeInfoColor(), &T::EvenColor, &T::SetEvenColor)}};
  return &info;
}

namespace {
struct StyleColors {
  TColor odd, even;
};
// SetStyle indexes this table by the style's value: the rows must stay in the order of the enum,
// and a new style needs its row here before the bound there is raised.
constexpr StyleColors kStyleColors[] = {
    {clWindow, clWindow},   // esNormal
    {cl3DLight, clWindow},  // esPriceList
    {0xFFFBF0, clWindow},   // esMSMoney
    {0xCFDFDF, 0xA0BFBF},   // esBrick
    {0xB8CCD8, 0x688CA0},   // esDesert
    {0xA8B090, 0x788058},   // esEggplant
    {0xD8A8B0, 0xB05058},   // esLilac
    {0xA8D8EB, 0x48A8C8},   // esMaple
    {0xB8C088, 0x889048},   // esMarine
    {0xB8B0D0, 0x7060A0},   // esRose
    {0xA8C8A0, 0x689858},   // esSpruce
    {0xA0E0E0, 0x40BCC0},   // esWheat
};
}  // namespace

void TKorvantaStyle::SetStyle(TKVTStyle v) {
  // Setting the style already in force changes nothing, so colors set by hand stay. The bound
  // keeps the index inside kStyleColors, whose last row is esWheat.
  if (v == style_ || v > esWheat) return;
  style_ = v;
  oddColor_ = kStyleColors[v].odd;
  evenColor_ = kStyleColors[v].even;
}

void TKorvantaStyle::Assign(const TPersistent& source) {
  if (auto* s = dynamic_cast<const TKorvantaStyle*>(&source)) {
    // First the style, then the colors: SetStyle loads the style's own pair and would overwrite
    // colors the source had set by hand.
    SetStyle(s->style_);
    oddColor_ = s->oddColor_;
    evenColor_ = s->evenColor_;
    return;
  }
  TPersistent::Assign(source);
}

// ----------------------------------------------------------------- send to

const TClassInfo* TKVTSendTo::StaticClassInfo() {
  using T = TKVTSendTo;
  static const TClassInfo info{
      "TKVTSendTo",
      TPersistent::StaticClassInfo(),
      {PropStr<T>("EMailRecipient", &T::EMailRecipient, &T::SetEMailRecipient),
       PropStr<T>("EMailSubject", &T::EMailSubject, &T::SetEMailSubject),
       PropStr<T>("EMailBody", &T::EMailBody, &T::SetEMailBody),
       PropOrd<T, bool>("EMailOpenBeforeSend", TypeInfoBoolean(), &T::EMailOpenBeforeSend,
                        &T::SetEMailOpenBeforeSend)}};
  return &info;
}

void TKVTSendTo::Assign(const TPersistent& source) {
  if (auto* s = dynamic_cast<const TKVTSendTo*>(&source)) {
    recipient_ = s->recipient_;
    subject_ = s->subject_;
    body_ = s->body_;
    openBeforeSend_ = s->openBeforeSend_;
    return;
  }
  TPersistent::Assign(source);
}

// ------------------------------------------------------------- root class

const TClassInfo* TKVTCustomBaseComponent::StaticClassInfo() {
  using T = TKVTCustomBaseComponent;
  static const TClassInfo info{
      "TKVTCustomBaseComponent",
      TComponent::StaticClassInfo(),
      {PropStr<T>("About", &T::About, &T::SetAbout),
       PropOrd<T, bool>("AnimatedStatus", TypeInfoBoolean(), &T::AnimatedStatus,
                        &T::SetAnimatedStatus),
       PropObj<T, TKVTDataFormats>("DataFormats", "TKVTDataFormats", &T::DataFormats,
                                   &T::SetDataFormats),
       PropStr<T>("KeyGenerator", &T::KeyGenerator, &T::SetKeyGenerator),
       PropOrd<T, bool>("SelectedRecord", TypeInfoBoolean(), &T::SelectedRecord,
                        &T::SetSelectedRecord),
       PropOrd<T, bool>("BlankIfZero", TypeInfoBoolean(), &T::BlankIfZero, &T::SetBlankIfZero),
       PropOrd<T, std::uint16_t>("Options", TypeInfoKVOptions(), &T::OptionsMask,
                                 &T::SetOptionsMask),
       PropOrd<T, bool>("RightToLeft", TypeInfoBoolean(), &T::RightToLeft, &T::SetRightToLeft),
       PropObj<T, TKVTSendTo>("SendTo", "TKVTSendTo", &T::SendTo, &T::SetSendTo),
       PropOrd<T, bool>("ExportIfEmpty", TypeInfoBoolean(), &T::ExportIfEmpty,
                        &T::SetExportIfEmpty),
       PropEvent<T>("OnGetLanguageString", "TKVTGetLanguageStringEvent", &T::OnGetLanguageString),
       PropEvent<T>("OnBeforeExecute", "TNotifyEvent", &T::OnBeforeExecute),
       PropEvent<T>("OnAfterExecute", "TNotifyEvent", &T::OnAfterExecute),
       PropEvent<T>("OnGetFileName", "TKVTGetFileName", &T::OnGetFileName),
       PropEvent<T>("OnProgress", "TKVTProgress", &T::OnProgress)}};
  return &info;
}

// The parts are made here and held by the component from then on; Assign and GetFieldText use them
// without a null test.
TKVTCustomBaseComponent::TKVTCustomBaseComponent(TComponent* owner)
    : TComponent(owner),
      dataFormats_(std::make_unique<TKVTDataFormats>()),
      sendTo_(std::make_unique<TKVTSendTo>()),
      header_(std::make_unique<TStringList>()),
      footer_(std::make_unique<TStringList>()),
      exportStyle_(std::make_unique<TKorvantaStyle>()) {}

TKVTCustomBaseComponent::~TKVTCustomBaseComponent() = default;

void TKVTCustomBaseComponent::SetTableType(TTableTypeExport value) {
  // A value past the known types is ignored and the former type stays.
  if (static_cast<int>(value) < kTableTypeCount) tableType_ = value;
}

int TKVTCustomBaseComponent::TextCodePage() const {
  return characterSet_ == csASCII_MSDOS ? OEMCodePage() : AnsiCodePage();
}

// The text is made first, by one of two routes: without soFieldMask from the value and the run's
// patterns, with it from the field's display text or the two Boolean words. BlankIfZero then looks
// at the value again and empties the finished text, so a zero shown as "0.00" goes as well.
void TKVTCustomBaseComponent::GetFieldText(TField* field, std::string& text) {
  if (!field) {
    text.clear();
    return;
  }
  if (!options_.contains(soFieldMask)) {
    field->AsStringTo(text, runPatterns_.get());
  } else if (field->DataType() == ftBoolean) {
    // An unknown (null) Boolean is neither word: writing "False" would invent a value.
    if (field->IsNull())
      text.clear();
    else
      text = field->AsBoolean() ? dataFormats_->BooleanTrue() : dataFormats_->BooleanFalse();
  } else {
    text = field->DisplayText();
  }
  if (!blankIfZero_) return;
  const TFieldType type = field->DataType();
  if (IsBlankIfZeroNumber(type)) {
    // The null test comes first, so a null is blanked without its value being read.
    if (field->IsNull() || field->AsFloat() == 0.0) text.clear();
  } else if (type == ftDate || type == ftTime || type == ftDateTime) {
    if (field->IsNull() || field->AsDateTime() == 0.0) text.clear();
  } else if (field->IsNull()) {
    text.clear();
  }
}

void TKVTCustomBaseComponent::GetLanguageString(int id, std::string& text) {
  // The handler starts from the built-in text and changes a copy, so the table stays as it was.
  // What the handler throws passes on to the caller.
  text = MessageText(id);
  if (OnGetLanguageString) OnGetLanguageString(this, id, text);
}

std::string TKVTCustomBaseComponent::GetLanguageString(int id) {
  std::string text;
  GetLanguageString(id, text);
  return text;
}

void TKVTCustomBaseComponent::Assign(const TPersistent& source) {
  auto* s = dynamic_cast<const TKVTCustomBaseComponent*>(&source);
  if (!s) {
    TComponent::Assign(source);
    return;
  }
  // Header, footer and the other parts are copied by content: each component keeps its own objects
  // and shares none of them with the source.
  header_->Assign(*s->header_);
  footer_->Assign(*s->footer_);
  rowsPerFile_ = s->rowsPerFile_;
  // A virtual call: in TKorvantaBaseComponent it also changes the extension of the file name,
  // which that class's Assign then overwrites with the source's name.
  SetTableType(s->tableType_);
  animatedStatus_ = s->animatedStatus_;
  dataFormats_->Assign(*s->dataFormats_);
  keyGenerator_ = s->keyGenerator_;
  selectedRecord_ = s->selectedRecord_;
  blankIfZero_ = s->blankIfZero_;
  options_ = s->options_;
  rightToLeft_ = s->rightToLeft_;
  sendTo_->Assign(*s->sendTo_);
  OnGetLanguageString = s->OnGetLanguageString;
  OnBeforeExecute = s->OnBeforeExecute;
  OnAfterExecute = s->OnAfterExecute;
  OnGetFileName = s->OnGetFileName;
  OnProgress = s->OnProgress;
  addTitle_ = s->addTitle_;
  characterSet_ = s->characterSet_;
  OnGetCellParams = s->OnGetCellParams;
  exportStyle_->Assign(*s->exportStyle_);
  tableName_ = s->tableName_;
  textQualifier_ = s->textQualifier_;
  separator_ = s->separator_;
  recordSeparator_ = s->recordSeparator_;
  fixed_ = s->fixed_;
  escapeFormulas_ = s->escapeFormulas_;
}

// --------------------------------------------------------------- warnings

void TKVTCustomBaseComponent::AddWarning(TKVTWarningKind kind, std::int64_t count,
                                         const std::string& column, int row, int limit,
                                         const std::string& detail) {
  // One warning is kept per kind, with the place, limit and detail of its first report. Later
  // reports only add to the count: 3 and then 2 give a count of 5 at the first place.
  for (TKVTWarning& w : warnings_)
    if (w.Kind == kind) {
      w.Count += count;
      return;
    }
  TKVTWarning w;
  w.Kind = kind;
  w.Count = count;
  w.Column = column;
  w.Row = row;
  w.Limit = limit;
  w.Detail = detail;
  warnings_.push_back(std::move(w));
}

// RunCycle calls this with zero as a run starts and with the counter's totals as it ends. The
// totals replace what the warning held instead of adding to it, so a second call with the same
// numbers changes nothing.
void TKVTCustomBaseComponent::SetReplacements(std::int64_t count, std::vector<int> codePages) {
  replacedCharacters_ = count;
  replacementCodePages_ = std::move(codePages);
  std::string pages;
  // Code pages 1252 and 437 become "1252, 437".
  for (std::size_t i = 0; i < replacementCodePages_.size(); ++i)
    pages += (i == 0 ? "" : ", ") + IntToStr(replacementCodePages_[i]);
  for (auto it = warnings_.begin(); it != warnings_.end(); ++it)
    if (it->Kind == wkCharactersReplaced) {
      // The place was named as the first replacement was seen; the count
      // and the code pages are the run's counter's.
      if (count == 0) {
        // Erasing invalidates the iterator, so the loop must end right here.
        warnings_.erase(it);
        return;
      }
      it->Count = count;
      it->Detail = pages;
      return;
    }
  // No place is known at this point: the empty column and row 0 keep ComposeWarnings from adding
  // one.
  if (count > 0) AddWarning(wkCharactersReplaced, count, "", 0, 0, pages);
}

// Must run after the counts are final, since it puts them into the texts. The switch sets the text
// anew before a place is appended, so calling it again does not lengthen the text.
void TKVTCustomBaseComponent::ComposeWarnings() {
  const std::string format = GetTableTypeName(TableType());
  for (TKVTWarning& w : warnings_) {
    const std::string count = IntToStr(w.Count), limit = IntToStr(w.Limit);
    switch (w.Kind) {
      case wkColumnsDropped:
        w.Text = Format(GetLanguageString(msgColumnsDropped), {count, format, limit});
        break;
      case wkTextsCut:
        // The arguments follow the placeholders of this text, where the limit comes first and the
        // count last.
        w.Text = Format(GetLanguageString(msgTextsCut), {limit, format, count});
        break;
      case wkValuesCut:
        w.Text = Format(GetLanguageString(msgValuesCut), {count, limit});
        break;
      // Detail holds the code pages as SetReplacements joined them: "65001" alone takes the first
      // text, "65001, 1252" the second.
      case wkCharactersReplaced:
        // Under UTF-8 alone nothing is lost to the code page: what was
        // replaced are the source's byte sequences that never were UTF-8.
        w.Text = w.Detail == IntToStr(CP_UTF8)
                     ? Format(GetLanguageString(msgInvalidUtf8Replaced), {count})
                     : Format(GetLanguageString(msgCharactersReplaced), {w.Detail, format, count});
        break;
      case wkRecordsSplit:
        w.Text = Format(GetLanguageString(msgRecordsSplit), {count});
        break;
      case wkOldParts:
        w.Text = Format(GetLanguageString(msgOldParts), {w.Detail});
        break;
    }
    // Records count from 1 here. Row 0 means that no record is known, and then the column alone is
    // named, if there is one.
    if (w.Row > 0)
      w.Text += Format(GetLanguageString(msgFirstAtRecord), {w.Column, IntToStr(w.Row)});
    else if (!w.Column.empty())
      w.Text += Format(GetLanguageString(msgFirstInColumn), {w.Column});
  }
}

// ------------------------------------------------------- table component

const TClassInfo* TKorvantaBaseComponent::StaticClassInfo() {
  using T = TKorvantaBaseComponent;
  static const TClassInfo info{
      "TKorvantaBaseComponent",
      TKVTCustomBaseComponent::StaticClassInfo(),
      {PropObj<T, TKVTColumns>("Columns", "TKVTColumns", &T::Columns, &T::SetColumns),
       PropObj<T, TControl>("DBGrid", "TControl", &T::DBGrid, &T::SetDBGrid),
       PropObj<T, TDataSet>("DataSet", "TDataSet", &T::DataSet, &T::SetDataSet),
       PropObj<T, TKVTCustomDataEngine>("DataEngine", "TKVTCustomDataEngine", &T::DataEngine,
                                        &T::SetDataEngine),
       PropOrd<T, TColumnSource>("ColumnSource", TypeInfoColumnSource(), &T::ColumnSource,
                                 &T::SetColumnSource),
       PropStr<T>("SpecificationDir", &T::SpecificationDir, &T::SetSpecificationDir),
       PropEvent<T>("OnGetNextSelected", "TKVTGetNextSelected", &T::OnGetNextSelected),
       PropEvent<T>("OnGetSelectedCount", "TKVTGetSelectedCount", &T::OnGetSelectedCount),
       PropEvent<T>("OnBeforeLoadSpecification", "TKVTSpecificationEvent",
                    &T::OnBeforeLoadSpecification),
       PropEvent<T>("OnAfterLoadSpecification", "TKVTSpecificationEvent",
                    &T::OnAfterLoadSpecification),
       PropEvent<T>("OnBeforeSaveSpecification", "TKVTSpecificationEvent",
                    &T::OnBeforeSaveSpecification),
       PropEvent<T>("OnAfterSaveSpecification", "TKVTSpecificationEvent",
                    &T::OnAfterSaveSpecification)}};
  return &info;
}

TKorvantaBaseComponent::TKorvantaBaseComponent(TComponent* owner)
    : TKVTCustomBaseComponent(owner), columns_(std::make_unique<TKVTColumns>(this)) {
  // A virtual call in a constructor reaches this class's own version: each
  // writer's constructor sets its extension again through SetTableType.
  std::string ext;
  GetDefaultExt(ext);
  // Folder and name are joined as they are, so the folder has to end with a separator.
  fileName_ = ApplicationDir() + "Korvanta" + ext;
}

TKorvantaBaseComponent::~TKorvantaBaseComponent() {
  // An engine left from a run goes while the references that watch it live.
  engine_ = nullptr;
  ownedEngine_.reset();
}

void TKorvantaBaseComponent::SetTableType(TTableTypeExport value) {
  // Tested here as well as in the base class, because the file name is changed first and must not
  // follow a type the base then refuses. An empty file name stays empty.
  if (static_cast<int>(value) >= kTableTypeCount) return;
  if (!fileName_.empty()) fileName_ = ChangeFileExt(fileName_, GetTableTypeExt(value));
  TKVTCustomBaseComponent::SetTableType(value);
}

void TKorvantaBaseComponent::SetDBGrid(TControl* v) {
  if (v) {
    // The kind is found before anything is changed, so an unsupported grid throws and leaves the
    // former one in place. A null detaches the grid; the two flags keep their old values, but
    // CreateDataEngine tests the grid before it reads them.
    bool ww = false, adv = false;
    if (!DetectGridKind(v, ww, adv))
      throw Exception(Format(GetLanguageString(msgUnsupportedGrid), {v->Name()}));
    isWWGrid_ = ww;
    isAdvGrid_ = adv;
  }
  dbGrid_ = v;
}

void TKorvantaBaseComponent::Assign(const TPersistent& source) {
  // The settings of the base class are copied first; a source that is no table component ends at
  // the test below with just those.
  TKVTCustomBaseComponent::Assign(source);
  auto* s = dynamic_cast<const TKorvantaBaseComponent*>(&source);
  if (!s) return;
  actionAfterExport_ = s->actionAfterExport_;
  fileName_ = s->fileName_;
  columns_->Assign(*s->columns_);
  // Goes through the setter so that the flags for the grid's kind are set together with the
  // pointer.
  SetDBGrid(s->dbGrid_);
  SetDataSet(s->dataSet_);
  SetDataEngine(s->dataEngine_);
  columnSource_ = s->columnSource_;
  OnGetNextSelected = s->OnGetNextSelected;
  OnGetSelectedCount = s->OnGetSelectedCount;
  OnBeforeLoadSpecification = s->OnBeforeLoadSpecification;
  OnAfterLoadSpecification = s->OnAfterLoadSpecification;
  OnBeforeSaveSpecification = s->OnBeforeSaveSpecification;
  OnAfterSaveSpecification = s->OnAfterSaveSpecification;
  layout_ = s->layout_;
  SetExportIfEmpty(s->ExportIfEmpty());
}

// -------------------------------------------------------------- run cycle

void TKorvantaBaseComponent::Execute() {
  // RunCycle catches what DoExport throws, so a failure shows in the export result and the message
  // box, not as an exception to the caller.
  RunCycle([this] { DoExport(); }, AnimatedStatus());
}

void TKorvantaBaseComponent::RunCycle(const std::function<void()>& body, bool withDialog) {
  // The run's captures (Ctrl-C) end with the run, however it ends.
  struct RunScope {
    RunScope() { Services().RunStarted(); }
    ~RunScope() { Services().RunEnded(); }
  } scope;
  // Every character a conversion of this run replaces, at the data source's
  // edge or in a writer, is counted here.
  TReplacementCounter replaced;
  // A component can run more than once, so the warnings and counts of the run before are dropped
  // first.
  ClearWarnings();
  SetReplacements(0, {});
  nothingWritten_ = false;
  // What the run wrote otherwise than the source held it is reported however
  // the run ends: a failed run's file holds those losses too.
  auto report = [&] {
    // The totals go in first, as the texts quote them.
    SetReplacements(replaced.Count(), replaced.CodePages());
    ComposeWarnings();
  };
  // BeforeExecute stands inside the try as well, so a preparation that stops half way is undone by
  // FailRun. A std::exception keeps its own text; anything else is reported as "unknown error".
  try {
    BeforeExecute();
    if (withDialog)
      RunWithProgressDialog(body, this);
    else
      body();
    // Comes before AfterExecute, which lists the warning texts in its message. Should AfterExecute
    // throw, the handler below reports again with the same totals.
    report();
    AfterExecute();
  } catch (const std::exception& e) {
    report();
    FailRun(e.what());
  } catch (...) {
    report();
    FailRun("unknown error");
  }
}

// Nothing may leave here: a caller's handler that fails while the failure is
// reported (the message text, the message box) gets the built-in text or no
// box, never a second error out of Execute.
void TKorvantaBaseComponent::FailRun(const std::string& reason) noexcept {
  // The result comes first, so it is set even if the steps below fail. They have a try of their
  // own each: a dialog that does not close must not keep the settings from being put back.
  SetExportResult(erError);
  try {
    CloseProgressDialog();
  } catch (...) {
  }
  try {
    UndoBeforeExecute();
  } catch (...) {
    // The run has failed already; what could not be undone is not news.
  }
  // Without soShowMessage the reason is not shown, and erError is what tells the caller of the
  // failure.
  if (!Options().contains(soShowMessage)) return;
  std::string title;
  try {
    title = GetLanguageString(msgExportError);
  } catch (...) {
    title = MessageText(msgExportError);
  }
  try {
    Services().MessageBox(title + ": " + reason, "", mtInformation, {mbOK});
  } catch (...) {
  }
}

void TKorvantaBaseComponent::BeforeExecute() {
  // Flag and result are reset before the handler runs, so a cancellation made in the handler is
  // not wiped out.
  SetExportCancelled(false);
  SetExportResult(erNone);
  if (OnBeforeExecute) OnBeforeExecute(this);
  if (ActionAfterExport() == aeEMail) {
    // Refused before anything is written, not after the file is done.
    std::string fault = MailFault(MailMessage(FileName(), nullptr));
    // An empty text means that nothing was found against the mail. The message tested is the one
    // SendMail builds after the run, with the file attached.
    if (!fault.empty()) throw Exception(fault);
  }
  // Comes after OnBeforeExecute, so that the handler can still change the source the engine is
  // made for.
  CreateDataEngine();
  recordCount_ = engine_->GetRecordCount();

  TFormatSettings& fs = FormatSettings();
  // The format settings are global: until they are put back, other code that formats through them
  // sees this run's separators too.
  savedDecimal_ = fs.DecimalSeparator;
  savedDate_ = fs.DateSeparator;
  savedTime_ = fs.TimeSeparator;
  savedThousand_ = fs.ThousandSeparator;
  savedCurrency_ = fs.CurrencyString;
  fs.DecimalSeparator = DataFormats()->DecimalSeparator();
  fs.DateSeparator = DataFormats()->DateSeparator();
  fs.TimeSeparator = DataFormats()->TimeSeparator();
  fs.ThousandSeparator = DataFormats()->ThousandSeparator();
  fs.CurrencyString = DataFormats()->CurrencyString();
  // Tells UndoBeforeExecute that the saved values are real. A run that stops earlier, say on a
  // missing grid, finds the flag unset and leaves the global settings alone.
  settingsSwapped_ = true;
  // Built after the swap, because the patterns are made from fs and need the run's separators.
  SetRunPatterns(std::make_unique<TFieldTextPatterns>(fs));

  if (Options().contains(soDisableControls)) {
    engine_->DisableControls();
    // Set after the call: if DisableControls throws, no matching EnableControls follows.
    controlsDisabled_ = true;
  }
  if (Options().contains(soWaitCursor)) {
    Services().SetWaitCursor(true);
    cursorSet_ = true;
  }
  // A negative record count reaches the dialog as 0.
  if (AnimatedStatus())
    ShowProgressDialog(KeyGenerator(), GetLanguageString(msgExporting),
                       GetLanguageString(msgCancelCaption), 0, std::max(recordCount_, 0), 0);
  // With no columns of the user's the engine fills them for this run, and the flag has
  // AfterExecute or UndoBeforeExecute take them out again. Left in, they would pass for the user's
  // own in the next run.
  userColumns_ = Columns()->Count() > 0;
  if (!userColumns_) engine_->FillColumns(*Columns(), RightToLeft());
  SetTotalRows(0);
  // Taken after the columns are filled; earlier it would miss those that come from the engine.
  visibleColumns_ = TKVTVisibleColumns(*Columns());
}

namespace {
// Shared by the components of the whole program, and atomic so that it can be set while a run in
// another thread reads it.
std::atomic<bool> gClosingWarnings{true};
}  // namespace

void SetClosingMessageListsWarnings(bool list) { gClosingWarnings = list; }
bool ClosingMessageListsWarnings() { return gClosingWarnings; }

void TKorvantaBaseComponent::AfterExecute() {
  // The list of visible columns goes before the columns it was made from. The flag is then true
  // again, so UndoBeforeExecute does not clear them a second time.
  if (!userColumns_) {
    visibleColumns_ = {};
    Columns()->Clear();
  }
  userColumns_ = true;
  std::string finalText;
  if (IsExportCancelled()) {
    SetExportResult(erCanceled);
    finalText = GetLanguageString(msgExportCanceled);
  } else {
    SetExportResult(erCompleted);
    // Both texts have a single %s, for the file name, so they can share the argument list.
    finalText = Format(GetLanguageString(nothingWritten_ ? msgNothingWritten : msgFileGenerated),
                       {FileName()});
  }
  // What the run could not write as the source holds it, below the outcome.
  if (ClosingMessageListsWarnings())
    for (const TKVTWarning& w : Warnings()) finalText += "\n" + w.Text;
  const bool warned = ClosingMessageListsWarnings() && !Warnings().empty();
  // A last report with position and total equal. The answer in abort is not looked at, as the run
  // is over.
  if (OnProgress) {
    bool abort = false;
    OnProgress(this, recordCount_, recordCount_, abort);
  }
  if (AnimatedStatus()) {
    UpdateProgress(finalText, recordCount_, true);
    CloseProgressDialog();
  }
  // The status window closes as the run ends: warnings get a box of their
  // own, where the user can read them.
  if (Options().contains(soShowMessage) && (!AnimatedStatus() || warned))
    Services().MessageBox(finalText, "", warned ? mtWarning : mtInformation, {mbOK});
  // The file is opened or mailed while the run's format settings are still in force. An exception
  // from here reaches RunCycle and turns the result into erError.
  DoActionAfterExport();
  UndoBeforeExecute();
  // Called last, when layout, columns and format settings are the user's again. If the handler
  // throws, FailRun calls UndoBeforeExecute once more, which finds its flags already reset.
  if (OnAfterExecute) OnAfterExecute(this);
}

void TKorvantaBaseComponent::ShapeRun(TKVTLayout layout, bool recordsOnly) {
  // Saved at the first call alone: a second call in the same run would otherwise store the changed
  // shape, and the user's header and footer would be lost.
  if (!savedShape_)
    savedShape_.reset(new TSavedShape{Layout(), AddTitle(), *Header(), *Footer()});
  SetLayout(layout);
  if (recordsOnly) {
    Header()->Clear();
    Footer()->Clear();
    SetAddTitle(false);
  }
}

// Has to cope with a run that stopped at any stage and with being called twice. The settings,
// cursor, controls and columns each have a flag that says whether there is something to undo, and
// it is reset along with the undoing.
void TKorvantaBaseComponent::UndoBeforeExecute() {
  if (savedShape_) {
    // Moved out first, so savedShape_ is empty before the restoring begins and the next run saves
    // afresh even if a step here throws.
    std::unique_ptr<TSavedShape> saved = std::move(savedShape_);
    SetLayout(saved->Layout);
    SetAddTitle(saved->AddTitle);
    *Header() = saved->Header;
    *Footer() = saved->Footer;
  }
  visibleColumns_ = {};
  if (!userColumns_) {
    Columns()->Clear();
    userColumns_ = true;
  }
  if (settingsSwapped_) {
    TFormatSettings& fs = FormatSettings();
    fs.DecimalSeparator = savedDecimal_;
    fs.DateSeparator = savedDate_;
    fs.TimeSeparator = savedTime_;
    fs.ThousandSeparator = savedThousand_;
    fs.CurrencyString = savedCurrency_;
    settingsSwapped_ = false;
    // The patterns were built for the swapped settings and go with them.
    SetRunPatterns(nullptr);
  }
  if (cursorSet_) {
    Services().SetWaitCursor(false);
    cursorSet_ = false;
  }
  if (controlsDisabled_) {
    controlsDisabled_ = false;
    // Needs the engine, so it stands before FreeDataEngine; the test covers a run that has no
    // engine left.
    if (engine_) engine_->EnableControls();
  }
  FreeDataEngine();
}

void TKorvantaBaseComponent::CreateDataEngine() {
  // Makes the exception without throwing it, so the throw stays visible where a source is missing.
  auto missing = [this](const char* prop) {
    return Exception(Format(GetLanguageString(msgPropertyNotSpecified), {prop}));
  };
  // An engine the run makes is bound to its source and owned by the run.
  auto bound = [](auto engine, auto* source) {
    engine->SetDBGrid(source);
    return engine;
  };
  switch (ColumnSource()) {
    case csDBGrid: {
      TControl* grid = dbGrid_;
      if (!grid) throw missing("DBGrid");
      // SetDBGrid has set these flags for this grid; with neither of them it gets the plain grid
      // engine.
      if (isWWGrid_)
        ownedEngine_ = bound(std::make_unique<TKVTwwDBGridDataEngine>(nullptr), grid);
      else if (isAdvGrid_)
        ownedEngine_ = bound(std::make_unique<TKVTDBAdvStringGridDataEngine>(nullptr), grid);
      else
        ownedEngine_ = bound(std::make_unique<TKVTDBGridDataEngine>(nullptr), grid);
      engine_ = ownedEngine_.get();
      break;
    }
    case csDataSet: {
      if (!dataSet_) throw missing("Dataset");
      auto engine = std::make_unique<TKVTDatasetDataEngine>(nullptr);
      engine->SetDataset(dataSet_);
      ownedEngine_ = std::move(engine);
      engine_ = ownedEngine_.get();
      break;
    }
    case csDataEngine:
      if (!dataEngine_) throw missing("DataEngine");
      // The caller's engine is borrowed: ownedEngine_ stays empty, so FreeDataEngine lets go of it
      // without deleting it.
      engine_ = dataEngine_.get();
      break;
  }
  // Applies to a borrowed engine as well, so the component's own SelectedRecord decides for the
  // run.
  engine_->SetSelectedOnly(SelectedRecord());
}

void TKorvantaBaseComponent::FreeDataEngine() {
  engine_ = nullptr;
  ownedEngine_.reset();
}

void TKorvantaBaseComponent::DoActionAfterExport() {
  switch (ActionAfterExport()) {
    case aeOpenView:
      Services().ShellOpen(FileName());
      break;
    case aeEMail:
      SendMail(FileName());
      break;
    case aeNone:
      break;
  }
}

void TKorvantaBaseComponent::ApplyStyleColor(int rowIndex, TColor& color) const {
  const TKorvantaStyle* style = ExportStyle();
  // esNormal leaves the color as the caller passed it. Otherwise rows alternate by index: 0 takes
  // the even color, 1 the odd one.
  if (style->Style() == esNormal) return;
  color = (rowIndex % 2 == 1) ? style->OddColor() : style->EvenColor();
}

TLayoutGeometry TKorvantaBaseComponent::LayoutGeometry(bool canAddTitle, int records) const {
  // Taken from the settings as they stand now, so the call belongs after ShapeRun and after the
  // columns are known; a geometry made earlier does not follow later changes.
  TLayoutSettings s;
  s.Layout = Layout();
  s.HeaderLines = Header()->Count();
  s.FooterLines = Footer()->Count();
  s.VisibleColumns = VisibleColumnCount();
  s.AddTitle = AddTitle();
  s.CanAddTitle = canAddTitle;
  s.BlankRowAfterTitles = Options().contains(soBlankRowAfterCaptions);
  return TLayoutGeometry(s, records);
}

TCellType TKorvantaBaseComponent::GetFieldCellType(TField* field, bool checkBlank) const {
  // A column without a field is treated as text.
  if (!field) return ctString;
  // The value only decides a blank cell: without that check it is not read.
  static const Variant unread;
  return ClassifyCellType(field->DataType(), checkBlank ? field->ValueRef() : unread, checkBlank);
}

TDataSet* TKorvantaBaseComponent::GetSourceDataSet() {
  // During a run a database engine names its own dataset. Outside a run engine_ is empty, the cast
  // of a null pointer gives null, and the component's properties decide.
  if (auto* db = dynamic_cast<TKVTCustomDBDataEngine*>(engine_.get())) return db->GetDataset();
  if (ColumnSource() == csDataSet) return dataSet_;
  return dbGrid_ ? GetGridDataset(dbGrid_) : nullptr;
}

// ------------------------------------------------------------------- mail

TMailMessage TKorvantaBaseComponent::MailMessage(const std::string& fileName,
                                                 const std::string* bodyText) const {
  TMailMessage m;
  // Without a subject of its own the mail takes the KeyGenerator text.
  m.Subject = SendTo()->EMailSubject().empty() ? KeyGenerator() : SendTo()->EMailSubject();
  // With bodyText the export travels in the message itself, below the user's text, and nothing is
  // attached; without it the file goes along as an attachment.
  m.NoteText = bodyText ? SendTo()->EMailBody() + "\r\n" + *bodyText : SendTo()->EMailBody();
  if (!SendTo()->EMailRecipient().empty()) m.Recipients.push_back(SendTo()->EMailRecipient());
  if (!bodyText) m.Attachments.push_back(fileName);
  return m;
}

int TKorvantaBaseComponent::SendMail(const std::string& fileName, const std::string* bodyText) {
  TMailMessage m = MailMessage(fileName, bodyText);
  // With no recipient set the dialog is asked for whatever the option says, as the message has
  // nobody to go to yet.
  bool dialog = SendTo()->EMailOpenBeforeSend() || SendTo()->EMailRecipient().empty();
  int result = Services().SendMail(m, dialog);
  // Anything but 0 counts as an error. It is shown and returned, not thrown, so a finished export
  // stays completed when its mail fails; DoActionAfterExport does not use the value.
  if (result != 0 && Options().contains(soShowMessage))
    Services().MessageBox(IntToStr(result) + " Error sending mail", "", mtError, {mbOK});
  return result;
}

}  // namespace kvt
