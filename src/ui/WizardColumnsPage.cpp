/*
 * Lets the user choose, order and format table columns. Fill copies each column into a
 * TKVTFieldItem owned by items_ and adds a list row that points at it; selecting a row loads the
 * item into the editors, and PropertyExit writes one edited field back. Store then rebuilds the
 * columns from the rows, taking order and visibility from the list and the rest from the items.
 * titleFont_ and dataFont_ hold the selected row's fonts, since the font boxes show only name and
 * size. Call SetTexts before Fill, because it refills the alignment boxes and so resets their
 * choice.
 */
#include "korvanta/ui/WizardColumnsPage.h"

#include <QAction>
#include <QDropEvent>
#include <QFocusEvent>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "korvanta/SysUtils.h"
#include "korvanta/ui/QtConvert.h"

namespace kvt {

namespace {

// The editors' tags: which field of the selected item each one edits.
enum : int {
  // Zero must stay unused as a tag: a widget without the kvtTag property reads back as 0, and
  // eventFilter takes that as nothing to store.
  tagTitleCaption = 1, tagTitleAlignment = 2, tagTitleColor = 3, tagTitleFont = 4,
  tagDataAlignment = 5, tagDataColor = 6, tagDataFont = 7, tagWidth = 9,
};
constexpr char kTag[] = "kvtTag";
// Holds a TKVTFieldItem pointer on the rows of the field list, but a colour number on the entries
// of the colour boxes.
constexpr int kItemRole = Qt::UserRole + 1;

// Entries are drawn, not written: a swatch framed in the window-text colour,
// on the entry's background (the selection colour when selected).
class TColorSwatchDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    p->fillRect(option.rect, option.palette.color(selected ? QPalette::Highlight : QPalette::Base));
    // drawRect reaches one pixel past the rectangle's right and bottom edges. In an entry 20
    // pixels wide at x = 0 the frame lines therefore stand at 2 and 17, and the swatch fills 3 to
    // 16 between them.
    const QRect frame = option.rect.adjusted(2, 2, -3, -3);
    p->setPen(option.palette.color(QPalette::WindowText));
    p->setBrush(Qt::NoBrush);
    p->drawRect(frame);
    const auto color = static_cast<TColor>(index.data(kItemRole).toInt());
    p->fillRect(option.rect.adjusted(3, 3, -3, -3), ToQColor(color, option.palette));
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return {option.rect.width(), 16};
  }
};

// Starts from base, so whatever TFont holds beyond name, size and style is kept.
TFont FromQFont(const QFont& q, const TFont& base) {
  TFont f = base;
  f.SetName(FromQString(q.family()));
  // pointSize() is -1 for a font sized in pixels; the base size then stays.
  f.SetSize(q.pointSize() > 0 ? q.pointSize() : base.Size());
  TFontStyles s;
  if (q.bold()) s.insert(fsBold);
  if (q.italic()) s.insert(fsItalic);
  if (q.underline()) s.insert(fsUnderline);
  if (q.strikeOut()) s.insert(fsStrikeOut);
  f.SetStyle(s);
  return f;
}

}  // namespace

// --------------------------------------------------------------- colours

const std::vector<TColor>& WizardColorList() {
  // Built on the first call and shared afterwards. Positions matter, since the colour boxes use
  // them as entry indexes: 0 to 15 are the named colours, 16 to 40 the 25 system colours, 41 to 43
  // the three literals.
  static const std::vector<TColor> colors = [] {
    std::vector<TColor> c = {clBlack, clMaroon, clGreen, clOlive, clNavy,   clPurple,
                             clTeal,  clGray,   clSilver, clRed,  clLime,   clYellow,
                             clBlue,  clFuchsia, clAqua, clWhite};
    for (int i = 0; i <= 24; ++i) c.push_back(SystemColor(i));
    c.insert(c.end(), {0xA6CAF0, 0xC0DCC0, 0xFFFBF0});
    return c;
  }();
  return colors;
}

