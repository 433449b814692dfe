#pragma once
// What the body of one prescription shows: which blocks, in which order,
// by view (overview, appointments, other prescriptions) and by kind (the
// container of appointments without prescription, a stored prescription,
// one being created); the rows of the hints card; the texts of the cards
// beside the sheet (follow-up, back side, corrections), of the
// administration section and its deletion questions, and the rows of the
// other prescriptions. Pure: the page turns these into widgets.

#include "appointments/PrescriptionStatus.h"
#include "core/DateTime.h"
#include "model/Appointment.h"
#include "model/Invoice.h"
#include "model/Prescription.h"
#include "model/FeatureEnums.h"
#include "model/StoredEnums.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "prescriptions/form/changelog/PrescriptionChangeLog.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace tolvane {

// PrescriptionContentView: model/FeatureEnums.h.

// The blocks of the body, top to bottom.
enum class PageBlock {
  newPrescriptionHint,       // "Neues Rezept"
  noActivePrescriptionHint,  // "Kein aktives Rezept"
  hints,                     // "Hinweise"
  completeness,
  patientComparison,
  sheet,
  appointments,
  otherPrescriptions,
  administration,            // "Verwaltung" (the orphan's column)
};

// The cards beside the sheet, in their order.
enum class SideBlock { deadlines, scan, followUp, coPayment, backSide, remedyCheck, administration };

struct PageContentFacts {
  PrescriptionContentView view = PrescriptionContentView::overview;
  bool hasPrescription = false;  // a row exists (also the container)
  bool orphan = false;           // the container of appointments without prescription
  bool compareWithPatient = true;
  bool comparisonShown = false;  // differences, or the last settled less than 950 ms ago
  bool noActivePrescriptionFallback = false;
  int hintRows = 0;
  bool mayDelete = false;        // deleteRecords or deletePrescriptions
  bool statutoryForm = false;
  bool hasNotices = false;
  bool scanPresent = false;
  bool coPaymentCollectible = false;
  bool remedyFindings = false;
  bool hasOtherPrescriptions = false;
};

struct PageContentPlan {
  QList<PageBlock> column;
  QList<SideBlock> side;  // empty unless the column holds the sheet
  bool operator==(const PageContentPlan&) const = default;
};

PageContentPlan prescriptionPageContent(const PageContentFacts& facts);

// Whether the patient comparison is on screen: while it lists differences
// and for 950 ms after the last one was settled (none: never settled).
inline constexpr qint64 kComparisonHoldMs = 950;
bool comparisonStillShown(int differences, std::optional<qint64> settledAtMs, qint64 nowMs);

// ---- hints card ----

enum class HintAction { none, setBillable, activate, deactivate };
struct HintRow {
  QString title;
  QString text;
  HintAction action = HintAction::none;
  QString actionLabel;  // empty without action
  bool error = false;   // error colour, else the success green
  bool operator==(const HintRow&) const = default;
};
struct HintFacts {
  std::optional<QString> wrongPrescriptionHolder;  // the name on a prescription of someone else
  std::optional<QDate> validityEnd;
  bool canSetBillable = false;  // the host gives the action
  bool needsActivation = false; // already false in edit mode
  bool additionallyActive = false;
  bool scanCarriedOver = false;
};
QList<HintRow> prescriptionHintRows(const HintFacts& facts);
// The badge is red when any row is an error row, else green.
bool hintsBadgeIsError(const QList<HintRow>& rows);

// ---- follow-up and back side ----

// "Nicht angekreuzt", or "Rücksprache am 05.03.2026" with " — " and the
// trimmed note when there is one.
QString doctorConsultText(const std::optional<DateTime>& at, const std::optional<QString>& note);
// "Nein", or "am 05.03.2026" with " — " and the trimmed reason when there is one.
QString treatmentAbortText(const std::optional<DateTime>& at, const std::optional<QString>& reason);
inline const QColor kConsultOpenColor{97, 97, 97};
inline const QColor kConsultRecordedColor{49, 136, 67};
// Whether the video-therapy row belongs on the card (statutory blank form).
bool offersVideoTherapyExclusion(const Prescription& prescription);

