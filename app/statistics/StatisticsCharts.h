#pragma once
// The two demographic charts of the first tab, drawn from plain values:
// the gender ring with its legend and the age bars with the label step of
// StatisticsFilters.h. "Keine Daten" stands in for an empty chart.

#include "statistics/StatisticsFilters.h"

#include <QColor>
#include <QWidget>

namespace tolvane::statistics {

inline constexpr const char* kNoDataText = "Keine Daten";

// The ring's sections: label with its rounded percentage; a section whose
// percentage rounds to 0 is left out.
struct RingSection {
  QString title;
  int count = 0;
  QColor colour;
  bool operator==(const RingSection&) const = default;
};
QList<RingSection> genderRingSections(const GenderCounts& counts);

class GenderRingChart : public QWidget {
  Q_OBJECT
 public:
  explicit GenderRingChart(QWidget* parent = nullptr);
  void setCounts(const GenderCounts& counts);
  const QList<RingSection>& sections() const { return sections_; }
  QSize sizeHint() const override { return {360, 368}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QList<RingSection> sections_;
};

class AgeBarChart : public QWidget {
  Q_OBJECT
 public:
  explicit AgeBarChart(QWidget* parent = nullptr);
  void setBars(const QList<AgeBar>& bars);
  const QList<AgeBar>& bars() const { return bars_; }
  QSize sizeHint() const override { return {480, 368}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QList<AgeBar> bars_;
};

}  // namespace tolvane::statistics
