// The key and certificate card of the statutory settings, driven like a
// person would over the local backend: the key form refuses a mismatch,
// the key is made, the request is saved as a file the openssl tool
// verifies, the test trust centre signs it, a foreign certificate is
// refused and the right one makes the practice certified
// (TOLVANE_SCREEN_IMAGE_DIR keeps a picture).

#include "../../../../data/tests/RepositoryFixture.h"
#include "../../../crypto/tests/TestPki.h"

#include "billing/gkv/screens/GkvCertificateCard.h"
#include "ui/Launch.h"
#include "ui/components/FilePickArea.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/FileSaving.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace tolvane {
namespace {


// Takes a practice from no key to a usable certificate through the card and its dialogs, and
// checks the form and status rules on their own with fixed times. The card's coroutines are
// launched and not awaited, so the test keeps the event loop turning with pumpUntil until the
// model's state or the card's message shows the result. The steps depend on their order: the key
// is needed for the request, the saved request is what openssl signs, and that certificate is what
// the last import accepts. File dialogs are replaced by hooks that answer at once.
template <typename Pred>
bool pumpUntil(Pred done, int ms = 60000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
  // Asked once more after the loop, so a condition that came true in the last round still counts
  // even if the time is up.
  return done();
}

// Looks among the window's children first and then among the top-level widgets, since a dialog may
// be either. Closed dialogs are passed over because the object can outlive its closing.
ui::AppDialog* openCertificateDialog(QWidget* window) {
  for (ui::AppDialog* d : window->findChildren<ui::AppDialog*>())
    if (!d->isClosed()) return d;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<ui::AppDialog*>(w); d && !d->isClosed()) return d;
  return nullptr;
}

void typeIntoCertificateField(ui::AppDialog* d, const char* name, const QString& text) {
  auto* field = d->findChild<QLineEdit*>(QString::fromLatin1(name));
  // A failed assertion leaves just this helper; the calling test goes on.
  ASSERT_TRUE(field) << name;
  field->setText(text);
}

TEST(GkvCertificateCardRules, TheKeyFormAndTheStatusLine) {
  // A name of blanks counts as missing. The cases that follow each break one rule while the other
  // inputs are valid: 7 characters where 8 are needed, then a repeat that differs in its last
  // digit.
  EXPECT_EQ(checkKeyGenerationForm(QStringLiteral(" "), QStringLiteral("12345678"), QStringLiteral("12345678")),
            QStringLiteral("Bitte den Namen der Ansprechperson angeben."));
  EXPECT_EQ(checkKeyGenerationForm(QStringLiteral("A"), QStringLiteral("1234567"), QStringLiteral("1234567")),
            QStringLiteral("Das Abrechnungs-Passwort braucht mindestens 8 Zeichen."));
  EXPECT_EQ(checkKeyGenerationForm(QStringLiteral("A"), QStringLiteral("12345678"), QStringLiteral("12345679")),
            QStringLiteral("Die beiden Passwörter stimmen nicht überein."));
  EXPECT_EQ(checkKeyGenerationForm(QStringLiteral("A"), QStringLiteral("12345678"), QStringLiteral("12345678")), std::nullopt);

  const DateTime now = DateTime::local(2026, 6, 1, 12);
  GkvKeyContainer row;
  row.keyContainer = QStringLiteral("{}");
  row.status = GkvCertificateStatus::certified;
  // The certificate bytes hold nothing a date could be read from, so the date in the status text
  // comes from certificateNotAfter.
  row.certificateDer = QByteArray("x");
  row.certificateNotAfter = DateTime::local(2027, 5, 31, 23);
  EXPECT_EQ(gkvCertificateStatusText(gkvCertificateViewOf(row, now)), QStringLiteral("Zertifikat gültig bis 31.05.2027."));
  const QString expired = QStringLiteral("Das Zertifikat der Praxis ist abgelaufen oder gesperrt — ein Folgeantrag ist nötig.");
  // Midnight on 1 June 2027 is one hour after the end at 23:00 on 31 May, so the same row now
  // reads as expired.
  EXPECT_EQ(gkvCertificateStatusText(gkvCertificateViewOf(row, DateTime::local(2027, 6, 1))), expired);
  row.status = GkvCertificateStatus::revoked;
  // Revoked gives the same text as expired, even though now lies well within the validity period.
  EXPECT_EQ(gkvCertificateStatusText(gkvCertificateViewOf(row, now)), expired);
  EXPECT_FALSE(canImportCertificate(gkvCertificateViewOf(row, now)));
  row.status = GkvCertificateStatus::requested;
  row.requestedAt = DateTime::local(2026, 5, 2, 9);
  EXPECT_TRUE(gkvCertificateStatusText(gkvCertificateViewOf(row, now)).startsWith(QStringLiteral("Antrag gestellt am 02.05.2026.")));
  EXPECT_FALSE(canSaveCertificateRequest(gkvCertificateViewOf(std::nullopt, now)));
  // A request can be saved again while the certificate is still awaited. Without a row there is no
  // key, and so nothing to save.
  EXPECT_TRUE(canSaveCertificateRequest(gkvCertificateViewOf(row, now)));
}

