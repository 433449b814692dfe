#pragma once
// Paints one appointment tile model on any QPainter in the model's
// rectangle: background, a blocker's hatching, the body (names, times,
// room, position, status circle), the corner badges, the counter, the
// placeholder's ring and the highlight frame. The texts are those the
// model carries; painting evaluates no rule.

#include "tiles/AppointmentTileModel.h"

#include <QSizeF>

class QPainter;

namespace tolvane {

struct AppointmentTilePainter {
  AppointmentTileModel model;
  QString title{};  // drawn as the first line only when the model has no body
  QColor onPrimary{Qt::white};
  QString hoveredButton{};  // the key of the body button under the pointer

  void paint(QPainter& p, const QSizeF& size) const;
  // Whether `paint` clips what it draws inside the tile to the rounded
  // shape; not when all of it stays inside the shape anyway.
  bool clipsToShape() const;
  bool shouldRepaint(const AppointmentTilePainter& previous) const;
  // Whether painting both gives the same pixels: every field `paint` reads
  // is compared (stricter than `shouldRepaint`).
  bool paintsSameAs(const AppointmentTilePainter& other) const;
};

}  // namespace tolvane
