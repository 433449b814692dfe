/*
 * Builds the guide's services at start-up and connects them to the controller, the kit and the
 * shell. The area offers three steps: registerGuide creates the hint service and the chat store,
 * one hook installs the scaffold part, and another supplies the overlay widget. They share a
 * single AssistantController; the hint service mirrors its hosts and its panel, and a session
 * reset clears its panel state together with the chat history. The overlay looks the hint service
 * up in the locator when it is built, so registration has to come first for it to get one.
 */
#include "help/HelpRegistration.h"

#include "access/AccessSessionService.h"
#include "access/OneTimeHints.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/sync/SyncProgress.h"
#include "help/GuideStart.h"
#include "help/assistant/AssistantController.h"
#include "help/assistant/HelpOpening.h"
#include "help/centre/AvatarCreator.h"
#include "help/centre/HelpPanelHost.h"
#include "help/chat/HelpChatStore.h"
#include "help/hints/TolHintService.h"
#include "help/hints/TolSoundPlayer.h"
#include "help/overlay/FeatureHintCards.h"
#include "help/overlay/TolOverlay.h"
#include "shell/AppRoot.h"
#include "shell/PreferenceStore.h"
#include "shell/AreaRegistration.h"
#include "ui/KitServices.h"
#include "ui/guide/TolObstruction.h"

#include <QPointer>

namespace tolvane::help {

namespace {

// The overlay's part until the figure is drawn: the service follows the
// controller's hosts and its help panel.
void followAssistant(TolHintService& hints, AssistantController& assistant) {
  // Reads the controller's state afresh, so one function serves both signals and the first call.
  // hostsChanged arrives at once, while changed is queued to a later event-loop pass; an opened
  // panel reaches the hint service through the latter.
  auto sync = [hints = QPointer<TolHintService>(&hints), controller = QPointer<AssistantController>(&assistant)] {
    if (!hints || !controller) return;
    hints->setFigurePresent(controller->hasHost());
    hints->setUtteranceOpen(controller->utterance().has_value());
    if (const TolFigureHost* host = controller->activeHost())
      hints->setScreenNameSource(host->screenName);
    else
      hints->setScreenNameSource({});
  };
  QObject::connect(&assistant, &AssistantController::hostsChanged, &hints, sync);
  QObject::connect(&assistant, &AssistantController::changed, &hints, sync);
  // Picks up a host or panel that was there before the connections were made.
  sync();
}

// Signing out ends the help panel and forgets the help chat's history.
class GuideSession : public ui::TolAssistantSession {
 public:
  GuideSession(std::shared_ptr<AssistantController> assistant, std::shared_ptr<HelpChatStore> chats)
      : assistant_(std::move(assistant)), chats_(std::move(chats)) {}
  // The panel ends first, which also wakes whoever waits for its end, and the history is cleared
  // after that.
  void resetSession() override {
    assistant_->resetSession();
    chats_->clear();
  }