// The first match wins; a colour not in the list gives 0, the index of clBlack.
int WizardColorIndex(TColor color) {
  const auto& list = WizardColorList();
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i] == color) return static_cast<int>(i);
  return 0;
}

TKVTColorComboBox::TKVTColorComboBox(QWidget* parent) : QComboBox(parent) {
  setItemDelegate(new TColorSwatchDelegate(this));
  for (TColor c : WizardColorList()) addItem(QString(), static_cast<int>(c));
  // addItem stores its data under Qt::UserRole, but the delegate reads kItemRole, so the colour is
  // stored there as well.
  for (int i = 0; i < count(); ++i) setItemData(i, static_cast<int>(WizardColorList()[i]), kItemRole);
  setMinimumHeight(20);
}

// Entry i was added from element i of WizardColorList, so the index alone finds the colour;
// sorting or inserting entries would break that. With no current entry the result is clBlack.
TColor TKVTColorComboBox::SelectedColor() const {
  const int i = currentIndex();
  return i < 0 ? clBlack : WizardColorList()[static_cast<std::size_t>(i)];
}

// ------------------------------------------------------------ check list

TKVTCheckListBox::TKVTCheckListBox(QWidget* parent) : QListWidget(parent) {
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::MoveAction);
  setSelectionMode(QAbstractItemView::SingleSelection);
}

void TKVTCheckListBox::dragEnterEvent(QDragEnterEvent* event) {
  if (event->source() == this) event->acceptProposedAction();
  else event->ignore();
}

void TKVTCheckListBox::dragMoveEvent(QDragMoveEvent* event) {
  // Only drags out of this list are taken.
  if (event->source() == this) event->acceptProposedAction();
  else event->ignore();
}

