/*
 * A row of tool buttons that moves through a dataset and edits it. Events from the data link call
 * UpdateButtons, which works out from the dataset's state which buttons make sense; a click goes
 * to BtnClick, which runs the matching dataset call, shows an error as a message and then updates
 * the buttons again. The button number ties it all together: it indexes the names and hints, the
 * glyphs, the stored buttons and the enabled flags.
 */
#include "korvanta/ui/DBNavigator.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include "korvanta/Services.h"

namespace kvt {

class TDBNavigator::Link : public TDataLink {
 public:
  explicit Link(TDBNavigator* bar) : bar_(bar) {}

 protected:
  void DataEvent(TDataEvent) override { bar_->UpdateButtons(); }

 private:
  TDBNavigator* bar_;
};

namespace {

struct ButtonInfo {
  const char* name;
  const char* hint;
};

// The entries must stand in the order of TNavigateBtn, because the constructor uses the same index
// for the name, the hint, the glyph and the command. An entry out of place would give a button the
// hint of another.
constexpr ButtonInfo kButtonInfo[TDBNavigator::ButtonCount] = {
    {"nbFirst", "First record"}, {"nbPrior", "Prior record"}, {"nbNext", "Next record"},
    {"nbLast", "Last record"},   {"nbInsert", "Insert record"}, {"nbDelete", "Delete record"},
    {"nbEdit", "Edit record"},   {"nbPost", "Post edit"},     {"nbCancel", "Cancel edit"},
    {"nbRefresh", "Refresh data"},
};

// The glyph of a button, drawn in Color on a square of Size pixels.
QPixmap Glyph(int button, int size, const QColor& color) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, size / 8.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(color);
  // All shapes scale with the size and keep a margin of a fifth: at 16 pixels the margin is 3.2
  // and the pen 2 wide.
  const double s = size, m = s * 0.2;
  auto triangle = [&](double x0, double x1) {  // pointing from x0 to x1
    QPainterPath t;
    t.moveTo(x0, m + 1);
    t.lineTo(x1, s / 2);
    t.lineTo(x0, s - m - 1);
    t.closeSubpath();
    p.drawPath(t);
  };
  switch (button) {
    case TDBNavigator::nbFirst:
      p.drawLine(QPointF(m + 1, m + 1), QPointF(m + 1, s - m - 1));
      // The tip stops short of the bar so that the two stay apart: at 16 pixels the bar is at x
      // 4.2, the tip at 6.2 and the base at 12.8.
      triangle(s - m, m + 3);
      break;
    case TDBNavigator::nbPrior: triangle(s * 0.7, s * 0.3); break;
    case TDBNavigator::nbNext: triangle(s * 0.3, s * 0.7); break;
    case TDBNavigator::nbLast:
      p.drawLine(QPointF(s - m - 1, m + 1), QPointF(s - m - 1, s - m - 1));
      triangle(m, s - m - 3);
      break;
    case TDBNavigator::nbInsert:
      p.drawLine(QPointF(s / 2, m), QPointF(s / 2, s - m));
      p.drawLine(QPointF(m, s / 2), QPointF(s - m, s / 2));
      break;
    case TDBNavigator::nbDelete: p.drawLine(QPointF(m, s / 2), QPointF(s - m, s / 2)); break;
    case TDBNavigator::nbEdit:  // a pencil
      // The pencil is drawn upright around the origin, then turned 45 degrees clockwise, so its
      // tip points to the lower left. The restore puts the plain coordinates back.
      p.save();
      p.translate(s / 2, s / 2);
      p.rotate(45);
      p.drawRect(QRectF(-s * 0.1, -s * 0.38, s * 0.2, s * 0.55));
      {
        QPainterPath tip;
        tip.moveTo(-s * 0.1, s * 0.2);
        tip.lineTo(s * 0.1, s * 0.2);
        tip.lineTo(0, s * 0.38);
        tip.closeSubpath();
        p.drawPath(tip);
      }
      p.restore();
      break;
    case TDBNavigator::nbPost: {  // a tick
      // With the brush left on, drawPath would close and fill the open line of the tick.
      p.setBrush(Qt::NoBrush);
      QPainterPath tick;
      tick.moveTo(m, s * 0.55);
      tick.lineTo(s * 0.42, s - m - 1);
      tick.lineTo(s - m, m + 1);
      p.drawPath(tick);
      break;
    }
    case TDBNavigator::nbCancel:
      p.drawLine(QPointF(m + 1, m + 1), QPointF(s - m - 1, s - m - 1));
      p.drawLine(QPointF(s - m - 1, m + 1), QPointF(m + 1, s - m - 1));
      break;
    case TDBNavigator::nbRefresh: {  // a circular arrow
      p.setBrush(Qt::NoBrush);
      const QRectF ring(m, m, s - 2 * m, s - 2 * m);
      // drawArc counts in sixteenths of a degree, counter-clockwise from three o'clock: the arc
      // starts at 60 degrees, runs for 280 and leaves a gap of 80.
      p.drawArc(ring, 60 * 16, 280 * 16);
      p.setBrush(color);
      QPainterPath head;
      // The point of the ring at 60 degrees, where the arc starts, from cosine 0.5 and sine 0.866.
      // At size 20 the ring has radius 6 around (10, 10), which gives about (13, 4.8) for the
      // arrow head.
      const QPointF end(ring.center().x() + ring.width() / 2 * 0.5,
                        ring.top() + ring.height() / 2 * (1 - 0.866));
      head.moveTo(end + QPointF(-s * 0.05, -s * 0.16));
      head.lineTo(end + QPointF(s * 0.2, s * 0.02));
      head.lineTo(end + QPointF(-s * 0.08, s * 0.14));
      head.closeSubpath();
      p.drawPath(head);
      break;
    }
  }
  return pm;
}

QIcon ButtonIcon(int button, int size, const QPalette& palette) {
  QIcon icon;
  icon.addPixmap(Glyph(button, size, palette.color(QPalette::Active, QPalette::ButtonText)),
                 QIcon::Normal);
  icon.addPixmap(Glyph(button, size, palette.color(QPalette::Disabled, QPalette::ButtonText)),
                 QIcon::Disabled);
  return icon;
}

}  // namespace

