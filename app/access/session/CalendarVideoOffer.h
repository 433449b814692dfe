#pragma once
// The offer of the calendar's start video after a completed onboarding: once
// per person and device, never over the synchronisation card or the lock
// screen. The onboarding area shows the dialog through its opener and calls
// the offer at its end.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace tolvane::access {

class OneTimeHints;

// The one-time hint of the offer.
QString calendarVideoHintId();  // "onboarding_calendar_video"

struct CalendarVideoOffer {
  OneTimeHints* hints = nullptr;
  // A full-window blocker is up: the synchronisation card shows or the
  // device is locked.
  std::function<bool()> blockerUp;
  // The root navigator's widget; null when there is none.
  std::function<QWidget*()> rootContext;
  // Shows the calendar video dialog and ends when it closes; unset: nothing
  // to show (the flag is still set).
  std::function<QCoro::Task<void>(QWidget* context)> showDialog;
  // The guide character's hints stay quiet while the offer runs.
  std::function<void()> suspendGuideHints;
  std::function<void()> resumeGuideHints;
  // One wait while a blocker is up; unset: 300 ms.
  std::function<QCoro::Task<void>()> pause;
};

// Ends at once when the person has had the offer. The flag is set before the
// dialog shows, so a dismissed dialog is not offered again. The guide hints
// are resumed in every outcome; an error of the dialog is passed on.
QCoro::Task<void> offerCalendarVideo(CalendarVideoOffer offer);

}  // namespace tolvane::access
