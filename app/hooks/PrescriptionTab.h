#pragma once
// The appointment page's "Rezept" tab comes from the prescriptions area: the
// prescription page's own form in its overview mode and the prescription's
// appointments, on an editor of their own. The prescriptions area registers
// the factory at start-up; the appointment page reads the editor through
// PrescriptionTabEditor. UI thread only.

#include "core/SharedItems.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Invoice.h"
#include "model/Patient.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <functional>

namespace tolvane {

class AppointmentSelection;
class ServiceLocator;
struct PrescriptionDetailState;
struct PrescriptionNotice;

namespace ui {
class ViewModelBase;
}

// What the appointment page reads of, and asks from, the tab's editor.
class PrescriptionTabEditor {
 public:
  virtual ~PrescriptionTabEditor() = default;
  // Sends `changed` after each change of the editor; goes with the editor.
  virtual ui::ViewModelBase& editorChanges() = 0;
  virtual AppointmentSelection& appointmentSelection() = 0;
  virtual const PrescriptionDetailState& editorState() const = 0;
  virtual QList<Shared<AppointmentWithDetails>> allAppointments() const = 0;
  virtual QList<Invoice> editorInvoices() const = 0;
  virtual QList<PrescriptionWithDetails> editorPatientPrescriptions() const = 0;
  virtual bool editorHasBilledInvoice() const = 0;
  virtual bool editorSaving() const = 0;
  virtual bool editorScanLoading() const = 0;
  virtual QList<PrescriptionNotice> prescriptionNotices() const = 0;
  virtual bool isCoPaymentCollectible() const = 0;
  virtual QCoro::Task<bool> save() = 0;
  virtual void cancelEditing() = 0;
  virtual QCoro::Task<void> requestCancelFutureAppointments() = 0;
  virtual QCoro::Task<void> sendScanByEmail() = 0;
  virtual QCoro::Task<bool> saveScanAsPdf() = 0;
  virtual QCoro::Task<void> printScan() = 0;
};

struct PrescriptionTabRequest {
  ServiceLocator& locator;
  const PatientWithDetails& patient;
  const PrescriptionWithDetails& prescription;
  // The page's own appointment: its row switches back to "Übersicht"
  // through `onShowOverview`.
  qint64 appointmentId = 0;
  std::function<void()> onShowOverview;
  QWidget* parent = nullptr;
};

// The tab's content; `widget` owns the editor, which goes with it.
struct PrescriptionTabContent {
  QWidget* widget = nullptr;
  PrescriptionTabEditor* editor = nullptr;
};

using PrescriptionTabFactory = std::function<PrescriptionTabContent(const PrescriptionTabRequest&)>;
void registerPrescriptionTabFactory(PrescriptionTabFactory factory);
// The registered factory; empty: none registered.
const PrescriptionTabFactory& prescriptionTabFactory();

}  // namespace tolvane
