/*
 * Turns a widget into a picture in two ways: RenderWindow has the widget paint itself, even if it
 * was never shown, while GrabWindowFromScreen copies the screen area its frame covers. A null
 * window gives a null image, which SaveWindowImage reports as false.
 */
#include "korvanta/ui/WindowImage.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace kvt {

QImage RenderWindow(QWidget* window) {
  if (!window) return {};
  if (!window->testAttribute(Qt::WA_WState_Polished)) window->ensurePolished();
  if (!window->isVisible()) {
    // Lay out a window that was never shown, as showing it would.
    window->setAttribute(Qt::WA_DontShowOnScreen, true);
    // WA_DontShowOnScreen must be set before this, so that the show and hide pair lays the widget
    // out without anything appearing.
    window->show();
    window->hide();
    window->setAttribute(Qt::WA_DontShowOnScreen, false);
  }
  return window->grab().toImage();
}

bool SaveWindowImage(QWidget* window, const QString& fileName) {
  const QImage image = RenderWindow(window);
  return !image.isNull() && image.save(fileName, "PNG");
}

QImage GrabWindowFromScreen(QWidget* window) {
  if (!window) return {};
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return {};
  const QRect frame = window->frameGeometry();
  return screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
}

}  // namespace kvt
