/*
 * Keeps a framed set of radio buttons in step with an exclusive button group, a tag list and a
 * grid. A button's position in buttons_, its tag's position in tags_ and its id in group_ are one
 * number, so checkedId() serves directly as the item index. AddItem extends all three and then
 * lays the grid out again.
 */
#include "korvanta/ui/RadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

namespace kvt {

TRadioGroup::TRadioGroup(QWidget* parent, int columns)
    : QGroupBox(parent), columns_(std::max(1, columns)), group_(new QButtonGroup(this)),
      grid_(new QGridLayout(this)) {
  group_->setExclusive(true);
  grid_->setContentsMargins(6, 2, 6, 2);
  grid_->setVerticalSpacing(0);
  connect(group_, &QButtonGroup::idClicked, this, &TRadioGroup::itemClicked);
}

void TRadioGroup::Clear() {
  for (QRadioButton* b : buttons_) {
    group_->removeButton(b);
    delete b;
  }
  buttons_.clear();
  tags_.clear();
}

int TRadioGroup::AddItem(const QString& text, int tag) {
  auto* b = new QRadioButton(text, this);
  b->setObjectName(objectName() + QString::number(Count()));
  group_->addButton(b, Count());
  buttons_.push_back(b);
  tags_.push_back(tag);
  Relayout();
  return Count() - 1;
}

// Five items in two columns give (5 + 2 - 1) / 2 = 3 rows, so item 3 lands in row 0 of column 1.
void TRadioGroup::Relayout() {
  // Top to bottom, then the next column, as many rows as the longest column.
  const int rows = (Count() + columns_ - 1) / columns_;
  for (int i = 0; i < Count(); ++i) {
    grid_->removeWidget(buttons_[i]);
    grid_->addWidget(buttons_[i], i % rows, i / rows);
  }
}

int TRadioGroup::IndexOfTag(int tag) const {
  for (int i = 0; i < Count(); ++i)
    if (tags_[i] == tag) return i;
  return -1;
}

void TRadioGroup::SetItemText(int index, const QString& text) { buttons_.at(index)->setText(text); }

int TRadioGroup::ItemIndex() const { return group_->checkedId(); }

// An index out of range clears the choice without a signal; a valid one emits itemClicked, as a
// user's click does.
void TRadioGroup::SetItemIndex(int index) {
  if (index < 0 || index >= Count()) {
    // An exclusive group keeps one button checked; lifted for the clearing.
    group_->setExclusive(false);
    for (QRadioButton* b : buttons_) b->setChecked(false);
    group_->setExclusive(true);
    return;
  }
  buttons_[index]->setChecked(true);
  emit itemClicked(index);
}

}  // namespace kvt
