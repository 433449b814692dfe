#pragma once
// Tile inputs for the tile tests: an appointment with its details, the
// therapist's colour index, the place the grid gives it and `now`.

#include "appointments/tests/TestRows.h"
#include "tiles/AppointmentTileModel.h"
#include "ui/theme/Fonts.h"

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

// `now` of the tile body tests: Wednesday 7 January 2026, 12:00. Built on
// first use: the test main sets the time zone after static initialisation.
inline DateTime bodyNow() { return at(2026, 1, 7, 12, 0); }

// A tile at bodyNow(), the application's fonts loaded: the body measures
// its texts in them.
inline AppointmentTileInputs bodyTileOf(const Appointment& a, QRectF slot) {
  ui::loadApplicationFonts();
  return tileInputsOf(a, slot, bodyNow());
}

inline Appointment bodyLaterToday() { return appointment(7, at(2026, 1, 7, 14), at(2026, 1, 7, 14, 30)); }

}  // namespace tolvane::testrows
