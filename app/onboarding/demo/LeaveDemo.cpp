/*
 * Takes an administrator out of the demo practice and builds the banner that starts this. A press
 * on the banner's button turns the registered services into a context of callbacks, and the flow
 * works only through that context and the process-wide shell state. The backend deletion is the
 * dividing line: a refusal or failure up to that point ends the flow without restarting the
 * wizard, while cleanup errors after it are logged and the wizard restarts anyway. The flow
 * suspends several times, so widgets and most services are held weakly and checked again when
 * needed.
 */
#include "onboarding/demo/LeaveDemo.h"

#include "access/AccessSessionService.h"
#include "access/ActiveAccess.h"
#include "access/pin/UnlockPin.h"
#include "hooks/CalendarHooks.h"
#include "core/Log.h"
#include "core/OwnedCoroutine.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/client/FunctionsClient.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/sync/SyncManager.h"
#include "onboarding/demo/DemoData.h"
#include "shell/ProcessState.h"
#include "shell/ViewLog.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"
#include "ui/scopes/Scopes.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace tolvane::onboarding::demo {

namespace {

constexpr ui::IconGlyph kScienceIcon{59979, ui::IconStyle::rounded};
constexpr ui::IconGlyph kForwardIcon{58824, ui::IconStyle::outlined};

QString dataText(const Json& data) { return QString::fromStdString(data.dump()); }

// Built outside the coroutine: GCC 12 cannot keep a braced list of string
// literals in a coroutine frame.
Json leaveBody() { return Json{{"confirm", kLeaveDemoConfirmWord}}; }

}  // namespace

QCoro::Task<bool> leaveDemoOnBackend(OfficeService& office, QPointer<BackendClient> client) {
  // The office is passed by reference and may be destroyed while the request is pending. This
  // guard is what tells, after the await, whether it can still be used.
  QPointer<OfficeService> self(&office);
  try {
    // Thrown inside the try on purpose: a missing client takes the same path as a failed request,
    // a log line and the answer false.
    if (!client) throw std::runtime_error("backend client not ready");
    const FunctionResponse answer = co_await invokeEdgeFunction(client, QStringLiteral("leave_demo_practice"),
                                                                leaveBody());
    const Json& data = answer.data.json;
    // Only a JSON object whose "ok" is the boolean true counts as success. With {"ok": "true"},
    // {"ok": 1} or no "ok" at all the comparison is false and the whole answer is logged as a
    // failure. The object test comes first because value() raises on other JSON types.
    if (data.is_object() && data.value("ok", Json()) == Json(true)) {
      // Partial failures do not undo the success: {"ok": true, "failed": {"x": "y"}} is logged as
      // a warning, and the flag is still cleared and true returned.
      const Json failed = data.value("failed", Json::object());
      if (failed.is_object() && !failed.empty())
        log(QStringLiteral("⚠️ leave_demo_practice Teilfehler: ") + dataText(failed));
      if (self) office.demoPracticeFlag().emit(false);
      co_return true;
    }
    log(QStringLiteral("❌ leave_demo_practice fehlgeschlagen: ") + dataText(data));
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ leave_demo_practice fehlgeschlagen: ") + QString::fromUtf8(e.what()));
  }
  co_return false;
}

