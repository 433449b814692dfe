// The incoming payments' tab and the assignment from an invoice's side over
// the real local backend: the bookings shown by state and newest first,
// which bookings an invoice may take, and "Transaktion zuweisen" with its
// date check and the question about a short payment.
#include "../../data/tests/RepositoryFixture.h"
#include "ui/tests/support/RecordingToasts.h"
#include "data/repositories/DataServices.h"
#include "data/client/FunctionsClient.h"
#include "data/services/BankAccountService.h"
#include "payments/import/BankImportButton.h"
#include "payments/screens/IncomingPayments.h"
#include "payments/screens/IncomingPaymentsTab.h"
#include "shell/PaymentAssignDialogs.h"
#include "db/TableDaos.h"
#include "ui/cards/Cards.h"
#include "ui/page/TableView.h"
#include "ui/feedback/TextController.h"
#include "ui/text/ThemedText.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

namespace tolvane::payments {
namespace {

using tolvane::testing::await;

BankTransaction row(qint64 id, double euros, const char* status, int day, std::optional<qint64> invoice = {}) {
  BankTransaction t;
  t.id = id;
  t.amount = euros;
  t.matchingStatus = QString::fromLatin1(status);
  t.matchedInvoiceId = invoice;
  t.bookingDate = DateTime::local(2026, 3, day);
  return t;
}

QList<qint64> ids(const QList<BankTransaction>& rows) {
  QList<qint64> out;
  for (const BankTransaction& t : rows) out << t.id.value_or(0);
  return out;
}

TEST(IncomingPaymentsTabRules, TheChosenStatesNewestFirstAndTheBookingsAnInvoiceMayTake) {
  BankTransaction deleted = row(5, 10, "unmatched", 9);
  deleted.deleted = true;
  BankTransaction chargeback = row(6, -20, "matched", 4, 1);
  // A debit the practice paid itself (no invoice, no return keyword) and a
  // booking of 0 are no incoming payments; an unlinked return is.
  BankTransaction debit = row(4, -12, "unmatched", 6);
  debit.purpose = QStringLiteral("Miete März");
  BankTransaction returned = row(7, -30, "unmatched", 7);
  returned.purpose = QStringLiteral("RÜCKLASTSCHRIFT Rechnung R2603-1");
  const QList<BankTransaction> all{row(1, 10, "unmatched", 2), row(2, 30, "matched", 5, 1), row(3, 15, "other_output", 3),
                                   debit, deleted, chargeback, returned, row(8, 0, "unmatched", 8)};
  // What still needs the practice (the credit 1 without an invoice, the open
  // return 7) stays whatever is chosen; money taken back only with
  // "reversal".
  EXPECT_EQ(ids(shownIncomingPayments(all, {})), (QList<qint64>{7, 2, 3, 1}));
  EXPECT_EQ(ids(shownIncomingPayments(all, {QStringLiteral("unmatched")})), (QList<qint64>{7, 1}));
  EXPECT_EQ(ids(shownIncomingPayments(all, {QStringLiteral("reversal")})), (QList<qint64>{7, 6, 1}));
  EXPECT_EQ(ids(shownIncomingPayments(all, {QStringLiteral("matched")})), (QList<qint64>{7, 2, 1}));
  // An overpayment of a known invoice needs attention too, a partial one not.
  const QList<BankTransaction> mismatched{row(21, 80, "amount_mismatch", 3, 40), row(22, 30, "amount_mismatch", 2, 41)};
  const QHash<qint64, qint64> totals{{40, 5000}, {41, 5000}};
  const QHash<qint64, qint64> received{{40, 8000}, {41, 3000}};
  EXPECT_EQ(ids(shownIncomingPayments(mismatched, {QStringLiteral("unmatched")}, totals, received)),
            (QList<qint64>{21}));
  EXPECT_EQ(ids(assignableTransactions(all)), (QList<qint64>{1}));
  // Bookings of the same day keep the order they came in.
  EXPECT_EQ(ids(shownIncomingPayments({row(11, 5, "unmatched", 4), row(12, 6, "matched", 4, 1), row(13, 7, "unmatched", 9),
                                       row(14, 8, "unmatched", 4)},
                                      {})),
            (QList<qint64>{13, 11, 12, 14}));
}

class Answering : public shell::PaymentAssignDialogs {
 public:
  QCoro::Task<void> showSearchablePicker(QPointer<QWidget>, shell::SearchablePickerParams params) override {
    QWidget box;
    if (params.search && !searchFor.isEmpty()) params.search->setText(searchFor);
    QWidget* content = params.content(&box, {[this] { ++rebuilds; }, [this] { ++closes; }});
    shown = content ? content->findChildren<QWidget*>().size() : 0;
    const auto* text = dynamic_cast<const ui::ThemedText*>(content);
    emptyText = text ? text->text() : QString();
    if (QWidget* first = content ? content->findChild<QWidget*>(QStringLiteral("transaction_picker_row_0")) : nullptr) {
      QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
                          Qt::NoModifier);
      QCoreApplication::sendEvent(first, &release);
    }
    co_return;
  }
  QCoro::Task<bool> confirmPaymentBeforeInvoiceDate(QPointer<QWidget>, DateTime, Invoice) override {
    ++dateChecks;
    co_return true;
  }
  QCoro::Task<std::optional<shell::PartialAssignChoice>> askPartialAssignChoice(QPointer<QWidget>, double amount,
                                                                                double missing) override {
    asked << qMakePair(amount, missing);
    co_return partial;
  }
  QString searchFor;  // typed into the picker's search before its content is built
  QString emptyText;  // the content when it is only a text
  qsizetype shown = 0;
  int closes = 0;
  int rebuilds = 0;
  int dateChecks = 0;
  QList<QPair<double, double>> asked;
  std::optional<shell::PartialAssignChoice> partial = shell::PartialAssignChoice::assignOnly;
};

class AssignFromInvoiceTest : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
    ASSERT_TRUE(await(offices().loadOffice()));
    locator.registerSingleton<ui::ToastService>(toasts);
    locator.registerSingleton<BankTransactionService>(std::make_shared<BankTransactionService>(entities()));
    locator.registerSingleton<shell::PaymentAssignDialogs>(dialogs);
    patient = insertBackend("patient", Json{{"last_name", "Muster"}});
  }
  Invoice invoice(qint64 cents, const char* number = "R2603-9") {
    Invoice i;
    i.id = insertBackend("invoice", Json{{"patient_id", patient}, {"total_cents", cents}, {"status", "issued"},
                                         {"public_invoice_number", number}});
    i.officeId = office();
    i.patientId = patient;
    i.totalCents = cents;
    i.status = QStringLiteral("issued");
    i.createdAt = DateTime::local(2026, 3, 1);
    return i;
  }
  // Written as the application writes it: on the backend and in the local rows.
  qint64 booking(double euros) {
    BankTransaction t;
    t.officeId = office();
    t.externalId = t.hash = QStringLiteral("b");
    t.amount = euros;
    t.purpose = QStringLiteral("Überweisung");
    t.bookingDate = DateTime::local(2026, 3, 5);
    const QList<BankTransaction> stored = await(locator.get<BankTransactionService>()->addAll({t}));
    return stored.isEmpty() ? 0 : stored.first().id.value_or(0);
  }
  std::shared_ptr<testing::RecordingToasts> toasts = std::make_shared<testing::RecordingToasts>();
  std::shared_ptr<Answering> dialogs = std::make_shared<Answering>();
  qint64 patient = 0;
};

