/*
 * Runs one capture from picture or health card to the form that opens with it. A picture goes
 * through the mirror test and the AI scan, or through on-device reading when the AI is not served,
 * and then to matching by document type; a card goes straight to patient matching. Matching
 * decides whether an existing record or a prefilled new one opens. The steps are coroutines that
 * may outlive the dialog, so they hold a guarded pointer and look at closed_ after waiting. They
 * close the dialog before pushing the route.
 */
#include "capture/dialog/DocumentCaptureDialog.h"

#include "capture/CardReaderService.h"
#include "capture/PrescriptionScanFlow.h"
#include "capture/dialog/CaptureAnalysisView.h"
#include "capture/dialog/PatientMatching.h"
#include "capture/matching/ScanMatching.h"
#include "capture/overlay/AnalysisProgressMessages.h"
#include "core/Launch.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/repositories/EntityRepository.h"
#include "model/DomainRules.h"
#include "shell/ViewLog.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/RoutePages.h"
#include "shell/scaffold/RecordNavigation.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tolvane::capture {

namespace {

// The longest wait handed to firstValue for each list. A list that gives no value is treated as
// absent by the callers below, so a slow store does not end the capture.
constexpr std::chrono::milliseconds kListTimeout{5000};

QCoro::Task<std::optional<PatientItems>> firstPatients(ServiceLocator* locator) {
  if (!locator->isRegistered<PatientRepository>()) co_return std::nullopt;
  co_return co_await shell::firstValue(locator->get<PatientRepository>()->watchPatientList(), kListTimeout);
}

QCoro::Task<std::optional<PrescriptionItems>> firstPrescriptions(ServiceLocator* locator) {
  if (!locator->isRegistered<PrescriptionRepository>()) co_return std::nullopt;
  co_return co_await shell::firstValue(locator->get<PrescriptionRepository>()->watchPrescriptionsWithDetails(),
                                       kListTimeout);
}

QCoro::Task<QList<Treatment>> practiceTreatments(ServiceLocator* locator) {
  if (!locator->isRegistered<EntityRepository>()) co_return QList<Treatment>();
  const auto list = co_await shell::firstValue(locator->get<EntityRepository>()->watchAll<Treatment>(), kListTimeout);
  co_return list.value_or(QList<Treatment>());
}

// The service is held for the whole reading.
QCoro::Task<PrescriptionOcrOutcome> readOnDeviceWith(ServiceLocator* locator, QByteArray bytes) {
  std::shared_ptr<OcrService> ocr = locator->get<OcrService>();
  co_return co_await ocr->readPrescriptionImage(std::move(bytes));
}

QCoro::Task<InsuredPersonData> readCardWith(ServiceLocator* locator) {
  // Thrown instead of answering an empty card, so that readHealthCard shows the same kind of
  // message as for a failing reader.
  if (!locator->isRegistered<CardReaderService>()) throw CardReaderException(CardReaderError::unsupportedPlatform);
  std::shared_ptr<CardReaderService> reader = locator->get<CardReaderService>();
  co_return co_await reader->readHealthCard();
}

// A finished task for the card callback when the dialog is already gone; the callback must return
// a task in either case.
QCoro::Task<void> noCardRead() { co_return; }

// Numbers are accepted as text because a scan may give either form: 42 becomes "42". Null,
// booleans, lists and objects count as missing.
std::optional<QString> textOf(const Json& data, const char* key) {
  if (!data.is_object() || !data.contains(key)) return std::nullopt;
  const Json& v = data[key];
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  if (v.is_number()) return QString::fromStdString(v.dump());
  return std::nullopt;
}

}  // namespace

QStringList documentCaptureMessages() {
  return {QStringLiteral("Dokument wird gelesen …"), QStringLiteral("Dokumentart wird erkannt …"),
          QStringLiteral("Angaben werden zugeordnet …")};
}

