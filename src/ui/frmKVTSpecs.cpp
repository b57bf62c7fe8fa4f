/*
 * Shows the list of saved export specifications and asks for the name and file of one to be saved.
 * TKVTWizardDlg::ShowSpecifications gathers the entries, from the form's handler or from a folder,
 * and runs the list dialog. Loading happens through OnLoad while that dialog is still open; saving
 * happens after it has closed with mrYes. The rows of lbSpecs and the elements of entries_ run in
 * parallel, so both must change together, and loadFile_ follows the selected row. The save dialog
 * is separate and is reached through TQtServices, which copies the values in and, after OK, out
 * again.
 */
#include "korvanta/ui/frmKVTSpecs.h"

#include <glob.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "korvanta/ExCnst.h"
#include "korvanta/KVTUtils.h"
#include "korvanta/Services.h"
#include "korvanta/SysUtils.h"
#include "korvanta/ui/QtConvert.h"
#include "korvanta/ui/QtServices.h"
#include "korvanta/ui/frmKVTWizard.h"

namespace kvt {

namespace {

// The small document drawn in front of every entry.
QPixmap SpecificationPicture() {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(QColor(70, 70, 70));
  p.setBrush(Qt::white);
  p.drawRect(2, 0, 11, 15);
  p.setPen(QColor(40, 90, 170));
  // Three lines of text, at y 4, 7 and 10.
  for (int y = 4; y <= 12; y += 3) p.drawLine(4, y, 11, y);
  return pm;
}

// Entries drawn by the program, 17 pixels high: the picture, then the name.
class TSpecEntryDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    p->fillRect(option.rect, option.palette.color(selected ? QPalette::Highlight : QPalette::Base));
    // Drawn once, at the first paint. A pixmap needs the running application, so this cannot
    // become a global that is built at program start.
    static const QPixmap picture = SpecificationPicture();
    p->drawPixmap(option.rect.left() + 1, option.rect.top() + 1, picture);
    p->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    // The 20 pixels hold the 16 pixel picture, its offset of 1 and a gap of 3; sizeHint adds the
    // same 20 to the width.
    p->drawText(option.rect.adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                index.data(Qt::DisplayRole).toString());
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width() + 20, 17};
  }
};

QPushButton* Button(QWidget* parent, const char* name, const std::string& text) {
  auto* b = new QPushButton(ToQString(text), parent);
  b->setObjectName(name);
  // Otherwise a button that gets the focus would take the Enter key from the dialog's default
  // button.
  b->setAutoDefault(false);
  return b;
}

// "Folder*.kvt" with the folder taken as it stands: its glob characters
// are escaped, so that only the "*" of the pattern matches freely; the
// extension in either case.
TKVTSpecificationList ScanFolder(const std::string& folder) {
  // The folder must end with its separator, because the pattern is appended directly: "specs/"
  // lists the files inside, while "specs" would match files beside it whose names start that way.
  // A folder "a[1]/" becomes "a\[1]/"; the closing bracket needs no escape once the opening one is
  // literal.
  std::string pattern;
  for (char c : folder) {
    if (c == '*' || c == '?' || c == '[' || c == '\\') pattern += '\\';
    pattern += c;
  }
  pattern += "*.[kK][vV][tT]";
  TKVTSpecificationList list;
  // Zeroed so that globfree below can run even if glob fails.
  glob_t found{};
  // GLOB_PERIOD lets the "*" match names that begin with a dot too. No match is also a nonzero
  // result, and leaves the list empty. The names arrive sorted, as glob does by default.
  if (::glob(pattern.c_str(), GLOB_PERIOD, nullptr, &found) == 0) {
    for (std::size_t i = 0; i < found.gl_pathc; ++i) {
      const std::string file = found.gl_pathv[i];
      list.push_back({SpecificationDisplayName(file), file});
    }
  }
  ::globfree(&found);
  return list;
}

}  // namespace

// ------------------------------------------------------------ the list

