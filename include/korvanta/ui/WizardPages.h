// The pages of the export wizard, one class each, in step order. A page
// only builds its controls (object names as the wizard's settings name them)
// and lays them out; filling, storing, restrictions and the format rules
// belong to the wizard (TKVTWizardDlg, TfrmKVTWizard). The columns page is in
// WizardColumnsPage.h.
#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace kvt {

class TRadioGroup;
class TLayoutPreview;

// Step 1: the table type.
class TWizardPageTableType : public QWidget {
  Q_OBJECT
 public:
  explicit TWizardPageTableType(QWidget* parent);
  TRadioGroup* rgTableType;
};

// Step 2: where the data come from and what goes with them.
class TWizardPageFileOrigin : public QWidget {
  Q_OBJECT
 public:
  explicit TWizardPageFileOrigin(QWidget* parent);
  QLabel* lblFileOrigin;
  QComboBox* cbCharacterSet;
  QCheckBox* cbSelectedRecord;
  QCheckBox* cbAddTitle;
  QCheckBox* cbAddBlankRow;
  QCheckBox* cbBlankIfZero;
  // The workbook settings, shown for the .xlsx type only.
  QGroupBox* gbWorkbook;
  QLabel* lblSheetName;
  QLineEdit* edSheetName;
  QCheckBox* cbFreezeTitles;
  QCheckBox* cbAutoFilter;
};

// Step 3: delimited or fixed text.
class TWizardPageTextSpec : public QWidget {
  Q_OBJECT
 public:
  explicit TWizardPageTextSpec(QWidget* parent);
  QRadioButton* rbText1;
  QRadioButton* rbText2;
  TRadioGroup* rgSeparator;
  QLineEdit* edSymbol;
  QLabel* lblRecSeparator;
  QComboBox* cbRecSeparator;
  QLabel* lblQualifier;
  QComboBox* cbQualifier;
};

// Step 4: dates, times and numbers.
class TWizardPageDataFormats : public QWidget {
  Q_OBJECT
 public:
  explicit TWizardPageDataFormats(QWidget* parent);
  QGroupBox* gbFormat;
  QLabel *lblDateOrder, *lblDateDelimiter, *lblTimeDelimiter, *lblDecimalSymbol,
      *lblThousandSymbol, *lblCurrencyString, *lblLogical;
  QComboBox* cbDateOrder;
  QLineEdit* edDateDelimiter;
  QLineEdit* edTimeDelimiter;
  QCheckBox* cbFourDigitYear;
  QCheckBox* cbLeadingZerosInDate;
  QLineEdit* edDecimalSymbol;
  QLineEdit* edThousandSymbol;
  QLineEdit* edCurrencyString;
  QLineEdit* edTrue;
  QLineEdit* edFalse;
};

// Step 6: header and footer lines.
class TWizardPageHeaderFooter : public QWidget {
  Q_OBJECT
 public:
  explicit TWizardPageHeaderFooter(QWidget* parent);
  QLabel* lblHeader;
  QPlainTextEdit* memoHeader;
  QLabel* lblFooter;
  QPlainTextEdit* memoFooter;
};

// Step 7: colours, layout and its preview.
class TWizardPageLayout : public QWidget {
  Q_OBJECT
 public:
  explicit TWizardPageLayout(QWidget* parent);
  QRadioButton* rbColorsFonts;
  QRadioButton* rbDataOnly;
  TRadioGroup* rgLayout;
  QLabel* lblStyle;
  QComboBox* cbColorStyle;
  QGroupBox* gbPreview;
  TLayoutPreview* pbLayout;
};

// Step 8: where the export goes and what happens after it.
class TWizardPageFileName : public QWidget {
  Q_OBJECT
 public:
  explicit TWizardPageFileName(QWidget* parent);
  QLabel* lblFileName;
  QLineEdit* edFileName;
  QPushButton* btnFileName;
  QLabel* lblTableName;
  QComboBox* cbTableNames;
  QComboBox* cbAccessVersion;
  QCheckBox* cbMerged;
  QCheckBox* cbRowsPerFile;
  QLineEdit* edRowsPerFile;
  TRadioGroup* rbActionAfterExport;
};

}  // namespace kvt
