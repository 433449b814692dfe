/*
 * Drives a whole CalendarScreen through its streams, notifiers, window size and mouse events, and
 * checks which frame it builds around the calendar. The fixture opens the screen at a given size
 * and feeds it access and therapists. The tests then resize it, click in it or change its page
 * model, and read the result from the widgets. Changes reach the widgets through posted events, so
 * a test drains those before it looks. Width and orientation choose between phone bar, tablet
 * toolbar and desktop sidebar, and many sizes here sit right at such a limit.
 */
#include "calendar/CalendarCompactBars.h"
#include "calendar/CalendarCompactBody.h"
#include "calendarevents/CalendarNotifiers.h"
#include "calendar/CalendarScreen.h"
#include "calendar/CalendarSidePanel.h"
#include "calendar/MiniMonthCalendar.h"
#include "calendar/MoveBanner.h"
#include "calendar/CalendarScreenHelp.h"
#include "calendar/CalendarTherapistSelection.h"
#include "calendar/DragActionBar.h"
#include "calendar/QuickViewPanelHost.h"
#include "slotgrid/TherapistFilterChip.h"
#include "ui/tests/support/RecordingToasts.h"
#include "calendar_fixture.h"
#include "calendar/views/CalendarBody.h"
#include "core/ServiceLocator.h"
#include "shell/PreferenceStore.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Toast.h"
#include "ui/fields/AppSearchField.h"
#include "ui/page/SegmentedChoice.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"
#include "core/tests/EventDrain.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>

namespace tolvane {
namespace {

using testing::drainPostedEvents;

DateTime compactAt(int y, int m, int d, int h = 0) { return DateTime::local(y, m, d, h); }


// A left-button event at a point of `widget` at the given event time.
void compactMouse(QWidget* widget, QEvent::Type type, QPointF pos, quint64 ms) {
  // Follows Qt's own convention: on a release the button is no longer among those held, and a move
  // names no button as its cause but still reports the left one as held, which makes it a drag.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, held, Qt::NoModifier);
  // The events are sent back to back, so the real time between them says nothing. Flick speed can
  // only be tested with timestamps set by hand.
  event.setTimestamp(ms);
  QCoreApplication::sendEvent(widget, &event);
}

// Presses, moves once to the midpoint and releases at the end. From y 200 to y 100, starting at
// 1000 ms and lasting 1000 ms, the widget sees y 200 at 1000, y 150 at 1500 and y 100 at 2000, so
// the second half of the way arrives with the release alone.
void compactDrag(QWidget* widget, QPointF from, QPointF to, quint64 startMs, quint64 durationMs) {
  compactMouse(widget, QEvent::MouseButtonPress, from, startMs);
  compactMouse(widget, QEvent::MouseMove, (from + to) / 2, startMs + durationMs / 2);
  compactMouse(widget, QEvent::MouseButtonRelease, to, startMs + durationMs);
}

// Holds what a screen needs to run without the application: streams, notifiers, preferences in a
// temporary folder and a fixed clock. No screen exists until a test calls open(), and page() and
// resize() may only be used after that.
class CompactBodyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::setReduceMotionOverride(true);  // panels and bars at their end at once
    // Has to be in the locator before open(), which hands the locator to the screen's constructor.
    locator.registerSingleton<ui::ToastService>(std::make_shared<tolvane::testing::RecordingToasts>());
  }
  // The screen goes first, while the streams and notifiers it was built on still exist, and what
  // it posted on its way out is delivered before the notifiers are reset. The body factory and the
  // motion override are set through free functions and outlive the fixture, so they are put back
  // for the next test.
  void TearDown() override {
    screen.reset();
    drainPostedEvents();
    notifiers->reset();
    registerCalendarBodyFactory(nullptr);
    ui::setReduceMotionOverride(std::nullopt);
  }

  // Replaces the current screen with a new one at this size and feeds it access first, then
  // therapists with ids from 1 upwards. The events are drained after each, so the screen has
  // handled access before the list arrives. The returned reference, and every widget pointer taken
  // from it, ends with the next open() or screen.reset().
  CalendarScreen& open(QSize size, int therapists = 2) {
    screen = std::make_unique<CalendarScreen>(
        locator, nullptr,
        calendartest::screenSources(access.stream(), schedules.stream(), [this] { return clock; }, notifiers,
                                    std::make_shared<CalendarTherapistSelection>(prefs)));
    // The size is set before showing, so the first visible layout is already the one under test
    // and not the result of a later switch.
    screen->resize(size);
    screen->show();
    access.add(access::ActiveAccess{});
    drainPostedEvents();
    QList<Therapist> list;
    for (int id = 1; id <= therapists; ++id) list.append(calendartest::listedTherapist(id));
    schedules.add(calendartest::therapistItemsOf(list));
    drainPostedEvents();
    return *screen;
  }

  // A new size may swap bars and move the content area. Bar pointers fetched before the call
  // should be fetched again after it.
  void resize(QSize size) {
    screen->resize(size);
    drainPostedEvents();
  }

