/*
 * Polls while the panel is visible until the tour can start, then starts it and stops polling.
 * Show and Hide events switch the timer, and check() does the counting, starting and marking.
 */
#include "calendar/CalendarTourStart.h"

#include "calendar/CalendarSidePanel.h"
#include "ui/feedback/GuidedTour.h"
#include "ui/routes/Routes.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

namespace tolvane {

QString calendarTourHintId() { return QStringLiteral("calendar_tour"); }

bool standsUncovered(const QWidget* target) {
  if (!target || !target->isVisible() || target->rect().isEmpty()) return false;
  if (ui::topModalWidget() || QApplication::activePopupWidget()) return false;
  const QWidget* window = target->window();
  if (!window || !window->isVisible()) return false;
  // childAt expects window coordinates and finds the topmost visible child there, so a sibling
  // lying over the middle is noticed, one over an edge is not.
  const QWidget* at = window->childAt(target->mapTo(window, target->rect().center()));
  return at && (at == target || target->isAncestorOf(at));
}

CalendarTourStart::CalendarTourStart(CalendarSidePanel& panel, CalendarTourMarks marks, std::function<bool()> ready)
    : QObject(&panel), panel_(panel), marks_(std::move(marks)), ready_(std::move(ready)) {
  timer_ = new QTimer(this);
  timer_->setInterval(kCheckMs);
  connect(timer_, &QTimer::timeout, this, &CalendarTourStart::check);
  if (marks_.wasSeen && marks_.wasSeen()) {
    done_ = true;
    return;
  }
  panel.installEventFilter(this);
  // A panel already visible may send no further Show event, so the timer has to start here.
  if (panel.isVisible()) timer_->start();
}

bool CalendarTourStart::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &panel_ && event->type() == QEvent::Hide) {
    // The sidebar went (a narrow window, another page): so does its tour.
    if (tour_) tour_->tour().end();
    calm_ = 0;
    timer_->stop();
  } else if (watched == &panel_ && event->type() == QEvent::Show && !done_) {
    timer_->start();
  }
  return QObject::eventFilter(watched, event);
}

void CalendarTourStart::finish() {
  done_ = true;
  timer_->stop();
  // After a started tour the filter stays, because hiding the panel must still end that tour.
  if (!tour_) panel_.removeEventFilter(this);
}

void CalendarTourStart::check() {
  if (done_) return;
  // Seen meanwhile (another window, the same person): not again.
  if (!marks_.wasSeen || !marks_.markSeen || marks_.wasSeen()) {
    finish();
    return;
  }
  const bool free = (!ready_ || ready_()) && standsUncovered(&panel_);
  // Free, covered, free, free counts 1, 0, 1, 2, so the tour starts at the fourth check.
  calm_ = free ? calm_ + 1 : 0;
  if (calm_ < 2) return;
  ui::GuidedTourOverlay* tour = panel_.startTour();
  // Without a tour nothing is marked and the timer runs on, so two more free checks bring another
  // try.
  if (!tour) {
    calm_ = 0;
    return;
  }
  marks_.markSeen();
  // Must be set before finish(), which reads it to decide about the event filter.
  tour_ = tour;
  finish();
}

}  // namespace tolvane
