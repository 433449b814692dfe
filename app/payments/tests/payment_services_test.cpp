// The payments services over the real local backend and the real encrypted
// database: the matching writes with exactly their columns, the refund
// record, the invoice detail's undo and fetch state, the bank link service
// and the bank link test page's view model.
#include "../../data/tests/RepositoryFixture.h"
#include "ui/tests/support/RecordingToasts.h"
#include "data/services/BankAccountService.h"
#include "payments/BankApiDebugViewModel.h"
#include "payments/BankTransactionRules.h"
#include "data/repositories/InvoicePaymentActions.h"
#include "payments/PaymentsRegistration.h"
#include "payments/import/BankStatementImporter.h"
#include "data/client/FunctionsClient.h"
#include "shell/page/TabSlots.h"
#include "shell/scaffold/InvoicePaymentAssigning.h"

#include <QSet>

namespace tolvane::payments {
namespace {

using testing::RecordingToasts;
using testing::Shown;
using tolvane::testing::await;
using tolvane::testing::runUntil;

// The one clock of these tests, given both to the transaction service and to the detail's hooks.
// Because it stands still, the settlement stamp and the key of a refund can be compared exactly.
const DateTime kNow = DateTime::utc(2026, 3, 12, 9, 30, 15);

class PaymentsTest : public tolvane::testing::RepositoryTest {
 protected:
  // The services must be registered before the practice is loaded, and the patient comes last, as
  // the invoices below refer to it.
  void SetUp() override {
    setUpServices();
    ASSERT_TRUE(await(offices().loadOffice()));
    patient = insertBackend("patient", Json{{"last_name", "Muster"}});
  }
  // Apart from SetUp so that a fixture can have the services without a loaded practice, as
  // NoPracticeTest does.
  void setUpServices() {
    signIn();
    wire();
    locator.registerSingleton<ui::ToastService>(toasts);
    locator.registerSingleton<BankTransactionService>(
        std::make_shared<BankTransactionService>(entities(), [] { return kNow; }));
    registerBankAccountService(locator);
  }
  // The local rows once `done` holds for them.
  QList<BankTransaction> localRows(const std::function<bool(const QList<BankTransaction>&)>& done) {
    // A row written to the backend need not be in the local database yet, so the stream is watched
    // until the condition holds. If it ends without any value, the failure is recorded and an
    // empty list returned, since last() would have nothing to give.
    tolvane::testing::Collector<QList<BankTransaction>> rows(transactions().watchAll());
    EXPECT_TRUE(rows.waitUntil(done));
    return rows.values->isEmpty() ? QList<BankTransaction>{} : rows.last();
  }

  // Stores the invoice in the backend and returns its id. A missing number is written as an
  // explicit null, not left out.
  qint64 invoice(qint64 totalCents, std::optional<QString> number = QStringLiteral("R2603-7")) {
    Json row{{"patient_id", patient}, {"total_cents", totalCents}, {"status", "issued"}};
    row["public_invoice_number"] = number ? Json(toStd(*number)) : Json(nullptr);
    return insertBackend("invoice", row);
  }
  // Builds the value in memory, without reading the stored row. A test that uses both must
  // therefore pass the same total and number here as to invoice().
  Invoice invoiceValue(qint64 id, qint64 totalCents, std::optional<QString> number = QStringLiteral("R2603-7")) {
    Invoice i;
    i.id = id;
    i.officeId = office();
    i.patientId = patient;
    i.totalCents = totalCents;
    i.status = QStringLiteral("issued");
    i.publicInvoiceNumber = number;
    return i;
  }
  // The given fields are laid over the defaults, so {"amount", 30.0} replaces the 100 euros and
  // leaves the rest. Tests that store several bookings pass their own hash and external_id, as the
  // defaults are the same for each.
  qint64 booking(Json fields) {
    Json row{{"external_id", "x"}, {"hash", "x"}, {"amount", 100.0}, {"matching_status", "unmatched"},
             {"purpose", "Überweisung"}, {"deleted", false}};
    for (auto it = fields.begin(); it != fields.end(); ++it) row[it.key()] = it.value();
    return insertBackend("bank_transaction", row);
  }
  BankTransaction transactionOf(qint64 id) { return BankTransaction::fromJson(backendRow("bank_transaction", id)); }
  // The columns whose stored value differs (the stamp aside).
  static QSet<QString> changedColumns(const Json& before, const Json& after) {
    // Both rows are walked, so a column found in only one of them is compared too. A missing
    // column counts as null, which makes absent and null equal.
    QSet<QString> changed;
    for (const Json* side : {&before, &after})
      for (auto it = side->begin(); it != side->end(); ++it) {
        // The stamp may move with any write and says nothing about which columns the write meant
        // to change.
        if (it.key() == "updated_at") continue;
        if (before.value(it.key(), Json()) != after.value(it.key(), Json())) changed.insert(fromStd(it.key()));
      }
    return changed;
  }
  BankTransactionService& transactions() { return *locator.get<BankTransactionService>(); }
  BankAccountService& bank() { return *locator.get<BankAccountService>(); }

