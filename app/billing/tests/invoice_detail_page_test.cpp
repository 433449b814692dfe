// The invoice detail page over the local backend: built without a request
// or a running timer, it shows the watched invoice's cards, and its
// cancellation runs through the backend and says so.
#include "../../data/tests/RepositoryFixture.h"
#include "IssuedInvoiceRows.h"

#include "billing/BillingRegistration.h"
#include "billing/detail/InvoiceDetailPage.h"
#include "billing/detail/LawyerDossier.h"
#include "documents/dossier/InvoiceDossier.h"
#include "pdftools_fixture.h"
#include "ui/feedback/FileSaving.h"
#include "data/client/BackendClient.h"
#include "data/repositories/DataServices.h"
#include "data/services/BankAccountService.h"
#include "shell/scaffold/InvoicePaymentAssigning.h"
#include "data/services/InvoicePdfSource.h"
#include "documents/PdfPrinting.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/feedback/Toast.h"
#include "ui/theme/Colours.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QLabel>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using testing::await;

// Texts of all levels land in the one list `shown`, so a test comparing it checks wording and
// order, not whether a text came as an info or an error. `causes` grows with errors alone, so the
// two lists do not share indexes: an info followed by an error leaves two texts and one cause.
class ShownToasts : public ui::ToastService {
 public:
  void showInfo(QPointer<QWidget>, const QString& t, std::optional<QColor>) override { shown << t; }
  void showWarning(QPointer<QWidget>, const QString& t) override { shown << t; }
  void showError(QPointer<QWidget>, const QString& t, std::exception_ptr cause) override {
    shown << t;
    // An error without a cause still adds an entry, an empty string, so the number of causes
    // equals the number of errors shown since the last clear.
    causes << causeText(cause);
  }
  // An exception_ptr can only be looked into by throwing it again. The text of what() is copied
  // into the QString before the handler ends, so it outlives the exception.
  static QString causeText(std::exception_ptr cause) {
    if (!cause) return QString();
    try {
      std::rethrow_exception(cause);
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what());
    }
  }
  QStringList causes;
  void showPermissionDenied(QPointer<QWidget>, const QString& t) override { shown << t; }
  // The action's label and callbacks are dropped: a test sees that the text was shown but cannot
  // press the action through this recorder.
  void showInfoWithAction(QPointer<QWidget>, const QString& t, const QString&, std::function<void()>,
                          std::optional<QString>, std::function<void()>) override {
    shown << t;
  }
  QStringList shown;
};

class InvoiceDetailPageTest : public testing::RepositoryTest {
 protected:
  // The page takes its services from the locator it is built with, so the recorder must be
  // registered before a test builds a page. Otherwise the texts the tests compare would not reach
  // `toasts`.
  void SetUp() override {
    signIn();
    wire();
    toasts = std::make_shared<ShownToasts>();
    locator.registerSingleton<ui::ToastService>(toasts);
    registerBillingServices(locator);
    patient = insertBackend("patient", Json{{"first_name", "Eva"}});
  }
  // An issued invoice with one item, mirrored locally as the repository
  // writes it: a draft with its item, then issued.
  Invoice storedInvoice() {
    // `patient` is read when this is called, so a test can point the member at another patient
    // first and get the invoice for that one, as the dossier test does.
    return testing::storeIssuedInvoice(entities(), children(), office(), patient, QStringLiteral("R0001-1"));
  }
  // One handled event often posts the next, as when a finished query leads to a rebuild of the
  // cards, so a single pass is not enough. The passes do not wait for anything that is not yet
  // queued; steps that need longer use runUntil with settle() inside its condition.
  void settle() {
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
  }
  // The page of a stored invoice, shown and settled.
  std::unique_ptr<InvoiceDetailPage> shownPage(qint64 invoiceId) {
    shell::InvoiceDetailRouteArgs args;
    args.invoiceId = invoiceId;
    // The page has no parent widget, so the returned pointer is its sole owner and the page lives
    // until the caller lets go of it.
    auto page = std::make_unique<InvoiceDetailPage>(locator, args);
    page->resize(1200, 800);
    page->show();
    settle();
    return page;
  }
  std::shared_ptr<ShownToasts> toasts;
  qint64 patient = 0;
};

// No invoice is stored here, so the id 999999 finds nothing. The page has to stay in its empty
// state without failing: the bare title without a status, no invoice and no cards.
TEST_F(InvoiceDetailPageTest, BuiltWithoutARequestOrATimerItShowsNothingButItsTitle) {
  shell::InvoiceDetailRouteArgs args;
  args.invoiceId = 999999;
  InvoiceDetailPage page(locator, args);
  // Checked before the page is shown, so both values come from construction alone: the watches are
  // already set up, but no timer is.
  EXPECT_TRUE(page.model().timers().isEmpty());
  EXPECT_GT(page.model().subscriptionCount(), 0u);
  page.resize(1200, 800);
  page.show();
  settle();
  EXPECT_EQ(page.model().title(), QStringLiteral("Rechnung"));
  EXPECT_FALSE(page.model().invoice());
  EXPECT_TRUE(page.body()->findChildren<ui::AppCard*>().isEmpty());
  // Disposed, it keeps no watch.
  page.model().dispose();
  // The count was above zero before, so zero here shows that dispose() released the watches and
  // not that there were none.
  EXPECT_EQ(page.model().subscriptionCount(), 0u);
  EXPECT_TRUE(page.model().isDisposed());
}

