/*
 * Converts the application's enumerations to and from the text kept in storage, supplies German
 * display texts for many of them, and works out which office permissions a role holds. Writing
 * goes through storedName, which yields either the enum value's own name or a code from a constant
 * table indexed by the value. Reading goes through the FromStored functions, which share a few
 * lookup helpers and differ in how forgiving they are and in whether unreadable text becomes
 * nullopt or a default. Postcodes lead to a German state and from there to its letter or GKV code.
 * RolePermissions::forRole uses the stored names as JSON keys and lays a settings document over
 * the role's defaults.
 */
#include "model/StoredEnums.h"

#include "model/Staff.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <functional>

namespace tolvane {

// The index is not checked, so the caller must pass one inside the table. A nullptr entry comes
// back as a null QString. The texts are decoded as UTF-8 because many hold umlauts or dashes.
QString textFromTable(const char* const* texts, std::size_t index) { return QString::fromUtf8(texts[index]); }

namespace {

// A table of texts indexed by the values of one enumeration, in declaration order.
template <typename E>
using Texts = std::array<const char*, EnumInfo<E>::names.size()>;

// Both parameters mention E, so a table passed with a value of a different enumeration does not
// compile. The enumerator's numeric value is the index, which requires the enumeration to count up
// from 0 without gaps.
template <typename E>
QString storedTextOf(const Texts<E>& texts, E value) {
  return textFromTable(texts.data(), static_cast<std::size_t>(value));
}

// Null and empty text become indistinguishable here. Callers that must treat them differently test
// the optional first.
QString orEmpty(const std::optional<QString>& text) { return text ? *text : QString(); }

// Null, empty and blank text all end up as an empty string, so callers need no separate null check
// before comparing. Example: " Roster " becomes "roster".
QString trimmedFolded(const std::optional<QString>& text) { return orEmpty(text).trimmed().toLower(); }

// The first value whose text equals `key` exactly.
template <typename E>
std::optional<E> firstMatch(const Texts<E>& texts, const QString& key) {
  // A nullptr slot decodes to a null QString, which compares equal to an empty key. The two tables
  // with such a slot, for the no-show fee and the examination gender, are therefore read by
  // explicit comparisons and not through this function.
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (key == QString::fromUtf8(texts[i])) return static_cast<E>(i);
  }
  return std::nullopt;
}

// The value's name is its stored text.
template <typename E>
std::optional<E> exactName(const std::optional<QString>& text) {
  // Null text gives nullopt just like an unknown name does; callers that want a default add
  // value_or.
  if (!text) return std::nullopt;
  return enumFromName<E>(*text);
}

// Compares without trimming or case folding: "live" matches a code "live", while "Live" or "live "
// does not. Meant for codes that are read back just as storedName wrote them.
template <typename E>
std::optional<E> exactCode(const Texts<E>& codes, const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  return firstMatch<E>(codes, *text);
}

// Only the text is trimmed and lower-cased, not the table. The codes passed in must therefore be
// lower case already, or they could not match; tables with capitals, such as the absence reasons,
// need a reader of their own.
template <typename E>
std::optional<E> foldedCode(const Texts<E>& codes, const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  return firstMatch<E>(codes, trimmedFolded(text));
}

// ---------------------------------------------------------------------------
// Stored codes and attributes, in declaration order.

constexpr Texts<AppointmentStatus> kAppointmentStatusLabels = {"Geplant",
                                                               "Stattgefunden",
                                                               "Abgesagt durch Praxis",
                                                               "Abgesagt durch Patient",
                                                               "Zu spät abgesagt",
                                                               "Nicht erschienen",
                                                               "Anfrage"};

// Display texts only. The stored form of an appointment type is the enumerator's name, so these
// can be reworded without touching saved data.
constexpr Texts<AppointmentType> kAppointmentTypeLabels = {"Physiotherapie", "Sporttherapie",
                                                           "Heilpraktiker"};

// The codes must stay distinct after underscores, hyphens and spaces are removed, because
// prescriptionFormTypeFromStored compares them in that reduced form.
constexpr Texts<PrescriptionFormType> kPrescriptionFormTypeCodes = {
    "statutory", "statutory_blanko",         "dentist", "discharge_management",
    "private",   "professional_association", "other",   "bundeswehr"};

constexpr Texts<Salutation> kSalutationCodes = {"informal", "formal"};
// The third entry, "ask", has no counterpart in Salutation; effectiveSalutation resolves it to
// informal.
constexpr Texts<SalutationPolicy> kSalutationPolicyCodes = {"informal", "formal", "ask"};

// These codes are joined with commas into a single text by storedTherapistRoles, so a code must
// not contain a comma itself.
constexpr Texts<TherapistRole> kTherapistRoleCodes = {"physiotherapist", "heilpraktiker", "sport_therapist"};

// The role labels the screens show (roleLabel).
constexpr Texts<UserRole> kUserRoleLabels = {"Admin", "Therapeut", "Empfang"};

// These strings double as the JSON keys that RolePermissions::forRole looks up. If one is renamed,
// a setting saved under the old key is no longer found and the role's default applies instead.
constexpr Texts<OfficePermission> kOfficePermissionKeys = {"backoffice_tabs",
                                                           "messages_tab",
                                                           "change_appointment_times",
                                                           "change_appointment_times_mobile",
                                                           "move_appointments_to_prescription",
                                                           "delete_records",
                                                           "delete_prescriptions",
                                                           "view_history",
                                                           "manage_therapists",
                                                           "create_therapists",
                                                           "edit_therapist_image",
                                                           "manage_absences",
                                                           "finance_statistics",
                                                           "office_settings"};

// Runs parallel to the key table: the text at index 5, "Patienten löschen", belongs to the key
// "delete_records". A new permission needs an entry at the same position in the key, label and
// description tables.
constexpr Texts<OfficePermission> kOfficePermissionLabels = {"Abrechnung, Statistik und Praxis",
                                                             "Nachrichten",
                                                             "Terminzeiten ändern",
                                                             "Terminzeiten auf Tablet und Handy ändern",
                                                             "Termine auf anderes Rezept verschieben",
                                                             "Patienten löschen",
                                                             "Rezepte löschen",
                                                             "Datensatz-Historie sehen",
                                                             "Therapeuten-Daten pflegen",
                                                             "Therapeuten erstellen",
                                                             "Profilbild von Therapeuten ändern",
                                                             "Abwesenheiten verwalten",
                                                             "Finanz-Statistik",
                                                             "Einstellungen ändern"};

// Some entries span two literals that the compiler joins into one text. A comma lost between
// entries would join them in the same way, shift every later description by one and leave the last
// slot nullptr, all without a compile error.
constexpr Texts<OfficePermission> kOfficePermissionDescriptions = {
    "Die Menüpunkte jenseits von Kalender, Patienten, Therapeuten und Nachrichten.",
    "Der Menüpunkt Nachrichten: E-Mails, Freigabe und Vorlagen.",
    "Termine erstellen, verschieben, verlängern oder absagen.",
    "Termine auch auf iPad, Tablet oder Handy erstellen, verschieben oder absagen — ohne dieses Recht nur am "
    "Rechner.",
    "Einen oder mehrere Termine einem anderen Rezept des Patienten zuordnen.",
    "Der Verwaltungs-Bereich im Patienten.",
    "Der Verwaltungs-Bereich im Rezept — löschen geht nur ohne Termine.",
    "Praxis-Historie und die Historie in Patient, Rezept und Termin.",
    "Stammdaten, Farbe, Arbeitszeiten und Behandlungen anderer Therapeuten.",
    "Neue Therapeuten anlegen.",
    "Therapeuten ändern nur ihr eigenes, Empfang das aller Therapeuten.",
    "Abwesenheiten für Kollegen anlegen und Anträge übernehmen. Ohne dieses Recht werden eigene "
    "Abwesenheiten nur beantragt.",
    "Finanzen-Tab in der Statistik und KI-Auswertungen.",
    "Praxis-Einstellungen sowie die Einstellungen-Tabs in Abrechnung und Nachrichten."};

// The German words are the stored values themselves, so rewording one also changes how rows saved
// earlier are read: text that no longer matches becomes AbsenceReason::other.
constexpr Texts<AbsenceReason> kAbsenceReasonCodes = {"Urlaub", "Krankheit", "Fortbildung bezahlt",
                                                      "Fortbildung unbezahlt", "Sonstiges"};

constexpr Texts<SchedulingMode> kSchedulingModeCodes = {"fixed", "roster"};

constexpr Texts<AppointmentDurationPreset> kAppointmentDurationPresetCodes = {
    "always_15_minutes", "always_20_minutes", "always_25_minutes", "always_half_hour", "always_hour"};

constexpr Texts<InsuranceScope> kInsuranceScopeCodes = {"both", "private_only", "statutory_only"};

// The nullptr keeps the slot of the option off, so that "fixed" and "percent" stay at their own
// index. storedName returns before it would read that slot.
constexpr Texts<NoShowFeeOption> kNoShowFeeOptionCodes = {nullptr, "fixed", "percent"};

constexpr Texts<PrescriptionScanEngine> kPrescriptionScanEngineCodes = {"ai", "ocr"};
constexpr Texts<PrescriptionScanEngine> kPrescriptionScanEngineLabels = {"KI (Standard)",
                                                                         "Texterkennung (OCR)"};

constexpr Texts<AppointmentPrintFormat> kAppointmentPrintFormatCodes = {"a4", "a5", "a6"};
constexpr Texts<AppointmentPrintFormat> kAppointmentPrintFormatLabels = {"DIN A4", "DIN A5", "DIN A6"};
constexpr Texts<AppointmentPrintFormat> kAppointmentPrintFormatSubtitles = {"Ganzes Blatt", "Halbes Blatt",
                                                                            "Postkartengröße"};

constexpr Texts<GkvBillingPhase> kGkvBillingPhaseCodes = {"test", "trial", "live"};
constexpr Texts<GkvBillingPhase> kGkvBillingPhaseLabels = {"Testdatei (nur Prüfung)",
                                                           "Erprobung (parallel Papier)", "Echtbetrieb"};

// Two-digit text with a leading zero; gkvFederalStateFromStored pads its input to match. The
// position ties code and name together: index 7 is "08" here and "Baden-Württemberg" in the name
// table.
constexpr Texts<GkvFederalState> kGkvFederalStateCodes = {"01", "02", "03", "04", "05", "06", "07", "08",
                                                          "09", "10", "11", "12", "13", "14", "15", "16"};
constexpr Texts<GkvFederalState> kGkvFederalStateNames = {"Schleswig-Holstein",
                                                          "Hamburg",
                                                          "Niedersachsen",
                                                          "Bremen",
                                                          "Nordrhein-Westfalen",
                                                          "Hessen",
                                                          "Rheinland-Pfalz",
                                                          "Baden-Württemberg",
                                                          "Bayern",
                                                          "Saarland",
                                                          "Berlin",
                                                          "Brandenburg",
                                                          "Mecklenburg-Vorpommern",
                                                          "Sachsen",
                                                          "Sachsen-Anhalt",
                                                          "Thüringen"};

constexpr Texts<GkvCertificateStatus> kGkvCertificateStatusCodes = {"key_generated", "requested", "certified",
                                                                    "revoked"};

constexpr Texts<GkvPrescriptionCategory> kGkvPrescriptionCategoryCodes = {"initial", "follow_up",
                                                                          "outside_regular_case", "blanko"};

// Upper case, which is why the reader raises its input to upper case instead of folding it to
// lower case.
constexpr Texts<GkvInterruptionMark> kGkvInterruptionMarkCodes = {"T", "K", "F"};

constexpr Texts<GkvCoPaymentStatus> kGkvCoPaymentStatusCodes = {"liable", "exempt"};

constexpr Texts<GkvInsuredStatus> kGkvInsuredStatusCodes = {"1", "3", "5"};
// gkvInsuredStatusFromStored can read these labels as well as the bare codes, because it
// recognises the German word after the dash.
constexpr Texts<GkvInsuredStatus> kGkvInsuredStatusLabels = {"1 – Mitglied", "3 – Familienversichert",
                                                             "5 – Rentner"};

constexpr Texts<AnamnesisFormKind> kAnamnesisFormKindCodes = {"anamnesis", "examination"};
constexpr Texts<AnamnesisFormKind> kAnamnesisFormKindLabels = {"Anamnesebogen", "Untersuchungsbogen"};
constexpr Texts<AnamnesisFormKind> kAnamnesisFormKindPluralLabels = {"Anamnesebögen", "Untersuchungsbögen"};

// The first slot stands for all patients and has no code; that choice is stored as a missing
// value.
constexpr Texts<ExaminationPatientGender> kExaminationPatientGenderCodes = {nullptr, "female", "male"};
constexpr Texts<ExaminationPatientGender> kExaminationPatientGenderLabels = {"Alle Patienten", "Nur Frauen",
                                                                             "Nur Männer"};

constexpr Texts<AnamnesisFieldType> kAnamnesisFieldTypeLabels = {
    "Textzeile", "Mehrzeiliger Text", "Ja/Nein",  "Auswahl", "Mehrfachauswahl", "Zahl",
    "Datum",     "Infotext",          "Zeichnung"};

constexpr Texts<AnamnesisDrawingTemplate> kAnamnesisDrawingTemplateCodes = {"body", "vaginal_anorectal",
                                                                            "anorectal"};
constexpr Texts<AnamnesisDrawingTemplate> kAnamnesisDrawingTemplateLabels = {
    "Körper", "Vaginal und anorektal (Uhr)", "Anorektal (Uhr)"};
// The length is written out as 3 and not derived from the enumeration. A further drawing template
// needs a ratio here too, otherwise aspectRatio would index past the end.
constexpr std::array<double, 3> kAnamnesisDrawingTemplateAspectRatios = {0.7272727272727273, 0.82, 1.1};

constexpr Texts<WorkingTimeKind> kWorkingTimeKindCodes = {"work", "off", "vacation", "sickness"};
constexpr Texts<WorkingTimeKind> kWorkingTimeKindLabels = {"Arbeit", "Frei", "Urlaub", "Krank"};

constexpr Texts<CardCheckoutState> kCardCheckoutStateCodes = {"pending", "successful", "failed", "cancelled"};

constexpr Texts<UnlockPinOwner> kUnlockPinOwnerCodes = {"therapist", "user"};

constexpr Texts<TolHintLevel> kTolHintLevelLabels = {"Normal", "Seltener", "Aus"};

// GermanFederalState -> GkvFederalState, in GermanFederalState's order.
constexpr std::array<GkvFederalState, 16> kGkvStateOfGermanState = {
    GkvFederalState::badenWuerttemberg,      // badenWuerttemberg
    GkvFederalState::bayern,                 // bavaria
    GkvFederalState::berlin,                 // berlin
    GkvFederalState::brandenburg,            // brandenburg
    GkvFederalState::bremen,                 // bremen
    GkvFederalState::hamburg,                // hamburg
    GkvFederalState::hessen,                 // hesse
    GkvFederalState::niedersachsen,          // lowerSaxony
    GkvFederalState::mecklenburgVorpommern,  // mecklenburgWesternPomerania
    GkvFederalState::nordrheinWestfalen,     // northRhineWestphalia
    GkvFederalState::rheinlandPfalz,         // rhinelandPalatinate
    GkvFederalState::saarland,               // saarland
    GkvFederalState::sachsen,                // saxony
    GkvFederalState::sachsenAnhalt,          // saxonyAnhalt
    GkvFederalState::schleswigHolstein,      // schleswigHolstein
    GkvFederalState::thueringen,             // thuringia
};

}  // namespace

