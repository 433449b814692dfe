// The profile's card "Hilfe-Figur Tol": its segments and switch follow the
// hint service both ways, and without a service only the explanation shows.

#include "access/profile/HintSettingsCard.h"
#include "ui/fields/SelectField.h"
#include "ui/guide/TolHint.h"
#include "ui/page/SegmentedChoice.h"
#include "ui/text/ThemedText.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace tolvane::access {
namespace {

// The settings part of a hint service; the rest answers nothing.
class SettingsOnlyHints : public ui::TolHintService {
 public:
  // Starts at the level behind the middle segment, so the card's first index of 1 has to come from
  // the service and cannot be a default of 0.
  TolHintLevel storedLevel = TolHintLevel::rarely;
  bool storedSound = false;
  // Each callback is kept with the object it belongs to. The QPointer turns null when that object
  // is destroyed, and notify() then skips the entry, which stays in the list.
  QList<std::pair<QPointer<QObject>, std::function<void()>>> watchers;
  QList<ui::LockedTap> taps;
  QList<ui::RecentSearch> searches;

  bool show(const ui::TolHint&) override { return false; }
  void countWarning() override {}
  QString addressed(const QString& informal, const QString&) const override { return informal; }
  QList<ui::LockedTap>& recentLockedTaps() override { return taps; }
  QList<ui::RecentSearch>& recentSearches() override { return searches; }
  TolHintLevel level() const override { return storedLevel; }
  void setLevel(TolHintLevel level) override {
    storedLevel = level;
    notify();
  }
  bool soundOn() const override { return storedSound; }
  void setSound(bool on) override {
    storedSound = on;
    notify();
  }
  void watchSettings(QObject* context, std::function<void()> changed) override { watchers.append({context, changed}); }
  // Runs the callbacks before the setter returns, so the card can be checked right after a change
  // without processing events.
  void notify() {
    for (const auto& [context, changed] : watchers)
      if (context) changed();
  }
};

TEST(HintSettingsCard, ShowsAndChangesTheServicesChoices) {
  auto hints = std::make_shared<SettingsOnlyHints>();
  HintSettingsCard card(hints);
  ASSERT_TRUE(card.levelSwitch());
  ASSERT_TRUE(card.soundSwitch());
  EXPECT_EQ(card.levelSwitch()->objectName(), QStringLiteral("tol_hint_level_switch"));
  EXPECT_EQ(card.soundSwitch()->objectName(), QStringLiteral("tol_hint_sound_switch"));
  ASSERT_EQ(card.levelSwitch()->segmentCount(), 3);
  EXPECT_EQ(card.levelSwitch()->selectedIndex(), 1);  // "Seltener"
  EXPECT_FALSE(card.soundSwitch()->value());

  // The tap goes the full way round: it reaches setLevel(), the service stores the value and
  // notifies, and the card shows index 2.
  card.levelSwitch()->segment(2)->tap();  // "Aus"
  EXPECT_EQ(hints->storedLevel, TolHintLevel::off);
  EXPECT_EQ(card.levelSwitch()->selectedIndex(), 2);
  card.soundSwitch()->tap();
  EXPECT_TRUE(hints->storedSound);
  EXPECT_TRUE(card.soundSwitch()->value());

  // The chat's shortcut changes the level elsewhere: the card follows.
  hints->setLevel(TolHintLevel::normal);
  // This change starts at the service without a tap: the selection has to move from index 2 to 0.
  EXPECT_EQ(card.levelSwitch()->selectedIndex(), 0);
  hints->setSound(false);
  EXPECT_FALSE(card.soundSwitch()->value());
}

TEST(HintSettingsCard, WithoutAServiceOnlyTheExplanationShows) {
  // The braces give an empty service pointer. The card must still build, and both switch getters
  // then return null.
  HintSettingsCard card({});
  EXPECT_FALSE(card.levelSwitch());
  EXPECT_FALSE(card.soundSwitch());
  QStringList texts;
  // findChildren searches the whole tree below the card, so the texts are found however deeply the
  // layout nests them.
  for (const ui::ThemedText* t : card.findChildren<ui::ThemedText*>()) texts << t->text();
  EXPECT_TRUE(texts.contains(HintSettingsCard::explanation()));
  EXPECT_TRUE(texts.contains(HintSettingsCard::title()));
}

}  // namespace
}  // namespace tolvane::access