TEST_F(InvoiceDetailPageTest, TheWatchedInvoiceShowsItsCardsAndIsCancelledThroughTheBackend) {
  const Invoice invoice = storedInvoice();
  shell::InvoiceDetailRouteArgs args;
  // The id is an optional that is filled once the row is stored; the dereference relies on
  // storedInvoice() having stored it.
  args.invoiceId = *invoice.id;
  InvoiceDetailPage page(locator, args);
  page.resize(1200, 800);
  page.show();
  settle();
  ASSERT_TRUE(page.model().invoice());
  EXPECT_EQ(page.model().title(), QStringLiteral("Rechnung - Warten auf Geldeingang"));
  EXPECT_EQ(page.model().state().items.size(), 1);
  QStringList cards;
  for (auto* card : page.body()->findChildren<ui::AppCard*>()) cards << card->objectName();
  // The list is compared in the order of the widget tree, so a card that is missing, added or
  // moved fails here. Further down, where one more card is expected, the test asks only whether it
  // is contained.
  EXPECT_EQ(cards, (QStringList{"Hinweise", "Rechnung", "Patient", "Positionen", "Verlauf", "Verwaltung"}));
  EXPECT_TRUE(page.body()->findChild<QWidget*>(QStringLiteral("cancelInvoice")));
  // The header: the title over the status chip.
  auto* title = page.findChild<QLabel*>(QStringLiteral("invoiceTitle"));
  ASSERT_TRUE(title);
  EXPECT_EQ(title->text(), QStringLiteral("Rechnung - Warten auf Geldeingang"));
  EXPECT_TRUE(page.findChild<ui::Pill*>(QStringLiteral("invoiceStatusChip")));

  // A booking linked to the invoice shows as a partial payment.
  BankTransaction booking;
  booking.officeId = office();
  booking.externalId = QStringLiteral("ext-1");
  // The booking's amount is in euros as a floating-point number, while the invoice figures are
  // whole cents: 30.0 here must come back as 3000 in receivedCents.
  booking.amount = 30.0;
  booking.matchedInvoiceId = invoice.id;
  booking.matchingStatus = QStringLiteral("partial");
  booking.hash = QStringLiteral("h-1");
  // The booking is added while the page is already open, so the new card and figures can only come
  // from the page's watch and not from its first load.
  ASSERT_TRUE(await(entities().add(booking)));
  settle();
  // Fatal rather than a plain expectation, because the test later takes the first element of this
  // list.
  ASSERT_EQ(page.model().state().linked.size(), 1);
  EXPECT_TRUE(page.model().figures().partiallyPaid);
  EXPECT_EQ(page.model().figures().receivedCents, std::optional<qint64>(3000));
  QStringList shown;
  for (auto* card : page.body()->findChildren<ui::AppCard*>()) shown << card->objectName();
  EXPECT_TRUE(shown.contains(QStringLiteral("Betragsabweichung"))) << shown.join(',').toStdString();
  // The practice's fetch state is unknown here, so the bank data count as
  // stale: the hints keep only that warning, with the fetch button.
  auto* hints = page.body()->findChild<ui::AppCard*>(QStringLiteral("Hinweise"));
  ASSERT_TRUE(hints);
  EXPECT_FALSE(hints->findChild<QWidget*>(QStringLiteral("statusHint")));
  EXPECT_TRUE(hints->findChild<QWidget*>(QStringLiteral("bankDataWarning")));
  EXPECT_TRUE(hints->findChild<QWidget*>(QStringLiteral("fetchAccountData")));
  // Asking for attention, the card is drawn solid and light: its text reads on it.
  auto* warning = hints->findChild<QLabel*>(QStringLiteral("bankDataWarning"));
  ASSERT_TRUE(warning);
  // The program's palette: light text for the teal pages.
  page.body()->setPalette(ui::appTheme().palette());
  warning->ensurePolished();
  // The label is asked for its own foreground role instead of a fixed one, so the measured colour
  // is the one its text is drawn in, against the fill of the card behind it.
  EXPECT_GE(ui::contrastRatio(warning->palette().color(warning->foregroundRole()), ui::primaryContainerOf(hints)), 4.5);
  // The booking assigned by hand is listed and may be unassigned.
  auto* bookings = page.body()->findChild<ui::AppCard*>(QStringLiteral("Zugeordnete Kontoeingänge"));
  ASSERT_TRUE(bookings) << shown.join(',').toStdString();
  // The local `booking` never got an id, since the store assigns it on adding. It is read from the
  // page's state, and the button's name is built from it: booking 5 has the button "unassign_5".
  const qint64 bookingId = *page.model().state().linked.first().id;
  EXPECT_TRUE(bookings->findChild<QWidget*>(QStringLiteral("unassign_%1").arg(bookingId)));
  // Without a connected bank link no payment is assigned here.
  EXPECT_FALSE(page.model().canAssign());

  EXPECT_TRUE(await(page.model().cancelInvoice()));
  ASSERT_FALSE(toasts->shown.isEmpty());
  // The backend assigns the number of the cancellation invoice, so only the text up to its first
  // letter is fixed. The last toast is taken because earlier steps may have shown others.
  EXPECT_TRUE(toasts->shown.last().startsWith(QStringLiteral("Rechnung storniert — Stornorechnung R")))
      << toasts->shown.last().toStdString();
  // Read from the backend and not from the page, which proves that the cancellation arrived there
  // and was not merely displayed.
  EXPECT_EQ(fromStd(backendRow("invoice", *invoice.id)["status"].get<std::string>()), QStringLiteral("cancelled"));
  EXPECT_FALSE(page.model().state().isCancelling);
}

