#pragma once
// The appointment page's "Rezept" tab: the prescription page's own form in
// its overview mode and the prescription's appointments with their
// selection, on an editor of its own, as the prescriptions area builds them
// (scheduling/PrescriptionTab.h; without its factory the tab stays empty).
// The editor is created with the tab (nothing asked before the tab is first
// shown), lent to the appointment's view model while the tab lives, and
// disposed with it. UI thread only.

#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Patient.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace tolvane {
class PrescriptionTabEditor;
class ServiceLocator;
}  // namespace tolvane

namespace tolvane::appointmentdetail {

class AppointmentDetailViewModel;

class PrescriptionTabSection : public QWidget {
  Q_OBJECT
 public:
  // `onShowOverview` switches the page back to "Übersicht" (the row of the
  // page's own appointment).
  PrescriptionTabSection(ServiceLocator& locator, AppointmentDetailViewModel& owner, const PatientWithDetails& patient,
                         const PrescriptionWithDetails& prescription, qint64 appointmentId,
                         std::function<void()> onShowOverview, QWidget* parent = nullptr);
  ~PrescriptionTabSection() override;

  qint64 prescriptionId() const { return prescriptionId_; }
  // Only while the tab has its content (a registered factory).
  PrescriptionTabEditor& editor() const { return *editor_; }
  QWidget* content() const { return content_; }

 private:
  QPointer<AppointmentDetailViewModel> owner_;
  QWidget* content_ = nullptr;
  PrescriptionTabEditor* editor_ = nullptr;
  qint64 prescriptionId_ = 0;
};

}  // namespace tolvane::appointmentdetail
