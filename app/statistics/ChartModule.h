#pragma once
// The charts' drawing on QtCharts, from a module of the program's own loaded
// at the first chart (QtCharts, with Qt's OpenGL widgets, is not linked into
// the program, whose every start would load it). ChartKit's widgets hand
// the module plain figures; the module builds the chart's series and axes.
// UI thread only.

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QChartView;
class QWidget;

namespace tolvane::statistics {

// One slice of a ring (ChartKit.h's RingSlice): an invalid colour is a gap.
struct ChartRingSlice {
  double value = 0;
  QColor colour;
};

struct ChartBar {
  double value = 0;
  QColor colour;
};

// A bar chart as ChartKit lays it out: the bars, the category texts under
// them, the value axis up to `top` with lines every `interval` (their
// texts by `lineLabel`, none: the whole number).
struct ChartBars {
  QList<ChartBar> bars;
  QStringList categories;
  int top = 0;
  int interval = 1;
  std::function<QString(double)> lineLabel;
  QColor text;
  QColor grid;
};

class ChartModule {
 public:
  virtual ~ChartModule() = default;
  // A chart that draws only its series: no title, legend, background,
  // margin, frame or scroll bars; antialiased; no animations.
  virtual QChartView* createView(QWidget* parent) const = 0;
  // The ring: one pie series of `slices`, unlabelled and without borders,
  // at `pieSize` and `holeSize` (shares of the view).
  virtual void showRing(QChartView* view, double pieSize, double holeSize, const QList<ChartRingSlice>& slices) const = 0;
  // Removes every series and axis.
  virtual void clear(QChartView* view) const = 0;
  // Stacked bars, one set per colour, each bar in its own; `hovered` is told
  // when the pointer enters (true) or leaves a bar.
  virtual void showBars(QChartView* view, const ChartBars& bars, std::function<void(bool, int)> hovered) const = 0;
  virtual bool hasSeries(const QChartView* view) const = 0;
  // The bars `px` wide of `count` slots, over the plot area's width (or
  // `fallbackWidth` before it is laid out).
  virtual void fitBarWidth(QChartView* view, double px, int count, double fallbackWidth) const = 0;
  // The view as a widget (QChartView is one).
  virtual QWidget* widget(QChartView* view) const = 0;
};

// The module's charts, loaded at the first call; null when the module is
// missing or of another build (the cause logged).
const ChartModule* chartModule();

// The module's one function, `tolvane_chart_module(version)`.
inline constexpr int kChartModuleInterface = 1;
using ChartModuleEntry = const ChartModule* (*)(int version);

}  // namespace tolvane::statistics
