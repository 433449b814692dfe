/*
 * Decides when the set-up wizard covers the application and puts it there as a shell layer. The
 * view model folds the practice row, the therapist list, the first load, the session and the
 * privacy acceptance into one GateFields value and emits it after each change. The widget answers
 * each emit with a rebuild, which replaces the page only when its key or its presence differs. A
 * finished page reports back to the model, whose new fields then lead to the next rebuild. The
 * install function registers the layers and the reset action once per process.
 */
#include "onboarding/OnboardingGate.h"

#include "data/sync/DataWindow.h"
#include "onboarding/DataTransferLock.h"
#include "onboarding/StartVideo.h"

#include "onboarding/demo/LeaveDemo.h"

#include "access/AccessSessionService.h"
#include "access/ActiveAccess.h"
#include "access/profile/ProfilePage.h"

#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/client/AuthClient.h"
#include "data/client/BackendClient.h"
#include "data/readmodels/PatientReadModels.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "data/sync/SyncManager.h"
#include "model/Office.h"
#include "onboarding/OnboardingFlags.h"
#include "onboarding/OnboardingPage.h"
#include "shell/AppRoot.h"
#include "shell/PreferenceStore.h"
#include "shell/ProcessState.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteObject.h"

#include <algorithm>
#include "ui/Launch.h"
#include "ui/feedback/Toast.h"

#include <QResizeEvent>

