// The steps around a prescription save: storing the held scan under the
// patient, removing scans no row names any more, the insurance values of
// the form into the patient row, and the open appointments following the
// prescribed treatments and units.
#include "prescriptions/PrescriptionDetailViewModel.h"

#include "appointments/GkvPositions.h"
#include "core/Log.h"
#include "core/Stream.h"
#include "data/client/BackendClient.h"
#include "data/client/StorageClient.h"
#include "data/repositories/ChildRepositories.h"
#include "data/repositories/EntityRepository.h"
#include "model/DomainRules.h"
#include "prescriptions/ScanDocuments.h"
#include "ui/feedback/TextController.h"
#include "ui/feedback/Toast.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

namespace tolvane {

namespace {

// uploadScanImage and deleteStoredScan both work in this bucket, and loadStoredScan in
// PrescriptionScanPrefill.cpp assumes the same name when a row has a path. A row's path carries no
// bucket, so the two names have to change together.
const QString kScanBucket = QStringLiteral("images");

QString insuredStatusCode(const std::optional<GkvInsuredStatus>& status) {
  return status ? storedName(*status) : QString();
}

}  // namespace

// Gives nothing when no scan is held, when there is no client and when compressing or uploading
// fails. writePrescription calls it only with a held scan, so nothing means failure there, and the
// save stops before the row is written. The row thus cannot name a file that was not stored.
QCoro::Task<std::optional<StoredScanImage>> PrescriptionDetailViewModel::uploadScanImage(qint64 officeId,
                                                                                     qint64 patientId) {
  if (!state().scanImageBytes || !sources_.client) co_return std::nullopt;
  // The client and the held bytes are copied into locals because the view model may go away during
  // the awaits. From the first co_await on, only locals and parameters are used.
  std::shared_ptr<BackendClient> client = sources_.client;
  const QByteArray held = *state().scanImageBytes;
  try {
    // Decoding and encoding a photo of a page takes long enough to stall
    // the window; it runs on a worker.
    const auto compress = [held] { return compressScanImage(held); };
    const QByteArray bytes = co_await QtConcurrent::run(compress);
    // Office 3 and patient 42 give patients/3/42/prescriptions/<uuid>.jpg. The fresh UUID gives a
    // replacement scan its own name, so the older file can be deleted after the save without
    // touching the new one.
    const QString path = QStringLiteral("patients/%1/%2/prescriptions/%3.jpg")
                             .arg(officeId)
                             .arg(patientId)
                             .arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    StorageUploadOptions options;
    options.contentType = QStringLiteral("image/jpeg");
    options.cacheControlSeconds = 3600;
    // A name that is already taken makes the upload fail instead of overwriting the file there.
    options.upsert = false;
    co_await client->storage().upload(kScanBucket, path, bytes, options);
    co_return StoredScanImage{path, client->storage().authenticatedUrl(kScanBucket, path)};
  } catch (...) {
    logf(QStringLiteral("❌ Failed to store the prescription scan: %1"), exceptionText(std::current_exception()));
    co_return std::nullopt;
  }
}

// An empty path does nothing, and writePrescription counts on that: it passes its new scan's path
// even when there was no new scan. A failed removal is logged and goes no further, so cleaning up
// does not change the outcome of the save.
QCoro::Task<void> PrescriptionDetailViewModel::deleteStoredScan(QString path) {
  if (path.isEmpty() || !sources_.client) co_return;
  std::shared_ptr<BackendClient> client = sources_.client;
  try {
    co_await client->storage().remove(kScanBucket, path);
  } catch (...) {
    log(QStringLiteral("⚠️ Stored prescription scan not removed: ") + exceptionText(std::current_exception()));
    // A file nobody names any more only costs space.
  }
}

QCoro::Task<void> PrescriptionDetailViewModel::checkScannedInsuranceNumber() {
  // Taken out of the state before it is cleared, so a later save does not compare against an old
  // scan.
  const std::optional<QString> scanned = state().scannedInsuranceNumber;
  set(&PrescriptionEditorState::scannedInsuranceNumber, {});
  // Both numbers are read before copyInsuranceFieldsToPatient, which replaces the patient in the
  // state. Read afterwards, the patient's number would already be the one from the form.
  const QString patientNumber = state().patient->patient.insuranceNumber.value_or(QString()).trimmed().toUpper();
  const QString formNumber = text(RxField::insuranceNumber).trimmed().toUpper();
  QPointer<PrescriptionDetailViewModel> self(this);
  co_await copyInsuranceFieldsToPatient();
  if (!self || !scanned) co_return;
  // Speaks up when the form kept the patient's number although the scan read another. With patient
  // A1 and scan B2, a form showing A1 gives the message; a form showing B2 gives none, because
  // that number has just gone to the patient.
  if (formNumber != *scanned && !patientNumber.isEmpty() && formNumber == patientNumber)
    toast().showInfo(page(), QStringLiteral("Versichertennummer auf dem Rezept (") + *scanned +
                                 QStringLiteral(") weicht von der des Patienten ab."));
}

// Compares the form with the shown patient and writes just the columns that differ. Each
// difference goes into `fields` for the database and into `changes` for the shown patient; filling
// one without the other would let the two drift apart.
QCoro::Task<void> PrescriptionDetailViewModel::copyInsuranceFieldsToPatient() {
  // A copy held by this coroutine, since the state's patient may be replaced during the await;
  // `patient` refers into it.
  const PatientWithDetails details = *state().patient;
  const Patient& patient = details.patient;
  if (!patient.id || !sources_.entities) co_return;

  Json fields = Json::object();
  Patient::Changes changes;
  const QString number = text(RxField::insuranceNumber).trimmed();
  if (number != patient.insuranceNumber.value_or(QString()).trimmed()) {
    // A field the user emptied is written as null, which clears the stored number, and not as an
    // empty text.
    const std::optional<QString> value = number.isEmpty() ? std::nullopt : std::optional<QString>(number);
    fields["insurance_number"] = value ? Json(value->toStdString()) : Json();
    changes.insuranceNumber = value;
  }
  // The stored text is parsed first so that both sides compare as the same enum; a missing column
  // goes in as JSON null.
  const auto storedStatus =
      parseInsuredStatus(patient.insuredStatus ? Json(patient.insuredStatus->toStdString()) : Json());
  if (state().insuredStatus != storedStatus) {
    const std::optional<QString> value =
        state().insuredStatus ? std::optional<QString>(insuredStatusCode(state().insuredStatus)) : std::nullopt;
    fields["insured_status"] = value ? Json(value->toStdString()) : Json();
    changes.insuredStatus = value;
  }
  // A missing insurer number and an empty one count as equal here, so that difference alone causes
  // no write.
  if (state().insurerIk.value_or(QString()) != patient.insurerIk.value_or(QString())) {
    fields["insurer_ik"] = state().insurerIk ? Json(state().insurerIk->toStdString()) : Json();
    changes.insurerIk = state().insurerIk;
  }
  if (fields.empty()) co_return;

  QPointer<PrescriptionDetailViewModel> self(this);
  std::shared_ptr<EntityRepository> entities = sources_.entities;
  const QString failureText =
      QStringLiteral("Krankenkasse, Versichertennummer und Status ließen sich nicht beim Patienten speichern.");
  // The failure is kept until `self` has been checked, because the toast and the page belong to
  // the view model.
  std::exception_ptr failure;
  bool stored = false;
  try {
    stored = co_await entities->updateFields<Patient>(*patient.id, fields);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    logf(QStringLiteral("❌ Failed to save patient insurance fields: %1"), exceptionText(failure));
    toast().showError(page(), failureText, failure);
    co_return;
  }
  if (!stored) {
    // The prescription is saved; the patient row kept its values, and the
    // user must know that it did.
    toast().showError(page(), failureText);
    co_return;
  }
  // The shown patient changes after a successful write. After a failed one the form still differs
  // from it, so the next save tries the same fields again.
  PatientWithDetails updated = details;
  updated.patient = patient.copyWith(changes);
  PrescriptionDetailState::Changes c;
  c.patient = std::make_shared<const PatientWithDetails>(std::move(updated));
  emitChanges(c);
}

// Gives each shown appointment that has an id and is not cancelled the prescription's treatments.
// The ids are collected before the first await, because the state's list may be replaced while the
// links are written.
QCoro::Task<void> PrescriptionDetailViewModel::syncTreatmentsToAppointments(QList<qint64> treatmentIds) {
  if (!sources_.joins) co_return;
  std::shared_ptr<JoinTableRepository> joins = sources_.joins;
  QList<qint64> appointmentIds;
  for (const auto& item : state().appointments)
    if (item->appointment->id && !isCanceledStatus(item->appointment)) appointmentIds << *item->appointment->id;
  QPointer<PrescriptionDetailViewModel> self(this);
  int failed = 0;
  // One failure does not stop the rest: if the third of five fails, the other four still follow
  // and the warning speaks of one. The loop uses locals, so it also runs on when the page has
  // closed.
  for (const qint64 id : appointmentIds) {
    try {
      co_await joins->syncAssociations<AppointmentTreatment, Appointment, Treatment>(id, treatmentIds);
    } catch (...) {
      ++failed;
      logf(QStringLiteral("❌ Failed to sync treatments to appointment %1: %2"), id,
           exceptionText(std::current_exception()));
    }
  }
  // Open appointments bill the treatments they carry: the user must know
  // which did not follow.
  if (self && failed > 0)
    toast().showWarning(page(), failed == 1
                                    ? QStringLiteral("1 offener Termin hat die neuen Behandlungen nicht übernommen.")
                                    : QStringLiteral("%1 offene Termine haben die neuen Behandlungen nicht übernommen.")
                                          .arg(failed));
}

// writePrescription calls this when a physiotherapy prescription has become another therapy, for
// which buildPrescription drops the units per appointment.
QCoro::Task<void> PrescriptionDetailViewModel::collapseDoubleAppointments() {
  if (!sources_.entities) co_return;
  std::shared_ptr<EntityRepository> entities = sources_.entities;
  const DateTime at = now();
  QList<qint64> ids;
  for (const auto& item : state().appointments) {
    const Appointment& a = item->appointment;
    // At 10:00, a planned double appointment at 14:00 is taken, while one that began at 9:30 or
    // begins at exactly 10:00 stays as it is.
    if (!a.id || a.status != QLatin1String("planned") || a.start.compareInstant(at) <= 0) continue;
    if (appointmentUnits(a) > 1) ids << *a.id;
  }
  if (ids.isEmpty()) co_return;
  QPointer<PrescriptionDetailViewModel> self(this);
  int succeeded = 0;
  int failed = 0;
  for (const qint64 id : ids) {
    // Only the units change: the rest of the row may have moved on
    // elsewhere since the list was read.
    bool ok = false;
    try {
      Json single = Json::object();
      // Null removes the appointment's own unit count instead of storing a 1.
      single["units"] = nullptr;
      ok = co_await entities->updateFields<Appointment>(id, std::move(single));
    } catch (...) {
      logf(QStringLiteral("❌ Failed to make appointment %1 a single unit: %2"), id,
           exceptionText(std::current_exception()));
    }
    // `ok` is still false after an exception, so a refused update and a thrown one both count as
    // failed. Three appointments with one failure give both messages below, one for two and one
    // for one.
    ok ? ++succeeded : ++failed;
  }
  if (!self) co_return;
  // Said with the blocked-action look: the practice has to look at the
  // calendar, the lengths stayed as they were.
  if (succeeded > 0)
    toast().showPermissionDenied(
        page(), QString::number(succeeded) + QLatin1Char(' ') +
                    (succeeded == 1 ? QStringLiteral("Doppeltermin zählt") : QStringLiteral("Doppeltermine zählen")) +
                    QStringLiteral(" jetzt als eine Einheit — die Terminlänge ist unverändert, bitte im Kalender prüfen."));
  if (failed > 0)
    toast().showError(page(), QString::number(failed) + QLatin1Char(' ') +
                                  (failed == 1 ? QStringLiteral("Doppeltermin konnte")
                                               : QStringLiteral("Doppeltermine konnten")) +
                                  QStringLiteral(" nicht auf eine Einheit umgestellt werden."));
}

}  // namespace tolvane
