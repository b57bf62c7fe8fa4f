/*
 * Paints the wizard's pictures with QPainter on demand, so no image files are needed. The helpers
 * draw a sheet, an arrow and a database into a given place, and two of the public functions
 * combine them on a new pixmap. Each helper leaves its own pen and brush set in the painter, so
 * whatever is drawn next must set its own. Later shapes cover earlier ones, which makes the order
 * of the calls part of the picture.
 */
#include "WizardPictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace kvt {

namespace {

// A sheet with a table on it: a title row and a few rows of cells.
void DrawSheet(QPainter& p, const QRectF& r, const QColor& title) {
  p.setPen(QPen(QColor(60, 60, 60), 1));
  p.setBrush(Qt::white);
  p.drawRect(r);
  const double cellH = r.height() / 7, cellW = r.width() / 3;
  // Inset by one pixel so that the outline drawn before stays visible at the left and the top.
  p.fillRect(QRectF(r.left() + 1, r.top() + 1, r.width() - 1, cellH - 1), title);
  p.setPen(QPen(QColor(150, 150, 150), 1));
  for (int i = 1; i < 7; ++i) p.drawLine(QPointF(r.left(), r.top() + i * cellH), QPointF(r.right(), r.top() + i * cellH));
  for (int i = 1; i < 3; ++i) p.drawLine(QPointF(r.left() + i * cellW, r.top()), QPointF(r.left() + i * cellW, r.bottom()));
}

// A bold arrow pointing right, from the data to the file.
void DrawArrow(QPainter& p, const QPointF& from, double length, double size, const QColor& c) {
  QPainterPath path;
  // Clockwise from the shaft's top left. For the banner icon, from (8, 38) with length 20 and size
  // 10, the shaft spans y 35.5 to 40.5, the head starts at x 23 and the tip is at x 28. The length
  // must exceed size / 2.
  path.moveTo(from.x(), from.y() - size / 4);
  path.lineTo(from.x() + length - size / 2, from.y() - size / 4);
  path.lineTo(from.x() + length - size / 2, from.y() - size / 2);
  path.lineTo(from.x() + length, from.y());
  path.lineTo(from.x() + length - size / 2, from.y() + size / 2);
  path.lineTo(from.x() + length - size / 2, from.y() + size / 4);
  path.lineTo(from.x(), from.y() + size / 4);
  path.closeSubpath();
  p.setPen(QPen(c.darker(140), 1));
  p.setBrush(c);
  p.drawPath(path);
}

// A database: a cylinder.
void DrawDatabase(QPainter& p, const QRectF& r) {
  const double e = r.height() / 5;
  QLinearGradient g(r.topLeft(), r.topRight());
  g.setColorAt(0, QColor(90, 130, 200));
  g.setColorAt(0.5, QColor(170, 200, 245));
  g.setColorAt(1, QColor(70, 105, 175));
  p.setPen(QPen(QColor(30, 50, 100), 1));
  p.setBrush(g);
  QPainterPath body;
  body.moveTo(r.left(), r.top() + e / 2);
  body.lineTo(r.left(), r.bottom() - e / 2);
  // Angles run counter-clockwise from three o'clock, so this goes from the left side through the
  // bottom to the right.
  body.arcTo(QRectF(r.left(), r.bottom() - e, r.width(), e), 180, 180);
  body.lineTo(r.right(), r.top() + e / 2);
  body.closeSubpath();
  p.drawPath(body);
  p.setBrush(QColor(200, 220, 250));
  // The lid comes last, to hide the body's flat top edge.
  p.drawEllipse(QRectF(r.left(), r.top(), r.width(), e));
}

}  // namespace

QPixmap WizardSidePicture() {
  QPixmap pm(95, 230);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 230);
  sky.setColorAt(0, QColor(16, 52, 120));
  sky.setColorAt(1, QColor(40, 140, 150));
  p.fillRect(pm.rect(), sky);
  // Faint rows across the whole picture.
  p.setPen(QPen(QColor(255, 255, 255, 28), 1));
  for (int y = 6; y < 230; y += 12) p.drawLine(0, y, 95, y);
  DrawDatabase(p, QRectF(25, 22, 45, 50));
  // Down from the database to the sheet.
  QPainterPath down;
  down.moveTo(42, 82);
  down.lineTo(53, 82);
  down.lineTo(53, 100);
  down.lineTo(62, 100);
  down.lineTo(47.5, 116);
  down.lineTo(33, 100);
  down.lineTo(42, 100);
  down.closeSubpath();
  p.setPen(QPen(QColor(150, 110, 0), 1));
  p.setBrush(QColor(250, 200, 40));
  p.drawPath(down);
  DrawSheet(p, QRectF(18, 124, 60, 76), QColor(250, 200, 40));
  return pm;
}

QPixmap WizardBannerBackground() {
  QPixmap pm(138, 59);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 138, 0);
  g.setColorAt(0, Qt::white);
  g.setColorAt(1, QColor(196, 214, 240));
  p.fillRect(pm.rect(), g);
  p.setPen(QPen(QColor(160, 185, 225), 1));
  for (int x = 40; x < 138; x += 14) p.drawLine(x, 0, x - 20, 59);
  return pm;
}

QPixmap WizardBannerIcon() {
  QPixmap pm(48, 48);
  // A new pixmap's content is undefined; the other two pictures cover theirs with a gradient
  // instead.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  DrawDatabase(p, QRectF(2, 4, 20, 26));
  DrawSheet(p, QRectF(24, 14, 22, 30), QColor(250, 200, 40));
  // Drawn last, as its tip at x 28 overlaps the sheet, which starts at x 24.
  DrawArrow(p, QPointF(8, 38), 20, 10, QColor(250, 200, 40));
  return pm;
}

}  // namespace kvt
