#include "korvanta/ui/FileCopyAnimation.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace kvt {

namespace {

const QColor kFolderEdge(150, 110, 20);

// The back of a folder with its tab, in the box R.
void DrawFolderBack(QPainter& p, const QRectF& r) {
  const QColor back(236, 190, 70);
  p.setPen(QPen(kFolderEdge, 1));
  QPainterPath tab;
  tab.moveTo(r.left(), r.top() + r.height() * 0.18);
  tab.lineTo(r.left() + r.width() * 0.08, r.top());
  tab.lineTo(r.left() + r.width() * 0.38, r.top());
  tab.lineTo(r.left() + r.width() * 0.46, r.top() + r.height() * 0.18);
  tab.closeSubpath();
  p.setBrush(back);
  p.drawPath(tab);
  p.drawRect(QRectF(r.left(), r.top() + r.height() * 0.18, r.width(), r.height() * 0.82));
}

// The front flap, leaning forward: a sheet drawn before it goes in behind it.
void DrawFolderFront(QPainter& p, const QRectF& r) {
  const QColor front(252, 214, 110);
  p.setPen(QPen(kFolderEdge, 1));
  QPainterPath flap;
  const double lean = r.width() * 0.12;
  flap.moveTo(r.left() + lean, r.top() + r.height() * 0.36);
  flap.lineTo(r.right() + lean, r.top() + r.height() * 0.36);
  flap.lineTo(r.right(), r.bottom());
  flap.lineTo(r.left(), r.bottom());
  flap.closeSubpath();
  p.setBrush(front);
  p.drawPath(flap);
}

// A sheet of paper with a folded corner and lines of text, centred on C.
void DrawSheet(QPainter& p, QPointF c, double w, double h, double angle) {
  p.save();
  p.translate(c);
  p.rotate(angle);
  const double fold = w * 0.3;
  QPainterPath sheet;
  sheet.moveTo(-w / 2, -h / 2);
  sheet.lineTo(w / 2 - fold, -h / 2);
  sheet.lineTo(w / 2, -h / 2 + fold);
  sheet.lineTo(w / 2, h / 2);
  sheet.lineTo(-w / 2, h / 2);
  sheet.closeSubpath();
  p.setPen(QPen(QColor(90, 90, 110), 1));
  p.setBrush(Qt::white);
  p.drawPath(sheet);
  p.setBrush(QColor(210, 210, 225));
  QPainterPath corner;
  corner.moveTo(w / 2 - fold, -h / 2);
  corner.lineTo(w / 2 - fold, -h / 2 + fold);
  corner.lineTo(w / 2, -h / 2 + fold);
  corner.closeSubpath();
  p.drawPath(corner);
  p.setPen(QPen(QColor(70, 100, 170), 1));
  for (double y = -h / 2 + fold + 3; y < h / 2 - 2; y += 3)
    p.drawLine(QPointF(-w / 2 + 2.5, y), QPointF(w / 2 - 2.5, y));
  p.restore();
}

}  // namespace

TFileCopyAnimation::TFileCopyAnimation(QWidget* parent) : QWidget(parent) {
  // Every frame is drawn once, on the window's background, and then only
  // copied: the window under it need not be painted again for each frame.
  setAttribute(Qt::WA_OpaquePaintEvent);
  timer_.setInterval(FrameMilliseconds);
  connect(&timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void TFileCopyAnimation::SetStopFrame(int frame) {
  stopFrame_ = ((frame % FrameCount) + FrameCount) % FrameCount;
  if (!active_) update();
}

int TFileCopyAnimation::Frame() const {
  if (!active_) return stopFrame_;
  return static_cast<int>((startFrame_ + clock_.elapsed() / FrameMilliseconds) % FrameCount);
}

void TFileCopyAnimation::Play() {
  if (active_) return;
  startFrame_ = stopFrame_;
  clock_.start();
  active_ = true;
  timer_.start();
  update();
}

void TFileCopyAnimation::Stop() {
  if (!active_) return;
  active_ = false;
  timer_.stop();
  update();
}

void TFileCopyAnimation::paintEvent(QPaintEvent*) {
  const qreal ratio = devicePixelRatioF();
  if (cacheSize_ != size() || cacheRatio_ != ratio || cacheBackground_ != palette().window().color()) {
    frames_.assign(FrameCount, QPixmap());
    cacheSize_ = size();
    cacheRatio_ = ratio;
    cacheBackground_ = palette().window().color();
  }
  const int index = Frame();
  QPixmap& frame = frames_[static_cast<std::size_t>(index)];
  if (frame.isNull()) {
    frame = QPixmap(size() * ratio);
    frame.setDevicePixelRatio(ratio);
    frame.fill(cacheBackground_);
    QPainter p(&frame);
    DrawFrame(p, index);
  }
  QPainter(this).drawPixmap(0, 0, frame);
}

void TFileCopyAnimation::DrawFrame(QPainter& p, int frame) const {
  p.setRenderHint(QPainter::Antialiasing);
  const double h = height(), w = width();
  // Folders about two thirds of the height, a third of the width apart,
  // around the middle, as a copy animation of this size usually stands.
  const double fh = std::min(h * 0.72, 34.0), fw = fh * 1.25;
  const double gap = std::min(w * 0.42, 260.0);
  const QRectF from(w / 2 - gap / 2 - fw / 2, h - fh - 3, fw, fh);
  const QRectF to(w / 2 + gap / 2 - fw / 2, h - fh - 3, fw, fh);
  DrawFolderBack(p, from);
  DrawFolderBack(p, to);

  // The sheet leaves the left folder, flies over in an arc and drops into the
  // right one; for the last few frames both folders stand alone.
  const int flight = FrameCount - 4;
  if (frame < flight) {
    const double t = static_cast<double>(frame) / (flight - 1);
    const double x = from.center().x() + (to.center().x() - from.center().x()) * t;
    const double top = from.top() + fh * 0.15, lift = h * 0.62;
    const double y = top - std::sin(t * M_PI) * lift + fh * 0.1;
    const double sh = std::min(h * 0.42, 20.0);
    DrawSheet(p, QPointF(x, std::max(y, sh / 2 + 1)), sh * 0.78, sh, (t - 0.5) * 50.0);
  }
  // The fronts over the sheet, so that it comes out of one and goes into the other.
  DrawFolderFront(p, from);
  DrawFolderFront(p, to);
}

}  // namespace kvt
