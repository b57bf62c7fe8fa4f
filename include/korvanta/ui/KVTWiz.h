// TKVTWizardDlg: the export wizard. Instead of writing a format itself it
// lets the user choose the format and every setting on up to eight pages of
// a wizard window (TfrmKVTWizard), stores the choices back into itself and
// then runs the export with the writer of the chosen format.
//
// The owner restricts what the user sees or may change through UserAccess,
// limits the offered formats through Formats, and follows every step through
// the events. Settings edited in the wizard stay in the component after
// Execute, so a later Execute starts from them; only a column list filled
// from the source for the run is emptied again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "korvanta/ExportDS.h"
#include "korvanta/KVT2XLSX.h"

namespace kvt {

class TfrmKVTWizard;

enum TKVTFieldDisplayFormat : std::uint8_t { dfFull = 0, dfFieldCaption = 1, dfFieldName = 2 };
enum TKVTWizardStyle : std::uint8_t { wsWindows95 = 0, wsWindows2000 = 1 };
// Hidden; shown but not editable; shown and editable.
enum TKVTRestriction : std::uint8_t { erDisabled = 0, erReadOnly = 1, erReadWrite = 2 };

const TTypeInfo* TypeInfoFieldDisplayFormat();
const TTypeInfo* TypeInfoWizardStyle();
const TTypeInfo* TypeInfoRestriction();

// Every table type: the default of Formats.
constexpr TExportFormatTypes AllTableTypes() {
  return TExportFormatTypes::FromMask((1u << kTableTypeCount) - 1);
}

// One saved specification offered in the specification list: the name shown
// and the file it is kept in.
struct TKVTSpecificationEntry {
  std::string DisplayName;
  std::string FileName;
};
using TKVTSpecificationList = std::vector<TKVTSpecificationEntry>;

// Sender of the window's events is the wizard window; of OnClose, the
// component.
using TKVTGetSpecificationsEvent =
    std::function<void(TfrmKVTWizard* Sender, TKVTSpecificationList& lstFiles)>;
using TKVTCloseEvent = std::function<void(TObject* Sender, int& Action)>;
using TKVTStepChangeEvent = std::function<void(TfrmKVTWizard* Sender, bool& Allow)>;
using TKVTWizardShowEvent = std::function<void(TfrmKVTWizard* Sender)>;

// What the user of the wizard may see and change, setting by setting.
class TKVTUserAccess : public TPersistent {
  KVT_CLASS_INFO
 public:
  bool Specification() const { return specification_; }
  void SetSpecification(bool v) { specification_ = v; }
#define KVT_RESTRICTION(Name, member)                        \
  TKVTRestriction Name() const { return member; }            \
  void Set##Name(TKVTRestriction v) { member = v; }
  KVT_RESTRICTION(TableType, tableType_)
  KVT_RESTRICTION(SourceFileName, sourceFileName_)
  KVT_RESTRICTION(FieldMapping, fieldMapping_)
  KVT_RESTRICTION(ActionAfter, actionAfter_)
  KVT_RESTRICTION(TextType, textType_)
  KVT_RESTRICTION(FieldDelimiter, fieldDelimiter_)
  KVT_RESTRICTION(TextQualifier, textQualifier_)
  KVT_RESTRICTION(RecordSeparator, recordSeparator_)
  KVT_RESTRICTION(Header, header_)
  KVT_RESTRICTION(Footer, footer_)
  KVT_RESTRICTION(Layout, layout_)
  KVT_RESTRICTION(ColorStyle, colorStyle_)
  KVT_RESTRICTION(AccessVersion, accessVersion_)
  KVT_RESTRICTION(DataFormats, dataFormats_)
#undef KVT_RESTRICTION

  void Assign(const TPersistent& source) override;

 private:
  bool specification_ = true;
  TKVTRestriction tableType_ = erReadWrite, sourceFileName_ = erReadWrite,
                  fieldMapping_ = erReadWrite, actionAfter_ = erReadWrite,
                  textType_ = erReadWrite, fieldDelimiter_ = erReadWrite,
                  textQualifier_ = erReadWrite, recordSeparator_ = erReadWrite,
                  header_ = erReadWrite, footer_ = erReadWrite, layout_ = erReadWrite,
                  colorStyle_ = erReadWrite, accessVersion_ = erDisabled,
                  dataFormats_ = erReadWrite;
};

class TKVTWizardDlg : public TKorvantaBaseComponent {
  KVT_CLASS_INFO
 public:
  explicit TKVTWizardDlg(TComponent* owner);
  ~TKVTWizardDlg() override;

