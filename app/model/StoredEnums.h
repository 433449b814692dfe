#pragma once
// Stored enumerations: enumerations whose values are written to
// table columns, preferences or backend arguments. For each: its values in
// declaration order (EnumInfo, see EnumInfo.h: enumName, enumText,
// enumValues), `storedName` (encode: the exact text writers store), a
// never-failing reader `<enum>FromStored` (decode: the enumeration's default,
// or nothing where the field stays empty) and their German labels.
//
// Readers accept an absent text (std::nullopt), a null or empty QString, and
// literals; none of them throws or logs.

#include "core/Json.h"
#include "model/EnumInfo.h"

#include <QList>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>

namespace tolvane {

struct Therapist;

// Status of an appointment; stored by value name in `status` of `appointment`. Reader: exact name, else
// planned.
enum class AppointmentStatus {
  planned,
  completed,
  canceledByOffice,
  canceledByPatient,
  canceledLate,
  didNotShowUp,
  requested
};
template <>
struct EnumInfo<AppointmentStatus> {
  static constexpr const char* typeName = "AppointmentStatus";
  static constexpr std::array<const char*, 7> names = {
      "planned",      "completed",    "canceledByOffice", "canceledByPatient",
      "canceledLate", "didNotShowUp", "requested"};
};
QString storedName(AppointmentStatus value);
AppointmentStatus appointmentStatusFromStored(const std::optional<QString>& text);
QString label(AppointmentStatus value);

// Therapy type; stored by value name. Reader: trimmed and folded, else physiotherapie.
enum class AppointmentType { physiotherapie, sporttherapie, heilpraktiker };
template <>
struct EnumInfo<AppointmentType> {
  static constexpr const char* typeName = "AppointmentType";
  static constexpr std::array<const char*, 3> names = {"physiotherapie", "sporttherapie", "heilpraktiker"};
};
QString storedName(AppointmentType value);
AppointmentType appointmentTypeFromStored(const std::optional<QString>& text);
QString label(AppointmentType value);

// Form type of a prescription; stored codes "statutory", "statutory_blanko", ... Reader: text and codes
// trimmed, folded and stripped of "_", white space and "-"; none when no code matches.
enum class PrescriptionFormType {
  statutory,
  statutoryBlanko,
  dentist,
  dischargeManagement,
  private_,
  professionalAssociation,
  other,
  bundeswehr
};
template <>
struct EnumInfo<PrescriptionFormType> {
  static constexpr const char* typeName = "PrescriptionFormType";
  static constexpr std::array<const char*, 8> names = {
      "statutory", "statutoryBlanko",         "dentist", "dischargeManagement",
      "private",   "professionalAssociation", "other",   "bundeswehr"};
};
QString storedName(PrescriptionFormType value);
std::optional<PrescriptionFormType> prescriptionFormTypeFromStored(const std::optional<QString>& text);

// Insurance of a patient; stored by value name. Reader: exact name, else none.
enum class InsuranceType { private_, law, professionalAssociation, selfPayer, other };
template <>
struct EnumInfo<InsuranceType> {
  static constexpr const char* typeName = "InsuranceType";
  static constexpr std::array<const char*, 5> names = {"private", "law", "professionalAssociation",
                                                       "selfPayer", "other"};
};
QString storedName(InsuranceType value);
std::optional<InsuranceType> insuranceTypeFromStored(const std::optional<QString>& text);

// Gender; stored by value name. Reader: exact name, else none.
enum class GenderType { male, female, diverse, notSpecified };
template <>
struct EnumInfo<GenderType> {
  static constexpr const char* typeName = "GenderType";
  static constexpr std::array<const char*, 4> names = {"male", "female", "diverse", "notSpecified"};
};
QString storedName(GenderType value);
std::optional<GenderType> genderTypeFromStored(const std::optional<QString>& text);
// Trimmed and lower-cased: "female", "f", "w", "frau", "weiblich" → female;
// "male", "m", "mann", "herr", "maennlich", "männlich" → male; "diverse",
// "divers", "d" → diverse; any other text → notSpecified; none or blank → none.
std::optional<GenderType> parseGenderType(const std::optional<QString>& text);

// Title of a patient; stored by value name. Reader: exact name, else none.
enum class TitleType { herr, frau, dr, profDr, drMed, prof, empty };
template <>
struct EnumInfo<TitleType> {
  static constexpr const char* typeName = "TitleType";
  static constexpr std::array<const char*, 7> names = {"herr",  "frau", "dr",   "profDr",
                                                       "drMed", "prof", "empty"};
};
QString storedName(TitleType value);
std::optional<TitleType> titleTypeFromStored(const std::optional<QString>& text);

// Salutation of a patient. Reader: trimmed and folded, else none (see effectiveSalutation).
enum class Salutation { informal, formal };
template <>
struct EnumInfo<Salutation> {
  static constexpr const char* typeName = "Salutation";
  static constexpr std::array<const char*, 2> names = {"informal", "formal"};
};
QString storedName(Salutation value);
std::optional<Salutation> salutationFromStored(const std::optional<QString>& text);

// Practice's salutation policy. Reader: trimmed and folded, else informal.
enum class SalutationPolicy { informal, formal, ask };
template <>
struct EnumInfo<SalutationPolicy> {
  static constexpr const char* typeName = "SalutationPolicy";
  static constexpr std::array<const char*, 3> names = {"informal", "formal", "ask"};
};
QString storedName(SalutationPolicy value);
SalutationPolicy salutationPolicyFromStored(const std::optional<QString>& text);

// Role of a therapist; codes "physiotherapist", "heilpraktiker", "sport_therapist"; stored as a list joined
// by ",".
enum class TherapistRole { physiotherapist, heilpraktiker, sportTherapist };
template <>
struct EnumInfo<TherapistRole> {
  static constexpr const char* typeName = "TherapistRole";
  static constexpr std::array<const char*, 3> names = {"physiotherapist", "heilpraktiker", "sportTherapist"};
};
QString storedName(TherapistRole value);

// Role of a user profile; stored by value name.
enum class UserRole { admin, therapist, receptionist };
template <>
struct EnumInfo<UserRole> {
  static constexpr const char* typeName = "UserRole";
  static constexpr std::array<const char*, 3> names = {"admin", "therapist", "receptionist"};
};
QString storedName(UserRole value);
QString label(UserRole value);

// A right of the permission catalogue; stored under its key ("backoffice_tabs", ...) inside
// `role_permissions`, which RolePermissions reads right by right under their keys.
enum class OfficePermission {
  backofficeTabs,
  messagesTab,
  changeAppointmentTimes,
  changeAppointmentTimesOnMobile,
  moveAppointmentsToPrescription,
  deleteRecords,
  deletePrescriptions,
  viewHistory,
  manageTherapists,
  createTherapists,
  editTherapistImage,
  manageAbsences,
  financeStatistics,
  officeSettings
};
template <>
struct EnumInfo<OfficePermission> {
  static constexpr const char* typeName = "OfficePermission";
  static constexpr std::array<const char*, 14> names = {"backofficeTabs",
                                                        "messagesTab",
                                                        "changeAppointmentTimes",
                                                        "changeAppointmentTimesOnMobile",
                                                        "moveAppointmentsToPrescription",
                                                        "deleteRecords",
                                                        "deletePrescriptions",
                                                        "viewHistory",
                                                        "manageTherapists",
                                                        "createTherapists",
                                                        "editTherapistImage",
                                                        "manageAbsences",
                                                        "financeStatistics",
                                                        "officeSettings"};
};
QString storedName(OfficePermission value);
QString label(OfficePermission value);
QString description(OfficePermission value);

// Reason of a therapist absence; stored as a German word ("Urlaub", ...). Reader: trimmed and folded, else
// other.
enum class AbsenceReason { vacation, sickness, trainingPaid, trainingUnpaid, other };
template <>
struct EnumInfo<AbsenceReason> {
  static constexpr const char* typeName = "AbsenceReason";
  static constexpr std::array<const char*, 5> names = {"vacation", "sickness", "trainingPaid",
                                                       "trainingUnpaid", "other"};
};
QString storedName(AbsenceReason value);
AbsenceReason absenceReasonFromStored(const std::optional<QString>& text);

// Scheduling mode of a practice or therapist. Reader: trimmed and folded, else fixed.
enum class SchedulingMode { fixed, roster };
template <>
struct EnumInfo<SchedulingMode> {
  static constexpr const char* typeName = "SchedulingMode";
  static constexpr std::array<const char*, 2> names = {"fixed", "roster"};
};
QString storedName(SchedulingMode value);
SchedulingMode schedulingModeFromStored(const std::optional<QString>& text);

// Duration preset of a practice; codes "always_15_minutes", ... Reader: exact code, else alwaysHalfHour.
enum class AppointmentDurationPreset {
  always15Minutes,
  always20Minutes,
  always25Minutes,
  alwaysHalfHour,
  alwaysHour
};
template <>
struct EnumInfo<AppointmentDurationPreset> {
  static constexpr const char* typeName = "AppointmentDurationPreset";
  static constexpr std::array<const char*, 5> names = {"always15Minutes", "always20Minutes",
                                                       "always25Minutes", "alwaysHalfHour", "alwaysHour"};
};
QString storedName(AppointmentDurationPreset value);
AppointmentDurationPreset appointmentDurationPresetFromStored(const std::optional<QString>& text);

// Which patients a practice bills; codes "both", "private_only", "statutory_only".
enum class InsuranceScope { both, privateOnly, statutoryOnly };
template <>
struct EnumInfo<InsuranceScope> {
  static constexpr const char* typeName = "InsuranceScope";
  static constexpr std::array<const char*, 3> names = {"both", "privateOnly", "statutoryOnly"};
};
QString storedName(InsuranceScope value);

// No-show fee mode; off is stored as no text. Reader: exact "fixed" or "percent", else off.
enum class NoShowFeeOption { off, fixed, percent };
template <>
struct EnumInfo<NoShowFeeOption> {
  static constexpr const char* typeName = "NoShowFeeOption";
  static constexpr std::array<const char*, 3> names = {"off", "fixed", "percent"};
};
std::optional<QString> storedName(NoShowFeeOption value);
NoShowFeeOption noShowFeeOptionFromStored(const std::optional<QString>& text);

// Scan engine of a practice. Reader: exact code, else ai.
enum class PrescriptionScanEngine { ai, ocr };
template <>
struct EnumInfo<PrescriptionScanEngine> {
  static constexpr const char* typeName = "PrescriptionScanEngine";
  static constexpr std::array<const char*, 2> names = {"ai", "ocr"};
};
QString storedName(PrescriptionScanEngine value);
PrescriptionScanEngine prescriptionScanEngineFromStored(const std::optional<QString>& text);
QString label(PrescriptionScanEngine value);

// Print format of appointment overviews. Reader: trimmed and folded code, else none (ask at each print).
enum class AppointmentPrintFormat { a4, a5, a6 };
template <>
struct EnumInfo<AppointmentPrintFormat> {
  static constexpr const char* typeName = "AppointmentPrintFormat";
  static constexpr std::array<const char*, 3> names = {"a4", "a5", "a6"};
};
QString storedName(AppointmentPrintFormat value);
std::optional<AppointmentPrintFormat> appointmentPrintFormatFromStored(const std::optional<QString>& text);
QString label(AppointmentPrintFormat value);
QString subtitle(AppointmentPrintFormat value);

// Phase of statutory billing. Reader: exact code, else trial.
enum class GkvBillingPhase { test, trial, live };
template <>
struct EnumInfo<GkvBillingPhase> {
  static constexpr const char* typeName = "GkvBillingPhase";
  static constexpr std::array<const char*, 3> names = {"test", "trial", "live"};
};
QString storedName(GkvBillingPhase value);
GkvBillingPhase gkvBillingPhaseFromStored(const std::optional<QString>& text);
QString label(GkvBillingPhase value);

// Federal state of the practice for statutory billing; stored as the two-digit state key "01" ... "16".
enum class GkvFederalState {
  schleswigHolstein,
  hamburg,
  niedersachsen,
  bremen,
  nordrheinWestfalen,
  hessen,
  rheinlandPfalz,
  badenWuerttemberg,
  bayern,
  saarland,
  berlin,
  brandenburg,
  mecklenburgVorpommern,
  sachsen,
  sachsenAnhalt,
  thueringen
};
template <>
struct EnumInfo<GkvFederalState> {
  static constexpr const char* typeName = "GkvFederalState";
  static constexpr std::array<const char*, 16> names = {"schleswigHolstein",
                                                        "hamburg",
                                                        "niedersachsen",
                                                        "bremen",
                                                        "nordrheinWestfalen",
                                                        "hessen",
                                                        "rheinlandPfalz",
                                                        "badenWuerttemberg",
                                                        "bayern",
                                                        "saarland",
                                                        "berlin",
                                                        "brandenburg",
                                                        "mecklenburgVorpommern",
                                                        "sachsen",
                                                        "sachsenAnhalt",
                                                        "thueringen"};
};
QString storedName(GkvFederalState value);
// The state's name ("Schleswig-Holstein", ...).
QString label(GkvFederalState value);

// Status of the practice's billing certificate. Reader: exact code, else keyGenerated.
enum class GkvCertificateStatus { keyGenerated, requested, certified, revoked };
template <>
struct EnumInfo<GkvCertificateStatus> {
  static constexpr const char* typeName = "GkvCertificateStatus";
  static constexpr std::array<const char*, 4> names = {"keyGenerated", "requested", "certified", "revoked"};
};
QString storedName(GkvCertificateStatus value);
GkvCertificateStatus gkvCertificateStatusFromStored(const std::optional<QString>& text);

// Category of a statutory prescription. Reader: exact code, else none.
enum class GkvPrescriptionCategory { initial, followUp, outsideRegularCase, blanko };
template <>
struct EnumInfo<GkvPrescriptionCategory> {
  static constexpr const char* typeName = "GkvPrescriptionCategory";
  static constexpr std::array<const char*, 4> names = {"initial", "followUp", "outsideRegularCase", "blanko"};
};
QString storedName(GkvPrescriptionCategory value);
std::optional<GkvPrescriptionCategory> gkvPrescriptionCategoryFromStored(const std::optional<QString>& text);

// Interruption mark; stored "T", "K", "F". Reader: trimmed and upper-cased, else none.
enum class GkvInterruptionMark { therapeutic, illness, vacation };
template <>
struct EnumInfo<GkvInterruptionMark> {
  static constexpr const char* typeName = "GkvInterruptionMark";
  static constexpr std::array<const char*, 3> names = {"therapeutic", "illness", "vacation"};
};
QString storedName(GkvInterruptionMark value);
std::optional<GkvInterruptionMark> gkvInterruptionMarkFromStored(const std::optional<QString>& text);

// Co-payment status of a prescription. Reader: exact code, else none.
enum class GkvCoPaymentStatus { liable, exempt };
template <>
struct EnumInfo<GkvCoPaymentStatus> {
  static constexpr const char* typeName = "GkvCoPaymentStatus";
  static constexpr std::array<const char*, 2> names = {"liable", "exempt"};
};
QString storedName(GkvCoPaymentStatus value);
std::optional<GkvCoPaymentStatus> gkvCoPaymentStatusFromStored(const std::optional<QString>& text);

// Insured status of a patient; stored "1", "3", "5". Reader: see gkvInsuredStatusFromStored.
enum class GkvInsuredStatus { member, family, pensioner };
template <>
struct EnumInfo<GkvInsuredStatus> {
  static constexpr const char* typeName = "GkvInsuredStatus";
  static constexpr std::array<const char*, 3> names = {"member", "family", "pensioner"};
};
QString storedName(GkvInsuredStatus value);
// The form's texts "1 – Mitglied", "3 – Familienversichert", "5 – Rentner".
QString label(GkvInsuredStatus value);

// Kind of an anamnesis form. Reader: trimmed, exact code, else anamnesis.
enum class AnamnesisFormKind { anamnesis, examination };
template <>
struct EnumInfo<AnamnesisFormKind> {
  static constexpr const char* typeName = "AnamnesisFormKind";
  static constexpr std::array<const char*, 2> names = {"anamnesis", "examination"};
};
QString storedName(AnamnesisFormKind value);
AnamnesisFormKind anamnesisFormKindFromStored(const std::optional<QString>& text);
QString label(AnamnesisFormKind value);
QString pluralLabel(AnamnesisFormKind value);

// Patients an examination form is for; all is stored as no text. Reader: trimmed, exact "female"/"male", else
// all.
enum class ExaminationPatientGender { all, female, male };
template <>
struct EnumInfo<ExaminationPatientGender> {
  static constexpr const char* typeName = "ExaminationPatientGender";
  static constexpr std::array<const char*, 3> names = {"all", "female", "male"};
};
std::optional<QString> storedName(ExaminationPatientGender value);
ExaminationPatientGender examinationPatientGenderFromStored(const std::optional<QString>& text);
QString label(ExaminationPatientGender value);

// Type of a field of an anamnesis form. Reader: exact code, else text.
enum class AnamnesisFieldType { text, textarea, yesno, select, multiselect, number, date, info, drawing };
template <>
struct EnumInfo<AnamnesisFieldType> {
  static constexpr const char* typeName = "AnamnesisFieldType";
  static constexpr std::array<const char*, 9> names = {"text",   "textarea", "yesno", "select", "multiselect",
                                                       "number", "date",     "info",  "drawing"};
};
QString storedName(AnamnesisFieldType value);
AnamnesisFieldType anamnesisFieldTypeFromStored(const std::optional<QString>& text);
QString label(AnamnesisFieldType value);

// Template picture of a drawing field. Reader: exact code, else body.
enum class AnamnesisDrawingTemplate { body, vaginalAnorectal, anorectal };
template <>
struct EnumInfo<AnamnesisDrawingTemplate> {
  static constexpr const char* typeName = "AnamnesisDrawingTemplate";
  static constexpr std::array<const char*, 3> names = {"body", "vaginalAnorectal", "anorectal"};
};
QString storedName(AnamnesisDrawingTemplate value);
AnamnesisDrawingTemplate anamnesisDrawingTemplateFromStored(const std::optional<QString>& text);
QString label(AnamnesisDrawingTemplate value);
// Width divided by height of the template picture.
double aspectRatio(AnamnesisDrawingTemplate value);

// Kind of a working-time entry. Reader: exact code, else work.
enum class WorkingTimeKind { work, off, vacation, sickness };
template <>
struct EnumInfo<WorkingTimeKind> {
  static constexpr const char* typeName = "WorkingTimeKind";
  static constexpr std::array<const char*, 4> names = {"work", "off", "vacation", "sickness"};
};
QString storedName(WorkingTimeKind value);
WorkingTimeKind workingTimeKindFromStored(const std::optional<QString>& text);
QString label(WorkingTimeKind value);

// State of a card-terminal checkout as the backend reports it.
enum class CardCheckoutState { pending, successful, failed, cancelled };
template <>
struct EnumInfo<CardCheckoutState> {
  static constexpr const char* typeName = "CardCheckoutState";
  static constexpr std::array<const char*, 4> names = {"pending", "successful", "failed", "cancelled"};
};
QString storedName(CardCheckoutState value);

// "kind" argument of the backend function `unlock_pin`; written only.
enum class UnlockPinOwner { therapist, user };
template <>
struct EnumInfo<UnlockPinOwner> {
  static constexpr const char* typeName = "UnlockPinOwner";
  static constexpr std::array<const char*, 2> names = {"therapist", "user"};
};
QString storedName(UnlockPinOwner value);

// Preference `calendar_main_view_mode`. Reader: exact name, else none (the calendar keeps its mode).
enum class CalendarViewMode { day, week, weeks };
template <>
struct EnumInfo<CalendarViewMode> {
  static constexpr const char* typeName = "CalendarViewMode";
  static constexpr std::array<const char*, 3> names = {"day", "week", "weeks"};
};
QString storedName(CalendarViewMode value);
std::optional<CalendarViewMode> calendarViewModeFromStored(const std::optional<QString>& text);

// Preference `tol_hint_level`. Reader: exact name, else normal.
enum class TolHintLevel { normal, rarely, off };
template <>
struct EnumInfo<TolHintLevel> {
  static constexpr const char* typeName = "TolHintLevel";
  static constexpr std::array<const char*, 3> names = {"normal", "rarely", "off"};
};
QString storedName(TolHintLevel value);
TolHintLevel tolHintLevelFromStored(const std::optional<QString>& text);
QString label(TolHintLevel value);

// Suffix of the preference keys `tol_hint_dismissed_` and `tol_hint_muted_`; written only.
enum class TolHintKind {
  rageClick,
  disabledButton,
  error,
  search,
  whatsNew,
  waitingTasks,
  featureTip,
  explanation
};
template <>
struct EnumInfo<TolHintKind> {
  static constexpr const char* typeName = "TolHintKind";
  static constexpr std::array<const char*, 8> names = {"rageClick",  "disabledButton", "error",
                                                       "search",     "whatsNew",       "waitingTasks",
                                                       "featureTip", "explanation"};
};
QString storedName(TolHintKind value);

// Federal state for public holidays (not stored), derived from a postal code by `federalStateForZip`.
enum class GermanFederalState {
  badenWuerttemberg,
  bavaria,
  berlin,
  brandenburg,
  bremen,
  hamburg,
  hesse,
  lowerSaxony,
  mecklenburgWesternPomerania,
  northRhineWestphalia,
  rhinelandPalatinate,
  saarland,
  saxony,
  saxonyAnhalt,
  schleswigHolstein,
  thuringia
};
template <>
struct EnumInfo<GermanFederalState> {
  static constexpr const char* typeName = "GermanFederalState";
  static constexpr std::array<const char*, 16> names = {"badenWuerttemberg",
                                                        "bavaria",
                                                        "berlin",
                                                        "brandenburg",
                                                        "bremen",
                                                        "hamburg",
                                                        "hesse",
                                                        "lowerSaxony",
                                                        "mecklenburgWesternPomerania",
                                                        "northRhineWestphalia",
                                                        "rhinelandPalatinate",
                                                        "saarland",
                                                        "saxony",
                                                        "saxonyAnhalt",
                                                        "schleswigHolstein",
                                                        "thuringia"};
};

// ---------------------------------------------------------------------------
// Readers with rules of their own.

// TherapistRole: the text split at ","; each part trimmed and folded;
// "physiotherapist", "heilpraktiker" and "sport_therapist" give their roles in
// the order of the text, other parts are dropped. Empty or missing: no roles.
QList<TherapistRole> therapistRolesFromStored(const std::optional<QString>& text);
// The same rule; an absent or blank text gives one shared empty list, so
// records holding the roles of therapists without any stay equal.
QList<TherapistRole> parseTherapistRoles(const std::optional<QString>& text);
// The roles of the therapist's stored role list, in its order, duplicates kept.
QList<TherapistRole> therapistRolesOf(const Therapist& therapist);
// The therapist's roles, taken as a set, are exactly the sport-therapist role.
bool isOnlySportTherapist(const Therapist& therapist);
// The distinct roles' codes joined by "," without blanks, in the order given;
// no roles give no text.
std::optional<QString> storedTherapistRoles(const QList<TherapistRole>& roles);

// UserRole: trimmed and folded "admin", "therapist", "receptionist".
// A missing or unknown role must never grant administrator rights: it reads
// as kLeastPrivilegedRole (therapist, whose default rights are a strict
// subset of the receptionist's).
inline constexpr UserRole kLeastPrivilegedRole = UserRole::therapist;
UserRole userRoleFromStored(const std::optional<QString>& text);

// InsuranceScope: trimmed and folded code; otherwise privateOnly when the
// caller states that statutory billing is off (`gkv_enabled` false), else both.
InsuranceScope insuranceScopeFromStored(const std::optional<QString>& text,
                                        std::optional<bool> statutoryEnabled = std::nullopt);

// Salutation of a patient without a readable own salutation: formal when the
// practice's policy is formal, else informal.
Salutation effectiveSalutation(std::optional<Salutation> own, SalutationPolicy policy);

// GkvFederalState: trimmed, left-padded with "0" to two characters ("5" reads
// as "05"), then the exact code; none otherwise.
std::optional<GkvFederalState> gkvFederalStateFromStored(const std::optional<QString>& text);
// The statutory-billing state of a holiday state (lowerSaxony -> niedersachsen, ...).
GkvFederalState gkvFederalStateOf(GermanFederalState state);
// The practice's state: the stored `gkv_state` when it reads, else the state of
// the practice's postal code (`federalStateForZip`, passed in by the
// caller), else none.
std::optional<GkvFederalState> resolveGkvFederalState(const std::optional<QString>& stored,
                                                      std::optional<GermanFederalState> stateOfZip);

// The federal state of a German postal code (non-digits removed; exactly
// five digits remain), none when the code places no state.
std::optional<GermanFederalState> federalStateForZip(const std::optional<QString>& zip);
// The two-letter code of that state ("BY", "NW", …).
QString federalStateCode(GermanFederalState state);
std::optional<QString> federalStateCodeForZip(const std::optional<QString>& zip);
// The statutory-billing names of the same rules: a stored code (trimmed,
// padded to two digits) and the state of a postal code.
inline std::optional<GkvFederalState> gkvFederalStateFromText(const std::optional<QString>& code) {
  return gkvFederalStateFromStored(code);
}
std::optional<GkvFederalState> gkvFederalStateForZip(const std::optional<QString>& zip);

// GkvInsuredStatus: tolerant of scans and health cards. Trimmed and folded;
// empty gives none. White space, "/", "." and "-" removed; "1", "3" or "5",
// optionally followed by six or seven digits: the first digit decides (1 member,
// 3 family, else pensioner). Otherwise "familie" -> family, "rentner" ->
// pensioner, "mitglied" -> member (checked in this order); else none.
std::optional<GkvInsuredStatus> gkvInsuredStatusFromStored(const std::optional<QString>& text);

// ---------------------------------------------------------------------------
// Role permissions (OfficePermission values and the practice's
// role_permissions document).

// A set of OfficePermission values (a bit per value).
class PermissionSet {
 public:
  constexpr PermissionSet() = default;
  static PermissionSet all();
  bool contains(OfficePermission p) const { return (bits_ >> enumIndex(p)) & 1u; }
  void insert(OfficePermission p) { bits_ |= (1u << enumIndex(p)); }
  void remove(OfficePermission p) { bits_ &= ~(1u << enumIndex(p)); }
  int size() const;
  bool isEmpty() const { return bits_ == 0; }
  // The members in declaration order.
  QList<OfficePermission> values() const;
  bool operator==(const PermissionSet&) const = default;

