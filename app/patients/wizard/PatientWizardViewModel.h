#pragma once
// The state holder of the new-patient wizard: the steps it shows and where a
// step change leads, the typed fields, the prescription entries with their
// count fields, the practice's insurance and therapy options, the first-name
// based title and gender, and the postal-code lookup of the address fields.
//
// The therapists and the practice row arrive after construction and in
// either order; whichever comes first, the state after both is the same.
// A preselected therapist's kind of therapy is applied once.
//
// The finish (`createPatientWithPrescriptions`) writes the patient, then per
// entry its prescription and treatment links, one after another. Once the
// patient is stored it stays the wizard's patient: a later finish (after
// "Ohne Rezept" or a failure) goes on with it and never adds it again.
//
// UI thread only.

#include "core/DateTime.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Office.h"
#include "model/Patient.h"
#include "model/PatientWizard.h"
#include "patients/wizard/PatientWizardViewState.h"
#include "ui/BaseViewModel.h"
#include "ui/address/AddressService.h"
#include "ui/address/CityFill.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace tolvane {
class ServiceLocator;
class EntityRepository;
class OfficeService;
}  // namespace tolvane

namespace tolvane::ui {
class FirstNameSource;
}

namespace tolvane::patients {


// The case the wizard was opened for.
struct PatientWizardInputs {
  std::optional<QString> initialName;
  std::optional<PatientWithDetails> patient;
  QList<PrescriptionWithDetails> activePrescriptions;
  std::optional<DateTime> preSelectedStart;
  std::optional<qint64> preSelectedTherapistId;
};

class PatientWizardViewModel : public ui::BaseViewModel<PatientWizardViewState> {
 public:
  // `names` must outlive the view model. With `addressLookup` the view model
  // keeps its own address service over it; without, localities and streets
  // come only through `onLocalities` / `onStreetSuggestions`.
  PatientWizardViewModel(ServiceLocator& locator, PatientWizardInputs inputs, const ui::FirstNameSource& names,
                         std::optional<ui::FunctionInvoker> addressLookup = std::nullopt);
  ~PatientWizardViewModel() override;

  // The therapists, treatments and practice row of the local tables.
  void subscribe(EntityRepository& entities, const OfficeService& offices);

  // ---- queries
  QList<PatientWizardStep> steps() const;
  QList<PatientWizardStep> computeSteps() const;
  int stepIndex() const;
  bool isLastStep() const;
  bool canGoBack() const;
  bool canSkipPrescription() const;
  QString nextButtonLabel() const;
  QString typedFullName() const;
  std::optional<PrescriptionFormType> chosenFormType() const;
  AppointmentType defaultTherapyType() const;
  std::optional<AppointmentType> preselectedTherapistType() const;
  QList<PrescriptionFormType> allowedFormTypes() const;
  // The current step is complete (never while saving).
  bool canProceed() const;
  // Why the typed personal data cannot be stored (last name, postal code,
  // e-mail, phone, a statutory patient's insurance number), or none.
  std::optional<QString> personalDataRefusal() const;
  bool isStepComplete(PatientWizardStep step) const;

  // ---- commands
  void back();
  void next();
  void continueWithoutPrescription();
  void recomputeSteps();
  void syncAppointmentCounts();
  void addPrescription(std::optional<AppointmentType> type = std::nullopt);
  void applyPreselectedTherapist();

  // ---- arrivals
  void receiveTherapists(const QList<Therapist>& therapists);
  void onTreatments(const QList<Treatment>& treatments);
  void onPracticeRow(const std::optional<Office>& office);
  void onLocalities(const QList<ui::PostalLocality>& localities);
  void onStreetSuggestions(const QList<ui::StreetSuggestion>& streets);

  // ---- fields
  QString text(WizardField field) const { return state().texts.value(field); }
  void setText(WizardField field, const QString& text);
  // The count field of an entry, created on first use ("6" for statutory
  // insurance, "10" otherwise).
  QString countFieldFor(int key);
  bool hasCountField(int key) const { return state().countFields.contains(key); }
  void setCountText(int key, const QString& text);

  std::optional<TitleType> title() const { return state().title; }
  std::optional<GenderType> gender() const { return state().gender; }
  // A choice of the user stops the suggestion from the first name.
  void chooseTitle(std::optional<TitleType> title);
  void chooseGender(std::optional<GenderType> gender);
  bool titleChosenByUser() const { return state().titleChosenByUser; }
  std::optional<QString> firstNameCompletion() const { return state().firstNameCompletion; }
  void setBirthDate(std::optional<DateTime> date) { set(&PatientWizardViewState::birthDate, date); }
  std::optional<DateTime> birthDate() const { return state().birthDate; }

