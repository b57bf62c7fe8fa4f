// kvt-screenshots OUTDIR [DATABASE]
//
// Shows the windows of the Qt layer as a program would and saves what the
// screen shows of them as PNG files in OUTDIR:
//   grid.png             a data grid with its navigator over the orders table
//                        of DATABASE (the sample database), rows selected;
//   progress-dialog.png  the status window in the middle of an export;
//   progress-screen.png  the whole screen at that moment: the status window
//                        over the program's window, which it has disabled;
//   export-dialog.png    the export monitor's setup dialog as the screen shows
//                        it, and export-dialog-offscreen.png as it renders
//                        without a screen;
//   wizard-95-stepN.png, wizard-2000-stepN.png
//                        the eight pages of the export wizard in both looks;
//   wizard-95-step2-xlsx.png
//                        its data origin page with the workbook settings;
//   specs-list.png, specs-save.png
//                        the list of saved specifications and the save dialog;
//   demo-main.png        the demo program's main window with the orders table
//                        of the sample tables (alias KVTDEMO) in its grid.
// Meant for a real X server: scripts/screenshots.sh starts a private one.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QScreen>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <functional>
#include <QVBoxLayout>
#include <cstdio>
#include <filesystem>

#include "korvanta/ExCnst.h"
#include "korvanta/KVT2TXT.h"
#include "korvanta/KVTStat.h"
#include "korvanta/SQLiteDataSet.h"
#include "korvanta/SysUtils.h"
#include "korvanta/ui/DBGridModel.h"
#include "korvanta/ui/DBGridView.h"
#include "korvanta/ui/DBNavigator.h"
#include "korvanta/ui/QtServices.h"
#include "korvanta/ui/WindowImage.h"
#include "korvanta/ui/frmExportDlg.h"
#include "korvanta/ui/KVTWiz.h"
#include "korvanta/ui/RadioGroup.h"
#include "korvanta/ui/WizardPages.h"
#include "korvanta/ui/frmKVTProcess.h"
#include "korvanta/ui/frmKVTSpecs.h"
#include "korvanta/ui/frmKVTWizard.h"
#include "frmKorvantaDemo.h"

using namespace kvt;