  // Shows the wizard and runs the export the user set up. Returns mrOk (1)
  // when the export was started, mrCancel (2) when the user left the wizard,
  // mrAbort (3) when an error occurred while the wizard was open, or what an
  // OnClose handler left in its Action. An error while creating the data
  // engine or filling the columns reaches the caller.
  int Execute();

  // Published.
  TKVTFieldDisplayFormat FieldDisplayFormat() const { return fieldDisplayFormat_; }
  void SetFieldDisplayFormat(TKVTFieldDisplayFormat v) { fieldDisplayFormat_ = v; }
  int HelpContext() const { return helpContext_; }
  void SetHelpContext(int v) { helpContext_ = v; }
  TExportFormatTypes Formats() const { return formats_; }
  void SetFormats(TExportFormatTypes v) { formats_ = v; }
  std::uint32_t FormatsMask() const { return formats_.ToMask(); }
  void SetFormatsMask(std::uint32_t v) { formats_ = TExportFormatTypes::FromMask(v); }
  std::string Title() const { return title_; }
  void SetTitle(const std::string& v) { title_ = v; }
  // The side picture and the window icon: the bytes of a picture file (PNG,
  // BMP, JPEG ...); empty keeps the built-in side picture and no icon.
  std::string Picture() const { return picture_; }
  void SetPicture(const std::string& v) { picture_ = v; }
  bool ShowPicture() const { return showPicture_; }
  void SetShowPicture(bool v) { showPicture_ = v; }
  std::string Icon() const { return icon_; }
  void SetIcon(const std::string& v) { icon_ = v; }
  bool ConfirmCancelExit() const { return confirmCancelExit_; }
  void SetConfirmCancelExit(bool v) { confirmCancelExit_ = v; }
  std::string InitialDir() const { return initialDir_; }
  void SetInitialDir(const std::string& v) { initialDir_ = v; }
  TKVTWizardStyle WizardStyle() const { return wizardStyle_; }
  void SetWizardStyle(TKVTWizardStyle v) { wizardStyle_ = v; }
  TKVTUserAccess* UserAccess() const { return userAccess_.get(); }
  void SetUserAccess(TKVTUserAccess* v) { userAccess_->Assign(*v); }

  TKVTGetSpecificationsEvent OnGetSpecifications;
  TKVTCloseEvent OnClose;
  TKVTWizardShowEvent OnShow;
  TKVTStepChangeEvent OnStepChange;

  // The window's side: component -> controls, restrictions -> controls,
  // controls -> component.
  void FillWizardControls(TfrmKVTWizard& form);
  void ApplyUserAccess(TfrmKVTWizard& form);
  void StoreWizardControls(TfrmKVTWizard& form);
  // Runs the export with the writer of TableType, handing it every setting.
  void RunExportThroughMonitor();
  // The Specs button: the list of saved specifications, to load, save or
  // delete one.
  void ShowSpecifications(TfrmKVTWizard& form);

  // The window while Execute shows it (nullptr otherwise), for the program's
  // own handlers.
  TfrmKVTWizard* Window() const { return window_; }

  // The workbook settings handed to the .xlsx writer (sheet name, frozen
  // titles, filter), edited on the data origin page when that type is
  // chosen; a specification of that type keeps them.
  const TKVTWorkbookSettings& Workbook() const { return workbook_; }
  void SetWorkbook(const TKVTWorkbookSettings& v) { workbook_ = v; }
  TSpecificationSection FormatSpecification() const override;
  void ReadFormatSpecification(const TSpecificationValue& value) override {
    workbook_.ReadSpecification(value);
  }

  void Assign(const TPersistent& source) override;

 private:
  void PrepareWindow(TfrmKVTWizard& form);

  TKVTFieldDisplayFormat fieldDisplayFormat_ = dfFull;
  int helpContext_ = 0;
  TExportFormatTypes formats_ = AllTableTypes();
  std::string title_;
  std::string picture_;
  bool showPicture_ = true;
  std::string icon_;
  bool confirmCancelExit_ = true;
  std::string initialDir_;
  TKVTWizardStyle wizardStyle_ = wsWindows95;
  std::unique_ptr<TKVTUserAccess> userAccess_;
  TKVTWorkbookSettings workbook_;
  TfrmKVTWizard* window_ = nullptr;
};

}  // namespace kvt
