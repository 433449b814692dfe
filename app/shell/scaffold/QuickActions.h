#pragma once
// The actions behind the function keys (F1 help, F2 appointment planner,
// F3 waitlist, F4 calendar on today, F5 patients, F6 AI scanner), the leave
// check that protects unsaved patient data before such a jump, and the help
// opening with the current screen's context.
//
// The navigation goes through the application's router (appRouter());
// without one the actions end silently. Nothing reports a failure: a
// refused leave check or a missing router simply ends the action.
//
// UI thread only.

#include "shell/scaffold/ScaffoldServices.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

namespace tolvane::shell {

class Navigator;

// True when the user may leave the current screen: no check in
// unsavedChangesGuard, no unsaved changes or no page → true; else the
// discard-changes dialog decides (true only for "Verwerfen").
QCoro::Task<bool> confirmLeaveUnsavedChanges();

QCoro::Task<void> openAiScanner();           // F6
QCoro::Task<void> openPatients();            // F5
QCoro::Task<void> openCalendarToday();       // F4, also when the calendar is shown
QCoro::Task<void> openWaitlist();            // F3
QCoro::Task<void> openAppointmentPlanner();  // F2
// F1, without a leave check: nothing while the device is locked, while a
// help opening runs or without a root navigator or help opener.
QCoro::Task<void> openHelp();

struct HelpOptions {
  std::optional<QString> initialEntry;
  std::optional<QColor> primaryColor;
  std::optional<QColor> secondaryColor;
  bool flag = false;
  std::optional<ui::TolHintFollowUp> followUp;
};
// Collects the screen description, the role text and the screenshot, then
// hands them with the options to the help area's opener (none registered:
// nothing). Stops when the context has gone in the meantime.
QCoro::Task<void> openHelpWithContext(QWidget* context, HelpOptions options = {});

// The PNG of the whole application window (the root navigator's window
// unless another is given) rendered at pixel ratio 1.5; none on any
// failure. The picture shows patient data: it is only handed on, never
// logged or stored.
std::optional<QByteArray> captureScreenPng(QWidget* root = nullptr);

// The router the quick actions use: the application's navigator, else the
// root navigator.
Navigator* quickActionRouter();

}  // namespace tolvane::shell
