// The charts on QtCharts: a module of its own, loaded at the first chart
// (statistics/ChartModuleLoader.cpp), that uses only Qt's functions.
#include "statistics/ChartModule.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QStackedBarSeries>
#include <QValueAxis>

#include <algorithm>

namespace tolvane::statistics {

namespace {

// Holds no fields: what is shown lives in the chart of the view handed in, so one shared instance
// can serve several views.
class QtChartModule final : public ChartModule {
 public:
  QChartView* createView(QWidget* parent) const override {
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setPlotAreaBackgroundVisible(false);
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setAnimationOptions(QChart::NoAnimation);
    // The view takes ownership of the chart, and a given parent owns the view.
    auto* view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setFrameShape(QFrame::NoFrame);
    view->setStyleSheet(QStringLiteral("background: transparent;"));
    view->setAttribute(Qt::WA_TranslucentBackground);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return view;
  }

  void showRing(QChartView* view, double pieSize, double holeSize, const QList<ChartRingSlice>& slices) const override {
    QPieSeries* series = nullptr;
    const QList<QAbstractSeries*> shown = view->chart()->series();
    // A ring already shown is reused and only its slices are replaced. Bars are not removed here,
    // so a view that showed bars needs clear first.
    if (!shown.isEmpty()) series = qobject_cast<QPieSeries*>(shown.front());
    if (!series) {
      series = new QPieSeries;
      view->chart()->addSeries(series);
    }
    series->clear();
    series->setPieSize(pieSize);
    series->setHoleSize(holeSize);
    for (const ChartRingSlice& s : slices) {
      auto* slice = series->append(QString(), s.value);
      slice->setLabelVisible(false);
      slice->setBorderWidth(0);
      slice->setBorderColor(Qt::transparent);
      // An invalid colour marks a gap: it keeps its share of the circle but is painted
      // transparent.
      slice->setColor(s.colour.isValid() ? s.colour : QColor(Qt::transparent));
    }
  }

  void clear(QChartView* view) const override {
    QChart* chart = view->chart();
    // removeAllSeries deletes the series, but removeAxis hands the axis back to the caller, so
    // each one is deleted here.
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
      chart->removeAxis(axis);
      delete axis;
    }
  }

  // Adds a new series and new axes without taking old ones away; call clear before showing bars
  // again, or they pile up.
  void showBars(QChartView* view, const ChartBars& bars, std::function<void(bool, int)> hovered) const override {
    QChart* chart = view->chart();
    // One set per colour: a stacked series draws each bar in its own colour
    // (the other sets hold 0 there and draw nothing).
    auto* series = new QStackedBarSeries;
    QList<QColor> colours;
    for (const ChartBar& b : bars.bars)
      if (!colours.contains(b.colour)) colours << b.colour;
    for (const QColor& colour : colours) {
      auto* set = new QBarSet(QString());
      set->setColor(colour);
      set->setBorderColor(colour);
      // Each set holds a value for every bar, so the hovered index is the bar's position whatever
      // its colour. Green 4, orange 2, green 3 give the sets 4, 0, 3 and 0, 2, 0.
      for (const ChartBar& b : bars.bars) *set << (b.colour == colour ? b.value : 0.0);
      series->append(set);
    }
    chart->addSeries(series);
    // The connection ends with the series or the view, whichever goes first. The callback is
    // called unchecked, so it must not be empty.
    QObject::connect(series, &QStackedBarSeries::hovered, view,
                     [hovered = std::move(hovered)](bool over, int index, QBarSet*) { hovered(over, index); });

    auto* x = new QBarCategoryAxis;
    x->append(bars.categories);
    x->setGridLineVisible(false);
    x->setTruncateLabels(false);  // a shown label may spread over the hidden ones beside it
    x->setLineVisible(false);
    x->setLabelsColor(bars.text);
    QAbstractAxis* y = nullptr;
    if (bars.lineLabel) {
      // Own texts stand on the grid lines as the end values of categories.
      auto* lines = new QCategoryAxis;
      lines->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
      lines->setStartValue(0);
      // The interval must be positive, or v never passes the top. A top of 100 with interval 25
      // gives texts at 0, 25, 50, 75 and 100.
      for (qint64 v = 0; v <= bars.top; v += bars.interval) lines->append(bars.lineLabel(double(v)), double(v));
      lines->setRange(0, bars.top);
      y = lines;
    } else {
      auto* counts = new QValueAxis;
      counts->setRange(0, bars.top);
      // Dynamic ticks count from the anchor 0 in steps of the interval, which puts the grid lines
      // on the same multiples as in the branch above.
      counts->setTickType(QValueAxis::TicksDynamic);
      counts->setTickAnchor(0);
      counts->setTickInterval(bars.interval);
      counts->setLabelFormat(QStringLiteral("%d"));
      y = counts;
    }
    y->setLineVisible(false);
    y->setGridLineColor(bars.grid);
    y->setLabelsColor(bars.text);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    // A series can be attached only to axes already in its chart, so this comes after addSeries
    // and addAxis.
    series->attachAxis(x);
    series->attachAxis(y);
  }

  bool hasSeries(const QChartView* view) const override { return !view->chart()->series().isEmpty(); }

  void fitBarWidth(QChartView* view, double px, int count, double fallbackWidth) const override {
    const auto series = view->chart()->series();
    if (series.isEmpty()) return;
    // The cast is unchecked: the first series must come from showBars, not from showRing.
    auto* bars = static_cast<QStackedBarSeries*>(series.front());
    const double plotWidth = view->chart()->plotArea().width();
    // Before the first layout the plot area may have no width yet; the fallback then avoids a
    // division by zero.
    const double plot = plotWidth > 0 ? plotWidth : fallbackWidth;
    // The bar width is a share of one category's slot. 6 bars of 40 px on a 480 px plot have slots
    // of 80 px, so 40 * 6 / 480 = 0.5.
    bars->setBarWidth(std::clamp(px * count / plot, 0.05, 1.0));
  }

  QWidget* widget(QChartView* view) const override { return view; }
};

}  // namespace

}  // namespace tolvane::statistics

// C linkage keeps the symbol name unmangled for lookup by name. Another interface version gets
// null, so a caller never uses a class layout it was not built for. The instance is static and
// must not be deleted by the caller.
extern "C" __attribute__((visibility("default"))) const tolvane::statistics::ChartModule* tolvane_chart_module(
    int version) {
  static const tolvane::statistics::QtChartModule module;
  return version == tolvane::statistics::kChartModuleInterface ? &module : nullptr;
}
