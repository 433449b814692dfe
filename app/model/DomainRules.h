#pragma once
// Small side-effect-free rules over the entities that every feature shares,
// so that no caller compares status or type texts on its own.

#include "core/DateTime.h"
#include "model/Appointment.h"
#include "model/Invoice.h"
#include "model/Patient.h"
#include "model/Prescription.h"
#include "model/StoredEnums.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace tolvane {

// ---- Appointment status

// The first status whose name equals the text exactly; planned otherwise.
AppointmentStatus appointmentStatusFromName(const QString& statusText);
AppointmentStatus appointmentStatusFromName(const Appointment& appointment);
bool isCanceledStatus(AppointmentStatus status);
bool isCanceledStatus(const Appointment& appointment);
// Neither cancelled nor didNotShowUp: the appointment counts towards the
// default lines of an invoice.
bool countsTowardsInvoiceLines(const Appointment& appointment);
// The treatment ids of the appointments still ahead or running at `now`:
// not deleted, no blocker, neither cancelled nor missed.
QSet<qint64> relatedIdsOfActiveAppointments(const QList<AppointmentWithDetails>& appointments, const DateTime& now);

// ---- Gender

// The stored gender, trimmed and lower-cased, is "female", "f", "w", "frau"
// or "weiblich": the one reading of a woman for every text and picture.
bool isFemaleGender(const std::optional<QString>& gender);

// ---- Prescription kinds

bool isStatutoryFormType(const std::optional<PrescriptionFormType>& formType);
// The statutory-billing kinds: a dentist's prescription is statutory but not one of these.
bool isGkvFormType(const std::optional<PrescriptionFormType>& formType);
// Matches the text against the stored codes, both trimmed, lower-cased and
// stripped of "_", "-" and white space.
std::optional<PrescriptionFormType> prescriptionFormTypeFromText(const std::optional<QString>& text);
bool isOrphanPrescription(const Prescription& prescription);
// The insurance a form type implies: law for the statutory kinds, private,
// professional association, other for the Bundeswehr's; none for `other`.
std::optional<InsuranceType> insuranceTypeForFormType(PrescriptionFormType formType);
std::optional<InsuranceType> insuranceTypeForFormType(std::optional<PrescriptionFormType> formType);

// ---- Payer kinds and the practice's scope

// Exact value name, no trimming or case folding.
std::optional<InsuranceType> insuranceTypeFromText(const QString& text);
// The stored scope's reader (insuranceScopeFromStored): unrecognised or no
// text is privateOnly when statutory billing is switched off, both otherwise
// (also when the flag is not given).
InsuranceScope insuranceScopeFromText(const std::optional<QString>& text,
                                      std::optional<bool> statutoryEnabled = std::nullopt);

// ---- Invoice lines

// The description, trimmed and in lower case, is "mahngebühr".
bool isDunningFeeItem(const QString& description);

// The lines shown for an invoice without lines of its own. The appointments
// are those of the invoice's prescription that count towards the lines.
// Never stored.
QList<InvoiceItem> defaultInvoiceItems(const QList<Appointment>& appointments, const Invoice& invoice,
                                       const std::optional<Prescription>& prescription);

// A paid co-payment invoice whose collected amount is not yet recorded on its prescription.
struct PaidCoPayment {
  Invoice invoice;
  Prescription prescription;
};

// In the invoices' order.
QList<PaidCoPayment> paidCoPaymentsToRecord(const QList<Invoice>& invoices, const QList<Prescription>& prescriptions);

// The prescription id of a co-payment from an invoice's link record (its
// `notes` JSON text); none for blank or undecodable notes.
std::optional<qint64> coPaymentPrescriptionIdOfNotes(const std::optional<QString>& notes);

// Whether the invoice's status (trimmed, lower case) is "paid".
bool invoiceIsPaid(const Invoice& invoice);

// The ids that live (not deleted) "storno" invoices name as cancelled in
// their link records.
QSet<qint64> stornoCancelledInvoiceIds(const QList<Invoice>& invoices);

// A live co-payment invoice of the prescription: not deleted, not
// "cancelled", not among `stornoCancelled`, of type "co_payment" and linked
// to the prescription.
bool isLiveCoPaymentInvoiceOf(const Invoice& invoice, qint64 prescriptionId, const QSet<qint64>& stornoCancelled);

// The order newest first by creation time (true when `a` comes before `b`).
bool newestFirst(const Invoice& a, const Invoice& b);

// The current co-payment invoice of a prescription: of the invoices that
// are live, not cancelled, not cancelled by a live storno, of type
// "co_payment" and linked to the prescription, newest first, the first paid
// one, else the first; none without one.
std::optional<Invoice> invoiceForPrescription(const QList<Invoice>& invoices, qint64 prescriptionId);

// The amount a paid co-payment invoice collected: its lines that are neither
// deleted nor dunning fees, or the invoice's total when they sum below 1 cent.
qint64 collectedCoPaymentCents(const Invoice& invoice, const QList<InvoiceItem>& items);

// ---- Patients

enum class ConsentStatus;
struct Office;
struct OfficeDocument;
struct PatientSignature;

// The consent state of one document kind: the patient's newest live
// signature of the kind (by signing time); none gives unsigned. It counts
// as signed while it still covers the text the patient would sign today
// (officedocs::signatureIsCurrent: the version id of the composed text,
// the earlier id, or no change of the text since the signing, and every
// consent block of the patient's treatments recorded with its hash), else
// outdated. The document's stored `version` plays no part.
ConsentStatus consentStatusOf(const QString& documentKind, const QList<PatientSignature>& signatures,
                              const QList<OfficeDocument>& officeDocuments);
ConsentStatus consentStatusOf(const QString& documentKind, const QList<PatientSignature>& signatures,
                              const QList<OfficeDocument>& officeDocuments, const std::optional<Office>& office,
                              const QSet<qint64>& treatmentIds);

// "first last" with surrounding blanks removed.
QString patientFullName(const QString& firstName, const QString& lastName);
QString patientFullName(const Patient& patient);
// A person's name in the practice's order: both parts trimmed; one alone
// when the other is empty; else "last, first" with lastNameFirst, "first
// last" without.
QString personNameInOrder(const QString& firstName, const QString& lastName, bool lastNameFirst);

struct PreviousNameEntry {
  QString firstName;
  QString lastName;
  std::optional<DateTime> changedAt;
  bool operator==(const PreviousNameEntry&) const = default;
};

// The earlier names held as JSON text; never fails (any failure gives the
// empty list). Encrypted names are decrypted; a malformed one is kept as is.
QList<PreviousNameEntry> previousNameEntries(const std::optional<QString>& previousNamesJson);
QList<PreviousNameEntry> previousNameEntries(const Patient& patient);

// ---- Documents

// The number of page objects ("/Type /Page", not "/Pages") in PDF bytes;
// none for empty bytes.
std::optional<int> countPdfPages(const QByteArray& pdf);
// "%PDF-" within the first 1024 bytes; false for fewer than 8 bytes.
bool containsPdfHeader(const QByteArray& bytes);
// JPEG data: at least three bytes, FF D8 FF first.
bool isJpegBytes(const QByteArray& bytes);
// PNG data: at least eight bytes, 89 50 4E 47 first (the other four bytes
// of the signature are not looked at).
bool isPngBytes(const QByteArray& bytes);

}  // namespace tolvane