// The detail's payment operations over the real services: the fee comes
// from the dunning stages the backend booked (the items stay as they were),
// the practice's failed fetch shows, and undoing an assignment and
// recording a refund write through the bank transaction service.
TEST_F(InvoiceDetailPageTest, FeesFetchStateUnassignAndRefundRunThroughTheServices) {
  // Both services go into the locator before the page is built. The account service holds the
  // client through a QPointer, which does not own it, so the client's life stays with the locator.
  locator.registerSingleton<BankTransactionService>(std::make_shared<BankTransactionService>(entities()));
  locator.registerSingleton<BankAccountService>(
      std::make_shared<BankAccountService>(QPointer<BackendClient>(locator.get<BackendClient>().get())));
  ASSERT_TRUE(await(offices().loadOffice()));  // the practice's row, locally
  // The state has both a time of fetching and an error. The error decides: lastBankFetchFailed is
  // expected to be true although a fetch time is present.
  insertBackend(QStringLiteral("bank_sync_state"),
                Json{{"last_fetched_at", "2026-03-10T08:00:00Z"}, {"last_error", "Zeitüberschreitung"}});
  const Invoice invoice = storedInvoice();  // 90,00 €
  // Two stages of 5,00 € each, the second marked deleted. The expected fee is 500 cents, not 1000,
  // so a deleted stage must not be counted.
  for (const auto& [level, deleted] : {std::pair{1, false}, std::pair{2, true}})
    fx.backend().insertRow("invoice_dunning_step", Json{{"office_id", office()}, {"invoice_id", *invoice.id},
                                                        {"level", level}, {"fee_cents", 500}, {"deleted", deleted}});
  BankTransaction paid;
  paid.officeId = office();
  paid.externalId = QStringLiteral("ext-2");
  paid.amount = 100.0;  // 5,00 € above total and fee
  paid.matchedInvoiceId = invoice.id;
  paid.matchingStatus = QStringLiteral("matched");
  paid.hash = QStringLiteral("h-2");
  ASSERT_TRUE(await(entities().add(paid)));

  shell::InvoiceDetailRouteArgs args;
  args.invoiceId = *invoice.id;
  InvoiceDetailPage page(locator, args);
  page.resize(1200, 800);
  page.show();
  // Fee, fetch state and bookings load independently and may arrive in any order, so the wait ends
  // only when all three are there. Its result is not looked at; the assertions below repeat the
  // three conditions, so a wait that ran out shows which one was missing.
  testing::runUntil([&] {
    settle();
    return page.model().state().dunningFeeCents == 500 && page.model().state().sync.bankSyncLoaded &&
           page.model().state().linked.size() == 1;
  });
  ASSERT_EQ(page.model().state().dunningFeeCents, 500);
  ASSERT_TRUE(page.model().state().sync.bankSyncLoaded);
  ASSERT_EQ(page.model().state().linked.size(), 1);
  EXPECT_EQ(page.model().state().items.size(), 1);
  EXPECT_TRUE(page.model().state().sync.lastBankFetchFailed);
  const InvoicePaymentFigures figures = page.model().figures();
  // Received are 10000 cents, owed are 9000 for the invoice plus 500 for the live dunning stage:
  // 10000 - 9500 = 500. Without the fee it would be 1000, with the deleted stage 0.
  EXPECT_EQ(figures.overpaidCents, 500);
  auto* hints = page.body()->findChild<ui::AppCard*>(QStringLiteral("Hinweise"));
  ASSERT_TRUE(hints);
  auto* warning = hints->findChild<QLabel*>(QStringLiteral("bankDataWarning"));
  ASSERT_TRUE(warning);
  EXPECT_TRUE(warning->text().contains(QStringLiteral("Der letzte Konto-Import ist fehlgeschlagen.")));
  EXPECT_TRUE(page.body()->findChild<QWidget*>(QStringLiteral("confirmRefund")));

  // The refund of the 5,00 € balances the invoice: no deviation is left.
  await(page.model().confirmRefund());
  testing::runUntil([&] {
    settle();
    return page.model().state().linked.size() == 2;
  });
  ASSERT_EQ(page.model().state().linked.size(), 2);
  EXPECT_EQ(page.model().figures().overpaidCents, 0);
  EXPECT_TRUE(page.model().figures().fullyPaid);
  EXPECT_FALSE(page.body()->findChild<ui::AppCard*>(QStringLiteral("Betragsabweichung")));
  // The busy flag must be down again, or the page would still count as saving after the refund is
  // done.
  EXPECT_FALSE(page.model().state().isSaving);

  // Undoing the payment's assignment leaves the refund alone.
  BankTransaction payment;
  // The payment is told from the refund by its sign, so the test does not depend on the order in
  // which the bookings are listed.
  for (const BankTransaction& t : page.model().state().linked)
    if (t.amount > 0) payment = t;
  await(page.model().unassignTransaction(payment));
  testing::runUntil([&] {
    settle();
    return page.model().state().linked.size() == 1;
  });
  ASSERT_EQ(page.model().state().linked.size(), 1);
  // One booking is left, and its negative amount identifies it as the refund: unassigning touched
  // the payment alone.
  EXPECT_LT(page.model().state().linked.first().amount, 0);
  // Asked with contains() because the list was not cleared and may still hold the text of the
  // refund.
  EXPECT_TRUE(toasts->shown.contains(QStringLiteral("Zuordnung des Kontoeingangs wurde aufgehoben.")));
}

// A PDF of `pages` pages, each with its line.
QByteArray pagesPdf(const QString& line, int pages) {
  documents::PdfDocumentPlan plan;
  documents::PdfTextStyle style;
  style.font = documents::loadNotoSansRegular();
  style.size = 30;
  // One run is made for each page, and a single short line fits its page, so the document has
  // exactly `pages` pages. The appended number makes the pages distinguishable: "Rechnungsseite
  // 1", "Rechnungsseite 2".
  for (int i = 1; i <= pages; ++i) {
    documents::PdfPageRun run;
    run.theme.margins = QMarginsF(60, 60, 60, 60);
    run.body = {documents::pdfText(line + QStringLiteral(" %1").arg(i), style)};
    plan.runs.append(run);
  }
  return documents::writePdfDocument(plan);
}

// pdftotext writes to standard output when its target is "-". With -layout it keeps text that
// stands on one line together, so the tests can search for whole phrases.
QString pdfText(const QByteArray& pdf) {
  return documents::testing::runPdfTool(documents::testing::pdfTool(QStringLiteral("pdftotext")),
                             {QStringLiteral("-layout"), QStringLiteral("{pdf}"), QStringLiteral("-")}, pdf);
}

