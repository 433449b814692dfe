#pragma once
// One exchange with the help assistant: the chat's messages, the request
// body the backend function reads (its keys in a fixed order), and the
// reading of its answer. A reply is only a 200 with a non-empty `text`;
// everything else gives none, and the chat then shows its failure text.
#include "core/Json.h"
#include "data/client/FunctionsClient.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane {
class BackendClient;
}

namespace tolvane::help {

inline constexpr char kHelpAssistantKey[] = "help_assistant";

// One chat message. Messages are told apart by identity (two greetings are
// two messages), so the chat holds them through shared pointers.
struct HelpChatMessage {
  bool isUser = false;
  QString text;
};
using HelpChatMessagePtr = std::shared_ptr<const HelpChatMessage>;
HelpChatMessagePtr makeChatMessage(bool isUser, QString text);
// {"role": "user"|"assistant", "text": …}
Json chatMessageWire(const HelpChatMessage& message);

// Tol's answer when no reply came; shown on the device only.
QString helpAssistantFailureText();
// Tol's answer when the backend says it has no assistant: trying again
// would not help, so it does not say so.
QString helpAssistantUnavailableText();
// The first message of a new conversation.
// Tol's first message in an empty chat, in the practice's form of address.
QString helpAssistantGreeting(bool formal = false);

// What one question to the assistant carries besides the function name.
struct HelpAssistantQuestion {
  std::optional<QStringList> activeModules;
  bool asksWhatsNew = false;
  std::optional<QString> entryContext;
  QList<HelpChatMessage> messages;  // already anonymised, local messages left out
  bool insulted = false;
  std::optional<QStringList> lockedModules;
  bool mobile = false;
  QString role;  // "admin", "therapist" or "receptionist"
  QString screen;
};

Json buildHelpAssistantRequest(const HelpAssistantQuestion& question, bool formalSalutation);

// What came back of one question: the reply's text, or none; with none,
// whether the backend said it has no assistant at all.
struct HelpAssistantReply {
  HelpAssistantReply(std::nullopt_t) {}
  HelpAssistantReply(QString reply) : text(std::move(reply)) {}
  HelpAssistantReply(std::optional<QString> reply) : text(std::move(reply)) {}
  static HelpAssistantReply notAvailable() {
    HelpAssistantReply r(std::nullopt);
    r.unavailable = true;
    return r;
  }
  std::optional<QString> text;
  bool unavailable = false;
};

// The trimmed `text` of a 200 answer, else none (other statuses are logged);
// a refusal naming "not_available" says the assistant is not there.
HelpAssistantReply readHelpAssistantReply(const QString& functionName, const FunctionResponse& response);

class HelpAssistantService {
 public:
  using Invoke = std::function<QCoro::Task<FunctionResponse>(QString, Json)>;
  explicit HelpAssistantService(QPointer<BackendClient> client);
  explicit HelpAssistantService(Invoke invoke);

  // The reply, or none after any failure (logged, never thrown).
  QCoro::Task<HelpAssistantReply> ask(QString functionName, HelpAssistantQuestion question,
                                          bool formalSalutation) const;

 private:
  Invoke invoke_;
};

}  // namespace tolvane::help
