// The help panel's feedback page against the local backend: the text goes
// into the feedback table with the picture in the practice's private
// folder (or without it once the switch is off), a panel without a
// picture offers none, blanks and a second press send nothing more.
#include "help/centre/HelpCenterPanel.h"
#include "help/centre/HelpFeedbackForm.h"

#include "core/tests/TaskWait.h"
#include "data/client/AuthClient.h"
#include "data/client/BackendClient.h"
#include "server/LocalBackendFixture.h"
#include "shell/info/FeedbackService.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Toast.h"
#include "ui/tests/support/RecordingToasts.h"
#include "ui/fields/SelectField.h"

#include "UiTestSupport.h"
#include "ui/tests/support/ToastsByKind.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace tolvane::help {
namespace {

using FeedbackToasts = tolvane::testing::ToastsByKind;

// Runs the feedback page from the filled-in form to the stored row, over a backend started for the
// test. The fixture signs a client in as the admin, panel() opens the help panel on its feedback
// page, and the tests fill the form and press its button. Sending goes on in the event loop, so
// they wait for the panel's close callback, counted in closed, before rows() reads the table.
// screenPng() supplies a small one-coloured picture in place of a real screenshot.
QByteArray screenPng() {
  QImage image(8, 6, QImage::Format_ARGB32);
  image.fill(Qt::darkCyan);
  return ::tolvane::testing::pngBytes(image);
}

class HelpFeedbackTest : public ::testing::Test {
 protected:
  // The sign-in is waited for here, so a test body starts with the admin's session in place.
  HelpFeedbackTest() : client(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), {}}) {
    tolvane::testing::await(client.auth().signInWithPassword(fx.admin().email, fx.admin().password));
  }
  // Builds and shows a panel on the feedback page; without a screenshot the request carries no
  // picture. The callbacks point into the fixture, which outlives the panel because the tests hold
  // it as a local.
  std::unique_ptr<HelpCenterPanel> panel(std::optional<QByteArray> screenshot) {
    HelpPanelRequest request;
    request.screen = QStringLiteral("Kalender / Termine");
    request.screenshot = std::move(screenshot);
    request.opensFeedback = true;
    HelpCenterPanelViewModel::Services s;
    // The list is there and empty, so the panel has an answer about patient names without any
    // rows.
    s.patientList = [] { return std::optional<Stream<PatientItems>>(Stream<PatientItems>::value(PatientItems{})); };
    s.controller = &controller;
    const qint64 office = fx.officeId();
    // The office number is copied into the callback, which therefore does not reach back into the
    // fixture.
    s.feedback = std::make_shared<shell::FeedbackService>(&client, [office] { return std::optional<qint64>(office); });
    HelpChatWindowParams window;
    window.onClose = [this] { ++closed; };
    auto p = std::make_unique<HelpCenterPanel>(std::move(request), std::move(s), toasts, window);
    p->resize(420, 620);
    p->show();
    ui::testing::drainEvents();
    return p;
  }
  static HelpFeedbackForm* form(HelpCenterPanel& p) { return p.findChild<HelpFeedbackForm*>(); }
  static void press(HelpFeedbackForm& f) { static_cast<ui::AppButton*>(f.sendButton())->click(); }
  // Keeps the event loop turning for up to 10 s, since the replies and the close arrive through
  // it; a plain sleep would hold them up. The condition is asked once more at the end, so a
  // timeout comes back as false.
  bool waitUntil(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000) ui::testing::drainEvents();
    return done();
  }
  // Reads the whole table with the service key instead of the client's session. Ordered by id, so
  // that the tests can address rows by their index.
  Json rows() {
    auto r = fx.request("GET", QStringLiteral("/rest/v1/feedback?select=*&order=id"), {}, {},
                        {{"apikey", fx.serviceKey().toUtf8()}, {"Authorization", "Bearer " + fx.serviceKey().toUtf8()}});
    // EXPECT and not ASSERT: a fatal assertion returns without a value and does not compile in a
    // function that returns one.
    EXPECT_EQ(r.status, 200);
    return r.json();
  }

  // Must stay ahead of the client, whose constructor takes the address and key from it. Members go
  // in reverse order, so the client is gone before the backend stops.
  backend::LocalBackendFixture fx;
  BackendClient client;
  AssistantController controller;
  std::shared_ptr<FeedbackToasts> toasts = std::make_shared<FeedbackToasts>();
  int closed = 0;
};

