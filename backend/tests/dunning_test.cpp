// The reminder and dunning run: each stage once per invoice with its fee in
// its own row, nothing for invoices that are paid, cancelled or whose
// collection waits, nothing without the practice's switches, the issued
// invoice untouched, and the stage columns and rows the server's alone.
#include "backend_fixture.h"

#include "engines/Sql.h"
#include "mail/Dunning.h"
#include "model/DefaultTemplateBodies.h"
#include "model/FieldCipher.h"
#include "rest/Engine.h"

#include <QTimeZone>

#include <barrier>
#include <thread>

namespace tolvane::backend::testing {
namespace {

// A shipped template text as the practice finds it stored at the start.
const char* defaultTemplateBody(std::string_view identifier, bool formal) {
  // Gives null for an identifier that kDefaultBodies doesn't hold. In the template test a null
  // stored text means that no template row is written for that case, so the identifier passed in
  // has to match an entry.
  for (const DefaultBodies& d : kDefaultBodies)
    if (identifier == d.identifier) return formal ? d.formal : d.informal;
  return nullptr;
}

// A missing key, a null and a non-integer all come back as 0, so an expected 0, such as the
// reminder's fee_cents, also passes on an absent field.
qint64 intIn(const Json& row, const char* key) {
  return row.is_object() && row.contains(key) && row[key].is_number_integer() ? row[key].get<qint64>() : 0;
}

// The key must hold a string: get throws on a null. Milliseconds are parsed too, so a created_at
// read here can be shifted by whole days without losing its fraction.
QDateTime isoTime(const Json& row, const char* key) {
  return QDateTime::fromString(QString::fromStdString(row[key].get<std::string>()), Qt::ISODateWithMs);
}

// Starts each test from a practice where reminder and dunning are both switched on, 14 days apart,
// with a fee of 500 cents and one patient with a mail address. Tests pass their own "now" to
// run(), counted from the invoice's created_at, so days go by without waiting.
class DunningTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    fx.backend().updateRow("office", fx.officeId(),
                           Json{{"bank_connection_status", "connected"},
                                {"auto_send_payment_reminders", true},
                                {"auto_send_dunning", true},
                                {"payment_reminder_after_days", 14},
                                {"dunning_after_reminder_days", 14},
                                {"dunning_fee_cents", 500}});
    // The address goes in as plain text here. The test on practice keys replaces this patient with
    // encrypted ones, and invoice() uses whichever id the member holds at that moment.
    patient = fx.backend()
                  .insertRow("patient", Json{{"office_id", fx.officeId()}, {"first_name", "Eva"},
                                             {"email", "eva@example.test"}})["id"]
                  .get<qint64>();
  }

  // Inserts an open invoice over 120,00 € with one matching item and returns its id. Fields passed
  // in replace the defaults or add to them, so a case names just what differs, such as a status of
  // "paid".
  qint64 invoice(const Json& fields = Json::object()) {
    // The counter moves on with each call: the first invoice of a test is R2606-7, the second
    // R2606-8. Tests with several invoices therefore compare the number just up to "R2606-".
    Json row{{"office_id", fx.officeId()}, {"patient_id", patient},  {"status", "issued"},
             {"type", "prescription"},     {"total_cents", 12000},
             {"public_invoice_number", toStd(QStringLiteral("R2606-%1").arg(7 + numbers++))}, {"deleted", false}};
    for (auto it = fields.begin(); it != fields.end(); ++it) row[it.key()] = it.value();
    const qint64 id = fx.backend().insertRow("invoice", row)["id"].get<qint64>();
    // The item's total equals the invoice's, 1 x 12000 cents, so a fee written into either of them
    // would show up in the amounts.
    fx.backend().insertRow("invoice_item", Json{{"invoice_id", id}, {"description", "Krankengymnastik"},
                                                {"quantity", 1}, {"unit_price_cents", 12000},
                                                {"total_cents", 12000}, {"deleted", false}});
    return id;
  }
  // invoice() sets no created_at, so the stored value is read back and used as day 0.
  QDateTime createdOf(qint64 id) { return isoTime(fx.backend().row("invoice", id), "created_at"); }
  static std::string isoText(const QDateTime& at) { return at.toUTC().toString(Qt::ISODateWithMs).toStdString(); }
  // The practice's one bank state row.
  void setBankState(std::optional<QDateTime> fetchedAt, const QString& error = {}) {
    // Both fields are written on each call: a missing time becomes null, and an empty error clears
    // one that an earlier call left behind.
    Json fields{{"last_fetched_at", fetchedAt ? Json(isoText(*fetchedAt)) : Json(nullptr)},
                {"last_error", error.isEmpty() ? Json(nullptr) : Json(error.toStdString())}};
    // Updates the practice's row if there is one and inserts it otherwise, so repeated calls
    // within a test don't pile up rows.
    for (const Json& s : fx.backend().rows("bank_sync_state"))
      if (intIn(s, "office_id") == fx.officeId()) {
        fx.backend().updateRow("bank_sync_state", s["id"].get<qint64>(), fields);
        return;
      }
    fields["office_id"] = fx.officeId();
    fx.backend().insertRow("bank_sync_state", fields);
  }
  void bankFetched(const QDateTime& at) { setBankState(at); }

