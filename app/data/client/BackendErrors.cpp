/*
 * Turns failed backend requests into exceptions that keep status, code and message as separate
 * fields and add a combined what() text for logs. For HTTP refusals, the fromReply functions parse
 * the body and read its fields through textOf; a body without a usable JSON error falls back to
 * its raw text, or to the bare status if it is blank. NetworkException has no reply to read and
 * takes a finished text.
 */
#include "data/client/BackendErrors.h"

#include "core/Json.h"

namespace tolvane {
namespace {

// A missing or null key gives an empty string, so callers need only test isEmpty(). Values that
// are not strings come back as JSON text: a numeric code 400 reads "400".
QString textOf(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return {};
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  return QString::fromStdString(it->dump());
}

std::string postgrestWhat(const QString& message, const QString& code, const QString& details,
                          const QString& hint) {
  return QStringLiteral("PostgrestException(message: %1, code: %2, details: %3, hint: %4)")
      .arg(message, code.isEmpty() ? QStringLiteral("null") : code,
           details.isEmpty() ? QStringLiteral("null") : details,
           hint.isEmpty() ? QStringLiteral("null") : hint)
      .toStdString();
}

std::string authWhat(const QString& message, std::optional<int> status, const QString& code) {
  return QStringLiteral("AuthException(message: %1, statusCode: %2, code: %3)")
      .arg(message, status ? QString::number(*status) : QStringLiteral("null"),
           code.isEmpty() ? QStringLiteral("null") : code)
      .toStdString();
}

}  // namespace

// The base class is initialised before the members, so postgrestWhat reads the strings before
// std::move empties them.
PostgrestException::PostgrestException(int status, QString code, QString message, QString details,
                                       QString hint)
    : BackendException(postgrestWhat(message, code, details, hint)),
      status_(status),
      code_(std::move(code)),
      message_(std::move(message)),
      details_(std::move(details)),
      hint_(std::move(hint)) {}

PostgrestException PostgrestException::fromReply(int status, const QByteArray& body) {
  Json j = parseJsonOrDiscarded(body);
  if (!j.is_discarded() && j.is_object() && (j.contains("message") || j.contains("code"))) {
    return PostgrestException(status, textOf(j, "code"), textOf(j, "message"), textOf(j, "details"),
                              textOf(j, "hint"));
  }
  QString text = QString::fromUtf8(body).trimmed();
  if (text.size() > 300) text = text.left(300);
  if (text.isEmpty()) text = QStringLiteral("HTTP %1").arg(status);
  // Here the status doubles as the code: a 502 with an empty body gives code "502" and message
  // "HTTP 502".
  return PostgrestException(status, QString::number(status), text);
}

AuthException::AuthException(QString message, std::optional<int> status, QString code)
    : BackendException(authWhat(message, status, code)),
      message_(std::move(message)),
      status_(status),
      code_(std::move(code)) {}

AuthException AuthException::fromReply(int status, const QByteArray& body) {
  Json j = parseJsonOrDiscarded(body);
  QString message;
  QString code;
  if (!j.is_discarded() && j.is_object()) {
    // The service has used several shapes over time: {"error_code","msg"},
    // {"error","error_description"} and {"message"}.
    for (const char* key : {"msg", "message", "error_description"}) {
      message = textOf(j, key);
      if (!message.isEmpty()) break;
    }
    code = textOf(j, "error_code");
    // {"error":"invalid_grant","error_description":"Expired"} yields message "Expired" and code
    // "invalid_grant"; a lone "error" string serves as both. contains() comes first because
    // operator[] on a mutable object would insert the missing key.
    if (code.isEmpty() && j.contains("error") && j["error"].is_string()) code = textOf(j, "error");
    if (message.isEmpty()) message = textOf(j, "error");
  }
  if (message.isEmpty()) {
    message = QString::fromUtf8(body).trimmed().left(300);
    if (message.isEmpty()) message = QStringLiteral("HTTP %1").arg(status);
  }
  return AuthException(message, status, code);
}

NetworkException::NetworkException(Kind kind, const QString& text)
    : BackendException(text.toStdString()), kind_(kind) {}

}  // namespace tolvane
