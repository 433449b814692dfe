#pragma once
// The pure rules of the sign-in pages: the normalised address a mail
// cooldown is kept under, the wait a mail rate limit asks for and its
// German text, which failures count as network failures, the German
// message of a failed mail request, the password rules and the text of the
// service's weak-password refusal, and the log lines of a failed request.
// Nothing here reads the clock or a service.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <optional>

namespace tolvane::access {

// Trimmed and lower-cased: " Anna@Praxis.DE " and "anna@praxis.de" share
// one cooldown.
QString normalisedEmail(const QString& text);

// "(\d+)\s*(second|minute|hour)", matched against the lower-cased message.
const QRegularExpression& rateLimitWaitPattern();

// An auth refusal of a mail because one went out to the address a moment
// ago (its code, or the wording of its message).
bool isEmailRateLimitError(const std::exception_ptr& error);
// The wait such a refusal asks for: the first number with its unit
// (seconds, minutes, hours); 30 s without a usable number. None for every
// other error.
std::optional<std::chrono::milliseconds> rateLimitWait(const std::exception_ptr& error);
// "noch 1 Sekunde", "noch 29 Sekunden", "noch 1 Minute", "noch 2 Minuten"
// (seconds rounded up, minutes from 60 s on rounded up).
QString remainingWaitText(std::chrono::milliseconds left);

// No answer from the service (the client's transport failure), or another
// error whose text carries a network marker. A refusal with a status is no
// network failure.
bool isNetworkFailure(const std::exception_ptr& error);
// The message of a network failure, a request rate limit or an address the
// service refuses; none otherwise.
std::optional<QString> knownAuthErrorMessage(const std::exception_ptr& error);
// The mail-request message of a mail rate limit (with the wait), else the
// known message. The caller starts the cooldown (`rateLimitWait`).
std::optional<QString> mailErrorMessage(const std::exception_ptr& error);

// The error's code when it is an auth refusal, lower-cased; empty otherwise.
QString authErrorCode(const std::exception_ptr& error);
// The service's message of an auth refusal, else the error's text.
QString authMessageOrText(const std::exception_ptr& error);
// Logs "❌ " + what + ": " + the error's text and, for an auth refusal,
// "   → AuthException code=…, status=…, message=…". The service's messages
// name no address and no password.
void logAuthFailure(const QString& what, const std::exception_ptr& error);

// What a new password still lacks, in this order: "mindestens 8 Zeichen"
// (UTF-16 code units), "einen Kleinbuchstaben", "einen Großbuchstaben",
// "eine Ziffer" (ASCII only). The text is taken as typed.
QStringList passwordRuleViolations(const QString& password);
// "Das Passwort braucht " + the parts joined by ", " + "."
QString passwordRuleRefusal(const QStringList& violations);
// The text of the service's weak-password refusal; none for other errors.
std::optional<QString> weakPasswordMessage(const std::exception_ptr& error);

}  // namespace tolvane::access
