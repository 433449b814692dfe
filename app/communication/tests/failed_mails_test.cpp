// A failed message sent again to a corrected address, against the local
// backend: the address is stored with the patient (encrypted) first, then
// the message goes out; a refused delivery keeps the stored address and
// the message failed; a bad address stores and sends nothing.

#include "communication/CommunicationRegistration.h"
#include "communication/held/HeldMailViewModel.h"
#include "communication/held/HeldMailsPage.h"
#include "communication/page/FailedMails.h"
#include "communication/preview/EmailPreviewCard.h"
#include "db/TableDaos.h"
#include "hooks/SentMessageOpening.h"
#include "shell/AreaRegistration.h"
#include "ui/feedback/Dialog.h"

#include "../../data/tests/RepositoryFixture.h"
#include "ui/tests/support/RecordingToasts.h"
#include "data/repositories/EntityRepository.h"
#include "core/OwnedCoroutine.h"
#include "model/Patient.h"

#include <QDir>

#include <gtest/gtest.h>

namespace tolvane::communication {
namespace {

using tolvane::testing::await;

// Every test starts with a signed-in practice and one stored patient whose address is misspelt.
// Status checks read the backend's row, not the object a test holds, because a retry changes the
// row and leaves that copy as it was.
class FailedMailsTest : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
    locator.registerSingleton<ui::ToastService>(toasts);
    Patient p;
    p.officeId = office();
    p.firstName = QStringLiteral("Eva");
    p.lastName = QStringLiteral("Roth");
    // "roht" instead of "roth" is the mistake the retries correct; the failed mail below carries
    // the same misspelling.
    p.email = QStringLiteral("eva.roht@example.org");
    // The returned patient replaces the local one because it carries the id that the mails and the
    // address check need.
    patient = await(entities().add(p)).value();
  }
  // A held mail whose delivery was refused.
  SentEmail failedMail() {
    // The row is not simply written as failed: it is stored as pending and released through the
    // real view model against a refusing backend, so it ends as a real refusal leaves it.
    SentEmail m;
    m.officeId = office();
    m.patientId = patient.id;
    m.status = QStringLiteral("pending");
    m.templateIdentifier = QStringLiteral("invoice");
    m.recipientEmail = QStringLiteral("eva.roht@example.org");
    m.subject = QStringLiteral("Ihre Rechnung");
    m.metadata = Json{{"hold_kind", "invoice"}, {"body_text", "Hallo Eva"}};
    const SentEmail held = await(entities().add(m)).value();
    // Applies to the next delivery alone and is used up by the send just below. A test that wants
    // its retry refused as well has to set it again.
    fx.backend().failNextMailDelivery(550, QStringLiteral("no such mailbox"));
    auto vm = std::make_shared<HeldMailViewModel>(locator, held, QStringLiteral("Eva Roth"), defaultHeldMailPorts(locator));
    // Fatal assertions need a function returning void, so this helper uses EXPECT and goes on even
    // when a check fails.
    EXPECT_FALSE(await(vm->send()));
    EXPECT_EQ(status(held), QStringLiteral("failed"));
    // Read again from the backend, because the object in hand still says pending.
    return SentEmail::fromJson(openedBackendRow(QStringLiteral("sent_email"), *held.id));
  }
  QString status(const SentEmail& m) {
    return fromStd(openedBackendRow(QStringLiteral("sent_email"), *m.id).value("status", std::string()));
  }
  // Checks two things: the backend's raw row must hold no "@", which a readable address would, and
  // the patient read through the repository gives the address in the clear.
  std::optional<QString> storedAddress() {
    const Json row = backendRow(QStringLiteral("patient"), *patient.id);
    EXPECT_FALSE(QString::fromStdString(row.value("email", std::string())).contains(QLatin1Char('@')))
        << "the address is stored encrypted";
    return await(entities().removeLocalRowsMissingRemotely<Patient>(*patient.id)).value().email;
  }
  // Each delivered mail is one .eml file in the outbox. A refused delivery leaves none, so this
  // counts what really went out.
  int outboxCount() { return int(QDir(fx.backend().outboxDir()).entryList({QStringLiteral("*.eml")}, QDir::Files).size()); }