  // Created with the fixture, before SetUp registers it. The locator shares the same object, so
  // the tests can read here what the services told.
  std::shared_ptr<RecordingToasts> toasts = std::make_shared<RecordingToasts>();
  qint64 patient = 0;
};

// The invoice detail's part the actions work on.
struct DetailState {
  // The hooks turn this plain state into what the actions see of the detail page. They capture
  // `this`, so the state has to outlive the actions built on it; each test declares it first.
  bool saving = false;
  int savingSet = 0;
  BankSyncFields sync;
  std::vector<Shown> toasts;
  InvoicePaymentActions::Hooks hooks() {
    InvoicePaymentActions::Hooks h;
    h.isSaving = [this] { return saving; };
    // Only the switch to true is counted. At the end `saving` is false whether an action ran or
    // was turned away, and the count tells the two apart.
    h.setSaving = [this](bool v) {
      saving = v;
      if (v) ++savingSet;
    };
    // The fields go out as a copy and come back as a whole, so an action has to write back also
    // those it did not change.
    h.syncFields = [this] { return sync; };
    h.setSyncFields = [this](BankSyncFields f) { sync = f; };
    h.info = [this](QString t) { toasts.push_back({QStringLiteral("info"), t}); };
    // Only the text is kept; the exception behind it is not compared.
    h.error = [this](QString t, std::exception_ptr) { toasts.push_back({QStringLiteral("error"), t}); };
    h.now = [] { return kNow; };
    return h;
  }
};

TEST_F(PaymentsTest, EachMatchingWriteChangesExactlyItsColumns) {
  const qint64 linkedByBackend = invoice(10000);
  const qint64 other = invoice(5000, QStringLiteral("R2603-8"));
  const qint64 unnumbered = invoice(5000, std::nullopt);
  // Every link column and the settlement are filled, so a write that clears a column shows up as a
  // change, and one that wrongly touches settled_at does too.
  const Json linkedRow{{"invoice_id", linkedByBackend},
                       {"matched_invoice_id", other},
                       {"matched_public_invoice_number", "R2603-8"},
                       {"matching_status", "amount_mismatch"},
                       {"settled_at", "2026-03-01T08:00:00.000Z"}};
  // A column counts as changed only if its stored value differs afterwards. That is why the second
  // case does not list matching_status: it starts and ends as "amount_mismatch". `changed` catches
  // a column too many or too few, `expected` a wrong value.
  const struct {
    const char* name;
    Json start;
    std::function<QCoro::Task<bool>(BankTransaction)> write;
    QSet<QString> changed;
    Json expected;  // values of the changed columns
  } cases[] = {
      // The backend's status: the booking listed with one invoice paid
      // nothing ("unmatched"); matched to the other, it pays 30 of 50.
      {"assign keeps the backend's link and lets it set the status",
       Json{{"invoice_id", linkedByBackend}, {"amount", 30.0}},
       [&](BankTransaction t) { return transactions().assignInvoice(t, invoiceValue(other, 5000, QStringLiteral("R2603-8"))); },
       {QStringLiteral("matched_invoice_id"), QStringLiteral("matched_public_invoice_number"),
        QStringLiteral("matching_status")},
       Json{{"matched_invoice_id", other}, {"matched_public_invoice_number", "R2603-8"},
            {"matching_status", "amount_mismatch"}}},
      {"assign to an invoice without number writes none",
       Json{{"matched_invoice_id", other}, {"matched_public_invoice_number", "R2603-8"},
            {"matching_status", "amount_mismatch"}},
       [&](BankTransaction t) { return transactions().assignInvoice(t, invoiceValue(unnumbered, 5000, std::nullopt)); },
       {QStringLiteral("matched_invoice_id"), QStringLiteral("matched_public_invoice_number")},
       Json{{"matched_invoice_id", unnumbered}, {"matched_public_invoice_number", nullptr}}},
      {"unassign clears the links and keeps the settlement", linkedRow,
       [&](BankTransaction t) { return transactions().unassignInvoice(t); },
       {QStringLiteral("invoice_id"), QStringLiteral("matched_invoice_id"),
        QStringLiteral("matched_public_invoice_number"), QStringLiteral("matching_status")},
       Json{{"invoice_id", nullptr}, {"matched_invoice_id", nullptr}, {"matched_public_invoice_number", nullptr},
            {"matching_status", "unmatched"}}},
      {"other income", linkedRow, [&](BankTransaction t) { return transactions().markOtherIncome(t); },
       {QStringLiteral("invoice_id"), QStringLiteral("matched_invoice_id"),
        QStringLiteral("matched_public_invoice_number"), QStringLiteral("matching_status")},
       Json{{"invoice_id", nullptr}, {"matched_invoice_id", nullptr}, {"matched_public_invoice_number", nullptr},
            {"matching_status", "other_output"}}},
      {"settle stamps the time in UTC", Json{{"amount", -20.0}, {"purpose", "Retoure"}},
       [&](BankTransaction t) { return transactions().markSettled(t); }, {QStringLiteral("settled_at")},
       Json{{"settled_at", toStd(kNow.toIso8601String())}}},
  };
  int n = 0;
  for (const auto& c : cases) {
    Json start = c.start;
    // Each case gets its own keys, "write-1" to "write-5", as all the bookings stay in the same
    // database.
    start["hash"] = start["external_id"] = toStd(QStringLiteral("write-%1").arg(++n));
    const qint64 id = booking(start);
    // Read back after the insert instead of taken from `start`, because the backend sets columns
    // of its own, the status among them, and these must not count as changes of the write.
    const Json before = backendRow("bank_transaction", id);
    ASSERT_TRUE(await(c.write(transactionOf(id)))) << c.name;
    const Json after = backendRow("bank_transaction", id);
    EXPECT_EQ(changedColumns(before, after), c.changed) << c.name;
    for (auto it = c.expected.begin(); it != c.expected.end(); ++it)
      EXPECT_EQ(after.value(it.key(), Json()), it.value()) << c.name << " " << it.key();
    // The answered row is mirrored locally, server columns included.
    tolvane::testing::Collector<std::optional<BankTransaction>> local(transactions().watchById(id));
    // The local row is measured against what the backend stored, not against the expected values,
    // so this also holds for cases whose status did not change.
    const QString status = fromStd(after["matching_status"].get<std::string>());
    EXPECT_TRUE(local.waitUntil([&](const std::optional<BankTransaction>& t) {
      return t && t->matchingStatus == status && t->matchedInvoiceId == BankTransaction::fromJson(after).matchedInvoiceId;
    })) << c.name;
  }
}

TEST_F(PaymentsTest, AWriteWithoutIdsOrRefusedByTheBackendAnswersFalse) {
  const qint64 inv = invoice(10000);
  // Has no id, so there is no row to write to, and each of the four writes must answer false
  // instead of throwing.
  BankTransaction unsaved;
  EXPECT_FALSE(await(transactions().assignInvoice(unsaved, invoiceValue(inv, 10000))));
  EXPECT_FALSE(await(transactions().unassignInvoice(unsaved)));
  EXPECT_FALSE(await(transactions().markOtherIncome(unsaved)));
  EXPECT_FALSE(await(transactions().markSettled(unsaved)));
  const qint64 id = booking(Json::object());
  // Now the booking is stored and it is the invoice that has no id.
  EXPECT_FALSE(await(transactions().assignInvoice(transactionOf(id), Invoice{})));
  // Set only after the booking was inserted. Just the PATCH is refused, so the row can still be
  // read below to show that its status stayed as it was.
  refuseRequests(QStringLiteral("bank_transaction"), QStringLiteral("PATCH"));
  EXPECT_FALSE(await(transactions().markOtherIncome(transactionOf(id))));
  EXPECT_EQ(backendRow("bank_transaction", id)["matching_status"], Json("unmatched"));
}

TEST_F(PaymentsTest, TheRefundOfAnOverpaymentIsRecordedAndTheInvoiceThenSumsToItsTotal) {
  const qint64 inv = invoice(10000);
  const Invoice value = invoiceValue(inv, 10000);
  // Two payments of 60 euros on an invoice of 100 make 12000 cents received against 10000, which
  // is 20 euros too much. Each needs its own hash and external_id.
  for (const char* hash : {"p-1", "p-2"}) {
    const qint64 id = booking(Json{{"hash", hash}, {"external_id", hash}, {"amount", 60.0}});
    ASSERT_TRUE(await(transactions().assignInvoice(transactionOf(id), value)));
  }
  EXPECT_EQ(backendRow("invoice", inv)["status"], Json("paid"));
  // Waiting for the sum, not for a number of rows, makes sure that both payments have arrived
  // locally together with their assignment.
  QList<BankTransaction> rows = localRows([&](const QList<BankTransaction>& r) {
    return receivedCentsByInvoice(r).value(inv) == 12000;
  });
  // The received amount is in cents and the result in euros: 12000 - 10000 = 2000 cents, so 20.0.
  const double over = overpaidEuros(&value, receivedCentsOf(inv, transactionsOfInvoice(rows, inv)));
  ASSERT_DOUBLE_EQ(over, 20.0);

  DetailState detail;
  InvoicePaymentActions actions(transactions(), bank(), detail.hooks());
  // Half a cent or less, a saving detail, an invoice without id: nothing.
  await(actions.confirmRefund(value, office(), 0.005));
  // The guards are tried one at a time, so saving is switched back before the invoice without id
  // is tried. Otherwise the busy detail would turn that call away as well and hide its own guard.
  detail.saving = true;
  await(actions.confirmRefund(value, office(), over));
  detail.saving = false;
  await(actions.confirmRefund(Invoice{}, office(), over));
  // No call got as far as setting the saving flag, so none of them wrote or told anything.
  EXPECT_EQ(detail.savingSet, 0);
  EXPECT_TRUE(detail.toasts.empty());

  await(actions.confirmRefund(value, office(), over));
  EXPECT_FALSE(detail.saving);
  EXPECT_EQ(detail.toasts, (std::vector<Shown>{{"info", "Rücküberweisung erfasst — der Betrag geht jetzt auf."}}));
  const Json all = backendRows(QStringLiteral("bank_transaction"));
  // The two payments come first, so the refund is the third row.
  ASSERT_EQ(all.size(), 3u);
  const Json& refund = all[2];
  // The key is made of the invoice's id and the time in microseconds, and serves as both
  // external_id and hash. It can be foretold here only because the clock stands still.
  const std::string key = "manual_refund_" + std::to_string(inv) + "_" + std::to_string(kNow.microsecondsSinceEpoch());
  EXPECT_EQ(refund["external_id"], Json(key));
  EXPECT_EQ(refund["hash"], Json(key));
  // Negative, as the money leaves the account. This is what brings the sum of the invoice's
  // bookings back to its total.
  EXPECT_EQ(refund["amount"], Json(-20.0));
  EXPECT_EQ(refund["matched_invoice_id"], Json(inv));
  EXPECT_EQ(refund["matched_public_invoice_number"], Json("R2603-7"));
  // The refund hangs on the invoice through matched_invoice_id alone; invoice_id stays empty.
  EXPECT_TRUE(refund["invoice_id"].is_null());
  EXPECT_EQ(refund["matching_status"], Json("matched"));
  EXPECT_EQ(refund["office_id"], Json(office()));
  EXPECT_EQ(refund["purpose"], Json("Rücküberweisung Überzahlung Rechnung R2603-7"));
  EXPECT_EQ(refund["booking_text"], Json("Rücküberweisung"));
  EXPECT_TRUE(refund["settled_at"].is_null());

  rows = localRows([](const QList<BankTransaction>& r) { return r.size() == 3; });
  ASSERT_EQ(rows.size(), 3);
  // 6000 + 6000 - 2000 = 10000 cents, exactly the total.
  const qint64 received = receivedCentsByInvoice(rows).value(inv);
  EXPECT_EQ(received, 10000);
  // The refund itself is left out by its sign. Each payment of 60 euros covers only part of the
  // 100, so it stays a partial payment although the invoice is now settled exactly.
  for (const BankTransaction& t : rows)
    if (t.amount > 0) EXPECT_EQ(bankTransactionPaymentLabel(t, &value, received).text, QStringLiteral("Teilzahlung"));
  EXPECT_EQ(backendRow("invoice", inv)["status"], Json("paid"));

  // A refused insert is told, and the detail is free again.
  refuseRequests(QStringLiteral("bank_transaction"), QStringLiteral("POST"));
  // Drops the earlier success, so that the comparison below sees the error alone.
  detail.toasts.clear();
  await(actions.confirmRefund(value, office(), 5.0));
  EXPECT_FALSE(detail.saving);
  EXPECT_EQ(detail.toasts, (std::vector<Shown>{{"error", "Rücküberweisung konnte nicht erfasst werden."}}));
}

TEST_F(PaymentsTest, UndoingAnAssignmentTellsItsOutcomeAndFreesTheDetail) {
  const qint64 inv = invoice(10000);
  const qint64 id = booking(Json{{"matched_invoice_id", inv}, {"matching_status", "matched"}});
  DetailState detail;
  InvoicePaymentActions actions(transactions(), bank(), detail.hooks());
  // A detail that is already saving turns the call away: no toast, and the link is still stored.
  detail.saving = true;
  await(actions.unassignTransaction(transactionOf(id)));
  EXPECT_TRUE(detail.toasts.empty());
  EXPECT_FALSE(backendRow("bank_transaction", id)["matched_invoice_id"].is_null());

  detail.saving = false;
  await(actions.unassignTransaction(transactionOf(id)));
  // One, not two: the call turned away above did not count, and the flag is down again.
  EXPECT_EQ(detail.savingSet, 1);
  EXPECT_FALSE(detail.saving);
  EXPECT_TRUE(backendRow("bank_transaction", id)["matched_invoice_id"].is_null());
  // The booking has no link any more, but the write is still sent, so the refusal reaches the
  // user. The toasts of both attempts pile up in order and are compared together.
  refuseRequests(QStringLiteral("bank_transaction"), QStringLiteral("PATCH"));
  await(actions.unassignTransaction(transactionOf(id)));
  EXPECT_FALSE(detail.saving);
  EXPECT_EQ(detail.toasts, (std::vector<Shown>{{"info", "Zuordnung des Kontoeingangs wurde aufgehoben."},
                                               {"error", "Zuordnung konnte nicht aufgehoben werden."}}));
}

TEST_F(PaymentsTest, TheFetchStateIsReadOncePerPracticeAndAFailedFetchIsTold) {
  // "no row" has to stay first, since the cases after it leave their row in the database. An error
  // of blanks alone is no failure, and a time that cannot be read gives no time but does not hide
  // the error. The stored UTC time is expected in local time.
  const struct {
    const char* name;
    Json row;  // null: the practice has no row
    std::optional<DateTime> fetchedAt;
    bool failed;
  } cases[] = {
      {"no row", nullptr, std::nullopt, false},
      {"blank error", Json{{"last_fetched_at", "2026-03-10T08:00:00Z"}, {"last_error", "   "}},
       DateTime::utc(2026, 3, 10, 8).toLocal(), false},
      {"an error and an unreadable time", Json{{"last_fetched_at", "kaputt"}, {"last_error", "Timeout"}}, std::nullopt,
       true},
  };
  std::optional<qint64> row;
  for (const auto& c : cases) {
    if (!c.row.is_null()) {
      // The practice's row is inserted once and changed from then on, so there is one row to read
      // in each case.
      if (row)
        fx.backend().updateRow(QStringLiteral("bank_sync_state"), *row, c.row);
      else
        row = insertBackend(QStringLiteral("bank_sync_state"), c.row);
    }
    DetailState detail;
    // The flag starts as the opposite of what is expected, so a load that leaves it alone fails in
    // every case.
    detail.sync.lastBankFetchFailed = !c.failed;  // what was shown before is replaced
    // A fresh detail for each case has not loaded yet. With a shared one the read would be skipped
    // after the first case.
    InvoicePaymentActions actions(transactions(), bank(), detail.hooks());
    await(actions.loadBankSyncState(office()));
    EXPECT_TRUE(detail.sync.bankSyncLoaded) << c.name;
    EXPECT_EQ(detail.sync.bankSyncOfficeId, office()) << c.name;
    EXPECT_EQ(detail.sync.lastBankFetchAt, c.fetchedAt) << c.name;
    EXPECT_EQ(detail.sync.lastBankFetchFailed, c.failed) << c.name;
  }

  DetailState detail;
  InvoicePaymentActions actions(transactions(), bank(), detail.hooks());
  await(actions.loadBankSyncState(office()));
  // The row of the last case, with its "Timeout", is still stored, which gives a known state to
  // keep.
  ASSERT_TRUE(detail.sync.lastBankFetchFailed);
  // The same practice is not read again.
  fx.backend().updateRow(QStringLiteral("bank_sync_state"), *row, Json{{"last_error", ""}});
  await(actions.loadBankSyncState(office()));
  // The stored error is empty now, so a second read would have turned this to false.
  EXPECT_TRUE(detail.sync.lastBankFetchFailed);
  // Without a practice the call leaves the loaded one in place.
  await(actions.loadBankSyncState(std::nullopt));
  EXPECT_EQ(detail.sync.bankSyncOfficeId, office());

  // The local backend has no bank: the fetch fails, is told, and ends.
  await(actions.fetchAccountData(office()));
  // The flag must fall on failure too, or the detail would go on showing a running fetch.
  EXPECT_FALSE(detail.sync.fetchingAccountData);
  EXPECT_EQ(detail.toasts, (std::vector<Shown>{{"error", "Kontodaten konnten nicht abgerufen werden: Auf diesem "
                                                         "Server ist kein Kontoabruf eingerichtet."}}));
  await(actions.fetchAccountData(std::nullopt));
  // Still the one toast from before: without a practice nothing is fetched and nothing told.
  EXPECT_EQ(detail.toasts.size(), 1u);
}

TEST(BankAccountServiceRules, FetchCountsAndTheBanksFormOfAnAnswer) {
  // The counts are inserted, skipped and total. They are taken from the first result only, so the
  // 9 of the second entry is not added. Whole numbers may come as text, "3" giving 3. Whatever is
  // missing or is no whole number, such as "drei" or 1.5, counts as zero, and so does an answer of
  // another shape.
  const struct {
    const char* answer;
    BankFetchResult counts;
  } fetches[] = {
      {R"({"results": [{"inserted": "3", "skipped": "1", "total": "4"}]})", {3, 1, 4}},
      {R"({"results": [{"inserted": 2, "skipped": 0, "total": 2}, {"inserted": 9}]})", {2, 0, 2}},
      {R"({"results": []})", {0, 0, 0}},
      {R"({"results": [{"inserted": "drei", "total": 1.5}]})", {0, 0, 0}},
      {R"([1, 2])", {0, 0, 0}},
      {R"(null)", {0, 0, 0}},
  };
  for (const auto& c : fetches)
    EXPECT_EQ(bankFetchResultOf(parseJsonText(QString::fromUtf8(c.answer)).value()), c.counts) << c.answer;

  // A form is accepted only as an https address with a host. Plain http, a local file, an address
  // without host and an empty one give no form, and neither does an answer that has none.
  const struct {
    const char* answer;
    bool opens;
  } forms[] = {
      {R"({"webform_url": "https://bank.example/form?id=1"})", true},
      {R"({"webform_url": "http://bank.example/form"})", false},
      {R"({"webform_url": "file:///etc/passwd"})", false},
      {R"({"webform_url": "https:///no-host"})", false},
      {R"({"webform_url": ""})", false},
      {R"({"iban": "DE02120300000000202051"})", false},
  };
  for (const auto& c : forms)
    EXPECT_EQ(bankWebFormOf(parseJsonText(QString::fromUtf8(c.answer)).value()).has_value(), c.opens) << c.answer;
}

TEST_F(PaymentsTest, TheBankLinkServiceOpensOnlyAnHttpsFormAndTellsThatNoBankIsConnectedHere) {
  // The local backend: no bank link, said plainly.
  const BankConnectResult local = await(bank().connect(office(), QStringLiteral("https://praxis.example")));
  EXPECT_EQ(local.outcome, BankConnectOutcome::notConfigured);
  EXPECT_EQ(bankConnectFailureText(local.outcome), QStringLiteral("Die Bank-Schnittstelle ist serverseitig nicht konfiguriert."));
  // The outcome gives the user a text, and the cause is kept beside it. Connect and disconnect
  // return their failure in the result, while the fetch throws.
  EXPECT_TRUE(local.cause);
  EXPECT_TRUE(await(bank().disconnect(office())).failure);
  EXPECT_THROW(await(bank().fetchTransactions(office())), FunctionException);

  // A bank's form: opened when it is an https page.
  QList<QUrl> opened;
  // Captured by reference below, so the service gets whatever is set here at the time of its call.
  // Each step sets it first and then calls.
  Json answer;
  QList<Json> bodies;
  BankAccountService faked(
      QPointer<BackendClient>(&client),
      [&](QString name, Json body) -> QCoro::Task<Json> {
        bodies << Json{{"name", toStd(name)}, {"body", body}};
        co_return answer;
      },
      [&](const QUrl& url) {
        // Records the address and reports success, so no browser opens during the test.
        opened << url;
        return true;
      });
  answer = Json{{"webform_url", "https://bank.example/form"}};
  EXPECT_EQ(await(faked.connect(7, QStringLiteral("https://praxis.example/back"))).outcome, BankConnectOutcome::formOpened);
  EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://bank.example/form"))}));
  // The practice and the return address must reach the function unchanged under these names.
  EXPECT_EQ(bodies.last(), (Json{{"name", "connect_bank_account"},
                                 {"body", Json{{"office_id", 7}, {"callback_url", "https://praxis.example/back"}}}}));
  answer = Json{{"webform_url", "http://bank.example/form"}};
  EXPECT_EQ(await(faked.connect(7, QString())).outcome, BankConnectOutcome::noForm);
  // Still the one page from before: the http form was not handed to the opener.
  EXPECT_EQ(opened.size(), 1);
  answer = Json{{"results", Json::array({Json{{"inserted", "3"}, {"skipped", "1"}, {"total", "4"}}})}};
  EXPECT_EQ(await(faked.fetchTransactions(7)), (BankFetchResult{3, 1, 4}));
  EXPECT_EQ(bodies.last(), (Json{{"name", "fetch_bank_transactions"}, {"body", Json{{"office_id", 7}}}}));
}

// The invoice detail offers "Transaktion zuweisen" only while a picker is
// registered; the area's start-up is what registers it.
TEST(PaymentsRegistrationSteps, TheStartUpRegistersThePickerOfTheInvoiceDetailAndTheIncomingTab) {
  // No fixture and no locator are needed. The shell is asked afterwards through its own functions,
  // as the invoice detail would do.
  shell::installArea(paymentsArea());
  EXPECT_TRUE(shell::hasInvoicePaymentAssigner());
  EXPECT_TRUE(shell::hasTabSlot(QStringLiteral("invoices.kontoeingaenge")));
}

TEST(BankStatementImporterRules, TheAnswersOfTheBatchesAddUp) {
  // The summary holds inserted, duplicates and invalid. Without a count of duplicates they are
  // skipped minus invalid, so 5 - 1 = 4. A given count wins: 1 is added and the skipped 9 ignored.
  // Skipped 1 with invalid 3 adds no duplicates instead of -2. That makes 3 + 2, 4 + 1 + 0 and 1 +
  // 0 + 3.
  BankImportSummary sum;
  addBatchAnswer(sum, Json{{"ok", true}, {"inserted", 3}, {"skipped", 5}, {"invalid", 1}});
  EXPECT_EQ(sum, (BankImportSummary{3, 4, 1}));
  addBatchAnswer(sum, Json{{"ok", true}, {"inserted", 2}, {"duplicates", 1}, {"skipped", 9}});
  addBatchAnswer(sum, Json{{"ok", true}, {"skipped", 1}, {"invalid", 3}});
  addBatchAnswer(sum, Json{{"ok", true}});
  EXPECT_EQ(sum, (BankImportSummary{5, 5, 4}));
  // An answer counts only if it says ok itself; a missing "ok" is a failure even with a number
  // beside it.
  for (const Json& bad : {Json{{"ok", false}}, Json{{"inserted", 1}}, Json::array(), Json()})
    EXPECT_THROW(addBatchAnswer(sum, bad), std::runtime_error) << bad.dump();
  // With nothing stored before the failure, the sentence about the batches already imported is
  // left out.
  EXPECT_EQ(bankImportFailureText({}), QStringLiteral("Der Import ist fehlgeschlagen."));
}

TEST_F(PaymentsTest, ABatchThatFailsReportsTheBatchesStoredBeforeItAndAnotherImportAddsOnlyTheRest) {
  QList<StatementRecord> records;
  for (int i = 1; i <= 1200; ++i) {
    StatementRecord r;
    r.bookingDate = r.valueDate = QDate(2026, 3, 1);
    // Amount and purpose both depend on i, so each record has its own duplicate key and hash and
    // none is skipped as a copy of another.
    r.amountCents = 100 + i;
    r.currency = QStringLiteral("EUR");
    r.purpose = QStringLiteral("Buchung %1").arg(i);
    r.hash = statementHash(statementDuplicateKey(r.bookingDate, r.amountCents, r.purpose, {}, {}), 1);
    records << r;
  }
  QList<int> batchSizes;
  // Makes the function the importer calls. `refuse` is copied because the returned lambda outlives
  // this call; what is captured by reference belongs to the test and lives longer than both
  // importers.
  const auto refuseThird = [&](bool refuse) {
    return [&, refuse](QString name, Json body) -> QCoro::Task<Json> {
      batchSizes << int(body["rows"].size());
      // The size was added just before, so three sizes mean that this is the third call. The rule
      // applies once, and the second import is not hit by it.
      if (refuse && batchSizes.size() == 3) {
        backend::FaultRule rule;
        rule.pathPattern = QStringLiteral("^/functions/v1/import_bank_transactions");
        rule.status = 500;
        rule.times = 1;
        fx.addFault(rule);
      }
      QCoro::Task<FunctionResponse> calling = invokeEdgeFunction(QPointer<BackendClient>(&client), name, body);
      const FunctionResponse response = co_await std::move(calling);
      co_return response.data.json;
    };
  };
  BankStatementImporter failing(refuseThird(true));
  try {
    await(failing.importRows(records));
    // Reached only if the import did not throw. Without this line such a run would pass the try
    // block unnoticed.
    ADD_FAILURE() << "the third batch was refused";
  } catch (const BankImportFailed& e) {
    // Two batches of 500 were stored, and the refused one adds nothing.
    EXPECT_EQ(e.stored, (BankImportSummary{1000, 0, 0}));
    EXPECT_EQ(bankImportFailureText(e.stored),
              QStringLiteral("Der Import ist fehlgeschlagen. Bis dahin: 1000 Umsätze importiert. Ein erneuter Import "
                             "überspringt schon vorhandene Umsätze."));
  }
  // 1200 records make 500, 500 and 200. The list ends there, so the refused batch was not sent a
  // second time.
  EXPECT_EQ(batchSizes, (QList<int>{500, 500, 200}));
  EXPECT_EQ(backendRows(QStringLiteral("bank_transaction")).size(), 1000u);

  // Starts the count of calls again; the recorder is shared by both importers.
  batchSizes.clear();
  BankStatementImporter again(refuseThird(false));
  // All 1200 records are sent again. The first 1000 are found by their hash and count as
  // duplicates, and the remaining 200 are added.
  EXPECT_EQ(await(again.importRows(records)), (BankImportSummary{200, 1000, 0}));
  EXPECT_EQ(batchSizes, (QList<int>{500, 500, 200}));
  EXPECT_EQ(backendRows(QStringLiteral("bank_transaction")).size(), 1200u);
}

// ---- the bank link test page ----

class BankApiDebugTest : public PaymentsTest {
 protected:
  // Returns only once the first load has ended, so a test can set the text without a late load
  // writing over it.
  std::unique_ptr<BankApiDebugViewModel> openPage() {
    auto viewModel = std::make_unique<BankApiDebugViewModel>(locator);
    viewModel->activate();  // as the page's first show does
    EXPECT_TRUE(runUntil([&] { return viewModel->loadFinished(); }));
    return viewModel;
  }
};

TEST_F(BankApiDebugTest, APracticeWithoutStoredAnswerStartsWithTheSampleAndNoSaveTime) {
  const auto viewModel = openPage();
  // Equal to a fresh state as a whole, so no other field may have been touched by the load either.
  EXPECT_EQ(viewModel->state(), BankApiDebugState{});
  EXPECT_EQ(viewModel->payload().text(), bankTestSampleResponse());
  EXPECT_EQ(bankTestSampleResponse(),
            QStringLiteral("[\n"
                           "  {\n"
                           "    \"id\": \"00000000-0000-0000-0000-000000000001\",\n"
                           "    \"betrag\": 50.0,\n"
                           "    \"waehrung\": \"EUR\",\n"
                           "    \"verwendungszweck\": \"Rechnung RG-0001\",\n"
                           "    \"buchungstext\": \"Gutschrift\",\n"
                           "    \"buchungsdatum\": \"2026-03-11 00:00:00\",\n"
                           "    \"wertstellungsdatum\": \"2026-03-12 00:00:00\",\n"
                           "    \"hash\": \"00000000-0000-0000-0000-0000000000aa\"\n"
                           "  }\n"
                           "]"));
}

TEST_F(BankApiDebugTest, OnlyAListIsSavedAndTheNewestAnswerIsShownIndentedWithItsTime) {
  const auto viewModel = openPage();
  // "null" is readable JSON but is told as invalid, while an object is told that a list is needed.
  // An empty list is a list and is stored.
  const struct {
    const char* text;
    Shown toast;
    bool stored;
  } cases[] = {
      {"{ kaputt", {"error", "Ungültiges JSON."}, false},
      {"null", {"error", "Ungültiges JSON."}, false},
      {R"({"betrag": 1})", {"error", "JSON muss eine Liste von Transaktionen sein."}, false},
      {"[]", {"info", "Dummy-Response gespeichert."}, true},
      {R"([{"id": "b-2", "betrag": 12.5}])", {"info", "Dummy-Response gespeichert."}, true},
  };
  // Counts the rows expected so far, 0, 0, 0, 1, 2, so a refused text that stored a row would show
  // at its own case.
  size_t stored = 0;
  for (const auto& c : cases) {
    viewModel->payload().setText(QString::fromUtf8(c.text));
    await(viewModel->saveDummyResponse());
    EXPECT_EQ(toasts->last(), c.toast) << c.text;
    EXPECT_FALSE(viewModel->state().isSaving) << c.text;
    if (c.stored) ++stored;
    EXPECT_EQ(backendRows(QStringLiteral("bank_api_dummy_response")).size(), stored) << c.text;
  }
  EXPECT_TRUE(viewModel->state().lastSavedAt);
  // The first stored row is the empty list. It is kept as a JSON array, not as text, and the
  // second save did not write over it.
  EXPECT_EQ(backendRows(QStringLiteral("bank_api_dummy_response"))[0]["payload"], Json::array());

  // A second view model has only the backend to read from. It shows the later of the two rows, and
  // the compact text comes back indented by two spaces.
  const auto reopened = openPage();
  EXPECT_EQ(reopened->payload().text(), QStringLiteral("[\n  {\n    \"id\": \"b-2\",\n    \"betrag\": 12.5\n  }\n]"));
  const Json newest = backendRows(QStringLiteral("bank_api_dummy_response"))[1];
  // The backend's own time of the row is expected, turned into local time, not the moment of the
  // click.
  EXPECT_EQ(reopened->state().lastSavedAt,
            DateTime::parse(fromStd(newest["created_at"].get<std::string>())).toLocal());

  // No bank here: the fetch says why and ends.
  await(reopened->triggerFetch());
  // Only the beginning is compared, as the reason of the backend follows it.
  EXPECT_TRUE(toasts->last().text.startsWith(QStringLiteral("Abruf fehlgeschlagen: "))) << toasts->last();
  EXPECT_FALSE(reopened->state().isTriggering);
}

// Signed in, but the practice row was never loaded.
class NoPracticeTest : public PaymentsTest {
 protected:
  // Leaves out the load of the practice on purpose. The patient is not created either and stays 0.
  void SetUp() override { setUpServices(); }
};

TEST_F(NoPracticeTest, WithoutAPracticeTheTestPageSavesAndFetchesNothing) {
  BankApiDebugViewModel viewModel(locator);
  viewModel.activate();
  // The load has to end without a practice too, or the page would wait forever.
  ASSERT_TRUE(runUntil([&] { return viewModel.loadFinished(); }));
  EXPECT_FALSE(viewModel.officeId());
  await(viewModel.saveDummyResponse());
  EXPECT_EQ(toasts->last(), (Shown{"error", "Praxis noch nicht geladen."}));
  // Both actions tell the same text. Without clearing, the fetch could stay silent and the save's
  // toast would pass for its own.
  toasts->shown.clear();
  await(viewModel.triggerFetch());
  EXPECT_EQ(toasts->shown, (std::vector<Shown>{{"error", "Praxis noch nicht geladen."}}));
  // The sample text is a valid list, so it is the missing practice alone that kept it from being
  // stored.
  EXPECT_TRUE(backendRows(QStringLiteral("bank_api_dummy_response")).empty());
}

}  // namespace
}  // namespace tolvane::payments
