/*
 * Exercises the view trail from single entries up to dialogs and breadcrumbs. The fixture gives
 * each test a fresh tracker, a fake router and a count of change notices. Notices and a page's
 * first registration arrive through the event loop, so the tests drain posted events before
 * checking them. Router depth is the length of a list of flags, which lets a test stage open pages
 * and refusals without real navigation.
 */
#include "ui/ActiveViewTracker.h"
#include "ui/feedback/Dialog.h"
#include "ui/page/PageFrame.h"

#include "core/ServiceLocator.h"
#include "ui/KitServices.h"
#include "ui/ScreenSeams.h"
#include "core/tests/EventDrain.h"

#include <QApplication>
#include <QEventLoop>
#include <QWidget>

#include <gtest/gtest.h>

namespace tolvane::ui {
namespace {

using tolvane::testing::drainPostedEvents;

// A navigator stack; each page says whether it may be left.
class FakeRouter : public ScreenRouter {
 public:
  int depth() const override { return int(mayLeave.size()); }
  bool maybePop() override {
    // Counts attempts, so a refused pop is included.
    ++pops;
    if (mayLeave.isEmpty() || !mayLeave.last()) return false;
    mayLeave.removeLast();
    return true;
  }
  QList<bool> mayLeave;
  int pops = 0;
};

// The label is the key in upper case, "a" giving "A". The callback keeps the raw pointer, so the
// counter must outlive every call of it.
ViewTrailEntry entry(const QString& key, int* returned = nullptr) {
  return ViewTrailEntry{key, key.toUpper(), [returned] {
                          if (returned) ++*returned;
                        }};
}

QStringList keysOf(const ActiveViewTracker& tracker) {
  QStringList keys;
  for (const ViewTrailEntry& e : tracker.entries()) keys.append(e.key);
  return keys;
}

class TrackerTest : public ::testing::Test {
 protected:
  TrackerTest() {
    sub = tracker->changes().listen([this](const TrailChanged&) { ++notices; });
  }
  std::shared_ptr<ActiveViewTracker> tracker = std::make_shared<ActiveViewTracker>();
  std::shared_ptr<FakeRouter> router = std::make_shared<FakeRouter>();
  int notices = 0;
  // Declared last and so destroyed first, while the tracker and the counter its callback writes to
  // still exist.
  Subscription sub;
};

TEST_F(TrackerTest, RegisteringAnEarlierKeyCutsTheTrailBackToIt) {
  int returnedToA = 0;
  // A new key answers nothing; a key already in the trail answers its existing entry.
  EXPECT_FALSE(tracker->registerEntry(entry(QStringLiteral("a"), &returnedToA)));
  EXPECT_FALSE(tracker->registerEntry(entry(QStringLiteral("b"))));
  EXPECT_FALSE(tracker->registerEntry(entry(QStringLiteral("c"))));
  EXPECT_EQ(notices, 0);  // told from the event loop, not inside the call
  drainPostedEvents();
  EXPECT_EQ(notices, 3);

  // Another label and no callback, so the checks below can tell the stored entry from this one.
  ViewTrailEntry again{QStringLiteral("a"), QStringLiteral("Neu"), {}};
  const auto found = tracker->registerEntry(again);
  drainPostedEvents();
  // Dropping both b and c sends a single notice: 3 before, 4 now.
  EXPECT_EQ(notices, 4);
  EXPECT_EQ(keysOf(*tracker), QStringList{QStringLiteral("a")});
  ASSERT_TRUE(found);
  EXPECT_EQ(found->label, QStringLiteral("A"));  // as first registered
  found->onReturn();
  EXPECT_EQ(returnedToA, 1);
}

TEST_F(TrackerTest, NothingChangedSendsNothing) {
  tracker->registerEntry(entry(QStringLiteral("a")));
  tracker->registerEntry(entry(QStringLiteral("b")));
  tracker->setCurrentSection(QStringLiteral("Termine"));
  drainPostedEvents();
  // The setup's notices have been delivered, so from here only later changes count.
  notices = 0;

  // The existing entry is answered although the trail stays as it was and no notice goes out.
  EXPECT_TRUE(tracker->registerEntry(entry(QStringLiteral("b"))));  // the last key again
  tracker->setCurrentSection(QStringLiteral("Termine"));
  tracker->remove(QStringLiteral("zzz"));
  drainPostedEvents();
  EXPECT_EQ(notices, 0);
  EXPECT_EQ(keysOf(*tracker), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

  tracker->setCurrentSection(QStringLiteral("Patienten"));
  tracker->remove(QStringLiteral("a"));
  drainPostedEvents();
  // Two changes before one drain still send two notices; they are not merged.
  EXPECT_EQ(notices, 2);
  EXPECT_EQ(tracker->currentSection(), QStringLiteral("Patienten"));
  EXPECT_FALSE(tracker->find(QStringLiteral("a")));
  EXPECT_TRUE(tracker->find(QStringLiteral("b")));
}

TEST_F(TrackerTest, APageRegistersAfterItsFirstShowAndLeavesWithIt) {
  router->mayLeave = {true};
  auto* page = new QWidget;
  auto* registration =
      new TrailRegistration(page, tracker, router, QStringLiteral("patient_selection"), QStringLiteral("Patienten"));
  page->show();
  // Showing the page is not enough; the entry appears once the queued work has run.
  EXPECT_TRUE(tracker->entries().isEmpty());
  drainPostedEvents();
  ASSERT_EQ(tracker->entries().size(), 1);
  EXPECT_EQ(tracker->entries()[0].label, QStringLiteral("Patienten"));
  EXPECT_EQ(registration->registeredKey(), QStringLiteral("patient_selection"));

  // With the same key the entry stays and only its label changes. Updates act at once, with no
  // drain in between.
  registration->update(QStringLiteral("patient_selection"), QStringLiteral("Patientenauswahl"));
  ASSERT_EQ(tracker->entries().size(), 1);
  EXPECT_EQ(tracker->entries()[0].label, QStringLiteral("Patientenauswahl"));
  // A new key takes the place of the old entry instead of adding a second one.
  registration->update(QStringLiteral("complaints_7"), QStringLiteral("Beschwerden"));
  EXPECT_EQ(keysOf(*tracker), QStringList{QStringLiteral("complaints_7")});

  delete page;
  // Checked without a drain: the entry must be gone as soon as the page is destroyed.
  EXPECT_TRUE(tracker->entries().isEmpty());
}

TEST_F(TrackerTest, APageGoneBeforeItsFirstFrameLeavesNoEntry) {
  {
    // Destroyed at the end of its block without ever being shown.
    QWidget neverShown;
    new TrailRegistration(&neverShown, tracker, router, QStringLiteral("x"), QStringLiteral("X"));
  }
  {
    // Shown, but destroyed before the drain, so registration work still waiting must not run for
    // it.
    QWidget shownOnly;
    new TrailRegistration(&shownOnly, tracker, router, QStringLiteral("y"), QStringLiteral("Y"));
    shownOnly.show();
  }
  drainPostedEvents();
  // Lives through the drain and is shown; only the missing key keeps it out of the trail.
  QWidget withoutKey;
  new TrailRegistration(&withoutKey, tracker, router, std::nullopt, QStringLiteral("Z"));
  withoutKey.show();
  drainPostedEvents();
  EXPECT_TRUE(tracker->entries().isEmpty());
}

TEST_F(TrackerTest, OnReturnLeavesDeeperPagesAndStopsAtARefusal) {
  router->mayLeave = {true};  // the page registers at depth 1
  QWidget page;
  new TrailRegistration(&page, tracker, router, QStringLiteral("a"), QStringLiteral("A"));
  page.show();
  drainPostedEvents();
  ASSERT_TRUE(tracker->find(QStringLiteral("a")));

  // The last flag is the top page. From depth 4 two pages pop and the third attempt is refused,
  // which leaves depth 2 after 3 attempts.
  router->mayLeave = {true, false, true, true};  // the second page has unsaved changes
  tracker->find(QStringLiteral("a"))->onReturn();
  EXPECT_EQ(router->depth(), 2);
  EXPECT_EQ(router->pops, 3);

  router->mayLeave = {true, true, true};
  router->pops = 0;
  tracker->find(QStringLiteral("a"))->onReturn();
  EXPECT_EQ(router->depth(), 1);
  // From depth 3 two pops reach the registered depth of 1, and the page's own flag is not asked.
  EXPECT_EQ(router->pops, 2);
}

TEST_F(TrackerTest, OpeningAPageAlreadyInTheTrailReturnsToIt) {
  router->mayLeave = {true};
  QWidget first;
  new TrailRegistration(&first, tracker, router, QStringLiteral("a"), QStringLiteral("A"));
  first.show();
  drainPostedEvents();
  // Stages two more pages above the first, so the second registration of "a" happens at depth 3.
  router->mayLeave = {true, true, true};
  QWidget second;
  auto* again = new TrailRegistration(&second, tracker, router, QStringLiteral("a"), QStringLiteral("A"));
  second.show();
  drainPostedEvents();
  EXPECT_EQ(router->depth(), 1);  // back to where "a" was registered
  // The fake router removes only flags, so the second widget is still alive here. Its registration
  // holds no key, and the one entry remains that of the first page.
  EXPECT_FALSE(again->registeredKey());
  EXPECT_EQ(keysOf(*tracker), QStringList{QStringLiteral("a")});
}

TEST_F(TrackerTest, TheTrailListenerClearsTheSelectionWhenTheTrailGrew) {
  int cleared = 0;
  TrailGrowthListener listener(tracker, [&] { ++cleared; });
  tracker->registerEntry(entry(QStringLiteral("a")));
  drainPostedEvents();
  EXPECT_EQ(cleared, 1);
  // Neither a new section nor a shorter trail counts as growth.
  tracker->setCurrentSection(QStringLiteral("Termine"));
  tracker->remove(QStringLiteral("a"));
  drainPostedEvents();
  EXPECT_EQ(cleared, 1);
  tracker->registerEntry(entry(QStringLiteral("b")));
  drainPostedEvents();
  // The trail is back to one entry, no longer than it was before. Growth is therefore measured
  // against the shortened trail, not the longest one seen.
  EXPECT_EQ(cleared, 2);
}

TEST_F(TrackerTest, ADialogWithATrailKeyJoinsTheTrailWhileItIsOpen) {
  // Supplies the tracker and router to the dialogs, since AppDialog::open is given neither.
  // Declared before the window, it also outlives the window and its children.
  KitServicesScope kit({.viewTracker = tracker, .router = router});
  QWidget window;
  window.resize(800, 600);
  window.show();
  AppDialogParams withKey;
  withKey.title = QStringLiteral("Termin verschieben");
  withKey.trailKey = QStringLiteral("move_appointment");
  AppDialog* dialog = AppDialog::open(&window, withKey);
  // A dialog joins the trail through the event loop, as a page does.
  drainPostedEvents();
  ASSERT_EQ(keysOf(*tracker), QStringList{QStringLiteral("move_appointment")});
  EXPECT_EQ(tracker->entries()[0].label, QStringLiteral("Termin verschieben"));
  // A dialog without a key leaves the trail as it is.
  AppDialogParams plain;
  plain.title = QStringLiteral("Hinweis");
  AppDialog* other = AppDialog::open(&window, plain);
  drainPostedEvents();
  EXPECT_EQ(tracker->entries().size(), 1);
  other->closeWith(std::nullopt);
  dialog->closeWith(std::nullopt);
  // Deferred deletions are delivered here explicitly. The dialog's entry is expected to be gone
  // once the dialog itself is.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the closed dialogs go
  EXPECT_TRUE(tracker->entries().isEmpty());
}

TEST_F(TrackerTest, AnEditorsOwnFrameShowsTheSectionTheWayThereAndItsOwnLabel) {
  // Turns a missing trail into an empty list, so absence is checked on the optional itself.
  const auto labels = [](const std::optional<QList<BreadcrumbItem>>& items) {
    QStringList out;
    if (items)
      for (const BreadcrumbItem& i : *items) out << i.label;
    return out;
  };
  const std::optional<QString> own = QStringLiteral("service_block_4");
  // Nothing precedes the page's label: no trail.
  EXPECT_FALSE(scaffoldBreadcrumbs(*tracker, own, QStringLiteral("Akupunktur"), {}));
  int sectionTaps = 0, returnedToA = 0;
  tracker->setCurrentSection(QStringLiteral("Leistungen"));
  // A section alone is enough to precede the page's label, even with no entries in the trail.
  EXPECT_EQ(labels(scaffoldBreadcrumbs(*tracker, own, QStringLiteral("Akupunktur"), [&] { ++sectionTaps; })),
            (QStringList{QStringLiteral("Leistungen"), QStringLiteral("Akupunktur")}));
  // Without a label of its own (a block not stored yet) the page shows none.
  EXPECT_FALSE(scaffoldBreadcrumbs(*tracker, std::nullopt, QString(), {}));
  tracker->registerEntry(entry(QStringLiteral("a"), &returnedToA));
  tracker->registerEntry(ViewTrailEntry{*own, QStringLiteral("Akupunktur"), {}});
  // Registered after the page's own key, so it must not show up among the crumbs.
  tracker->registerEntry(entry(QStringLiteral("later")));
  const auto trail = scaffoldBreadcrumbs(*tracker, own, QStringLiteral("Akupunktur"), [&] { ++sectionTaps; });
  // The entries before the page's own, never those after it.
  EXPECT_EQ(labels(trail), (QStringList{QStringLiteral("Leistungen"), QStringLiteral("A"), QStringLiteral("Akupunktur")}));
  ASSERT_TRUE(trail);
  (*trail)[0].onTap();
  (*trail)[1].onTap();
  // Each crumb runs its own callback: the first the section's tap, the second the return of entry
  // "a".
  EXPECT_EQ(sectionTaps, 1);
  EXPECT_EQ(returnedToA, 1);
  // The last crumb is the page itself and leads nowhere.
  EXPECT_FALSE((*trail)[2].onTap);
  // A key not in the trail: the section and the page only.
  EXPECT_EQ(labels(scaffoldBreadcrumbs(*tracker, QStringLiteral("elsewhere"), QStringLiteral("X"), {})),
            (QStringList{QStringLiteral("Leistungen"), QStringLiteral("X")}));
}

TEST(ActiveViewTrackerRegistration, OneTrackerInTheLocator) {
  ServiceLocator locator;
  registerActiveViewTracker(locator);
  // Two lookups must answer the same instance, not a new tracker for each call.
  EXPECT_EQ(locator.get<ActiveViewTracker>(), locator.get<ActiveViewTracker>());
}

}  // namespace
}  // namespace tolvane::ui
