/*
 * Runs the calendar's side panel over a page view model that is fed by hand through streams of
 * access rights and therapists. A value added to a stream reaches the page once the posted events
 * are drained, and the panel takes it over when update() is called with the page's state, so the
 * tests keep to the order change, drain, update, look. They check which chips are made again, how
 * the column uses its room, its width with and without weekends, and the guided tour from start to
 * end.
 */
#include "calendarevents/CalendarNotifiers.h"
#include "calendar/CalendarViewModel.h"
#include "calendar/CalendarSidePanel.h"
#include "hooks/CalendarHooks.h"
#include "calendar/CalendarTherapistSelection.h"
#include "calendar/MiniMonthCalendar.h"
#include "slotgrid/TherapistFilterChip.h"
#include "core/ServiceLocator.h"
#include "core/tests/EventDrain.h"
#include "shell/PreferenceStore.h"
#include "ui/feedback/GuidedTour.h"

#include "ui/tests/support/RecordingToasts.h"
#include "calendar_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace tolvane {
namespace sidepaneltest {

using tolvane::testing::drainPostedEvents;

// Every second one with a role badge.
Therapist chipTherapist(qint64 id) {
  Therapist t = calendartest::listedTherapist(id);
  // Even ids get the role, so among therapists 1 to 4 the chips of 2 and 4 differ in form from
  // those of 1 and 3, and the image comparison sees both.
  if (id % 2 == 0) t.roles = QStringLiteral("physiotherapist");
  return t;
}

// Keeps the order of the ids; the tests pass them ascending and expect the chips from top to
// bottom in that order.
TherapistItems chipTherapists(const QList<qint64>& ids) {
  QList<Therapist> list;
  for (qint64 id : ids) list.append(chipTherapist(id));
  return calendartest::therapistItemsOf(list);
}

class SidePanelChips : public ::testing::Test, protected calendartest::PageStores {
 protected:
  void SetUp() override {
    // Registered before the page receives the locator, so a lookup of the toast service through it
    // finds the recording one.
    locator.registerSingleton<ui::ToastService>(std::make_shared<tolvane::testing::RecordingToasts>());
    page = std::make_unique<CalendarViewModel>(
        calendartest::screenSources(access.stream(), schedules.stream(), [this] { return clock; }, notifiers, selection),
        locator);
    access.add(access::ActiveAccess{});
    schedules.add(chipTherapists({1, 2, 3, 4}));
    drainPostedEvents();
  }
  void TearDown() override {
    // The page goes first and the events still posted are drained after it, so the reset of the
    // notifiers no longer meets a living page.
    page.reset();
    drainPostedEvents();
    notifiers->reset();
  }

  // A panel over the page, laid out and shown at the size a panel built for
  // `like` has (or its own).
  std::unique_ptr<CalendarSidePanel> panel(const CalendarSidePanel* like = nullptr) {
    // update() comes before sizeHint() is read, so that the hint belongs to a panel that already
    // holds the page's therapists. The last drain lets the layout settle; without it the callers
    // could read chip positions too early.
    auto p = std::make_unique<CalendarSidePanel>(*page, nullptr);
    p->update(page->state());
    p->resize(like ? like->size() : p->sizeHint());
    p->show();
    drainPostedEvents();
    return p;
  }

  // Hidden chips are left out. isVisibleTo() asks about visibility relative to the panel, so the
  // answer does not depend on the panel's own window being shown.
  static QList<TherapistFilterChip*> chipsOf(const CalendarSidePanel& p) {
    QList<TherapistFilterChip*> out;
    for (TherapistFilterChip* chip : p.findChildren<TherapistFilterChip*>())
      if (chip->isVisibleTo(&p)) out.append(chip);
    // findChildren() follows the object tree, where a chip made again may stand elsewhere than in
    // the column. Sorting by y, which is relative to the chip's parent, gives back the order on
    // screen.
    std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
    return out;
  }

