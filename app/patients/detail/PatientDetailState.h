#pragma once
// The record the patient page draws: the master-data form's choices, the
// suggestions offered to it, and the patient's related data as the feeds
// deliver it. Immutable; the page's view model (PatientDetailViewModel)
// publishes a changed copy. `patient` and `selectedTherapist` are shared
// values compared by identity (a freshly built patient is always a change);
// entity lists compare by identity too (model/RecordEquality.h), lists of
// values element by element.

#include "data/readmodels/AppointmentDetailsBuilder.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Communication.h"
#include "core/Json.h"
#include "core/SharedItems.h"
#include "model/Invoice.h"
#include "model/Office.h"
#include "model/PatientRecords.h"
#include "model/Patient.h"
#include "model/PatientRecords.h"
#include "model/RecordEquality.h"
#include "model/Staff.h"
#include "model/StoredEnums.h"
#include "ui/address/AddressService.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <tuple>

namespace tolvane::patients {

// One complaint row as the page's complaint list shows it: who, when and
// the drawing data.
struct PainAreaSummary {
  qint64 id = 0;
  qint64 patientId = 0;
  qint64 officeId = 0;
  DateTime createdAt;
  Json data = Json::object();
  bool operator==(const PainAreaSummary&) const = default;
  QString toString() const;
};

struct PatientDetailState {
  std::shared_ptr<const PatientWithDetails> patient;  // none: a new patient
  bool patientEditMode = false;
  bool highlightMissingFields = false;
  bool therapistPickerRequested = false;
  std::optional<TitleType> title;
  std::optional<GenderType> gender;
  std::optional<DateTime> birthDate;
  QList<ui::PostalLocality> localitySuggestions;
  QList<ui::StreetSuggestion> streetSuggestions;
  QStringList insuranceSuggestions;
  std::optional<QString> firstNameSuggestion;
  bool isLocalitySelected = false;
  std::shared_ptr<const Therapist> selectedTherapist;
  std::optional<InsuranceType> insuranceType;
  bool beihilfe = false;
  bool coPaymentExempt = false;
  std::optional<DateTime> coPaymentExemptUntil;
  QList<Therapist> therapists;
  PrescriptionItems prescriptions;
  QList<Invoice> invoices;
  QList<SentEmail> sentEmails;
  QList<PatientReferral> referrals;
  AppointmentItems appointmentsWithoutPrescription;
  AppointmentItems allAppointments;
  QList<PainAreaSummary> painAreas;
  QList<PainArea> complaints;
  QList<Examination> examinations;
  bool editWarning = false;
  QList<PatientSignature> signatures;
  QList<OfficeDocument> officeDocuments;
  QList<AnamnesisForm> anamnesisForms;
  QList<PatientSignature> pendingProposals;
  QList<PatientSignature> pendingComplaintProposals;
  // The page's tab, the settings sheet's answers not saved yet, the
  // patient's media, and what the session and the practice allow.
  int selectedTab = 0;
  Json pendingSettings = Json::object();
  QList<PatientImage> patientMedia;
  bool isTherapistAccess = false;
  bool canDeleteRecords = true;
  Shared<Office> office;
  bool gkvEnabled = true;
  bool privateInsuranceOffered = true;
  QList<AnamnesisForm> examinationFormTemplates;
  // A tab chosen from outside the tab bar, and a count that moves the bar
  // to it even when the same tab is asked again.
  std::optional<int> requestedTab;
  int tabBarGeneration = 0;
  bool saving = false;
  // The appointment overview being printed or saved, the appointments' mail being sent.
  bool overviewBusy = false;
  bool appointmentsMailBusy = false;
  // The anamnesis sheet being built for printing or saving.
  bool anamnesisPdfBusy = false;

  auto fields() const {
    return std::tie(patient, patientEditMode, highlightMissingFields, therapistPickerRequested, title, gender,
                    birthDate, localitySuggestions, streetSuggestions, insuranceSuggestions, firstNameSuggestion,
                    isLocalitySelected, selectedTherapist, insuranceType, beihilfe, coPaymentExempt,
                    coPaymentExemptUntil, therapists, prescriptions, invoices, sentEmails, referrals,
                    appointmentsWithoutPrescription, allAppointments, painAreas, complaints, examinations,
                    editWarning, signatures, officeDocuments, anamnesisForms, pendingProposals,
                    pendingComplaintProposals, selectedTab, pendingSettings, patientMedia, isTherapistAccess,
                    canDeleteRecords, office, gkvEnabled, privateInsuranceOffered, examinationFormTemplates, requestedTab,
                    tabBarGeneration, saving, overviewBusy, appointmentsMailBusy, anamnesisPdfBusy);
  }
  // Field by field by the record rules; the state takes part in no hash
  // (the shared read-model lists have none).
  bool operator==(const PatientDetailState& other) const;
  // "PatientDetailState(patient: PatientWithDetails(patient: Patient(id: 5)),
  // patientEditMode: false, …)": every field in order; entities by id only.
  QString toString() const;
};

}  // namespace tolvane::patients
