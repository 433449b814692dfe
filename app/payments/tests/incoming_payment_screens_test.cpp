// The incoming payments' screens without a window: the rows of the list and
// their widths, the pickers' search and order, the date check of an
// assignment, and the detail page's state holder (linked invoice, its
// prescription and patient, hints, open invoices, actions); then the
// wiring of the list and the detail page with its picker.
#include "ui/tests/support/RecordingToasts.h"
#include "core/ServiceLocator.h"
#include "core/tests/EventDrain.h"
#include "core/tests/TaskWait.h"
#include "payments/BankTransactionRules.h"
#include "payments/screens/AssignPicker.h"
#include "payments/screens/BankTransactionDetailViewModel.h"
#include "payments/screens/BankTransactionDetailPage.h"
#include "payments/screens/IncomingPayments.h"
#include "shell/page/PageFlight.h"
#include "ui/feedback/TextController.h"
#include "ui/cards/Cards.h"
#include "ui/page/TableView.h"

#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace tolvane::payments {
namespace {

using testing::RecordingToasts;
using testing::Shown;
using tolvane::testing::await;

// Runs the posted events. The tests call it after feeding a stream or starting a task and before
// looking at the result.
void drain() { tolvane::testing::drainPostedEvents(); }

// The amount is in euros as a double, whereas invoices count in cents. The matching status follows
// the invoice id, so a booking made here is never linked and unmatched at the same time.
BankTransaction screenBooking(qint64 id, double euros, std::optional<qint64> invoiceId = std::nullopt) {
  BankTransaction t;
  t.id = id;
  t.amount = euros;
  t.counterpartyName = QStringLiteral("Müller GmbH");
  t.counterpartyIban = QStringLiteral("DE02120300000000202051");
  t.purpose = QStringLiteral("Rechnung R2603-7");
  t.bookingDate = DateTime::local(2026, 3, 10, 8, 0);
  t.matchedInvoiceId = invoiceId;
  t.matchingStatus = invoiceId ? QStringLiteral("matched") : QStringLiteral("unmatched");
  return t;
}

// The other values follow from the id: invoice 1 belongs to patient 41 and was created on 1 March,
// so a higher id is a newer invoice. The id is also the day and must stay between 1 and 31.
Invoice invoiceOf(qint64 id, qint64 cents, QString status = QStringLiteral("issued")) {
  Invoice i;
  i.id = id;
  i.patientId = 40 + id;
  i.totalCents = cents;
  i.status = std::move(status);
  i.publicInvoiceNumber = QStringLiteral("R2603-%1").arg(id);
  i.createdAt = DateTime::local(2026, 3, int(id), 9, 0);
  return i;
}

// ---- rows ----

TEST(IncomingPaymentRows, TheRowsCellsAndWhichColumnsShowAtAWidth) {
  const QList<Invoice> invoices{invoiceOf(1, 9000)};
  // The last argument maps invoice ids to the cents received: 9000 against a total of 9000, so
  // invoice 1 is fully paid by this booking.
  const IncomingPaymentRow r = incomingPaymentRow(screenBooking(5, 90.0, 1), invoices, {{1, 9000}});
  EXPECT_EQ(r.name, QStringLiteral("Müller GmbH"));
  EXPECT_EQ(r.amount, QStringLiteral("90,00 €"));
  EXPECT_EQ(r.date, QStringLiteral("10.03.2026"));
  // Characters five to eight are masked and the rest stays readable, so the length of 22 does not
  // change.
  EXPECT_EQ(r.iban, QStringLiteral("DE02****00000000202051"));
  EXPECT_EQ(r.status, QStringLiteral("Zugeordnet"));
  EXPECT_TRUE(r.tappable);
  EXPECT_EQ(r.transitionTag, QStringLiteral("bank_transaction_5"));
  BankTransaction noId = screenBooking(0, 1.0);
  // The id decides whether a row can be opened and has a transition tag; a missing name or IBAN
  // only changes the text shown.
  noId.id.reset();
  noId.counterpartyName.reset();
  noId.counterpartyIban.reset();
  const IncomingPaymentRow bare = incomingPaymentRow(noId, {}, {});
  EXPECT_FALSE(bare.tappable);
  EXPECT_TRUE(bare.transitionTag.isEmpty());
  EXPECT_EQ(bare.name, QStringLiteral("Unbekannt"));
  EXPECT_EQ(bare.iban, QStringLiteral("-"));

  // The pairs 699/700 and 899/900 sit on both sides of the two limits: column 1 appears from 700
  // pixels on and column 4 from 900, both limits included.
  const QList<ui::TableColumn> columns = incomingPaymentColumns();
  const struct {
    int width;
    QList<int> shown;
  } widths[] = {{699, {0, 2, 3, 5}}, {700, {0, 1, 2, 3, 5}}, {899, {0, 1, 2, 3, 5}}, {900, {0, 1, 2, 3, 4, 5}}};
  for (const auto& w : widths) EXPECT_EQ(ui::TableView::visibleColumns(columns, w.width), w.shown) << w.width;
}

// ---- pickers ----

TEST(AssignPickers, TheSearchIgnoresSpacesAndThousandsDotsAndTheOrderFollowsTheKey) {
  // The total is filled with the formatted text, because the search looks at what the user sees
  // and not at the cents.
  const auto row = [](qint64 id, qint64 cents, const char* patient) {
    InvoicePickerRow r;
    r.invoice = invoiceOf(id, cents);
    r.number = QStringLiteral("R-%1").arg(id);
    r.patient = QString::fromUtf8(patient);
    r.units = QStringLiteral("3 von 10");
    r.total = formatEuroAmount(double(cents) / 100.0);
    return r;
  };
  // Number, amount and patient each sort these rows differently, so a sort by the wrong key cannot
  // pass unnoticed.
  const QList<InvoicePickerRow> rows{row(1, 123450, "Zuri Mueller"), row(2, 9000, "Anna Berg"), row(3, 50000, "Ben Ost")};
  const auto numbers = [](const QList<InvoicePickerRow>& shown) {
    QStringList out;
    for (const InvoicePickerRow& r : shown) out << r.number;
    return out;
  };
  // Without a key the given order stays and the direction is ignored. By total ascending, 9000,
  // 50000, 123450 gives R-2, R-3, R-1; by patient descending, Zuri, Ben, Anna gives R-1, R-3, R-2.
  // "1234,5" finds the total of 123450 cents because separators for thousands are dropped before
  // comparing.
  const struct {
    const char* search;
    std::optional<QString> key;
    bool ascending;
    QStringList expected;
  } cases[] = {
      {"", std::nullopt, false, {"R-1", "R-2", "R-3"}},
      {"1234,5", std::nullopt, false, {"R-1"}},
      {"12 34", std::nullopt, false, {"R-1"}},
      {"BERG", std::nullopt, false, {"R-2"}},
      {"", QStringLiteral("total"), true, {"R-2", "R-3", "R-1"}},
      {"", QStringLiteral("patient"), false, {"R-1", "R-3", "R-2"}},
      {"", QStringLiteral("number"), false, {"R-3", "R-2", "R-1"}},
      {"nichts", std::nullopt, false, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(numbers(shownInvoicePickerRows(rows, QString::fromUtf8(c.search), c.key, c.ascending)), c.expected)
        << c.search;
  // A search of blanks counts as no search, so the text speaks of open invoices and not of
  // matching ones.
  EXPECT_EQ(invoicePickerEmptyText(QStringLiteral("  ")), QStringLiteral("Keine offenen Rechnungen gefunden."));
  EXPECT_EQ(invoicePickerEmptyText(QStringLiteral("x")), QStringLiteral("Keine passenden Rechnungen gefunden."));

  // Bookings are also found by the two-decimal form with a point.
  const QList<BankTransaction> bookings{screenBooking(1, 1234.5), screenBooking(2, 12.0)};
  // 1234.5 euros are found both with a point and with a comma; the next line types the same amount
  // the other way.
  EXPECT_EQ(shownTransactionPickerRows(bookings, QStringLiteral("1234.5"), std::nullopt, false).size(), 1);
  EXPECT_EQ(shownTransactionPickerRows(bookings, QStringLiteral("1234,5"), std::nullopt, false).size(), 1);
  EXPECT_EQ(shownTransactionPickerRows(bookings, QString(), QStringLiteral("amount"), true).first().id, 2);
}

TEST(AssignPickers, APaymentBeforeTheInvoiceDayAsksWhateverTheTime) {
  // Created on 1 March but issued on the 10th. A payment of 9 March lies after the creation, so
  // only the issue date can make the second case ask.
  Invoice issued = invoiceOf(1, 100);
  issued.issuedAt = DateTime::local(2026, 3, 10, 23, 30);
  // Has no issue date, so its creation day, 10 March, is what the payment is compared with.
  Invoice created = invoiceOf(2, 100);
  created.createdAt = DateTime::local(2026, 3, 10, 0, 5);
  const struct {
    const char* name;
    DateTime booked;
    Invoice invoice;
    bool asks;
  } cases[] = {
      {"same day, earlier hour", DateTime::local(2026, 3, 10, 0, 1), issued, false},
      {"a day earlier, late", DateTime::local(2026, 3, 9, 23, 59), issued, true},
      {"no issue date: created", DateTime::local(2026, 3, 9, 12, 0), created, true},
      {"after", DateTime::local(2026, 3, 11, 0, 0), issued, false},
  };
  // Only calendar days count: a payment at 00:01 on the invoice's day does not ask although the
  // invoice was issued at 23:30.
  for (const auto& c : cases) EXPECT_EQ(paymentPredatesInvoice(c.booked, c.invoice), c.asks) << c.name;
  EXPECT_EQ(paymentBeforeInvoiceText(DateTime::local(2026, 3, 9, 12, 0), issued),
            QStringLiteral("Der Kontoeingang vom 09.03.2026 liegt vor dem Rechnungsdatum (10.03.2026). Gehört die "
                           "Zahlung wirklich zu dieser Rechnung?"));
  // The first amount is the payment, the second what is still missing after it.
  EXPECT_EQ(partialAssignText(50.0, 40.0),
            QStringLiteral("Der Kontoeingang (50,00 €) deckt die Rechnung nicht vollständig. Es fehlen noch 40,00 €. "
                           "Die Rechnung bleibt offen — du kannst weitere Kontoeingänge zuordnen, bis der Betrag "
                           "stimmt."));
}

// ---- the detail ----

struct DetailSources {
  // The tests play the database through these controllers: what is added to one arrives in the
  // view model as a new reading. They must outlive a view model that listens to them.
  StreamController<std::optional<BankTransaction>> transaction;
  StreamController<QList<BankTransaction>> transactions;
  StreamController<QList<Invoice>> invoices;
  StreamController<PrescriptionItems> prescriptions;
  StreamController<QList<Patient>> patients;
  // One entry per call with the ids asked for, so both the number of loads and their content can
  // be checked.
  QList<QList<qint64>> loads;
  QList<Prescription> older;
  QList<QPair<qint64, qint64>> assigned;  // booking, invoice
  // The answer of all three actions; false plays a save that failed.
  bool answer = true;

  // The action and load callbacks point to this object, and nothing is copied from it, so a later
  // change to answer or older takes effect at the next call.
  BankTransactionDetailSources sources() {
    BankTransactionDetailSources s;
    s.transaction = transaction.stream();
    s.transactions = transactions.stream();
    s.invoices = invoices.stream();
    s.prescriptions = prescriptions.stream();
    s.patients = patients.stream();
    s.loadPrescriptions = [this](const QList<qint64>& ids) {
      loads << ids;
      QList<PrescriptionWithDetails> out;
      // Like a real lookup, an id that is not found is simply absent from the result.
      for (const Prescription& p : older)
        if (p.id && ids.contains(*p.id)) out << PrescriptionWithDetails{p, {}, {}, {}, {}};
      return out;
    };
    s.assignInvoice = [this](BankTransaction t, Invoice i) -> QCoro::Task<bool> {
      // A missing id is noted as 0, and the call is noted before it is answered, so failed
      // assignments count too.
      assigned << qMakePair(t.id.value_or(0), i.id.value_or(0));
      co_return answer;
    };
    s.markOtherIncome = [this](BankTransaction) -> QCoro::Task<bool> { co_return answer; };
    s.markSettled = [this](BankTransaction) -> QCoro::Task<bool> { co_return answer; };
    return s;
  }
};

Patient patientNamed(qint64 id, const char* first, const char* last) {
  Patient p;
  p.id = id;
  p.firstName = QString::fromUtf8(first);
  p.lastName = QString::fromUtf8(last);
  return p;
}

class DetailTest : public ::testing::Test {
 protected:
  // The view model reports outcomes through the toast service, so it has to be in the locator
  // before open() is called.
  void SetUp() override { locator.registerSingleton<ui::ToastService>(toasts); }
  // The booking is handed over as the copy a route would bring along, so the state has a
  // transaction before any stream has delivered. Locator and sources are members of the fixture
  // and thus outlive the view models the tests hold as locals.
  std::unique_ptr<BankTransactionDetailViewModel> open(BankTransaction initial) {
    auto viewModel = std::make_unique<BankTransactionDetailViewModel>(locator, src.sources(), initial.id.value_or(0),
                                                              std::make_shared<const BankTransaction>(initial));
    return viewModel;
  }
  ServiceLocator locator;
  std::shared_ptr<RecordingToasts> toasts = std::make_shared<RecordingToasts>();
  DetailSources src;
};

TEST_F(DetailTest, TheLinkedInvoiceWithItsOlderPrescriptionPatientAndHints) {
  Invoice linked = invoiceOf(1, 9000, QStringLiteral("paid"));
  // The linked invoice names a prescription that the prescription stream will not contain, so it
  // has to come from loadPrescriptions.
  linked.prescriptionId = 77;
  Prescription older;
  older.id = 77;
  older.firstName = QStringLiteral("Zuri");
  older.lastName = QStringLiteral("Mueller");
  older.numberOfAppointments = 10;
  src.older = {older};
  // The booking of 100 euros is linked to invoice 1 of 90 euros, which leaves a difference of +10.
  auto viewModel = open(screenBooking(5, 100.0, 1));
  EXPECT_EQ(viewModel->state().bankTransaction->id, 5);  // the route's copy until the row arrives
  src.invoices.add({linked, invoiceOf(2, 5000)});
  drain();
  ASSERT_TRUE(viewModel->linkedInvoice());
  // Nothing is read before the first prescription list has arrived.
  EXPECT_TRUE(src.loads.isEmpty());
  // Even an empty list settles that prescription 77 is not among the current ones, and only then
  // is it requested.
  src.prescriptions.add(PrescriptionItems());
  drain();
  ASSERT_EQ(src.loads.size(), 1);
  EXPECT_EQ(src.loads[0], QList<qint64>{77});
  // The patient is not loaded: the prescription's name stands in.
  EXPECT_EQ(viewModel->invoicePatientName(*viewModel->linkedInvoice()), QStringLiteral("Zuri Mueller"));
  // The total comes from the older prescription's ten appointments; none of them has been given
  // yet.
  EXPECT_EQ(viewModel->invoiceUnitsText(*viewModel->linkedInvoice()), QStringLiteral("0 von 10"));
  // The sender agrees with the recipient because "Müller" folds to "mueller", a word both names
  // share; hence no remark after the names.
  EXPECT_EQ(viewModel->invoiceHints(),
            (QList<BankDetailHint>{
                {"Betrag: 100,00 € · Rechnungsbetrag: 90,00 € · Differenz: +10,00 €", QColor(0x008EA8)},
                {"Versender: Müller GmbH · Rechnungsempfänger: Zuri Mueller", QColor(0x318843)}}));
  // A later update asks for nothing already requested.
  src.invoices.add({linked});
  drain();
  EXPECT_EQ(src.loads.size(), 1);
  // The patient's own name comes first; another name warns.
  src.patients.add({patientNamed(41, "Erika", "Schmidt")});
  drain();
  EXPECT_EQ(viewModel->invoiceHints()[1],
            (BankDetailHint{"Versender: Müller GmbH · Rechnungsempfänger: Erika Schmidt — weicht ab, bitte Zuordnung "
                            "prüfen",
                            QColor(0x008EA8)}));
  // A booking of the invoice's amount shows no difference.
  src.transaction.add(screenBooking(5, 90.0, 1));
  drain();
  EXPECT_EQ(viewModel->invoiceHints()[0].text, QStringLiteral("Betrag: 90,00 € · Rechnungsbetrag: 90,00 €"));
  src.transaction.add(screenBooking(5, 80.0, 1));
  drain();
  EXPECT_EQ(viewModel->invoiceHints()[0].text,
            QStringLiteral("Betrag: 80,00 € · Rechnungsbetrag: 90,00 € · Differenz: -10,00 €"));
  // The booking is linked to an invoice, so it cannot be declared other income.
  EXPECT_FALSE(viewModel->offersOtherIncome());
  // The row is gone: no transaction, no hints.
  src.transaction.add(std::nullopt);
  drain();
  EXPECT_FALSE(viewModel->state().bankTransaction);
  EXPECT_TRUE(viewModel->invoiceHints().isEmpty());
}

TEST(BankNames, TheNameCheckFoldsUmlautsAndNeedsOneSharedWord) {
  // Case and punctuation do not matter, and one shared word is enough. When a name offers no
  // usable word, as with "E. S." or an empty sender, there is nothing to compare and the names
  // count as agreeing.
  const struct {
    const char* sender;
    const char* recipient;
    bool agree;
  } cases[] = {
      {"Müller GmbH", "Zuri Mueller", true},
      {"MÜLLER, ZURI", "zuri mueller", true},
      {"Müller GmbH", "Erika Schmidt", false},
      {"E. S.", "Erika Schmidt", true},  // no word of three letters
      {"", "Erika Schmidt", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(bankNamesAgree(QString::fromUtf8(c.sender), QString::fromUtf8(c.recipient)), c.agree) << c.sender;
}

TEST_F(DetailTest, OpenInvoicesAreDraftsAndIssuedOnesNoCancellationsNewestFirst) {
  // Its status is "issued", so only the type can keep it out. The blanks and the capital letter
  // show that the type is trimmed and compared without regard to case.
  Invoice storno = invoiceOf(3, 100);
  storno.type = QStringLiteral(" Storno ");
  // Also issued; the deleted flag alone excludes it.
  Invoice deleted = invoiceOf(4, 100);
  deleted.deleted = true;
  auto viewModel = open(screenBooking(5, 10.0));
  src.invoices.add({invoiceOf(1, 100, QStringLiteral("draft")), invoiceOf(2, 100, QStringLiteral("Issued")), storno,
                    deleted, invoiceOf(6, 100, QStringLiteral("paid"))});
  drain();
  QList<qint64> ids;
  for (const Invoice& i : viewModel->state().openInvoices) ids << *i.id;
  // Invoice 2 was created a day after invoice 1 and comes first, and its "Issued" counts as
  // issued. Invoice 6 would be the newest but is paid.
  EXPECT_EQ(ids, (QList<qint64>{2, 1}));
  EXPECT_TRUE(viewModel->offersOtherIncome());
}

TEST_F(DetailTest, AChangeIsPublishedOnceAndTheSameValueNotAtAll) {
  // One action and the number of change signals it may cause.
  struct Step {
    const char* name;
    std::function<void(DetailSources&, BankTransactionDetailViewModel&)> act;
    int published;
  };
  // The steps build on one another: each "same" step is a repetition only because the step before
  // it set that value. Reordering them changes the expected numbers.
  const Step steps[] = {
      {"a search typed", [](auto&, auto& c) { c.search().setText(QStringLiteral("90")); }, 1},
      {"the same search", [](auto&, auto& c) { c.search().setText(QStringLiteral("90")); }, 0},
      {"a new sort", [](auto&, auto& c) { c.setSort(QStringLiteral("amount"), true); }, 1},
      {"the same sort", [](auto&, auto& c) { c.setSort(QStringLiteral("amount"), true); }, 0},
      {"the sort turned", [](auto&, auto& c) { c.setSort(QStringLiteral("amount"), false); }, 1},
      {"bookings paying an invoice", [](auto& s, auto&) { s.transactions.add({screenBooking(8, 50.0, 1)}); }, 1},
      {"the same received amounts read again", [](auto& s, auto&) { s.transactions.add({screenBooking(8, 50.0, 1)}); }, 0},
      {"the patients arrived", [](auto& s, auto&) { s.patients.add({patientNamed(41, "Erika", "Schmidt")}); }, 1},
  };
  auto viewModel = open(screenBooking(5, 10.0));
  // Lets the opening settle first, so its own signals are not counted for the first step.
  drain();
  for (const Step& step : steps) {
    int published = 0;
    // Connected anew for each step and cut afterwards, because the counter it refers to ends with
    // the loop round.
    const QMetaObject::Connection counting =
        QObject::connect(viewModel.get(), &ui::ViewModelBase::changed, [&published] { ++published; });
    const BankTransactionDetailState before = viewModel->state();
    step.act(src, *viewModel);
    drain();
    QObject::disconnect(counting);
    EXPECT_EQ(published, step.published) << step.name;
    // Ties signal and state together: without a signal the state must be equal, and with one it
    // must really differ.
    EXPECT_EQ(before == viewModel->state(), step.published == 0) << step.name << ": " << viewModel->state().toString().toStdString();
  }
  EXPECT_EQ(viewModel->state().searchText, QStringLiteral("90"));
  EXPECT_EQ(viewModel->sortKey(), QStringLiteral("amount"));
  EXPECT_FALSE(viewModel->sortAscending());
  // Booking 8 pays 50 euros to invoice 1, which is 5000 cents. Reading it twice did not add it up
  // twice.
  EXPECT_EQ(viewModel->receivedCentsOf(1), 5000);
}

TEST_F(DetailTest, ActionsGuardTheSavingFlagAndTellTheirOutcome) {
  auto viewModel = open(screenBooking(5, 10.0));
  src.invoices.add({invoiceOf(1, 1000)});
  drain();
  // Booking 5 and invoice 1 both amount to 10 euros, so this is a complete payment.
  EXPECT_TRUE(await(viewModel->assignInvoice(invoiceOf(1, 1000))));
  EXPECT_EQ(src.assigned, (QList<QPair<qint64, qint64>>{{5, 1}}));
  src.answer = false;
  EXPECT_FALSE(await(viewModel->markOtherIncome()));
  // Settling needs an open chargeback: nothing is called for a credit.
  EXPECT_FALSE(await(viewModel->markChargebackSettled()));
  // The flag must be down again after a failed action as well, otherwise the page would stay
  // locked.
  EXPECT_FALSE(viewModel->state().isSaving);
  // Two toasts for three calls: the settling that was turned down leaves none.
  EXPECT_EQ(toasts->shown, (std::vector<Shown>{{"info", "Rechnung wurde zugewiesen."},
                                               {"error", "Kontoeingang konnte nicht als sonstige Einnahme markiert "
                                                         "werden."}}));
  // Without a transaction nothing runs.
  src.transaction.add(std::nullopt);
  drain();
  // The source still answers false here, so the unchanged count of one assignment on the next line
  // is what shows that it was not called.
  EXPECT_FALSE(await(viewModel->assignInvoice(invoiceOf(1, 1000))));
  EXPECT_EQ(src.assigned.size(), 1);
}

TEST_F(DetailTest, DisposingReleasesTheSearchAndTheStreams) {
  auto viewModel = open(screenBooking(5, 10.0));
  // Checked first, since the later checks for no listener would mean little if the view model had
  // never subscribed.
  EXPECT_TRUE(src.invoices.hasListener());
  viewModel->dispose();
  EXPECT_FALSE(src.invoices.hasListener());
  EXPECT_FALSE(src.transaction.hasListener());
  EXPECT_EQ(viewModel->subscriptionCount(), 0u);
}

// ---- wiring ----

TEST(IncomingPaymentsListWiring, ATapOnARowWithIdOpensItsDetail) {
  QList<qint64> opened;
  BankTransaction noId = screenBooking(0, 1.0);
  // This row shows in the list like the other but has no detail page to open.
  noId.id.reset();
  IncomingPaymentsList list(IncomingPaymentsInput{{screenBooking(5, 90.0), noId}, QString(), {}, {}}, nullptr,
                            [&](const BankTransaction& t) { opened << t.id.value_or(0); });
  list.resize(1000, 400);
  QWidget* cell = list.findChild<QWidget*>(QStringLiteral("bank_transaction_5"));
  ASSERT_TRUE(cell);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  // The release is sent straight to the row's widget, so the test needs neither a visible window
  // nor a real pointer.
  QCoreApplication::sendEvent(cell, &release);
  // The argument is the row's position from zero. Had the row been opened, the callback would have
  // added a 0 to the list.
  list.open(1);  // the row without id is not tappable
  EXPECT_EQ(opened, QList<qint64>{5});
  // The row is the origin of its page's flight, and only of that page.
  list.show();
  EXPECT_TRUE(shell::holdsFlightOrigin(&list, QStringLiteral("bank_transaction_5")));
  EXPECT_FALSE(shell::holdsFlightOrigin(&list, QStringLiteral("bank_transaction_6")));

  // Without rows, the list shows its text in a widget of its own in place of the table.
  IncomingPaymentsList empty(IncomingPaymentsInput{{}, QStringLiteral("Keine Kontoeingänge gefunden."), {}, {}});
  EXPECT_TRUE(empty.findChild<QWidget*>(QStringLiteral("incoming_payments_empty")));
}

TEST(IncomingPaymentsListWiring, ALongListScrollsToItsLastBookingAndMakesOnlyTheRowsInView) {
  QList<BankTransaction> rows;
  // Ids run from 1 to 2000 while rows count from 0, so booking 2000 is row 1999.
  for (int i = 1; i <= 2000; ++i) rows << screenBooking(i, 10.0 + i);
  IncomingPaymentsList list(IncomingPaymentsInput{rows, QString(), {}, {}}, nullptr, [](const BankTransaction&) {});
  list.resize(1000, 400);
  // Rows are made for the visible part, so the list needs its size and has to be shown before
  // anything can be counted.
  list.show();
  drain();
  auto* scroll = list.findChild<QScrollArea*>(QStringLiteral("incoming_payments_scroll"));
  ASSERT_TRUE(scroll);
  auto* table = list.findChild<ui::TableView*>(QStringLiteral("incoming_payments_table"));
  ASSERT_TRUE(table);
  EXPECT_EQ(table->rowCount(), 2000);
  // The table knows all 2000 rows, but the last one has no widgets yet.
  EXPECT_FALSE(table->isRowMade(1999));
  // Counts the pills as a measure of the rows made: far fewer than one for each of the 2000
  // bookings.
  EXPECT_LT(list.findChildren<ui::Pill*>().size(), 200);
  // Jumps to the end; the drain afterwards gives the table the chance to make the rows that came
  // into view.
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  drain();
  QWidget* last = list.findChild<QWidget*>(QStringLiteral("bank_transaction_2000"));
  ASSERT_TRUE(last);
  EXPECT_TRUE(last->isVisible());
  // In the viewport, not cut off below it.
  const QRect inViewport(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size());
  // isVisible() is also true for a widget scrolled out of sight, so the row's rectangle is
  // compared with the viewport's.
  EXPECT_TRUE(scroll->viewport()->rect().contains(inViewport)) << inViewport.y();
  // The jump must not have made the rows in between.
  EXPECT_LT(list.findChildren<ui::Pill*>().size(), 300);
}

// The dialogs answer as a person would.
class AnsweringDialogs : public shell::PaymentAssignDialogs {
 public:
  // Opens nothing: it keeps the parameters and returns at once, so the test can build the picker's
  // content itself and press its rows.
  QCoro::Task<void> showSearchablePicker(QPointer<QWidget>, shell::SearchablePickerParams params) override {
    picker = std::move(params);
    co_return;
  }
  QCoro::Task<bool> confirmPaymentBeforeInvoiceDate(QPointer<QWidget>, DateTime, Invoice) override {
    // Each question is counted, whatever the answer, so a test can tell "not asked" from "asked
    // and refused".
    ++dateChecks;
    co_return confirmDate;
  }
  QCoro::Task<std::optional<shell::PartialAssignChoice>> askPartialAssignChoice(QPointer<QWidget>, double,
                                                                                double) override {
    // No choice, as if the partial payment question had been closed.
    co_return std::nullopt;
  }
  std::optional<shell::SearchablePickerParams> picker;
  int dateChecks = 0;
  bool confirmDate = true;
};

TEST_F(DetailTest, AssigningFromThePickerReachesTheAssignmentAndClosesThePicker) {
  auto dialogs = std::make_shared<AnsweringDialogs>();
  // The page receives a function that makes its view model, which here draws on the fixture's
  // locator and sources.
  BankTransactionDetailPage page(
      [this] { return open(screenBooking(5, 10.0)); }, dialogs);
  page.resize(900, 700);
  // The booking of 10 euros covers invoice 1 exactly, so assigning it needs no answer about a
  // partial payment.
  src.invoices.add({invoiceOf(1, 1000), invoiceOf(2, 2000)});
  drain();
  page.openInvoicePicker();
  ASSERT_TRUE(dialogs->picker);
  EXPECT_EQ(dialogs->picker->title, QStringLiteral("Rechnung zuweisen"));
  int closes = 0;
  int rebuilds = 0;
  QWidget box;
  // The two callbacks are the picker's rebuild and close, in that order. The content is made
  // inside box, which has to live as long as its rows are used.
  QWidget* content = dialogs->picker->content(&box, {[&] { ++rebuilds; }, [&] { ++closes; }});
  ASSERT_TRUE(content);
  // Typing narrows the rows (the page's search controller).
  dialogs->picker->search->setText(QStringLiteral("R2603-2"));
  ASSERT_EQ(page.pickerRows().size(), 1);
  // Clears the search so that both invoices are listed again before a row is pressed.
  dialogs->picker->search->setText(QString());
  QWidget* row = content->findChild<QWidget*>(QStringLiteral("invoice_picker_row_1"));
  ASSERT_TRUE(row);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(row, &release);
  // The press only starts the assignment; draining lets it run through the date check, the save
  // and the closing.
  drain();
  // The booking of 10 March is not earlier than invoice 1 of 1 March, and still there is one call:
  // the page passes both on without comparing the days first.
  EXPECT_EQ(dialogs->dateChecks, 1);
  // Newest first: the second row is invoice 1.
  EXPECT_EQ(src.assigned, (QList<QPair<qint64, qint64>>{{5, 1}}));
  EXPECT_EQ(closes, 1);

  // A warning answered with "Abbrechen" assigns nothing.
  dialogs->confirmDate = false;
  // Called directly with a close callback of its own. After the refusal neither the assignment nor
  // the close may happen, so both counts stay at one.
  await(page.chooseInvoice(invoiceOf(2, 2000), [&] { ++closes; }));
  EXPECT_EQ(src.assigned.size(), 1);
  EXPECT_EQ(closes, 1);
}

}  // namespace
}  // namespace tolvane::payments
