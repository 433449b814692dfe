/*
 * Works out what the patient page shows from plain records, without any widgets. The counting
 * functions reduce signatures, prescriptions, media and messages to numbers, and the badge
 * functions turn those numbers into a badge, or into nullopt when there is nothing to report.
 * Rules that depend on time take `now` from the caller, so one refresh can judge everything
 * against the same moment. takePendingPatientTab differs from the rest: it changes shared state,
 * because reading the request also clears it.
 */
#include "patients/detail/PatientPageRules.h"

#include "shell/ProcessState.h"

#include "appointments/PrescriptionListRules.h"
#include "appointments/PrescriptionStatus.h"
#include "data/services/DefaultEmailTemplates.h"
#include "model/DeviceAnamnesis.h"
#include "patients/PatientFieldVocabulary.h"
#include "model/DomainRules.h"
#include "model/FeatureEnums.h"
#include "patients/detail/PatientDetailState.h"

#include <algorithm>

namespace tolvane::patients {

namespace {

// Text of blanks alone counts as empty, so a field holding "  " is still reported as missing.
bool blank(const QString& s) { return s.trimmed().isEmpty(); }

// `one` is the complete text for exactly 1, while `many` is appended straight after the number and
// therefore has to begin with its own blank: 3 gives "3 neue Dokumente vom Patienten".
QString plural(int n, const QString& one, const QString& many) {
  return n == 1 ? one : QString::number(n) + many;
}

}  // namespace

QString patientTabLabel(PatientDetailTab tab) { return label(tab); }

QList<PatientDetailTab> patientTabs(bool portrait) {
  QList<PatientDetailTab> tabs{PatientDetailTab::stammdaten, PatientDetailTab::rezepte, PatientDetailTab::anamnese,
                               PatientDetailTab::bilder};
  // Appended last so that the first four tabs keep the same index in both window shapes.
  if (!portrait) tabs << PatientDetailTab::nachrichten;
  return tabs;
}

// Catches an index that the current list no longer has: 4 is "Nachrichten" in a wide window, but a
// portrait list ends at 3, so "Stammdaten" shows instead.
PatientDetailTab shownPatientTab(int index, const QList<PatientDetailTab>& tabs) {
  if (index < 0 || index >= tabs.size()) return PatientDetailTab::stammdaten;
  return tabs[index];
}

// The media tab is looked up in the list, which gives 3 for the lists of patientTabs. Other
// requests pass through unchecked; shownPatientTab handles those out of range.
int requestedPatientTabIndex(int request, const QList<PatientDetailTab>& tabs) {
  if (request == -1) return int(tabs.indexOf(PatientDetailTab::bilder));
  return request;
}

// The value is copied before the reset, so the caller gets the request once and a second call
// returns nullopt. Without the reset, the next patient page opened would jump to the old tab.
std::optional<int> takePendingPatientTab() {
  std::optional<int> value = shell::pendingPatientTab();
  shell::pendingPatientTab().reset();
  return value;
}

bool isFemaleGenderText(const std::optional<QString>& gender) { return isFemaleGender(gender); }

QString patientBackgroundImage(const std::optional<QString>& gender) {
  return isFemaleGenderText(gender) ? QStringLiteral("assets/images/background/patient_female.webp")
                                    : QStringLiteral("assets/images/background/patient_male.webp");
}

QString patientPageTitle(const Patient* patient) { return patient ? QString() : QStringLiteral("Neuer Patient"); }

QString patientCompactTitle(const Patient* patient) {
  return patient ? patient->firstName + QLatin1Char(' ') + patient->lastName : QString();
}

// Counts requirements rather than single inputs, as some inputs share one. An entirely empty form
// gives 8: two names, contact, street, town, insurance type, company and number.
int missingRequiredFieldCount(const RequiredFieldInputs& in) {
  int missing = 0;
  if (blank(in.firstName)) ++missing;
  if (blank(in.lastName)) ++missing;
  // One way to reach the patient is enough: a phone number without e-mail adds nothing, and both
  // blank add 1.
  if (blank(in.phoneNumber) && blank(in.email)) ++missing;
  // Street and house number form one requirement, as do zip and city below; a missing half counts
  // the same as both missing.
  if (blank(in.street) || blank(in.houseNumber)) ++missing;
  if (blank(in.zip) || blank(in.city)) ++missing;
  if (!in.insuranceType) ++missing;
  // While no type is chosen, the statutory fields are expected too, so a missing type with blank
  // company and number adds 3. With a type other than `law`, neither field is required.
  if (!in.insuranceType || *in.insuranceType == InsuranceType::law) {
    if (blank(in.insuranceCompany)) ++missing;
    if (blank(in.insuranceNumber)) ++missing;
  }
  return missing;
}

// The set merges a treatment that is booked on several appointments. The end decides whether an
// appointment is over, so one that is running, or ends exactly at `now`, still contributes its
// treatments.
QSet<qint64> activeTreatmentIdsOf(const AppointmentItems& appointments, const DateTime& now) {
  QSet<qint64> ids;
  for (const auto& item : appointments) {
    const Appointment& a = item->appointment;
    if (a.deleted || a.blocker || isCanceledStatus(a) || a.status == QLatin1String("didNotShowUp") || a.end.isBefore(now))
      continue;
    for (const Treatment& t : item->treatments)
      if (t.id) ids.insert(*t.id);
  }
  return ids;
}

// The result lies between 0 and 2. Each status other than `signed_` counts as open, which is how
// an outdated signature comes back into the number.
int openConsentCount(const QList<PatientSignature>& signatures, const QList<OfficeDocument>& documents,
                     const std::optional<Office>& office, const QSet<qint64>& treatmentIds) {
  int open = 0;
  for (const char* kind : {"datenschutz", "einwilligung"}) {
    const ConsentStatus status = consentStatusOf(QString::fromLatin1(kind), signatures, documents, office, treatmentIds);
    if (status != ConsentStatus::signed_) ++open;
  }
  return open;
}

// Counts proposals, not differences: a questionnaire that changes five fields of the file adds 1.
// Without a patient there is nothing to compare with, so only the complaint proposals remain.
int questionnaireChangeCount(const QList<PatientSignature>& pendingProposals,
                             const QList<PatientSignature>& pendingComplaintProposals, const Patient* patient) {
  int count = 0;
  if (patient)
    for (const PatientSignature& p : pendingProposals)
      if (!proposedChangesOfSignature(p, *patient).isEmpty()) ++count;
  for (const PatientSignature& p : pendingComplaintProposals) {
    // Each check prepares the next access: the data must be an object before the key is looked up,
    // and the entry an array before its elements are inspected. Data of another shape is passed
    // over.
    if (!p.proposedData || !p.proposedData->is_object()) continue;
    const auto it = p.proposedData->find("complaints");
    if (it == p.proposedData->end() || !it->is_array()) continue;
    // One object in the array is enough, and more do not raise the count: three proposed
    // complaints add 1, while an array holding only null adds 0.
    if (std::any_of(it->begin(), it->end(), [](const Json& e) { return e.is_object(); })) ++count;
  }
  return count;
}

int incompletePrescriptionCount(const PrescriptionItems& prescriptions, const QList<Invoice>& invoices, bool gkvEnabled,
                                const DateTime& now) {
  // The status of one prescription is derived with the whole list at hand. Null entries are
  // dropped here, but deleted prescriptions stay in and are skipped only when counting, so
  // derivePrescriptionStatus still sees them.
  const QList<PrescriptionWithDetails> all = [&] {
    QList<PrescriptionWithDetails> list;
    for (const auto& p : prescriptions)
      if (p) list << *p;
    return list;
  }();
  int count = 0;
  for (const PrescriptionWithDetails& p : all) {
    if (p.prescription->deleted) continue;
    if (isPrescriptionRecordIncomplete(p.prescription, gkvEnabled, derivePrescriptionStatus(all, invoices, p, now)))
      ++count;
  }
  return count;
}

// As in incompletePrescriptionCount, deleted prescriptions are part of the list handed to the
// check but are not counted themselves.
int expiredPrescriptionCount(const PrescriptionItems& prescriptions, const QList<Invoice>& invoices,
                             const DateTime& now) {
  QList<PrescriptionWithDetails> all;
  for (const auto& p : prescriptions)
    if (p) all << *p;
  int count = 0;
  for (const PrescriptionWithDetails& p : all)
    if (!p.prescription->deleted && statutoryValidityOverdue(p, all, invoices, now)) ++count;
  return count;
}

int newPatientUploadCount(const QList<PatientImage>& media) {
  int count = 0;
  for (const PatientImage& m : media) {
    // Takes the part after the last slash, so "a/b/patient_upload_1.jpg" is tested as
    // "patient_upload_1.jpg" and a folder with that prefix does not match. Once `officeSeenAt` is
    // set, the upload is no longer new.
    const QString name = m.imagePath.section(QLatin1Char('/'), -1);
    if (!m.deleted && !m.officeSeenAt && name.startsWith(QLatin1String("patient_upload_"))) ++count;
  }
  return count;
}

int undeliveredMessageCount(const QList<SentEmail>& messages) {
  return int(std::count_if(messages.begin(), messages.end(),
                           [](const SentEmail& m) { return !m.deleted && isUndeliveredPatientMessage(m); }));
}

// The number is the sum of both counts, and the tooltip lists them separately: 2 and 1 show 3 with
// "2 unvollständige Rezepte · 1 Rezept mit abgelaufener Laufzeit". A prescription that is both
// incomplete and expired is in both counts.
std::optional<PatientTabBadge> prescriptionTabBadge(int incomplete, int expired) {
  if (incomplete == 0 && expired == 0) return std::nullopt;
  QStringList parts;
  if (incomplete > 0)
    parts << plural(incomplete, QStringLiteral("1 unvollständiges Rezept"), QStringLiteral(" unvollständige Rezepte"));
  if (expired > 0)
    parts << plural(expired, QStringLiteral("1 Rezept mit abgelaufener Laufzeit"),
                    QStringLiteral(" Rezepte mit abgelaufener Laufzeit"));
  return PatientTabBadge{incomplete + expired, MainNavBadgeTone::error, parts.join(QStringLiteral(" · "))};
}

// Counts of zero leave no part behind, so 2, 0 and 1 give "2 Pflichtfelder fehlen · Eine
// Einwilligung offen", and three zeros give an empty text.
QString masterDataIssueText(int missing, int questionnaireChanges, int openConsents) {
  QStringList parts;
  if (missing > 0) parts << plural(missing, QStringLiteral("Ein Pflichtfeld fehlt"), QStringLiteral(" Pflichtfelder fehlen"));
  if (questionnaireChanges > 0)
    parts << plural(questionnaireChanges, QStringLiteral("Ein Änderungswunsch aus dem Fragebogen"),
                    QStringLiteral(" Änderungswünsche aus dem Fragebogen"));
  if (openConsents > 0)
    parts << plural(openConsents, QStringLiteral("Eine Einwilligung offen"), QStringLiteral(" Einwilligungen offen"));
  return parts.join(QStringLiteral(" · "));
}

// Uses the warning tone, where the other tab badges use the error tone. The tooltip comes from
// masterDataIssueText, so its wording follows any change there.
std::optional<PatientTabBadge> masterDataTabBadge(int missing, int questionnaireChanges, int openConsents) {
  const int sum = missing + questionnaireChanges + openConsents;
  if (sum < 1) return std::nullopt;
  return PatientTabBadge{sum, MainNavBadgeTone::warning, masterDataIssueText(missing, questionnaireChanges, openConsents)};
}

std::optional<PatientTabBadge> mediaTabBadge(int newUploads) {
  if (newUploads < 1) return std::nullopt;
  return PatientTabBadge{newUploads, MainNavBadgeTone::error,
                         plural(newUploads, QStringLiteral("1 neues Dokument vom Patienten"),
                                QStringLiteral(" neue Dokumente vom Patienten"))};
}

std::optional<PatientTabBadge> messagesTabBadge(int undelivered) {
  if (undelivered < 1) return std::nullopt;
  return PatientTabBadge{undelivered, MainNavBadgeTone::error, std::nullopt};
}

QList<PatientSignature> receivedAnamnesisSignatures(const QList<PatientSignature>& signatures) {
  QList<PatientSignature> out;
  for (const PatientSignature& s : signatures)
    if (isUnseenAnamnesis(s)) out << s;
  return out;
}

bool hasQuestionnaireNotice(const PatientDetailState& state) {
  return !state.pendingProposals.isEmpty() || !state.pendingComplaintProposals.isEmpty() ||
         !receivedAnamnesisSignatures(state.signatures).isEmpty();
}

QList<AppointmentWithDetails> upcomingAppointments(const PatientDetailState& state, const DateTime& now) {
  QList<AppointmentWithDetails> out;
  // A patient who has not been stored yet has no id and so gets an empty list.
  if (!state.patient || !state.patient->patient.id) return out;
  for (const auto& item : state.allAppointments) {
    if (!item) continue;
    const Appointment& a = item->appointment;
    // Tests the end, so an appointment from 10:00 to 10:30 is still listed at 10:10.
    // upcomingOverviewAppointments tests the start and leaves it out; it also drops blockers,
    // which this list keeps.
    if (a.deleted || isCanceledStatus(a) || !a.end.isAfter(now)) continue;
    out << *item;
  }
  // The stable sort leaves appointments with the same start in the order of the state's list.
  std::stable_sort(out.begin(), out.end(), [](const AppointmentWithDetails& a, const AppointmentWithDetails& b) {
    return a.appointment->start.isBefore(b.appointment->start);
  });
  return out;
}

bool canMergePatient(const PatientDetailState& state, bool isTherapistAccess) {
  return !isTherapistAccess && state.patient && state.patient->patient.id.has_value();
}

// The order of the checks sets the precedence: a new patient gets "Speichern" on whatever tab is
// shown, and only then does the tab decide.
PatientPageActions patientPageActions(PatientDetailTab tab, const PatientPageActionInputs& in) {
  QStringList scan;
  if (in.canScan) scan << QStringLiteral("Scannen");
  if (in.newPatient) return {QStringLiteral("Speichern"), scan};
  switch (tab) {
    case PatientDetailTab::stammdaten:
      // Scanning is offered only where its result can be entered, in the edit mode here or for a
      // new patient above; the reading view leaves it out.
      if (in.editMode) return {QStringLiteral("Speichern"), scan << QStringLiteral("Abbrechen")};
      {
        PatientPageActions a{QStringLiteral("Bearbeiten"), {QStringLiteral("Terminplaner")}};
        if (in.canMerge) a.others << QStringLiteral("Dublette");
        return a;
      }
    case PatientDetailTab::rezepte:
      return {QStringLiteral("Rezept erstellen"), {QStringLiteral("Termin ohne Rezept")}};
    case PatientDetailTab::anamnese: {
      // Editing counts only with a stored patient. Without an id the normal actions apply, and of
      // those only "Untersuchung starten" does not ask for the id.
      if (in.anamnesisEditing && in.hasPatientId) return {QStringLiteral("Speichern"), {QStringLiteral("Abbrechen")}};
      PatientPageActions a;
      if (in.hasPatientId) a.primary = QStringLiteral("Detailansicht");
      if (in.hasPatientId && in.canHandQuestionnaire) a.others << QStringLiteral("Fragebogen");
      if (in.hasPatientId) a.others << QStringLiteral("Beschwerde erstellen");
      if (in.canStartExamination) a.others << QStringLiteral("Untersuchung starten");
      return a;
    }
    case PatientDetailTab::bilder: return {};
    case PatientDetailTab::nachrichten:
      if (in.canSendMessage && in.hasPatientId) return {QStringLiteral("Nachricht senden"), {}};
      return {};
  }
  return {};
}

// The result holds the same shared entries as the input, not copies of the appointments. A start
// exactly at `now` is already left out.
AppointmentItems upcomingOverviewAppointments(const AppointmentItems& appointments, const DateTime& now) {
  QList<Shared<AppointmentWithDetails>> out;
  for (const auto& a : appointments) {
    if (!a) continue;
    const Appointment& x = a->appointment;
    if (x.blocker || x.deleted || isCanceledStatus(x) || !x.start.isAfter(now)) continue;
    out << a;
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& l, const auto& r) {
    return l->appointment->start.isBefore(r->appointment->start);
  });
  return AppointmentItems(out);
}

// ---- sent messages: messageStatusTooltip and messageStatusColor live in
// model/Communication.cpp with the message status labels.

QString patientDisplayName(const Patient* patient) {
  // Trimming after joining removes the blank that a missing first or last name leaves: "" and
  // "Meier" become "Meier", and two empty names fall through to the placeholder.
  const QString name =
      patient ? (patient->firstName + QLatin1Char(' ') + patient->lastName).trimmed() : QString();
  return name.isEmpty() ? QStringLiteral("Unbekannter Patient") : name;
}

QString messageTemplateText(const SentEmail& message) {
  if (message.templateTitle && !message.templateTitle->trimmed().isEmpty()) return message.templateTitle->trimmed();
  // The kind's German name, never the stored identifier ("patient_message").
  return templateDisplayName(message.templateIdentifier);
}

}  // namespace tolvane::patients
