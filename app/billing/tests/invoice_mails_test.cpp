// An invoice's mails and letters from its detail page, end to end over the
// local backend: the payment reminder, held for the communication area's
// review and released into the outbox as the practice's mail; and the
// letter of a patient without an e-mail address, which is sent only once someone
// marks it so and is withdrawn with its cancelled invoice
// (TOLVANE_SCREEN_IMAGE_DIR keeps the letter list as letters_withdrawn.png).
#include "../../data/tests/RepositoryFixture.h"
#include "IssuedInvoiceRows.h"

#include "../../../backend/tests/mail_read_back.h"
#include "billing/BillingRegistration.h"
#include "billing/InvoiceDocumentService.h"
#include "billing/detail/InvoiceDetailPage.h"
#include "communication/held/HeldMailsPage.h"
#include "communication/page/CommunicationPage.h"
#include "model/FieldCipher.h"
#include "model/FileCipher.h"
#include "shell/ProcessState.h"
#include "shell/scaffold/RecordNavigation.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"
#include "ui/tests/support/RecordingToasts.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using testing::await;
using testing::runUntil;

class InvoiceMailsTest : public testing::RepositoryTest {
 protected:
  void SetUp() override {
    FileCipher::install(testing::kTestKey);  // the invoice's stored PDF
    signIn();
    wire();
    locator.registerSingleton<ui::ToastService>(toasts);
    registerBillingServices(locator);
    // The documents drawn as the start-up has the billing area draw them.
    for (const shell::AreaOffer& offer : billingArea().offers)
      if (offer.label == QLatin1String("invoice layout renderer")) offer.apply();
    // The communication area's review as its start-up hooks open it, over
    // this test's services.
    shell::setHeldMailReviewOpener([this](QWidget* context, const SentEmail& email, const QString&) {
      if (context && email.id)
        ui::launch(communication::openHeldMailById(context, locator, *email.id, PendingMailMode::review), context);
    });
    shell::heldMailOpener() = [this](QWidget* context, qint64 id, PendingMailMode mode) {
      if (context) ui::launch(communication::openHeldMailById(context, locator, id, mode), context);
    };
  }
  void TearDown() override {
    shell::setHeldMailReviewOpener({});
    shell::heldMailOpener() = {};
    setInvoiceLayoutRenderer({});
    RepositoryTest::TearDown();
  }
  Invoice issuedInvoice(qint64 patientId, const QString& number, int daysAgo) {
    return testing::storeIssuedInvoice(entities(), children(), office(), patientId, number,
                                       DateTime::now().addDays(-daysAgo));
  }
  // The invoice's detail page, shown.
  std::unique_ptr<InvoiceDetailPage> openDetail(const Invoice& invoice) {
    shell::InvoiceDetailRouteArgs args;
    args.invoiceId = invoice.id.value_or(0);
    auto page = std::make_unique<InvoiceDetailPage>(locator, args);
    page->resize(1400, 900);
    page->show();
    return page;
  }
  std::shared_ptr<testing::RecordingToasts> toasts = std::make_shared<testing::RecordingToasts>();
};

QStringList historyOf(const InvoiceDetailPage& page) {
  QStringList out;
  for (const QLabel* label : page.body()->findChildren<QLabel*>(QStringLiteral("historyEntry"))) out << label->text();
  return out;
}

