// Opening the help panel: what the shell's help entry hands over arrives
// in the panel's request, a panel opened while one shows replaces it and
// both openers wait for the one end, and the guide's hand-over passes its
// values on untouched.
#include "help/assistant/HelpOpening.h"

#include "data/client/AuthClient.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteTable.h"
#include "shell/scaffold/QuickActions.h"
#include "shell/scaffold/ScaffoldServices.h"

#include "core/Launch.h"

#include "UiTestSupport.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

namespace tolvane::help {
namespace {

// Runs the task until it waits; answers whether it has ended.
struct Running {
  // Shared with the coroutine, which writes the flag after start() has returned, so a test may
  // drop its Running while the task still waits.
  std::shared_ptr<bool> done = std::make_shared<bool>(false);
};
// Both parameters are taken by value, so the coroutine's frame owns the task and the flag for as
// long as it is suspended. The flag turns true only once the awaited task has completed.
QCoro::Task<void> markDone(QCoro::Task<void> task, std::shared_ptr<bool> done) {
  co_await std::move(task);
  *done = true;
}
// Draining the events lets queued steps run before the test looks. A flag still false afterwards
// means that the task is waiting for something the test has yet to do.
Running start(QCoro::Task<void> task) {
  Running r;
  launch(markDone(std::move(task), r.done), nullptr);
  ui::testing::drainEvents();
  return r;
}

// The opener and the presence are set process-wide, while the controllers here are locals of one
// test. Clearing both keeps the next test from meeting handlers installed for a controller that is
// gone.
struct OpenerGuard {
  ~OpenerGuard() {
    shell::setHelpAssistantOpener({});
    shell::setHelpPanelPresence({});
  }
};

TEST(HelpOpeningTest, TheHelpEntryOpensThePanelWithTheScreenTheRoleAndEveryModule) {
  OpenerGuard guard;
  AssistantController controller;
  installHelpOpener(controller);
  QWidget screen;
  ui::TolHintFollowUp followUp;
  followUp.question = QStringLiteral("Wie geht das?");
  shell::HelpOptions options;
  options.followUp = followUp;
  // Arrives in the request as opensFeedback, checked below.
  options.flag = true;
  Running opening = start(shell::openHelpWithContext(&screen, options));
  ASSERT_TRUE(controller.utterance());
  const HelpPanelRequest& r = *controller.utterance();
  EXPECT_EQ(r.screen, shell::currentScreenDescription());
  EXPECT_EQ(r.role, QStringLiteral("therapist")) << "no signed-in access here";
  ASSERT_TRUE(r.activeModules);
  EXPECT_EQ(r.activeModules->size(), 18);
  EXPECT_EQ(r.activeModules->first(), QStringLiteral("Abrechnung"));
  EXPECT_EQ(r.activeModules->last(), QStringLiteral("Zeiterfassung"));
  // Expects an optional that holds an empty list; an optional without a value would fail here.
  EXPECT_EQ(r.lockedModules, std::optional<QStringList>(QStringList{}));
  EXPECT_EQ(r.assistantKey, QStringLiteral("help_assistant"));
  EXPECT_TRUE(r.opensFeedback);
  ASSERT_TRUE(r.followUp && r.followUp->question);
  EXPECT_EQ(*r.followUp->question, QStringLiteral("Wie geht das?"));
  EXPECT_EQ(r.hostContext.data(), &screen);
  // The panel is still showing at this point, so this entry does not wait for its end, unlike
  // openHelpAssistant() in the replacement test below.
  EXPECT_TRUE(*opening.done) << "asked to open, the help entry is free again";
  // Opened again while it shows (or stepped aside): a fresh panel.
  const int first = controller.utteranceSequence();
  start(shell::openHelpWithContext(&screen, {}));
  EXPECT_NE(controller.utteranceSequence(), first);
  controller.finishUtterance(true);
  ui::testing::drainEvents();
  EXPECT_FALSE(controller.utterance());
}

// One key, three outcomes: with no panel it opens one, with a visible panel it changes nothing,
// with a hidden panel it shows that one again. An unchanged sequence number tells the same panel
// from a new one.
TEST(HelpOpeningTest, TheHelpKeyLeavesAnOpenPanelAndBringsBackOneSetAside) {
  OpenerGuard guard;
  AssistantController controller;
  installHelpOpener(controller);
  shell::RouteTable table([]() -> const AuthClient* { return nullptr; });
  shell::Navigator navigator(table, {});
  // openHelp() is given no widget, unlike openHelpWithContext(), so the test provides a root
  // navigator with a page on it.
  navigator.pushPage(new QWidget);
  shell::setRootNavigator(&navigator);
  start(shell::openHelp());
  ASSERT_TRUE(controller.utterance()) << "the help key opens the panel";
  const int opened = controller.utteranceSequence();
  start(shell::openHelp());
  EXPECT_EQ(controller.utteranceSequence(), opened) << "pressed again, the open panel stays, not a fresh one";
  controller.suspendUtterance();
  ASSERT_TRUE(controller.utteranceHidden());
  start(shell::openHelp());
  EXPECT_FALSE(controller.utteranceHidden()) << "the panel set aside comes back";
  EXPECT_EQ(controller.utteranceSequence(), opened) << "with what it held";
  controller.finishUtterance(true);
  ui::testing::drainEvents();
  start(shell::openHelp());
  EXPECT_NE(controller.utteranceSequence(), opened) << "after it ended, the key opens a new one";
  controller.finishUtterance(true);
  ui::testing::drainEvents();
}

// Calls openHelpAssistant() with the controller directly, so no process-wide opener is installed
// and no guard is needed.
TEST(HelpOpeningTest, APanelOpenedOverAnotherReplacesItAndBothWaitForTheOneEnd) {
  AssistantController controller;
  HelpOpenArgs first;
  first.screen = QStringLiteral("Kalender / Termine");
  Running one = start(openHelpAssistant(controller, first));
  const int firstSequence = controller.utteranceSequence();
  HelpOpenArgs second;
  second.screen = QStringLiteral("Patienten");
  Running two = start(openHelpAssistant(controller, second));
  EXPECT_NE(controller.utteranceSequence(), firstSequence) << "a fresh panel";
  EXPECT_EQ(controller.utterance()->screen, QStringLiteral("Patienten"));
  // Being replaced does not release the first opener: its task stays suspended along with the
  // second.
  EXPECT_FALSE(*one.done);
  EXPECT_FALSE(*two.done);
  // A single finish must release both tasks, though only the second panel was showing.
  controller.finishUtterance(true);
  ui::testing::drainEvents();
  EXPECT_TRUE(*one.done);
  EXPECT_TRUE(*two.done);
}

TEST(HelpOpeningTest, TheGuidesHandOverPassesItsValuesOnUnchanged) {
  OpenerGuard guard;
  QList<shell::HelpOpenRequest> seen;
  // The lambda itself is no coroutine: it records the request at once, then returns an inner
  // coroutine that captures nothing and ends immediately. No suspended frame therefore depends on
  // the lambda's captures.
  shell::setHelpAssistantOpener([&seen](shell::HelpOpenRequest request) -> QCoro::Task<void> {
    seen.append(std::move(request));
    return []() -> QCoro::Task<void> { co_return; }();
  });
  QWidget screen;
  start(handOverToHelpAssistant(&screen));
  ui::TolHintFollowUp explanation;
  explanation.context = QStringLiteral("Der Nutzer hat dreimal auf einen gesperrten Knopf getippt.");
  explanation.question = QStringLiteral("Warum ist das gesperrt?");
  start(handOverToHelpAssistant(&screen, explanation, QColor(Qt::red), QColor(Qt::blue)));
  // Stops the test before the indexing below if a hand-over did not reach the opener.
  ASSERT_EQ(seen.size(), 2);
  EXPECT_EQ(seen[0].context.data(), &screen);
  EXPECT_FALSE(seen[0].followUp);
  EXPECT_FALSE(seen[0].primaryColor);
  EXPECT_FALSE(seen[0].secondaryColor);
  EXPECT_FALSE(seen[0].flag);
  ASSERT_TRUE(seen[1].followUp);
  EXPECT_EQ(seen[1].followUp->context, explanation.context);
  EXPECT_EQ(seen[1].followUp->question, explanation.question);
  EXPECT_EQ(seen[1].primaryColor, QColor(Qt::red));
  EXPECT_EQ(seen[1].secondaryColor, QColor(Qt::blue));
  EXPECT_FALSE(seen[1].flag);
}

}  // namespace
}  // namespace tolvane::help