TEST_F(AssignFromInvoiceTest, AShortPaymentAsksAndTheAnswerDecides) {
  const Invoice inv = invoice(10000);
  const qint64 id = booking(60.0);
  {
    // The picker reads the local rows: wait until the booking arrived there.
    tolvane::testing::Collector<QList<BankTransaction>> rows(locator.get<BankTransactionService>()->watchAll());
    ASSERT_TRUE(rows.waitUntil([](const QList<BankTransaction>& r) { return !r.isEmpty(); }));
  }
  QWidget page;
  // "Abbrechen" to the question: nothing is assigned.
  dialogs->partial = shell::PartialAssignChoice::cancel;
  EXPECT_FALSE(await(assignIncomingPaymentToInvoice(&locator, &page, inv)));
  ASSERT_EQ(dialogs->asked.size(), 1);
  EXPECT_EQ(dialogs->asked[0], qMakePair(60.0, 40.0));
  EXPECT_FALSE(backendRow("bank_transaction", id).contains("matched_invoice_id") &&
               backendRow("bank_transaction", id)["matched_invoice_id"].is_number());
  // "Nur zuweisen": the booking now belongs to the invoice.
  dialogs->partial = shell::PartialAssignChoice::assignOnly;
  EXPECT_TRUE(await(assignIncomingPaymentToInvoice(&locator, &page, inv)));
  EXPECT_EQ(backendRow("bank_transaction", id)["matched_invoice_id"], Json(*inv.id));
  EXPECT_EQ(dialogs->dateChecks, 2);
  EXPECT_EQ(toasts->last(), (testing::Shown{"info", "Kontoeingang wurde der Rechnung zugewiesen."}));
  // A partial payment leaves the picker open for further bookings.
  EXPECT_EQ(dialogs->closes, 0);
  EXPECT_EQ(dialogs->rebuilds, 1);
}

