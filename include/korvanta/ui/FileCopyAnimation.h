// An animation of files being copied: a sheet of paper flies in an arc from
// one folder to another. Drawn by the widget itself, in whatever size it is
// given; the frames follow the clock, so an animation whose timer fires late
// (the export body lets events run only now and then) skips frames rather
// than slowing down.
#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <vector>

class QPainter;

namespace kvt {

class TFileCopyAnimation : public QWidget {
  Q_OBJECT
 public:
  static constexpr int FrameCount = 36;
  static constexpr int FrameMilliseconds = 60;

  explicit TFileCopyAnimation(QWidget* parent = nullptr);

  // Plays from the current frame on; Stop shows StopFrame.
  void Play();
  void Stop();
  bool Active() const { return active_; }
  int StopFrame() const { return stopFrame_; }
  void SetStopFrame(int frame);
  // The frame shown now.
  int Frame() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void DrawFrame(QPainter& p, int frame) const;

  bool active_ = false;
  int stopFrame_ = 0;
  int startFrame_ = 0;
  QElapsedTimer clock_;
  QTimer timer_;
  // The frames drawn so far, for this size, pixel ratio and background.
  std::vector<QPixmap> frames_;
  QSize cacheSize_;
  qreal cacheRatio_ = 0;
  QColor cacheBackground_;
};

}  // namespace kvt