  // One run of a server on the same database as the fixture's.
  DunningRunSummary run(const QDateTime& now) {
    // Database connection and engine are new for each run and gone after it. What a later run
    // knows of an earlier one must come from what was stored, which is what the reruns in the
    // tests rely on.
    SqlDb db;
    fx.openDatabase(db);
    Engine engine(db);
    return runDunning(engine, fx.dataDir() + "/outbox", "praxis@example.test", now);
  }
  // Keeps the order in which rows() delivers them; the first test reads the reminder at index 0
  // and the dunning at index 1.
  Json steps(qint64 invoiceId) {
    Json out = Json::array();
    for (const Json& s : fx.backend().rows("invoice_dunning_step"))
      if (intIn(s, "invoice_id") == invoiceId) out.push_back(s);
    return out;
  }
  // Reads through openedRows because the tests compare readable texts, while a plain row() shows
  // the recipient's address sealed with the enc1: prefix. A mail without a template_identifier is
  // left out.
  QList<Json> mails(const char* kind) {
    QList<Json> out;
    for (const Json& m : fx.backend().openedRows("sent_email"))
      if (m.value("template_identifier", std::string()) == kind) out << m;
    return out;
  }

  qint64 patient = 0;
  int numbers = 0;  // distinct public numbers
};

// Walks one invoice along its timeline: nothing on day 13, the reminder on day 15, nothing on day
// 28, the dunning on day 30, nothing more on day 31.
TEST_F(DunningTest, AReminderThenADunningWithItsFeeEachOnce) {
  const qint64 id = invoice();
  const QDateTime created = createdOf(id);
  // The dunning needs recent bank data, so the fetch is dated to day 30, the day on which the
  // dunning is due to go out.
  bankFetched(created.addDays(30));

  // A default summary is all zeros: 13 days are short of the 14 in payment_reminder_after_days. In
  // the filled summaries below the first number counts reminders, the second dunnings and the
  // third the mails held back.
  EXPECT_EQ(run(created.addDays(13)), DunningRunSummary{});
  EXPECT_EQ(run(created.addDays(15)), (DunningRunSummary{1, 0, 0}));
  EXPECT_EQ(run(created.addDays(15)), DunningRunSummary{});  // a rerun sends nothing
  Json stored = fx.backend().row("invoice", id);
  EXPECT_EQ(intIn(stored, "dunning_level"), 1);
  ASSERT_EQ(steps(id).size(), 1u);
  // Level 1 is the reminder, which costs nothing; level 2 further down is the dunning with the
  // practice's 500 cents.
  EXPECT_EQ(intIn(steps(id)[0], "level"), 1);
  EXPECT_EQ(intIn(steps(id)[0], "fee_cents"), 0);
  ASSERT_EQ(mails("invoice_reminder").size(), 1);
  const Json reminder = mails("invoice_reminder").first();
  EXPECT_EQ(reminder["status"], "sent");
  EXPECT_EQ(intIn(reminder["metadata"], "invoice_id"), id);
  // The step row points at the mail that was sent for it, so the two can be matched without
  // comparing times.
  EXPECT_EQ(intIn(steps(id)[0], "sent_email_id"), intIn(reminder, "id"));
  const std::string text = reminder["body"].get<std::string>();
  EXPECT_NE(text.find("R2606-7"), std::string::npos);
  EXPECT_NE(text.find("120,00 €"), std::string::npos);

  // The dunning waits for its days after the reminder, and then goes once with the fee.
  bankFetched(created.addDays(30));
  // Day 28 is 13 days after the reminder of day 15, one short of the 14 in
  // dunning_after_reminder_days; day 30 is 15 days after it. The wait counts from the "now" of the
  // reminder's run, not from the real clock.
  EXPECT_EQ(run(created.addDays(15 + 13)).dunnings, 0);
  EXPECT_EQ(run(created.addDays(15 + 15)), (DunningRunSummary{0, 1, 0}));
  EXPECT_EQ(run(created.addDays(15 + 16)), DunningRunSummary{});
  ASSERT_EQ(steps(id).size(), 2u);
  EXPECT_EQ(intIn(steps(id)[1], "level"), 2);
  EXPECT_EQ(intIn(steps(id)[1], "fee_cents"), 500);
  ASSERT_EQ(mails("invoice_dunning").size(), 1);
  // The mail asks for invoice and fee together: 12000 + 500 = 12500 cents, written as 125,00 €.
  EXPECT_NE(mails("invoice_dunning").first()["body"].get<std::string>().find("125,00 €"), std::string::npos);

  // The issued invoice keeps its amounts and items.
  stored = fx.backend().row("invoice", id);
  // The fee lives in the step row alone; the total stays at 12000 although the mail named 12500.
  EXPECT_EQ(intIn(stored, "total_cents"), 12000);
  EXPECT_EQ(intIn(stored, "dunning_level"), 2);
  int items = 0;
  // The fee must not turn up as an extra item either, so the items are counted as well as their
  // amounts compared.
  for (const Json& item : fx.backend().rows("invoice_item"))
    if (intIn(item, "invoice_id") == id) {
      ++items;
      EXPECT_EQ(intIn(item, "total_cents"), 12000);
    }
  EXPECT_EQ(items, 1);
  int outboxed = 0;
  // Six runs have gone by, yet just two mails left for the patient: one reminder and one dunning.
  for (const OutboxMail& m : fx.outbox())
    if (m.to == "eva@example.test") ++outboxed;
  EXPECT_EQ(outboxed, 2);
}