TEST_F(HelpFeedbackTest, TheTextLandsInTheTableWithAPrivatePictureAndThePanelCloses) {
  auto p = panel(screenPng());
  HelpFeedbackForm* f = form(*p);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(p->findChild<QWidget*>(QStringLiteral("help_back")), nullptr) << "opened on feedback";
  ASSERT_NE(f->screenshotSwitch(), nullptr);
  EXPECT_TRUE(f->screenshotSwitch()->value()) << "on at the start";
  EXPECT_TRUE(f->preview()->isVisible());
  // The blanks at both ends must not reach the table: the stored message is compared without them.
  f->field()->setPlainText(QStringLiteral("  Der Tagesplan druckt leer.  "));
  press(*f);
  press(*f);  // a second press while it sends
  ASSERT_TRUE(waitUntil([&] { return closed > 0; }));
  EXPECT_EQ(toasts->infos, QStringList{QStringLiteral("Danke! Dein Feedback wurde gesendet.")});
  const Json stored = rows();
  // One row although the button was pressed twice.
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["message"], "Der Tagesplan druckt leer.");
  EXPECT_EQ(stored[0]["screen"], "Kalender / Termine");
  ASSERT_TRUE(stored[0]["image_url"].is_string());
  const QString key = QString::fromStdString(stored[0]["image_url"].get<std::string>());
  // The key holds the office number as a folder: for office 7 it would begin with
  // images/7/feedback/.
  EXPECT_TRUE(key.startsWith(QStringLiteral("images/") + QString::number(fx.officeId()) + QStringLiteral("/feedback/")))
      << key.toStdString();
  // Asks for the very key just stored, without any credentials, on the public path; a status of
  // 400 or more means the picture is not handed out there.
  EXPECT_GE(fx.request("GET", QStringLiteral("/storage/v1/object/public/") + key).status, 400) << "never public";
}

TEST_F(HelpFeedbackTest, WithTheSwitchOffOrWithoutAPictureNoneIsSent) {
  {
    // Each half has its own block, so the first panel is gone before the second opens. The counter
    // and the table carry over: closed goes to 1 and then 2, and two rows are there at the end.
    auto p = panel(screenPng());
    HelpFeedbackForm* f = form(*p);
    f->screenshotSwitch()->tap();
    ui::testing::drainEvents();
    EXPECT_FALSE(f->preview()->isVisible());
    f->field()->setPlainText(QStringLiteral("Ohne Bild bitte"));
    press(*f);
    ASSERT_TRUE(waitUntil([&] { return closed == 1; }));
  }
  {
    auto p = panel(std::nullopt);
    HelpFeedbackForm* f = form(*p);
    // Without a picture the switch and the preview are not built at all, whereas the tap above
    // only hides the preview.
    EXPECT_EQ(f->screenshotSwitch(), nullptr);
    EXPECT_EQ(f->preview(), nullptr);
    f->field()->setPlainText(QStringLiteral("Kein Bild da"));
    press(*f);
    ASSERT_TRUE(waitUntil([&] { return closed == 2; }));
  }
  const Json stored = rows();
  ASSERT_EQ(stored.size(), 2u);
  // The row must lack the key altogether; one that is present fails the check whatever its value.
  for (const auto& row : stored) EXPECT_FALSE(row.contains("image_url")) << row.dump();
}

TEST_F(HelpFeedbackTest, BlanksSendNothing) {
  auto p = panel(screenPng());
  HelpFeedbackForm* f = form(*p);
  // Blanks and a line break only, which leaves nothing once trimmed.
  f->field()->setPlainText(QStringLiteral(" \n  "));
  press(*f);
  ui::testing::drainEvents();
  // Neither a running send nor a close nor a row: the press ended before anything was started.
  EXPECT_FALSE(p->state().state().sendingFeedback);
  EXPECT_EQ(closed, 0);
  EXPECT_EQ(rows().size(), 0u);
}

}  // namespace
}  // namespace tolvane::help