namespace tolvane::onboarding {

// ---- the model ----

OnboardingGateViewModel::Sources OnboardingGateViewModel::sourcesFrom(ServiceLocator& locator) {
  // A source is filled only when its service is registered. The model tests each function before
  // calling it, so a missing service switches off that part alone.
  Sources sources;
  {
    ServiceLocator* where = &locator;
    // Only the locator's address is kept, so the locator must outlive the gate; the install
    // function passes the process-wide instance.
    sources.offerStartVideo = [where] { ui::launch(offerStartVideo(*where), nullptr); };
  }
  if (locator.isRegistered<OfficeService>()) {
    std::shared_ptr<OfficeService> office = locator.get<OfficeService>();
    sources.office = office->watchOffice();
    // The closures hold the service weakly, so they do not prolong its life and do nothing once it
    // is gone.
    std::weak_ptr<OfficeService> weak = office;
    if (locator.isRegistered<BackendClient>()) {
      QPointer<BackendClient> client = locator.get<BackendClient>().get();
      sources.readStartMode = [weak, client] {
        const auto service = weak.lock();
        if (!service || !client) return;
        ui::launch(onboarding::readStartMode(*service, *client, [client] {
                     return client ? authSessionStamp(*client) : QString();
                   }),
                   service.get());
      };
    }
    sources.clearDemoFlag = [weak] {
      if (const auto service = weak.lock()) service->demoPracticeFlag().emit(false);
    };
    sources.markCompleted = [weak]() -> QCoro::Task<void> {
      if (const auto service = weak.lock()) return markOnboardingCompleted(*service);
      // An already finished task, so the caller can await the result whether or not the service
      // still exists.
      return []() -> QCoro::Task<void> { co_return; }();
    };
  }
  if (locator.isRegistered<TherapistRepository>())
    sources.hasTherapists =
        locator.get<TherapistRepository>()->watchTherapists().map([](const TherapistItems& items) {
          return !items.isEmpty();
        });
  if (locator.isRegistered<EntityRepository>()) {
    std::weak_ptr<EntityRepository> entities = locator.get<EntityRepository>();
    sources.therapistsStored = [entities] {
      const auto repository = entities.lock();
      if (!repository) return false;
      // Reads the stored rows directly instead of waiting for the watched list. Rows marked
      // deleted do not count: two deleted therapists give false, one more that is not deleted
      // gives true.
      const QList<Therapist> stored = repository->getAll<Therapist>();
      return std::any_of(stored.cbegin(), stored.cend(), [](const Therapist& t) { return !t.deleted; });
    };
  }
  if (locator.isRegistered<SyncManager>()) {
    std::shared_ptr<SyncManager> sync = locator.get<SyncManager>();
    // These are addresses inside the SyncManager, and the sources do not keep it alive; it has to
    // outlive the gate.
    sources.initialLoadFinished = &sync->initialLoadFinished();
    sources.newPractice = &sync->newPracticeLoading();
  }
  if (locator.isRegistered<BackendClient>()) {
    std::shared_ptr<BackendClient> client = locator.get<BackendClient>();
    // Other auth events are passed on as false rather than dropped, so the listener can refresh
    // the session state on them too.
    sources.authEvents = client->auth().changes().map(
        [](const AuthState& state) { return state.event == AuthChangeEvent::SignedIn; });
    QPointer<BackendClient> weak = client.get();
    sources.signedIn = [weak] { return weak && weak->auth().currentSession().has_value(); };
  }
  if (locator.isRegistered<PrivacyConsentService>()) {
    std::shared_ptr<PrivacyConsentService> privacy = locator.get<PrivacyConsentService>();
    sources.privacyNeeded = [privacy] { return privacy->needsOnboarding(); };
  }
  // The calendar tab of the main scaffold, in the frame with its side menu:
  // the calendar route alone would be pushed as a page of its own over it.
  sources.openCalendar = [] {
    if (shell::Navigator* navigator = shell::appRouter().navigator())
      navigator->navigate(shell::MainScaffold({shell::CalendarRoute()}));
  };
  return sources;
}

// The gate tells nothing through toasts: the base's toast service is the
// stateless one of the kit.
OnboardingGateViewModel::OnboardingGateViewModel(Sources sources, QObject* parent)
    : BaseViewModel(GateFields{}, std::make_shared<ui::AppToastService>()), sources_(std::move(sources)) {
  setParent(parent);
}

OnboardingGateViewModel::~OnboardingGateViewModel() {
  // The subscriptions end before the sources they call into.
  dispose();
}

void OnboardingGateViewModel::start() {
  // The widget calls this on every show; the flag keeps a second show from subscribing twice.
  if (started_ || isDisposed()) return;
  started_ = true;
  GateFields f = state();
  f.signedIn = sources_.signedIn && sources_.signedIn();
  f.privacyNeeded = sources_.privacyNeeded && sources_.privacyNeeded();
  if (sources_.initialLoadFinished) f.initialLoadFinished = sources_.initialLoadFinished->state();
  if (sources_.newPractice) f.newPractice = sources_.newPractice->state();
  // The stored rows are consulted only once the first load has finished. This fills the fields
  // before the first emit, and the subscriptions below then build on that state.
  if (f.initialLoadFinished) f = withStoredTherapists(f);
  emit(f);

  listen<int>(shell::onboardingRestartCounter().changes(), [this](const int&) { onRestart(); });
  if (sources_.initialLoadFinished)
    listen<bool>(sources_.initialLoadFinished->changes(), [this](const bool& value) {
      GateFields next = state();
      next.initialLoadFinished = value;
      // Merged into the same emit, so with therapists in the store nobody sees a state where the
      // load has finished but the therapists are still unknown.
      if (value) next = withStoredTherapists(next);
      emit(next);
      // Has to follow the emit, because the check reads state() and not `next`.
      checkAutoCompletion();
    });
  if (sources_.newPractice)
    listen<bool>(sources_.newPractice->changes(), [this](const bool& value) {
      GateFields next = state();
      next.newPractice = value;
      emit(next);
    });
  listen<std::optional<Office>>(sources_.office, [this](const std::optional<Office>& office) {
    GateFields next = state();
    next.practiceLoaded = office.has_value();
    next.practiceCompleted = office && office->onboardingCompletedAt.has_value();
    emit(next);
    if (office && !startModeRead_ && sources_.readStartMode) {
      // Set before the call, so further changes of the office row do not read the start mode again
      // until the next sign-in resets it.
      startModeRead_ = true;
      sources_.readStartMode();
    }
    checkAutoCompletion();
  });
  listen<bool>(
      sources_.hasTherapists,
      [this](const bool& has) {
        GateFields next = state();
        next.therapistsLoaded = true;
        next.hasTherapists = has;
        emit(next);
        checkAutoCompletion();
      },
      [this](std::exception_ptr) {
        // The gate does not wait for ever for a list that failed.
        GateFields next = state();
        // Only the waiting ends here: hasTherapists keeps its last value, and no automatic
        // completion is tried.
        next.therapistsLoaded = true;
        emit(next);
      });
  listen<bool>(sources_.authEvents, [this](const bool& signedInEvent) {
    if (signedInEvent) {
      // The new session may belong to another practice. The demo flag is dropped at once, and the
      // next office row triggers a fresh read of the start mode.
      startModeRead_ = false;
      if (sources_.clearDemoFlag) sources_.clearDemoFlag();
    }
    GateFields next = signedInEvent ? afterSignIn(state()) : state();
    // Asked from the session and not taken from the event, since a false event means only "not a
    // sign-in" and can occur while the user stays signed in.
    next.signedIn = sources_.signedIn && sources_.signedIn();
    emit(next);
  });
}

// Can only raise the two fields. With no therapist stored they stay as they were, and the watched
// list still has to answer.
GateFields OnboardingGateViewModel::withStoredTherapists(GateFields f) const {
  if (sources_.therapistsStored && sources_.therapistsStored()) {
    f.therapistsLoaded = true;
    f.hasTherapists = true;
  }
  return f;
}

// Marks a practice as set up without the wizard when the fields call for it. It is called after
// changes of the first load, the office row and the therapist list, since any of them can be the
// last to arrive.
void OnboardingGateViewModel::checkAutoCompletion() {
  if (!shouldMarkCompleted(state(), shell::onboardingResetting().state())) return;
  // At most once per gate. The gate is told like of any change; what it
  // shows does not depend on the mark, so it keeps its page.
  GateFields next = state();
  // Emitted before the write is launched, so a check made while it runs already sees it. A failed
  // write does not take it back.
  next.markStarted = true;
  emit(next);
  ++marks_;
  // The function is passed as a parameter and not captured: parameters are copied into the
  // coroutine's frame, while a capture would die with the temporary lambda at the first
  // suspension.
  if (sources_.markCompleted) ui::launch(
      [](std::function<QCoro::Task<void>()> mark) -> QCoro::Task<void> {
        try {
          co_await mark();
        } catch (const std::exception& e) {
          // The next start tries again; the wizard does not show for a
          // practice with therapists either way.
          log(QStringLiteral("⚠️ Onboarding-Abschluss nicht gespeichert: ") + QString::fromUtf8(e.what()));
        }
      }(sources_.markCompleted),
      this);
}

void OnboardingGateViewModel::onRestart() {
  // A reference to the process-wide marker. It is read and cleared at once, so a later restart
  // that did not come from the demo is not taken for one.
  bool& marker = shell::leftDemoMarker();
  const bool fromDemo = marker;
  marker = false;
  emit(afterRestart(state(), fromDemo));
}

void OnboardingGateViewModel::onOnboardingFinished(std::optional<bool> setUpShown) {
  // Worked out before afterFinished changes the fields. The widget passes the value its page was
  // built with, because the fields may have moved on while the wizard was open.
  const bool setUp = setUpShown.value_or(pageInputs(state()).includeSetup);
  GateFields next = afterFinished(state());
  emit(next);
  // Still not accepted (the wizard ended without it): the privacy step comes back alone.
  next.privacyNeeded = sources_.privacyNeeded && sources_.privacyNeeded();
  emit(next);
  if (shell::demoJustSeeded()) {
    // Cleared before the calendar opens, so one seeding opens it once.
    shell::demoJustSeeded() = false;
    if (sources_.openCalendar) sources_.openCalendar();
  }
  // Offered only when the finished page included the set-up; a privacy step shown alone does not
  // lead to the video.
  if (setUp && sources_.offerStartVideo) sources_.offerStartVideo();
}

// ---- the widget ----

OnboardingGate::OnboardingGate(OnboardingGateViewModel::Sources sources, PageFactory pages, QWidget* parent)
    : QWidget(parent), model_(new OnboardingGateViewModel(std::move(sources), this)), pages_(std::move(pages)) {
  setObjectName(QStringLiteral("OnboardingGate"));
  // Without the wizard the gate is an empty, pointer-transparent layer.
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  connect(model_, &OnboardingGateViewModel::changed, this, &OnboardingGate::rebuild);
  // Rebuilds are held back while the wizard saves, so the end of saving has to trigger the one
  // that was skipped.
  savingSub_ = shell::onboardingSaving().changes().listen([this](const bool&) { rebuild(); });
}

void OnboardingGate::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The sources are first subscribed when the gate is shown, not when it is constructed.
  model_->start();
  rebuild();
}

