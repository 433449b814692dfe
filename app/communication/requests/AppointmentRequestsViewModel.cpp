/*
 * Keeps the page's list of open requests in step with the appointment stream and hands a confirm
 * or decline to booking::decideBookingRequest. The stream listener replaces `requests` and leaves
 * `deciding` as it is; the decision's callbacks do the reverse. Both copy the current state,
 * change one field and emit the copy, so neither overwrites the other's part.
 */
#include "communication/requests/AppointmentRequestsViewModel.h"

#include "core/Log.h"
#include "model/DomainRules.h"
#include "ui/feedback/Toast.h"

#include <QStringList>

#include <algorithm>

namespace tolvane::communication {

QString AppointmentRequestsState::toString() const {
  QStringList ids;
  for (const auto& item : requests)
    ids << (item && item->appointment->id ? QString::number(*item->appointment->id) : QStringLiteral("-"));
  return QStringLiteral("AppointmentRequestsState(requests: [") + ids.join(QStringLiteral(", ")) + QStringLiteral("])");
}

QList<Shared<AppointmentWithDetails>> openBookingRequests(const AppointmentItems& items) {
  QList<Shared<AppointmentWithDetails>> out;
  for (const auto& item : items)
    if (item && !item->appointment->deleted &&
        appointmentStatusFromName(item->appointment) == AppointmentStatus::requested)
      out << item;
  // Stable, so requests with the same start keep the order of the stream: 10:00 (id 7), 09:00 (id
  // 3), 10:00 (id 5) gives 3, 7, 5.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return a->appointment->start.isBefore(b->appointment->start);
  });
  return out;
}

AppointmentRequestsViewModel::AppointmentRequestsViewModel(ServiceLocator& locator, Stream<AppointmentItems> appointments,
                                                           booking::BookingDecisionServices services)
    : BaseViewModel(AppointmentRequestsState{}, locator.get<ui::ToastService>()), services_(std::move(services)) {
  listen<AppointmentItems>(
      appointments,
      [this](const AppointmentItems& items) {
        AppointmentRequestsState next = state();
        next.requests = openBookingRequests(items);
        emit(std::move(next));
      },
      [this](std::exception_ptr) {
        // No state is emitted on a failure, so the last list received stays in place.
        log(QStringLiteral("❌ ") + QString::fromUtf8(kRequestsLoadFailedText));
        if (page()) toast().showError(page(), QString::fromUtf8(kRequestsLoadFailedText));
      });
}

DateTime AppointmentRequestsViewModel::now() const { return services_.now ? services_.now() : DateTime::now(); }

QCoro::Task<void> AppointmentRequestsViewModel::decide(Shared<AppointmentWithDetails> item, bool confirm) {
  // A null item goes on as a default Appointment instead of being dereferenced.
  const Appointment appointment = item ? item->appointment.value() : Appointment{};
  // The decision may still run when this view model is gone. The callbacks then see a null
  // pointer: contains answers false, add and remove do nothing.
  QPointer<AppointmentRequestsViewModel> self(this);
  booking::DecisionBusySet busy;
  busy.contains = [self](qint64 id) { return self && self->state().deciding.contains(id); };
  busy.add = [self](qint64 id) {
    if (!self) return;
    AppointmentRequestsState next = self->state();
    next.deciding.insert(id);
    self->emit(std::move(next));
  };
  busy.remove = [self](qint64 id) {
    if (!self) return;
    AppointmentRequestsState next = self->state();
    next.deciding.remove(id);
    self->emit(std::move(next));
  };
  return booking::decideBookingRequest(services_, booking::DecisionPlace::requestsPage, std::move(busy),
                                       QPointer<QWidget>(page()), appointment, confirm);
}

}  // namespace tolvane::communication
