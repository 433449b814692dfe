#pragma once
// The calendar's sidebar on wide windows, top to bottom: the product's title
// line, the mini month, the therapists' label and chips, the weekend
// switch, the search field and the entries into the planner, the
// waitlist, the scanner and the appointment requests. UI thread only.

#include "core/StateHolder.h"
#include "core/Stream.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QVBoxLayout;

namespace tolvane::ui {
class AppSwitch;
class GuidedTourOverlay;
class LabeledTextField;
struct TourStep;
}  // namespace tolvane::ui

namespace tolvane {

class CalendarViewModel;
class MiniMonthCalendar;
class TrackingService;
struct CalendarState;

// Below its month the panel shows the demo practice's banner
// (registerCalendarDemoBanner, scheduling/CalendarHooks.h).

// The sidebar's tour, top to bottom: the title line, the therapists' label,
// the search.
const QList<ui::TourStep>& calendarTourSteps();

class CalendarSidePanel : public QWidget {
  Q_OBJECT
 public:
  // `tracking` (may be null) learns that the planner was opened from here.
  CalendarSidePanel(CalendarViewModel& page, std::shared_ptr<TrackingService> tracking, QWidget* parent = nullptr);
  void update(const CalendarState& state);
  MiniMonthCalendar* miniMonth() const { return miniMonth_; }
  int chipCount() const;
  bool showsWeekendSwitch() const;
  QWidget* requestsEntry() const { return requests_; }
  QWidget* entry(const QString& label) const;
  void setRequestCount(int count);
  // Shows the registered demo banner while `demoPractice` holds true.
  void followDemoPractice(StateHolder<bool>& demoPractice);
  QWidget* demoBanner() const { return demoBanner_; }
  // The "Warteliste" entry's badge.
  void setWaitlistCount(int count);
  // The height its column wants with the month at full height; a laptop's
  // panel gives the month a lower height, and a panel too short for the
  // column scrolls the part above the entries.
  QSize sizeHint() const override;
  // The tour over the shown steps: the sidebar's upper part, the therapist
  // chips (only with more than one therapist), the search.
  ui::GuidedTourOverlay* startTour();
  // The scrolling upper part: title line, month, therapists and search.
  QWidget* overview() const { return overview_; }
  QWidget* titleLine() const { return title_; }
  QWidget* therapistsLabel() const { return therapistsLabel_; }
  QWidget* therapistChips() const { return chipBox_; }
  QWidget* searchField() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* buildHead();
  QWidget* buildTherapists();
  QWidget* buildEntries(std::shared_ptr<TrackingService> tracking);
  void fitMonth();
  void rebuildChips(const CalendarState& state);
  void showDemoBanner(bool shown);

  CalendarViewModel& page_;
  QWidget* overview_ = nullptr;
  QWidget* column_ = nullptr;
  QWidget* head_ = nullptr;
  QWidget* title_ = nullptr;
  QWidget* therapists_ = nullptr;
  QWidget* therapistsLabel_ = nullptr;
  MiniMonthCalendar* miniMonth_ = nullptr;
  QVBoxLayout* chips_ = nullptr;
  QWidget* chipBox_ = nullptr;
  QWidget* weekendRow_ = nullptr;
  ui::AppSwitch* weekendSwitch_ = nullptr;
  ui::LabeledTextField* search_ = nullptr;
  QWidget* entryBox_ = nullptr;
  QVBoxLayout* entries_ = nullptr;
  QWidget* requests_ = nullptr;
  int requestCount_ = -1;
  QList<qint64> chipIds_;
  QList<qint64> chipSelected_;
  QPointer<QWidget> demoBanner_;
  Subscription demoPracticeSub_;
};

}  // namespace tolvane