  CalendarViewModel& page() { return screen->model(); }

  // The screen in the application's theme, drawn into a file for a person to look at.
  void saveShot(const QString& name) {
    // An ordinary run has no such variable and writes nothing; the tests' expectations do not
    // depend on the pictures.
    const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR");
    if (dir.isEmpty()) return;
    QImage shot(screen->size(), QImage::Format_ARGB32);
    shot.fill(ui::themeOf(screen.get()).colors.surface);
    QPainter painter(&shot);
    // DrawChildren alone leaves out the window's own background, so the surface colour filled in
    // above is what shows behind the children.
    static_cast<QWidget&>(*screen).render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    shot.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name);
  }

  ServiceLocator locator;
  // Must stay declared before prefs, whose initialiser asks it for a path. Members are also
  // destroyed in reverse order, so the folder outlives the store that uses it.
  QTemporaryDir dir;
  shell::PreferenceStore prefs{dir.filePath(QStringLiteral("prefs.ini"))};
  std::shared_ptr<CalendarNotifiers> notifiers = std::make_shared<CalendarNotifiers>();
  // Keeps its latest value for a listener that comes later. The schedules stream is made without
  // that option, so therapists are added only once a screen exists to hear them.
  StreamController<access::ActiveAccess> access{Replay::Latest};
  StreamController<TherapistItems> schedules;
  // The screen reads this through a lambda, so "today" is the same on whatever day the tests run.
  // Expected titles such as "Dezember 2026" rest on it.
  DateTime clock = compactAt(2026, 12, 16, 10);  // a Wednesday
  // Declared last and so destroyed first, before the members it was built from.
  std::unique_ptr<CalendarScreen> screen;
};

TEST_F(CompactBodyTest, BelowSixHundredPixelsThePhoneBarChipsAndRoundedCorners) {
  // 599 is the widest phone. The tests below that open at 600 get the tablet toolbar instead.
  CalendarScreen& s = open({599, 844});
  ASSERT_TRUE(s.mobileLayout());
  CalendarCompactBody* body = s.compactBody();
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(body->isVisible());
  // Both are fine on a phone: a sidebar that was never made and one that is hidden.
  EXPECT_TRUE(!s.sidePanel() || !s.sidePanel()->isVisible());
  ASSERT_NE(body->phoneTopBar(), nullptr);
  EXPECT_EQ(body->tabletToolbar(), nullptr);
  EXPECT_EQ(body->phoneTopBar()->height(), PhoneTopBar::kHeight);
  // Two therapists: the chips show at once on a phone.
  EXPECT_TRUE(body->chipRow()->isVisible());
  EXPECT_EQ(body->chipCount(), 2);
  // The content area lives in the compact body with rounded top corners.
  QWidget* area = s.body() ? s.body()->parentWidget() : body->content();
  ASSERT_NE(area, nullptr);
  EXPECT_TRUE(body->isAncestorOf(area));
  const QRegion mask = area->mask();
  // An empty mask means the widget is not clipped at all, yet contains() would answer false for
  // every point and the two corner checks below would pass for nothing.
  ASSERT_FALSE(mask.isEmpty());
  EXPECT_FALSE(mask.contains(QPoint(1, 1)));
  EXPECT_FALSE(mask.contains(QPoint(area->width() - 2, 1)));
  // The middle of the top edge and the bottom left corner stay inside, so the cut is limited to
  // the top corners.
  EXPECT_TRUE(mask.contains(QPoint(area->width() / 2, 1)));
  EXPECT_TRUE(mask.contains(QPoint(1, area->height() - 1)));
}

// The tablet's chip row waits for its toggle: its chips are made when it
// first shows, with the therapists and the selection that came while it
// was hidden, and made again only when those change.
TEST_F(CompactBodyTest, TheChipsAreMadeWhenTheirRowShowsWithWhatCameWhileItWasHidden) {
  CalendarScreen& s = open({600, 900});
  CalendarCompactBody* body = s.compactBody();
  ASSERT_NE(body, nullptr);
  ASSERT_FALSE(body->chipRow()->isVisible());
  EXPECT_TRUE(body->chipRow()->findChildren<TherapistFilterChip*>().isEmpty());
  schedules.add(calendartest::therapistItemsOf(
      {calendartest::listedTherapist(1), calendartest::listedTherapist(2), calendartest::listedTherapist(3)}));
  drainPostedEvents();
  const Therapist second = calendartest::listedTherapist(2);
  page().hideTherapist(second);
  drainPostedEvents();
  // The count already follows the therapists while no chip widget exists, so it tells how many
  // chips there would be and not how many were made.
  EXPECT_EQ(body->chipCount(), 3);
  EXPECT_TRUE(body->chipRow()->findChildren<TherapistFilterChip*>().isEmpty());

  body->toggleChipRow();
  drainPostedEvents();
  ASSERT_TRUE(body->chipRow()->isVisible());
  QList<TherapistFilterChip*> chips = body->chipRow()->findChildren<TherapistFilterChip*>();
  ASSERT_EQ(chips.size(), 3);
  for (const TherapistFilterChip* chip : chips) {
    EXPECT_EQ(chip->config().visible, page().state().selectedTherapists.contains(chip->config().therapist))
        << chip->config().therapist.id.value_or(0);
    // The comparison above only proves that chip and page agree. This one proves that the
    // therapist hidden before the row first showed really comes up switched off.
    if (chip->config().therapist.id == second.id) EXPECT_FALSE(chip->config().visible);
  }

  // Hidden and shown again without a change: the same chips.
  body->toggleChipRow();
  body->toggleChipRow();
  drainPostedEvents();
  // Compares pointers, so chips rebuilt with equal contents would fail too.
  EXPECT_EQ(body->chipRow()->findChildren<TherapistFilterChip*>(), chips);
}

