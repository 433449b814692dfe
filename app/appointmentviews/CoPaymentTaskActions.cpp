#include "appointmentviews/CoPaymentTaskActions.h"

#include "core/ServiceLocator.h"
#include "appointmentviews/AppointmentHintRules.h"
#include "ui/Launch.h"

#include <memory>

namespace tolvane {

void offerCoPaymentTasks(AppointmentHintActions& actions, ServiceLocator& locator, QPointer<QWidget> context,
                         Patient patient, PrescriptionWithDetails prescription, std::function<void()> before) {
  if (!locator.isRegistered<CoPaymentTaskActions>()) return;
  std::shared_ptr<CoPaymentTaskActions> tasks = locator.get<CoPaymentTaskActions>();
  using Flow = QCoro::Task<void> (CoPaymentTaskActions::*)(QPointer<QWidget>, Patient, PrescriptionWithDetails);
  const auto button = [=](Flow flow, std::function<void()> first) {
    return [=] {
      if (first) first();
      if (context) ui::launch(((*tasks).*flow)(context, patient, prescription), context.data());
    };
  };
  // Only the collection opens a dialog of its own; printing and sending
  // report by toast, so what the user looks at stays open for them.
  actions.collectCoPayment = button(&CoPaymentTaskActions::collectCoPayment, before);
  actions.printCoPaymentRequest = button(&CoPaymentTaskActions::printCoPaymentRequest, {});
  actions.sendCoPaymentRequest = button(&CoPaymentTaskActions::sendCoPaymentRequest, {});
}

}  // namespace tolvane
