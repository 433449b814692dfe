/*
 * Turns a question into the JSON body for a backend function, calls that function through invoke_,
 * and turns the outcome into a reply text, no reply, or the mark that the assistant is
 * unavailable. ask() runs these steps in order; buildHelpAssistantRequest() and
 * readHelpAssistantReply() do the parts that need no call. A refusal can arrive as an exception or
 * as a response with a status other than 200, and both routes look for the same error code.
 */
#include "help/chat/HelpAssistantService.h"

#include "core/Log.h"

namespace tolvane::help {

namespace {

Json textList(const QStringList& texts) {
  Json list = Json::array();
  for (const QString& t : texts) list.push_back(t.toStdString());
  return list;
}

QString dataText(const FunctionData& data) {
  switch (data.kind) {
    case FunctionData::Kind::Json:
      return QString::fromStdString(data.json.dump());
    case FunctionData::Kind::Bytes:
      return QStringLiteral("<%1 bytes>").arg(data.bytes.size());
    case FunctionData::Kind::Text:
      return data.text;
  }
  return {};
}

// The backend's own explanation of a refused call ("not_available: …").
QString refusalOf(const FunctionData& data) {
  // An object such as {"error": "not_available", "message": "off"} gives "not_available: off". A
  // key that is absent or not a string is skipped, so an object with neither gives an empty text.
  if (data.kind != FunctionData::Kind::Json || !data.json.is_object()) return dataText(data);
  QStringList parts;
  for (const char* key : {"error", "message"}) {
    const auto it = data.json.find(key);
    if (it != data.json.end() && it->is_string()) parts << QString::fromStdString(it->get<std::string>());
  }
  return parts.join(QStringLiteral(": "));
}

// Whether a refusal is the backend's "this function is not offered here".
bool saysNotAvailable(const FunctionData& data) {
  if (data.kind != FunctionData::Kind::Json || !data.json.is_object()) return false;
  const auto it = data.json.find("error");
  return it != data.json.end() && it->is_string() && it->get<std::string>() == "not_available";
}

}  // namespace

HelpChatMessagePtr makeChatMessage(bool isUser, QString text) {
  return std::make_shared<const HelpChatMessage>(HelpChatMessage{isUser, std::move(text)});
}

Json chatMessageWire(const HelpChatMessage& message) {
  Json wire = Json::object();
  wire["role"] = message.isUser ? "user" : "assistant";
  wire["text"] = message.text.toStdString();
  return wire;
}

QString helpAssistantFailureText() {
  return QStringLiteral("Entschuldigung, das hat gerade nicht geklappt. Bitte versuche es erneut.");
}

QString helpAssistantUnavailableText() {
  return QStringLiteral("Der Hilfe-Assistent ist auf diesem Server nicht verfügbar. Die Erklärvideos und die "
                        "Tastenkürzel in der Hilfe kannst du trotzdem nutzen.");
}

QString helpAssistantGreeting(bool formal) {
  if (formal)
    return QStringLiteral("Hallo! Ich bin Tol, Ihre Hilfe hier in der App. Fragen Sie mich, wie etwas funktioniert.");
  return QStringLiteral("Hallo! Ich bin Tol, deine Hilfe hier in der App. Frag mich, wie etwas funktioniert.");
}

Json buildHelpAssistantRequest(const HelpAssistantQuestion& question, bool formalSalutation) {
  Json body = Json::object();
  Json messages = Json::array();
  for (const HelpChatMessage& m : question.messages) messages.push_back(chatMessageWire(m));
  body["messages"] = std::move(messages);
  body["screen"] = question.screen.toStdString();
  body["role"] = question.role.toStdString();
  body["salutation"] = formalSalutation ? "formal" : "informal";
  // An unset list leaves its key out, while a list that is set but empty is sent as [], so the two
  // cases stay apart in the request.
  if (question.activeModules) body["active_modules"] = textList(*question.activeModules);
  if (question.lockedModules) body["locked_modules"] = textList(*question.lockedModules);
  if (question.entryContext && !question.entryContext->trimmed().isEmpty())
    body["entry_context"] = question.entryContext->trimmed().toStdString();
  // The mobile flag travels only together with asks_whats_new; otherwise its value is dropped.
  if (question.asksWhatsNew) {
    body["asks_whats_new"] = true;
    body["mobile"] = question.mobile;
  }
  if (question.insulted) body["insulted"] = true;
  body["mood_marker"] = true;
  return body;
}

HelpAssistantReply readHelpAssistantReply(const QString& functionName, const FunctionResponse& response) {
  if (response.status != 200) {
    log(functionName + QStringLiteral(" failed: ") + QString::number(response.status) + QLatin1Char(' ') +
        dataText(response.data));
    if (saysNotAvailable(response.data)) return HelpAssistantReply::notAvailable();
    return std::nullopt;
  }
  const FunctionData& data = response.data;
  if (data.kind != FunctionData::Kind::Json || !data.json.is_object()) return std::nullopt;
  const auto it = data.json.find("text");
  if (it == data.json.end() || !it->is_string()) return std::nullopt;
  // Trimmed before the check, so a text of nothing but blanks counts as no reply.
  const QString text = QString::fromStdString(it->get<std::string>()).trimmed();
  if (text.isEmpty()) return std::nullopt;
  return text;
}

// The lambda keeps a copy of the QPointer, which reads null once the client is deleted, so the
// service does not extend the client's life.
HelpAssistantService::HelpAssistantService(QPointer<BackendClient> client)
    : invoke_([client](QString name, Json body) { return invokeEdgeFunction(client, std::move(name), std::move(body)); }) {}

HelpAssistantService::HelpAssistantService(Invoke invoke) : invoke_(std::move(invoke)) {}

// The parameters are taken by value: they live in the coroutine's frame and stay valid across the
// co_await, even when the caller's own strings are gone.
QCoro::Task<HelpAssistantReply> HelpAssistantService::ask(QString functionName, HelpAssistantQuestion question,
                                                              bool formalSalutation) const {
  const QString failed = QStringLiteral("❌ ") + functionName + QStringLiteral(" invoke failed: ");
  FunctionResponse response;
  // Both the call and the wait stand inside the try, since a failure may surface at either. The
  // response is declared outside so that it can be read after the block.
  try {
    QCoro::Task<FunctionResponse> running = invoke_(functionName, buildHelpAssistantRequest(question, formalSalutation));
    response = co_await std::move(running);
  } catch (const FunctionException& e) {
    log(failed + QString::fromUtf8(e.what()) + QLatin1Char(' ') + refusalOf(e.data()));
    // This clause has the backend's data at hand, so a thrown refusal can become notAvailable()
    // here; the clause below gives plain no reply.
    if (saysNotAvailable(e.data())) co_return HelpAssistantReply::notAvailable();
    co_return std::nullopt;
  } catch (const std::exception& e) {
    log(failed + QString::fromUtf8(e.what()));
    co_return std::nullopt;
  }
  co_return readHelpAssistantReply(functionName, response);
}

}  // namespace tolvane::help
