#pragma once
// The help panel's view model: the chat's conversation with its hooks into
// the panel's widgets, Tol's gestures and mood through the assistant
// controller, the patients' names from the shared patient list (loaded
// once per panel, at its first show), which of the panel's views shows,
// and the feedback form's flow.
//
// Built, it asks nothing and runs no timer: the conversation opens and the
// patient list is watched at the first show (`activate`). A message sent
// before the names have come waits for them (at most `namesWaitMs`);
// without names nothing is sent. UI thread only.
#include "core/ServiceLocator.h"
#include "data/readmodels/PatientReadModels.h"
#include "help/assistant/AssistantController.h"
#include "help/centre/HelpVideos.h"
#include "help/chat/HelpConversation.h"
#include "help/chat/HelpReplyParts.h"
#include "ui/BaseViewModel.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane::shell {
class FeedbackService;
class FeedbackSendFlow;
}  // namespace tolvane::shell
namespace tolvane::ui {
class TolHintService;
}

namespace tolvane::help {

struct HelpCenterPanelView {
  bool feedbackView = false;
  bool videosView = false;
  bool attachScreenshot = true;
  bool sendingFeedback = false;
  // Counts the conversation's changes (messages, busy, the reveal).
  int conversationRevision = 0;
  bool operator==(const HelpCenterPanelView&) const = default;
};

class HelpCenterPanelViewModel : public ui::BaseViewModel<HelpCenterPanelView> {
  Q_OBJECT
 public:
  struct Services {
    std::shared_ptr<HelpChatStore> store;
    // The shared patient list; none when it cannot be had (nothing is sent).
    std::function<std::optional<Stream<PatientItems>>()> patientList;
    std::function<void(HelpAssistantQuestion, HelpConversation::Reply)> ask;
    // Whether the practice addresses patients formally (none: informally).
    std::function<bool()> formalSalutation;
    QPointer<AssistantController> controller;
    std::shared_ptr<ui::TolHintService> hints;
    std::shared_ptr<shell::FeedbackService> feedback;
    ChatReveal::StartTimer startTimer;  // none: Qt timers
    std::function<bool()> reduceMotion;
    const HelpVideoCatalogue* catalogue = nullptr;  // none: the program's
    int namesWaitMs = 5000;
  };
  // What the panel's widgets give the conversation.
  struct ViewHooks {
    std::function<QString()> inputText;
    std::function<void()> clearInput;
    std::function<void()> focusInput;
    std::function<void()> scrollToEnd;
    std::function<bool()> nearEnd;
    std::function<void()> jumpToEnd;
    std::function<void(std::function<void()>)> afterFrame;  // none: the next pass of the event loop
    std::function<void()> onClose;                          // none: the controller finishes the utterance
    std::function<void()> onSuspend;
  };

  HelpCenterPanelViewModel(HelpPanelRequest request, Services services, std::shared_ptr<ui::ToastService> toast);
  ~HelpCenterPanelViewModel() override;
  void dispose() override;

  void setViewHooks(ViewHooks hooks) { view_ = std::move(hooks); }
  const HelpPanelRequest& request() const { return request_; }
  // The guide whose panel this is; none in a panel shown on its own.
  QPointer<AssistantController> controller() const { return services_.controller; }
  const HelpVideoCatalogue& catalogue() const;

  // ---- the chat ----
  const QList<HelpChatMessagePtr>& messages() const;
  bool busy() const;
  bool isTyping(const HelpChatMessagePtr& message) const;
  // What a bubble shows: the display text, cut while it is typed out.
  QString shownText(const HelpChatMessagePtr& message) const;
  HelpChatDisplay display(const HelpChatMessagePtr& message) const;
  bool offersErrorReport(const HelpChatMessagePtr& message) const;
  bool asksQuieter(const HelpChatMessagePtr& message) const;
  void sendMessage(std::optional<QString> injectedQuestion = std::nullopt);
  void stopTyping();
  void answerQuieterQuestion(HelpConversation::HintQuietness quietness);
  // A reply's link button: the area opens, the panel steps aside.
  void followLink(const QString& target);
  bool namesSettled() const { return namesArrived_ || namesFailed_; }
  HelpConversation& conversation() { return *conversation_; }

  // ---- the views ----
  void showFeedback();
  void showVideos();
  void backToHelp();
  bool showsBackButton() const;
  QString title() const;
  void close();

  // ---- feedback ----
  shell::FeedbackSendFlow* feedbackFlow();
  void setFeedbackText(const QString& text);
  void setAttachScreenshot(bool attach);
  void submitFeedback();

 protected:
  void onActivate() override;

 private:
  void conversationChanged();
  void namesCame(const PatientItems& items);
  void namesFailed();
  void flushPending();
  void waitForNames();
  void sendFollowUpQuestion();
  void afterFrame(std::function<void()> run);
  void update(const std::function<void(HelpCenterPanelView&)>& change);

  HelpPanelRequest request_;
  Services services_;
  std::shared_ptr<ui::ToastService> toasts_;
  ViewHooks view_;
  std::unique_ptr<HelpConversation> conversation_;
  std::optional<QList<PatientName>> names_;
  bool namesArrived_ = false;
  bool namesFailed_ = false;
  QList<std::optional<QString>> pending_;
  bool followUpWaiting_ = false;
  QTimer* namesWait_ = nullptr;
  std::unique_ptr<shell::FeedbackSendFlow> feedback_;
};

// The panel's services from the running program: the chat store, the
// patient list, the backend function, the controller, the hint service
// and the feedback service of the service locator.
HelpCenterPanelViewModel::Services helpPanelServices(ServiceLocator& locator);

}  // namespace tolvane::help