// Each case but the last changes one thing about an invoice that would otherwise be due. The last
// is the plain one that does get its reminder, which shows that the set-up itself doesn't hold the
// others back.
TEST_F(DunningTest, NothingForInvoicesThatArePaidCancelledOrWaiting) {
  struct Case {
    const char* name;
    Json invoiceFields;
    Json officeFields;
    // Cents booked against the invoice, or nothing for no payment. 5000 of 12000 is enough to stop
    // the reminder, so a part payment counts and not just a full one.
    std::optional<qint64> paidCents;
    bool reminder;
  };
  const std::vector<Case> cases = {
      {"paid", Json{{"status", "paid"}}, Json::object(), std::nullopt, false},
      {"cancelled", Json{{"status", "cancelled"}}, Json::object(), std::nullopt, false},
      {"cancellation invoice", Json{{"type", "storno"}}, Json::object(), std::nullopt, false},
      {"draft", Json{{"status", "draft"}}, Json::object(), std::nullopt, false},
      {"deleted", Json{{"deleted", true}}, Json::object(), std::nullopt, false},
      {"paid in part", Json::object(), Json::object(), 5000, false},
      {"reminders off", Json::object(), Json{{"auto_send_payment_reminders", false}}, std::nullopt, false},
      {"no bank link", Json::object(), Json{{"bank_connection_status", "error"}}, std::nullopt, false},
      {"a plain open invoice", Json::object(), Json::object(), std::nullopt, true},
  };
  for (const Case& c : cases) {
    // Office fields outlast a case, so both are set back first. Without this, the switch turned
    // off in "reminders off" would also silence the plain invoice at the end.
    fx.backend().updateRow("office", fx.officeId(),
                           Json{{"auto_send_payment_reminders", true}, {"bank_connection_status", "connected"}});
    if (!c.officeFields.empty()) fx.backend().updateRow("office", fx.officeId(), c.officeFields);
    const qint64 id = invoice(c.invoiceFields);
    // The bank row holds euros while the case holds cents: 5000 becomes 50.0. matched_invoice_id
    // ties the payment to this invoice.
    if (c.paidCents)
      fx.backend().insertRow("bank_transaction",
                             Json{{"office_id", fx.officeId()}, {"amount", double(*c.paidCents) / 100},
                                  {"matched_invoice_id", id}, {"purpose", "R2606-7"}, {"deleted", false}});
    // Day 20 is well past the 14 days, so the age of the invoice can't be why a case stays without
    // a reminder.
    const DunningRunSummary done = run(createdOf(id).addDays(20));
    EXPECT_EQ(done.reminders, c.reminder ? 1 : 0) << c.name;
    EXPECT_EQ(steps(id).size(), c.reminder ? 1u : 0u) << c.name;
    // Leave nothing for the next case.
    fx.backend().updateRow("invoice", id, Json{{"deleted", true}});
  }
}

