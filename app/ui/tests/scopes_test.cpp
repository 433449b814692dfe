/*
 * Checks the values a widget subtree takes from scope objects attached to a carrier widget. A
 * lookup starts at a widget, climbs its parents to the nearest scope of the wanted type and falls
 * back to a default. Writing a scope's value may emit ScopeBase::changed, depending on the scope
 * type and on whether the value differs. The helpers for list padding and settings search are
 * tested beside them, mainly with plain values.
 */
#include "ui/layout/Layout.h"
#include "ui/scopes/Scopes.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace tolvane::ui;

TEST(ScopesTest, LookupsAnswerTheNearestScopeOrTheDefault) {
  QWidget root;
  auto* card = new QWidget(&root);
  auto* inner = new QWidget(card);
  EXPECT_EQ(AppSurface(inner), Surface::dark);
  // The scope sits on card while the lookup starts one level lower, so a hit shows that the
  // parents are searched.
  new SurfaceCard(card, Surface::light);
  EXPECT_EQ(AppSurface(inner), Surface::light);
  auto* darkCard = new QWidget(inner);
  new SurfaceCard(darkCard, Surface::dark);
  // Both cards are ancestors of this widget; the nearer one, the dark card, wins.
  EXPECT_EQ(AppSurface(new QWidget(darkCard)), Surface::dark);
  // Another scope type on the same carrier is not taken for this one.
  new TopInsetScope(card, 40);
  EXPECT_EQ(topInsetOf(inner), 40);
  EXPECT_FALSE(paperFontOf(inner));
  EXPECT_EQ(outerThemeOf(inner), currentAppTheme());
}

TEST(ScopesTest, FloatingHeaderListPadding) {
  // The bottom is the sum 20 + 8 = 28, and an explicit false drops the 20 and leaves 8. No value
  // counts as true. The top stays 66 in either case.
  EXPECT_EQ(floatingHeaderListPadding(std::optional<bool>(true), 20, 8), QMargins(0, 66, 0, 28));
  EXPECT_EQ(floatingHeaderListPadding(std::nullopt, 20, 8), QMargins(0, 66, 0, 28));
  EXPECT_EQ(floatingHeaderListPadding(std::optional<bool>(false), 20, 8), QMargins(0, 66, 0, 8));
  QWidget page;
  new FloatingHeaderPageScope(&page, false);
  EXPECT_EQ(floatingHeaderListPadding(new QWidget(&page)), QMargins(0, 66, 0, 8));
}

TEST(ScopesTest, NotifyRules) {
  QWidget form;
  auto* palette = new PaperFormPaletteScope(&form, PaperFormPalette{});
  int paletteSpy = 0;
  QObject::connect(palette, &ScopeBase::changed, [&] { ++paletteSpy; });
  PaperFormPalette other;
  other.ink = Qt::blue;
  // The palette stores the new value without a signal: a lookup made now sees blue, while a
  // listener hears nothing.
  palette->setValue(other);
  EXPECT_EQ(paletteSpy, 0);  // fixed for the form's life
  EXPECT_EQ(paperFormPaletteOf(&form).ink, QColor(Qt::blue));

  auto* surface = new SurfaceCard(&form, Surface::dark);
  int surfaceSpy = 0;
  QObject::connect(surface, &ScopeBase::changed, [&] { ++surfaceSpy; });
  surface->setValue(Surface::dark);
  EXPECT_EQ(surfaceSpy, 0);
  surface->setValue(Surface::light);
  EXPECT_EQ(surfaceSpy, 1);

  auto* search = new SettingsSearchScope(&form, QStringLiteral("rechnung"));
  int searchSpy = 0;
  QObject::connect(search, &ScopeBase::changed, [&] { ++searchSpy; });
  // Equal to the starting text, so this write is silent and the change to "logo" is the one
  // counted.
  search->setValue(QStringLiteral("rechnung"));
  search->setValue(QStringLiteral("logo"));
  EXPECT_EQ(searchSpy, 1);
}

TEST(ScopesTest, FilterSettingsBySearch) {
  // Case, umlauts, ß and spacing are levelled out, so ö becomes oe and ß becomes ss. The &, the
  // colon and the ! go, but the % stays.
  EXPECT_EQ(normalizeSettingsText(QStringLiteral("  Größe & Maße: 19 %!")), QStringLiteral("groesse masse 19 %"));
  const QList<SettingsSection> sections{
      {"rechnung", {"Rechnungen", "Zahlungsziel"}, {{"frist", {"Frist"}}, {"logo", {"Logo"}}}},
      {"praxis", {"Praxisdaten"}, {{"adresse", {"Adresse", "Straße"}}, {"logo2", {"Logo", "Briefkopf"}}}},
      {"team", {"Team"}, {{"rollen", {"Rollen"}}}},
  };
  // The whole section keeps its tiles when its own keywords match.
  auto r = filterSettingsBySearch(sections, QStringLiteral("zahlungs"));
  ASSERT_EQ(r.size(), 1);
  EXPECT_EQ(r[0].tiles.size(), 2);
  // Otherwise only matching tiles; all words must occur.
  r = filterSettingsBySearch(sections, QStringLiteral("logo brief"));
  ASSERT_EQ(r.size(), 1);
  EXPECT_EQ(r[0].id, QStringLiteral("praxis"));
  ASSERT_EQ(r[0].tiles.size(), 1);
  // The logo tile of "rechnung" has no word with "brief", while logo2 finds it inside "Briefkopf".
  EXPECT_EQ(r[0].tiles[0].id, QStringLiteral("logo2"));
  r = filterSettingsBySearch(sections, QStringLiteral("STRASSE"));
  ASSERT_EQ(r.size(), 1);
  EXPECT_EQ(r[0].tiles[0].id, QStringLiteral("adresse"));
  // A query of blanks holds no words and filters nothing.
  EXPECT_EQ(filterSettingsBySearch(sections, QStringLiteral("  ")), sections);
  EXPECT_TRUE(filterSettingsBySearch(sections, QStringLiteral("xyz")).isEmpty());
}

TEST(ScopesTest, HideInScopeChildIsTransparentOnlyInsideTheScope) {
  QWidget outside;
  auto* plain = new HideInScopeChild(new QWidget(), 0, true, &outside);
  EXPECT_FALSE(plain->hidesChild());
  EXPECT_EQ(plain->child()->graphicsEffect(), nullptr);

  QWidget flight;
  new HideInScope(&flight);
  auto* hidden = new HideInScopeChild(new QWidget(), 0, true, new QWidget(&flight));
  EXPECT_TRUE(hidden->hidesChild());
  ASSERT_NE(hidden->child()->graphicsEffect(), nullptr);
  // Moved out of the scope: drawn normally again.
  hidden->setParent(&outside);
  // No events are run after setParent, so the move itself must update the state.
  EXPECT_FALSE(hidden->hidesChild());
  EXPECT_EQ(hidden->child()->graphicsEffect(), nullptr);
}
