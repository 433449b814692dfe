// The bank link on the local backend: the three functions refuse to pretend
// a bank is there (and who may call them), the link's tables and who reads
// and writes them, the server's matching of bookings to invoices through
// the protocol, and the import of a stored test answer of the bank when the
// server was started for it.
#include "backend_fixture.h"

#include "engines/Sql.h"

#include <array>

using namespace tolvane;
using namespace tolvane::backend;
using tolvane::backend::testing::BackendTest;
using tolvane::backend::testing::answerHead;
using tolvane::backend::testing::sendApart;
using tolvane::backend::testing::waitUntil;

namespace {

class BankLinkTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    reception = fx.backend().createUser(fx.officeId(), "empfang@praxis-a.test", "passwort-e-123", "receptionist");
    receptionToken = fx.signIn(reception);
    therapist = fx.backend().createUser(fx.officeId(), "therapie@praxis-a.test", "passwort-t-123", "therapist");
    therapistToken = fx.signIn(therapist);
    patientId = fx.backend().insertRow("patient", Json{{"office_id", fx.officeId()}, {"last_name", "Muster"}})["id"].get<qint64>();
  }
  HttpResult call(const QString& name, const Json& body, const QString& tok) {
    return fx.request("POST", "/functions/v1/" + name, jsonText(body).toUtf8(), tok);
  }
  qint64 invoice(qint64 totalCents, const char* status = "issued", const char* number = "R2603-7",
                 Json notes = nullptr) {
    return fx.backend()
        .insertRow("invoice", Json{{"office_id", fx.officeId()},
                                   {"patient_id", patientId},
                                   {"total_cents", totalCents},
                                   {"status", status},
                                   {"public_invoice_number", number},
                                   {"notes", notes}})["id"]
        .get<qint64>();
  }
  qint64 booking(double euros, const char* hash) {
    return fx.backend()
        .insertRow("bank_transaction", Json{{"office_id", fx.officeId()},
                                            {"external_id", hash},
                                            {"hash", hash},
                                            {"amount", euros},
                                            {"matching_status", "unmatched"},
                                            {"purpose", "Überweisung"},
                                            {"deleted", false}})["id"]
        .get<qint64>();
  }
  // A member's PATCH of one booking; the row the server answers.
  Json patchBooking(qint64 id, const Json& fields, const QString& tok) {
    const HttpResult r = send("PATCH", QStringLiteral("/rest/v1/bank_transaction?id=eq.%1&select=*").arg(id), fields, tok);
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    const Json rows = r.json();
    return rows.is_array() && !rows.empty() ? rows[0] : Json();
  }
  Json assignTo(qint64 invoiceId) {
    return Json{{"matched_invoice_id", invoiceId}, {"matched_public_invoice_number", "R2603-7"}};
  }
  static Json unassigned() {
    return Json{{"invoice_id", nullptr},
                {"matched_invoice_id", nullptr},
                {"matched_public_invoice_number", nullptr},
                {"matching_status", "unmatched"}};
  }
  std::string invoiceStatus(qint64 id) { return fx.backend().row("invoice", id)["status"].get<std::string>(); }
  int rowsRead(const QString& table, const QString& tok) {
    const HttpResult r = get(QStringLiteral("/rest/v1/%1?select=*").arg(table), tok);
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    return r.json().is_array() ? int(r.json().size()) : -1;
  }

  PracticeAccount reception;
  QString receptionToken;
  PracticeAccount therapist;
  QString therapistToken;
  qint64 patientId = 0;
};

TEST_F(BankLinkTest, NoBankAnswersForAnAdministratorAndOnlyAnAdministratorMayStartOrEndALink) {
  const struct {
    const char* name;
    bool asAdmin;
    int status;
    const char* error;
  } cases[] = {
      {"connect_bank_account", true, 503, "bank_api_not_configured"},
      {"disconnect_bank_account", true, 503, "bank_api_not_configured"},
      {"fetch_bank_transactions", true, 503, "bank_api_not_configured"},
      {"connect_bank_account", false, 403, "admin_required"},
      {"disconnect_bank_account", false, 403, "admin_required"},
      // A refresh is every member's; it still finds no bank here.
      {"fetch_bank_transactions", false, 503, "bank_api_not_configured"},
  };
  for (const auto& c : cases) {
    const HttpResult r = call(c.name, Json{{"office_id", fx.officeId()}, {"callback_url", "https://praxis.example"}},
                              c.asAdmin ? token : receptionToken);
    EXPECT_EQ(r.status, c.status) << c.name << " admin=" << c.asAdmin;
    EXPECT_EQ(r.json()["error"], Json(c.error)) << c.name << " admin=" << c.asAdmin;
  }
  // An administrator of another practice is no administrator of this one.
  const PracticeAccount other = fx.createPractice("admin@praxis-b.test", "passwort-b-123");
  const QString otherToken = fx.signIn(other);
  for (const char* name : {"connect_bank_account", "fetch_bank_transactions"})
    EXPECT_EQ(call(name, Json{{"office_id", fx.officeId()}}, otherToken).status, 403) << name;
}

