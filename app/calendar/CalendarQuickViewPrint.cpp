// The quick view's "Termine drucken": the appointment overview of the
// shown prescription, with its active and cancelled appointments and the
// prescribed count, printed on the practice's paper and filed among the
// patient's documents after a hand-over, through the same output step as
// the appointment page and the prescription page.
#include "calendar/CalendarQuickView.h"

#include "calendar/CalendarViewModel.h"

#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/repositories/EntityRepository.h"
#include "data/repositories/PatientDocuments.h"
#include "printouts/AppointmentOverviewDocument.h"
#include "printouts/AppointmentOverviewOutput.h"
#include "ui/feedback/Toast.h"
#include "printouts/OutputToasts.h"

#include <QHash>
#include <QPointer>

namespace tolvane {

namespace {

QDate localToday(const DateTime& now) {
  const DateTime local = now.toLocal();
  return QDate(local.year(), local.month(), local.day());
}

QCoro::Task<bool> fileOverview(std::weak_ptr<BackendClient> client, std::weak_ptr<EntityRepository> entities,
                               qint64 officeId, qint64 patientId, QByteArray pdf, QString title) {
  auto c = client.lock();
  auto e = entities.lock();
  if (!c || !e) co_return false;
  QCoro::Task<std::optional<PatientImage>> storing = storePatientDocument(
      *c, *e, officeId, patientId, std::move(pdf), std::move(title), QString::fromUtf8(kOverviewPrintedNote));
  const std::optional<PatientImage> stored = co_await std::move(storing);
  co_return stored.has_value();
}

}  // namespace

QCoro::Task<void> CalendarQuickView::printPrescriptionOverview() {
  // Tested and set before the first wait: a second click finds it set.
  if (!appointment_ || !prescription_ || state().printingOverview) co_return;
  QPointer<CalendarQuickView> self(this);
  CalendarQuickViewState busy = state();
  busy.printingOverview = true;
  ++busy.revision;  // the quick view's button shows the print
  emit(std::move(busy));

  const AppointmentWithDetails shown = *appointment_;
  const PrescriptionWithDetails prescription = *prescription_;
  // The prescription's appointments with their therapists from the
  // calendar's list (the shown one's where a therapist is not found), the
  // shown appointment's patient, and the treatments the calendar holds for
  // them (the prescription's where it holds none).
  QHash<qint64, Shared<AppointmentWithDetails>> loaded;
  for (const auto& event : notifiers_->calendarEventStore.allEvents())
    if (event.payload && *event.payload && (*event.payload)->appointment->id)
      loaded.insert(*(*event.payload)->appointment->id, *event.payload);
  QHash<qint64, std::shared_ptr<const Therapist>> therapists;
  for (const Therapist& t : calendar_.therapistsForNames())
    if (t.id) therapists.insert(*t.id, std::make_shared<const Therapist>(t));
  AppointmentRowsIn items;
  for (const Appointment& a : prescription.appointments) {
    if (a.deleted) continue;
    AppointmentWithDetails item;
    item.appointment = a;
    item.therapist = therapists.value(a.therapistId, shown.therapist);
    item.patient = shown.patient;
    if (a.id && shown.appointment->id == a.id)
      item.treatments = shown.treatments;
    else if (a.id && loaded.contains(*a.id))
      item.treatments = loaded.value(*a.id)->treatments;
    else
      item.treatments = prescription.treatments;
    items << std::make_shared<const AppointmentWithDetails>(std::move(item));
  }
  const std::optional<Office> office = calendar_.office();
  std::optional<documents::AppointmentOverviewData> data;
  if (office)
    data = appointmentOverviewData(*office, shown.patient.get(), prescription.prescription.get(), items, now());

  AppointmentOverviewOutputs outputs = AppointmentOverviewOutputs::standard();
  if (locator_) {
    outputs.keepPaperFormat = paperFormatKeeper(*locator_);
    outputs.loadLogo = paperLogoLoader(*locator_);
    if (shown.patient && shown.patient->id && locator_->isRegistered<BackendClient>() &&
        locator_->isRegistered<EntityRepository>()) {
      outputs.fileDocument = [client = std::weak_ptr<BackendClient>(locator_->get<BackendClient>()),
                              entities = std::weak_ptr<EntityRepository>(locator_->get<EntityRepository>()),
                              officeId = shown.patient->officeId, patientId = *shown.patient->id,
                              title = documents::appointmentOverviewDocumentTitle(localToday(now()))](QByteArray pdf) {
        return fileOverview(client, entities, officeId, patientId, std::move(pdf), title);
      };
    }
  }
  toastOutputMessages(outputs, this, toast(), /*onlyWhileShown=*/true);
  std::exception_ptr error;
  try {
    QCoro::Task<void> printing =
        outputAppointmentOverview(page(), std::move(outputs), storedPaperFormat(office ? &*office : nullptr),
                                  std::move(data), appointmentOverviewFileName(prescription.prescription.get()), false);
    co_await std::move(printing);
  } catch (...) {
    error = std::current_exception();
  }
  if (!self || isDisposed()) co_return;
  if (error && uiMounted())
    toast().showError(page(), QStringLiteral("Drucken der Termine fehlgeschlagen."), error);
  CalendarQuickViewState done = state();
  done.printingOverview = false;
  ++done.revision;
  emit(std::move(done));
}

}  // namespace tolvane
