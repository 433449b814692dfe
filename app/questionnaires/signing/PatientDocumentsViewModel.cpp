/*
 * Gathers what a patient still has to sign and carries the signed documents to the saver. Each
 * stream listener keeps its latest rows and calls rebuild, which works out the fee lines and the
 * session's inputs from everything received so far, so the streams may deliver in any order.
 * Answers, place and position are changed in the session first and then published, since the state
 * holds only a copy of the session's index and place. The signature checks are shared with the
 * session and publish through the same method. saveAll fixes what the PDFs print before it runs
 * the saver, and keeps isSaving set in the state meanwhile.
 */
#include "questionnaires/signing/PatientDocumentsViewModel.h"

#include "questionnaires/flow/FlowServices.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/repositories/WeakEntityWatch.h"
#include "data/client/BackendClient.h"
#include "data/client/StorageUrls.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "data/readmodels/PatientReadModels.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "db/TableDaos.h"
#include "model/DomainRules.h"
#include "model/PracticeDocumentText.h"
#include "officedocuments/FeeAgreementLines.h"
#include "records/PatientMediaService.h"

namespace tolvane::questionnaires {

namespace {

// The type that both marks the pending fee agreement and finds the practice's own text for it
// among the office documents.
const QString kFee = QLatin1String(officedocs::kFeeAgreementType);

// The service lives in this frame for as long as its check runs.
QCoro::Task<SignatureVerdict> verifyWith(std::shared_ptr<ui::SignatureVerificationService> service, QByteArray png) {
  QCoro::Task<SignatureVerdict> checking = service->verify(std::move(png));
  co_return co_await std::move(checking);
}

}  // namespace

// A source whose service is not registered stays an empty function, so callers test it before use.
// The closures hold weak pointers and so do not keep the repositories alive; once one is gone, the
// stream sources written out here answer with an empty stream.
PatientDocumentsViewModel::Sources PatientDocumentsViewModel::Sources::from(ServiceLocator& locator) {
  Sources s;
  if (locator.isRegistered<EntityRepository>()) {
    std::weak_ptr<EntityRepository> weak = locator.get<EntityRepository>();
    s.documents = watchAllWhileAlive<OfficeDocument>(weak);
    s.treatments = watchAllWhileAlive<Treatment>(weak);
    s.tariffs = watchAllWhileAlive<GkvTariff>(weak);
    s.insurers = watchAllWhileAlive<HealthInsurer>(weak);
  }
  if (locator.isRegistered<db::PatientSignatureDao>()) {
    std::weak_ptr<db::PatientSignatureDao> weak = locator.get<db::PatientSignatureDao>();
    s.signatures = [weak](qint64 patientId) {
      if (auto d = weak.lock()) return d->watchByPatientId(patientId);
      return Stream<QList<PatientSignature>>::empty();
    };
  }
  if (locator.isRegistered<PrescriptionRepository>()) {
    std::weak_ptr<PrescriptionRepository> weak = locator.get<PrescriptionRepository>();
    s.prescriptions = [weak] {
      if (auto r = weak.lock()) return r->watchPrescriptionsWithDetails();
      return Stream<PrescriptionItems>::empty();
    };
  }
  if (locator.isRegistered<PatientRepository>()) {
    std::weak_ptr<PatientRepository> weak = locator.get<PatientRepository>();
    s.patient = [weak](qint64 patientId) {
      if (auto r = weak.lock()) return r->watchPatientWithDetails(patientId);
      return Stream<std::optional<PatientWithDetails>>::empty();
    };
  }
  if (locator.isRegistered<OfficeService>()) {
    std::weak_ptr<OfficeService> weak = locator.get<OfficeService>();
    s.office = [weak] {
      if (auto r = weak.lock()) return r->watchOffice();
      return Stream<std::optional<Office>>::empty();
    };
  }
  if (locator.isRegistered<AppointmentRepository>()) {
    std::weak_ptr<AppointmentRepository> weak = locator.get<AppointmentRepository>();
    s.appointments = [weak](qint64 patientId) {
      if (auto r = weak.lock()) return r->watchAppointmentsOfPatient(patientId);
      return Stream<AppointmentItems>::empty();
    };
  }
  if (locator.isRegistered<BackendClient>()) {
    std::weak_ptr<BackendClient> client = locator.get<BackendClient>();
    s.check = [client](QByteArray png) -> QCoro::Task<SignatureVerdict> {
      const std::shared_ptr<BackendClient> c = client.lock();
      return verifyWith(std::make_shared<ui::SignatureVerificationService>(c.get()), std::move(png));
    };
    s.loadLogo = [client](Office office) -> QCoro::Task<QByteArray> {
      const std::shared_ptr<BackendClient> c = client.lock();
      return downloadOfficeLogo(c.get(), office.invoiceLogoUrl.value_or(QString()));
    };
    // The saver needs the client and both local stores. If one is not registered, makeSaver stays
    // empty and saveAll can only succeed when there is nothing to sign.
    if (locator.isRegistered<EntityRepository>() && locator.isRegistered<db::PatientSignatureDao>()) {
      std::weak_ptr<EntityRepository> entities = locator.get<EntityRepository>();
      std::weak_ptr<db::PatientSignatureDao> database = locator.get<db::PatientSignatureDao>();
      s.makeSaver = [client, entities, database](SignedPdfFiler filer) -> std::shared_ptr<SignatureSaver> {
        const auto c = client.lock();
        const auto e = entities.lock();
        const auto d = database.lock();
        // A null saver makes saveAll return false before isSaving is set, and the next attempt
        // asks for a saver again.
        if (!c || !e || !d) return nullptr;
        return std::make_shared<SignatureSaver>(c.get(), *e, *d, std::move(filer));
      };
    }
  }
  if (locator.isRegistered<records::PatientMediaService>()) {
    std::weak_ptr<records::PatientMediaService> weak = locator.get<records::PatientMediaService>();
    s.filePdf = [weak](SignedPdfContext context, SignedSubmission submission,
                       DateTime at) -> QCoro::Task<std::optional<QString>> {
      const auto media = weak.lock();
      // The inner lambda captures nothing, so its coroutine does not depend on the temporary
      // closure it was started from.
      if (!media) return []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }();
      return fileSignedDocumentPdf(*media, std::move(context), std::move(submission), at);
    };
  }
  s.patientScreen = patientScreenNoticeOf(locator);
  s.now = [] { return DateTime::now(); };
  return s;
}

