#pragma once
// The order of a patient list: a chosen sort key with its tie-breaks, or,
// without one, the patients needing attention first and (with an empty
// search) the patients who are in the practice right now on top. Free
// functions over everything they need; the list's state holder calls them
// and keeps the inputs (and the minute refresh of the current appointments).

#include "core/DateTime.h"
#include "core/SharedItems.h"
#include "model/Appointment.h"
#include "model/Patient.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tolvane {
using PatientItems = SharedList<PatientWithDetails>;
}

namespace tolvane::patients {

// The sort keys of the list's column headers.
inline constexpr const char* kSortByName = "name";
inline constexpr const char* kSortByBirthDate = "birthDate";
inline constexpr const char* kSortByNextAppointment = "nextAppointment";
inline constexpr const char* kSortByTherapist = "therapist";

// A stable sort by one key ("name", "birthDate", "nextAppointment",
// "therapist"; any other key compares equal), ties by name, then by id
// (missing id 0). Names compare as shown (formatPersonName, lower case, no
// umlaut folding) by UTF-16 code units; the therapist as "first last"
// without case change, "" for none. Missing birth dates and appointments
// sort last in both directions.
PatientItems sortByKey(const PatientItems& patients, const QString& key, bool ascending, bool lastNameFirst);

// Patient id → the start of the appointment the patient is in now: not
// deleted, no blocker, not cancelled and no no-show, started at or before
// `now` and ended at most 15 minutes ago; the earliest such start.
QHash<qint64, DateTime> currentAppointmentStarts(const QList<Appointment>& appointments, const DateTime& now);
QHash<qint64, DateTime> currentAppointmentStarts(const SharedList<Appointment>& appointments, const DateTime& now);

// The patients needing attention: pending proposals, expired prescriptions
// and new documents (the keys of the counts).
QSet<qint64> attentionPatientIds(const QSet<qint64>& pendingProposals, const QSet<qint64>& expiredPrescriptions,
                                 const QHash<qint64, int>& newDocumentCounts);

struct PatientOrderInputs {
  std::optional<QString> sortKey;  // none: the attention order
  bool ascending = false;
  bool lastNameFirst = false;
  QSet<qint64> attentionIds;
  QString searchText;
  QHash<qint64, DateTime> currentAppointmentStarts;
};

// With a sort key, sortByKey alone. Else the attention group first (each
// group in its order); with a blank search the patients with a current
// appointment then lead, by its start (equal starts keep their order).
PatientItems orderPatients(const PatientItems& patients, const PatientOrderInputs& inputs);

}  // namespace tolvane::patients