// A dunning goes out just when the last bank fetch succeeded recently, since an unseen payment
// might otherwise be dunned. The first two cases bracket the limit: 23 hours old still passes, 25
// hours old doesn't.
TEST_F(DunningTest, TheDunningWaitsWhileTheBankDataCannotBeTrusted) {
  struct Case {
    const char* name;
    std::optional<qint64> fetchedHoursAgo;
    QString error;
    bool dunningOn;
    bool dunning;
  };
  const std::vector<Case> cases = {
      {"fetched 23 hours ago", 23, {}, true, true},
      {"fetched 25 hours ago", 25, {}, true, false},
      {"never fetched", std::nullopt, {}, true, false},
      {"last fetch failed", 1, QStringLiteral("timeout"), true, false},
      {"dunning switched off", 1, {}, false, false},
  };
  for (const Case& c : cases) {
    // Written in both directions for each case, so no separate reset is needed.
    fx.backend().updateRow("office", fx.officeId(), Json{{"auto_send_dunning", c.dunningOn}});
    const qint64 id = invoice();
    const QDateTime now = createdOf(id).addDays(40);
    // Puts the invoice straight into the state after its reminder, without a run for it. The
    // reminder lies 15 days back, one more than the 14 needed, so the dunning is due and the bank
    // state or the switch decides.
    fx.backend().updateRow("invoice", id,
                           Json{{"dunning_level", 1}, {"last_reminder_at", isoText(now.addDays(-15))}});
    // The minus applies to the hours: 23 becomes -82800 seconds, a fetch time that long before
    // "now". A case without hours stores null, as for a bank that was never fetched.
    setBankState(c.fetchedHoursAgo ? std::optional<QDateTime>(now.addSecs(-*c.fetchedHoursAgo * 3600)) : std::nullopt,
                 c.error);
    EXPECT_EQ(run(now).dunnings, c.dunning ? 1 : 0) << c.name;
    // An invoice whose dunning was withheld is still due, and a later case with good bank data
    // would count it too. Marking it deleted takes it out of the following runs.
    fx.backend().updateRow("invoice", id, Json{{"deleted", true}});
  }
}

