#pragma once
// The decisions of the patient page that need no state holder: how a
// search text becomes a name, which related rows a feed keeps and in which
// order, the earlier-names line, which therapists the form offers, how the
// settings sheet's pending choices merge into a patient, which master-data
// fields are still missing, and the practice flags. Pure functions; the
// view model (PatientDetailViewModel) and the sections call them.

#include "appointments/ExaminationForms.h"
#include "core/Json.h"
#include "model/Communication.h"
#include "model/Office.h"
#include "model/Patient.h"
#include "model/PatientRecords.h"
#include "model/Staff.h"
#include "model/StoredEnums.h"
#include "patients/detail/PatientDetailState.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvane::patients {

// ---- names

struct SplitName {
  QString firstName;
  QString lastName;
  bool operator==(const SplitName&) const = default;
};
// The page's split of a search text: at the first blank, both parts
// trimmed; one word is the first name; a blank text none. (The new-patient
// wizard splits at the last word instead.)
std::optional<SplitName> splitSearchName(const QString& text);

// "Früher: Anna Berg, Anna Ost" for a stored patient with earlier names;
// none without patient or entries.
std::optional<QString> earlierNamesLine(const Patient* stored);

// The title whose stored name is the text; herr when none is.
TitleType titleTypeByName(const QString& name);

// The card's sex code: M male, W or F female, D diverse (any case); none
// for anything else.
std::optional<GenderType> genderFromSexCode(const std::optional<QString>& code);

// ---- therapists

// Every therapist without a stored patient; else those whose gender the
// patient's preference admits.
bool admitsTherapist(const Patient* stored, const Therapist& therapist);

// ---- feeds

// Not deleted, of the patient, no letter still waiting; newest first by
// sent_at, created_at where it is missing.
QList<SentEmail> patientMessages(const QList<SentEmail>& all, qint64 patientId);
// Not deleted, of the patient; newest created_at first, none last.
QList<PatientReferral> patientReferrals(const QList<PatientReferral>& all, qint64 patientId);
QList<Invoice> patientInvoices(const QList<Invoice>& all, qint64 patientId);
// The patient's rows of the patient's prescriptions (the stream may carry
// others).
PrescriptionItems patientPrescriptions(const PrescriptionItems& all, qint64 patientId);
// Not deleted, newest created first.
QList<PainArea> liveComplaints(const QList<PainArea>& rows);
QList<Examination> liveExaminations(const QList<Examination>& rows);
QList<PainAreaSummary> painAreaSummaries(const QList<PainArea>& liveNewestFirst);
// The appointments of `all` whose id no prescription lists, in their order.
AppointmentItems appointmentsWithoutPrescription(const PrescriptionItems& prescriptions, const AppointmentItems& all);
// Form templates that are not examination forms.
QList<AnamnesisForm> anamnesisFormTemplates(const QList<AnamnesisForm>& forms);
// Examination forms that are not deleted (shared with the appointment page).
using tolvane::activeExaminationForms;
// One suggestion per street name, the first kept, in delivered order.
QList<ui::StreetSuggestion> distinctStreets(const QList<ui::StreetSuggestion>& streets);

// The practice bills statutory insurers: its gkv_enabled, true when the
// row or the value is missing.
bool practiceGkvEnabled(const std::optional<Office>& office);
// The practice's insurance scope is not statutory-only.
bool practiceOffersPrivateInsurance(const std::optional<Office>& office);

// ---- settings sheet

// The settings keys of the sheet, in the sheet's order.
inline constexpr const char* kPreferredTherapistGender = "preferred_therapist_gender";
inline constexpr const char* kAnamnesisFormId = "anamnesis_form_id";
inline constexpr const char* kSalutation = "salutation";
inline constexpr const char* kBirthdayGreetings = "birthday_greetings_enabled";
inline constexpr const char* kAppointmentReminders = "appointment_reminders_enabled";
inline constexpr const char* kReviewRequests = "review_requests_enabled";
inline constexpr const char* kRecallEmails = "recall_emails_enabled";
inline constexpr const char* kNewsletter = "newsletter_enabled";
inline constexpr const char* kPostalDispatch = "postal_dispatch";
inline constexpr const char* kDeceased = "deceased";

// The patient with the pending choices (a JSON object, key → value, null
// for "none") merged in: the three presence keys take their value, null
// included; the seven switches only a true or false.
Patient patientWithPendingSettings(const Patient& stored, const Json& pending);

// ---- the new-patient wizard's hand-over

// What the new-patient wizard hands to the full patient form when the user
// leaves it for the form: everything typed so far (as a patient row) and
// the appointment slot the wizard was opened for. It travels in the form's
// prefilled values under keys of its own.
struct WizardHandOver {
  std::optional<Patient> patient;
  std::optional<DateTime> slotStart;
  std::optional<qint64> slotTherapistId;
};
// `values` with the hand-over added.
Json withWizardHandOver(Json values, const WizardHandOver& handOver);
// The hand-over in `values`, taken out of them.
WizardHandOver takeWizardHandOver(Json& values);

// ---- completeness

enum class RequiredField { firstName, lastName, phoneOrEmail, streetAndNumber, zipAndCity, insured, insurer, insuranceNumber };

// The form's texts and the chosen insurance type, as the card reads them.
struct CompletenessInput {
  QString firstName, lastName, phoneNumber, email, street, houseNumber, zip, city, insuranceCompany,
      insuranceNumber;
  std::optional<InsuranceType> insuranceType;
};

struct RequiredFieldEntry {
  RequiredField field;
  bool filled = false;
  QString label;
  bool operator==(const RequiredFieldEntry&) const = default;
};

// The required entries in order; the insurer and its number only without
// an insurance type or for `law`.
QList<RequiredFieldEntry> requiredPatientFields(const CompletenessInput& input);

}  // namespace tolvane::patients