// ---------------------------------------------------------------------------
// AppointmentStatus

QString storedName(AppointmentStatus value) { return enumName(value); }
// Needs the exact name; null or unknown text counts as a planned appointment, so the caller gets a
// usable status in every case.
AppointmentStatus appointmentStatusFromStored(const std::optional<QString>& text) {
  return exactName<AppointmentStatus>(text).value_or(AppointmentStatus::planned);
}
QString label(AppointmentStatus value) { return storedTextOf(kAppointmentStatusLabels, value); }

// AppointmentType

QString storedName(AppointmentType value) { return enumName(value); }
// Trims and lower-cases before the name lookup, so " Physiotherapie" is looked up as
// "physiotherapie". Null, blank or unknown text falls back to physiotherapie.
AppointmentType appointmentTypeFromStored(const std::optional<QString>& text) {
  return enumFromName<AppointmentType>(trimmedFolded(text)).value_or(AppointmentType::physiotherapie);
}
QString label(AppointmentType value) { return storedTextOf(kAppointmentTypeLabels, value); }

// PrescriptionFormType

QString storedName(PrescriptionFormType value) { return storedTextOf(kPrescriptionFormTypeCodes, value); }

namespace {
// Reduces text to a form in which spelling variants coincide: trimmed, lower case, without
// underscores, hyphens or white space. "Discharge-Management" and "discharge_management" both
// become "dischargemanagement".
QString normalizedFormTypeText(const QString& text) {
  QString out;
  const QString folded = text.trimmed().toLower();
  // Characters are only dropped from here on, so the folded length is an upper bound and a single
  // allocation is enough.
  out.reserve(folded.size());
  for (const QChar c : folded) {
    if (c == QLatin1Char('_') || c == QLatin1Char('-') || c.isSpace()) continue;
    out.append(c);
  }
  return out;
}
}  // namespace

