// The monitor's setup dialog, driven from a timer as a user would drive it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "ListGrid.h"
#include "UiTest.h"
#include "WriterFixture.h"
#include "korvanta/CodePages.h"
#include "korvanta/ExCnst.h"
#include "korvanta/KVTUtils.h"
#include "korvanta/Streams.h"
#include "korvanta/ui/frmExportDlg.h"

using namespace kvt;
using kvt::test::ListGrid;
using kvt::test::ModalWatcher;
using kvt::test::TempDir;

namespace {

// Clicks Button once the current handler has returned, so that a dialog the
// click opens runs its own loop, not one nested in the test's timer.
void ClickLater(QAbstractButton* button) {
  // The click is posted to the button itself, so Qt drops it if the button is destroyed before the
  // event loop gets to it.
  QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
}

// The values the dialog edits, filled as the monitor fills them.
struct Values {
  // These are both input and output: the tests set them before Show and read the user's choices
  // from them afterwards.
  std::string fileName, tableName;
  TTableTypeExport tableType = teText;
  TCharacterSet characterSet = csANSI_WINDOWS;
  char separator = '\t';
  bool addTitle = false, fixed = false, blankIfZero = false;
  int selectionMode = 0;

  // Returns only when the dialog has closed, true after OK and false after Cancel. The
  // ModalWatcher that works the dialog must therefore exist before the call, or nothing would ever
  // close it.
  bool Show(TKorvantaMonitor& m) {
    return ShowExportDialog(m, fileName, tableName, tableType, characterSet, separator, addTitle,
                            fixed, blankIfZero, selectionMode);
  }
};

struct ExportDlg : ::testing::Test {
  TempDir dir;
  TKorvantaMonitor monitor{nullptr};
  // 65001 is the code page number of UTF-8, the encoding that toStdString and fromStdString use
  // for the texts compared below.
  void SetUp() override { SetAnsiCodePage(65001); }
};

// Gives null for any other window; the handlers use that to pass over windows that are not the
// setup dialog.
TfrmExportDlg* AsDialog(QWidget* w) { return qobject_cast<TfrmExportDlg*>(w); }

}  // namespace

TEST_F(ExportDlg, OffersTheFormatsAndSelectsTheFirstWhenTheTypeIsNotAmongThem) {
  monitor.SetFormats({teText, teHTML});
  // The handler is asked for texts by number and changes the text only for the one it wants to
  // replace. Number 10 turns out to be the window title, and the labels checked below keep their
  // own wording.
  monitor.OnGetLanguageString = [](TObject*, int id, std::string& text) {
    if (id == 10) text = "Export the orders";
  };
  QStringList items, checked;
  QString title;
  ModalWatcher watcher([&](QWidget* w) {
    TfrmExportDlg* dlg = AsDialog(w);
    if (!dlg) return true;
    title = dlg->windowTitle();
    for (QAbstractButton* b : dlg->rgTableType->findChildren<QRadioButton*>()) {
      items << b->text();
      if (b->isChecked()) checked << b->text();
    }
    dlg->btnCancel->click();
    return false;
  });
  Values v;
  // teXML is not among the two formats offered, so the dialog falls back to checking the first
  // one. That fallback must stay inside the dialog: after Cancel the type is still teXML, not
  // teText.
  v.tableType = teXML;
  v.fileName = dir.File("orders.xml");
  EXPECT_FALSE(v.Show(monitor));
  EXPECT_EQ(title.toStdString(), "Export the orders");
  EXPECT_EQ(items, QStringList({"Text file (*.txt)", "HTML file (*.htm)"}));
  EXPECT_EQ(checked, QStringList({"Text file (*.txt)"}));
  EXPECT_EQ(v.tableType, teXML);  // cancelled: nothing changes
  EXPECT_EQ(v.fileName, dir.File("orders.xml"));

  monitor.SetFormats({});
  // The result is the same false as after Cancel, so a caller cannot tell the two apart by it.
  EXPECT_FALSE(v.Show(monitor));  // nothing offered: no window at all
}

