#pragma once
// Paints one appointment tile model on any QPainter in the model's
// rectangle: background, a blocker's hatching, the name, the corner
// badges, the counter, the placeholder's ring and the highlight frame.
// The texts are those the model carries; painting evaluates no rule.

#include "calendar/AppointmentTileModel.h"

#include <QSizeF>

class QPainter;

namespace tolvane {

struct AppointmentTilePainter {
  AppointmentTileModel model;
  QString title;  // the first line of the body
  QColor onPrimary{Qt::white};

  void paint(QPainter& p, const QSizeF& size) const;
  bool shouldRepaint(const AppointmentTilePainter& previous) const;
};

}  // namespace tolvane