// With messaging off the reminder is written as pending instead of sent. It still counts as a
// reminder, and the third number shows it as held, hence {1, 0, 1}. The stage is booked at that
// moment; otherwise the run on day 16 would put a second reminder beside the waiting one.
TEST_F(DunningTest, APracticeThatHoldsItsMailsGetsThemHeldAndBookedOnce) {
  fx.backend().updateRow("office", fx.officeId(), Json{{"messaging_enabled", false}});
  const qint64 id = invoice();
  EXPECT_EQ(run(createdOf(id).addDays(15)), (DunningRunSummary{1, 0, 1}));
  EXPECT_EQ(run(createdOf(id).addDays(16)), DunningRunSummary{});
  ASSERT_EQ(mails("invoice_reminder").size(), 1);
  EXPECT_EQ(mails("invoice_reminder").first()["status"], "pending");
  // Held as the release list knows a reminder.
  EXPECT_EQ(mails("invoice_reminder").first()["metadata"]["hold_kind"], "payment_reminder");
  EXPECT_EQ(steps(id).size(), 1u);
}

// The patient as the application stores her: encrypted under the
// practice's key, which the server holds and opens her address with; an
// address under another key waits for a person to release the reminder.
TEST_F(DunningTest, AReminderToAnAddressUnderThePracticeKeyGoesOutAndUnderAnotherKeyWaits) {
  // These two must outlive the loop, because the cases keep references to them and not copies.
  const FieldCipher cipher(fx.practiceKey(fx.officeId()));
  const FieldCipher foreign(QStringLiteral("ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100"));
  struct Case {
    const char* what;
    const FieldCipher& key;
    const char* address;
    bool sent;
  };
  for (const Case& c : {Case{"the practice's key", cipher, "eva.roth@example.test", true},
                        Case{"another key", foreign, "jonas.berg@example.test", false}}) {
    // Replaces the fixture's patient, so the invoice made next belongs to the one encrypted with
    // this case's key.
    patient = fx.backend()
                  .insertRow("patient", c.key.encryptRow(QStringLiteral("patient"),
                                                         Json{{"office_id", fx.officeId()}, {"first_name", "Eva"},
                                                              {"last_name", "Roth"}, {"email", c.address}}))["id"]
                  .get<qint64>();
    const qint64 id = invoice();
    // Goes through the fixture's own server and its daily jobs instead of run(), which sets up a
    // separate engine on the same database.
    fx.backend().runDailyJobs(createdOf(id).addDays(15));
    Json mail;
    // The reminder of the first case is still stored during the second, so the mail is picked by
    // its invoice. If none matches, mail stays null and the is_object check below stops the test.
    for (const Json& m : mails("invoice_reminder"))
      if (intIn(m["metadata"], "invoice_id") == id) mail = m;
    ASSERT_TRUE(mail.is_object()) << c.what;
    EXPECT_EQ(mail["status"], c.sent ? "sent" : "pending") << c.what << ": " << mail.dump();
    // The stored row keeps the address sealed: as the patient's row holds
    // it, or under the practice's key.
    const Json stored = fx.backend().row(QStringLiteral("sent_email"), mail["id"].get<qint64>());
    // rfind with position 0 looks at the very start, so this asks whether the stored address
    // begins with enc1:.
    EXPECT_EQ(stored["recipient_email"].get<std::string>().rfind("enc1:", 0), 0u) << c.what;
    // The stage is booked for the held reminder as well as for the sent one.
    EXPECT_EQ(intIn(fx.backend().row("invoice", id), "dunning_level"), 1) << c.what;
    const OutboxMail* out = nullptr;
    // Kept in a variable because out points into it; a pointer into a temporary list would dangle
    // once the loop ends.
    const QList<OutboxMail> outbox = fx.outbox();
    for (const OutboxMail& m : outbox)
      if (m.to == c.address) out = &m;
    ASSERT_EQ(out != nullptr, c.sent) << c.what;
    if (out) {
      // The patient's name has to arrive opened in the mail's text, with no sealed value left in
      // it.
      EXPECT_NE(out->body.indexOf(QLatin1String("Eva")), -1) << out->body.toStdString();
      EXPECT_EQ(out->body.indexOf(QLatin1String("enc1:")), -1) << out->body.toStdString();
    }
  }
}