TEST_F(ExportDlg, TheTypeDecidesWhichControlsCanBeUsedAndTheExtension) {
  struct Case {
    // One row per type: which controls must be enabled once it is chosen, and the name the file
    // box must then show.
    TTableTypeExport type;
    bool file, separator, titleAndOrigin, fixed;
    const char* fileName;
  };
  const Case cases[] = {
      {teText, true, true, true, true, "orders.TXT"},
      {teClipboard, false, true, true, false, "orders"},
      {teParadox, true, false, false, false, "orders.DB"},
      {teDBase, true, false, false, false, "orders.DBF"},
      {teHTML, true, false, true, false, "orders.HTM"},
  };
  // Mismatches are collected and not asserted on the spot, because the handler has to get to the
  // Cancel button whatever it finds; a gtest ASSERT could not be used in a lambda that returns
  // bool anyway.
  std::vector<std::string> problems;
  ModalWatcher watcher([&](QWidget* w) {
    TfrmExportDlg* dlg = AsDialog(w);
    if (!dlg) return true;
    for (const Case& c : cases) {
      // The ids of the button group are the table types themselves. The monitor keeps its default
      // formats here, so each type in the table must have a button; button() returns null for an
      // unknown id.
      dlg->tableTypes->button(c.type)->click();
      const std::string name = GetTableTypeName(c.type);
      if (dlg->edFileName->isEnabled() != c.file || dlg->btnOpenDlg->isEnabled() != c.file)
        problems.push_back(name + ": file");
      if (dlg->rgSeparator->isEnabled() != c.separator) problems.push_back(name + ": separator");
      // The title box and the character set share one flag, and either of them being wrong counts
      // as a problem.
      if (dlg->cbAddTitle->isEnabled() != c.titleAndOrigin ||
          dlg->cbCharacterSet->isEnabled() != c.titleAndOrigin)
        problems.push_back(name + ": title and origin");
      if (dlg->cbFixed->isEnabled() != c.fixed) problems.push_back(name + ": fixed");
      if (dlg->edFileName->text().toStdString() != dir.File(c.fileName))
        problems.push_back(name + ": " + dlg->edFileName->text().toStdString());
      // The clipboard needs no name; every other type does.
      dlg->edFileName->setText("");
      if (dlg->btnOk->isEnabled() != (c.type == teClipboard)) problems.push_back(name + ": OK");
      // Puts back a name without extension, so that the next type has to add its own: after the
      // Paradox row, "orders" becomes "orders.DBF" with the click on dBase.
      dlg->edFileName->setText(QString::fromStdString(dir.File("orders")));
    }
    dlg->btnCancel->click();
    return false;
  });
  Values v;
  v.fileName = dir.File("orders.txt");
  v.Show(monitor);
  EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
}

TEST_F(ExportDlg, OtherSymbolWithAnEmptyBoxGivesNoSeparator) {
  bool symbolEnabled = false;
  ModalWatcher watcher([&](QWidget* w) {
    TfrmExportDlg* dlg = AsDialog(w);
    if (!dlg) return true;
    if (dlg->edSymbol->isEnabled()) return false;  // must start disabled (";")
    // Button 4 stands for a symbol typed by the user. Its box starts empty because ';' has a
    // button of its own, and choosing button 4 only enables the box.
    dlg->separators->button(4)->click();
    symbolEnabled = dlg->edSymbol->isEnabled() && dlg->edSymbol->text().isEmpty();
    dlg->btnOk->click();
    return false;
  });
  Values v;
  v.fileName = dir.File("orders.txt");
  v.separator = ';';
  ASSERT_TRUE(v.Show(monitor));
  EXPECT_TRUE(symbolEnabled);
  // OK accepts the empty box, and the zero character then stands for no separator; the ';' set
  // before must not survive.
  EXPECT_EQ(v.separator, '\0');
}