// Both sides go through the same normalization, so the codes can keep their underscores.
// "Statutory Blanko" becomes "statutoryblanko" and finds "statutory_blanko"; the whole key has to
// match, so it is not mistaken for "statutory".
std::optional<PrescriptionFormType> prescriptionFormTypeFromStored(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QString key = normalizedFormTypeText(*text);
  // Text made up only of separators, such as " - ", is treated like missing text.
  if (key.isEmpty()) return std::nullopt;
  for (const PrescriptionFormType v : enumValues<PrescriptionFormType>()) {
    if (normalizedFormTypeText(storedName(v)) == key) return v;
  }
  return std::nullopt;
}

// InsuranceType, GenderType, TitleType: the value's name, read exactly.

QString storedName(InsuranceType value) { return enumName(value); }
// Unknown text is reported as nullopt and no default is chosen, so the caller has to decide what a
// missing insurance type means.
std::optional<InsuranceType> insuranceTypeFromStored(const std::optional<QString>& text) {
  return exactName<InsuranceType>(text);
}

QString storedName(GenderType value) { return enumName(value); }
// The strict reader for values written by storedName. Abbreviations and German words are
// understood only by parseGenderType.
std::optional<GenderType> genderTypeFromStored(const std::optional<QString>& text) {
  return exactName<GenderType>(text);
}