class GkvCertificateCardTest : public testing::RepositoryTest {
 protected:
  // Empty at first and filled in during the test. The certificates object gets a function that
  // reads this member, so the later value takes effect without building it anew.
  QString trustRoot;
  void SetUp() override { signIn(); }
  // The hooks set in the test refer to its local variables, so they must be gone before another
  // test could call them.
  void TearDown() override {
    ui::setSaveFileDialog({});
    ui::setFilePickerForTesting({});
  }
};

TEST_F(GkvCertificateCardTest, FromNoKeyToACertifiedPracticeThroughTheCard) {
  NEED_PKI();
  ui::applyTheme(*qApp);
  auto certificates = std::make_shared<GkvPracticeCertificates>(QPointer<BackendClient>(&client), [this] { return office(); },
                                                                [this] { return trustRoot; }, std::function<DateTime()>{},
                                                                2048);
  auto* model = new GkvCertificateViewModel(certificates, [] {
    return GkvRequestSubject{QStringLiteral("300000001"), QStringLiteral("Praxis am See"), QString()};
  });
  // The card is a child of this window and is destroyed with it, so it needs no delete.
  QWidget window;
  window.resize(720, 600);
  auto* card = new GkvCertificateCard(model, &window);
  card->setGeometry(0, 0, 720, 600);
  window.show();
  // The first load has to be over before the missing status means "no key" and not "not known
  // yet".
  ASSERT_TRUE(pumpUntil([&] { return !model->state().loading; }));
  EXPECT_FALSE(model->state().status.has_value());

  // A mismatch keeps the form open with its reason; the right answer makes the key.
  ui::launch(card->generateKey(), card);
  ui::AppDialog* form = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (form = openCertificateDialog(&window)) != nullptr; }, 5000));
  typeIntoCertificateField(form, "gkv-key-contact", QStringLiteral("Eva Muster"));
  typeIntoCertificateField(form, "gkv-key-password", QStringLiteral("geheim und lang"));
  // One letter short of the password, so the form has to refuse it.
  typeIntoCertificateField(form, "gkv-key-repeat", QStringLiteral("geheim und lan"));
  form->confirm();
  QApplication::processEvents();
  // The form must still be open, because the next step corrects the repeat field in the same
  // dialog and relies on the other two inputs being kept.
  ASSERT_FALSE(form->isClosed());
  EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("gkv-key-error"))->text(),
            QStringLiteral("Die beiden Passwörter stimmen nicht überein."));
  typeIntoCertificateField(form, "gkv-key-repeat", QStringLiteral("geheim und lang"));
  form->confirm();
  // Waits for the status and for busy to end, since the next action needs a model at rest. Key
  // generation gets the default limit of 60 seconds; the other steps are held to 5 or 10.
  ASSERT_TRUE(pumpUntil([&] { return model->state().status.has_value() && !model->state().busy(); }));
  EXPECT_EQ(model->state().status, GkvCertificateStatus::keyGenerated) << card->message().toStdString();
  EXPECT_EQ(model->state().contactName, QStringLiteral("Eva Muster"));

  // "Antrag speichern" writes the request where the person chose.
  const QString requestPath = pki.path(QStringLiteral("card-request.p10"));
  QString offeredName;
  ui::setSaveFileDialog([&](QPointer<QWidget>, QString, QString suggested, QStringList) -> QCoro::Task<std::optional<QString>> {
    offeredName = suggested;
    // The inner coroutine takes the path as a parameter, which is copied into its frame. Captures
    // would belong to the lambda object, and that is gone before the task is finished with.
    return [](QString p) -> QCoro::Task<std::optional<QString>> { co_return p; }(requestPath);
  });
  ui::launch(card->saveRequest(), card);
  ASSERT_TRUE(pumpUntil([&] { return model->state().status == GkvCertificateStatus::requested; }, 10000))
      << card->message().toStdString();
  EXPECT_EQ(offeredName, QStringLiteral("Zertifikatsantrag_IK300000001.p10"));
  const testing::ToolResult verified =
      testing::runOpenssl({"req", "-verify", "-inform", "DER", "-in", "card-request.p10", "-noout"}, pki.dir.path());
  // Both output streams are searched, so it doesn't matter to which of them openssl writes its
  // verdict.
  EXPECT_TRUE((verified.out + verified.err).contains("verify OK")) << verified.err.toStdString();

  // The test CA signs the very file the card saved, so the resulting certificate belongs to the
  // key made above.
  ASSERT_EQ(testing::runOpenssl({"x509", "-req", "-inform", "DER", "-in", "card-request.p10", "-CA", "ca.pem", "-CAkey",
                                 "ca.key", "-set_serial", "99", "-days", "365", "-out", "card-cert.pem"},
                                pki.dir.path())
                .exitCode,
            0);
  trustRoot = pki.path(QStringLiteral("ca.pem"));
  // This certificate was made for a different key, so it has to be refused.
  QByteArray picked = pki.pem(QStringLiteral("practice"));
  // picked is captured by reference: assigning it anew below changes what the next import
  // receives.
  ui::setFilePickerForTesting([&](const QStringList&) { return std::optional<ui::PickedFile>({QStringLiteral("c.pem"), picked}); });
  ui::launch(card->importCertificate(), card);
  // The wait is on the message because a refusal leaves the status at requested, which would give
  // nothing to wait for.
  ASSERT_TRUE(pumpUntil([&] { return !card->message().isEmpty(); }, 10000));
  EXPECT_EQ(card->message(), QString::fromUtf8(gkvpracticekeys::kKeyMismatch));
  EXPECT_EQ(model->state().status, GkvCertificateStatus::requested);

  picked = testing::readAllOf(pki.path(QStringLiteral("card-cert.pem")));
  ui::launch(card->importCertificate(), card);
  ASSERT_TRUE(pumpUntil([&] { return model->state().status == GkvCertificateStatus::certified; }, 10000))
      << card->message().toStdString();
  // The message of the refused attempt must be gone after the successful one.
  EXPECT_TRUE(card->message().isEmpty());
  EXPECT_TRUE(model->state().usableNow);
  QApplication::processEvents();
  auto* status = card->findChild<QLabel*>(QStringLiteral("gkv-certificate-status"));
  ASSERT_TRUE(status);
  // Just the beginning is compared, as the end date depends on the day the test runs.
  EXPECT_TRUE(status->text().startsWith(QStringLiteral("Zertifikat gültig bis "))) << status->text().toStdString();
  if (const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR"); !dir.isEmpty())
    card->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/gkv-zertifikat.png"));
}

}  // namespace
}  // namespace tolvane