TEST_F(CompactBodyTest, FromSixHundredPixelsTheTabletToolbarAndChipsAfterTheirToggle) {
  CalendarScreen& s = open({600, 900});
  CalendarCompactBody* body = s.compactBody();
  ASSERT_NE(body, nullptr);
  CalendarToolbar* bar = body->tabletToolbar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(body->phoneTopBar(), nullptr);
  EXPECT_TRUE(bar->tablet());
  EXPECT_TRUE(bar->compact());  // below 900 px
  ASSERT_NE(bar->searchBox(), nullptr);
  EXPECT_NE(bar->searchBox()->findChild<ui::AppSearchField*>(QStringLiteral("calendar_control_bar_search")), nullptr);
  EXPECT_EQ(bar->scannerButton()->property("flightTag").toString(), QStringLiteral("ai_scanner"));
  EXPECT_FALSE(body->chipRow()->isVisible());
  // The toggle is offered because open() supplies two therapists by default; with one it stays
  // away.
  ASSERT_TRUE(bar->therapistFilterButton()->isVisible());
  qobject_cast<ui::IconActionButton*>(bar->therapistFilterButton())->click();
  drainPostedEvents();
  EXPECT_TRUE(body->chipRowShown());
  EXPECT_TRUE(body->chipRow()->isVisible());
  // No "9 Wochen" on a compact layout.
  for (int i = 0; i < bar->modeSelector()->segmentCount(); ++i)
    EXPECT_NE(bar->modeSelector()->segment(i)->toolTip(), QStringLiteral("9 Wochen"));
  // The chip reaches the page.
  const auto chips = body->chipRow()->findChildren<TherapistFilterChip*>();
  ASSERT_EQ(chips.size(), 2);
  const qsizetype before = page().state().selectedTherapists.size();
  // State and therapist are copied before the click, because the click changes the selection and
  // chips are made again when that changes. The checks then hold whichever way the chip flips: one
  // that was shown must leave the selection, one that was hidden must join it.
  const bool shown = chips.first()->config().visible;
  const Therapist therapist = chips.first()->config().therapist;
  chips.first()->click();
  drainPostedEvents();
  EXPECT_NE(page().state().selectedTherapists.size(), before);
  EXPECT_EQ(page().state().selectedTherapists.contains(therapist), !shown);
}

TEST_F(CompactBodyTest, OneTherapistHasNeitherChipRowNorToggle) {
  for (QSize size : {QSize(390, 844), QSize(820, 1180)}) {
    CalendarScreen& s = open(size, 1);
    CalendarCompactBody* body = s.compactBody();
    ASSERT_NE(body, nullptr);
    EXPECT_FALSE(body->chipRow()->isVisible()) << size.width();
    // Null at 390 px, where the phone bar stands instead, so the toggle is checked for the tablet
    // size only.
    if (CalendarToolbar* bar = body->tabletToolbar()) {
      EXPECT_FALSE(bar->therapistFilterButton()->isVisible());
    }
    // Cleared before the next round: open() builds the new screen before its assignment drops the
    // old one, and both would otherwise be alive on the same streams for a moment.
    screen.reset();
    drainPostedEvents();
  }
}

