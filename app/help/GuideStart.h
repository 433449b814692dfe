#pragma once
// The guide character's part of the main scaffold: the what's-new check on
// every change of the main entry, the greetings on lock and unlock, the
// start checks 20 seconds after the scaffold came up (the Monday status
// check, then the waiting tasks), the waiting tasks again whenever the
// badges change, and the done counter when the held mails are all dealt
// with. `installGuideScaffoldHooks` hands these to the scaffold.
#include "core/DateTime.h"
#include "help/hints/HintRules.h"
#include "model/Office.h"
#include "shell/scaffold/MainNavigation.h"

#include <functional>
#include <optional>

namespace tolvane {
class ServiceLocator;
}
namespace tolvane::db {
class AppointmentDao;
}

namespace tolvane::help {

class TolHintService;

// The entries with a red badge and a count above 0, in menu order; `select`
// gets the entry's position.
QList<WaitingTask> collectWaitingTasks(const QList<shell::MainNavItem>& visible, const shell::MainNavBadges& badges,
                                       const std::function<void(int)>& select);

// The Monday check: with the practice settings reachable and the automatic
// status off, last week's appointments decide whether the status-backlog
// hint is offered. Any failure ends it silently; true when the hint showed.
struct MondayCheckInputs {
  const QList<shell::MainNavItem>* visible = nullptr;
  std::function<std::optional<Office>()> currentOffice;
  std::function<QList<Appointment>(const DateTime& since)> recentWithPrescriptions;
  std::function<bool()> stillShown;
  std::function<void()> openSettings;
};
bool runMondayChecks(TolHintService& hints, const MondayCheckInputs& inputs);

void installGuideScaffoldHooks(ServiceLocator& locator);

}  // namespace tolvane::help
