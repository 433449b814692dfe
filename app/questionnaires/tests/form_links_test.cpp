// The QR path's calls against the local backend: the personal link, and
// the claim outcomes the link dialog tells apart.
#include "questionnaires/flow/FormLinks.h"

#include "data/client/BackendClient.h"
#include "questionnaires/flow/FlowRules.h"
#include "questionnaires/flow/FormQrSessionKeeper.h"
#include "questionnaires/flow/PersonalQrCode.h"

#include "core/tests/TaskWait.h"
#include "server/LocalBackendFixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace tolvane::questionnaires {
namespace {

// A claim succeeded only if "ok" is the boolean true. In every other case there is an error,
// "unknown" where the answer names none, so the dialog always has a reason to show. An answer that
// is not an object is read in the same way and does not throw. The device name is trimmed, and a
// missing one stays empty.
TEST(FormLinks, ClaimAnswersAreReadAsTheDialogNeedsThem) {
  const struct {
    const char* name;
    Json answer;
    bool ok;
    bool elsewhere;
    std::optional<QString> deviceName;
    std::optional<QString> error;
  } cases[] = {
      {"claimed", Json{{"ok", true}}, true, false, std::nullopt, std::nullopt},
      {"held", Json{{"ok", false}, {"error", "active_elsewhere"}, {"device_name", " Tresen "}}, false, true,
       QStringLiteral("Tresen"), QStringLiteral("active_elsewhere")},
      {"held, no name", Json{{"ok", false}, {"error", "active_elsewhere"}}, false, true, std::nullopt,
       QStringLiteral("active_elsewhere")},
      {"other error", Json{{"ok", false}, {"error", "invalid_token"}}, false, false, std::nullopt,
       QStringLiteral("invalid_token")},
      {"no error", Json{{"ok", false}}, false, false, std::nullopt, QStringLiteral("unknown")},
      {"ok as text", Json{{"ok", "true"}}, false, false, std::nullopt, QStringLiteral("unknown")},
      {"not an object", Json::array(), false, false, std::nullopt, QStringLiteral("unknown")},
  };
  for (const auto& c : cases) {
    const FormQrClaimResult r = claimResultFromAnswer(c.answer);
    EXPECT_EQ(r.ok, c.ok) << c.name;
    EXPECT_EQ(r.isActiveElsewhere(), c.elsewhere) << c.name;
    EXPECT_EQ(r.deviceName, c.deviceName) << c.name;
    EXPECT_EQ(r.error, c.error) << c.name;
  }
  // Without a device name the sentence must not show empty brackets. An empty name counts as none.
  EXPECT_EQ(activeElsewhereText(std::nullopt).indexOf(QLatin1Char('(')), -1);
  EXPECT_EQ(activeElsewhereText(QString()).indexOf(QLatin1Char('(')), -1);
  EXPECT_TRUE(activeElsewhereText(QStringLiteral("Tresen"))
                  .startsWith(QStringLiteral("Der Praxis-QR-Code wird gerade auf einem anderen Gerät (Tresen) angezeigt")));
}

class FormLinksBackendTest : public ::testing::Test {
 protected:
  // Signs in first, since the calls under test need a user, and adds a patient to that user's
  // practice for the links to refer to.
  FormLinksBackendTest() {
    client = std::make_unique<BackendClient>(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)});
    testing::await(client->auth().signInWithPassword(fx.admin().email, fx.admin().password));
    patient = fx.backend().insertRow(QStringLiteral("patient"), Json{{"office_id", fx.officeId()}})["id"].get<qint64>();
  }
  // Each call asks the backend for a new link. It gives no value if the request was refused, so
  // tests check it before using it.
  std::optional<FormLink> link() {
    return testing::await(createFormToken(client.get(), patient, QStringLiteral("physiotherapie"), std::nullopt)).link;
  }
  FormQrClaimResult claim(const QString& token, const char* device, const char* name) {
    return testing::await(
        claimFormQrSession(client.get(), token, QString::fromLatin1(device), QString::fromLatin1(name)));
  }
  // Links can only be made when the backend knows the address of the patient app, so it is set
  // here for every test of the fixture. Being declared before the client, the server also outlives
  // it.
  backend::LocalBackendFixture fx{
      [](backend::LocalBackendOptions& o) { o.patientWebAppUrl = QStringLiteral("https://app.example.test"); }};
  std::unique_ptr<BackendClient> client;
  qint64 patient = 0;
};

