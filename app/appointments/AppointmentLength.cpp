/*
 * Works out how many units an appointment takes and how many minutes that makes.
 * newAppointmentLength collects the inputs: minutes per unit from the practice, open units from
 * the prescription's appointments, and units per appointment from prescription, practice and
 * therapist. appointmentLengthFor then combines them. The counting helpers also serve checks on
 * whether a prescription still has room, so booking and checking measure units alike.
 */
#include "appointments/AppointmentLength.h"

#include "appointments/TherapistSchedule.h"
#include "model/DomainRules.h"

#include <algorithm>

namespace tolvane {

// Compares with the stored name of each preset, case included, so a code in other spelling gets
// the default instead of an error.
AppointmentDurationPreset parseAppointmentDurationPreset(const std::optional<QString>& code) {
  if (code) {
    for (AppointmentDurationPreset preset : enumValues<AppointmentDurationPreset>()) {
      if (storedName(preset) == *code) return preset;
    }
  }
  return AppointmentDurationPreset::alwaysHalfHour;
}

int minutesPerUnit(AppointmentDurationPreset preset) {
  switch (preset) {
    case AppointmentDurationPreset::always15Minutes: return 15;
    case AppointmentDurationPreset::always20Minutes: return 20;
    case AppointmentDurationPreset::always25Minutes: return 25;
    case AppointmentDurationPreset::alwaysHalfHour: return 30;
    case AppointmentDurationPreset::alwaysHour: return 60;
  }
  return 30;
}

int defaultAppointmentMinutes(const Office* office) {
  if (!office) return 30;
  return minutesPerUnit(parseAppointmentDurationPreset(office->appointmentDurationPreset));
}

// 0 stands in for a missing practice or setting and, like a negative value, ends as 1; 6 becomes
// 4. The cap is applied in 64 bits, before the narrowing to int.
int defaultUnitsPerAppointment(const Office* office) {
  const qint64 units = office ? office->defaultUnitsPerAppointmentSetting.value_or(0) : 0;
  return units > 0 ? int(std::min<qint64>(units, 4)) : 1;
}

// A 20-minute preset with 2 default units gives 40. Prescriptions are not considered here;
// newAppointmentLength does that.
int calendarDefaultMinutes(const Office* office) {
  return defaultAppointmentMinutes(office) * defaultUnitsPerAppointment(office);
}

// defaultMinutes comes from the caller and is not recomputed, so it should be the
// calendarDefaultMinutes of the same practice.
bool askUnitsOnSlotClick(const Office& office, int defaultMinutes, int requestedMinutes) {
  return office.askUnitsOnSlotClick.value_or(false) && defaultUnitsPerAppointment(&office) > 1 &&
         requestedMinutes == defaultMinutes;
}

AppointmentType appointmentTypeForRoles(const QList<TherapistRole>& roles) {
  if (roles.isEmpty()) return AppointmentType::physiotherapie;
  switch (roles.first()) {
    case TherapistRole::sportTherapist: return AppointmentType::sporttherapie;
    case TherapistRole::heilpraktiker: return AppointmentType::heilpraktiker;
    case TherapistRole::physiotherapist: return AppointmentType::physiotherapie;
  }
  return AppointmentType::physiotherapie;
}

// A prescription without a therapy type does not end the search; the therapist's roles are asked
// next.
AppointmentType therapyKindForBooking(const Prescription* prescription, const Therapist* therapist) {
  if (prescription && prescription->therapyType) return appointmentTypeFromStored(prescription->therapyType);
  if (!therapist) return AppointmentType::physiotherapie;
  return appointmentTypeForRoles(therapistRolesOf(*therapist));
}

// With neither prescription nor therapist this is true, which lets unitsPerAppointment reach the
// practice's default.
bool isPhysiotherapyPrescription(const Prescription* prescription, const Therapist* therapist) {
  return therapyKindForBooking(prescription, therapist) == AppointmentType::physiotherapie;
}

int unitsPerAppointment(const Prescription* prescription, const Office* office, const Therapist* therapist) {
  if (!isPhysiotherapyPrescription(prescription, therapist)) return 1;
  std::optional<qint64> units = prescription ? prescription->unitsPerAppointment : std::nullopt;
  // The practice steps in only when the prescription has no value. A stored 0 is a value: with a
  // practice default of 2 it still gives 1 unit.
  if (!units && office) units = office->defaultUnitsPerAppointmentSetting;
  if (!units || *units <= 0) return 1;
  return int(std::min<qint64>(*units, 4));
}

int countedUnits(const Appointment& appointment) {
  const qint64 units = appointment.units.value_or(1);
  return int(std::clamp<qint64>(units, 1, 4));
}

namespace {

// Over a list of appointments or of shared ones.
template <class Appointments>
QList<Appointment> countedOf(const Appointments& appointments) {
  QList<Appointment> out;
  for (const Appointment& appointment : appointments) {
    if (!isCanceledStatus(appointment)) out.append(appointment);
  }
  return out;
}

}  // namespace

QList<Appointment> countedAppointmentsOf(const QList<Appointment>& appointments) { return countedOf(appointments); }

QList<Appointment> countedAppointmentsOf(const PrescriptionWithDetails& prescription) {
  return countedOf(prescription.appointments);
}

// Adds up whatever it is given, cancelled appointments included; filter with countedAppointmentsOf
// first.
int sumAppointmentUnits(const QList<Appointment>& appointments) {
  int sum = 0;
  for (const Appointment& appointment : appointments) sum += countedUnits(appointment);
  return sum;
}

// Must give the same result as sumAppointmentUnits over countedAppointmentsOf, but without copying
// the appointments.
int bookedUnitsOf(const PrescriptionWithDetails& prescription) {
  // Summed where the rows are: the lists ask this for every prescription.
  int sum = 0;
  for (const Appointment& appointment : prescription.appointments)
    if (!isCanceledStatus(appointment)) sum += countedUnits(appointment);
  return sum;
}

// With 6 prescribed and two double and one single appointment booked, 6 - 5 = 1 remains. A missing
// prescribed number counts as 0, so a result of 0 can mean used up or not stated.
int remainingAppointmentCount(const PrescriptionWithDetails& prescription) {
  const qint64 prescribed = prescription.prescription->numberOfAppointments.value_or(0);
  return int(std::max<qint64>(prescribed - bookedUnitsOf(prescription), 0));
}

// With 2 units per appointment, 1 remaining gives 1, but 0 remaining gives 2: nothing left means
// no cap, so the result never falls below 1.
int effectiveUnits(int remaining, int unitsPerAppointment) {
  const int units = std::clamp(unitsPerAppointment, 1, 4);
  return remaining > 0 ? std::min(units, remaining) : units;
}

// With 20 minutes per unit and 2 units, an explicit 40 gives 40 minutes and 2 units, an explicit
// 30 gives 30 and 1. The comparison uses the capped units: with 1 remaining, an explicit 40 no
// longer matches 20 × 1 and counts as 1 unit.
AppointmentLength appointmentLengthFor(int minutesPerUnit, int remaining, int unitsPerAppointment,
                                       std::optional<int> explicitMinutes) {
  const int units = effectiveUnits(remaining, unitsPerAppointment);
  if (explicitMinutes && *explicitMinutes > 0) {
    return {*explicitMinutes, *explicitMinutes == minutesPerUnit * units ? units : 1};
  }
  return {minutesPerUnit * units, units};
}

// The prescription inside the details must be set, because remainingAppointmentCount dereferences
// it; office and therapist may be null.
AppointmentLength newAppointmentLength(std::optional<int> explicitMinutes, const Office* office,
                                       const PrescriptionWithDetails& prescription, const Therapist* therapist) {
  return appointmentLengthFor(defaultAppointmentMinutes(office), remainingAppointmentCount(prescription),
                              unitsPerAppointment(prescription.prescription.get(), office, therapist), explicitMinutes);
}

}  // namespace tolvane
