#pragma once
// The end of a benchmark's summary line: the goal and whether this run met
// it.
#include <QString>

namespace tolvane::bench {

// " goal <goal>: met" or " goal <goal>: not met".
inline QString verdict(const QString& goal, bool met) {
  return QStringLiteral(" goal %1: %2").arg(goal, met ? QStringLiteral("met") : QStringLiteral("not met"));
}

// The same with the measured reason of a missed goal: " goal <goal>: not
// met (<reason>)"; a met goal prints no reason.
inline QString verdict(const QString& goal, bool met, const QString& reason) {
  if (met || reason.isEmpty()) return verdict(goal, met);
  return verdict(goal, met) + QStringLiteral(" (%1)").arg(reason);
}

}  // namespace tolvane::bench
