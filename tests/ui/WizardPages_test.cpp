// The columns page, the layout preview and the specification list on their
// own.
#include <gtest/gtest.h>

#include <QAction>
#include <QFontDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "WizardTest.h"
#include "korvanta/ui/LayoutPreview.h"
#include "korvanta/ui/RadioGroup.h"
#include "korvanta/ui/WindowImage.h"
#include "korvanta/ui/frmKVTSpecs.h"

using namespace kvt;
using kvt::test::WizardFixture;

namespace {

struct ColumnsPage : WizardFixture {
  TWizardPageColumns* page = nullptr;
  void SetUp() override {
    WizardFixture::SetUp();
    FillColumns();
    wiz.Columns()->Items(1)->Title()->SetCaption("Customer");
    wiz.Columns()->Items(2)->SetVisible(false);
    wiz.Columns()->Items(3)->SetVisible(false);
    wiz.Columns()->Items(4)->SetVisible(false);
    wiz.Columns()->Items(0)->SetColor(0x123456);  // not one of the listed colours
    OpenWindow(teXLS);
    QTest::keyClick(form.get(), Qt::Key_5, Qt::AltModifier);
    page = form->pgColumns;
  }
  std::vector<QString> Texts() const {
    std::vector<QString> t;
    for (int i = 0; i < page->clbFields->count(); ++i) t.push_back(page->clbFields->item(i)->text());
    return t;
  }
  int Checked() const {
    int n = 0;
    for (int i = 0; i < page->clbFields->count(); ++i)
      n += page->clbFields->item(i)->checkState() == Qt::Checked;
    return n;
  }
};

}  // namespace

TEST_F(ColumnsPage, ListsColumnsAndEditsTheSelectedOne) {
  ASSERT_EQ(form->Step(), 5);
  // dfFull: the name alone while the caption equals it, else both.
  EXPECT_EQ(Texts(), (std::vector<QString>{"ID", "NAME  :  Customer", "CITY", "AMOUNT", "NOTE"}));
  EXPECT_EQ(page->edTitleFont->text(), "MS Sans Serif, 8");
  // Tabbing through the data colour list stores what it shows: black for a
  // colour the list does not hold.
  EXPECT_EQ(page->KVColorsCBData->currentIndex(), 0);
  page->KVColorsCBData->setFocus();
  QTest::keyClick(page->KVColorsCBData, Qt::Key_Tab);
  // A width typed as letters is 0.
  page->edWidth->setFocus();
  page->edWidth->selectAll();
  QTest::keyClicks(page->edWidth, "wide");
  QTest::keyClick(page->edWidth, Qt::Key_Tab);
  EXPECT_EQ(page->ItemAt(0)->Width, 0);
  EXPECT_EQ(page->ItemAt(0)->Color, clBlack);

  // Inverting two checked and three unchecked leaves three checked.
  EXPECT_EQ(Checked(), 2);
  page->miInvertSelection->trigger();
  EXPECT_EQ(Checked(), 3);
  page->miUnselectAll->trigger();
  EXPECT_EQ(Checked(), 0);
  page->miSelectAll->trigger();
  EXPECT_EQ(Checked(), 5);

  // A drop below the last entry moves nothing.
  page->clbFields->setCurrentRow(1);
  const QRect last = page->clbFields->visualItemRect(page->clbFields->item(4));
  EXPECT_FALSE(page->clbFields->DropSelectedAt(last.bottomLeft() + QPoint(5, 40)));
  EXPECT_EQ(Texts()[1], "NAME  :  Customer");

  page->clbFields->item(3)->setCheckState(Qt::Unchecked);
  wiz.StoreWizardControls(*form);
  ASSERT_EQ(wiz.Columns()->Count(), 5);
  EXPECT_EQ(wiz.Columns()->Items(0)->Color(), clBlack);
  EXPECT_EQ(wiz.Columns()->Items(1)->Title()->Caption(), "Customer");
  EXPECT_FALSE(wiz.Columns()->Items(3)->Visible());
  EXPECT_TRUE(wiz.Columns()->Items(4)->Visible());
}

TEST_F(ColumnsPage, EditorsFollowTheFormatAndFontsComeFromTheDialog) {
  EXPECT_TRUE(page->edTitleCaption->isEnabled());
  // A user picks a font in the dialog.
  kvt::test::ModalWatcher watcher([](QWidget* w) {
    if (auto* dialog = qobject_cast<QFontDialog*>(w)) {
      QFont f("DejaVu Serif");
      f.setPointSize(14);
      f.setBold(true);
      dialog->setCurrentFont(f);
      QTimer::singleShot(0, dialog, [dialog] { dialog->accept(); });
    }
    return true;
  });
  QTest::mouseClick(page->btnDataFont, Qt::LeftButton);
  EXPECT_EQ(page->edDataFont->text(), "DejaVu Serif, 14");
  EXPECT_EQ(page->ItemAt(0)->Font.Name(), "DejaVu Serif");
  EXPECT_TRUE(page->ItemAt(0)->Font.Style().contains(fsBold));
  // A text file has no titles or colours to edit.
  QTest::mouseClick(form->btnFirst, Qt::LeftButton);
  auto* types = form->pgTableType->rgTableType;
  types->Item(types->IndexOfTag(teText))->click();
  QTest::keyClick(form.get(), Qt::Key_5, Qt::AltModifier);
  EXPECT_FALSE(page->edTitleCaption->isEnabled());
  EXPECT_FALSE(page->KVColorsCBData->isEnabled());
  EXPECT_TRUE(page->clbFields->isEnabled());
}

