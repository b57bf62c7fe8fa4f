// The status window of an export under Qt: a 10,000-record CSV export with
// the window, driven as a user would drive it.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <thread>

#include "UiTest.h"
#include "WriterFixture.h"
#include "korvanta/CodePages.h"
#include "korvanta/KVT2TXT.h"
#include "korvanta/KVTStat.h"
#include "korvanta/ui/FileCopyAnimation.h"
#include "korvanta/ui/frmKVTProcess.h"

using namespace kvt;
using kvt::test::ModalWatcher;
using kvt::test::TempDir;

namespace {

constexpr int kRecords = 10000;

// A dataset that cannot tell how many records it holds.
class UncountedDataSet : public TMemDataSet {
 public:
  int RecordCount() override { return -1; }
};

struct ProgressRun : ::testing::Test {
  TempDir dir;
  TMemDataSet ds;
  TKorvantaToText csv{nullptr};
  QWidget mainWindow;  // another window of the program
  QPointer<TfrmKVTProcess> form;
  std::vector<QString> statuses;
  std::vector<std::string> boxes;  // message boxes, answered with their default

  void SetUp() override {
    SetAnsiCodePage(65001);
    Fill(ds, kRecords);
    ds.Open();
    csv.SetColumnSource(csDataSet);
    csv.SetDataSet(&ds);
    csv.SetFileName(dir.File("out.csv"));
    csv.SetSeparator(',');
    csv.Footer()->Add("END OF EXPORT");
    csv.SetAnimatedStatus(true);
    mainWindow.setWindowTitle("main");
    mainWindow.resize(300, 200);
    mainWindow.show();
    // Finds the status window at the first record and listens to it.
    csv.OnProgress = [this](TObject*, int done, int, bool&) {
      if (done == 0) Attach();
      if (onRecord) onRecord(done);
    };
  }

  static void Fill(TMemDataSet& d, int n) {
    d.AddFieldDef("ID", ftInteger);
    d.AddFieldDef("NAME", ftString, 20);
    for (int i = 1; i <= n; ++i) d.AppendRecord({Variant(i), Variant("Name " + std::to_string(i))});
  }

  void Attach() {
    form = qobject_cast<TfrmKVTProcess*>(QApplication::activeModalWidget());
    ASSERT_TRUE(form);
    QObject::connect(form, &TfrmKVTProcess::statusChanged,
                     [this](const QString& text, int) { statuses.push_back(text); });
    enabledDuringRun = mainWindow.isEnabled();
    formEnabledDuringRun = form->isEnabled();
    barVisibleDuringRun = form->ProgressBar->isVisible();
  }

  // Answers message boxes with their default button and keeps their text.
  std::unique_ptr<ModalWatcher> AnswerBoxes() {
    return std::make_unique<ModalWatcher>([this](QWidget* w) {
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        boxes.push_back(box->text().toStdString());
        QTimer::singleShot(0, box, [box] { box->defaultButton()->click(); });
      }
      return true;
    });
  }

  // What the user does at record Done: posted now, seen when the export next
  // lets events run. The pause makes that the very next record's update.
  void AtRecord(int at, std::function<void()> userAction) {
    onRecord = [this, at, userAction](int done) {
      if (done != at) return;
      QTimer::singleShot(0, form, userAction);
      std::this_thread::sleep_for(std::chrono::milliseconds(ProgressUpdateInterval() + 20));
    };
  }

  std::vector<std::string> Lines() { return kvt::test::TextLines(ReadFileBytes(csv.FileName())); }

  std::function<void(int)> onRecord;
  bool enabledDuringRun = true, formEnabledDuringRun = false, barVisibleDuringRun = false;
};

struct UserCancel {
  const char* name;
  std::function<void(TfrmKVTProcess*)> act;
};

void PrintTo(const UserCancel& c, std::ostream* os) { *os << c.name; }