namespace {

// Lets the window system and the windows settle for a while.
void Settle(int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool Save(const QImage& image, const QString& file) {
  if (image.isNull() || !image.save(file, "PNG")) {
    std::fprintf(stderr, "kvt-screenshots: cannot save %s\n", qPrintable(file));
    return false;
  }
  std::printf("%s\n", qPrintable(file));
  return true;
}

// Orders made up here when no database is given.
void FillOrders(TMemDataSet& ds, int count) {
  ds.AddFieldDef("OrderNo", ftInteger);
  ds.AddFieldDef("Customer", ftString, 24);
  ds.AddFieldDef("AmountPaid", ftCurrency);
  ds.AddFieldDef("PaymentMethod", ftString, 8);
  const char* names[] = {"Kauai Dive Shoppe", "Unisco", "Sight Diver", "Cayman Divers",
                         "Tom Sawyer Diving", "Blue Jack Aqua", "VIP Divers Club"};
  const char* methods[] = {"Cash", "Credit", "Check"};
  for (int i = 0; i < count; ++i)
    ds.AppendRecord({Variant(1001 + i), Variant(names[i % 7]),
                     Variant::Currency(125.5 + (i * 7919 % 5000)), Variant(methods[i % 3])});
}

// Runs a modal window's work from inside its loop: Act runs once the window
// that becomes the active modal one is up.
void WhenModal(std::function<void(QWidget*)> act) {
  QTimer::singleShot(300, [act] {
    if (QWidget* w = QApplication::activeModalWidget()) act(w);
  });
}

// Every page of the export wizard in both looks, then the specification
// list and the save dialog, over Data.
bool ShootWizard(TDataSet& data, const QString& out) {
  const std::string specDir = QDir::tempPath().toStdString() + "/kvt-screenshots-specs-" +
                              std::to_string(QCoreApplication::applicationPid()) + "/";
  std::filesystem::create_directories(specDir);
  TKVTWizardDlg wizard(nullptr);
  wizard.SetColumnSource(csDataSet);
  wizard.SetDataSet(&data);
  wizard.SetTableType(teText);
  wizard.SetFileName(QDir::homePath().toStdString() + "/orders.txt");
  wizard.SetAddTitle(true);
  wizard.Header()->Add("Orders of the month");
  wizard.Footer()->Add("Korvanta");
  wizard.SetConfirmCancelExit(false);
  wizard.SetSpecificationDir(specDir);
  wizard.SaveSpecification("Orders as text", specDir + "orders-text.kvt", false);
  wizard.SaveSpecification("Monthly orders", specDir + "monthly.kvt", false);
  bool ok = true;
  for (TKVTWizardStyle style : {wsWindows95, wsWindows2000}) {
    wizard.SetWizardStyle(style);
    const QString look = style == wsWindows95 ? "95" : "2000";
    wizard.OnShow = [&](TfrmKVTWizard* w) {
      QTimer::singleShot(0, w, [&, w] {
        Settle(500);
        for (int step = 1; step <= 8; ++step) {
          if (step == 7) w->pgLayout->rbColorsFonts->setChecked(true);
          Settle(200);
          ok = Save(GrabWindowFromScreen(w), QString("%1/wizard-%2-step%3.png").arg(out, look).arg(step)) && ok;
          if (step < 8) w->btnNextClick();
        }
        if (style == wsWindows95) {
          // The data origin page of the workbook type, with its own settings.
          w->btnFirstClick();
          TRadioGroup* types = w->pgTableType->rgTableType;
          types->SetItemIndex(types->IndexOfTag(teXLSX));
          w->rgTableTypeClick();
          w->btnNextClick();
          w->pgFileOrigin->cbFreezeTitles->setChecked(true);
          Settle(200);
          ok = Save(GrabWindowFromScreen(w), out + "/wizard-95-step2-xlsx.png") && ok;
          WhenModal([&](QWidget* list) {
            Settle(200);
            ok = Save(GrabWindowFromScreen(list), out + "/specs-list.png") && ok;
            static_cast<TfrmKVTSpecs*>(list)->btnClose->click();
          });
          wizard.ShowSpecifications(*w);
          WhenModal([&](QWidget* save) {
            Settle(200);
            ok = Save(GrabWindowFromScreen(save), out + "/specs-save.png") && ok;
            static_cast<QDialog*>(save)->reject();
          });
          wizard.SaveSpecification("Monthly orders", specDir + "monthly.kvt", true);
        }
        w->reject();
      });
    };
    wizard.Execute();
  }
  std::filesystem::remove_all(specDir);
  return ok;
}

// The demo's main window as it opens, with the orders table chosen.
bool ShootDemo(const QString& out) {
  TfrmKorvantaDemo demo;
  demo.move(40, 30);
  demo.show();
  Settle(600);
  const QList<QListWidgetItem*> orders = demo.lbTables->findItems("ORDERS.DBF", Qt::MatchFixedString);
  if (orders.isEmpty()) {
    std::fprintf(stderr, "kvt-screenshots: the demo lists no ORDERS.DBF\n");
    return false;
  }
  demo.lbTables->setCurrentItem(orders.front());
  demo.DBGridView->setFocus();
  Settle(400);
  return Save(GrabWindowFromScreen(&demo), out + "/demo-main.png");
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: kvt-screenshots OUTDIR [DATABASE]\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);
  InstallQtServices();
  SetApplicationTitle("Korvanta");

  // ---------------------------------------------------- the grid window
  TSQLiteTable orders(nullptr);
  TMemDataSet made(nullptr);
  TDataSet* data = &made;
  if (argc > 2 && std::filesystem::exists(argv[2])) {
    orders.SetDatabaseName(argv[2]);
    orders.SetTableName("orders");
    data = &orders;
  } else {
    FillOrders(made, 40);
  }
  data->Open();
  TDataSource source(nullptr);
  source.SetDataSet(data);
  TDBGrid grid(nullptr);
  grid.SetDataSource(&source);

  QWidget window;
  window.setObjectName("frmOrders");
  window.setWindowTitle("Orders - Korvanta");
  auto* layout = new QVBoxLayout(&window);
  auto* nav = new TDBNavigator(&window);
  nav->setObjectName("DBNavigator");
  nav->SetFlat(true);
  nav->SetDataSource(&source);
  auto* view = new TDBGridView(&grid, &window);
  view->setObjectName("DBGrid");
  TFont title;
  title.SetColor(clNavy);
  view->SetTitleFont(title);
  layout->addWidget(nav);
  layout->addWidget(view);
  window.resize(940, 330);
  window.move(30, 30);
  window.show();
  Settle(600);
  // Three rows selected, the last of them current, as a user leaves them.
  QItemSelectionModel* selection = view->selectionModel();
  for (int row : {1, 4, 5}) {
    const QModelIndex at = view->model()->index(row, 0);
    selection->setCurrentIndex(at, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  view->setFocus();
  Settle(300);
  bool ok = Save(GrabWindowFromScreen(&window), out + "/grid.png");

  // ------------------------------------------- the status window mid-run
  TMemDataSet big(nullptr);
  FillOrders(big, 400000);
  big.Open();
  const std::string tmp = QDir::tempPath().toStdString() + "/kvt-screenshots-" +
                          std::to_string(QCoreApplication::applicationPid()) + ".csv";
  TKorvantaToText csv(nullptr);
  csv.SetColumnSource(csDataSet);
  csv.SetDataSet(&big);
  csv.SetFileName(tmp);
  csv.SetAnimatedStatus(true);
  TKVOptions options = csv.Options();
  options.erase(soShowMessage);
  csv.SetOptions(options);
  bool shot = false;
  csv.OnProgress = [&](TObject*, int done, int count, bool&) {
    if (shot || done < count * 42 / 100) return;
    shot = true;
    // As a user sees it a moment later: the window up to date, the animation on.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 700) {
      UpdateProgress(csv.GetLanguageString(msgExporting), done);
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    auto* form = qobject_cast<TfrmKVTProcess*>(QApplication::activeModalWidget());
    ok = Save(GrabWindowFromScreen(form), out + "/progress-dialog.png") && ok;
    QScreen* screen = QGuiApplication::primaryScreen();
    ok = Save(screen->grabWindow(0, 0, 0, 1000, 480).toImage(), out + "/progress-screen.png") && ok;
    SetExportCancelled(true);  // seen enough
  };
  csv.Execute();
  std::filesystem::remove(tmp);
  if (!shot) {
    std::fprintf(stderr, "kvt-screenshots: the export ended before its picture was taken\n");
    ok = false;
  }

  // ---------------------------------------- the monitor's setup dialog
  TKorvantaMonitor monitor(nullptr);
  monitor.SetColumnSource(csDataSet);
  monitor.SetDataSet(data);
  monitor.SetFileName(QDir::homePath().toStdString() + "/orders.txt");
  monitor.SetSeparator(';');
  monitor.SetAddTitle(true);
  bool dialogShot = false;
  QTimer::singleShot(0, [&] {
    Settle(600);
    auto* dlg = qobject_cast<TfrmExportDlg*>(QApplication::activeModalWidget());
    if (!dlg) return;
    dialogShot = true;
    ok = Save(GrabWindowFromScreen(dlg), out + "/export-dialog.png") && ok;
    ok = Save(RenderWindow(dlg), out + "/export-dialog-offscreen.png") && ok;
    dlg->reject();
  });
  monitor.Execute(true);
  if (!dialogShot) {
    std::fprintf(stderr, "kvt-screenshots: the setup dialog was not shown\n");
    ok = false;
  }

  window.hide();
  ok = ShootWizard(*data, out) && ok;
  ok = ShootDemo(out) && ok;
  return ok ? 0 : 1;
}