TEST_F(ExportDlg, SeparatorsBothWays) {
  // Each character with the button that must be checked for it. '|' has no button of its own, so
  // it falls to button 4 and appears in the symbol box.
  const std::pair<char, int> cases[] = {{'\t', 0}, {';', 1}, {',', 2}, {' ', 3}, {'|', 4}};
  for (auto [separator, item] : cases) {
    QString symbol;
    // No button has this id, so a dialog that never appeared cannot pass for the tab, whose button
    // is 0.
    int shown = -1;
    // A new watcher for each round, as its handler is finished after one dialog.
    ModalWatcher watcher([&](QWidget* w) {
      TfrmExportDlg* dlg = AsDialog(w);
      if (!dlg) return true;
      shown = dlg->SelectedSeparator();
      symbol = dlg->edSymbol->text();
      dlg->btnOk->click();
      return false;
    });
    Values v;
    v.fileName = dir.File("orders.txt");
    v.separator = separator;
    ASSERT_TRUE(v.Show(monitor));
    EXPECT_EQ(shown, item) << separator;
    EXPECT_EQ(symbol, item == 4 ? QString("|") : QString());
    // OK without any change must give back the character that went in.
    EXPECT_EQ(v.separator, separator);
  }
}

TEST_F(ExportDlg, AnExistingFileIsReplacedOnlyAfterYes) {
  // The type's own extension, which the dialog gives every name it shows.
  const std::string file = dir.File("orders.TXT");
  { TFileStream f(file, fmCreate); }
  // Kept from the first call, because later calls get the question box as their window while the
  // checks still need the dialog behind it.
  TfrmExportDlg* dlg = nullptr;
  QStringList questions;
  bool keptOpen = false;
  int answers = 0;
  // The windows come in this order: the dialog, where OK is pressed; the question, answered No;
  // then, after a second OK in the same dialog, the question again, answered Yes.
  ModalWatcher watcher([&](QWidget* w) {
    if (TfrmExportDlg* d = AsDialog(w)) {
      dlg = d;
      d->separators->button(2)->click();  // a change the No must keep
      ClickLater(d->btnOk);
      return true;
    }
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box) return true;
    questions << box->text();
    if (++answers == 1) {
      box->button(QMessageBox::No)->click();
      // The zero timer lets the message box close and its handler return first. Only then can it
      // be seen whether the dialog stayed open with its separator and file name, and OK be pressed
      // again.
      QTimer::singleShot(0, [&] {
        keptOpen = dlg->isVisible() && dlg->SelectedSeparator() == 2 &&
                   dlg->edFileName->text().toStdString() == file;
        ClickLater(dlg->btnOk);
      });
      return true;
    }
    box->button(QMessageBox::Yes)->click();
    return false;
  });
  Values v;
  v.fileName = file;
  ASSERT_TRUE(v.Show(monitor));
  EXPECT_TRUE(keptOpen);
  const QString question = QString::fromStdString("File " + file +
                                                  " already exists. Do you want to replace it?");
  // The question comes twice: the first answer is not remembered.
  EXPECT_EQ(questions, QStringList({question, question}));
  // The comma chosen before the No reaches the result, so going back to the dialog lost nothing.
  EXPECT_EQ(v.separator, ',');
}

TEST_F(ExportDlg, TheDesktopDatabaseAsksForTheTableNameAndCancelKeepsTheDialog) {
  TfrmExportDlg* dlg = nullptr;
  QStringList prompts;
  bool keptOpen = false;
  ModalWatcher watcher([&](QWidget* w) {
    if (TfrmExportDlg* d = AsDialog(w)) {
      dlg = d;
      d->tableTypes->button(teAccess)->click();
      // With this type, OK leads to a prompt for the table name before the dialog can close.
      ClickLater(d->btnOk);
      return true;
    }
    auto* input = qobject_cast<QInputDialog*>(w);
    if (!input) return true;
    prompts << input->labelText() + "=" + input->textValue();
    if (prompts.size() == 1) {
      // The first prompt is cancelled, which must lead back to the open dialog and not end it; the
      // timer checks that once the prompt is gone.
      input->reject();
      QTimer::singleShot(0, [&] {
        keptOpen = dlg->isVisible();
        ClickLater(dlg->btnOk);
      });
      return true;
    }
    input->setTextValue("people");
    input->accept();
    return false;
  });
  Values v;
  v.fileName = dir.File("orders.txt");
  v.tableName = "orders";
  ASSERT_TRUE(v.Show(monitor));
  EXPECT_TRUE(keptOpen);
  // The second prompt proposes "orders" again, so the cancelled one did not clear the name.
  EXPECT_EQ(prompts, QStringList({"Table name:=orders", "Table name:=orders"}));
  EXPECT_EQ(v.tableType, teAccess);
  EXPECT_EQ(v.tableName, "people");
  // Choosing the type has already changed the extension from .txt to .MDB.
  EXPECT_EQ(v.fileName, dir.File("orders.MDB"));
}

