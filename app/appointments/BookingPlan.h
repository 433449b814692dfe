#pragma once
// What the booking of one appointment at a chosen start decides, from plain
// facts: whether the signed-in user may create appointments, which therapist
// takes it, its kind, length and end, whether the patient is elsewhere then,
// whether the therapist's other appointments leave room for its break and
// travel, and the row that is written. After the write, what the
// confirmation adds (a note on the prescription's validity, the
// small-business limit). The booking in scheduling/BookSlot.cpp gathers the
// facts, writes the plan and reports; nothing here reads a store, awaits or
// shows anything.

#include "appointments/AppointmentLength.h"
#include "appointments/PrescriptionValidity.h"
#include "core/DateTime.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Office.h"
#include "model/Patient.h"
#include "model/StoredEnums.h"
#include "model/Staff.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace tolvane {

inline constexpr const char* kNoActiveTherapistText = "Kein aktiver Therapeut für diesen Patienten gefunden.";

// The therapist a booking goes to: the chosen one; else the therapist of
// the prescription's first appointment that is not cancelled; else the
// patient's assigned therapist while active; else none.
std::optional<qint64> bookingTherapistId(std::optional<qint64> chosen, const PrescriptionWithDetails& prescription,
                                         const PatientWithDetails& patient);

struct BookingFacts {
  // The permission service's refusal of "Termine erstellen", if any.
  std::optional<QString> permissionRefusal;
  PrescriptionWithDetails prescription;
  PatientWithDetails patient;
  std::optional<qint64> chosenTherapistId;
  DateTime start;
  std::optional<int> minutes;  // an explicit length
  bool homeVisit = false;
  // The practice's therapists (the booking's one is looked up by id).
  QList<Therapist> therapists;
  std::optional<Office> office;
  qint64 officeId = 0;
  // The patient's active appointments from a day before the start to a day
  // after the end (a wider window decides the same).
  QList<Appointment> patientDay;
  // The therapist's, the same way; read only where break or travel apply.
  QList<Appointment> therapistDay;
};

struct BookingPlan {
  Appointment row;  // what is written (no id yet)
  AppointmentType type = AppointmentType::physiotherapie;
  // Treatments of the prescription the stored appointment is linked to.
  QList<qint64> treatmentIds;
  // Only a booking without prescription counts towards the small-business
  // limit, so only then is the year's revenue asked for.
  bool checksSmallBusinessLimit = false;
  bool operator==(const BookingPlan&) const = default;
};

struct BookingRefusal {
  enum class Kind {
    permissionDenied,  // the permission-denied toast
    error,             // the error toast
  };
  Kind kind = Kind::error;
  // The shown text; holds "%1" where it names `person` (shown on screen,
  // never written to the log).
  QString text;
  std::optional<QString> person;
  bool operator==(const BookingRefusal&) const = default;
};

using BookingDecision = std::variant<BookingPlan, BookingRefusal>;

// In this order: the permission refusal; no therapist ("Kein aktiver
// Therapeut …"); the patient's overlapping appointment ("%1 hat um HH:MM
// bereits einen Termin."); the spacing conflict with the therapist's day.
// Else the plan. A booking without patient id is refused with an empty
// text (nothing is shown).
BookingDecision planBooking(const BookingFacts& facts);

// What the confirmation of a stored booking adds: the prescription's
// validity note (the stored appointment itself not counted), and, when the
// year's revenue was read and the booking falls in the current year, the
// small-business notice for the prescription's treatments at the
// patient's (or the prescription's) insurance.
struct BookingReportFacts {
  PrescriptionWithDetails prescription;
  PatientWithDetails patient;
  DateTime start;
  std::optional<qint64> storedId;
  std::optional<SmallBusinessRevenue> revenue;
  DateTime now;
};
struct BookingReport {
  std::optional<QString> note;  // the lines joined, none without any
  bool warning = false;         // the small-business notice makes it a warning
  bool operator==(const BookingReport&) const = default;
};
BookingReport bookingReport(const BookingReportFacts& facts);

}  // namespace tolvane
