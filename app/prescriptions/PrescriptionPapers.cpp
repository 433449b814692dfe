// The prescription's papers from its page: the appointment overview on
// paper or as a file, and the treatment confirmation of picked completed
// appointments, each through the same output step as on the appointment
// page. Each holds its busy flag while it runs; a second request meanwhile
// does nothing.
#include "prescriptions/PrescriptionDetailViewModel.h"

#include "core/Log.h"
#include "data/client/BackendClient.h"
#include "data/repositories/EntityRepository.h"
#include "data/repositories/PatientDocuments.h"
#include "printouts/AppointmentOverviewDocument.h"
#include "ui/feedback/Toast.h"
#include "printouts/OutputToasts.h"

#include <QPointer>

namespace tolvane {

namespace {

// Calendar day in local time, used in document titles. Late evening in UTC can already be the next
// day: 23:30 UTC on 31 May is 1 June at UTC+2.
QDate localToday(const DateTime& now) {
  const DateTime local = now.toLocal();
  return QDate(local.year(), local.month(), local.day());
}

// Files a made paper among the patient's documents; the stored row's id.
QCoro::Task<std::optional<qint64>> fileAmongDocuments(std::weak_ptr<BackendClient> client,
                                                      std::weak_ptr<EntityRepository> entities, qint64 officeId,
                                                      qint64 patientId, QByteArray pdf, QString title, QString note) {
  // Locking here keeps client and repository alive in the coroutine frame until storing has
  // finished. The caller passes weak pointers, so a filing hook that merely waits to be called
  // does not prolong their lives.
  auto c = client.lock();
  auto e = entities.lock();
  if (!c || !e) co_return std::nullopt;
  QCoro::Task<std::optional<PatientImage>> storing =
      storePatientDocument(*c, *e, officeId, patientId, std::move(pdf), std::move(title), std::move(note));
  const std::optional<PatientImage> stored = co_await std::move(storing);
  // The row's id is itself optional, so a failed storing and a stored row without an id both end
  // as nullopt.
  co_return stored ? stored->id : std::nullopt;
}

// Adapts the filing to the overview's hook, which only needs to know whether a row id came back.
QCoro::Task<bool> filedAsBool(QCoro::Task<std::optional<qint64>> filing) {
  const std::optional<qint64> filed = co_await std::move(filing);
  co_return filed.has_value();
}

}  // namespace

QCoro::Task<void> PrescriptionDetailViewModel::printAppointmentOverview() { return outputAppointmentOverview(false); }

QCoro::Task<void> PrescriptionDetailViewModel::downloadAppointmentOverview() { return outputAppointmentOverview(true); }

// Shared body of printing and downloading. What the paper needs is gathered from the state before
// the first suspension, then handed over by value, so later state changes do not reach a running
// output.
QCoro::Task<void> PrescriptionDetailViewModel::outputAppointmentOverview(bool forDownload) {
  // Nothing suspends between this check and setting the flag below, so a second request on the
  // same thread cannot slip in between.
  if (state().overviewPrintBusy || !state().patient) co_return;
  QPointer<PrescriptionDetailViewModel> self(this);
  const PrescriptionDetailState& s = state();
  const Patient* patient = &s.patient->patient;
  const Prescription* prescription = s.prescription ? s.prescription->prescription.get() : nullptr;
  const Office* practice = state().office ? &*state().office : nullptr;
  // Stays empty without an office. The output step is still called then and receives the empty
  // optional.
  std::optional<documents::AppointmentOverviewData> data;
  if (practice) data = appointmentOverviewData(*practice, patient, prescription, allAppointments(), now());
  const QString name = appointmentOverviewFileName(prescription);
  const std::optional<documents::PaperFormat> stored = storedPaperFormat(practice);
  // A copy, so the toast and filing hooks added below belong to this run and leave the configured
  // outputs untouched.
  AppointmentOverviewOutputs outputs = sources_.overviewOutputs;
  toastOutputMessages(outputs, this, toast());
  // The patient's id is needed to file the paper. The title is fixed now, with today's date, even
  // if the hook is called after midnight.
  if (sources_.client && sources_.entities && patient->id) {
    outputs.fileDocument = [client = std::weak_ptr<BackendClient>(sources_.client),
                            entities = std::weak_ptr<EntityRepository>(sources_.entities), officeId = patient->officeId,
                            patientId = *patient->id,
                            title = documents::appointmentOverviewDocumentTitle(localToday(now()))](QByteArray pdf) {
      return filedAsBool(fileAmongDocuments(client, entities, officeId, patientId, std::move(pdf), title,
                                            QString::fromUtf8(kOverviewPrintedNote)));
    };
  }
  set(&PrescriptionEditorState::overviewPrintBusy, true);
  // An exception is parked instead of passing straight through, so that the busy flag is cleared
  // first. Otherwise one failed output would block every later request.
  std::exception_ptr error;
  try {
    // The namespace must be spelled out: inside this method the bare name finds the member
    // function, which hides the free one.
    QCoro::Task<void> output =
        tolvane::outputAppointmentOverview(page(), std::move(outputs), stored, std::move(data), name, forDownload);
    co_await std::move(output);
  } catch (...) {
    error = std::current_exception();
  }
  // The view model can be destroyed while the output runs. Its members must not be touched then,
  // and a parked exception is dropped.
  if (!self) co_return;
  set(&PrescriptionEditorState::overviewPrintBusy, false);
  if (error) std::rethrow_exception(error);
}

// Appointments the confirmation dialog may offer. Null entries are removed before the filter, and
// the result holds copies, so the dialog does not depend on the view model's list.
QList<AppointmentWithDetails> PrescriptionDetailViewModel::confirmationCandidates() const {
  QList<AppointmentWithDetails> out;
  QList<Shared<AppointmentWithDetails>> items;
  for (const auto& item : allAppointments())
    if (item) items << item;
  for (const auto& item : completedAppointmentsForConfirmation(AppointmentItems(items))) out << *item;
  return out;
}

// Makes one confirmation from the picked appointments and prints, downloads or mails it. It
// follows the same pattern as the overview: check the busy flag, gather the inputs, fill in the
// hooks, run, clear the flag, rethrow.
QCoro::Task<void> PrescriptionDetailViewModel::outputTreatmentConfirmation(TreatmentConfirmationOutput output,
                                                                       QList<AppointmentWithDetails> picked) {
  if (state().confirmationBusy || !state().patient || picked.isEmpty()) co_return;
  QPointer<PrescriptionDetailViewModel> self(this);
  const Patient& patient = state().patient->patient;
  const Prescription* prescription = state().prescription ? state().prescription->prescription.get() : nullptr;
  const Office* practice = state().office ? &*state().office : nullptr;
  AppointmentRowsIn confirmed;
  // Moves each appointment into a shared, read-only row; picked holds only moved-from values
  // afterwards.
  for (AppointmentWithDetails& a : picked) confirmed << std::make_shared<const AppointmentWithDetails>(std::move(a));
  // The paper gets its rows by start time, whatever the order of picking: picks at 14:00, 09:00
  // and 11:00 become 09:00, 11:00, 14:00. Being stable, the sort keeps the picked order for equal
  // starts. It reads the appointment of each row without a check, so each must have one.
  std::stable_sort(confirmed.begin(), confirmed.end(),
                   [](const auto& x, const auto& y) { return x->appointment->start.isBefore(y->appointment->start); });
  std::optional<documents::TreatmentConfirmationData> data;
  if (practice) data = treatmentConfirmationData(*practice, &patient, prescription, confirmed, now());
  const QString name = treatmentConfirmationFileName(prescription);
  // An address made only of spaces counts as none.
  const bool hasEmail = patient.email && !patient.email->trimmed().isEmpty();
  TreatmentConfirmationOutputs outputs = sources_.confirmationOutputs;
  toastOutputMessages(outputs, this, toast());
  // The outcome may be reported when the view model is already gone, so the hook checks its own
  // guard before using the toast and page.
  outputs.showMailOutcome = [self](const MediaEmailResult& result) {
    if (self) showMediaEmailOutcome(self->toast(), self->page(), result, QStringLiteral("Behandlungsbestätigung"));
  };
  // A hook already present in the configured outputs wins; the default is filled in only where
  // there is none. The same holds for withdrawing and mailing below.
  if (!outputs.fileDocument && sources_.client && sources_.entities && patient.id) {
    outputs.fileDocument = [client = std::weak_ptr<BackendClient>(sources_.client),
                            entities = std::weak_ptr<EntityRepository>(sources_.entities), officeId = patient.officeId,
                            patientId = *patient.id,
                            title = documents::treatmentConfirmationDocumentTitle(localToday(now()))](QByteArray pdf,
                                                                                                      QString note) {
      return fileAmongDocuments(client, entities, officeId, patientId, std::move(pdf), title, std::move(note));
    };
  }
  // Takes a filed document back by the row id that filing returned, as a soft delete.
  if (!outputs.withdrawDocument && sources_.entities) {
    outputs.withdrawDocument = [entities = std::weak_ptr<EntityRepository>(sources_.entities)](qint64 id) {
      auto e = entities.lock();
      // The hook must return a task even without a repository, so a small coroutine answers false.
      // It captures nothing, which matters because the closure is destroyed at the end of this
      // statement.
      if (!e) return []() -> QCoro::Task<bool> { co_return false; }();
      return e->softDelete<PatientImage>(id);
    };
  }
  if (!outputs.sendDocumentMail && sources_.client) {
    outputs.sendDocumentMail = [client = std::weak_ptr<BackendClient>(sources_.client)](qint64 id) {
      auto c = client.lock();
      return sendMediaByEmail(QPointer<BackendClient>(c.get()), id);
    };
  }
  set(&PrescriptionEditorState::confirmationBusy, true);
  // As with the overview, the flag is cleared before a failure travels on to the caller.
  std::exception_ptr error;
  try {
    QCoro::Task<void> running =
        tolvane::outputTreatmentConfirmation(page(), std::move(outputs), output, std::move(data), name, hasEmail);
    co_await std::move(running);
  } catch (...) {
    error = std::current_exception();
  }
  if (!self) co_return;
  set(&PrescriptionEditorState::confirmationBusy, false);
  if (error) std::rethrow_exception(error);
}

}  // namespace tolvane