// A booking that pays the rest (0,004 € open counts as paid) closes the picker.
TEST_F(AssignFromInvoiceTest, AFullPaymentClosesThePicker) {
  const Invoice inv = invoice(6000);
  const qint64 id = booking(59.996);
  {
    tolvane::testing::Collector<QList<BankTransaction>> rows(locator.get<BankTransactionService>()->watchAll());
    ASSERT_TRUE(rows.waitUntil([](const QList<BankTransaction>& r) { return !r.isEmpty(); }));
  }
  QWidget page;
  EXPECT_TRUE(await(assignIncomingPaymentToInvoice(&locator, &page, inv)));
  EXPECT_TRUE(dialogs->asked.isEmpty());
  EXPECT_EQ(backendRow("bank_transaction", id)["matched_invoice_id"], Json(*inv.id));
  EXPECT_EQ(dialogs->closes, 1);
  EXPECT_EQ(toasts->last(), (testing::Shown{"info", "Kontoeingang wurde der Rechnung zugewiesen."}));
}

// With no free booking left the picker says so, in words that tell a
// search that found nothing from bookings that are all taken.
TEST_F(AssignFromInvoiceTest, ThePickerWithoutFreeBookingsSaysWhy) {
  const Invoice inv = invoice(6000);
  const Invoice other = invoice(1000, "R2603-10");
  const qint64 id = booking(10.0);
  {
    tolvane::testing::Collector<QList<BankTransaction>> rows(locator.get<BankTransactionService>()->watchAll());
    ASSERT_TRUE(rows.waitUntil([](const QList<BankTransaction>& r) { return !r.isEmpty(); }));
  }
  QWidget page;
  const struct {
    const char* search;
    bool taken;
    const char* text;
  } cases[] = {
      {"zzz", false, "Keine passenden freien Kontoeingänge gefunden."},
      {"", true, "Keine freien Kontoeingänge gefunden."},
      {"zzz", true, "Keine passenden freien Kontoeingänge gefunden."},
  };
  bool assigned = false;
  for (const auto& c : cases) {
    if (c.taken && !assigned) {
      // The only booking goes to another invoice: none is left free.
      dialogs->searchFor.clear();
      ASSERT_TRUE(await(assignIncomingPaymentToInvoice(&locator, &page, other)));
      tolvane::testing::Collector<QList<BankTransaction>> rows(locator.get<BankTransactionService>()->watchAll());
      ASSERT_TRUE(rows.waitUntil([id](const QList<BankTransaction>& r) {
        return !r.isEmpty() && r.first().id == id && r.first().matchedInvoiceId.has_value();
      }));
      assigned = true;
    }
    dialogs->searchFor = QString::fromUtf8(c.search);
    EXPECT_FALSE(await(assignIncomingPaymentToInvoice(&locator, &page, inv))) << c.search;
    EXPECT_EQ(dialogs->emptyText, QString::fromUtf8(c.text)) << c.search << c.taken;
  }
}

class IncomingPaymentsTabTest : public AssignFromInvoiceTest {
 protected:
  void SetUp() override {
    AssignFromInvoiceTest::SetUp();
    locator.registerSingleton<BankAccountService>(
        std::make_shared<BankAccountService>(QPointer<BackendClient>(locator.get<BackendClient>().get())));
  }
};

