// The practice page as it comes: built without showing, with its tabs
// "Benutzer und Geräte" (and the four tabs below it) and "Einstellungen", it asks the backend
// nothing and runs no timer; the device list is asked for at the first show
// of the page only. The reception desk's cards, built without showing, do
// not fetch their code and start no refresh.

#include "practice/UsersPage.h"
#include "practice/qr/PracticeQrCards.h"
#include "practice/settings/SettingsTab.h"

#include "../../data/tests/RequestRecorder.h"
#include "ui/tests/support/RecordingToasts.h"
#include "core/ServiceLocator.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <memory>

namespace tolvane::practice {
namespace {

class PracticeCreation : public ::testing::Test {
 protected:
  void SetUp() override {
    locator.registerSingleton<BackendClient>(recorder.client());
    locator.registerSingleton<ui::ToastService>(std::make_shared<testing::RecordingToasts>());
    hooks.isAdmin = [] { return true; };
    hooks.can = [](OfficePermission) { return true; };
    hooks.isDemoPractice = [] { return false; };
    hooks.currentOfficeId = []() -> std::optional<qint64> { return 7; };
    hooks.deviceList = [this](qint64) {
      ++deviceListsAsked;
      return devices.stream();
    };
  }
  tolvane::testing::RequestRecorder recorder;
  ServiceLocator locator;
  OfficeViewModel::Hooks hooks;
  StreamController<QList<access::OfficeDevice>> devices{Replay::Latest};
  int deviceListsAsked = 0;
};

TEST_F(PracticeCreation, ThePracticePageAndItsTabsBuiltWithoutShowingAskNothingAndRunNoTimer) {
  {
    OfficePage page(locator, hooks);
    ASSERT_TRUE(page.usersPage());
    // Every tab of the users page exists already, none has started anything.
    ASSERT_TRUE(page.usersPage()->usersSection());
    ASSERT_TRUE(page.usersPage()->invitations());
    ASSERT_TRUE(page.usersPage()->devices());
    ASSERT_TRUE(page.usersPage()->rights());
    // The settings tab with its sections exists as well.
    ASSERT_TRUE(page.settingsTabs());
    ASSERT_TRUE(page.settingsTabs()->content());
    EXPECT_EQ(tolvane::testing::activeTimers(&page), QStringList());
    EXPECT_EQ(recorder.requests(), QStringList());
    EXPECT_EQ(deviceListsAsked, 0);
  }
  EXPECT_EQ(recorder.connections(), 0);
}

TEST(PracticeCreationOfTheReceptionCards, BuiltWithoutShowingTheyAskNothingAndRunNoTimer) {
  tolvane::testing::RequestRecorder recorder;
  ServiceLocator locator;
  locator.registerSingleton<BackendClient>(recorder.client());
  locator.registerSingleton<ui::ToastService>(std::make_shared<testing::RecordingToasts>());
  locator.registerLazySingleton<PracticeQrChannel>([&locator] {
    return std::make_shared<PracticeQrChannel>(QPointer<BackendClient>(locator.get<BackendClient>().get()),
                                               [] { return std::optional<qint64>(7); });
  });
  {
    QWidget window;
    auto* code = new PracticeQrSection(PracticeQrSection::inputsFrom(locator), &window);
    Office office;
    office.publicId = QStringLiteral("prx-1");
    auto* counter = new CounterDisplaySection(office, QStringLiteral("https://app.example.test"),
                                              PosterExportPorts::from(locator), &window);
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
    EXPECT_EQ(tolvane::testing::activeTimers(code), QStringList());
    EXPECT_EQ(tolvane::testing::activeTimers(counter), QStringList());
    EXPECT_EQ(recorder.requests(), QStringList());
  }
  EXPECT_EQ(recorder.connections(), 0);
}

}  // namespace
}  // namespace tolvane::practice
