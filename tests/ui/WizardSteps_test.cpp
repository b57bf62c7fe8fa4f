// The wizard window's step machine, format rules and restrictions, driven
// with the buttons and keys a user would press.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>

#include "WizardTest.h"
#include "korvanta/ui/RadioGroup.h"

using namespace kvt;
using kvt::test::WizardFixture;

namespace {

// Each test sets options on the wiz component, opens the window for one export type through
// OpenWindow, then clicks buttons or sends keys and reads the widgets back. OpenWindow copies the
// component's settings and restrictions into the controls, so those settings have to be made
// before it; StoreWizardControls carries the controls' values the other way. The window is shown
// without its modal loop, so a test goes on line by line after each click. Visibility is read with
// isHidden, which tells a control's own state even while its page is not the one on top.
struct StepCase {
  const char* name;
  TTableTypeExport type;
  std::vector<int> forward;  // the pages Next shows from page 1, in order
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StepCase; without it a failing case is printed as raw bytes.
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

// Joins the wizard fixture, which is already a Test, with the parameter interface, so that a
// TEST_P body can use both form and GetParam().
struct StepPaths : WizardFixture, ::testing::WithParamInterface<StepCase> {};

}  // namespace

TEST_P(StepPaths, NextAndBackVisitThePagesTheTypeUses) {
  OpenWindow(GetParam().type);
  // The list starts with the step the window opens on, so the comparison also proves that it opens
  // on page 1.
  std::vector<int> forward{form->Step()};
  // The window itself ends the walk: Next is disabled on the last page, whichever pages the type
  // leaves out.
  while (form->btnNext->isEnabled()) {
    QTest::mouseClick(form->btnNext, Qt::LeftButton);
    forward.push_back(form->Step());
  }
  EXPECT_EQ(forward, GetParam().forward);
  std::vector<int> back{form->Step()};
  while (form->btnPrev->isEnabled()) {
    QTest::mouseClick(form->btnPrev, Qt::LeftButton);
    back.push_back(form->Step());
  }
  // Back has to retrace the same pages: 1, 2, 4, 5, 8 for DBase gives 8, 5, 4, 2, 1.
  std::vector<int> expectedBack(GetParam().forward.rbegin(), GetParam().forward.rend());
  EXPECT_EQ(back, expectedBack);
}

// The paths differ in pages 3, 6 and 7: Text and Clipboard alone show 3, XML drops 7, DBase and
// Access drop both 6 and 7. The last argument turns the case name into the test's suffix, so names
// must be unique and hold no blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Ui, StepPaths,
    ::testing::Values(StepCase{"DBase", teDBase, {1, 2, 4, 5, 8}},
                      StepCase{"Text", teText, {1, 2, 3, 4, 5, 6, 7, 8}},
                      StepCase{"Clipboard", teClipboard, {1, 2, 3, 4, 5, 6, 7, 8}},
                      StepCase{"XLS", teXLS, {1, 2, 4, 5, 6, 7, 8}},
                      StepCase{"XLSX", teXLSX, {1, 2, 4, 5, 6, 7, 8}},
                      StepCase{"XML", teXML, {1, 2, 4, 5, 6, 8}},
                      StepCase{"Access", teAccess, {1, 2, 4, 5, 8}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WizardFixture, ButtonsAndCounterFollowTheStep) {
  OpenWindow(teText);
  EXPECT_FALSE(form->btnPrev->isEnabled());
  EXPECT_FALSE(form->btnFirst->isEnabled());
  EXPECT_TRUE(form->btnNext->isDefault());
  EXPECT_EQ(form->lblStep->text(), "Step 1 of 8  ");
  // One button serves both purposes: it cancels until the last page, where it turns into Execute
  // and takes over the default from Next.
  EXPECT_EQ(form->btnCancel->text(), "&Cancel");
  QTest::mouseClick(form->btnLast, Qt::LeftButton);
  EXPECT_EQ(form->Step(), 8);
  EXPECT_EQ(form->lblStep->text(), "Step 8 of 8  ");
  EXPECT_EQ(form->btnCancel->text(), "&Execute");
  EXPECT_FALSE(form->btnNext->isEnabled());
  EXPECT_FALSE(form->btnLast->isEnabled());
  EXPECT_TRUE(form->btnCancel->isDefault());
  EXPECT_EQ(form->lblStepInfo->text(),
            "That's all of the information the wizard needs to export your data.");
  QTest::mouseClick(form->btnFirst, Qt::LeftButton);
  EXPECT_EQ(form->Step(), 1);
  // Alt + digit, from wherever the focus is; a page the type passes over is
  // not reached, the nearest one beyond it is.
  QTest::keyClick(form->pgTableType->rgTableType->Item(0), Qt::Key_6, Qt::AltModifier);
  EXPECT_EQ(form->Step(), 6);
  EXPECT_EQ(form->nbWizard->currentWidget(), form->pgHeaderFooter);
  // The memo takes typed keys as text, so this shows that Alt + digit still reaches the window
  // from there.
  QTest::keyClick(form->pgHeaderFooter->memoHeader, Qt::Key_2, Qt::AltModifier);
  EXPECT_EQ(form->Step(), 2);
  form->pgTableType->rgTableType->SetItemIndex(
      form->pgTableType->rgTableType->IndexOfTag(teDBase));
  // DBase has no page 3, so going forward from page 2 the move ends on 4.
  QTest::keyClick(form.get(), Qt::Key_3, Qt::AltModifier);
  EXPECT_EQ(form->Step(), 4);
}

TEST_F(WizardFixture, AVetoStopsEveryMove) {
  // Page 3 of the text path has pages on both sides, so all four buttons are enabled and can ask;
  // on page 1, Prev and First are disabled.
  OpenWindow(teText);
  QTest::mouseClick(form->btnNext, Qt::LeftButton);
  QTest::mouseClick(form->btnNext, Qt::LeftButton);
  ASSERT_EQ(form->Step(), 3);
  int asked = 0;
  // Set after page 3 is reached, so the two clicks that lead there are neither counted nor
  // refused.
  form->OnStepChange = [&](TfrmKVTWizard* sender, bool& allow) {
    EXPECT_EQ(sender, form.get());
    ++asked;
    allow = false;
  };
  QTest::mouseClick(form->btnNext, Qt::LeftButton);
  QTest::mouseClick(form->btnPrev, Qt::LeftButton);
  QTest::mouseClick(form->btnFirst, Qt::LeftButton);
  QTest::mouseClick(form->btnLast, Qt::LeftButton);
  QTest::keyClick(form.get(), Qt::Key_7, Qt::AltModifier);
  QTest::keyClick(form.get(), Qt::Key_1, Qt::AltModifier);
  EXPECT_EQ(form->Step(), 3);
  // Four buttons and two keys, each asking once.
  EXPECT_EQ(asked, 6);
}

TEST_F(WizardFixture, ARestrictedPageIsPassedOverBothWays) {
  // Both restrictions are read-only but act differently: the data formats page drops out of the
  // path, while the text page is still visited with its buttons disabled.
  wiz.UserAccess()->SetDataFormats(erReadOnly);
  wiz.UserAccess()->SetTextType(erReadOnly);
  OpenWindow(teText);
  // Read-only: shown, not editable.
  EXPECT_FALSE(form->pgDataFormats->gbFormat->isHidden());
  EXPECT_FALSE(form->pgDataFormats->gbFormat->isEnabled());
  std::vector<int> steps{1};
  while (form->btnNext->isEnabled()) {
    QTest::mouseClick(form->btnNext, Qt::LeftButton);
    steps.push_back(form->Step());
    // The text-type buttons stay shown and disabled, whatever the type.
    EXPECT_FALSE(form->pgTextSpec->rbText1->isHidden());
    EXPECT_FALSE(form->pgTextSpec->rbText2->isEnabled());
  }
  EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 5, 6, 7, 8}));
  // From page 8 the move goes backwards, so the restricted page 4 gives way to 3, not to 5.
  QTest::keyClick(form.get(), Qt::Key_4, Qt::AltModifier);
  EXPECT_EQ(form->Step(), 3);
}

