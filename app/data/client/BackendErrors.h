#pragma once
// Errors of the backend client. Callers tell three kinds apart: the table
// service refused (PostgrestException, with HTTP status and error code),
// the authentication service refused (AuthException), or the request never
// got an answer (NetworkException: refused, timed out, dropped, …).

#include <QString>
#include <optional>
#include <stdexcept>

namespace tolvane {

// Common base so a screen can catch every backend failure at once.
class BackendException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A refusal of the table/procedure service: its error body
// {"code","message","details","hint"} and the HTTP status, e.g.
// 406 "PGRST116" (no or several rows for a single row), 409 "23503"
// (foreign key) or "23505" (unique key).
class PostgrestException : public BackendException {
 public:
  PostgrestException(int status, QString code, QString message, QString details = {},
                     QString hint = {});

  int status() const { return status_; }
  const QString& code() const { return code_; }
  const QString& message() const { return message_; }
  const QString& details() const { return details_; }
  const QString& hint() const { return hint_; }

  // Reads an error reply; a body that is no JSON error object still gives
  // an exception carrying the status and the reply text.
  static PostgrestException fromReply(int status, const QByteArray& body);

 private:
  int status_;
  QString code_;
  QString message_;
  QString details_;
  QString hint_;
};

// A refusal of the authentication service (or a local auth failure such as
// "no session"): message, HTTP status when there was a reply, and the
// service's error code ("invalid_credentials", "refresh_token_not_found", …).
class AuthException : public BackendException {
 public:
  AuthException(QString message, std::optional<int> status = std::nullopt, QString code = {});

  const QString& message() const { return message_; }
  std::optional<int> status() const { return status_; }
  // The status as text; empty without a reply.
  QString statusText() const { return status_ ? QString::number(*status_) : QString(); }
  const QString& code() const { return code_; }

  static AuthException fromReply(int status, const QByteArray& body);

 private:
  QString message_;
  std::optional<int> status_;
  QString code_;
};

// The request got no HTTP answer. The text starts with a marker the
// network-error checks know ("SocketException: Connection refused",
// "TimeoutException: …", "SocketException: Connection closed", …); it never
// holds the address, query or headers of the request.
class NetworkException : public BackendException {
 public:
  enum class Kind { ConnectionRefused, Timeout, ConnectionClosed, HostLookup, Unreachable, Tls, Other };

  NetworkException(Kind kind, const QString& text);
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

}  // namespace tolvane
