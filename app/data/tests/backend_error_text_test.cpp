// The sentence a person reads for a failed backend request, by the
// refusal's code: the known codes of the tables, the functions and the
// sign-in service, an unknown code, a request without answer.
#include "data/client/BackendClient.h"
#include "data/client/BackendErrorText.h"
#include "data/client/FunctionsClient.h"

#include "rest/Functions.h"
#include "server/LocalBackendFixture.h"

#include <gtest/gtest.h>

#include "core/tests/TaskWait.h"

namespace tolvane {
namespace {

// Three cases below expect this one sentence: a table refusal with code 42501, a bare status 403
// without a body, and a function that answers with code 42501. The texts are compared whole, so a
// new wording has to be entered here as well.
const QString kNoRight = QStringLiteral(
    "Dafür fehlt Ihrer Rolle das Recht. Ein Administrator vergibt es in den Rollenrechten der Praxis.");

// The exceptions are built by hand, so the mapping is checked without a server. Every row goes
// through the same comparison, and a new code needs only one more row.
TEST(BackendErrorText, EachFailureReadsAsGermanByItsCodeAndAnUnknownOneNamesItsCode) {
  struct Case {
    const char* what;
    std::exception_ptr error;
    QString text;
  };
  // The parameter is taken by value with its own type, so the exception_ptr holds the concrete
  // exception class. Through a base class reference the copy would lose the code and status of the
  // derived type.
  const auto raised = [](auto e) { return std::make_exception_ptr(e); };
  // A function puts its code under "error". The expected sentence comes from not_due alone, so the
  // words in "message" must not reach the reader.
  const FunctionData refusal{FunctionData::Kind::Json,
                             Json{{"ok", false}, {"error", "not_due"}, {"message", "irrelevant words"}}, {}, {}};
  // Here the function answers in the shape of a table error, with the code under "code" and no
  // "error" key. The lookup has to find the code under either key.
  const FunctionData tableLike{FunctionData::Kind::Json, Json{{"code", "42501"}, {"message", "permission denied"}}, {}, {}};
  const FunctionData unknownFunction{FunctionData::Kind::Json, Json{{"ok", false}, {"error", "brand_new_check"}}, {}, {}};
  // A text reply with a null Json has no code to read, so the status has to stand in for it: 502
  // turns into "Fehlercode HTTP 502".
  const FunctionData plainText{FunctionData::Kind::Text, Json(), {}, QStringLiteral("Bad Gateway")};
  // The rows fix an order of preference. A known code gives its own sentence, an unknown one such
  // as XX999 is quoted in the general sentence, and without a code the status is quoted. Status
  // 403 is the exception: even with an empty body it reads as the missing right, not as "HTTP
  // 403".
  const Case cases[] = {
      {"a table refusal for a missing right", raised(PostgrestException(403, QStringLiteral("42501"),
                                                                        QStringLiteral("permission denied: the role lacks x"))),
       kNoRight},
      {"a duplicate", raised(PostgrestException(409, QStringLiteral("23505"), QStringLiteral("duplicate key"))),
       QStringLiteral("Diesen Eintrag gibt es bereits.")},
      {"a missing row for a single one", raised(PostgrestException(406, QStringLiteral("PGRST116"), QStringLiteral("0 rows"))),
       QStringLiteral("Der Eintrag wurde nicht gefunden; vielleicht wurde er inzwischen gelöscht.")},
      {"a procedure the server lacks", raised(PostgrestException(404, QStringLiteral("PGRST202"), QStringLiteral("Could not find"))),
       QStringLiteral("Diese Funktion bietet der Server nicht an; vielleicht ist er älter als das Programm.")},
      {"an expired token", raised(PostgrestException(401, QStringLiteral("PGRST303"), QStringLiteral("JWT expired"))),
       QStringLiteral("Die Anmeldung ist abgelaufen. Bitte melden Sie sich erneut an.")},
      {"an unknown table code", raised(PostgrestException(400, QStringLiteral("XX999"), QStringLiteral("something odd"))),
       QStringLiteral("Der Server hat die Anfrage abgelehnt (Fehlercode XX999). Bitte nennen Sie dem Support diesen Code.")},
      {"a reply that was no error object", raised(PostgrestException::fromReply(502, "<html>Bad Gateway</html>")),
       QStringLiteral("Der Server hat die Anfrage abgelehnt (Fehlercode HTTP 502). Bitte nennen Sie dem Support diesen Code.")},
      {"a status alone that says no right", raised(PostgrestException::fromReply(403, "")), kNoRight},
      {"a function's refusal by its code", raised(FunctionException(409, refusal)),
       QStringLiteral("Die Rechnung ist noch nicht fällig.")},
      {"a function answering a table code", raised(FunctionException(403, tableLike)), kNoRight},
      {"a function's unknown code", raised(FunctionException(409, unknownFunction)),
       QStringLiteral("Der Server hat die Anfrage abgelehnt (Fehlercode brand_new_check). Bitte nennen Sie dem Support "
                      "diesen Code.")},
      {"a function's reply without a code", raised(FunctionException(502, plainText)),
       QStringLiteral("Der Server hat die Anfrage abgelehnt (Fehlercode HTTP 502). Bitte nennen Sie dem Support diesen Code.")},
      {"the AI service's refusal, known by its code",
       raised(FunctionException(504, FunctionData{FunctionData::Kind::Json, Json{{"ok", false}, {"error", "ai_timeout"}}, {}, {}})),
       QStringLiteral("Der KI-Dienst hat nicht rechtzeitig geantwortet. Bitte erneut versuchen.")},
      {"the sign-in service's refusal", raised(AuthException(QStringLiteral("Invalid login credentials"), 400,
                                                             QStringLiteral("invalid_credentials"))),
       QStringLiteral("E-Mail-Adresse oder Passwort stimmen nicht.")},
      {"no answer", raised(NetworkException(NetworkException::Kind::ConnectionRefused,
                                            QStringLiteral("SocketException: Connection refused"))),
       QStringLiteral("Der Server nimmt keine Verbindung an.")},
      {"no answer in time", raised(NetworkException(NetworkException::Kind::Timeout, QStringLiteral("TimeoutException"))),
       QStringLiteral("Der Server hat nicht rechtzeitig geantwortet.")},
      {"the program's own failure keeps its text", raised(std::runtime_error("Die Datei fehlt.")),
       QStringLiteral("Die Datei fehlt.")},
      {"no failure at all", nullptr, QStringLiteral("unbekannter Fehler")},
  };
  // The last row passes a null exception_ptr. Rethrowing a null pointer is undefined behaviour, so
  // backendErrorText has to test for it before it looks inside. EXPECT rather than ASSERT lets one
  // run report every wrong sentence, each with its label.
  for (const Case& c : cases) EXPECT_EQ(backendErrorText(c.error), c.text) << c.what;
}

// The server's own refusals, as the client raises them from its replies.
TEST(BackendErrorText, TheLocalBackendsRefusalsReadAsGerman) {
  // Declared before the client and therefore destroyed after it, so the backend is there for as
  // long as the client is.
  backend::LocalBackendFixture fx;
  BackendClient client(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)});
  // Runs a task to its end and turns the outcome into a value: the exception it raised, or null if
  // it succeeded. current_exception keeps the exception alive after the catch block, so the text
  // can be asked for later.
  const auto failureOf = [](auto task) -> std::exception_ptr {
    try {
      testing::await(std::move(task));
    } catch (...) {
      return std::current_exception();
    }
    return nullptr;
  };
  struct Case {
    const char* what;
    std::exception_ptr error;
    QString text;
  };
  // The requests run while this array is being initialised, in the order written, and so before
  // the sign-in further down. Moving these rows into the second array would send them with a
  // session and change the refusals.
  const Case anonymous[] = {
      {"a function the server does not have", failureOf(invokeEdgeFunction(&client, QStringLiteral("no_such_function"))),
       QStringLiteral("Der Eintrag wurde nicht gefunden; vielleicht wurde er inzwischen gelöscht.")},
      {"a function that needs a sign-in", failureOf(invokeEdgeFunction(&client, QStringLiteral("send_payment_reminder"),
                                                                       Json{{"invoice_id", 1}})),
       QStringLiteral("Dafür ist eine Anmeldung nötig. Bitte melden Sie sich an.")},
  };
  for (const Case& c : anonymous) {
    // Stops here if the call succeeded. A null pointer would otherwise be read as "unbekannter
    // Fehler" and show up as a wrong sentence instead of a missing refusal.
    ASSERT_TRUE(c.error) << c.what;
    EXPECT_EQ(backendErrorText(c.error), c.text) << c.what;
  }
  // The session belongs to the same client, so the requests built after this line are sent as the
  // admin.
  testing::await(client.auth().signInWithPassword(fx.admin().email, fx.admin().password));
  // send_payment_reminder is called again, now signed in but without invoice_id, and the expected
  // sentence moves from the missing sign-in to the incomplete request. The missing table shares
  // its sentence with the hand-built PGRST202 case, while the missing function above shares the
  // one of PGRST116.
  const Case signedIn[] = {
      {"a table the server does not have", failureOf(client.from(QStringLiteral("no_such_table")).select().execute()),
       QStringLiteral("Diese Funktion bietet der Server nicht an; vielleicht ist er älter als das Programm.")},
      {"a reminder without an invoice", failureOf(invokeEdgeFunction(&client, QStringLiteral("send_payment_reminder"),
                                                                     Json::object())),
       QStringLiteral("Die Anfrage war unvollständig oder ungültig. Bitte prüfen Sie die Eingaben.")},
  };
  for (const Case& c : signedIn) {
    ASSERT_TRUE(c.error) << c.what;
    EXPECT_EQ(backendErrorText(c.error), c.text) << c.what;
  }
}

}  // namespace
}  // namespace tolvane