// session_ is initialised from *checks_, so checks_ has to stay declared before it in the class.
// Without a check source each signature gets the verdict unknown.
PatientDocumentsViewModel::PatientDocumentsViewModel(qint64 patientId, bool statutory, std::optional<qint64> prescriptionId,
                                             Sources sources, std::shared_ptr<ui::ToastService> toast)
    : BaseViewModel(PatientDocumentsState{}, std::move(toast)),
      patientId_(patientId),
      statutory_(statutory),
      prescriptionId_(prescriptionId),
      sources_(std::move(sources)),
      checks_(std::make_unique<ui::SignatureCheckController>(
          sources_.check ? sources_.check
                         : ui::SignatureCheckController::Check(
                               [](QByteArray) -> QCoro::Task<SignatureVerdict> { co_return SignatureVerdict::unknown; }),
          [this] {
            if (!isDisposed()) publish(true);
          },
          sources_.checkDebounceMs)),
      session_(*checks_) {
  // Has to come before the listeners: rebuild and the appointments listener call now without
  // testing it.
  if (!sources_.now) sources_.now = [] { return DateTime::now(); };
  if (sources_.patientScreen) {
    sources_.patientScreen(true);
    screenOpen_ = true;
  }
  if (sources_.documents)
    listen<QList<OfficeDocument>>(sources_.documents(), [this](const QList<OfficeDocument>& rows) {
      // The rows go into the state before rebuild, because rebuild reads them from there. In the
      // other order the session would be given the previous rows.
      PatientDocumentsState next = state();
      next.documents = rows;
      emit(std::move(next));
      rebuild();
    });
  if (sources_.signatures)
    listen<QList<PatientSignature>>(sources_.signatures(patientId_), [this](const QList<PatientSignature>& rows) {
      PatientDocumentsState next = state();
      next.existingSignatures = rows;
      emit(std::move(next));
      rebuild();
    });
  if (sources_.treatments)
    listen<QList<Treatment>>(sources_.treatments(), [this](const QList<Treatment>& rows) {
      treatments_ = rows;
      // Tells a catalogue that arrived empty from one that has not arrived yet.
      treatmentsLoaded_ = true;
      rebuild();
    });
  // Without a prescription there is nothing to wait for, so this part counts as loaded at once.
  if (!prescriptionId_) {
    prescriptionsLoaded_ = true;
  } else if (sources_.prescriptions) {
    listen<PrescriptionItems>(sources_.prescriptions(), [this](const PrescriptionItems& items) {
      // Both are filled anew with each delivery, so a prescription that is no longer listed does
      // not linger.
      prescription_.reset();
      findings_.clear();
      for (const auto& item : items) {
        const Prescription& p = item->prescription;
        if (!p.id) continue;
        // Only the run's own prescription is kept whole, while the diagnosis of each one with an
        // id goes into the findings. With prescriptionId_ 7 and rows 4 and 7, prescription_ is row
        // 7 and findings_ holds 4 and 7; a missing diagnosis is stored as empty text.
        if (!prescription_ && *p.id == *prescriptionId_) prescription_ = *item;
        findings_.insert(*p.id, p.diagnosis.value_or(QString()));
      }
      prescriptionsLoaded_ = true;
      rebuild();
    });
  }
  if (sources_.patient)
    listen<std::optional<PatientWithDetails>>(sources_.patient(patientId_),
                                              [this](const std::optional<PatientWithDetails>& p) {
                                                patient_ = p;
                                                rebuild();
                                              });
  if (sources_.office)
    listen<std::optional<Office>>(sources_.office(), [this](const std::optional<Office>& o) {
      office_ = o;
      officeLoaded_ = true;
      rebuild();
    });
  if (sources_.tariffs)
    listen<QList<GkvTariff>>(sources_.tariffs(), [this](const QList<GkvTariff>& rows) {
      tariffs_ = rows;
      rebuild();
    });
  if (sources_.insurers)
    listen<QList<HealthInsurer>>(sources_.insurers(), [this](const QList<HealthInsurer>& rows) {
      insurers_ = rows;
      rebuild();
    });
  if (sources_.appointments)
    listen<AppointmentItems>(sources_.appointments(patientId_), [this](const AppointmentItems& items) {
      // Filtered by the time of this delivery. Later rebuilds use the same ids until the
      // appointments are delivered again.
      appointmentTreatmentIds_ = relatedIdsOfActiveAppointments(valuesOf(items), sources_.now());
      appointmentsLoaded_ = true;
      rebuild();
    });
}

