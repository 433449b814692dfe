#pragma once
// The view model of the signing page on the practice tablet: it follows
// the practice's documents, the patient's signatures, the treatments, the
// prescription the visit belongs to, the patient, the practice row, the
// statutory tariffs, the insurers and the patient's coming appointments,
// and hands them to the signing session, which decides what is still to
// sign. `saveAll` stores everything signed in one run (images, PDFs with
// the practice logo, rows); a retry after a failure reuses what the failed
// run stored. While it lives the patient-facing screen counts as open.
// UI thread only.

#include "core/DateTime.h"
#include "core/Stream.h"
#include "data/readmodels/AppointmentDetailsBuilder.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Catalogue.h"
#include "model/Communication.h"
#include "model/FeeAgreementRules.h"
#include "model/Office.h"
#include "model/Patient.h"
#include "model/PatientRecords.h"
#include "model/RecordEquality.h"
#include "questionnaires/signing/SignatureSaving.h"
#include "questionnaires/signing/SignedPdfFiling.h"
#include "questionnaires/signing/SigningSession.h"
#include "ui/BaseViewModel.h"
#include "ui/drawing/SignatureCheck.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::questionnaires {

struct PatientDocumentsState {
  QList<OfficeDocument> documents;
  QList<PatientSignature> existingSignatures;
  int currentIndex = 0;
  bool isSaving = false;
  QString place;
  // Counts the changes of the signing session (its inputs, answers and the
  // signatures' verdicts live in the session; the count stands for them).
  int sessionRevision = 0;
  auto fields() const {
    return std::tie(documents, existingSignatures, currentIndex, isSaving, place, sessionRevision);
  }
  TOLVANE_STATE_RECORD(PatientDocumentsState)
};

class PatientDocumentsViewModel : public ui::BaseViewModel<PatientDocumentsState> {


 public:
  struct Sources {
    std::function<Stream<QList<OfficeDocument>>()> documents;
    std::function<Stream<QList<PatientSignature>>(qint64 patientId)> signatures;
    std::function<Stream<QList<Treatment>>()> treatments;
    std::function<Stream<PrescriptionItems>()> prescriptions;
    std::function<Stream<std::optional<PatientWithDetails>>(qint64 patientId)> patient;
    std::function<Stream<std::optional<Office>>()> office;
    std::function<Stream<QList<GkvTariff>>()> tariffs;
    std::function<Stream<QList<HealthInsurer>>()> insurers;
    std::function<Stream<AppointmentItems>(qint64 patientId)> appointments;
    // The plausibility check of a drawn signature.
    ui::SignatureCheckController::Check check;
    int checkDebounceMs = ui::SignatureCheckController::kDebounceMs;
    // A patient-facing screen opens (true) or closes (false).
    std::function<void(bool opened)> patientScreen;
    // Stores the images and rows; none: saving fails.
    std::function<std::shared_ptr<SignatureSaver>(SignedPdfFiler filer)> makeSaver;
    // Files one signed PDF among the patient's documents.
    std::function<QCoro::Task<std::optional<QString>>(SignedPdfContext, SignedSubmission, DateTime)> filePdf;
    // The practice logo for the PDFs; empty bytes: none.
    std::function<QCoro::Task<QByteArray>(Office office)> loadLogo;
    std::function<DateTime()> now;
    static Sources from(ServiceLocator& locator);
  };

  PatientDocumentsViewModel(qint64 patientId, bool statutory, std::optional<qint64> prescriptionId, Sources sources,
                        std::shared_ptr<ui::ToastService> toast);
  ~PatientDocumentsViewModel() override;
  void dispose() override;

  qint64 patientId() const { return patientId_; }
  ui::SignatureCheckController& checks() const { return *checks_; }
  const SigningSession& session() const { return session_; }

  QList<PendingDocument> offeredDocuments() const { return session_.offeredDocuments(); }
  const QList<PendingDocument>& pendingDocuments() const { return session_.pendingDocuments(); }
  std::optional<PendingDocument> currentDocument() const { return session_.currentDocument(); }
  int currentNumber() const { return session_.position().number; }
  bool isLast() const { return session_.position().isLast; }
  bool loaded() const { return officeLoaded_ && treatmentsLoaded_ && prescriptionsLoaded_ && appointmentsLoaded_; }
  bool nothingToSign() const { return loaded() && session_.pendingDocuments().isEmpty(); }
  std::optional<DocumentSigningBlock> blockOf() const { return session_.blockOfCurrent(); }
  bool canProceed() const { return session_.canProceed(); }
  QString documentText(const QString& type) const { return session_.documentText(type); }
  DocumentAnswers answersOf(const QString& type) const { return session_.answersOf(type); }
  QStringList missingRequiredFields(const QString& type) const { return session_.missingRequiredFields(type); }
  const QList<officedocs::FeeAgreementLine>& feeLines() const { return feeLines_; }
  std::optional<QString> feeAgreementVersion() const;
  FeeAgreementKind feeAgreementKind() const;
  officedocs::FeeAgreementTerms feeTerms() const;
  const std::optional<Office>& office() const { return office_; }
  const std::optional<PatientWithDetails>& patient() const { return patient_; }
  DateTime now() const { return sources_.now(); }
  bool autoAdvanceScheduled() const { return autoAdvanceScheduled_; }
  // Sets the flag once; false when it was set already.
  bool scheduleAutoAdvance();

  void setAnswer(const QString& type, const QString& fieldId, const QVariant& value);
  void setPlace(const QString& text);
  void previousDocument();
  void nextDocument();
  // Everything signed, in one run; true without writing anything when
  // nothing is to sign. False on every failure (the signatures stay).
  QCoro::Task<bool> saveAll();
  // The one text of every failed save, as an error toast on the page.
  void showSaveFailed();

 private:
  void rebuild();
  // The session's place and position; with `sessionChanged` also a new
  // count for what else changed in it.
  void publish(bool sessionChanged = false);
  std::optional<FeeAgreementPdfFacts> feeFacts() const;

  qint64 patientId_;
  bool statutory_;
  std::optional<qint64> prescriptionId_;
  Sources sources_;
  std::unique_ptr<ui::SignatureCheckController> checks_;
  SigningSession session_;
  std::shared_ptr<SignatureSaver> saver_;
  // The context the saver's filer prints with, set before each run.
  std::shared_ptr<SignedPdfContext> pdfContext_ = std::make_shared<SignedPdfContext>();

  QList<Treatment> treatments_;
  bool treatmentsLoaded_ = false;
  std::optional<PrescriptionWithDetails> prescription_;
  QHash<qint64, QString> findings_;
  bool prescriptionsLoaded_ = false;
  std::optional<PatientWithDetails> patient_;
  std::optional<Office> office_;
  bool officeLoaded_ = false;
  QList<GkvTariff> tariffs_;
  QList<HealthInsurer> insurers_;
  QSet<qint64> appointmentTreatmentIds_;
  bool appointmentsLoaded_ = false;
  QList<officedocs::FeeAgreementLine> feeLines_;
  bool autoAdvanceScheduled_ = false;
  bool screenOpen_ = false;
};

}  // namespace tolvane::questionnaires
