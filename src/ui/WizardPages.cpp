// The wizard's pages are laid out by Qt: texts come from the message table
// (and may be translated), so no page relies on fixed pixel places.
#include "korvanta/ui/WizardPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "korvanta/ui/LayoutPreview.h"
#include "korvanta/ui/RadioGroup.h"

namespace kvt {

namespace {

// Arguments after the name go to the constructor first and the parent last, the order Qt widgets
// take: Make<QPushButton>(this, "btnFileName", "...") ends as QPushButton("...", this). The parent
// owns the new widget, so the page keeps plain pointers and deletes nothing itself.
template <class W, class... Args>
W* Make(QWidget* parent, const char* name, Args&&... args) {
  auto* w = new W(std::forward<Args>(args)..., parent);
  w->setObjectName(name);
  return w;
}

// Separate from Make because TRadioGroup takes its parent first and the number of columns after
// it.
TRadioGroup* MakeGroup(QWidget* parent, const char* name, int columns = 1) {
  auto* g = new TRadioGroup(parent, columns);
  g->setObjectName(name);
  return g;
}

// Gives the label's mnemonic to the box, since a label cannot take the focus usefully itself. It
// returns the label so that a call can wrap Make, and the box must already exist at that point.
QLabel* Buddy(QLabel* label, QWidget* box) {
  label->setBuddy(box);
  return label;
}

}  // namespace

// The group is left without items here. Whoever fills it must give each item its table type as the
// tag, because the wizard reads the choice from the tag and not from the item's place.
TWizardPageTableType::TWizardPageTableType(QWidget* parent) : QWidget(parent) {
  setObjectName("TableType");
  rgTableType = MakeGroup(this, "rgTableType", 2);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(rgTableType);
}

// Which of these controls can be used depends on others: the blank row box needs a title box that
// is both enabled and checked, and the workbook group belongs to teXLSX alone. The wizard frame
// applies both rules; the page only builds the controls.
TWizardPageFileOrigin::TWizardPageFileOrigin(QWidget* parent) : QWidget(parent) {
  setObjectName("FileOrigin");
  lblFileOrigin = Make<QLabel>(this, "lblFileOrigin");
  cbCharacterSet = Make<QComboBox>(this, "cbCharacterSet");
  cbCharacterSet->addItems({"ANSI (Windows)", "ASCII (MS_DOS)"});
  Buddy(lblFileOrigin, cbCharacterSet);
  cbSelectedRecord = Make<QCheckBox>(this, "cbSelectedRecord");
  cbAddTitle = Make<QCheckBox>(this, "cbAddTitle");
  cbAddBlankRow = Make<QCheckBox>(this, "cbAddBlankRow");
  cbBlankIfZero = Make<QCheckBox>(this, "cbBlankIfZero");
  // The sheet controls are children of this box and not of the page, so hiding the box takes them
  // all away in one call.
  gbWorkbook = Make<QGroupBox>(this, "gbWorkbook");
  lblSheetName = Make<QLabel>(gbWorkbook, "lblSheetName");
  edSheetName = Make<QLineEdit>(gbWorkbook, "edSheetName");
  edSheetName->setMaxLength(31);  // the most a sheet name holds
  Buddy(lblSheetName, edSheetName);
  cbFreezeTitles = Make<QCheckBox>(gbWorkbook, "cbFreezeTitles");
  cbAutoFilter = Make<QCheckBox>(gbWorkbook, "cbAutoFilter");
  auto* workbook = new QGridLayout(gbWorkbook);
  workbook->setVerticalSpacing(2);
  workbook->addWidget(lblSheetName, 0, 0);
  workbook->addWidget(edSheetName, 0, 1);
  // The last four numbers are row, column, row span and column span: the check box runs under both
  // the label and the edit.
  workbook->addWidget(cbFreezeTitles, 1, 0, 1, 2);
  workbook->addWidget(cbAutoFilter, 2, 0, 1, 2);

  auto* l = new QVBoxLayout(this);
  auto* origin = new QHBoxLayout;
  origin->addWidget(lblFileOrigin);
  origin->addWidget(cbCharacterSet, 1);
  l->addLayout(origin);
  l->addSpacing(8);
  l->addWidget(cbSelectedRecord);
  l->addWidget(cbAddTitle);
  auto* indented = new QHBoxLayout;
  indented->addSpacing(20);  // under the title box it belongs to
  indented->addWidget(cbAddBlankRow);
  l->addLayout(indented);
  l->addWidget(cbBlankIfZero);
  l->addWidget(gbWorkbook);
  // Takes up the spare height, so the rows above keep their places at the top when the workbook
  // group is hidden.
  l->addStretch(1);
}

// Both rbText buttons are direct children of the page, and Qt makes radio buttons of one parent
// exclude each other. Moving one into another container would break the pair.
TWizardPageTextSpec::TWizardPageTextSpec(QWidget* parent) : QWidget(parent) {
  setObjectName("TextSpec");
  rbText1 = Make<QRadioButton>(this, "rbText1");
  rbText2 = Make<QRadioButton>(this, "rbText2");
  rgSeparator = MakeGroup(this, "rgSeparator", 1);
  // The count and the order matter to the wizard frame: the last item, index 5, is the one that
  // goes with edSymbol, and a click on rbText2 selects index 4. An item added at the end would
  // shift the first rule.
  for (int i = 0; i < 6; ++i) rgSeparator->AddItem(QString());
  edSymbol = Make<QLineEdit>(this, "edSymbol");
  edSymbol->setMaxLength(1);
  edSymbol->setFixedWidth(33);
  lblRecSeparator = Make<QLabel>(this, "lblRecSeparator");
  // Editable: a record separator other than the three offered is shown, and
  // stored, as it is.
  cbRecSeparator = Make<QComboBox>(this, "cbRecSeparator");
  cbRecSeparator->setEditable(true);
  cbRecSeparator->addItems({"CRLF", "CR", "LF"});
  Buddy(lblRecSeparator, cbRecSeparator);
  lblQualifier = Make<QLabel>(this, "lblQualifier");
  cbQualifier = Make<QComboBox>(this, "cbQualifier");
  // Editable as well, so a qualifier outside the three entries can be entered.
  cbQualifier->setEditable(true);
  cbQualifier->addItems({"none", "\"", "'"});
  Buddy(lblQualifier, cbQualifier);

  auto* l = new QGridLayout(this);
  l->addWidget(rbText1, 0, 0, 1, 2);
  l->addWidget(rbText2, 1, 0, 1, 2);
  // The symbol box stands beside the group's last item.
  auto* sepRow = new QHBoxLayout;
  sepRow->addWidget(rgSeparator);
  auto* symbolCol = new QVBoxLayout;
  symbolCol->addStretch(1);
  symbolCol->addWidget(edSymbol);
  sepRow->addLayout(symbolCol);
  // The separators span rows 2 and 3 while the form on the right has row 2 only. With the stretch
  // on row 3 the form stays level with the top of the group instead of spreading over its height.
  l->addLayout(sepRow, 2, 0, 2, 1);
  auto* right = new QFormLayout;
  right->addRow(lblRecSeparator, cbRecSeparator);
  right->addRow(lblQualifier, cbQualifier);
  l->addLayout(right, 2, 1, Qt::AlignTop);
  l->setRowStretch(3, 1);
}

// Everything on this page sits inside gbFormat, so disabling that one box disables the whole page.
// The wizard frame relies on this when it asks just the box whether the page has anything to
// offer.
TWizardPageDataFormats::TWizardPageDataFormats(QWidget* parent) : QWidget(parent) {
  setObjectName("DataFormats");
  gbFormat = Make<QGroupBox>(this, "gbFormat");
  QWidget* g = gbFormat;
  // Qt's default tab order is the order of creation. The boxes are therefore made down the left
  // column first, then down the right one, with the two logical texts at the end.
  cbDateOrder = Make<QComboBox>(g, "cbDateOrder");
  edDateDelimiter = Make<QLineEdit>(g, "edDateDelimiter");
  edTimeDelimiter = Make<QLineEdit>(g, "edTimeDelimiter");
  cbFourDigitYear = Make<QCheckBox>(g, "cbFourDigitYear");
  cbLeadingZerosInDate = Make<QCheckBox>(g, "cbLeadingZerosInDate");
  edDecimalSymbol = Make<QLineEdit>(g, "edDecimalSymbol");
  edThousandSymbol = Make<QLineEdit>(g, "edThousandSymbol");
  edCurrencyString = Make<QLineEdit>(g, "edCurrencyString");
  edTrue = Make<QLineEdit>(g, "edTrue");
  edFalse = Make<QLineEdit>(g, "edFalse");
  // These four hold a single character each; the currency, true and false texts are left out
  // because they may be longer.
  for (QLineEdit* one : {edDateDelimiter, edTimeDelimiter, edDecimalSymbol, edThousandSymbol}) {
    one->setMaxLength(1);
    one->setFixedWidth(40);
  }
  // The labels come after the boxes because Buddy needs the box to point to.
  lblDateOrder = Buddy(Make<QLabel>(g, "lblDateOrder"), cbDateOrder);
  lblDateDelimiter = Buddy(Make<QLabel>(g, "lblDateDelimiter"), edDateDelimiter);
  lblTimeDelimiter = Buddy(Make<QLabel>(g, "lblTimeDelimiter"), edTimeDelimiter);
  lblDecimalSymbol = Buddy(Make<QLabel>(g, "lblDecimalSymbol"), edDecimalSymbol);
  lblThousandSymbol = Buddy(Make<QLabel>(g, "lblThousandSymbol"), edThousandSymbol);
  lblCurrencyString = Buddy(Make<QLabel>(g, "lblCurrencyString"), edCurrencyString);
  lblLogical = Buddy(Make<QLabel>(g, "lblLogical"), edTrue);

  auto* grid = new QGridLayout(gbFormat);
  grid->setVerticalSpacing(2);
  int r = 0;
  // One logical column is two grid columns, label and box: col 0 uses 0 and 1, col 1 uses 2 and 3.
  // The row counter is captured by reference, so each ++r below moves the next calls down.
  auto row = [&](QLabel* label, QWidget* box, int col) {
    grid->addWidget(label, r, col * 2);
    grid->addWidget(box, r, col * 2 + 1, Qt::AlignLeft);
  };
  row(lblDateOrder, cbDateOrder, 0);
  row(lblDecimalSymbol, edDecimalSymbol, 1);
  ++r;
  row(lblDateDelimiter, edDateDelimiter, 0);
  row(lblThousandSymbol, edThousandSymbol, 1);
  ++r;
  row(lblTimeDelimiter, edTimeDelimiter, 0);
  row(lblCurrencyString, edCurrencyString, 1);
  ++r;
  grid->addWidget(cbFourDigitYear, r, 0, 1, 2);
  ++r;
  grid->addWidget(cbLeadingZerosInDate, r, 0, 1, 2);
  ++r;
  grid->addWidget(lblLogical, r, 0);
  auto* logical = new QHBoxLayout;
  logical->addWidget(edTrue);
  logical->addWidget(edFalse);
  // Both texts share one cell that spans grid columns 1 to 3. The counter stands at 5 here, and
  // the empty row 6 below takes the spare height.
  grid->addLayout(logical, r, 1, 1, 3);
  grid->setRowStretch(r + 1, 1);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(gbFormat);
}

TWizardPageHeaderFooter::TWizardPageHeaderFooter(QWidget* parent) : QWidget(parent) {
  setObjectName("HeaderFooter");
  lblHeader = Make<QLabel>(this, "lblHeader");
  memoHeader = Make<QPlainTextEdit>(this, "memoHeader");
  lblFooter = Make<QLabel>(this, "lblFooter");
  memoFooter = Make<QPlainTextEdit>(this, "memoFooter");
  for (QPlainTextEdit* m : {memoHeader, memoFooter}) {
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Without wrapping, a line on the screen is a line of the text, so a long one cannot be
    // mistaken for two.
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves on to the next control instead of entering a tab character, which keeps the page
    // usable from the keyboard.
    m->setTabChangesFocus(true);
  }
  Buddy(lblHeader, memoHeader);
  Buddy(lblFooter, memoFooter);
  auto* l = new QVBoxLayout(this);
  l->setSpacing(2);
  l->addWidget(lblHeader);
  // Equal stretch here and on the footer memo divides the free height evenly between them.
  l->addWidget(memoHeader, 1);
  l->addWidget(lblFooter);
  l->addWidget(memoFooter, 1);
}

TWizardPageLayout::TWizardPageLayout(QWidget* parent) : QWidget(parent) {
  setObjectName("Layout");
  rbColorsFonts = Make<QRadioButton>(this, "rbColorsFonts");
  rbDataOnly = Make<QRadioButton>(this, "rbDataOnly");
  rgLayout = MakeGroup(this, "rgLayout", 1);
  // The item's index is cast straight to TKVTLayout by the wizard frame, so the three items must
  // stay in the order of that type's values.
  for (int i = 0; i < 3; ++i) rgLayout->AddItem(QString());
  lblStyle = Make<QLabel>(this, "lblStyle");
  cbColorStyle = Make<QComboBox>(this, "cbColorStyle");
  Buddy(lblStyle, cbColorStyle);
  gbPreview = Make<QGroupBox>(this, "gbPreview");
  pbLayout = new TLayoutPreview(gbPreview);
  pbLayout->setObjectName("pbLayout");
  auto* pl = new QVBoxLayout(gbPreview);
  pl->setContentsMargins(4, 2, 4, 4);
  // The preview has a fixed size, so it is centred in the box and not stretched.
  pl->addWidget(pbLayout, 0, Qt::AlignCenter);

  auto* left = new QVBoxLayout;
  left->addWidget(rbColorsFonts);
  left->addWidget(rbDataOnly);
  left->addWidget(rgLayout);
  auto* style = new QHBoxLayout;
  style->addWidget(lblStyle);
  style->addWidget(cbColorStyle, 1);
  left->addLayout(style);
  left->addStretch(1);
  auto* l = new QHBoxLayout(this);
  l->addLayout(left, 1);
  l->addWidget(gbPreview, 0, Qt::AlignTop);
}

TWizardPageFileName::TWizardPageFileName(QWidget* parent) : QWidget(parent) {
  setObjectName("FileName");
  lblFileName = Make<QLabel>(this, "lblFileName");
  edFileName = Make<QLineEdit>(this, "edFileName");
  // The caption goes through Make ahead of the parent.
  btnFileName = Make<QPushButton>(this, "btnFileName", QStringLiteral("..."));
  QFont bold = btnFileName->font();
  bold.setBold(true);
  btnFileName->setFont(bold);
  btnFileName->setFixedWidth(28);
  Buddy(lblFileName, edFileName);
  lblTableName = Make<QLabel>(this, "lblTableName");
  cbTableNames = Make<QComboBox>(this, "cbTableNames");
  // Editable, so a table that is not in the list can be named. The list itself starts empty and is
  // read from the file when the box is first opened.
  cbTableNames->setEditable(true);
  Buddy(lblTableName, cbTableNames);
  cbAccessVersion = Make<QComboBox>(this, "cbAccessVersion");
  cbAccessVersion->addItems({"-", "97", "2000"});
  cbMerged = Make<QCheckBox>(this, "cbMerged");
  cbRowsPerFile = Make<QCheckBox>(this, "cbRowsPerFile");
  edRowsPerFile = Make<QLineEdit>(this, "edRowsPerFile");
  edRowsPerFile->setFixedWidth(70);
  rbActionAfterExport = MakeGroup(this, "rbActionAfterExport", 1);
  for (int i = 0; i < 3; ++i) rbActionAfterExport->AddItem(QString());

  auto* l = new QVBoxLayout(this);
  l->setSpacing(3);
  l->addWidget(lblFileName);
  auto* file = new QHBoxLayout;
  file->addWidget(edFileName, 1);
  file->addWidget(btnFileName);
  l->addLayout(file);
  auto* table = new QHBoxLayout;
  table->addWidget(lblTableName);
  table->addWidget(cbTableNames, 1);
  table->addWidget(cbAccessVersion);
  l->addLayout(table);
  auto* options = new QHBoxLayout;
  options->addWidget(cbMerged);
  // Pushes the two controls for rows per file to the right edge, away from the merge box.
  options->addStretch(1);
  options->addWidget(cbRowsPerFile);
  options->addWidget(edRowsPerFile);
  l->addLayout(options);
  l->addWidget(rbActionAfterExport);
  l->addStretch(1);
}

}  // namespace kvt
