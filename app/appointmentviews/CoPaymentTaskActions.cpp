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
  const auto button = [=](Flow flow) {
    return [=] {
      if (before) before();
      if (context) ui::launch(((*tasks).*flow)(context, patient, prescription), context.data());
    };
  };
  actions.collectCoPayment = button(&CoPaymentTaskActions::collectCoPayment);
  actions.printCoPaymentRequest = button(&CoPaymentTaskActions::printCoPaymentRequest);
  actions.sendCoPaymentRequest = button(&CoPaymentTaskActions::sendCoPaymentRequest);
}

}  // namespace tolvane
