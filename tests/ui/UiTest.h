// Driving windows in tests: modal dialogs are answered from a timer that
// finds the active modal widget, as a user at the screen would answer them.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace kvt::test {

// Calls Act with each modal widget that becomes active, until Act returns
// false or the watcher is destroyed; polls every few milliseconds, also from
// inside nested event loops (a modal dialog's, or an export's event pumping).
class ModalWatcher {
 public:
  explicit ModalWatcher(std::function<bool(QWidget*)> act) : act_(std::move(act)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }

 private:
  void Poll() {
    QWidget* w = QApplication::activeModalWidget();
    // Marked once seen: a new dialog may well take the address of an old one.
    if (!w || !w->isVisible() || w->property("kvtTestSeen").toBool()) return;
    w->setProperty("kvtTestSeen", true);
    if (!act_(w)) timer_.stop();
  }
  std::function<bool(QWidget*)> act_;
  QTimer timer_;
};

}  // namespace kvt::test
