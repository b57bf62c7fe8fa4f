// The windowed platform services, answered from a timer as a user would.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "UiTest.h"
#include "WriterFixture.h"
#include "korvanta/CodePages.h"
#include "korvanta/KVTUtils.h"
#include "korvanta/ui/QtServices.h"

using namespace kvt;
using kvt::test::ModalWatcher;
using kvt::test::TempDir;

namespace {

// One row of the table: the arguments for the call, the button the simulated user presses, and the
// modal result, icon and window title that must come out.
struct BoxCase {
  const char* name;
  TMsgDlgType type;
  TMsgDlgButtons buttons;
  QMessageBox::StandardButton press;  // NoButton: Escape
  int result;
  QMessageBox::Icon icon;
  const char* title;
};

// googletest finds this overload by argument-dependent lookup and prints the case name; without it
// a failing case would be shown as raw bytes.
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

struct MessageBoxes : ::testing::TestWithParam<BoxCase> {};

}  // namespace

// The MessageBox call blocks in its own event loop, so the answer has to come from the watcher's
// timer. The lambda records what the box looks like before it closes it, and the expectations run
// once the call has returned.
TEST_P(MessageBoxes, AnswerWithTheModalResultOfTheButton) {
  const BoxCase& c = GetParam();
  QStringList shown;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString title;
  ModalWatcher watcher([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    // Another modal widget is passed over and polling goes on; after the box itself the lambda
    // returns false, which stops the timer.
    if (!box) return true;
    for (QAbstractButton* b : box->buttons()) shown << b->text().remove('&');
    icon = box->icon();
    title = box->windowTitle();
    if (c.press == QMessageBox::NoButton)
      QTest::keyClick(box, Qt::Key_Escape);
    else
      box->button(c.press)->click();
    return false;
  });
  // The caption is empty here, so the title expected in each row is the one derived from the
  // dialog type, such as "Confirm" for mtConfirmation.
  EXPECT_EQ(Services().MessageBox("Replace the file?", "", c.type, c.buttons), c.result);
  EXPECT_EQ(static_cast<std::size_t>(shown.size()), c.buttons.size());
  EXPECT_EQ(icon, c.icon);
  EXPECT_EQ(title.toStdString(), c.title);
}

// Escape depends on the buttons offered: with mbCancel present it gives mrCancel, with only Yes
// and No it gives mrNo. The last argument turns the name field into the test name, so names must
// be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Ui, MessageBoxes,
    ::testing::Values(
        BoxCase{"OkOnly", mtInformation, {mbOK}, QMessageBox::Ok, mrOk, QMessageBox::Information,
                "Information"},
        BoxCase{"YesOfYesNo", mtConfirmation, {mbYes, mbNo}, QMessageBox::Yes, mrYes,
                QMessageBox::Question, "Confirm"},
        BoxCase{"NoOfYesNo", mtWarning, {mbYes, mbNo}, QMessageBox::No, mrNo, QMessageBox::Warning,
                "Warning"},
        BoxCase{"EscapeIsCancel", mtError, {mbYes, mbNo, mbCancel}, QMessageBox::NoButton, mrCancel,
                QMessageBox::Critical, "Error"},
        BoxCase{"EscapeIsNoWithoutCancel", mtConfirmation, {mbYes, mbNo}, QMessageBox::NoButton,
                mrNo, QMessageBox::Question, "Confirm"},
        BoxCase{"Abort", mtError, {mbAbort, mbRetry, mbIgnore}, QMessageBox::Abort, mrAbort,
                QMessageBox::Critical, "Error"}),
    [](const auto& info) { return std::string(info.param.name); });

// The code page is global state, so the test sets 1252 for its own bytes and puts 65001 back at
// the end. Byte E9 is é in 1252 but would not be valid UTF-8 on its own.
TEST(QtServices, MessageBoxTakesTheCaptionAndEngineTextInTheAnsiCodePage) {
  SetAnsiCodePage(1252);
  QString text, title;
  ModalWatcher watcher([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    text = box->text();
    title = box->windowTitle();
    QTest::keyClick(box, Qt::Key_Return);  // the default (first) button
    return false;
  });
  EXPECT_EQ(Services().MessageBox("Caf\xE9", "Korvanta", mtCustom, {mbNo, mbYes}), mrNo);
  EXPECT_EQ(text, QString::fromUtf8("Café"));
  EXPECT_EQ(title, "Korvanta");
  SetAnsiCodePage(65001);
}

// Each description and pattern pair becomes one Qt filter. "*.*" turns into "*", since in Qt "*.*"
// would miss names without a dot, and the semicolon between patterns turns into a space.
TEST(QtServices, NameFiltersFromDescriptionAndPatternPairs) {
  EXPECT_EQ(TQtServices::NameFilters("Export specification|*.KVT|All files (*.*)|*.*"),
            (QStringList{"Export specification (*.KVT)", "All files (*.*) (*)"}));
  EXPECT_EQ(TQtServices::NameFilters("Text|*.txt;*.csv"), QStringList{"Text (*.txt *.csv)"});
  EXPECT_TRUE(TQtServices::NameFilters("").isEmpty());
}

