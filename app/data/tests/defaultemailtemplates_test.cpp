// The default e-mail templates and their seeding against the real local
// backend, including two devices seeding at once.
#include "data/services/DefaultEmailTemplates.h"
#include "model/DefaultTemplateBodies.h"

#include "core/Log.h"
#include "data/client/BackendClient.h"
#include "data/client/BackendErrors.h"

#include "core/tests/TaskWait.h"
#include "server/LocalBackendFixture.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvane {
namespace {

// This line is compared as a whole, while the failure text below is a beginning that the error
// message follows.
const QString kCreated = QStringLiteral("✅ Default E-Mail Vorlagen erstellt.");
const QString kFailed = QStringLiteral("⚠️ Default E-Mail Vorlagen konnten nicht erstellt werden: ");

TEST(DefaultEmailTemplatesList, FollowsTheSharedIdentifierAndTitleTable) {
  const auto& list = defaultEmailTemplates();
  // The loop uses one index for both the list and the table, so their lengths must agree before it
  // starts.
  ASSERT_EQ(list.size(), qsizetype(kDefaultTemplateTitles.size()));
  for (qsizetype i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(list[i].identifier.toStdString());
    EXPECT_EQ(list[i].identifier, QString::fromUtf8(kDefaultTemplateTitles[std::size_t(i)].first));
    EXPECT_EQ(list[i].title, QString::fromUtf8(kDefaultTemplateTitles[std::size_t(i)].second));
    // The way back from title to identifier must give the same entry, which requires that no two
    // defaults share a title.
    EXPECT_EQ(templateIdentifierForTitle(list[i].title), list[i].identifier);
    // The informal greeting is put together from two placeholders, the formal one is a single
    // placeholder. Both forms keep the blank line after the greeting and end with the practice
    // name.
    EXPECT_TRUE(list[i].informalBody.startsWith(QStringLiteral("{{anrede_lieb}} {{patient_vorname}},\n\n")));
    EXPECT_TRUE(list[i].formalBody.startsWith(QStringLiteral("{{anrede_formell}},\n\n")));
    EXPECT_TRUE(list[i].informalBody.endsWith(QStringLiteral("{{praxis_name}}")));
    EXPECT_TRUE(list[i].formalBody.endsWith(QStringLiteral("{{praxis_name}}")));
  }
}

// Whole texts are compared, with their umlauts and line breaks. The wording matters beyond its
// looks: a stored body is recognised as shipped text by its content, so a changed default can turn
// untouched stored rows into the practice's own text.
TEST(DefaultEmailTemplatesList, KeepsTheExactBodies) {
  struct Case {
    const char* identifier;
    bool formal;
    const char* body;
  };
  const Case cases[] = {
      {"birthday", false,
       "{{anrede_lieb}} {{patient_vorname}},\n\nwir wünschen dir alles Gute zum Geburtstag!\n\nDein Team von "
       "{{praxis_name}}"},
      {"birthday", true,
       "{{anrede_formell}},\n\nwir wünschen Ihnen alles Gute zum Geburtstag!\n\nIhr Team von {{praxis_name}}"},
      {"invoice_dunning", true,
       "{{anrede_formell}},\n\ntrotz unserer Erinnerung ist die Rechnung {{rechnungsnummer}} weiterhin offen.\n"
       "Rechnungsbetrag: {{rechnungsbetrag}}\nMahngebühr: {{mahngebuehr}}\nOffener Betrag: {{offener_betrag}}\n\n"
       "Wir bitten Sie, den offenen Betrag inklusive Mahngebühr innerhalb der nächsten {{mahnfrist_tage}} Tage zu "
       "begleichen.\n\nMit freundlichen Grüßen\n{{praxis_name}}"},
      {"co_payment_request", false,
       "{{anrede_lieb}} {{patient_vorname}},\n\nfür dein Rezept vom {{rezept_datum}} ist die gesetzliche Zuzahlung "
       "(Rezeptgebühr und Zuzahlung) noch offen: {{zuzahlung_betrag}}.\n\nBitte überweise den Betrag bis zum "
       "{{zahlungsfrist}} oder bezahle ihn bei deinem nächsten Termin in der Praxis. Die Zahlungsaufforderung "
       "findest du im Anhang.\n{{bankverbindung}}\nViele Grüße\n{{praxis_name}}"},
      {"appointment_changes", true,
       "{{anrede_formell}},\n\nes gibt eine Änderung bei Ihren Terminen:\n\n{{terminliste}}\n\nDer beigefügte "
       "Kalender-Anhang aktualisiert Ihren Kalender automatisch.\n\nViele Grüße\n{{praxis_name}}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.identifier);
    const auto t = defaultEmailTemplate(QString::fromLatin1(c.identifier));
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(c.formal ? t->formalBody : t->informalBody, QString::fromUtf8(c.body));
  }
  // An unknown identifier gives an empty optional, not a template with empty texts.
  EXPECT_FALSE(defaultEmailTemplate(QStringLiteral("newsletter")).has_value());
}

TEST(DefaultEmailTemplatesList, TheTextATemplateShows) {
  const DefaultEmailTemplate birthday = *defaultEmailTemplate(QStringLiteral("birthday"));
  auto stored = [](const char* identifier, const char* title, const char* body, bool deleted = false) {
    EmailTemplate t;
    t.officeId = 1;
    t.identifier = QString::fromUtf8(identifier);
    t.title = QString::fromUtf8(title);
    t.body = QString::fromUtf8(body);
    t.deleted = deleted;
    return t;
  };
  struct Case {
    const char* name;
    QList<EmailTemplate> rows;
    bool formal;
    QString text;
  };
  // A row is looked up by identifier first and by title second: in the "by identifier" case the
  // row with the matching title stands first in the list and still loses. A stored text then wins
  // over the default, even an empty one, unless it equals a shipped text. In that case the
  // requested form of address decides. The comparison overlooks "\r\n" and a final line break, but
  // a single changed word ("Liebe" for "Gute") makes the text the practice's own. Index 0 of
  // kDefaultBodies has to stay the birthday entry for these cases.
  const std::vector<Case> cases = {
      {"none stored, informal", {}, false, birthday.informalBody},
      {"none stored, formal", {}, true, birthday.formalBody},
      {"by identifier", {stored("other", "Geburtstagsgruß", "by title"), stored("birthday", "x", "by key")}, false,
       QStringLiteral("by key")},
      {"a deleted row is ignored", {stored("birthday", "x", "gone", true)}, true, birthday.formalBody},
      {"an older row with the title only", {stored("geburtstag_alt", "Geburtstagsgruß", "alt")}, true,
       QStringLiteral("alt")},
      {"an empty body is a text", {stored("birthday", "x", "")}, false, QString()},
      // The texts a practice starts with stored are the shipped ones: they
      // follow the form of address, as stored and as an editor hands them back.
      {"the shipped du text stored, formal", {stored("birthday", "Geburtstagsgruß", kDefaultBodies[0].informal)}, true,
       birthday.formalBody},
      {"the shipped Sie text stored, informal", {stored("birthday", "x", kDefaultBodies[0].formal)}, false,
       birthday.informalBody},
      {"an older row with the title and the shipped text", {stored("alt", "Geburtstagsgruß", kDefaultBodies[0].informal)},
       true, birthday.formalBody},
      {"the shipped text with other line ends",
       {stored("birthday", "x",
               "{{anrede_lieb}} {{patient_vorname}},\r\n\r\nwir wünschen dir alles Gute zum Geburtstag!\r\n\r\n"
               "Dein Team von {{praxis_name}}\n")},
       true, birthday.formalBody},
      {"one word changed is the practice's own", {stored("birthday", "x", "{{anrede_lieb}} {{patient_vorname}},\n\nwir "
                                                                         "wünschen dir alles Liebe zum Geburtstag!\n\n"
                                                                         "Dein Team von {{praxis_name}}")},
       true,
       QStringLiteral("{{anrede_lieb}} {{patient_vorname}},\n\nwir wünschen dir alles Liebe zum Geburtstag!\n\nDein "
                      "Team von {{praxis_name}}")},
  };
  for (const Case& c : cases) EXPECT_EQ(effectiveTemplateText(birthday, c.rows, c.formal), c.text) << c.name;
  // The reminder as an earlier version shipped it ("morgen den", no comma)
  // is shipped text too: it shows as shipped now, "morgen, den".
  const DefaultEmailTemplate reminder = *defaultEmailTemplate(QStringLiteral("appointment_reminder"));
  // The present wording is checked first. If it lost its comma, it could equal the earlier text,
  // and the loop below would no longer show that old text is replaced.
  EXPECT_TRUE(reminder.formalBody.contains(QStringLiteral("Ihren Termin morgen, den {{termin_datum}} um")));
  EXPECT_TRUE(reminder.informalBody.contains(QStringLiteral("deinen Termin morgen, den {{termin_datum}} um")));
  for (const bool formal : {false, true})
    EXPECT_EQ(effectiveTemplateText(
                  reminder, {stored("appointment_reminder", "Terminerinnerung", kEarlierShippedBodies[0].informal)},
                  formal),
              formal ? reminder.formalBody : reminder.informalBody);
  // The template tiles open the text in the practice's form of address.
  EXPECT_EQ(practiceTemplateText(birthday, {}, QStringLiteral("formal")), birthday.formalBody);
  EXPECT_EQ(practiceTemplateText(birthday, {}, QStringLiteral("informal")), birthday.informalBody);
  // Just "formal" selects the formal body here; "ask" and a missing setting both fall back to the
  // informal one.
  EXPECT_EQ(practiceTemplateText(birthday, {}, QStringLiteral("ask")), birthday.informalBody);
  EXPECT_EQ(practiceTemplateText(birthday, {}, std::nullopt), birthday.informalBody);
  EXPECT_EQ(defaultTemplateForTitle(QStringLiteral("Terminänderung"))->identifier,
            QStringLiteral("appointment_changes"));
  // Titles must match exactly. The trailing space is not trimmed, so this one finds nothing.
  EXPECT_FALSE(defaultTemplateForTitle(QStringLiteral("Terminänderung ")).has_value());
}

TEST(DefaultEmailTemplatesList, HtmlIsATagNotAnyAngleBracket) {
  EXPECT_TRUE(isHtmlTemplateText(QStringLiteral("Hallo <b>Eva</b>")));
  EXPECT_TRUE(isHtmlTemplateText(QStringLiteral("  <p>\nText\n</p>  ")));
  // In this text and the next, "<" is followed by a space or a digit and no ">" comes after it, so
  // plain comparisons in a mail do not switch it to HTML.
  EXPECT_FALSE(isHtmlTemplateText(QStringLiteral("Betrag < 5 Euro")));
  EXPECT_FALSE(isHtmlTemplateText(QStringLiteral("a <3 b")));
  EXPECT_FALSE(isHtmlTemplateText(QStringLiteral("{{anrede_lieb}}")));
}

TEST(DefaultEmailTemplatesList, CoPaymentDocumentTitleUsesTheLocalDay) {
  EXPECT_EQ(coPaymentRequestDocumentTitle(DateTime::local(2026, 5, 3, 14, 5)),
            QStringLiteral("Zahlungsaufforderung Zuzahlung vom 03.05.2026"));
  // 22:30 UTC on 2 May is already 3 May in Berlin.
  EXPECT_EQ(coPaymentRequestDocumentTitle(DateTime::utc(2026, 5, 2, 22, 30)),
            QStringLiteral("Zahlungsaufforderung Zuzahlung vom 03.05.2026"));
  EXPECT_EQ(coPaymentRequestDocumentTitle(DateTime::local(2025, 12, 31)),
            QStringLiteral("Zahlungsaufforderung Zuzahlung vom 31.12.2025"));
}

QStringList identifiersOf(const QList<EmailTemplate>& list) {
  QStringList out;
  for (const auto& t : list) out << t.identifier;
  return out;
}

// The result keeps the order of the default list. The expectations compare ordered lists, so the
// missing templates must come back in that order too.
QStringList allIdentifiersExcept(const QStringList& left) {
  QStringList out;
  for (const auto& d : defaultEmailTemplates())
    if (!left.contains(d.identifier)) out << d.identifier;
  return out;
}

TEST(DefaultEmailTemplatesList, MissingDefaultsMatchByIdentifierOrTitle) {
  struct Case {
    const char* name;
    Json existing;
    QStringList expected;
  };
  // Either match is enough to hold a default back: "invoice" is found by its identifier in spite
  // of the new title, and "my_dunning" stands in for "invoice_dunning" because its title is
  // "Mahnung". A number, a null or a row that is no object matches nothing and must not throw.
  const Case cases[] = {
      {"new practice", Json::array(), allIdentifiersExcept({})},
      {"renamed invoice template", Json::array({{{"identifier", "invoice"}, {"title", "Unsere Rechnung"}}}),
       allIdentifiersExcept({QStringLiteral("invoice")})},
      {"own template titled like a default", Json::array({{{"identifier", "my_dunning"}, {"title", "Mahnung"}}}),
       allIdentifiersExcept({QStringLiteral("invoice_dunning")})},
      {"values that are no texts", Json::array({{{"identifier", 4}, {"title", nullptr}}, Json("x")}),
       allIdentifiersExcept({})},
      {"all present", [] {
         // The rows are built from the default list itself, so this case stays complete when a
         // template is added.
         Json rows = Json::array();
         for (const auto& d : defaultEmailTemplates())
           rows.push_back(Json{{"identifier", toStd(d.identifier)}, {"title", toStd(d.title)}});
         return rows;
       }(),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto missing = missingDefaultEmailTemplates(42, c.existing);
    EXPECT_EQ(identifiersOf(missing), c.expected);
    for (const auto& t : missing) {
      EXPECT_EQ(t.officeId, 42);
      // The id stays unset in the template; the stored rows further down show integer ids once
      // they have been written.
      EXPECT_EQ(t.id, std::nullopt);
      EXPECT_FALSE(t.deleted);
      // Just the informal body is handed on for storing. The formal text is not lost by this:
      // effectiveTemplateText recognises the stored shipped text and shows the formal default
      // where that form is asked for.
      EXPECT_EQ(t.body, defaultEmailTemplate(t.identifier)->informalBody);
    }
  }
}

// ---- seeding against the local backend

class SeedingTest : public ::testing::Test {
 protected:
  // Two clients with separate sign-ins to the same practice play the two devices; they share no
  // session, just the backend.
  SeedingTest()
      : client(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)}),
        otherDevice(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)}) {
    testing::await(client.auth().signInWithPassword(fx.admin().email, fx.admin().password));
    testing::await(otherDevice.auth().signInWithPassword(fx.admin().email, fx.admin().password));
  }

  // The seeding refers to the client through a QPointer and does not own it. The office id is
  // copied into the reader, which returns it without asking the backend. The last member, the
  // writer, is left empty; seeding still stores rows with it empty, and the failure test puts its
  // own writer there.
  EmailTemplateSeeding seedingFor(BackendClient& c) {
    const qint64 office = fx.officeId();
    return EmailTemplateSeeding{QPointer<BackendClient>(&c),
                                [office]() -> QCoro::Task<qint64> { co_return office; }, {}};
  }

  // The order by id lets a test compare row i with default i. There is no filter on `deleted`, so
  // removed templates are returned and counted as well.
  Json storedTemplates() {
    return testing::await(client.from(QStringLiteral("email_templates"))
                              .select()
                              .eq(QStringLiteral("office_id"), fx.officeId())
                              .order(QStringLiteral("id"))
                              .execute());
  }
  QStringList storedIdentifiers() {
    QStringList out;
    for (const auto& row : storedTemplates()) out << fromStd(row["identifier"].get<std::string>());
    return out;
  }
  // A refused insert surfaces here as an exception, which the duplicate test relies on. The body
  // is not a shipped text, so the row counts as the practice's own.
  void insertTemplate(const char* identifier, const char* title, bool deleted) {
    testing::await(client.from(QStringLiteral("email_templates"))
                       .insert(Json{{"office_id", fx.officeId()},
                                    {"identifier", identifier},
                                    {"title", title},
                                    {"body", "Eigener Text"},
                                    {"deleted", deleted}})
                       .execute());
  }

  // The fixture has to come first: both clients are built from its address and key, and it must
  // still exist when they are destroyed.
  backend::LocalBackendFixture fx;
  BackendClient client;
  BackendClient otherDevice;
};