TEST_F(BankLinkTest, TheLinksTablesAreTheServersAndTheLogAndTestAnswersTheAdministratorsOnly) {
  fx.backend().insertRow("bank_sync_state", Json{{"office_id", fx.officeId()}, {"last_error", ""}});
  fx.backend().insertRow("bank_api_log", Json{{"office_id", fx.officeId()}, {"step", "import"}, {"ok", true}});
  const Json payload = Json::array({Json{{"id", "b-1"}, {"betrag", 12.5}}});
  EXPECT_EQ(send("POST", "/rest/v1/bank_api_dummy_response", Json{{"office_id", fx.officeId()}, {"payload", payload}},
                 token)
                .status,
            201);

  // Members read the fetch state; nobody but the server writes it or the log.
  EXPECT_EQ(rowsRead("bank_sync_state", therapistToken), 1);
  for (const QString& tok : {token, therapistToken}) {
    EXPECT_EQ(send("POST", "/rest/v1/bank_sync_state", Json{{"office_id", fx.officeId()}}, tok).status, 403);
    EXPECT_EQ(send("POST", "/rest/v1/bank_api_log", Json{{"office_id", fx.officeId()}, {"step", "x"}}, tok).status, 403);
  }
  // The log and the test answers: the administrator sees them, a therapist
  // and a receptionist see empty tables and store no answer.
  EXPECT_EQ(rowsRead("bank_api_log", token), 1);
  EXPECT_EQ(rowsRead("bank_api_dummy_response", token), 1);
  for (const QString& tok : {therapistToken, receptionToken}) {
    EXPECT_EQ(rowsRead("bank_api_log", tok), 0);
    EXPECT_EQ(rowsRead("bank_api_dummy_response", tok), 0);
    EXPECT_EQ(send("POST", "/rest/v1/bank_api_dummy_response", Json{{"office_id", fx.officeId()}, {"payload", payload}},
                   tok)
                  .status,
              403);
  }
  // The stored answer's time is the server's.
  const Json stored = fx.backend().rows("bank_api_dummy_response")[0];
  EXPECT_TRUE(stored["created_at"].is_string());
  EXPECT_EQ(stored["payload"], payload);
}

TEST_F(BankLinkTest, AnAssignmentGetsItsStatusFromTheInvoicesCreditsAndTheInvoiceFollowsThem) {
  const qint64 inv = invoice(10000);
  const qint64 first = booking(60.0, "h-1");
  const qint64 second = booking(60.0, "h-2");

  // 60 of 100: linked, but not what the invoice asks.
  EXPECT_EQ(patchBooking(first, assignTo(inv), token)["matching_status"], Json("amount_mismatch"));
  EXPECT_EQ(invoiceStatus(inv), "issued");
  // 120 of 100: paid (and overpaid).
  EXPECT_EQ(patchBooking(second, assignTo(inv), receptionToken)["matching_status"], Json("amount_mismatch"));
  EXPECT_EQ(invoiceStatus(inv), "paid");
  // The refund of the 20 € overpaid brings the net to the total.
  const Json refund = add("bank_transaction",
                          Json{{"office_id", fx.officeId()},
                               {"external_id", "manual_refund_1_1"},
                               {"hash", "manual_refund_1_1"},
                               {"amount", -20.0},
                               {"invoice_id", nullptr},
                               {"matched_invoice_id", inv},
                               {"matching_status", "matched"},
                               {"deleted", false}},
                          token);
  EXPECT_EQ(refund["matching_status"], Json("matched"));
  EXPECT_EQ(invoiceStatus(inv), "paid");
  // Undoing one 60 € credit leaves 40 €: the invoice is open again.
  EXPECT_EQ(patchBooking(second, unassigned(), token)["matching_status"], Json("unmatched"));
  EXPECT_EQ(invoiceStatus(inv), "issued");
}