namespace {
// One accepted spelling and the gender it stands for.
struct GenderWord {
  const char* text;
  GenderType gender;
};
// Entries must be lower case, because the input is lower-cased before the comparison. "männlich"
// is listed both with the umlaut and as "maennlich", since lower-casing does not convert one into
// the other.
const GenderWord kGenderWords[] = {
    {"female", GenderType::female}, {"f", GenderType::female},        {"w", GenderType::female},
    {"frau", GenderType::female},   {"weiblich", GenderType::female}, {"male", GenderType::male},
    {"m", GenderType::male},        {"mann", GenderType::male},       {"herr", GenderType::male},
    {"maennlich", GenderType::male}, {"männlich", GenderType::male},  {"diverse", GenderType::diverse},
    {"divers", GenderType::diverse}, {"d", GenderType::diverse},
};
}  // namespace

// Distinguishes no statement from an unreadable one: null or blank text gives nullopt, while text
// that matches no listed word gives notSpecified. So " Frau " yields female, "x" yields
// notSpecified and "  " yields nullopt.
std::optional<GenderType> parseGenderType(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QString t = text->trimmed().toLower();
  if (t.isEmpty()) return std::nullopt;
  for (const GenderWord& word : kGenderWords)
    if (t == QString::fromUtf8(word.text)) return word.gender;
  return GenderType::notSpecified;
}

QString storedName(TitleType value) { return enumName(value); }
std::optional<TitleType> titleTypeFromStored(const std::optional<QString>& text) {
  return exactName<TitleType>(text);
}

// Salutation, SalutationPolicy

QString storedName(Salutation value) { return storedTextOf(kSalutationCodes, value); }
// Null or unknown text gives nullopt, which effectiveSalutation takes to mean that there is no
// choice of its own and the policy applies.
std::optional<Salutation> salutationFromStored(const std::optional<QString>& text) {
  return foldedCode<Salutation>(kSalutationCodes, text);
}

QString storedName(SalutationPolicy value) { return storedTextOf(kSalutationPolicyCodes, value); }
SalutationPolicy salutationPolicyFromStored(const std::optional<QString>& text) {
  return foldedCode<SalutationPolicy>(kSalutationPolicyCodes, text).value_or(SalutationPolicy::informal);
}

// A person's own choice wins over the policy. Without one, only the policy formal leads to a
// formal address; ask is treated like informal, so a caller that really wants to ask must check
// the policy itself.
Salutation effectiveSalutation(std::optional<Salutation> own, SalutationPolicy policy) {
  if (own) return *own;
  return policy == SalutationPolicy::formal ? Salutation::formal : Salutation::informal;
}

// TherapistRole

QString storedName(TherapistRole value) { return storedTextOf(kTherapistRoleCodes, value); }

// Splits the comma-separated text and keeps the recognised roles in their stored order. Unknown or
// blank parts are skipped and duplicates stay in: "Physiotherapist, foo,heilpraktiker" gives
// physiotherapist and heilpraktiker.
QList<TherapistRole> therapistRolesFromStored(const std::optional<QString>& text) {
  QList<TherapistRole> roles;
  if (!text || text->isEmpty()) return roles;
  for (const QString& part : text->split(QLatin1Char(','))) {
    if (const auto role = firstMatch<TherapistRole>(kTherapistRoleCodes, part.trimmed().toLower())) {
      roles.append(*role);
    }
  }
  return roles;
}

// Adds a shortcut for blank text to therapistRolesFromStored. The shared empty list is returned by
// value, so a caller changing its result does not affect later calls.
QList<TherapistRole> parseTherapistRoles(const std::optional<QString>& text) {
  static const QList<TherapistRole> kNoRoles;
  if (!text || text->trimmed().isEmpty()) return kNoRoles;
  return therapistRolesFromStored(text);
}

QList<TherapistRole> therapistRolesOf(const Therapist& therapist) { return parseTherapistRoles(therapist.roles); }

// True when sport therapist is the one role recognised, even if it is listed twice. Unknown parts
// were already dropped during parsing and do not count against it.
bool isOnlySportTherapist(const Therapist& therapist) {
  const QList<TherapistRole> roles = therapistRolesOf(therapist);
  // The contains test is needed because all_of is true for an empty list; without it a therapist
  // with no roles would count as a sport therapist.
  return roles.contains(TherapistRole::sportTherapist) &&
         std::all_of(roles.begin(), roles.end(), [](TherapistRole role) { return role == TherapistRole::sportTherapist; });
}

// The counterpart of therapistRolesFromStored: it keeps the first occurrence of each role and its
// order, so [heilpraktiker, physiotherapist, heilpraktiker] is stored as
// "heilpraktiker,physiotherapist". An empty list is stored as a missing value, not as empty text.
std::optional<QString> storedTherapistRoles(const QList<TherapistRole>& roles) {
  QStringList parts;
  QList<TherapistRole> seen;
  for (const TherapistRole r : roles) {
    if (seen.contains(r)) continue;
    seen.append(r);
    parts.append(storedName(r));
  }
  if (parts.isEmpty()) return std::nullopt;
  return parts.join(QLatin1Char(','));
}

// UserRole

QString storedName(UserRole value) { return enumName(value); }
// Text that names no role yields the least privileged role, so a damaged or missing value cannot
// raise anyone's rights.
UserRole userRoleFromStored(const std::optional<QString>& text) {
  return enumFromName<UserRole>(trimmedFolded(text)).value_or(kLeastPrivilegedRole);
}
QString label(UserRole value) { return storedTextOf(kUserRoleLabels, value); }

// OfficePermission

QString storedName(OfficePermission value) { return storedTextOf(kOfficePermissionKeys, value); }
QString label(OfficePermission value) { return storedTextOf(kOfficePermissionLabels, value); }
QString description(OfficePermission value) { return storedTextOf(kOfficePermissionDescriptions, value); }

// AbsenceReason