TEST_F(SeedingTest, ANewPracticeGetsAllDefaultsOnceWithInformalBodies) {
  LogCapture logs;
  testing::await(seedDefaultEmailTemplates(seedingFor(client)));
  const Json rows = storedTemplates();
  // The number of defaults is written out here and in the tests below, so adding a template means
  // changing those counts as well. The loop expects ids that rise in the order of the default
  // list.
  ASSERT_EQ(rows.size(), 13u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& d = defaultEmailTemplates()[qsizetype(i)];
    EXPECT_EQ(fromStd(rows[i]["identifier"].get<std::string>()), d.identifier);
    EXPECT_EQ(fromStd(rows[i]["title"].get<std::string>()), d.title);
    EXPECT_EQ(fromStd(rows[i]["body"].get<std::string>()), d.informalBody);
    EXPECT_EQ(rows[i]["deleted"], false);
    EXPECT_TRUE(rows[i]["id"].is_number_integer());
  }
  // The success line is logged once for the whole batch, not once per template.
  EXPECT_EQ(logs.lines().count(kCreated), 1);

  // A second run writes and logs nothing.
  logs.clear();
  testing::await(seedDefaultEmailTemplates(seedingFor(client)));
  EXPECT_EQ(storedTemplates().size(), 13u);
  EXPECT_TRUE(logs.lines().isEmpty());
}