QCoro::Task<void> leaveDemoPractice(LeaveDemoContext c, QPointer<QWidget> screen) {
  // An unset role check counts as "not an administrator", so a context without an access session
  // can never reach the deletion.
  if (!c.isAdmin || !c.isAdmin()) {
    if (c.toasts)
      c.toasts->showInfo(screen, QStringLiteral("Die eigene Praxis richtet ein Admin ein. Bitte melde dich als Admin an."));
    co_return;
  }
  if (!c.confirm || !co_await c.confirm(screen.data())) co_return;
  // The banner may have gone while the question was open. Nothing has been deleted yet, so the
  // flow can still stop here; after the backend call it no longer stops for a missing screen.
  if (!screen) co_return;
  // Kept in a variable because the progress toast is later found and closed by exactly this text.
  const QString deleting = QStringLiteral("Demo-Daten werden gelöscht …");
  if (c.toasts) c.toasts->showInfo(screen, deleting);
  // From here on, both ways out have to emit false again, or the resetting state would stay on.
  shell::onboardingResetting().emit(true);
  const bool left = c.leaveOnBackend ? co_await c.leaveOnBackend() : false;
  if (!left) {
    ui::closeToastsSaying(screen, deleting);
    shell::onboardingResetting().emit(false);
    if (screen && c.toasts)
      c.toasts->showError(screen, QStringLiteral("Die Demo-Daten konnten nicht gelöscht werden. Bitte erneut versuchen."));
    co_return;
  }
  // The demo data is already gone on the backend, so an error in this cleanup must not leave the
  // user without the wizard. It is caught and logged, and the steps below run regardless.
  try {
    if (const std::optional<Office> office = c.currentOffice ? c.currentOffice() : std::nullopt) {
      if (c.updatePracticeData) co_await c.updatePracticeData(demoPracticeDefaults(*office));
    }
    if (c.forceFullResync) co_await c.forceFullResync();
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Aufräumen nach „Demo verlassen\" fehlgeschlagen: ") + QString::fromUtf8(e.what()));
  }
  // Done: the progress note goes before the wizard's first step opens
  // under it, rather than covering its buttons for its display time.
  ui::closeToastsSaying(screen, deleting);
  shell::onboardingResetting().emit(false);
  // Set before the counter emits, so that whatever reacts to the restart already finds the marker.
  shell::leftDemoMarker() = true;
  auto& counter = shell::onboardingRestartCounter();
  // Adding one gives a new value on every run, for example 0 to 1 and then 1 to 2, so a second
  // departure in the same process is also seen as a change.
  counter.emit(counter.state() + 1);
}

// Fills in only the callbacks whose services are registered. leaveDemoPractice copes with the
// gaps: no session means refusal, no backend callback counts as a failed deletion, and a missing
// resync or toast service is skipped.
LeaveDemoContext leaveDemoContextFrom(ServiceLocator& locator) {
  LeaveDemoContext c;
  if (locator.isRegistered<access::AccessSessionService>()) {
    // Held weakly so that the context does not prolong the session's life; an expired session
    // answers false.
    std::weak_ptr<access::AccessSessionService> session = locator.get<access::AccessSessionService>();
    c.isAdmin = [session] {
      const auto s = session.lock();
      return s && access::roleOfAccess(s->current()) == UserRole::admin;
    };
  }
  // Captures nothing, so unlike the coroutine lambdas below it needs no ownedCoroutine.
  c.confirm = [](QWidget* screen) -> QCoro::Task<bool> {
    ui::AppDialogParams params;
    params.title = QStringLiteral("Zur eigenen Praxis wechseln?");
    params.message = QStringLiteral(
        "Alle Daten dieser Praxis werden gelöscht: die Demo-Patienten, Termine, Rezepte, Rechnungen, Therapeuten und "
        "Kontoeingänge — und alles, was du in der Demo selbst angelegt hast. Danach richtest du deine eigene Praxis "
        "ein. Dein Zugang und die anderen Benutzer bleiben erhalten.");
    params.confirmLabel = QStringLiteral("Demo-Daten löschen");
    params.cancelLabel = QStringLiteral("Abbrechen");
    params.destructive = true;
    QPointer<QWidget> window = screen ? screen->window() : nullptr;
    QCoro::Task<std::optional<bool>> asking = ui::showAppDialog(screen, std::move(params));
    // The dialog is on screen now: its confirm button goes to the view log,
    // where window tests find it.
    if (window)
      for (ui::AppButton* button : window->findChildren<ui::AppButton*>())
        if (button->params().label == QStringLiteral("Demo-Daten löschen")) {
          // The match relies on the label being identical to confirmLabel above; change both
          // together.
          button->setObjectName(QStringLiteral("demo_leave_confirm"));
          shell::noteRootView(button);
        }
    const std::optional<bool> answer = co_await std::move(asking);
    // Closing the dialog without a choice gives an empty optional, which compares unequal to true
    // and therefore counts as "no", like the cancel button.
    co_return answer == true;
  };
  if (locator.isRegistered<OfficeService>() && locator.isRegistered<BackendClient>()) {
    std::weak_ptr<OfficeService> office = locator.get<OfficeService>();
    QPointer<BackendClient> client = locator.get<BackendClient>().get();
    // A coroutine lambda's captures live in the lambda object, not in the coroutine frame, so that
    // object has to outlive every suspension of the call.
    c.leaveOnBackend = ownedCoroutine([office, client]() -> QCoro::Task<bool> {
      // The locked pointer stays in the coroutine frame and keeps the office service alive until
      // the awaited call has finished.
      const auto service = office.lock();
      if (!service) co_return false;
      co_return co_await leaveDemoOnBackend(*service, client);
    });
    c.currentOffice = [office]() -> std::optional<Office> {
      const auto service = office.lock();
      return service ? service->currentOffice() : std::nullopt;
    };
    c.updatePracticeData = ownedCoroutine([office](PracticeDataFields fields) -> QCoro::Task<void> {
      const auto service = office.lock();
      // Raises instead of returning quietly, so that the skipped update shows up in the log of
      // leaveDemoPractice.
      if (!service) throw std::runtime_error("no office service");
      co_await updatePracticeData(*service, std::move(fields));
    });
  }
  if (locator.isRegistered<SyncManager>()) {
    std::weak_ptr<SyncManager> sync = locator.get<SyncManager>();
    c.forceFullResync = ownedCoroutine([sync]() -> QCoro::Task<void> {
      if (const auto manager = sync.lock()) co_await manager->forceFullResync();
    });
  }
  if (locator.isRegistered<ui::ToastService>()) c.toasts = locator.get<ui::ToastService>();
  return c;
}