  // ---- what the step pages call
  void setWizardBirthDate(std::optional<DateTime> date);
  bool moreFields() const { return state().moreFields; }
  void toggleMoreFields();
  // Takes the first street suggestion of that name: the list empties, the
  // street field gets the name, and the house number the focus after the
  // frame (through `setFocusHouseNumber`).
  void chooseStreetSuggestion(const QString& name);
  void setFocusHouseNumber(std::function<void()> focus) { focusHouseNumber_ = std::move(focus); }
  // Every entry takes the form type; a form type that implies an insurance
  // type sets it (setWizardInsuranceType).
  void setPrescriptionFormType(PrescriptionFormType type);
  // Count fields still at "6", "10" or empty follow the type: "6" for
  // statutory insurance, "10" otherwise; other counts stay.
  void setWizardInsuranceType(InsuranceType type);
  // A new therapy type clears the entry's treatments and therapists.
  void setWizardPrescriptionType(int key, AppointmentType type);
  // Nothing with one entry or fewer.
  void removeWizardPrescription(int key);
  // Adds or removes (by id); the order is the order of choice.
  void toggleWizardTreatment(int key, const Treatment& treatment);
  void toggleWizardTherapist(int key, const Therapist& therapist);
  // The treatments an entry may carry: of its kind, no initial
  // consultation, by name, fitting its billing case, filtered by the
  // search (short name or name); chosen ones stay visible during a search.
  QList<Treatment> selectableTreatments(const PatientWizardPrescription& entry) const;
  // Therapists without roles, or whose roles give the entry's type.
  QList<Therapist> selectableTherapists(const PatientWizardPrescription& entry) const;
  void chooseFormType(std::optional<PrescriptionFormType> type);
  // The patient's insurance type (none clears it).
  void chooseInsuranceType(std::optional<InsuranceType> type);
  // Changes the entry with that key (nothing when there is none); the key
  // itself stays.
  void updateEntry(int key, const std::function<void(PatientWizardPrescription&)>& change);
  void setDefaultFormType(std::optional<PrescriptionFormType> type) { set(&PatientWizardViewState::defaultFormType, type); }
  QList<ui::StreetSuggestion> streetSuggestions() const { return state().streetSuggestions; }
  QSet<AppointmentType> droppedTherapyTypes() const { return state().droppedTherapyTypes; }
  bool treatmentsStepNeeded() const { return state().treatmentsStepNeeded; }
  bool therapistsArrived() const { return state().therapistsArrived; }
  bool practiceRowArrived() const { return state().practiceRowArrived; }
  std::optional<ui::PostalLocality> chosenLocality() const { return state().chosenLocality; }
  // Called after the frame in which a locality filled zip and city.
  void setFocusStreet(std::function<void()> focus) { focusStreet_ = std::move(focus); }

  const PatientWizardInputs& inputs() const { return inputs_; }
  // The patient the wizard was opened for; none for a new patient.
  const std::optional<PatientWithDetails>& existingPatient() const { return inputs_.patient; }

  // ---- the finish
  // Writes the patient and the entries; true when the patient exists and
  // every entry was handled (or without prescription, or when it ran before).
  QCoro::Task<bool> createPatientWithPrescriptions();
  const std::optional<PatientWithDetails>& createdPatient() const { return createdPatient_; }
  const QList<PrescriptionWithDetails>& createdPrescriptions() const { return createdPrescriptions_; }
  const std::optional<PrescriptionWithDetails>& firstCreatedPrescription() const { return firstCreated_; }
  const QHash<qint64, QList<qint64>>& therapistsByPrescription() const { return therapistsByPrescription_; }
  bool creationDone() const { return creationDone_; }
  // Something was typed, chosen or stepped through since the wizard opened
  // (and nothing stored yet): leaving would lose it.
  bool hasUnsavedInput() const;
  void setNow(std::function<DateTime()> now) { now_ = std::move(now); }
  // The patient as typed so far, the row a finish would add.
  Patient typedPatient() const { return newPatientRow(0); }

 private:
  void prefillFromPatient();
  void prefillName();
  void loadActivePrescriptions();
  void suggestFirstName();
  void moveTo(PatientWizardStep step);
  void setSaving(bool saving);
  Patient newPatientRow(qint64 officeId) const;
  QCoro::Task<bool> runCreation();
  QCoro::Task<void> storeEntry(const PatientWizardPrescription& entry, const Patient& patient, qint64 officeId);
  QCoro::Task<void> updateExistingEntry(const PatientWizardPrescription& entry);
  QCoro::Task<void> storeEntryTreatments(const Prescription& stored, const PatientWizardPrescription& entry,
                                         std::optional<int> count);

  // One field of the state set to `value` (published when it differs).
  template <class T>
  void set(T PatientWizardViewState::*field, std::type_identity_t<T> value) {
    PatientWizardViewState next = state();
    next.*field = std::move(value);
    emit(std::move(next));
  }
  // Several fields of the state changed at once (published when it differs).
  void update(const std::function<void(PatientWizardViewState&)>& change) {
    PatientWizardViewState next = state();
    change(next);
    emit(std::move(next));
  }
  // The steps' part of the state changed (published when it differs).
  void emitChanges(const PatientWizardState::Changes& changes);

  // Outside the state, as no step page draws them: the next entry key,
  // whether the user moved between steps, the one-time marks of the
  // arrivals, the focus requests of the page, the clock, and the finish's
  // results (read once the finish answered).
  ServiceLocator& locator_;
  PatientWizardInputs inputs_;
  const ui::FirstNameSource& names_;
  std::unique_ptr<ui::AddressService> address_;
  int nextKey_ = 1;
  bool userNavigated_ = false;
  ui::CityFill cityFill_;  // a city typed since the postal code changed is never filled
  bool preselectedTypeApplied_ = false;
  bool patientInsuranceTypeUnknown_ = true;
  std::function<void()> focusStreet_;
  std::function<void()> focusHouseNumber_;
  std::function<DateTime()> now_;

  std::optional<PatientWithDetails> createdPatient_;
  QList<PrescriptionWithDetails> createdPrescriptions_;
  std::optional<PrescriptionWithDetails> firstCreated_;
  QHash<qint64, QList<qint64>> therapistsByPrescription_;
  bool creationDone_ = false;
  QHash<WizardField, QString> initialTexts_;  // as the wizard opened (prefilled)
  // Every therapist row as it arrived (the patient's therapist is the only
  // one that is not deleted).
  QList<Therapist> therapistRows_;
  // The prescriptions an earlier finish already stored, by entry key: a
  // finish after a failure goes on from them instead of adding them again.
  QHash<int, PrescriptionWithDetails> storedEntries_;
};

}  // namespace tolvane::patients