TEST_F(FormLinksBackendTest, TheLinkCarriesItsTokenAndTheQrCodeMarksItOnce) {
  const std::optional<FormLink> l = link();
  ASSERT_TRUE(l);
  EXPECT_TRUE(l->url.startsWith(QStringLiteral("https://app.example.test/?")));
  EXPECT_TRUE(l->url.contains(l->token));
  // The link already has a query, so the mark is joined with "&". It tells a visit by QR code from
  // one by the plain link.
  const QString marked = qrMarkedLink(l->url);
  EXPECT_EQ(marked, l->url + QStringLiteral("&src=qr"));
  // Another practice's patient gets no link.
  const FormLinkResult refused =
      testing::await(createFormToken(client.get(), patient + 1000, QStringLiteral("physiotherapie"), std::nullopt));
  // Refusal is a normal result with an error in it, not an exception. An error without a sentence
  // of its own gets the general one.
  EXPECT_FALSE(refused.link);
  EXPECT_EQ(formLinkFailureText(refused.error), QStringLiteral("Fehler beim Erstellen des Links."));
}

// A backend without the patient app answers 503 "patient_app_not_configured":
// the practice is told that, not only that something failed.
TEST(FormLinksWithoutPatientApp, TheFailureNamesThePatientAppThatIsNotSetUp) {
  // Built without the option that the other fixture sets, which is why this test does not share
  // it.
  backend::LocalBackendFixture fx;
  BackendClient client(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)});
  testing::await(client.auth().signInWithPassword(fx.admin().email, fx.admin().password));
  const qint64 patient =
      fx.backend().insertRow(QStringLiteral("patient"), Json{{"office_id", fx.officeId()}})["id"].get<qint64>();
  const FormLinkResult made =
      testing::await(createFormToken(&client, patient, QStringLiteral("physiotherapie"), std::nullopt));
  EXPECT_FALSE(made.link);
  // The result keeps the backend's code as it came. It becomes a sentence only in
  // formLinkFailureText(), so callers can still tell the cases apart.
  EXPECT_EQ(made.error, QStringLiteral("patient_app_not_configured"));
  EXPECT_EQ(formLinkFailureText(made.error),
            QStringLiteral("Die Patienten-App ist für diese Praxis nicht eingerichtet. Ohne sie lässt sich kein "
                           "Fragebogen-Link erstellen."));
}

TEST_F(FormLinksBackendTest, ClaimedHeldElsewhereOrFailed) {
  const std::optional<FormLink> l = link();
  ASSERT_TRUE(l);
  const FormQrClaimResult claimed = claim(l->token, "device-a", "Tresen");
  EXPECT_TRUE(claimed.ok);

  // A fresh token does not help the second device. The session belongs to the practice and not to
  // the token, so device-b is told who holds it.
  const FormQrClaimResult held = claim(link()->token, "device-b", "Tablet");
  EXPECT_FALSE(held.ok);
  EXPECT_TRUE(held.isActiveElsewhere());
  EXPECT_EQ(held.deviceName, QStringLiteral("Tresen"));

  // The session is still held by device-a at this point, yet the answer names the token. An
  // invalid token is reported as such and not as "active elsewhere".
  const FormQrClaimResult unknown = claim(QStringLiteral("made-up"), "device-b", "Tablet");
  EXPECT_FALSE(unknown.ok);
  EXPECT_FALSE(unknown.isActiveElsewhere());
  EXPECT_EQ(unknown.error, QStringLiteral("invalid_token"));

  // Signed out, the call itself fails: still a result, with the failure's text.
  testing::await(client->auth().signOut());
  // The token was good a moment ago, so the failure comes from the missing sign-in. The call must
  // return it as a result, because the dialog shows a reason and does not catch exceptions from
  // here.
  const FormQrClaimResult failed = claim(l->token, "device-a", "Tresen");
  EXPECT_FALSE(failed.ok);
  ASSERT_TRUE(failed.error);
  EXPECT_FALSE(failed.error->isEmpty());
}

// Returns whether the condition came true in time and does not fail by itself, so callers wrap it
// in ASSERT_TRUE.
template <class F>
bool waitFor(F done, int limitMs = 10000) {
  return tolvane::testing::waitUntil(std::move(done), limitMs);
}

