// The access area's pages and controls as they come, change and go: built
// without showing they ask the backend nothing and run no timer; the
// countdown keeps its beat for the same end and restarts for a new one; the
// lock gate leaves nothing behind on the application, and its view model's
// subscriptions and cover deadline end with it; the login view model goes
// once; the login state's text form.

#include "access/AccessSessionService.h"
#include "access/LockAttemptStore.h"
#include "access/lock/LockGate.h"
#include "access/lock/LockScreen.h"
#include "access/login/CountdownBuilder.h"
#include "access/login/LoginViewModel.h"
#include "access/login/LoginPage.h"
#include "access/login/NoOfficePage.h"
#include "access/login/SetPasswordPage.h"
#include "access/profile/ProfilePage.h"
#include "core/ServiceLocator.h"

#include "../../data/tests/RequestRecorder.h"
#include "LockTestSupport.h"
#include "LoginTestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace tolvane::access {
namespace {

using std::chrono::milliseconds;

// A field that counts the key presses reaching it.
class KeyCounter : public QWidget {
 public:
  explicit KeyCounter(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
  int presses = 0;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    ++presses;
    e->accept();
  }
};

class LoginViewModelLifecycle : public logintest::SignInTest {};

TEST(AccessCreation, PagesBuiltWithoutShowingAskNothingAndRunNoTimer) {
  tolvane::testing::RequestRecorder recorder;
  ServiceLocator locator;
  locator.registerSingleton<BackendClient>(recorder.client());
  locator.registerSingleton<ui::ToastService>(std::make_shared<logintest::RecordingToasts>());
  auto access = std::make_shared<AccessSessionService>(AccessSessionService::Sources{});

  std::vector<std::pair<const char*, std::unique_ptr<QWidget>>> pages;
  pages.emplace_back("LoginPage", std::make_unique<LoginPage>(locator, LoginViewModelOptions{}));
  pages.emplace_back("SetPasswordPage", std::make_unique<SetPasswordPage>(locator));
  pages.emplace_back("NoOfficePage", std::make_unique<NoOfficePage>(QStringLiteral("https://praxis.example")));
  pages.emplace_back("ProfilePage", std::make_unique<ProfilePage>(locator, access));
  {
    // The lock screen with a therapist in cooldown: the tile knows it, nothing counts yet.
    const DateTime now = DateTime::local(2026, 12, 18, 9, 0);
    auto screen = std::make_unique<LockScreen>(LockScreenActions{}, [now] { return now; });
    const ActiveAccess shown = testing::lockTestAccess();
    LockAttemptInfos attempts;
    for (const LockScreenTile& tile : lockScreenTiles(shown, {}))
      attempts.insert(tile.attemptKey, LockAttemptInfo{2, now.addSeconds(20)});
    screen->setInputs(shown, attempts);
    EXPECT_FALSE(screen->tiles().isEmpty());
    for (const LockTileWidget* tile : screen->tiles()) EXPECT_TRUE(tile->isCoolingDown());
    pages.emplace_back("LockScreen", std::move(screen));
  }
  for (const auto& [name, page] : pages) {
    EXPECT_EQ(tolvane::testing::activeTimers(page.get()), QStringList()) << name;
    for (const CountdownBuilder* part : page->findChildren<CountdownBuilder*>()) EXPECT_FALSE(part->isTicking()) << name;
  }
  EXPECT_EQ(recorder.requests(), QStringList());
  pages.clear();
  EXPECT_EQ(recorder.connections(), 0);
}

TEST(CountdownBuilderLifecycle, TheSameEndKeepsTheTickerANewEndRestartsItAndZeroStopsIt) {
  qint64 nowMs = 1'000'000;
  QList<qint64> built;
  CountdownBuilder part([&] { return DateTime::fromMillisecondsSinceEpoch(nowMs); },
                        [&](milliseconds left) { built << left.count(); });
  const DateTime end = DateTime::fromMillisecondsSinceEpoch(nowMs + 3000);
  part.setEnd(end);
  EXPECT_FALSE(part.isTicking());  // built at once, but no timer before the first show
  EXPECT_EQ(built, QList<qint64>{3000});
  part.show();
  EXPECT_TRUE(part.isTicking());
  nowMs += 1000;
  part.setEnd(end);  // equal: no rebuild, no restart
  EXPECT_EQ(built, (QList<qint64>{3000, 3000}));
  EXPECT_TRUE(part.isTicking());
  part.setEnd(DateTime::fromMillisecondsSinceEpoch(nowMs + 5000));  // moved: built at once
  EXPECT_EQ(built, (QList<qint64>{3000, 3000, 5000}));
  EXPECT_TRUE(part.isTicking());
  nowMs += 5000;
  part.tick();
  EXPECT_FALSE(part.isTicking());
  EXPECT_EQ(built.last(), 0);
  part.setEnd(std::nullopt);
  EXPECT_FALSE(part.isTicking());
  EXPECT_EQ(built.last(), 0);
}

TEST(LockTileLifecycle, ACoolingDownTileKnowsItAtOnceAndStartsItsCountdownAtTheFirstShow) {
  const DateTime now = DateTime::local(2026, 12, 18, 9, 0);
  LockScreenTile tile;
  tile.kind = LockTileKind::therapist;
  tile.name = QStringLiteral("Anna Berg");
  tile.roleLabel = QStringLiteral("Therapeut");
  tile.info = LockAttemptInfo{2, now.addSeconds(20)};
  int taps = 0;
  LockTileWidget widget(tile, [now] { return now; }, [&] { ++taps; });
  auto* countdown = widget.findChild<CountdownBuilder*>();
  ASSERT_TRUE(countdown);
  // Built: the status is known (no tap while cooling down), nothing runs.
  EXPECT_TRUE(widget.isCoolingDown());
  EXPECT_EQ(widget.status().text, QStringLiteral("Warte 20s"));
  EXPECT_FALSE(countdown->isTicking());
  widget.tap();
  EXPECT_EQ(taps, 0);
  widget.resize(200, 240);
  widget.show();
  EXPECT_TRUE(countdown->isTicking());
}

TEST(LockGateLifecycle, ADisposedGateLeavesNoFilterListenerOrSubscriptionBehind) {
  QWidget window;
  window.resize(600, 400);
  auto* field = new KeyCounter(&window);
  window.show();
  QApplication::setActiveWindow(&window);
  field->setFocus();
  AccessSessionService service(AccessSessionService::Sources{});
  service.publish(testing::lockTestAccess());
  LockGateOptions options;
  options.hooks.appointments = []() -> QCoro::Task<QList<Appointment>> { co_return QList<Appointment>{}; };
  auto* gate = new LockGate(service, nullptr, std::move(options), &window);
  gate->setGeometry(window.rect());
  testing::drainEvents();
  delete gate;
  testing::drainEvents();
  // What the gate listened to goes on without it (the sanitizer build
  // reports any call into the deleted gate).
  LockAttemptStore::resetCounter().emit(LockAttemptStore::resetCounter().state() + 1);
  service.autoLock();
  testing::drainEvents();
  EXPECT_TRUE(service.current().locked);
  // No key filter of the gate is left: the key reaches the field.
  field->setFocus();
  testing::sendKey(field, Qt::Key_A, QStringLiteral("a"));
  EXPECT_EQ(field->presses, 1);
}

TEST(LockGateLifecycle, TheViewModelsSubscriptionsAndCoverDeadlineEndWithItsDisposal) {
  AccessSessionService service(AccessSessionService::Sources{});
  // A stored session's start: locked, the account's row not answered yet.
  ActiveAccess starting = testing::lockTestAccess();
  starting.profile.reset();
  starting.type = ActiveAccessType::none;
  starting.userId.reset();
  starting.locked = true;
  starting.profilePending = true;
  service.publish(starting);
  LockGateViewModel model(service, nullptr, LockGateHooks{});
  ASSERT_TRUE(model.coverOnly());
  EXPECT_EQ(model.subscriptionCount(), 2u);  // the session's access and the records' reset
  ASSERT_EQ(model.timers().size(), 1);
  EXPECT_TRUE(model.timers().first()->isActive());
  QObject listener;
  int told = 0;
  QObject::connect(&model, &LockGateViewModel::changed, &listener, [&told] { ++told; });
  model.dispose();
  EXPECT_EQ(model.subscriptionCount(), 0u);
  EXPECT_FALSE(model.timers().first()->isActive());
  service.publish(testing::lockTestAccess());
  LockAttemptStore::resetCounter().emit(LockAttemptStore::resetCounter().state() + 1);
  testing::drainEvents();
  EXPECT_EQ(told, 0);
  EXPECT_TRUE(model.coverOnly()) << "a disposed gate hears no further access";
}

TEST_F(LoginViewModelLifecycle, DisposesOnceAndItsStatePrintsInOrder) {
  std::unique_ptr<LoginViewModel> viewModel = makeViewModel();
  EXPECT_EQ(viewModel->state().toString(),
            QStringLiteral("LoginState(emailError: null, showEmailError: false, screenState: LoginScreenState.initial, "
                           "authBusy: false, mailCooldownUntil: null, tester: false)"));
  viewModel->dispose();
  viewModel->dispose();
  EXPECT_TRUE(viewModel->isDisposed());
  viewModel.reset();

  LoginState other;
  other.emailError = QStringLiteral("Bitte eine gültige E-Mail-Adresse eingeben.");
  other.screenState = LoginScreenState::emailSent;
  other.mailCooldownUntil = DateTime::utc(2026, 12, 18, 9, 30);
  EXPECT_EQ(other.toString(),
            QStringLiteral("LoginState(emailError: Bitte eine gültige E-Mail-Adresse eingeben., showEmailError: "
                           "false, screenState: LoginScreenState.emailSent, authBusy: false, mailCooldownUntil: "
                           "2026-12-18T09:30:00.000Z, tester: false)"));
  EXPECT_FALSE(other == LoginState{});
  EXPECT_EQ(LoginState{}.hash(), LoginState{}.hash());
}

}  // namespace
}  // namespace tolvane::access
