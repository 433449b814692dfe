// The payments screens in a window: the statement import's two views with
// their buttons, the incoming payments' list with its status line and
// filter, a booking's detail page, the bank call log card and the test
// page. The checks are wiring; with TOLVANE_SCREENSHOTS naming a folder
// each screen is kept as a picture there.
#include "ui/tests/support/RecordingToasts.h"
#include "core/ServiceLocator.h"
#include "core/tests/EventDrain.h"
#include "payments/import/BankImportMappingDialog.h"
#include "payments/screens/BankApiLog.h"
#include "payments/screens/BankFetchStatus.h"
#include "payments/screens/BankTransactionDetailPage.h"
#include "shell/page/PageFlight.h"
#include "payments/screens/IncomingPayments.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/fields/Choices.h"
#include "ui/feedback/Dialog.h"
#include "ui/fields/SelectField.h"
#include "ui/text/ThemedText.h"
#include "ui/tests/support/Screenshots.h"

#include <QApplication>
#include <QListView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tolvane::payments {
namespace {

// Widgets that change or open after a click do so through posted events, so the tests drain after
// such a step and look for widgets only then.
void drain() { tolvane::testing::drainPostedEvents(); }

// Finds the first dialog under the window that is not closed yet; a closed one can still hang in
// the tree and has to be passed over. Returns nullptr when none is open, so callers assert before
// they use it. The pointer holds for one view only: ask again after each step that opens another.
ui::AppDialog* openDialog(QWidget& window) {
  for (ui::AppDialog* d : window.findChildren<ui::AppDialog*>())
    if (!d->isClosed()) return d;
  return nullptr;
}

// Builds a booking whose texts and date all follow from the id: 7 gives the purpose "Rechnung
// R2603-7 …" and 7 March 2026. The id doubles as the day, so it has to stay between 1 and 31. The
// name is read as UTF-8 because it may hold umlauts; the status is a plain Latin-1 word.
BankTransaction windowBooking(qint64 id, double euros, const char* name, const char* status,
                        std::optional<qint64> invoice = std::nullopt) {
  BankTransaction t;
  t.id = id;
  t.amount = euros;
  t.counterpartyName = QString::fromUtf8(name);
  // One last digit from the id keeps the IBAN at its 22 characters, also for ids of two digits.
  t.counterpartyIban = QStringLiteral("DE0212030000000020205%1").arg(id % 10);
  t.purpose = QStringLiteral("Rechnung R2603-%1 Physiotherapie März").arg(id);
  t.bookingDate = DateTime::local(2026, 3, int(id), 9, 0);
  t.matchingStatus = QString::fromLatin1(status);
  t.matchedInvoiceId = invoice;
  return t;
}

TEST(PaymentsWindow, TheStatementImportShowsTheSampleThenTheChoicesThenEveryBooking) {
  QWidget window;
  window.resize(1100, 800);
  window.show();
  // Two rows can be read and one cannot: "kein Datum" is no date. The first row has no IBAN and
  // still counts, so only date and amount decide whether a row becomes a booking.
  const StatementTable table{{"Buchungstag", "Verwendungszweck", "Betrag", "Name", "IBAN"},
                             {{"02.03.2026", "R2603-7 Physiotherapie", "-12,50", "Stadtwerke", ""},
                              {"03.03.2026", "R2603-8 Krankengymnastik", "60,00", "Erika Muster", "DE02120300000000202051"},
                              {"kein Datum", "", "1,00", "", ""}},
                             QStringLiteral("umsaetze.csv")};
  const QHash<QString, BankImportField> proposal{{"Buchungstag", BankImportField::bookingDate},
                                                 {"Verwendungszweck", BankImportField::purpose},
                                                 {"Betrag", BankImportField::amount},
                                                 {"Name", BankImportField::counterpartyName},
                                                 {"IBAN", BankImportField::counterpartyIban}};
  // Two layers: the outer one is filled once the whole flow has ended, the inner one only if it
  // ended with bookings. A plain optional could not tell "still open" from "ended without a
  // result".
  std::optional<std::optional<StatementParseResult>> result;
  // The flow keeps running while the test clicks through the dialogs; the callback writes into
  // result by reference at its end.
  ui::launch(showBankImportMappingDialog(&window, table, proposal, false), &window,
             [&](std::optional<StatementParseResult> r) { result = std::move(r); });
  drain();
  ui::AppDialog* first = openDialog(window);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->params().title, QStringLiteral("Kontoauszug importieren"));
  // The example widget without the mapping widget tells the sample view from the editor.
  EXPECT_TRUE(first->findChild<QWidget*>(QStringLiteral("bank_import_example_Betrag")));
  EXPECT_FALSE(first->findChild<QWidget*>(QStringLiteral("bank_import_mapping")));
  tolvane::testing::keepScreenshot(window.window(), "bank_import_sample");

