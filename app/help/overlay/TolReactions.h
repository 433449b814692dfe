#pragma once
// The rules behind the figure's reactions and idle walks, as plain
// functions of the facts the overlay gathers: when activity counts, when a
// warning may startle it again, and when the once-a-day massage walk may
// start and where the figure walks to.
#include "core/DateTime.h"

#include <QPointF>
#include <QSizeF>

#include <optional>

namespace tolvane::help {

inline constexpr qint64 kTolActivityGapMs = 999;
inline constexpr qint64 kTolStartleGapMs = 10000;
inline constexpr qint64 kTolMassageAfterGreetingMs = 3600 * 1000;
inline constexpr qint64 kTolMassageIdleMs = 20000;
inline constexpr qint64 kTolMotionSettleMs = 3000;
inline constexpr int kTolMassageCheckMs = 30000;
inline constexpr int kTolDragTipCheckMs = 45000;
inline constexpr int kTolFridayCheckMs = 300000;

// A moment long past, so the first time check finds its interval elapsed.
DateTime tolLongAgo();
qint64 tolMsBetween(const DateTime& from, const DateTime& to);

// Activity raises the counter when forced or more than 999 ms after the
// last counted one.
bool tolActivityCounts(bool forced, const DateTime& lastCounted, const DateTime& now);
// A warning startles the figure at most once in 10 s.
bool tolStartleDue(const std::optional<DateTime>& lastReaction, const DateTime& now);

struct TolMassageBlockFacts {
  bool hostPresent = false;
  bool panelOpen = false;
  int hideCount = 0;
  bool dragging = false;
  bool hintShown = false;
  bool motionRequested = false;
  qint64 msSinceMotion = 0;
  bool focusInPopup = false;
};
bool massageBlocked(const TolMassageBlockFacts& f);

struct TolMassageFacts {
  bool hintsMayAct = true;  // no reduce motion, hint level not off
  bool doneToday = false;
  bool blocked = false;
  bool online = true;
  bool fridayDanceDue = false;
  std::optional<DateTime> firstGreetingToday;
  DateTime lastInput;
  DateTime now;
};
bool massageAllowed(const TolMassageFacts& f);

// The walk's goal for a point in the overlay's middle band (r1, r2 in
// 0..1): the figure stands beside the point, on the side the point lies
// towards from the figure's centre.
struct TolMassageWalk {
  QPointF point;
  bool rightSide = true;
  QPointF target;
};
TolMassageWalk tolMassageWalk(QSizeF overlay, QPointF restTopLeft, double edge, double r1, double r2);
// The middle of the overlay, where a celebration flies.
QPointF tolCelebrationTarget(QSizeF overlay, double edge);

}  // namespace tolvane::help