TEST_F(FormLinksBackendTest, TheKeeperHeartbeatsWhileRunningAndReleasesWhenGone) {
  ASSERT_TRUE(claim(link()->token, "device-a", "Tresen").ok);
  // Reads the rows from the backend on every call, since the waits below have to see what changes.
  auto sessions = [this] { return fx.backend().rows(QStringLiteral("office_form_qr_session")); };
  const qint64 id = sessions().at(0).at("id").get<qint64>();
  const Json stale{{"heartbeat_at", "2026-01-01T10:00:00.000Z"}};
  // Replaces the time written by the claim with a fixed old one. Any other value seen later can
  // then only come from a heartbeat of the keeper.
  fx.backend().updateRow(QStringLiteral("office_form_qr_session"), id, stale);
  {
    // Beats every 20 ms to keep the test short. The block limits its life, because its destruction
    // is what releases the session.
    FormQrSessionKeeper keeper(client.get(), QStringLiteral("device-a"), std::chrono::milliseconds(20));
    keeper.start();
    ASSERT_TRUE(waitFor([&] { return sessions().at(0).at("heartbeat_at") != stale.at("heartbeat_at"); }));
  }
  // The release is a request that is still under way when the keeper is gone, so the row vanishes
  // a little later and has to be waited for.
  ASSERT_TRUE(waitFor([&] { return sessions().empty(); }));
}

TEST_F(FormLinksBackendTest, AnotherDevicesKeeperNeitherBeatsNorReleasesTheSession) {
  ASSERT_TRUE(claim(link()->token, "device-a", "Tresen").ok);
  // The whole rows are kept, heartbeat time included, so a single foreign beat would show as a
  // difference.
  const Json before = fx.backend().rows(QStringLiteral("office_form_qr_session"));
  {
    FormQrSessionKeeper keeper(client.get(), QStringLiteral("device-b"), std::chrono::milliseconds(20));
    keeper.start();
    // Long enough for several beats of its own.
    QEventLoop loop;
    // Nothing is supposed to happen, so there is no condition to wait for and a fixed time has to
    // do. At 20 ms a beat, 200 ms leave room for about ten.
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
  }
  QEventLoop loop;
  // A second pause after the keeper is gone. A release sent on its destruction would need the
  // event loop to get through, and without this the comparison would come too early to notice it.
  QTimer::singleShot(200, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_EQ(fx.backend().rows(QStringLiteral("office_form_qr_session")), before);
}

// The personal code as the dialog shows it, read back by a QR reader.
TEST_F(FormLinksBackendTest, ThePersonalCodeReadsBackAsTheMarkedLink) {
  const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
  // The reader is a separate program and may not be installed. The test is then skipped and not
  // failed.
  if (zbar.isEmpty()) GTEST_SKIP() << "zbarimg missing: scripts/install-deps installs zbar-tools";
  const std::optional<FormLink> l = link();
  ASSERT_TRUE(l);
  // Gets the plain link and has to add the mark itself. The error text is passed in to check that
  // the hint below the code names it.
  PersonalQrCode view(l->url, QStringLiteral("invalid_token"));
  // A fixed width makes the hint wrap, which is the case where its height can come out too small.
  view.setFixedWidth(420);
  view.adjustSize();
  view.grab();  // lays the view out as it is painted
  // The wrapped hint stands below the code, whole.
  EXPECT_GE(view.hintWidget()->geometry().top(), view.codeCard()->geometry().bottom());
  // The label must be at least as high as its wrapped text needs at this width, or the last line
  // would be cut off.
  EXPECT_GE(view.hintWidget()->height(), view.hintWidget()->heightForWidth(view.hintWidget()->width()));
  EXPECT_TRUE(view.hintText().endsWith(QStringLiteral("(Grund: invalid_token)")));
  QImage shot = view.codeCard()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Swaps light and dark in the copy that goes to the reader. The card on the screen is not
  // affected.
  shot.invertPixels();
  // Removes the folder with the picture when it goes out of scope, so it has to live until the
  // reader has finished.
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("personal-code.png"));
  ASSERT_TRUE(shot.save(file));
  QProcess proc;
  // With --raw the output is the content alone, without the name of the code type in front. The
  // line end that remains is trimmed below.
  proc.start(zbar, {QStringLiteral("--quiet"), QStringLiteral("--raw"), file});
  ASSERT_TRUE(proc.waitForFinished(20000));
  const QString read = QString::fromUtf8(proc.readAllStandardOutput()).trimmed();
  EXPECT_EQ(read, l->url + QStringLiteral("&src=qr"));
  EXPECT_EQ(read.count(QStringLiteral("src=qr")), 1);
}

}  // namespace
}  // namespace tolvane::questionnaires
