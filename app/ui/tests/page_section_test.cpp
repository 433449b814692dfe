// The section tab header: its forms, the nested header's floating switch
// and the tab requests it follows.
#include "UiTestSupport.h"
#include "ui/page/SectionTabHeader.h"
#include "ui/page/SegmentedChoice.h"
#include "ui/theme/Motion.h"

#include <QStackedWidget>
#include <gtest/gtest.h>

using namespace tolvane::ui;
using namespace tolvane::ui::testing;

namespace {

// Holds at most one pending request. Assigning `request` emits nothing, so a test that wants a
// header to notice a later request emits tabRequestChanged itself. `clears` counts the calls,
// which shows whether one header or several consumed a request.
class FakeRequests : public TabRequestSource {
 public:
  std::optional<TabRequest> request;
  int clears = 0;
  std::optional<TabRequest> pendingTabRequest() const override { return request; }
  void clearTabRequest() override {
    request.reset();
    ++clears;
  }
};

QList<SectionTab> tabsNamed(const QStringList& labels) {
  QList<SectionTab> out;
  for (const QString& l : labels) out.append({l, icons::info});
  return out;
}
// The widgets have no parent yet. A view taken out of the list before a header is built from it
// must be deleted by the test.
QList<QWidget*> blankViews(int n) {
  QList<QWidget*> out;
  for (int i = 0; i < n; ++i) out.append(new QWidget());
  return out;
}

// A key's position is its tab index: "benutzer" is 1, "leistungen" is 2. "leistungen" also serves
// as the page key of the nested header below, which is what makes the alias case possible.
const QStringList kPraxisKeys = {QStringLiteral("einstellungen"), QStringLiteral("benutzer"),
                                 QStringLiteral("leistungen")};
const QStringList kServiceKeys = {QStringLiteral("katalog"), QStringLiteral("preise")};

// The callback and the params keep the plain pointers, so `requests` and `changes` must outlive
// the header. The tests declare them before their SectionWindow, which is therefore destroyed
// first.
BackdropTabHeaderParams praxisHeader(FakeRequests* requests, QList<int>* changes) {
  BackdropTabHeaderParams p;
  p.tabs = tabsNamed({"Einstellungen", "Benutzer", "Leistungen"});
  p.views = blankViews(3);
  p.pageKey = QStringLiteral("praxis");
  p.tabKeys = kPraxisKeys;
  p.requests = requests;
  p.onTabChanged = [changes](int i) { changes->append(i); };
  return p;
}

// show() makes the window the header's parent, so the header is deleted with the window. It drains
// the events before returning, so work the header put off until the next pass is done when a test
// starts to check.
struct SectionWindow {
  QWidget window;
  SectionWindow() { window.resize(1000, 700); }
  BackdropTabHeader* show(BackdropTabHeader* header) {
    header->setParent(&window);
    header->resize(window.size());
    window.show();
    drainEvents();
    return header;
  }
};

TEST(SectionTabHeaderTest, OneTabShowsNoBar) {
  SectionWindow w;
  BackdropTabHeaderParams p;
  p.tabs = tabsNamed({"Vertrag"});
  p.views = blankViews(1);
  auto* header = w.show(new BackdropTabHeader(p));
  EXPECT_FALSE(header->tabBar()->isVisible());
  EXPECT_FALSE(header->segmentedChoice()->isVisible());
  EXPECT_EQ(header->headerPanel()->height(), 32 + 16);
  // Without a bar the body starts at 32; with one, in the nested test below, it starts at 32 + 72
  // = 104.
  EXPECT_EQ(header->body()->y(), 32);
  // The offset is asked for the window, which lies outside the header, and so it is 0.
  EXPECT_EQ(sectionHeaderOffsetOf(&w.window), 0);
}

TEST(SectionTabHeaderTest, ANestedHeaderFloatsItsSwitchAndInsetsItsContent) {
  SectionWindow w;
  auto* content = new QWidget();
  BackdropTabHeaderParams inner;
  inner.tabs = tabsNamed({"Katalog", "Preise"});
  // Only the first view is wrapped in the inset; its content is the widget measured below.
  inner.views = {new SectionContentInset(content), new QWidget()};
  auto* nested = new BackdropTabHeader(inner);
  BackdropTabHeaderParams outer;
  outer.tabs = tabsNamed({"Einstellungen", "Leistungen"});
  outer.views = {nested, new QWidget()};
  auto* header = w.show(new BackdropTabHeader(outer));
  EXPECT_FALSE(header->compactForm());
  EXPECT_TRUE(header->tabBar()->isVisible());
  EXPECT_EQ(header->body()->y(), 32 + 72);
  // Neither header's params set `compact`: the inner one takes this form because it sits in a view
  // of the outer one.
  ASSERT_TRUE(nested->compactForm());
  EXPECT_TRUE(nested->segmentedChoice()->isVisible());
  EXPECT_FALSE(nested->tabBar()->isVisible());
  EXPECT_EQ(nested->body()->y(), 0);
  // The nested body starts at 0, under the switch, so the content has to keep clear by itself: 62
  // for the switch and 16 more, 78 in all.
  EXPECT_EQ(content->mapTo(nested->body(), QPoint(0, 0)).y(), 62 + 16);
  EXPECT_EQ(sectionHeaderOffsetOf(content), 62);
  // The switch floats over the content: the header's top inset for it.
  EXPECT_EQ(topInsetOf(content), 62);
}

TEST(SectionTabHeaderTest, ADirectRequestOpensItsTabAndIsCleared) {
  FakeRequests requests;
  requests.request = TabRequest{QStringLiteral("praxis"), QStringLiteral("leistungen")};
  QList<int> changes;
  SectionWindow w;
  // The request is already pending when the header is built, so no signal is needed for it to be
  // followed.
  auto* header = w.show(new BackdropTabHeader(praxisHeader(&requests, &changes)));
  EXPECT_EQ(header->controller()->index(), 2);
  EXPECT_EQ(header->views()->currentIndex(), 2);
  EXPECT_EQ(changes, QList<int>{2});
  EXPECT_FALSE(requests.request);

  // A later request is followed after the next pass.
  requests.request = TabRequest{QStringLiteral("praxis"), QStringLiteral("benutzer")};
  Q_EMIT requests.tabRequestChanged();
  // The signal alone does not move the selection yet; the header follows the request only once
  // events are processed.
  EXPECT_EQ(header->controller()->index(), 2);
  drainEvents();
  EXPECT_EQ(header->controller()->index(), 1);
  EXPECT_EQ(changes, (QList<int>{2, 1}));
  EXPECT_FALSE(requests.request);
}

TEST(SectionTabHeaderTest, AnAliasRequestStaysForTheNestedHeader) {
  FakeRequests requests;
  // The page key is not the outer header's "praxis" but the key of its third tab. The outer header
  // opens that tab and leaves the request pending, so that the header inside, whose page key
  // matches, can still read "preise".
  const TabRequest services{QStringLiteral("leistungen"), QStringLiteral("preise")};
  requests.request = services;
  QList<int> outerChanges, innerChanges;
  {
    // The inner scope destroys this window and its header before the nested pair is built, so only
    // the new headers can react to the request, which is still pending.
    SectionWindow w;
    auto* alone = w.show(new BackdropTabHeader(praxisHeader(&requests, &outerChanges)));
    EXPECT_EQ(alone->controller()->index(), 2);
    EXPECT_EQ(requests.request, services);  // still pending
  }
  outerChanges.clear();
  BackdropTabHeaderParams inner;
  inner.tabs = tabsNamed({"Katalog", "Preise"});
  inner.views = blankViews(2);
  inner.pageKey = QStringLiteral("leistungen");
  inner.tabKeys = kServiceKeys;
  inner.requests = &requests;
  inner.onTabChanged = [&](int i) { innerChanges.append(i); };
  auto* nested = new BackdropTabHeader(inner);
  BackdropTabHeaderParams outer = praxisHeader(&requests, &outerChanges);
  // The blank view has no owner yet, so it is deleted before its place goes to the nested header.
  delete outer.views[2];
  outer.views[2] = nested;
  SectionWindow w;
  auto* header = w.show(new BackdropTabHeader(outer));
  EXPECT_EQ(header->controller()->index(), 2);
  EXPECT_EQ(nested->controller()->index(), 1);
  EXPECT_EQ(innerChanges, QList<int>{1});
  EXPECT_FALSE(requests.request);
  // Counted from the start of the test: neither the lone header nor the outer one cleared the
  // request, only the nested one did.
  EXPECT_EQ(requests.clears, 1);
}

TEST(SectionTabHeaderTest, AnUnknownTabKeyLeavesHeaderAndRequestAlone) {
  FakeRequests requests;
  // The page key matches but "abrechnung" is not among the tab keys.
  const TabRequest unknown{QStringLiteral("praxis"), QStringLiteral("abrechnung")};
  requests.request = unknown;
  QList<int> changes;
  BackdropTabHeaderParams p = praxisHeader(&requests, &changes);
  // Starting at 1 rather than 0 tells a header that keeps its tab from one that falls back to the
  // first.
  p.initialIndex = 1;
  SectionWindow w;
  auto* header = w.show(new BackdropTabHeader(p));
  EXPECT_EQ(header->controller()->index(), 1);
  EXPECT_TRUE(changes.isEmpty());
  EXPECT_EQ(requests.request, unknown);
}

TEST(SectionTabHeaderTest, ChoosingASegmentMovesTheSelectionThenReports) {
  setReduceMotionOverride(true);
  QList<int> changes;
  BackdropTabHeaderParams p;
  p.tabs = tabsNamed({"Katalog", "Preise"});
  p.views = blankViews(2);
  // Asks for the compact form directly, without nesting the header in another.
  p.compact = true;
  p.onTabChanged = [&](int i) { changes.append(i); };
  SectionWindow w;
  auto* header = w.show(new BackdropTabHeader(p));
  ASSERT_TRUE(header->layoutGeometry().segmented);
  header->segmentedChoice()->segment(1)->tap();
  EXPECT_EQ(header->controller()->index(), 1);
  // A SegmentedChoice only reports a tap and does not select by itself, so index 1 here shows that
  // the header passed the new selection back to it.
  EXPECT_EQ(header->segmentedChoice()->selectedIndex(), 1);
  EXPECT_EQ(changes, QList<int>{1});
  setReduceMotionOverride(false);
}

TEST(SectionTabHeaderTest, ANewBackdropCrossFades) {
  setReduceMotionOverride(false);
  BackdropTabHeaderParams p;
  p.tabs = tabsNamed({"Eins", "Zwei"});
  p.views = blankViews(2);
  p.backdropImage = QStringLiteral("assets/images/background/office.webp");
  SectionWindow w;
  auto* header = w.show(new BackdropTabHeader(p));
  header->setBackdropImage(QStringLiteral("assets/images/background/therapist_male.webp"));
  // No events are processed after the change, so the fade is seen right at its start.
  EXPECT_EQ(header->backdropFade()->state(), QAbstractAnimation::Running);
  EXPECT_EQ(header->backdropFade()->duration(), 350);
  setReduceMotionOverride(true);
  // This change comes while the first fade is still running. With reduced motion the animation
  // must not be running afterwards, so the old fade may not simply go on.
  header->setBackdropImage(QStringLiteral("assets/images/background/office.webp"));
  EXPECT_NE(header->backdropFade()->state(), QAbstractAnimation::Running);
  setReduceMotionOverride(false);
}

}  // namespace
