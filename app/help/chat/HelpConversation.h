#pragma once
// The help chat's conversation: the messages shown, which of them stay on
// this device, one message handled at a time (small talk answered here, a
// message naming a patient refused, everything else asked of the backend
// with the names replaced), and the history kept in the store. What it
// needs of the panel (the input, the list, Tol's gestures and mood, the
// backend call) is given as hooks, so the rules run without a window.
// UI thread only.
#include "help/centre/HelpVideos.h"
#include "help/chat/ChatReveal.h"
#include "help/chat/HelpAssistantService.h"
#include "help/chat/HelpChatStore.h"
#include "help/chat/HelpNameShield.h"
#include "ui/guide/TolHint.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane::help {

enum class TolChatGesture { sad, wave, joy, bow, saluteAndReturn };
enum class TolChatMood { idle, thinking, talking };

// What the panel was opened with, as far as the conversation reads it.
struct HelpConversationRequest {
  QString screen;
  QString role;
  std::optional<QStringList> activeModules;
  std::optional<QStringList> lockedModules;
  std::optional<ui::TolHintFollowUp> followUp;
};

class HelpConversation {
 public:
  using Reply = std::function<void(HelpAssistantReply)>;
  struct Hooks {
    // Asks the backend; `done` may come after the conversation is gone.
    std::function<void(HelpAssistantQuestion, Reply done)> ask;
    std::function<QString()> inputText;
    std::function<void()> clearInput;
    std::function<void()> focusInput;
    std::function<void()> scrollToEnd;
    std::function<void()> changed;
    std::function<void(TolChatGesture)> gesture;
    std::function<void(TolChatMood)> setMood;
    std::function<TolChatMood()> mood;
    std::function<bool()> reduceMotion;
    std::function<void()> afterFrame;  // runs the follow-up's question after the first frame
    // Whether the practice addresses patients formally (the greeting's form).
    std::function<bool()> formalSalutation;
    ChatReveal::Hooks reveal;          // changed and the mood hooks are filled in here
  };
  HelpConversation(HelpConversationRequest request, std::shared_ptr<HelpChatStore> store, HelpNameShield::LoadNames names,
                   const HelpVideoCatalogue& catalogue, Hooks hooks);
  ~HelpConversation();
  HelpConversation(const HelpConversation&) = delete;
  HelpConversation& operator=(const HelpConversation&) = delete;

  // Sets up the messages from the store (or the greeting) and the follow-up.
  void open();
  // The question the follow-up sends at once, for `afterFrame`; none without one.
  std::optional<QString> pendingFollowUpQuestion();
  // A typed message shows in the chat as the user's; an injected question
  // (a hint's follow-up) is asked on the user's behalf but never shown or
  // kept as something the user wrote: only Tol's answer shows.
  void sendMessage(std::optional<QString> injectedQuestion = std::nullopt);
  void close();
  // The answer under the quieter question: Tol confirms at once (the panel
  // sets the hint level itself).
  enum class HintQuietness { off, rarely };
  void answerQuieterQuestion(HintQuietness quietness);

  const QList<HelpChatMessagePtr>& messages() const { return messages_; }
  bool isLocal(const HelpChatMessagePtr& m) const { return local_.contains(m.get()); }
  bool busy() const { return busy_; }
  const HelpChatMessagePtr& errorReportOfferMessage() const { return errorReportOffer_; }
  const HelpChatMessagePtr& quieterQuestionMessage() const { return quieterQuestion_; }
  ChatReveal& reveal() { return reveal_; }

 private:
  void addLocal(const HelpChatMessagePtr& m);
  QString followUpQuestionText() const;
  QList<HelpChatMessagePtr> sentList() const;
  void localExchange(const QString& text, const QString& reply, bool typed);
  void startTyping(const HelpChatMessagePtr& m);
  std::optional<QString> entryContext();
  // Shows the reply (none: the failure text, or that the assistant is not
  // available, kept on the device).
  void answered(HelpChatMessagePtr answer, bool unavailable = false);
  void call(const std::function<void()>& f) const {
    if (f) f();
  }

  HelpConversationRequest request_;
  std::shared_ptr<HelpChatStore> store_;
  HelpNameShield shield_;
  const HelpVideoCatalogue& catalogue_;
  Hooks hooks_;
  ChatReveal reveal_;
  QList<HelpChatMessagePtr> messages_;
  QSet<const HelpChatMessage*> local_;
  bool busy_ = false;
  bool open_ = false;
  HelpChatMessagePtr errorReportOffer_;
  HelpChatMessagePtr quieterQuestion_;
  std::optional<std::optional<QString>> entryContext_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The conversation's `ask` through the backend function: the reply comes
// back on the UI thread, also after the panel has gone (so it is saved).
std::function<void(HelpAssistantQuestion, HelpConversation::Reply)> askThrough(
    std::shared_ptr<const HelpAssistantService> service, std::function<bool()> formalSalutation);

}  // namespace tolvane::help