TEST(LayoutPreview, MarksTheTitlesOfEachLayout) {
  TLayoutPreview preview;
  auto pixel = [&](int x, int y) { return RenderWindow(&preview).pixelColor(x, y); };
  const QColor black(Qt::black), gray(0x80, 0x80, 0x80);
  preview.SetLayout(elColumnar);
  EXPECT_EQ(pixel(34, 21), black);  // first row: titles
  EXPECT_EQ(pixel(14, 27), gray);
  preview.SetLayout(elReversedColumnar);
  EXPECT_EQ(pixel(34, 21), gray);
  EXPECT_EQ(pixel(14, 27), black);  // first column: titles
  preview.SetLayout(elTabularForm);
  // Five framed records of three fields: a frame line at the top of each.
  const QImage image = RenderWindow(&preview);
  int frames = 0;
  for (int y = 0; y < image.height(); ++y)
    if (image.pixelColor(60, y) == black && image.pixelColor(100, y) == black) ++frames;
  EXPECT_EQ(frames, 10);  // top and bottom line of five records
}

TEST(SpecificationList, ScansTheFolderAsAPrefixUnlessTheEventLists) {
  kvt::test::TempDir dir;
  WriteFileBytes(dir.File("named.kvt"), "[Common]\r\nSpecification=Named one\r\n");
  WriteFileBytes(dir.File("plain.KVT"), "[Common]\r\nOther=1\r\n");
  WriteFileBytes(dir.File("specs-extra.kvt"), "[Common]\r\nSpecification=Beside\r\n");
  TKVTWizardDlg wiz(nullptr);
  TfrmKVTWizard form;
  std::vector<std::vector<QString>> seen;
  std::vector<bool> loadEnabled;
  kvt::test::ModalWatcher watcher([&](QWidget* w) {
    if (auto* list = qobject_cast<TfrmKVTSpecs*>(w)) {
      std::vector<QString> names;
      for (int i = 0; i < list->lbSpecs->count(); ++i) names.push_back(list->lbSpecs->item(i)->text());
      std::sort(names.begin(), names.end());
      seen.push_back(names);
      loadEnabled.push_back(list->btnLoad->isEnabled() && list->btnDelete->isEnabled());
      QTimer::singleShot(0, list, [list] { list->btnClose->click(); });
    }
    return true;
  });
  // With a trailing delimiter: every file of the folder; one without a name
  // is listed under its full file name.
  wiz.SetSpecificationDir(dir.Path() + "/");
  wiz.ShowSpecifications(form);
  // Without it, the folder's last name is the start of the file names.
  wiz.SetSpecificationDir(dir.Path() + "/specs");
  wiz.ShowSpecifications(form);
  // The event lists instead of the folder, even when it lists nothing.
  form.OnGetSpecifications = [](TfrmKVTWizard*, TKVTSpecificationList&) {};
  wiz.SetSpecificationDir(dir.Path() + "/");
  wiz.ShowSpecifications(form);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], (std::vector<QString>{QString::fromStdString(dir.File("plain.KVT")), "Beside",
                                           "Named one"}));
  EXPECT_EQ(seen[1], std::vector<QString>{"Beside"});
  EXPECT_TRUE(seen[2].empty());
  EXPECT_EQ(loadEnabled, (std::vector<bool>{true, true, false}));
}

TEST(SpecificationList, DeleteAsksAndRemovesTheEntry) {
  kvt::test::TempDir dir;
  const std::string file = dir.File("old.kvt");
  WriteFileBytes(file, "[Common]\r\nSpecification=Old\r\n");
  TfrmKVTSpecs list;
  list.SetEntries({{"Old", file}, {"Gone already", dir.File("missing.kvt")}});
  std::vector<std::string> asked;
  kvt::test::ModalWatcher watcher([&](QWidget* w) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      asked.push_back(box->text().toStdString());
      QTimer::singleShot(0, box, [box] { box->button(QMessageBox::Yes)->click(); });
    }
    return true;
  });
  list.btnDeleteClick();
  EXPECT_EQ(asked, std::vector<std::string>{"Delete import specification " + file + "?"});
  EXPECT_FALSE(FileExists(file));
  ASSERT_EQ(list.lbSpecs->count(), 1);
  // A file that cannot be deleted still leaves the list.
  list.btnDeleteClick();
  EXPECT_EQ(list.lbSpecs->count(), 0);
  EXPECT_FALSE(list.btnLoad->isEnabled());
  EXPECT_TRUE(list.LoadFileName().empty());
}