 private:
  std::shared_ptr<AssistantController> assistant_;
  std::shared_ptr<HelpChatStore> chats_;
};

// What the feature hints' cards follow for as long as the overlay lives:
// the seen marks per user, the device's lock and the first synchronisation.
class FeatureHintLinks : public QObject {
 public:
  using QObject::QObject;
  // A strong reference for as long as the overlay lives; the card callbacks below hold weak ones.
  std::shared_ptr<access::OneTimeHints> seen;
  Subscription lock;
};

// Without a preference store the cards get no links at all. Lock and synchronisation start from
// their current value and then follow changes; if either service is not registered, its part is
// skipped.
void linkFeatureHints(TolOverlay& overlay, ServiceLocator& locator) {
  if (!locator.isRegistered<shell::PreferenceStore>()) return;
  auto* links = new FeatureHintLinks(&overlay);
  std::weak_ptr<access::AccessSessionService> session;
  if (locator.isRegistered<access::AccessSessionService>()) session = locator.get<access::AccessSessionService>();
  links->seen = access::oneTimeHintsOf(locator);
  FeatureHintCards& cards = overlay.featureHintCards();
  std::weak_ptr<access::OneTimeHints> seen = links->seen;
  FeatureHintCards::Seen marks;
  marks.wasSeen = [seen](const QString& id) {
    const auto s = seen.lock();
    // With the marks gone the answer is "seen", so a hint is not reported as new when nothing can
    // remember it.
    return !s || s->wasSeen(id);
  };
  marks.markSeen = [seen](const QString& id) {
    if (const auto s = seen.lock()) s->markSeen(id);
  };
  if (const auto s = session.lock()) {
    cards.setLocked(s->current().locked);
    QPointer<FeatureHintCards> guard(&cards);
    links->lock = s->changes().listen([guard](const access::ActiveAccess& now) {
      if (guard) guard->setLocked(now.locked);
    });
  }
  if (locator.isRegistered<SyncProgressNotifier>()) {
    const std::shared_ptr<SyncProgressNotifier> progress = locator.get<SyncProgressNotifier>();
    cards.setSyncing(progress->isActive());
    QPointer<FeatureHintCards> guard(&cards);
    // The connection is stored with the notifier, so a strong capture would make the notifier keep
    // itself alive; hence the weak pointer. With the cards as context object, the connection ends
    // when they are deleted.
    QObject::connect(progress.get(), &SyncProgressNotifier::changed, &cards, [guard, weak = std::weak_ptr(progress)] {
      const auto p = weak.lock();
      if (guard && p) guard->setSyncing(p->isActive());
    });
  }
  // Handed over last, when the lock and synchronisation states are already set on the cards.
  cards.setSeen(std::move(marks));
}

void registerGuide(ServiceLocator& locator, const shell::RegistrationContext&) {
  const std::shared_ptr<AssistantController> assistant = AssistantController::shared();
  // Looked up on each call, so a store registered later is still found; the result is null while
  // there is none.
  auto store = [&locator]() -> shell::PreferenceStore* {
    return locator.isRegistered<shell::PreferenceStore>() ? locator.get<shell::PreferenceStore>().get() : nullptr;
  };
  assistant->setPreferenceStore(store);
  auto player = std::make_shared<TolSoundPlayer>();
  TolHintService::Options options;
  options.preferenceStore = store;
  // The captured shared pointer keeps the player alive as long as this callback exists.
  options.playSound = [player] { player->play(); };
  // This build addresses its users informally.
  options.isFormal = [] { return false; };
  auto hints = std::make_shared<TolHintService>(std::move(options));
  // Settings are loaded and the controller is connected before the service is registered, so
  // nobody can fetch it from the locator half set up.
  hints->loadSettings();
  followAssistant(*hints, *assistant);
  locator.registerSingleton<TolHintService>(hints);
  // The same object under its kit interface, so code that knows just ui::TolHintService reaches
  // the same state.
  locator.registerSingleton<ui::TolHintService>(std::shared_ptr<ui::TolHintService>(hints));
  auto chats = std::make_shared<HelpChatStore>();
  locator.registerSingleton<HelpChatStore>(chats);
  locator.registerSingleton<ui::TolAssistantSession>(std::make_shared<GuideSession>(assistant, chats));
  ui::installedKitServices().hints = std::shared_ptr<ui::TolHintService>(hints);
  ui::installTolObstructionSink(std::shared_ptr<ui::TolObstructionSink>(assistant));
  // The shell's help entry (F1, the menu) opens the help panel.
  installHelpOpener(*assistant);
  // "Avatar erstellen" on the photo sheets draws through the backend.
  if (locator.isRegistered<BackendClient>()) {
    // The client is looked up once, during registration: if it is not registered by then, no
    // avatar designer is set here. The QPointer does not keep the client alive.
    const AvatarInvoke invoke = avatarInvokeThrough(QPointer<BackendClient>(locator.get<BackendClient>().get()));
    const AvatarCreatorViewModel::Create create = [invoke](QString accent, QString description) {
      return createAvatarImage(invoke, std::move(accent), std::move(description));
    };
    ui::setAvatarDesigner([create](QWidget* context, ui::AvatarDesignRequest request) {
      return showAvatarCreator(context, std::move(request), create);
    });
  }
}

// The figure's layer, over every screen and below the lock screen.
void installGuideOverlayLayer() {
  shell::setShellLayer(shell::ShellLayer::GuideOverlay, [](QWidget* parent) -> QWidget* {
    ServiceLocator& locator = ServiceLocator::instance();
    // May stay null; the overlay is then built without a hint service.
    TolHintService* hints = locator.isRegistered<TolHintService>() ? locator.get<TolHintService>().get() : nullptr;
    auto* overlay = new TolOverlay(AssistantController::instance(), hints, parent);
    // The chat window holds the help centre's panel for each opening.
    overlay->setChatContentFactory([](const HelpPanelRequest& request) -> QWidget* {
      ServiceLocator& services = ServiceLocator::instance();
      // The panel is built with the toast service, so without one there is no content to return.
      if (!services.isRegistered<ui::ToastService>()) return nullptr;
      AssistantController* controller = &AssistantController::instance();
      HelpChatWindowParams window;
      // Closing is unforced: while something holds the panel, finishUtterance notes the wish and
      // leaves the request open. Suspending hides the request without ending it. The raw pointer
      // stays valid because the controller is kept by a static shared pointer.
      window.onClose = [controller] { controller->finishUtterance(false); };
      window.onSuspend = [controller] { controller->suspendUtterance(); };
      return new HelpCenterPanel(request, helpPanelServices(services), services.get<ui::ToastService>(), window);
    });
    linkFeatureHints(*overlay, locator);
    return overlay;
  });
}

}  // namespace

// Describes the steps without running them; the services and the overlay come into being when the
// offers are carried out.
shell::AreaRegistration helpArea() {
  using shell::OfferKind;
  return {QStringLiteral("help"),
          {// After the preference store, the connectivity and the view tracker.
           shell::serviceOffer<TolHintService>(87, shell::RegistrationKind::Singleton, &registerGuide),
           shell::offer(OfferKind::Hook, "guide in the main scaffold",
                        [] { installGuideScaffoldHooks(ServiceLocator::instance()); }),
           shell::offer(OfferKind::Hook, "guide overlay layer", &installGuideOverlayLayer)}};
}

}  // namespace tolvane::help