// A window opened compact and widened later shows the sidebar as one opened
// wide does: the therapists' chips, the chosen day in the month, the
// waitlist's count that came while the window was compact; and it follows
// the counts from then on.
TEST_F(CompactBodyTest, ASidebarFirstShownInAWidenedWindowShowsWhatCameWhileItWasCompact) {
  CalendarScreen& s = open({1000, 800});
  ASSERT_TRUE(s.mobileLayout());
  // Sent before any wide layout has been shown. The sidebar can only know the 3 later if the
  // screen kept it.
  notifiers->matchedWaitlistEntries.emit(3);
  page().goToDate(compactAt(2026, 12, 18));
  drainPostedEvents();
  resize({1600, 900});
  ASSERT_FALSE(s.mobileLayout());
  CalendarSidePanel* panel = s.sidePanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->chipCount(), 2);
  // Looks the entry up anew on each call. A filled button stands for a count above zero: true
  // after 3, false after 0.
  const auto waitlistCount = [panel] {
    auto* waitlist = qobject_cast<SidePanelLinkButton*>(panel->entry(QStringLiteral("Warteliste")));
    return waitlist && waitlist->filled();
  };
  EXPECT_TRUE(waitlistCount());
  EXPECT_EQ(panel->miniMonth()->config().selectedDate, QDate(2026, 12, 18));
  notifiers->matchedWaitlistEntries.emit(0);
  drainPostedEvents();
  EXPECT_FALSE(waitlistCount());
  // Compact again and back: the one sidebar, shown again.
  resize({1000, 800});
  EXPECT_FALSE(panel->isVisible());
  resize({1600, 900});
  // The same pointer as before, so a sidebar is hidden on the compact layout and not built a
  // second time.
  EXPECT_EQ(s.sidePanel(), panel);
  EXPECT_TRUE(panel->isVisible());
}

TEST_F(CompactBodyTest, TheLayoutFollowsTheWindowAndTheContentAreaMovesAlong) {
  CalendarScreen& s = open({1600, 900});
  EXPECT_FALSE(s.mobileLayout());
  // The quick view's host is a child of the content area, which gives the test a way to that area
  // on either layout.
  QWidget* area = s.quickViewHost()->parent() ? qobject_cast<QWidget*>(s.quickViewHost()->parent()) : nullptr;
  ASSERT_NE(area, nullptr);
  // 1249 and 1250 are the two sides of the limit: one pixel less is compact, in landscape too.
  resize({1249, 900});
  ASSERT_TRUE(s.mobileLayout());
  ASSERT_NE(s.compactBody(), nullptr);
  EXPECT_TRUE(s.compactBody()->isAncestorOf(area));
  EXPECT_TRUE(page().compactLayout());
  resize({1250, 900});
  EXPECT_FALSE(s.mobileLayout());
  // The compact body outlives the switch to the wide layout, which is why it can still be asked
  // here. Only the content area has left it.
  EXPECT_FALSE(s.compactBody()->isAncestorOf(area));
  EXPECT_TRUE(s.sidePanel()->isVisible());
  EXPECT_TRUE(area->isVisible());
  // Portrait is compact at any width; the phone bar replaces the toolbar.
  resize({1300, 1400});
  EXPECT_TRUE(s.mobileLayout());
  EXPECT_NE(s.compactBody()->tabletToolbar(), nullptr);
  resize({390, 844});
  EXPECT_EQ(s.width(), 390);  // the tablet toolbar does not hold the window wide
  EXPECT_NE(s.compactBody()->phoneTopBar(), nullptr);
  EXPECT_EQ(s.compactBody()->tabletToolbar(), nullptr);
}

TEST_F(CompactBodyTest, PhoneBarTitleTodayAndViewModeSwitch) {
  CalendarScreen& s = open({390, 844});
  PhoneTopBar* bar = s.compactBody()->phoneTopBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->title(), QStringLiteral("Dezember 2026"));
  EXPECT_EQ(bar->modeSwitch()->lit(), PhoneModeToggle::week);
  EXPECT_EQ(bar->modeSwitch()->toggles(),
            (QList<PhoneModeToggle>{PhoneModeToggle::day, PhoneModeToggle::week, PhoneModeToggle::all}));
  EXPECT_EQ(bar->action(QStringLiteral("Heute")), nullptr);  // today is shown
  ASSERT_NE(bar->action(QStringLiteral("Suchen")), nullptr);
  ASSERT_NE(bar->action(QStringLiteral("KI-Scanner")), nullptr);

  QWidget* toggles = bar->modeSwitch();
  // Press and release at one point make a click. The toggles are areas of a single widget, so each
  // is reached through its rectangle and not through a button of its own.
  compactMouse(toggles, QEvent::MouseButtonPress, bar->modeSwitch()->toggleRect(PhoneModeToggle::day).center(), 1);
  compactMouse(toggles, QEvent::MouseButtonRelease, bar->modeSwitch()->toggleRect(PhoneModeToggle::day).center(), 2);
  drainPostedEvents();
  EXPECT_EQ(page().state().selectedViewMode, CalendarViewMode::day);
  EXPECT_EQ(bar->modeSwitch()->lit(), PhoneModeToggle::day);
  EXPECT_EQ(bar->title(), QStringLiteral("16.12.2026"));

  page().goToDate(compactAt(2027, 1, 20));
  drainPostedEvents();
  // Fetched only now, since the action was null while today was in view. After its own click it is
  // gone again, so this pointer must not be used past the next drain.
  auto* today = qobject_cast<ui::IconActionButton*>(bar->action(QStringLiteral("Heute")));
  ASSERT_NE(today, nullptr);
  today->click();
  drainPostedEvents();
  EXPECT_EQ(page().state().selectedDate.day(), 16);
  EXPECT_EQ(bar->action(QStringLiteral("Heute")), nullptr);

  const QPointF all = bar->modeSwitch()->toggleRect(PhoneModeToggle::all).center();
  compactMouse(toggles, QEvent::MouseButtonPress, all, 3);
  compactMouse(toggles, QEvent::MouseButtonRelease, all, 4);
  drainPostedEvents();
  EXPECT_TRUE(page().state().showAllAppointments);
  EXPECT_EQ(bar->modeSwitch()->lit(), PhoneModeToggle::all);
  EXPECT_EQ(bar->title(), QStringLiteral("Alle künftigen Termine"));
}