// A stored text that equals a shipped one doesn't fix the form of address: the practice's
// salutation still picks between "Sie" and "du". A text of the practice's own wins and has its
// placeholders filled in.
TEST_F(DunningTest, TheReminderIsThePracticesTemplateInTheFormOfAddressItUses) {
  struct Case {
    const char* what;
    const char* salutation;  // the practice's
    const char* stored;      // the practice's own reminder template, or none
    const char* expected;    // the mail's text begins so
  };
  // The order matters: the two cases without a stored text come first, because a template row,
  // once written, stays for the rest of the test.
  const Case cases[] = {
      {"Sie, the default", "formal", nullptr, "Guten Tag Eva,\n\nwir möchten Sie freundlich an die offene Rechnung R2606-"},
      {"du, the default", "informal", nullptr, "Hallo Eva,\n\nwir möchten dich freundlich an die offene Rechnung R2606-"},
      // The shipped texts as a practice starts with them stored: not its own wording.
      {"Sie, the shipped du text stored", "formal", defaultTemplateBody("invoice_reminder", false),
       "Guten Tag Eva,\n\nwir möchten Sie freundlich an die offene Rechnung R2606-"},
      {"du, the shipped Sie text stored", "informal", defaultTemplateBody("invoice_reminder", true),
       "Hallo Eva,\n\nwir möchten dich freundlich an die offene Rechnung R2606-"},
      {"the practice's own text", "formal", "{{anrede_formell}},\n\nbitte zahlen Sie {{offener_betrag}} für {{rechnungsnummer}}.",
       "Guten Tag Eva,\n\nbitte zahlen Sie 120,00 € für R2606-"},
  };
  // 0 means that no template row exists yet; the first case with a text inserts it and later ones
  // update it.
  qint64 templateId = 0;
  for (const Case& c : cases) {
    fx.backend().updateRow("office", fx.officeId(), Json{{"patient_salutation", c.salutation}});
    // One row per practice and identifier: the practice edits it.
    if (c.stored && templateId)
      fx.backend().updateRow("email_templates", templateId, Json{{"body", c.stored}});
    else if (c.stored)
      templateId = fx.backend()
                       .insertRow("email_templates", Json{{"office_id", fx.officeId()}, {"identifier", "invoice_reminder"},
                                                          {"title", "Rechnungserinnerung"}, {"body", c.stored},
                                                          {"deleted", false}})["id"]
                       .get<qint64>();
    // Invoices of earlier cases stay, but their reminder is booked already, so the run sends
    // exactly one, for this new invoice.
    const qint64 id = invoice();
    ASSERT_EQ(run(createdOf(id).addDays(15)).reminders, 1) << c.what;
    std::string body;
    for (const Json& m : mails("invoice_reminder"))
      if (intIn(m["metadata"], "invoice_id") == id) body = m["body"].get<std::string>();
    // Compares just the beginning. The expected texts break off after "R2606-", as the rest of the
    // number changes from case to case.
    EXPECT_EQ(body.substr(0, std::strlen(c.expected)), c.expected) << c.what << ": " << body;
    // The mail as it left.
    bool found = false;
    for (const OutboxMail& m : fx.outbox())
      if (m.body.toStdString().find(c.expected) != std::string::npos) found = true;
    EXPECT_TRUE(found) << c.what;
  }
  EXPECT_NE(templateId, 0);
}

