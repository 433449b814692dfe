#pragma once
// The demo practice's invented data set as pure functions of the practice's
// ids, its insurance scope and the seeding's clock: the rows are generated
// at the moment of seeding from the constant tables in DemoData.cpp, no
// personal data is shipped, and every patient's address is at the reserved
// domain "demo.invalid". DemoPracticeSeeder writes them.

#include "core/DateTime.h"
#include "core/Json.h"
#include "model/Appointment.h"
#include "model/Communication.h"
#include "model/Invoice.h"
#include "model/Office.h"
#include "model/Patient.h"
#include "model/PatientRecords.h"
#include "model/Prescription.h"
#include "model/Staff.h"
#include "model/StoredEnums.h"
#include "model/Waitlist.h"
#include "onboarding/PracticeData.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvane::onboarding::demo {

inline const QString kDemoDomain = QStringLiteral("demo.invalid");
inline constexpr int kDemoPatientCount = 50;
inline constexpr int kDemoAppointmentBlock = 20;

// The patient positions whose prescriptions lie 63 days back.
const QList<int>& oldPrescriptionPositions();
bool isOldPrescriptionPosition(int position);

// Today − d as a calendar day (normalised), at the given wall-clock time.
DateTime daysBefore(const DateTime& today, int days, int hour = 0, int minute = 0);
// The Monday of today's week at 00:00.
DateTime mondayOf(const DateTime& today);

// "maria.schneider": lower case, umlauts and ß spelt out, only a–z and 0–9.
QString localPartOfName(const QString& name);
bool isDemoAddress(const std::optional<QString>& email);

// ---- practice data ----
// The demo's values for the fields of `office` that are missing or blank.
PracticeDataFields demoPracticeFill(const std::optional<Office>& office);
// Leaving the demo: an empty text for every field that still holds its
// demo value (trimmed), nothing for the others.
PracticeDataFields demoPracticeDefaults(const Office& office);

// ---- people ----
QList<Therapist> demoTherapists(qint64 officeId);
// Even positions Monday–Friday 08:00–12:00 and 13:00–16:00, odd positions
// Monday–Thursday 10:00–14:00 and 15:00–19:00.
QList<TherapistWorkingHours> demoWorkingHours(qint64 therapistId, qint64 officeId, int position, const DateTime& now);
QList<Patient> buildDemoPatients(qint64 officeId, const QList<qint64>& therapistIds, InsuranceScope scope,
                                 const DateTime& today);

// ---- complaints ----
struct DemoComplaint {
  QString description;
  qint64 painLevel = 0;
  QStringList painCharacter;
  Json data;  // {"strokes": [[{x, y} × 40]]}
};
// The complaint of patient j (j < 34), none beyond the sequence.
std::optional<DemoComplaint> demoComplaintFor(int j);
inline constexpr int kDemoComplaintCount = 34;

// ---- prescriptions and appointments ----
// Patient id → prescription id, in the order they were made.
using PrescriptionMap = QList<QPair<qint64, qint64>>;
std::optional<qint64> prescriptionOf(const PrescriptionMap& map, qint64 patientId);
// Adds or replaces the patient's entry (a later one replaces, keeping its place).
void putPrescription(PrescriptionMap& map, qint64 patientId, qint64 prescriptionId);

// The invoiced patients' positions, invoice c at place c: the first nine
// positions that are neither old-prescription ones nor without a
// prescription (`hasPrescription`).
QList<int> demoInvoicedPositions(int patientCount, const std::function<bool(int position)>& hasPrescription);
// Invoice c's date: today − 4·c days at 10:00.
DateTime demoInvoiceDate(const DateTime& today, int c);

// An invoiced patient's prescription is dated a week before its invoice, and
// two weeks before the Monday of this week at the latest (before any of its
// appointments).
QList<Prescription> buildDemoPrescriptions(qint64 officeId, const QList<Patient>& patients, const DateTime& today,
                                           const DateTime& now);
// An invoice bills its prescription's appointments, so an invoiced patient
// gets no appointment after the invoice's date: that slot goes to the next
// patient who is free then.
QList<Appointment> buildDemoAppointments(qint64 officeId, const QList<qint64>& therapistIds,
                                         const QList<qint64>& patientIds, const PrescriptionMap& prescriptions,
                                         const DateTime& today, const DateTime& now);

// ---- billing ----
// "R" yy MM "-" (office id mod 1000) × 100 + c, five digits.
QString demoInvoiceNumber(qint64 officeId, const DateTime& today, int c);
// The invoice date + 6 days when that is not after now; else yesterday at
// 10:00 when that is after the invoice date; else the invoice date.
DateTime demoBookingDate(const DateTime& invoiceDate, const DateTime& now);
QList<Invoice> buildDemoInvoices(qint64 officeId, const QList<qint64>& patientIds, const PrescriptionMap& prescriptions,
                                 qint64 priceCents, InsuranceScope scope, const DateTime& today);

// The four further bank transactions (a partial payment only with an
// issued invoice). `names` are the live patients' full names in order.
struct DemoIssuedInvoice {
  QString number;
  qint64 totalCents = 0;
  QString patientName;  // empty: the fallback name
};
QList<BankTransaction> buildDemoExtraTransactions(qint64 officeId, const QStringList& names,
                                                  const std::optional<DemoIssuedInvoice>& issued,
                                                  const DateTime& today, const DateTime& now);

// ---- messages ----
struct DemoRecipient {
  qint64 id = 0;
  QString email, firstName, lastName;
};
struct DemoInvoiceRef {
  std::optional<qint64> id;
  qint64 patientId = 0;
  QString number;
};
// The held and sent e-mails and the letters, in their order.
QList<SentEmail> buildDemoMessages(qint64 officeId, const QList<DemoRecipient>& recipients,
                                   const QList<DemoInvoiceRef>& issued, const QList<DemoInvoiceRef>& paid,
                                   const DateTime& today);
// "<p>…</p>" with blank lines as paragraph breaks and line breaks as <br>.
QString demoHtmlBody(const QString& text);

// ---- requests ----
const QStringList& demoFeedbackTexts();
QList<WaitlistEntry> buildDemoWaitlist(qint64 officeId, const QList<qint64>& patientIds,
                                       const QList<qint64>& therapistIds, const DateTime& now);

}  // namespace tolvane::onboarding::demo
