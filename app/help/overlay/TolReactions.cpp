/*
 * Decides from its arguments and the header's constants alone, keeping no state between calls. The
 * time rules rest on one millisecond difference, and each picks its own boundary, exclusive or
 * inclusive. massageAllowed does not call massageBlocked; it takes a blocked flag among its facts.
 */
#include "help/overlay/TolReactions.h"

namespace tolvane::help {

DateTime tolLongAgo() { return DateTime::local(2000, 1, 1, 0, 0); }

// Drops the part below a millisecond and turns negative when to lies before from, so a clock set
// back reads as no time elapsed.
qint64 tolMsBetween(const DateTime& from, const DateTime& to) {
  return (to.microsecondsSinceEpoch() - from.microsecondsSinceEpoch()) / 1000;
}

// Strictly greater: a gap of 999 ms is not counted, one of 1000 ms is.
bool tolActivityCounts(bool forced, const DateTime& lastCounted, const DateTime& now) {
  return forced || tolMsBetween(lastCounted, now) > kTolActivityGapMs;
}

bool tolStartleDue(const std::optional<DateTime>& lastReaction, const DateTime& now) {
  return !lastReaction || tolMsBetween(*lastReaction, now) >= kTolStartleGapMs;
}

bool massageBlocked(const TolMassageBlockFacts& f) {
  // A motion blocks only while it is requested and younger than 3000 ms; msSinceMotion means
  // nothing without the request.
  return !f.hostPresent || f.panelOpen || f.hideCount > 0 || f.dragging || f.hintShown ||
         (f.motionRequested && f.msSinceMotion < kTolMotionSettleMs) || f.focusInPopup;
}

bool massageAllowed(const TolMassageFacts& f) {
  if (!f.hintsMayAct || f.doneToday || f.blocked || !f.online || f.fridayDanceDue) return false;
  // Has to stay ahead of the next check, which dereferences the optional.
  if (!f.firstGreetingToday) return false;
  if (tolMsBetween(*f.firstGreetingToday, f.now) < kTolMassageAfterGreetingMs) return false;
  return tolMsBetween(f.lastInput, f.now) >= kTolMassageIdleMs;
}

TolMassageWalk tolMassageWalk(QSizeF overlay, QPointF rest, double d, double r1, double r2) {
  TolMassageWalk w;
  // On an overlay 1000 wide, r1 = 0 gives x = 300 and r1 = 1 gives 700.
  w.point = QPointF(overlay.width() * (0.3 + 0.4 * r1), overlay.height() * (0.3 + 0.4 * r2));
  w.rightSide = w.point.x() >= rest.x() + d / 2;
  const double y = w.point.y() - 0.89 * d;
  // Targets are top-left corners. With d = 100 and a point at x = 500, the right side gives x =
  // 400, so the figure's right edge meets the point; the left side gives 500.
  w.target = w.rightSide ? QPointF(w.point.x() - d, y) : QPointF(w.point.x(), y);
  return w;
}

QPointF tolCelebrationTarget(QSizeF overlay, double d) {
  return {(overlay.width() - d) / 2, (overlay.height() - d) / 2};
}

}  // namespace tolvane::help
