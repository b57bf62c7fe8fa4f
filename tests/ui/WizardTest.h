// The export wizard in tests: a component over a small dataset, and its
// window filled and shown as Execute would, for the tests that drive the
// window alone.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "UiTest.h"
#include "WriterFixture.h"
#include "korvanta/CodePages.h"
#include "korvanta/KVTEngDB.h"
#include "korvanta/ui/KVTWiz.h"
#include "korvanta/ui/WizardColumnsPage.h"
#include "korvanta/ui/WizardPages.h"
#include "korvanta/ui/frmKVTWizard.h"

namespace kvt::test {

struct WizardFixture : ::testing::Test {
  TempDir dir;
  TMemDataSet ds;
  TKVTWizardDlg wiz{nullptr};
  std::unique_ptr<TfrmKVTWizard> form;
  std::vector<std::string> boxes;  // texts of the message boxes answered

  void SetUp() override {
    SetAnsiCodePage(65001);
    ds.AddFieldDef("ID", ftInteger);
    ds.AddFieldDef("NAME", ftString, 20);
    ds.AddFieldDef("CITY", ftString, 20);
    ds.AddFieldDef("AMOUNT", ftFloat);
    ds.AddFieldDef("NOTE", ftString, 20);
    const char* cities[] = {"Oslo", "Lima", "Rome"};
    for (int i = 1; i <= 3; ++i)
      ds.AppendRecord({Variant(i), Variant("Name " + std::to_string(i)), Variant(cities[i - 1]),
                       Variant(i * 1.5), Variant("n" + std::to_string(i))});
    ds.Open();
    wiz.SetColumnSource(csDataSet);
    wiz.SetDataSet(&ds);
    wiz.SetFileName(dir.File("out.txt"));
  }

  // The component's columns as a run fills them from the dataset.
  void FillColumns() {
    TKVTDatasetDataEngine engine(nullptr);
    engine.SetDataset(&ds);
    engine.FillColumns(*wiz.Columns(), false);
  }

  // The window as Execute prepares it, shown without its modal loop.
  void OpenWindow(TTableTypeExport type) {
    wiz.SetTableType(type);
    if (wiz.Columns()->Count() == 0) FillColumns();
    form = std::make_unique<TfrmKVTWizard>();
    form->FieldDisplayFormat = wiz.FieldDisplayFormat();
    form->ConfirmCancel = wiz.ConfirmCancelExit();
    wiz.FillWizardControls(*form);
    wiz.ApplyUserAccess(*form);
    form->show();
    form->activateWindow();
    (void)QTest::qWaitForWindowExposed(form.get());
  }

  // Runs Execute while Act drives the wizard window (posted, so that the
  // boxes it opens are answered); message boxes get Answer (the default
  // button when Answer is NoButton) and their texts are kept.
  int RunWizard(std::function<void(TfrmKVTWizard*)> act,
                std::function<QMessageBox::StandardButton()> answer = nullptr) {
    ModalWatcher watcher([this, act, answer](QWidget* w) {
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        boxes.push_back(box->text().toStdString());
        const QMessageBox::StandardButton b = answer ? answer() : QMessageBox::NoButton;
        QTimer::singleShot(0, box, [box, b] {
          QAbstractButton* button = b == QMessageBox::NoButton ? box->defaultButton() : box->button(b);
          if (button) button->click();
        });
      } else if (auto* wizard = qobject_cast<TfrmKVTWizard*>(w)) {
        QTimer::singleShot(0, wizard, [wizard, act] { act(wizard); });
      } else if (onOtherWindow) {
        QTimer::singleShot(0, w, [this, w] { onOtherWindow(w); });
      }
      return true;
    });
    return wiz.Execute();
  }
  // Drives the other dialogs that open while the wizard runs.
  std::function<void(QWidget*)> onOtherWindow;

  // Moves the wizard to page Step with Alt + digit, as a user would.
  static void GoTo(TfrmKVTWizard* w, int step) { QTest::keyClick(w, static_cast<Qt::Key>(Qt::Key_0 + step), Qt::AltModifier); }
};

}  // namespace kvt::test