  // "Passt nicht – Zuordnung anpassen": the choices show, one per field.
  static_cast<ui::AppButton*>(first->buttonFor(ui::DialogButtonRole::extra))->click();
  drain();
  ui::AppDialog* editor = openDialog(window);
  ASSERT_TRUE(editor);
  ASSERT_TRUE(editor->findChild<QWidget*>(QStringLiteral("bank_import_mapping")));
  auto* date = editor->findChild<ui::SelectFieldBase*>(QStringLiteral("bank_import_bookingDate"));
  ASSERT_TRUE(date);
  // The editor starts from the proposal handed in, so the date field already shows its column.
  EXPECT_EQ(date->shownText(), QStringLiteral("Buchungstag"));
  tolvane::testing::keepScreenshot(window.window(), "bank_import_editor");
  // Choosing "Keine Spalte" for the date reads no booking: the view opens
  // again without "Passt, weiter".
  date->choose(0);
  drain();
  // The choice opened the view anew, so editor is fetched again and date from the view before is
  // not used any more.
  editor = openDialog(window);
  ASSERT_TRUE(editor);
  auto* counts = editor->findChild<ui::ThemedText*>(QStringLiteral("bank_import_counts"));
  ASSERT_TRUE(counts);
  // Without a date column none of the three rows has a date, so even the two good ones land in the
  // second number.
  EXPECT_EQ(counts->text(), QStringLiteral("0 Umsätze erkannt, 3 ohne Datum oder Betrag."));
  EXPECT_FALSE(editor->buttonFor(ui::DialogButtonRole::confirm));
  // Entry 0 is "Keine Spalte", so the columns start at 1, and 1 is "Buchungstag". With the date
  // back, rows one and two are read again and only "kein Datum" is left over.
  editor->findChild<ui::SelectFieldBase*>(QStringLiteral("bank_import_bookingDate"))->choose(1);
  drain();
  editor = openDialog(window);
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->findChild<ui::ThemedText*>(QStringLiteral("bank_import_counts"))->text(),
            QStringLiteral("2 Umsätze erkannt, 1 ohne Datum oder Betrag."));
  ASSERT_TRUE(editor->buttonFor(ui::DialogButtonRole::confirm));

  editor->confirm();
  drain();
  ui::AppDialog* confirm = openDialog(window);
  ASSERT_TRUE(confirm);
  EXPECT_EQ(confirm->params().title, QStringLiteral("Wurde richtig ausgelesen?"));
  auto* body = confirm->findChild<BankImportConfirmBody*>();
  ASSERT_TRUE(body);
  // The row without a date is gone before this step; the list holds only what will be imported.
  EXPECT_EQ(body->list()->model()->rowCount(), 2);
  // Keys count from 0, so the second row ends in 1.
  EXPECT_EQ(body->list()->model()->index(1, 0).data(BankImportPreviewModel::kKeyRole).toString(),
            QStringLiteral("bank_import_preview_1"));
  // The list's height has a limit of 320, so that a long statement scrolls inside the dialog.
  EXPECT_LE(body->list()->height(), 320);
  tolvane::testing::keepScreenshot(window.window(), "bank_import_confirmation");
  confirm->confirm();
  drain();
  // The outer layer is asserted first, as *result may only be read once the callback has run.
  ASSERT_TRUE(result);
  ASSERT_TRUE(*result);
  EXPECT_EQ((*result)->records.size(), 2);
}

