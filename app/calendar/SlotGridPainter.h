#pragma once
// Paints a day's slot grid model and its previews on any QPainter, clipped
// to the day's rectangle. Painting only reads the model; every rule was
// evaluated when the model was built.

#include "slotgrid/SlotGridModel.h"
#include "calendar/SlotGridStatus.h"

#include <QBrush>
#include <QColor>
#include <QList>
#include <QSizeF>

#include <memory>

class QPainter;

namespace tolvane {

// The diagonal hatching of absences and breaks as a tiled brush, one per
// colour for the whole process (any thread).
QBrush cachedHatchBrush(const QColor& color);

struct DaySlotGridPainter {
  std::shared_ptr<const DaySlotGridModel> model;
  QList<SlotGridPreview> previews;
  QColor onPrimary{Qt::white};
  // Only what meets this rectangle is drawn (the rest lies outside the
  // painter's clip); empty: everything.
  QRectF exposed{};

  void paint(QPainter& p, const QSizeF& size) const;
  bool shouldRepaint(const DaySlotGridPainter& previous) const;
};

// Where the pictures of two models of one day can differ: the rectangles
// of the parts that are not painted alike, in painting order (the common
// runs at the start and end of each kind of part are left out). Previews
// are not part of a model.
QList<QRectF> slotGridChangedAreas(const DaySlotGridModel& before, const DaySlotGridModel& after);

}  // namespace tolvane
