#include "statistics/StatisticsCharts.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tolvane::statistics {

namespace {

const QColor kMale(0x4A, 0x90, 0xD9);
const QColor kFemale(0xE0, 0x6C, 0x9F);

QColor halfway(const QColor& a, const QColor& b) {
  return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

void paintNoData(QPainter& p, const QRect& r, const QWidget* w) {
  QColor c = w->palette().color(QPalette::WindowText);
  c.setAlphaF(0.5);
  p.setPen(c);
  p.drawText(r, Qt::AlignCenter, QString::fromUtf8(kNoDataText));
}

}  // namespace

QList<RingSection> genderRingSections(const GenderCounts& counts) {
  const int total = counts.total();
  QList<RingSection> out;
  if (total < 1) return out;
  const struct {
    const char* name;
    int count;
    QColor colour;
  } rows[] = {{"Männlich ", counts.male, kMale},
              {"Weiblich ", counts.female, kFemale},
              {"Divers ", counts.diverse, halfway(kMale, kFemale)}};
  for (const auto& row : rows) {
    const int percent = roundedPercent(row.count, total);
    if (percent == 0) continue;
    out << RingSection{QString::fromUtf8(row.name) + QString::number(percent) + u'%', row.count, row.colour};
  }
  return out;
}

GenderRingChart::GenderRingChart(QWidget* parent) : QWidget(parent) { setMinimumHeight(368); }

void GenderRingChart::setCounts(const GenderCounts& counts) {
  sections_ = genderRingSections(counts);
  update();
}

void GenderRingChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (sections_.isEmpty()) {
    paintNoData(p, rect(), this);
    return;
  }
  int total = 0;
  for (const RingSection& s : sections_) total += s.count;
  const int side = std::min(height() - 36, width() / 2);
  const QRectF ring(16, (height() - side) / 2.0, side, side);
  const double thickness = side * 0.22;
  double angle = 90 * 16;
  for (const RingSection& s : sections_) {
    const double span = -360.0 * 16 * s.count / std::max(total, 1);
    p.setPen(QPen(s.colour, thickness, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(ring.adjusted(thickness / 2, thickness / 2, -thickness / 2, -thickness / 2), int(angle), int(span));
    angle += span;
  }
  // Legend beside the ring: a dot, then the section's title.
  double y = height() / 2.0 - sections_.size() * 14.0;
  const double x = ring.right() + 24;
  p.setPen(Qt::NoPen);
  for (const RingSection& s : sections_) {
    p.setBrush(s.colour);
    p.drawEllipse(QRectF(x, y + 8, 12, 12));
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRectF(x + 20, y, width() - x - 20, 28), Qt::AlignVCenter | Qt::AlignLeft, s.title);
    p.setPen(Qt::NoPen);
    y += 28;
  }
}

AgeBarChart::AgeBarChart(QWidget* parent) : QWidget(parent) { setMinimumHeight(368); }

void AgeBarChart::setBars(const QList<AgeBar>& bars) {
  bars_ = bars;
  update();
}

void AgeBarChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  int max = 0;
  for (const AgeBar& b : bars_) max = std::max(max, b.count);
  if (max == 0) {
    paintNoData(p, rect(), this);
    return;
  }
  const int interval = ageAxisInterval(max);
  const int top = ((max + interval - 1) / interval) * interval;
  const QRectF plot(50, 8, width() - 58, height() - 8 - 22);
  QColor grid = palette().color(QPalette::WindowText);
  grid.setAlphaF(0.15);
  const QColor text = palette().color(QPalette::WindowText);
  for (int v = 0; v <= top; v += interval) {
    const double y = plot.bottom() - plot.height() * v / top;
    p.setPen(QPen(grid, 1));
    p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    p.setPen(text);
    p.drawText(QRectF(0, y - 10, 44, 20), Qt::AlignRight | Qt::AlignVCenter, QString::number(v));
  }
  const int n = int(bars_.size());
  const double barWidth = n < 11 ? 18 : n < 16 ? 12 : 8;
  const double slot = plot.width() / n;
  const int step = ageLabelStep(n, width());
  for (int i = 0; i < n; ++i) {
    const double cx = plot.left() + slot * (i + 0.5);
    const double h = plot.height() * bars_[i].count / top;
    QPainterPath bar;
    bar.addRoundedRect(QRectF(cx - barWidth / 2, plot.bottom() - h, barWidth, h), 6, 6);
    p.fillPath(bar, QColor(0x4F, 0xA5, 0x71));
    if (i % step == 0) {
      p.setPen(text);
      p.drawText(QRectF(cx - 22, plot.bottom() + 2, 44, 20), Qt::AlignCenter, bars_[i].label);
    }
  }
}

}  // namespace tolvane::statistics