// pdfinfo pads the value with blanks, hence the \s+ in the pattern. Output without a page line
// gives -1, which no expected count equals, so an unreadable PDF cannot pass for an empty one.
int pdfPages(const QByteArray& pdf) {
  const QString info = documents::testing::runPdfTool(documents::testing::pdfTool(QStringLiteral("pdfinfo")), {QStringLiteral("{pdf}")}, pdf);
  const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The dossier of an invoice from the local rows: the cover, the e-mail about
// it, the invoice's two pages, the reminder (one was sent; no dunning was,
// so none is asked for), the newer of two consents (one without a stored
// PDF is passed over); saved under its number.
TEST_F(InvoiceDetailPageTest, TheLawyerDossierCollectsTheCaseAndIsSavedUnderItsNumber) {
  ASSERT_TRUE(await(offices().loadOffice()));
  // The dossier is built from the local rows, so this patient is added through the local
  // repository; the one from SetUp was inserted at the backend.
  Patient eva;
  eva.officeId = office();
  eva.firstName = QStringLiteral("Eva");
  eva.lastName = QStringLiteral("Muster");
  const std::optional<Patient> local = await(entities().add(eva));
  ASSERT_TRUE(local && local->id);
  // Has to happen before storedInvoice(), which reads the member; the invoice, the mails and the
  // consents then all belong to Eva Muster.
  patient = *local->id;
  const Invoice invoice = storedInvoice();
  SentEmail reminder;
  reminder.officeId = office();
  reminder.patientId = patient;
  reminder.templateIdentifier = QStringLiteral("invoice_reminder");
  reminder.recipientEmail = QStringLiteral("eva@example.org");
  reminder.subject = QStringLiteral("Zahlungserinnerung zur Rechnung R0001-1");
  reminder.body = QStringLiteral("<p>Guten Tag,</p><p>bitte denken Sie an die offene Rechnung.</p>");
  reminder.status = QStringLiteral("sent");
  reminder.sentAt = DateTime::local(2026, 4, 2, 9, 30);
  // Here the mail is tied to the invoice by this metadata entry alone; its other fields name just
  // the office and the patient.
  reminder.metadata = Json{{"invoice_id", *invoice.id}};
  ASSERT_TRUE(await(entities().add(reminder)));
  // The path is a plain pointer so that nullptr can stand for a consent without a PDF. The
  // signature image has the same path in all three, so a request for it would show up in `asked`
  // as a wrong file.
  auto consent = [&](const char* path, DateTime signedAt) {
    PatientSignature s;
    s.officeId = office();
    s.patientId = patient;
    s.documentType = QStringLiteral("einwilligung");
    s.storagePath = QStringLiteral("sig.png");
    if (path) s.documentPdfPath = QString::fromLatin1(path);
    s.signedAt = signedAt;
    return s;
  };
  ASSERT_TRUE(await(entities().add(consent("consent-old.pdf", DateTime::local(2025, 1, 5, 10)))));
  ASSERT_TRUE(await(entities().add(consent("consent-new.pdf", DateTime::local(2026, 2, 7, 10)))));
  // The latest of the three has no PDF. Taking simply the last signed consent would therefore find
  // no file; the right choice is the latest that has one, signed on 7 February 2026.
  ASSERT_TRUE(await(entities().add(consent(nullptr, DateTime::local(2026, 3, 1, 10)))));

  QStringList asked;
  LawyerDossierService::Files files;
  // The sources are replaced by small PDFs with a text of their own, so the finished dossier shows
  // by its words and page count which of them were used.
  files.invoicePdf = [](qint64) -> QCoro::Task<std::optional<QByteArray>> { co_return pagesPdf(QStringLiteral("Rechnungsseite"), 2); };
  files.reminderPdf = [](qint64) -> QCoro::Task<std::optional<QByteArray>> { co_return pagesPdf(QStringLiteral("Erinnerung"), 1); };
  // No dunning has been sent yet, so this must not be called. If it were, its "Mahnung" would turn
  // up in the text and the page count would be one too high.
  files.dunningPdf = [](qint64) -> QCoro::Task<std::optional<QByteArray>> { co_return pagesPdf(QStringLiteral("Mahnung"), 1); };
  // The outer lambda is no coroutine: it notes the request at once and hands the path as an
  // argument to an inner coroutine that captures nothing. Arguments are copied into the
  // coroutine's own frame, whereas captures stay in the lambda object and can be gone when the
  // coroutine resumes.
  files.storedFile = [&asked](QString bucket, QString path) {
    asked << bucket + QLatin1Char('/') + path;
    return [](QString p) -> QCoro::Task<std::optional<QByteArray>> { co_return pagesPdf(p, 1); }(path);
  };
  auto service = std::make_shared<LawyerDossierService>(locator, files);
  const std::optional<QByteArray> dossier = await(service->build(invoice));
  ASSERT_TRUE(dossier);
  // The whole list is compared, so this also shows that neither the older consent nor the one
  // without a PDF led to a request.
  EXPECT_EQ(asked, QStringList{QStringLiteral("images/consent-new.pdf")});
  // Cover, e-mail, two invoice pages, the reminder, the consent.
  EXPECT_EQ(pdfPages(*dossier), 6);
  const QString text = pdfText(*dossier);
  for (const QString& expected : {QStringLiteral("Anwalts-Akte zur Rechnung"), QStringLiteral("R0001-1"),
                                  QStringLiteral("Zahlungserinnerung zur Rechnung R0001-1"),
                                  QStringLiteral("bitte denken Sie an die"), QStringLiteral("Eva Muster"),
                                  QStringLiteral("Zahlungserinnerung"),
                                  QStringLiteral("Einwilligungserklärung (unterschrieben am 07.02.2026)")})
    EXPECT_TRUE(text.contains(expected)) << expected.toStdString();
  // This is how the older consent's date, 5 January 2025, would be written in the dossier.
  EXPECT_FALSE(text.contains(QStringLiteral("05.01.2025")));
  EXPECT_FALSE(text.contains(QStringLiteral("Mahnung")));

  // A dunning 40 days ago whose period has run out: the detail offers
  // "Anwalts-Akte", which saves the dossier under its number; a closed
  // dialog says nothing.
  SentEmail dunning = reminder;
  dunning.templateIdentifier = QStringLiteral("invoice_dunning");
  dunning.subject = QStringLiteral("Mahnung zur Rechnung R0001-1");
  // Counted back from now, because whether the period has run out depends on the current day; a
  // fixed date would make the result change with the day of the run.
  dunning.sentAt = DateTime::now().addDays(-40);
  ASSERT_TRUE(await(entities().add(dunning)));
  locator.registerSingleton<LawyerDossierService>(service);
  QTemporaryDir dir;
  QStringList suggested;
  // Takes three values in turn: a writable path, a path in a folder that does not exist, and none
  // for a closed dialog.
  std::optional<QString> target = dir.filePath(QStringLiteral("akte.pdf"));
  // `target` is held by reference, so assigning to it later changes the dialog's next answer
  // without setting the dialog again. Its value at the moment of the call is then passed on as an
  // argument.
  ui::setSaveFileDialog([&](QPointer<QWidget>, QString, QString name, QStringList) {
    suggested << name;
    return [](std::optional<QString> chosen) -> QCoro::Task<std::optional<QString>> { co_return chosen; }(target);
  });
  shell::InvoiceDetailRouteArgs args;
  args.invoiceId = *invoice.id;
  args.initialInvoice = std::make_shared<const Invoice>(invoice);
  InvoiceDetailPage page(locator, args);
  page.resize(1200, 800);
  page.show();
  // The button for the dossier depends on the dunning mail, which reaches the page's state
  // separately from the invoice, so the wait is for its date and not just for the invoice.
  testing::runUntil([&] {
    settle();
    return page.model().state().messages.lastDunningAt.has_value();
  });
  EXPECT_TRUE(page.body()->findChild<QWidget*>(QStringLiteral("exportLawyerPdf")));
  // Cleared because the comparison below is with the full list: exactly one toast, and nothing
  // left from before.
  toasts->shown.clear();
  EXPECT_TRUE(await(page.model().exportLawyerPdf()));
  EXPECT_EQ(suggested, QStringList{QStringLiteral("Anwalts-Akte_R0001-1.pdf")});
  QFile saved(*target);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_TRUE(saved.readAll().startsWith("%PDF"));
  EXPECT_EQ(toasts->shown, QStringList{QStringLiteral("Anwalts-Akte gespeichert.")});
  EXPECT_FALSE(page.model().state().isExportingLawyerPdf);
  // A place that cannot be written is an error, never "gespeichert".
  toasts->shown.clear();
  // The folder "missing" is never created, so opening the file for writing fails although the
  // dialog returned a path.
  target = dir.filePath(QStringLiteral("missing/akte.pdf"));
  EXPECT_FALSE(await(page.model().exportLawyerPdf()));
  EXPECT_EQ(toasts->shown, QStringList{QStringLiteral("Die Datei konnte nicht gespeichert werden.")});
  toasts->shown.clear();
  // Both this and the unwritable path make the export return false; the difference is that a
  // closed dialog must leave the toasts empty.
  target.reset();
  EXPECT_FALSE(await(page.model().exportLawyerPdf()));
  EXPECT_TRUE(toasts->shown.isEmpty()) << toasts->shown.join('|').toStdString();
  EXPECT_FALSE(page.model().state().isExportingLawyerPdf);
  // The dialog is set through a free function and so outlasts the test. It refers to local
  // variables of this test and has to be taken back before they are gone.
  ui::setSaveFileDialog({});
}

// A reminder the server refuses for a missing right says so in German, not
// in the server's words.
TEST_F(InvoiceDetailPageTest, AReminderRefusedForAMissingRightSaysSoInGerman) {
  // The patient has an e-mail address and the invoice is 30 days old, so neither a missing address
  // nor the due date can be the reason for the refusal; what remains is the missing right.
  const qint64 mailed = insertBackend("patient", Json{{"first_name", "Eva"}, {"last_name", "Roth"}, {"email", "eva@example.org"}});
  const Invoice overdue = testing::storeIssuedInvoice(entities(), children(), office(), mailed, QStringLiteral("R0010-1"),
                                                      DateTime::now().addDays(-30));
  ASSERT_TRUE(overdue.id);
  // The page is opened while the first account is still signed in. The change of account
  // afterwards happens on the same client under the open page, which keeps its invoice and can
  // still try to send.
  const std::unique_ptr<InvoiceDetailPage> page = shownPage(*overdue.id);
  ASSERT_TRUE(page->model().invoice());
  // The same device, now signed in as a therapist: the billing area is not theirs.
  const backend::PracticeAccount therapist = fx.backend().createUser(
      office(), QStringLiteral("therapeut@praxis.test"), QStringLiteral("passwort-t-123"), QStringLiteral("therapist"));
  await(client.auth().signInWithPassword(therapist.email, therapist.password));
  toasts->shown.clear();
  EXPECT_FALSE(await(page->model().sendPaymentReminder()));
  EXPECT_EQ(toasts->shown, QStringList{QStringLiteral("Zahlungserinnerung nicht gesendet: Dafür fehlt Ihrer Rolle das "
                                                      "Recht. Ein Administrator vergibt es in den Rollenrechten der Praxis.")});
  // The refusal must come before anything is booked: no stage may be left at the backend.
  EXPECT_TRUE(backendRows(QStringLiteral("invoice_dunning_step")).empty());
}

// The reminder a practice sends by hand (reminders go out automatically
// only with a connected bank account): offered on an overdue invoice, sent
// through the server's dunning stage, refused with the reason otherwise.
TEST_F(InvoiceDetailPageTest, AnOverdueInvoiceOffersTheReminderAndTheServerBooksItOnce) {
  const qint64 mailed = insertBackend("patient", Json{{"first_name", "Eva"}, {"last_name", "Roth"}, {"email", "eva@example.org"}});
  const qint64 noAddress = insertBackend("patient", Json{{"first_name", "Max"}, {"last_name", "Hahn"}});
  const auto issued = [&](qint64 who, int daysAgo, const char* number, bool serverReminded) {
    Invoice draft;
    draft.officeId = office();
    draft.patientId = who;
    draft.status = QStringLiteral("draft");
    draft.totalCents = 9000;
    draft.publicInvoiceNumber = QString::fromLatin1(number);
    // The days to pay are counted from this date, so setting it back is what makes an invoice
    // overdue.
    draft.createdAt = DateTime::now().addDays(-daysAgo);
    const std::optional<Invoice> stored = await(entities().add(draft));
    EXPECT_TRUE(stored && stored->id);
    // The stage the server's run took, its reminder held for release (no
    // message sent): the row the update answers carries it here.
    if (serverReminded)
      fx.backend().updateRow("invoice", *stored->id,
                             Json{{"dunning_level", 1}, {"last_reminder_at", "2026-03-02T06:00:00.000Z"}});
    Invoice done = *stored;
    done.status = QStringLiteral("issued");
    EXPECT_TRUE(await(entities().update(done)));
    return done;
  };
  // Counts the first stages of one invoice. The cases share a backend, so stages of earlier
  // invoices are still there and must not count. A row lacking a field falls back to 0, which
  // matches neither the invoice's id nor level 1.
  const auto steps = [&](qint64 invoiceId) {
    int n = 0;
    for (const Json& row : backendRows(QStringLiteral("invoice_dunning_step")))
      if (row.value("invoice_id", Json(0)) == Json(invoiceId) && row.value("level", Json(0)) == Json(1)) ++n;
    return n;
  };
  // `offered` and `sent` are separate because the button can be there and sending still fail, as
  // for the patient without an address. `toast` is compared only where nothing is sent.
  struct Case {
    const char* what;
    qint64 patient;
    int daysAgo;
    bool serverReminded;
    bool offered;
    bool sent;
    QString toast;
  };
  const QString alreadySent = QStringLiteral(
      "Zahlungserinnerung nicht gesendet: Zu dieser Rechnung wurde bereits eine Zahlungserinnerung gesendet.");
  // With 14 days to pay, an invoice 17 days old is 3 days overdue, while one 3 days old has 11
  // days left. The last case is just as overdue as the first and differs only in the stage already
  // taken.
  const Case cases[] = {
      {"17 days after the invoice, 14 days to pay", mailed, 17, false, true, true, QString()},
      {"within the days to pay", mailed, 3, false, false, false,
       QStringLiteral("Zahlungserinnerung nicht gesendet: Die Rechnung ist noch nicht fällig.")},
      {"a patient without an e-mail address", noAddress, 30, false, true, false,
       QStringLiteral("Zahlungserinnerung nicht gesendet: Für den Patienten ist keine E-Mail-Adresse hinterlegt.")},
      {"a reminder the server holds for release", mailed, 17, true, false, false, alreadySent},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The counter gives the cases the numbers R0009-1 to R0009-4. The temporary byte array behind
    // the pointer lives until the end of this statement, long enough because issued() copies it
    // into a QString.
    const Invoice invoice =
        issued(c.patient, c.daysAgo, QStringLiteral("R0009-%1").arg(++number).toLatin1().constData(), c.serverReminded);
    shell::InvoiceDetailRouteArgs args;
    args.invoiceId = *invoice.id;
    InvoiceDetailPage page(locator, args);
    page.resize(1200, 800);
    page.show();
    settle();
    ASSERT_TRUE(page.model().invoice());
    EXPECT_EQ(page.model().invoice()->dunningLevel, c.serverReminded ? 1 : 0);
    EXPECT_EQ(page.model().paymentReminderOffered(DateTime::now()), c.offered)
        << page.model().invoice()->createdAt.toIso8601String().toStdString();
    QWidget* holder = page.body()->findChild<QWidget*>(QStringLiteral("sendPaymentReminder"));
    auto* button = holder ? qobject_cast<ui::AppButton*>(holder) : nullptr;
    // The name may sit on the button itself or on a widget around it; both are accepted, so the
    // test does not depend on how the button is wrapped.
    if (holder && !button) button = holder->findChild<ui::AppButton*>();
    EXPECT_EQ(button != nullptr, c.offered);
    toasts->shown.clear();
    if (c.sent) {
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->params().label, QStringLiteral("Zahlungserinnerung senden"));
      button->click();
      // A click returns nothing to await, so the end is recognised by its effects. The stage may
      // be booked before the page has its answer, which is why the busy flag must be down as well.
      ASSERT_TRUE(testing::runUntil([&] { return steps(*invoice.id) == 1 && !page.model().state().isSendingReminder; }));
      settle();
      // The server booked the first stage: a reminder mail of the invoice and its level.
      bool mail = false;
      // The mail is looked up by template and invoice, since mails of other cases may lie in the
      // same table.
      for (const Json& row : openedBackendRows(QStringLiteral("sent_email")))
        mail = mail || (row.value("template_identifier", std::string()) == "invoice_reminder" &&
                        row.value("metadata", Json::object()).value("invoice_id", Json(0)) == Json(*invoice.id));
      EXPECT_TRUE(mail);
      const Json server = backendRow(QStringLiteral("invoice"), *invoice.id);
      EXPECT_EQ(server.value("dunning_level", Json(0)), Json(1));
      // The page's invoice holds the server's stage and time, and offers
      // no second reminder.
      ASSERT_TRUE(testing::runUntil([&] { return page.model().invoice() && page.model().invoice()->dunningLevel == 1; }));
      settle();
      // The server's row is read through the same fromJson as any invoice, so two times are
      // compared and not two spellings of a time.
      EXPECT_EQ(page.model().invoice()->lastReminderAt, Invoice::fromJson(server).lastReminderAt);
      // Needed beside the comparison above: two empty values would be equal too.
      EXPECT_TRUE(page.model().invoice()->lastReminderAt.has_value());
      EXPECT_FALSE(page.model().paymentReminderOffered(DateTime::now()));
      EXPECT_EQ(page.body()->findChild<QWidget*>(QStringLiteral("sendPaymentReminder")), nullptr);
      // A second one is refused by the server, whatever the screen still shows.
      toasts->shown.clear();
      // Called on the model directly, as the button is gone by now. The refusal therefore does not
      // rest on the button being hidden.
      EXPECT_FALSE(await(page.model().sendPaymentReminder()));
      EXPECT_EQ(toasts->shown, QStringList{alreadySent});
      EXPECT_EQ(steps(*invoice.id), 1);
    } else {
      EXPECT_FALSE(await(page.model().sendPaymentReminder()));
      EXPECT_EQ(toasts->shown, QStringList{c.toast});
      EXPECT_EQ(steps(*invoice.id), 0);
    }
  }
}

