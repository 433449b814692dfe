/*
 * Looks up a named function, checks the call and turns its outcome into an HTTP reply. A call
 * passes the name, method, sign-in and body checks in that order before a handler runs, so a
 * handler sees a parsed body or null. The refusals share one JSON shape built by errorReply, which
 * goes through jsonReply.
 */
#include "rest/Functions.h"

namespace tolvane::backend {

bool holdsNul(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string: return value.get_ref<const std::string&>().find('\0') != std::string::npos;
    case Json::value_t::array:
      for (const Json& item : value)
        if (holdsNul(item)) return true;
      return false;
    case Json::value_t::object:
      for (auto it = value.begin(); it != value.end(); ++it)
        if (it.key().find('\0') != std::string::npos || holdsNul(it.value())) return true;
      return false;
    default: return false;
  }
}

FunctionRegistry::FunctionRegistry() = default;

// A second call with the same name replaces the earlier entry. A practice write needs an entry
// here too, because handle looks in this table first and answers 404 without one.
void FunctionRegistry::add(const QString& name, FunctionEntry entry) { functions_.insert(name, std::move(entry)); }

// The handler keeps its own copy of the message, since it runs long after this call has returned.
// Anonymous calls stay disallowed, so a caller who is not signed in gets 401 and not the 503.
void FunctionRegistry::addUnavailable(const QString& name, const QString& message) {
  add(name, FunctionEntry{[message](const FunctionCall&) {
                            return errorReply(503, QStringLiteral("not_available"), message);
                          },
                          false});
}

HttpReply FunctionRegistry::jsonReply(int status, const Json& body) {
  return HttpReply{status, {{"Content-Type", "application/json; charset=utf-8"}}, jsonText(body).toUtf8()};
}

HttpReply FunctionRegistry::errorReply(int status, const QString& code, const QString& message) {
  return jsonReply(status, Json{{"ok", false}, {"error", toStd(code)}, {"message", toStd(message)}});
}

HttpReply FunctionRegistry::signInRequiredReply() {
  return errorReply(401, QStringLiteral("unauthorized"), QStringLiteral("Dafür ist eine Anmeldung nötig."));
}

HttpReply FunctionRegistry::handle(const Caller& caller, const Actor& actor, const QByteArray& method,
                                   const QString& name, const HeaderList& headers, const QByteArray& body,
                                   Engine* writer) const {
  auto it = functions_.constFind(name);
  if (it == functions_.constEnd())
    return errorReply(404, QStringLiteral("not_found"), QStringLiteral("Diese Funktion gibt es auf dem Server nicht."));
  if (method != "POST") return errorReply(405, QStringLiteral("method_not_allowed"), QStringLiteral("Diese Funktion wird mit POST aufgerufen."));
  // Comes before the body is parsed, so an anonymous caller gets 401 even when the JSON is broken
  // too.
  if (!it->allowAnonymous && caller.role == Caller::Role::Anon)
    return signInRequiredReply();
  FunctionCall call{caller, actor, name, nullptr, body, headers};
  // An empty or blank body is no error: call.body stays null and the handler has to cope with
  // that.
  if (!body.trimmed().isEmpty()) {
    auto parsed = parseJsonBytes(body);
    if (!parsed) return errorReply(400, QStringLiteral("invalid_json"), QStringLiteral("Die Anfrage ist kein gültiges JSON."));
    // Refused before the function does anything: a text it stored or
    // mailed and then could not write back would leave half an effect.
    if (holdsNul(*parsed))
      return errorReply(400, QStringLiteral("invalid_text"), QStringLiteral("Die Anfrage enthält ein NUL-Zeichen."));
    call.body = *parsed;
  }
  try {
    // With a writer engine the practice write handler goes first; a name without one, or a call
    // without a writer, falls through to the entry's own handler.
    if (writer)
      if (auto write = practiceWrites_.constFind(name); write != practiceWrites_.constEnd())
        return (*write)(*writer, call);
    return it->handler(call);
  } catch (const std::exception&) {
    // The cause stays in the server; the caller learns only that it failed.
    return errorReply(500, QStringLiteral("internal"), QStringLiteral("Die Funktion ist fehlgeschlagen."));
  }
}

}  // namespace tolvane::backend