DocumentCaptureParts documentCapturePartsFrom(ServiceLocator& locator, QWidget* context) {
  DocumentCaptureParts parts;
  parts.capture = capturePartsFrom(locator);
  if (locator.isRegistered<BackendClient>()) parts.ai = functionCallerOf(locator.get<BackendClient>().get());
  // The callbacks keep this plain pointer, so the locator must outlive the parts. They are not
  // coroutines themselves; they pass the pointer on as an argument, which puts it in the
  // coroutine's own frame and leaves nothing depending on the lambda.
  ServiceLocator* l = &locator;
  parts.readHealthCard = [l] { return readCardWith(l); };
  parts.patients = [l] { return firstPatients(l); };
  parts.prescriptions = [l] { return firstPrescriptions(l); };
  parts.treatments = [l] { return practiceTreatments(l); };
  parts.toasts = parts.capture.toasts;
  if (locator.isRegistered<OcrService>())
    parts.readOnDevice = [l](QByteArray bytes) { return readOnDeviceWith(l, std::move(bytes)); };
  // Looked up now, while the context exists. Routes are pushed after the dialog has been closed,
  // so the push is launched on the navigator and is dropped if that is gone.
  QPointer<shell::Navigator> navigator = shell::navigatorOf(context);
  parts.pushRoute = [navigator](shell::RouteObject route) {
    if (navigator) launch(navigator->push(std::move(route)), navigator.data());
  };
  return parts;
}

// ---- the dialog

DocumentCaptureDialog::DocumentCaptureDialog(DocumentCaptureParts parts, QWidget* parent)
    : QWidget(parent), parts_(std::move(parts)) {
  setObjectName(QStringLiteral("ai_scanner"));
  setMinimumSize(560, 560);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  text_ = new QLabel(QString::fromUtf8(kCaptureIntroText), this);
  text_->setAlignment(Qt::AlignCenter);
  text_->setWordWrap(true);
  column->addWidget(text_);
  auto* area = new QWidget(this);
  area->setObjectName(QStringLiteral("capture_area"));
  area_ = new QStackedLayout(area);
  column->addWidget(area, 1);

  // The tabs can call back after the dialog has been destroyed, so their callbacks hold a guarded
  // pointer instead of this.
  QPointer<DocumentCaptureDialog> self(this);
  CaptureSourceTabsParams tabs;
  tabs.onImage = [self](QByteArray bytes) {
    if (self) launch(self->analyseDocument(std::move(bytes)), self.data());
  };
  tabs.onReadCard = [self]() -> QCoro::Task<void> { return self ? self->readHealthCard() : noCardRead(); };
  tabs.showPrivacyNotice = true;
  tabs.allowUpload = true;
  tabs_ = new CaptureSourceTabs(std::move(tabs), parts_.capture, area);
  area_->addWidget(tabs_);
  shell::noteRootView(this);
}

DocumentCaptureDialog::~DocumentCaptureDialog() { closed_ = true; }

// Runs once: the flag is set before closeWith, so a call that comes in while the dialog closes
// returns at once. The body does not know its dialog and searches its parents for it; without one,
// only the flag changes, which still stops the waiting coroutines.
void DocumentCaptureDialog::closeDialog() {
  if (closed_) return;
  closed_ = true;
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* dialog = qobject_cast<ui::AppDialog*>(w)) {
      dialog->closeWith(std::nullopt);
      return;
    }
}

// Needs captured_ to be set, since the picture is taken from it without a test; analyseDocument
// stores the bytes before it calls this.
void DocumentCaptureDialog::showAnalysing() {
  text_->setText(QString::fromUtf8(kCaptureAnalysingText));
  if (!analysing_) {
    QPointer<DocumentCaptureDialog> self(this);
    analysing_ = new CaptureAnalysisView(documentCaptureMessages(), [self] {
      if (self) self->toggleMirrorPreview();
    }, area_->parentWidget());
    picture_ = analysing_->picture();
    overlay_ = analysing_->overlay();
    mirror_ = analysing_->mirrorButton();
    area_->addWidget(analysing_);
    shell::noteRootView(analysing_);
  }
  // The flag is applied again here, so the preview agrees with mirrorPreview_ whenever the view is
  // shown.
  picture_->setPicture(*captured_);
  picture_->setMirrored(mirrorPreview_);
  area_->setCurrentWidget(analysing_);
  if (tabs_) {
    // The camera and the scanner are released once the analysis begins.
    area_->removeWidget(tabs_);
    tabs_->hide();
    // Deleted later and not at once, because this can run inside the tabs' own onImage callback.
    // The null pointer keeps a second call from removing them again.
    tabs_->deleteLater();
    tabs_ = nullptr;
  }
}

