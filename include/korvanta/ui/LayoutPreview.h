// The small picture of the wizard's layout page: a header line, records in
// the chosen layout coloured in the chosen style's odd and even colours, and
// a footer line, drawn in a 116 x 135 box. The value marks of the tabular
// form get new random widths at every repaint.
#pragma once

#include <QWidget>

#include "korvanta/KVTEngine.h"

namespace kvt {

class TLayoutPreview : public QWidget {
  Q_OBJECT
 public:
  explicit TLayoutPreview(QWidget* parent = nullptr);

  void SetLayout(TKVTLayout layout);
  TKVTLayout Layout() const { return layout_; }
  // The style whose preset colours fill the rows; out of range: the first.
  void SetStyle(int style);
  int Style() const { return style_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TKVTLayout layout_ = elColumnar;
  int style_ = 0;
};

}  // namespace kvt
