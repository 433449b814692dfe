#pragma once
// The statistics cards' charts on QtCharts (through ChartModule.h): the ring with its legend rows
// and the bar chart with the axis interval and label step of
// StatisticsFilters.h. They draw what they are given; which entries, values
// and colours a card shows is the dashboard's to decide. Animations are off,
// so a chart is complete in its first frame.

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QChartView;
class QLabel;
class QBoxLayout;

namespace tolvane::statistics {

inline constexpr const char* kNoDataText = "Keine Daten";

// A 12 px dot in the entry's colour, 8 px, the text, and optionally a
// trailing element at the row's end (the text then takes the free width
// between; without one the row is only as wide as its content).
class LegendRow : public QWidget {
  Q_OBJECT
 public:
  LegendRow(const QColor& colour, const QString& text, QWidget* trailing = nullptr, QWidget* parent = nullptr);
  QString text() const;
  // The text at the row's end; empty without one.
  QString trailingText() const;
  QColor colour() const { return colour_; }

 private:
  QColor colour_;
  QLabel* text_;
  QLabel* trailingText_ = nullptr;
};

struct RingSection {
  QString title;  // for the legend that lists it; the ring draws no titles
  int count = 0;
  QColor colour;
  bool operator==(const RingSection&) const = default;
};

struct LegendEntry {
  QColor colour;
  QString text;
  QString trailing;  // shown at the row's end when not empty
  bool operator==(const LegendEntry&) const = default;
};

struct RingChartParams {
  QList<RingSection> sections;
  QList<LegendEntry> legend;
  int size = 240;          // the ring's square, in px
  int holeRadius = 70;     // the centre hole, in px
  int sectionRadius = 0;   // the sections' outer radius; 0: half the size
  bool compact = false;    // legend below the ring instead of beside it
  bool operator==(const RingChartParams&) const = default;
};

// The sections of the ring as pie slices: each section's value, with a
// transparent slice between two sections that keeps them 4 px apart at the
// ring's middle radius. Exposed for its test.
struct RingSlice {
  double value = 0;
  QColor colour;  // invalid: a gap
  bool operator==(const RingSlice&) const = default;
};
QList<RingSlice> ringSlices(const QList<RingSection>& sections, double middleRadius, double gapPx = 4);

class RingChartWithLegend : public QWidget {
  Q_OBJECT
 public:
  explicit RingChartWithLegend(RingChartParams params = {}, QWidget* parent = nullptr);
  void setParams(RingChartParams params);
  const RingChartParams& params() const { return params_; }
  // The chart (ChartModule.h); null without the charts' module.
  QChartView* chartView() const { return view_; }
  QList<LegendRow*> legendRows() const;

 private:
  void rebuild();

  RingChartParams params_;
  QChartView* view_;
  QWidget* viewWidget_;  // the chart as a widget, or an empty one without it
  QWidget* legend_;
  QBoxLayout* outer_;
};

struct BarEntry {
  QString label;
  double value = 0;
  QColor colour;
  bool operator==(const BarEntry&) const = default;
};

// The value axis of a bar chart: the step of its grid lines (0: the count
// interval of the largest value) and the text at each line (none: the whole
// number).
struct BarAxis {
  int interval = 0;
  std::function<QString(double)> label;
};

// Bars from 0 with grid lines at the axis interval of the largest value and
// every `ageLabelStep`-th label below; "Keine Daten" when every value is 0.
class BarChartView : public QWidget {
  Q_OBJECT
 public:
  explicit BarChartView(QWidget* parent = nullptr);
  void setEntries(QList<BarEntry> entries, BarAxis axis = {});
  const QList<BarEntry>& entries() const { return entries_; }
  // What a bar says while the pointer rests on it; without a text of its
  // own, its label, ": " and its value as a whole number.
  void setBarTooltip(std::function<QString(const BarEntry&)> tooltip) { tooltip_ = std::move(tooltip); }
  QString barTooltip(int index) const;
  QChartView* chartView() const { return view_; }
  bool showsNoData() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  void fitBarWidth();
  int labelStep() const;

  QList<BarEntry> entries_;
  BarAxis axis_;
  std::function<QString(const BarEntry&)> tooltip_;
  int shownStep_ = 0;
  QChartView* view_;     // null without the charts' module
  QWidget* viewWidget_;  // the chart as a widget, or an empty one without it
  QLabel* noData_;
};

}  // namespace tolvane::statistics
