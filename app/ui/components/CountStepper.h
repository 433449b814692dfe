#pragma once
// The count field with "Verringern" / "Erhöhen" that lists of chosen items
// use (a treatment's units on a prescription): the buttons keep the count
// between 1 and 999; a typed count is taken when the field loses the
// focus, at least 1 and otherwise as typed. Pure.

#include <QString>

namespace tolvane::ui {

inline constexpr qint64 kCountStepperMin = 1;
inline constexpr qint64 kCountStepperMax = 999;

// The field's trimmed text as a whole number, else `current`, plus `step`,
// kept within 1 … 999. Always reported.
qint64 steppedCount(const QString& fieldText, qint64 current, int step);

// What the field holds after it lost the focus: the text read the same
// way, below 1 made 1; reported only when it differs from `current`.
struct CommittedCount {
  qint64 value = 1;
  bool report = false;
  bool operator==(const CommittedCount&) const = default;
};
CommittedCount committedCount(const QString& fieldText, qint64 current);

}  // namespace tolvane::ui
