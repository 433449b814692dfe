#pragma once
// The patient page's own rules, free of widgets: which tabs exist and which
// one shows, the title, the background picture, each tab's badge and the
// counts behind it, which actions the frame offers, and the messages tab's
// delivery status of a sent message. The page only wires them.

#include "data/readmodels/AppointmentDetailsBuilder.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Communication.h"
#include "model/Invoice.h"
#include "model/Office.h"
#include "model/Patient.h"
#include "model/PatientRecords.h"
#include "model/StoredEnums.h"

#include <QColor>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "model/FeatureEnums.h"

#include <optional>

namespace tolvane::patients {

struct PatientDetailState;

// The page's tabs are the model's `PatientDetailTab` (model/FeatureEnums.h);
// their value is the tab's index.

QString patientTabLabel(PatientDetailTab tab);
// The first four always; "Nachrichten" only outside portrait windows.
QList<PatientDetailTab> patientTabs(bool portrait);
// The tab shown for an index: an index outside the list shows "Stammdaten".
PatientDetailTab shownPatientTab(int index, const QList<PatientDetailTab>& tabs);
// The wanted index of a one-shot tab request: -1 is the media tab.
int requestedPatientTabIndex(int request, const QList<PatientDetailTab>& tabs);

// The one-shot tab request of the screens that open the page
// (`shell::pendingPatientTab()`, -1: media), read and cleared by the page's
// first build.
std::optional<int> takePendingPatientTab();

// "female", "weiblich" or "frau", trimmed and in any case.
bool isFemaleGenderText(const std::optional<QString>& gender);
QString patientBackgroundImage(const std::optional<QString>& gender);
// "Neuer Patient" without patient; empty with one (the header names it).
QString patientPageTitle(const Patient* patient);
// First name, a blank, last name.
QString patientCompactTitle(const Patient* patient);

// A tab's badge: its count, tone and optional tooltip.
struct PatientTabBadge {
  int count = 0;
  MainNavBadgeTone tone = MainNavBadgeTone::error;
  std::optional<QString> tooltip;
  bool operator==(const PatientTabBadge&) const = default;
};

// The form values the missing-field count reads.
struct RequiredFieldInputs {
  QString firstName, lastName, phoneNumber, email, street, houseNumber, zip, city, insuranceCompany, insuranceNumber;
  std::optional<InsuranceType> insuranceType;
};
int missingRequiredFieldCount(const RequiredFieldInputs& inputs);
// The treatments booked on the patient's active appointments: not
// deleted, no blocker, not cancelled, not a no-show, not ended before `now`.
// The consent's blocks for these treatments are part of what the patient
// signs.
QSet<qint64> activeTreatmentIdsOf(const AppointmentItems& appointments, const DateTime& now);
// The two consent documents ("datenschutz", "einwilligung") unsigned or
// outdated for the patient, the consent with the blocks of `treatmentIds`.
int openConsentCount(const QList<PatientSignature>& signatures, const QList<OfficeDocument>& documents,
                     const std::optional<Office>& office = std::nullopt, const QSet<qint64>& treatmentIds = {});
// Pending answer proposals whose master data differ from the patient's
// file (none without a patient) plus complaint proposals with at least one
// proposed complaint.
int questionnaireChangeCount(const QList<PatientSignature>& pendingProposals,
                             const QList<PatientSignature>& pendingComplaintProposals, const Patient* patient);
int incompletePrescriptionCount(const PrescriptionItems& prescriptions, const QList<Invoice>& invoices, bool gkvEnabled,
                                const DateTime& now);
int expiredPrescriptionCount(const PrescriptionItems& prescriptions, const QList<Invoice>& invoices,
                             const DateTime& now);
int newPatientUploadCount(const QList<PatientImage>& media);
int undeliveredMessageCount(const QList<SentEmail>& messages);

std::optional<PatientTabBadge> prescriptionTabBadge(int incomplete, int expired);
QString masterDataIssueText(int missing, int questionnaireChanges, int openConsents);
std::optional<PatientTabBadge> masterDataTabBadge(int missing, int questionnaireChanges, int openConsents);
std::optional<PatientTabBadge> mediaTabBadge(int newUploads);
std::optional<PatientTabBadge> messagesTabBadge(int undelivered);

// The questionnaire notice: pending proposals, or anamnesis rows nobody
// has marked as seen (arrived from outside, or saved on the device).
bool hasQuestionnaireNotice(const PatientDetailState& state);
QList<PatientSignature> receivedAnamnesisSignatures(const QList<PatientSignature>& signatures);
// Not deleted, not cancelled, ending after `now`, by start; empty without
// a stored patient.
QList<AppointmentWithDetails> upcomingAppointments(const PatientDetailState& state, const DateTime& now);
// Merging needs a stored patient and a person who does not act as therapist.
bool canMergePatient(const PatientDetailState& state, bool isTherapistAccess);

// What the frame offers on a tab.
struct PatientPageActions {
  QString primary;  // empty: no main action
  QStringList others;
  bool operator==(const PatientPageActions&) const = default;
};
struct PatientPageActionInputs {
  bool newPatient = false;
  bool editMode = false;
  bool canMerge = false;
  bool hasPatientId = false;
  bool canStartExamination = false;
  bool canScan = false;  // the ID-card capture is there
  bool canSendMessage = false;  // an area writes messages to patients
  bool canHandQuestionnaire = false;  // an area hands the patient the questionnaire
  bool anamnesisEditing = false;  // the anamnesis card edits: the page saves or drops it
};
PatientPageActions patientPageActions(PatientDetailTab tab, const PatientPageActionInputs& inputs);

// The appointments the patient page's overview lists: neither blocked
// times nor deleted nor cancelled, starting after now, by start.
AppointmentItems upcomingOverviewAppointments(const AppointmentItems& appointments, const DateTime& now);

// ---- sent messages

// isDemoPlaceholderAddress, messageStatusLabel, messageStatusTooltip,
// messageStatusColor, isUndeliveredPatientMessage and isMessageIgnored:
// model/Communication.h.
// First and last name, trimmed; "Unbekannter Patient" when empty.
QString patientDisplayName(const Patient* patient);
// The template title when not blank, else the kind's German name.
QString messageTemplateText(const SentEmail& message);

}  // namespace tolvane::patients
