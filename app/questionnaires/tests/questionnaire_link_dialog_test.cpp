// "Fragebogen-Link" against the local backend: the printed code bound to
// the patient and kept by the view while it shows, the personal code when
// the printed one cannot be had, the code held by another device, and the
// link on the clipboard only while the dialog is open.

#include "questionnaires/flow/QuestionnaireLinkDialog.h"

#include "data/client/BackendClient.h"
#include "questionnaires/flow/PersonalQrCode.h"
#include "ui/Launch.h"
#include "ui/feedback/Dialog.h"
#include "ui/text/ThemedText.h"
#include "ui/routes/Routes.h"

#include "core/tests/EventDrain.h"
#include "core/tests/TaskWait.h"
#include "server/LocalBackendFixture.h"
#include "ui/tests/support/Screenshots.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

namespace tolvane::questionnaires {
namespace {

// Pumps the event loop until the condition holds or ten seconds are over. The dialog, the
// heartbeats and the release all arrive through that loop, so a plain sleep would hold up the very
// thing being waited for. The condition is asked once more at the end, so one that turns true in
// the last pass still counts.
bool waitFor(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Keeps the loop from spinning at full load, because processEvents returns at once when
    // nothing is pending.
    QThread::msleep(1);
  }
  return done();
}

// Each test gets its own backend, a signed-in client, one patient and a visible window. Tests open
// the dialog with open(), find it through dialog() and read the claim in the backend through
// sessions().
class LinkDialogTest : public ::testing::Test {
 protected:
  LinkDialogTest() {
    client = std::make_unique<BackendClient>(
        BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)});
    testing::await(client->auth().signInWithPassword(fx.admin().email, fx.admin().password));
    patient = fx.backend().insertRow(QStringLiteral("patient"), Json{{"office_id", fx.officeId()}})["id"].get<qint64>();
    window.resize(900, 700);
    window.show();
  }
  // Closes what a test left open, for example after a failed ASSERT, and runs the pending
  // deletions here. The members are still alive in the destructor's body, so a view that goes now
  // can still reach the client and the backend.
  ~LinkDialogTest() override {
    for (auto* d : window.findChildren<ui::AppDialog*>()) d->closeWith(std::nullopt);
    testing::drainPostedEvents(testing::Deletions::run);
  }
  // Without a channel the ports carry only the client and the device's data. The short heartbeat
  // lets a second one arrive well within the limit of waitFor().
  LinkPorts ports(const char* device, bool withChannel = true) {
    LinkPorts p;
    p.client = client.get();
    if (withChannel) {
      const qint64 office = fx.officeId();
      // The channel holds the client through a QPointer, which reads null once the client is gone,
      // and the lambda copies the office id instead of pointing into the fixture.
      p.channel = std::make_shared<PracticeQrChannel>(QPointer<BackendClient>(client.get()),
                                                      [office] { return std::optional<qint64>(office); });
    }
    p.deviceKey = QString::fromLatin1(device);
    p.deviceName = QStringLiteral("Tresen");
    p.heartbeatInterval = std::chrono::milliseconds(40);
    return p;
  }
  std::optional<FormLink> link() {
    return testing::await(createFormToken(client.get(), patient, QStringLiteral("physiotherapie"), std::nullopt)).link;
  }
  void open(const FormLink& l, LinkPorts p) {
    // Reset before the launch, so that a true value means this dialog's task has ended and not an
    // earlier one.
    done = false;
    ui::launch(showQuestionnaireLink(&window, l.url, QStringLiteral("Lena Berg"), l.token, std::move(p)), &window,
               [this] { done = true; });
  }
  // Takes the last overlay in the list and gives null when there is none or it is no AppDialog, so
  // the tests can use it as a wait condition.
  ui::AppDialog* dialog() {
    const QList<QWidget*> overlays = ui::modalOverlays();
    return overlays.isEmpty() ? nullptr : qobject_cast<ui::AppDialog*>(overlays.last());
  }
  // Read from the backend itself and not through the client, so the tests see what was really
  // stored.
  QList<Json> sessions() { return fx.backend().rows(QStringLiteral("office_form_qr_session")); }

  // Declared first because the client needs its address. Members go in reverse order: the window
  // with its dialogs, then the client, and the backend last.
  backend::LocalBackendFixture fx{
      [](backend::LocalBackendOptions& o) { o.patientWebAppUrl = QStringLiteral("https://app.example.test"); }};
  std::unique_ptr<BackendClient> client;
  qint64 patient = 0;
  QWidget window;
  bool done = false;
};

