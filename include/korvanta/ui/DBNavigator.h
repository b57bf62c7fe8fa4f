// TDBNavigator: the bar of buttons that moves through a data source's dataset
// and edits it: first, prior, next, last, insert, delete, edit, post, cancel,
// refresh. A button is enabled when its operation makes sense in the
// dataset's state: the moves back at the beginning are off, those forward at
// the end; insert, delete and edit need a dataset that can modify (delete a
// record to delete, edit a record not being edited); post and cancel need a
// record being edited or inserted; refresh a dataset not being edited.
// Delete asks first ("Delete record?") unless ConfirmDelete is off. An error
// of the dataset (a required field left empty, a refused value) is shown in a
// message box and leaves the dataset as it was.
//
// The buttons are named nbFirst, nbPrior, nbNext, nbLast, nbInsert,
// nbDelete, nbEdit, nbPost, nbCancel and nbRefresh.
#pragma once

#include <QWidget>
#include <array>
#include <memory>

#include "korvanta/DB.h"

class QToolButton;

namespace kvt {

class TDBNavigator : public QWidget {
  Q_OBJECT
 public:
  enum TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit,
                      nbPost, nbCancel, nbRefresh };
  static constexpr int ButtonCount = 10;

  explicit TDBNavigator(QWidget* parent = nullptr);
  ~TDBNavigator() override;

  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* source);
  bool ConfirmDelete() const { return confirmDelete_; }
  void SetConfirmDelete(bool v) { confirmDelete_ = v; }
  // Flat buttons, drawn only under the mouse.
  void SetFlat(bool flat);

  QToolButton* Button(TNavigateBtn button) const { return buttons_[button]; }
  // Does what the button does (as a click on it).
  void BtnClick(TNavigateBtn button);

 private:
  class Link;
  void UpdateButtons();

  std::unique_ptr<Link> link_;
  std::array<QToolButton*, ButtonCount> buttons_{};
  bool confirmDelete_ = true;
};

}  // namespace kvt