TEST_F(WizardFixture, TheTypeDecidesFileNameExtensionAndPage8) {
  wiz.SetFileName("/tmp/out/orders.TXT");
  OpenWindow(teText);
  TRadioGroup* types = form->pgTableType->rgTableType;
  QLineEdit* file = form->pgFileName->edFileName;
  EXPECT_EQ(form->FileFilter, "Text file (*.txt)|*.TXT|All files (*.*)|*.*");
  // click() works on a button whose page is not on top, which the Access choice below relies on
  // while page 8 is showing.
  types->Item(types->IndexOfTag(teClipboard))->click();
  // The clipboard has no extension, so the old one is removed; choosing HTML afterwards adds its
  // own to the bare name.
  EXPECT_EQ(file->text(), "/tmp/out/orders");
  QTest::mouseClick(form->btnLast, Qt::LeftButton);
  EXPECT_FALSE(file->isEnabled());
  EXPECT_FALSE(form->pgFileName->btnFileName->isEnabled());
  EXPECT_TRUE(form->pgFileName->cbRowsPerFile->isHidden());
  EXPECT_TRUE(form->pgFileName->edRowsPerFile->isHidden());
  EXPECT_TRUE(form->pgFileName->cbMerged->isEnabled());
  QTest::mouseClick(form->btnFirst, Qt::LeftButton);
  types->Item(types->IndexOfTag(teHTML))->click();
  EXPECT_EQ(file->text(), "/tmp/out/orders.HTM");
  QTest::mouseClick(form->btnLast, Qt::LeftButton);
  EXPECT_TRUE(file->isEnabled());
  EXPECT_FALSE(form->pgFileName->cbRowsPerFile->isHidden());
  // No such file: nothing to merge into.
  EXPECT_FALSE(form->pgFileName->cbMerged->isEnabled());
  // The Access version box stays hidden while its restriction hides it.
  types->Item(types->IndexOfTag(teAccess))->click();
  EXPECT_TRUE(form->pgFileName->cbAccessVersion->isHidden());
  EXPECT_FALSE(form->pgFileName->cbTableNames->isHidden());
}