  // The smallest rectangle around the visible chips, in panel coordinates. It starts as a null
  // rectangle, which a union ignores, so a panel without chips gives a null area.
  static QRect chipArea(const CalendarSidePanel& p) {
    QRect area;
    for (TherapistFilterChip* chip : chipsOf(p)) area |= QRect(chip->mapTo(&p, QPoint()), chip->size());
    return area;
  }

  ServiceLocator locator;
  // Replays its latest value because the weekend test builds a second page after SetUp has added
  // the access, and that page has to receive it too.
  StreamController<access::ActiveAccess> access{Replay::Latest};
  StreamController<TherapistItems> schedules;
  // The page reads the time through a lambda over this member, so the calendar's day does not
  // depend on when the test runs.
  DateTime clock = DateTime::local(2026, 12, 16, 10, 0);
  // Declared after the locator, the streams and the clock, and therefore destroyed before them
  // even without the reset in TearDown.
  std::unique_ptr<CalendarViewModel> page;
};

// `hide` is the state expected after the click, while the click itself just toggles. The steps
// must therefore be listed so that each one really flips its chip: therapist 2 is hidden in the
// first step and shown again in the third.
struct ChipStep {
  const char* what;
  qint64 therapist;
  bool hide;
};

TEST_F(SidePanelChips, AChipClickedMakesOnlyThatChipAgainAndThePanelPaintsAsOneBuiltForTheSelection) {
  ASSERT_EQ(page->state().selectedTherapists.size(), 4);
  auto kept = panel();
  ASSERT_EQ(chipsOf(*kept).size(), 4);
  const std::vector<ChipStep> steps = {
      {"hide the second", 2, true},   {"hide the first", 1, true},  {"show the second again", 2, false},
      {"hide the last", 4, true},     {"show the first again", 1, false}, {"show the last again", 4, false},
  };
  for (const ChipStep& step : steps) {
    SCOPED_TRACE(step.what);
    const QList<TherapistFilterChip*> before = chipsOf(*kept);
    ASSERT_EQ(before.size(), 4);
    // A QPointer turns null when its chip is deleted, which a raw pointer cannot tell. The
    // pointers in `before` are merely compared after the click, not dereferenced, as the clicked
    // one may dangle by then.
    QList<QPointer<TherapistFilterChip>> watched(before.cbegin(), before.cend());
    // As the chip's own click does: the page changes, the panel follows.
    const int index = int(step.therapist) - 1;
    // Ids 1 to 4 sit in rows 0 to 3, so therapist 2 is row 1; other ids would break this index.
    before[index]->click();
    kept->update(page->state());
    // Deferred deletions are run as well, since a chip released with deleteLater() lives until
    // then and its QPointer would not be null yet.
    drainPostedEvents(tolvane::testing::Deletions::run);
    const QList<TherapistFilterChip*> after = chipsOf(*kept);
    ASSERT_EQ(after.size(), 4);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(after[i]->config().therapist.id, i + 1);
      if (i == index) {
        EXPECT_TRUE(watched[i].isNull()) << "the clicked chip is made again";
        EXPECT_EQ(after[i]->config().visible, !step.hide);
      } else {
        EXPECT_EQ(after[i], before[i]) << "an unchanged chip stays";
      }
    }
    // The chips' part of both panels (the new panel's search field has the focus).
    auto fresh = panel(kept.get());
    // The fresh panel was given the kept one's size. Equal chip areas are asserted first, so that
    // a difference between the images comes from the painting and not from the layout.
    const QRect area = chipArea(*kept);
    ASSERT_EQ(area, chipArea(*fresh));
    const QImage keptShot = kept->grab(area).toImage();
    const QImage freshShot = fresh->grab(area).toImage();
    EXPECT_TRUE(keptShot == freshShot) << "the chips paint as the chips of a panel built for this selection";
  }
}

