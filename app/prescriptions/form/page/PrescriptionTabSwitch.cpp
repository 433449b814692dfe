#include "prescriptions/form/page/PrescriptionTabSwitch.h"

#include "prescriptions/PrescriptionDetailViewModel.h"
#include "prescriptions/PrescriptionPageRules.h"
#include "ui/page/PageTabs.h"

namespace tolvane {

void showPrescriptionAppointments(ui::PageTabController* tabs, const std::function<void()>& onShowAppointments,
                                  PrescriptionDetailViewModel& viewModel) {
  if (onShowAppointments) {
    onShowAppointments();
    return;
  }
  if (!tabs) {
    viewModel.selectSection(int(RxSection::appointments));
    return;
  }
  // The bar's own move (PageTabController::kMoveMs); its settled index
  // reaches the view model through the page's tab listener.
  tabs->animateTo(int(RxSection::appointments));
}

}  // namespace tolvane