TEST_F(SeedingTest, KeepsThePracticesOwnAndRemovedTemplates) {
  insertTemplate("invoice", "Unsere Rechnung", false);      // renamed default
  insertTemplate("my_dunning", "Mahnung", false);           // own template with a default's title
  insertTemplate("birthday", "Geburtstagsgruß", true);      // removed by the practice
  testing::await(seedDefaultEmailTemplates(seedingFor(client)));
  const QStringList ids = storedIdentifiers();
  // Each of the three rows holds back one default: "invoice" by identifier, "invoice_dunning"
  // through the title "Mahnung", and "birthday" although its row is marked deleted. So 10 of the
  // 13 are added to the 3 existing rows.
  EXPECT_EQ(ids.size(), 3 + 10);
  EXPECT_EQ(ids.count(QStringLiteral("invoice")), 1);
  // The single row is the deleted one. A removed template is not brought back by seeding.
  EXPECT_EQ(ids.count(QStringLiteral("birthday")), 1);
  EXPECT_FALSE(ids.contains(QStringLiteral("invoice_dunning")));
}

TEST_F(SeedingTest, TwoDevicesSeedingAtOnceLeaveOneRowPerDefault) {
  LogCapture logs;
  // Both read before either writes, as two devices starting together do.
  const auto missing = missingDefaultEmailTemplates(fx.officeId(), Json::array());
  // The writers are called directly with one shared list, which leaves out the read that would
  // otherwise show the second device what the first has stored.
  auto writeA = backendEmailTemplateWriter(&client);
  auto writeB = backendEmailTemplateWriter(&otherDevice);
  testing::await(writeA(missing));
  // At this point all 13 rows exist already. The second write must accept that without an error
  // and without adding rows.
  EXPECT_NO_THROW(testing::await(writeB(missing)));
  EXPECT_EQ(storedTemplates().size(), 13u);

  // And the full seeding of both, started together.
  // Emptying the practice's templates at once is the service's (a member deletes by id).
  const QByteArray service = fx.serviceKey().toUtf8();
  fx.request("DELETE", QStringLiteral("/rest/v1/email_templates?office_id=eq.%1").arg(fx.officeId()), {}, {},
             {{"apikey", service}, {"Authorization", "Bearer " + service}});
  // Without this check, rows left from the first half could make up the 13 expected at the end,
  // and the second half would prove nothing.
  ASSERT_EQ(storedTemplates().size(), 0u);
  // A QCoro task starts running when it is called, so both seedings are under way before the first
  // co_await. Awaiting each call on the spot would run them one after the other. The seedings are
  // taken by value so that they live in this coroutine's frame.
  auto both = [](EmailTemplateSeeding a, EmailTemplateSeeding b) -> QCoro::Task<void> {
    auto first = seedDefaultEmailTemplates(std::move(a));
    auto second = seedDefaultEmailTemplates(std::move(b));
    co_await first;
    co_await second;
  };
  testing::await(both(seedingFor(client), seedingFor(otherDevice)));
  EXPECT_EQ(storedTemplates().size(), 13u);
  // Seeding does not raise its errors, so a conflict between the two devices would show up in the
  // log alone.
  EXPECT_FALSE(logs.contains(kFailed));
}