QString storedName(AbsenceReason value) { return storedTextOf(kAbsenceReasonCodes, value); }
AbsenceReason absenceReasonFromStored(const std::optional<QString>& text) {
  // Null text turns into an empty key, which equals none of the codes and so ends at other.
  const QString key = trimmedFolded(text);
  // AbsenceReason::other is left out of the list because it is the result for everything
  // unmatched, its own text "Sonstiges" included.
  for (const AbsenceReason v : {AbsenceReason::vacation, AbsenceReason::sickness, AbsenceReason::trainingPaid,
                                AbsenceReason::trainingUnpaid}) {
    // The codes contain capitals, so they are lower-cased here to meet the folded key: "URLAUB"
    // and "Urlaub" both give vacation.
    if (key == storedName(v).toLower()) return v;
  }
  return AbsenceReason::other;
}

// SchedulingMode

QString storedName(SchedulingMode value) { return storedTextOf(kSchedulingModeCodes, value); }
// Only "roster", in any case and with surrounding blanks, selects the roster; everything else,
// null included, means fixed.
SchedulingMode schedulingModeFromStored(const std::optional<QString>& text) {
  return trimmedFolded(text) == QLatin1String("roster") ? SchedulingMode::roster : SchedulingMode::fixed;
}

// AppointmentDurationPreset

QString storedName(AppointmentDurationPreset value) { return storedTextOf(kAppointmentDurationPresetCodes, value); }
// Null or unknown text falls back to the half-hour preset.
AppointmentDurationPreset appointmentDurationPresetFromStored(const std::optional<QString>& text) {
  return exactCode<AppointmentDurationPreset>(kAppointmentDurationPresetCodes, text)
      .value_or(AppointmentDurationPreset::alwaysHalfHour);
}

// InsuranceScope

QString storedName(InsuranceScope value) { return storedTextOf(kInsuranceScopeCodes, value); }
// The stored scope decides whenever it is readable. The older-looking yes/no value is consulted
// only after that lookup fails, so it cannot override a stored scope.
InsuranceScope insuranceScopeFromStored(const std::optional<QString>& text,
                                        std::optional<bool> statutoryEnabled) {
  if (const auto v = foldedCode<InsuranceScope>(kInsuranceScopeCodes, text)) return *v;
  // Comparing the optional with false is true only if it holds false. With unreadable text, false
  // gives privateOnly, while true and an absent value both give both.
  return statutoryEnabled == false ? InsuranceScope::privateOnly : InsuranceScope::both;
}

// NoShowFeeOption

std::optional<QString> storedName(NoShowFeeOption value) {
  if (value == NoShowFeeOption::off) return std::nullopt;
  return storedTextOf(kNoShowFeeOptionCodes, value);
}
// Compares exactly, without trimming or case folding: "Percent" is read as off, just like null.
NoShowFeeOption noShowFeeOptionFromStored(const std::optional<QString>& text) {
  if (!text) return NoShowFeeOption::off;
  if (*text == QLatin1String("fixed")) return NoShowFeeOption::fixed;
  if (*text == QLatin1String("percent")) return NoShowFeeOption::percent;
  return NoShowFeeOption::off;
}

// PrescriptionScanEngine

QString storedName(PrescriptionScanEngine value) { return storedTextOf(kPrescriptionScanEngineCodes, value); }
PrescriptionScanEngine prescriptionScanEngineFromStored(const std::optional<QString>& text) {
  return exactCode<PrescriptionScanEngine>(kPrescriptionScanEngineCodes, text)
      .value_or(PrescriptionScanEngine::ai);
}
QString label(PrescriptionScanEngine value) { return storedTextOf(kPrescriptionScanEngineLabels, value); }

// AppointmentPrintFormat

QString storedName(AppointmentPrintFormat value) { return storedTextOf(kAppointmentPrintFormatCodes, value); }
// An unknown format is reported as nullopt and no paper size is assumed; "A5" is accepted, since
// the text is folded first.
std::optional<AppointmentPrintFormat> appointmentPrintFormatFromStored(const std::optional<QString>& text) {
  return foldedCode<AppointmentPrintFormat>(kAppointmentPrintFormatCodes, text);
}
QString label(AppointmentPrintFormat value) { return storedTextOf(kAppointmentPrintFormatLabels, value); }
QString subtitle(AppointmentPrintFormat value) { return storedTextOf(kAppointmentPrintFormatSubtitles, value); }

// GkvBillingPhase

QString storedName(GkvBillingPhase value) { return storedTextOf(kGkvBillingPhaseCodes, value); }
// Unreadable text falls back to trial and never to live, so a damaged setting does not switch on
// live billing.
GkvBillingPhase gkvBillingPhaseFromStored(const std::optional<QString>& text) {
  return exactCode<GkvBillingPhase>(kGkvBillingPhaseCodes, text).value_or(GkvBillingPhase::trial);
}
QString label(GkvBillingPhase value) { return storedTextOf(kGkvBillingPhaseLabels, value); }

// GkvFederalState

QString storedName(GkvFederalState value) { return storedTextOf(kGkvFederalStateCodes, value); }
QString label(GkvFederalState value) { return storedTextOf(kGkvFederalStateNames, value); }

std::optional<GkvFederalState> gkvFederalStateFromStored(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  // Restores a leading zero that may have been lost: "8" becomes "08", Baden-Württemberg. Empty
  // text becomes "00", which matches no code, and longer text is left uncut, so "008" is not found
  // either.
  const QString key = text->trimmed().rightJustified(2, QLatin1Char('0'));
  return firstMatch<GkvFederalState>(kGkvFederalStateCodes, key);
}

// Translates by position in a table of 16 entries that follows GermanFederalState's order.
// Reordering that enumeration without the table would silently assign the wrong state.
GkvFederalState gkvFederalStateOf(GermanFederalState state) {
  return kGkvStateOfGermanState[static_cast<std::size_t>(state)];
}

// The stored code takes precedence and the state derived from the postcode is only a fallback,
// also for unreadable codes. With stored "99" and Berlin as the postcode's state the result is
// Berlin.
std::optional<GkvFederalState> resolveGkvFederalState(const std::optional<QString>& stored,
                                                      std::optional<GermanFederalState> stateOfZip) {
  if (const auto v = gkvFederalStateFromStored(stored)) return v;
  if (stateOfZip) return gkvFederalStateOf(*stateOfZip);
  return std::nullopt;
}