TEST_F(BankLinkTest, StatusOfAWrittenLinkAndWhenAnInvoiceBecomesPaidOrOpenAgain) {
  const Json manualNotes = Json(toStd(jsonText(Json{{"manual_payment_marked_at", "2026-03-01T10:00:00Z"}})));
  const struct {
    const char* name;
    double euros;
    const char* invoiceStatusBefore;
    Json notes;
    Json fields;  // null: assigned to the invoice
    const char* matching;
    const char* invoiceStatusAfter;
  } cases[] = {
      {"exact credit", 100.0, "issued", nullptr, nullptr, "matched", "paid"},
      {"a cent short", 99.99, "issued", nullptr, nullptr, "amount_mismatch", "issued"},
      {"a draft is not paid by a credit", 100.0, "draft", nullptr, nullptr, "matched", "draft"},
      {"other income keeps its status without a link", 100.0, "issued", nullptr,
       Json{{"invoice_id", nullptr}, {"matched_invoice_id", nullptr}, {"matched_public_invoice_number", nullptr},
            {"matching_status", "other_output"}},
       "other_output", "issued"},
      {"a link to no invoice", 100.0, "issued", nullptr, Json{{"matched_invoice_id", 987654}}, "amount_mismatch",
       "issued"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string number = "R2603-1" + std::to_string(n);
    const qint64 inv = invoice(10000, c.invoiceStatusBefore, number.c_str(), c.notes);
    const qint64 b = booking(c.euros, QStringLiteral("case-%1").arg(++n).toUtf8().constData());
    const Json answered = patchBooking(b, c.fields.is_null() ? assignTo(inv) : c.fields, token);
    EXPECT_EQ(answered["matching_status"], Json(c.matching)) << c.name;
    EXPECT_EQ(invoiceStatus(inv), c.invoiceStatusAfter) << c.name;
  }

  // Unassigning a booking from an invoice marked paid by hand leaves it paid;
  // from one the credits paid, it opens it again.
  for (const bool byHand : {true, false}) {
    const qint64 inv = invoice(5000, "issued", byHand ? "R2603-81" : "R2603-82", byHand ? manualNotes : Json(nullptr));
    const qint64 b = booking(50.0, byHand ? "by-hand" : "by-credit");
    patchBooking(b, assignTo(inv), token);
    ASSERT_EQ(invoiceStatus(inv), "paid");
    if (byHand) fx.backend().updateRow("invoice", inv, Json{{"notes", manualNotes}});
    patchBooking(b, unassigned(), token);
    EXPECT_EQ(invoiceStatus(inv), byHand ? "paid" : "issued") << "by hand: " << byHand;
  }
}

TEST_F(BankLinkTest, TheBookedDunningFeesRaiseWhatTheCreditsMustReach) {
  const qint64 inv = invoice(10000, "issued", "R2603-91");
  const auto step = [&](int level, qint64 fee, bool deleted) {
    fx.backend().insertRow("invoice_dunning_step", Json{{"office_id", fx.officeId()},
                                                        {"invoice_id", inv},
                                                        {"level", level},
                                                        {"fee_cents", fee},
                                                        {"deleted", deleted}});
  };
  step(1, 0, false);
  step(2, 500, false);
  step(3, 900, true);  // a withdrawn stage asks nothing
  // The total alone leaves the fee open.
  EXPECT_EQ(patchBooking(booking(100.0, "fee-1"), assignTo(inv), token)["matching_status"], Json("amount_mismatch"));
  EXPECT_EQ(invoiceStatus(inv), "issued");
  // Total and fee: paid, and the credits match what the invoice asks.
  const qint64 fee = booking(5.0, "fee-2");
  EXPECT_EQ(patchBooking(fee, assignTo(inv), token)["matching_status"], Json("matched"));
  EXPECT_EQ(invoiceStatus(inv), "paid");
  // Taking the fee's credit back opens the invoice again.
  patchBooking(fee, unassigned(), token);
  EXPECT_EQ(invoiceStatus(inv), "issued");

  // Without stages the total is what a credit must reach.
  const qint64 plain = invoice(10000, "issued", "R2603-92");
  EXPECT_EQ(patchBooking(booking(100.0, "fee-3"), assignTo(plain), token)["matching_status"], Json("matched"));
  EXPECT_EQ(invoiceStatus(plain), "paid");
}

TEST_F(BankLinkTest, BookingsWrittenInOneRequestAreMatchedAsWhenWrittenOneByOne) {
  // Each booking: its amount, which of the two invoices it names and by
  // which link, whether it counts ("other_output", deleted). A booking
  // naming an invoice only through `invoice_id` pays nothing towards it.
  const struct {
    double euros;
    int invoice;  // 0: the first, 1: the second, -1: none
    const char* link;
    const char* status;  // written matching_status, null: none
    bool deleted;
  } rows[] = {
      {10.0, 0, "matched_invoice_id", nullptr, false},  {10.0, 0, "matched_invoice_id", nullptr, false},
      {10.0, 1, "matched_invoice_id", nullptr, false},  {7.0, -1, "matched_invoice_id", "other_output", false},
      {9.0, 0, "matched_invoice_id", nullptr, true},    {10.0, 0, "invoice_id", nullptr, false},
      {4.0, 1, "matched_invoice_id", nullptr, false},   {3.0, -1, "invoice_id", nullptr, false},
      {-5.0, 0, "matched_invoice_id", nullptr, false},  {15.0, 0, "matched_invoice_id", nullptr, false},
  };
  const auto bookings = [&](const std::array<qint64, 2>& invoices, const char* prefix) {
    Json all = Json::array();
    int n = 0;
    for (const auto& r : rows) {
      Json b{{"office_id", fx.officeId()}, {"hash", std::string(prefix) + std::to_string(++n)}, {"amount", r.euros},
             {"deleted", r.deleted}};
      b[r.link] = r.invoice < 0 ? Json(nullptr) : Json(invoices[size_t(r.invoice)]);
      if (r.status) b["matching_status"] = r.status;
      all.push_back(b);
    }
    return all;
  };
  const auto outcome = [&](const std::array<qint64, 2>& invoices, const Json& stored) {
    Json statuses = Json::array();
    for (const Json& b : stored) statuses.push_back(b["matching_status"]);
    return Json{{"bookings", statuses}, {"invoices", {invoiceStatus(invoices[0]), invoiceStatus(invoices[1])}}};
  };

  const std::array<qint64, 2> single{invoice(3000, "issued", "R2603-51"), invoice(1400, "issued", "R2603-52")};
  const std::array<qint64, 2> batch{invoice(3000, "issued", "R2603-53"), invoice(1400, "issued", "R2603-54")};
  // Links of another kind name no invoice, and stop nothing.
  for (const qint64 inv : {single[0], batch[0]})
    for (const Json& link : {Json(true), Json(std::to_string(inv))})
      fx.backend().insertRow("bank_transaction",
                             Json{{"office_id", fx.officeId()}, {"amount", 50.0}, {"matched_invoice_id", link}});
  Json oneByOne = Json::array();
  for (const Json& b : bookings(single, "single-")) oneByOne.push_back(add("bank_transaction", b, token));
  const HttpResult together = send("POST", "/rest/v1/bank_transaction?select=*", bookings(batch, "batch-"), token);
  ASSERT_EQ(together.status, 201) << together.body.toStdString();

  const Json expected{{"bookings",
                       {"amount_mismatch", "amount_mismatch", "amount_mismatch", "other_output", "amount_mismatch",
                        "unmatched", "matched", "unmatched", "amount_mismatch", "matched"}},
                      {"invoices", {"paid", "paid"}}};
  EXPECT_EQ(outcome(single, oneByOne), expected);
  EXPECT_EQ(outcome(batch, together.json()), expected);

  // A later request counts what the earlier ones stored: unlinking the
  // last credit of the first invoice opens it again.
  const qint64 last = together.json()[9]["id"].get<qint64>();
  EXPECT_EQ(patchBooking(last, unassigned(), token)["matching_status"], Json("unmatched"));
  EXPECT_EQ(invoiceStatus(batch[0]), "issued");
}

// The net an invoice's bookings bring is kept beside them and moved by
// every write of one: a deleted booking no longer counts, a refused request
// moves nothing, and a net not kept yet (bookings stored before it was) is
// summed from the bookings.
TEST_F(BankLinkTest, EachBookingIsMatchedByTheNetOfTheStoredBookingsWhateverWroteThem) {
  const qint64 inv = invoice(10000, "issued", "R2603-40");
  const auto linked = [&](Json amount, const char* hash) {
    return Json{{"office_id", fx.officeId()}, {"hash", hash}, {"amount", std::move(amount)}, {"matched_invoice_id", inv}};
  };
  const auto status = [](const Json& row) { return row.value("matching_status", Json()); };

  const Json first = add("bank_transaction", linked(60.0, "net-1"), token);
  const Json second = add("bank_transaction", linked(60.0, "net-2"), receptionToken);
  EXPECT_EQ(status(second), Json("amount_mismatch"));  // 120 of 100
  EXPECT_EQ(invoiceStatus(inv), "paid");
  // The second credit deleted: 60 are left, and 40 more reach the total.
  ASSERT_EQ(fx.request("DELETE", QStringLiteral("/rest/v1/bank_transaction?id=eq.%1").arg(second["id"].get<qint64>()),
                       {}, token)
                .status,
            204);
  EXPECT_EQ(status(add("bank_transaction", linked(40.0, "net-3"), token)), Json("matched"));

  // A request refused at its last booking stores none of them.
  const HttpResult refused =
      send("POST", "/rest/v1/bank_transaction", Json::array({linked(25.0, "net-4"), linked("zehn", "net-5")}), token);
  EXPECT_EQ(refused.status, 400) << refused.body.toStdString();
  // A credit taken back and another changed: 60 - 10 + 40 + 10 = 100.
  EXPECT_EQ(status(patchBooking(first["id"].get<qint64>(), Json{{"amount", 50.0}, {"matched_invoice_id", inv}}, token)),
            Json("amount_mismatch"));
  EXPECT_EQ(status(add("bank_transaction", linked("10,00", "net-6"), token)), Json("matched"));

  // Without a kept net (a database from before it) the bookings are summed.
  {
    SqlDb outside;
    fx.openDatabase(outside);
    outside.exec("DELETE FROM invoice_booked_net");
  }
  EXPECT_EQ(status(add("bank_transaction", linked(0.0, "net-7"), token)), Json("matched"));
  EXPECT_EQ(status(add("bank_transaction", linked(-0.01, "net-8"), token)), Json("amount_mismatch"));
  EXPECT_EQ(status(add("bank_transaction", linked(0.01, "net-9"), token)), Json("matched"));
}

// How long the bookings take is the benchmark's figure (bench/backend_bench);
// here: another practice is served while they are written, and all match.
TEST_F(BankLinkTest, ManyBookingsOfOneInvoiceInOneRequestAreAllMatchedWhileAnotherPracticeIsServed) {
  const PracticeAccount other = fx.createPractice(QStringLiteral("admin@praxis-b.test"), QStringLiteral("passwort-b-123"));
  const QString otherToken = fx.signIn(other);
  const qint64 inv = invoice(2000, "issued", "R2603-60");
  Json rows = Json::array();
  for (int i = 0; i < 2000; ++i)
    rows.push_back(Json{{"office_id", fx.officeId()}, {"hash", "cent-" + std::to_string(i)}, {"amount", 0.01},
                        {"matched_invoice_id", inv}});

  const auto big = sendApart(fx, "POST", QStringLiteral("/rest/v1/bank_transaction"), jsonText(rows).toUtf8(), token);
  // The other practice is served meanwhile: a read and a write.
  const HttpResult read = get(QStringLiteral("/rest/v1/room?select=name"), otherToken);
  EXPECT_EQ(read.status, 200) << read.body.toStdString();
  const HttpResult written =
      fx.request("POST", QStringLiteral("/rest/v1/room"), jsonText(Json{{"name", "Raum B"}}).toUtf8(), otherToken);
  EXPECT_EQ(written.status, 201) << written.body.toStdString();

  const QByteArray answer = answerHead(*big, 280000);  // the test's own time-out comes first
  EXPECT_TRUE(answer.startsWith("HTTP/1.1 201")) << answer.toStdString();
  // The two thousandth cent pays the invoice, and only it matches.
  EXPECT_EQ(invoiceStatus(inv), "paid");
  const Json stored = fx.backend().rows("bank_transaction");
  ASSERT_EQ(stored.size(), 2000u);
  EXPECT_EQ(stored[1998]["matching_status"], Json("amount_mismatch"));
  EXPECT_EQ(stored[1999]["matching_status"], Json("matched"));
}

TEST_F(BankLinkTest, ABookingsAmountIsAFiniteAmountOfMoneyOrIsRefused) {
  const qint64 inv = invoice(10000, "issued", "R2603-70");
  const struct {
    Json amount;
    int status;
  } cases[] = {
      {"NaN", 400},           {Json(1e308), 400}, {"1e308", 400},       {"-inf", 400},          {"zehn", 400},
      {Json(1e12), 400},      {Json::array(), 400}, {Json(999999999.99), 201}, {Json(-20.5), 201}, {"12,50", 201},
      {nullptr, 201},
  };
  int n = 0;
  for (const auto& c : cases) {
    const Json row{{"office_id", fx.officeId()}, {"hash", "amount-" + std::to_string(++n)}, {"amount", c.amount},
                   {"matched_invoice_id", inv}};
    const HttpResult r = send("POST", "/rest/v1/bank_transaction", row, token);
    EXPECT_EQ(r.status, c.status) << c.amount.dump() << ": " << r.body.toStdString();
    if (c.status == 400) EXPECT_EQ(invoiceStatus(inv), "issued") << c.amount.dump();
  }
  // Changing a stored booking's amount is held to the same.
  const qint64 b = booking(10.0, "amount-change");
  EXPECT_EQ(send("PATCH", QStringLiteral("/rest/v1/bank_transaction?id=eq.%1").arg(b), Json{{"amount", 1e308}}, token).status,
            400);
  EXPECT_EQ(fx.backend().row("bank_transaction", b)["amount"], Json(10.0));
}

TEST_F(BankLinkTest, AnImportedStatementStoresNewBookingsOnceLinksNamedInvoicesAndCountsTheRest) {
  const qint64 inv = invoice(5000, "issued", "R2603-7");
  const auto record = [](const char* hash, Json amount, const char* date, const char* purpose) {
    return Json{{"hash", hash},
                {"booking_date", date},
                {"value_date", ""},
                {"amount", amount},
                {"currency", ""},
                {"purpose", purpose},
                {"counterparty_name", "Erika Muster"},
                {"counterparty_iban", "DE02120300000000202051"},
                {"booking_text", "Gutschrift"}};
  };
  const Json rows = Json::array({
      record("import-a", 50.0, "2026-03-11", "Rechnung R2603-7 vielen Dank"),
      record("import-b", -12.5, "2026-03-12", "Lastschrift Strom"),
      record("import-c", 10.0, "11.03.2026", "kein Datum dieser Form"),
      record("import-d", "12,00", "2026-03-12", "Betrag als Text"),
      record("import-a", 50.0, "2026-03-11", "dieselbe Buchung noch einmal"),
  });
  const auto importing = [&](const QString& tok) {
    return call("import_bank_transactions", Json{{"rows", rows}}, tok);
  };
  // The last fetch had failed; the statement brings the account's data up
  // to date, so the state every screen reads says so afterwards.
  fx.backend().insertRow("bank_sync_state", Json{{"office_id", fx.officeId()}, {"last_error", "Bank nicht erreichbar"}});
  const HttpResult first = importing(receptionToken);
  ASSERT_EQ(first.status, 200) << first.body.toStdString();
  EXPECT_EQ(first.json(), (Json{{"ok", true}, {"inserted", 2}, {"duplicates", 1}, {"invalid", 2}}));
  const Json sync = fx.backend().rows("bank_sync_state");
  ASSERT_EQ(sync.size(), 1u);
  EXPECT_EQ(sync[0]["last_error"], Json(""));
  EXPECT_TRUE(sync[0]["last_fetched_at"].is_string()) << sync[0].dump();
  EXPECT_TRUE(sync[0]["last_attempt_at"].is_string()) << sync[0].dump();
  // The same file again: every valid booking is known.
  EXPECT_EQ(importing(token).json(), (Json{{"ok", true}, {"inserted", 0}, {"duplicates", 3}, {"invalid", 2}}));

  const Json stored = fx.backend().rows("bank_transaction");
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0]["invoice_id"], Json(inv));
  EXPECT_EQ(stored[0]["matched_invoice_id"], Json(inv));
  EXPECT_EQ(stored[0]["matching_status"], Json("matched"));
  EXPECT_EQ(stored[0]["value_date"], Json("2026-03-11"));
  EXPECT_EQ(stored[0]["currency"], Json("EUR"));
  EXPECT_EQ(stored[0]["external_id"], Json("import-a"));
  EXPECT_EQ(stored[1]["matching_status"], Json("unmatched"));
  EXPECT_TRUE(stored[1].value("invoice_id", Json()).is_null());
  EXPECT_EQ(invoiceStatus(inv), "paid");

  // Who may import, and how much at once.
  EXPECT_EQ(importing(therapistToken).status, 403);
  Json many = Json::array();
  for (int i = 0; i < 501; ++i) many.push_back(record("import-x", 1.0, "2026-03-01", ""));
  EXPECT_EQ(call("import_bank_transactions", Json{{"rows", many}}, token).status, 413);
  EXPECT_EQ(fx.backend().rows("bank_transaction").size(), 2u);
  // Proposing columns needs an AI model, which is not here.
  const HttpResult mapping = call("map_bank_import_columns", Json{{"headers", Json::array({"Datum", "Betrag"})}}, token);
  EXPECT_EQ(mapping.status, 503);
  EXPECT_EQ(mapping.json()["error"], Json("not_available"));
}