// The bar's parts at their own sizes (actions 38 px, toggles 36 px, the
// expand icon 22 px, 16 px to the window's edges) and no gaps between them;
// the title keeps the rest and shows the range whole wherever it fits.
TEST_F(CompactBodyTest, PhoneTitleKeepsTheWidthTheBarLeaves) {
  CalendarScreen& s = open({390, 844});
  PhoneTopBar* bar = s.compactBody()->phoneTopBar();
  ASSERT_NE(bar, nullptr);
  auto* label = bar->titleArea()->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  struct Case {
    DateTime selected;
    int actions;  // "Heute" only while another week is shown
    QString title;
  };
  for (const Case& c : {Case{compactAt(2026, 12, 16), 2, QStringLiteral("Dezember 2026")},
                        Case{compactAt(2027, 1, 20), 3, QStringLiteral("Januar 2027")}}) {
    SCOPED_TRACE(c.title.toStdString());
    page().goToDate(c.selected);
    drainPostedEvents();
    EXPECT_EQ(bar->width(), 390 - 2 * 16);
    // With 2 actions this is 358 - 76 - 108 = 174 px, which leaves the label 152. With "Heute" as
    // a third action it is 136 px, and the label gets 114.
    EXPECT_EQ(bar->titleArea()->width(), bar->width() - c.actions * 38 - 3 * 36);
    EXPECT_EQ(label->width(), bar->titleArea()->width() - 22);
    EXPECT_EQ(bar->title(), c.title);
    // Whether the text fits depends on the font of the machine, so both outcomes are accepted, but
    // each only where it belongs: whole if it fits, an ellipsis if not. The bar's title() keeps
    // the full text either way.
    const double need = QFontMetricsF(label->font()).horizontalAdvance(c.title);
    if (need <= label->width()) {
      EXPECT_EQ(label->text(), c.title);
    } else {
      EXPECT_TRUE(label->text().endsWith(QChar(0x2026)));
    }
  }
}

// Another week shown: the outlined "Heute" keeps its whole label on every
// desktop width, or the toolbar is compact and shows the icon alone.
TEST_F(CompactBodyTest, TheOutlinedTodayButtonIsNeverSqueezed) {
  CalendarScreen& s = open({1400, 850});
  // The Monday of the week before the clock's, so today is out of view and the button appears.
  page().goToDate(compactAt(2026, 12, 7));
  drainPostedEvents();
  for (int width : {1250, 1280, 1310, 1360, 1400, 1600}) {
    SCOPED_TRACE(width);
    resize({width, 850});
    QWidget* today = s.toolbar()->todayButton();
    ASSERT_NE(today, nullptr);
    QWidget* modes = s.toolbar()->modeSelector();
    // The mode selector's right edge must stay inside the toolbar; otherwise a full "Heute" could
    // be had by pushing the modes out of sight.
    EXPECT_LE(modes->mapTo(s.toolbar(), QPoint(modes->width(), 0)).x(), s.toolbar()->width());
    // The compact form is an icon without a label, so there is no text to squeeze.
    if (qobject_cast<ui::IconActionButton*>(today)) continue;
    EXPECT_GE(today->width(), today->sizeHint().width());
    const QRect inToolbar(today->mapTo(s.toolbar(), QPoint(0, 0)), today->size());
    EXPECT_TRUE(s.toolbar()->rect().contains(inToolbar));
  }
}

// The tablet's period label is not cut short while the row has room for it.
TEST_F(CompactBodyTest, TabletPeriodLabelReadsWholeWhereTheRowHasRoom) {
  CalendarScreen& s = open({800, 1100});
  CalendarToolbar* bar = s.compactBody()->tabletToolbar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->periodText(), QStringLiteral("Dezember 2026"));
  QLabel* period = nullptr;
  // Finds the label by its text, whole or ending in an ellipsis. A shortened label is thus still
  // found, and the test fails on the comparison below, which shows the text, and not on a missing
  // label.
  for (QLabel* l : bar->findChildren<QLabel*>())
    if (l->text() == bar->periodText() || l->text().endsWith(QChar(0x2026))) period = l;
  ASSERT_NE(period, nullptr);
  EXPECT_EQ(period->text(), QStringLiteral("Dezember 2026"));
}