TfrmKVTSpecs::TfrmKVTSpecs(QWidget* parent) : QDialog(parent) {
  setObjectName("frmKVTSpecs");
  setWindowTitle(ToQString(SExportSpecification));  // FormCreate
  lblPrompt = new QLabel(this);
  lblPrompt->setObjectName("lblPrompt");
  lbSpecs = new QListWidget(this);
  lbSpecs->setObjectName("lbSpecs");
  lbSpecs->setItemDelegate(new TSpecEntryDelegate(lbSpecs));
  lbSpecs->setMinimumSize(217, 145);
  btnLoad = Button(this, "btnLoad", SLoad);
  btnSave = Button(this, "btnSave", SSave);
  btnDelete = Button(this, "btnDelete", SDelete);
  btnClose = Button(this, "btnClose", SClose);
  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {btnLoad, btnSave, btnDelete}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(btnClose);
  auto* row = new QHBoxLayout;
  row->addWidget(lbSpecs, 1);
  row->addLayout(buttons);
  auto* l = new QVBoxLayout(this);
  l->addWidget(lblPrompt);
  l->addLayout(row, 1);
  // The window takes the size its layout asks for and the user cannot resize it.
  l->setSizeConstraint(QLayout::SetFixedSize);

  connect(lbSpecs, &QListWidget::currentRowChanged, this, [this] { lbSpecsClick(); });
  connect(lbSpecs, &QListWidget::itemDoubleClicked, this, [this] { btnLoadClick(); });
  connect(btnLoad, &QPushButton::clicked, this, [this] { btnLoadClick(); });
  // The buttons close with different results: mrYes for save, mrNo for load, mrCancel for close.
  // ShowSpecifications acts on mrYes only.
  connect(btnSave, &QPushButton::clicked, this, [this] { done(mrYes); });
  connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

void TfrmKVTSpecs::SetEntries(const TKVTSpecificationList& entries) {
  entries_ = entries;
  lbSpecs->clear();
  for (const auto& e : entries_) lbSpecs->addItem(ToQString(e.DisplayName));
  btnLoad->setEnabled(!entries_.empty());
  btnDelete->setEnabled(!entries_.empty());
  if (!entries_.empty()) lbSpecs->setCurrentRow(0);
  // With an empty list no row gets selected, so this call is what clears loadFile_.
  lbSpecsClick();
}

// Returns a pointer into entries_, or null without a selection. It is valid only until entries_
// changes, in SetEntries or btnDeleteClick.
const TKVTSpecificationEntry* TfrmKVTSpecs::SelectedEntry() const {
  const int row = lbSpecs->currentRow();
  return row >= 0 && row < static_cast<int>(entries_.size()) ? &entries_[static_cast<std::size_t>(row)]
                                                             : nullptr;
}

void TfrmKVTSpecs::lbSpecsClick() {
  const TKVTSpecificationEntry* e = SelectedEntry();
  loadFile_ = e ? e->FileName : std::string();
}

void TfrmKVTSpecs::btnLoadClick() {
  // Runs the load before the dialog closes. The dialog closes with mrNo even if there was nothing
  // to load.
  if (!loadFile_.empty() && OnLoad) OnLoad(loadFile_);
  done(mrNo);
}

void TfrmKVTSpecs::btnDeleteClick() {
  const TKVTSpecificationEntry* e = SelectedEntry();
  if (!e) return;
  if (Services().MessageBox(Format(SDeleteSpecification, {e->FileName}), "", mtConfirmation,
                            {mbYes, mbNo}) != mrYes)
    return;
  // A file that cannot be deleted still leaves the list.
  DeleteFile(e->FileName);
  // The row is read before anything is removed, and e must not be used after the erase. takeItem
  // can move the selection and so run lbSpecsClick; the call at the end settles loadFile_ once
  // list and entries_ match again. It is needed because setCurrentRow(0) signals nothing if row 0
  // is already current.
  const int row = lbSpecs->currentRow();
  entries_.erase(entries_.begin() + row);
  // takeItem hands the item over to the caller, who has to delete it.
  delete lbSpecs->takeItem(row);
  btnLoad->setEnabled(!entries_.empty());
  btnDelete->setEnabled(!entries_.empty());
  if (!entries_.empty()) lbSpecs->setCurrentRow(0);
  lbSpecsClick();
}

void TKVTWizardDlg::ShowSpecifications(TfrmKVTWizard& form) {
  TfrmKVTSpecs dialog(&form);
  TKVTSpecificationList entries;
  if (form.OnGetSpecifications) {
    // A handler replaces the folder scan entirely, even if it supplies no entries.
    form.OnGetSpecifications(&form, entries);
  } else {
    // Without a specification folder, the application's own folder is searched.
    entries = ScanFolder(SpecificationDir().empty() ? ApplicationDir() : SpecificationDir());
  }
  dialog.SetEntries(entries);
  dialog.setWindowTitle(ToQString(MessageText(83)));
  dialog.lblPrompt->setText(ToQString(SListOfSpecifications));
  dialog.OnLoad = form.LoadSpecification;
  const int answer = dialog.exec();
  if (answer == mrYes && form.SaveSpecification) {
    // The dialog object outlives exec, so its selection can still be read here. With no entry
    // selected, both names are passed as empty strings and the save starts without a suggestion.
    const TKVTSpecificationEntry* e = dialog.SelectedEntry();
    form.SaveSpecification(e ? e->DisplayName : "", e ? e->FileName : "");
  }
}

// ------------------------------------------------------ the save dialog

TfrmKVTSaveSpec::TfrmKVTSaveSpec(QWidget* parent) : QDialog(parent) {
  setObjectName("frmKVTSaveSpec");
  lblSpecName = new QLabel(this);
  lblSpecName->setObjectName("lblSpecName");
  edSpecName = new QLineEdit(this);
  edSpecName->setObjectName("edSpecName");
  lblFileName = new QLabel(this);
  lblFileName->setObjectName("lblFileName");
  edFileName = new QLineEdit(this);
  edFileName->setObjectName("edFileName");
  edFileName->setMinimumWidth(305);
  btnFileName = Button(this, "btnFileName", "...");
  btnFileName->setFixedSize(21, 21);
  auto* bvlButtons = new QFrame(this);
  bvlButtons->setObjectName("bvlButtons");
  bvlButtons->setFrameShape(QFrame::HLine);
  bvlButtons->setFrameShadow(QFrame::Sunken);
  btnOk = Button(this, "btnOk", "&OK");
  // Enter in either edit field confirms; Button has switched off autoDefault, but that does not
  // prevent an explicit default.
  btnOk->setDefault(true);
  btnCancel = Button(this, "btnCancel", "&Cancel");
  lblSpecName->setBuddy(edSpecName);
  lblFileName->setBuddy(edFileName);

  auto* l = new QVBoxLayout(this);
  l->addWidget(lblSpecName);
  l->addWidget(edSpecName);
  l->addSpacing(6);
  l->addWidget(lblFileName);
  auto* file = new QHBoxLayout;
  file->addWidget(edFileName, 1);
  file->addWidget(btnFileName);
  l->addLayout(file);
  l->addSpacing(6);
  l->addWidget(bvlButtons);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  l->addLayout(buttons);
  l->setSizeConstraint(QLayout::SetFixedSize);

  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnFileName, &QPushButton::clicked, this, [this] { btnFileNameClick(); });
}