PatientDocumentsViewModel::~PatientDocumentsViewModel() { PatientDocumentsViewModel::dispose(); }

// Runs twice when the page goes, first from the page's destructor and then from this class's own.
// screenOpen_ is cleared before the notice, so the closing of the patient screen is reported once.
void PatientDocumentsViewModel::dispose() {
  if (checks_) checks_->dispose();
  if (screenOpen_) {
    screenOpen_ = false;
    if (sources_.patientScreen) sources_.patientScreen(false);
  }
  BaseViewModel::dispose();
}

// Until the prescription has arrived there is no form type, and the kind rests on statutory_
// alone. It can therefore change with a later rebuild.
FeeAgreementKind PatientDocumentsViewModel::feeAgreementKind() const {
  return feeAgreementKindFor(prescription_ ? prescription_->prescription->formType : std::nullopt, statutory_);
}

// Built from the current feeLines_, so rebuild has to work those out before it asks for the
// version.
std::optional<QString> PatientDocumentsViewModel::feeAgreementVersion() const {
  if (!prescriptionId_) return std::nullopt;
  return officedocs::feeAgreementId(*prescriptionId_, feeLines_);
}

officedocs::FeeAgreementTerms PatientDocumentsViewModel::feeTerms() const {
  // Only the first document of this type supplies the text; without one, the terms are made with
  // no text of the practice's own.
  const QList<OfficeDocument> own = officedocs::documentsOfType(kFee, state().documents);
  std::optional<QString> text;
  if (!own.isEmpty()) text = own.first().content;
  return officedocs::feeAgreementTerms(office_, feeAgreementKind(), text);
}