  std::shared_ptr<testing::RecordingToasts> toasts = std::make_shared<testing::RecordingToasts>();
  std::unique_ptr<QWidget> screen = std::make_unique<QWidget>();
  Patient patient;
};

TEST_F(FailedMailsTest, ARetryStoresTheAddressWithThePatientThenSends) {
  const SentEmail m = failedMail();
  // The address is given with a blank on either side; what is stored with the patient further down
  // has none.
  EXPECT_TRUE(await(retryFailedEmail(screen.get(), locator, m, QStringLiteral(" eva.roth@example.org "),
                                     defaultFailedMailPorts(locator))));
  EXPECT_EQ(status(m), QStringLiteral("sent"));
  // Two deliveries were attempted, the refused one inside failedMail and this retry, yet just one
  // file exists.
  EXPECT_EQ(outboxCount(), 1);
  EXPECT_EQ(storedAddress(), QStringLiteral("eva.roth@example.org"));
  EXPECT_EQ(toasts->last().text, QStringLiteral("E-Mail wurde erneut versendet."));
}

TEST_F(FailedMailsTest, ARefusedRetryKeepsTheAddressAndTheFailureAndABadAddressChangesNothing) {
  const SentEmail m = failedMail();
  // failedMail has used up its own refusal, so the retry needs a second one.
  fx.backend().failNextMailDelivery(550, QStringLiteral("still refused"));
  EXPECT_FALSE(await(retryFailedEmail(screen.get(), locator, m, QStringLiteral("eva.roth@example.org"),
                                      defaultFailedMailPorts(locator))));
  EXPECT_EQ(status(m), QStringLiteral("failed"));
  // The address is stored before the message goes out, which is why it stays corrected although
  // the delivery failed.
  EXPECT_EQ(storedAddress(), QStringLiteral("eva.roth@example.org"));
  EXPECT_EQ(toasts->last().kind, QStringLiteral("error"));

  // One without an "@", one with a blank inside, one in angle brackets. Each has to be turned down
  // before anything is stored, so the address from the refused retry must still stand after every
  // round.
  for (const char* bad : {"eva.roth", "eva roth@example.org", "<eva@example.org>"}) {
    EXPECT_FALSE(await(retryFailedEmail(screen.get(), locator, m, QString::fromLatin1(bad), defaultFailedMailPorts(locator))))
        << bad;
    EXPECT_EQ(storedAddress(), QStringLiteral("eva.roth@example.org")) << bad;
  }
  // Covers the whole test so far: neither the two refused deliveries nor the three bad addresses
  // left a mail.
  EXPECT_EQ(outboxCount(), 0);

  // Seen and set aside: no longer undelivered.
  EXPECT_TRUE(await(ignoreFailedEmail(screen.get(), locator, m, defaultFailedMailPorts(locator))));
  // Setting aside is written to the row, and m is a copy from before, so the check needs a fresh
  // read.
  const SentEmail ignored = SentEmail::fromJson(openedBackendRow(QStringLiteral("sent_email"), *m.id));
  EXPECT_FALSE(isUndeliveredPatientMessage(ignored));
}

// The corrected address also reaches the patient's other mail still held
// for release, once the practice takes it; the retried mail is not asked
// about again.
TEST_F(FailedMailsTest, ARetryOffersTheCorrectedAddressToThePatientsOtherWaitingMails) {
  // A second mail to the same patient with the same misspelt address. It stays pending throughout,
  // since nothing in this test releases it.
  SentEmail other;
  other.officeId = office();
  other.patientId = patient.id;
  other.status = QStringLiteral("pending");
  other.templateIdentifier = QStringLiteral("recall");
  other.recipientEmail = QStringLiteral("eva.roht@example.org");
  other.subject = QStringLiteral("Zeit für einen Termin");
  other.metadata = Json{{"hold_kind", "recall"}};
  const qint64 otherId = *await(entities().add(other)).value().id;
  const SentEmail m = failedMail();

  QStringList asked;
  FailedMailPorts ports = defaultFailedMailPorts(locator);
  // The port is optional; this keeps the assignment below from dereferencing an empty one.
  ASSERT_TRUE(ports.waitingMails);
  // Stands in for the question dialog, notes what was asked and answers yes. A coroutine lambda
  // reads its captures from the closure object, and the list it refers to lives until the awaited
  // retry has ended.
  ports.waitingMails->ask = ownedCoroutine([&asked](QWidget*, ui::AppDialogParams p) -> QCoro::Task<std::optional<bool>> {
    asked << p.message;
    co_return true;
  });
  EXPECT_TRUE(await(retryFailedEmail(screen.get(), locator, m, QStringLiteral("eva.roth@example.org"), ports)));
  // The patient has two mails here, the retried one and the waiting one. One question, worded in
  // the singular, shows that the retried mail was left out of the count.
  ASSERT_EQ(asked.size(), 1);
  EXPECT_TRUE(asked.first().startsWith(QStringLiteral("Eine E-Mail an Eva Roth wartet"))) << asked.first().toStdString();
  EXPECT_EQ(await(entities().removeLocalRowsMissingRemotely<SentEmail>(otherId)).value().recipientEmail,
            QStringLiteral("eva.roth@example.org"));
  EXPECT_EQ(status(m), QStringLiteral("sent"));
}