void DocumentCaptureDialog::toggleMirrorPreview() {
  mirrorPreview_ = !mirrorPreview_;
  // Only the preview flag changes: captured_ and the bytes being analysed stay as they are, so the
  // form does not receive a picture flipped by this button.
  if (picture_) picture_->setMirrored(mirrorPreview_);
}

QCoro::Task<void> DocumentCaptureDialog::readPrescriptionOnDevice(QByteArray bytes) {
  QPointer<DocumentCaptureDialog> self(this);
  // Taken before the wait, like the guarded pointer above, so that no member has to be touched
  // before it is known that the dialog still exists.
  const std::shared_ptr<ui::ToastService> toasts = parts_.toasts;
  log(QStringLiteral("KI-Scanner: keine KI-Auswertung hier, das Rezept wird auf dem Gerät gelesen"));
  QCoro::Task<PrescriptionOcrOutcome> reading = parts_.readOnDevice(bytes);
  const PrescriptionOcrOutcome outcome = co_await std::move(reading);
  if (!self || self->closed_) co_return;
  // A reading that found no whole prescription still hands on what it read
  // (a name, a date): the form opens with that, the rest is typed.
  const bool readSomething = outcome.values.is_object() &&
                             unreadPrescriptionFields(outcome.values).size() < kPrescriptionFieldCount;
  // The status alone does not decide: an implausible reading with even one field goes on to the
  // form, while one with all nine fields unread ends here with a message.
  if (outcome.status != PrescriptionScanStatus::recognized && !readSomething) {
    if (toasts) toasts->showError(self.data(), onDeviceReadingText(outcome.status, {}));
    self->closeDialog();
    co_return;
  }
  // The picture the reading used (prepared, or its mirror image) rides along.
  if (!outcome.image.isEmpty() && outcome.image != *captured_) {
    captured_ = outcome.image;
    picture_->setPicture(outcome.image);
  }
  const QStringList unread = unreadPrescriptionFields(outcome.values);
  if (toasts) {
    // The plain notice is kept for a recognised prescription with no gaps. Any gap, or a reading
    // that was not plausible, gives a warning; where fields are missing its text names them.
    if (unread.isEmpty() && outcome.status == PrescriptionScanStatus::recognized)
      toasts->showInfo(self.data(), onDeviceReadingText(outcome.status, unread));
    else
      toasts->showWarning(self.data(), onDeviceReadingText(outcome.status, unread));
  }
  co_await self->matchPrescriptionScan(outcome.values);
}

