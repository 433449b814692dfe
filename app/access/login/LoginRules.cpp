/*
 * Turns the exception of a failed sign-in or mail request into a code, a wait or a German
 * sentence, and checks new passwords. An error is rethrown to learn its type and reduced to a
 * small record or a flag, on which the other functions build. The mail message takes the longest
 * path: rate limit first, then network failure, then known codes. The one thing kept between calls
 * is a compiled pattern, so the functions can be called in any order.
 */
#include "access/login/LoginRules.h"

#include "core/ErrorText.h"
#include "core/Log.h"
#include "data/client/AuthErrors.h"
#include "data/client/BackendErrors.h"
#include "data/sync/SyncManager.h"

namespace tolvane::access {

namespace {

// What the rules read of an auth refusal. A transport failure is no
// refusal: it never got an answer.
struct AuthRefusal {
  QString code;
  QString statusText;
  QString message;
};

// An exception_ptr can't be inspected in place, so it is rethrown and caught by type. Null has to
// leave first, since rethrow_exception requires a non-null pointer. The strings are copied into
// the record and so outlive the exception.
std::optional<AuthRefusal> authRefusal(const std::exception_ptr& error) {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const AuthException& e) {
    return AuthRefusal{e.code(), e.statusText(), e.message()};
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

QString normalisedEmail(const QString& text) { return text.trimmed().toLower(); }

const QRegularExpression& rateLimitWaitPattern() {
  // Compiled once, on first use. The match is not anchored, so plurals match through their
  // singular: "after 45 seconds" captures "45" and "second".
  static const QRegularExpression pattern(QStringLiteral("(\\d+)\\s*(second|minute|hour)"));
  return pattern;
}

bool isEmailRateLimitError(const std::exception_ptr& error) {
  const auto auth = authRefusal(error);
  if (!auth) return false;
  // The code decides first; the wording below catches refusals that carry another code or none.
  if (auth->code.toLower() == QLatin1String("over_email_send_rate_limit")) return true;
  const QString message = auth->message.toLower();
  return message.contains(QLatin1String("you can only request this after")) ||
         message.contains(QLatin1String("email rate limit"));
}

std::optional<std::chrono::milliseconds> rateLimitWait(const std::exception_ptr& error) {
  using namespace std::chrono;
  if (!isEmailRateLimitError(error)) return std::nullopt;
  // isEmailRateLimitError is true only for an auth refusal, so this optional holds a value here.
  const auto auth = authRefusal(error);
  const QRegularExpressionMatch match = rateLimitWaitPattern().match(auth->message.toLower());
  if (!match.hasMatch()) return milliseconds(seconds(30));
  bool ok = false;
  const qint64 number = match.captured(1).toLongLong(&ok);
  // ok is false when the digits overflow 64 bits. That and "0 seconds" fall back to 30 s, so a
  // rate limit never yields a zero wait.
  if (!ok || number <= 0) return milliseconds(seconds(30));
  const QString unit = match.captured(2);
  if (unit == QLatin1String("minute")) return milliseconds(minutes(number));
  if (unit == QLatin1String("hour")) return milliseconds(hours(number));
  return milliseconds(seconds(number));
}

QString remainingWaitText(std::chrono::milliseconds left) {
  const qint64 ms = left.count();
  // Rounded up so the text never promises too little: 1001 ms gives 2, 29000 ms gives 29. Zero and
  // negative rests become 0, which still reads "noch 1 Sekunde".
  const qint64 seconds = ms <= 0 ? 0 : (ms + 999) / 1000;
  if (seconds < 60) {
    if (seconds <= 1) return QStringLiteral("noch 1 Sekunde");
    return QStringLiteral("noch %1 Sekunden").arg(seconds);
  }
  // Works on the rounded seconds: 60 gives 1 minute, 61 gives 2.
  const qint64 minutes = (seconds + 59) / 60;
  if (minutes <= 1) return QStringLiteral("noch 1 Minute");
  return QStringLiteral("noch %1 Minuten").arg(minutes);
}

bool isNetworkFailure(const std::exception_ptr& error) {
  if (!error) return false;
  // The order of the handlers matters: an auth refusal must be settled by its type before the
  // general handler, which would search its text for network markers.
  try {
    std::rethrow_exception(error);
  } catch (const NetworkException&) {
    return true;  // the transport failure never carries a status
  } catch (const AuthException&) {
    return false;
  } catch (const std::exception& e) {
    return isNetworkError(QString::fromUtf8(e.what()));
  } catch (...) {
    return false;
  }
}

std::optional<QString> knownAuthErrorMessage(const std::exception_ptr& error) {
  if (isNetworkFailure(error))
    return QStringLiteral("Keine Verbindung zum Server. Bitte prüfe die Internetverbindung und versuche es erneut.");
  const auto auth = authRefusal(error);
  if (!auth) return std::nullopt;
  const QString code = auth->code.toLower();
  if (code == QLatin1String("over_request_rate_limit"))
    return QStringLiteral("Zu viele Versuche. Bitte in ein paar Minuten erneut versuchen.");
  if (code == QLatin1String("email_address_invalid"))
    return QStringLiteral("Diese E-Mail-Adresse nimmt der Server nicht an. Bitte prüfe die Schreibweise.");
  // No message lets the caller fall back to a sentence that fits its own request.
  return std::nullopt;
}

std::optional<QString> mailErrorMessage(const std::exception_ptr& error) {
  // Must come before the known messages. A wait of 45 s puts "noch 45 Sekunden" into the sentence.
  if (const auto wait = rateLimitWait(error))
    return QStringLiteral("Wir haben gerade eben schon eine Mail geschickt. Bitte warte ") + remainingWaitText(*wait) +
           QStringLiteral(" und sieh auch im Spam-Ordner nach.");
  return knownAuthErrorMessage(error);
}

QString authErrorCode(const std::exception_ptr& error) {
  const auto auth = authRefusal(error);
  // The empty string equals no code literal, so callers can compare without asking first whether
  // it was a refusal.
  return auth ? auth->code.toLower() : QString();
}

QString authMessageOrText(const std::exception_ptr& error) {
  const auto auth = authRefusal(error);
  return auth ? auth->message : errorText(error);
}

void logAuthFailure(const QString& what, const std::exception_ptr& error) {
  log(QStringLiteral("❌ ") + what + QStringLiteral(": ") + errorText(error));
  if (const auto auth = authRefusal(error))
    log(QStringLiteral("   → AuthException code=") + auth->code + QStringLiteral(", status=") + auth->statusText +
        QStringLiteral(", message=") + auth->message);
}

QStringList passwordRuleViolations(const QString& password) {
  bool lower = false, upper = false, digit = false;
  for (const QChar c : password) {
    // Plain ranges instead of Unicode classes: "ß" and "ö" count towards the length but as no
    // letter. "Größe1" therefore lacks only the length, with G, r and 1 meeting the other rules.
    const char16_t u = c.unicode();
    lower = lower || (u >= u'a' && u <= u'z');
    upper = upper || (u >= u'A' && u <= u'Z');
    digit = digit || (u >= u'0' && u <= u'9');
  }
  QStringList missing;
  if (password.size() < 8) missing << QStringLiteral("mindestens 8 Zeichen");
  if (!lower) missing << QStringLiteral("einen Kleinbuchstaben");
  if (!upper) missing << QStringLiteral("einen Großbuchstaben");
  if (!digit) missing << QStringLiteral("eine Ziffer");
  return missing;
}

QString passwordRuleRefusal(const QStringList& violations) {
  // Expects at least one part; the caller leaves earlier when the list is empty.
  return QStringLiteral("Das Passwort braucht ") + violations.join(QStringLiteral(", ")) + QLatin1Char('.');
}

std::optional<QString> weakPasswordMessage(const std::exception_ptr& error) {
  if (!error) return std::nullopt;
  bool weak = false;
  try {
    std::rethrow_exception(error);
  } catch (const AuthWeakPasswordException&) {
    // Either the exception's type or the code of a plain auth refusal marks a weak password.
    weak = true;
  } catch (const AuthException& e) {
    weak = e.code() == QLatin1String("weak_password");
  } catch (...) {
    // Nothing is lost: any other error is not a weak password; the caller shows it as it is.
  }
  if (!weak) return std::nullopt;
  return QStringLiteral(
      "Dieses Passwort ist zu leicht zu erraten. Bitte wähle ein anderes, das nicht aus gängigen Wörtern oder "
      "Zahlenfolgen besteht.");
}

}  // namespace tolvane::access
