#pragma once
// Paints a day's slot grid model and its previews on any QPainter, clipped
// to the day's rectangle. Painting only reads the model; every rule was
// evaluated when the model was built.

#include "calendar/SlotGridModel.h"
#include "calendar/SlotGridStatus.h"

#include <QBrush>
#include <QColor>
#include <QList>
#include <QSizeF>

#include <memory>

class QPainter;

namespace tolvane {

// The diagonal hatching of absences and breaks as a tiled brush, one per
// colour for the whole process (UI thread only).
QBrush cachedHatchBrush(const QColor& color);

struct DaySlotGridPainter {
  std::shared_ptr<const DaySlotGridModel> model;
  QList<SlotGridPreview> previews;
  QColor onPrimary{Qt::white};

  void paint(QPainter& p, const QSizeF& size) const;
  bool shouldRepaint(const DaySlotGridPainter& previous) const;
};

}  // namespace tolvane