// Finds the state by numeric postcode range and works offline from the table below. Null, text
// without exactly five digits and numbers in a gap of the table give nullopt.
std::optional<GermanFederalState> federalStateForZip(const std::optional<QString>& zip) {
  if (!zip) return std::nullopt;
  QString digits;
  // Everything but ASCII digits is dropped, so "D-10115" is read as 10115. Comparing with '0' to
  // '9' also keeps out other Unicode digits.
  for (QChar c : *zip)
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
  if (digits.size() != 5) return std::nullopt;
  // Decimal conversion drops a leading zero, so "01067" becomes 1067 and falls into the first
  // range. This is also why the table's lower bounds have four digits; with a leading zero they
  // would be octal literals in C++.
  const int n = digits.toInt();
  using S = GermanFederalState;
  struct Range {
    int from, to;
    S state;
  };
  // Both ends of a range are inclusive and the ranges do not overlap, so their order does not
  // affect the result. A state may appear several times. Values below 1000, 5000 to 5999 and 14200
  // to 14399 are not covered.
  static constexpr Range ranges[] = {
      {1000, 2999, S::saxony},
      {3000, 3999, S::brandenburg},
      {4000, 4999, S::saxony},
      {6000, 6999, S::saxonyAnhalt},
      {7000, 7999, S::thuringia},
      {8000, 9999, S::saxony},
      {10000, 14199, S::berlin},
      {14400, 16999, S::brandenburg},
      {17000, 19999, S::mecklenburgWesternPomerania},
      {20000, 22999, S::hamburg},
      {23000, 25999, S::schleswigHolstein},
      {26000, 27999, S::lowerSaxony},
      {28000, 28999, S::bremen},
      {29000, 31999, S::lowerSaxony},
      {32000, 33999, S::northRhineWestphalia},
      {34000, 36999, S::hesse},
      {37000, 38999, S::lowerSaxony},
      {39000, 39999, S::saxonyAnhalt},
      {40000, 53999, S::northRhineWestphalia},
      {54000, 56999, S::rhinelandPalatinate},
      {57000, 59999, S::northRhineWestphalia},
      {60000, 65999, S::hesse},
      {66000, 66999, S::saarland},
      {67000, 67999, S::rhinelandPalatinate},
      {68000, 79999, S::badenWuerttemberg},
      {80000, 87999, S::bavaria},
      {88000, 89999, S::badenWuerttemberg},
      {90000, 97999, S::bavaria},
      {98000, 99999, S::thuringia},
  };
  // Example: 14199 still lies in Berlin's range and 14400 starts Brandenburg's, while 14300 passes
  // every entry and ends at nullopt.
  for (const Range& r : ranges)
    if (n >= r.from && n <= r.to) return r.state;
  return std::nullopt;
}

QString federalStateCode(GermanFederalState state) {
  using S = GermanFederalState;
  // There is no default label, so a compiler with the matching warning enabled points out a state
  // added to the enumeration but not here. A value outside the enumeration falls through to the
  // empty string.
  switch (state) {
    case S::badenWuerttemberg: return QStringLiteral("BW");
    case S::bavaria: return QStringLiteral("BY");
    case S::berlin: return QStringLiteral("BE");
    case S::brandenburg: return QStringLiteral("BB");
    case S::bremen: return QStringLiteral("HB");
    case S::hamburg: return QStringLiteral("HH");
    case S::hesse: return QStringLiteral("HE");
    case S::lowerSaxony: return QStringLiteral("NI");
    case S::mecklenburgWesternPomerania: return QStringLiteral("MV");
    case S::northRhineWestphalia: return QStringLiteral("NW");
    case S::rhinelandPalatinate: return QStringLiteral("RP");
    case S::saarland: return QStringLiteral("SL");
    case S::saxony: return QStringLiteral("SN");
    case S::saxonyAnhalt: return QStringLiteral("ST");
    case S::schleswigHolstein: return QStringLiteral("SH");
    case S::thuringia: return QStringLiteral("TH");
  }
  return {};
}

// Chains the range lookup and the letter code: "80331" lies in Bavaria's range and gives "BY". A
// postcode without a state gives nullopt rather than empty text.
std::optional<QString> federalStateCodeForZip(const std::optional<QString>& zip) {
  const auto state = federalStateForZip(zip);
  if (!state) return std::nullopt;
  return federalStateCode(*state);
}

// Takes the same route to the numeric GKV state: "80331" gives Bayern, whose stored code is "09".
std::optional<GkvFederalState> gkvFederalStateForZip(const std::optional<QString>& zip) {
  const std::optional<GermanFederalState> state = federalStateForZip(zip);
  return state ? std::optional<GkvFederalState>(gkvFederalStateOf(*state)) : std::nullopt;
}

// GkvCertificateStatus

QString storedName(GkvCertificateStatus value) { return storedTextOf(kGkvCertificateStatusCodes, value); }
// Unreadable text is taken as keyGenerated, the first entry in the code table, so it does not pass
// for a certified key.
GkvCertificateStatus gkvCertificateStatusFromStored(const std::optional<QString>& text) {
  return exactCode<GkvCertificateStatus>(kGkvCertificateStatusCodes, text)
      .value_or(GkvCertificateStatus::keyGenerated);
}

// GkvPrescriptionCategory

QString storedName(GkvPrescriptionCategory value) { return storedTextOf(kGkvPrescriptionCategoryCodes, value); }
std::optional<GkvPrescriptionCategory> gkvPrescriptionCategoryFromStored(const std::optional<QString>& text) {
  return exactCode<GkvPrescriptionCategory>(kGkvPrescriptionCategoryCodes, text);
}

// GkvInterruptionMark

QString storedName(GkvInterruptionMark value) { return storedTextOf(kGkvInterruptionMarkCodes, value); }
std::optional<GkvInterruptionMark> gkvInterruptionMarkFromStored(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  // Lower-case marks and surrounding blanks are accepted: " k" is read as "K".
  return firstMatch<GkvInterruptionMark>(kGkvInterruptionMarkCodes, text->trimmed().toUpper());
}

// GkvCoPaymentStatus

QString storedName(GkvCoPaymentStatus value) { return storedTextOf(kGkvCoPaymentStatusCodes, value); }
std::optional<GkvCoPaymentStatus> gkvCoPaymentStatusFromStored(const std::optional<QString>& text) {
  return exactCode<GkvCoPaymentStatus>(kGkvCoPaymentStatusCodes, text);
}

