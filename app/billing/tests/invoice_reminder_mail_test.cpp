// The payment reminder a person sends from the invoice detail, end to end:
// the page's button, the server's first stage held for the review, the
// communication area's review as the start-up registers it, and its
// release into the local backend's outbox as the practice's mail.
#include "../../data/tests/RepositoryFixture.h"

#include "../../../backend/tests/mail_read_back.h"
#include "billing/BillingRegistration.h"
#include "billing/InvoiceDocumentService.h"
#include "billing/detail/InvoiceDetailPage.h"
#include "communication/held/HeldMailsPage.h"
#include "model/FieldCipher.h"
#include "shell/ProcessState.h"
#include "shell/scaffold/RecordNavigation.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"
#include "ui/tests/support/RecordingToasts.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using testing::await;
using testing::runUntil;

class InvoiceReminderMailTest : public testing::RepositoryTest {
 protected:
  void SetUp() override {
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
  std::shared_ptr<testing::RecordingToasts> toasts = std::make_shared<testing::RecordingToasts>();
};

TEST_F(InvoiceReminderMailTest, TheReminderLeavesAsThePracticesMailWithItsDocument) {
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
  Invoice draft;
  draft.officeId = office();
  draft.patientId = *patient.id;
  draft.status = QStringLiteral("draft");
  draft.totalCents = 9000;
  draft.publicInvoiceNumber = QStringLiteral("R2612-7");
  draft.createdAt = DateTime::now().addDays(-17);
  const std::optional<Invoice> stored = await(entities().add(draft));
  ASSERT_TRUE(stored && stored->id);
  InvoiceItem item;
  item.invoiceId = *stored->id;
  item.officeId = office();
  item.description = QStringLiteral("KG 45 Min.");
  item.quantity = 1;
  item.unitPriceCents = 9000;
  item.totalCents = 9000;
  ASSERT_TRUE(await(children().add(item)));
  Invoice issued = *stored;
  issued.status = QStringLiteral("issued");
  ASSERT_TRUE(await(entities().update(issued)));

  shell::InvoiceDetailRouteArgs args;
  args.invoiceId = *issued.id;
  InvoiceDetailPage page(locator, args);
  page.resize(1400, 900);
  page.show();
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
  for (const Json& row : backendRows(QStringLiteral("sent_email")))
    if (row.value("template_identifier", std::string()) == "invoice_reminder") {
      ++reminders;
      EXPECT_EQ(row.value("status", std::string()), "sent");
    }
  EXPECT_EQ(reminders, 1);
  EXPECT_EQ(backendRow(QStringLiteral("invoice"), *issued.id).value("dunning_level", Json(0)), Json(1));
}

}  // namespace
}  // namespace tolvane
