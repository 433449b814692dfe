// The pure rules of the sign-in pages: the wait a mail rate limit asks for
// and its text, the messages of failed mail requests, the password rules
// and the weak-password text.

#include "access/login/LoginRules.h"

#include "data/client/AuthErrors.h"
#include "data/client/BackendErrors.h"

#include <gtest/gtest.h>

namespace tolvane::access {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The pointer holds an exception of the deduced static type E, so each case passes the concrete
// class. A value handed over as its base class would be sliced, and the rules could no longer tell
// the types apart.
template <class E>
std::exception_ptr errorOf(E e) {
  return std::make_exception_ptr(std::move(e));
}
// An empty code stands for a server that sent none, and 400 is the status wherever a case names no
// other.
std::exception_ptr authError(const char* message, const char* code = "", std::optional<int> status = 400) {
  return errorOf(AuthException(QString::fromUtf8(message), status, QString::fromUtf8(code)));
}

// One table drives two functions, which must agree: an error counts as a mail rate limit exactly
// when it has a wait.
TEST(LoginRulesTest, TheWaitOfAMailRateLimitComesFromItsMessage) {
  struct Case {
    const char* what;
    std::exception_ptr error;
    std::optional<milliseconds> wait;
  };
  // Either the wording or the code is enough to recognise the limit: the minute and hour rows have
  // an empty code, and the row "code in capitals" has a message that says nothing of a limit. The
  // number is scaled by its unit, so 2 minutes give 120 s and 1 HOUR gives 3600 s. Without a
  // number, or with 0, the wait falls back to 30 s. The request rate limit has the same status 429
  // but no wait, so the status alone decides nothing.
  const Case cases[] = {
      {"29 seconds", authError("For security purposes, you can only request this after 29 seconds.",
                               "over_email_send_rate_limit", 429),
       seconds(29)},
      {"2 minutes", authError("For security purposes, you can only request this after 2 minutes.", "", 429),
       seconds(120)},
      {"an hour, capitals in the message", authError("Email rate limit exceeded, retry in 1 HOUR", "", 429),
       seconds(3600)},
      {"no number", authError("Email rate limit exceeded", "over_email_send_rate_limit", 429), seconds(30)},
      {"zero", authError("you can only request this after 0 seconds", "", 429), seconds(30)},
      {"code in capitals", authError("Slow down", "OVER_EMAIL_SEND_RATE_LIMIT", 429), seconds(30)},
      {"another refusal", authError("Invalid login credentials", "invalid_credentials"), std::nullopt},
      {"request rate limit", authError("Request rate limit reached", "over_request_rate_limit", 429), std::nullopt},
      {"no auth error", errorOf(std::runtime_error("you can only request this after 5 seconds")), std::nullopt},
      {"network", errorOf(NetworkException(NetworkException::Kind::ConnectionRefused,
                                         QStringLiteral("SocketException: Connection refused"))),
       std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rateLimitWait(c.error), c.wait) << c.what;
    EXPECT_EQ(isEmailRateLimitError(c.error), c.wait.has_value()) << c.what;
  }
}

TEST(LoginRulesTest, WaitTextsRoundUpToSecondsAndFromAMinuteOnToMinutes) {
  // Rounding goes up, so the text does not promise less time than is left: 1200 ms read as 2
  // seconds, and 59001 ms become 60 s and therefore "1 Minute". 61 s are already 2 minutes. Zero
  // and negative rests still read as 1 second, and an hour stays in minutes. One takes the
  // singular, "Sekunde" or "Minute".
  const std::pair<milliseconds, const char*> cases[] = {
      {milliseconds(-5), "noch 1 Sekunde"},   {milliseconds(0), "noch 1 Sekunde"},
      {milliseconds(1000), "noch 1 Sekunde"}, {milliseconds(1200), "noch 2 Sekunden"},
      {seconds(29), "noch 29 Sekunden"},      {milliseconds(59001), "noch 1 Minute"},
      {seconds(60), "noch 1 Minute"},         {seconds(61), "noch 2 Minuten"},
      {seconds(120), "noch 2 Minuten"},       {seconds(3600), "noch 60 Minuten"},
  };
  // The pair stores milliseconds, so a failure prints the rest in that unit even for rows written
  // in seconds.
  for (const auto& [left, text] : cases) EXPECT_EQ(remainingWaitText(left), QString::fromUtf8(text)) << left.count();
}

TEST(LoginRulesTest, FailedMailRequestsGetTheirMessage) {
  const QString network =
      QStringLiteral("Keine Verbindung zum Server. Bitte prüfe die Internetverbindung und versuche es erneut.");
  struct Case {
    const char* what;
    std::exception_ptr error;
    std::optional<QString> message;
  };
  // An empty result means that no general text fits and the caller has to supply its own. The type
  // of the error comes before its text: "SocketException" in a plain runtime_error counts as a
  // network failure, but the same word in an AuthException does not, because there the server did
  // answer. Codes match regardless of case, as "Over_Request_Rate_Limit" shows.
  const Case cases[] = {
      {"rate limit", authError("you can only request this after 29 seconds", "over_email_send_rate_limit", 429),
       QStringLiteral("Wir haben gerade eben schon eine Mail geschickt. Bitte warte noch 29 Sekunden und sieh auch "
                      "im Spam-Ordner nach.")},
      {"no answer",
       errorOf(NetworkException(NetworkException::Kind::Timeout, QStringLiteral("TimeoutException: after 30 s"))),
       network},
      {"other error with a network marker", errorOf(std::runtime_error("SocketException: Connection reset")), network},
      {"other error", errorOf(std::runtime_error("kaputt")), std::nullopt},
      {"a refusal is no network failure", authError("SocketException in the server", "", 502), std::nullopt},
      {"request rate limit", authError("Request rate limit reached", "Over_Request_Rate_Limit", 429),
       QStringLiteral("Zu viele Versuche. Bitte in ein paar Minuten erneut versuchen.")},
      {"address refused", authError("Email address is invalid", "email_address_invalid", 400),
       QStringLiteral("Diese E-Mail-Adresse nimmt der Server nicht an. Bitte prüfe die Schreibweise.")},
      {"unknown code", authError("Database error", "unexpected_failure", 500), std::nullopt},
      {"no code", authError("Bad gateway", "", 502), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(mailErrorMessage(c.error), c.message) << c.what;
  // The indexes refer to the table above: 1 is the timeout and 4 the refusal with SocketException
  // in its text. A row inserted before them shifts both.
  EXPECT_TRUE(isNetworkFailure(cases[1].error));
  EXPECT_FALSE(isNetworkFailure(cases[4].error));
}

TEST(LoginRulesTest, PasswordRulesNameWhatIsMissingInTheirOrder) {
  // The list keeps the order length, lower case, upper case, digit. "aB3defg" has 7 characters and
  // misses only the length. The row of umlauts is long enough and has digits, yet lacks both kinds
  // of letter, since ä, Ä and ß do not count for them. "  Ab1   " reaches 8 with its 5 blanks, and
  // three emojis make 6 units, with "Ab1" 9.
  const std::pair<const char*, QStringList> cases[] = {
      {"", {"mindestens 8 Zeichen", "einen Kleinbuchstaben", "einen Großbuchstaben", "eine Ziffer"}},
      {"aB3defg", {"mindestens 8 Zeichen"}},
      {"äöüÄÖÜß123", {"einen Kleinbuchstaben", "einen Großbuchstaben"}},
      {"abcdefgh", {"einen Großbuchstaben", "eine Ziffer"}},
      {"Abcdefg1", {}},
      {"  Ab1   ", {}},  // taken as typed: blanks count
      {"😀😀😀Ab1", {}},   // UTF-16 code units: each emoji counts twice
  };
  for (const auto& [password, missing] : cases)
    EXPECT_EQ(passwordRuleViolations(QString::fromUtf8(password)), missing) << password;
  // The missing parts are joined by commas in the order given, with no "und" before the last one.
  EXPECT_EQ(passwordRuleRefusal({QStringLiteral("einen Großbuchstaben"), QStringLiteral("eine Ziffer")}),
            QStringLiteral("Das Passwort braucht einen Großbuchstaben, eine Ziffer."));
}

TEST(LoginRulesTest, OnlyTheWeakPasswordRefusalGetsTheWeakPasswordText) {
  const QString weak = QStringLiteral(
      "Dieses Passwort ist zu leicht zu erraten. Bitte wähle ein anderes, das nicht aus gängigen Wörtern oder "
      "Zahlenfolgen besteht.");
  // The refusal is recognised in two forms: by its own exception class here, and by the code
  // "weak_password" on a plain AuthException below.
  EXPECT_EQ(weakPasswordMessage(errorOf(AuthWeakPasswordException(QStringLiteral("Password is known to be weak"), 422,
                                                                {QStringLiteral("pwned")}))),
            weak);
  EXPECT_EQ(weakPasswordMessage(authError("too weak", "weak_password", 422)), weak);
  EXPECT_EQ(weakPasswordMessage(authError("Invalid login credentials", "invalid_credentials")), std::nullopt);
  // The words in the message of some other exception do not count, only the code of an auth error
  // does.
  EXPECT_EQ(weakPasswordMessage(errorOf(std::runtime_error("weak_password"))), std::nullopt);
}

}  // namespace
}  // namespace tolvane::access
