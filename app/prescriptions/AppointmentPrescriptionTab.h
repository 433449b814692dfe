#pragma once
// The content of the appointment page's "Rezept" tab: the prescription
// page's own form in its overview mode and the prescription's appointments
// with their selection, on an editor of its own that goes with the widget.
// Registered as the tab's factory (scheduling/PrescriptionTab.h).
// UI thread only.

#include "hooks/PrescriptionTab.h"

#include <QWidget>

#include <memory>

namespace tolvane {

class PrescriptionAppointmentsSection;
class PrescriptionDetailViewModel;
class PrescriptionOverviewForm;

class AppointmentPrescriptionTab : public QWidget {
  Q_OBJECT
 public:
  explicit AppointmentPrescriptionTab(const PrescriptionTabRequest& request);
  ~AppointmentPrescriptionTab() override;

  PrescriptionDetailViewModel& editor() const { return *viewModel_; }
  PrescriptionOverviewForm* form() const { return form_; }
  PrescriptionAppointmentsSection* appointments() const { return appointments_; }

 private:
  std::unique_ptr<PrescriptionDetailViewModel> viewModel_;
  PrescriptionOverviewForm* form_ = nullptr;
  PrescriptionAppointmentsSection* appointments_ = nullptr;
};

// Makes the tab's factory build AppointmentPrescriptionTab. Idempotent.
void registerAppointmentPrescriptionTab();

}  // namespace tolvane
