#include "appointmentdetail/PrescriptionTabSection.h"

#include "appointmentdetail/AppointmentDetailViewModel.h"
#include "prescriptions/PrescriptionAppointmentsSection.h"
#include "prescriptions/PrescriptionDetailCubit.h"
#include "prescriptions/PrescriptionOverviewForm.h"

#include <QPointer>
#include <QVBoxLayout>

namespace tolvane::appointmentdetail {

PrescriptionTabSection::PrescriptionTabSection(ServiceLocator& locator, AppointmentDetailViewModel& owner,
                                               const PatientWithDetails& patient,
                                               const PrescriptionWithDetails& prescription, qint64 appointmentId,
                                               std::function<void()> onShowOverview, QWidget* parent)
    : QWidget(parent), owner_(&owner), prescriptionId_(prescription.prescription.id.value_or(0)) {
  setObjectName(QStringLiteral("prescription-tab"));
  PrescriptionDetailArgs args;
  args.patient = patient;
  args.prescriptionWithDetails = prescription;
  cubit_ = std::make_unique<PrescriptionDetailCubit>(locator, PrescriptionDetailSources::from(locator), std::move(args));
  cubit_->setContext(this);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(16);
  PrescriptionOverviewOptions overview;
  overview.showValuesCard = false;
  form_ = new PrescriptionOverviewForm(*cubit_, overview, this);
  PrescriptionAppointmentsOptions section;
  section.currentAppointmentId = appointmentId;
  section.onCurrentAppointment = std::move(onShowOverview);
  appointments_ = new PrescriptionAppointmentsSection(*cubit_, section, this);
  l->addWidget(form_);
  l->addWidget(appointments_);
  cubit_->activate();
  owner.attachPrescriptionCubit(cubit_.get());
}

PrescriptionTabSection::~PrescriptionTabSection() {
  if (owner_) owner_->attachPrescriptionCubit(nullptr);
  // The form and the list follow the editor; they go before it does.
  delete form_;
  delete appointments_;
  cubit_->dispose();
}

}  // namespace tolvane::appointmentdetail
