#pragma once
// Lengthening or shortening an appointment by a tile edge: the snapped
// change of the dragged edge within its limits, the two checks before the
// new length is saved (the therapist's availability at the new times and
// the units for the new length), and the tile's geometry while the saved
// row is on its way. Pure values, no widget.

#include "core/DateTime.h"
#include "data/readmodels/PatientReadModels.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Appointment.h"
#include "model/Office.h"
#include "model/StoredEnums.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvane {

// The edge's snapped change in minutes for a pointer movement of
// `dragDistance` pixels: whole steps (halves away from zero) clamped to the
// limits: the top edge from the earliest start (−1440 without one, never
// above 0) to duration − step, the bottom edge from step − duration to the
// latest end (1440 without one, never below 0). 0 when the limits cross or
// there is no scale.
struct ResizeEdge {
  bool top = false;
  DateTime start;
  DateTime end;
  std::optional<DateTime> earliestStart;
  std::optional<DateTime> latestEnd;
  int stepMinutes = 15;
};
int snappedResizeDelta(const ResizeEdge& edge, double dragDistance, double pixelsPerMinute);
// The times after a change of the edge; none when the end is not after the start.
std::optional<std::pair<DateTime, DateTime>> resizedTimes(const ResizeEdge& edge, int deltaMinutes);

// Why the therapist cannot take the new times: "Urlaub" (absent then),
// "Meeting" (a meeting of the weekday overlaps, whenever it was created),
// "Keine Arbeitszeit" (working windows that day, none holding the range);
// none for a therapist not in `schedules` or a day without any window.
// Holidays are not looked at.
std::optional<QString> resizeBlockReason(const QList<TherapistWithDetails>& schedules, const Appointment& appointment,
                                         const DateTime& start, const DateTime& end, SchedulingMode mode);

// The units for a new length of `minutes`: at most the prescription's
// units per appointment (1..4), lowered to what remains of it when
// something remains; the length over the practice's default length, to the
// nearest whole number; 1 when either length is not positive.
int unitsForResizedLength(const Appointment& appointment, int minutes, const Office* office,
                          const PrescriptionWithDetails* prescription, const Therapist* therapist);

}  // namespace tolvane
