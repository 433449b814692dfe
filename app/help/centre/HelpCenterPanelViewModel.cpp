/*
 * Ties the help chat to the panel's widgets, the assistant's figure, the patients' names and the
 * feedback flow. The conversation calls out through hooks that look into `view_` at call time, so
 * the widgets can hand theirs over after construction and `dispose` can drop them. Questions come
 * in through `sendMessage` or `sendFollowUpQuestion`, which hold them back until the names have
 * arrived or failed; `flushPending` then releases them. Changes go out through `update`, which
 * emits a changed copy of the view state.
 */
#include "help/centre/HelpCenterPanelViewModel.h"

#include "core/StoredCall.h"
#include "core/Launch.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/services/UsageEvents.h"
#include "shell/info/FeedbackSendFlow.h"
#include "shell/info/FeedbackService.h"
#include "ui/guide/TolHint.h"
#include "ui/theme/Motion.h"

#include <QTimer>

namespace tolvane::help {

namespace {

TolMood moodOf(TolChatMood mood) {
  switch (mood) {
    case TolChatMood::thinking: return TolMood::thinking;
    case TolChatMood::talking: return TolMood::talking;
    case TolChatMood::idle: break;
  }
  return TolMood::idle;
}

TolChatMood chatMoodOf(TolMood mood) {
  switch (mood) {
    case TolMood::thinking: return TolChatMood::thinking;
    case TolMood::talking: return TolChatMood::talking;
    case TolMood::idle: break;
  }
  return TolChatMood::idle;
}

}  // namespace

HelpCenterPanelViewModel::HelpCenterPanelViewModel(HelpPanelRequest request, Services services,
                                           std::shared_ptr<ui::ToastService> toast)
    : BaseViewModel(HelpCenterPanelView{.feedbackView = request.opensFeedback}, toast),
      request_(std::move(request)),
      services_(std::move(services)),
      toasts_(std::move(toast)) {
  if (!services_.store) services_.store = std::make_shared<HelpChatStore>();

  HelpConversationRequest asked;
  asked.screen = request_.screen;
  asked.role = request_.role;
  asked.activeModules = request_.activeModules;
  asked.lockedModules = request_.lockedModules;
  asked.followUp = request_.followUp;

  HelpConversation::Hooks hooks;
  hooks.ask = services_.ask;
  // The hooks capture `this` and read `view_` on each call. Copying the functions here would catch
  // empty ones, since `setViewHooks` can run only after construction.
  hooks.inputText = [this] { return callStored(view_.inputText); };
  hooks.clearInput = [this] {
    callStored(view_.clearInput);
  };
  hooks.focusInput = [this] {
    callStored(view_.focusInput);
  };
  hooks.scrollToEnd = [this] {
    callStored(view_.scrollToEnd);
  };
  hooks.changed = [this] { conversationChanged(); };
  hooks.formalSalutation = services_.formalSalutation;
  // The reply may come after the panel has gone: the controller is the
  // program's own and outlives it.
  const QPointer<AssistantController> controller = services_.controller;
  hooks.gesture = [controller](TolChatGesture gesture) {
    if (!controller) return;
    switch (gesture) {
      case TolChatGesture::sad: controller->playSad(); break;
      case TolChatGesture::wave: controller->playWave(); break;
      case TolChatGesture::joy: controller->playJoy(); break;
      case TolChatGesture::bow: controller->playBow(); break;
      case TolChatGesture::saluteAndReturn: controller->saluteAndReturn(); break;
    }
  };
  hooks.setMood = [controller](TolChatMood mood) {
    if (controller) controller->setMood(moodOf(mood));
  };
  hooks.mood = [controller] { return controller ? chatMoodOf(controller->figure().mood()) : TolChatMood::idle; };
  hooks.reduceMotion = services_.reduceMotion ? services_.reduceMotion : std::function<bool()>(&ui::reduceMotion);
  hooks.afterFrame = [this] { afterFrame([this] { sendFollowUpQuestion(); }); };
  if (services_.startTimer) {
    hooks.reveal.startTimer = services_.startTimer;
  } else {
    // The returned function cancels the timer. It holds a `QPointer`, so a cancel after the timer
    // has been deleted does nothing, and `deleteLater` allows a cancel from inside the timer's own
    // timeout.
    hooks.reveal.startTimer = [this](int ms, bool repeating, std::function<void()> fire) -> ChatReveal::Cancel {
      QPointer<QTimer> timer = ownTimer(new QTimer);
      timer->setInterval(ms);
      timer->setSingleShot(!repeating);
      QObject::connect(timer, &QTimer::timeout, timer, [fire = std::move(fire)] { fire(); });
      timer->start();
      return [timer] {
        if (!timer) return;
        timer->stop();
        timer->deleteLater();
      };
    };
  }
  hooks.reveal.nearEnd = [this] { return !view_.nearEnd || callStored(view_.nearEnd); };
  hooks.reveal.jumpToEnd = [this] {
    afterFrame([this] {
      callStored(view_.jumpToEnd);
    });
  };
  // The names are those the shared list held when the first text was
  // checked; none when they never came.
  HelpNameShield::LoadNames names = [this]() -> std::optional<QList<PatientName>> { return names_; };
  conversation_ = std::make_unique<HelpConversation>(std::move(asked), services_.store, std::move(names), catalogue(),
                                                     std::move(hooks));
}

HelpCenterPanelViewModel::~HelpCenterPanelViewModel() { HelpCenterPanelViewModel::dispose(); }

// The conversation is closed while the view hooks still exist; they are dropped afterwards, so a
// call that arrives later finds no widgets to touch.
void HelpCenterPanelViewModel::dispose() {
  if (isDisposed()) return;
  if (conversation_) conversation_->close();
  // Tol stops talking with the panel gone; a running request keeps the
  // thinking mood until its reply is saved.
  if (services_.controller && services_.controller->figure().mood() == TolMood::talking)
    services_.controller->setMood(TolMood::idle);
  view_ = {};
  ViewModelBase::dispose();
}

const HelpVideoCatalogue& HelpCenterPanelViewModel::catalogue() const {
  return services_.catalogue ? *services_.catalogue : helpVideoCatalogue();
}

// By the time the conversation opens, the list is either being watched or marked as failed.
// Without a list there is nothing to wait for, so a question goes straight on to the conversation,
// with `names_` unset.
void HelpCenterPanelViewModel::onActivate() {
  std::optional<Stream<PatientItems>> list = services_.patientList ? services_.patientList() : std::nullopt;
  if (list) {
    listen<PatientItems>(
        *list, [this](const PatientItems& items) { namesCame(items); },
        [this](std::exception_ptr) { namesFailed(); });
  } else {
    namesFailed_ = true;
  }
  conversation_->open();
}

// Runs for each list the stream delivers and replaces the names as a whole. An empty list also
// counts as arrived: `names_` then holds a list without entries, not the missing value that means
// the names never came.
void HelpCenterPanelViewModel::namesCame(const PatientItems& items) {
  QList<PatientName> list;
  list.reserve(items.size());
  for (const auto& item : items) list.append(PatientName{item->patient.firstName, item->patient.lastName});
  names_ = std::move(list);
  namesArrived_ = true;
  flushPending();
}

// Reached from the stream's error and from the timeout in `waitForNames`. Names that have arrived
// win over a later error; names that come after a timeout are still taken by `namesCame`.
void HelpCenterPanelViewModel::namesFailed() {
  if (namesArrived_) return;
  namesFailed_ = true;
  flushPending();
}

void HelpCenterPanelViewModel::flushPending() {
  // The timeout itself can lead here through `namesFailed`, so the timer is deleted later, not
  // while its signal is still being delivered.
  if (namesWait_) {
    namesWait_->stop();
    namesWait_->deleteLater();
    namesWait_ = nullptr;
  }
  // The flag and the queue are each emptied before their content is sent, so a call that comes
  // back here during sending finds nothing to send twice. The follow-up goes ahead of the queued
  // messages.
  if (std::exchange(followUpWaiting_, false)) sendFollowUpQuestion();
  const QList<std::optional<QString>> waiting = std::exchange(pending_, {});
  for (const std::optional<QString>& question : waiting) conversation_->sendMessage(question);
}

// One timer serves all waiting questions and later ones do not restart it. With the default of
// 5000 ms, a question at 0 ms and another at 3000 ms are both released at 5000 ms, or earlier if
// the names come.
void HelpCenterPanelViewModel::waitForNames() {
  if (namesWait_) return;
  namesWait_ = ownTimer(new QTimer);
  namesWait_->setSingleShot(true);
  QObject::connect(namesWait_, &QTimer::timeout, this, [this] { namesFailed(); });
  namesWait_->start(services_.namesWaitMs);
}

void HelpCenterPanelViewModel::sendFollowUpQuestion() {
  if (isDisposed()) return;
  // The question is anonymised before it goes: with the names, not before.
  if (!namesSettled()) {
    followUpWaiting_ = true;
    waitForNames();
    return;
  }
  if (const auto question = conversation_->pendingFollowUpQuestion()) conversation_->sendMessage(*question);
}

void HelpCenterPanelViewModel::afterFrame(std::function<void()> run) {
  if (view_.afterFrame) {
    callStored(view_.afterFrame, std::move(run));
    return;
  }
  // Passing `this` as context drops the call if the object is destroyed; the inner check covers
  // one that is disposed but still exists.
  QTimer::singleShot(0, this, [this, run = std::move(run)] {
    if (!isDisposed()) run();
  });
}

void HelpCenterPanelViewModel::update(const std::function<void(HelpCenterPanelView&)>& change) {
  HelpCenterPanelView next = state();
  change(next);
  emit(next);
}

// Messages, busy and the reveal live in the conversation, not in the view state. Counting up gives
// a state that compares unequal to the last one, so a change there shows in the state too.
void HelpCenterPanelViewModel::conversationChanged() {
  update([](HelpCenterPanelView& v) { ++v.conversationRevision; });
}

// ---- the chat ----

const QList<HelpChatMessagePtr>& HelpCenterPanelViewModel::messages() const { return conversation_->messages(); }
bool HelpCenterPanelViewModel::busy() const { return conversation_->busy(); }

// Compares pointers, not texts. Without the null check, a null message would match a null
// `typingMessage()`.
bool HelpCenterPanelViewModel::isTyping(const HelpChatMessagePtr& message) const {
  return message && conversation_->reveal().typingMessage() == message;
}

HelpChatDisplay HelpCenterPanelViewModel::display(const HelpChatMessagePtr& message) const {
  return message ? displayParts(*message, catalogue()) : HelpChatDisplay{};
}

// The count applies to the display text, not the raw message. With 12 characters of text, 5 shows
// the first five and 20 shows all. The lower bound matters because `QString::left` returns the
// whole string for a negative count.
QString HelpCenterPanelViewModel::shownText(const HelpChatMessagePtr& message) const {
  const QString text = display(message).text;
  if (!isTyping(message)) return text;
  return text.left(std::clamp<qsizetype>(conversation_->reveal().shownChars(), 0, text.size()));
}

bool HelpCenterPanelViewModel::offersErrorReport(const HelpChatMessagePtr& message) const {
  return message && message == conversation_->errorReportOfferMessage();
}

bool HelpCenterPanelViewModel::asksQuieter(const HelpChatMessagePtr& message) const {
  return message && message == conversation_->quieterQuestionMessage();
}

// No value stands for what is in the input field. That text is not copied into the queue: the
// conversation fetches it through its `inputText` hook, so the field has to keep it during the
// wait.
void HelpCenterPanelViewModel::sendMessage(std::optional<QString> injectedQuestion) {
  if (isDisposed()) return;
  if (!namesSettled()) {
    // The list is on its way (it comes on the next pass of the event loop);
    // the message waits for it rather than going out unchecked.
    if (!injectedQuestion && (!view_.inputText || callStored(view_.inputText).trimmed().isEmpty())) return;
    // A second entry without a value would read the same field again, so pressing send twice
    // during the wait queues one. Injected questions carry their own text and are queued each
    // time.
    if (!injectedQuestion && pending_.contains(std::nullopt)) return;
    pending_.append(injectedQuestion);
    waitForNames();
    return;
  }
  conversation_->sendMessage(std::move(injectedQuestion));
}

void HelpCenterPanelViewModel::stopTyping() { conversation_->reveal().stop(true); }

// An answer other than `off` sets the level to `rarely`. The conversation gets the answer even
// when there is no hint service.
void HelpCenterPanelViewModel::answerQuieterQuestion(HelpConversation::HintQuietness quietness) {
  if (services_.hints)
    services_.hints->setLevel(quietness == HelpConversation::HintQuietness::off ? ui::TolHintLevel::off
                                                                               : ui::TolHintLevel::rarely);
  conversation_->answerQuieterQuestion(quietness);
}

// The panel is suspended, not closed, so this view model keeps its conversation and view hooks.
void HelpCenterPanelViewModel::followLink(const QString& target) {
  if (request_.navigate) request_.navigate(target);
  callStored(view_.onSuspend);
}

// ---- the views ----

void HelpCenterPanelViewModel::showFeedback() {
  update([](HelpCenterPanelView& v) {
    v.feedbackView = true;
    v.videosView = false;
  });
}

void HelpCenterPanelViewModel::showVideos() {
  update([](HelpCenterPanelView& v) { v.videosView = true; });
}

void HelpCenterPanelViewModel::backToHelp() {
  update([](HelpCenterPanelView& v) {
    v.feedbackView = false;
    v.videosView = false;
  });
}

// A panel opened straight on the feedback has no help view behind it and gets no way back; one
// that came to the feedback from the help view does.
bool HelpCenterPanelViewModel::showsBackButton() const {
  if (state().feedbackView) return !request_.opensFeedback;
  return state().videosView;
}

QString HelpCenterPanelViewModel::title() const {
  if (state().feedbackView) return QStringLiteral("Feedback / Fehler melden");
  if (state().videosView) return QStringLiteral("Erklärvideos");
  return QStringLiteral("Hilfe");
}

void HelpCenterPanelViewModel::close() {
  if (view_.onClose) {
    // Closing disposes this view model, which drops the view hooks.
    callStored(view_.onClose);
    return;
  }
  if (services_.controller) services_.controller->finishUtterance(false);
}

// ---- feedback ----

shell::FeedbackSendFlow* HelpCenterPanelViewModel::feedbackFlow() {
  // Built on first use and then kept, so the text outlasts a switch between the views. Stays null
  // without a feedback service, which is why callers test the result.
  if (!feedback_ && services_.feedback) {
    shell::FeedbackSendFlow::Options options;
    options.service = services_.feedback;
    options.toasts = toasts_;
    options.screenshot = request_.screenshot;
    options.screen = request_.screen;
    options.openedFrom = request_.hostContext;
    options.panel = page();
    options.closePanel = [this] { close(); };
    feedback_ = std::make_unique<shell::FeedbackSendFlow>(std::move(options));
    // The flow's choice and progress are mirrored into the view state, so the form has a single
    // signal to follow.
    QObject::connect(feedback_.get(), &shell::FeedbackSendFlow::changed, this, [this] {
      update([this](HelpCenterPanelView& v) {
        v.attachScreenshot = feedback_->attachScreenshot();
        v.sendingFeedback = feedback_->sending();
      });
    });
  }
  return feedback_.get();
}

void HelpCenterPanelViewModel::setFeedbackText(const QString& text) {
  if (auto* flow = feedbackFlow()) flow->setText(text);
}

void HelpCenterPanelViewModel::setAttachScreenshot(bool attach) {
  if (auto* flow = feedbackFlow()) flow->setAttachScreenshot(attach);
  // Written here as well as through the flow, so the choice also holds when there is no flow.
  update([attach](HelpCenterPanelView& v) { v.attachScreenshot = attach; });
}

void HelpCenterPanelViewModel::submitFeedback() {
  auto* flow = feedbackFlow();
  if (!flow || !flow->canSend()) return;
  launch(flow->send(), flow);
}

// ---- the program's services ----

HelpCenterPanelViewModel::Services helpPanelServices(ServiceLocator& locator) {
  // What is not registered stays unset; a missing patient list, for one, makes the names count as
  // failed. The functions capture weak pointers, so the panel does not prolong the life of these
  // services. Each is locked at call time, and a salutation service that is gone means informal.
  HelpCenterPanelViewModel::Services s;
  if (locator.isRegistered<HelpChatStore>()) s.store = locator.get<HelpChatStore>();
  if (locator.isRegistered<PatientRepository>()) {
    std::weak_ptr<PatientRepository> repository = locator.get<PatientRepository>();
    s.patientList = [repository]() -> std::optional<Stream<PatientItems>> {
      auto shared = repository.lock();
      if (!shared) return std::nullopt;
      return shared->watchPatientList();
    };
  }
  std::weak_ptr<SalutationService> salutation;
  if (locator.isRegistered<SalutationService>()) salutation = locator.get<SalutationService>();
  s.formalSalutation = [salutation] {
    auto shared = salutation.lock();
    return shared && shared->salutation() == Salutation::formal;
  };
  if (locator.isRegistered<BackendClient>()) {
    auto service = std::make_shared<const HelpAssistantService>(QPointer<BackendClient>(locator.get<BackendClient>().get()));
    s.ask = askThrough(service, s.formalSalutation);
    std::weak_ptr<OfficeService> office;
    if (locator.isRegistered<OfficeService>()) office = locator.get<OfficeService>();
    s.feedback = std::make_shared<shell::FeedbackService>(QPointer<BackendClient>(locator.get<BackendClient>().get()),
                                                          [office]() -> std::optional<qint64> {
                                                            auto service = office.lock();
                                                            if (!service || !service->currentOffice()) return std::nullopt;
                                                            return service->currentOfficeId();
                                                          });
  }
  s.controller = &AssistantController::instance();
  if (locator.isRegistered<ui::TolHintService>()) s.hints = locator.get<ui::TolHintService>();
  return s;
}

}  // namespace tolvane::help
