// Area links: parsing with the alias and moved-link tables, the route of
// an area, the pending link as the kit's tab request, and the tab a bar
// selects for it.

#include "shell/ProcessState.h"
#include "shell/page/AreaLinks.h"
#include "shell/page/AreaTabTarget.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteTable.h"
#include "ui/page/PageTabs.h"
#include "ui/theme/Motion.h"

#include "ShellTestSupport.h"


#include <gtest/gtest.h>

namespace tolvane::shell {
namespace {

// Follows an area link from its text to the tab it selects. Parsing turns the text into an
// optional area and section, the area as written picks the route, and PendingAreaLink keeps the
// parsed pair until a matching bar consumes it. AreaTabTarget connects that pair to the tab
// controller found from the widget it is given. The pending link is shared state: several targets
// can hold its address, and an outer bar may act on it while an inner one clears it. Targets react
// once events run, so the tests drain the queue before reading an index.
TEST(AreaLinks, ParsingRoutesAndAreas) {
  struct Case {
    const char* text;
    std::optional<AreaLink> link;
    const char* area;
    std::optional<QString> route;
  };
  // The area and route come from the text as written, while the link goes through the tables.
  // "Praxis : Rechte" is trimmed and lowercased, keeps the area praxis and so OfficeRoute, yet its
  // link becomes benutzer/rechte. A third part is dropped before the lookup, so
  // "praxis:rechte:alt" gives the same link. An empty section gives no link but keeps the area,
  // and an area without a route still parses.
  const Case cases[] = {
      {"Praxis : Rechte", AreaLink{"benutzer", "rechte"}, "praxis", QStringLiteral("OfficeRoute")},
      {"termine", std::nullopt, "termine", QStringLiteral("CalendarRoute")},
      {"vertrag", AreaLink{"praxis", "vertrag"}, "praxis", QStringLiteral("OfficeRoute")},
      {"praxis:druckvorlagen", AreaLink{"dokumente", "druckvorlagen"}, "praxis", QStringLiteral("OfficeRoute")},
      {"praxis:historie", AreaLink{"praxiseinstellungen", "historie"}, "praxis", QStringLiteral("OfficeRoute")},
      {"praxis:einstellungen", AreaLink{"praxis", "einstellungen"}, "praxis", QStringLiteral("OfficeRoute")},
      {"patienten:liste:extra", AreaLink{"patienten", "liste"}, "patienten", QStringLiteral("PatientsRoute")},
      {"praxis:rechte:alt", AreaLink{"benutzer", "rechte"}, "praxis", QStringLiteral("OfficeRoute")},
      {"profil:", std::nullopt, "profil", QStringLiteral("ProfileRoute")},
      {"garten:beet", AreaLink{"garten", "beet"}, "garten", std::nullopt},
      {"", std::nullopt, "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(parseAreaLink(text), c.link);
    EXPECT_EQ(areaOfLink(text), QString::fromUtf8(c.area));
    EXPECT_EQ(routeForArea(text), c.route);
  }
}

TEST(AreaLinks, ThePendingLinkIsTheTabRequest) {
  PendingAreaLink pending;
  struct {
    int n = 0;
    int count() const { return n; }
  } changes;
  QObject::connect(&pending, &ui::TabRequestSource::tabRequestChanged, [&] { ++changes.n; });
  EXPECT_FALSE(pending.pendingTabRequest());
  EXPECT_EQ(pending.setPendingAreaLink(QStringLiteral("Praxis : Rechte")), (AreaLink{"benutzer", "rechte"}));
  // The pair stored as an AreaLink is read back field by field as the kit's TabRequest, with the
  // moved area benutzer and not the typed one.
  EXPECT_EQ(pending.pendingTabRequest(), (ui::TabRequest{"benutzer", "rechte"}));
  EXPECT_EQ(changes.count(), 1);
  // The same link again is no change; a word that is no alias clears it.
  pending.setPendingAreaLink(QStringLiteral("praxis:rechte"));
  // Both spellings parse to benutzer/rechte. The comparison is on the parsed pair, not on the
  // text, so no second signal is sent.
  EXPECT_EQ(changes.count(), 1);
  EXPECT_FALSE(pending.setPendingAreaLink(QStringLiteral("termine")));
  EXPECT_FALSE(pending.link());
  EXPECT_EQ(changes.count(), 2);
  pending.setPendingAreaLink(QStringLiteral("vertrag"));
  pending.clearTabRequest();
  EXPECT_FALSE(pending.pendingTabRequest());
  // The count was 2; setting vertrag makes it 3 and clearing it makes it 4.
  EXPECT_EQ(changes.count(), 4);
}

TEST(AreaLinks, TabIndexForAPendingLink) {
  // The position in these lists is the tab index: dokumente is 1 and vertrag is 4 here,
  // druckvorlagen is 1 below.
  const QStringList practice{"einstellungen", "dokumente", "benutzer", "leistungen", "vertrag"};
  const QStringList documents{"vorlagen", "druckvorlagen", "einwilligungen"};
  struct Case {
    const char* name;
    std::optional<AreaLink> pending;
    const char* areaKey;
    QStringList sections;
    std::optional<int> index;
  };
  // The link's area is matched in two ways. If it equals the area key, the section is looked up;
  // if not, the area itself is looked up as a section. So dokumente/druckvorlagen gives 1 on the
  // practice page because dokumente stands at 1 there, and 1 on the documents page because
  // druckvorlagen does. The area termine is neither the key nor a section, so it selects nothing.
  const Case cases[] = {
      {"alias area selects its tab on the practice page", AreaLink{"dokumente", "druckvorlagen"}, "praxis", practice,
       1},
      {"own area selects the section", AreaLink{"dokumente", "druckvorlagen"}, "dokumente", documents, 1},
      {"own area of the practice", AreaLink{"praxis", "vertrag"}, "praxis", practice, 4},
      {"section not in the list", AreaLink{"praxis", "garten"}, "praxis", practice, std::nullopt},
      {"other area", AreaLink{"termine", "heute"}, "praxis", practice, std::nullopt},
      {"no pending link", std::nullopt, "praxis", practice, std::nullopt},
      {"no area key", AreaLink{"praxis", "vertrag"}, "", practice, std::nullopt},
      {"no sections", AreaLink{"praxis", "vertrag"}, "praxis", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tabIndexFor(c.pending, QString::fromUtf8(c.areaKey), c.sections), c.index);
  }
}

TEST(AreaLinks, OpeningPushesTheAreaRouteWithTheLinkPending) {
  ui::setReduceMotionOverride(true);
  RouteTable table{[]() -> const AuthClient* { return nullptr; }};
  auto navigator = std::make_unique<Navigator>(table, [] { return std::vector<std::shared_ptr<NavigatorObserver>>{}; });
  navigator->resize(800, 600);
  navigator->replaceAll(LoginRoute());
  // One object serves the whole case table without a reset. The termine case therefore also shows
  // that opening a plain area drops the benutzer/rechte left by the case before it.
  PendingAreaLink pending;
  struct Case {
    const char* text;
    std::optional<AreaLink> pending;
    const char* route;
  };
  const Case cases[] = {
      {"Praxis : Rechte", AreaLink{"benutzer", "rechte"}, "OfficeRoute"},
      {"termine", std::nullopt, "CalendarRoute"},
      {"vertrag", AreaLink{"praxis", "vertrag"}, "OfficeRoute"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Back to the login page, so that the top route read below comes from this case's push and not
    // from an earlier one.
    navigator->replaceAll(LoginRoute());
    testing::drainEvents();
    openAreaLink(navigator->topPage(), QString::fromUtf8(c.text), pending);
    testing::drainEvents();
    EXPECT_EQ(pending.link(), c.pending);
    ASSERT_TRUE(navigator->topRoute());
    EXPECT_EQ(navigator->topRoute()->name, QString::fromUtf8(c.route));
  }
  // An area without a route: no push, the pending link stays.
  navigator->replaceAll(LoginRoute());
  pending.setPendingAreaLink(QStringLiteral("vertrag"));
  // This text does parse to a link, as the first test shows. The missing route alone keeps it from
  // replacing praxis/vertrag.
  openAreaLink(navigator->topPage(), QStringLiteral("garten:beet"), pending);
  testing::drainEvents();
  EXPECT_EQ(pending.link(), (AreaLink{"praxis", "vertrag"}));
  EXPECT_EQ(navigator->depth(), 1);
  // Destroyed ahead of the drain, so that events left over from its teardown run while the route
  // table still exists.
  navigator.reset();
  testing::drainEvents();
  ui::setReduceMotionOverride(std::nullopt);
}

// A practice page with its tab controller and, inside its documents tab,
// a second controller for the documents' own tabs.
struct TabbedPages {
  // Must stay the first member, since the initialisers below take its address.
  QWidget practice;
  ui::PageTabController* practiceTabs = new ui::PageTabController(5, 0, QStringLiteral("praxis"), &practice);
  QWidget* documents = new QWidget(&practice);
  ui::PageTabController* documentTabs = new ui::PageTabController(3, 0, QStringLiteral("dokumente"), documents);
};

TEST(AreaTabTarget, ALinkIntoTheDocumentsTabSelectsBothTabsAndIsConsumedByTheInnerOne) {
  ui::setReduceMotionOverride(true);
  PendingAreaLink pending;
  // The moved-link table stores this as dokumente/druckvorlagen, so the two bars match it by
  // different rules.
  pending.setPendingAreaLink(QStringLiteral("praxis:druckvorlagen"));
  TabbedPages pages;
  QList<int> practiceChoices, documentChoices;
  new AreaTabTarget(QStringLiteral("praxis"),
                    {"einstellungen", "dokumente", "benutzer", "leistungen", "vertrag"},
                    [&](int i) { practiceChoices << i; }, nullptr, &pages.practice, &pending);
  // The link was set before the target existed. The target still picks it up, without a further
  // change signal.
  testing::drainEvents();
  EXPECT_EQ(pages.practiceTabs->index(), 1);
  EXPECT_EQ(practiceChoices, QList<int>{1});
  // The practice bar names the link's area only through the alias: the
  // link waits for the documents' bar.
  EXPECT_EQ(pending.link(), (AreaLink{"dokumente", "druckvorlagen"}));

  // The area key now equals the link's own area, so this target selects the section and then
  // clears the link.
  new AreaTabTarget(QStringLiteral("dokumente"), {"vorlagen", "druckvorlagen", "einwilligungen"},
                    [&](int i) { documentChoices << i; }, nullptr, pages.documents, &pending);
  testing::drainEvents();
  EXPECT_EQ(pages.documentTabs->index(), 1);
  EXPECT_EQ(documentChoices, QList<int>{1});
  EXPECT_FALSE(pending.link());
  // Cleared: nothing moves any more.
  EXPECT_EQ(pages.practiceTabs->index(), 1);
  ui::setReduceMotionOverride(std::nullopt);
}

TEST(AreaTabTarget, LinksThatDoNotFitTheBarLeaveBarAndLinkAlone) {
  ui::setReduceMotionOverride(true);
  struct Case {
    const char* name;
    const char* link;
    QStringList sections;
    bool withController;
  };
  // The first case finds extra at index 5, while a controller with five tabs ends at index 4.
  const Case cases[] = {
      // Five tabs on the controller, the section list names a sixth.
      {"index at the tab count", "praxis:extra", {"a", "b", "c", "d", "e", "extra"}, true},
      {"section not in the list", "praxis:garten", {"einstellungen", "dokumente"}, true},
      {"no controller in scope", "praxis:dokumente", {"einstellungen", "dokumente"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the pages, so it is destroyed after them and the address held by the target
    // stays valid during their teardown.
    PendingAreaLink pending;
    pending.setPendingAreaLink(QString::fromUtf8(c.link));
    const auto before = pending.link();
    TabbedPages pages;
    // Not a child of the practice page, so no tab controller is found from here.
    QWidget elsewhere;
    int told = 0;
    new AreaTabTarget(QStringLiteral("praxis"), c.sections, [&](int) { ++told; }, nullptr,
                      c.withController ? &pages.practice : &elsewhere, &pending);
    testing::drainEvents();
    EXPECT_EQ(pages.practiceTabs->index(), 0);
    EXPECT_EQ(told, 0);
    EXPECT_EQ(pending.link(), before);
  }
  ui::setReduceMotionOverride(std::nullopt);
}

TEST(AreaTabTarget, AppliesEveryNewLinkAndStopsWithItsWidget) {
  ui::setReduceMotionOverride(true);
  PendingAreaLink pending;
  TabbedPages pages;
  // The callback may be null; the tab still moves. The section list may also be shorter than the
  // controller's five tabs.
  auto* target = new AreaTabTarget(QStringLiteral("praxis"), {"einstellungen", "dokumente", "benutzer"}, nullptr,
                                   nullptr, &pages.practice, &pending);
  // The target gets its first look with nothing pending, so the next link has to reach it through
  // the change signal.
  testing::drainEvents();
  pending.setPendingAreaLink(QStringLiteral("praxis:benutzer"));
  testing::drainEvents();
  EXPECT_EQ(pages.practiceTabs->index(), 2);
  EXPECT_FALSE(pending.link());
  // A link set while the widget goes away is not applied by it.
  pending.setPendingAreaLink(QStringLiteral("praxis:dokumente"));
  // Deleted before the drain: had the target still acted on the link, the index would have gone
  // from 2 to 1 and the link would be gone.
  delete target;
  testing::drainEvents();
  EXPECT_EQ(pages.practiceTabs->index(), 2);
  EXPECT_EQ(pending.link(), (AreaLink{"praxis", "dokumente"}));
  ui::setReduceMotionOverride(std::nullopt);
}

}  // namespace
}  // namespace tolvane::shell
