// Invoices on the server: the public number handed out when an invoice is
// issued (one practice-wide counter, also for clients and servers issuing
// at the same moment), the counter setting that never goes back, and
// issued invoices that refuse every change through the protocol.
#include "backend_fixture.h"

#include "rest/InvoiceRules.h"
#include "server/PrivatePostgres.h"
#include "server_process.h"

#include <QProcess>
#include <QTimeZone>

#include <barrier>
#include <mutex>
#include <set>
#include <thread>

namespace tolvane::backend::testing {
namespace {

// An office whose counter column is absent, null or not an integer reads as 0. The value 0
// therefore means that no counter was ever stored, because a stored one is at least 1.
qint64 counterOf(const Json& office) {
  return office.contains("invoice_number_next") && office["invoice_number_next"].is_number_integer()
             ? office["invoice_number_next"].get<qint64>()
             : 0;
}

// Incremented before use, so the first fixture gets 1. It lives outside the fixture class and runs
// on if tests are repeated in one process.
int numbers = 0;  // distinct numbers for the fixtures' issued invoices

// The counter part of "R2612-57".
qint64 counterPart(const std::string& number) { return std::stoll(number.substr(number.find('-') + 1)); }

// The text is R, two digits each of year and month, a hyphen and the counter without padding or
// grouping, so 7 stays "7" and 1205 stays "1205".
TEST(PublicInvoiceNumberText, YearAndMonthOfTheIssueInBerlinAndThePlainCounter) {
  struct Case {
    const char* utc;
    qint64 counter;
    const char* expected;
  };
  const Case cases[] = {
      {"2026-12-15T10:00:00Z", 57, "R2612-57"},
      {"2027-01-02T10:00:00Z", 58, "R2701-58"},  // the counter runs on across months
      {"2026-12-15T10:00:00Z", 1205, "R2612-1205"},
      {"2030-01-10T10:00:00Z", 7, "R3001-7"},
      // 00:30 on New Year's Day in Berlin is still December in UTC.
      {"2026-12-31T23:30:00Z", 3, "R2701-3"},
      // 01:30 on 1 August in summer time.
      {"2025-07-31T23:30:00Z", 9, "R2508-9"},
      {"2009-01-05T08:00:00Z", 1, "R0901-1"},
  };
  for (const Case& c : cases) {
    // The trailing Z makes this a UTC time, so the function itself has to shift it to Berlin
    // before it takes the month: one hour in winter, two in summer. 2025-07-31T23:30Z becomes
    // 01:30 on 1 August and gives R2508.
    const QDateTime at = QDateTime::fromString(QString::fromLatin1(c.utc), Qt::ISODate);
    EXPECT_EQ(publicInvoiceNumberText(c.counter, at).toStdString(), c.expected) << c.utc;
  }
}

class InvoiceRulesTest : public BackendTest {
 protected:
  // Two members of the fixture's practice with lesser roles. The inherited `token` stands for the
  // practice's admin; the tests compare what the three may do.
  PracticeAccount therapist, receptionist;
  QString therapistToken, receptionistToken;

  void SetUp() override {
    // This override replaces the base's SetUp, so the base's has to be called by hand, before
    // anything here uses the fixture.
    BackendTest::SetUp();
    therapist = fx.backend().createUser(fx.officeId(), QStringLiteral("therapeut@praxis-a.test"),
                                        QStringLiteral("passwort-t-123"), QStringLiteral("therapist"));
    receptionist = fx.backend().createUser(fx.officeId(), QStringLiteral("empfang@praxis-a.test"),
                                           QStringLiteral("passwort-e-123"), QStringLiteral("receptionist"));
    therapistToken = fx.signIn(therapist);
    receptionistToken = fx.signIn(receptionist);
    patient = fx.backend().insertRow("patient", Json{{"office_id", fx.officeId()}, {"first_name", "Eva"}})["id"].get<qint64>();
  }
  // The clock is set through a free function and not on the fixture, so it would outlast the test.
  // An empty function takes the fixed time away again, also after an ASSERT has ended the test
  // early.
  void TearDown() override { setInvoiceNumberClock({}); }

  // The patient that invoice() uses when the caller names none. It belongs to the fixture's
  // practice, so an invoice of another practice needs its own patient passed in.
  qint64 patient = 0;