// An imported statement is account data as a fetch is: the status line
// beside "Importieren" reads the new state once the import is stored.
TEST_F(IncomingPaymentsTabTest, AnImportedStatementUpdatesTheFetchStatusLine) {
  IncomingPaymentsTab tab(locator);
  auto* line = tab.findChild<BankFetchStatusLine*>();
  auto* button = tab.findChild<BankImportButton*>();
  ASSERT_TRUE(line && button);
  QCoreApplication::processEvents();
  EXPECT_FALSE(line->status().lastFetchedAt.has_value());

  const Json record{{"hash", "s-1"}, {"booking_date", "2026-03-11"}, {"amount", 25.0}, {"purpose", "Rechnung"}};
  const FunctionResponse stored = await(invokeEdgeFunction(locator.get<BackendClient>().get(),
                                                           QStringLiteral("import_bank_transactions"),
                                                           Json{{"rows", Json::array({record})}}));
  ASSERT_EQ(stored.data.json["inserted"], Json(1));
  Q_EMIT button->imported();
  EXPECT_TRUE(tolvane::testing::runUntil([line] { return line->status().lastFetchedAt.has_value(); }));
  EXPECT_TRUE(bankFetchStatusText(line->status()).startsWith(QStringLiteral("Stand: ")));
}

// The rows' states follow the invoices as they change, and the chosen chips
// which bookings are listed, over the local file's watched rows.
TEST_F(IncomingPaymentsTabTest, TheRowsFollowTheInvoicesAndTheChosenStates) {
  Invoice inv = invoice(2000);
  db::invoiceDao(*database).insertAllOrReplace({inv});
  BankTransaction over = row(901, 30, "amount_mismatch", 5, inv.id);
  BankTransaction open = row(902, 10, "unmatched", 6);
  for (BankTransaction* t : {&over, &open}) t->officeId = office();
  db::bankTransactionDao(*database).insertAllOrReplace({over, open});

  IncomingPaymentsTab tab(locator);
  // The labels of the listed rows, newest first.
  const auto labels = [&tab] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList out;
    auto* table = tab.findChild<ui::TableView*>(QStringLiteral("incoming_payments_table"));
    for (int r = 0; table && r < table->rowCount(); ++r)
      if (QWidget* cell = table->cell(r, 5))
        if (auto* pill = cell->findChild<ui::Pill*>()) out << pill->params().label;
    return out;
  };
  const QStringList both{QStringLiteral("Keine Rechnung"), QStringLiteral("Überzahlt")};
  EXPECT_TRUE(tolvane::testing::runUntil([&] { return labels() == both; })) << labels().join(u',').toStdString();

  // A partial payment needs nothing more: the tab, opened on the bookings
  // without an invoice, no longer lists it.
  EXPECT_EQ(tab.statuses(), QSet<QString>{QStringLiteral("unmatched")});
  inv.totalCents = 5000;
  db::invoiceDao(*database).insertAllOrReplace({inv});
  const QStringList unassigned{QStringLiteral("Keine Rechnung")};
  EXPECT_TRUE(tolvane::testing::runUntil([&] { return labels() == unassigned; })) << labels().join(u',').toStdString();

  // The booking without an invoice stays whatever is chosen.
  const QStringList partial{QStringLiteral("Keine Rechnung"), QStringLiteral("Teilzahlung")};
  tab.setStatuses({QStringLiteral("amount_mismatch")});
  EXPECT_EQ(labels(), partial);
  tab.setStatuses({QStringLiteral("matched")});
  EXPECT_EQ(labels(), unassigned);
  tab.setStatuses({});
  EXPECT_EQ(labels(), partial);
}

