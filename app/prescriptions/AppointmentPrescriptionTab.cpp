/*
 * Shows a prescription inside an appointment page. The constructor builds one editor from the
 * request, hands it by reference to the form and the appointment list, and activates it last, once
 * both exist. The registered factory is how the page obtains the tab.
 */
#include "prescriptions/AppointmentPrescriptionTab.h"

#include "prescriptions/PrescriptionAppointmentsSection.h"
#include "prescriptions/PrescriptionDetailViewModel.h"
#include "prescriptions/PrescriptionOverviewForm.h"

#include <QVBoxLayout>

namespace tolvane {

AppointmentPrescriptionTab::AppointmentPrescriptionTab(const PrescriptionTabRequest& request)
    : QWidget(request.parent) {
  PrescriptionDetailArgs args;
  args.patient = request.patient;
  args.prescriptionWithDetails = request.prescription;
  viewModel_ = std::make_unique<PrescriptionDetailViewModel>(request.locator, PrescriptionDetailSources::from(request.locator),
                                                     std::move(args));
  viewModel_->setContext(this);
  viewModel_->cancelsForAppointmentPage = true;
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(16);
  PrescriptionOverviewOptions overview;
  overview.showValuesCard = false;
  form_ = new PrescriptionOverviewForm(*viewModel_, overview, this);
  PrescriptionAppointmentsOptions section;
  section.currentAppointmentId = request.appointmentId;
  section.onCurrentAppointment = request.onShowOverview;
  appointments_ = new PrescriptionAppointmentsSection(*viewModel_, section, this);
  l->addWidget(form_);
  l->addWidget(appointments_);
  viewModel_->activate();
}

// Left to Qt, the children would be deleted in the QWidget base destructor, after the viewModel_
// member is already gone, and would hold a dangling reference.
AppointmentPrescriptionTab::~AppointmentPrescriptionTab() {
  // The form and the list follow the editor; they go before it does.
  delete form_;
  delete appointments_;
  viewModel_->dispose();
}

void registerAppointmentPrescriptionTab() {
  registerPrescriptionTabFactory([](const PrescriptionTabRequest& request) {
    // The editor pointer is borrowed from the tab and is valid only while the tab lives.
    auto* tab = new AppointmentPrescriptionTab(request);
    return PrescriptionTabContent{tab, &tab->editor()};
  });
}

}  // namespace tolvane
