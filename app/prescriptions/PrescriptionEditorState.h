#pragma once
// The whole state of the prescription editor: what the shared part
// (PrescriptionDetailState, which the appointment page's tab reads) holds,
// plus the form's plain values, the editing marks and what the feeds told
// about the practice and the prescription's invoice. Every value a page
// reads is here, so the state's equality decides every repaint and
// `toString()` shows it in a test. Personal values are only named as set.
//
// What stays outside, in the view model: the form's text fields (the
// widgets bind to their TextControllers directly) and bookkeeping no page
// reads (which feed is open, the last own write, memos).

#include "appointments/PrescriptionStatus.h"
#include "model/Communication.h"
#include "model/GkvPayer.h"
#include "model/Invoice.h"
#include "model/Office.h"
#include "model/StoredEnums.h"
#include "prescriptions/ScanReaders.h"
#include "prescriptionviews/PrescriptionDetailState.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <tuple>

namespace tolvane {

struct PrescriptionEditorState : PrescriptionDetailState {
  PrescriptionEditorState() = default;
  explicit PrescriptionEditorState(PrescriptionDetailState shared) : PrescriptionDetailState(std::move(shared)) {}

  // ---- the form's plain values (those without a text field) ----
  std::optional<GkvInsuredStatus> insuredStatus;
  std::optional<QString> insurerIk;
  std::optional<QString> prescriptionCategory;
  std::optional<QString> coPaymentStatus;  // "liable" or "exempt"
  bool urgent = false;
  std::optional<QString> interruptionMark;
  QStringList leadSymptoms;  // letters
  bool therapyReportRequested = false;
  bool homeVisit = false;
  std::optional<DateTime> approvalDate;
  std::optional<QString> accidentMark;
  bool bvgSer = false;
  bool extendedOutpatientPhysio = false;
  QHash<qint64, QString> remedyRoles;
  std::optional<qint64> selfPayTreatmentId;
  std::optional<qint64> selfPayCount;
  std::optional<qint64> unitsPerAppointment;

  // ---- editing ----
  std::optional<QByteArray> scanImageBytes;  // a scan held for the save
  std::optional<QString> scannedInsuranceNumber;
  // A newer stored version that waits while the form is busy (the newest).
  Shared<PrescriptionWithDetails> pendingPrescription;
  // Scanned treatments that wait for the practice's treatment list.
  std::optional<QList<ScannedTreatment>> pendingScannedTreatments;
  std::optional<QString> initialFormFingerprint;
  bool newFromScan = false;
  bool treatmentsTouched = false;
  bool highlightMissingFields = false;
  bool isSaving = false;
  // The discard question of `editWarning` is open (the page's mark).
  bool warningDialogOpen = false;
  // The values card stays while it fades and collapses.
  bool valuesCardClosing = false;
  // Set while the stored scan is loaded, printed, saved or sent.
  bool scanLoading = false;
  // Set while the appointment overview is sent or printed.
  bool overviewMailBusy = false;
  bool overviewPrintBusy = false;
  // Set while a treatment confirmation is printed, saved or mailed.
  bool confirmationBusy = false;
  // The paid co-payment is being recorded on the prescription (once at a time).
  bool coPaymentSyncRunning = false;
  // The page's section ("Übersicht" 0 … "Weitere Rezepte" 4).
  int selectedSection = 0;
  // The ids of the appointment multi-selection.
  QSet<qint64> selectedAppointmentIds;

  // ---- the practice and the prescription's invoice (feeds) ----
  QList<GkvTariff> gkvTariffs;
  QList<HealthInsurer> healthInsurers;
  Shared<GkvPayerIndex> payerCatalog;  // null: not loaded
  Shared<Office> office;
  bool gkvEnabled = true;
  bool privateInsuranceOffered = true;
  PrescriptionScanEngine scanEngine = PrescriptionScanEngine::ai;
  bool singleTherapistMode = false;
  TeamProfessions teamProfessions{true, false, false};
  bool canDeleteRecords = false;
  bool canDeletePrescriptions = false;
  QList<PrescriptionWithDetails> patientPrescriptions;
  QList<DateTime> therapyReportDates;
  QList<Invoice> allInvoices;
  Shared<Invoice> prescriptionInvoice;
  bool hasBilledInvoice = false;
  bool hasDraftInvoice = false;
  bool hasPaidInvoice = false;
  QList<BankTransaction> bankTransactions;
  std::optional<qint64> bankPaidCents;
  QList<SentEmail> sentEmails;
  std::optional<DateTime> lastDunningAt;
  bool reminderSent = false;
  bool invoiceMailHeld = false;
  bool openAppointmentsReminderSent = false;
  int dunningAfterDays = 30;

  auto fields() const {
    return std::tuple_cat(
        PrescriptionDetailState::fields(),
        std::tie(insuredStatus, insurerIk, prescriptionCategory, coPaymentStatus, urgent, interruptionMark,
                 leadSymptoms, therapyReportRequested, homeVisit, approvalDate, accidentMark, bvgSer,
                 extendedOutpatientPhysio, remedyRoles, selfPayTreatmentId, selfPayCount, unitsPerAppointment),
        std::tie(scanImageBytes, scannedInsuranceNumber, pendingPrescription, pendingScannedTreatments,
                 initialFormFingerprint, newFromScan, treatmentsTouched, highlightMissingFields, isSaving,
                 warningDialogOpen, valuesCardClosing, scanLoading, overviewMailBusy, overviewPrintBusy,
                 confirmationBusy, coPaymentSyncRunning, selectedSection, selectedAppointmentIds),
        std::tie(gkvTariffs, healthInsurers, payerCatalog, office, gkvEnabled, privateInsuranceOffered, scanEngine,
                 singleTherapistMode, teamProfessions, canDeleteRecords, canDeletePrescriptions, patientPrescriptions,
                 therapyReportDates, allInvoices, prescriptionInvoice, hasBilledInvoice, hasDraftInvoice,
                 hasPaidInvoice, bankTransactions, bankPaidCents, sentEmails, lastDunningAt, reminderSent,
                 invoiceMailHeld, openAppointmentsReminderSent, dunningAfterDays));
  }
  TOLVANE_STATE_RECORD(PrescriptionEditorState)
  // The shared part's text followed by "PrescriptionEditorState(urgent: …)".
  QString toString() const;
};

// For the state's equality, hash and text.
std::size_t qHash(const TeamProfessions& value, std::size_t seed = 0) noexcept;
std::size_t qHash(const ScannedTreatment& value, std::size_t seed = 0) noexcept;
QString recordText(const TeamProfessions& value);
QString recordText(const ScannedTreatment& value);  // the name is not written out
QString recordText(const GkvPayerIndex& value);     // its size

}  // namespace tolvane