void PatientDocumentsViewModel::rebuild() {
  // Cleared first, so that no old lines remain when the prescription is gone or the agreement no
  // longer applies.
  feeLines_.clear();
  if (prescription_) {
    const FeeAgreementKind kind = feeAgreementKind();
    // Lines are worked out only when the agreement applies, the prescription was not imported and
    // the agreement is not waived. Otherwise the list stays empty.
    const Prescription& p = prescription_->prescription;
    if (officedocs::feeAgreementApplies(*prescription_, kind) && !p.imported &&
        !officedocs::feeAgreementWaived(p, office_)) {
      officedocs::FeeAgreementInputs in;
      in.catalogue = treatments_;
      in.prescription = *prescription_;
      in.insurers = insurers_;
      in.kind = kind;
      if (patient_) in.patient = patient_->patient;
      in.tariffs = tariffs_;
      in.now = sources_.now();
      feeLines_ = officedocs::feeAgreementLines(in);
    }
  }
  SigningInputs inputs;
  inputs.documents = state().documents;
  inputs.signatures = state().existingSignatures;
  inputs.office = office_;
  // Treatments from the appointments and from the prescription are joined; a prescription that has
  // not arrived is passed as null.
  inputs.relatedTreatmentIds = appointmentTreatmentIds_ + officedocs::prescriptionTreatmentIds(
                                                              prescription_ ? &*prescription_ : nullptr);
  inputs.findings = findings_;
  // Without a version the session is given no fee agreement, so a run without a prescription id
  // has none to sign.
  if (const std::optional<QString> version = feeAgreementVersion())
    inputs.feeAgreement = PendingDocument{feeAgreementTitle(feeAgreementKind()), kFee, *version};
  session_.setInputs(std::move(inputs));
  publish(true);
}

// The state copies only the index and the place from the session. An answer or a verdict changes
// neither, so sessionChanged raises the revision, say from 5 to 6, to make the new state differ
// from the old one. A missing index is published as 0.
void PatientDocumentsViewModel::publish(bool sessionChanged) {
  PatientDocumentsState next = state();
  next.currentIndex = session_.position().index.value_or(0);
  next.place = session_.place();
  if (sessionChanged) ++next.sessionRevision;
  emit(std::move(next));
}

// The page asks on each render while nothing is to be signed. Only the first call gets true, so
// the automatic step is launched once.
bool PatientDocumentsViewModel::scheduleAutoAdvance() {
  if (autoAdvanceScheduled_) return false;
  autoAdvanceScheduled_ = true;
  return true;
}

void PatientDocumentsViewModel::setAnswer(const QString& type, const QString& fieldId, const QVariant& value) {
  session_.setAnswer(type, fieldId, value);
  publish(true);
}

void PatientDocumentsViewModel::setPlace(const QString& text) {
  // On false nothing is published. Otherwise no new revision is needed, as the place is itself
  // part of the state.
  if (!session_.setPlace(text)) return;
  publish();
}

void PatientDocumentsViewModel::previousDocument() {
  session_.previousDocument();
  publish();
}

void PatientDocumentsViewModel::nextDocument() {
  session_.nextDocument();
  publish();
}

std::optional<FeeAgreementPdfFacts> PatientDocumentsViewModel::feeFacts() const {
  if (!prescription_) return std::nullopt;
  const Prescription& p = prescription_->prescription;
  FeeAgreementPdfFacts fee;
  fee.kind = feeAgreementKind();
  fee.lines = feeLines_;
  // Taken from the date's own year, month and day, without a time zone conversion: 23:30 on the
  // 5th stays the 5th.
  if (p.issueDate) fee.prescriptionDate = QDate(p.issueDate->year(), p.issueDate->month(), p.issueDate->day());
  fee.diagnosis = p.diagnosis;
  fee.insuredType = p.insuredType;
  fee.practiceText = feeTerms().ownText;
  return fee;
}