// A patient's message opened from the list of another area (the patient
// page's messages tab), through the opener the messages area registers at
// start-up: one that did not arrive opens "E-Mail korrigieren", one waiting
// for release its review, one that went out the message itself.
TEST_F(FailedMailsTest, APatientsMessageOpensItsCorrectionItsReviewOrItself) {
  // openSentMessage takes no locator, so the services it needs are put into the process-wide one,
  // taken from the fixture's locator.
  ServiceLocator& running = ServiceLocator::instance();
  running.registerSingleton<BackendClient>(locator.get<BackendClient>());
  running.registerSingleton<EntityRepository>(locator.get<EntityRepository>());
  running.registerSingleton<db::SentEmailDao>(locator.get<db::SentEmailDao>());
  running.registerSingleton<ui::ToastService>(toasts);
  bool applied = false;
  // The opener is found by its label among the area's offers, and apply registers it as at
  // start-up. The flag catches a changed label, which would otherwise leave the loop without
  // effect.
  for (const shell::AreaOffer& offer : communicationArea().offers) {
    if (offer.label != QLatin1String("sent message opener")) continue;
    offer.apply();
    applied = true;
  }
  ASSERT_TRUE(applied) << "the messages area offers no opener";

  SentEmail held;
  held.officeId = office();
  held.patientId = patient.id;
  held.status = QStringLiteral("pending");
  held.templateIdentifier = QStringLiteral("recall");
  held.recipientEmail = QStringLiteral("eva.roth@example.org");
  held.subject = QStringLiteral("Zeit für einen Termin");
  held.metadata = Json{{"hold_kind", "recall"}, {"body_text", "Hallo Eva"}};
  // Taken back from the repository so that it carries its id, which the copy for the sent case
  // then shares.
  held = await(entities().add(held)).value();
  // Only this copy says sent; the stored row is still pending. That the message itself opens
  // therefore shows that the choice follows the object handed over.
  SentEmail sent = held;
  sent.status = QStringLiteral("sent");
  sent.metadata = Json::object();

  struct Case {
    const char* name;
    SentEmail message;
    bool correction;
    bool review;
  };
  for (const Case& c : {Case{"failed", failedMail(), true, false}, Case{"held", held, false, true},
                        Case{"sent", sent, false, false}}) {
    SCOPED_TRACE(c.name);
    // A window per case keeps the widgets of one case out of the searches of the next.
    QWidget window;
    window.show();
    ASSERT_TRUE(openSentMessage(&window, c.message, QStringLiteral("Eva Roth")));
    tolvane::testing::drainEvents();
    bool correction = false;
    for (ui::AppDialog* d : window.findChildren<ui::AppDialog*>())
      if (d->params().title == QStringLiteral("E-Mail korrigieren")) correction = true;
    EXPECT_EQ(correction, c.correction);
    EXPECT_EQ(window.findChild<HeldMailsPage*>() != nullptr, c.review);
    // The preview card belongs both to the review and to the message's own dialog; the correction
    // is the one view without it.
    EXPECT_EQ(window.findChild<EmailPreviewCard*>() != nullptr, !c.correction);
  }
  // The opener and the process-wide locator outlive this test, so both are cleared for whatever
  // runs next.
  registerSentMessageOpener({});
  running.reset();
}

}  // namespace
}  // namespace tolvane::communication