// Both servers find the same invoice due at the same moment, each over its own connection. Which
// one sends the reminder is left open; together they must send one.
TEST_F(DunningTest, TwoServersOnOneDatabaseSendEachStageOnce) {
  const qint64 id = invoice();
  const QDateTime now = createdOf(id).addDays(15);
  // Opening the database happens before the barrier, so the two runs start side by side and not
  // one after the other.
  std::barrier start(2);
  std::vector<DunningRunSummary> done(2);
  std::vector<std::string> failures(2);
  auto server = [&](int n) {
    // An exception that leaves a thread's function ends the whole program, so its text is kept and
    // checked after the join.
    try {
      SqlDb db;
      fx.openDatabase(db);
      Engine engine(db);
      start.arrive_and_wait();
      // Each thread writes to its own slot of a vector sized beforehand, so no lock is needed; the
      // slots are read after both joins.
      done[n] = runDunning(engine, fx.dataDir() + "/outbox", "praxis@example.test", now);
    } catch (const std::exception& e) {
      failures[n] = e.what();
    }
  };
  std::thread a(server, 0), b(server, 1);
  a.join();
  b.join();
  EXPECT_EQ(failures[0], "");
  EXPECT_EQ(failures[1], "");
  EXPECT_EQ(done[0].reminders + done[1].reminders, 1);
  EXPECT_EQ(steps(id).size(), 1u);
  EXPECT_EQ(mails("invoice_reminder").size(), 1);
}

// The requests carry a signed-in user's token and are refused with 403, while the same columns can
// be set through fx.backend(), as other tests here do.
TEST_F(DunningTest, AUserWritesNeitherTheStageColumnsNorTheStepRows) {
  // A draft gets no reminder. The invoice is set to issued further down, so that the run then has
  // something to book.
  const qint64 id = invoice({{"status", "draft"}});
  auto r = send("PATCH", QStringLiteral("/rest/v1/invoice?id=eq.%1").arg(id), Json{{"dunning_level", 2}}, token);
  EXPECT_EQ(r.status, 403) << r.body.toStdString();
  r = send("PATCH", QStringLiteral("/rest/v1/invoice?id=eq.%1").arg(id),
           Json{{"last_reminder_at", "2026-01-01T00:00:00Z"}}, token);
  EXPECT_EQ(r.status, 403) << r.body.toStdString();
  r = send("POST", QStringLiteral("/rest/v1/invoice_dunning_step"),
           Json{{"office_id", fx.officeId()}, {"invoice_id", id}, {"level", 2}, {"fee_cents", 0}}, token);
  EXPECT_EQ(r.status, 403) << r.body.toStdString();
  EXPECT_EQ(steps(id).size(), 0u);

  // The run's rows are readable by the practice.
  fx.backend().updateRow("invoice", id, Json{{"status", "issued"}});
  // Only the rows it leaves matter here: the one step is then read through the REST interface with
  // the user's token.
  run(createdOf(id).addDays(15));
  const HttpResult read = get(QStringLiteral("/rest/v1/invoice_dunning_step?select=level,fee_cents"), token);
  EXPECT_EQ(read.status, 200);
  EXPECT_EQ(read.json().size(), 1u);
}

// The hour is fixed in local time, so its UTC value moves with daylight saving. The result lies
// strictly after "now": at exactly 04:00 UTC in summer the next run is a day later.
TEST(DunningSchedule, TheNextRunIsSixInTheMorningInBerlin) {
  struct Case {
    const char* utc;
    const char* expectedUtc;
  };
  const Case cases[] = {
      {"2026-06-15T03:00:00Z", "2026-06-15T04:00:00Z"},  // summer: 06:00 is 04:00 UTC
      {"2026-06-15T04:00:00Z", "2026-06-16T04:00:00Z"},
      {"2026-12-15T04:59:00Z", "2026-12-15T05:00:00Z"},  // winter: 05:00 UTC
      {"2026-12-15T22:30:00Z", "2026-12-16T05:00:00Z"},
  };
  for (const Case& c : cases) {
    const QDateTime now = QDateTime::fromString(QString::fromLatin1(c.utc), Qt::ISODate);
    // Converted to UTC before it is written out, so the comparison doesn't depend on the time zone
    // the result carries.
    EXPECT_EQ(nextDunningRunAt(now).toUTC().toString(Qt::ISODate).toStdString(), c.expectedUtc) << c.utc;
  }
}

}  // namespace
}  // namespace tolvane::backend::testing