namespace {
// Types Name into the file dialog and confirms it; any message box that
// follows (the length rule) is kept and closed, after which the dialog is
// cancelled.
struct FileDialogUser {
  QString name;
  QStringList filters;
  QString title;
  QString messages;
  // Declared last so that the members its lambda writes to exist before the timer starts and
  // outlive it. The lambda holds this, so the object must stay where it was built.
  ModalWatcher watcher{[this](QWidget* w) {
    if (auto* d = qobject_cast<QFileDialog*>(w)) {
      filters = d->nameFilters();
      title = d->windowTitle();
      // This is the object name Qt gives the name field in its own widget dialog; a native dialog
      // has no such child.
      auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
      edit->setText(name);
      // Accepting may open a message box with a nested event loop. Doing it from a separate timer
      // lets the current poll return first, so the watcher can fire again and answer that box.
      QTimer::singleShot(0, d, [d] {
        // QFileDialog declares accept as protected, so it is called by name through the
        // meta-object.
        QMetaObject::invokeMethod(d, "accept");
        // Still open after a refused name: the user gives up.
        if (d->isVisible()) QTimer::singleShot(0, d, [d] { d->reject(); });
      });
      return true;
    }
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      messages += box->text();
      QTimer::singleShot(0, box, [box] { box->accept(); });
    }
    return true;
  }};
};
}  // namespace

TEST(QtServices, SaveDialogAppendsTheDefaultExtensionAndRefusesOverlongNames) {
  TempDir dir;
  FileDialogUser user;
  user.name = "orders";
  std::string file = dir.File("start.csv");
  // The typed "orders" has no extension, so "csv" is appended, and the result replaces the
  // start.csv passed in.
  ASSERT_TRUE(PromptForFileName(nullptr, "csv", "CSV files|*.csv|All files (*.*)|*.*", false, file,
                                "Export to", dir.Path()));
  EXPECT_EQ(file, dir.File("orders.csv"));
  EXPECT_EQ(user.title, "Export to");
  EXPECT_EQ(user.filters, (QStringList{"CSV files (*.csv)", "All files (*.*) (*)"}));
  EXPECT_TRUE(user.messages.isEmpty());

  // 260 characters with the folder and the extension are taken; 261 are not.
  const int room = 260 - static_cast<int>(dir.Path().size()) - 1 - 4;
  // With a folder path of 20 characters room is 235, and 20 + 1 + 235 + 4 gives exactly 260; one
  // more letter below makes 261.
  user.name = QString(room, 'a');
  file.clear();
  ASSERT_TRUE(PromptForFileName(nullptr, "csv", "", false, file, "", dir.Path()));
  EXPECT_EQ(AnsiLength(file), 260u);
  user.name = QString(room + 1, 'a');
  // A marker value: a refused name must leave the caller's string as it was.
  file = "unchanged";
  EXPECT_FALSE(PromptForFileName(nullptr, "csv", "", false, file, "", dir.Path()));
  EXPECT_EQ(file, "unchanged");
  EXPECT_TRUE(user.messages.contains("longer than 260 characters"));
}

TEST(QtServices, InputQueryReturnsTheTypedTextOrNothingWhenCancelled) {
  bool cancel = false;
  ModalWatcher watcher([&](QWidget* w) {
    auto* d = qobject_cast<QInputDialog*>(w);
    if (!d) return true;
    EXPECT_EQ(d->labelText(), "Table name:");
    EXPECT_EQ(d->textValue(), "orders");
    d->setTextValue("orders_2024");
    // The text is typed in both runs, so the cancelled one shows that typed text is dropped. The
    // inner lambda copies cancel when the dialog is found, which is why the flag is set before the
    // second query.
    QTimer::singleShot(0, d, [d, cancel] { cancel ? d->reject() : d->accept(); });
    return true;
  });
  std::string value = "orders";
  ASSERT_TRUE(Services().InputQuery("Export", "Table name:", value));
  EXPECT_EQ(value, "orders_2024");
  cancel = true;
  value = "orders";
  EXPECT_FALSE(Services().InputQuery("Export", "Table name:", value));
  EXPECT_EQ(value, "orders");
}

TEST(QtServices, ClipboardRoundTripsEngineText) {
  SetAnsiCodePage(1252);
  ASSERT_TRUE(Services().SetClipboardText("a\tb\r\n\xE9t\xE9"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("a\tb\r\nété"));
  std::string back;
  ASSERT_TRUE(Services().GetClipboardText(back));
  EXPECT_EQ(back, "a\tb\r\n\xE9t\xE9");
  SetAnsiCodePage(65001);
}

namespace {
// Qt calls the handler by slot name, so this type needs Q_OBJECT and the moc include at the end of
// the file.
struct UrlCatcher : QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  void open(const QUrl& url) { urls << url; }
};
}  // namespace

TEST(QtServices, ShellOpenHandsFilesAndUrlsToTheDesktop) {
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler("file", &catcher, "open");
  QDesktopServices::setUrlHandler("https", &catcher, "open");
  EXPECT_EQ(Services().ShellOpen("/tmp/out put.csv"), 0);
  EXPECT_EQ(Services().ShellOpen("https://example.invalid/a?b=1"), 0);
  // Handlers are registered for the whole process. They are removed before the ASSERT below, which
  // could leave the test early.
  QDesktopServices::unsetUrlHandler("file");
  QDesktopServices::unsetUrlHandler("https");
  ASSERT_EQ(catcher.urls.size(), 2);
  EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile("/tmp/out put.csv"));
  EXPECT_EQ(catcher.urls[1].toString(), "https://example.invalid/a?b=1");
}

// Two starts need two ends: the cursor survives the first end and goes with the second.
TEST(QtServices, WaitCursorNests) {
  Services().SetWaitCursor(true);
  Services().SetWaitCursor(true);
  ASSERT_TRUE(QGuiApplication::overrideCursor());
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  Services().SetWaitCursor(false);
  EXPECT_TRUE(QGuiApplication::overrideCursor());
  Services().SetWaitCursor(false);
  EXPECT_FALSE(QGuiApplication::overrideCursor());
  Services().SetWaitCursor(false);  // one end too many changes nothing
  EXPECT_FALSE(QGuiApplication::overrideCursor());
}

#include "QtServices_test.moc"