DemoPracticeBanner::DemoPracticeBanner(std::function<void()> onSetUpOwn, QWidget* parent) : LightCard(parent) {
  setObjectName(QStringLiteral("demo-practice-banner"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 12, 14, 12);
  column->setSpacing(8);
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  const QColor text = ui::onPrimaryContainerOf(this);
  row->addWidget(new ui::AppIcon(kScienceIcon, 24, text, this), 0, Qt::AlignTop);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  ui::TextStyle small = ui::themeSmallBodyStyle(this);
  small.color = text;
  titles->addWidget(textLabel(QStringLiteral("DEMO-PRAXIS"), small, this, false));
  ui::TextStyle title = ui::titleSmallStyleOf(this);
  title.color = text;
  titles->addWidget(textLabel(QStringLiteral("Du testest mit Beispieldaten"), title, this, false));
  row->addLayout(titles, 1);
  column->addLayout(row);
  ui::TextStyle soft = ui::bodyMediumStyleOf(this);
  soft.color = text;
  soft.color.setAlphaF(0.72f);
  column->addWidget(textLabel(QStringLiteral("Alle Daten sind erfunden — probier ruhig alles aus."), soft, this));
  // The lock screen shows no PIN: the demo's two are told here.
  const access::DemoUnlockPins pins = access::demoUnlockPinsFromSettings();
  auto* unlock = textLabel(
      QStringLiteral("Sperrbildschirm: PIN %1 für Admins, %2 für alle anderen.").arg(pins.admin, pins.others), soft, this);
  unlock->setObjectName(QStringLiteral("demo_unlock_hint"));
  column->addWidget(unlock);
  ui::ButtonParams button;
  button.label = QStringLiteral("Eigene Praxis");
  button.icon = kForwardIcon;
  button.compact = true;
  button.onPressed = std::move(onSetUpOwn);
  auto* own = new ui::AppButton(ui::ButtonKind::outline, std::move(button), this);
  own->setObjectName(QStringLiteral("demo_practice_set_up_own"));
  shell::noteRootView(own);
  column->addWidget(own, 0, Qt::AlignLeft);
}


void registerDemoPracticeBanner(ServiceLocator& locator) {
  // The callbacks keep this plain pointer, so the locator must outlive the registration and every
  // banner made from it.
  ServiceLocator* where = &locator;
  registerCalendarDemoBanner([where](QWidget* parent) -> QWidget* {
    // The button's callback needs the banner, which does not exist until its constructor returns.
    // Both share this holder, which is filled right afterwards; the QPointer inside turns null
    // when the banner is destroyed.
    auto screen = std::make_shared<QPointer<QWidget>>();
    auto* banner = new DemoPracticeBanner(
        [where, screen] { ui::launch(leaveDemoPractice(leaveDemoContextFrom(*where), *screen), screen->data()); },
        parent);
    *screen = banner;
    return banner;
  });
}

}  // namespace tolvane::onboarding::demo