// Without a number the id names the file. Once a number is set it takes precedence: "  R2603/12 "
// loses its outer blanks, and the slash, which would separate folders in a path, becomes a hyphen.
TEST(LawyerDossierFileName, TheNumberOrTheIdMadeSafe) {
  Invoice i;
  i.id = 77;
  EXPECT_EQ(lawyerDossierFileName(i), QStringLiteral("Anwalts-Akte_77.pdf"));
  i.publicInvoiceNumber = QStringLiteral("  R2603/12 ");
  EXPECT_EQ(lawyerDossierFileName(i), QStringLiteral("Anwalts-Akte_R2603-12.pdf"));
}

// The PDF source as a test sets it: none, a failure, or bytes.
class ScriptedPdfSource : public InvoicePdfSource {
 public:
  enum class Answer { none, fails, pdf, notPdf } answer = Answer::none;
  QCoro::Task<std::optional<InvoicePdfDocument>> invoicePdf(qint64, InvoicePdfOptions) override {
    // The answer is passed as an argument, so the coroutine works on the value it had at the call,
    // even if the test changes the member afterwards. The exception for `fails` is thrown inside
    // the coroutine and so surfaces where the task is awaited.
    return [](Answer a) -> QCoro::Task<std::optional<InvoicePdfDocument>> {
      if (a == Answer::fails) throw std::runtime_error("kein Renderer");
      if (a == Answer::none) co_return std::nullopt;
      // A document is returned, but its bytes do not begin like a PDF. This is different from
      // `none`: the caller has to look at the content to notice.
      if (a == Answer::notPdf) co_return InvoicePdfDocument{QByteArray("keine Seiten"), QStringLiteral("R0001-1.pdf")};
      co_return InvoicePdfDocument{QByteArray("%PDF-1.4\n%%EOF\n"), QStringLiteral("R0001-1.pdf")};
    }(answer);
  }
  QCoro::Task<bool> hasStoredPdf(qint64) override {
    return []() -> QCoro::Task<bool> { co_return false; }();
  }
};