struct CancelledMidRun : ProgressRun, ::testing::WithParamInterface<UserCancel> {};

}  // namespace

TEST_P(CancelledMidRun, EndsCancelledWithTheFileClosedByItsFooter) {
  auto answer = AnswerBoxes();
  AtRecord(5000, [this] { GetParam().act(form); });
  csv.Execute();
  EXPECT_EQ(csv.ExportResult(), erCanceled);
  // Seen at record 5001's update: that record is written, the next is not.
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 5002u + 1u);
  EXPECT_EQ(lines[5001].rfind("5002,", 0), 0u) << lines[5001];
  EXPECT_NE(lines.back().find("END OF EXPORT"), std::string::npos) << lines.back();
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.back().toStdString(), "Data export was canceled by user. (10000/10000)");
  EXPECT_TRUE(boxes.empty());  // the outcome goes to the closing window, not a box
  EXPECT_FALSE(form);          // the window is gone
  EXPECT_FALSE(ProgressDialogExists());
  EXPECT_TRUE(mainWindow.isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Ui, CancelledMidRun,
    ::testing::Values(
        UserCancel{"CancelButton",
                   [](TfrmKVTProcess* f) { QTest::mouseClick(f->btnCancel, Qt::LeftButton); }},
        UserCancel{"EscapeKey", [](TfrmKVTProcess* f) { QTest::keyClick(f, Qt::Key_Escape); }},
        UserCancel{"CloseBox", [](TfrmKVTProcess* f) { f->close(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgressRun, CompletedRunReportsTheFileAndIsNotCancelled) {
  auto answer = AnswerBoxes();
  csv.Execute();
  EXPECT_EQ(csv.ExportResult(), erCompleted);
  EXPECT_EQ(Lines().size(), static_cast<std::size_t>(kRecords) + 1);
  ASSERT_GE(statuses.size(), 1u);
  EXPECT_EQ(statuses.back().toStdString(),
            "The " + csv.FileName() + " file was successfully generated with exported data. (10000/10000)");
  // Far fewer updates than records: one per interval, plus the outcome.
  EXPECT_LT(statuses.size(), 200u);
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(enabledDuringRun);
  EXPECT_TRUE(formEnabledDuringRun);
  EXPECT_TRUE(barVisibleDuringRun);
  EXPECT_TRUE(mainWindow.isEnabled());
  EXPECT_FALSE(form);
}

// A run that ends with warnings lists them below its outcome: in the status
// window's last text and, since the window closes as the run ends, in a box.
TEST_F(ProgressRun, WarningsAreListedBelowTheOutcome) {
  TMemDataSet split;
  split.AddFieldDef("ID", ftInteger);
  split.AddFieldDef("NAME", ftString, 20);
  split.AppendRecord({Variant(1), Variant("plain")});
  split.AppendRecord({Variant(2), Variant("a,b")});
  split.Open();
  csv.SetDataSet(&split);
  auto answer = AnswerBoxes();
  csv.Execute();
  ASSERT_EQ(csv.ExportResult(), erCompleted);
  const std::string outcome =
      "The " + csv.FileName() + " file was successfully generated with exported data.";
  const std::string warning =
      "Values with the separator or a line break that split their record (no text qualifier): "
      "1. The first: column NAME, record 2.";
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.back().toStdString(), outcome + " (2/2)\n" + warning);
  EXPECT_EQ(boxes, std::vector<std::string>{outcome + "\n" + warning});
  EXPECT_FALSE(form);
  EXPECT_TRUE(mainWindow.isEnabled());
}

TEST_F(ProgressRun, BodyThatThrowsClosesTheWindowAndReportsAnExportError) {
  auto answer = AnswerBoxes();
  onRecord = [](int done) {
    if (done == 100) throw Exception("disk full");
  };
  csv.Execute();
  EXPECT_EQ(csv.ExportResult(), erError);
  EXPECT_FALSE(form);
  EXPECT_FALSE(ProgressDialogExists());
  EXPECT_FALSE(enabledDuringRun);
  EXPECT_TRUE(mainWindow.isEnabled());
  EXPECT_EQ(boxes, std::vector<std::string>{"Error of data export.: disk full"});
  // The next run is a normal one.
  onRecord = nullptr;
  boxes.clear();
  csv.Execute();
  EXPECT_EQ(csv.ExportResult(), erCompleted);
}

TEST_F(ProgressRun, UnknownRecordCountHidesTheBarAndCountsToZero) {
  UncountedDataSet uncounted;
  Fill(uncounted, 300);
  uncounted.Open();
  csv.SetDataSet(&uncounted);
  SetProgressUpdateInterval(0);  // every record's update reaches the window
  csv.Execute();
  SetProgressUpdateInterval(50);
  EXPECT_EQ(csv.ExportResult(), erCompleted);
  EXPECT_FALSE(barVisibleDuringRun);
  // Heard from the second record on (the first one's update came before the
  // test found the window), then the outcome.
  ASSERT_EQ(statuses.size(), 300u);
  EXPECT_EQ(statuses[0].toStdString(), "Exporting... (1/0)");
  EXPECT_EQ(statuses[298].toStdString(), "Exporting... (299/0)");
  for (const QString& s : statuses) EXPECT_TRUE(s.endsWith("/0)")) << s.toStdString();
}

TEST_F(ProgressRun, ANewRunEndsAWindowLeftFromAnEarlierOne) {
  ASSERT_TRUE(ShowProgressDialog("first", "Exporting...", "&Cancel", 0, 10, 0));
  EXPECT_FALSE(mainWindow.isEnabled());
  QPointer<QWidget> first;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<TfrmKVTProcess*>(w)) first = w;
  ASSERT_TRUE(first);
  EXPECT_EQ(first->windowTitle(), "first");

  csv.Execute();
  EXPECT_EQ(csv.ExportResult(), erCompleted);
  EXPECT_FALSE(first);  // ended by the run's own ShowProgressDialog
  EXPECT_TRUE(mainWindow.isEnabled());
  EXPECT_FALSE(UpdateProgress("x", 1));
  EXPECT_FALSE(CloseProgressDialog());
}

TEST(ProcessForm, LayoutAndNames) {
  TfrmKVTProcess f;
  f.Prepare("Korvanta 4.50", "Exporting...", "&Cancel", 0, 250, 0);
  f.SetStatus("Exporting... (41/250)", 41);
  EXPECT_EQ(f.size(), QSize(442, 87));
  EXPECT_EQ(f.Bevel->geometry(), QRect(0, 0, 442, 87));
  EXPECT_EQ(f.Animate->geometry(), QRect(8, 4, 427, 45));
  EXPECT_EQ(f.lblStatus->geometry(), QRect(8, 56, 339, 13));
  EXPECT_EQ(f.ProgressBar->geometry(), QRect(10, 70, 337, 10));
  EXPECT_EQ(f.btnCancel->geometry(), QRect(355, 55, 75, 25));
  EXPECT_EQ(f.windowTitle(), "Korvanta 4.50");
  EXPECT_EQ(f.lblStatus->text(), "Exporting... (41/250)");
  EXPECT_EQ(f.btnCancel->text(), "&Cancel");
  EXPECT_EQ(f.ProgressBar->maximum(), 250);
  EXPECT_EQ(f.ProgressBar->value(), 41);
  EXPECT_TRUE(f.windowFlags() & Qt::WindowStaysOnTopHint);
  for (const char* name : {"Bevel", "Animate", "lblStatus", "ProgressBar", "btnCancel"})
    EXPECT_TRUE(f.findChild<QWidget*>(name)) << name;
  EXPECT_TRUE(f.Animate->Active());
  f.Animate->Stop();
  EXPECT_EQ(f.Animate->Frame(), 34);
}