TEST_F(LinkDialogTest, TheClaimedPrintedCodeIsKeptWhileShownAndReleasedOnClose) {
  const std::optional<FormLink> l = link();
  ASSERT_TRUE(l);
  open(*l, ports("device-a"));
  ASSERT_TRUE(waitFor([this] { return dialog() != nullptr; }));
  ASSERT_EQ(dialog()->params().title, QStringLiteral("Fragebogen-Link"));
  auto* view = dialog()->findChild<PracticeQrView*>();
  ASSERT_TRUE(view) << "the printed code, not the personal one";
  EXPECT_EQ(view->titleText(), QStringLiteral("Praxis-QR-Code aktiv"));
  EXPECT_TRUE(view->bodyText().contains(QStringLiteral("Lena Berg")));
  tolvane::testing::keepScreenshot(&window, "questionnaire_link_practice_code");
  ASSERT_EQ(sessions().size(), 1);
  const Json first = sessions().at(0).at("heartbeat_at");
  // The first heartbeat was copied above, so a different value means a later one was stored. The
  // emptiness check comes first because at(0) needs a row.
  ASSERT_TRUE(waitFor([&] { return !sessions().isEmpty() && sessions().at(0).at("heartbeat_at") != first; }))
      << "the backend sees the heartbeats";

  // "Link kopieren" keeps the dialog; closing it takes the link off the clipboard.
  dialog()->confirm();
  testing::drainPostedEvents();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), l->url);
  // Confirming must leave this dialog open; only the cancel below ends the task.
  ASSERT_TRUE(dialog());
  dialog()->cancel();
  ASSERT_TRUE(waitFor([this] { return done; }));
  EXPECT_NE(QGuiApplication::clipboard()->text(), l->url);
  // The release hangs on the view's destruction, so the deferred deletions have to run before
  // waiting for the row to vanish.
  testing::drainPostedEvents(testing::Deletions::run);
  ASSERT_TRUE(waitFor([this] { return sessions().isEmpty(); })) << "released when the view went";
}

TEST_F(LinkDialogTest, ACodeHeldByAnotherDeviceIsNamedAndNothingIsReleased) {
  // The other device claims first, so device-a meets a code that is already taken when its dialog
  // opens.
  ASSERT_TRUE(testing::await(claimFormQrSession(client.get(), link()->token, QStringLiteral("device-b"),
                                                QStringLiteral("Empfang")))
                  .ok);
  open(*link(), ports("device-a"));
  ASSERT_TRUE(waitFor([this] { return dialog() != nullptr; }));
  EXPECT_EQ(dialog()->params().title, QStringLiteral("Praxis-QR-Code ist belegt"));
  // The name of the holder is expected here, not "Tresen", which is this device's own name from
  // ports().
  EXPECT_TRUE(dialog()->params().message.contains(QStringLiteral("(Empfang)")));
  dialog()->confirm();
  ASSERT_TRUE(waitFor([this] { return done; }));
  // Lets everything belonging to the dialog go before the row is read, so a release triggered by
  // its destruction would show up as a missing session.
  testing::drainPostedEvents(testing::Deletions::run);
  ASSERT_EQ(sessions().size(), 1);
  EXPECT_EQ(sessions().at(0).at("device_key"), "device-b");
}

TEST_F(LinkDialogTest, AFailedClaimShowsThePersonalCodeWithItsReason) {
  // The backend has issued no such token, so the claim fails and the dialog has to fall back to
  // the personal code.
  FormLink made{QStringLiteral("https://app.example.test/?t=made-up"), QStringLiteral("made-up")};
  open(made, ports("device-a"));
  ASSERT_TRUE(waitFor([this] { return dialog() != nullptr; }));
  auto* personal = dialog()->findChild<PersonalQrCode*>();
  ASSERT_TRUE(personal);
  EXPECT_EQ(personal->codeText(), made.url + QStringLiteral("&src=qr"));
  EXPECT_TRUE(personal->hintText().endsWith(QStringLiteral("(Grund: invalid_token)")));
  // The hint keeps its fixed key in the open dialog.
  auto* hint = dialog()->findChild<ui::ThemedText*>(QStringLiteral("practice_qr_unavailable_hint"));
  ASSERT_TRUE(hint);
  EXPECT_EQ(hint->text(), personal->hintText());
  tolvane::testing::keepScreenshot(&window, "questionnaire_link_personal_code");
  dialog()->cancel();
  ASSERT_TRUE(waitFor([this] { return done; }));
  EXPECT_TRUE(sessions().isEmpty());
}

}  // namespace
}  // namespace tolvane::questionnaires