// Here the PDF source is scripted and the print dialog answered by the fixture, so saving,
// printing and resending run without rendering a real invoice or waiting for a user.
class InvoiceDetailOutputsTest : public testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
    toasts = std::make_shared<ShownToasts>();
    locator.registerSingleton<ui::ToastService>(toasts);
    source = std::make_shared<ScriptedPdfSource>();
    locator.registerSingleton<InvoicePdfSource>(source);
    documents::setPrintDialog([](QPointer<QWidget>, QPrinter&) { return false; });  // the user cancels
  }
  // The dialog is set for the whole process, not for this object, so it has to be taken back after
  // each test or it would decide in later ones too.
  void TearDown() override { documents::setPrintDialog({}); }
  std::shared_ptr<ShownToasts> toasts;
  std::shared_ptr<ScriptedPdfSource> source;
};

TEST_F(InvoiceDetailOutputsTest, SaveAndPrintSayWhyThereIsNoPdf) {
  Invoice invoice;
  invoice.id = 77;
  invoice.status = QStringLiteral("issued");
  shell::InvoiceDetailRouteArgs args;
  args.invoiceId = 77;
  // Invoice 77 is not stored anywhere in this test; the page knows it from this copy alone.
  args.initialInvoice = std::make_shared<const Invoice>(invoice);
  InvoiceDetailPage page(locator, args);
  page.show();
  using A = ScriptedPdfSource::Answer;
  // An empty list of toasts means that the action must end silently, as it should when the user
  // closes the dialog.
  struct Case {
    const char* what;
    A answer;
    bool print;
    QStringList toasts;
  };
  const QString noPdf = QStringLiteral(
      "Zu dieser Rechnung ist kein PDF hinterlegt. Übernommene Rechnungen stehen bei den Dokumenten des Patienten.");
  const Case cases[] = {
      {"save, nothing stored", A::none, false, {noPdf}},
      {"save, rendering fails", A::fails, false, {QStringLiteral("PDF konnte nicht gespeichert werden.")}},
      {"save, the dialog cancelled", A::pdf, false, {}},
      {"print, nothing stored", A::none, true, {noPdf}},
      {"print, rendering fails", A::fails, true, {QStringLiteral("Rechnung konnte nicht gedruckt werden.")}},
      {"print, no PDF", A::notPdf, true, {QStringLiteral("Rechnung konnte nicht gedruckt werden.")}},
      {"print, the dialog cancelled", A::pdf, true, {}},
  };
  ui::setSaveFileDialog([](QPointer<QWidget>, QString, QString, QStringList) -> QCoro::Task<std::optional<QString>> {
    co_return std::nullopt;
  });
  // One page serves all cases, so a busy flag left up by one would carry over into the next. The
  // toasts and causes are cleared for the same reason.
  for (const Case& c : cases) {
    source->answer = c.answer;
    toasts->shown.clear();
    toasts->causes.clear();
    const bool done = await(c.print ? page.model().printPdf() : page.model().downloadPdf());
    // The result is false in all seven cases, for a failure as for a cancelled dialog, so only the
    // toasts tell the two apart.
    EXPECT_FALSE(done) << c.what;
    EXPECT_EQ(toasts->shown, c.toasts) << c.what;
    EXPECT_FALSE(page.model().state().isPrinting || page.model().state().isDownloadingPdf) << c.what;
    // The user sees a general text, while the reason the source gave travels along as the cause
    // and must not get lost.
    if (c.answer == A::fails) EXPECT_EQ(toasts->causes, QStringList{QStringLiteral("kein Renderer")}) << c.what;
    if (c.answer == A::notPdf)
      EXPECT_EQ(toasts->causes, QStringList{QStringLiteral("Kein druckbares PDF: Dokument fehlt oder ist kein PDF")});
  }

  // A chosen place: the file is written and the toast says so.
  QTemporaryDir dir;
  const QString target = dir.filePath(QStringLiteral("R0001-1.pdf"));
  ui::setSaveFileDialog([target](QPointer<QWidget>, QString, QString, QStringList) -> QCoro::Task<std::optional<QString>> {
    co_return target;
  });
  source->answer = A::pdf;
  toasts->shown.clear();
  EXPECT_TRUE(await(page.model().downloadPdf()));
  EXPECT_EQ(toasts->shown, QStringList{QStringLiteral("PDF wurde gespeichert.")});
  QFile saved(target);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_TRUE(saved.readAll().startsWith("%PDF-"));
  // A place that cannot be written is never reported as saved.
  ui::setSaveFileDialog([&dir](QPointer<QWidget>, QString, QString, QStringList) -> QCoro::Task<std::optional<QString>> {
    // Neither of the folders exists below the temporary one, so writing fails after the PDF was
    // obtained and a place was chosen.
    co_return dir.filePath(QStringLiteral("kein/Ordner/R0001-1.pdf"));
  });
  toasts->shown.clear();
  EXPECT_FALSE(await(page.model().downloadPdf()));
  EXPECT_EQ(toasts->shown, QStringList{QStringLiteral("PDF konnte nicht gespeichert werden.")});
  ui::setSaveFileDialog({});
}

