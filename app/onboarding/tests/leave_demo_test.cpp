// Leaving the demo practice: who may, what a cancel or a refusal leaves,
// what a confirmed leaving clears and restarts, and the backend call.
#include "../../data/tests/RepositoryFixture.h"
#include "OnboardingTestSupport.h"
#include "core/Log.h"
#include "onboarding/demo/LeaveDemo.h"
#include "shell/ProcessState.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Toast.h"
#include "ui/theme/Theme.h"

#include <QApplication>

#include <QLabel>

#include <QWidget>

namespace tolvane::onboarding::demo {
namespace {

using tolvane::testing::await;

// Runs the leaving with every dependency replaced by a small function that counts its calls and
// answers from the fixture's fields. A test changes the one answer it is about, calls leave(), and
// then reads the counters, the recorded toasts and the process-wide shell state.
class LeaveDemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The marker belongs to the process and a successful leaving sets it, so without this reset
    // the check in the refusal test would depend on which test ran before.
    shell::leftDemoMarker() = false;
    office.name = QStringLiteral("Physio Lind");
    office.street = QStringLiteral("Musterstraße");
    office.city = QStringLiteral("Stuttgart");
  }
  // The functions hold the fixture and not copies of its values, so each answer is read at the
  // moment it is asked for. The fixture outlives them because leave() waits for the end.
  LeaveDemoContext context() {
    LeaveDemoContext c;
    c.isAdmin = [this] { return admin; };
    // A coroutine lambda keeps its captures in the lambda object and not in the running coroutine,
    // so the context that holds it must live until the task has finished.
    c.confirm = [this](QWidget*) -> QCoro::Task<bool> {
      ++asked;
      co_return confirmed;
    };
    c.leaveOnBackend = [this]() -> QCoro::Task<bool> {
      ++calls;
      // The resetting flag is up only while the work runs and down again afterwards, so it has to
      // be sampled in the middle of the backend call to be seen at all.
      resettingDuringCall = shell::onboardingResetting().state();
      co_return backendAnswer;
    };
    c.currentOffice = [this] { return std::optional<Office>(office); };
    c.updatePracticeData = [this](PracticeDataFields f) -> QCoro::Task<void> {
      written << f;
      co_return;
    };
    c.forceFullResync = [this]() -> QCoro::Task<void> {
      ++resyncs;
      co_return;
    };
    c.toasts = toasts;
    return c;
  }
  // Builds a fresh context each time and returns only when the whole leaving has ended, so the
  // checks after it see the final state.
  void leave() { await(leaveDemoPractice(context(), &screen)); }

  QWidget screen;
  std::shared_ptr<testing::Toasts> toasts = std::make_shared<testing::Toasts>();
  Office office;
  // The starting values describe the way that succeeds: an admin who confirms and a backend that
  // agrees. Each test turns off just the answer it examines.
  bool admin = true, confirmed = true, backendAnswer = true, resettingDuringCall = false;
  int asked = 0, calls = 0, resyncs = 0;
  QList<PracticeDataFields> written;
};

TEST_F(LeaveDemoTest, ATherapistOrReceptionistGetsOnlyTheHint) {
  admin = false;
  leave();
  // Comparing the whole list also proves that no second toast was shown. The part before the colon
  // is the kind of toast.
  EXPECT_EQ(toasts->shown,
            QStringList{"info: Die eigene Praxis richtet ein Admin ein. Bitte melde dich als Admin an."});
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(calls, 0);
}

TEST_F(LeaveDemoTest, CancellingTheQuestionChangesNothing) {
  confirmed = false;
  // The restart counter is shared by the process and is not reset in SetUp, so the tests compare
  // it with the value read just before.
  const int counter = shell::onboardingRestartCounter().state();
  leave();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(toasts->shown.isEmpty());
  EXPECT_EQ(shell::onboardingRestartCounter().state(), counter);
}

// Checks the full course: the flag goes up, the backend deletes, the address is emptied, the data
// is loaded anew, and at last the marker and the counter are set, the counter by exactly one.
TEST_F(LeaveDemoTest, AConfirmedLeavingEmptiesTheDemoFieldsReloadsAndBringsTheWizardBack) {
  const int counter = shell::onboardingRestartCounter().state();
  leave();
  EXPECT_TRUE(resettingDuringCall);
  EXPECT_FALSE(shell::onboardingResetting().state());
  EXPECT_TRUE(toasts->contains("Demo-Daten werden gelöscht …"));
  ASSERT_EQ(written.size(), 1);
  // Street and city are part of the update with an empty text, which is different from leaving
  // them out. The name is left out and therefore stays as it is.
  EXPECT_EQ(written[0], (PracticeDataFields{.street = QString(), .city = QString()})) << "the own name stays";
  EXPECT_EQ(resyncs, 1);
  EXPECT_TRUE(shell::leftDemoMarker());
  EXPECT_EQ(shell::onboardingRestartCounter().state(), counter + 1);
}

