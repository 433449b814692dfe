#pragma once
// The current-time line over a time grid body: where it stands (a pure
// function) and the overlay that looks at the clock every 30 seconds from
// its first show on. The overlay fills the body and lets every pointer
// event through. UI thread.
#include "core/DateTime.h"
#include "ui/timegrid/TimeGridPainters.h"

#include <QDate>
#include <QList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::ui {

// y of the line, or none when today is not among the days or now lies
// outside [startHour, endHour].
std::optional<double> nowLineY(const QList<QDate>& days, int startHour, int endHour, double pixelsPerMinute,
                               const DateTime& now);

class NowLineOverlay : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRefreshMs = 30'000;

  struct Params {
    QList<QDate> days;
    int startHour = 0;
    int endHour = 24;
    double pixelsPerMinute = 1;
    double x = 0;  // where the dot sits: the left edge of the day columns
    QColor color;
    std::function<DateTime()> clock;  // none: the system clock
  };
  explicit NowLineOverlay(Params params, QWidget* parent = nullptr);

  // Reads the clock again (the timer calls it).
  void refresh();
  // Other hours or days over the same clock: the line moves at once.
  void setParams(Params params);
  std::optional<NowLinePainter> painter() const { return painter_; }
  const QTimer& refreshTimer() const { return timer_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  Params params_;
  std::optional<NowLinePainter> painter_;
  QTimer timer_{this};
};

}  // namespace tolvane::ui
