// The page header, the action bar, the tab selection and the tab caption.
#include "UiTestSupport.h"
#include "ui/buttons/Buttons.h"
#include "ui/components/Badges.h"
#include "ui/page/PageFrame.h"
#include "ui/page/PageTabs.h"
#include "ui/page/StyledText.h"
#include "ui/theme/Theme.h"
#include "ui/theme/Motion.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <gtest/gtest.h>

using namespace tolvane::ui;
using namespace tolvane::ui::testing;

namespace {

// The size is set before the window is shown, because the bar and the header choose their parts by
// whether the window is wide or tall.
struct FrameWindow {
  QWidget window;
  explicit FrameWindow(QSize size) {
    window.resize(size);
    window.show();
  }
};

// The window owns the bar, so callers need not delete it. A negative width means the window's own
// width. Another value separates the two, as some rules look at the bar's width and others at the
// window's. The events are drained so that callers read a finished layout.
PageActionBar* barIn(QWidget& window, PageActionBarParams p, int width = -1) {
  auto* bar = new PageActionBar(std::move(p), &window);
  bar->resize(width < 0 ? window.width() : width, 80);
  bar->show();
  drainEvents();
  return bar;
}

TEST(PageActionBarTest, EmptyInLandscapeAndTheBackButtonInPortrait) {
  FrameWindow landscape(QSize(1200, 800));
  PageActionBar* empty = barIn(landscape.window, {});
  EXPECT_TRUE(empty->isEmptyBar());
  EXPECT_EQ(empty->sizeHint(), QSize(0, 0));
  EXPECT_EQ(empty->backButton(), nullptr);
  // The property is there even on a bar that has nothing to show and asks for no space.
  EXPECT_EQ(empty->property(kObstructionKindProperty).toString(), QStringLiteral("bottomBar"));

  FrameWindow portrait(QSize(700, 1000));
  PageActionBar* withBack = barIn(portrait.window, {});
  EXPECT_FALSE(withBack->isEmptyBar());
  EXPECT_NE(withBack->backButton(), nullptr);

  // Portrait alone brings the back button, so hiding it leaves nothing, and the bar counts as
  // empty again.
  PageActionBarParams hidden;
  hidden.hideBack = true;
  EXPECT_TRUE(barIn(portrait.window, hidden)->isEmptyBar());
}

// The bar lies over the page's content at the window's bottom: it is drawn
// in its colour whole, with nothing of what scrolls under it showing.
TEST(PageActionBarTest, TheBarHidesTheContentUnderIt) {
  FrameWindow window(QSize(1200, 400));
  // Created before the bar, so the bar, a later sibling, is stacked above it.
  auto* content = new QWidget(&window.window);
  content->setAutoFillBackground(true);
  QPalette red = content->palette();
  red.setColor(QPalette::Window, QColor(255, 0, 0));
  content->setPalette(red);
  content->setGeometry(0, 0, 1200, 400);
  content->show();
  PageActionBarParams p;
  p.primaryLabel = QStringLiteral("Speichern");
  p.onPrimary = [] {};
  PageActionBar* bar = barIn(window.window, p);
  // The bar is 80 high and now covers the rows 300 to 379. The sampled pixel at (20, 340) is
  // therefore inside it, with red content directly beneath. A translucent bar would give a mixture
  // of both colours.
  bar->move(0, 300);
  drainEvents();
  const QImage shot = window.window.grab().toImage();
  // Left of the buttons, below the bar's top line.
  const QColor seen = shot.pixelColor(20, 340);
  EXPECT_EQ(seen.name(), primaryColor(bar).name()) << "the red content shows through as " << seen.name().toStdString();
}

PageActionBarParams labelledBar() {
  PageActionBarParams p;
  p.firstAction = {QStringLiteral("Vorschau"), [] {}, icons::info};
  p.actionA = {QStringLiteral("Löschen"), [] {}, icons::deleteIcon};
  p.primaryLabel = QStringLiteral("Speichern");
  p.primaryIcon = icons::save;
  p.onPrimary = [] {};
  return p;
}

TEST(PageActionBarTest, IconButtonsWhenTheLabelsDoNotFitAndLabelsAgainWhenWider) {
  FrameWindow window(QSize(1400, 800));
  PageActionBar* bar = barIn(window.window, labelledBar());
  // The measured width is fractional and a widget's is whole, so it is rounded up. Rounded down,
  // the bar could be a fraction too narrow for its labels at the very width tested below.
  const int needed = int(std::ceil(bar->measuredWidth()));
  ASSERT_LT(needed, 1400);
  // The measured width from the title-medium labels.
  const QFontMetricsF fm(titleMediumStyleOf(bar).font());
  // The sum is 32 once for the bar, then for each of the three buttons its text plus 74, and 8
  // more per button.
  EXPECT_DOUBLE_EQ(bar->measuredWidth(), 32 + (fm.horizontalAdvance(QStringLiteral("Löschen")) + 74) +
                                             (fm.horizontalAdvance(QStringLiteral("Vorschau")) + 74) +
                                             (fm.horizontalAdvance(QStringLiteral("Speichern")) + 74) + 3 * 8);

  // Twenty less than needed turns all three buttons into icons, not just the one that no longer
  // fits.
  bar->resize(needed - 20, 80);
  drainEvents();
  EXPECT_TRUE(bar->compact());
  ASSERT_EQ(bar->actionWidgets().size(), 3);
  for (QWidget* w : bar->actionWidgets()) EXPECT_NE(dynamic_cast<IconActionButton*>(w), nullptr);

  // Exactly the needed width is enough, so the limit itself belongs to the labelled form. The bar
  // has to build its buttons anew in both directions.
  bar->resize(needed, 80);
  drainEvents();
  EXPECT_FALSE(bar->compact());
  for (QWidget* w : bar->actionWidgets()) EXPECT_EQ(dynamic_cast<IconActionButton*>(w), nullptr);
}

TEST(PageActionBarTest, ANarrowWindowIsCompactByThreshold) {
  // First action and D labelled: 600.
  PageActionBarParams p = labelledBar();
  p.actionD = {QStringLiteral("Kopie"), [] {}, icons::copy};
  FrameWindow narrow(QSize(599, 400));
  // The bar is made 4000 wide so that its labels would fit with ease. Only the window's width can
  // then decide: 599 is below the threshold of 600 and gives icons, while 600 itself keeps the
  // labels.
  EXPECT_TRUE(barIn(narrow.window, p, 4000)->compact());
  FrameWindow wide(QSize(600, 400));
  EXPECT_FALSE(barIn(wide.window, p, 4000)->compact());
}

TEST(PageActionBarTest, ALockedPrimaryInCompactModeIsAnIconInsideTheLock) {
  FrameWindow window(QSize(1400, 800));
  PageActionBarParams p = labelledBar();
  int pressed = 0;
  p.onPrimary = [&] { ++pressed; };
  p.primaryLockReason = QStringLiteral("Nur Admins dürfen speichern.");
  // A bar of 100 in a window of 1400 is compact because its labels do not fit, not because of the
  // window's threshold.
  PageActionBar* bar = barIn(window.window, p, 100);
  ASSERT_TRUE(bar->compact());
  auto* locked = dynamic_cast<LockedButton*>(bar->primaryWidget());
  ASSERT_NE(locked, nullptr);
  EXPECT_EQ(locked->reason(), QStringLiteral("Nur Admins dürfen speichern."));
  auto* icon = dynamic_cast<IconActionButton*>(locked->child());
  ASSERT_NE(icon, nullptr);
  // The icon inside the lock carries no handler of its own, so the action is out of reach by the
  // icon as well as by the lock. The tap below is answered by the lock, and pressed stays 0.
  EXPECT_FALSE(icon->params().onPressed);
  EXPECT_EQ(icon->params().icon, icons::save);
  locked->tap();
  EXPECT_EQ(pressed, 0);

  // Kept labelled: the filled button in its own lock.
  p.keepPrimaryLabelled = true;
  PageActionBar* labelled = barIn(window.window, p, 100);
  // This bar is just as narrow, yet its primary action is no icon button, since the flag outweighs
  // the compact form for this one button.
  EXPECT_EQ(dynamic_cast<IconActionButton*>(labelled->primaryWidget()), nullptr);
}

TEST(PageTabControllerTest, StartsClampedAndRestartsWhenTheKeyChanges) {
  // Index 5 does not exist among three tabs, so the controller starts at the last one, 2.
  PageTabController c(3, 5, QStringLiteral("praxis"));
  EXPECT_EQ(c.index(), 2);
  c.jumpTo(0);
  c.configure(QStringLiteral("praxis"), 3, 5);  // same key: kept
  EXPECT_EQ(c.index(), 0);
  // A new count restarts the selection even under the same key. The wanted index 5 is clamped to 3
  // among four tabs, and the earlier jump to 0 is forgotten.
  c.configure(QStringLiteral("praxis"), 4, 5);  // another count
  EXPECT_EQ(c.index(), 3);
  c.jumpTo(1);
  c.configure(QStringLiteral("benutzer"), 4, 0);  // another page
  EXPECT_EQ(c.index(), 0);
}

TEST(PageTabControllerTest, TheChangeIsReportedOnceItSettled) {
  setReduceMotionOverride(false);
  PageTabController c(3, 0);
  QObject owner;
  QList<int> reported;
  notifyTabChanges(&c, &owner, [&](int i) { reported.append(i); });
  // The index changes as soon as the move begins, while the report waits until it is over. Code
  // that needs the settled tab must therefore go by the report and not by the index.
  c.animateTo(2);
  EXPECT_EQ(c.index(), 2);
  EXPECT_TRUE(c.indexIsChanging());
  EXPECT_TRUE(reported.isEmpty());
  c.finishMove();
  EXPECT_EQ(reported, QList<int>{2});
  // The target is already selected, so no second 2 may appear in the list checked below.
  c.animateTo(2);  // no change
  // Without motion there is nothing to wait for: the same call settles and reports at once, and
  // finishMove is not needed.
  setReduceMotionOverride(true);
  c.animateTo(1);
  EXPECT_EQ(reported, (QList<int>{2, 1}));
  setReduceMotionOverride(false);
}

TEST(BreadcrumbsTest, OneItemIsBoldWithoutSeparator) {
  Breadcrumbs one({{QStringLiteral("Praxis"), {}}});
  ASSERT_EQ(one.parts().size(), 1);
  auto* only = static_cast<StyledText*>(one.parts()[0]);
  EXPECT_EQ(only->style().weight, 700);
  EXPECT_EQ(only->style().color, QColor(Qt::white));

  int tapped = 0;
  Breadcrumbs three({{QStringLiteral("Praxis"), [&] { ++tapped; }}, {QStringLiteral("Benutzer"), {}},
                     {QStringLiteral("Anna Berg"), {}}});
  // Three items and the two separators between them make five parts, so items stand at the even
  // indexes and separators at the odd ones.
  ASSERT_EQ(three.parts().size(), 5);
  EXPECT_EQ(static_cast<StyledText*>(three.parts()[1])->text(), QStringLiteral("›"));
  EXPECT_EQ(static_cast<StyledText*>(three.parts()[1])->style().color.alpha(), 140);
  EXPECT_EQ(static_cast<StyledText*>(three.parts()[0])->style().weight, 400);
  EXPECT_EQ(static_cast<StyledText*>(three.parts()[0])->style().color.alpha(), 200);
  // The last item is the page itself and is bold, as the single item above is. The items before it
  // are lighter and slightly transparent.
  EXPECT_EQ(static_cast<StyledText*>(three.parts()[4])->style().weight, 700);
  // The pointing hand belongs to the item that was given a handler.
  EXPECT_EQ(three.parts()[0]->cursor().shape(), Qt::PointingHandCursor);
}

TEST(PageHeaderTest, TheBackButtonAndTheTitleRowFollowTheParts) {
  FrameWindow landscape(QSize(1200, 800));
  PageHeaderParams plain;
  plain.title = QStringLiteral("Benutzer");
  plain.topInset = 32;
  plain.breadcrumbs = {{QStringLiteral("Praxis"), {}}, {QStringLiteral("Benutzer"), {}}};
  auto* header = new PageHeader(plain, &landscape.window);
  header->show();
  drainEvents();
  EXPECT_EQ(header->panelAlpha(), 200);
  // The top inset of 32 is added to the header's own 26 and 72, which makes 130.
  EXPECT_EQ(header->sizeHint().height(), 32 + 26 + 72);
  ASSERT_NE(header->backButton(), nullptr);
  // isVisibleTo asks whether the header itself hides the button, whatever the state of the window
  // around it.
  EXPECT_TRUE(header->backButton()->isVisibleTo(header));

  // The header is not told of the change. It has to notice by itself that the window around it is
  // now taller than wide.
  landscape.window.resize(700, 1000);  // portrait: the title alone
  drainEvents();
  EXPECT_FALSE(header->backButton()->isVisibleTo(header));

  PageTabController tabs(2, 0);
  PageHeaderParams tabbed = plain;
  tabbed.breadcrumbs.clear();
  tabbed.tabStrip = new PageTabStrip({{QStringLiteral("Team"), icons::info, {}}, {QStringLiteral("Rollen"), {}, {}}},
                                     &tabs, [](int) {});
  auto* withTabs = new PageHeader(tabbed, &landscape.window);
  // With a tab strip the panel is opaque, 255 instead of 200, and the title row is 96 high.
  EXPECT_EQ(withTabs->panelAlpha(), 255);
  EXPECT_EQ(withTabs->titleRowHeight(), 96);
}

// A tab without an icon carries its badge beside its label, never over its
// last letters ("Übersicht" lost its "t" under a "4"); a dot as a count.
TEST(PageTabStripTest, ABadgeOnALabelStandsBesideItsText) {
  for (const NavBadge& badge : {NavBadge{MainNavBadgeTone::error, 4, std::nullopt},
                                NavBadge{MainNavBadgeTone::error, 128, std::nullopt},
                                NavBadge{MainNavBadgeTone::error, std::nullopt, std::nullopt}}) {
    // The badge without a count is drawn as a dot and shows up as -1 in a failure message.
    SCOPED_TRACE(badge.count.value_or(-1));
    PageTabController tabs(2, 0);
    PageTabStrip strip({{QStringLiteral("Übersicht"), {}, badge}, {QStringLiteral("Anamnese"), {}, {}}}, &tabs,
                       [](int) {}, true);
    strip.resize(600, strip.sizeHint().height());
    strip.show();
    QApplication::processEvents();
    QWidget* tab = strip.tabWidgets().first();
    StyledText* label = tab->findChild<StyledText*>();
    auto* badged = tab->findChild<BadgedIcon*>();
    ASSERT_NE(label, nullptr);
    ASSERT_NE(badged, nullptr);
    ASSERT_NE(badged->mark(), nullptr);
    const QFontMetricsF metrics(label->font());
    const double textWidth = metrics.horizontalAdvance(QStringLiteral("Übersicht"));
    // The label and the mark have different parents, so both are mapped into the strip before they
    // are compared.
    const QRectF labelBox(label->mapTo(&strip, QPoint(0, 0)), label->size());
    // The text, centred in its label.
    const QRectF text(labelBox.center().x() - textWidth / 2, labelBox.top(), textWidth, labelBox.height());
    const QRectF mark(badged->mark()->mapTo(&strip, QPoint(0, 0)), badged->mark()->size());
    // The text's box was worked out from the label's centre, which holds only if the label is wide
    // enough to draw its text whole.
    EXPECT_GE(labelBox.width(), textWidth);
    EXPECT_FALSE(text.intersects(mark)) << "mark from " << mark.left() << ", text to " << text.right();
  }
}

// A centred strip given less than its tabs' own widths (a header whose
// title takes much of the row) keeps every label whole as long as tight
// padding and one smaller step make room, and keeps every tab inside it.
TEST(PageTabStripTest, ANarrowCentredStripTightensItsTabsBeforeItCutsALabel) {
  PageTabController tabs(5, 0);
  QList<PageTabEntry> entries;
  for (const char* label : {"Übersicht", "Termine", "Berichte", "Notizen", "Weitere Rezepte"})
    entries << PageTabEntry{QString::fromUtf8(label), icons::info, {}};
  PageTabStrip strip(entries, &tabs, [](int) {}, true);
  // The strip's own width is read before any resizing and serves as the measure for all the cases.
  const int own = strip.sizeHint().width();
  strip.resize(own + 40, strip.sizeHint().height());
  strip.show();
  drainEvents();
  struct Case {
    const char* what;
    int width;
    bool whole;
  };
  // The cases run on one strip, in this order. The last one returns to the first width, which
  // shows that the tighter padding and the smaller step are undone once there is room.
  const Case cases[] = {
      {"room to spare", own + 40, true},
      {"a little short", own - 40, true},
      {"short by a fifth", own * 4 / 5, true},
      {"far too narrow", own / 2, false},
      {"room again", own + 40, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    strip.resize(c.width, strip.height());
    drainEvents();
    // The size hint must not shrink along with the tabs. A layout that asked a tightened strip
    // would otherwise get the small width as the wanted one and never give the room back.
    EXPECT_EQ(strip.sizeHint().width(), own) << "however narrow it was";
    int right = 0;
    bool allWhole = true;
    for (QWidget* tab : strip.tabWidgets()) {
      // The variable right holds the end of the tab before, so a tab may touch its neighbour but
      // not begin inside it. After the loop it is the end of the last tab, which must lie within
      // the strip.
      EXPECT_GE(tab->x(), right) << "tabs overlap";
      right = tab->x() + tab->width();
      const StyledText* label = tab->findChild<StyledText*>();
      ASSERT_NE(label, nullptr);
      // A label is whole while it gets at least the width it asks for, and one cut label is enough
      // to fail the case.
      allWhole = allWhole && label->width() >= label->sizeHint().width();
    }
    EXPECT_LE(right, c.width);
    EXPECT_EQ(allWhole, c.whole);
    if (c.width > own) {
      // At their own widths, in the middle.
      const QWidget* first = strip.tabWidgets().first();
      // With 40 to spare, 20 stay free on the left: the tabs are centred and do not stretch.
      EXPECT_EQ(first->x(), (c.width - own) / 2);
      EXPECT_EQ(first->width(), first->sizeHint().width());
    }
  }
}

TEST(TabLabelTest, TheArrowSlotStaysAndTheBadgeStartsAtOne) {
  struct Case {
    bool foldable, current, expanded;
    std::optional<int> count;
    bool slot, badge;
    std::optional<IconGlyph> arrow;
  };
  // Three rules are crossed here. A foldable tab has an arrow slot, current or not. A badge needs
  // a count of at least 1, so neither 0 nor a missing count makes one. The arrow itself appears on
  // a current tab and shows whether it is expanded.
  const Case cases[] = {
      {true, false, false, 3, true, true, std::nullopt},  // not current: empty slot, same width
      {true, true, true, 0, true, false, icons::expandLess},
      {true, true, false, std::nullopt, true, false, IconGlyph{0xE5CF}},
      {false, true, false, 1, false, true, std::nullopt},
  };
  for (const Case& c : cases) {
    TabLabelParams p;
    p.caption = QStringLiteral("Offen");
    p.foldable = c.foldable;
    p.current = c.current;
    p.expanded = c.expanded;
    p.badgeCount = c.count;
    TabLabel label(p);
    EXPECT_EQ(label.arrowSlot() != nullptr, c.slot);
    if (label.arrowSlot()) {
      // The slot keeps its 14 even without an arrow, so a caption does not shift when its tab
      // becomes the current one.
      EXPECT_EQ(label.arrowSlot()->minimumWidth(), 14);
    }
    EXPECT_EQ(label.badge() != nullptr, c.badge);
    EXPECT_EQ(label.arrowGlyph(), c.arrow);
  }
  TabLabelParams p;
  p.emphasis = true;
  EXPECT_EQ(tabLabelColor(p, nullptr), QColor(0, 0, 0, 222));
  p.emphasis = false;
  EXPECT_EQ(tabLabelColor(p, nullptr), QColor(0x06, 0x67, 0x5F));
  // A colour given in the parameters takes the place of the default that was returned just before.
  p.color = Qt::red;
  EXPECT_EQ(tabLabelColor(p, nullptr), QColor(Qt::red));
}

TEST(TabLabelTest, AFoldableTabReactsOnItsWholeRow) {
  int taps = 0;
  TabLabelParams p;
  p.caption = QStringLiteral("Rezepte");
  p.foldable = true;
  p.onTap = [&] { ++taps; };
  TabLabel label(p);
  // The label is made much wider than its caption, and the release at x = 190 falls into the empty
  // part near the right edge. It has to count as a tap all the same.
  label.resize(200, 30);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(190, 15), QPointF(190, 15), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(&label, &release);
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
}

}  // namespace

namespace {

TEST(TabbedPageBodyTest, ShowsTheSelectedViewAndTheTabsInItsBand) {
  // With motion off, animateTo further down settles within the call, so its effect can be checked
  // in the next line.
  setReduceMotionOverride(true);
  PageTabController tabs(2, 1);
  QList<int> changed;
  TabbedPageBodyParams p;
  p.tabs = {{QStringLiteral("Übersicht"), icons::info, {}}, {QStringLiteral("Verlauf"), icons::check, {}}};
  auto* first = new QWidget();
  auto* second = new QWidget();
  p.views = {first, second};
  p.tabsInBody = true;
  p.onTabChanged = [&](int i) { changed.append(i); };
  TabbedPageBody body(p, &tabs);
  body.resize(800, 600);
  body.show();
  drainEvents();
  EXPECT_EQ(body.currentView(), second);
  ASSERT_NE(body.tabStrip(), nullptr);
  // The tabs take a band of 72 at the top, which leaves 600 - 72 = 528 for the surface.
  EXPECT_EQ(body.surface()->geometry(), QRect(0, 72, 800, 528));
  body.tabStrip()->tap(0);  // the strip reports; the page moves the selection
  EXPECT_EQ(changed, QList<int>{0});
  // The tap reported 0 but left the selection at 1. That is why this call is still a real change
  // and is reported a second time.
  tabs.animateTo(0);
  EXPECT_EQ(body.currentView(), first);
  EXPECT_EQ(changed, (QList<int>{0, 0}));  // the settled change as well
  setReduceMotionOverride(false);
}

// The page hears each settled tab: a jump (a tab asked for from elsewhere)
// at once, a move once, after it is over.
TEST(TabbedPageBodyTest, ThePageHearsAJumpAtOnceAndAMoveOnceItSettled) {
  PageTabController tabs(3, 0);
  QList<int> changed;
  TabbedPageBodyParams p;
  p.tabs = {{QStringLiteral("Eins"), {}, {}}, {QStringLiteral("Zwei"), {}, {}}, {QStringLiteral("Drei"), {}, {}}};
  p.views = {new QWidget(), new QWidget(), new QWidget()};
  // What the page does with the tab it hears (it notes where its parts
  // stand) finds that tab's view already shown.
  QList<bool> viewShown;
  // The callback has to exist before the body does, so it reaches the body through this pointer
  // and checks it for null until it is set.
  TabbedPageBody* shownBody = nullptr;
  p.onTabChanged = [&](int i) {
    changed.append(i);
    viewShown.append(shownBody && shownBody->currentView() == shownBody->views().at(i));
  };
  TabbedPageBody body(p, &tabs);
  shownBody = &body;
  body.resize(800, 600);
  body.show();
  drainEvents();
  // A jump has no motion to wait for, so the report comes within the call, and by then the view
  // must already be switched. A callback that looked at the page would otherwise find the old
  // tab's view.
  tabs.jumpTo(2);
  EXPECT_EQ(changed, QList<int>{2});
  EXPECT_EQ(viewShown, QList<bool>{true});
  EXPECT_EQ(body.currentView(), body.views().at(2));
  // Motion is forced on here, or animateTo would settle at once and there would be no moment in
  // between to look at.
  setReduceMotionOverride(false);
  tabs.animateTo(1);
  EXPECT_EQ(changed, QList<int>{2});  // still moving
  tabs.finishMove();
  EXPECT_EQ(changed, (QList<int>{2, 1}));
  EXPECT_EQ(viewShown, (QList<bool>{true, true}));
  // Here nullopt removes the override, whereas false would go on forcing motion.
  setReduceMotionOverride(std::nullopt);
}

// The surface's faint picture stands at its bottom right, in the primary
// colour: it reaches the lower edge and lightens nothing (hung from the top
// in white it ended in a straight edge halfway down, a lighter rectangle
// over the rows of the patient's prescriptions).
TEST(TabbedPageBodyTest, TheBackdropRunsIntoTheLowerEdgeAndLightensNothing) {
  setReduceMotionOverride(true);
  PageTabController tabs(1, 0);
  TabbedPageBodyParams p;
  p.tabs = {{QStringLiteral("Rezepte"), icons::info, {}}};
  p.views = {new QWidget()};
  p.backdropImage = QStringLiteral("assets/images/background/office.webp");
  TabbedPageBody body(p, &tabs);
  body.resize(1200, 900);
  body.show();
  drainEvents();
  QWidget* surface = body.surface();
  const QImage image = surface->grab().toImage();
  const QColor fill = secondaryColor(surface);
  // The lower right quarter of the surface, kept a few pixels away from the right and bottom edges
  // so that the border itself is not counted.
  const QRect lowerRight(image.width() / 2, image.height() / 2, image.width() / 2 - 8, image.height() / 2 - 2);
  int drawn = 0;
  int lighter = 0;
  for (int y = lowerRight.top(); y <= lowerRight.bottom(); y += 2)
    for (int x = lowerRight.left(); x <= lowerRight.right(); x += 2) {
      const QColor c = image.pixelColor(x, y);
      if (c.rgb() != fill.rgb()) ++drawn;
      // The margin of 0.01 in luminance lets rounding pass when the picture is blended over the
      // fill, while a white picture would go beyond it.
      if (relativeLuminance(c) > relativeLuminance(fill) + 0.01) ++lighter;
    }
  EXPECT_GT(drawn, 1000) << "no picture at the bottom right";
  EXPECT_EQ(lighter, 0);
  // The picture's last rows lie on the surface's last rows.
  int bottomDrawn = 0;
  // Reads one row, the third from the bottom. The picture has to colour more than half of it, so
  // one that ended higher up would fail even if it had enough pixels elsewhere.
  for (int x = lowerRight.left(); x <= lowerRight.right(); ++x)
    if (image.pixelColor(x, image.height() - 3).rgb() != fill.rgb()) ++bottomDrawn;
  EXPECT_GT(bottomDrawn, lowerRight.width() / 2);
  setReduceMotionOverride(false);
}

// The application's font carries a letter spacing of its own; a style
// without one (the title's) must draw as narrow as it was measured, or the
// last letters fall outside the widget.
TEST(StyledTextTest, ATextDrawsWithinTheWidthItAsksFor) {
  // A precondition: if the application's font had no letter spacing, the text would fit in any
  // case and the test would prove nothing.
  ASSERT_NE(QApplication::font().letterSpacing(), 0.0);
  QWidget window;
  window.resize(900, 200);
  window.show();
  for (const TextStyle& style : {appTheme().text.titleLarge, appTheme().text.bodyMedium}) {
    auto* text = new StyledText(QStringLiteral("Termin 05.01.2027 09:00"), style, 2, Qt::AlignLeft | Qt::AlignVCenter,
                                &window);
    const QSize asked = text->sizeHint();
    // The widget gets 80 more than it asked for. Letters running past the measured width are then
    // drawn and can be found, where a widget of the exact size would cut them off unseen.
    text->resize(asked.width() + 80, asked.height());
    text->show();
    drainEvents();
    QImage image(text->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Only DrawChildren is passed, without the window background, so the image stays transparent
    // wherever no glyph is drawn, and an alpha above 0 means ink.
    text->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // The columns are scanned from left to right, so the last hit is the rightmost one. With
    // nothing drawn it stays -1, and the lower bound below fails instead of letting an empty image
    // pass.
    int rightmost = -1;
    for (int x = 0; x < image.width(); ++x)
      for (int y = 0; y < image.height(); ++y)
        if (qAlpha(image.pixel(x, y)) > 0) rightmost = x;
    EXPECT_GE(rightmost, asked.width() / 2) << style.pixelSize;
    EXPECT_LT(rightmost, asked.width()) << style.pixelSize;
    delete text;
  }
}

}  // namespace