TEST_F(SeedingTest, TheBackendRefusesASecondTemplateWithTheSameIdentifier) {
  insertTemplate("recall", "Folgerezept-Erinnerung", false);
  try {
    insertTemplate("recall", "Noch einmal", false);
    // Reached when the second insert does not throw; without it, a backend that accepts duplicates
    // would pass the test unnoticed.
    FAIL() << "the duplicate was stored";
  } catch (const PostgrestException& e) {
    // 23505 is PostgreSQL's code for a unique violation, which tells this refusal apart from a
    // missing permission or a malformed row.
    EXPECT_EQ(e.code(), QStringLiteral("23505"));
  }
  // Another practice may use the same identifier.
  const auto other = fx.createPractice(QStringLiteral("admin@praxis-b.test"), QStringLiteral("passwort-b-123"));
  // The other practice gets its own client and sign-in, so the row is inserted by a member of that
  // practice and not by the first admin.
  BackendClient b(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)});
  testing::await(b.auth().signInWithPassword(other.email, other.password));
  EXPECT_NO_THROW(testing::await(b.from(QStringLiteral("email_templates"))
                                     .insert(Json{{"office_id", other.officeId},
                                                  {"identifier", "recall"},
                                                  {"title", "Folgerezept-Erinnerung"},
                                                  {"body", "x"}})
                                     .execute()));
}

