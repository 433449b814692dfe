/*
 * Builds the tab from whatever the registered factory returns and lends the resulting editor to
 * the appointment's view model. The loan ends in the destructor, before the content and its editor
 * are deleted.
 */
#include "appointmentdetail/PrescriptionTabSection.h"

#include "appointmentdetail/AppointmentDetailViewModel.h"
#include "hooks/PrescriptionTab.h"

#include <QPointer>
#include <QVBoxLayout>

namespace tolvane::appointmentdetail {

// A prescription without an id is kept as 0.
PrescriptionTabSection::PrescriptionTabSection(ServiceLocator& locator, AppointmentDetailViewModel& owner,
                                               const PatientWithDetails& patient,
                                               const PrescriptionWithDetails& prescription, qint64 appointmentId,
                                               std::function<void()> onShowOverview, QWidget* parent)
    : QWidget(parent), owner_(&owner), prescriptionId_(prescription.prescription->id.value_or(0)) {
  setObjectName(QStringLiteral("prescription-tab"));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(16);
  const PrescriptionTabFactory& factory = prescriptionTabFactory();
  // Without a factory both pointers stay null, the callback is not moved from and nothing is lent.
  if (!factory) return;
  const PrescriptionTabContent made =
      factory(PrescriptionTabRequest{locator, patient, prescription, appointmentId, std::move(onShowOverview), this});
  content_ = made.widget;
  editor_ = made.editor;
  if (content_) l->addWidget(content_);
  if (editor_) owner.attachPrescriptionViewModel(editor_);
}

PrescriptionTabSection::~PrescriptionTabSection() {
  // The owner is tracked weakly because it may be destroyed before the tab. Detaching comes first,
  // so the view model does not hold a pointer to an editor that is being deleted.
  if (owner_) owner_->attachPrescriptionViewModel(nullptr);
  // The content takes its editor with it.
  delete content_;
}

}  // namespace tolvane::appointmentdetail