TEST_F(InvoiceDetailOutputsTest, ResendHoldsTheMailForReviewAndRefusesAMismatchedInvoice) {
  const qint64 patient = insertBackend("patient", Json{{"first_name", "Eva"}, {"email", "eva@example.org"}});
  // The single item is always 90,00 €, and only the invoice's total varies. With 8000 the two
  // disagree by 10,00 €, with 9000 they agree. The total is also part of the number, R0001-8000
  // and R0001-9000, so the two invoices do not share one.
  auto issuedWith = [&](qint64 total) {
    Invoice draft;
    draft.officeId = office();
    draft.patientId = patient;
    draft.status = QStringLiteral("draft");
    draft.totalCents = total;
    draft.publicInvoiceNumber = QStringLiteral("R0001-%1").arg(total);
    const std::optional<Invoice> stored = await(entities().add(draft));
    InvoiceItem item;
    item.invoiceId = stored->id.value_or(0);
    item.officeId = office();
    item.description = QStringLiteral("KG");
    item.totalCents = 9000;
    item.unitPriceCents = 9000;
    // The item is stored while the invoice is still a draft; issuing comes last, as in the normal
    // course of an invoice.
    EXPECT_TRUE(await(children().add(item)));
    Invoice issued = *stored;
    issued.status = QStringLiteral("issued");
    EXPECT_TRUE(await(entities().update(issued)));
    return issued;
  };
  // The PDF is available in both cases, so a refusal can only come from the comparison of the
  // sums.
  source->answer = ScriptedPdfSource::Answer::pdf;
  struct Case {
    const char* what;
    qint64 total;
    bool resent;
    QStringList toasts;
    size_t heldMails;
  };
  const Case cases[] = {
      {"a total that is not the items' sum", 8000, false,
       {QStringLiteral("Der Rechnungsbetrag (80,00 €) passt nicht zur Summe der Positionen (90,00 €). Die Rechnung wurde "
                       "nicht versendet.")},
       0},
      {"a sound invoice: held for review", 9000, true, {}, 1},
  };
  for (const Case& c : cases) {
    const Invoice invoice = issuedWith(c.total);
    shell::InvoiceDetailRouteArgs args;
    args.invoiceId = *invoice.id;
    InvoiceDetailPage page(locator, args);
    page.show();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    // Resending is offered even for the invoice whose total is wrong; the sums are compared when
    // the sending is tried, not when the button is offered.
    ASSERT_TRUE(page.model().resendOffered()) << c.what;
    toasts->shown.clear();
    EXPECT_EQ(await(page.model().resendInvoice()), c.resent) << c.what;
    EXPECT_EQ(toasts->shown, c.toasts) << c.what;
    // Counts only mails still pending for this very invoice. In the second case the result is 1:
    // the mail is recorded but not yet sent, and no toast claims that it was.
    size_t held = 0;
    for (const Json& row : openedBackendRows(QStringLiteral("sent_email")))
      if (row.value("status", std::string()) == "pending" && row.value("metadata", Json::object()).value("invoice_id", Json(0)) == Json(*invoice.id))
        ++held;
    EXPECT_EQ(held, c.heldMails) << c.what;
  }
}

