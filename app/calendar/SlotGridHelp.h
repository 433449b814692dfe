#pragma once
// What the help assistant is told about a point of a day's slot grid: the
// therapist band, a meeting, an absence, free time, a break or travel
// time, a gap between working blocks, or time outside working hours, with
// the rectangle the answer covers. Computed only when asked.

#include "slotgrid/SlotGridModel.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

namespace tolvane {

struct SlotGridHelp {
  QString title;
  QString text;
  QRectF rect;
  bool operator==(const SlotGridHelp&) const = default;
};

// "ganztägig" for the whole day, else "8:00 bis 12:30 Uhr" (an end of 1440
// reads 24:00).
QString formatMinuteRange(int start, int end);

// None without columns.
std::optional<SlotGridHelp> slotGridHelpAt(const SlotGridInputs& inputs, const QPointF& position);

}  // namespace tolvane
