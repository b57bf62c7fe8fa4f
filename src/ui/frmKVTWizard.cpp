/*
 * Runs the export wizard as a step machine: step_ starts at the first page, and btnNextClick and
 * btnPrevClick move it, ask OnStepChange, pass over steps that do not suit the table type, and
 * finish in ShowStep. ShowStep applies the format rules before it puts the page up, so enabled
 * states follow the type chosen on the first page. Rules passed through ApplyRule give way to the
 * restrictions stored by SetRestriction. Button, Escape and close box leave through
 * FormCloseQuery, where closingByExecute_ tells an execute from a cancel and cancelled_ records
 * the latter.
 */
#include "korvanta/ui/frmKVTWizard.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "WizardPictures.h"
#include "korvanta/ExCnst.h"
#include "korvanta/KVT2OLE.h"
#include "korvanta/KVTUtils.h"
#include "korvanta/Services.h"
#include "korvanta/SysUtils.h"
#include "korvanta/ui/LayoutPreview.h"
#include "korvanta/ui/QtConvert.h"
#include "korvanta/ui/RadioGroup.h"
#include "korvanta/ui/WizardColumnsPage.h"
#include "korvanta/ui/WizardPages.h"

namespace kvt {

namespace {

// Takes an int and not the enum, so that the -1 of SelectedTableType for "nothing chosen" can be
// passed as it is.
bool IsOneOf(int t, std::initializer_list<TTableTypeExport> types) {
  for (TTableTypeExport e : types)
    if (t == e) return true;
  return false;
}

// The clipboard counts as text: it gets the separator page and no colour style.
bool IsTextType(int t) { return IsOneOf(t, {teText, teClipboard}); }

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, int w, int h) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setFixedSize(w, h);
  // Push buttons in a QDialog are auto-default, which lets the focused one take over Enter. With
  // that off, Enter goes to the default button ShowStep names.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

// -------------------------------------------------------------- the frame

TfrmKVTWizard::TfrmKVTWizard(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName("frmKVTWizard");
  setModal(true);

  // The banner of the wsWindows2000 look, hidden in the other.
  pnlDescription = new QFrame(this);
  pnlDescription->setObjectName("pnlDescription");
  pnlDescription->setFixedHeight(59);
  // Without this the panel would not paint the white of its own palette.
  pnlDescription->setAutoFillBackground(true);
  QPalette white = pnlDescription->palette();
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::WindowText, QColor(0, 0, 0x80));
  pnlDescription->setPalette(white);
  // Siblings are stacked in order of creation, so the background comes first and the icon made
  // after it lies on top.
  imgBackground = new QLabel(pnlDescription);
  imgBackground->setObjectName("imgBackground");
  imgBackground->setPixmap(WizardBannerBackground());
  imgBackground->setFixedSize(138, 59);
  imgDescription = new QLabel(pnlDescription);
  imgDescription->setObjectName("imgDescription");
  imgDescription->setPixmap(WizardBannerIcon());
  // This place fits a banner 506 pixels wide: 506 - 138 puts the background at 368, and 86 more
  // gives 454. For other widths the resize branch of eventFilter works it out again.
  imgDescription->setGeometry(454, 6, 48, 48);
  imgDescription->setAttribute(Qt::WA_TranslucentBackground);
  lblCaption = new QLabel(pnlDescription);
  lblCaption->setObjectName("lblCaption");
  QFont bold = lblCaption->font();
  bold.setBold(true);
  lblCaption->setFont(bold);
  lblCaption->move(16, 10);
  lblDescription = new QLabel(pnlDescription);
  lblDescription->setObjectName("lblDescription");
  lblDescription->setWordWrap(true);
  lblDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lblDescription->setGeometry(32, 28, 400, 30);
  pnlDescription->hide();

