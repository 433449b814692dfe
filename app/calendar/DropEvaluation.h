#pragma once
// Where an appointment tile dragged over one day's slot grid would land and
// whether it may: the slot under the tile's top edge, the therapist column
// under the pointer, and the refusal sentence or none. A place blocked only
// by a neighbouring appointment of the same therapist (its time, its break
// to the next grid line or its travel time) is corrected silently to the
// nearest start within one slot length that fits; availability reasons and
// patient double bookings are never corrected. Pure values, no widget.

#include "appointments/SpacingRules.h"
#include "slotgrid/Availability.h"
#include "calendarevents/CalendarNotifiers.h"
#include "core/DateTime.h"
#include "data/readmodels/PatientReadModels.h"
#include "model/Appointment.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

namespace tolvane {

// The one day's grid the tile is dragged over.
struct DropGrid {
  SlotDay day;  // the grid's date (local midnight) and its availability facts
  double width = 0;
  double pixelsPerMinute = 1;
  int openingHour = 0;
  int slotLength = 15;
  QList<AppointmentWithDetails> appointments;  // the day's, all therapists
  QList<TherapistWithDetails> schedules;       // in column order (ids ascending)
  SlotSettings settings;
};

struct DropTarget {
  std::optional<QString> sentence;  // none: it may land
  DateTime start;
  bool operator==(const DropTarget&) const = default;
};

struct DropEvaluation {
  DateTime start;
  std::optional<Therapist> therapist;  // none: a grid without columns (the item's own)
  int minutes = 0;
  std::optional<QString> sentence;  // "%1" where it names `person`
  // The patient a refusal names: shown on screen, never written to the log.
  std::optional<QString> person;
  CalendarDragState dragState;
  // The refusal as the screen shows it.
  std::optional<QString> shownSentence() const {
    if (!sentence || !person) return sentence;
    return QString(*sentence).replace(QStringLiteral("%1"), *person);
  }
};

// The dragged appointment's length in whole minutes.
int draggedMinutes(const AppointmentWithDetails& item);

// The slot start under y (none above the day or from 24:00 on).
std::optional<DateTime> dropSlotStartAt(const DropGrid& grid, double y);
// The column under x, clamped to the columns; none without columns.
const TherapistWithDetails* dropTherapistAt(const DropGrid& grid, double x);
// The opening hour plus y in whole seconds, halves away from zero.
DateTime exactTimeAt(const DropGrid& grid, double y);

// Every other live, not cancelled appointment of the therapist too close to
// [start, start + L) by the spacing test (free slots included).
QList<Appointment> conflictingAppointments(const DropGrid& grid, const AppointmentWithDetails& item,
                                           const DateTime& start, const Therapist& therapist);
// The sentence for the spacing conflict with `existing`.
QString spacingSentence(const DateTime& start, const DateTime& end, const Appointment& existing, bool newIsHomeVisit,
                        const SlotSettings& settings, const QString& therapistName);
// Why the item may not land at exactly `start`, without any search.
std::optional<QString> dropReasonAt(const DropGrid& grid, const AppointmentWithDetails& item, const DateTime& start,
                                    const TherapistWithDetails& therapist);
// The nearest start in `direction` (+1 later, −1 earlier), at most one slot
// length away and never across another appointment, at which it fits.
std::optional<DateTime> nearestFreeStart(const DropGrid& grid, const AppointmentWithDetails& item,
                                         const DateTime& slotStart, const TherapistWithDetails& therapist,
                                         const QList<Appointment>& conflicts, int direction);
// The landing start and its sentence for the slot start S and the exact
// time E of the tile's top edge.
DropTarget resolveDropTarget(const DropGrid& grid, const AppointmentWithDetails& item, const DateTime& slotStart,
                             const DateTime& exact, const TherapistWithDetails& therapist);

// One evaluation for the tile's top-left corner in grid coordinates and the
// pointer's x offset inside the tile; none where the top edge has no slot.
std::optional<DropEvaluation> evaluateDrop(const DropGrid& grid, const QPointF& tileTopLeft, double anchorX,
                                           const AppointmentWithDetails& item);

}  // namespace tolvane
