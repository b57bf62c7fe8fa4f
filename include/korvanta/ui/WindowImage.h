// Pictures of windows, for tests and for the screenshots a person looks at.
#pragma once

#include <QImage>
#include <QString>

class QWidget;

namespace kvt {

// Renders Window and its children as they would be painted now, without a
// screen (the offscreen platform will do); a window that was never shown is
// laid out first. No frame: the window system draws that.
QImage RenderWindow(QWidget* window);
// The same, saved as a PNG file; False when it cannot be written.
bool SaveWindowImage(QWidget* window, const QString& fileName);

// What the screen shows of Window, its frame included, read back from the
// window system (a real X server, where the offscreen platform has nothing).
QImage GrabWindowFromScreen(QWidget* window);

}  // namespace kvt