void OnboardingGate::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (page_) page_->setGeometry(rect());
}

void OnboardingGate::rebuild() {
  // The wizard's start action is writing (the demo's rows bring therapists,
  // which change the key): its page stays until it has finished.
  if (page_ && !pageFinished_ && shell::onboardingSaving().state()) return;
  const GateFields& f = model_->fields();
  const bool overlay = showsOnboardingOverlay(f);
  const QString key = overlay ? onboarding::pageKey(f) : QString();
  // Most field changes end here when the key is the same and the page's presence fits, so the open
  // page and what was typed into it survive. If a page is due but absent, the same key does not
  // stop it from being built.
  if (key == key_ && (overlay == bool(page_))) return;
  key_ = key;
  if (page_) {
    page_->hide();
    // Deleted later because this can run inside the page's own finish callback, through the
    // model's emit; deleting at once would destroy the page while its code is still on the stack.
    page_->deleteLater();
    page_ = nullptr;
  }
  setAttribute(Qt::WA_TransparentForMouseEvents, !overlay);
  if (!overlay || !pages_) return;
  QPointer<OnboardingGateViewModel> model = model_;
  QPointer<OnboardingGate> self(this);
  // Reset before the factory runs, so the new page is again protected while it is saving.
  pageFinished_ = false;
  const PageInputs inputs = pageInputs(f);
  page_ = pages_(inputs, [model, self, setUp = inputs.includeSetup] {
    // Must come before the call to the model. That call emits and so rebuilds; if onboardingSaving
    // is still true, an unset flag would keep the finished page on screen.
    if (self) self->pageFinished_ = true;
    if (model) model->onOnboardingFinished(setUp);
  }, this);
  if (!page_) return;
  page_->setGeometry(rect());
  page_->show();
  page_->raise();
}