TEST_F(CompactBodyTest, PhoneSearchOpensAndClosesOnlyWhileEmpty) {
  CalendarScreen& s = open({390, 844});
  PhoneTopBar* bar = s.compactBody()->phoneTopBar();
  qobject_cast<ui::IconActionButton*>(bar->action(QStringLiteral("Suchen")))->click();
  drainPostedEvents();
  ASSERT_TRUE(bar->searchOpen());
  EXPECT_TRUE(bar->searchField()->isVisible());
  EXPECT_TRUE(bar->searchCloseButton()->isVisible());
  // Set through the page's controller and not typed, which also shows that the bar follows the
  // text wherever it comes from.
  page().searchController().setText(QStringLiteral("Böhm"));
  drainPostedEvents();
  EXPECT_FALSE(bar->searchCloseButton()->isVisible());
  EXPECT_EQ(page().state().filterText, QStringLiteral("Böhm"));
  page().searchController().clear();
  drainPostedEvents();
  ASSERT_TRUE(bar->searchCloseButton()->isVisible());
  // Possible only because the text was cleared first: with "Böhm" in the field there is no close
  // button to click.
  qobject_cast<ui::IconActionButton*>(bar->searchCloseButton())->click();
  drainPostedEvents();
  EXPECT_FALSE(bar->searchOpen());
  EXPECT_TRUE(page().searchController().text().isEmpty());
}

TEST_F(CompactBodyTest, TheTitleDropsTheMonthAndOnlyAFastFlickClosesIt) {
  CalendarScreen& s = open({390, 844});
  CalendarCompactBody* body = s.compactBody();
  CompactMonthPanel* panel = body->monthPanel();
  EXPECT_FALSE(panel->isVisible());
  QWidget* title = body->phoneTopBar()->titleArea();
  compactMouse(title, QEvent::MouseButtonPress, QPointF(20, 20), 1);
  compactMouse(title, QEvent::MouseButtonRelease, QPointF(20, 20), 2);
  drainPostedEvents();
  ASSERT_TRUE(page().state().topBarExpanded);
  ASSERT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->height(), kCompactMonthPanelHeight);
  EXPECT_EQ(panel->width(), body->width());
  EXPECT_EQ(panel->miniMonth()->size(), QSize(kCompactMonthWidth, kCompactMonthHeight));

  // A day of the dropped month selects it.
  MiniMonthCalendar* month = panel->miniMonth();
  // An optional, so it is asserted before its centre is used.
  const auto day = month->dayRect(QDate(2026, 12, 23));
  ASSERT_TRUE(day.has_value());
  compactMouse(month, QEvent::MouseButtonPress, day->center(), 10);
  compactMouse(month, QEvent::MouseButtonRelease, day->center(), 20);
  drainPostedEvents();
  EXPECT_EQ(page().state().selectedDate.day(), 23);

  // 100 px up in a second: a slow drag leaves it open.
  const QPointF low(100, 200);
  // 100 px/s, below the 200 px/s a flick has to exceed.
  compactDrag(month, low, low - QPointF(0, 100), 1000, 1000);
  drainPostedEvents();
  EXPECT_TRUE(page().state().topBarExpanded);
  // The same distance in 100 ms closes it, and picks no day.
  const auto before = page().state().selectedDate;
  // 1000 px/s. It starts at 3000 ms, after the last drag ended at 2000, so event times keep rising
  // as they would from a real hand.
  compactDrag(month, low, low - QPointF(0, 100), 3000, 100);
  drainPostedEvents();
  EXPECT_FALSE(page().state().topBarExpanded);
  EXPECT_FALSE(panel->isVisible());
  EXPECT_EQ(page().state().selectedDate, before);
}

TEST_F(CompactBodyTest, PortraitTabletPeriodLabelTogglesTheMonthLandscapeDoesNot) {
  CalendarScreen& s = open({820, 1180});
  CalendarToolbar* bar = s.compactBody()->tabletToolbar();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->monthPanelButton()->isVisible());
  bar->tapPeriodLabel();
  drainPostedEvents();
  EXPECT_TRUE(page().state().topBarExpanded);
  EXPECT_TRUE(bar->monthPanelButton()->isOpen());
  // The button and the period label work on the same state, so one can close what the other
  // opened.
  bar->monthPanelButton()->click();
  drainPostedEvents();
  EXPECT_FALSE(page().state().topBarExpanded);
  // Still compact, being narrower than 1250 px, but wider than high. There the label must do
  // nothing when tapped.
  resize({1100, 800});
  // Asked for again, since a resize may replace the toolbar.
  bar = s.compactBody()->tabletToolbar();
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(bar->monthPanelButton()->isVisible());
  bar->tapPeriodLabel();
  drainPostedEvents();
  EXPECT_FALSE(page().state().topBarExpanded);
}