TEST_F(ExportDlg, TheBrowseButtonProposesTheNameAndKeepsTheTypesExtension) {
  QString title;
  QStringList filters;
  TfrmExportDlg* dlg = nullptr;
  ModalWatcher watcher([&](QWidget* w) {
    if (TfrmExportDlg* d = AsDialog(w)) {
      dlg = d;
      d->tableTypes->button(teHTML)->click();
      ClickLater(d->btnOpenDlg);
      return true;
    }
    auto* files = qobject_cast<QFileDialog*>(w);
    if (!files) return true;
    title = files->windowTitle();
    filters = files->nameFilters();
    // A name with the wrong extension on purpose: the dialog must turn it into people.HTM, to
    // agree with the type chosen.
    files->selectFile(QString::fromStdString(dir.File("people.txt")));
    // The file dialog closes first, then the user confirms the setup.
    QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
    // Posted events arrive in the order they were posted, so this click must come after the accept
    // above. The other way round, OK would be pressed while the file dialog is still open.
    ClickLater(dlg->btnOk);
    return false;
  });
  Values v;
  v.fileName = dir.File("orders.txt");
  ASSERT_TRUE(v.Show(monitor));
  EXPECT_EQ(title.toStdString(), "Export to");
  // The type's label already contains "(*.htm)"; the second pair of brackets is the pattern, with
  // the extension in the case the dialog gives to names.
  EXPECT_EQ(filters, QStringList({"HTML file (*.htm) (*.HTM)"}));
  EXPECT_EQ(v.tableType, teHTML);
  EXPECT_EQ(v.fileName, dir.File("people.HTM"));
}

// Through the monitor: the grid whose rows it cannot pick out itself starts
// with the box unchecked, and confirming leaves SelectedRecord cleared.
TEST_F(ExportDlg, AListGridWithSelectedRecordStartsUncheckedAndConfirmingClearsIt) {
  TMemDataSet ds;
  ds.AddFieldDef("Name", ftString, 10);
  ds.AppendRecord({"one"});
  ds.Open();
  TDataSource source(nullptr);
  source.SetDataSet(&ds);
  ListGrid grid(nullptr);
  grid.SetDataSource(&source);
  grid.Selected()->Add("Name");
  monitor.SetColumnSource(csDBGrid);
  monitor.SetDBGrid(&grid);
  monitor.SetSelectedRecord(true);
  monitor.SetAnimatedStatus(false);
  TKVOptions o = monitor.Options();
  // The handler below deals with the setup dialog alone, so the message option and the animated
  // status are switched off before the run.
  o.erase(soShowMessage);
  monitor.SetOptions(o);
  monitor.SetFileName(dir.File("orders.txt"));

  // Starts as true, so the test also fails if the dialog never opens.
  bool startedChecked = true;
  ModalWatcher watcher([&](QWidget* w) {
    TfrmExportDlg* dlg = AsDialog(w);
    if (!dlg) return true;
    startedChecked = dlg->cbSelectedRecord->isChecked();
    dlg->btnOk->click();
    return false;
  });
  monitor.Execute(true);
  EXPECT_FALSE(startedChecked);
  // The setting was true before the run; the unchecked box was written back on OK.
  EXPECT_FALSE(monitor.SelectedRecord());
  EXPECT_EQ(monitor.ExportResult(), erCompleted);
  // The dialog's change of extension reaches the monitor and names the file actually written.
  EXPECT_EQ(monitor.FileName(), dir.File("orders.TXT"));
  EXPECT_TRUE(FileExists(monitor.FileName()));
  // The monitor belongs to the fixture and outlives the grid, a local of this test, so it must let
  // go of the grid before the grid is destroyed.
  monitor.SetDBGrid(nullptr);
}
