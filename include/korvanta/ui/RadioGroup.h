// A captioned frame of exclusive choices, read and set by the index of the
// chosen item (-1 for none). Each item carries a tag of the caller's (the
// table type of a format list, for example), so that a choice is read from
// the item itself, never from its position. Items are laid out top to bottom
// in Columns columns.
#pragma once

#include <QGroupBox>
#include <QStringList>
#include <vector>

class QButtonGroup;
class QGridLayout;
class QRadioButton;

namespace kvt {

class TRadioGroup : public QGroupBox {
  Q_OBJECT
 public:
  explicit TRadioGroup(QWidget* parent = nullptr, int columns = 1);

  void Clear();
  int AddItem(const QString& text, int tag = 0);
  int Count() const { return static_cast<int>(buttons_.size()); }
  QRadioButton* Item(int index) const { return buttons_.at(index); }
  int Tag(int index) const { return tags_.at(index); }
  int IndexOfTag(int tag) const;
  void SetItemText(int index, const QString& text);

  int ItemIndex() const;
  // Chooses item Index (-1 clears the choice); fires itemClicked like a
  // click of the user, as the choice of a radio group does.
  void SetItemIndex(int index);

 signals:
  // A choice was made, by the user or by SetItemIndex.
  void itemClicked(int index);

 private:
  void Relayout();

  int columns_;
  QButtonGroup* group_;
  QGridLayout* grid_;
  std::vector<QRadioButton*> buttons_;
  std::vector<int> tags_;
};

}  // namespace kvt