  // An invoice of the practice (as the service) with `items` live items.
  qint64 invoice(const Json& fields, int items = 1, qint64 office = 0, qint64 patientId = 0) {
    // Zero for the office or the patient means the fixture's own. The row starts as a draft over
    // 5000 cents.
    Json row{{"office_id", office ? office : fx.officeId()}, {"patient_id", patientId ? patientId : patient},
             {"status", "draft"}, {"type", "prescription"}, {"total_cents", 5000}, {"deleted", false}};
    // The caller's fields are laid over the defaults key by key: {"status", "issued"} replaces
    // "draft", and a key not listed above, such as the public number, is added.
    for (auto it = fields.begin(); it != fields.end(); ++it) row[it.key()] = it.value();
    const qint64 id = fx.backend().insertRow("invoice", row)["id"].get<qint64>();
    // The items follow the invoice's practice through row["office_id"]. They are inserted directly
    // in the backend, which is how an already issued invoice can get items here although the
    // protocol refuses them. With `items` at 0 the invoice has none.
    for (int i = 0; i < items; ++i)
      fx.backend().insertRow("invoice_item", Json{{"invoice_id", id}, {"office_id", row["office_id"]}, {"quantity", 1},
                                                  {"unit_price_cents", 5000}, {"total_cents", 5000},
                                                  {"description", "KG"}, {"deleted", false}});
    return id;
  }
  // Returns the whole answer so that refusals can be checked too. On success the body is a bare
  // JSON string such as "R2612-57", not an object.
  HttpResult assign(qint64 id, const QString& tok) {
    return send("POST", "/rest/v1/rpc/assign_public_invoice_number", Json{{"p_invoice_id", id}}, tok, {});
  }
  // `next` is Json and not an integer so that tests can also send a string, null or an unsigned
  // value beyond the signed range.
  HttpResult setNext(const Json& next, const QString& tok) {
    return send("POST", "/rest/v1/rpc/set_next_invoice_number", Json{{"p_next", next}}, tok, {});
  }
  // Reads the stored office row each time, so a check sees what was really written and not what a
  // procedure answered.
  qint64 counter() { return counterOf(fx.backend().row("office", fx.officeId())); }
  void setClock(const char* utc) {
    const qint64 ms = QDateTime::fromString(QString::fromLatin1(utc), Qt::ISODate).toMSecsSinceEpoch();
    // The milliseconds are captured by value because the function is called long after setClock
    // has returned. Time stands still until the next setClock.
    setInvoiceNumberClock([ms] { return ms; });
  }
};

// The counter holds the next number to hand out, not the last one used: set to 57, it gives 57 and
// then stands at 58.
TEST_F(InvoiceRulesTest, IssuingNumbersFromTheCounterOnceAndRunsOnAcrossMonths) {
  setClock("2026-12-20T12:00:00Z");
  ASSERT_EQ(setNext(57, token).status, 200);
  const qint64 first = invoice({});
  const HttpResult a = assign(first, token);
  ASSERT_EQ(a.status, 200) << a.body.toStdString();
  EXPECT_EQ(a.json(), Json("R2612-57"));
  EXPECT_EQ(counter(), 58);
  // The number is stored on the invoice as well as answered, which is what lets a repeated request
  // return it.
  EXPECT_EQ(fx.backend().row("invoice", first)["public_invoice_number"], Json("R2612-57"));
  // Asked again (a retry, another device): the same number, the counter stays.
  EXPECT_EQ(assign(first, token).json(), Json("R2612-57"));
  EXPECT_EQ(counter(), 58);

  setClock("2027-01-04T08:00:00Z");
  // A receptionist may issue too, and draws from the same counter as the admin.
  const HttpResult b = assign(invoice({}), receptionistToken);
  ASSERT_EQ(b.status, 200) << b.body.toStdString();
  EXPECT_EQ(b.json(), Json("R2701-58"));
  EXPECT_EQ(counter(), 59);
}

TEST_F(InvoiceRulesTest, IssuingRefusesWhatMayNotHaveANumber) {
  const PracticeAccount other = fx.createPractice("admin@praxis-b.test", "passwort-b-123");
  const qint64 otherPatient =
      fx.backend().insertRow("patient", Json{{"office_id", other.officeId}, {"first_name", "Olaf"}})["id"].get<qint64>();
  // Both drafts start without items; only the second gets one, already marked as deleted, so the
  // two cases differ in nothing else.
  const qint64 emptyDraft = invoice({}, 0);
  const qint64 onlyDeletedItems = invoice({}, 0);
  fx.backend().insertRow("invoice_item", Json{{"invoice_id", onlyDeletedItems}, {"quantity", 1}, {"total_cents", 10},
                                              {"unit_price_cents", 10}, {"deleted", true}});
  struct Case {
    const char* what;
    qint64 id;
    QString tok;
    int status;
  };
  // The two refusals differ in kind: 409 is for an invoice of the own practice whose state forbids
  // a number, 403 for a caller without the right or an invoice out of reach. An unknown id and
  // another practice's invoice get the same 403, so the status does not tell them apart.
  const Case cases[] = {
      {"a deleted invoice", invoice({{"deleted", true}}), token, 409},
      {"another practice's invoice", invoice({}, 1, other.officeId, otherPatient), token, 403},
      {"an unknown invoice", 999999, token, 403},
      {"a draft without items", emptyDraft, token, 409},
      {"a draft whose items are all deleted", onlyDeletedItems, token, 409},
      {"a therapist (no backoffice_tabs)", invoice({}), therapistToken, 403},
  };
  for (const Case& c : cases) {
    const HttpResult r = assign(c.id, c.tok);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body.toStdString();
  }
  // An id of 0 is treated like any unknown invoice, while a request without the parameter is
  // malformed and gets 400.
  EXPECT_EQ(assign(0, token).status, 403);
  EXPECT_EQ(send("POST", "/rest/v1/rpc/assign_public_invoice_number", Json::object(), token, {}).status, 400);
  // Nothing was counted, in either practice.
  EXPECT_EQ(counter(), 0);
  EXPECT_EQ(counterOf(fx.backend().row("office", other.officeId)), 0);
  // An issued invoice without items (a cancellation invoice) gets its number.
  EXPECT_EQ(assign(invoice({{"type", "storno"}, {"status", "issued"}}, 0), token).status, 200);
  // The counter was still unset, so this invoice took 1 and left 2. Had one of the refusals above
  // used up a number, the value would be higher.
  EXPECT_EQ(counter(), 2);
  // One live item beside deleted ones is enough.
  const qint64 oneLive = invoice({}, 1);
  fx.backend().insertRow("invoice_item", Json{{"invoice_id", oneLive}, {"office_id", fx.officeId()}, {"quantity", 1},
                                              {"total_cents", 10}, {"unit_price_cents", 10}, {"deleted", true}});
  EXPECT_EQ(assign(oneLive, token).status, 200);
  EXPECT_EQ(counter(), 3);
}

TEST_F(InvoiceRulesTest, TheCounterIsSetOnlyByItsProcedureAndNeverGoesBack) {
  // The column itself stays the server's.
  const HttpResult direct = send("PATCH", QStringLiteral("/rest/v1/office?id=eq.%1").arg(fx.officeId()),
                                 Json{{"invoice_number_next", 500}}, token);
  // Even the admin's token is refused here, although the same admin may move the counter through
  // the procedure below.
  EXPECT_EQ(direct.status, 403) << direct.body.toStdString();

  ASSERT_EQ(setNext(120, token).status, 200);
  EXPECT_EQ(counter(), 120);
  struct Case {
    Json next;
    QString tok;
    int status;
    const char* message;  // nullptr: not checked
  };
  // The rows run in order against one counter standing at 120. Only the last is accepted, and it
  // stores the same value, so every row is judged against 120.
  const Case cases[] = {
      {119, token, 409, "Die Rechnungsnummer darf nicht kleiner werden."},
      {1, token, 409, "Die Rechnungsnummer darf nicht kleiner werden."},
      {0, token, 400, "Die Rechnungsnummer muss mindestens 1 sein."},
      {-5, token, 400, nullptr},
      {"130", token, 400, nullptr},
      {nullptr, token, 400, nullptr},
      {130, receptionistToken, 403, nullptr},  // office_settings is an admin's by default
      {130, therapistToken, 403, nullptr},
      {120, token, 200, nullptr},  // unchanged is no step back
  };
  for (const Case& c : cases) {
    const HttpResult r = setNext(c.next, c.tok);
    // The value is printed as JSON so that the string "130" and the number 130 can be told apart
    // in a failure.
    EXPECT_EQ(r.status, c.status) << c.next.dump() << ": " << r.body.toStdString();
    if (c.message) EXPECT_EQ(str(r.json(), "message"), c.message);
  }
  EXPECT_EQ(counter(), 120);
  ASSERT_EQ(setNext(300, token).status, 200);
  setClock("2026-03-02T09:00:00Z");
  // A jump ahead is allowed and leaves the numbers 120 to 299 unused; the next invoice gets
  // exactly the value that was set.
  EXPECT_EQ(assign(invoice({}), token).json(), Json("R2603-300"));
}

TEST_F(InvoiceRulesTest, TheCounterEndsAtTheNumbersRangeAndNeverWraps) {
  setClock("2026-12-02T09:00:00Z");
  struct Case {
    Json next;
    int status;
    const char* message;
  };
  // The largest unsigned value is 18446744073709551615, which is -1 when read as a signed 64-bit
  // number. That is why its expected message speaks of the minimum and not of the maximum.
  const Case cases[] = {
      {Json(std::numeric_limits<qint64>::max()), 400, "Die Rechnungsnummer darf höchstens 999999999 sein."},
      {Json(qint64(1000000000)), 400, "Die Rechnungsnummer darf höchstens 999999999 sein."},
      {Json(std::numeric_limits<quint64>::max()), 400, "Die Rechnungsnummer muss mindestens 1 sein."},
  };
  for (const Case& c : cases) {
    const HttpResult r = setNext(c.next, token);
    EXPECT_EQ(r.status, c.status) << c.next.dump() << ": " << r.body.toStdString();
    EXPECT_EQ(str(r.json(), "message"), c.message) << c.next.dump();
  }
  EXPECT_EQ(counter(), 0);  // nothing stored

  // The last number of the range is handed out; after it numbering stops
  // with a clear answer, and the counter stays where it was.
  ASSERT_EQ(setNext(999999999, token).status, 200);
  // The upper bound is inclusive: 999999999 may be set and is handed out.
  EXPECT_EQ(assign(invoice({}), token).json(), Json("R2612-999999999"));
  const qint64 next = invoice({});
  const HttpResult refused = assign(next, token);
  EXPECT_EQ(refused.status, 409) << refused.body.toStdString();
  EXPECT_EQ(str(refused.json(), "message"),
            "Die Rechnungsnummern sind ausgeschöpft: der Zähler steht am Ende seines Bereichs (999999999).");
  // The refusal leaves the invoice a draft, so nobody ends up with an issued invoice that has no
  // number.
  EXPECT_EQ(str(fx.backend().row("invoice", next), "status"), "draft");
  // The stored counter may stand one past the range, a value the procedure refuses from a client.
  // This state marks the series as used up, and the refused request did not move it further.
  EXPECT_EQ(counter(), qint64(1000000000));
  // Nor does a cancellation invoice take a number past the end.
  const HttpResult cancel = send("POST", "/rest/v1/rpc/cancel_invoice",
                                 Json{{"p_invoice_id", invoice({{"status", "issued"}, {"public_invoice_number", "R2612-7"}})}},
                                 token, {});
  EXPECT_EQ(cancel.status, 409) << cancel.body.toStdString();
}

TEST_F(InvoiceRulesTest, ANumberAlreadyInThePracticeIsPassedOverAndNeverWrittenTwice) {
  setClock("2026-05-05T09:00:00Z");
  // A series carried over from another program already holds R2605-1.
  invoice({{"status", "issued"}, {"public_invoice_number", "R2605-1"}});
  // The unset counter starts at 1, finds R2605-1 taken and goes on to 2. The counter then stands
  // after the number really given, at 3.
  EXPECT_EQ(assign(invoice({}), token).json(), Json("R2605-2"));
  EXPECT_EQ(counter(), 3);
  // Stored with spaces around it, a number is as taken; another practice's
  // same number is not this practice's.
  invoice({{"status", "issued"}, {"public_invoice_number", " R2605-3 "}});
  const PracticeAccount other = fx.createPractice("admin@praxis-b.test", "passwort-b-123");
  const qint64 otherPatient =
      fx.backend().insertRow("patient", Json{{"office_id", other.officeId}, {"first_name", "Olaf"}})["id"].get<qint64>();
  invoice({{"status", "issued"}, {"public_invoice_number", "R2605-4"}}, 1, other.officeId, otherPatient);
  // The counter stands at 3, which the padded entry already holds, so 4 is next. The other
  // practice's R2605-4 does not block it.
  EXPECT_EQ(assign(invoice({}), token).json(), Json("R2605-4"));
  EXPECT_EQ(counter(), 5);
  // A client naming a taken number on a draft is refused.
  const qint64 draft = invoice({});
  const HttpResult r = send("PATCH", QStringLiteral("/rest/v1/invoice?id=eq.%1").arg(draft),
                            Json{{"public_invoice_number", "R2605-2"}}, token);
  EXPECT_EQ(r.status, 409) << r.body.toStdString();
  // 23505 is PostgreSQL's code for a violated unique constraint, so a client can recognise a
  // duplicate by the code instead of the message.
  EXPECT_EQ(str(r.json(), "code"), "23505");
}

TEST_F(InvoiceRulesTest, AnIssuedInvoiceRefusesEveryChangeButItsStamps) {
  struct Case {
    const char* what;
    Json fields;
    int status;
  };
  // Only the two export stamps pass, since they record what happened to the invoice and leave its
  // content alone. The soft delete is an ordinary column write and has to be refused like one.
  const Case cases[] = {
      {"the amount", Json{{"total_cents", 1}}, 403},
      {"the status to open", Json{{"status", "open"}}, 403},
      {"the status back to draft", Json{{"status", "draft"}}, 403},
      {"the number", Json{{"public_invoice_number", "R9999-1"}}, 403},
      {"the links", Json{{"notes", "{\"appointment_ids\":[1]}"}}, 403},
      {"a soft delete", Json{{"deleted", true}}, 403},
      {"a new column", Json{{"recipient_override", "{\"name\":\"X\"}"}}, 403},
      {"the export stamp", Json{{"datev_exported_at", "2026-02-01T10:00:00.000Z"}}, 200},
      {"the PDF export stamp", Json{{"pdf_exported_at", "2026-02-01T10:00:00.000Z"}}, 200},
  };
  // The last entry shows that spaces and capitals in a stored status do not unlock an invoice.
  for (const char* status : {"issued", "paid", "cancelled", " Issued "}) {
    for (const Case& c : cases) {
      // Each combination gets a fresh invoice, so an accepted stamp cannot influence a later case.
      // Four statuses times nine cases make 36 invoices, each with its own number because a
      // practice may hold a number only once.
      const qint64 id = invoice({{"status", status}, {"public_invoice_number", toStd(QStringLiteral("R2601-%1").arg(++numbers))}});
      const HttpResult r = send("PATCH", QStringLiteral("/rest/v1/invoice?id=eq.%1").arg(id), c.fields, token);
      EXPECT_EQ(r.status, c.status) << status << ", " << c.what << ": " << r.body.toStdString();
    }
  }
  // A cancellation invoice is frozen whatever its status says.
  const qint64 storno = invoice({{"type", "storno"}, {"status", "draft"}});
  // The status is "draft" here, so the refusal can only come from the type.
  EXPECT_EQ(send("PATCH", QStringLiteral("/rest/v1/invoice?id=eq.%1").arg(storno), Json{{"total_cents", 0}}, token).status,
            403);
  const qint64 issued = invoice({{"status", "issued"}});
  EXPECT_EQ(fx.request("DELETE", QStringLiteral("/rest/v1/invoice?id=eq.%1").arg(issued), {}, token).status, 403);
  // The status code alone would not prove it, so the row is looked up as well.
  EXPECT_FALSE(fx.backend().row("invoice", issued).is_null());
  // A draft stays writable, also into being issued.
  const qint64 draft = invoice({});
  EXPECT_EQ(send("PATCH", QStringLiteral("/rest/v1/invoice?id=eq.%1").arg(draft), Json{{"total_cents", 4200}}, token).status,
            200);
  // The state before the write decides: the step from draft to issued is still accepted, and the
  // very next change of the amount is refused.
  EXPECT_EQ(send("PATCH", QStringLiteral("/rest/v1/invoice?id=eq.%1").arg(draft), Json{{"status", "issued"}}, token).status,
            200);
  EXPECT_EQ(send("PATCH", QStringLiteral("/rest/v1/invoice?id=eq.%1").arg(draft), Json{{"total_cents", 1}}, token).status,
            403);
}

TEST_F(InvoiceRulesTest, TheItemsOfAnIssuedInvoiceStayAsIssued) {
  const qint64 issued = invoice({{"status", "issued"}}, 2);
  const qint64 draft = invoice({}, 1);
  // This snapshot of both items is compared again after all refused writes, which also catches a
  // write that was answered with 403 but partly carried out.
  const Json items = get(QStringLiteral("/rest/v1/invoice_item?invoice_id=eq.%1&order=id").arg(issued), token).json();
  ASSERT_EQ(items.size(), 2u);
  const qint64 item = items[0]["id"].get<qint64>();
  const Json newItem{{"invoice_id", issued}, {"office_id", fx.officeId()}, {"quantity", 1}, {"unit_price_cents", 1},
                     {"total_cents", 1}, {"description", "extra"}};
  // Replaces all items of one invoice by the given rows. An empty array asks for the whole set to
  // be removed, so it is a change too and must be refused on an issued invoice.
  auto replace = [&](qint64 parent, const Json& rows) {
    return send("POST", "/rest/v1/rpc/replace_child_rows",
                Json{{"p_table", "invoice_item"}, {"p_parent_column", "invoice_id"}, {"p_parent_id", parent},
                     {"p_rows", rows}},
                token, {});
  };
  struct Case {
    const char* what;
    // The requests are stored as functions so that none is sent while the table is being built;
    // each runs in the loop below. They capture by reference, so they must not outlive this test.
    std::function<HttpResult()> write;
  };
  const Case cases[] = {
      {"a new item", [&] { return send("POST", "/rest/v1/invoice_item", newItem, token); }},
      {"an item's amount",
       [&] { return send("PATCH", QStringLiteral("/rest/v1/invoice_item?id=eq.%1").arg(item), Json{{"total_cents", 2}}, token); }},
      {"an item removed", [&] { return fx.request("DELETE", QStringLiteral("/rest/v1/invoice_item?id=eq.%1").arg(item), {}, token); }},
      {"an item moved out to a draft",
       [&] { return send("PATCH", QStringLiteral("/rest/v1/invoice_item?id=eq.%1").arg(item), Json{{"invoice_id", draft}}, token); }},
      {"the set replaced", [&] { return replace(issued, Json::array({newItem})); }},
      {"the set emptied", [&] { return replace(issued, Json::array()); }},
  };
  for (const Case& c : cases) {
    const HttpResult r = c.write();
    EXPECT_EQ(r.status, 403) << c.what << ": " << r.body.toStdString();
  }
  EXPECT_EQ(get(QStringLiteral("/rest/v1/invoice_item?invoice_id=eq.%1").arg(issued), token).json(), items);
  // An item of a draft does not move into an issued invoice either.
  const Json draftItems = get(QStringLiteral("/rest/v1/invoice_item?invoice_id=eq.%1").arg(draft), token).json();
  // Both ends of a move count: the table above tried to take an item out of an issued invoice,
  // this tries to put one in.
  const HttpResult moved = send("PATCH", QStringLiteral("/rest/v1/invoice_item?id=eq.%1").arg(draftItems[0]["id"].get<qint64>()),
                                Json{{"invoice_id", issued}}, token);
  EXPECT_EQ(moved.status, 403) << moved.body.toStdString();
  // A draft's items stay the editor's.
  Json draftItem = newItem;
  draftItem["invoice_id"] = draft;
  // The same row is sent twice on purpose of the count: the draft's single item gives way to two,
  // and equal rows are not merged.
  const HttpResult replaced = replace(draft, Json::array({draftItem, draftItem}));
  EXPECT_EQ(replaced.status, 200) << replaced.body.toStdString();
  EXPECT_EQ(replaced.json().size(), 2u);
}

// ---- several clients at once --------------------------------------------------

struct ParallelPractice {
  PracticeAccount admin, other;
  // Left empty by setUpPractice; each test signs in and fills it. Its length decides how many
  // client threads run, and tokens[c] goes with invoicesPerClient[c].
  std::vector<QString> tokens;
  std::vector<std::vector<qint64>> invoicesPerClient;
};

QString signInOn(const QString& base, const QString& anonKey, const PracticeAccount& account) {
  const Json body{{"email", toStd(account.email)}, {"password", toStd(account.password)}};
  const HttpResult r =
      httpRequest(base, anonKey, "POST", "/auth/v1/token?grant_type=password", jsonText(body).toUtf8());
  // EXPECT and not ASSERT, because GoogleTest allows ASSERT only in functions returning void.
  // After a failed sign-in the test therefore runs on.
  EXPECT_EQ(r.status, 200) << r.body.toStdString();
  return fromStd(str(r.json(), "access_token"));
}

// Sets up `clients` members of one practice, each with its own account and
// `perClient` drafts with one item, and a second practice with a counter of 40.
ParallelPractice setUpPractice(LocalBackend& b, int clients, int perClient) {
  ParallelPractice p;
  p.admin = b.createPractice("admin@praxis-a.test", "passwort-a-123");
  p.other = b.createPractice("admin@praxis-b.test", "passwort-b-123");
  // This counter is a control: issuing in the first practice must leave it at 40.
  b.updateRow("office", p.other.officeId, Json{{"invoice_number_next", 40}});
  const qint64 patient = b.insertRow("patient", Json{{"office_id", p.admin.officeId}, {"first_name", "Eva"}})["id"].get<qint64>();
  for (int c = 0; c < clients; ++c) {
    std::vector<qint64> ids;
    for (int i = 0; i < perClient; ++i) {
      const qint64 id = b.insertRow("invoice", Json{{"office_id", p.admin.officeId}, {"patient_id", patient},
                                                    {"status", "draft"}, {"total_cents", 100}})["id"].get<qint64>();
      b.insertRow("invoice_item", Json{{"invoice_id", id}, {"office_id", p.admin.officeId}, {"quantity", 1},
                                       {"unit_price_cents", 100}, {"total_cents", 100}});
      ids.push_back(id);
    }
    p.invoicesPerClient.push_back(ids);
  }
  return p;
}

// Each client issues its invoices, all clients starting together; the
// numbers answered, in one list.
std::vector<std::string> issueAtOnce(const std::vector<QString>& bases, const QString& anonKey,
                                     const std::vector<QString>& tokens,
                                     const std::vector<std::vector<qint64>>& invoices, int* failures) {
  // Guards both `numbers` and `*failures`, which all client threads write.
  std::mutex lock;
  std::vector<std::string> numbers;
  // The barrier opens once as many threads have arrived as there are tokens, so exactly one thread
  // per token has to be started or the others would wait forever.
  std::barrier start(std::ptrdiff_t(tokens.size()));
  std::vector<std::thread> threads;
  for (size_t c = 0; c < tokens.size(); ++c) {
    // The index is captured by value because the loop goes on changing it. The rest may be
    // captured by reference, since all threads are joined before this function returns.
    threads.emplace_back([&, c] {
      start.arrive_and_wait();
      for (qint64 id : invoices[c]) {
        // Clients are dealt out to the servers in turn: with two bases, clients 0, 2, 4 and 6 use
        // the first and the odd ones the second.
        const HttpResult r = httpRequest(bases[c % bases.size()], anonKey, "POST", "/rest/v1/rpc/assign_public_invoice_number",
                                         jsonText(Json{{"p_invoice_id", id}}).toUtf8(), tokens[c]);
        // Locked only once the answer is there. Holding the lock during the request would make the
        // clients take turns, and nothing would be issued in parallel.
        std::lock_guard<std::mutex> hold(lock);
        if (r.status == 200 && r.json().is_string()) numbers.push_back(r.json().get<std::string>());
        else ++*failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  return numbers;
}

// Proves a gapless series without relying on the order of the answers. With `expected` distinct
// counters, a smallest of `start` and a largest of start + expected - 1, no value can be left out:
// 400 numbers from 1000 must be exactly 1000 to 1399.
void expectOneSeries(const std::vector<std::string>& numbers, size_t expected, qint64 start) {
  // Returns from this function only, not from the calling test, and keeps an empty list from
  // reaching the set's first and last element below.
  ASSERT_EQ(numbers.size(), expected);
  std::set<qint64> counters;
  // Only the part after the hyphen is compared, so a run that crosses the end of a month still
  // counts as one series.
  for (const std::string& n : numbers) counters.insert(counterPart(n));
  EXPECT_EQ(counters.size(), expected) << "a number was handed out twice";
  EXPECT_EQ(*counters.begin(), start);
  EXPECT_EQ(*counters.rbegin(), start + qint64(expected) - 1) << "the series has a gap";
}

LocalBackendOptions serverOptions(const QString& dataDir, const QString& database) {
  LocalBackendOptions o;
  o.dataDir = dataDir;
  o.database = database;
  o.fastPasswordHashing = true;
  return o;
}

class ParallelIssueTest : public ::testing::Test {
 protected:
  // As a member of the fixture, the directory outlives the server, which is local to the test body
  // and destroyed first.
  QTemporaryDir dir;
  QString database = testsUsePostgres() ? PrivatePostgres::shared().createSchemaDatabase() : QString();
};

TEST_F(ParallelIssueTest, TwoClientsIssuingAtTheSameMomentGetTwoConsecutiveNumbers) {
  LocalBackendThread server(serverOptions(dir.path(), database));
  server.start();
  ParallelPractice p;
  server.invoke([&](LocalBackend& b) {
    p = setUpPractice(b, 2, 1);
    b.createUser(p.admin.officeId, "empfang@praxis-a.test", "passwort-e-123", "receptionist");
  });
  // Copied from the admin to keep the practice, then given the receptionist's address and
  // password, the only fields signInOn reads.
  PracticeAccount second = p.admin;
  second.email = QStringLiteral("empfang@praxis-a.test");
  second.password = QStringLiteral("passwort-e-123");
  p.tokens = {signInOn(server.baseUrl(), server.anonKey(), p.admin), signInOn(server.baseUrl(), server.anonKey(), second)};
  int failures = 0;
  const auto numbers = issueAtOnce({server.baseUrl()}, server.anonKey(), p.tokens, p.invoicesPerClient, &failures);
  EXPECT_EQ(failures, 0);
  // The unset counter starts at 1, so the clients get 1 and 2, in whichever order, and the counter
  // ends at 3.
  expectOneSeries(numbers, 2, 1);
  Json office;
  server.invoke([&](LocalBackend& b) { office = b.row("office", p.admin.officeId); });
  EXPECT_EQ(counterOf(office), 3);
}

TEST_F(ParallelIssueTest, EightClientsIssuingFiftyInvoicesEachShareOneGaplessSeries) {
  constexpr int kClients = 8, kPerClient = 50;
  LocalBackendThread server(serverOptions(dir.path(), database));
  server.start();
  ParallelPractice p;
  server.invoke([&](LocalBackend& b) {
    p = setUpPractice(b, kClients, kPerClient);
    b.updateRow("office", p.admin.officeId, Json{{"invoice_number_next", 1000}});
  });
  const QString token = signInOn(server.baseUrl(), server.anonKey(), p.admin);
  // All eight clients use one session's token; what is tested is the counter under load, not the
  // sign-in.
  p.tokens.assign(kClients, token);
  int failures = 0;
  const auto numbers = issueAtOnce({server.baseUrl()}, server.anonKey(), p.tokens, p.invoicesPerClient, &failures);
  EXPECT_EQ(failures, 0);
  expectOneSeries(numbers, kClients * kPerClient, 1000);
  server.invoke([&](LocalBackend& b) {
    EXPECT_EQ(counterOf(b.row("office", p.admin.officeId)), 1000 + kClients * kPerClient);
    EXPECT_EQ(counterOf(b.row("office", p.other.officeId)), 40);
    std::set<std::string> stored;
    // Only the first practice has invoices, so the stored numbers must equal the answered ones. An
    // invoice left without its number, or stored with another than the client was told, would make
    // the sets differ.
    for (const Json& inv : b.rows("invoice")) stored.insert(str(inv, "public_invoice_number"));
    EXPECT_EQ(stored, std::set<std::string>(numbers.begin(), numbers.end()));
  });
}

TEST(InvoiceNumbersOnTwoServers, EightClientsOnTwoProcessesOfOneDatabaseShareOneGaplessSeries) {
  const QString program = qEnvironmentVariable("TOLVANE_BACKEND_PROGRAM");
  // Two server processes need the path of the server program and a PostgreSQL database they can
  // both open, so without either the test is skipped.
  if (program.isEmpty() || !testsUsePostgres())
    GTEST_SKIP() << "run by ctest (backend_tests_on_postgresql), which names tolvane-backend";
  constexpr int kClients = 8, kPerClient = 50;
  QTemporaryDir dir;
  const QString database = PrivatePostgres::shared().createDatabase();
  ParallelPractice p;
  QString anonKey;
  {
    // The practice is prepared by a backend inside this process. The block ends its life before
    // the two server processes start on the same database, so the key is copied out first.
    LocalBackend setUp(serverOptions(dir.path(), database));
    setUp.start();
    p = setUpPractice(setUp, kClients, kPerClient);
    anonKey = setUp.anonKey();
  }
  ServerProcess a(program, dir.path(), database), b(program, dir.path(), database);
  // A port of 0 ends the test here, before any request is sent to a server that is not listening.
  ASSERT_NE(a.port(), 0);
  ASSERT_NE(b.port(), 0);
  // The token comes from the first server but is also sent to the second, so this run needs each
  // process to accept the other's sign-ins.
  p.tokens.assign(kClients, signInOn(a.baseUrl(), anonKey, p.admin));
  int failures = 0;
  const auto numbers = issueAtOnce({a.baseUrl(), b.baseUrl()}, anonKey, p.tokens, p.invoicesPerClient, &failures);
  EXPECT_EQ(failures, 0);
  expectOneSeries(numbers, kClients * kPerClient, 1);
  // A fresh backend on the same database reads the final counters as stored: 1 + 400 = 401 for the
  // issuing practice.
  LocalBackend check(serverOptions(dir.path(), database));
  check.start();
  EXPECT_EQ(counterOf(check.row("office", p.admin.officeId)), 1 + kClients * kPerClient);
  EXPECT_EQ(counterOf(check.row("office", p.other.officeId)), 40);
}

}  // namespace
}  // namespace tolvane::backend::testing