// Each wait is followed by a test that the dialog still exists and is open, before a member is
// used. The ways out are, in order: AI not served, scan failed, prescription, identity or other
// document, and unrecognised.
QCoro::Task<void> DocumentCaptureDialog::analyseDocument(QByteArray bytes) {
  QPointer<DocumentCaptureDialog> self(this);
  // captured_ is never cleared, so it also serves as the mark that an analysis has started; a
  // second picture from the tabs is ignored.
  if (captured_ || closed_) co_return;  // one analysis per dialog
  const std::shared_ptr<ui::ToastService> toasts = parts_.toasts;
  const FunctionCaller ai = parts_.ai;
  captured_ = bytes;
  showAnalysing();

  // Without AI there is no mirror test, and the picture goes on as captured.
  QByteArray corrected = bytes;
  if (ai) {
    QCoro::Task<QByteArray> correcting = correctMirroring(ai, bytes);
    corrected = co_await std::move(correcting);
  }
  if (!self || self->closed_) co_return;
  // The form later receives captured_, so it follows the corrected picture and not only the
  // preview.
  if (corrected != bytes) {
    captured_ = corrected;
    picture_->setPicture(corrected);
  }

  // A fresh service per analysis: its last error belongs to this call.
  DocumentScanService scanner(ai ? ai : FunctionCaller([](QString, Json) -> QCoro::Task<FunctionResponse> {
    throw std::runtime_error("Keine Verbindung zum Server.");
  }));
  std::optional<DocumentScanResult> result;
  try {
    QCoro::Task<std::optional<DocumentScanResult>> scanning = scanner.scanDocument(corrected);
    result = co_await std::move(scanning);
  } catch (const std::exception& e) {
    // An undecodable upload fails before any request; it ends like any
    // other failed scan instead of leaving the dialog analysing.
    log(QStringLiteral("Scan fehlgeschlagen: ") + QString::fromUtf8(e.what()));
    result.reset();
  }
  if (!self || self->closed_) co_return;
  // Tested before the general failure, since both come without a result: here another way of
  // reading is still open, below there is none.
  if (!result && scanner.notServed()) {
    if (self->parts_.readOnDevice) {
      co_await self->readPrescriptionOnDevice(corrected);
      co_return;
    }
    // No AI provider and no reading on this device: say both.
    if (toasts) toasts->showError(self.data(), onDeviceReadingText(PrescriptionScanStatus::ocrUnsupported, {}));
    self->closeDialog();
    co_return;
  }
  if (!result) {
    // The toast shows a fixed text; the scanner's own last error goes along as the exception, with
    // the same general wording when it recorded none.
    const QString cause = scanner.lastError().value_or(QStringLiteral("Scan fehlgeschlagen"));
    if (toasts)
      toasts->showError(self.data(), QStringLiteral("Scan fehlgeschlagen."),
                        std::make_exception_ptr(std::runtime_error(cause.toStdString())));
    self->closeDialog();
    co_return;
  }
  if (result->isPrescription()) {
    co_await self->matchPrescriptionScan(result->data);
    co_return;
  }
  if (result->isIdOrDocument()) {
    co_await self->matchCardToPatient(result->data);
    co_return;
  }
  // Neither a prescription nor an identity document: nothing is matched and no form opens.
  if (toasts) toasts->showPermissionDenied(self.data(), QString::fromUtf8(kUnrecognisedDocumentText));
  self->closeDialog();
}

QCoro::Task<std::shared_ptr<const PatientWithDetails>> DocumentCaptureDialog::findMatchingPatient(
    std::optional<QDate> birthDate, QString firstName, QString lastName) {
  using Found = std::shared_ptr<const PatientWithDetails>;
  // Both names are required, and the test comes before the list is loaded, so a nameless scan
  // costs no wait. The birth date may be missing; it is handed on to matchPatient as it is.
  if (firstName.trimmed().isEmpty() || lastName.trimmed().isEmpty()) co_return Found();
  if (!parts_.patients) co_return Found();
  QCoro::Task<std::optional<PatientItems>> loading = parts_.patients();
  const std::optional<PatientItems> patients = co_await std::move(loading);
  // A list that could not be had reads as no match, so the callers go on as for a new patient.
  if (!patients) co_return Found();
  co_return matchPatient(*patients, birthDate, firstName, lastName);
}

QCoro::Task<void> DocumentCaptureDialog::matchCardToPatient(Json data) {
  QPointer<DocumentCaptureDialog> self(this);
  const std::shared_ptr<ui::ToastService> toasts = parts_.toasts;
  // Copied before the first wait, because it is used after closeDialog, when this object may
  // already be on its way out.
  const auto push = parts_.pushRoute;
  // Toasts appear after the dialog is closed, so they are tied to the window where there is one;
  // the guarded pointer turns null if that widget goes too.
  QPointer<QWidget> context = parentWidget() ? window() : this;
  const QString first = textOf(data, "first_name").value_or(QString());
  const QString last = textOf(data, "last_name").value_or(QString());
  const std::optional<QDate> birth = parseScanDate(textOf(data, "birth_date"));
  QCoro::Task<std::shared_ptr<const PatientWithDetails>> finding = findMatchingPatient(birth, first, last);
  const std::shared_ptr<const PatientWithDetails> patient = co_await std::move(finding);
  if (!self || self->closed_) co_return;
  self->closeDialog();
  shell::PatientDetailRouteArgs args;
  // Only a new patient gets the scanned data as a prefill. For a known one the stored record opens
  // and the scanned values are not passed on.
  if (!patient) {
    if (toasts) toasts->showInfo(context, QStringLiteral("Neuer Patient erkannt — bitte Daten prüfen"));
    args.prefilledScanData = shell::JsonField(data);
  } else {
    if (toasts) toasts->showInfo(context, QStringLiteral("Patient gefunden: ") + patientFullName(patient->patient));
    args.patientWithDetails = patient;
  }
  if (push) push(shell::PatientDetailRoute(std::move(args)));
}

