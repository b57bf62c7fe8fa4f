// Pictures of windows taken without a screen.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>

#include "WriterFixture.h"
#include "korvanta/ui/FileCopyAnimation.h"
#include "korvanta/ui/WindowImage.h"
#include "korvanta/ui/frmKVTProcess.h"

using namespace kvt;

namespace {
// Pixels in Box darker than the window's background.
int DarkPixels(const QImage& image, const QRect& box) {
  int dark = 0;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x)
      if (image.pixelColor(x, y).lightness() < 100) ++dark;
  return dark;
}
}  // namespace

TEST(WindowImage, RendersAWindowThatWasNeverShownAsItWouldBePainted) {
  test::TempDir dir;
  TfrmKVTProcess f;
  f.Prepare("Korvanta 4.50", "Exporting... (50/100)", "&Cancel", 0, 100, 50);
  f.Animate->Stop();
  const QString file = QString::fromStdString(dir.File("status.png"));
  ASSERT_TRUE(SaveWindowImage(&f, file));
  QImage image(file);
  ASSERT_EQ(image.size(), QSize(442, 87) * f.devicePixelRatio());
  // The bar is half full: its left quarter is drawn unlike its right quarter.
  const QRect bar = f.ProgressBar->geometry();
  EXPECT_NE(image.pixelColor(bar.left() + bar.width() / 4, bar.center().y()),
            image.pixelColor(bar.left() + bar.width() * 3 / 4, bar.center().y()));
  // The status text and the animation's folders are there; below the text, nothing.
  EXPECT_GT(DarkPixels(image, f.lblStatus->geometry()), 20);
  EXPECT_GT(DarkPixels(image, f.Animate->geometry()), 20);
  EXPECT_EQ(DarkPixels(image, QRect(360, 4, 60, 10)), 0);
}
