// Step 5 of the export wizard: which columns are exported, in which order,
// under which titles, and with which alignments, colours, fonts and widths.
//
// The page works on a private copy of the column model, one TKVTFieldItem per
// column, kept with the entries of a check list (the check mark is the
// column's Visible). Nothing reaches the component before the wizard stores
// its controls; an editor's value reaches its item when the focus leaves the
// editor (or the user picks a value from a list), as the property editors of
// a form do.
#pragma once

#include <QComboBox>
#include <QListWidget>
#include <QWidget>
#include <memory>
#include <vector>

#include "korvanta/KVTEngine.h"
#include "korvanta/ui/KVTWiz.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;

namespace kvt {

// One listed column: the copy the page edits.
struct TKVTFieldItem {
  int Index = 0;
  std::string FieldName;
  TAlignment TitleAlignment = taLeftJustify;
  std::string TitleCaption;
  TColor TitleColor = clSilver;
  TFont TitleFont;
  TAlignment Alignment = taLeftJustify;
  TColor Color = clWhite;
  TFont Font;
  int Width = 0;
};

// The 44 colours of the colour lists (entry index -> TColor): the sixteen
// basic colours, the system colours 0 to 24 and three more.
const std::vector<TColor>& WizardColorList();
// The first entry holding Color, 0 (black) for a colour not in the list.
int WizardColorIndex(TColor color);

// A colour list drawn by the program: each entry a framed swatch, no text.
class TKVTColorComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TKVTColorComboBox(QWidget* parent = nullptr);
  TColor SelectedColor() const;
};

// The check list of columns: entries are moved by dragging them onto another
// entry of the same list.
class TKVTCheckListBox : public QListWidget {
  Q_OBJECT
 public:
  explicit TKVTCheckListBox(QWidget* parent = nullptr);
  // Moves the selected entry onto the entry at Pos (viewport coordinates),
  // check mark and all, and selects it there; a drop below the last entry
  // moves nothing. True when something moved.
  bool DropSelectedAt(const QPoint& pos);

 signals:
  void entryMoved(int from, int to);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

class TWizardPageColumns : public QWidget {
  Q_OBJECT
 public:
  explicit TWizardPageColumns(QWidget* parent);
  ~TWizardPageColumns() override;

  TKVTCheckListBox* clbFields;
  QGroupBox* gbTitle;
  QLabel* lblTitleCaption;
  QLineEdit* edTitleCaption;
  QLabel* lblTitleAlignment;
  QComboBox* cbTitleAlignment;
  QLabel* lblTitleColor;
  TKVTColorComboBox* KVColorsCBTitle;
  QLabel* lblTitleFont;
  QLineEdit* edTitleFont;
  QPushButton* btnTitleFont;
  QGroupBox* gbData;
  QLabel* lblDataAlignment;
  QComboBox* cbDataAlignment;
  QLabel* lblDataColor;
  TKVTColorComboBox* KVColorsCBData;
  QLabel* lblDataFont;
  QLineEdit* edDataFont;
  QPushButton* btnDataFont;
  QLabel* lblWidth;
  QLineEdit* edWidth;
  QLabel* lblWidthFix;
  QMenu* pmColumns;
  QAction* miSelectAll;
  QAction* miUnselectAll;
  QAction* miInvertSelection;

  // Texts through the component's language hook.
  void SetTexts(TKVTWizardDlg& wizard);
  // One item per column of Columns, listed under its display text; the first
  // entry selected and shown.
  void Fill(const TKVTColumns& columns, TKVTFieldDisplayFormat displayFormat);
  // The items in list order as Columns (emptied first).
  void Store(TKVTColumns& columns);
  // The title and data editors (format rules of the wizard).
  void SetPropertyEditorsEnabled(bool enabled);

  int ItemCount() const { return clbFields->count(); }
  TKVTFieldItem* ItemAt(int row) const;
  QString DisplayText(const TKVTFieldItem& item) const;

  // Handlers.
  void clbFieldsClick();
  void PropertyExit(int tag);
  void btnTitleFontClick(bool titleFont);
  void miSelectAllClick(int tag);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TKVTFieldItem* Selected() const;
  void ShowFontText(QLineEdit* editor, const TFont& font);

  std::vector<std::unique_ptr<TKVTFieldItem>> items_;
  TKVTFieldDisplayFormat displayFormat_ = dfFull;
  // The fonts the two font editors hold.
  TFont titleFont_, dataFont_;
};

}  // namespace kvt
