// Cancelling an issued invoice by a cancellation invoice, marking invoices
// paid by hand and preparing the notice of a missing amount, each through
// the real protocol: what is written, what is refused (and then nothing is
// written), who may, and two devices cancelling the same invoice at once.
#include "backend_fixture.h"

#include "rest/InvoiceRules.h"
#include "server/PrivatePostgres.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <barrier>
#include <thread>

namespace tolvane::backend::testing {
namespace {

// Seeds rows straight into the backend, sends the request under test over HTTP with the token of
// one role, then reads the tables back and compares them with what the answer promised. The tests
// built on this class share one practice, its patient and a clock held at 2026-12-14T10:00Z, which
// decides invoice numbers, time stamps and what counts as a future date. Refusals are checked
// twice, by the answer and by rows that must be unchanged. The race at the end does without the
// class: it starts its own server on a thread, because two clients have to reach it at the same
// moment.
class InvoiceMoneyTest : public BackendTest {
 protected:
  PracticeAccount therapist, receptionist;
  QString therapistToken, receptionistToken;
  // The default patient has an e-mail address, which the mail tests need; addPatient({}) gives one
  // without.
  qint64 patient = 0;

  void SetUp() override {
    BackendTest::SetUp();
    therapist = fx.backend().createUser(fx.officeId(), QStringLiteral("therapeut@praxis-a.test"),
                                        QStringLiteral("passwort-t-123"), QStringLiteral("therapist"));
    receptionist = fx.backend().createUser(fx.officeId(), QStringLiteral("empfang@praxis-a.test"),
                                           QStringLiteral("passwort-e-123"), QStringLiteral("receptionist"));
    therapistToken = fx.signIn(therapist);
    receptionistToken = fx.signIn(receptionist);
    patient = addPatient(Json{{"email", "eva@example.org"}});
    // The expected number prefix R2612 and the expected issued_at follow from this moment, so
    // changing it breaks literals throughout the tests.
    setClock("2026-12-14T10:00:00Z");
  }
  // The clock is set through a free function and not held by the fixture, so it would outlast the
  // test; the empty function takes the fixed time away again.
  void TearDown() override { setInvoiceNumberClock({}); }

  void setClock(const char* utc) {
    // The trailing Z makes Qt read the text as UTC, so the result does not depend on the time zone
    // of the machine.
    const qint64 ms = QDateTime::fromString(QString::fromLatin1(utc), Qt::ISODate).toMSecsSinceEpoch();
    // The milliseconds are captured by value because the lambda is called long after this function
    // has returned.
    setInvoiceNumberClock([ms] { return ms; });
  }
  // An office of 0 stands for the fixture's own practice. Passing {} for extra gives a null Json,
  // which update() would reject with an exception, hence the test for an object.
  qint64 addPatient(const Json& extra, qint64 office = 0) {
    Json row{{"office_id", office ? office : fx.officeId()}, {"first_name", "Eva"}, {"last_name", "Roth"}};
    if (extra.is_object()) row.update(extra);
    return fx.backend().insertRow("patient", row)["id"].get<qint64>();
  }
  // An appointment in another practice gets a new patient of that practice, so the row does not
  // mix two practices.
  qint64 appointment(bool nonBillable, qint64 office = 0) {
    const qint64 of = office ? office : fx.officeId();
    return fx.backend()
        .insertRow("appointment", Json{{"office_id", of}, {"patient_id", of == fx.officeId() ? patient : addPatient({}, of)},
                                       {"non_billable", nonBillable}})["id"]
        .get<qint64>();
  }
  // An invoice as the service stores it, with the given items.
  qint64 invoice(const Json& fields, const Json& items = Json::array()) {
    // The counter rises with each call, so the first invoice of a test is R2612-1 and the second
    // R2612-2, even when the fields replace the number. The total is a fixed default and is not
    // computed from the items; a test that compares totals passes its own.
    Json row{{"office_id", fx.officeId()}, {"patient_id", patient}, {"status", "issued"}, {"type", "prescription"},
             {"total_cents", 13500}, {"public_invoice_number", toStd(QStringLiteral("R2612-%1").arg(++numbers))},
             {"deleted", false}};
    // Given fields win over the defaults, and an explicit nullptr is stored as null, which is how
    // drafts lose their invoice number.
    if (fields.is_object()) row.update(fields);
    const qint64 id = fx.backend().insertRow("invoice", row)["id"].get<qint64>();
    // The item is copied because the links are written into it. Its office comes from the merged
    // row, so the items of another practice's invoice belong to that practice too.
    for (Json item : items) {
      item["invoice_id"] = id;
      item["office_id"] = row["office_id"];
      fx.backend().insertRow("invoice_item", item);
    }
    return id;
  }
  // The line total is derived, for example 3 x 4500 = 13500. Without an appointment the key is
  // left out rather than set to null.
  static Json item(const char* description, qint64 quantity, qint64 unit, std::optional<qint64> appointmentId = {},
                   bool deleted = false) {
    Json j{{"description", description}, {"quantity", quantity}, {"unit_price_cents", unit},
           {"total_cents", quantity * unit}, {"deleted", deleted}};
    if (appointmentId) j["appointment_id"] = *appointmentId;
    return j;
  }
  // The descriptions are an object that maps an item's id, written as text, to the description its
  // negated counterpart gets. By default none are sent.
  HttpResult cancel(qint64 id, const QString& tok, const Json& descriptions = Json::object()) {
    return send("POST", "/rest/v1/rpc/cancel_invoice", Json{{"p_invoice_id", id}, {"p_item_descriptions", descriptions}},
                tok, {});
  }
  HttpResult markPaid(const Json& body, const QString& tok) {
    return fx.request("POST", "/functions/v1/mark_invoices_paid", jsonText(body).toUtf8(), tok);
  }
  Json row(const char* table, qint64 id) { return fx.backend().openedRow(QString::fromLatin1(table), id); }
  // The notes column holds JSON as text. Text that does not parse becomes a null Json, so a
  // comparison fails with a message and nothing is thrown.
  Json notesOf(qint64 invoiceId) { return parseJsonText(fromStd(str(row("invoice", invoiceId), "notes"))).value_or(Json()); }
  // Items come back in the order the backend lists them, and the tests index into the result by
  // position.
  QList<Json> itemsOf(qint64 invoiceId) {
    QList<Json> out;
    for (const Json& r : fx.backend().rows(QStringLiteral("invoice_item")))
      if (r.value("invoice_id", Json(nullptr)) == Json(invoiceId)) out << r;
    return out;
  }
  size_t invoiceCount() { return fx.backend().rows(QStringLiteral("invoice")).size(); }

