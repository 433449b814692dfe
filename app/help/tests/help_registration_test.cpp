// The guide's registration entry: the service lands in the locator and the
// kit's services, refuses hints while no figure hosts it, follows the
// controller's hosts, and the sign-out step resets both.

#include "HelpTestSupport.h"
#include "core/ServiceLocator.h"
#include "help/HelpRegistration.h"
#include "help/chat/HelpChatStore.h"
#include "shell/ProcessState.h"
#include "shell/ServiceRegistration.h"
#include "ui/KitServices.h"
#include "ui/guide/TolObstruction.h"

#include <gtest/gtest.h>

namespace tolvane::help {
namespace {

using testing::hintOf;

// The help area installed: its step that registers the hint service (none
// when it has none).
const shell::RegistrationStep* hintServiceStep() {
  shell::installArea(helpArea());
  const QList<shell::RegistrationStep>& steps = shell::registrationSteps();
  const QString type = QString::fromStdString(ServiceLocator::typeName(typeid(TolHintService)));
  const auto step = std::find_if(steps.begin(), steps.end(), [&](const auto& s) { return s.type == type; });
  return step == steps.end() ? nullptr : &*step;
}

TEST(HelpRegistration, TheRegisteredServiceWaitsForAFigureHost) {
  const shell::RegistrationStep* step = hintServiceStep();
  ASSERT_TRUE(step);

  QTemporaryDir dir;
  ServiceLocator locator;
  locator.registerSingleton<shell::PreferenceStore>(std::make_shared<shell::PreferenceStore>(dir.filePath("p.ini")));
  locator.get<shell::PreferenceStore>()->setText(QStringLiteral("tol_hint_level"), QStringLiteral("rarely"));
  ui::KitServicesScope kit({});
  step->registerIn(locator, shell::RegistrationContext{});
  ASSERT_TRUE(step->isRegistered(locator));
  ASSERT_TRUE(locator.isRegistered<ui::TolHintService>());
  ui::TolHintService* hints = ui::tolHintServiceOrNull();
  ASSERT_EQ(hints, locator.get<ui::TolHintService>().get());
  EXPECT_EQ(hints->level(), ui::TolHintLevel::rarely);  // the device's settings are read

  // No figure is drawn yet: every offer is refused for that reason.
  const auto service = locator.get<TolHintService>();
  EXPECT_FALSE(hints->show(hintOf(ui::TolHintKind::featureTip, QStringLiteral("tip_a"))));
  EXPECT_EQ(service->lastRefusal(), HintRefusal::noFigureHost);

  // A host of the controller lets hints through; the sign-out step takes
  // the shown one away and closes the help panel.
  AssistantController& assistant = AssistantController::instance();
  const TolFigureHostId host = assistant.registerHost({});
  EXPECT_TRUE(hints->show(hintOf(ui::TolHintKind::featureTip, QStringLiteral("tip_a"))));
  assistant.showHelpPanel({});
  shell::resetAssistantHintsStep(locator);
  EXPECT_FALSE(service->current());
  EXPECT_FALSE(assistant.utterance());
  assistant.unregisterHost(host);
  EXPECT_FALSE(hints->show(hintOf(ui::TolHintKind::featureTip, QStringLiteral("tip_b"))));
  EXPECT_EQ(service->lastRefusal(), HintRefusal::noFigureHost);

  // The controller outlives this locator: it must not keep reading it.
  assistant.setPreferenceStore({});
  ui::installTolObstructionSink({});
}

TEST(HelpRegistration, SigningOutForgetsTheHelpChat) {
  const shell::RegistrationStep* step = hintServiceStep();
  ASSERT_TRUE(step);
  QTemporaryDir dir;
  ServiceLocator locator;
  locator.registerSingleton<shell::PreferenceStore>(std::make_shared<shell::PreferenceStore>(dir.filePath("p.ini")));
  ui::KitServicesScope kit({});
  step->registerIn(locator, shell::RegistrationContext{});
  const auto chats = locator.get<HelpChatStore>();
  const QString key = QString::fromLatin1(kHelpAssistantKey);
  chats->save(key, {makeChatMessage(true, QStringLiteral("Wie drucke ich?"))});
  ASSERT_TRUE(chats->load(key));
  shell::resetAssistantHintsStep(locator);
  EXPECT_FALSE(chats->load(key));
  AssistantController::instance().setPreferenceStore({});
  ui::installTolObstructionSink({});
}

}  // namespace
}  // namespace tolvane::help