TEST_F(CompactBodyTest, MoveBannerAndDragBarOnTheCompactLayout) {
  CalendarScreen& s = open({390, 844});
  AppointmentWithDetails held;
  held.appointment.edit().id = 5;
  held.appointment.edit().blocker = true;
  held.appointment.edit().start = compactAt(2026, 12, 16, 9);
  // Sends a copy made at this moment; later changes to `held` would not reach the screen.
  notifiers->heldAppointment.emit(std::make_shared<const AppointmentWithDetails>(held));
  drainPostedEvents();
  // The screen hands out the banner of the layout in use, here the compact body's own.
  ASSERT_EQ(s.moveBanner(), s.compactBody()->moveBanner());
  EXPECT_TRUE(s.moveBanner()->text().startsWith(QStringLiteral("Freier Termin · 16.12.2026 09:00")));
  EXPECT_TRUE(s.dropHeldAppointment());
  drainPostedEvents();
  EXPECT_TRUE(s.moveBanner()->text().isEmpty());

  // While a tile is dragged the bar lies over the compact body's top edge.
  notifiers->tileDragActive.emit(true);
  drainPostedEvents();
  DragActionBar* dragBar = s.dragActionBar();
  ASSERT_TRUE(dragBar->isActive());
  EXPECT_EQ(dragBar->geometry(), QRect(0, 0, s.width(), DragDropZone::kHeight));
  // A quarter of the width is the middle of the bar's left half: x = 97 on this 390 px window.
  const QPoint inDismiss(s.width() / 4, DragDropZone::kHeight / 2);
  // childAt() returns the topmost visible child at the point, so this proves the stacking order,
  // which the geometry alone does not.
  QWidget* top = s.childAt(inDismiss);
  ASSERT_NE(top, nullptr);
  EXPECT_TRUE(top == dragBar || dragBar->isAncestorOf(top));
  auto item = std::make_shared<const AppointmentWithDetails>(held);
  EXPECT_TRUE(dragBar->drop(s.mapToGlobal(inDismiss), item));
  notifiers->tileDragActive.emit(false);
  drainPostedEvents();
  // The same point that took a drop a moment ago belongs to no zone once the drag is over.
  EXPECT_FALSE(dragBar->zoneAt(s.mapToGlobal(inDismiss)).has_value());
}

TEST_F(CompactBodyTest, DesktopContentAreaHasRoundedTopCornersAndNineWeeksReachTheEdge) {
  CalendarScreen& s = open({1600, 900});
  QWidget* area = qobject_cast<QWidget*>(s.quickViewHost()->parent());
  ASSERT_NE(area, nullptr);
  // Measured anew on each call, because the mode change below moves the edge from 1584 to 1600 on
  // this 1600 px window.
  const auto rightEdge = [&] { return area->mapTo(&s, QPoint(area->width(), 0)).x(); };
  EXPECT_EQ(rightEdge(), s.width() - 16);
  EXPECT_FALSE(area->mask().contains(QPoint(2, 2)));
  EXPECT_FALSE(area->mask().contains(QPoint(area->width() - 3, 2)));
  EXPECT_TRUE(area->mask().contains(QPoint(area->width() / 2, 2)));
  page().setViewMode(CalendarViewMode::weeks);
  drainPostedEvents();
  EXPECT_EQ(rightEdge(), s.width());
  EXPECT_FALSE(area->mask().contains(QPoint(2, 2)));
  // With no margin on the right, the area's top right corner pixel is kept, while the left corner
  // stays cut.
  EXPECT_TRUE(area->mask().contains(QPoint(area->width() - 1, 0)));
}

TEST_F(CompactBodyTest, HelpDescribesTheFrameControlsUnderThePointer) {
  CalendarScreen& s = open({1600, 900});
  const CalendarScreenHelp help(s);
  // Help is asked by a point in the screen's coordinates, so each widget's centre is mapped there
  // first.
  const auto centreOf = [&s](const QWidget* w) { return QPointF(w->mapTo(&s, w->rect().center())); };
  const auto today = help.describeAt(centreOf(s.toolbar()->todayButton()));
  ASSERT_TRUE(today.has_value());
  EXPECT_TRUE(today->text.startsWith(QStringLiteral("Springt im Kalender zum heutigen Tag"))) << today->text.toStdString();

  MiniMonthCalendar* month = s.sidePanel()->miniMonth();
  // The date is the clock's today, which is why the text below must mention the filled circle.
  const auto day = help.describeAt(QPointF(month->mapTo(&s, month->dayRect(QDate(2026, 12, 16))->center().toPoint())));
  ASSERT_TRUE(day.has_value());
  EXPECT_EQ(day->title, QStringLiteral("16. Dezember 2026"));
  EXPECT_TRUE(day->text.contains(QStringLiteral("(heute, gefüllter Kreis)")));
  const auto head = help.describeAt(QPointF(month->mapTo(&s, month->weekdayRect(0).center().toPoint())));
  ASSERT_TRUE(head.has_value());
  EXPECT_TRUE(head->text.startsWith(QStringLiteral("Spalte für Montag")));

  const auto chips = s.sidePanel()->findChildren<TherapistFilterChip*>();
  ASSERT_FALSE(chips.isEmpty());
  const auto chip = help.describeAt(centreOf(chips.first()));
  ASSERT_TRUE(chip.has_value());
  EXPECT_EQ(chip->title, QStringLiteral("T1 Muster"));
  // The help repeats the chip's accessible description, so the two texts cannot drift apart
  // unnoticed.
  EXPECT_EQ(chip->text, chips.first()->accessibleDescription());
}