// The progress note stands while the backend deletes, and is gone when the
// wizard's first step opens (it covered that step's buttons for its
// display time) — after a refusal too, where the error takes its place.
TEST_F(LeaveDemoTest, TheDeletingNoteLeavesWhenTheWorkIsDone) {
  // Both answers go through the same steps, each with its own window, so a toast left over from
  // the first round cannot be counted in the second.
  for (const bool answer : {true, false}) {
    backendAnswer = answer;
    QWidget window;
    window.resize(1280, 800);
    // The leaving is given a widget inside the window, while the toasts are looked for at the
    // window itself, as they are for a page in the running app.
    auto* inner = new QWidget(&window);
    window.show();
    // Counts the toasts with this text instead of only finding one, so a note shown twice fails as
    // well. A window that has never shown a toast has no overlay and gives 0.
    const auto saying = [&window](const char* text) {
      ui::ToastOverlay* overlay = ui::ToastOverlay::existing(&window);
      int n = 0;
      if (overlay)
        for (ui::ToastCard* card : overlay->cards()) n += card->content().text == QString::fromUtf8(text);
      return n;
    };
    LeaveDemoContext c = context();
    // The real toast service replaces the recording one here, because this test is about what is
    // on the screen and when it goes, and the recorder only knows what was shown.
    c.toasts = std::make_shared<ui::AppToastService>();
    // Starts at -1 so that a backend call that never ran can be told from one that ran without a
    // note, which would give 0.
    int duringCall = -1;
    c.leaveOnBackend = [&]() -> QCoro::Task<bool> {
      duringCall = saying("Demo-Daten werden gelöscht …");
      co_return backendAnswer;
    };
    await(leaveDemoPractice(std::move(c), inner));
    EXPECT_EQ(duringCall, 1) << answer;
    EXPECT_EQ(saying("Demo-Daten werden gelöscht …"), 0) << answer;
  }
}

// The backend's answer comes before everything else that changes: after a refusal no field is
// written, the marker stays down and the wizard is not restarted. The resetting flag must still be
// lowered, or the app would go on as if the deletion were running.
TEST_F(LeaveDemoTest, ARefusalKeepsTheDemoAndSaysSo) {
  backendAnswer = false;
  const int counter = shell::onboardingRestartCounter().state();
  leave();
  EXPECT_TRUE(toasts->contains("Die Demo-Daten konnten nicht gelöscht werden. Bitte erneut versuchen."));
  EXPECT_FALSE(shell::onboardingResetting().state());
  EXPECT_TRUE(written.isEmpty());
  EXPECT_FALSE(shell::leftDemoMarker());
  EXPECT_EQ(shell::onboardingRestartCounter().state(), counter);
}

// Uses the real repositories and the local backend in place of the replaced functions. The demo
// flag is raised only on the app's side here, while the practice's row on the backend is not yet a
// demo.
class LeaveDemoBackendTest : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
    ASSERT_TRUE(await(offices().loadOffice()));
    offices().demoPracticeFlag().emit(true);
  }
};

// Calls the same function twice, with only the backend's row changed in between. The first call is
// refused, returns false without throwing and leaves the flag up; the second succeeds, lowers the
// flag, and the backend has turned the start mode from demo to own.
TEST_F(LeaveDemoBackendTest, TheBackendsConfirmationClearsTheDemoFlagAndARefusalKeepsIt) {
  LogCapture log(true);
  EXPECT_FALSE(await(leaveDemoOnBackend(offices(), &client))) << "the practice is not the demo";
  EXPECT_TRUE(offices().demoPracticeFlag().state());
  EXPECT_TRUE(log.contains("❌ leave_demo_practice fehlgeschlagen: "));

  fx.backend().updateRow("office", office(), Json{{"start_mode", "demo"}});
  // Emptied so that the check for a partial failure looks at the second call's lines alone.
  log.clear();
  EXPECT_TRUE(await(leaveDemoOnBackend(offices(), &client)));
  EXPECT_FALSE(offices().demoPracticeFlag().state());
  EXPECT_FALSE(log.contains("Teilfehler")) << "an empty failed object is a full success";
  EXPECT_EQ(backendRow("office", office())["start_mode"], Json("own"));
}

TEST_F(LeaveDemoBackendTest, TheBannerSaysItIsTheDemoAndItsButtonRunsTheAction) {
  ui::applyTheme(*qApp);
  int pressed = 0;
  DemoPracticeBanner banner([&pressed] { ++pressed; });
  // The width is fixed first, so that adjustSize() can only settle the height, with the texts
  // wrapped at this width.
  banner.setFixedWidth(268);
  banner.show();
  banner.adjustSize();
  QApplication::processEvents();
  auto* button = banner.findChild<ui::AppButton*>("demo_practice_set_up_own");
  ASSERT_NE(button, nullptr);
  button->click();
  EXPECT_EQ(pressed, 1);
  QStringList texts;
  for (QLabel* l : banner.findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains("Du testest mit Beispieldaten"));
  EXPECT_TRUE(texts.contains("DEMO-PRAXIS"));
  // A picture is written only when the environment names a folder; an ordinary run leaves no file
  // behind.
  if (const QByteArray dir = qgetenv("TOLVANE_SHOT_DIR"); !dir.isEmpty()) {
    banner.grab().save(QString::fromLocal8Bit(dir) + "/demo_practice_banner.png");
  }
}

}  // namespace
}  // namespace tolvane::onboarding::demo