  // The step counter and the description of the wsWindows95 look.
  auto* header = new QWidget(this);
  header->setObjectName("pnlStep");
  lblStepInfo = new QLabel(header);
  lblStepInfo->setObjectName("lblStepInfo");
  lblStepInfo->setWordWrap(true);
  lblStepInfo->setMinimumHeight(34);
  lblStepInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lblStep = new QLabel(header);
  lblStep->setObjectName("lblStep");
  lblStep->setAlignment(Qt::AlignRight | Qt::AlignTop);
  QFont stepFont("Arial");
  stepFont.setPointSize(12);
  stepFont.setBold(true);
  stepFont.setItalic(true);
  lblStep->setFont(stepFont);
  QPalette maroon = lblStep->palette();
  maroon.setColor(QPalette::WindowText, QColor(0x80, 0, 0));
  lblStep->setPalette(maroon);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 0, 0, 0);
  headerRow->addWidget(lblStepInfo, 1);
  headerRow->addWidget(lblStep, 0, Qt::AlignTop);

  // The side picture in its bevel.
  bvlLogo = new QFrame(this);
  bvlLogo->setObjectName("bvlLogo");
  bvlLogo->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  // One pixel on either side for the margins of the layout inside the bevel.
  bvlLogo->setFixedWidth(PictureWidth + 2);
  imgLogo = new QLabel(bvlLogo);
  imgLogo->setObjectName("imgLogo");
  imgLogo->setPixmap(WizardSidePicture());
  // The label is as tall as the layout makes it, so the picture is scaled to fill it.
  imgLogo->setScaledContents(true);
  imgLogo->setFixedWidth(PictureWidth);
  auto* logo = new QVBoxLayout(bvlLogo);
  logo->setContentsMargins(1, 1, 1, 1);
  logo->addWidget(imgLogo);

  nbWizard = new QStackedWidget(this);
  nbWizard->setObjectName("nbWizard");
  nbWizard->setMinimumSize(401, 208);
  pgTableType = new TWizardPageTableType(nbWizard);
  pgFileOrigin = new TWizardPageFileOrigin(nbWizard);
  pgTextSpec = new TWizardPageTextSpec(nbWizard);
  pgDataFormats = new TWizardPageDataFormats(nbWizard);
  pgColumns = new TWizardPageColumns(nbWizard);
  pgHeaderFooter = new TWizardPageHeaderFooter(nbWizard);
  pgLayout = new TWizardPageLayout(nbWizard);
  pgFileName = new TWizardPageFileName(nbWizard);
  // The order here is the order of the steps: index 0 is step 1 and index 7 is step 8. PageOfStep,
  // StepSkipped and PageHasEnabledControls all count on it, so a page moved here needs its case
  // numbers moved there. The casts give the list one common pointer type.
  for (QWidget* page : {static_cast<QWidget*>(pgTableType), static_cast<QWidget*>(pgFileOrigin),
                        static_cast<QWidget*>(pgTextSpec), static_cast<QWidget*>(pgDataFormats),
                        static_cast<QWidget*>(pgColumns), static_cast<QWidget*>(pgHeaderFooter),
                        static_cast<QWidget*>(pgLayout), static_cast<QWidget*>(pgFileName)})
    nbWizard->addWidget(page);

  btnSpecs = MakeButton(this, "btnSpecs", "Specs", 100, 25);
  btnFirst = MakeButton(this, "btnFirst", "<<", 25, 25);
  btnPrev = MakeButton(this, "btnPrev", "< &Back", 75, 25);
  btnNext = MakeButton(this, "btnNext", "&Next >", 75, 25);
  btnLast = MakeButton(this, "btnLast", ">>", 25, 25);
  btnCancel = MakeButton(this, "btnCancel", "&Cancel", 75, 25);
  btnPrev->setEnabled(false);
  btnNext->setDefault(true);

  auto* pagesColumn = new QVBoxLayout;
  pagesColumn->setSpacing(4);
  pagesColumn->addWidget(header);
  pagesColumn->addWidget(nbWizard, 1);
  auto* body = new QHBoxLayout;
  body->setContentsMargins(4, 4, 4, 0);
  body->setSpacing(6);
  body->addWidget(bvlLogo);
  body->addLayout(pagesColumn, 1);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(8, 4, 8, 6);
  buttons->setSpacing(0);
  buttons->addWidget(btnSpecs);
  buttons->addStretch(1);
  buttons->addWidget(btnFirst);
  buttons->addWidget(btnPrev);
  buttons->addSpacing(5);
  buttons->addWidget(btnNext);
  buttons->addWidget(btnLast);
  buttons->addSpacing(12);
  buttons->addWidget(btnCancel);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(pnlDescription);
  outer->addLayout(body, 1);
  outer->addLayout(buttons);
  // The window takes the size its layout asks for, so it cannot be resized by hand and still
  // adapts when the banner or the side picture is shown or hidden.
  outer->setSizeConstraint(QLayout::SetFixedSize);  // a dialog border

  connect(btnNext, &QPushButton::clicked, this, [this] { btnNextClick(); });
  connect(btnPrev, &QPushButton::clicked, this, [this] { btnPrevClick(); });
  connect(btnFirst, &QPushButton::clicked, this, [this] { btnFirstClick(); });
  connect(btnLast, &QPushButton::clicked, this, [this] { btnLastClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  // The handler is looked up at the click, so it may be set after the window is built.
  connect(btnSpecs, &QPushButton::clicked, this, [this] {
    if (OnSpecs) OnSpecs();
  });

  // The page handlers.
  connect(pgTableType->rgTableType, &TRadioGroup::itemClicked, this, [this] { rgTableTypeClick(); });
  // This signal also comes when code sets the box, so the blank row box follows a loaded setting
  // as well as a click.
  connect(pgFileOrigin->cbAddTitle, &QCheckBox::toggled, this, [this] { cbAddTitleClick(); });
  connect(pgTextSpec->rgSeparator, &TRadioGroup::itemClicked, this, [this] { rgSeparatorClick(); });
  // Unlike textChanged, this signal comes only from the user's typing; a symbol set by code leaves
  // the chosen separator alone.
  connect(pgTextSpec->edSymbol, &QLineEdit::textEdited, this, [this] { edSymbolChange(); });
  connect(pgTextSpec->rbText2, &QRadioButton::clicked, this, [this] { rbText2Click(); });
  connect(pgLayout->rbColorsFonts, &QRadioButton::toggled, this, [this] { cbColorsFontsClick(); });
  connect(pgLayout->rgLayout, &TRadioGroup::itemClicked, this, [this] { rgLayoutClick(); });
  connect(pgLayout->cbColorStyle, &QComboBox::currentIndexChanged, this, [this] { rgLayoutClick(); });
  connect(pgFileName->btnFileName, &QPushButton::clicked, this, [this] { btnFileNameClick(); });
  // Here changes made by code must count too: a new table type rewrites the extension, and with it
  // the name whose existence decides on merging.
  connect(pgFileName->edFileName, &QLineEdit::textChanged, this, [this] { edFileNameChange(); });
  pgFileName->cbTableNames->installEventFilter(this);  // cbTableNamesDropDown
  pnlDescription->installEventFilter(this);            // pnlDescriptionResize
}

// showEvent puts the filter on the application, and hiding the window does not take it off. If the
// window was never shown, Qt ignores the removal.
TfrmKVTWizard::~TfrmKVTWizard() { qApp->removeEventFilter(this); }

void TfrmKVTWizard::SetWizardStyle(TKVTWizardStyle style) {
  const bool banner = style == wsWindows2000;
  // The step counter's container is not kept in a member, so it is reached through its label.
  lblStep->parentWidget()->setVisible(!banner);
  lblStep->setVisible(!banner);
  lblStepInfo->setVisible(!banner);
  pnlDescription->setVisible(banner);
}

void TfrmKVTWizard::HidePicture() {
  imgLogo->clear();
  bvlLogo->hide();
}

void TfrmKVTWizard::SetSidePicture(const QPixmap& picture) {
  // A null picture leaves the built-in one in place.
  if (!picture.isNull()) imgLogo->setPixmap(picture);
}

// ---------------------------------------------------------- restrictions

void TfrmKVTWizard::SetRestriction(QWidget* control, TKVTRestriction restriction) {
  // Kept as well as applied, because the format rules run again on each step and would otherwise
  // undo it. erDisabled hides the control; a value that is neither that nor erReadWrite leaves it
  // visible but disabled.
  restrictions_[control] = restriction;
  control->setVisible(restriction != erDisabled);
  control->setEnabled(restriction == erReadWrite);
}

// A rule can only take away from what the restriction grants: a control restricted below
// erReadWrite stays disabled even when the rule passes true. A control without an entry counts as
// erReadWrite.
void TfrmKVTWizard::ApplyRule(QWidget* control, bool enabled, bool visible) {
  const auto found = restrictions_.find(control);
  const TKVTRestriction r = found == restrictions_.end() ? erReadWrite : found->second;
  control->setVisible(visible && r != erDisabled);
  control->setEnabled(enabled && r == erReadWrite);
}

// ------------------------------------------------------ the step machine

int TfrmKVTWizard::SelectedTableType() const {
  const TRadioGroup* g = pgTableType->rgTableType;
  const int i = g->ItemIndex();
  return i < 0 ? -1 : g->Tag(i);
}

// Steps 3, 6 and 7 are the text, header and footer, and layout pages. With no type chosen, t is
// -1: step 3 is skipped and the other two are not.
bool TfrmKVTWizard::StepSkipped(int step, int t) {
  switch (step) {
    case 3: return !IsTextType(t);
    case 6: return IsOneOf(t, {teParadox, teDBase, teAccess});
    case 7:
      return IsOneOf(t, {teParadox, teDBase, teSYLK, teDIF, teSQL, teXML, teAccess, teSPSS, teLDIF});
    default: return false;
  }
}

QWidget* TfrmKVTWizard::PageOfStep(int step) const { return nbWizard->widget(step - 1); }

// Tells whether a page has anything to change, so that the buttons can pass over one whose
// controls are all restricted. It reads the current enabled states and is therefore asked after
// ShowStep has applied the rules. Steps not listed count as usable, so the movement can stop
// there.
bool TfrmKVTWizard::PageHasEnabledControls() const {
  switch (step_) {
    case 3:
      return pgTextSpec->rbText1->isEnabled() || pgTextSpec->rgSeparator->isEnabled() ||
             pgTextSpec->cbQualifier->isEnabled() || pgTextSpec->cbRecSeparator->isEnabled();
    case 4: return pgDataFormats->gbFormat->isEnabled();
    case 5: return pgColumns->clbFields->isEnabled();
    case 6: return pgHeaderFooter->memoHeader->isEnabled() || pgHeaderFooter->memoFooter->isEnabled();
    case 7: return pgLayout->rgLayout->isEnabled() || pgLayout->cbColorStyle->isEnabled();
    default: return true;
  }
}

bool TfrmKVTWizard::StepChangeAllowed() {
  if (!OnStepChange) return true;
  bool allow = true;
  // The handler gets allow by reference and refuses the move by setting it to false.
  OnStepChange(this, allow);
  return allow;
}

// Returns whether the step changed. btnLastClick and GoTowards repeat the call and need the false
// after a refusal to end their loops.
bool TfrmKVTWizard::btnNextClick() {
  const int start = step_;
  for (;;) {
    if (!StepChangeAllowed() || step_ >= LastStep) break;
    ++step_;
    const int t = SelectedTableType();
    // Ascending order lets one pass skip neighbours: with teParadox, going on from step 5 reaches
    // 6, is moved to 7 and from there to 8.
    for (int skip : {3, 6, 7})
      if (step_ == skip && StepSkipped(skip, t)) ++step_;
    ShowStep();
    if (step_ < LastStep && !PageHasEnabledControls()) continue;  // the change event fires again
    break;
  }
  return step_ != start;
}

bool TfrmKVTWizard::btnPrevClick() {
  const int start = step_;
  for (;;) {
    if (!StepChangeAllowed() || step_ <= 1) break;
    --step_;
    const int t = SelectedTableType();
    // Descending, as the mirror of btnNextClick: with teParadox, going back from step 8 reaches 7,
    // then 6, and settles on 5.
    for (int skip : {7, 6, 3})
      if (step_ == skip && StepSkipped(skip, t)) --step_;
    ShowStep();
    if (step_ > 1 && !PageHasEnabledControls()) continue;
    break;
  }
  return step_ != start;
}

void TfrmKVTWizard::btnFirstClick() {
  while (step_ > 1 && btnPrevClick()) {
  }
}

void TfrmKVTWizard::btnLastClick() {
  while (step_ < LastStep && btnNextClick()) {
  }
}

// With teAccess, which has no steps 6 and 7, asking for 6 from step 5 ends on step 8, and asking
// for 6 from step 8 ends on step 5. Digits outside the steps do nothing.
void TfrmKVTWizard::GoTowards(int digit) {
  if (digit < 1 || digit > LastStep) return;
  // One direction only: a page the rules pass over is not reached, and the
  // movement ends on the nearest page beyond it.
  if (digit < step_) {
    while (step_ > digit && btnPrevClick()) {
    }
  } else {
    while (step_ < digit && btnNextClick()) {
    }
  }
}

void TfrmKVTWizard::ShowStep() {
  // First, because callers test the page's enabled controls right after this method and must find
  // them set for the current type.
  ApplyFormatRules(SelectedTableType());
  btnPrev->setEnabled(step_ > 1);
  btnNext->setEnabled(step_ < LastStep);
  btnFirst->setEnabled(btnPrev->isEnabled());
  btnLast->setEnabled(btnNext->isEnabled());
  // The default moves with the state of the button: on the last page Next is disabled, so Enter
  // falls to btnCancel, which executes there.
  btnNext->setDefault(btnNext->isEnabled());
  btnCancel->setDefault(!btnNext->isEnabled());
  // Below the last page the button cancels (and Escape with it); on the
  // last page it executes, and Escape does nothing.
  btnCancel->setText(ToQString(step_ < LastStep ? CancelCaption : ExecuteCaption));
  lblStep->setText(ToQString(Format(StepFormat, {IntToStr(step_), IntToStr(LastStep)}) + "  "));
  nbWizard->setCurrentWidget(PageOfStep(step_));
  if (step_ == 7) pgLayout->pbLayout->update();
  // StepTexts holds captions and descriptions in one array: the caption at the step's number, the
  // description eight further on. Step 3 takes its caption from entry 3 and its description from
  // entry 11; entry 0 is passed to the file dialog.
  const QString description = ToQString(StepTexts[static_cast<std::size_t>(8 + step_)]);
  lblStepInfo->setText(description);
  lblDescription->setText(description);
  lblCaption->setText(ToQString(StepTexts[static_cast<std::size_t>(step_)]));
  // The caption is placed by hand and not by a layout, so it must be resized for each new text or
  // a longer one would be cut off.
  lblCaption->adjustSize();
}

// ------------------------------------------------------------ format rules

void TfrmKVTWizard::ApplyFormatRules(int t) {
  // Runs for each step shown and each click on a table type. When t is -1 the comparisons with
  // particular types fail, so the file name stays usable while the workbook group and the table
  // name are hidden.
  const bool text = IsTextType(t);
  ApplyRule(pgTextSpec->rbText1, text, true);
  ApplyRule(pgTextSpec->rbText2, text, true);
  pgColumns->SetPropertyEditorsEnabled(IsOneOf(
      t, {teHTML, teXLS, teXLSX, teExcel, teWord, teWKS, teQuattro, teRTF, teSPSS, tePDF, teLDIF}));
  ApplyRule(pgFileOrigin->cbAddTitle, !IsOneOf(t, {teParadox, teDBase}), true);
  pgFileOrigin->gbWorkbook->setVisible(t == teXLSX);
  // Must follow the rule on the title box, whose enabled state it reads: for teDBase the title box
  // goes disabled, and the blank row box with it even if the title is still checked.
  cbAddTitleClick();
  rgSeparatorClick();
  ApplyRule(pgLayout->cbColorStyle, pgLayout->rbColorsFonts->isChecked(), !text);
  ApplyRule(pgLayout->lblStyle, pgLayout->rbColorsFonts->isChecked(), !text);
  ApplyRule(pgFileName->edFileName, t != teClipboard, true);
  ApplyRule(pgFileName->btnFileName, t != teClipboard, true);
  ApplyRule(pgFileName->cbRowsPerFile, true, t != teClipboard);
  ApplyRule(pgFileName->edRowsPerFile, true, t != teClipboard);
  const bool tableName = IsOneOf(t, {teSQL, teAccess});
  ApplyRule(pgFileName->cbTableNames, true, tableName);
  ApplyRule(pgFileName->lblTableName, true, tableName);
  ApplyRule(pgFileName->cbAccessVersion, true, t == teAccess);
  // Comes last because it tests whether the table name box is hidden, which the rules above have
  // just decided.
  edFileNameChange();
}

void TfrmKVTWizard::rgTableTypeClick() {
  const int t = SelectedTableType();
  // The extension and the filter are kept for the file dialog, which opens later from
  // btnFileNameClick.
  DefaultExt = t < 0 ? "" : GetTableTypeExt(t);
  const TRadioGroup* g = pgTableType->rgTableType;
  const std::string item = g->ItemIndex() < 0 ? "" : FromQString(g->Item(g->ItemIndex())->text());
  // "Text file (*.txt)|*.TXT|All files (*.*)|*.*"; the last pair is taken
  // from the table as it stands, never translated.
  FileFilter = item + "|*" + DefaultExt + "|" + MessageText(70);
  QLineEdit* file = pgFileName->edFileName;
  // A name already entered keeps its base and takes the extension of the new type. An empty one is
  // left alone, or it would turn into a bare extension.
  if (!file->text().isEmpty())
    file->setText(FileNameToQString(ChangeFileExt(FileNameFromQString(file->text()), DefaultExt)));
  ApplyFormatRules(t);
}

void TfrmKVTWizard::cbAddTitleClick() {
  QCheckBox* title = pgFileOrigin->cbAddTitle;
  pgFileOrigin->cbAddBlankRow->setEnabled(title->isEnabled() && title->isChecked());
}

void TfrmKVTWizard::rgSeparatorClick() {
  TRadioGroup* g = pgTextSpec->rgSeparator;
  // The symbol box goes with the last item: index 5 when the group has its six. isHidden is asked
  // and not isVisible, because the latter is false for everything on a page that is not the
  // current one.
  ApplyRule(pgTextSpec->edSymbol, g->ItemIndex() == g->Count() - 1, !g->isHidden());
}

void TfrmKVTWizard::edSymbolChange() {
  TRadioGroup* g = pgTextSpec->rgSeparator;
  // The counterpart of rgSeparatorClick: typing a symbol chooses the item the symbol belongs to.
  g->SetItemIndex(g->Count() - 1);
}

void TfrmKVTWizard::rbText2Click() { pgTextSpec->rgSeparator->SetItemIndex(4); }

void TfrmKVTWizard::cbColorsFontsClick() {
  const bool text = IsTextType(SelectedTableType());
  // The same two rules stand in ApplyFormatRules and must be kept alike, or a step change would
  // undo what this click has set.
  ApplyRule(pgLayout->cbColorStyle, pgLayout->rbColorsFonts->isChecked(), !text);
  ApplyRule(pgLayout->lblStyle, pgLayout->rbColorsFonts->isChecked(), !text);
}

void TfrmKVTWizard::rgLayoutClick() {
  const int layout = pgLayout->rgLayout->ItemIndex();
  // With nothing chosen both indexes are -1; the limits turn that into the first layout and the
  // first style.
  pgLayout->pbLayout->SetLayout(static_cast<TKVTLayout>(std::clamp(layout, 0, 2)));
  pgLayout->pbLayout->SetStyle(std::max(0, pgLayout->cbColorStyle->currentIndex()));
}

void TfrmKVTWizard::btnFileNameClick() {
  std::string name = FileNameFromQString(pgFileName->edFileName->text());
  // The name goes in as the dialog's starting value and comes back changed. Setting it in the edit
  // runs edFileNameChange through the signal.
  if (kvt::PromptForFileName(nullptr, DefaultExt, FileFilter, false, name, StepTexts[0], InitialDir))
    pgFileName->edFileName->setText(FileNameToQString(name));
}

void TfrmKVTWizard::edFileNameChange() {
  QComboBox* tables = pgFileName->cbTableNames;
  // The next drop-down reads the tables of the new file.
  if (!tables->isHidden()) {
    // Clearing an editable combo box empties its edit field too, so the name typed there is saved
    // and put back.
    const QString keep = tables->currentText();
    tables->clear();
    tables->setEditText(keep);
  }
  const std::string file = FileNameFromQString(pgFileName->edFileName->text());
  // Merging needs a target that is already there: an existing file, or the clipboard, which has no
  // file to look for.
  pgFileName->cbMerged->setEnabled((!file.empty() && FileExists(file)) ||
                                   SelectedTableType() == teClipboard);
}

void TfrmKVTWizard::cbTableNamesDropDown() {
  QComboBox* tables = pgFileName->cbTableNames;
  // An empty list is the sign that the file has not been read yet; edFileNameChange empties it for
  // each new name. Other table types have no tables to offer.
  if (tables->count() > 0 || SelectedTableType() != teAccess) return;
  TStringList names;
  const QString keep = tables->currentText();
  GetAccessTableNames(&names, FileNameFromQString(pgFileName->edFileName->text()));
  for (const std::string& n : names.Lines()) tables->addItem(ToQString(n));
  // The first item added to an empty combo box becomes the current one and overwrites the edit
  // text, so the typed name is restored.
  tables->setEditText(keep);
}

// --------------------------------------------------------------- leaving

void TfrmKVTWizard::btnCancelClick() {
  // One button serves both ends. Either way the dialog closes through reject, so its result does
  // not tell them apart; this flag does, by letting FormCloseQuery pass without a question and
  // without setting cancelled_.
  closingByExecute_ = step_ == LastStep;
  reject();
}

bool TfrmKVTWizard::FormCloseQuery() {
  if (closingByExecute_) return true;
  // Without ConfirmCancel the box is not shown and the cancel goes through. When it is shown, an
  // answer other than yes keeps the wizard open.
  if (ConfirmCancel &&
      Services().MessageBox(ConfirmText, "", mtConfirmation, {mbYes, mbNo}) != mrYes)
    return false;
  cancelled_ = true;
  return true;
}

void TfrmKVTWizard::reject() {
  // When closeEvent has already put the question, closeAllowed_ is set and it is not asked a
  // second time.
  if (!closeAllowed_ && !FormCloseQuery()) return;
  closeAllowed_ = false;
  QDialog::reject();
}

void TfrmKVTWizard::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  // QDialog's closeEvent calls reject for a visible dialog, which would ask again without this
  // flag. It is cleared afterwards for the case that reject was not called.
  closeAllowed_ = true;
  QDialog::closeEvent(event);
  closeAllowed_ = false;
}

