// TfrmKVTWizard: the window of the export wizard. Eight pages in a stack,
// one shown at a time, and the buttons that move between them: Next, Back,
// First (<<), Last (>>), Alt+1..8 from anywhere in the window, and Cancel,
// which on the last page becomes Execute.
//
// The pages a table type does not use are passed over (StepSkipped holds the
// rules), and so is a page on which nothing can be edited (the user's access
// or the format left every control read-only or hidden). OnStepChange may
// veto every move. Leaving the wizard any other way than by Execute asks
// first (when configured), and a confirmed leave marks it cancelled.
//
// The window has two looks: wsWindows95 (side picture and a step counter
// with the page description) and wsWindows2000 (a white banner with the
// page's caption and description above the pages). The component
// TKVTWizardDlg creates, fills and reads it; the window itself only moves
// between pages and applies the format rules of the chosen type.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <array>
#include <functional>
#include <map>
#include <string>

#include "korvanta/ui/KVTWiz.h"

class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;
class QWidget;

namespace kvt {

class TWizardPageTableType;
class TWizardPageFileOrigin;
class TWizardPageTextSpec;
class TWizardPageDataFormats;
class TWizardPageColumns;
class TWizardPageHeaderFooter;
class TWizardPageLayout;
class TWizardPageFileName;

class TfrmKVTWizard : public QDialog {
  Q_OBJECT
 public:
  static constexpr int LastStep = 8;
  static constexpr int PictureWidth = 95;

  explicit TfrmKVTWizard(QWidget* parent = nullptr);
  ~TfrmKVTWizard() override;

  // Frame controls, named as their object names.
  QLabel* lblStep;
  QLabel* lblStepInfo;
  QFrame* bvlLogo;
  QLabel* imgLogo;
  QFrame* pnlDescription;
  QLabel* lblCaption;
  QLabel* lblDescription;
  QLabel* imgBackground;
  QLabel* imgDescription;
  QStackedWidget* nbWizard;
  QPushButton* btnSpecs;
  QPushButton* btnFirst;
  QPushButton* btnPrev;
  QPushButton* btnNext;
  QPushButton* btnLast;
  QPushButton* btnCancel;

  // The pages, in step order.
  TWizardPageTableType* pgTableType;
  TWizardPageFileOrigin* pgFileOrigin;
  TWizardPageTextSpec* pgTextSpec;
  TWizardPageDataFormats* pgDataFormats;
  TWizardPageColumns* pgColumns;
  TWizardPageHeaderFooter* pgHeaderFooter;
  TWizardPageLayout* pgLayout;
  TWizardPageFileName* pgFileName;

  // State the component sets before showing the window.
  TKVTFieldDisplayFormat FieldDisplayFormat = dfFull;
  bool ConfirmCancel = true;
  // [0] the file dialog's title, [1..8] the page captions, [9..16] the
  // page descriptions.
  std::array<std::string, 17> StepTexts;
  std::string CancelCaption, ExecuteCaption, StepFormat, ConfirmText;
  std::string DefaultExt, FileFilter;
  std::string InitialDir, SpecificationDir;
  int HelpContext = 0;
  // Bound to the component: load a specification file, save one (display
  // name and file name, both may be empty), list the saved ones.
  std::function<void(const std::string& fileName)> LoadSpecification;
  std::function<void(const std::string& name, const std::string& fileName)> SaveSpecification;
  TKVTGetSpecificationsEvent OnGetSpecifications;
  TKVTStepChangeEvent OnStepChange;
  // The Specs button's list (set by the component).
  std::function<void()> OnSpecs;

  int Step() const { return step_; }
  bool Cancelled() const { return cancelled_; }
  bool ClosingByExecute() const { return closingByExecute_; }

  // Look. wsWindows2000 shows the banner instead of the step counter.
  void SetWizardStyle(TKVTWizardStyle style);
  // Without the side picture the window is narrower by its width.
  void HidePicture();
  // A picture of the caller's in place of the built-in side picture.
  void SetSidePicture(const QPixmap& picture);

  // The type number of the chosen table type; -1 when none is chosen.
  int SelectedTableType() const;
  // Whether a table type passes over a step.
  static bool StepSkipped(int step, int tableType);

  // Restrictions: the user's access to each governed control. A control's
  // state is the format rule's and the restriction's together.
  void SetRestriction(QWidget* control, TKVTRestriction restriction);
  void ApplyRule(QWidget* control, bool enabled, bool visible);

  // The step machine.
  void ShowStep();
  bool PageHasEnabledControls() const;
  // Each returns whether the step changed.
  bool btnNextClick();
  bool btnPrevClick();
  void btnFirstClick();
  void btnLastClick();
  void btnCancelClick();
  // Every close request but Execute asks first (when configured).
  void reject() override;
  // Alt + digit: towards page Digit, over the pages the rules allow.
  void GoTowards(int digit);

  // Page handlers.
  void rgTableTypeClick();
  void cbAddTitleClick();
  void rgSeparatorClick();
  void edSymbolChange();
  void rbText2Click();
  void cbColorsFontsClick();
  void rgLayoutClick();
  void btnFileNameClick();
  void edFileNameChange();
  void cbTableNamesDropDown();

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool FormCloseQuery();
  void ApplyFormatRules(int tableType);
  bool StepChangeAllowed();
  QWidget* PageOfStep(int step) const;

  int step_ = 1;
  bool closingByExecute_ = false;
  bool cancelled_ = false;
  bool closeAllowed_ = false;  // FormCloseQuery has allowed the close under way
  bool shown_ = false;
  std::map<QWidget*, TKVTRestriction> restrictions_;
};

}  // namespace kvt
