/*
 * Runs one session of an export wizard and publishes and copies the settings behind it. A session
 * creates the data engine, fills a modal window from the component, restricts it, and shows it.
 * Unless the user cancels, the controls are stored back into the component and the export starts
 * from there. Loading and saving a specification use the same fill and store steps while the
 * window is open. The engine, the window and a temporarily filled column list belong to one call
 * and are released on the error paths too.
 */
#include "korvanta/ui/KVTWiz.h"

#include <QPixmap>
#include <QRadioButton>
#include <memory>

#include "korvanta/ExCnst.h"
#include "korvanta/Services.h"
#include "korvanta/ui/QtConvert.h"
#include "korvanta/ui/WizardPages.h"
#include "korvanta/ui/frmKVTWizard.h"

namespace kvt {

// Each use defines a function with one static record, built on the first call, so callers get the
// same pointer each time. The names after the type name become its list of values, in the order
// written.
#define KVT_ENUM_INFO(fn, name, ...)                                 \
  const TTypeInfo* fn() {                                            \
    static const TTypeInfo info{tkEnumeration, name, {__VA_ARGS__}}; \
    return &info;                                                    \
  }
KVT_ENUM_INFO(TypeInfoFieldDisplayFormat, "TKVTFieldDisplayFormat", "dfFull", "dfFieldCaption",
              "dfFieldName")
KVT_ENUM_INFO(TypeInfoWizardStyle, "TKVTWizardStyle", "wsWindows95", "wsWindows2000")
KVT_ENUM_INFO(TypeInfoRestriction, "TKVTRestriction", "erDisabled", "erReadOnly", "erReadWrite")
#undef KVT_ENUM_INFO

// ------------------------------------------------------------ user access

const TClassInfo* TKVTUserAccess::StaticClassInfo() {
  using T = TKVTUserAccess;
  // Shortens the table below for the accessors that share the type TKVTRestriction. Specification
  // is a bool and therefore has to be spelled out with PropOrd.
  auto r = [](const char* name, TKVTRestriction (T::*get)() const,
              void (T::*set)(TKVTRestriction)) {
    return PropOrd<T, TKVTRestriction>(name, TypeInfoRestriction(), get, set);
  };
  // Built on the first call. The parent's StaticClassInfo runs during that initialisation, so the
  // parent's record exists before this one refers to it.
  static const TClassInfo info{
      "TKVTUserAccess",
      TPersistent::StaticClassInfo(),
      {PropOrd<T, bool>("Specification", TypeInfoBoolean(), &T::Specification, &T::SetSpecification),
       r("TableType", &T::TableType, &T::SetTableType),
       r("SourceFileName", &T::SourceFileName, &T::SetSourceFileName),
       r("FieldMapping", &T::FieldMapping, &T::SetFieldMapping),
       r("ActionAfter", &T::ActionAfter, &T::SetActionAfter),
       r("TextType", &T::TextType, &T::SetTextType),
       r("FieldDelimiter", &T::FieldDelimiter, &T::SetFieldDelimiter),
       r("TextQualifier", &T::TextQualifier, &T::SetTextQualifier),
       r("RecordSeparator", &T::RecordSeparator, &T::SetRecordSeparator),
       r("Header", &T::Header, &T::SetHeader),
       r("Footer", &T::Footer, &T::SetFooter),
       r("Layout", &T::Layout, &T::SetLayout),
       r("ColorStyle", &T::ColorStyle, &T::SetColorStyle),
       r("AccessVersion", &T::AccessVersion, &T::SetAccessVersion),
       r("DataFormats", &T::DataFormats, &T::SetDataFormats)}};
  return &info;
}

void TKVTUserAccess::Assign(const TPersistent& source) {
  // The pointer form of dynamic_cast gives null for another class, and such a source is left to
  // the base class. A match is copied as a whole, so a new field needs no line here.
  if (auto* s = dynamic_cast<const TKVTUserAccess*>(&source)) {
    *this = *s;
    return;
  }
  TPersistent::Assign(source);
}

// ---------------------------------------------------------------- wizard

const TClassInfo* TKVTWizardDlg::StaticClassInfo() {
  using T = TKVTWizardDlg;
  using R = TKVTCustomBaseComponent;
  using B = TKorvantaBaseComponent;
  // Lists the wizard's own properties together with inherited ones. The inherited entries name the
  // base class, B or R, as their owner, because the accessors are taken as members of that class.
  // Events are given as a plain member, without a getter and setter pair.
  static const TClassInfo info{
      "TKVTWizardDlg",
      TKorvantaBaseComponent::StaticClassInfo(),
      {PropOrd<T, TKVTFieldDisplayFormat>("FieldDisplayFormat", TypeInfoFieldDisplayFormat(),
                                          &T::FieldDisplayFormat, &T::SetFieldDisplayFormat),
       PropOrd<T, int>("HelpContext", TypeInfoInteger(), &T::HelpContext, &T::SetHelpContext),
       PropOrd<T, std::uint32_t>("Formats", TypeInfoExportFormatTypes(), &T::FormatsMask,
                                 &T::SetFormatsMask),
       PropStr<T>("Title", &T::Title, &T::SetTitle),
       PropStr<T>("Picture", &T::Picture, &T::SetPicture),
       PropOrd<T, bool>("ShowPicture", TypeInfoBoolean(), &T::ShowPicture, &T::SetShowPicture),
       PropStr<T>("Icon", &T::Icon, &T::SetIcon),
       PropOrd<T, bool>("ConfirmCancelExit", TypeInfoBoolean(), &T::ConfirmCancelExit,
                        &T::SetConfirmCancelExit),
       PropStr<T>("InitialDir", &T::InitialDir, &T::SetInitialDir),
       PropOrd<T, TKVTWizardStyle>("WizardStyle", TypeInfoWizardStyle(), &T::WizardStyle,
                                   &T::SetWizardStyle),
       PropObj<T, TKVTUserAccess>("UserAccess", "TKVTUserAccess", &T::UserAccess,
                                  &T::SetUserAccess),
       PropEvent<T>("OnGetSpecifications", "TKVTGetSpecificationsEvent", &T::OnGetSpecifications),
       PropEvent<T>("OnClose", "TKVTCloseEvent", &T::OnClose),
       PropEvent<T>("OnShow", "TKVTWizardShowEvent", &T::OnShow),
       PropEvent<T>("OnStepChange", "TKVTStepChangeEvent", &T::OnStepChange),
       PropOrd<B, TKVTLayout>("Layout", TypeInfoLayout(), &B::Layout, &B::SetLayout),
       PropOrd<R, int>("RowsPerFile", TypeInfoInteger(), &R::RowsPerFile, &R::SetRowsPerFile),
       PropOrd<R, char>("TextQualifier", TypeInfoChar(), &R::TextQualifier, &R::SetTextQualifier),
       PropOrd<R, char>("Separator", TypeInfoChar(), &R::Separator, &R::SetSeparator),
       PropStr<R>("RecordSeparator", &R::RecordSeparator, &R::SetRecordSeparator),
       PropOrd<R, bool>("Fixed", TypeInfoBoolean(), &R::Fixed, &R::SetFixed),
       PropStr<R>("TableName", &R::TableName, &R::SetTableName),
       PropOrd<R, TTableTypeExport>("TableType", TypeInfoTableTypeExport(), &R::TableType,
                                    &R::SetTableType),
       PropOrd<B, TActionAfterExport>("ActionAfterExport", TypeInfoActionAfterExport(),
                                      &B::ActionAfterExport, &B::SetActionAfterExport),
       PropStr<B>("FileName", &B::FileName, &B::SetFileName),
       PropOrd<R, bool>("AddTitle", TypeInfoBoolean(), &R::AddTitle, &R::SetAddTitle),
       PropOrd<R, TCharacterSet>("CharacterSet", TypeInfoCharacterSet(), &R::CharacterSet,
                                 &R::SetCharacterSet),
       PropObj<R, TKorvantaStyle>("ExportStyle", "TKorvantaStyle", &R::ExportStyle,
                                  &R::SetExportStyle),
       PropObj<R, TStrings>("Header", "TStrings", &R::Header, &R::SetHeader),
       PropObj<R, TStrings>("Footer", "TStrings", &R::Footer, &R::SetFooter),
       PropEvent<R>("OnGetCellParams", "TGetCellParamsEvent", &R::OnGetCellParams)}};
  return &info;
}

TKVTWizardDlg::TKVTWizardDlg(TComponent* owner)
    : TKorvantaBaseComponent(owner), userAccess_(std::make_unique<TKVTUserAccess>()) {
  // A new component starts with the text type, which is also the type the window preselects if it
  // is among those offered. The access object is created above for the component's whole life,
  // since Assign and ApplyUserAccess use it without a null test.
  SetTableType(teText);
}

TKVTWizardDlg::~TKVTWizardDlg() = default;

TKorvantaBaseComponent::TSpecificationSection TKVTWizardDlg::FormatSpecification() const {
  // The window stores workbook settings whatever type is chosen, but only an XLSX specification
  // carries them; the other types give an empty section.
  return TableType() == teXLSX ? workbook_.Specification() : TSpecificationSection{};
}

void TKVTWizardDlg::Assign(const TPersistent& source) {
  TKorvantaBaseComponent::Assign(source);
  // An XLSX exporter as source hands over its workbook settings, although it is no wizard. The
  // return below then leaves the title, the formats and the other wizard fields unchanged.
  if (auto* x = dynamic_cast<const TKorvantaToXLSX*>(&source)) workbook_ = x->Workbook();
  auto* s = dynamic_cast<const TKVTWizardDlg*>(&source);
  if (!s) return;
  workbook_ = s->workbook_;
  fieldDisplayFormat_ = s->fieldDisplayFormat_;
  helpContext_ = s->helpContext_;
  formats_ = s->formats_;
  title_ = s->title_;
  picture_ = s->picture_;
  showPicture_ = s->showPicture_;
  icon_ = s->icon_;
  confirmCancelExit_ = s->confirmCancelExit_;
  initialDir_ = s->initialDir_;
  wizardStyle_ = s->wizardStyle_;
  // Copies the contents, not the pointer, so each wizard keeps its own access object and a later
  // change to one does not reach the other.
  userAccess_->Assign(*s->userAccess_);
  OnGetSpecifications = s->OnGetSpecifications;
  OnClose = s->OnClose;
  OnShow = s->OnShow;
  OnStepChange = s->OnStepChange;
}

// Returns mrOk, mrCancel when the window was cancelled, or mrAbort after a standard exception
// inside the try block; OnClose may also set another result if its handler takes it by reference.
int TKVTWizardDlg::Execute() {
  if (OnBeforeExecute) OnBeforeExecute(this);
  int result = mrOk;
  // An error before the guarded part reaches the caller, with the engine and
  // the window released.
  struct EngineGuard {
    TKVTWizardDlg* self;
    // This guard is declared first and so destroyed last, after the column guard and the form. On
    // the normal path FreeDataEngine has already run by then, so it must bear a second call.
    ~EngineGuard() { self->FreeDataEngine(); }
  } engineGuard{this};
  CreateDataEngine();

  auto form = std::make_unique<TfrmKVTWizard>(nullptr);
  // Has to be set before FillWizardControls, which passes it on to the columns page.
  form->FieldDisplayFormat = fieldDisplayFormat_;
  form->ConfirmCancel = confirmCancelExit_;
  form->SetWizardStyle(wizardStyle_);

  // Only an empty list is filled from the engine, and only such a list is cleared again. That
  // happens when the function returns, so OnAfterExecute still finds the columns there.
  const bool filledHere = Columns()->Count() == 0;
  if (filledHere) Engine()->FillColumns(*Columns(), RightToLeft());
  // The column list is the caller's again however the wizard ends.
  struct ColumnsGuard {
    TKVTColumns* columns;
    bool clear;
    ~ColumnsGuard() {
      if (clear) columns->Clear();
    }
  } columnsGuard{Columns(), filledHere};

  window_ = form.get();
  try {
    form->setWindowTitle(ToQString(title_.empty() ? GetLanguageString(17) : title_));
    if (!icon_.empty()) {
      QPixmap icon;
      // loadFromData returns false for bytes it cannot decode; the window then keeps the icon it
      // has.
      if (icon.loadFromData(reinterpret_cast<const uchar*>(icon_.data()),
                            static_cast<uint>(icon_.size())))
        form->setWindowIcon(icon);
    }
    if (showPicture_ && !picture_.empty()) {
      QPixmap picture;
      if (picture.loadFromData(reinterpret_cast<const uchar*>(picture_.data()),
                               static_cast<uint>(picture_.size())))
        form->SetSidePicture(picture);
    }
    // ShowPicture without a usable picture leaves the form's side as it is; only switching it off
    // hides the picture.
    if (!showPicture_) form->HidePicture();
    // The first fill and the restrictions come before PrepareWindow, while the caller's step
    // handler is not yet attached to the form.
    FillWizardControls(*form);
    ApplyUserAccess(*form);
    PrepareWindow(*form);
    // exec blocks until the window closes, so this is the moment when a handler can still adjust
    // the filled controls.
    if (OnShow) OnShow(form.get());
    form->exec();
    // Cancelling skips the store, so edits left in the controls are dropped. What loading or
    // saving a specification has already written to the component stays.
    if (form->Cancelled()) {
      result = mrCancel;
    } else {
      StoreWizardControls(*form);
      // The result is tested again after the handler, so the export runs only if it is still mrOk.
      // The form still exists during the export and window_ points to it.
      if (OnClose) OnClose(this, result);
      if (result == mrOk) RunExportThroughMonitor();
    }
  } catch (const std::exception&) {
    result = mrAbort;
  }
  // Cleared before the form is destroyed, so the pointer does not outlast the window. The error
  // message below appears after the window is gone.
  window_ = nullptr;
  form.reset();
  if (result == mrAbort && Options().contains(soShowMessage))
    Services().MessageBox(GetLanguageString(msgExportError), "", mtCustom, {mbOK});
  // The engine goes before OnAfterExecute hears of the end.
  FreeDataEngine();
  if (OnAfterExecute) OnAfterExecute(this);
  return result;
}

void TKVTWizardDlg::PrepareWindow(TfrmKVTWizard& form) {
  // The callbacks hold references to the component and the form. They are stored in the form
  // itself, so both are alive whenever one runs. After a load the restrictions are applied again,
  // because filling rebuilds the type list and sets enabled states; ShowStep follows once the
  // texts and controls are new.
  form.LoadSpecification = [this, &form](const std::string& file) {
    LoadSpecification(file);
    FillWizardControls(form);
    ApplyUserAccess(form);
    form.ShowStep();
  };
  form.SaveSpecification = [this, &form](const std::string& name, const std::string& file) {
    // SaveSpecification gets only a name and a file, so the current edits must be in the component
    // first.
    StoreWizardControls(form);
    SaveSpecification(name, file, true);
  };
  form.OnGetSpecifications = OnGetSpecifications;
  form.OnStepChange = OnStepChange;
  form.HelpContext = helpContext_;
  form.OnSpecs = [this, &form] { ShowSpecifications(form); };
}

}  // namespace kvt
