#pragma once
// The custom chart's pieces on the operations tab: the question input of
// the header card, the message card and the chart card. They show the
// dashboard's chart state and call its actions; the state itself lives in
// the dashboard.

#include "statistics/CustomChart.h"

#include <QWidget>

class QBoxLayout;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QLabel;
namespace tolvane::ui {
class ThemedText;
}

namespace tolvane::statistics {

class BarChartView;
class RingChartWithLegend;
class StatisticsDashboardViewModel;

// The legend line of one entry: label + ": " + value + " (" + percent + "%)".
QString customChartLegendText(const ChartEntry& entry, double sum, const QString& measure);

// Chip, field, "Feedback", "Erstellen" (a progress ring while busy), in one
// row from 560 px, the field alone above the rest below.
class CustomChartInput : public QWidget {
  Q_OBJECT
 public:
  CustomChartInput(StatisticsDashboardViewModel* dashboard, std::function<void()> onFeedback, QWidget* parent = nullptr);
  void refresh();
  QLineEdit* field() const { return field_; }
  QPushButton* createButton() const { return create_; }
  QWidget* progress() const { return progress_; }
  bool oneRow() const { return oneRow_; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void place(bool oneRow);
  StatisticsDashboardViewModel* dashboard_;
  QWidget* chip_;
  QLineEdit* field_;
  QPushButton* feedback_;
  QPushButton* create_;
  QWidget* progress_;
  QGridLayout* grid_;
  bool oneRow_ = false;
  bool placed_ = false;
};

// The chart of the current description: a ring with its legend (beside it
// from 420 px) or bars; "Keine Daten" when every value is 0.
class CustomChartCard : public QWidget {
  Q_OBJECT
 public:
  explicit CustomChartCard(StatisticsDashboardViewModel* dashboard, QWidget* parent = nullptr);
  void refresh();
  QWidget* noData() const { return noData_; }
  RingChartWithLegend* ring() const { return ring_; }
  BarChartView* bars() const { return bars_; }
  QString title() const;
  void remove();

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  StatisticsDashboardViewModel* dashboard_;
  ui::ThemedText* title_;
  QWidget* noData_;
  RingChartWithLegend* ring_;
  BarChartView* bars_;
};

}  // namespace tolvane::statistics