void installOnboardingGate() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  demo::registerDemoPracticeBanner(ServiceLocator::instance());
  // "Onboarding zurücksetzen" in the profile's card for administrators;
  // the reset checks the role again.
  access::registerProfileDebugAction({QStringLiteral("Onboarding zurücksetzen"), [](QWidget* page) {
                                        ServiceLocator& locator = ServiceLocator::instance();
                                        // Stays empty without a session service, and the reset
                                        // then refuses to run.
                                        std::function<bool()> isAdmin;
                                        if (locator.isRegistered<access::AccessSessionService>()) {
                                          std::weak_ptr<access::AccessSessionService> session =
                                              locator.get<access::AccessSessionService>();
                                          isAdmin = [session] {
                                            const auto s = session.lock();
                                            // The role is read when the reset runs, not when the
                                            // action is registered, so a change of the acting
                                            // person counts.
                                            return s && access::roleOfAccess(s->current()) == UserRole::admin;
                                          };
                                        }
                                        ui::launch(resetOnboarding(resetContextFrom(locator, isAdmin, page)), page);
                                      }});
  shell::setShellLayer(shell::ShellLayer::DataTransferLock, [](QWidget* parent) -> QWidget* {
    ServiceLocator& locator = ServiceLocator::instance();
    // Without a registered monitor the lock is still created, with a null pointer in its place.
    return new DataTransferLock(
        locator.isRegistered<DataImportMonitor>() ? locator.get<DataImportMonitor>().get() : nullptr, parent);
  });
  shell::setShellLayer(shell::ShellLayer::OnboardingGate, [](QWidget* parent) -> QWidget* {
    ServiceLocator& locator = ServiceLocator::instance();
    // Must happen before sourcesFrom looks the service up; otherwise privacyNeeded would stay
    // unset, count as false, and the privacy step would not be asked for.
    if (!locator.isRegistered<PrivacyConsentService>()) {
      std::shared_ptr<shell::PreferenceStore> preferences;
      if (locator.isRegistered<shell::PreferenceStore>()) preferences = locator.get<shell::PreferenceStore>();
      locator.registerLazySingleton<PrivacyConsentService>(
          [preferences] { return std::make_shared<PrivacyConsentService>(preferences); });
    }
    return new OnboardingGate(OnboardingGateViewModel::sourcesFrom(locator), [&locator](const PageInputs& inputs,
                                                                                   std::function<void()> onFinished,
                                                                                   QWidget* host) -> QWidget* {
      return new OnboardingPage(locator, inputs, std::move(onFinished), host);
    }, parent);
  });
}

}  // namespace tolvane::onboarding
