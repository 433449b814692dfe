#pragma once
// How many treatment units a new appointment takes and how long it is: the
// practice's duration preset and default units, the prescription's units
// per appointment and the units still open on it, the calendar's default
// length for a click into a free slot, whether that click first asks for a
// single or a double appointment, and the type a new appointment gets.
// Stateless; nothing here writes.

#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Appointment.h"
#include "model/Office.h"
#include "model/Prescription.h"
#include "model/Staff.h"
#include "model/StoredEnums.h"

#include <QList>
#include <QString>
#include <optional>

namespace tolvane {

// The preset whose stored code equals the text exactly; any other text and
// none give alwaysHalfHour.
AppointmentDurationPreset parseAppointmentDurationPreset(const std::optional<QString>& code);
// 15, 20, 25, 30 or 60.
int minutesPerUnit(AppointmentDurationPreset preset);

// Minutes of one unit under the practice's preset; 30 without a practice.
int defaultAppointmentMinutes(const Office* office);
// The practice's default units above 0, capped at 4; otherwise 1.
int defaultUnitsPerAppointment(const Office* office);
// The calendar's default length of a new appointment: minutes per unit ×
// default units.
int calendarDefaultMinutes(const Office* office);
// A click asks "Einzel- oder Doppeltermin?" only when the practice wants
// it, books more than one unit by default and the click asks for the
// default length.
bool askUnitsOnSlotClick(const Office& office, int defaultMinutes, int requestedMinutes);

// By the first role; physiotherapy without roles.
AppointmentType appointmentTypeForRoles(const QList<TherapistRole>& roles);
// The prescription's therapy type when it names one, else the therapist's
// first role, else physiotherapy.
AppointmentType therapyKindForBooking(const Prescription* prescription, const Therapist* therapist);
bool isPhysiotherapyPrescription(const Prescription* prescription, const Therapist* therapist = nullptr);
// 1..4: one unit outside physiotherapy; otherwise the prescription's units
// per appointment, else the practice's default.
int unitsPerAppointment(const Prescription* prescription, const Office* office, const Therapist* therapist = nullptr);

// An appointment's units clamped to 1..4 (none or below 1 count as 1).
int countedUnits(const Appointment& appointment);
// The appointments that are not cancelled; no-shows use up their units.
QList<Appointment> countedAppointmentsOf(const QList<Appointment>& appointments);
QList<Appointment> countedAppointmentsOf(const PrescriptionWithDetails& prescription);
int sumAppointmentUnits(const QList<Appointment>& appointments);
int bookedUnitsOf(const PrescriptionWithDetails& prescription);
// Prescribed minus booked units, never below 0.
int remainingAppointmentCount(const PrescriptionWithDetails& prescription);
// Units per appointment clamped to 1..4, capped at `remaining` when some
// remain.
int effectiveUnits(int remaining, int unitsPerAppointment);

struct AppointmentLength {
  int minutes = 0;
  int units = 1;
  bool operator==(const AppointmentLength&) const = default;
};

// An explicit length above 0 is taken as it is and keeps the units only
// when it is exactly minutes per unit × units (else one unit); without
// one the length follows the units.
AppointmentLength appointmentLengthFor(int minutesPerUnit, int remaining, int unitsPerAppointment,
                                       std::optional<int> explicitMinutes = std::nullopt);
// The length and units of a new appointment on the prescription.
AppointmentLength newAppointmentLength(std::optional<int> explicitMinutes, const Office* office,
                                       const PrescriptionWithDetails& prescription,
                                       const Therapist* therapist = nullptr);

}  // namespace tolvane