TEST_F(SeedingTest, FailuresAreLoggedAndNeverRaised) {
  struct Case {
    const char* name;
    // Replaces one step of an otherwise working seeding, so the logged error can be traced to that
    // step.
    std::function<void(EmailTemplateSeeding&)> breakIt;
    const char* error;
  };
  const Case cases[] = {
      {"no practice row",
       [](EmailTemplateSeeding& s) {
         // The co_return after the throw is never reached, but it makes the lambda a coroutine.
         // The exception is therefore stored in the task and comes out when the task is awaited,
         // not from the call.
         s.currentOfficeId = []() -> QCoro::Task<qint64> {
           throw std::runtime_error("no practice row");
           co_return 0;
         };
       },
       "no practice row"},
      {"failed batch insert",
       [](EmailTemplateSeeding& s) {
         // The read still goes to the real backend and finds no templates, so the failure strikes
         // with the full list waiting to be written.
         s.write = [](QList<EmailTemplate>) -> QCoro::Task<void> {
           throw std::runtime_error("insert refused");
           co_return;
         };
       },
       "insert refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture logs;
    EmailTemplateSeeding s = seedingFor(client);
    c.breakIt(s);
    EXPECT_NO_THROW(testing::await(seedDefaultEmailTemplates(s)));
    // The message of the exception must follow the fixed text, so the log names the cause and not
    // just the fact.
    EXPECT_TRUE(logs.contains(kFailed + QString::fromLatin1(c.error)));
    EXPECT_FALSE(logs.contains(kCreated));
  }

  // A backend error on the read.
  LogCapture logs;
  // The fault has to strike the seeding's read and be gone afterwards, since storedTemplates() at
  // the end sends a GET to the same table and must succeed.
  fx.addFault({QStringLiteral("^/rest/v1/email_templates"), QStringLiteral("GET"), 0, 503, false, 1});
  EXPECT_NO_THROW(testing::await(seedDefaultEmailTemplates(seedingFor(client))));
  EXPECT_TRUE(logs.contains(kFailed));
  // A failed read must not be taken for an empty practice. If it were, all 13 defaults would be
  // written here, possibly next to templates that merely could not be read.
  EXPECT_EQ(storedTemplates().size(), 0u);
}

}  // namespace
}  // namespace tolvane
