#pragma once
// The end of a benchmark's summary line: the goal and whether this run met
// it.
#include <QString>

namespace tolvane::bench {

// " goal <goal>: met" or " goal <goal>: not met".
inline QString verdict(const QString& goal, bool met) {
  return QStringLiteral(" goal %1: %2").arg(goal, met ? QStringLiteral("met") : QStringLiteral("not met"));
}

}  // namespace tolvane::bench
