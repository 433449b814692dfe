/*
 * Turns raw texts, stored rows and JSON into the values the patient page shows or saves. The feed
 * filters take a whole list with a patient id or a second list and copy what qualifies; those that
 * sort do so stably, so rows with equal times stay in delivered order. Two functions form a pair
 * around the form's prefilled JSON: withWizardHandOver writes two keys of its own, and
 * takeWizardHandOver reads and removes them. patientWithPendingSettings reads its loosely typed
 * JSON through small helpers that turn an unexpected type into none. No state is kept between
 * calls, so a result holds only for the input it was given.
 */
#include "patients/detail/PatientDetailRules.h"

#include "appointments/TherapistPredicates.h"
#include "model/DomainRules.h"

#include <QSet>

#include <algorithm>

namespace tolvane::patients {

std::optional<SplitName> splitSearchName(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  // Only the first blank splits, so "Anna Maria Berg" gives "Anna" and "Maria Berg". Of two blanks
  // in a row the second lands in the last name, where trimming removes it.
  const qsizetype blank = trimmed.indexOf(QLatin1Char(' '));
  if (blank < 0) return SplitName{trimmed, QString()};
  return SplitName{trimmed.left(blank).trimmed(), trimmed.mid(blank + 1).trimmed()};
}

std::optional<QString> earlierNamesLine(const Patient* stored) {
  if (!stored) return std::nullopt;
  QStringList names;
  for (const PreviousNameEntry& entry : previousNameEntries(*stored)) {
    // Trimming drops the joining blank when one part is empty; an entry with both parts empty is
    // left out, so the line gets no stray comma.
    const QString name = (entry.firstName + QLatin1Char(' ') + entry.lastName).trimmed();
    if (!name.isEmpty()) names << name;
  }
  if (names.isEmpty()) return std::nullopt;
  return QStringLiteral("Früher: ") + names.join(QStringLiteral(", "));
}

TitleType titleTypeByName(const QString& name) {
  return titleTypeFromStored(name).value_or(TitleType::herr);
}

std::optional<GenderType> genderFromSexCode(const std::optional<QString>& code) {
  if (!code) return std::nullopt;
  const QString c = code->trimmed().toUpper();
  if (c == QLatin1String("M")) return GenderType::male;
  if (c == QLatin1String("W") || c == QLatin1String("F")) return GenderType::female;
  if (c == QLatin1String("D")) return GenderType::diverse;
  return std::nullopt;
}

bool admitsTherapist(const Patient* stored, const Therapist& therapist) {
  return !stored || acceptsTherapistGender(*stored, therapist.gender);
}

QList<SentEmail> patientMessages(const QList<SentEmail>& all, qint64 patientId) {
  QList<SentEmail> kept;
  for (const SentEmail& mail : all) {
    if (mail.deleted || mail.patientId != patientId) continue;
    // Both conditions must hold: a letter already sent stays in the feed, and so does a pending
    // mail of another provider.
    if (mail.provider == QLatin1String("letter") && mail.status == QLatin1String("pending")) continue;
    kept.append(mail);
  }
  // Asking whether b is older than a puts the newest first. The comparison has to stay strict,
  // because the sort needs false for two equal times.
  std::stable_sort(kept.begin(), kept.end(), [](const SentEmail& a, const SentEmail& b) {
    return b.sentAt.value_or(b.createdAt).isBefore(a.sentAt.value_or(a.createdAt));
  });
  return kept;
}

QList<PatientReferral> patientReferrals(const QList<PatientReferral>& all, qint64 patientId) {
  QList<PatientReferral> kept;
  for (const PatientReferral& r : all)
    if (!r.deleted && r.patientId == patientId) kept.append(r);
  std::stable_sort(kept.begin(), kept.end(), [](const PatientReferral& a, const PatientReferral& b) {
    // A row with a time goes before one without, and two rows without compare as equal. This line
    // also guards the next one, which dereferences both times.
    if (!a.createdAt || !b.createdAt) return a.createdAt.has_value() && !b.createdAt.has_value();
    return b.createdAt->isBefore(*a.createdAt);
  });
  return kept;
}

QList<Invoice> patientInvoices(const QList<Invoice>& all, qint64 patientId) {
  QList<Invoice> kept;
  for (const Invoice& invoice : all)
    if (invoice.patientId == patientId) kept.append(invoice);
  return kept;
}

PrescriptionItems patientPrescriptions(const PrescriptionItems& all, qint64 patientId) {
  bool allOfPatient = true;
  for (const auto& item : all)
    if (item->prescription->patientId != patientId) allOfPatient = false;
  // A list without foreign rows, an empty one included, is handed back as it came; only a mixed
  // one is rebuilt.
  if (allOfPatient) return all;
  PrescriptionItems::Builder kept;
  for (qsizetype i = 0; i < all.size(); ++i)
    if (all[i]->prescription->patientId == patientId) kept.appendFrom(all, i);
  return kept.take();
}

namespace {
// Works for any row type with a `deleted` flag and a `createdAt` that is always set; referrals,
// whose time may be missing, need their own comparison.
template <class T>
QList<T> liveNewestFirst(const QList<T>& rows) {
  QList<T> kept;
  for (const T& row : rows)
    if (!row.deleted) kept.append(row);
  std::stable_sort(kept.begin(), kept.end(), [](const T& a, const T& b) { return b.createdAt.isBefore(a.createdAt); });
  return kept;
}
}  // namespace

QList<PainArea> liveComplaints(const QList<PainArea>& rows) { return liveNewestFirst(rows); }
QList<Examination> liveExaminations(const QList<Examination>& rows) { return liveNewestFirst(rows); }

// Keeps the order of its input and filters nothing, so it expects rows as liveComplaints returns
// them. A row without an id gets 0.
QList<PainAreaSummary> painAreaSummaries(const QList<PainArea>& liveNewestFirst) {
  QList<PainAreaSummary> out;
  out.reserve(liveNewestFirst.size());
  for (const PainArea& row : liveNewestFirst)
    out.append(PainAreaSummary{row.id.value_or(0), row.patientId, row.officeId, row.createdAt, row.data});
  return out;
}

AppointmentItems appointmentsWithoutPrescription(const PrescriptionItems& prescriptions, const AppointmentItems& all) {
  // The ids are collected first, so each appointment needs one lookup instead of a walk through
  // all prescriptions.
  QSet<qint64> listed;
  for (const auto& item : prescriptions)
    for (const Appointment& a : item->appointments)
      if (a.id) listed.insert(*a.id);
  AppointmentItems::Builder kept;
  for (qsizetype i = 0; i < all.size(); ++i) {
    const std::optional<qint64>& id = all[i]->appointment->id;
    // An appointment without an id cannot be matched with a prescription and therefore counts as
    // having none.
    if (!id || !listed.contains(*id)) kept.appendFrom(all, i);
  }
  return kept.take();
}

QList<AnamnesisForm> anamnesisFormTemplates(const QList<AnamnesisForm>& forms) {
  QList<AnamnesisForm> kept;
  for (const AnamnesisForm& f : forms)
    if (f.formKind != storedName(AnamnesisFormKind::examination)) kept.append(f);
  return kept;
}

QList<ui::StreetSuggestion> distinctStreets(const QList<ui::StreetSuggestion>& streets) {
  QList<ui::StreetSuggestion> out;
  QSet<QString> seen;
  for (const ui::StreetSuggestion& s : streets) {
    // Names are compared exactly: "Hauptstraße" and "hauptstraße" both stay.
    if (seen.contains(s.name)) continue;
    seen.insert(s.name);
    out.append(s);
  }
  return out;
}

bool practiceGkvEnabled(const std::optional<Office>& office) {
  return !office || office->gkvEnabled.value_or(true);
}

bool practiceOffersPrivateInsurance(const std::optional<Office>& office) {
  // A missing office and a missing value both go on as none. What none means is settled by
  // insuranceScopeFromText, not by the default of true that practiceGkvEnabled uses.
  const std::optional<QString> scope = office ? office->insuranceScope : std::nullopt;
  const std::optional<bool> gkv = office ? office->gkvEnabled : std::nullopt;
  return insuranceScopeFromText(scope, gkv) != InsuranceScope::statutoryOnly;
}

namespace {

std::optional<QString> textOrNone(const Json& value) {
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  return std::nullopt;
}

// Takes whole JSON numbers only: 12 is an id, while 12.0, "12" and null give none.
std::optional<qint64> idOrNone(const Json& value) {
  if (value.is_number_integer()) return value.get<qint64>();
  return std::nullopt;
}

// A switch's pending value when it is a true or false.
std::optional<bool> pendingSwitch(const Json& pending, const char* key) {
  const auto it = pending.find(key);
  // Null counts as no choice here, unlike for the three presence keys, where it clears the value.
  if (it == pending.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

}  // namespace

namespace {
constexpr const char* kWizardPatient = "_wizard_patient";
constexpr const char* kWizardSlot = "_wizard_slot";
}  // namespace

Json withWizardHandOver(Json values, const WizardHandOver& handOver) {
  // Keys can only be set on an object, so any other value, null included, is replaced by an empty
  // one.
  if (!values.is_object()) values = Json::object();
  if (handOver.patient) values[kWizardPatient] = handOver.patient->toJson(false);
  if (handOver.slotStart) {
    Json slot{{"start_ms", handOver.slotStart->millisecondsSinceEpoch()}};
    // The therapist travels inside the slot, so one given without a start time is not handed over.
    if (handOver.slotTherapistId) slot["therapist_id"] = *handOver.slotTherapistId;
    values[kWizardSlot] = slot;
  }
  return values;
}

WizardHandOver takeWizardHandOver(Json& values) {
  WizardHandOver out;
  if (!values.is_object()) return out;
  // The key is removed even when its value is unusable, so that it does not stay behind among the
  // form's values.
  if (const auto it = values.find(kWizardPatient); it != values.end()) {
    if (it->is_object()) out.patient = Patient::fromJson(*it);
    values.erase(kWizardPatient);
  }
  if (const auto it = values.find(kWizardSlot); it != values.end()) {
    // Copied before the erase, which destroys the element and invalidates the iterator.
    const Json slot = *it;
    values.erase(kWizardSlot);
    // Without a whole-number start the slot is dropped altogether, its therapist included.
    if (slot.is_object() && slot.contains("start_ms") && slot["start_ms"].is_number_integer()) {
      out.slotStart = DateTime::fromMillisecondsSinceEpoch(slot["start_ms"].get<qint64>());
      if (slot.contains("therapist_id") && slot["therapist_id"].is_number_integer())
        out.slotTherapistId = slot["therapist_id"].get<qint64>();
    }
  }
  return out;
}

Patient patientWithPendingSettings(const Patient& stored, const Json& pending) {
  if (!pending.is_object() || pending.empty()) return stored;
  Patient::Changes c;
  // Presence decides: an absent key leaves the change unset and the stored value stands, while a
  // key holding null sets the value to none.
  if (pending.contains(kPreferredTherapistGender)) c.preferredTherapistGender = textOrNone(pending.at(kPreferredTherapistGender));
  if (pending.contains(kAnamnesisFormId)) c.anamnesisFormId = idOrNone(pending.at(kAnamnesisFormId));
  if (pending.contains(kSalutation)) c.salutation = textOrNone(pending.at(kSalutation));
  c.birthdayGreetingsEnabled = pendingSwitch(pending, kBirthdayGreetings);
  c.appointmentRemindersEnabled = pendingSwitch(pending, kAppointmentReminders);
  c.reviewRequestsEnabled = pendingSwitch(pending, kReviewRequests);
  c.recallEmailsEnabled = pendingSwitch(pending, kRecallEmails);
  c.newsletterEnabled = pendingSwitch(pending, kNewsletter);
  c.postalDispatch = pendingSwitch(pending, kPostalDispatch);
  c.deceased = pendingSwitch(pending, kDeceased);
  return stored.copyWith(c);
}

QList<RequiredFieldEntry> requiredPatientFields(const CompletenessInput& in) {
  const auto filled = [](const QString& text) { return !text.trimmed().isEmpty(); };
  QList<RequiredFieldEntry> out{
      {RequiredField::firstName, filled(in.firstName), QStringLiteral("Vorname")},
      {RequiredField::lastName, filled(in.lastName), QStringLiteral("Nachname")},
      {RequiredField::phoneOrEmail, filled(in.phoneNumber) || filled(in.email), QStringLiteral("Telefon oder E-Mail")},
      {RequiredField::streetAndNumber, filled(in.street) && filled(in.houseNumber), QStringLiteral("Straße & Hausnr.")},
      {RequiredField::zipAndCity, filled(in.zip) && filled(in.city), QStringLiteral("PLZ / Ort")},
      {RequiredField::insured, in.insuranceType.has_value(), QStringLiteral("Versichert")},
  };
  // While no type is chosen the list has eight entries, with "Versichert" still open; for `law` it
  // has eight too, for any other type six.
  if (!in.insuranceType || *in.insuranceType == InsuranceType::law) {
    out.append({RequiredField::insurer, filled(in.insuranceCompany), QStringLiteral("Versicherung")});
    out.append({RequiredField::insuranceNumber, filled(in.insuranceNumber), QStringLiteral("Versichertennummer")});
  }
  return out;
}

}  // namespace tolvane::patients
