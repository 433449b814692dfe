/*
 * Paints weekly percentages as a filled line over a four-part grid, with week labels, a dashed
 * mark at today and a tooltip for the week nearest the pointer. The rules for the axis top, the
 * label choice and today's position are free functions on plain values, which the widget calls.
 * setPoints works out today's position once, so the mark moves only with the next setPoints call.
 * Painting and tooltips both go through plotRect and pointPosition, which recompute from the
 * current size and font, so they agree on where a week stands.
 */
#include "statistics/WeeklyUtilisationChart.h"

#include "statistics/ChartSpec.h"
#include "ui/theme/FontScale.h"
#include "ui/theme/Theme.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace tolvane::statistics {

namespace {

constexpr int kLeftAxisMin = 34;
constexpr int kBottomAxis = 22;
constexpr int kTopRoom = 16;  // the "Heute" label
constexpr int kRightRoom = 8;

// The dates start 8 px below the plot, so the height is that gap, the text and 2 px to spare. The
// floor of 22 holds for small fonts: a text height of 10 gives 22, one of 16 gives 26.
int bottomAxisHeight(const QWidget* w) {
  QFont small = w->font();
  small = ui::scaledFont(small, 0.85);
  return std::max(kBottomAxis, 8 + QFontMetrics(small).height() + 2);
}

int leftAxisWidth(const QWidget* w) {
  QFont small = w->font();
  small = ui::scaledFont(small, 0.85);
  return std::max(kLeftAxisMin, QFontMetrics(small).horizontalAdvance(QStringLiteral("100%")) + 6);
}

QString dayMonth(const DateTime& d) {
  const DateTime l = d.toLocal();
  return QStringLiteral("%1.%2").arg(l.day(), 2, 10, QLatin1Char('0')).arg(l.month(), 2, 10, QLatin1Char('0'));
}

}  // namespace

// An empty list gives 100, so the result is never below 100 and pointPosition can divide by it.
// 104.2 becomes 110.
double weeklyChartYMax(const QList<WeeklyUtilizationPoint>& points) {
  double highest = 0;
  for (const WeeklyUtilizationPoint& p : points) highest = std::max(highest, p.percent);
  if (highest <= 100) return 100;
  return std::ceil(highest / 10.0) * 10.0;
}

QList<int> weeklyLabelIndices(int count, int chartWidth) {
  if (count <= 0) return {};
  int step = 1;
  if (count > 1) {
    // One slot per 44 px, the width of a label's rectangle in paintEvent. The test for count > 1
    // keeps the lower bound of std::clamp from exceeding the upper one.
    const int slots = std::clamp(chartWidth / 44, 2, count);
    step = std::clamp((count + slots - 1) / slots, 1, count);
  }
  QList<int> out;
  const int last = count - 1;
  // 12 weeks on 300 px have 6 slots and step 2: 0, 2, 4, 6 and 8 are labelled, 10 is dropped
  // because it is only 1 before the last, and 11 follows.
  for (int i = 0; i < last; ++i)
    if (i % step == 0 && last - i >= step) out << i;
  out << last;
  return out;
}

QString weeklyPointTooltip(const WeeklyUtilizationPoint& point) {
  return dayMonth(point.weekStart) + QStringLiteral(": ") + QString::number(point.percent, 'f', 1) +
         QStringLiteral("%\n") + QString::number(point.bookedMinutes) + QStringLiteral(" / ") +
         QString::number(point.availableMinutes) + QStringLiteral(" Min");
}

std::optional<double> weeklyTodayPosition(const QList<WeeklyUtilizationPoint>& points, const DateTime& now) {
  const DateTime local = now.toLocal();
  // Bare calendar dates are compared, so neither the time of day nor a clock change shifts the day
  // count.
  const QDate today(local.year(), local.month(), local.day());
  for (int i = 0; i < points.size(); ++i) {
    const DateTime w = points[i].weekStart.toLocal();
    const QDate start(w.year(), w.month(), w.day());
    const qint64 days = start.daysTo(today);
    if (days >= 0 && days < 7) return i + double(days) / 7.0;
  }
  return std::nullopt;
}

WeeklyUtilisationChart::WeeklyUtilisationChart(QWidget* parent) : QWidget(parent) {
  setMinimumHeight(368);
  setMouseTracking(true);
}

