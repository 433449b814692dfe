#pragma once
// The open online booking requests of the booking requests page: the
// appointments of the loaded calendar window in status "requested" (not
// deleted), earliest first, followed through the appointment read model,
// and the decisions started on this page (booking/requests). UI thread
// only.

#include "booking/requests/BookingRequestDecisions.h"
#include "core/SharedItems.h"
#include "core/Stream.h"
#include "data/readmodels/AppointmentDetailsBuilder.h"
#include "model/Appointment.h"
#include "model/RecordEquality.h"
#include "ui/BaseViewModel.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>

#include <tuple>

namespace tolvane::communication {

inline constexpr const char* kRequestsLoadFailedText = "Fehler beim Laden der Terminanfragen.";

// `requests`: the open requests in order; `deciding`: the ids whose
// decision runs on this page (their cards' buttons wait meanwhile).
struct AppointmentRequestsState {
  QList<Shared<AppointmentWithDetails>> requests;
  QSet<qint64> deciding;
  auto fields() const { return std::tie(requests, deciding); }
  TOLVANE_STATE_RECORD(AppointmentRequestsState)
  // "AppointmentRequestsState(requests: [ids …])"
  QString toString() const;
};

// The open requests of one list, earliest start first.
QList<Shared<AppointmentWithDetails>> openBookingRequests(const AppointmentItems& items);

class AppointmentRequestsViewModel : public ui::BaseViewModel<AppointmentRequestsState> {
 public:
  AppointmentRequestsViewModel(ServiceLocator& locator, Stream<AppointmentItems> appointments,
                               booking::BookingDecisionServices services);

  // The page's decision (booking/requests: its variant for this page).
  QCoro::Task<void> decide(Shared<AppointmentWithDetails> item, bool confirm);
  bool isDeciding(qint64 id) const { return state().deciding.contains(id); }
  DateTime now() const;
  const booking::BookingDecisionServices& services() const { return services_; }

 private:
  booking::BookingDecisionServices services_;
};

}  // namespace tolvane::communication