// GkvInsuredStatus

QString storedName(GkvInsuredStatus value) { return storedTextOf(kGkvInsuredStatusCodes, value); }
QString label(GkvInsuredStatus value) { return storedTextOf(kGkvInsuredStatusLabels, value); }

// Accepts three kinds of text: a single digit 1, 3 or 5, a longer number starting with one of
// them, and German wording. The number is tried first; if it does not fit, the words are searched.
std::optional<GkvInsuredStatus> gkvInsuredStatusFromStored(const std::optional<QString>& text) {
  const QString folded = trimmedFolded(text);
  if (folded.isEmpty()) return std::nullopt;
  QString compact;
  compact.reserve(folded.size());
  for (const QChar c : folded) {
    // Only the number check uses this compacted copy. The words are searched in the text with its
    // separators still in place.
    if (c.isSpace() || c == QLatin1Char('/') || c == QLatin1Char('.') || c == QLatin1Char('-')) continue;
    compact.append(c);
  }
  // Matches one digit alone or followed by six or seven more, that is 1, 7 or 8 digits in all.
  // "1000-000" is compacted to "1000000" and means member, whereas "12" does not match. Being
  // static, the pattern is built only once.
  static const QRegularExpression kDigits(QStringLiteral("^[135](?:[0-9]{6,7})?$"));
  if (kDigits.match(compact).hasMatch()) {
    // The match guarantees at least one character, so reading the first is valid. It can only be
    // 1, 3 or 5, which leaves 5 for the final return.
    const QChar first = compact.at(0);
    if (first == QLatin1Char('1')) return GkvInsuredStatus::member;
    if (first == QLatin1Char('3')) return GkvInsuredStatus::family;
    return GkvInsuredStatus::pensioner;
  }
  // The order matters: "Familienmitglied" contains both "familie" and "mitglied" and has to be
  // read as family. The plain member test therefore comes last.
  if (folded.contains(QLatin1String("familie"))) return GkvInsuredStatus::family;
  if (folded.contains(QLatin1String("rentner"))) return GkvInsuredStatus::pensioner;
  if (folded.contains(QLatin1String("mitglied"))) return GkvInsuredStatus::member;
  return std::nullopt;
}

// AnamnesisFormKind

QString storedName(AnamnesisFormKind value) { return storedTextOf(kAnamnesisFormKindCodes, value); }
// Blanks around the code are ignored, but its case counts: " examination " is recognised,
// "Examination" is read as anamnesis like any unknown text.
AnamnesisFormKind anamnesisFormKindFromStored(const std::optional<QString>& text) {
  if (!text) return AnamnesisFormKind::anamnesis;
  return firstMatch<AnamnesisFormKind>(kAnamnesisFormKindCodes, text->trimmed())
      .value_or(AnamnesisFormKind::anamnesis);
}
QString label(AnamnesisFormKind value) { return storedTextOf(kAnamnesisFormKindLabels, value); }
QString pluralLabel(AnamnesisFormKind value) { return storedTextOf(kAnamnesisFormKindPluralLabels, value); }

// ExaminationPatientGender

std::optional<QString> storedName(ExaminationPatientGender value) {
  if (value == ExaminationPatientGender::all) return std::nullopt;
  return storedTextOf(kExaminationPatientGenderCodes, value);
}
// Trims but does not fold case. Everything other than "female" and "male" means no restriction, so
// null and unknown text both lead to all.
ExaminationPatientGender examinationPatientGenderFromStored(const std::optional<QString>& text) {
  const QString key = orEmpty(text).trimmed();
  if (key == QLatin1String("female")) return ExaminationPatientGender::female;
  if (key == QLatin1String("male")) return ExaminationPatientGender::male;
  return ExaminationPatientGender::all;
}
QString label(ExaminationPatientGender value) { return storedTextOf(kExaminationPatientGenderLabels, value); }

// AnamnesisFieldType

QString storedName(AnamnesisFieldType value) { return enumName(value); }
// An unknown field type is treated as a plain text line.
AnamnesisFieldType anamnesisFieldTypeFromStored(const std::optional<QString>& text) {
  return exactName<AnamnesisFieldType>(text).value_or(AnamnesisFieldType::text);
}
QString label(AnamnesisFieldType value) { return storedTextOf(kAnamnesisFieldTypeLabels, value); }

// AnamnesisDrawingTemplate

QString storedName(AnamnesisDrawingTemplate value) { return storedTextOf(kAnamnesisDrawingTemplateCodes, value); }
// Unknown or null text selects the body template.
AnamnesisDrawingTemplate anamnesisDrawingTemplateFromStored(const std::optional<QString>& text) {
  return exactCode<AnamnesisDrawingTemplate>(kAnamnesisDrawingTemplateCodes, text)
      .value_or(AnamnesisDrawingTemplate::body);
}
QString label(AnamnesisDrawingTemplate value) { return storedTextOf(kAnamnesisDrawingTemplateLabels, value); }
// Indexes its table directly, so the value must be one of the three declared templates.
double aspectRatio(AnamnesisDrawingTemplate value) {
  return kAnamnesisDrawingTemplateAspectRatios[static_cast<std::size_t>(value)];
}

// WorkingTimeKind

QString storedName(WorkingTimeKind value) { return storedTextOf(kWorkingTimeKindCodes, value); }
// Unreadable text counts as work, not as time off.
WorkingTimeKind workingTimeKindFromStored(const std::optional<QString>& text) {
  return exactCode<WorkingTimeKind>(kWorkingTimeKindCodes, text).value_or(WorkingTimeKind::work);
}
QString label(WorkingTimeKind value) { return storedTextOf(kWorkingTimeKindLabels, value); }

// CardCheckoutState

QString storedName(CardCheckoutState value) { return storedTextOf(kCardCheckoutStateCodes, value); }

// UnlockPinOwner

QString storedName(UnlockPinOwner value) { return storedTextOf(kUnlockPinOwnerCodes, value); }

// CalendarViewMode