TEST(PaymentsWindow, TheIncomingPaymentsWithStatusLineFilterAndCallLog) {
  QWidget window;
  window.resize(1100, 800);
  auto* layout = new QVBoxLayout(&window);
  // The error text is what brings up the icon looked for below.
  layout->addWidget(new BankFetchStatusLine({DateTime::local(2026, 3, 12, 9, 30), DateTime::local(2026, 3, 13, 7, 5),
                                             QStringLiteral("401 invalid token")}));
  QSet<QString> chosen{QStringLiteral("unmatched")};
  // The callback replaces the test's own set, so a click on a chip can be read from chosen
  // afterwards.
  auto* bar = new BankTransactionStatusFilterBar(true, chosen, [&](QSet<QString> s) { chosen = s; }, [] {});
  layout->addWidget(bar);
  Invoice invoice;
  invoice.id = 1;
  // Invoices count in cents and bookings in euros: 9000 here is the 90.0 of booking 1.
  invoice.totalCents = 9000;
  invoice.status = QStringLiteral("paid");
  invoice.publicInvoiceNumber = QStringLiteral("R2603-1");
  layout->addWidget(new IncomingPaymentsList(
      IncomingPaymentsInput{{windowBooking(1, 90.0, "Müller GmbH", "matched", 1), windowBooking(2, 45.0, "Erika Muster", "unmatched"),
                             windowBooking(3, -30.0, "Stadtwerke", "unmatched"), windowBooking(4, 120.0, "Ben Ost", "other_output")},
                            QString(),
                            {invoice},
                            {{1, 9000}}},
      nullptr, [](const BankTransaction&) {}));
  // The log's entries come from this function instead of the backend, whatever id it is asked for.
  // One failed and one good call are given, the good one without a response text.
  auto rows = std::make_shared<BankApiLogRepository>([](qint64) -> QCoro::Task<Json> {
    co_return Json::array({Json{{"id", 3}, {"created_at", "2026-03-13T06:05:00Z"}, {"step", "kontoumsaetze"},
                                {"ok", false}, {"http_status", 401}, {"duration_ms", 84},
                                {"response", "invalid token"}},
                           Json{{"id", 2}, {"created_at", "2026-03-12T08:30:00Z"}, {"step", "user_token"},
                                {"ok", true}, {"http_status", 200}, {"duration_ms", 120}}});
  });
  layout->addWidget(new BankApiLogCard(rows, 1, true));
  layout->addStretch(1);
  window.show();
  drain();
  EXPECT_TRUE(window.findChild<QWidget*>(QStringLiteral("bank_fetch_error_icon")));
  // Rows are named by position, not by the entry's id: the two entries have the ids 3 and 2.
  EXPECT_TRUE(window.findChild<QWidget*>(QStringLiteral("bank_api_log_row_1")));
  tolvane::testing::keepScreenshot(window.window(), "incoming_payments");
  // A chip's toggle hands the new set on.
  const QList<ui::ChoiceChip*> chips = bar->panel()->findChildren<ui::ChoiceChip*>();
  ASSERT_EQ(chips.size(), 5);
  // The chip at index 2 is "matched". The click adds it to "unmatched", which was chosen from the
  // start, so the callback gets both.
  chips[2]->click();
  EXPECT_EQ(chosen, (QSet<QString>{QStringLiteral("unmatched"), QStringLiteral("matched")}));
}

TEST(PaymentsWindow, TheDetailPageOfALinkedBooking) {
  // Locator, streams and sources are declared before the window, so they are destroyed after it.
  // The page's factory keeps a bare pointer to the locator and needs this order.
  ServiceLocator locator;
  locator.registerSingleton<ui::ToastService>(std::make_shared<testing::RecordingToasts>());
  StreamController<QList<Invoice>> invoices;
  StreamController<QList<Patient>> patients;
  BankTransactionDetailSources sources;
  sources.invoices = invoices.stream();
  sources.patients = patients.stream();
  // 100 euros against an invoice of 90 euros, hence "amount_mismatch"; the booking is linked all
  // the same.
  auto initial = std::make_shared<const BankTransaction>(windowBooking(7, 100.0, "Müller GmbH", "amount_mismatch", 1));
  ServiceLocator* l = &locator;
  QWidget window;
  window.resize(1100, 800);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  // The page gets a factory, not a finished view model. The lambda holds copies of sources and
  // initial, so it does not depend on these locals.
  auto* page = new BankTransactionDetailPage(
      [l, sources, initial] { return std::make_unique<BankTransactionDetailViewModel>(*l, sources, 7, initial); },
      std::make_shared<PaymentAssignDialogsImpl>());
  layout->addWidget(page);
  window.show();
  Invoice invoice;
  invoice.id = 1;
  invoice.patientId = 40;
  invoice.totalCents = 9000;
  invoice.status = QStringLiteral("issued");
  invoice.publicInvoiceNumber = QStringLiteral("R2603-1");
  // Invoice and patient arrive only after the page is shown, so it has to fill in the card while
  // open. The invoice's patientId 40 is the link to the patient added next.
  invoices.add({invoice});
  Patient patient;
  patient.id = 40;
  patient.firstName = QStringLiteral("Zuri");
  patient.lastName = QStringLiteral("Mueller");
  patients.add({patient});
  drain();
  EXPECT_EQ(page->objectName(), QStringLiteral("bank_transaction_7"));
  EXPECT_EQ(shell::pageFlightTag(page), QStringLiteral("bank_transaction_7"));
  QWidget* card = page->findChild<QWidget*>(QStringLiteral("bank_transaction_invoice_card"));
  ASSERT_TRUE(card);
  // The accessible name sits on the widget around the card, not on the card itself.
  EXPECT_EQ(card->parentWidget()->accessibleName(), QStringLiteral("Zugewiesene Rechnung"));
  EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("bank_transaction_other_income")));
  tolvane::testing::keepScreenshot(window.window(), "bank_transaction_detail");
  page->openInvoicePicker();
  drain();
  ASSERT_TRUE(openDialog(window));
  EXPECT_TRUE(openDialog(window)->findChild<QWidget*>(QStringLiteral("invoice_picker_row_0")));
  tolvane::testing::keepScreenshot(window.window(), "bank_transaction_invoice_picker");
  // Closes the picker without a choice; the drain after it lets the waiting code finish while page
  // and window still exist.
  openDialog(window)->closeWith(std::nullopt);
  drain();
}

}  // namespace
}  // namespace tolvane::payments
