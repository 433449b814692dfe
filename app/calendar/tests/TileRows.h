#pragma once
// Tile inputs for the tile tests: an appointment with its details, the
// therapist's colour index, the place the grid gives it and `now`.

#include "appointments/tests/TestRows.h"
#include "tiles/AppointmentTileModel.h"

#include <memory>

namespace tolvane::testrows {

inline AppointmentTileInputs tileInputsOf(const Appointment& a, const QRectF& slot, const DateTime& now,
                                          qint64 colorIndex = 3) {
  AppointmentTileInputs in;
  in.item = detailsOf(a);
  auto t = std::make_shared<Therapist>(therapist(a.therapistId));
  t->color = colorIndex;
  in.item.therapist = t;
  in.slot = slot;
  in.now = now;
  return in;
}

}  // namespace tolvane::testrows