void WeeklyUtilisationChart::setPoints(QList<WeeklyUtilizationPoint> points, const DateTime& now) {
  points_ = std::move(points);
  today_ = weeklyTodayPosition(points_, now);
  update();
}

QRectF WeeklyUtilisationChart::plotRect() const {
  const int left = leftAxisWidth(this);
  // At least 1 px each way, so the rectangle stays valid when the widget is smaller than its axes.
  return QRectF(left, kTopRoom, std::max(1, width() - left - kRightRoom),
                std::max(1, height() - kTopRoom - bottomAxisHeight(this)));
}

QPointF WeeklyUtilisationChart::pointPosition(int index) const {
  const QRectF r = plotRect();
  const int n = int(points_.size());
  // A single week has no span to divide by and stands in the middle. With 5 weeks on 400 px, index
  // 1 lies 100 px from the left.
  const double x = n <= 1 ? r.center().x() : r.left() + r.width() * index / double(n - 1);
  const double yMax = weeklyChartYMax(points_);
  const double percent = index >= 0 && index < n ? points_[index].percent : 0;
  return {x, r.bottom() - r.height() * std::min(percent, yMax) / yMax};
}

void WeeklyUtilisationChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = plotRect();
  const QColor line = chartPalette()[0];
  const QColor text = palette().color(QPalette::WindowText);
  const double yMax = weeklyChartYMax(points_);

  // Horizontal grid lines with their percent labels, every 25 % of the axis.
  QFont small = font();
  small = ui::scaledFont(small, 0.85);
  p.setFont(small);
  for (int k = 0; k <= 4; ++k) {
    const double value = yMax * k / 4.0;
    const double y = r.bottom() - r.height() * k / 4.0;
    p.setPen(QPen(ui::withOpacity(text, 0.1), 1));
    p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
    p.setPen(ui::withOpacity(text, 0.7));
    p.drawText(QRectF(0, y - 8, r.left() - 4, 16), Qt::AlignRight | Qt::AlignVCenter,
               QString::number(std::lround(value)) + u'%');
  }
  // The grid is already drawn here, so an empty chart still shows its axis.
  if (points_.isEmpty()) return;

  QPainterPath path;
  path.moveTo(pointPosition(0));
  for (int i = 1; i < points_.size(); ++i) path.lineTo(pointPosition(i));
  QPainterPath area = path;
  area.lineTo(pointPosition(int(points_.size()) - 1).x(), r.bottom());
  area.lineTo(pointPosition(0).x(), r.bottom());
  area.closeSubpath();
  p.fillPath(area, ui::withOpacity(line, 0.18));
  p.setPen(QPen(line, 2));
  p.drawPath(path);

  p.setPen(ui::withOpacity(text, 0.7));
  for (int i : weeklyLabelIndices(int(points_.size()), int(r.width()))) {
    // Kept inside the widget: the last label ends at the right edge.
    const double x = std::clamp(pointPosition(i).x(), 22.0, width() - 22.0);
    p.drawText(QRectF(x - 22, r.bottom() + 8, 44, bottomAxisHeight(this) - 8), Qt::AlignHCenter | Qt::AlignTop,
               dayMonth(points_[i].weekStart));
  }

  if (today_) {
    const int n = int(points_.size());
    // The same mapping as in pointPosition, repeated because today's index is fractional; change
    // both together.
    const double x = n <= 1 ? r.center().x() : r.left() + r.width() * *today_ / double(n - 1);
    QPen dashed(ui::withOpacity(text, 0.6), 1, Qt::DashLine);
    p.setPen(dashed);
    p.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
    p.drawText(QPointF(x + 4, r.top() - 4), QStringLiteral("Heute"));
  }
}

bool WeeklyUtilisationChart::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip && !points_.isEmpty()) {
    auto* help = static_cast<QHelpEvent*>(e);
    int nearest = 0;
    double best = 1e9;
    for (int i = 0; i < points_.size(); ++i) {
      const double d = std::abs(pointPosition(i).x() - help->pos().x());
      // The strict comparison keeps the earlier week on a tie.
      if (d < best) best = d, nearest = i;
    }
    QToolTip::showText(help->globalPos(), weeklyPointTooltip(points_[nearest]), this);
    return true;
  }
  return QWidget::event(e);
}

}  // namespace tolvane::statistics