void TfrmKVTWizard::keyPressEvent(QKeyEvent* event) {
  // QDialog answers Escape with reject, and with closingByExecute_ unset that would count as a
  // cancel.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
      step_ == LastStep) {
    event->accept();  // the last page has no cancel button
    return;
  }
  QDialog::keyPressEvent(event);
}

void TfrmKVTWizard::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The window sees Alt + digit before any of its controls.
  qApp->installEventFilter(this);
  // Only the first show presents the starting step; a window hidden and shown again stays on the
  // page it was on.
  if (!shown_) {
    shown_ = true;
    ShowStep();  // FormActivate
  }
}

// Serves the filter on the application and those on two child widgets, so while the window is up
// one event can arrive here twice. The branches must bear that: the resize sets the same places
// again, and the table list is not read again once it has entries.
bool TfrmKVTWizard::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    auto* w = qobject_cast<QWidget*>(watched);
    const Qt::KeyboardModifiers mods = key->modifiers();
    // The application's filter sees the keys of other windows too, so the receiver must belong to
    // this one. Alt has to be the only modifier.
    if (w && w->window() == this && mods == Qt::AltModifier && key->key() >= Qt::Key_1 &&
        key->key() <= Qt::Key_8) {
      // Key codes of the digits are consecutive, so Key_3 - Key_0 is 3. The key is swallowed even
      // if no step changes, so the focused control does not see it.
      GoTowards(key->key() - Qt::Key_0);
      return true;
    }
  } else if (watched == pnlDescription && event->type() == QEvent::Resize) {
    // pnlDescriptionResize: the background at the right edge, the icon on it.
    imgBackground->move(pnlDescription->width() - imgBackground->width(), 0);
    imgDescription->move(imgBackground->x() + 86, 6);
    // The text may run 20 pixels into the background and keeps at least 50. At a banner width of
    // 506 the background stands at 368, which gives 368 - 32 + 20 = 356.
    lblDescription->setFixedWidth(std::max(50, imgBackground->x() - lblDescription->x() + 20));
  } else if (watched == pgFileName->cbTableNames && event->type() == QEvent::MouseButtonPress) {
    // The filter runs before the combo box handles the press, so the names are in place when its
    // list opens.
    cbTableNamesDropDown();
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace kvt