QString storedName(CalendarViewMode value) { return enumName(value); }
// Gives nullopt for null or unknown text, which leaves the choice of a starting view to the
// caller.
std::optional<CalendarViewMode> calendarViewModeFromStored(const std::optional<QString>& text) {
  return exactName<CalendarViewMode>(text);
}

// TolHintLevel

QString storedName(TolHintLevel value) { return enumName(value); }
// Unknown or null text gives the level normal, so hints are not switched off by a damaged value.
TolHintLevel tolHintLevelFromStored(const std::optional<QString>& text) {
  return exactName<TolHintLevel>(text).value_or(TolHintLevel::normal);
}
QString label(TolHintLevel value) { return storedTextOf(kTolHintLevelLabels, value); }

// TolHintKind

QString storedName(TolHintKind value) { return enumName(value); }

// ---------------------------------------------------------------------------
// Role permissions

PermissionSet PermissionSet::all() {
  PermissionSet s;
  for (const OfficePermission p : enumValues<OfficePermission>()) s.insert(p);
  return s;
}

int PermissionSet::size() const {
  int n = 0;
  // Clears the lowest set bit on each pass, so the loop runs once per held permission. For the
  // bits 1011 the steps are 1010, 1000, 0, which counts 3.
  for (quint32 b = bits_; b != 0; b &= b - 1) ++n;
  return n;
}

// The result follows the declaration order of the permissions, not the order of insertion, so
// equal sets produce equal lists.
QList<OfficePermission> PermissionSet::values() const {
  QList<OfficePermission> out;
  for (const OfficePermission p : enumValues<OfficePermission>()) {
    if (contains(p)) out.append(p);
  }
  return out;
}

// The rights a role has as long as no setting says otherwise. Of the 14 permissions an admin holds
// all, a receptionist 11 and a therapist 3.
PermissionSet defaultPermissions(UserRole role) {
  using P = OfficePermission;
  switch (role) {
    case UserRole::admin:
      return PermissionSet::all();
    case UserRole::receptionist: {
      // Starts from the full set and takes rights away, so a permission added later is granted to
      // receptionists unless it is removed here. The therapist branch works the other way round
      // and grants only what it lists.
      PermissionSet s = PermissionSet::all();
      s.remove(P::createTherapists);
      s.remove(P::financeStatistics);
      s.remove(P::officeSettings);
      return s;
    }
    case UserRole::therapist: {
      PermissionSet s;
      s.insert(P::changeAppointmentTimes);
      s.insert(P::changeAppointmentTimesOnMobile);
      s.insert(P::editTherapistImage);
      return s;
    }
  }
  // Reached only for a value outside the enumeration, which receives no rights.
  return PermissionSet();
}

// The object is created on first use and lives until the program ends, so the returned reference
// may be kept.
const RolePermissions& RolePermissions::adminDefault() {
  static const RolePermissions kAdmin{UserRole::admin, PermissionSet::all()};
  return kAdmin;
}

// Pairs the least privileged role with an empty set, which is less than that role gets from
// defaultPermissions if the role is one with default rights.
const RolePermissions& RolePermissions::noRights() {
  static const RolePermissions kNone{kLeastPrivilegedRole, PermissionSet()};
  return kNone;
}

// Passes a pointer to the contained document, which avoids a copy; an empty optional becomes
// nullptr and leads to the defaults.
RolePermissions RolePermissions::forRole(UserRole role, const std::optional<Json>& document) {
  return forRole(role, document ? &*document : nullptr);
}

// Decides each permission on its own: an explicit setting in the role's entry comes first, then
// the role's default. A document that is null or not an object counts as having no settings.
RolePermissions RolePermissions::forRole(UserRole role, const Json* document) {
  // The document is not consulted for admins, so no stored setting can lock them out of the
  // settings.
  if (role == UserRole::admin) return adminDefault();

  const Json* entry = nullptr;
  if (document && document->is_object()) {
    const auto it = document->find(storedName(role).toStdString());
    // An entry that is null is treated as absent and leaves the defaults in force. The pointer
    // refers into the caller's document, which must outlive this call; the result keeps no
    // reference to it.
    if (it != document->end() && !it->is_null()) entry = &*it;
  }
  // Fail closed: a role entry that is present but not an object grants nothing.
  if (entry && !entry->is_object()) return RolePermissions{role, PermissionSet()};

  // A permission's explicit setting in the entry: a boolean decides; a
  // non-boolean, non-null value denies (fail closed); absent or null: nothing.
  const auto setting = [entry](OfficePermission p) -> std::optional<bool> {
    if (!entry) return std::nullopt;
    const auto it = entry->find(storedName(p).toStdString());
    if (it == entry->end() || it->is_null()) return std::nullopt;
    // Only true grants. Values such as 1 or "true" are not booleans and reach the denial below.
    if (it->is_boolean()) return it->get<bool>();
    return false;
  };

  const PermissionSet defaults = defaultPermissions(role);
  PermissionSet held;
  for (const OfficePermission p : enumValues<OfficePermission>()) {
    std::optional<bool> decided = setting(p);
    // Deleting prescriptions follows the explicit setting for deleting records when it has none of
    // its own. A receptionist entry with just "delete_records": false thus loses both rights,
    // although the default would grant them. A setting for prescriptions still wins, and if both
    // are absent the default applies.
    if (!decided && p == OfficePermission::deletePrescriptions)
      decided = setting(OfficePermission::deleteRecords);
    if (decided.value_or(defaults.contains(p))) held.insert(p);
  }
  return RolePermissions{role, held};
}

// Mixes the role with the number of permissions, not with which ones are held. Equal objects hash
// alike, as containers require; two sets of the same size under one role share a hash and are told
// apart only by comparison.
std::size_t RolePermissions::hash() const {
  const std::size_t h = std::hash<int>()(enumIndex(role));
  return h ^ (std::hash<int>()(permissions.size()) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

// Lists the held permissions in declaration order, so the text is the same for equal sets.
QString RolePermissions::toString() const {
  QStringList names;
  for (const OfficePermission p : permissions.values()) names.append(enumText(p));
  // Both values go into one arg call, which fills the placeholders in a single pass; a percent
  // sign inside an inserted text would not be taken for a placeholder.
  return QStringLiteral("RolePermissions(role: %1, permissions: {%2})")
      .arg(enumText(role), names.join(QStringLiteral(", ")));
}

}  // namespace tolvane
