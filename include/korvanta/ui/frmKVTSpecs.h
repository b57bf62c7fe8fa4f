// The specification list the wizard's Specs button opens: one entry per
// saved specification (its name, the file attached), and Load, Save, Delete
// and Close. Load (also a double click) runs the loader bound to it and
// closes with mrNo; Save closes with mrYes and the caller saves; Delete asks
// and removes the file; Close (Escape) closes with mrCancel.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "korvanta/ui/KVTWiz.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kvt {

class TfrmKVTSpecs : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmKVTSpecs(QWidget* parent = nullptr);

  QLabel* lblPrompt;
  QListWidget* lbSpecs;
  QPushButton* btnLoad;
  QPushButton* btnSave;
  QPushButton* btnDelete;
  QPushButton* btnClose;

  // The entries, in list order; the first one selected.
  void SetEntries(const TKVTSpecificationList& entries);
  // The selected entry, or nullptr.
  const TKVTSpecificationEntry* SelectedEntry() const;
  // The file the Load button carries (empty: nothing selected).
  const std::string& LoadFileName() const { return loadFile_; }

  // Loads a specification file (bound to the wizard).
  std::function<void(const std::string& fileName)> OnLoad;

  void lbSpecsClick();
  void btnLoadClick();
  void btnDeleteClick();

 private:
  TKVTSpecificationList entries_;
  std::string loadFile_;
};

// The dialog that asks for the name and file of a specification to save.
class TfrmKVTSaveSpec : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmKVTSaveSpec(QWidget* parent = nullptr);

  QLabel* lblSpecName;
  QLineEdit* edSpecName;
  QLabel* lblFileName;
  QLineEdit* edFileName;
  QPushButton* btnFileName;
  QPushButton* btnOk;
  QPushButton* btnCancel;
  std::string DefaultExt, FileFilter;

  void btnFileNameClick();
};

}  // namespace kvt