TEST_F(InvoiceMailsTest, TheReminderLeavesAsThePracticesMailWithItsDocument) {
  // The practice and the patient as the application stores them, under the
  // practice's key, which the server holds: it can read the address, so
  // nothing would hold the reminder but the review.
  fx.setPracticeKey(office(), testing::kTestKey);
  fx.backend().updateRow(QStringLiteral("office"), office(),
                         FieldCipher::instance().encryptRow(
                             QStringLiteral("office"), Json{{"name", "Praxis Sonnenhof"},
                                                            {"email", "info@praxis-sonnenhof.de"},
                                                            {"patient_salutation", "formal"}}));
  ASSERT_TRUE(await(offices().loadOffice()).has_value());
  Patient p;
  p.officeId = office();
  p.firstName = QStringLiteral("Eva");
  p.lastName = QStringLiteral("Roth");
  p.gender = QStringLiteral("female");
  p.email = QStringLiteral("eva.roth@example.org");
  const Patient patient = await(entities().add(p)).value();

  // An invoice 17 days old, 14 days to pay, nothing paid.
  const Invoice issued = issuedInvoice(*patient.id, QStringLiteral("R2612-7"), 17);
  ASSERT_TRUE(issued.id);

  const std::unique_ptr<InvoiceDetailPage> shown = openDetail(issued);
  InvoiceDetailPage& page = *shown;
  ASSERT_TRUE(runUntil([&] { return page.body()->findChild<QWidget*>(QStringLiteral("sendPaymentReminder")); }));
  QWidget* holder = page.body()->findChild<QWidget*>(QStringLiteral("sendPaymentReminder"));
  auto* button = qobject_cast<ui::AppButton*>(holder);
  if (!button) button = holder->findChild<ui::AppButton*>();
  ASSERT_NE(button, nullptr);
  button->click();

  // Nothing leaves at the click: the reminder waits in its review.
  const auto review = [&]() -> ui::AppDialog* {
    for (ui::AppDialog* d : page.window()->findChildren<ui::AppDialog*>())
      if (!d->isClosed() && d->findChild<communication::HeldMailsPage*>()) return d;
    return nullptr;
  };
  ASSERT_TRUE(runUntil([&] { return review() != nullptr; })) << toasts->texts().join('|').toStdString();
  EXPECT_TRUE(backend::testing::readOutboxBack(fx.backend().outboxDir()).isEmpty());
  QPointer<ui::AppDialog> dialog = review();
  dialog->confirm();  // "Senden"
  ASSERT_TRUE(runUntil([&] { return !backend::testing::readOutboxBack(fx.backend().outboxDir()).isEmpty(); }, 30000))
      << toasts->texts().join('|').toStdString();

  const QList<Json> mails = backend::testing::readOutboxBack(fx.backend().outboxDir());
  ASSERT_EQ(mails.size(), 1);
  const Json& mail = mails[0];
  ASSERT_FALSE(mail.contains("error")) << mail.dump();
  EXPECT_EQ(mail["From"], Json("Praxis Sonnenhof <no-reply@tolvane.localhost>"));
  EXPECT_EQ(mail["Reply-To"], Json("info@praxis-sonnenhof.de"));
  EXPECT_EQ(mail["To"], Json("eva.roth@example.org"));
  EXPECT_EQ(mail["Subject"], Json("Zahlungserinnerung zur Rechnung R2612-7"));
  // The practice's reminder text in its form of address, with its closing.
  const QString text = fromStd(mail["text"].get<std::string>()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  EXPECT_TRUE(text.startsWith(QStringLiteral("Sehr geehrte Frau Roth,"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("wir möchten Sie freundlich an die offene Rechnung R2612-7 erinnern.")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Offener Betrag: 90,00 €"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Danke und viele Grüße\nPraxis Sonnenhof"))) << text.toStdString();
  ASSERT_TRUE(mail["html"].is_string()) << mail.dump();
  EXPECT_TRUE(fromStd(mail["html"].get<std::string>()).contains(QStringLiteral("Praxis Sonnenhof")));
  // The reminder's document.
  ASSERT_EQ(mail["attachments"].size(), 1u) << mail.dump();
  EXPECT_EQ(mail["attachments"][0]["filename"], Json("R2612-7_zahlungserinnerung.pdf"));
  EXPECT_EQ(mail["attachments"][0]["content_type"], Json("application/pdf"));
  const QByteArray pdf =
      QByteArray::fromBase64(QByteArray::fromStdString(mail["attachments"][0]["base64"].get<std::string>()));
  EXPECT_TRUE(pdf.startsWith("%PDF-"));
  EXPECT_TRUE(backend::testing::pdfInfoOf(pdf).contains(QStringLiteral("Pages:")));

  // The server booked the stage once; the row is the sent reminder.
  int reminders = 0;
  for (const Json& row : openedBackendRows(QStringLiteral("sent_email")))
    if (row.value("template_identifier", std::string()) == "invoice_reminder") {
      ++reminders;
      EXPECT_EQ(row.value("status", std::string()), "sent");
    }
  EXPECT_EQ(reminders, 1);
  EXPECT_EQ(backendRow(QStringLiteral("invoice"), *issued.id).value("dunning_level", Json(0)), Json(1));
}

// The letter of a patient without an e-mail address waits in "Briefversand":
// the invoice's history does not call it sent; cancelling the invoice
// withdraws it, and the letter list says so instead of "Selbst verschickt".
TEST_F(InvoiceMailsTest, ALetterIsSentOnlyOnceMarkedAndIsWithdrawnWithItsCancelledInvoice) {
  Patient p;
  p.officeId = office();
  p.firstName = QStringLiteral("Max");
  p.lastName = QStringLiteral("Hahn");
  p.street = QStringLiteral("Hauptstraße");
  p.houseNumber = QStringLiteral("1");
  p.zip = QStringLiteral("89073");
  p.city = QStringLiteral("Ulm");
  const Patient patient = await(entities().add(p)).value();
  const Invoice issued = issuedInvoice(*patient.id, QStringLiteral("R2612-8"), 2);
  ASSERT_TRUE(issued.id);

  const std::unique_ptr<InvoiceDetailPage> shown = openDetail(issued);
  InvoiceDetailPage& page = *shown;
  ASSERT_TRUE(runUntil([&] { return page.model().invoice() && page.model().resendOffered(); }));
  ASSERT_TRUE(await(page.model().resendInvoice()));
  EXPECT_EQ(toasts->last().text,
            QStringLiteral("Der Patient bekommt Post statt E-Mail — die Rechnung liegt jetzt im Briefversand."));
  // The letter as the next sync brings it to this device.
  std::optional<qint64> letterId;
  for (const Json& row : openedBackendRows(QStringLiteral("sent_email")))
    if (row.value("provider", std::string()) == "letter") letterId = row["id"].get<qint64>();
  ASSERT_TRUE(letterId);
  const auto mirror = [&] { ASSERT_TRUE(await(entities().removeLocalRowsMissingRemotely<SentEmail>(*letterId))); };
  mirror();

  if (!qgetenv("TOLVANE_SCREEN_IMAGE_DIR").isEmpty()) ui::applyTheme(*qApp);
  QWidget window;
  window.resize(1200, 900);
  auto* letters = new communication::CommunicationPage(locator, &window);
  letters->resize(1200, 900);
  window.show();
  const auto letterStatus = [&]() -> QString {
    for (const communication::LetterRow& row : letters->shownLetters())
      if (row.message.id == letterId) return row.statusLabel();
    return QString();
  };
  ASSERT_TRUE(runUntil([&] { return letterStatus() == QLatin1String("Offen"); })) << letterStatus().toStdString();
  ASSERT_TRUE(runUntil([&] { return !historyOf(page).isEmpty(); }));
  EXPECT_EQ(historyOf(page), QStringList{QStringLiteral("Rechnung erstellt")});

  ASSERT_TRUE(await(page.model().cancelInvoice()));
  EXPECT_EQ(openedBackendRow(QStringLiteral("sent_email"), *letterId).value("status", std::string()), "skipped");
  mirror();
  ASSERT_TRUE(runUntil([&] { return letterStatus() != QLatin1String("Offen"); }));
  EXPECT_EQ(letterStatus(), QStringLiteral("Zurückgezogen"));
  for (const communication::LetterRow& row : letters->shownLetters())
    if (row.message.id == letterId) {
      EXPECT_EQ(row.statusKey(), QStringLiteral("withdrawn"));
      EXPECT_EQ(row.statusExplanation(),
                QStringLiteral("Die Rechnung wurde storniert — der Brief wird nicht mehr verschickt."));
    }
  EXPECT_EQ(letters->tabLabel(1), QStringLiteral("Briefversand"));  // nothing left to post
  if (const QByteArray shots = qgetenv("TOLVANE_SCREEN_IMAGE_DIR"); !shots.isEmpty()) {
    letters->showTab(1);
    letters->model().toggleLetterFilter();
    testing::drainEvents();
    window.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/letters_withdrawn.png"));
  }
  testing::drainEvents();
  EXPECT_FALSE(historyOf(page).join('|').contains(QStringLiteral("Rechnung verschickt"))) << historyOf(page).join('|').toStdString();
}

}  // namespace
}  // namespace tolvane