 private:
  quint32 bits_ = 0;
};

// The role with its effective rights. Equality: same role and same set. Hash:
// the role and the number of permissions (equal sets have equal sizes).
//
// A default-constructed value has the role admin (with no rights in its
// set): code that means "no rights" uses noRights(), never a default value,
// so a role test cannot mistake it for an administrator.
struct RolePermissions {
  UserRole role = UserRole::admin;
  PermissionSet permissions;

  // The admin role with all fourteen rights (shared constant).
  static const RolePermissions& adminDefault();
  // The least-privileged role with an empty set (shared constant).
  static const RolePermissions& noRights();
  // The rights of a role under the practice's `role_permissions` document
  // (a JSON object from role names to objects from permission keys to
  // booleans; null or absent means the defaults):
  //   1. admin holds every right; its entry is ignored.
  //   2. therapist/receptionist: the role's entry; absent or null: empty.
  //   3. per right in declaration order: a boolean under its key decides;
  //      else, for deletePrescriptions only, a boolean under "delete_records";
  //      else the role's default.
  //   4. defaults: receptionist every right except createTherapists,
  //      financeStatistics and officeSettings; therapist only
  //      changeAppointmentTimes, changeAppointmentTimesOnMobile, editTherapistImage.
  // FAIL-CLOSED CHANGE: the text counts a non-boolean permission value (a text
  // "false", a number) as missing, so the default applies and a receptionist
  // would be granted the right; here such a value denies the right (JSON null
  // still counts as missing). Likewise a role entry that is present but not an
  // object (nor null) grants that role nothing, where the defaults would grant.
  static RolePermissions forRole(UserRole role, const Json* document);
  static RolePermissions forRole(UserRole role, const std::optional<Json>& document);

  bool can(OfficePermission p) const { return permissions.contains(p); }
  bool operator==(const RolePermissions&) const = default;
  std::size_t hash() const;
  // "RolePermissions(role: UserRole.therapist, permissions: {OfficePermission.x, ...})"
  QString toString() const;
};

// The built-in default rights of a role (step 4 above; admin: all).
PermissionSet defaultPermissions(UserRole role);
// Whether the set of a RolePermissions holds a permission.
inline bool permissionSetContains(const RolePermissions& r, OfficePermission p) { return r.can(p); }

}  // namespace tolvane
