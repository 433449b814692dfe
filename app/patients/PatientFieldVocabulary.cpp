/*
 * Turns the master data held in patients' signatures into a list of displayable changes, and
 * supplies the German labels and value texts for it. A proposed value is read from JSON as text,
 * trimmed and normalised, then compared with the patient's own value in the same form; only
 * differences become changes. Comparison and display are separate conversions, so two spellings of
 * one title can be equal without being shown alike. The label list drives all of it: it sets which
 * keys are looked at, the order of the results and the index that ties a field to the patient's
 * precomputed values.
 */
#include "patients/PatientFieldVocabulary.h"

#include "core/Json.h"
#include "model/EnumInfo.h"
#include "model/MasterDataProposal.h"

#include <QHash>

#include <array>

namespace tolvane::patients {

namespace {

// The lookups in codeOf and displayOf see only what these arrays hold. A new enumerator has to be
// added here, with the array size raised, as well as to the matching text function; otherwise its
// stored name is shown raw.
constexpr std::array<TitleType, 7> kTitles = {TitleType::herr,   TitleType::frau, TitleType::dr,   TitleType::profDr,
                                              TitleType::drMed,  TitleType::prof, TitleType::empty};
constexpr std::array<GenderType, 4> kGenders = {GenderType::male, GenderType::female, GenderType::diverse,
                                                GenderType::notSpecified};
constexpr std::array<InsuranceType, 5> kInsuranceTypes = {InsuranceType::private_, InsuranceType::law,
                                                          InsuranceType::professionalAssociation,
                                                          InsuranceType::selfPayer, InsuranceType::other};

const QString kNoValue = QStringLiteral("–");

// Cuts text only and does not check for a date: "1980-03-05T00:00:00" and "1980-03-05 00:00" both
// give "1980-03-05", and a text with neither separator comes back whole.
QString datePart(const QString& value) {
  QString out = value;
  const qsizetype t = out.indexOf(QLatin1Char('T'));
  if (t >= 0) out.truncate(t);
  const qsizetype blank = out.indexOf(QLatin1Char(' '));
  if (blank >= 0) out.truncate(blank);
  return out;
}

// The value name whose name is the text, or whose display text is the text
// in any case; the text itself otherwise.
template <class E, std::size_t N>
QString codeOf(const std::array<E, N>& values, QString (*text)(E), const QString& value) {
  // Stored names are tried over the whole array first, so an exact name wins over another value's
  // display text.
  for (E v : values)
    if (storedName(v) == value) return storedName(v);
  // Reached by texts such as "HERR", which matches the display text "Herr" and yields the stored
  // name of that title.
  for (E v : values)
    if (text(v).compare(value, Qt::CaseInsensitive) == 0) return storedName(v);
  return value;
}

// Unlike codeOf this matches the exact stored name only; a text that is already a display text
// falls through and is returned as it is.
template <class E, std::size_t N>
QString displayOf(const std::array<E, N>& values, QString (*text)(E), const QString& value) {
  for (E v : values)
    if (storedName(v) == value) return text(v);
  return value;
}

// Puts the JSON types into the text form used for the patient's columns: true becomes "true" as
// for Beihilfe, and a house number sent as the number 12 becomes "12". A missing key and a null
// both give "", so the caller needs proposesEmptyText to tell them from a deliberate empty text.
QString proposedText(const Json& data, const char* key) {
  if (!data.is_object()) return QString();
  const auto it = data.find(key);
  if (it == data.end() || it->is_null()) return QString();
  if (it->is_boolean()) return it->get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
  if (it->is_string()) return fromStd(it->get_ref<const std::string&>());
  return fromStd(it->dump());
}

QString opt(const std::optional<QString>& v) { return v.value_or(QString()); }

// The key is there as a text that is empty once trimmed.
bool proposesEmptyText(const Json& data, const char* key) {
  if (!data.is_object()) return false;
  const auto it = data.find(key);
  // Null does not count as an empty text, only a string does: "" and "  " pass, null and a missing
  // key do not.
  return it != data.end() && it->is_string() && fromStd(it->get<std::string>()).trimmed().isEmpty();
}

}  // namespace

const QList<PatientFieldLabel>& patientFieldLabels() {
  // Built on the first call and kept for the program's life, so the returned reference stays
  // valid. CurrentValues and changesAgainst pair their entries by position in this list.
  static const QList<PatientFieldLabel> labels = {
      {"title", QStringLiteral("Titel")},
      {"gender", QStringLiteral("Geschlecht")},
      {"first_name", QStringLiteral("Vorname")},
      {"last_name", QStringLiteral("Nachname")},
      {"birth_date", QStringLiteral("Geburtsdatum")},
      {"street", QStringLiteral("Straße")},
      {"house_number", QStringLiteral("Hausnummer")},
      {"zip", QStringLiteral("PLZ")},
      {"city", QStringLiteral("Ort")},
      {"phone_number", QStringLiteral("Telefon")},
      {"email", QStringLiteral("E-Mail")},
      {"doctor", QStringLiteral("Arzt")},
      {"insurance_type", QStringLiteral("Versichert")},
      {"insurance_company", QStringLiteral("Versicherung")},
      {"insurance_number", QStringLiteral("Versichertennummer")},
      {"beihilfe", QStringLiteral("Beihilfe")},
      {"insured_person", QStringLiteral("Versicherter (falls abweichend)")},
  };
  return labels;
}

QString titleText(TitleType title) {
  switch (title) {
    case TitleType::herr: return QStringLiteral("Herr");
    case TitleType::frau: return QStringLiteral("Frau");
    case TitleType::dr: return QStringLiteral("Dr.");
    case TitleType::profDr: return QStringLiteral("Prof. Dr.");
    case TitleType::drMed: return QStringLiteral("Dr. med.");
    case TitleType::prof: return QStringLiteral("Prof.");
    case TitleType::empty: return QStringLiteral("Keine Angaben");
  }
  // Reached only by a value that is none of the enumerators. The switch has no default, which lets
  // a compiler warn when an enumerator lacks its case.
  return QString();
}

QString genderText(GenderType gender) {
  switch (gender) {
    case GenderType::male: return QStringLiteral("männlich");
    case GenderType::female: return QStringLiteral("weiblich");
    case GenderType::diverse: return QStringLiteral("divers");
    case GenderType::notSpecified: return QStringLiteral("Keine Angabe");
  }
  return QString();
}

QString insuranceTypeText(InsuranceType type) {
  switch (type) {
    case InsuranceType::private_: return QStringLiteral("Privat");
    case InsuranceType::law: return QStringLiteral("Gesetzlich");
    case InsuranceType::professionalAssociation: return QStringLiteral("Berufsgenossenschaft");
    case InsuranceType::selfPayer: return QStringLiteral("Selbstzahler");
    case InsuranceType::other: return QStringLiteral("Sonstige");
  }
  return QString();
}

QString beihilfeText(const QString& value) {
  return value == QLatin1String("true") ? QStringLiteral("Ja") : QStringLiteral("Nein");
}

QString normalizePatientFieldValue(const QString& key, const QString& value) {
  if (key == QLatin1String("birth_date")) return datePart(value);
  if (key == QLatin1String("title")) return codeOf(kTitles, &titleText, value);
  if (key == QLatin1String("gender")) return codeOf(kGenders, &genderText, value);
  return value;
}

QString displayPatientFieldValue(const QString& key, const QString& value) {
  if (key == QLatin1String("birth_date")) return datePart(value);
  if (key == QLatin1String("title")) return displayOf(kTitles, &titleText, value);
  if (key == QLatin1String("gender")) return displayOf(kGenders, &genderText, value);
  if (key == QLatin1String("insurance_type")) return displayOf(kInsuranceTypes, &insuranceTypeText, value);
  if (key == QLatin1String("beihilfe")) return beihilfeText(value);
  return value;
}

// Needs a branch for each key in patientFieldLabels: an unknown key reads as "", and any non-empty
// proposal for that field would then look like a change.
QString currentPatientFieldValue(const QString& key, const Patient& p) {
  if (key == QLatin1String("title")) return opt(p.title);
  if (key == QLatin1String("gender")) return opt(p.gender);
  if (key == QLatin1String("first_name")) return p.firstName;
  if (key == QLatin1String("last_name")) return p.lastName;
  if (key == QLatin1String("birth_date")) {
    if (!p.birthDate) return QString();
    // Padded with zeros so that it compares as text with a proposed ISO date: 5 March 1980 gives
    // "1980-03-05".
    return QStringLiteral("%1-%2-%3")
        .arg(p.birthDate->year(), 4, 10, QLatin1Char('0'))
        .arg(p.birthDate->month(), 2, 10, QLatin1Char('0'))
        .arg(p.birthDate->day(), 2, 10, QLatin1Char('0'));
  }
  if (key == QLatin1String("street")) return opt(p.street);
  if (key == QLatin1String("house_number")) return opt(p.houseNumber);
  if (key == QLatin1String("zip")) return opt(p.zip);
  if (key == QLatin1String("city")) return opt(p.city);
  if (key == QLatin1String("phone_number")) return opt(p.phoneNumber);
  if (key == QLatin1String("email")) return opt(p.email);
  if (key == QLatin1String("doctor")) return opt(p.doctor);
  if (key == QLatin1String("insurance_type")) return opt(p.insuranceType);
  if (key == QLatin1String("insurance_company")) return opt(p.insuranceCompany);
  if (key == QLatin1String("insurance_number")) return opt(p.insuranceNumber);
  if (key == QLatin1String("beihilfe")) return p.beihilfe ? QStringLiteral("true") : QStringLiteral("false");
  if (key == QLatin1String("insured_person")) return opt(p.insuredPerson);
  return QString();
}

// The source signature is compared by id and signing time alone; a difference elsewhere in it does
// not make two changes unequal.
bool ProposedPatientChange::operator==(const ProposedPatientChange& o) const {
  return key == o.key && label == o.label && proposedValue == o.proposedValue && currentValue == o.currentValue &&
         source.id == o.source.id && source.signedAt == o.source.signedAt;
}

namespace {

// The patient's side of the comparison, once per patient: each listed
// field's stored text and its comparison form.
struct CurrentValues {
  // Both lists hold one entry per label, in label order, so index i means the same field here and
  // in changesAgainst. The raw text is kept because display starts from it and not from the
  // normalised form.
  QList<QString> raw;
  QList<QString> normalised;
  explicit CurrentValues(const Patient& patient) {
    for (const PatientFieldLabel& field : patientFieldLabels()) {
      const QString key = QString::fromLatin1(field.key);
      // Trimmed like the proposed text, so that blanks at the edges never make a change.
      raw << currentPatientFieldValue(key, patient).trimmed();
      normalised << normalizePatientFieldValue(key, raw.last());
    }
  }
};

QList<ProposedPatientChange> changesAgainst(const PatientSignature& signature, const CurrentValues& current) {
  // Stands in for a signature without proposed data; being static, it outlives the reference bound
  // to it below. Every key is then missing and no change results.
  static const Json kNone = Json::object();
  const Json& data = signature.proposedData ? *signature.proposedData : kNone;
  QList<ProposedPatientChange> out;
  const QList<PatientFieldLabel>& fields = patientFieldLabels();
  for (int i = 0; i < fields.size(); ++i) {
    const PatientFieldLabel& field = fields[i];
    const QString key = QString::fromLatin1(field.key);
    const QString proposedRaw = proposedText(data, field.key).trimmed();
    const QString proposed = normalizePatientFieldValue(key, proposedRaw);
    // Equal values end here, two empty ones included. A key that is missing while the patient has
    // a value gets past this line, for example "" against "false" for Beihilfe, and is stopped by
    // the next test.
    if (proposed == current.normalised[i]) continue;
    // An emptied field is a change only where a patient may empty it and
    // the proposal holds it as an empty text (a missing key proposes nothing).
    if (proposed.isEmpty() && !(isClearableProposalField(key) && proposesEmptyText(data, field.key))) continue;
    // Emptiness is judged on the normalised texts, but the raw ones are displayed, so a proposal
    // that spells out a display text is shown in the patient's own spelling.
    out << ProposedPatientChange{key, field.label,
                                 proposed.isEmpty() ? kNoValue : displayPatientFieldValue(key, proposedRaw),
                                 current.normalised[i].isEmpty() ? kNoValue
                                                                 : displayPatientFieldValue(key, current.raw[i]),
                                 signature};
  }
  return out;
}

}  // namespace

QList<ProposedPatientChange> proposedChangesOfSignature(const PatientSignature& signature, const Patient& patient) {
  return changesAgainst(signature, CurrentValues(patient));
}

// Collects the winner of each field in a hash, then reads the hash back in label order, because a
// QHash has no order of its own. The patient's values are computed once and shared by all
// signatures.
QList<ProposedPatientChange> proposedPatientChanges(const QList<PatientSignature>& signatures,
                                                    const Patient& patient) {
  QHash<QString, ProposedPatientChange> winners;
  const CurrentValues current(patient);
  for (const PatientSignature& signature : signatures) {
    for (ProposedPatientChange& change : changesAgainst(signature, current)) {
      // Replacement needs a strictly later signing time, so the result does not depend on the
      // order of the signatures except on a tie. With signatures at 10:00, 12:00 and 11:00 that
      // change the same field, the one from 12:00 stays.
      auto it = winners.find(change.key);
      if (it == winners.end()) {
        winners.insert(change.key, std::move(change));
      } else if (signature.signedAt.isAfter(it->source.signedAt)) {
        *it = std::move(change);
      }
    }
  }
  QList<ProposedPatientChange> out;
  for (const PatientFieldLabel& field : patientFieldLabels()) {
    const auto it = winners.constFind(QString::fromLatin1(field.key));
    if (it != winners.cend()) out << *it;
  }
  return out;
}

}  // namespace tolvane::patients
