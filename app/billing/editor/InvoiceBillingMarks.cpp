/*
 * Picks the appointments that a saved invoice uses up as no-shows, and writes the marks for them
 * and for a closed prescription through the entity repository. The picking works only on the lists
 * it is given; its ids are what the marking coroutine takes. Both writers log a thrown
 * std::exception instead of passing it on: marking then goes on without telling the caller,
 * closing answers false.
 */
#include "billing/editor/InvoiceBillingMarks.h"

#include "core/Log.h"
#include "data/repositories/EntityRepository.h"
#include "model/Prescription.h"

#include <exception>

namespace tolvane {

QList<qint64> noShowAppointmentsToMark(std::optional<qint64> noShowAppointmentId,
                                       const QList<Appointment>& billable, const QList<InvoiceEditorLine>& lines,
                                       bool noShowsBilledAsAppointments) {
  QList<qint64> ids;
  if (noShowAppointmentId) ids.append(*noShowAppointmentId);
  for (const Appointment& a : billable) {
    // An appointment without an id cannot be marked, and the no-show invoice's own one may turn up
    // in the billable list again.
    if (!a.id || ids.contains(*a.id)) continue;
    if (a.status != QLatin1String("didNotShowUp") && a.status != QLatin1String("canceledLate")) continue;
    bool named = noShowsBilledAsAppointments;
    // The id is known to be set here, so a line without an appointment never matches.
    for (const InvoiceEditorLine& line : lines) named = named || line.appointmentId == a.id;
    if (named) ids.append(*a.id);
  }
  return ids;
}

QCoro::Task<void> markAppointmentsNonBillable(std::shared_ptr<EntityRepository> entities, QList<qint64> appointmentIds) {
  for (qint64 id : appointmentIds) {
    try {
      QCoro::Task<bool> writing =
          entities->updateFields<Appointment>(id, Json{{"non_billable", true}}, Json::object());
      if (!co_await std::move(writing)) log(QStringLiteral("❌ markNoShowAppointmentNonBillable failed: appointment %1").arg(id));
    } catch (const std::exception& e) {
      log(QStringLiteral("❌ markNoShowAppointmentNonBillable failed: %1").arg(QString::fromUtf8(e.what())));
    }
  }
}

QCoro::Task<bool> closePrescriptionWithoutInvoice(std::shared_ptr<EntityRepository> entities, qint64 prescriptionId) {
  try {
    QCoro::Task<bool> writing = entities->updateFields<Prescription>(
        prescriptionId, Json{{"billing_closed_at", DateTime::now().toUtc().toIso8601String().toStdString()}});
    co_return co_await std::move(writing);
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ closePrescriptionWithoutInvoice failed: %1").arg(QString::fromUtf8(e.what())));
    co_return false;
  }
}

}  // namespace tolvane
