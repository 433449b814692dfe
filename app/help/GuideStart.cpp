/*
 * Connects the guide figure to the main scaffold through four hooks that are called with the
 * scaffold page. The start hook hangs a ScaffoldGuideLinks object on the page, registers a figure
 * host and follows connectivity and the lock; later hooks find that object again among the page's
 * children. Section changes lead to the what's-new check, the start checks to the Monday check and
 * then the waiting tasks, and later badge changes to the waiting tasks again. The start hook has
 * to run first, since the section report and the start checks do nothing without the links object.
 */
#include "help/GuideStart.h"

#include "access/AccessSessionService.h"
#include "core/ErrorText.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/sync/ConnectivityWatch.h"
#include "db/TableDaos.h"
#include "help/assistant/AssistantController.h"
#include "help/assistant/HelpOpening.h"
#include "help/hints/TolHintService.h"
#include "shell/page/AreaLinks.h"
#include "shell/scaffold/MainScaffold.h"
#include "shell/scaffold/ScaffoldGuide.h"
#include "shell/scaffold/ScaffoldServices.h"
#include "shell/version/AppVersionService.h"
#include "ui/Launch.h"

#include <QPointer>

namespace tolvane::help {

// An entry becomes a task when its badge has the error tone and a positive count; a badge without
// a count reads as 0 and is skipped. With A (error, 3), B (another tone, 5) and C (error, no
// count), the result is one task, for A with count 3.
QList<WaitingTask> collectWaitingTasks(const QList<shell::MainNavItem>& visible, const shell::MainNavBadges& badges,
                                       const std::function<void(int)>& select) {
  QList<WaitingTask> tasks;
  for (int i = 0; i < visible.size(); ++i) {
    const auto badge = badges.constFind(visible[i].type);
    if (badge == badges.constEnd() || badge->tone != ui::MainNavBadgeTone::error) continue;
    const int count = badge->count.value_or(0);
    if (count <= 0) continue;
    // The index is the position in the visible list, not in the result: if entries 1 and 4
    // qualify, the second task selects 4. The task holds its own copy of select, so it can run
    // after this call has returned.
    tasks << WaitingTask{visible[i].label, count, badge->message, [select, i] {
                           if (select) select(i);
                         }};
  }
  return tasks;
}

// The appointment query comes after the conditions that can do without it. Unset callbacks differ
// in effect: no currentOffice ends the check, a missing recentWithPrescriptions counts as an empty
// list, and a missing stillShown counts as still shown.
bool runMondayChecks(TolHintService& hints, const MondayCheckInputs& inputs) {
  try {
    if (!hints.statusBacklogDue()) return false;
    if (!inputs.visible) return false;
    const bool officeReachable = std::any_of(inputs.visible->begin(), inputs.visible->end(), [](const auto& item) {
      return item.type == shell::MainNavItemType::office;
    });
    if (!officeReachable) return false;
    const std::optional<Office> office = inputs.currentOffice ? inputs.currentOffice() : std::nullopt;
    if (!office || office->autoCompleteAppointments) return false;
    // The query reaches back seven days before thisMonday: with thisMonday on the 12th it asks for
    // appointments since the 5th. It has a lower bound only, so thisMonday also goes along to the
    // counting.
    const DateTime thisMonday = mondayOfWeek(hints.now());
    const DateTime lastMonday = thisMonday.addDays(-7);
    const QList<Appointment> rows =
        inputs.recentWithPrescriptions ? inputs.recentWithPrescriptions(lastMonday) : QList<Appointment>();
    // Asked after the query, because the page may have gone by then and the hint's way into the
    // settings needs it.
    if (inputs.stillShown && !inputs.stillShown()) return false;
    return hints.offerStatusBacklog(inputs.openSettings, statusBacklogCounts(rows, thisMonday));
  } catch (...) {
    return false;
  }
}

namespace {

// Lives as a child of the scaffold page: what the guide keeps per scaffold.
class ScaffoldGuideLinks : public QObject {
 public:
  using QObject::QObject;
  // Stays empty when the version is blank or could not be read; reportSection then does nothing.
  std::optional<QString> version;
  // Set by the start checks. Until then stateChanged ignores badge changes, so the waiting tasks
  // are not offered early.
  bool startChecksDone = false;
  Subscription lock;
  Subscription connectivity;
  // The last lock state seen, compared with the next report to tell a real change from a repeated
  // one.
  std::optional<bool> locked;
  std::optional<TolFigureHostId> host;
  // Runs when the page deletes its children and takes the figure's host out of the controller
  // again. An empty id means there is no host to remove.
  ~ScaffoldGuideLinks() override {
    if (host) AssistantController::instance().unregisterHost(*host);
  }

