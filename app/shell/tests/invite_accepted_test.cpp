// The invitation page: download addresses from the backend's rows with the
// fallbacks, the cards' actions, and the way on into the web.

#include "shell/routing/Navigator.h"
#include "shell/routing/RouteTable.h"
#include "shell/version/InviteAcceptedPage.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include "ShellTestSupport.h"
#include "data/client/BackendClient.h"
#include "server/LocalBackendFixture.h"

#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>

namespace tolvane::shell {
namespace {

TEST(InviteAccepted, RowsWithAPlatformAndAnAddressFillTheMap) {
  // Of the six rows only the two for windows are usable, and the later one replaces the earlier. A
  // blank or null address and a null or missing platform each drop their row, so one entry is
  // left.
  const Json rows = Json::array({
      {{"platform", "windows"}, {"download_url", " https://a.example/win "}},
      {{"platform", "macos"}, {"download_url", "   "}},
      {{"platform", nullptr}, {"download_url", "https://a.example/none"}},
      {{"download_url", "https://a.example/missing"}},
      {{"platform", "windows"}, {"download_url", "https://a.example/win2"}},
      {{"platform", "linux"}, {"download_url", nullptr}},
  });
  const QMap<QString, QString> expected{{"windows", "https://a.example/win2"}};
  EXPECT_EQ(downloadAddressesFromRows(rows), expected);
}

// Holds a local backend, a client signed out at the start, and a navigator with the login page at
// the bottom of its stack. The members depend on each other in the order of their declaration, and
// C++ destroys them in reverse.
class InvitePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Page changes then finish at once instead of running an animation, so a short drain of events
    // is enough to see the result. The override is global and is lifted in TearDown.
    ui::setReduceMotionOverride(true);
    navigator = std::make_unique<Navigator>(table, [] { return std::vector<std::shared_ptr<NavigatorObserver>>{}; });
    navigator->resize(800, 900);
    // With the login route in place, a pushed page makes the depth 2. The tests on continuing tell
    // by this whether the stack was replaced or grew.
    navigator->replaceAll(LoginRoute());
  }
  void TearDown() override {
    // The navigator goes first and takes its pages with it. Events they leave behind are drained
    // while the client and the route table are still alive.
    navigator.reset();
    testing::drainEvents();
    ui::setReduceMotionOverride(std::nullopt);
  }
  // Puts a fresh page on top of the stack and returns it. It does not load the addresses; a test
  // that needs them awaits loadDownloadAddresses() itself.
  InviteAcceptedPage* openPage(std::optional<QString> email) {
    InviteAcceptedPage::Options o;
    o.client = &client;
    o.email = std::move(email);
    o.fallbacks = DownloadFallbacks{"https://fallback.example/win", "https://fallback.example/mac",
                                    "https://apps.example/tolvane", "https://play.example/tolvane"};
    // Records the address instead of starting a browser. It captures the fixture, which outlives
    // the page.
    o.openUrl = [this](const QUrl& u) {
      opened << u.toString();
      return true;
    };
    o.navigator = navigator.get();
    // The navigator takes the page over in the next call. The member is a QPointer, so it becomes
    // null and does not dangle once the page is removed.
    page = new InviteAcceptedPage(std::move(o));
    navigator->pushPage(page, QStringLiteral("InviteAcceptedRoute"));
    testing::drainEvents();
    return page;
  }

  backend::LocalBackendFixture fx;
  // Needs the address and key of the backend, so it must stay declared after fx.
  BackendClient client{BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), {}}};
  // The lambda looks the client up only when a route asks, so the table always sees the current
  // sign-in state.
  RouteTable table{[this]() -> const AuthClient* { return &client.auth(); }};
  std::unique_ptr<Navigator> navigator;
  QPointer<InviteAcceptedPage> page;
  QStringList opened;
};

TEST_F(InvitePageTest, WithoutRowsTheFallbacksOpen) {
  openPage(std::nullopt);
  testing::await(page->loadDownloadAddresses());
  // The order of the taps decides the order of the addresses expected below: macOS first, although
  // Windows comes first in the fallbacks.
  for (const char* name : {"macOS", "Windows", "iPhone / iPad", "Android"}) {
    ASSERT_TRUE(page->card(QString::fromUtf8(name))) << name;
    page->card(QString::fromUtf8(name))->tap();
  }
  EXPECT_EQ(opened, (QStringList{"https://fallback.example/mac", "https://fallback.example/win",
                                 "https://apps.example/tolvane", "https://play.example/tolvane"}));
  EXPECT_EQ(page->card(QStringLiteral("Windows"))->actionLine(), QStringLiteral("Desktop-App laden"));
}

