#pragma once
// The ways from a patient into appointment planning: `openPatientWizard`
// (wizard, prescription page or finder, by what the patient has), the
// question which treatments a prescription without any carries
// (`ensurePrescriptionTreatments`), and the quick prescription offered after
// a new patient was saved ("Rezept erstellen?"). Every step after a wait
// checks that the page it was started from is still there before it asks
// or navigates. UI thread only.

#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Catalogue.h"
#include "model/Patient.h"
#include "model/StoredEnums.h"
#include "shell/routing/RouteObject.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::patients {

struct PlanningSteps {
  QPointer<QWidget> context;  // the page; nothing happens once it is gone
  ServiceLocator* locator = nullptr;
  std::function<DateTime()> now;  // none: the wall clock
  // Pushes a route from the page; none: the page's navigator.
  std::function<void(const shell::RouteObject&)> openRoute;
  // The multi-select question over the candidates; an empty answer chooses
  // nothing. None: the search picker dialog over the page.
  std::function<QCoro::Task<QList<Treatment>>(QString title, QList<Treatment> candidates)> askTreatments;
  // Toasts while the page lives; none: the registered toast service.
  std::function<void(const QString&)> refuse;
  std::function<void(const QString&)> fail;
};

struct PatientWizardOptions {
  std::optional<DateTime> preSelectedStart;
  std::optional<qint64> preSelectedTherapistId;
  std::optional<QString> initialAvailability;
  std::optional<qint64> waitlistEntryId;
  std::optional<int> waitlistWeeks;  // only from the waiting list
};

// Plans appointments for the patient: without a start or waitlist weeks the
// wizard for this patient with its active prescriptions; else, without an
// active prescription (of the preselected therapist's kind), the
// prescription page in its fallback for appointments without prescription;
// else the finder with that prescription (treatments asked first).
QCoro::Task<void> openPatientWizard(PlanningSteps steps, PatientWithDetails patient, PatientWizardOptions options = {});

// "Welche Behandlungen stehen auf dem Physiotherapie-Rezept vom 01.02.2025?"
QString prescriptionTreatmentsQuestion(const Prescription& prescription);
// The treatments a prescription of its kind and case may carry: not
// deleted, of its therapy kind, no initial consultation, fitting the
// billing case.
QList<Treatment> prescriptionTreatmentCandidates(const QList<Treatment>& treatments, const Prescription& prescription,
                                                 const std::optional<QString>& patientInsuranceType);
// For a stored prescription (not the orphan one) without treatments: asks
// for them and stores the chosen ones with the prescription's number of
// appointments (at least 1) as their count; else, or when nothing is
// chosen, the prescription as it was.
QCoro::Task<PrescriptionWithDetails> ensurePrescriptionTreatments(PlanningSteps steps,
                                                                  PrescriptionWithDetails prescription,
                                                                  std::optional<QString> patientInsuranceType = {});

// ---- "Rezept erstellen?"

struct QuickPrescriptionChoices {
  QString defaultCount;                     // "6" statutory, else "10"
  QList<AppointmentType> offeredTypes;      // never empty
  AppointmentType defaultType = AppointmentType::physiotherapie;
  bool showsTypeChoice = false;             // two types or more
};
QuickPrescriptionChoices quickPrescriptionChoices(const Patient& patient, const Therapist* assignedTherapist,
                                                  const QList<Therapist>& therapists);
// The trimmed text as a whole number; none when it does not read as one.
std::optional<int> parseQuickPrescriptionCount(const QString& text);
// The bare row: the count, the type, no form type; a statutory patient's
// prescription also gets the category "initial" and the co-payment status.
Prescription quickPrescriptionRow(const Patient& patient, qint64 officeId, int count, AppointmentType type,
                                  const DateTime& now);

enum class QuickPrescriptionOutcome { cancelled, create, withoutPrescription };
struct QuickPrescriptionAnswer {
  QuickPrescriptionOutcome outcome = QuickPrescriptionOutcome::cancelled;
  std::optional<int> count;
  AppointmentType type = AppointmentType::physiotherapie;
};

// Shows the dialog (the answer function replaces it in tests) and acts on
// its answer: the finder with only the patient for "Termine ohne Rezept",
// createQuickPrescription for "Rezept erstellen".
using QuickPrescriptionAsk =
    std::function<QCoro::Task<QuickPrescriptionAnswer>(QPointer<QWidget> context, QuickPrescriptionChoices choices)>;
QCoro::Task<void> offerQuickPrescription(PlanningSteps steps, PatientWithDetails patient, QuickPrescriptionAsk ask = {});
// Refuses a missing or non-positive count ("Bitte Anzahl Termine
// angeben."), stores the row, asks for its treatments and opens the finder.
QCoro::Task<void> createQuickPrescription(PlanningSteps steps, PatientWithDetails patient, std::optional<int> count,
                                          AppointmentType type);

// The dialog itself.
QCoro::Task<QuickPrescriptionAnswer> askQuickPrescription(QPointer<QWidget> context, QuickPrescriptionChoices choices);

}  // namespace tolvane::patients
