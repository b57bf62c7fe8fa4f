#include "korvanta/ui/LayoutPreview.h"

#include <QPainter>
#include <QRandomGenerator>

#include "korvanta/ExportDS.h"
#include "korvanta/ui/QtConvert.h"

namespace kvt {

TLayoutPreview::TLayoutPreview(QWidget* parent) : QWidget(parent) {
  setFixedSize(116, 135);
  setAutoFillBackground(false);
}

void TLayoutPreview::SetLayout(TKVTLayout layout) {
  layout_ = layout;
  update();
}

void TLayoutPreview::SetStyle(int style) {
  style_ = style;
  update();
}

void TLayoutPreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor black(Qt::black), gray(0x80, 0x80, 0x80);
  p.fillRect(rect(), Qt::white);
  p.fillRect(10, 5, 35, 5, black);              // a header line
  p.fillRect(width() - 30, 120, 20, 5, gray);   // a footer line

  // The style's preset pair, taken from the style itself. A new style object
  // already is the first style, so it is switched away and back to fill it.
  const auto style = static_cast<TKVTStyle>(style_ >= esNormal && style_ <= esWheat ? style_ : 0);
  TKorvantaStyle colours;
  colours.SetStyle(style == esPriceList ? esNormal : esPriceList);
  colours.SetStyle(style);
  const QColor odd = ToQColor(colours.OddColor(), palette());
  const QColor even = ToQColor(colours.EvenColor(), palette());

  if (layout_ == elTabularForm) {
    // Records of three fields, each framed: a caption mark and a value mark
    // of changing width per field.
    int gap = 0;
    for (int i = 0; i < 15; ++i) {
      const int y = gap + 6 * i + 18;
      p.fillRect(10, y, 16, 3, black);
      p.fillRect(30, y, 16 + static_cast<int>(QRandomGenerator::global()->bounded(50)), 3, gray);
      if (i % 3 == 2) {
        const int top = gap + 6 * i + 4, bottom = gap + 6 * i + 22;
        p.setPen(black);
        p.drawLine(8, top, 108, top);
        p.drawLine(108, top, 108, bottom);
        p.drawLine(108, bottom, 8, bottom);
        p.drawLine(8, bottom, 8, top);
        gap += 3;
      }
    }
    return;
  }
  // Columnar and reversed columnar: a grid of five columns and sixteen rows,
  // the title marks black (the first row, or the first column when reversed).
  for (int c = 0; c < 5; ++c) {
    for (int r = 0; r < 16; ++r) {
      p.fillRect(8 + 20 * c, 18 + 6 * r, 20, 6, r % 2 ? odd : even);
      const bool title = layout_ == elColumnar ? r == 0 : c == 0;
      p.fillRect(12 + 20 * c, 21 + 6 * r, 12, 2, title ? black : gray);
    }
  }
  p.setPen(black);
  for (int c = 0; c <= 5; ++c) p.drawLine(8 + 20 * c, 18, 8 + 20 * c, 114);
  for (int r = 0; r <= 16; ++r) p.drawLine(8, 18 + 6 * r, 108, 18 + 6 * r);
}

}  // namespace kvt