TEST(BankTestResponses, AStoredAnswerIsImportedOnceAndMatchedWhenTheBackendWasStartedForIt) {
  LocalBackendFixture fx([](LocalBackendOptions& options) { options.bankTestResponses = true; });
  const QString token = fx.signIn(fx.admin());
  const qint64 patient =
      fx.backend().insertRow("patient", Json{{"office_id", fx.officeId()}, {"last_name", "Muster"}})["id"].get<qint64>();
  const qint64 inv = fx.backend()
                         .insertRow("invoice", Json{{"office_id", fx.officeId()},
                                                    {"patient_id", patient},
                                                    {"total_cents", 5000},
                                                    {"status", "issued"},
                                                    {"public_invoice_number", "RG-0001"}})["id"]
                         .get<qint64>();
  const auto fetch = [&] {
    const HttpResult r = fx.request("POST", "/functions/v1/fetch_bank_transactions",
                                    jsonText(Json{{"office_id", fx.officeId()}}).toUtf8(), token);
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    return r.json()["results"][0];
  };
  // Nothing stored yet: nothing to import.
  EXPECT_EQ(fetch(), (Json{{"inserted", 0}, {"skipped", 0}, {"total", 0}}));

  const Json payload = Json::array({Json{{"id", "00000000-0000-0000-0000-000000000001"},
                                         {"betrag", 50.0},
                                         {"waehrung", "EUR"},
                                         {"verwendungszweck", "Rechnung RG-0001"},
                                         {"buchungstext", "Gutschrift"},
                                         {"buchungsdatum", "2026-03-11 00:00:00"},
                                         {"wertstellungsdatum", "2026-03-12 00:00:00"},
                                         {"hash", "00000000-0000-0000-0000-0000000000aa"}}});
  const HttpResult stored = fx.request(
      "POST", "/rest/v1/bank_api_dummy_response",
      jsonText(Json{{"office_id", fx.officeId()}, {"payload", payload}}).toUtf8(), token);
  ASSERT_EQ(stored.status, 201) << stored.body.toStdString();

  EXPECT_EQ(fetch(), (Json{{"inserted", 1}, {"skipped", 0}, {"total", 1}}));
  EXPECT_EQ(fetch(), (Json{{"inserted", 0}, {"skipped", 1}, {"total", 1}}));

  const Json bookings = fx.backend().rows("bank_transaction");
  ASSERT_EQ(bookings.size(), 1u);
  const Json& b = bookings[0];
  EXPECT_EQ(b["amount"], Json(50.0));
  EXPECT_EQ(b["invoice_id"], Json(inv));
  EXPECT_EQ(b["matched_invoice_id"], Json(inv));
  EXPECT_EQ(b["matching_status"], Json("matched"));
  EXPECT_EQ(b["booking_date"], Json("2026-03-11T00:00:00"));
  EXPECT_EQ(fx.backend().row("invoice", inv)["status"], Json("paid"));

  const Json sync = fx.backend().rows("bank_sync_state");
  ASSERT_EQ(sync.size(), 1u);
  EXPECT_EQ(sync[0]["last_error"], Json(""));
  EXPECT_TRUE(sync[0]["last_fetched_at"].is_string());
  EXPECT_EQ(fx.backend().rows("bank_api_log").size(), 3u);
}

}  // namespace
