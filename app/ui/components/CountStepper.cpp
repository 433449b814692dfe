/*
 * Reads the count field's text, falling back to the current count when it is no whole number, and
 * bounds the result differently for a button step and for a typed value.
 */
#include "ui/components/CountStepper.h"

#include <algorithm>

namespace tolvane::ui {

namespace {

qint64 readCount(const QString& text, qint64 current) {
  bool ok = false;
  const qint64 typed = text.trimmed().toLongLong(&ok);
  return ok ? typed : current;
}

}  // namespace

qint64 steppedCount(const QString& fieldText, qint64 current, int step) {
  return std::clamp<qint64>(readCount(fieldText, current) + step, kCountStepperMin, kCountStepperMax);
}

CommittedCount committedCount(const QString& fieldText, qint64 current) {
  // A typed 5000 stays 5000 here, yet a following step of -1 gives 999.
  const qint64 value = std::max<qint64>(readCount(fieldText, current), kCountStepperMin);
  return {value, value != current};
}

}  // namespace tolvane::ui
