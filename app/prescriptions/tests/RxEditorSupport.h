/*
 * Builds prescription editors over sample data, with a locator in which the host registers the
 * recording toasts. The sample prescription names patient 7 and the same Eva Roth as the sample
 * patient, so the two fit together by default; a test that changes one id has to change the other.
 * The host hands its own locator to the editors, so keep it alive as long as they are.
 */
#pragma once
// Building prescription editors in tests: a locator with recording toasts,
// patients, prescriptions and treatments as the editor receives them.
#include "prescriptions/PrescriptionDetailViewModel.h"

#include "RxRecordingToasts.h"
#include "core/ServiceLocator.h"
#include "ui/feedback/TextController.h"

#include <memory>

namespace tolvane::rxtesting {

inline Patient rxPatient(qint64 id = 7) {
  Patient p;
  p.id = id;
  p.firstName = QStringLiteral("Eva");
  p.lastName = QStringLiteral("Roth");
  p.zip = QStringLiteral("10115");
  p.birthDate = DateTime::local(1980, 5, 1);
  return p;
}

// The long name is derived from the short one: "KG" gives "KG Behandlung".
inline Treatment rxTreatment(qint64 id, const QString& shortName, bool initial = false,
                             const QString& kind = QStringLiteral("physiotherapie")) {
  Treatment t;
  t.id = id;
  t.name = shortName + QStringLiteral(" Behandlung");
  t.shortName = shortName;
  t.initialConsultation = initial;
  t.therapyType = kind;
  return t;
}

inline PrescriptionWithDetails rxStored(qint64 id = 50, qint64 patientId = 7) {
  PrescriptionWithDetails d;
  d.prescription.edit().id = id;
  d.prescription.edit().patientId = patientId;
  d.prescription.edit().date = DateTime::local(2026, 3, 2);
  d.prescription.edit().numberOfAppointments = 6;
  d.prescription.edit().formType = QStringLiteral("statutory");
  d.prescription.edit().therapyType = QStringLiteral("physiotherapie");
  d.prescription.edit().diagnosis = QStringLiteral("Lumbalgie");
  d.prescription.edit().doctorBsnr = QStringLiteral("123456789");
  d.prescription.edit().firstName = QStringLiteral("Eva");
  d.prescription.edit().lastName = QStringLiteral("Roth");
  return d;
}

// The editor with appointments handed in as its feed would.
class EditorWithAppointments : public PrescriptionDetailViewModel {
 public:
  using PrescriptionDetailViewModel::PrescriptionDetailViewModel;
  // Changes the state through update(). The function captures rows by reference and moves from it,
  // so it must run before this call returns.
  void setAppointments(QList<Shared<AppointmentWithDetails>> rows) {
    update([&rows](PrescriptionEditorState& next) { next.appointments = std::move(rows); });
  }
};

class RxEditorHost {
 public:
  RxEditorHost() { locator.registerSingleton<ui::ToastService>(toasts); }

  std::unique_ptr<PrescriptionDetailViewModel> editor(PrescriptionDetailArgs args,
                                                  PrescriptionDetailSources sources = {}) {
    // A clock given by the test is kept. The default stands eight days after the date in
    // rxStored(), so results do not depend on the day of the run.
    if (!sources.now) sources.now = [] { return DateTime::local(2026, 3, 10, 9, 0); };
    return std::make_unique<PrescriptionDetailViewModel>(locator, std::move(sources), std::move(args));
  }
  // Without prescriptionWithDetails the editor starts a new prescription.
  std::unique_ptr<PrescriptionDetailViewModel> newEditor(Patient patient = rxPatient()) {
    PrescriptionDetailArgs a;
    a.patient.patient = std::move(patient);
    return editor(std::move(a));
  }
  std::unique_ptr<PrescriptionDetailViewModel> storedEditor(PrescriptionWithDetails stored = rxStored(),
                                                        Patient patient = rxPatient()) {
    PrescriptionDetailArgs a;
    a.patient.patient = std::move(patient);
    a.prescriptionWithDetails = std::move(stored);
    return editor(std::move(a));
  }

  // The same object is registered in the locator, so a test can read here what an editor asked to
  // show.
  std::shared_ptr<RxRecordingToasts> toasts = std::make_shared<RxRecordingToasts>();
  ServiceLocator locator;
};

}  // namespace tolvane::rxtesting