  // Not a Q_OBJECT of its own: found by its type among the page's children.
  static ScaffoldGuideLinks* of(shell::MainScaffoldPage& page) {
    for (QObject* child : page.children()) {
      if (auto* links = dynamic_cast<ScaffoldGuideLinks*>(child)) return links;
    }
    return nullptr;
  }
};

std::shared_ptr<TolHintService> hintServiceIn(ServiceLocator& locator) {
  return locator.isRegistered<TolHintService>() ? locator.get<TolHintService>() : nullptr;
}

// An index outside the visible entries, such as -1, or 5 in a list of 5, gives no label instead of
// reading past the list.
std::optional<QString> activeLabel(shell::MainScaffoldPage& page) {
  const int index = page.activeIndex();
  if (index < 0 || index >= page.visibleItems().size()) return std::nullopt;
  return page.visibleItems()[index].label;
}

void reportSection(ServiceLocator& locator, shell::MainScaffoldPage& page, const std::optional<QString>& label) {
  ScaffoldGuideLinks* links = ScaffoldGuideLinks::of(page);
  const auto hints = hintServiceIn(locator);
  if (!links || !hints || !links->version) return;
  hints->checkWhatsNew(*links->version, label);
}

void offerWaitingTasksOf(ServiceLocator& locator, shell::MainScaffoldPage& page) {
  const auto hints = hintServiceIn(locator);
  // A page opened over the scaffold covers it but keeps it: the tasks are
  // still the practice's, and the figure that offers them stays.
  if (!hints || !page.model()) return;
  // The callback may run after the page is deleted; the QPointer then turns it into a no-op.
  QPointer<shell::MainScaffoldPage> guard(&page);
  hints->offerWaitingTasks(
      collectWaitingTasks(page.visibleItems(), page.model()->state().navBadges, [guard](int index) {
        if (guard) guard->setActiveIndex(index);
      }));
}

}  // namespace

void installGuideScaffoldHooks(ServiceLocator& locator) {
  shell::ScaffoldGuideHooks hooks;
  hooks.started = [&locator](shell::MainScaffoldPage& page) {
    // Owned by the page as its QObject child, so it needs no delete here.
    auto* links = new ScaffoldGuideLinks(&page);
    AssistantController& assistant = AssistantController::instance();
    // The scaffold hosts the figure in its bottom-left corner.
    {
      // A page opened over the scaffold hides it but keeps it: the figure
      // stays, and so does its way into the help.
      QPointer<shell::MainScaffoldPage> shown(&page);
      TolFigureHost host;
      host.home = TolCorner::bottomLeft;
      host.showIntroHint = true;
      // Through the shell's opener, as every other way into the help: the
      // conversation gets the screen, the role and its picture.
      host.openHelp = [shown](const HelpPanelRequest& request) {
        if (shown)
          ui::launch(handOverToHelpAssistant(shown, request.followUp, request.surface, request.accent), shown);
      };
      // The screen the person looks at, named as the help panel names it.
      host.screenName = [shown]() -> QString {
        if (!shown) return {};
        return shell::currentScreenDescription();
      };
      // registerHost emits hostsChanged at once, and the hint service listens to it. Registering
      // here means the service knows of the figure and its screen name before reportSection runs
      // below.
      links->host = assistant.registerHost(std::move(host));
    }
    if (locator.isRegistered<ConnectivityService>())
      links->connectivity = assistant.watchConnectivity(locator.get<ConnectivityService>().get());
    if (locator.isRegistered<access::AccessSessionService>()) {
      const auto access = locator.get<access::AccessSessionService>();
      // The starting state is recorded without a greeting: a scaffold that comes up locked greets
      // on its first unlock, one that comes up unlocked does not greet now.
      links->locked = access->current().locked;
      assistant.onLockChanged(access->current().locked);
      QPointer<ScaffoldGuideLinks> guard(links);
      links->lock = access->changes().listen([guard](const access::ActiveAccess& now) {
        if (!guard) return;
        // Greeting and cancelling happen on a change only. From locked to unlocked it greets, then
        // onLockChanged puts a moved figure back; a second unlocked report finds wasLocked false
        // and does not greet again.
        const bool wasLocked = guard->locked.value_or(false);
        AssistantController& controller = AssistantController::instance();
        if (wasLocked && !now.locked) controller.greetOnUnlock();
        if (!wasLocked && now.locked) controller.cancelGreeting();
        controller.onLockChanged(now.locked);
        guard->locked = now.locked;
      });
    }
    // The host, connectivity and lock links above work without the hint service; the version is
    // needed just for its what's-new check.
    if (!hintServiceIn(locator)) return;
    try {
      const QString version = shell::runningAppVersion();
      if (!version.trimmed().isEmpty()) links->version = version;
    } catch (...) {
      log(QStringLiteral("⚠️ App-Version nicht gelesen: ") + errorText(std::current_exception()));
      // Without a version there is no what's-new check this run.
    }
    reportSection(locator, page, activeLabel(page));
  };
  hooks.tabChanged = [&locator](shell::MainScaffoldPage& page, const std::optional<QString>& label) {
    // Clears the hidden-by-scroll flag, so scrolling in the old section does not keep the figure
    // away in the new one.
    AssistantController::instance().resetPendingFlag();
    reportSection(locator, page, label);
  };
  hooks.startChecks = [&locator](shell::MainScaffoldPage& page) {
    const auto hints = hintServiceIn(locator);
    ScaffoldGuideLinks* links = ScaffoldGuideLinks::of(page);
    if (!hints || !links) return;
    // Set before the checks run, so badge changes from here on already offer the tasks again.
    links->startChecksDone = true;
    QPointer<shell::MainScaffoldPage> guard(&page);
    MondayCheckInputs inputs;
    // A named copy, because inputs.visible borrows its address; runMondayChecks reads it during
    // the call and does not pass it on.
    const QList<shell::MainNavItem> visible = page.visibleItems();
    inputs.visible = &visible;
    inputs.currentOffice = [&locator]() -> std::optional<Office> {
      if (!locator.isRegistered<OfficeService>()) return std::nullopt;
      return locator.get<OfficeService>()->currentOffice();
    };
    inputs.recentWithPrescriptions = [&locator](const DateTime& since) {
      if (!locator.isRegistered<db::AppointmentDao>()) return QList<Appointment>();
      return locator.get<db::AppointmentDao>()->findRecentWithPrescriptions(since);
    };
    inputs.stillShown = [guard] { return !guard.isNull(); };
    inputs.openSettings = [guard] {
      if (guard) shell::openAreaLink(guard, QStringLiteral("praxis:einstellungen"));
    };
    runMondayChecks(*hints, inputs);
    offerWaitingTasksOf(locator, page);
  };
  hooks.stateChanged = [&locator](shell::MainScaffoldPage& page, const shell::MainScaffoldState& before,
                                  const shell::MainScaffoldState& now) {
    // Counts the moment the held mails run out, not single mails: 3 to 0 counts once, 3 to 1 and 0
    // to 0 do not count.
    if (before.heldAppointmentMailsCount > 0 && now.heldAppointmentMailsCount == 0)
      AssistantController::instance().bumpDoneCounter();
    ScaffoldGuideLinks* links = ScaffoldGuideLinks::of(page);
    if (links && links->startChecksDone && before.navBadges != now.navBadges) offerWaitingTasksOf(locator, page);
  };
  shell::installScaffoldGuideHooks(std::move(hooks));
}

}  // namespace tolvane::help