// The page shows the Tolvane mark on its primary ground: at named points
// of the 56 × 56 mark the tile in on-primary and the letter's stem in
// primary (no picture file is named for it).
TEST_F(InvitePageTest, ThePageShowsTheTolvaneMark) {
  openPage(std::nullopt);
  navigator->resize(900, 700);
  navigator->show();
  testing::drainEvents();
  auto* mark = page->findChild<QWidget*>(QStringLiteral("tolvane_mark"));
  ASSERT_NE(mark, nullptr);
  ASSERT_EQ(mark->size(), QSize(56, 56));
  // The grab is in device pixels. On a screen with ratio 2 the 56 × 56 mark gives an image of 112
  // × 112.
  const QImage image = mark->grab().toImage();
  const qreal ratio = image.devicePixelRatio();
  // Takes points in the mark's own units and scales them: (11, 28) reads pixel (22, 56) at ratio
  // 2.
  const auto at = [&](int x, int y) { return image.pixelColor(int(x * ratio), int(y * ratio)).rgb(); };
  // The expected colours come from the theme as the mark sees it, so a changed palette does not
  // break the test.
  EXPECT_EQ(at(11, 28), ui::onPrimaryColor(mark).rgb());  // the tile beside the letter
  EXPECT_EQ(at(28, 36), ui::primaryColor(mark).rgb());    // the stem
  // Only with the variable set is a picture of the whole page written into that directory.
  if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty())
    navigator->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/invite_accepted.png"));
}

// Only the card of the platform this computer runs says "Dein System".
TEST(PlatformDownloadCardTest, TheHighlightedCardSaysItIsYourSystem) {
  for (const bool highlighted : {true, false}) {
    PlatformDownloadCard card(QStringLiteral("Linux"), QStringLiteral("Herunterladen"), ui::IconGlyph{0xE30A}, highlighted,
                              [] {});
    auto* chip = card.findChild<QLabel*>(QStringLiteral("platform_own_system"));
    // The chip must not exist at all on the other cards. A hidden label would still be found by
    // findChild.
    EXPECT_EQ(chip != nullptr, highlighted);
    if (chip) EXPECT_EQ(chip->text(), QStringLiteral("Dein System"));
  }
}

TEST_F(InvitePageTest, TheBackendsAddressesWinOverTheFallbacksAndBlankOnesAreIgnored) {
  // The rows have to be in the table before the page loads its addresses below.
  fx.backend().insertRow("app_version", Json{{"platform", "windows"}, {"download_url", "https://dl.example/win"}});
  fx.backend().insertRow("app_version", Json{{"platform", "macos"}, {"download_url", "  "}});
  openPage(std::nullopt);
  testing::await(page->loadDownloadAddresses());
  EXPECT_EQ(page->addressFor(QStringLiteral("windows")), QStringLiteral("https://dl.example/win"));
  // A blank address counts as none, so the macOS card falls back instead of opening nothing.
  EXPECT_EQ(page->addressFor(QStringLiteral("macos")), QStringLiteral("https://fallback.example/mac"));
  page->card(QStringLiteral("Windows"))->tap();
  EXPECT_EQ(opened, QStringList{"https://dl.example/win"});
}

TEST_F(InvitePageTest, WithoutASessionTheSignInOpensWithAnEmailOnlyWhenItHasAnAt) {
  struct Case {
    std::optional<QString> email;
    std::optional<QString> passed;
  };
  // The first address also has spaces round it and must arrive trimmed. The second has no @ and is
  // dropped, though the sign-in page still opens.
  const Case cases[] = {
      {QStringLiteral("  anna@praxis.example "), QStringLiteral("anna@praxis.example")},
      {QStringLiteral("anna.praxis"), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.email.value_or(QStringLiteral("(none)")).toStdString());
    // Each round starts from the stack the last one left. That works because continuing ends at
    // depth 1 on the login route, just as SetUp does.
    openPage(c.email);
    page->continueOnTheWeb();
    testing::drainEvents();
    // Depth 1 shows that the invitation page was replaced; a push on top of it would give 3.
    ASSERT_EQ(navigator->depth(), 1);
    ASSERT_EQ(navigator->topRoute()->name, QStringLiteral("LoginRoute"));
    const auto* args = navigator->topRoute()->argsAs<LoginRouteArgs>();
    // No arguments at all and arguments without an email both count as nothing passed.
    EXPECT_EQ(args ? args->initialEmail : std::nullopt, c.passed);
  }
}

TEST_F(InvitePageTest, ASignedInPersonLandsOnTheCalendarWithNothingToGoBackTo) {
  const auto& admin = fx.admin();
  // Signed in on the client that both the page and the route table use, before the page is asked
  // to continue.
  testing::await(client.auth().signInWithPassword(admin.email, admin.password));
  openPage(QStringLiteral("anna@praxis.example"));
  // The login route and the invitation page. Without this check, the depth of 1 below would not
  // prove that anything was cleared.
  ASSERT_EQ(navigator->depth(), 2);
  page->continueOnTheWeb();
  testing::drainEvents();
  EXPECT_EQ(navigator->depth(), 1);
  ASSERT_EQ(navigator->topRoute()->name, QStringLiteral("MainScaffold"));
  // The calendar is not a page of its own on the stack but the child route the scaffold starts
  // with.
  ASSERT_EQ(navigator->topRoute()->initialChildren.size(), 1);
  EXPECT_EQ(navigator->topRoute()->initialChildren.first().name, QStringLiteral("CalendarRoute"));
}

}  // namespace
}  // namespace tolvane::shell
