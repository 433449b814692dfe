#pragma once
// The waitlist card's small week preview: this week (and the next when the
// days to cover run past Sunday) as a time grid that does not scroll, with
// the waiting patient's available windows as boxes. It gives the grid a
// body of its own: grid lines, hour labels, the boxes placed in lanes and
// the current-time line. UI thread only.
#include "core/DateTime.h"
#include "ui/timegrid/TimeGridLayout.h"
#include "ui/timegrid/TimeGridPainters.h"
#include "ui/timegrid/WeekTimeGrid.h"

#include <QColor>
#include <QRectF>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::ui {

inline constexpr double kPreviewPixelsPerMinute = 0.42;
inline constexpr double kPreviewTimeColumn = 42;
inline constexpr double kPreviewHeaderHeight = 40;

struct WaitlistWeekPreviewParams {
  QList<TimeGridEntry<QVariant>> entries;
  int days = 7;  // days to cover from today
  int startHour = 7;
  int endHour = 20;
  std::optional<QColor> color;      // none: the theme's primary
  std::function<DateTime()> clock;  // none: the system clock
};

// Whether the preview needs the next week too: today + days − 1 lies after
// this week's Sunday.
int waitlistPreviewWeekCount(const QDate& today, int days);
// (endHour − startHour) · 60 · 0.42 + 50.
double waitlistPreviewHeight(int startHour, int endHour);

// The preview's page body.
class WaitlistPreviewBody : public QWidget {
  Q_OBJECT
 public:
  WaitlistPreviewBody(const TimeGridBodyContext& context, QList<TimeGridEntry<QVariant>> entries, QColor color,
                      QColor nowLineColor, std::function<DateTime()> clock, QWidget* parent = nullptr);

  // The boxes in the body's coordinates, before their 1 px margin.
  const QList<QRectF>& entryBoxes() const { return boxes_; }
  TimeGridPainter gridPainter() const { return grid_; }
  double hourAreaTop() const { return top_; }
  QWidget* nowLine() const { return nowLine_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int startHour_;
  int endHour_;
  double top_;
  TimeGridPainter grid_;
  QColor color_;
  QList<QRectF> boxes_;
  QWidget* headerRow_;
  QWidget* nowLine_ = nullptr;
};

class WaitlistWeekPreview : public QWidget {
  Q_OBJECT
 public:
  explicit WaitlistWeekPreview(WaitlistWeekPreviewParams params, QWidget* parent = nullptr);

  QList<WeekTimeGrid*> weeks() const { return weeks_; }
  // The frame of a week: the grid lies 1 px inside it.
  QRectF frameOf(int week) const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  WaitlistWeekPreviewParams params_;
  QList<WeekTimeGrid*> weeks_;
};

}  // namespace tolvane::ui