// In a window too short for the whole column (720 high) the demo's banner
// lies below the month, not over it: the column keeps its parts' heights and
// scrolls.
TEST_F(SidePanelChips, InAShortWindowTheDemoBannerLiesBelowTheMonthNotOverIt) {
  // The factory is registered through a free function and not on the panel, hence the empty
  // registration at the end, which keeps the banner out of later tests. Its fixed height of 170
  // cannot be squeezed, so a lack of room has to show elsewhere.
  registerCalendarDemoBanner([](QWidget* parent) {
    auto* banner = new QWidget(parent);
    banner->setFixedHeight(170);
    return banner;
  });
  StateHolder<bool> demo(true);
  auto p = std::make_unique<CalendarSidePanel>(*page, nullptr);
  p->followDemoPractice(demo);
  p->update(page->state());
  // Sized by hand and not through panel(), whose size comes from the hint and would leave the
  // column all the room it wants.
  p->resize(300, 560);
  p->show();
  drainPostedEvents();
  ASSERT_TRUE(p->demoBanner());
  const QRect month(p->miniMonth()->mapTo(p.get(), QPoint()), p->miniMonth()->size());
  const QRect banner(p->demoBanner()->mapTo(p.get(), QPoint()), p->demoBanner()->size());
  EXPECT_FALSE(month.intersects(banner)) << month.bottom() << " / " << banner.top();
  // Without this check the month could avoid the overlap simply by shrinking.
  EXPECT_GE(p->miniMonth()->height(), p->miniMonth()->sizeHint().height());
  EXPECT_GT(p->sizeHint().height(), 560);  // the column is taller than the panel: it scrolls
  p.reset();
  registerCalendarDemoBanner({});
}

// Both events are sent directly and are handled on return, but whatever the target posts still
// needs a drain. The target has to survive the press, because the release goes to the same
// pointer.
void click(QWidget* target) {
  const QPointF at(2, 2);
  QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

// The sidebar's tour: the sidebar's upper part, the therapist chips and the
// search, in that order and with their texts (the bubble leaves out a lead
// that repeats the title); each click moves on, and the click after the
// last step ends it.
// The sidebar is narrower while the calendar hides the weekends (five day
// columns in the month) than while it shows them.
TEST_F(SidePanelChips, TheSidebarIsNarrowerWhileTheWeekendsAreHidden) {
  StreamController<std::optional<Office>> offices{Replay::Latest};
  CalendarViewModel::Sources sources =
      calendartest::screenSources(access.stream(), schedules.stream(), [this] { return clock; }, notifiers, selection);
  sources.office = offices.stream();
  Office office;
  office.id = 1;
  office.showWeekends = true;
  offices.add(office);
  // The office stream is part of the sources a page is constructed with, so the fixture's page is
  // replaced. This happens before panel() is called, which builds over whatever page is current.
  page = std::make_unique<CalendarViewModel>(sources, locator);
  drainPostedEvents();
  ASSERT_TRUE(page->weekendsVisible());
  auto p = panel();
  EXPECT_EQ(p->width(), 294);
  page->setWeekendFilter(false);
  drainPostedEvents();
  // One panel goes through both changes, 294 to 280 and back to 294, which shows that the width
  // follows update() and is not settled at construction.
  p->update(page->state());
  ASSERT_FALSE(page->weekendsVisible());
  EXPECT_EQ(p->width(), 280);
  page->setWeekendFilter(true);
  drainPostedEvents();
  p->update(page->state());
  EXPECT_EQ(p->width(), 294);
}

TEST_F(SidePanelChips, TheTourWalksTheSidebarTheTherapistChipsAndTheSearch) {
  const std::pair<const char*, const char*> expected[] = {
      {"Tolvane", "Tolvane — die Praxisverwaltung. Links das Hauptmenü, hier die Seitenleiste des Kalenders mit "
                  "Monatsübersicht, Therapeuten-Auswahl und Suche."},
      {"Therapeuten im Kalender",
       "Therapeuten im Kalender: Jeder Chip darunter blendet Spalte und Termine eines Therapeuten ein oder aus "
       "(Häkchen = sichtbar). Die Farbe ist die Kalenderfarbe des Therapeuten."},
      {"Suchen", "Filtert die Terminkacheln der gewählten Therapeuten nach Patientenname („Boehm“ findet auch „Böhm“). "
                 "In der Ansicht „Alle Termine“ zählen auch Therapeut und Behandlung. Auf dem Tablet klappt der "
                 "Filter-Knopf darin die Therapeuten-Auswahl auf."},
  };
  std::unique_ptr<CalendarSidePanel> p = panel();
  ASSERT_EQ(calendarTourSteps().size(), 3);
  QList<QWidget*> targets{p->overview(), p->therapistChips(), p->searchField()};
  EXPECT_EQ(ui::tourTargets(p.get()), targets);
  // The first frame holds the month, the chips and the search it tells of.
  for (QWidget* inside : {p->titleLine(), p->therapistChips(), p->searchField()})
    EXPECT_TRUE(p->overview()->isAncestorOf(inside));
  // The second text opens with its own title and a colon, and the body drops that lead. The first
  // text also begins with its title, but a dash follows, and it is kept whole.
  const QString chipsBody = ui::tourStepBody(calendarTourSteps()[1]);
  EXPECT_TRUE(chipsBody.startsWith(QStringLiteral("Jeder Chip darunter"))) << chipsBody.toStdString();
  EXPECT_EQ(ui::tourStepBody(calendarTourSteps()[0]), QString::fromUtf8(expected[0].second));
  EXPECT_EQ(p->searchField()->toolTip(), QString::fromUtf8(expected[2].second));

  ui::GuidedTourOverlay* tour = p->startTour();
  ASSERT_TRUE(tour);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(tour->tour().state().shown()) << i;
    EXPECT_EQ(tour->tour().state().shown()->title, QString::fromUtf8(expected[i].first));
    EXPECT_EQ(tour->tour().state().shown()->text, QString::fromUtf8(expected[i].second));
    EXPECT_EQ(tour->target(), targets[i]);
    click(tour);
    drainPostedEvents();
  }
  QApplication::processEvents();
  // Looked up afresh in the panel, because `tour` may dangle once the tour has ended.
  EXPECT_EQ(p->findChild<ui::GuidedTourOverlay*>(), nullptr) << "the tour ends after its last step";
}

