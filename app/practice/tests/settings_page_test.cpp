// The practice page's tab "Einstellungen" drawn offscreen from a view model
// on the local backend: its sections, the search, the wiring of a choice
// to its operation, the colour swatch, the arrangement by width, and
// pictures of the tab for a look.
#include "practice/UsersPage.h"
#include "practice/settings/SettingsRows.h"
#include "practice/settings/SettingsSections.h"
#include "practice/settings/SettingsTab.h"

#include "../../data/tests/RepositoryFixture.h"
#include "RecordingToasts.h"
#include "ui/cards/SettingCards.h"
#include "ui/components/AnchoredPanel.h"
#include "ui/page/PageTabs.h"
#include "ui/theme/Motion.h"

#include <QApplication>
#include <QDir>

namespace tolvane::practice {
namespace {

using tolvane::testing::await;
using tolvane::testing::runUntil;
using testing::RecordingToasts;
using testing::Shown;

class SettingsPageTest : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
    toasts = std::make_shared<RecordingToasts>();
    locator.registerSingleton<ui::ToastService>(toasts);
    ASSERT_TRUE(await(offices().loadOffice()).has_value());
    hooks.isAdmin = [] { return true; };
    hooks.isDemoPractice = [] { return false; };
    hooks.can = [](OfficePermission) { return true; };
    hooks.deviceList = [this](qint64) { return devices.stream(); };
    ui::setReduceMotionOverride(true);
  }
  void TearDown() override {
    page_.reset();
    ui::setReduceMotionOverride(std::nullopt);
  }
  OfficePage& page(int width = 1400) {
    if (!page_) {
      page_ = std::make_unique<OfficePage>(locator, hooks);
      page_->resize(width, 1000);
      page_->show();
      settle();
    }
    return *page_;
  }
  void settle() {
    for (int i = 0; i < 30; ++i) QApplication::processEvents();
  }
  OfficeSettingsContent& content() {
    EXPECT_TRUE(runUntil([&] { return page().model().state().office != nullptr; }));
    for (int i = 0; i < page().tabs().size(); ++i)
      if (page().tabs()[i].key == QLatin1String("einstellungen")) page().tabController()->jumpTo(i);
    settle();
    return *page().settingsTabs()->content();
  }
  // A section of the content shown now (a replaced one may still wait for its deletion).
  QWidget* shownSection(const char* key) {
    for (QWidget* w : content().findChildren<QWidget*>(QString::fromLatin1(key)))
      if (w->isVisibleTo(&content())) return w;
    return nullptr;
  }
  QStringList rowTitles() {
    QStringList out;
    for (QWidget* w : content().findChildren<QWidget*>(QStringLiteral("settings-row")))
      if (w->isVisibleTo(&content())) out << w->accessibleName();
    return out;
  }
  void shoot(const QString& name) {
    const QString shots = QDir::temp().filePath(QStringLiteral("tolvane-practice"));
    QDir().mkpath(shots);
    settle();
    page().grab().save(shots + QLatin1Char('/') + name);
  }

  std::shared_ptr<RecordingToasts> toasts;
  OfficeCubit::Hooks hooks;
  StreamController<QList<access::OfficeDevice>> devices{Replay::Latest};
  std::unique_ptr<OfficePage> page_;
};

TEST_F(SettingsPageTest, TheSettingsTabHoldsTheCalendarAndColourSectionsAndTheSearchLeavesMatchingRows) {
  OfficeSettingsContent& c = content();
  EXPECT_NE(shownSection("calendar-settings-section"), nullptr);
  EXPECT_NE(shownSection("brand-color-settings-section"), nullptr);
  EXPECT_EQ(c.arrangement().left, QList<SettingsSectionId>{});
  EXPECT_EQ(c.arrangement().right, (QList<SettingsSectionId>{SettingsSectionId::colours, SettingsSectionId::calendar}));
  EXPECT_EQ(rowTitles().size(), 8);  // two colours, six calendar rows (no click question without double sessions)
  shoot(QStringLiteral("settings.png"));

  c.searchPanel()->query().setText(QStringLiteral("pause"));
  settle();
  EXPECT_EQ(rowTitles(), QStringList{"Pause nach Terminen"});
  EXPECT_EQ(shownSection("brand-color-settings-section"), nullptr);
  shoot(QStringLiteral("settings-search.png"));
  c.searchPanel()->query().setText(QStringLiteral("Brand"));
  settle();
  EXPECT_EQ(rowTitles(), (QStringList{"Markenfarbe (Hex)", "Hintergrundfarbe (Hex)"}));
}

TEST_F(SettingsPageTest, AChoiceInTheGridReachesItsOperationAndTheGridFollowsTheStoredRow) {
  OfficeSettingsContent& c = content();
  auto* grid = c.findChild<ui::SettingsChoiceField*>(QStringLiteral("slot-length"));
  ASSERT_NE(grid, nullptr);
  grid->choose(0);
  ASSERT_TRUE(runUntil([&] { return toasts->contains(QStringLiteral("Terminraster wurde aktualisiert.")); }));
  EXPECT_EQ(backendRow(QStringLiteral("office"), office())["appointment_slot_length"], Json(15));
  ASSERT_TRUE(runUntil([&] {
    auto* shown = c.findChild<ui::SettingsChoiceField*>(QStringLiteral("slot-length"));
    return shown && shown->shownText() == QStringLiteral("15 min Terminraster");
  }));

  // Double sessions bring the click question.
  await(page().model().updateDoubleSessionsOnly(true));
  settle();
  EXPECT_TRUE(rowTitles().contains(QStringLiteral("Klick in den Kalender")));
}

TEST_F(SettingsPageTest, TheSwatchFollowsTheTypedColourAndACommitWritesTheTrimmedText) {
  OfficeSettingsContent& c = content();
  auto* swatch = c.findChild<ColourSwatch*>(QStringLiteral("brand_background_color-swatch"));
  ASSERT_NE(swatch, nullptr);
  EXPECT_EQ(swatch->colour(), QColor(Qt::transparent));
  c.colourFields().background.setText(QStringLiteral("#ffffff"));
  EXPECT_EQ(swatch->colour(), QColor(Qt::white));
  auto* field = c.findChild<ui::IconTextField*>(QStringLiteral("brand_background_color-field"));
  ASSERT_NE(field, nullptr);
  c.colourFields().background.setText(QStringLiteral(" #FFFFFF "));
  field->save();
  ASSERT_TRUE(runUntil([&] { return toasts->contains(QStringLiteral("Hintergrundfarbe gespeichert.")); }));
  EXPECT_EQ(backendRow(QStringLiteral("office"), office())["booking_background_color"], Json("#FFFFFF"));
  shoot(QStringLiteral("settings-colours.png"));
}

TEST_F(SettingsPageTest, ANarrowWindowStacksTheSectionsInOneColumn) {
  page(900);
  OfficeSettingsContent& c = content();
  EXPECT_TRUE(c.arrangement().right.isEmpty());
  EXPECT_EQ(c.arrangement().left, (QList<SettingsSectionId>{SettingsSectionId::colours, SettingsSectionId::calendar}));
  shoot(QStringLiteral("settings-narrow.png"));
  page().resize(1400, 1000);
  settle();
  EXPECT_FALSE(c.arrangement().right.isEmpty());
}

}  // namespace
}  // namespace tolvane::practice