TEST_F(CompactBodyTest, PhoneAndTabletScreensDrawn) {
  // The theme applies to the whole application, so it is set only for a run that wants pictures.
  if (!qgetenv("TOLVANE_SCREEN_IMAGE_DIR").isEmpty()) ui::applyTheme(*qApp);
  // Comes before open(), so that the screen finds a factory and has a real calendar view to draw.
  // TearDown clears it again.
  registerCalendarBodyViews();
  CalendarScreen& s = open({390, 844}, 3);
  ASSERT_NE(s.body(), nullptr);
  saveShot(QStringLiteral("calendar_phone.png"));
  page().toggleTopBar();
  drainPostedEvents();
  saveShot(QStringLiteral("calendar_phone_month.png"));
  // Closes the month again, so that the tablet picture is taken without it.
  page().toggleTopBar();
  resize({820, 1180});
  ASSERT_NE(s.compactBody()->tabletToolbar(), nullptr);
  qobject_cast<ui::IconActionButton*>(s.compactBody()->tabletToolbar()->therapistFilterButton())->click();
  drainPostedEvents();
  saveShot(QStringLiteral("calendar_tablet.png"));
  EXPECT_TRUE(s.compactBody()->chipRow()->isVisible());
}


// Tab reaches the side panel's fields first on the page, then the toolbar,
// between what stands before the page in the window and what stands after
// it: in a window opened wide and in one opened compact and widened.
TEST_F(CompactBodyTest, TabReachesTheSidebarBeforeTheToolbarHoweverTheWindowOpened) {
  // Follows the focus chain, which is a ring, from the window until it is back there, and lists
  // the visible widgets that Tab stops at. Those with a focus proxy are left out, since they pass
  // the focus on. A widget without an object name appears under its class name.
  const auto tabOrder = [](QWidget* window) {
    QStringList chain;
    QWidget* w = window;
    do {
      w = w->nextInFocusChain();
      if (w->isVisible() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
        chain << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
    } while (w != window);
    return chain;
  };
  QList<QStringList> orders;
  // The first window is wide from the start. The second opens compact and is widened below, so its
  // sidebar is first shown after the toolbar's parts may already be in the chain.
  for (QSize first : {QSize(1700, 900), QSize(1100, 800)}) {
    SCOPED_TRACE(first.width());
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* ahead = new QPushButton(QStringLiteral("Vorher"), &window);
    ahead->setObjectName(QStringLiteral("ahead"));
    layout->addWidget(ahead);
    // Built here and not by open(), because the screen needs a parent window with a neighbour on
    // either side.
    screen = std::make_unique<CalendarScreen>(
        locator, &window,
        calendartest::screenSources(access.stream(), schedules.stream(), [this] { return clock; }, notifiers,
                                    std::make_shared<CalendarTherapistSelection>(prefs)));
    layout->addWidget(screen.get(), 1);
    auto* behind = new QPushButton(QStringLiteral("Danach"), &window);
    behind->setObjectName(QStringLiteral("behind"));
    layout->addWidget(behind);
    window.resize(first);
    window.show();
    access.add(access::ActiveAccess{});
    schedules.add(calendartest::therapistItemsOf({calendartest::listedTherapist(1), calendartest::listedTherapist(2)}));
    drainPostedEvents();
    window.resize(1700, 900);
    drainPostedEvents();
    // The two buttons take part of the 1700 px, so the screen itself is narrower; this makes sure
    // that it is still on the wide layout.
    ASSERT_FALSE(screen->mobileLayout());
    const QStringList order = tabOrder(&window);
    ASSERT_FALSE(order.isEmpty());
    EXPECT_EQ(order.first(), QStringLiteral("ahead")) << order.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(order.last(), QStringLiteral("behind")) << order.join(QLatin1Char(' ')).toStdString();
    const qsizetype panel = order.indexOf(QStringLiteral("calendar-side-panel-scroll"));
    const qsizetype toolbar = order.indexOf(QStringLiteral("calendar-toolbar"));
    // indexOf() gives -1 for a missing name, and -1 would pass as lying before the toolbar.
    ASSERT_GE(panel, 0);
    ASSERT_GE(toolbar, 0);
    EXPECT_LT(panel, toolbar) << order.join(QLatin1Char(' ')).toStdString();
    orders.append(order);
    // The window is the screen's parent and would delete it as well. Dropping it here, before the
    // window goes out of scope, leaves it with one owner.
    screen.reset();
    drainPostedEvents();
  }
  // Compares the whole chains, so any stop that depends on how the window was opened shows up, not
  // just the panel and the toolbar.
  EXPECT_EQ(orders.first(), orders.last());
}

}  // namespace
}  // namespace tolvane