TEST(InvoicePaymentAssigning, OfferedOnlyOnceTheAreaOfPaymentsRegisteredItsPicker) {
  // The assigner is kept outside any object, so an earlier test may have left one; an empty
  // function removes it and gives a known start.
  shell::registerInvoicePaymentAssigner({});
  EXPECT_FALSE(shell::hasInvoicePaymentAssigner());
  Invoice invoice;
  invoice.id = 4;
  // With nothing registered the call must still finish and answer false. The test has no fixture
  // and is no coroutine, so waitFor() runs the task to its end here.
  EXPECT_FALSE(QCoro::waitFor(shell::assignIncomingPayment(nullptr, invoice)));
  std::optional<qint64> asked;
  shell::registerInvoicePaymentAssigner([&asked](QWidget*, Invoice i) -> QCoro::Task<bool> {
    // Keeping the id shows that the picker receives the invoice it was asked for; the result true
    // alone would not prove that.
    asked = i.id;
    return []() -> QCoro::Task<bool> { co_return true; }();
  });
  EXPECT_TRUE(shell::hasInvoicePaymentAssigner());
  EXPECT_TRUE(QCoro::waitFor(shell::assignIncomingPayment(nullptr, invoice)));
  EXPECT_EQ(asked, std::optional<qint64>(4));
  // The registered function refers to the local `asked`, so it has to go before this test ends.
  shell::registerInvoicePaymentAssigner({});
}

}  // namespace
}  // namespace tolvane