// ---- correction entries ----

struct CorrectionTileTexts {
  QString title;     // label · date · LE (by)
  QString subtitle;  // old → new · nach Rücksprache mit dem Arzt; empty: none
  QString flagLabel; // "Rücksprache" / "Ohne Rücksprache"
  bool operator==(const CorrectionTileTexts&) const = default;
};
CorrectionTileTexts correctionTileTexts(const PrescriptionCorrection& entry);

// ---- administration and deletion ----

struct AdminSectionFacts {
  bool hasId = false;
  bool canReopenBilling = false;
  bool mayDeletePrescriptions = false;
};
struct AdminSectionPlan {
  bool history = false;
  bool reopen = false;   // "Abschluss aufheben"
  bool remove = false;   // "Löschen"
  bool operator==(const AdminSectionPlan&) const = default;
};
AdminSectionPlan adminSectionPlan(const AdminSectionFacts& facts);

// The first step of "Löschen".
enum class DeleteStep { appointmentsRemain, billedNotice, confirm };
DeleteStep firstDeleteStep(bool billed, int liveAppointments);

struct DeleteQuestion {
  QString title;
  QString message;
  QString confirmLabel;
  QString cancelLabel;  // empty: only the confirmation
  bool destructive = false;
  bool operator==(const DeleteQuestion&) const = default;
};
// The notice of a billed prescription, or the question before deleting.
DeleteQuestion billedDeleteNotice();
DeleteQuestion deleteConfirmation(bool hasCanceledAppointments);
// The second question after "Trotzdem löschen".
DeleteQuestion forcedDeleteConfirmation(int count);

// The appointments that keep a prescription: linked, neither deleted nor cancelled.
bool keepsPrescription(const Appointment& appointment);
int liveAppointmentCount(const QList<Appointment>& appointments);

// ---- other prescriptions ----

struct OtherPrescriptionRow {
  QString date;         // "Ohne Rezept", "07.03.2025", "Rezept ohne Datum"
  QString type;         // empty for the container
  QString appointments; // "3", "3 von 6"
  std::optional<PrescriptionStatus> status;
  bool appointmentsToPlan = false;
  bool operator==(const OtherPrescriptionRow&) const = default;
};
OtherPrescriptionRow otherPrescriptionRow(const PrescriptionWithDetails& item, std::optional<PrescriptionStatus> status);
// The type column: more than one type offered, or the shown one is not among them.
bool showsTherapyTypeColumn(const QList<AppointmentType>& offered, const std::optional<QString>& shownTherapyType);
inline constexpr int kTypeColumnMinWidth = 800;

}  // namespace tolvane

namespace tolvane {

// ---- notice cards ----

struct DeadlinesCardLook {
  QString title;  // "Fristen" / "Fristen und Hinweise"
  int badge = 0;  // notices that are not info
  bool red = false;  // some notice expired, else the accent teal
  bool operator==(const DeadlinesCardLook&) const = default;
};
DeadlinesCardLook deadlinesCardLook(const QList<GkvDeadlineSeverity>& severities);

QString newPrescriptionHintSubtitle(bool prefilled);
QString newPrescriptionHintText(bool prefilled);
// The trimmed "first last" name followed by the card's sentence.
QString noActivePrescriptionText(const QString& firstName, const QString& lastName);

}  // namespace tolvane

namespace tolvane {

// The name on the prescription when it belongs to someone else: none when
// either side lacks a first or last name (trimmed), or when some part of
// the prescription's names (split at blanks and hyphens, case ignored) is
// one of the patient's.
std::optional<QString> wrongPrescriptionHolder(const std::optional<QString>& rxFirst, const std::optional<QString>& rxLast,
                                               const QString& patientFirst, const QString& patientLast);

}  // namespace tolvane