  int numbers = 0;
};

TEST_F(InvoiceMoneyTest, APaidInvoiceIsTakenBackByANumberedCancellationInvoiceInOneStep) {
  // Sets the counter to a known value: the cancellation must take 57 and leave 58.
  ASSERT_EQ(send("POST", "/rest/v1/rpc/set_next_invoice_number", Json{{"p_next", 57}}, token, {}).status, 200);
  // Two items share the blocked appointment, so its id has to be merged into one link, and the
  // free one gives the release a case with nothing to change.
  const qint64 blocked = appointment(true), free = appointment(false);
  const Json items = Json::array({item("KG 45 Min.", 3, 4500, blocked), item("KG Wiederholung", 1, 2000, blocked),
                                  item("Hausbesuch", 1, 1000, free), item("gestrichen", 1, 999, std::nullopt, true),
                                  item("Bericht", 1, 500)});
  // 17000 is the sum of the live items: 13500 + 2000 + 1000 + 500. The deleted item's 999 is not
  // part of it.
  const qint64 source =
      invoice(Json{{"status", "paid"},
                   {"total_cents", 17000},
                   {"notes", "{\"appointment_ids\":[9001],\"manual_payment_reason\":\"Bar bezahlt\","
                             "\"manual_payment_received_on\":\"2026-12-01\"}"}},
              items);
  // Identifies the first item, the one item for which a description is sent; the others show what
  // the server writes by itself.
  const qint64 anItem = itemsOf(source)[0]["id"].get<qint64>();

  const HttpResult r = cancel(source, receptionistToken, Json{{std::to_string(anItem), "enc1:storno-text"}});
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  const Json storno = r.json();
  const qint64 stornoId = storno["id"].get<qint64>();
  EXPECT_EQ(str(storno, "type"), "storno");
  EXPECT_EQ(str(storno, "status"), "issued");
  EXPECT_EQ(str(storno, "public_invoice_number"), "R2612-57");
  EXPECT_EQ(storno["total_cents"], Json(-17000));
  EXPECT_EQ(str(storno, "issued_at"), "2026-12-14T10:00:00.000Z");
  EXPECT_EQ(str(storno, "created_at"), str(storno, "issued_at"));
  // The links are gathered from the live items and not copied from the source's notes, so 9001 is
  // absent. The blocked appointment appears once although two items name it, and the item without
  // an appointment adds nothing.
  EXPECT_EQ(str(storno, "notes"),
            toStd(QStringLiteral("{\"appointment_ids\":[%1,%2],\"cancels_invoice_id\":%3}").arg(blocked).arg(free).arg(source)));
  EXPECT_EQ(fx.backend().row("office", fx.officeId())["invoice_number_next"], Json(58));

  // One negated item per live item, in their order; the text the
  // application sent where it sent one.
  const QList<Json> negated = itemsOf(stornoId);
  // Five items less the deleted one. Positions 0 to 3 are therefore the two of the blocked
  // appointment, the free one's and the one without an appointment.
  ASSERT_EQ(negated.size(), 4);
  EXPECT_EQ(str(negated[0], "description"), "enc1:storno-text");
  // The sign sits in the unit price and the quantity stays positive, so 3 x -4500 gives -13500.
  EXPECT_EQ(negated[0]["quantity"], Json(3));
  EXPECT_EQ(negated[0]["unit_price_cents"], Json(-4500));
  EXPECT_EQ(negated[0]["total_cents"], Json(-13500));
  EXPECT_EQ(negated[0]["appointment_id"], Json(blocked));
  EXPECT_EQ(str(negated[1], "description"), "Storno: KG Wiederholung");
  EXPECT_EQ(str(negated[3], "description"), "Storno: Bericht");
  EXPECT_TRUE(negated[3]["appointment_id"].is_null());

  // The source: cancelled, its own links and the manual payment's keys kept.
  const Json cancelled = row("invoice", source);
  EXPECT_EQ(str(cancelled, "status"), "cancelled");
  // Compared as text and not as parsed JSON, so the order of the keys and the lack of spaces are
  // part of what is checked.
  EXPECT_EQ(str(cancelled, "notes"),
            toStd(QStringLiteral("{\"appointment_ids\":[9001],\"cancelled_by_invoice_id\":%1,"
                                 "\"manual_payment_reason\":\"Bar bezahlt\",\"manual_payment_received_on\":\"2026-12-01\"}")
                      .arg(stornoId)));
  EXPECT_EQ(str(cancelled, "public_invoice_number"), "R2612-1");
  // The blocked appointment is billable again; the free one was not touched.
  EXPECT_EQ(row("appointment", blocked)["non_billable"], Json(false));
  EXPECT_EQ(row("appointment", free)["non_billable"], Json(false));

  // Asked again (a retry after a lost answer): refused, no second storno.
  const HttpResult again = cancel(source, receptionistToken);
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(str(again.json(), "message"), "Die Rechnung wurde bereits storniert.");
}

// The source's notes cannot be parsed as JSON, so its links have to come from elsewhere: the
// appointment from the item, the prescription from the invoice's prescription_id. The result
// replaces the encrypted text with plain JSON.
TEST_F(InvoiceMoneyTest, EncryptedNotesGetTheirLinksFromThePlainColumns) {
  const qint64 a = appointment(true);
  const qint64 prescription =
      fx.backend().insertRow("prescription", Json{{"office_id", fx.officeId()}, {"patient_id", patient}})["id"].get<qint64>();
  const qint64 source = invoice(Json{{"type", "co_payment"}, {"prescription_id", prescription}, {"notes", "enc1:abc.def"}},
                                Json::array({item("enc1:x.y", 1, 1000, a)}));
  const HttpResult r = cancel(source, token);
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_EQ(notesOf(source), (Json{{"appointment_ids", {a}},
                                   {"cancelled_by_invoice_id", r.json()["id"]},
                                   {"co_payment_prescription_id", prescription}}));
  // An encrypted description the application did not send stays unread.
  EXPECT_EQ(str(itemsOf(r.json()["id"].get<qint64>())[0], "description"), "Storno");
}

// The invoice has an item row, but a deleted one. The cancellation must still go through, and its
// notes must carry an empty list rather than lack the key.
TEST_F(InvoiceMoneyTest, AnInvoiceWhoseItemsAreAllDeletedGetsACancellationWithoutItems) {
  const qint64 source = invoice({}, Json::array({item("KG", 1, 5000, std::nullopt, true)}));
  const HttpResult r = cancel(source, token);
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_TRUE(itemsOf(r.json()["id"].get<qint64>()).isEmpty());
  EXPECT_EQ(notesOf(r.json()["id"].get<qint64>())["appointment_ids"], Json::array());
}

// Several cases meet more than one ground for refusal, and the expected hint fixes which one is
// reported.
TEST_F(InvoiceMoneyTest, RefusalsComeInTheirOrderAndWriteNothing) {
  const PracticeAccount other = fx.createPractice("admin@praxis-b.test", "passwort-b-123");
  struct Case {
    const char* what;
    Json fields;
    int status;
    // Empty when the hint and the message are not checked.
    const char* hint;
    const char* message;
  };
  // The deleted draft must be reported as deleted, so deletion is tested before the status. The
  // type " Storno " shows that blanks and capitals do not hide a cancellation invoice. The issued
  // invoice whose notes name a cancellation is refused although its status alone would let it
  // pass.
  const Case cases[] = {
      {"a deleted draft", Json{{"status", "draft"}, {"deleted", true}}, 409, "invoice_deleted", "Die Rechnung wurde gelöscht."},
      {"a cancellation invoice", Json{{"type", " Storno "}}, 409, "invoice_is_storno",
       "Eine Stornorechnung lässt sich nicht noch einmal stornieren."},
      {"a cancelled invoice", Json{{"status", "cancelled"}}, 409, "invoice_already_cancelled",
       "Die Rechnung wurde bereits storniert."},
      {"an issued invoice that names its cancellation", Json{{"notes", "{\"appointment_ids\":[],\"cancelled_by_invoice_id\":5}"}},
       409, "invoice_already_cancelled", "Die Rechnung wurde bereits storniert."},
      {"a draft", Json{{"status", "draft"}, {"public_invoice_number", nullptr}}, 409, "invoice_not_issued",
       "Nur eine gestellte Rechnung wird storniert — ein Entwurf wird einfach weiter bearbeitet."},
      {"an open invoice", Json{{"status", "open"}, {"public_invoice_number", nullptr}}, 409, "invoice_not_issued",
       "Nur eine gestellte Rechnung wird storniert — ein Entwurf wird einfach weiter bearbeitet."},
      {"another practice's invoice", Json{{"office_id", other.officeId}, {"patient_id", addPatient({}, other.officeId)}},
       403, "", ""},
  };
  for (const Case& c : cases) {
    const qint64 id = invoice(c.fields, Json::array({item("KG", 1, 5000)}));
    // The whole row is kept and compared afterwards, so a change to a column nobody thought of is
    // noticed as well.
    const Json before = row("invoice", id);
    const size_t count = invoiceCount();
    const HttpResult r = cancel(id, token);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body.toStdString();
    if (*c.hint) {
      EXPECT_EQ(str(r.json(), "hint"), c.hint) << c.what;
      EXPECT_EQ(str(r.json(), "message"), c.message) << c.what;
    }
    EXPECT_EQ(invoiceCount(), count) << c.what;
    EXPECT_EQ(row("invoice", id), before) << c.what;
  }
}

TEST_F(InvoiceMoneyTest, AFailingStepLeavesNothingOfTheCancellation) {
  // An item names another practice's appointment: refused before the
  // server touches that practice, and nothing of this one is kept.
  const PracticeAccount other = fx.createPractice("admin@praxis-b.test", "passwort-b-123");
  const qint64 mine = appointment(true);
  const qint64 foreign = appointment(true, other.officeId);
  // The own appointment comes first and the foreign one second. A server that released
  // appointments item by item would already have changed the first when it met the second, and the
  // checks below show whether that was undone.
  const qint64 source = invoice({}, Json::array({item("KG", 1, 5000, mine), item("KG", 1, 5000, foreign)}));
  const Json office = fx.backend().row("office", fx.officeId());
  const size_t invoices = invoiceCount(), items = fx.backend().rows(QStringLiteral("invoice_item")).size();
  const HttpResult r = cancel(source, token);
  EXPECT_EQ(r.status, 409) << r.body.toStdString();
  EXPECT_EQ(invoiceCount(), invoices);
  EXPECT_EQ(fx.backend().rows(QStringLiteral("invoice_item")).size(), items);
  EXPECT_EQ(str(row("invoice", source), "status"), "issued");
  EXPECT_EQ(row("appointment", mine)["non_billable"], Json(true));
  EXPECT_EQ(row("appointment", foreign)["non_billable"], Json(true));
  // The counter is compared too, because a number taken by the failed attempt would leave a gap.
  // value() is used since the column may be missing or null in an office that has not numbered
  // anything yet.
  EXPECT_EQ(fx.backend().row("office", fx.officeId()).value("invoice_number_next", Json(nullptr)),
            office.value("invoice_number_next", Json(nullptr)));
}

TEST_F(InvoiceMoneyTest, MarkingPaidKeepsTheLinksAndRecordsTheReasonAndDay) {
  const qint64 issued = invoice(Json{{"notes", "{\"appointment_ids\":[3,4],\"co_payment_prescription_id\":8}"}});
  const qint64 alsoIssued = invoice({});
  // The draft and the storno are passed along with the two payable invoices. They do not make the
  // call fail; they are left as they are and not counted, hence 2 updated out of 4 ids.
  const qint64 draft = invoice(Json{{"status", "draft"}, {"public_invoice_number", nullptr}});
  // Its status is issued by default, so the type alone has to keep it from being marked.
  const qint64 storno = invoice(Json{{"type", "storno"}, {"total_cents", -100}});
  // Ids are accepted as numbers and as decimal text, and both forms are mixed here. The blanks
  // around the reason must be gone in the stored notes.
  const HttpResult r = markPaid(Json{{"invoice_ids", {issued, std::to_string(alsoIssued), draft, storno}},
                                     {"payment_reason", "  Bar bezahlt "},
                                     {"received_on", "2026-12-14"}},
                                receptionistToken);
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_EQ(r.json(), (Json{{"ok", true}, {"updated", 2}}));
  EXPECT_EQ(str(row("invoice", issued), "status"), "paid");
  // The existing links stay in front and the payment's keys follow. The day is the one that was
  // sent, while the marking time comes from the fixed clock.
  EXPECT_EQ(str(row("invoice", issued), "notes"),
            "{\"appointment_ids\":[3,4],\"co_payment_prescription_id\":8,\"manual_payment_reason\":\"Bar bezahlt\","
            "\"manual_payment_received_on\":\"2026-12-14\",\"manual_payment_marked_at\":\"2026-12-14T10:00:00.000Z\"}");
  EXPECT_EQ(str(row("invoice", alsoIssued), "status"), "paid");
  EXPECT_EQ(str(row("invoice", draft), "status"), "draft");
  EXPECT_EQ(str(row("invoice", storno), "status"), "issued");
  // The change history has the move, as the server's own write.
  const Json history =
      get(QStringLiteral("/rest/v1/audit_log?select=*&table_name=eq.invoice&record_id=eq.%1").arg(issued), token).json();
  ASSERT_TRUE(history.is_array()) << history.dump();
  EXPECT_FALSE(history.empty());
}

TEST_F(InvoiceMoneyTest, BadInputAndForeignInvoicesMarkNothing) {
  const PracticeAccount other = fx.createPractice("admin@praxis-b.test", "passwort-b-123");
  const qint64 mine = invoice({});
  const qint64 foreign = invoice(Json{{"office_id", other.officeId}, {"patient_id", addPatient({}, other.officeId)}});
  // A request that is valid in itself. The cases change one field of a copy, or just the caller,
  // so a refusal can be traced to that one difference.
  const Json good{{"invoice_ids", {mine}}, {"payment_reason", "Kontoeingang"}, {"received_on", "2026-12-14"}};
  auto with = [&](const char* key, const Json& value) {
    Json b = good;
    b[key] = value;
    return b;
  };
  struct Case {
    const char* what;
    Json body;
    QString tok;
    int status;
    const char* message;  // "" when not checked
  };
  // With the clock on 14 December, the 15th is the nearest day that must be refused. The date
  // 2026-3-3 lies in the past, so its form is the sole ground. In the mixed list the caller's own
  // invoice must stay unpaid as well: one foreign id stops the whole call.
  const Case cases[] = {
      {"a blank reason", with("payment_reason", "   "), token, 400, "Bitte einen Grund für die Zahlung angeben."},
      {"no reason", with("payment_reason", nullptr), token, 400, "Bitte einen Grund für die Zahlung angeben."},
      {"a reason of 201 characters", with("payment_reason", std::string(201, 'x')), token, 400,
       "Der Grund darf höchstens 200 Zeichen lang sein."},
      {"tomorrow", with("received_on", "2026-12-15"), token, 400, "Das Eingangsdatum darf nicht in der Zukunft liegen."},
      {"a date without leading zeros", with("received_on", "2026-3-3"), token, 400, "Das Eingangsdatum ist ungültig."},
      {"no invoices", with("invoice_ids", Json::array()), token, 400, "Keine Rechnung angegeben."},
      {"another practice's invoice beside one's own", with("invoice_ids", {mine, foreign}), token, 404, ""},
      {"a therapist", good, therapistToken, 403, ""},
  };
  // The same two invoices serve the whole table, so a single case that wrote something would also
  // show in those after it. The accepted call has to come after the loop because it marks the
  // invoice paid.
  for (const Case& c : cases) {
    const HttpResult r = markPaid(c.body, c.tok);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body.toStdString();
    if (*c.message) EXPECT_EQ(str(r.json(), "message"), c.message) << c.what;
    EXPECT_EQ(str(row("invoice", mine), "status"), "issued") << c.what;
    EXPECT_EQ(str(row("invoice", foreign), "status"), "issued") << c.what;
  }
  // A reason of exactly 200 characters and today's date pass.
  EXPECT_EQ(markPaid(with("payment_reason", std::string(200, 'x')), token).json(), (Json{{"ok", true}, {"updated", 1}}));
}

TEST_F(InvoiceMoneyTest, CancellingSkipsTheInvoicesHeldMailsAndARefusedReleaseSendsNothing) {
  const qint64 source = invoice({}, Json::array({item("KG", 1, 5000)}));
  const qint64 other = invoice({}, Json::array({item("KG", 1, 5000)}));
  // The mail is tied to its invoice through metadata.invoice_id. Kind and status vary, since the
  // cancellation must pick by invoice and by waiting state and not by kind.
  const auto mail = [&](qint64 invoiceId, const char* kind, const char* status) {
    return fx.backend()
        .insertRow("sent_email", Json{{"office_id", fx.officeId()}, {"patient_id", patient},
                                      {"recipient_email", "eva@example.org"}, {"subject", "Ihre Rechnung"},
                                      {"body", "Guten Tag"}, {"status", status}, {"template_identifier", kind},
                                      {"metadata", {{"invoice_id", invoiceId}, {"hold_kind", kind}}},
                                      {"deleted", false}})["id"]
        .get<qint64>();
  };
  // Two waiting mails of the cancelled invoice change; the one already sent and the one of another
  // invoice are the counterparts that must not.
  const struct {
    const char* what;
    qint64 id;
    const char* after;
  } mails[] = {
      {"the invoice's held mail", mail(source, "invoice", "pending"), "skipped"},
      {"its held reminder", mail(source, "payment_reminder", "pending"), "skipped"},
      {"its mail already sent", mail(source, "invoice", "sent"), "sent"},
      {"another invoice's held mail", mail(other, "invoice", "pending"), "pending"},
  };
  ASSERT_EQ(cancel(source, receptionistToken).status, 200);
  for (const auto& m : mails) {
    EXPECT_EQ(str(row("sent_email", m.id), "status"), m.after) << m.what;
    // Discarded, as the practice discards a held mail: no missing address.
    if (std::string(m.after) == "skipped")
      EXPECT_EQ(str(row("sent_email", m.id), "error_message"), "discarded_by_office") << m.what;
  }

  // A mail of the cancelled invoice that waits all the same (written back
  // by an older device) is not released; another invoice's is.
  const qint64 stale = mails[0].id;
  // Puts a discarded mail back to pending by a direct write, so that the release has to look at
  // the state of the invoice and cannot rely on that of the mail.
  fx.backend().updateRow("sent_email", stale, Json{{"status", "pending"}});
  const auto release = [&](qint64 id) {
    return fx.request("POST", "/functions/v1/send_pending_email",
                      jsonText(Json{{"sent_email_id", id}, {"recipient_email", "eva@example.org"}}).toUtf8(), token);
  };
  const HttpResult refused = release(stale);
  EXPECT_EQ(refused.status, 409) << refused.body.toStdString();
  EXPECT_EQ(str(refused.json(), "error"), "invoice_cancelled");
  EXPECT_EQ(str(row("sent_email", stale), "status"), "pending");
  // Has to be checked before the next release, which does send a mail.
  EXPECT_TRUE(fx.outbox().isEmpty());
  EXPECT_EQ(release(mails[3].id).status, 200);
  EXPECT_EQ(fx.outbox().size(), 1);
}

TEST_F(InvoiceMoneyTest, AnIdListLongerThanAPageIsRefusedWholeAndAnIdNamedTwiceCountsOnce) {
  const qint64 mine = invoice({});
  Json longList = Json::array();
  // The bound is inclusive, which makes 1001 ids, one more than is accepted. Most of them name no
  // invoice, so the 413 also shows that the length is judged before the ids are looked up.
  for (int i = 0; i <= 1000; ++i) longList.push_back(mine + i);
  const Json paid{{"payment_reason", "Kontoeingang"}, {"received_on", "2026-12-14"}};
  struct Case {
    const char* what;
    const char* function;
    const char* key;
    int status;
  };
  const Case cases[] = {
      {"1001 invoices marked paid", "mark_invoices_paid", "invoice_ids", 413},
      {"1001 invoices sent", "send_invoice_email", "invoice_ids", 413},
      {"1001 prescriptions' invoices sent", "send_invoice_email", "prescription_ids", 413},
  };
  for (const Case& c : cases) {
    // The payment fields are sent to the mail function as well; there the list's length is what
    // decides the answer.
    Json body = paid;
    body[c.key] = longList;
    const HttpResult r = fx.request("POST", QStringLiteral("/functions/v1/") + QLatin1String(c.function),
                                    jsonText(body).toUtf8(), token);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body.toStdString();
    EXPECT_EQ(str(row("invoice", mine), "status"), "issued") << c.what;
  }
  Json same = Json::array();
  // Exactly 1000 entries, the longest list that passes. Number and text alternate for one id, so
  // duplicates must be recognised across both forms for the count to be 1.
  for (int i = 0; i < 1000; ++i) same.push_back(i % 2 ? Json(mine) : Json(std::to_string(mine)));
  Json body = paid;
  body["invoice_ids"] = same;
  EXPECT_EQ(markPaid(body, token).json(), (Json{{"ok", true}, {"updated", 1}}));
  EXPECT_EQ(str(row("invoice", mine), "status"), "paid");
}

TEST_F(InvoiceMoneyTest, AHugeIdListHoldsUpNoOtherPractice) {
  const PracticeAccount other = fx.createPractice("admin@praxis-b.test", "passwort-b-123");
  const QString otherToken = fx.signIn(other);
  // As many distinct ids as the largest body takes.
  std::string ids;
  // Digits and commas add up to about 869,000 bytes.
  for (int i = 1; i <= 140000; ++i) ids += (i > 1 ? "," : "") + std::to_string(i);
  const QByteArray body = QByteArray::fromStdString(
      R"({"payment_reason":"Kontoeingang","received_on":"2026-12-14","invoice_ids":[)" + ids + "]}");
  // Generous bounds: a stall is of another order.
  constexpr int kBoundMs = 30000;
  for (const char* function : {"mark_invoices_paid", "send_invoice_email"}) {
    QElapsedTimer clock;
    clock.start();
    // The answer to the big request is collected only after the other practice's read, so that
    // read is made while the big one is still outstanding.
    const auto big = sendApart(fx, "POST", QStringLiteral("/functions/v1/") + QLatin1String(function), body, token);
    const HttpResult read = get(QStringLiteral("/rest/v1/room?select=name"), otherToken);
    EXPECT_EQ(read.status, 200) << function << ": " << read.body.toStdString();
    EXPECT_LT(clock.elapsed(), kBoundMs) << function << ": the other practice waited";
    // The wait is given ten times the bound, so a late answer still arrives and fails at the time
    // check below, with its status known, instead of looking like no answer.
    const QByteArray answer = answerHead(*big, 10 * kBoundMs);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 413")) << function << ": " << answer.toStdString();
    EXPECT_LT(clock.elapsed(), kBoundMs) << function;
  }
}

TEST_F(InvoiceMoneyTest, ATherapistCancelsNothing) {
  const qint64 source = invoice({}, Json::array({item("KG", 1, 5000)}));
  EXPECT_EQ(cancel(source, therapistToken).status, 403);
  EXPECT_EQ(str(row("invoice", source), "status"), "issued");
}

// The role, the amount and the state of the invoice can refuse the request. Where the invoice is
// fine but no mail can go out, the answer is 200 with a reason.
TEST_F(InvoiceMoneyTest, APartialPaymentNoticeIsHeldOncePerInvoiceOrExplainsWhyNot) {
  auto notice = [&](const Json& body, const QString& tok) {
    return fx.request("POST", "/functions/v1/send_partial_payment_notice", jsonText(body).toUtf8(), tok);
  };
  const qint64 id = invoice({});
  // 13 cents is an amount below one euro, which has to appear with a leading zero and two
  // decimals.
  const HttpResult first = notice(Json{{"invoice_id", id}, {"missing_cents", 13}, {"hold", true}}, receptionistToken);
  ASSERT_EQ(first.status, 200) << first.body.toStdString();
  EXPECT_EQ(first.json()["ok"], Json(true));
  EXPECT_EQ(first.json()["sent"], Json(0));
  const qint64 mail = first.json()["sent_email_id"].get<qint64>();
  EXPECT_EQ(first.json()["held_sent_email_ids"], Json::array({mail}));
  const Json held = row("sent_email", mail);
  EXPECT_EQ(str(held, "status"), "pending");
  // The template's name and the hold kind are two different values, and both are fixed here.
  EXPECT_EQ(str(held, "template_identifier"), "invoice_wrong_amount");
  // Held as a kind the release list shows.
  EXPECT_EQ(str(held["metadata"], "hold_kind"), "partial_payment_notice");
  EXPECT_NE(str(held["metadata"], "body_text").find("0,13 €"), std::string::npos) << held.dump();
  // Asked again: the same held mail, updated.
  const HttpResult second = notice(Json{{"invoice_id", id}, {"missing_cents", 2000}, {"hold", true}}, token);
  EXPECT_EQ(second.json()["sent_email_id"], Json(mail));

  struct Case {
    const char* what;
    Json body;
    QString tok;
    int status;
    // Empty when the answer's reason is not checked.
    const char* reason;
  };
  const qint64 noMail = addPatient({});
  // These calls leave out the hold flag, so the reasons are given for an immediate sending too.
  // The last two reuse the invoice that already has a held mail, and that mail must not turn the
  // refusal into a success.
  const Case cases[] = {
      {"a patient without e-mail", Json{{"invoice_id", invoice(Json{{"patient_id", noMail}})}, {"missing_cents", 5}}, token,
       200, "patient_has_no_email"},
      {"an accident insurer's invoice", Json{{"invoice_id", invoice(Json{{"payer_type", "bg"}})}, {"missing_cents", 5}},
       token, 200, "postal_dispatch"},
      {"a draft", Json{{"invoice_id", invoice(Json{{"status", "draft"}, {"public_invoice_number", nullptr}})}, {"missing_cents", 5}},
       token, 409, ""},
      {"nothing missing", Json{{"invoice_id", id}, {"missing_cents", 0}}, token, 400, ""},
      {"a therapist", Json{{"invoice_id", id}, {"missing_cents", 5}}, therapistToken, 403, ""},
  };
  for (const Case& c : cases) {
    const HttpResult r = notice(c.body, c.tok);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body.toStdString();
    if (*c.reason) {
      EXPECT_EQ(str(r.json(), "reason"), c.reason) << c.what;
      EXPECT_FALSE(r.json().contains("sent_email_id")) << c.what;
    }
  }
}

TEST_F(InvoiceMoneyTest, TheDetailsResendHoldsTheMailForReleaseAndRefusesATherapist) {
  const qint64 id = invoice({});
  // The body asks for both force_send and hold; the mail must end up pending, so hold decides. The
  // PDF is just a header and an end marker.
  const Json body{{"invoice_ids", {id}},
                  {"pdf_base64", QByteArray("%PDF-1.4\n%%EOF\n").toBase64().toStdString()},
                  {"pdf_filename", "R2612-1.pdf"},
                  {"force_send", true},
                  {"hold", true}};
  const HttpResult held = fx.request("POST", "/functions/v1/send_invoice_email", jsonText(body).toUtf8(), receptionistToken);
  ASSERT_EQ(held.status, 200) << held.body.toStdString();
  EXPECT_EQ(held.json()["held"], Json(1));
  ASSERT_EQ(held.json()["held_sent_email_ids"].size(), 1u);
  const Json mail = row("sent_email", held.json()["held_sent_email_ids"][0].get<qint64>());
  EXPECT_EQ(str(mail, "status"), "pending");
  EXPECT_EQ(fx.request("POST", "/functions/v1/send_invoice_email", jsonText(body).toUtf8(), therapistToken).status, 403);
}

// ---- two devices at once

LocalBackendOptions serverOptions(const QString& dataDir, const QString& database) {
  LocalBackendOptions o;
  o.dataDir = dataDir;
  o.database = database;
  o.fastPasswordHashing = true;
  return o;
}

// Stands in for the fixture's signIn. It returns a value, so ASSERT_EQ cannot be used here: a
// failed sign-in is recorded and the test goes on.
QString signInOn(const QString& base, const QString& anonKey, const QString& email, const QString& password) {
  const Json body{{"email", toStd(email)}, {"password", toStd(password)}};
  const HttpResult r = httpRequest(base, anonKey, "POST", "/auth/v1/token?grant_type=password", jsonText(body).toUtf8());
  EXPECT_EQ(r.status, 200) << r.body.toStdString();
  return fromStd(str(r.json(), "access_token"));
}

TEST(InvoiceCancellationRace, TwoDevicesCancellingTheSameInvoiceMakeOneCancellationInvoice) {
  // Declared before the server so that it is destroyed after it; the data directory must exist for
  // as long as the server runs.
  QTemporaryDir dir;
  const QString database = testsUsePostgres() ? PrivatePostgres::shared().createSchemaDatabase() : QString();
  LocalBackendThread server(serverOptions(dir.path(), database));
  server.start();
  PracticeAccount admin;
  qint64 source = 0, appointmentId = 0;
  server.invoke([&](LocalBackend& b) {
    admin = b.createPractice("admin@praxis-a.test", "passwort-a-123");
    b.createUser(admin.officeId, "empfang@praxis-a.test", "passwort-e-123", "receptionist");
    const qint64 patient = b.insertRow("patient", Json{{"office_id", admin.officeId}, {"first_name", "Eva"}})["id"].get<qint64>();
    appointmentId = b.insertRow("appointment", Json{{"office_id", admin.officeId}, {"patient_id", patient},
                                                    {"non_billable", true}})["id"].get<qint64>();
    // The clock is not fixed in this test, so the number of the cancellation invoice is not
    // compared, just the counter.
    source = b.insertRow("invoice", Json{{"office_id", admin.officeId}, {"patient_id", patient}, {"status", "issued"},
                                         {"public_invoice_number", "R0001-1"}, {"total_cents", 100}})["id"].get<qint64>();
    b.insertRow("invoice_item", Json{{"invoice_id", source}, {"office_id", admin.officeId}, {"quantity", 1},
                                     {"unit_price_cents", 100}, {"total_cents", 100}, {"appointment_id", appointmentId}});
  });
  // Both sign-ins are finished before the threads start, which leaves the two cancellations as the
  // only requests that compete. Two accounts are used, as two devices would.
  const std::vector<QString> tokens = {
      signInOn(server.baseUrl(), server.anonKey(), admin.email, admin.password),
      signInOn(server.baseUrl(), server.anonKey(), QStringLiteral("empfang@praxis-a.test"), QStringLiteral("passwort-e-123"))};
  // Holds the first thread until the second has arrived, so both requests leave at nearly the same
  // time.
  std::barrier start(2);
  // Sized in advance: each thread writes its own element and the vector does not grow, so no lock
  // is needed.
  std::vector<HttpResult> results(2);
  std::vector<std::thread> threads;
  for (size_t c = 0; c < 2; ++c) {
    // The index is copied because the loop goes on changing it; the rest is taken by reference and
    // outlives the threads, which are joined below.
    threads.emplace_back([&, c] {
      start.arrive_and_wait();
      // No descriptions are sent, so the call must also work without that argument.
      results[c] = httpRequest(server.baseUrl(), server.anonKey(), "POST", "/rest/v1/rpc/cancel_invoice",
                               jsonText(Json{{"p_invoice_id", source}}).toUtf8(), tokens[c]);
    });
  }
  for (auto& t : threads) t.join();
  // Which of the two wins is left open; the test demands just that it is one.
  const int succeeded = int(results[0].status == 200) + int(results[1].status == 200);
  EXPECT_EQ(succeeded, 1) << results[0].body.toStdString() << " / " << results[1].body.toStdString();
  for (const HttpResult& r : results)
    if (r.status != 200) {
      // The loser must get the same answer as someone who cancels again later, not a database
      // conflict or a server error.
      EXPECT_EQ(r.status, 409);
      EXPECT_EQ(str(r.json(), "message"), "Die Rechnung wurde bereits storniert.");
    }
  Json invoices, office, appointment;
  server.invoke([&](LocalBackend& b) {
    invoices = b.rows(QStringLiteral("invoice"));
    office = b.row("office", admin.officeId);
    appointment = b.row("appointment", appointmentId);
  });
  int stornos = 0;
  for (const Json& i : invoices) stornos += str(i, "type") == "storno";
  EXPECT_EQ(stornos, 1);
  // One number was taken from a new office, 1, so the next is 2. A loser that had drawn a number
  // before being refused would leave 3.
  EXPECT_EQ(office["invoice_number_next"], Json(2));
  EXPECT_EQ(appointment["non_billable"], Json(false));
}

}  // namespace
}  // namespace tolvane::backend::testing