TEST_F(SidePanelChips, WithOneTherapistTheTourSkipsTheTherapistsStep) {
  schedules.add(chipTherapists({1}));
  drainPostedEvents();
  std::unique_ptr<CalendarSidePanel> p = panel();
  EXPECT_FALSE(p->therapistsLabel()->isVisible());
  EXPECT_FALSE(p->therapistChips()->isVisible());
  ui::GuidedTourOverlay* tour = p->startTour();
  ASSERT_TRUE(tour);
  // The step is already absent when the tour starts, and is not passed over while it runs: two
  // steps remain, with the search at index 1.
  ASSERT_EQ(tour->tour().state().steps.size(), 2);
  EXPECT_EQ(tour->tour().state().steps[1].title, QStringLiteral("Suchen"));
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(tour, &escape);
  drainPostedEvents();
  QApplication::processEvents();
  EXPECT_EQ(p->findChild<ui::GuidedTourOverlay*>(), nullptr) << "Escape ends the tour";
}

TEST_F(SidePanelChips, AnotherPracticesTherapistsMakeEveryChipAgain) {
  auto kept = panel();
  const QList<TherapistFilterChip*> before = chipsOf(*kept);
  ASSERT_EQ(before.size(), 4);
  QList<QPointer<TherapistFilterChip>> watched(before.cbegin(), before.cend());
  schedules.add(chipTherapists({7, 8, 9}));
  drainPostedEvents();
  kept->update(page->state());
  drainPostedEvents(tolvane::testing::Deletions::run);
  const QList<TherapistFilterChip*> after = chipsOf(*kept);
  ASSERT_EQ(after.size(), 3);
  // None of the ids 7, 8 and 9 was there before, so no old chip can be kept and all four pointers
  // must be null.
  for (const auto& chip : watched) EXPECT_TRUE(chip.isNull());
  QList<qint64> ids;
  for (TherapistFilterChip* chip : after) ids.append(chip->config().therapist.id.value_or(0));
  EXPECT_EQ(ids, (QList<qint64>{7, 8, 9}));
}

}  // namespace sidepaneltest
}  // namespace tolvane
