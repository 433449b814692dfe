#pragma once
// The two demographic charts of the first tab, on the chart kit: the gender
// ring with its legend and the age bars with the label step of
// StatisticsFilters.h. "Keine Daten" stands in for an empty chart.

#include "statistics/ChartKit.h"
#include "statistics/StatisticsFilters.h"

#include <QColor>
#include <QWidget>

namespace tolvane::statistics {

// The ring's sections: label with its rounded percentage; a section whose
// percentage rounds to 0 is left out.
QList<RingSection> genderRingSections(const GenderCounts& counts);

class GenderRingChart : public QWidget {
  Q_OBJECT
 public:
  explicit GenderRingChart(QWidget* parent = nullptr);
  void setCounts(const GenderCounts& counts);
  const QList<RingSection>& sections() const { return sections_; }
  QSize sizeHint() const override { return {360, 368}; }

 private:
  QList<RingSection> sections_;
  RingChartWithLegend* ring_;
  QWidget* noData_;
};

class AgeBarChart : public QWidget {
  Q_OBJECT
 public:
  explicit AgeBarChart(QWidget* parent = nullptr);
  void setBars(const QList<AgeBar>& bars);
  const QList<AgeBar>& bars() const { return bars_; }
  QSize sizeHint() const override { return {480, 368}; }

 private:
  QList<AgeBar> bars_;
  BarChartView* chart_;
};

}  // namespace tolvane::statistics