void TKVTCheckListBox::dropEvent(QDropEvent* event) {
  if (event->source() != this) {
    event->ignore();
    return;
  }
  DropSelectedAt(event->position().toPoint());
  // The move is done here: the view must not remove the dragged row again.
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

// Moves the current row to the row under pos and returns whether anything moved; a drop past the
// last row or on the row itself changes nothing. The target row is found before the removal and
// used unchanged after it: in A B C D, dropping A (0) on C (2) first leaves B C D, and inserting
// at 2 gives B C A D. Dropping D (3) on B (1) gives A D B C.
bool TKVTCheckListBox::DropSelectedAt(const QPoint& pos) {
  const int from = currentRow();
  const QModelIndex target = indexAt(pos);
  if (from < 0 || !target.isValid()) return false;
  const int to = target.row();
  if (to == from) return false;
  // takeItem hands the entry over without deleting it, so its check state and item pointer travel
  // along; insertItem gives it back to the list.
  QListWidgetItem* item = takeItem(from);
  insertItem(to, item);
  setCurrentRow(to);
  emit entryMoved(from, to);
  return true;
}

// ------------------------------------------------------------------ page

TWizardPageColumns::TWizardPageColumns(QWidget* parent) : QWidget(parent) {
  setObjectName("Columns");
  // Names each widget and, if it has a tag, marks it as an editor whose loss of focus eventFilter
  // turns into a PropertyExit call.
  auto make = [this](auto* w, const char* name, int tag = 0) {
    w->setObjectName(name);
    if (tag) {
      w->setProperty(kTag, tag);
      w->installEventFilter(this);
    }
    return w;
  };
  clbFields = make(new TKVTCheckListBox(this), "clbFields");
  clbFields->setContextMenuPolicy(Qt::CustomContextMenu);
  gbTitle = make(new QGroupBox(this), "gbTitle");
  lblTitleCaption = make(new QLabel(gbTitle), "lblTitleCaption");
  edTitleCaption = make(new QLineEdit(gbTitle), "edTitleCaption", tagTitleCaption);
  lblTitleAlignment = make(new QLabel(gbTitle), "lblTitleAlignment");
  cbTitleAlignment = make(new QComboBox(gbTitle), "cbTitleAlignment", tagTitleAlignment);
  lblTitleColor = make(new QLabel(gbTitle), "lblTitleColor");
  KVColorsCBTitle = make(new TKVTColorComboBox(gbTitle), "KVColorsCBTitle", tagTitleColor);
  lblTitleFont = make(new QLabel(gbTitle), "lblTitleFont");
  edTitleFont = make(new QLineEdit(gbTitle), "edTitleFont", tagTitleFont);
  btnTitleFont = make(new QPushButton("...", gbTitle), "btnTitleFont");
  gbData = make(new QGroupBox(this), "gbData");
  lblDataAlignment = make(new QLabel(gbData), "lblDataAlignment");
  cbDataAlignment = make(new QComboBox(gbData), "cbDataAlignment", tagDataAlignment);
  lblDataColor = make(new QLabel(gbData), "lblDataColor");
  KVColorsCBData = make(new TKVTColorComboBox(gbData), "KVColorsCBData", tagDataColor);
  lblDataFont = make(new QLabel(gbData), "lblDataFont");
  edDataFont = make(new QLineEdit(gbData), "edDataFont", tagDataFont);
  btnDataFont = make(new QPushButton("...", gbData), "btnDataFont");
  lblWidth = make(new QLabel(this), "lblWidth");
  edWidth = make(new QLineEdit("10", this), "edWidth", tagWidth);
  edWidth->setFixedWidth(50);
  lblWidthFix = make(new QLabel(this), "lblWidthFix");
  edTitleFont->setReadOnly(true);
  edDataFont->setReadOnly(true);
  for (QPushButton* b : {btnTitleFont, btnDataFont}) b->setFixedWidth(24);

  pmColumns = new QMenu(this);
  pmColumns->setObjectName("pmColumns");
  miSelectAll = pmColumns->addAction(QString());
  miUnselectAll = pmColumns->addAction(QString());
  miInvertSelection = pmColumns->addAction(QString());
  miSelectAll->setObjectName("miSelectAll");
  miUnselectAll->setObjectName("miUnselectAll");
  miInvertSelection->setObjectName("miInvertSelection");

  auto grid = [](QGroupBox* box) {
    auto* g = new QGridLayout(box);
    g->setVerticalSpacing(2);
    g->setContentsMargins(6, 2, 6, 4);
    return g;
  };
  QGridLayout* t = grid(gbTitle);
  t->addWidget(lblTitleCaption, 0, 0);
  t->addWidget(edTitleCaption, 0, 1, 1, 2);
  t->addWidget(lblTitleAlignment, 1, 0);
  t->addWidget(cbTitleAlignment, 1, 1, 1, 2);
  t->addWidget(lblTitleColor, 2, 0);
  t->addWidget(KVColorsCBTitle, 2, 1, 1, 2);
  t->addWidget(lblTitleFont, 3, 0);
  t->addWidget(edTitleFont, 3, 1);
  t->addWidget(btnTitleFont, 3, 2);
  QGridLayout* d = grid(gbData);
  d->addWidget(lblDataAlignment, 0, 0);
  d->addWidget(cbDataAlignment, 0, 1, 1, 2);
  d->addWidget(lblDataColor, 1, 0);
  d->addWidget(KVColorsCBData, 1, 1, 1, 2);
  d->addWidget(lblDataFont, 2, 0);
  d->addWidget(edDataFont, 2, 1);
  d->addWidget(btnDataFont, 2, 2);
  auto* right = new QVBoxLayout;
  right->setSpacing(2);
  right->addWidget(gbTitle);
  right->addWidget(gbData);
  auto* width = new QHBoxLayout;
  width->addWidget(lblWidth);
  width->addWidget(edWidth);
  width->addWidget(lblWidthFix);
  width->addStretch(1);
  right->addLayout(width);
  right->addStretch(1);
  auto* l = new QHBoxLayout(this);
  l->setContentsMargins(4, 4, 4, 4);
  l->addWidget(clbFields, 4);
  l->addLayout(right, 5);

  // Fires for mouse, keyboard and setCurrentRow alike, so the editors follow the selection after a
  // drop too.
  connect(clbFields, &QListWidget::currentRowChanged, this, [this] { clbFieldsClick(); });
  connect(clbFields, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { pmColumns->popup(clbFields->mapToGlobal(at)); });
  connect(miSelectAll, &QAction::triggered, this, [this] { miSelectAllClick(0); });
  connect(miUnselectAll, &QAction::triggered, this, [this] { miSelectAllClick(1); });
  connect(miInvertSelection, &QAction::triggered, this, [this] { miSelectAllClick(2); });
  connect(btnTitleFont, &QPushButton::clicked, this, [this] { btnTitleFontClick(true); });
  connect(btnDataFont, &QPushButton::clicked, this, [this] { btnTitleFontClick(false); });
  // Picking from a list is a choice made: it reaches the item at once.
  for (QComboBox* c : {cbTitleAlignment, cbDataAlignment, static_cast<QComboBox*>(KVColorsCBTitle),
                       static_cast<QComboBox*>(KVColorsCBData)})
    connect(c, &QComboBox::activated, this, [this, c] { PropertyExit(c->property(kTag).toInt()); });
  // editingFinished also covers the Enter key, where the focus stays. When the focus leaves, the
  // event filter stores the same text as well, which does no more than repeat the write.
  connect(edTitleCaption, &QLineEdit::editingFinished, this, [this] { PropertyExit(tagTitleCaption); });
  connect(edWidth, &QLineEdit::editingFinished, this, [this] { PropertyExit(tagWidth); });
}

TWizardPageColumns::~TWizardPageColumns() = default;

void TWizardPageColumns::SetTexts(TKVTWizardDlg& w) {
  auto text = [&w](int id) { return ToQString(w.GetLanguageString(id)); };
  gbTitle->setTitle(text(72));
  gbData->setTitle(text(73));
  lblTitleCaption->setText(text(74));
  lblTitleAlignment->setText(text(75));
  lblDataAlignment->setText(text(75));
  lblTitleColor->setText(text(76));
  lblDataColor->setText(text(76));
  lblTitleFont->setText(text(77));
  lblDataFont->setText(text(77));
  lblWidth->setText(text(78));
  lblWidthFix->setText(text(79));
  // The three entries must stay in the order of TAlignment's values, because clbFieldsClick and
  // PropertyExit convert between index and enum by number alone.
  for (QComboBox* c : {cbTitleAlignment, cbDataAlignment}) {
    c->clear();
    c->addItems({text(80), text(81), text(82)});
  }
  miSelectAll->setText(text(94));
  miUnselectAll->setText(text(95));
  miInvertSelection->setText(text(96));
}

// The default format joins name and title, but writes them once if they are equal: name Qty with
// title Quantity gives "Qty  :  Quantity", with title Qty just "Qty".
QString TWizardPageColumns::DisplayText(const TKVTFieldItem& item) const {
  switch (displayFormat_) {
    case dfFieldCaption: return ToQString(item.TitleCaption);
    case dfFieldName: return ToQString(item.FieldName);
    default:
      if (item.FieldName == item.TitleCaption) return ToQString(item.FieldName);
      return ToQString(item.FieldName + "  :  " + item.TitleCaption);
  }
}

void TWizardPageColumns::Fill(const TKVTColumns& columns, TKVTFieldDisplayFormat displayFormat) {
  displayFormat_ = displayFormat;
  // With the list's signals on, clear() and setCurrentRow could run clbFieldsClick in the middle
  // of the rebuild. Blocked, the editors are loaded once, by the explicit call at the end.
  const QSignalBlocker quiet(clbFields);
  // Rows go before the items they point at, so no row is left with a dangling pointer.
  clbFields->clear();
  items_.clear();
  for (int i = 0; i < columns.Count(); ++i) {
    const TKVTColumn* c = columns.Items(i);
    auto item = std::make_unique<TKVTFieldItem>();
    item->Index = i;
    item->FieldName = c->FieldName();
    item->TitleAlignment = c->Title()->Alignment();
    item->TitleCaption = c->Title()->Caption();
    item->TitleColor = c->Title()->Color();
    item->TitleFont = *c->Title()->Font();
    item->Alignment = c->Alignment();
    item->Color = c->Color();
    item->Font = *c->Font();
    item->Width = c->Width();
    auto* entry = new QListWidgetItem(DisplayText(*item));
    entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
    entry->setFlags(entry->flags() & ~Qt::ItemIsDropEnabled);
    entry->setCheckState(c->Visible() ? Qt::Checked : Qt::Unchecked);
    // The address stays valid when the unique_ptr is moved into items_. After a drag the rows and
    // items_ differ in order, so a row's item must be found through this pointer, not by position.
    entry->setData(kItemRole, QVariant::fromValue(static_cast<void*>(item.get())));
    clbFields->addItem(entry);
    items_.push_back(std::move(item));
  }
  if (clbFields->count() > 0) clbFields->setCurrentRow(0);
  clbFieldsClick();
}

// Reads the items, not the editors, so an edit counts only once PropertyExit has stored it. The
// columns are emptied first and added in row order, which turns a dragged row's new place into the
// column order. A page without rows leaves columns empty.
void TWizardPageColumns::Store(TKVTColumns& columns) {
  columns.Clear();
  for (int row = 0; row < clbFields->count(); ++row) {
    const TKVTFieldItem* item = ItemAt(row);
    TKVTColumn* c = columns.Add();
    c->SetAlignment(item->Alignment);
    c->SetColor(item->Color);
    c->SetFieldName(item->FieldName);
    c->SetFont(const_cast<TFont*>(&item->Font));
    c->SetWidth(item->Width);
    c->SetVisible(clbFields->item(row)->checkState() == Qt::Checked);
    c->Title()->SetCaption(item->TitleCaption);
    c->Title()->SetAlignment(item->TitleAlignment);
    c->Title()->SetFont(const_cast<TFont*>(&item->TitleFont));
    c->Title()->SetColor(item->TitleColor);
  }
}

// The width box and the field list are not covered and stay as they are, whatever is passed.
void TWizardPageColumns::SetPropertyEditorsEnabled(bool enabled) {
  for (QWidget* w : {static_cast<QWidget*>(edTitleCaption), static_cast<QWidget*>(cbTitleAlignment),
                     static_cast<QWidget*>(KVColorsCBTitle), static_cast<QWidget*>(edTitleFont),
                     static_cast<QWidget*>(btnTitleFont), static_cast<QWidget*>(cbDataAlignment),
                     static_cast<QWidget*>(KVColorsCBData), static_cast<QWidget*>(edDataFont),
                     static_cast<QWidget*>(btnDataFont)})
    w->setEnabled(enabled);
}

// Gives null for a row that does not exist, including the -1 that currentRow() returns when
// nothing is current.
TKVTFieldItem* TWizardPageColumns::ItemAt(int row) const {
  QListWidgetItem* entry = clbFields->item(row);
  return entry ? static_cast<TKVTFieldItem*>(entry->data(kItemRole).value<void*>()) : nullptr;
}

TKVTFieldItem* TWizardPageColumns::Selected() const { return ItemAt(clbFields->currentRow()); }

void TWizardPageColumns::ShowFontText(QLineEdit* editor, const TFont& font) {
  editor->setText(ToQString(font.Name() + ", " + IntToStr(font.Size())));
}

// Loads the selected item into the editors. Setting them from code emits neither activated nor
// editingFinished, so loading does not write back to the item. With no row current the editors
// keep their last contents.
void TWizardPageColumns::clbFieldsClick() {
  const TKVTFieldItem* item = Selected();
  if (!item) return;
  edTitleCaption->setText(ToQString(item->TitleCaption));
  cbTitleAlignment->setCurrentIndex(item->TitleAlignment);
  KVColorsCBTitle->setCurrentIndex(WizardColorIndex(item->TitleColor));
  titleFont_ = item->TitleFont;
  ShowFontText(edTitleFont, titleFont_);
  cbDataAlignment->setCurrentIndex(item->Alignment);
  KVColorsCBData->setCurrentIndex(WizardColorIndex(item->Color));
  dataFont_ = item->Font;
  ShowFontText(edDataFont, dataFont_);
  edWidth->setText(QString::number(item->Width));
}

// Stores the one field that tag stands for in the selected item, so it must run while the edited
// row is still current. With no row selected, or a tag without a case, it does nothing.
void TWizardPageColumns::PropertyExit(int tag) {
  TKVTFieldItem* item = Selected();
  if (!item) return;
  switch (tag) {
    case tagTitleCaption:
      item->TitleCaption = FromQString(edTitleCaption->text());
      clbFields->currentItem()->setText(DisplayText(*item));
      break;
    case tagTitleAlignment:
      // An empty box has index -1; max turns that into 0 instead of casting -1 to TAlignment.
      item->TitleAlignment = static_cast<TAlignment>(std::max(0, cbTitleAlignment->currentIndex()));
      break;
    case tagTitleColor: item->TitleColor = KVColorsCBTitle->SelectedColor(); break;
    case tagTitleFont: item->TitleFont = titleFont_; break;
    case tagDataAlignment:
      item->Alignment = static_cast<TAlignment>(std::max(0, cbDataAlignment->currentIndex()));
      break;
    case tagDataColor: item->Color = KVColorsCBData->SelectedColor(); break;
    case tagDataFont: item->Font = dataFont_; break;
    case tagWidth: item->Width = StrToIntDef(FromQString(edWidth->text()), 0); break;
    default: break;
  }
}

// font refers to titleFont_ or dataFont_, so accepting the dialog updates that working copy, and
// PropertyExit then copies it into the item. Cancelling returns before either changes. The call is
// made here because the button has no tag, so the event filter does not watch it.
void TWizardPageColumns::btnTitleFontClick(bool titleFont) {
  TFont& font = titleFont ? titleFont_ : dataFont_;
  QLineEdit* target = titleFont ? edTitleFont : edDataFont;
  QFontDialog dialog(ToQFont(font, this->font()), window());
  dialog.setObjectName("FontDlg");
  dialog.setOption(QFontDialog::DontUseNativeDialog);
  if (dialog.exec() != QDialog::Accepted) return;
  font = FromQFont(dialog.selectedFont(), font);
  ShowFontText(target, font);
  PropertyExit(titleFont ? tagTitleFont : tagDataFont);
}

void TWizardPageColumns::miSelectAllClick(int tag) {
  for (int row = 0; row < clbFields->count(); ++row) {
    QListWidgetItem* entry = clbFields->item(row);
    const bool checked = entry->checkState() == Qt::Checked;
    // 0 checks, 1 unchecks and 2 inverts: rows checked, unchecked, checked become unchecked,
    // checked, unchecked with tag 2.
    const bool now = tag == 0 ? true : tag == 1 ? false : !checked;
    entry->setCheckState(now ? Qt::Checked : Qt::Unchecked);
  }
  clbFields->viewport()->update();
}

bool TWizardPageColumns::eventFilter(QObject* watched, QEvent* event) {
  // The common exit handler of the tagged editors.
  if (event->type() == QEvent::FocusOut) {
    const int tag = watched->property(kTag).toInt();
    if (tag) PropertyExit(tag);
  }
  // Passing the event on lets the editor handle its own loss of focus as well; returning true
  // would swallow it.
  return QWidget::eventFilter(watched, event);
}

}  // namespace kvt