QCoro::Task<void> DocumentCaptureDialog::matchPrescriptionScan(Json data) {
  // The loaders, toasts and route callback are copied up front, so after the patient is found the
  // function works on locals alone until it closes the dialog.
  QPointer<DocumentCaptureDialog> self(this);
  const std::shared_ptr<ui::ToastService> toasts = parts_.toasts;
  const auto push = parts_.pushRoute;
  const auto loadPrescriptions = parts_.prescriptions;
  const auto loadTreatments = parts_.treatments;
  QPointer<QWidget> context = parentWidget() ? window() : this;
  // The picture travels as bytes, the form it opens keeps it as the scan.
  if (captured_ && data.is_object())
    data["_scan_image_bytes"] = Json::binary(std::vector<std::uint8_t>(captured_->cbegin(), captured_->cend()));
  const QString first = textOf(data, "first_name").value_or(QString());
  const QString last = textOf(data, "last_name").value_or(QString());
  const std::optional<QDate> birth = parseScanDate(textOf(data, "birth_date"));
  // The issue date plays no part in finding the patient; it helps to tell this prescription from
  // the patient's others.
  const std::optional<QDate> issued = parseScanDate(textOf(data, "date"));
  QCoro::Task<std::shared_ptr<const PatientWithDetails>> finding = findMatchingPatient(birth, first, last);
  const std::shared_ptr<const PatientWithDetails> patient = co_await std::move(finding);
  if (!self || self->closed_) co_return;

  if (!patient) {
    self->closeDialog();
    if (toasts) toasts->showInfo(context, QStringLiteral("Rezept gefunden für neuen Patienten — bitte Stammdaten prüfen"));
    // The patient form opens first, with the personal data drawn from the scan. The whole scan,
    // picture included when data is an object, rides along under its own key, so it is not lost on
    // the way.
    Json prefill = patientPrefillFromPrescriptionScan(data);
    prefill["_prescription_scan"] = data;
    shell::PatientDetailRouteArgs args;
    args.prefilledScanData = shell::JsonField(prefill);
    if (push) push(shell::PatientDetailRoute(std::move(args)));
    co_return;
  }

  // A missing loader or a list without a value leaves this empty, and the flow goes on with what
  // it has.
  PrescriptionItems prescriptions;
  if (loadPrescriptions) {
    QCoro::Task<std::optional<PrescriptionItems>> loading = loadPrescriptions();
    prescriptions = (co_await std::move(loading)).value_or(PrescriptionItems());
  }
  QList<Treatment> treatments;
  if (loadTreatments) {
    QCoro::Task<QList<Treatment>> loading = loadTreatments();
    treatments = co_await std::move(loading);
  }
  // The finders take plain values, so the shared items are copied and null ones dropped. The
  // original list is kept, because the route needs the shared item again.
  QList<PrescriptionWithDetails> list;
  for (const auto& item : prescriptions)
    if (item) list.append(*item);
  // A patient without an id is compared under 0.
  const qint64 patientId = patient->patient.id.value_or(0);
  const std::optional<PrescriptionWithDetails> awaiting =
      findPrescriptionAwaitingScan(data, patientId, list, issued, treatments);
  // One test is enough for both loads above, as nothing between them touches the dialog.
  if (!self || self->closed_) co_return;
  self->closeDialog();
  const QString name = patientFullName(patient->patient);
  shell::PrescriptionDetailRouteArgs args;
  args.patient = patient;
  args.prefilledScanData = shell::JsonField(data);
  // Duplicates are looked for only when no stored prescription is waiting for a scan. A possible
  // duplicate does not stop anything: the warning takes the place of the notice and the form still
  // opens.
  if (!awaiting) {
    const std::optional<QString> warning =
        duplicateWarning(findDuplicatePrescription(data, patientId, list, issued, treatments));
    if (toasts) {
      if (warning)
        toasts->showWarning(context, *warning);
      else
        toasts->showInfo(context, QStringLiteral("Neues Rezept für ") + name + QStringLiteral(" — bitte Daten prüfen"));
    }
  } else {
    if (toasts) toasts->showInfo(context, QStringLiteral("Bestehendes Rezept für ") + name + QStringLiteral(" gefunden"));
    // awaiting is a copy, so the shared item it came from is found again by id and given to the
    // route.
    for (const auto& item : prescriptions)
      if (item && item->prescription->id == awaiting->prescription->id) args.prescriptionWithDetails = item;
    // Set only for an existing prescription, which opens together with the scanned data; a new one
    // has just the prefill.
    args.carryoverFromScan = true;
  }
  if (push) push(shell::PrescriptionDetailRoute(std::move(args)));
}

