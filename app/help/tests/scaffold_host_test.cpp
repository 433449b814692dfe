// The main scaffold as the figure's host, wired as the program wires it: the
// help area installed, its hint service registered, a real navigator with
// the scaffold and a page opened on top of it. The host names the screen
// the person looks at (its description, as the help panel gets it) and
// still opens the help panel while a page stands over the scaffold.

#include "HelpTestSupport.h"
#include "core/ServiceLocator.h"
#include "help/HelpRegistration.h"
#include "help/assistant/AssistantController.h"
#include "help/hints/TolHintService.h"
#include "shell/ProcessState.h"
#include "shell/AreaRegistration.h"
#include "shell/PreferenceStore.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RoutePages.h"
#include "shell/routing/RouteTable.h"
#include "shell/scaffold/MainScaffold.h"
#include "shell/scaffold/ScaffoldGuide.h"
#include "shell/scaffold/QuickActions.h"
#include "shell/scaffold/ScaffoldServices.h"
#include "shell/ServiceRegistration.h"
#include "ui/KitServices.h"
#include "ui/feedback/Toast.h"
#include "ui/guide/TolObstruction.h"
#include "ui/theme/Motion.h"

#include "../../shell/tests/SignedInSession.h"
#include "../../ui/tests/support/RecordingToasts.h"
#include "UiTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolvane::help {
namespace {

class ScaffoldHostTest : public ::testing::Test {
 protected:
  ScaffoldHostTest() {
    ui::setReduceMotionOverride(true);
    ServiceLocator& locator = ServiceLocator::instance();
    locator.registerSingleton<ui::ToastService>(std::make_shared<tolvane::testing::SilentToasts>());
    locator.registerSingleton<shell::PreferenceStore>(
        std::make_shared<shell::PreferenceStore>(dir.filePath(QStringLiteral("p.ini"))));
    // The help area as the program installs it: its hooks, then its service step.
    shell::installArea(helpArea());
    const QString type = QString::fromStdString(ServiceLocator::typeName(typeid(TolHintService)));
    for (const shell::RegistrationStep& step : shell::registrationSteps())
      if (step.type == type) step.registerIn(locator, shell::RegistrationContext{});
    navigator = std::make_unique<shell::Navigator>(
        table, [] { return std::vector<std::shared_ptr<shell::NavigatorObserver>>{}; });
    shell::appRouter().initialise(navigator.get());
    navigator->resize(1280, 720);
    navigator->show();
    navigator->replaceAll(shell::MainScaffold());
    ui::testing::drainEvents();
  }
  ~ScaffoldHostTest() override {
    AssistantController::instance().finishUtterance(true);
    shell::appRouter().release(navigator.get());
    navigator.reset();
    ui::testing::drainEvents();
    shell::setHelpAssistantOpener({});
    AssistantController::instance().setPreferenceStore({});
    ui::installTolObstructionSink({});
    ServiceLocator::instance().reset();
    ui::setReduceMotionOverride(std::nullopt);
  }

  static QString screenName() {
    const TolFigureHost* host = AssistantController::instance().activeHost();
    return host && host->screenName ? host->screenName() : QStringLiteral("(no host)");
  }

  QTemporaryDir dir;
  ui::KitServicesScope kit{{}};
  std::unique_ptr<AuthClient> auth = ::tolvane::testing::signedInClient(7);
  shell::RouteTable table{[this]() -> const AuthClient* { return auth.get(); }};
  std::unique_ptr<shell::Navigator> navigator;
};

TEST_F(ScaffoldHostTest, TheHostNamesTheScreenShownAndOpensTheHelpUnderAPageOnTop) {
  AssistantController& assistant = AssistantController::instance();
  ASSERT_TRUE(assistant.activeHost()) << "the scaffold hosts the figure";
  EXPECT_EQ(screenName(), QStringLiteral("Kalender / Termine")) << "the calendar tab, by its description";

  navigator->pushPage(new QWidget, QStringLiteral("PatientDetailRoute"));
  ui::testing::drainEvents();
  ASSERT_TRUE(assistant.activeHost()) << "a page on top keeps the scaffold's figure";
  EXPECT_EQ(screenName(), QStringLiteral("Patient-Detail"));

  // The rage-click offer tells the assistant where it happened.
  TolHintService& hints = *ServiceLocator::instance().get<TolHintService>();
  for (int i = 0; i < 4; ++i) hints.offerRageClickHelp(QPointF(200, 200));
  ASSERT_TRUE(hints.current());
  ASSERT_TRUE(hints.current()->followUp);
  EXPECT_TRUE(hints.current()->followUp->context.contains(QStringLiteral("auf dem Screen „Patient-Detail\" ")))
      << hints.current()->followUp->context.toStdString();
  hints.hide();

  // A tap on the figure asks its host; the panel opens over the page.
  assistant.activeHost()->openHelp(HelpPanelRequest{});
  ui::testing::drainEvents();
  ASSERT_TRUE(assistant.utterance()) << "the help panel opens also while a page stands over the scaffold";
  EXPECT_EQ(assistant.utterance()->screen, QStringLiteral("Patient-Detail"));
}

// The waiting tasks are offered 20 seconds after the start also while a page
// stands over the main screen: the scaffold is still there, only covered.
TEST_F(ScaffoldHostTest, TheWaitingTasksAreOfferedAlsoUnderAPageOnTop) {
  auto* scaffold = navigator->findChild<shell::MainScaffoldPage*>();
  ASSERT_TRUE(scaffold);
  shell::MainNavBadges badges;
  badges.insert(shell::MainNavItemType::calendar, ui::NavBadge{ui::MainNavBadgeTone::error, 2, std::nullopt});
  shell::mainNavBadges().emit(badges);
  ui::testing::drainEvents();
  navigator->pushPage(new QWidget, QStringLiteral("PatientDetailRoute"));
  ui::testing::drainEvents();
  ASSERT_FALSE(scaffold->isVisible()) << "the page on top hides the scaffold";
  ASSERT_TRUE(shell::scaffoldGuideHooks().startChecks);
  shell::scaffoldGuideHooks().startChecks(*scaffold);
  ui::testing::drainEvents();
  TolHintService& hints = *ServiceLocator::instance().get<TolHintService>();
  ASSERT_TRUE(hints.current()) << "the waiting tasks' hint";
  EXPECT_EQ(hints.current()->kind, ui::TolHintKind::waitingTasks);
  hints.hide();
}

}  // namespace
}  // namespace tolvane::help
