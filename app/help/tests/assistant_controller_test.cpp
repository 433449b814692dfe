// The assistant controller: its day events on a fixed clock, the remembered
// position, the utterance's life, and the reports of the bars it keeps
// clear of.

#include "HelpTestSupport.h"
#include "UiTestSupport.h"
#include "help/hints/HintRules.h"
#include "ui/guide/TolObstruction.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace tolvane::help {
namespace {

using testing::ManualTimers;
using ::tolvane::ui::testing::drainEvents;

// The callbacks given to the controller point back into this rig. The controller is declared last,
// so it is destroyed first, while the clock, store and timers it calls still exist.
struct ControllerRig {
  QTemporaryDir dir;
  std::unique_ptr<shell::PreferenceStore> store = std::make_unique<shell::PreferenceStore>(dir.filePath("prefs.ini"));
  DateTime now = DateTime::local(2025, 3, 7, 8, 0);  // a Friday
  ManualTimers timers;
  AssistantController controller;
  ControllerRig() {
    controller.setClock([this] { return now; });
    controller.setPreferenceStore([this] { return store.get(); });
    controller.setStartTimer(timers.start());
    // A fixed seed keeps the choice among motion variants the same from run to run.
    controller.setMotionSeed(7);
  }
  // Empty until a first motion has been requested, so tests may compare it without checking first.
  std::optional<TolMotion> lastMotion() const {
    const auto request = controller.figure().motionRequest();
    return request ? std::optional(request->motion) : std::nullopt;
  }
};

// The variant is drawn at random, so the tests accept the whole family instead of one motion.
bool isYawn(std::optional<TolMotion> m) { return m == TolMotion::yawnStretch || m == TolMotion::yawnSleepy; }
bool isWave(std::optional<TolMotion> m) {
  return m == TolMotion::waveHand || m == TolMotion::waveHop || m == TolMotion::wavePeek;
}

TEST(DayKeys, DayTextsInBothForms) {
  // This key has no leading zeros, unlike isoDayText below. The stored day values are compared in
  // this form, so 7 March must stay "2025-3-7".
  EXPECT_EQ(assistantDayKey(DateTime::local(2025, 3, 7, 23, 59)), QStringLiteral("2025-3-7"));
  EXPECT_EQ(assistantDayKey(DateTime::local(2025, 12, 31)), QStringLiteral("2025-12-31"));
  EXPECT_EQ(assistantDayKey(DateTime::local(2026, 1, 1)), QStringLiteral("2026-1-1"));
  EXPECT_EQ(isoDayText(DateTime::local(2025, 3, 7)), QStringLiteral("2025-03-07"));
  // Sunday and Monday of the same week, and the Monday itself.
  EXPECT_EQ(mondayOfWeek(DateTime::local(2025, 3, 16, 22, 0)), DateTime::local(2025, 3, 10));
  // Midnight on a Monday is the edge: it belongs to the week it opens and must not fall back to 3
  // March.
  EXPECT_EQ(mondayOfWeek(DateTime::local(2025, 3, 10, 0, 0)), DateTime::local(2025, 3, 10));
}

TEST(DayEvents, TheFirstUnlockYawnsALaterOneWavesAfterTenSeconds) {
  ControllerRig rig;
  EXPECT_TRUE(isYawn(rig.controller.greetOnUnlock()));
  EXPECT_TRUE(isYawn(rig.lastMotion()));
  EXPECT_EQ(rig.store->text(QStringLiteral("tol_morning_day")), QStringLiteral("2025-3-7"));
  EXPECT_EQ(rig.store->text(QStringLiteral("tol_first_start")), rig.now.toIso8601String());
  // The yawn is requested at once; only the wave goes through a timer.
  EXPECT_TRUE(rig.timers.pending.isEmpty());

  // Remembered because greetOnUnlock returns the wave it picked before that wave is requested. An
  // unchanged sequence number is what proves that the figure has not moved yet.
  const int sequence = rig.controller.figure().motionRequest()->sequence;
  rig.now = rig.now.addSeconds(3600);
  const TolMotion wave = rig.controller.greetOnUnlock();
  EXPECT_TRUE(isWave(wave));
  ASSERT_EQ(rig.timers.pending.size(), 1);
  EXPECT_EQ(rig.timers.pending[0].ms, 10000);
  EXPECT_EQ(rig.controller.figure().motionRequest()->sequence, sequence);  // not yet
  rig.timers.fireAll();
  // The motion played is the one returned earlier, not a new pick made when the timer fires.
  EXPECT_EQ(rig.lastMotion(), wave);
}

// The manual timers cannot be cancelled, so fireAll also runs callbacks whose greeting is void.
// The controller itself has to recognise these and do nothing.
TEST(DayEvents, LockingOrASecondUnlockWithinTenSecondsCancelsThePendingWave) {
  ControllerRig rig;
  // Uses up the day's first greeting, so each unlock below takes the path of the delayed wave.
  rig.controller.greetDay();
  const int sequence = rig.controller.figure().motionRequest()->sequence;
  rig.controller.greetOnUnlock();
  rig.controller.cancelGreeting();  // locked again
  rig.timers.fireAll();
  EXPECT_EQ(rig.controller.figure().motionRequest()->sequence, sequence);

  rig.controller.greetOnUnlock();
  const TolMotion second = rig.controller.greetOnUnlock();  // the first one's timer is void
  rig.timers.fireAll();
  // Two callbacks fired, but the sequence rose by one: only the later unlock's wave was requested.
  EXPECT_EQ(rig.controller.figure().motionRequest()->sequence, sequence + 1);
  EXPECT_EQ(rig.lastMotion(), second);
}

// Anything that watches for a changed request would miss a repeated motion if requests were equal
// by motion alone. The sequence number keeps two equal motions apart.
TEST(DayEvents, TheSameMotionTwiceIsTwoRequests) {
  ControllerRig rig;
  int published = 0;
  QObject::connect(&rig.controller.figure(), &TolFigureSignals::motionRequestChanged, [&] { ++published; });
  rig.controller.requestMotion(TolMotion::waveHand);
  const TolMotionRequest first = *rig.controller.figure().motionRequest();
  rig.controller.requestMotion(TolMotion::waveHand);
  const TolMotionRequest second = *rig.controller.figure().motionRequest();
  EXPECT_EQ(published, 2);
  EXPECT_EQ(second.sequence, first.sequence + 1);
  EXPECT_NE(first, second);
}

// Fifty picks make an accidental pass unlikely: a picker that could repeat itself would almost
// surely do so within them.
TEST(DayEvents, TwoWavesInARowDiffer) {
  TolMotionPicker picker(3);
  TolMotion last = picker.pickWave();
  for (int i = 0; i < 50; ++i) {
    const TolMotion next = picker.pickWave();
    EXPECT_NE(next, last);
    last = next;
  }
}

TEST(DayEvents, TheFridayDanceFromFivePmOncePerFriday) {
  struct Row {
    DateTime at;
    bool due;
  };
  ControllerRig rig;
  // 7 March 2025 is a Friday, and the rule starts at exactly 17:00:00, one second after the first
  // row. The Saturday and Thursday rows are later in the evening, so the weekday alone has to rule
  // them out.
  for (const Row& row : {Row{DateTime::local(2025, 3, 7, 16, 59, 59), false}, Row{DateTime::local(2025, 3, 7, 17, 0), true},
                         Row{DateTime::local(2025, 3, 8, 18, 0), false}, Row{DateTime::local(2025, 3, 6, 20, 0), false}})
    EXPECT_EQ(rig.controller.fridayDanceDue(row.at), row.due) << row.at.toIso8601String().toStdString();
  rig.now = DateTime::local(2025, 3, 7, 17, 0);
  EXPECT_TRUE(rig.controller.playFridayDance());
  EXPECT_EQ(rig.lastMotion(), TolMotion::fridayDance);
  EXPECT_EQ(rig.store->text(QStringLiteral("tol_friday_dance")), QStringLiteral("2025-3-7"));
  // Still the same Friday at 17:05: the day stored by the first dance refuses the second.
  rig.now = rig.now.addSeconds(300);
  EXPECT_FALSE(rig.controller.playFridayDance());
  // A week later the stored day no longer matches, so the dance is due again without anything
  // being cleared.
  rig.now = DateTime::local(2025, 3, 14, 17, 30);
  EXPECT_TRUE(rig.controller.playFridayDance());
}

TEST(DayEvents, TheMassageDayAndTheDaysFirstStart) {
  ControllerRig rig;
  EXPECT_FALSE(rig.controller.firstStartToday(rig.now));
  EXPECT_FALSE(rig.controller.massageDoneToday(rig.now));
  rig.controller.greetDay();
  // Asked a minute later, it returns the stored start of 08:00 and not the time of the question. A
  // day later the same entry no longer counts.
  EXPECT_EQ(rig.controller.firstStartToday(rig.now.addSeconds(60)), rig.now);
  EXPECT_FALSE(rig.controller.firstStartToday(rig.now.addDays(1)));
  rig.controller.markMassageDay(rig.now);
  EXPECT_TRUE(rig.controller.massageDoneToday(rig.now.addSeconds(3600)));
  EXPECT_FALSE(rig.controller.massageDoneToday(rig.now.addDays(1)));
  // From here on there is no store to remember a day in. The massage then reads as already done,
  // which keeps it from repeating without end, and the day's greeting is refused.
  rig.controller.setPreferenceStore({});
  EXPECT_TRUE(rig.controller.massageDoneToday(rig.now.addDays(1)));  // no store: no massage
  EXPECT_FALSE(rig.controller.greetDay());
}

TEST(Position, TheStoredTextReadsClampedOrNotAtAll) {
  // Numbers out of range are clamped to 0..1 and a space after the comma is allowed. Text without
  // exactly two finite numbers gives no position at all, so "nan" is refused and not clamped.
  const QList<std::pair<QString, std::optional<QPointF>>> rows = {
      {QStringLiteral("0.5,1.7"), QPointF(0.5, 1.0)}, {QStringLiteral("-0.2, 0.25"), QPointF(0.0, 0.25)},
      {QStringLiteral("0.5"), std::nullopt},          {QStringLiteral("a,0.5"), std::nullopt},
      {QStringLiteral("0.1,0.2,0.3"), std::nullopt},  {QStringLiteral("nan,0.5"), std::nullopt}};
  for (const auto& [text, position] : rows) EXPECT_EQ(parseTolPosition(text), position) << text.toStdString();
  // Written with four decimals and a decimal point, so 1/3 is stored as 0.3333 and reads back
  // slightly changed.
  EXPECT_EQ(tolPositionText(QPointF(0.5, 1.0 / 3.0)), QStringLiteral("0.5000,0.3333"));
}

TEST(Position, LoadedOnceAndResetAfterAnUnlock) {
  ControllerRig rig;
  // Written straight into the store, past the controller, to put an out-of-range value in front of
  // loadPosition.
  rig.store->setText(QStringLiteral("tol_position"), QStringLiteral("0.5,1.7"));
  rig.controller.loadPosition();
  EXPECT_EQ(rig.controller.position(), QPointF(0.5, 1.0));
  rig.controller.setPosition(QPointF(0.25, 0.75));
  EXPECT_EQ(rig.store->text(QStringLiteral("tol_position")), QStringLiteral("0.2500,0.7500"));
  // A full lock and unlock drops the position both in memory and in the store; if the stored entry
  // stayed, the next load would bring the old place back.
  rig.controller.onLockChanged(true);
  rig.controller.onLockChanged(false);
  EXPECT_FALSE(rig.controller.position());
  EXPECT_FALSE(rig.store->contains(QStringLiteral("tol_position")));
}

TEST(Utterance, AFinishWhileHeldIsPendingAndAForcedOneClosesWithoutAWink) {
  ControllerRig rig;
  rig.controller.showHelpPanel({});
  rig.controller.holdUtterance();
  // Held, so the finish is only noted: the utterance stays and finishPending reports it.
  rig.controller.finishUtterance();
  EXPECT_TRUE(rig.controller.finishPending());
  EXPECT_TRUE(rig.controller.utterance());
  // Taken after the pending finish, so the comparison below covers the forced close alone.
  const int winks = rig.controller.figure().winkCounter();
  rig.controller.finishUtterance(true);
  EXPECT_FALSE(rig.controller.utterance());
  EXPECT_FALSE(rig.controller.finishPending());
  EXPECT_EQ(rig.controller.figure().winkCounter(), winks);

  // Gives back the hold taken above, so that the next finish finds nothing in its way and closes
  // with a wink.
  rig.controller.releaseUtterance();
  rig.controller.showHelpPanel({});
  rig.controller.finishUtterance();  // nothing holds it: shown and closed
  EXPECT_FALSE(rig.controller.utterance());
  EXPECT_EQ(rig.controller.figure().winkCounter(), winks + 1);
}

TEST(Connectivity, BackOnlineRequestsTheReconnectedMotion) {
  ControllerRig rig;
  int reconnected = 0;
  QObject::connect(&rig.controller, &AssistantController::reconnected, [&] { ++reconnected; });
  rig.controller.setOffline(true);
  EXPECT_TRUE(rig.controller.figure().offline());
  // Repeating the same state must change nothing: three calls contain one return to online, so
  // reconnected is emitted once.
  rig.controller.setOffline(true);
  rig.controller.setOffline(false);
  EXPECT_EQ(rig.lastMotion(), TolMotion::reconnected);
  EXPECT_EQ(reconnected, 1);
}

// ---- obstruction reports ----

struct CountingSink : ui::TolObstructionSink {
  // Keeps each record in order of arrival and ignores the keys, since the test has a single scope.
  QList<ui::TolObstruction> reports;
  int removals = 0;
  void reportObstruction(ui::TolObstructionKey, const ui::TolObstruction& record) override { reports << record; }
  void unregisterObstruction(ui::TolObstructionKey) override { ++removals; }
};

TEST(Obstructions, AScopeReportsOncePerPassAndDropsItsRecordWhenGone) {
  auto sink = std::make_shared<CountingSink>();
  // The sink is installed for the whole process, so the test takes it out again at its end.
  ui::installTolObstructionSink(sink);
  {
    QWidget window;
    window.resize(400, 300);
    auto* bar = new QWidget;
    bar->setMinimumHeight(48);
    auto* scope = new ui::TolObstructionScope(ui::TolObstructionKind::bottomBar, bar, &window);
    scope->setGeometry(0, 252, 400, 48);
    window.show();
    // Six resizes, from 300 to 400 in steps of 20. Only the last may be reported, which is why the
    // area checked below is 400 by 48.
    for (int w = 300; w <= 400; w += 20) scope->resize(w, 48);  // laid out several times in one pass
    EXPECT_TRUE(scope->reportPending());
    // The report waits for the event loop; before this call it is only pending and the sink has
    // seen nothing.
    drainEvents();
    ASSERT_EQ(sink->reports.size(), 1);
    EXPECT_EQ(sink->reports[0].kind, ui::TolObstructionKind::bottomBar);
    EXPECT_EQ(sink->reports[0].area.size(), QSize(400, 48));
    // Areas are in global coordinates, so bars of different windows can be compared with each
    // other.
    EXPECT_EQ(sink->reports[0].area.topLeft(), scope->mapToGlobal(QPoint(0, 0)));
    // Switching reporting off withdraws the record, which is the one removal counted below, and
    // the resize after it must not produce a new report.
    scope->setReporting(false);
    scope->resize(380, 48);
    drainEvents();
    EXPECT_EQ(sink->reports.size(), 1);
    EXPECT_EQ(sink->removals, 1);
  }
  // A lower bound, because destroying the scope removes the record again even though reporting was
  // already off.
  EXPECT_GE(sink->removals, 2);  // the scope's destruction
  ui::installTolObstructionSink({});
}

TEST(Obstructions, TheControllerNotifiesOnlyForNewOrChangedRecords) {
  ControllerRig rig;
  int changed = 0;
  QObject::connect(&rig.controller, &AssistantController::changed, [&] { ++changed; });
  // Only the address serves as the key; the value is not used. It must stay the same across calls
  // for a later report to replace the earlier one.
  int key = 0;
  const ui::TolObstruction bar{ui::TolObstructionKind::bottomBar, QRect(0, 500, 800, 56), Qt::white, Qt::gray};
  rig.controller.setHiddenByScroll(true);
  drainEvents();
  // Hiding the figure may itself announce a change, so that is delivered first and the count
  // starts again from zero.
  changed = 0;
  rig.controller.reportObstruction(&key, bar);
  EXPECT_FALSE(rig.controller.hiddenByScroll());  // a new bar shows the figure again
  // Each step drains the events before counting, because the notification can arrive later than
  // the call that caused it.
  drainEvents();
  EXPECT_EQ(changed, 1);
  rig.controller.reportObstruction(&key, bar);
  drainEvents();
  EXPECT_EQ(changed, 1);  // unchanged: nothing
  ui::TolObstruction moved = bar;
  // The same key with an area 20 higher: a changed record, so it notifies and replaces the stored
  // one.
  moved.area.translate(0, -20);
  rig.controller.reportObstruction(&key, moved);
  drainEvents();
  EXPECT_EQ(changed, 2);
  EXPECT_EQ(rig.controller.obstructions().value(&key), moved);
  rig.controller.unregisterObstruction(&key);
  drainEvents();
  EXPECT_EQ(changed, 3);
  EXPECT_TRUE(rig.controller.obstructions().isEmpty());
  // The key is already gone, so removing it again must not notify.
  rig.controller.unregisterObstruction(&key);
  drainEvents();
  EXPECT_EQ(changed, 3);
}

}  // namespace
}  // namespace tolvane::help
