#include "prescriptions/form/page/PrescriptionTabSwitch.h"

#include "prescriptions/PrescriptionDetailCubit.h"
#include "ui/page/PageTabs.h"

namespace tolvane {

void showPrescriptionAppointments(ui::PageTabController* tabs, const std::function<void()>& onShowAppointments,
                                  PrescriptionDetailCubit& cubit) {
  if (onShowAppointments) {
    onShowAppointments();
    return;
  }
  if (!tabs) {
    cubit.selectSection(kAppointmentsTabIndex);
    return;
  }
  // The bar's own move (PageTabController::kMoveMs); its settled index
  // reaches the cubit through the page's tab listener.
  tabs->animateTo(kAppointmentsTabIndex);
}

}  // namespace tolvane