// A failed card reading shows a message and leaves the dialog open, so the user can try again or
// capture a picture instead. Only a card that was read closes it.
QCoro::Task<void> DocumentCaptureDialog::readHealthCard() {
  QPointer<DocumentCaptureDialog> self(this);
  const std::shared_ptr<ui::ToastService> toasts = parts_.toasts;
  const auto push = parts_.pushRoute;
  QPointer<QWidget> context = parentWidget() ? window() : this;
  InsuredPersonData card;
  try {
    // A missing callback takes the same way as a missing reader, so both end in the catch below
    // with the matching text.
    if (!parts_.readHealthCard) throw CardReaderException(CardReaderError::unsupportedPlatform);
    QCoro::Task<InsuredPersonData> reading = parts_.readHealthCard();
    card = co_await std::move(reading);
  } catch (const CardReaderException& e) {
    log(QStringLiteral("Kartenleser: ") + e.toString());
    // The error is logged in any case, but shown only while the dialog is still open.
    if (self && !self->closed_ && toasts)
      toasts->showError(context, cardReaderToastText(e.error()), std::current_exception());
    co_return;
  } catch (const std::exception& e) {
    log(QStringLiteral("Kartenleser: unerwarteter Fehler: ") + QString::fromUtf8(e.what()));
    if (self && !self->closed_ && toasts)
      toasts->showError(context, QString::fromUtf8(kCardReadFailedText), std::current_exception());
    co_return;
  }
  if (!self || self->closed_) co_return;
  QCoro::Task<std::shared_ptr<const PatientWithDetails>> finding =
      findMatchingPatient(card.birthDate, card.firstName.value_or(QString()), card.lastName.value_or(QString()));
  const std::shared_ptr<const PatientWithDetails> patient = co_await std::move(finding);
  if (!self || self->closed_) co_return;
  self->closeDialog();
  shell::PatientDetailRouteArgs args;
  // As with a scanned document, a known patient opens with the stored record alone, and the card's
  // data fills the form only for a new one.
  if (patient) {
    if (toasts) toasts->showInfo(context, QStringLiteral("Patient gefunden: ") + patientFullName(patient->patient));
    args.patientWithDetails = patient;
  } else {
    if (toasts)
      toasts->showInfo(context, QStringLiteral("Karte gelesen: ") + card.displayName() +
                                    QStringLiteral(" — bitte Daten prüfen"));
    args.prefilledScanData = shell::JsonField(healthCardPrefill(card));
  }
  if (push) push(shell::PatientDetailRoute(std::move(args)));
}

// The body is created without a parent and handed to the dialog through params, so closeDialog can
// find the dialog only once it has been opened.
ui::AppDialog* openDocumentCaptureDialog(QWidget* context, DocumentCaptureParts parts) {
  ui::AppDialogParams params;
  params.title = QStringLiteral("KI-Scanner");
  params.kind = ui::DialogAlertKind::panel;
  params.width = 720;
  params.hideButtons = true;
  auto* body = new DocumentCaptureDialog(std::move(parts));
  params.body = body;
  ui::AppDialog* dialog = ui::AppDialog::open(context, std::move(params));
  // Covers a dialog closed from outside the body: marking it closed makes running analyses stop at
  // their next test. With body as the receiver, the connection ends when the body is destroyed.
  QObject::connect(dialog, &ui::AppDialog::finished, body, [body] { body->markClosed(); });
  return dialog;
}

}  // namespace tolvane::capture
