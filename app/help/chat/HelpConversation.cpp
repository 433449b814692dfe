/*
 * Runs one help chat from the stored history to the saved answer. open() fills messages_ and
 * local_, sendMessage() answers small talk on the spot or hands a copy with the names replaced to
 * the ask hook, and answered() shows the outcome and frees busy_ for the next question. local_
 * marks, by address, the entries of messages_ that sentList() leaves out of later questions. The
 * reply callback writes to the store before it touches the conversation, which may be gone by
 * then.
 */
#include "help/chat/HelpConversation.h"

#include "core/Launch.h"
#include "help/chat/HelpReplyParts.h"
#include "help/chat/SmallTalk.h"

namespace tolvane::help {

namespace {
const QString kKey = QString::fromLatin1(kHelpAssistantKey);

// What shows when no answer came: that the assistant is not there, or the
// failure text.
HelpChatMessagePtr answerText(bool unavailable) {
  return makeChatMessage(false, unavailable ? helpAssistantUnavailableText() : helpAssistantFailureText());
}

// The parameters are taken by value so that the coroutine frame owns them; references could dangle
// once co_await has suspended.
QCoro::Task<void> askAndAnswer(std::shared_ptr<const HelpAssistantService> service, HelpAssistantQuestion question,
                               bool formal, HelpConversation::Reply done) {
  HelpAssistantReply reply = co_await service->ask(kKey, std::move(question), formal);
  done(std::move(reply));
}
}  // namespace

std::function<void(HelpAssistantQuestion, HelpConversation::Reply)> askThrough(
    std::shared_ptr<const HelpAssistantService> service, std::function<bool()> formalSalutation) {
  return [service = std::move(service), formal = std::move(formalSalutation)](HelpAssistantQuestion question,
                                                                               HelpConversation::Reply done) {
    // The salutation is read anew for each question, so a changed setting counts from the next
    // one; without a function it is informal.
    launch(askAndAnswer(service, std::move(question), formal && formal(), std::move(done)), nullptr);
  };
}

HelpConversation::HelpConversation(HelpConversationRequest request, std::shared_ptr<HelpChatStore> store,
                                   HelpNameShield::LoadNames names, const HelpVideoCatalogue& catalogue, Hooks hooks)
    : request_(std::move(request)),
      store_(std::move(store)),
      shield_(std::move(names)),
      catalogue_(catalogue),
      hooks_(std::move(hooks)),
      reveal_([this] {
        // Reads hooks_, so hooks_ must stay declared before reveal_: members are initialised in
        // the order of their declaration.
        ChatReveal::Hooks r = hooks_.reveal;
        r.changed = hooks_.changed;
        r.startedTalking = [this] {
          if (hooks_.setMood) hooks_.setMood(TolChatMood::talking);
        };
        r.stoppedTalking = [this] {
          // Only a talking mood falls back to idle here; a mood set by something else meanwhile,
          // such as thinking, stays.
          if (hooks_.mood && hooks_.setMood && hooks_.mood() == TolChatMood::talking) hooks_.setMood(TolChatMood::idle);
        };
        r.shownWhole = [this] {
          if (hooks_.setMood) hooks_.setMood(TolChatMood::idle);
        };
        return r;
      }()) {}

HelpConversation::~HelpConversation() { close(); }

// A pending reply holds a weak_ptr to alive_. Setting the flag to false stops it from reaching
// answered() even while the object still exists.
void HelpConversation::close() {
  open_ = false;
  *alive_ = false;
  reveal_.dispose();
}

void HelpConversation::answerQuieterQuestion(HintQuietness quietness) {
  if (!open_) return;
  // Only the marker is dropped; the question itself stays in messages_. Nothing is saved here, so
  // the confirmation reaches the store with the next save.
  quieterQuestion_.reset();
  addLocal(makeChatMessage(
      false, quietness == HintQuietness::off
                 ? QStringLiteral("Erledigt — ich melde mich nicht mehr von selbst. Wieder einschalten kannst du das im "
                                  "Profil unter „Hilfe-Figur Tol\".")
                 : QStringLiteral("Erledigt — ich melde mich nur noch selten. Ändern kannst du das im Profil unter "
                                  "„Hilfe-Figur Tol\".")));
  call(hooks_.scrollToEnd);
  call(hooks_.changed);
}

void HelpConversation::open() {
  open_ = true;
  if (auto stored = store_->loadShown(kKey)) {
    messages_ = std::move(stored->messages);
    local_ = std::move(stored->deviceOnly);
  } else {
    messages_ = {makeChatMessage(false, helpAssistantGreeting(hooks_.formalSalutation && hooks_.formalSalutation()))};
  }
  if (request_.followUp && request_.followUp->openingMessage) {
    const QString opening = request_.followUp->openingMessage->trimmed();
    if (!opening.isEmpty()) {
      // The opening is not put into local_, so it goes to the backend as part of the history,
      // unlike entries made by addLocal().
      messages_.append(makeChatMessage(false, opening));
      if (request_.followUp->offersErrorReport) errorReportOffer_ = messages_.last();
    }
  }
  store_->save(kKey, messages_, local_);
  if (messages_.size() >= 2) call(hooks_.scrollToEnd);
  call(hooks_.changed);
  // Only whether there is a question: the names are read when it goes.
  if (!followUpQuestionText().isEmpty()) call(hooks_.afterFrame);
}

QString HelpConversation::followUpQuestionText() const {
  if (!request_.followUp || !request_.followUp->question) return {};
  return request_.followUp->question->trimmed();
}

std::optional<QString> HelpConversation::pendingFollowUpQuestion() {
  const QString question = followUpQuestionText();
  if (question.isEmpty()) return std::nullopt;
  // The question goes out as the user's own: the names are replaced first.
  return shield_.anonymise(question).value_or(question);
}

// local_ holds bare addresses and keeps nothing alive; messages_ owns the message, so an entry
// must go into both.
void HelpConversation::addLocal(const HelpChatMessagePtr& m) {
  local_.insert(m.get());
  messages_.append(m);
}

QList<HelpChatMessagePtr> HelpConversation::sentList() const {
  QList<HelpChatMessagePtr> sent;
  for (const HelpChatMessagePtr& m : messages_)
    if (!local_.contains(m.get())) sent.append(m);
  return sent;
}

void HelpConversation::startTyping(const HelpChatMessagePtr& m) {
  const bool reduce = hooks_.reduceMotion && hooks_.reduceMotion();
  // The length is that of the displayed text, so a navigation marker taken out by displayParts()
  // does not count as characters to type.
  reveal_.start(m, displayParts(*m, catalogue_).text.size(), reduce);
}

void HelpConversation::localExchange(const QString& text, const QString& reply, bool typed) {
  addLocal(makeChatMessage(true, text));
  const HelpChatMessagePtr answer = makeChatMessage(false, reply);
  addLocal(answer);
  if (typed) call(hooks_.clearInput);
  startTyping(answer);
  call(hooks_.scrollToEnd);
  call(hooks_.changed);
}

std::optional<QString> HelpConversation::entryContext() {
  // The outer optional says whether the context was worked out, the inner one whether there is
  // any. A refused context is thus remembered too and not checked again for the next question.
  if (!entryContext_) {
    std::optional<QString> context;
    if (request_.followUp && !request_.followUp->context.trimmed().isEmpty()) {
      const QString raw = request_.followUp->context.trimmed();
      // Sent only when it can be checked and names nobody.
      const std::optional<QString> cleaned = shield_.anonymise(raw);
      // The check after replacing is not redundant: a first and a last name standing apart are
      // left by anonymise() but still count as naming a patient, and the context is then dropped.
      if (cleaned && shield_.check(*cleaned) == HelpNameShield::Verdict::clear) context = cleaned->trimmed();
    }
    entryContext_ = context;
  }
  return *entryContext_;
}

void HelpConversation::sendMessage(std::optional<QString> injectedQuestion) {
  const bool typed = !injectedQuestion;
  const QString text = (typed ? (hooks_.inputText ? hooks_.inputText() : QString()) : *injectedQuestion).trimmed();
  // busy_ admits one question at a time; the reply is matched to the history by its length, which
  // a second question in between would change.
  if (text.isEmpty() || busy_ || !open_) return;
  reveal_.stop(true);
  const auto gesture = [this](TolChatGesture g) {
    if (hooks_.gesture) hooks_.gesture(g);
  };

  const bool insulted = typed && isInsult(text);
  if (insulted) gesture(TolChatGesture::sad);
  // An injected question skips the small talk, as the gestures and local replies answer what the
  // user wrote. An insult does not return here: it goes on to the backend with the insulted flag
  // set.
  if (typed) {
    if (!insulted && isGreeting(text)) gesture(TolChatGesture::wave);
    if (isGoBackCommand(text)) {
      localExchange(text, goBackReply(), true);
      gesture(TolChatGesture::saluteAndReturn);
      return;
    }
    if (isHintComplaint(text)) {
      addLocal(makeChatMessage(true, text));
      // The same object goes into the list and into quieterQuestion_, so the message to be
      // answered can be recognised by comparing pointers.
      quieterQuestion_ = makeChatMessage(false, hintComplaintReply());
      addLocal(quieterQuestion_);
      call(hooks_.clearInput);
      startTyping(quieterQuestion_);
      call(hooks_.scrollToEnd);
      call(hooks_.changed);
      return;
    }
    if (isPraise(text)) {
      gesture(TolChatGesture::joy);
      localExchange(text, praiseReply(), true);
      return;
    }
    if (isThanks(text)) {
      gesture(TolChatGesture::bow);
      // Thanks with a question attached gets the bow and then goes on to the backend; only pure
      // thanks ends here.
      if (isPureThanks(text)) {
        localExchange(text, pureThanksReply(), true);
        return;
      }
    }
  }

  // Checked before anything is appended or cleared, so a refused message leaves neither the
  // history nor the input changed by its own text.
  const HelpNameShield::Verdict verdict = shield_.check(text);
  if (verdict == HelpNameShield::Verdict::unchecked) {
    // Without the names nothing can be checked: the message stays here
    // (and in the input, when typed) and Tol says it did not work.
    const HelpChatMessagePtr failure = makeChatMessage(false, helpAssistantFailureText());
    addLocal(failure);
    startTyping(failure);
    call(hooks_.scrollToEnd);
    call(hooks_.focusInput);
    call(hooks_.changed);
    return;
  }
  if (verdict == HelpNameShield::Verdict::namesPatient) {
    if (!typed) {
      // busy_ is still false here, otherwise the nested call would return at its first guard.
      sendMessage(neutralFollowUpQuestion());
      return;
    }
    // The input is not cleared, so the user can reword the text. The warning is local and never
    // becomes part of a question.
    addLocal(makeChatMessage(false, patientNameWarning()));
    call(hooks_.scrollToEnd);
    call(hooks_.focusInput);
    call(hooks_.changed);
    return;
  }

  const HelpChatMessagePtr asked = makeChatMessage(true, text);
  if (typed) messages_.append(asked);
  busy_ = true;
  if (typed) call(hooks_.clearInput);
  if (hooks_.setMood) hooks_.setMood(TolChatMood::thinking);
  // Taken after a typed question was appended and before any answer. Its length later shows
  // whether the stored history has grown.
  const QList<HelpChatMessagePtr> sent = sentList();
  store_->save(kKey, messages_, local_);
  call(hooks_.scrollToEnd);
  call(hooks_.focusInput);
  call(hooks_.changed);

  HelpAssistantQuestion question;
  question.activeModules = request_.activeModules;
  question.asksWhatsNew = asksWhatsNew(text);
  question.entryContext = entryContext();
  // An injected question travels only in wire. With just the greeting in the chat, a typed
  // question gives sent and wire two entries each; an injected one gives sent one and wire two.
  QList<HelpChatMessagePtr> wire = sent;
  if (!typed) wire.append(asked);
  for (const HelpChatMessagePtr& m : wire) {
    const std::optional<QString> clean = shield_.anonymised(m);
    if (!clean) {
      // One message that cannot be anonymised stops the whole question. Going through answered()
      // matters, because it resets busy_ and shows the failure text.
      answered(nullptr);
      return;
    }
    question.messages.append(HelpChatMessage{m->isUser, *clean});
  }
  question.insulted = insulted;
  question.lockedModules = request_.lockedModules;
  question.mobile = false;
  question.role = request_.role;
  question.screen = request_.screen;
  if (!hooks_.ask) {
    answered(nullptr);
    return;
  }
  // The reply is saved even when the panel has gone meanwhile; it shows
  // when the panel is opened again.
  std::weak_ptr<bool> alive = alive_;
  std::shared_ptr<HelpChatStore> store = store_;
  // Copies of the hooks the callback needs when the conversation has gone; it must not reach them
  // through `this`.
  Hooks moodHooks;
  moodHooks.gesture = hooks_.gesture;
  moodHooks.setMood = hooks_.setMood;
  moodHooks.mood = hooks_.mood;
  hooks_.ask(std::move(question), [this, alive, store, moodHooks, sent, insulted](HelpAssistantReply reply) {
    HelpChatMessagePtr answer;
    if (reply.text) {
      const ReplyMood read = extractReplyMood(*reply.text);
      if (moodHooks.gesture && read.mood == TolReplyMood::happy) moodHooks.gesture(TolChatGesture::joy);
      // The sad gesture was already made on sending when the user was insulting, so it is not
      // repeated.
      if (moodHooks.gesture && read.mood == TolReplyMood::sad && !insulted) moodHooks.gesture(TolChatGesture::sad);
      answer = makeChatMessage(false, read.text);
    }
    // The question keeps its answer when the chat opens again, a failure
    // text too (on this device only). A history that grew meanwhile is left
    // alone.
    const HelpChatMessagePtr kept = answer ? answer : answerText(reply.unavailable);
    const auto stored = store->load(kKey);
    if (!stored || stored->size() == sent.size()) {
      // Appends to the stored list, not to messages_, which belongs to an object that may no
      // longer exist.
      HelpChatStore::Shown shown = store->loadShown(kKey).value_or(HelpChatStore::Shown{sent, {}});
      shown.messages.append(kept);
      if (!answer) shown.deviceOnly.insert(kept.get());
      store->save(kKey, shown.messages, shown.deviceOnly);
    }
    const auto token = alive.lock();
    // The lock fails once the conversation is destroyed, and the flag is false once it is closed.
    // `this` may be used only after both tests.
    if (!token || !*token) {
      if (moodHooks.mood && moodHooks.setMood && moodHooks.mood() == TolChatMood::thinking)
        moodHooks.setMood(TolChatMood::idle);
      return;
    }
    // messages_ does not hold the answer yet, so answered() appends it there and saves the full
    // list, without adding it twice.
    answered(answer, reply.unavailable);
  });
}

// A null answer stands for failure. Its text goes into local_ before the save, so it is kept with
// the chat but left out of the next question.
void HelpConversation::answered(HelpChatMessagePtr answer, bool unavailable) {
  if (!answer) {
    answer = answerText(unavailable);
    local_.insert(answer.get());
  }
  messages_.append(answer);
  store_->save(kKey, messages_, local_);
  busy_ = false;
  startTyping(answer);
  call(hooks_.scrollToEnd);
  call(hooks_.focusInput);
  call(hooks_.changed);
}

}  // namespace tolvane::help
