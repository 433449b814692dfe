#pragma once
// The tabs "Praxisbetrieb" and "Finanzen" of the statistics page: columns of
// cards over the dashboard's figures, rebuilt on every change of the
// dashboard. The texts and colours each card shows are worked out by the
// pure helpers below, so that they are testable without a window.

#include "statistics/ChartKit.h"
#include "statistics/StatisticsDashboardViewModel.h"

#include <QWidget>

class QBoxLayout;
class QComboBox;
class QGridLayout;
class QVBoxLayout;

namespace tolvane::statistics {

// ---- texts and values of the cards ----

// label + ": " + count + " (" + percent + "%)" per entry above 0.
QList<LegendEntry> countLegend(const QList<RingSection>& sections);
QList<RingSection> prescriptionUseSections(const PrescriptionUtilizationSummary& s);
QList<RingSection> statusSections(const QList<StatusCount>& counts);
// The heat map cell's fill opacity and tooltip.
double heatCellOpacity(int minutes, int maxMinutes);
QString heatCellTooltip(int weekday, int hour, int count, int minutes);  // weekday 0 = Monday
// The utilisation bar's filled fraction: percent / scale, scale the
// largest percent but at least 100.
double utilisationFraction(double percent, double largestPercent);
// The small-business badge on the "Finanzen" label: shown while the
// card warns.
bool financeTabShowsBadge(const SmallBusinessState& state);

// A key figure: title, a large value and a second line.
class KpiTile : public QWidget {
  Q_OBJECT
 public:
  KpiTile(QString title, QWidget* parent = nullptr);
  void setValue(const QString& value, const QString& subtitle);
  QString value() const;
  QString subtitle() const;

 private:
  QWidget* valueText_;
  QWidget* subtitleText_;
};

// Four tiles in a row from 900 px, two per row below.
class KpiTileRow : public QWidget {
  Q_OBJECT
 public:
  explicit KpiTileRow(QList<KpiTile*> tiles, QWidget* parent = nullptr);
  int columns() const { return columns_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place(int columns);
  QList<KpiTile*> tiles_;
  QGridLayout* grid_;
  int columns_ = 0;
};

// Two cards side by side from 900 px, one above the other below.
class CardPair : public QWidget {
  Q_OBJECT
 public:
  CardPair(QWidget* first, QWidget* second, QWidget* parent = nullptr);
  bool sideBySide() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QBoxLayout* row_;
};

// Weekdays down, hours across: each cell tinted by its booked minutes.
class PeakHoursHeatmap : public QWidget {
  Q_OBJECT
 public:
  explicit PeakHoursHeatmap(QWidget* parent = nullptr);
  void setData(const PeakHoursData& data);
  const PeakHoursData& data() const { return data_; }
  // The cell under a point (weekday, hour), if any.
  std::optional<std::pair<int, int>> cellAt(const QPoint& point) const;
  QRect cellRect(int weekday, int hour) const;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent* event) override;

 private:
  PeakHoursData data_;
};

// One row per therapist: name, bar, percent.
class UtilisationRows : public QWidget {
  Q_OBJECT
 public:
  explicit UtilisationRows(QWidget* parent = nullptr);
  void setRows(const QList<TherapistUtilization>& rows);

 private:
  QVBoxLayout* column_;
};

class CustomChartCard;
class CustomChartInput;

class OperationsTab : public QWidget {
  Q_OBJECT
 public:
  // With `customChart` (the finance right) the header card holds the
  // question input and the tab shows the message and chart cards;
  // `onFeedback` opens the feedback form.
  explicit OperationsTab(StatisticsDashboardViewModel* dashboard, bool customChart = false,
                         std::function<void()> onFeedback = {}, QWidget* parent = nullptr);
  void refresh();
  QComboBox* rangeChoice() const { return range_; }
  CustomChartInput* chartInput() const { return chartInput_; }
  QWidget* chartMessageCard() const { return chartMessageCard_; }
  CustomChartCard* chartCard() const { return chartCard_; }
  QList<KpiTile*> tiles() const { return tiles_; }
  PeakHoursHeatmap* heatmap() const { return heatmap_; }
  UtilisationRows* utilisation() const { return utilisation_; }

 private:
  StatisticsDashboardViewModel* dashboard_;
  QComboBox* range_;
  QList<KpiTile*> tiles_;
  UtilisationRows* utilisation_;
  QWidget* utilisationEmpty_;
  RingChartWithLegend* prescriptionRing_;
  QWidget* prescriptionEmpty_;
  QWidget* withoutNote_;
  RingChartWithLegend* statusRing_;
  QWidget* statusEmpty_;
  BarChartView* newPatients_;
  PeakHoursHeatmap* heatmap_;
  QWidget* heatmapEmpty_;
  CustomChartInput* chartInput_ = nullptr;
  QWidget* chartMessageCard_ = nullptr;
  QWidget* chartMessageText_ = nullptr;
  CustomChartCard* chartCard_ = nullptr;
};

class SmallBusinessCard : public QWidget {
  Q_OBJECT
 public:
  explicit SmallBusinessCard(QWidget* parent = nullptr);
  void setUsage(const YearRevenue& usage);
  const SmallBusinessState& state() const { return state_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  SmallBusinessState state_;
  int year_ = 0;
};

class FinanceTab : public QWidget {
  Q_OBJECT
 public:
  explicit FinanceTab(StatisticsDashboardViewModel* dashboard, QWidget* parent = nullptr);
  void refresh();
  QComboBox* periodChoice() const { return period_; }
  QList<KpiTile*> tiles() const { return tiles_; }
  SmallBusinessCard* smallBusiness() const { return smallBusiness_; }
  BarChartView* revenueChart() const { return revenue_; }

 private:
  StatisticsDashboardViewModel* dashboard_;
  QComboBox* period_;
  QList<KpiTile*> tiles_;
  SmallBusinessCard* smallBusiness_;
  QWidget* revenueSubtitle_;
  BarChartView* revenue_;
  QWidget* revenueEmpty_;
  RingChartWithLegend* receivablesRing_;
  QWidget* receivablesEmpty_;
  BarChartView* durations_;
};

}  // namespace tolvane::statistics
