// What the prescription page asks of the editor beyond the form: the
// section, the appointment selection, the badges, the values card's
// closing window and the stored scan's print and save.
#include "data/repositories/PatientDocuments.h"
#include "printouts/AppointmentOverviewDocument.h"
#include "appointmentviews/AppointmentSelection.h"
#include "prescriptions/PrescriptionDetailViewModel.h"
#include "prescriptions/PrescriptionPageRules.h"

#include "appointments/PrescriptionListRules.h"
#include "appointments/PrescriptionNotices.h"
#include "core/Log.h"
#include "data/client/BackendClient.h"
#include "data/client/FunctionsClient.h"
#include "model/DomainRules.h"
#include "shell/ProcessState.h"
#include "ui/feedback/Toast.h"

#include <QPointer>
#include <QTimer>

namespace tolvane {

void PrescriptionDetailViewModel::selectSection(int index) {
  set(&PrescriptionEditorState::selectedSection, index);
}

AppointmentSelection& PrescriptionDetailViewModel::appointmentSelection() {
  // Created on first use and kept, so the connection below is made once and each change copies the
  // ids into the state.
  if (!selection_) {
    selection_ = new AppointmentSelection(this);
    // The selection object is the page's handle; its ids are mirrored into
    // the state, which is what the page draws from.
    connect(selection_, &AppointmentSelection::changed, this,
            [this] { set(&PrescriptionEditorState::selectedAppointmentIds, selection_->ids()); });
  }
  return *selection_;
}

QList<Shared<AppointmentWithDetails>> PrescriptionDetailViewModel::allAppointments() const {
  return state().appointments + state().canceledAppointments;
}

void PrescriptionDetailViewModel::toggleAppointmentSelection(const AppointmentWithDetails& item) {
  // An unsaved appointment has no id to select, and a billed invoice locks the toggling of single
  // rows.
  if (!item.appointment->id || state().hasBilledInvoice) return;
  appointmentSelection().toggle(*item.appointment->id);
}

void PrescriptionDetailViewModel::toggleAllAppointmentsSelection() {
  QList<qint64> ids;
  for (const auto& item : allAppointments())
    if (item && item->appointment->id) ids << *item->appointment->id;
  AppointmentSelection& selection = appointmentSelection();
  // Whether everything is selected is judged by number: with 5 saved rows, 3 selected ids lead to
  // all 5, and 5 lead to none. Rows without an id are not counted.
  if (selection.count() == ids.size())
    selection.clear();
  else
    selection.selectOnly(ids);
}

int PrescriptionDetailViewModel::patientDataDifferenceCount() const {
  const Prescription* shown = shownPrescription();
  if (!shown) return 0;
  return int(patientDifferences(state().patient->patient, *shown).size());
}

int PrescriptionDetailViewModel::appointmentsAttentionCount() const {
  QList<Appointment> rows;
  for (const auto& item : state().appointments)
    if (item) rows << item->appointment;
  // The qualifier is needed: inside the class the member of the same name hides the free function.
  // Cancelled appointments are not passed, so their units count as missing.
  return tolvane::appointmentsAttentionCount(shownPrescription(), rows, now());
}

// Adds up differences, notices, the overdue validity and the name mismatch. The appointments'
// count joins in only for a placeholder, where it consists of the past appointments without
// status.
int PrescriptionDetailViewModel::overviewAttentionCount() const {
  const Prescription* shown = shownPrescription();
  if (!shown) return 0;
  const bool orphan = isOrphanPrescription(*shown);
  int count = patientDataDifferenceCount() + int(prescriptionNotices().size());
  if (orphan) count += appointmentsAttentionCount();
  if (overdueValidityEnd()) ++count;
  if (!orphan && prescriptionNameMismatch(*shown, state().patient->patient)) ++count;
  return count;
}

// Starts the closing of the values card once no difference is left, for a saved prescription only.
// The generation number pairs a timer with its closing: if a second call raises it from 1 to 2
// before the first timer fires, that timer still holds 1 and leaves the flag set; the second one
// clears it.
void PrescriptionDetailViewModel::recheckPatientDifferences() {
  const Prescription* shown = shownPrescription();
  if (!shown || !shown->id) return;
  if (!patientDifferences(state().patient->patient, *shown).isEmpty()) return;
  set(&PrescriptionEditorState::valuesCardClosing, true);
  // A newer closing replaces a running one.
  const int generation = ++valuesCardGeneration_;
  // The callback can outlive this object when it goes through runLater, hence the weak pointer. It
  // also does nothing after disposal.
  QPointer<PrescriptionDetailViewModel> self(this);
  auto done = [self, generation] {
    if (!self || self->isDisposed() || generation != self->valuesCardGeneration_) return;
    self->set(&PrescriptionEditorState::valuesCardClosing, false);
  };
  if (runLater)
    runLater(kValuesCardClosingMs, std::move(done));
  else
    QTimer::singleShot(kValuesCardClosingMs, this, std::move(done));
}

// On success scanLoading stays true, and the caller has to call finishScanAction when its own work
// is over. That keeps a second scan action out from loading to the end of printing or saving. On
// an empty result the flag is already released, or was never taken by this call.
QCoro::Task<std::optional<QByteArray>> PrescriptionDetailViewModel::loadScanBytes() {
  const Prescription* shown = shownPrescription();
  if (!shown || !shown->id || state().scanLoading || !loadScanImage) co_return std::nullopt;
  // Either place of storage is enough; blank texts count as missing.
  const bool stored = !shown->scanImageUrl.value_or(QString()).trimmed().isEmpty() ||
                      !shown->scanImagePath.value_or(QString()).trimmed().isEmpty();
  if (!stored) co_return std::nullopt;
  set(&PrescriptionEditorState::scanLoading, true);
  QPointer<PrescriptionDetailViewModel> self(this);
  std::exception_ptr error;
  std::optional<QByteArray> bytes;
  try {
    QCoro::Task<Result<QByteArray>> loading = loadScanImage(shown->scanImageUrl, shown->scanImagePath);
    Result<QByteArray> result = co_await std::move(loading);
    // A failed result is turned into an exception, so it reaches the same error path as a throw.
    if (result)
      bytes = std::move(result).value();
    else
      error = std::make_exception_ptr(std::runtime_error(result.error().text.toStdString()));
  } catch (...) {
    error = std::current_exception();
  }
  if (!self) co_return std::nullopt;
  if (error) {
    toast().showError(page(), QStringLiteral("Rezeptscan ließ sich nicht laden."), error);
    finishScanAction();
    co_return std::nullopt;
  }
  co_return bytes;
}

void PrescriptionDetailViewModel::finishScanAction() {
  set(&PrescriptionEditorState::scanLoading, false);
}

QCoro::Task<void> PrescriptionDetailViewModel::printScan() {
  QPointer<PrescriptionDetailViewModel> self(this);
  QCoro::Task<std::optional<QByteArray>> loading = loadScanBytes();
  const std::optional<QByteArray> bytes = co_await std::move(loading);
  // No finishScanAction here: an empty result may mean that another action holds scanLoading, and
  // clearing it would let a second one start beside it.
  if (!self || !bytes) co_return;
  const QString name = prescriptionScanFileName(shownPrescription());
  // Kept until scanLoading is released; an exception leaving earlier would keep the flag set and
  // block later scan actions.
  std::exception_ptr error;
  try {
    QCoro::Task<PdfPrintOutcome> printing = printScanAsPdf(*bytes, name);
    const PdfPrintOutcome outcome = co_await std::move(printing);
    if (self && outcome == PdfPrintOutcome::invalid)
      toast().showError(page(), QStringLiteral("Rezeptscan lässt sich nicht drucken."));
  } catch (...) {
    error = std::current_exception();
  }
  if (!self) co_return;
  finishScanAction();
  if (error) std::rethrow_exception(error);
}

QCoro::Task<void> PrescriptionDetailViewModel::sendAppointmentOverview() {
  const std::optional<qint64> patientId = state().patient ? state().patient->patient.id : std::nullopt;
  // The busy flag keeps a second tap from sending the overview twice.
  if (!patientId || state().overviewMailBusy || !sources_.sendOverviewMail) co_return;
  QPointer<PrescriptionDetailViewModel> self(this);
  set(&PrescriptionEditorState::overviewMailBusy, true);
  AppointmentMailResult result;
  std::exception_ptr error;
  try {
    QCoro::Task<AppointmentMailResult> sending = sources_.sendOverviewMail(*patientId);
    result = co_await std::move(sending);
  } catch (...) {
    error = std::current_exception();
  }
  if (!self) co_return;
  set(&PrescriptionEditorState::overviewMailBusy, false);
  // Rethrown after the busy flag is cleared, so a failed sending can be tried again.
  if (error) std::rethrow_exception(error);
  // A held overview waits for the practice's release: the navigation marks it.
  if (result.outcome == AppointmentMailOutcome::held) mailApprovalAttention().emit(true);
  showAppointmentMailOutcome(toast(), page(), result);
}

QCoro::Task<bool> PrescriptionDetailViewModel::saveScanAsPdf() {
  QPointer<PrescriptionDetailViewModel> self(this);
  QCoro::Task<std::optional<QByteArray>> loading = loadScanBytes();
  const std::optional<QByteArray> bytes = co_await std::move(loading);
  if (!self || !bytes) co_return false;
  const QString name = prescriptionScanFileName(shownPrescription());
  bool saved = false;
  try {
    const Result<QByteArray> pdf = scanImageToPdf(*bytes);
    // Conversion failures join the exceptions of saving, so one handler shows the message and the
    // flag is released below in either case.
    if (!pdf) throw std::runtime_error(pdf.error().text.toStdString());
    QCoro::Task<bool> saving = saveScanFile(pdf.value(), name, QStringLiteral("pdf"));
    saved = co_await std::move(saving);
  } catch (...) {
    if (self) toast().showError(page(), QStringLiteral("Rezeptscan ließ sich nicht speichern."), std::current_exception());
    saved = false;
  }
  if (!self) co_return false;
  finishScanAction();
  co_return saved;
}

// Shares scanLoading with printing and saving, but sets it itself because it does not go through
// loadScanBytes. The request asks for the mail to be held, yet the answer decides what is
// reported: held, sent directly, skipped or failed.
QCoro::Task<void> PrescriptionDetailViewModel::sendScanByEmail() {
  const Prescription* shown = shownPrescription();
  if (!shown || !shown->id || state().scanLoading) co_return;
  const QString failure = QStringLiteral("Rezeptscan konnte nicht vorbereitet werden.");
  QPointer<PrescriptionDetailViewModel> self(this);
  Json body = Json::object();
  body["prescription_id"] = *shown->id;
  body["hold"] = true;
  Json answer;
  // Copied before the state changes and before the first suspension, so the load does not depend
  // on `shown` staying valid.
  const std::optional<QString> scanUrl = shown->scanImageUrl;
  const std::optional<QString> scanPath = shown->scanImagePath;
  set(&PrescriptionEditorState::scanLoading, true);
  try {
    // Thrown into the handler below, so a missing client is reported and clears the flag like any
    // other failure.
    if (!sources_.client) throw std::runtime_error("no backend client");
    // The scan is stored in this device's envelope, which the server cannot
    // open: the mail gets its readable bytes.
    if (loadScanImage) {
      QCoro::Task<Result<QByteArray>> loading = loadScanImage(scanUrl, scanPath);
      Result<QByteArray> scan = co_await std::move(loading);
      if (!scan) throw std::runtime_error(scan.error().text.toStdString());
      // If the page has gone during the load nothing is sent, as the request comes only
      // afterwards.
      if (!self) co_return;
      body["file_base64"] = std::move(scan).value().toBase64().toStdString();
    }
    QCoro::Task<FunctionResponse> call =
        invokeEdgeFunction(sources_.client.get(), QStringLiteral("send_prescription_scan_email"), std::move(body));
    const FunctionResponse response = co_await std::move(call);
    answer = response.data.json;
  } catch (...) {
    if (self) {
      toast().showError(page(), failure, std::current_exception());
      finishScanAction();
    }
    co_return;
  }
  if (!self) co_return;
  finishScanAction();
  const HeldMailResponse outcome = heldMailResponseOf(answer);
  const std::optional<qint64> heldId = sentEmailIdFromResult(answer);
  // An answer that is no object, or whose reason is not a string, gives an empty text and ends in
  // the general failure unless the mail was held or sent.
  const QString skipped = answer.is_object() && answer.value("skipped", Json()).is_string()
                              ? QString::fromStdString(answer["skipped"].get<std::string>())
                              : QString();
  // Opening the held mail needs its id. Held without one falls through the other checks and, with
  // no known skip reason, is shown as a failure.
  if (outcome == HeldMailResponse::held && heldId) {
    // The message review comes with the communication area, which registers
    // its opener at start-up.
    if (const shell::HeldMailOpener& open = shell::heldMailOpener(); open && page())
      open(page(), *heldId, PendingMailMode::review);
    else
      toast().showInfo(page(), QStringLiteral("Die E-Mail liegt unter Nachrichten › Freigabe bereit."));
  } else if (outcome == HeldMailResponse::sentDirectly) {
    toast().showInfo(page(), QStringLiteral("Rezeptscan versendet."));
  } else if (skipped == QLatin1String("no_email")) {
    toast().showError(page(), QStringLiteral("Patient hat keine E-Mail-Adresse."));
  } else if (skipped == QLatin1String("messaging_disabled")) {
    toast().showPermissionDenied(page(), QStringLiteral("Der Nachrichtenversand der Praxis ist deaktiviert."));
  } else {
    toast().showError(page(), failure);
  }
}

void PrescriptionDetailViewModel::takeOverScanImage(QByteArray bytes) {
  set(&PrescriptionEditorState::scanImageBytes, std::move(bytes));
}

}  // namespace tolvane
