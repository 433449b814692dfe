#pragma once
// The end of a benchmark's summary line: the goal and whether this run met
// it. A run on a smaller practice than the one the goal is stated for never
// counts as met; it says the size it ran on instead.
#include <QString>

namespace tolvane::bench {

// " goal <goal>: met" or " goal <goal>: not met".
inline QString verdict(const QString& goal, bool met) {
  return QStringLiteral(" goal %1: %2").arg(goal, met ? QStringLiteral("met") : QStringLiteral("not met"));
}

// The same for a goal stated for `statedRows` rows, judged only on a run of
// at least that many rows (`ranRows`).
inline QString verdictAtSize(const QString& goal, bool met, qint64 ranRows, qint64 statedRows) {
  if (ranRows >= statedRows) return verdict(goal, met);
  return QStringLiteral(" goal %1: not met (ran on %2 rows, the goal is for %3)")
      .arg(goal, QString::number(ranRows), QString::number(statedRows));
}

}  // namespace tolvane::bench