TEST_F(WizardFixture, TypeNotOfferedSelectsTheFirstOffered) {
  wiz.SetFormats({teXLS, teHTML, tePDF});
  OpenWindow(teWord);
  TRadioGroup* types = form->pgTableType->rgTableType;
  ASSERT_EQ(types->Count(), 3);
  // HTML heads the list although XLS is written first in the call, so the order of the buttons
  // does not follow the call.
  EXPECT_EQ(types->Item(0)->text(), "HTML file (*.htm)");
  EXPECT_EQ(form->SelectedTableType(), teHTML);
}

TEST_F(WizardFixture, ColourStyleFollowsTheDataChoiceAndTheType) {
  // Adds one bit to the current mask, so the other options keep their values.
  wiz.SetOptions(TKVOptions::FromMask(wiz.OptionsMask() | (1u << soColorsFonts)));
  OpenWindow(teText);
  QTest::keyClick(form.get(), Qt::Key_7, Qt::AltModifier);
  ASSERT_EQ(form->Step(), 7);
  EXPECT_TRUE(form->pgLayout->cbColorStyle->isHidden());  // no colours in text
  QTest::mouseClick(form->btnFirst, Qt::LeftButton);
  TRadioGroup* types = form->pgTableType->rgTableType;
  types->Item(types->IndexOfTag(teHTML))->click();
  QTest::keyClick(form.get(), Qt::Key_7, Qt::AltModifier);
  EXPECT_FALSE(form->pgLayout->cbColorStyle->isHidden());
  EXPECT_TRUE(form->pgLayout->cbColorStyle->isEnabled());
  form->pgLayout->rbDataOnly->click();
  // The type hides the box, whereas the data-only choice leaves it shown and disables it.
  EXPECT_FALSE(form->pgLayout->cbColorStyle->isEnabled());
}

TEST_F(WizardFixture, DelimiterChoicesAndWhatIsStored) {
  wiz.SetSeparator('|');
  OpenWindow(teText);
  TWizardPageTextSpec& p = *form->pgTextSpec;
  // The bar is none of the listed separators, so the last choice, index 5, is selected and the
  // symbol goes into the edit box, which is enabled for that choice alone.
  EXPECT_EQ(p.rgSeparator->ItemIndex(), 5);
  EXPECT_EQ(p.edSymbol->text(), "|");
  EXPECT_TRUE(p.edSymbol->isEnabled());
  p.rgSeparator->Item(2)->click();  // Semicolon
  EXPECT_FALSE(p.edSymbol->isEnabled());
  p.rbText2->click();  // fixed width chooses Space
  EXPECT_EQ(p.rgSeparator->ItemIndex(), 4);
  // Space is merely preselected for fixed width; another choice can follow, and Fixed() stays
  // true.
  p.rgSeparator->Item(5)->click();
  p.edSymbol->clear();
  wiz.StoreWizardControls(*form);
  EXPECT_EQ(wiz.Separator(), ' ');  // no symbol: a blank
  EXPECT_TRUE(wiz.Fixed());
}