void TfrmKVTSaveSpec::btnFileNameClick() {
  std::string name = FileNameFromQString(edFileName->text());
  // The field changes only if a file was chosen; cancelling keeps what was typed.
  if (PromptForFileName(nullptr, DefaultExt, FileFilter, false, name))
    edFileName->setText(FileNameToQString(name));
}

// Fills the save dialog from d and runs it. On cancel it returns false and leaves d unchanged;
// after OK only SpecName and FileName are written back, as typed, even if empty.
bool TQtServices::SaveSpecificationDialog(TSaveSpecificationDialog& d) {
  TfrmKVTSaveSpec dialog(DialogOwner());
  dialog.setWindowTitle(ToQString(d.Caption));
  dialog.lblSpecName->setText(ToQString(d.SpecNameLabel));
  dialog.edSpecName->setText(ToQString(d.SpecName));
  dialog.lblFileName->setText(ToQString(d.FileNameLabel));
  // File names have their own pair of conversions: what FileNameToQString writes here,
  // FileNameFromQString must read back.
  dialog.edFileName->setText(FileNameToQString(d.FileName));
  dialog.btnOk->setText(ToQString(d.OkCaption));
  dialog.btnCancel->setText(ToQString(d.CancelCaption));
  // Both have to be set before exec, since the "..." button reads them while the dialog runs.
  dialog.DefaultExt = d.DefaultExt;
  dialog.FileFilter = d.Filter;
  if (dialog.exec() != QDialog::Accepted) return false;
  d.SpecName = FromQString(dialog.edSpecName->text());
  d.FileName = FileNameFromQString(dialog.edFileName->text());
  return true;
}

}  // namespace kvt
