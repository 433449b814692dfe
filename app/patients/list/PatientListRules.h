#pragma once
// The patient list's small decisions, as pure functions: which patients need
// attention (open change proposals, new documents), the attention badge of a
// row with its tooltip and the patient-page tab a click opens, the texts of
// the next appointment, the therapist chips' colours, and the patient
// selection's own order. The list and the selection screens draw from these.

#include "core/DateTime.h"
#include "core/SharedItems.h"
#include "model/FeatureEnums.h"
#include "model/Patient.h"
#include "model/PatientRecords.h"
#include "ui/components/Badges.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tolvane {
using PatientItems = SharedList<PatientWithDetails>;
}

namespace tolvane::patients {

// "[PatientWithDetails(patient: Patient(id: 5)), …]" for the text forms.
QString patientItemsText(const PatientItems& items);

// Not deleted, no blocker, and neither cancelled nor a no-show (stricter
// than the read models' isActiveAppointment, which keeps no-shows).
bool isActiveForPatientList(const Appointment& appointment);

// Whether a signed submission asks for a change: a complaint proposal when
// its "complaints" is a non-empty list; any other when one of the proposed
// master-data values differs from the patient's.
bool proposalHasChanges(const PatientSignature& signature, const Patient& patient);

// Per listed patient: the open change requests, i.e. anamnesis forms
// "received" and other submissions "pending" that propose a change. Rows of
// unlisted patients and deleted rows count nowhere.
QHash<qint64, int> pendingProposalCounts(const QList<PatientSignature>& signatures, const PatientItems& patients);

// Per patient of `patientIds`: the files the patient uploaded
// ("patient_upload_…" as the last path segment) that the practice has not
// seen yet and that are not deleted.
QHash<qint64, int> countNewPatientDocuments(const QList<PatientImage>& images, const QSet<qint64>& patientIds);

// 0 without an id; the map's count when it holds the id; else 1 when the
// set holds it; else 0.
int patientCount(std::optional<qint64> patientId, const QHash<qint64, int>& counts, const QSet<qint64>& ids);

// The three attention counts of one patient.
struct PatientAttention {
  int expiredPrescriptions = 0;  // d
  int changeRequests = 0;        // e
  int newDocuments = 0;          // a
  bool operator==(const PatientAttention&) const = default;
};

// The badge: the sum as its count, error tone with expired prescriptions or
// new documents (else warning), one tooltip line per kind; none below 1.
std::optional<ui::NavBadge> patientBadgeInfo(const PatientAttention& attention);

// The tab a click opens: change requests first, then expired prescriptions,
// then documents, else the master data.
PatientDetailTab initialPatientTab(const PatientAttention& attention);
// The tab's index in the page's full tab order (0 … 4).
int patientTabIndex(PatientDetailTab tab);

// "Heute 14:30" / "Morgen 00:30" / "Mo., 12.05. 09:00"; "" without a start.
QString nextAppointmentLabel(const std::optional<DateTime>& start, const DateTime& now);
// The weekday form alone, without "Heute"/"Morgen" (the selection's column).
QString appointmentStartLabel(const std::optional<DateTime>& start);

// The therapist filter chips' colours by the therapist's colour index
// (modulo 10, never negative).
QColor filterChipPalette(qint64 colorIndex);

// The patient selection's order: none keeps the list's order; else a sort by
// the key where names compare as written (case-sensitive), missing birth
// dates and appointments count as greater, so that they come first in
// descending order; no tie-break.
PatientItems selectionOrder(const PatientItems& patients, const std::optional<QString>& sortKey, bool ascending,
                            bool lastNameFirst);

}  // namespace tolvane::patients
