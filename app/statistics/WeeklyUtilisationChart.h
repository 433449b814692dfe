#pragma once
// The card "Auslastung pro Woche": booked against available minutes week by
// week as a filled line, a dashed mark at today, tooltips per week. The
// axis and label rules are pure functions so they are testable headless.

#include "statistics/OperationsStatistics.h"

#include <QWidget>

namespace tolvane::statistics {

// 100, or the highest percent rounded up to the next multiple of 10 above it.
double weeklyChartYMax(const QList<WeeklyUtilizationPoint>& points);
// The indices whose week is labelled on a chart of this width: the last
// always, others on multiples of the step and at least a step before it.
QList<int> weeklyLabelIndices(int count, int chartWidth);
// "dd.MM: 87.5%\n420 / 480 Min".
QString weeklyPointTooltip(const WeeklyUtilizationPoint& point);
// Where today stands on the x axis (index + days / 7), none when no week
// holds it.
std::optional<double> weeklyTodayPosition(const QList<WeeklyUtilizationPoint>& points, const DateTime& now);

class WeeklyUtilisationChart : public QWidget {
  Q_OBJECT
 public:
  explicit WeeklyUtilisationChart(QWidget* parent = nullptr);
  void setPoints(QList<WeeklyUtilizationPoint> points, const DateTime& now);
  const QList<WeeklyUtilizationPoint>& points() const { return points_; }
  // The drawing area and a point's place in it.
  QRectF plotRect() const;
  QPointF pointPosition(int index) const;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent* event) override;

 private:
  QList<WeeklyUtilizationPoint> points_;
  std::optional<double> today_;
};

}  // namespace tolvane::statistics
