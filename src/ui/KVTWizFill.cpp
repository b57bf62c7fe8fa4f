// The wizard's settings and its window: filling the controls from the
// component, restricting them, and storing them back.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "korvanta/ExCnst.h"
#include "korvanta/KVT2OLE.h"
#include "korvanta/KVTUtils.h"
#include "korvanta/ui/KVTWiz.h"
#include "korvanta/ui/LayoutPreview.h"
#include "korvanta/ui/QtConvert.h"
#include "korvanta/ui/RadioGroup.h"
#include "korvanta/ui/WizardColumnsPage.h"
#include "korvanta/ui/WizardPages.h"
#include "korvanta/ui/frmKVTWizard.h"

namespace kvt {

namespace {

// The page captions and descriptions, by step.
constexpr int kStepCaptions[8] = {117, 118, 119, 120, 121, 122, 123, 124};
// Paired with kStepCaptions by index, and the numbers do not run on evenly: the fourth step has
// caption 120 and description 115. Moving an entry in one list means moving it in the other.
constexpr int kStepDescriptions[8] = {20, 21, 22, 115, 23, 24, 88, 25};
// The position is the style number. The combo box index is set from Style() and cast back to
// TKVTStyle on storing, so "Brick" stands for style 3, and reordering the names would change what
// a stored number means.
constexpr const char* kStyleNames[] = {"Normal", "PriceList", "MSMoney", "Brick",
                                       "Desert", "Eggplant", "Lilac",    "Maple",
                                       "Marine", "Rose",     "Spruce",   "Wheat"};

// The office types are offered only where their application is.
bool TableTypeAvailable(int t) {
  // Decides only whether an item is enabled. Whether it is listed at all depends on formats_.
  switch (t) {
    case teExcel: return IsExcelInstalled();
    case teWord: return IsWordInstalled();
    case teAccess: return IsAccessInstalled();
    default: return true;
  }
}

// '\0' stands for no character and becomes an empty box; without the test it would turn into a
// string holding one null character.
QString OneChar(char c) { return c ? ToQString(std::string(1, c)) : QString(); }

// The first character of a box, Fallback when it is empty.
char FirstChar(const QLineEdit* box, char fallback) {
  const std::string text = FromQString(box->text());
  // The fallback fixes what clearing a box means, and each caller chooses its own: '\0' for the
  // date delimiter, the locale's character for the decimal symbol, a blank for the field
  // delimiter.
  return text.empty() ? fallback : text[0];
}

void SetItems(QComboBox* box, const QStringList& items) {
  // Clearing and adding move the current index. With signals blocked, no handler reacts to a
  // half-filled list; the real choice is set later with the values.
  const QSignalBlocker quiet(box);
  box->clear();
  box->addItems(items);
}

}  // namespace

// Runs before the window is shown and again after each loaded specification, so lists are emptied
// or replaced here, not appended to. The order matters: items first, then the values that select
// among them, then the form's click handlers, which have to see the final state.
// StoreWizardControls is the way back and relies on the same item positions.
void TKVTWizardDlg::FillWizardControls(TfrmKVTWizard& f) {
  auto text = [this](int id) { return ToQString(GetLanguageString(id)); };
  TWizardPageTableType& p1 = *f.pgTableType;
  TWizardPageFileOrigin& p2 = *f.pgFileOrigin;
  TWizardPageTextSpec& p3 = *f.pgTextSpec;
  TWizardPageDataFormats& p4 = *f.pgDataFormats;
  TWizardPageHeaderFooter& p6 = *f.pgHeaderFooter;
  TWizardPageLayout& p7 = *f.pgLayout;
  TWizardPageFileName& p8 = *f.pgFileName;

  // 1. Texts.
  f.btnSpecs->setText(text(83));
  f.StepTexts[0] = GetLanguageString(69);
  // Entry 0 is set above, captions take 1 to 8 and descriptions 9 to 16. For i = 3, StepTexts[4]
  // gets string 120 and StepTexts[12] gets string 115.
  for (int i = 0; i < 8; ++i) {
    f.StepTexts[static_cast<std::size_t>(1 + i)] = GetLanguageString(kStepCaptions[i]);
    f.StepTexts[static_cast<std::size_t>(9 + i)] = GetLanguageString(kStepDescriptions[i]);
  }
  f.btnPrev->setText(text(13));
  f.btnNext->setText(text(14));
  f.CancelCaption = GetLanguageString(12);
  f.ExecuteCaption = GetLanguageString(15);
  f.StepFormat = GetLanguageString(18);
  f.ConfirmText = GetLanguageString(19);
  p1.rgTableType->setTitle(text(28));
  p2.lblFileOrigin->setText(text(50));
  p2.cbSelectedRecord->setText(text(51));
  p2.cbAddTitle->setText(text(52));
  p2.cbAddBlankRow->setText(text(97));
  p2.cbBlankIfZero->setText(text(54));
  p2.gbWorkbook->setTitle(text(msgWorkbookGroup));
  p2.lblSheetName->setText(text(msgSheetName));
  p2.cbFreezeTitles->setText(text(msgFreezeTitles));
  p2.cbAutoFilter->setText(text(msgAutoFilter));
  p3.rbText1->setText(text(66));
  p3.rbText2->setText(text(67));
  p3.rgSeparator->setTitle(text(59));
  // The order must match the cases 0 to 5 in both separator switches, here and in
  // StoreWizardControls. String 86 also labels the first qualifier entry, and both of these
  // entries stand for '\0'.
  const int separatorTexts[6] = {86, 60, 61, 62, 63, 64};
  for (int i = 0; i < 6; ++i) p3.rgSeparator->SetItemText(i, text(separatorTexts[i]));
  p3.lblRecSeparator->setText(text(84));
  p3.lblQualifier->setText(text(85));
  // Only the first entry is translated. Storing compares the box with its item texts, so the
  // comparison works in whichever language is set.
  p3.cbQualifier->setItemText(0, text(86));
  p4.gbFormat->setTitle(text(99));
  // The positions are the numbers of TKVTDateOrder: the index is set from DateOrder() and cast
  // back on storing.
  SetItems(p4.cbDateOrder, {text(101), text(102), text(103), text(104), text(105), text(106)});
  p4.lblDateOrder->setText(text(100));
  p4.lblDateDelimiter->setText(text(107));
  p4.lblTimeDelimiter->setText(text(108));
  p4.cbFourDigitYear->setText(text(109));
  p4.cbLeadingZerosInDate->setText(text(110));
  p4.lblDecimalSymbol->setText(text(111));
  p4.lblThousandSymbol->setText(text(112));
  p4.lblCurrencyString->setText(text(113));
  p4.lblLogical->setText(text(114));
  f.pgColumns->SetTexts(*this);
  p6.lblHeader->setText(text(26));
  p6.lblFooter->setText(text(27));
  p7.rbColorsFonts->setText(text(125));
  p7.rbDataOnly->setText(text(126));
  p7.rgLayout->setTitle(text(89));
  // Takes strings 90, 91 and 92, so these must stay consecutive and in layout order. The action
  // texts further down do the same with 56 to 58.
  for (int i = 0; i < 3; ++i) p7.rgLayout->SetItemText(i, text(90 + i));
  p7.lblStyle->setText(text(93));
  QStringList styles;
  for (const char* s : kStyleNames) styles << s;
  SetItems(p7.cbColorStyle, styles);
  p7.gbPreview->setTitle(text(98));
  p8.lblFileName->setText(text(68));
  p8.lblTableName->setText(text(71));
  p8.cbMerged->setText(text(116));
  p8.cbRowsPerFile->setText(text(87));
  p8.rbActionAfterExport->setTitle(text(55));
  for (int i = 0; i < 3; ++i) p8.rbActionAfterExport->SetItemText(i, text(56 + i));

  // 2. The offered types, each item carrying its type number.
  {
    // Rebuilding the group would otherwise report selections from an incomplete list. The handler
    // is called by hand once the values are in place.
    const QSignalBlocker quiet(p1.rgTableType);
    p1.rgTableType->Clear();
    for (int t = 0; t < kTableTypeCount; ++t) {
      if (!formats_.contains(static_cast<TTableTypeExport>(t))) continue;
      // The caption number is the first caption plus the type number, so the captions must follow
      // the order of the types. The tag keeps the type because positions shift when types are left
      // out: with only types 0 and 2 offered, type 2 stands at index 1.
      const int i = p1.rgTableType->AddItem(text(msgFirstTableTypeCaption + t), t);
      p1.rgTableType->Item(i)->setEnabled(TableTypeAvailable(t));
    }
    // The selection below needs at least one item. During the first fill, Execute catches this and
    // returns mrAbort.
    if (p1.rgTableType->Count() == 0) throw Exception("No table type is offered");
    // Looked up by tag, not by position. If the component's type is not offered, the first item is
    // chosen, and storing then makes that the component's type.
    const int chosen = p1.rgTableType->IndexOfTag(TableType());
    p1.rgTableType->SetItemIndex(chosen < 0 ? 0 : chosen);
  }

  // 3. Values.
  p8.rbActionAfterExport->SetItemIndex(ActionAfterExport());
  p8.edFileName->setText(FileNameToQString(FileName()));
  p2.cbBlankIfZero->setChecked(BlankIfZero());
  p7.rgLayout->SetItemIndex(Layout());
  p7.cbColorStyle->setCurrentIndex(ExportStyle()->Style());
  p8.cbAccessVersion->setCurrentIndex(DefaultMSAccessVersion());
  const TKVTDataFormats& df = *DataFormats();
  p4.cbDateOrder->setCurrentIndex(df.DateOrder());
  p4.edDateDelimiter->setText(OneChar(df.DateSeparator()));
  p4.edTimeDelimiter->setText(OneChar(df.TimeSeparator()));
  p4.cbFourDigitYear->setChecked(df.FourDigitYear());
  p4.cbLeadingZerosInDate->setChecked(df.LeadingZerosInDate());
  p4.edDecimalSymbol->setText(OneChar(df.DecimalSeparator()));
  p4.edThousandSymbol->setText(OneChar(df.ThousandSeparator()));
  p4.edCurrencyString->setText(ToQString(df.CurrencyString()));
  p4.edTrue->setText(ToQString(df.BooleanTrue()));
  p4.edFalse->setText(ToQString(df.BooleanFalse()));
  f.pgColumns->Fill(*Columns(), f.FieldDisplayFormat);  // 9: the first column shown

  // 4. The field delimiter.
  switch (Separator()) {
    // Item 5 takes the characters without an entry of their own. A '|' goes into the symbol box
    // and selects item 5, while ';' just selects item 2.
    case '\0': p3.rgSeparator->SetItemIndex(0); break;
    case '\t': p3.rgSeparator->SetItemIndex(1); break;
    case ';': p3.rgSeparator->SetItemIndex(2); break;
    case ',': p3.rgSeparator->SetItemIndex(3); break;
    case ' ': p3.rgSeparator->SetItemIndex(4); break;
    default:
      p3.edSymbol->setText(OneChar(Separator()));
      p3.rgSeparator->SetItemIndex(5);
  }
  // 5.
  (Fixed() ? p3.rbText2 : p3.rbText1)->setChecked(true);
  // 6. The record separator; another one is shown as it is.
  const std::string rs = RecordSeparator();
  // Gives -1 for a separator that has no entry, such as "||", which then goes into the edit line
  // of the box as text.
  const int rsItem = rs == "\r\n" ? 0 : rs == "\r" ? 1 : rs == "\n" ? 2 : -1;
  if (rsItem >= 0) p3.cbRecSeparator->setCurrentIndex(rsItem);
  else p3.cbRecSeparator->setEditText(ToQString(rs));
  // 7. The text qualifier.
  const char q = TextQualifier();
  // The same scheme for a single character: none, double quote and single quote have entries 0 to
  // 2, and another one is shown as typed text.
  if (q == '\0') p3.cbQualifier->setCurrentIndex(0);
  else if (q == '"') p3.cbQualifier->setCurrentIndex(1);
  else if (q == '\'') p3.cbQualifier->setCurrentIndex(2);
  else p3.cbQualifier->setEditText(OneChar(q));
  // 8.
  p2.cbAddTitle->setChecked(AddTitle());
  p2.cbAddBlankRow->setChecked(Options().contains(soBlankRowAfterCaptions));
  // setChecked does not emit clicked, so the handler is called by hand, after both boxes have
  // their values.
  f.cbAddTitleClick();
  (Options().contains(soColorsFonts) ? p7.rbColorsFonts : p7.rbDataOnly)->setChecked(true);
  p2.cbSelectedRecord->setChecked(SelectedRecord());
  // The engine is tested first because the pointer may be null. The box still shows the stored
  // setting when it is disabled.
  p2.cbSelectedRecord->setEnabled(Engine() && Engine()->IsGridEngine());
  p2.cbCharacterSet->setCurrentIndex(CharacterSet());
  // Zero means no splitting and is shown as an unchecked box with an empty field. On the way back,
  // an unchecked box, a text such as "abc" and a negative number all become 0, while "500" becomes
  // 500.
  p8.cbRowsPerFile->setChecked(RowsPerFile() > 0);
  p8.edRowsPerFile->setText(RowsPerFile() > 0 ? QString::number(RowsPerFile()) : QString());
  p8.cbMerged->setChecked(Options().contains(soMergeData));
  p2.edSheetName->setText(ToQString(workbook_.SheetName));
  p2.cbFreezeTitles->setChecked(workbook_.FreezeTitles);
  p2.cbAutoFilter->setChecked(workbook_.AutoFilter);
  // 10. The table name, else the one the source reads from.
  std::string table = TableName();
  // The fallback only fills the box here; TableName() itself changes when the controls are stored.
  if (table.empty()) table = GetDatasetTableName(GetSourceDataSet());
  // Drops names left from an earlier fill before the text is set.
  p8.cbTableNames->clear();
  p8.cbTableNames->setEditText(ToQString(table));
  // 11.
  f.rgTableTypeClick();
  // 12.
  // One line of the memo per line, without an empty one after the last.
  auto lines = [](const TStrings& l) {
    QStringList q;
    for (const std::string& line : l.Lines()) q << ToQString(line);
    return q.join('\n');
  };
  p6.memoHeader->setPlainText(lines(*Header()));
  p6.memoFooter->setPlainText(lines(*Footer()));
  f.InitialDir = initialDir_;
  f.SpecificationDir = SpecificationDir();
  // Comes at the end, when the layout, the style and the header and footer texts are all in the
  // controls.
  f.rgLayoutClick();
}

// Maps each restriction to the widgets it governs; a new control comes under a restriction by
// joining its row. Specification is not part of the table, being a plain yes or no that shows or
// hides the button.
void TKVTWizardDlg::ApplyUserAccess(TfrmKVTWizard& f) {
  const TKVTUserAccess& a = *userAccess_;
  f.btnSpecs->setVisible(a.Specification());
  // Each restriction with the controls it governs; the labels (and the
  // preview) follow their box.
  const std::pair<TKVTRestriction, std::vector<QWidget*>> governed[] = {
      {a.TableType(), {f.pgTableType->rgTableType}},
      {a.SourceFileName(),
       {f.pgFileName->edFileName, f.pgFileName->btnFileName, f.pgFileName->lblFileName}},
      {a.FieldMapping(), {f.pgColumns->clbFields}},
      {a.ActionAfter(), {f.pgFileName->rbActionAfterExport}},
      {a.TextType(), {f.pgTextSpec->rbText1, f.pgTextSpec->rbText2}},
      {a.FieldDelimiter(), {f.pgTextSpec->rgSeparator, f.pgTextSpec->edSymbol}},
      {a.TextQualifier(), {f.pgTextSpec->cbQualifier, f.pgTextSpec->lblQualifier}},
      {a.RecordSeparator(), {f.pgTextSpec->cbRecSeparator, f.pgTextSpec->lblRecSeparator}},
      {a.Header(), {f.pgHeaderFooter->memoHeader, f.pgHeaderFooter->lblHeader}},
      {a.Footer(), {f.pgHeaderFooter->memoFooter, f.pgHeaderFooter->lblFooter}},
      {a.Layout(), {f.pgLayout->rgLayout, f.pgLayout->gbPreview}},
      {a.ColorStyle(), {f.pgLayout->cbColorStyle, f.pgLayout->lblStyle}},
      {a.AccessVersion(), {f.pgFileName->cbAccessVersion}},
      {a.DataFormats(), {f.pgDataFormats->gbFormat}},
  };
  // No widget stands in two rows, so the order of the rows has no effect. The call after the loop
  // must stay last, since the type rules work on controls that are already restricted.
  for (const auto& [restriction, controls] : governed)
    for (QWidget* c : controls) f.SetRestriction(c, restriction);
  // The format rules of the chosen type on top.
  f.rgTableTypeClick();
}

// The reverse of FillWizardControls, run after the window closes without a cancel and before a
// specification is saved. Several indexes pass through max(0, ...) because a box or group with no
// selection reports -1, which would otherwise be cast to an enum value that does not exist.
void TKVTWizardDlg::StoreWizardControls(TfrmKVTWizard& f) {
  TWizardPageFileOrigin& p2 = *f.pgFileOrigin;
  TWizardPageTextSpec& p3 = *f.pgTextSpec;
  TWizardPageDataFormats& p4 = *f.pgDataFormats;
  TWizardPageLayout& p7 = *f.pgLayout;
  TWizardPageFileName& p8 = *f.pgFileName;

  // 1.
  f.pgColumns->Store(*Columns());
  // 2. The field delimiter; "Other symbol:" or none chosen: the symbol, a
  // blank when the box is empty.
  switch (p3.rgSeparator->ItemIndex()) {
    // Same numbering as in the fill. An empty symbol box stores a blank, so the next fill shows
    // item 4 instead of item 5.
    case 0: SetSeparator('\0'); break;
    case 1: SetSeparator('\t'); break;
    case 2: SetSeparator(';'); break;
    case 3: SetSeparator(','); break;
    case 4: SetSeparator(' '); break;
    default: SetSeparator(FirstChar(p3.edSymbol, ' '));
  }
  // 3.
  const QString rs = p3.cbRecSeparator->currentText();
  // Compares texts, not the current index: in an editable box the index can stay on an old item
  // while the user types something else.
  if (rs == p3.cbRecSeparator->itemText(0)) SetRecordSeparator("\r\n");
  else if (rs == p3.cbRecSeparator->itemText(1)) SetRecordSeparator("\r");
  else if (rs == p3.cbRecSeparator->itemText(2)) SetRecordSeparator("\n");
  else SetRecordSeparator(FromQString(rs));
  // 4.
  const QString q = p3.cbQualifier->currentText();
  // The empty test also protects the last branch, which reads the first character. Of a longer
  // text only that one is kept: "##" gives '#'.
  if (q.isEmpty() || q == p3.cbQualifier->itemText(0)) SetTextQualifier('\0');
  else if (q == p3.cbQualifier->itemText(1)) SetTextQualifier('"');
  else if (q == p3.cbQualifier->itemText(2)) SetTextQualifier('\'');
  else SetTextQualifier(FromQString(q)[0]);
  // 5, 6.
  SetFixed(p3.rbText2->isChecked());
  const int t = f.SelectedTableType();
  // A negative number means that no type is selected; the component then keeps the one it has.
  if (t >= 0) SetTableType(static_cast<TTableTypeExport>(t));
  // 7. Data formats; the locale's separators and currency for empty boxes.
  TKVTDataFormats& df = *DataFormats();
  const TFormatSettings locale = LocaleFormatSettings();
  df.SetDateOrder(static_cast<TKVTDateOrder>(std::max(0, p4.cbDateOrder->currentIndex())));
  // An empty date or time box stores '\0', which the next fill shows as empty again. The decimal
  // and thousand boxes below come back with the locale's characters instead.
  df.SetDateSeparator(FirstChar(p4.edDateDelimiter, '\0'));
  df.SetTimeSeparator(FirstChar(p4.edTimeDelimiter, '\0'));
  df.SetFourDigitYear(p4.cbFourDigitYear->isChecked());
  df.SetLeadingZerosInDate(p4.cbLeadingZerosInDate->isChecked());
  df.SetDecimalSeparator(FirstChar(p4.edDecimalSymbol, locale.DecimalSeparator));
  df.SetThousandSeparator(FirstChar(p4.edThousandSymbol, locale.ThousandSeparator));
  const std::string currency = FromQString(p4.edCurrencyString->text());
  df.SetCurrencyString(currency.empty() ? locale.CurrencyString : currency);
  df.SetBooleanTrue(FromQString(p4.edTrue->text()));
  df.SetBooleanFalse(FromQString(p4.edFalse->text()));
  // 8.
  SetBlankIfZero(p2.cbBlankIfZero->isChecked());
  SetAddTitle(p2.cbAddTitle->isChecked());
  // Works on a copy of the set, so options without a control in this window keep their state.
  TKVOptions o = Options();
  auto setOption = [&o](TKVOption option, bool on) {
    if (on) o.insert(option);
    else o.erase(option);
  };
  setOption(soBlankRowAfterCaptions, p2.cbAddBlankRow->isChecked());
  setOption(soColorsFonts, p7.rbColorsFonts->isChecked());
  // 9.
  SetSelectedRecord(p2.cbSelectedRecord->isChecked());
  SetCharacterSet(static_cast<TCharacterSet>(std::max(0, p2.cbCharacterSet->currentIndex())));
  // 10.
  SetActionAfterExport(
      static_cast<TActionAfterExport>(std::max(0, p8.rbActionAfterExport->ItemIndex())));
  // The file name has its own pair of conversions, this one and FileNameToQString in the fill; the
  // two must be changed together.
  SetFileName(FileNameFromQString(p8.edFileName->text()));
  SetTableName(FromQString(p8.cbTableNames->currentText()));
  // 11. Not a number: no splitting.
  SetRowsPerFile(p8.cbRowsPerFile->isChecked()
                     ? std::max(0, StrToIntDef(FromQString(p8.edRowsPerFile->text()), 0))
                     : 0);
  // 12. A disabled box leaves the option as it was.
  if (p8.cbMerged->isEnabled()) setOption(soMergeData, p8.cbMerged->isChecked());
  // The copy takes effect only here, so each setOption call has to come before this line.
  SetOptions(o);
  // 13.
  SetLayout(static_cast<TKVTLayout>(std::max(0, p7.rgLayout->ItemIndex())));
  ExportStyle()->SetStyle(static_cast<TKVTStyle>(std::max(0, p7.cbColorStyle->currentIndex())));
  // 14.
  SetDefaultMSAccessVersion(
      static_cast<TMSAccessVersion>(std::max(0, p8.cbAccessVersion->currentIndex())));
  // 15.
  Header()->SetText(FromQString(f.pgHeaderFooter->memoHeader->toPlainText()));
  // toPlainText separates lines with '\n', the same character the fill uses to join them.
  Footer()->SetText(FromQString(f.pgHeaderFooter->memoFooter->toPlainText()));
  // The workbook settings; an empty name box keeps the default name.
  const std::string sheet = FromQString(p2.edSheetName->text());
  // Takes the default from a freshly constructed settings object, so the name is not repeated
  // here.
  workbook_.SheetName = sheet.empty() ? TKVTWorkbookSettings{}.SheetName : sheet;
  workbook_.FreezeTitles = p2.cbFreezeTitles->isChecked();
  workbook_.AutoFilter = p2.cbAutoFilter->isChecked();
}

}  // namespace kvt