TDBNavigator::TDBNavigator(QWidget* parent)
    : QWidget(parent), link_(std::make_unique<Link>(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Follows the font but never goes below 12: a font height of 17 gives 15, a height of 10 gives
  // 12.
  const int glyph = std::max(12, fontMetrics().height() - 2);
  for (int i = 0; i < ButtonCount; ++i) {
    auto* b = new QToolButton(this);
    b->setObjectName(kButtonInfo[i].name);
    b->setToolTip(tr(kButtonInfo[i].hint));
    b->setIcon(ButtonIcon(i, glyph, palette()));
    b->setIconSize(QSize(glyph, glyph));
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setMinimumWidth(glyph + 10);
    // Held down, these two keep stepping through the records; the others, Delete among them, act
    // once for each click.
    b->setAutoRepeat(i == nbPrior || i == nbNext);
    connect(b, &QToolButton::clicked, this, [this, i] { BtnClick(static_cast<TNavigateBtn>(i)); });
    layout->addWidget(b);
    buttons_[static_cast<std::size_t>(i)] = b;
  }
  // Has to come after the loop, because UpdateButtons uses every entry of buttons_.
  UpdateButtons();
}

// Defined here, where Link is a complete type, as the unique_ptr needs to delete it.
TDBNavigator::~TDBNavigator() = default;

TDataSource* TDBNavigator::DataSource() const { return link_->DataSource(); }

void TDBNavigator::SetDataSource(TDataSource* source) {
  link_->SetDataSource(source);
  UpdateButtons();
}

void TDBNavigator::SetFlat(bool flat) {
  for (QToolButton* b : buttons_) b->setAutoRaise(flat);
}

// Without an open dataset every flag comes out false and the whole bar is disabled. On the first
// of several records, browsing a dataset that can be modified, First, Prior, Post and Cancel are
// off and the rest are on.
void TDBNavigator::UpdateButtons() {
  TDataSet* ds = link_->DataSet();
  const bool active = ds && ds->Active();
  const TDataSetState state = active ? ds->State() : dsInactive;
  const bool editing = state == dsEdit || state == dsInsert;
  const bool canModify = active && ds->CanModify();
  const bool up = active && !ds->Bof();
  const bool down = active && !ds->Eof();
  const bool empty = !active || ds->IsEmpty();
  const bool enabled[ButtonCount] = {
      up, up, down, down,
      canModify,                       // insert
      canModify && !empty,             // delete
      canModify && !editing,           // edit
      canModify && editing,            // post
      canModify && editing,            // cancel
      active && !editing,              // refresh
  };
  for (int i = 0; i < ButtonCount; ++i) buttons_[static_cast<std::size_t>(i)]->setEnabled(enabled[i]);
}

void TDBNavigator::BtnClick(TNavigateBtn button) {
  TDataSet* ds = link_->DataSet();
  if (!ds || !ds->Active()) return;
  try {
    switch (button) {
      case nbFirst: ds->First(); break;
      case nbPrior: ds->Prior(); break;
      case nbNext: ds->Next(); break;
      case nbLast: ds->Last(); break;
      case nbInsert: ds->Insert(); break;
      case nbDelete:
        // A refusal leaves only the switch, so the buttons are still updated below.
        if (confirmDelete_ &&
            Services().MessageBox("Delete record?", "", mtConfirmation, {mbOK, mbCancel}) != mrOk)
          break;
        ds->Delete();
        break;
      case nbEdit: ds->Edit(); break;
      case nbPost: ds->Post(); break;
      case nbCancel: ds->Cancel(); break;
      case nbRefresh: ds->Refresh(); break;
    }
  } catch (const std::exception& e) {
    Services().MessageBox(e.what(), "", mtError, {mbOK});
  }
  // Runs after a failed call too, since the dataset may have changed state before it threw.
  UpdateButtons();
}

}  // namespace kvt