TEST_F(WizardFixture, StoreTakesEveryPage) {
  OpenWindow(teText);
  form->pgTextSpec->cbQualifier->setCurrentIndex(1);
  form->pgTextSpec->cbRecSeparator->setEditText("||");
  // An emptied decimal symbol is stored as the locale's own, not as a blank.
  form->pgDataFormats->edDecimalSymbol->clear();
  form->pgDataFormats->edDateDelimiter->setText("-");
  // The enum value serves as the list index here and for the colour style, so the lists must keep
  // the order of their enums.
  form->pgDataFormats->cbDateOrder->setCurrentIndex(doYMD);
  form->pgHeaderFooter->memoHeader->setPlainText("Orders\nMonthly");
  form->pgLayout->rgLayout->SetItemIndex(elTabularForm);
  form->pgLayout->cbColorStyle->setCurrentIndex(esMaple);
  form->pgFileName->cbRowsPerFile->setChecked(true);
  form->pgFileName->edRowsPerFile->setText("many");
  form->pgFileName->rbActionAfterExport->SetItemIndex(aeOpenView);
  // The window is still on page 1: storing reads the controls of all pages, visited or not.
  wiz.StoreWizardControls(*form);
  EXPECT_EQ(wiz.TextQualifier(), '"');
  EXPECT_EQ(wiz.RecordSeparator(), "||");
  EXPECT_EQ(wiz.DataFormats()->DecimalSeparator(), LocaleFormatSettings().DecimalSeparator);
  EXPECT_EQ(wiz.DataFormats()->DateSeparator(), '-');
  EXPECT_EQ(wiz.DataFormats()->DateOrder(), doYMD);
  ASSERT_EQ(wiz.Header()->Count(), 2);
  EXPECT_EQ((*wiz.Header())[1], "Monthly");
  EXPECT_EQ(wiz.Layout(), elTabularForm);
  EXPECT_EQ(wiz.ExportStyle()->Style(), esMaple);
  EXPECT_EQ(wiz.RowsPerFile(), 0);  // not a number: no splitting
  EXPECT_EQ(wiz.ActionAfterExport(), aeOpenView);
  // Filling again leaves each list as it was, not doubled.
  wiz.FillWizardControls(*form);
  EXPECT_EQ(form->pgDataFormats->cbDateOrder->count(), 6);
  EXPECT_EQ(form->pgLayout->cbColorStyle->count(), 12);
  EXPECT_EQ(form->pgTableType->rgTableType->Count(), kTableTypeCount);
}

TEST_F(WizardFixture, BannerLookAndNoPicture) {
  OpenWindow(teText);
  const int wide = form->width();
  const int pictureLeft = form->bvlLogo->mapTo(form.get(), QPoint(0, 0)).x();
  form->HidePicture();
  // Hiding the picture is followed by a resize and a round of events, so that the layout has
  // settled before widths and positions are measured.
  form->adjustSize();
  QApplication::processEvents();
  EXPECT_LE(form->width(), wide - TfrmKVTWizard::PictureWidth);
  // The pages move left to where the picture began.
  EXPECT_EQ(form->nbWizard->mapTo(form.get(), QPoint(0, 0)).x(), pictureLeft);
  form->SetWizardStyle(wsWindows2000);
  QTest::mouseClick(form->btnNext, Qt::LeftButton);
  // In this style the description panel, with the page's caption and a line of text, takes the
  // place of the step counter.
  EXPECT_TRUE(form->lblStep->isHidden());
  EXPECT_FALSE(form->pnlDescription->isHidden());
  EXPECT_EQ(form->lblCaption->text(), "Data Origin");
  EXPECT_EQ(form->lblDescription->text(), "Specify custom options for data exporting");
}