// The tab's search field finds a booking by its payer, purpose, IBAN,
// amount (also without the thousands dot), date, invoice number or status;
// a search without hits says so.
TEST_F(IncomingPaymentsTabTest, TheSearchFindsBookingsByTheirShownTexts) {
  Invoice inv = invoice(123456, "R2603-9");
  inv.publicInvoiceNumber = QStringLiteral("R2603-9");
  db::invoiceDao(*database).insertAllOrReplace({inv});
  BankTransaction paid = row(911, 1234.56, "matched", 5, inv.id);
  paid.counterpartyName = QStringLiteral("Erika Muster");
  paid.purpose = QStringLiteral("Rechnung vom März");
  BankTransaction open = row(912, 10, "unmatched", 6);
  open.counterpartyIban = QStringLiteral("DE02120300000000202051");
  for (BankTransaction* t : {&paid, &open}) t->officeId = office();
  db::bankTransactionDao(*database).insertAllOrReplace({paid, open});

  IncomingPaymentsTab tab(locator);
  tab.setStatuses({});
  auto* list = tab.findChild<IncomingPaymentsList*>();
  auto* search = tab.findChild<QLineEdit*>(QStringLiteral("incoming_search"));
  ASSERT_TRUE(list && search);
  EXPECT_EQ(search->placeholderText(), QStringLiteral("Suchen"));
  ASSERT_TRUE(tolvane::testing::runUntil([&] { return list->rowCount() == 2; }));
  // The invoice's number is found once the invoices have come in.
  search->setText(QStringLiteral("r2603-9"));
  ASSERT_TRUE(tolvane::testing::runUntil([&] { return list->rowCount() == 1; }));
  const auto emptyText = [&tab] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget* empty = tab.findChild<QWidget*>(QStringLiteral("incoming_payments_empty"));
    auto* text = empty ? empty->findChild<ui::ThemedText*>() : nullptr;
    return text ? text->text() : QString();
  };
  struct Case {
    const char* search;
    int rows;
  };
  const QList<Case> cases = {
      {"  muster ", 1}, {"MÄRZ", 1},     {"DE0212", 1},         {"1.234,56", 1}, {"1234,56", 1},
      {"11.03.2026", 0}, {"05.03.2026", 1}, {"r2603-9", 1}, {"Keine Rechnung", 1}, {"zugeordnet", 1},
      {"unbekannt", 1}, {"", 2},
  };
  for (const Case& c : cases) {
    search->setText(QString::fromUtf8(c.search));
    EXPECT_EQ(list->rowCount(), c.rows) << c.search;
  }
  search->setText(QStringLiteral("nichts dergleichen"));
  EXPECT_EQ(list->rowCount(), 0);
  EXPECT_EQ(emptyText(), QStringLiteral("Keine passenden Einträge gefunden."));
  search->clear();
  tab.setStatuses({QStringLiteral("other_output")});
  EXPECT_EQ(list->rowCount(), 1);  // the booking without an invoice stays
}

// The headers "Name", "Betrag", "Datum" and "Status" order the list, first
// ascending, then the other way on a second tap.
TEST_F(IncomingPaymentsTabTest, TheHeadersOrderTheBookings) {
  BankTransaction anna = row(921, 30, "unmatched", 4);
  anna.counterpartyName = QStringLiteral("Anna");
  BankTransaction zoe = row(922, 5, "other_output", 9);
  zoe.counterpartyName = QStringLiteral("Zoe");
  BankTransaction bert = row(923, 12.5, "matched", 6);
  bert.counterpartyName = QStringLiteral("Bert");
  for (BankTransaction* t : {&anna, &zoe, &bert}) t->officeId = office();
  db::bankTransactionDao(*database).insertAllOrReplace({anna, zoe, bert});

  IncomingPaymentsTab tab(locator);
  tab.setStatuses({});
  const auto names = [&tab] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList out;
    auto* table = tab.findChild<ui::TableView*>(QStringLiteral("incoming_payments_table"));
    for (int r = 0; table && r < table->rowCount(); ++r)
      if (QWidget* cell = table->cell(r, 0))
        if (auto* text = cell->findChild<ui::ThemedText*>()) out << text->text();
    return out;
  };
  ASSERT_TRUE(tolvane::testing::runUntil([&] { return names().size() == 3; }));
  EXPECT_EQ(names(), (QStringList{"Zoe", "Bert", "Anna"}));  // newest booking first
  const auto tap = [&tab](const char* key) {
    auto* header = tab.findChild<QPushButton*>(QStringLiteral("incoming_sort_") + QString::fromLatin1(key));
    ASSERT_NE(header, nullptr) << key;
    header->click();
  };
  struct Case {
    const char* key;
    QStringList order;
  };
  const QList<Case> cases = {
      {"name", {"Anna", "Bert", "Zoe"}},   {"name", {"Zoe", "Bert", "Anna"}},
      {"amount", {"Zoe", "Bert", "Anna"}}, {"amount", {"Anna", "Bert", "Zoe"}},
      {"date", {"Anna", "Bert", "Zoe"}},   {"status", {"Anna", "Zoe", "Bert"}},
  };
  for (const Case& c : cases) {
    tap(c.key);
    EXPECT_EQ(names(), c.order) << c.key;
  }
}

}  // namespace
}  // namespace tolvane::payments