// Kept apart from saveAll, which reports a failure only by its result; the page calls this after
// it has drawn itself again.
void PatientDocumentsViewModel::showSaveFailed() {
  toast().showError(page(), QStringLiteral("Unterschrift konnte nicht gespeichert werden. Bitte erneut versuchen."));
}

// Having nothing to sign counts as success, which lets such a page pass itself by. False covers a
// save already running, a disposed view model, missing or empty submissions, no stored patient, no
// saver, and any outcome other than saved.
QCoro::Task<bool> PatientDocumentsViewModel::saveAll() {
  if (nothingToSign()) co_return true;
  if (state().isSaving || isDisposed()) co_return false;
  const std::optional<QList<SignedSubmission>> submissions = session_.submissions();
  if (!submissions || submissions->isEmpty() || patientId_ <= 0) co_return false;
  if (!saver_ && sources_.makeSaver) {
    // The saver is made once and kept for later attempts, so its filer holds the shared context
    // object and not a copy. Each run replaces the contents of that object, and the filer then
    // prints from the new ones.
    std::shared_ptr<SignedPdfContext> context = pdfContext_;
    auto file = sources_.filePdf;
    saver_ = sources_.makeSaver(
        [context, file](const SignedSubmission& s, DateTime at) -> QCoro::Task<std::optional<QString>> {
          if (!file) return []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }();
          return file(*context, s, at);
        });
  }
  if (!saver_) co_return false;
  {
    // Set before the first co_await, so a second call that comes while the logo loads is turned
    // away above.
    PatientDocumentsState next = state();
    next.isSaving = true;
    emit(std::move(next));
  }
  // The view model may be destroyed during either wait, so self is tested after each one before a
  // member is touched.
  QPointer<PatientDocumentsViewModel> self(this);
  // What the PDFs print, fixed for this run.
  SignedPdfContext context;
  context.office = office_;
  if (office_ && sources_.loadLogo) {
    QCoro::Task<QByteArray> logo = sources_.loadLogo(*office_);
    context.logo = co_await std::move(logo);
    // Nothing has reached the saver yet, so a run that loses its view model here stores nothing.
    if (!self) co_return false;
  }
  if (patient_) context.patient = patient_->patient;
  context.place = session_.place();
  // The texts and answers as signed, copied: the run may outlive nothing
  // of the session.
  QHash<QString, QString> texts;
  QHash<QString, DocumentAnswers> answers;
  for (const PendingDocument& doc : session_.pendingDocuments()) {
    texts.insert(doc.type, session_.documentText(doc.type));
    answers.insert(doc.type, session_.answersOf(doc.type));
  }
  // The closures own their copies. A type that is not among them gives an empty text.
  context.documentText = [texts](const QString& type) { return texts.value(type); };
  context.answers = [answers](const QString& type) { return answers.value(type); };
  context.fee = feeFacts();
  *pdfContext_ = std::move(context);

  // This copy keeps the saver alive in the coroutine's frame even if the view model goes while it
  // is saving.
  std::shared_ptr<SignatureSaver> saver = saver_;
  const std::optional<qint64> officeId = office_ ? office_->id : std::nullopt;
  QCoro::Task<SignatureSaver::Outcome> run = saver->save(officeId, patientId_, *submissions, sources_.now());
  const SignatureSaver::Outcome outcome = co_await std::move(run);
  // The saver has finished, so its outcome still counts; only the state update is left out.
  if (!self) co_return outcome == SignatureSaver::Outcome::saved;
  // Read anew after the wait, since listeners may have emitted meanwhile; writing back the earlier
  // copy would undo their changes.
  PatientDocumentsState next = state();
  next.isSaving = false;
  emit(std::move(next));
  co_return outcome == SignatureSaver::Outcome::saved;
}

}  // namespace tolvane::questionnaires
