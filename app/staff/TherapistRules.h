#pragma once
// The decisions of the therapists page and the therapist detail page as
// pure functions: colours and their names, the encodings of the role and
// service-block columns, the list filter, the card's texts, who may do what
// on a therapist's page and which tabs it shows, the save rules of the
// master-data form, the calendar feed token and link, and the counted
// absence days per year. Nothing here reads a stream, the clock or a
// service; callers hand in what the rule needs.

#include "appointments/TherapistRoles.h"
#include "data/readmodels/PatientReadModels.h"
#include "model/StoredEnums.h"
#include "staff/AbsenceYearOverview.h"

#include <QColor>
#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace tolvane::staff {

// ---- colour ----

// The palette index the staff screens show for a stored colour: the
// non-negative remainder modulo 10 (12 → 2, −1 → 9).
int staffColorIndex(qint64 stored);
QColor staffTherapistColor(qint64 stored, bool dark = false);
// "Grün" … "Pflaume" for 0 … 9, "Farbe " + (index + 1) above 9.
QString therapistColorName(qint64 index);
// "#" and six upper-case hex digits, alpha dropped.
QString colorHexText(const QColor& color);
// The indexes the colour dialog offers, in its order.
QList<int> offeredColorIndexes();
// The first of 0, 3, 4, 5, 6, 7, 8, 9 no given therapist uses; 0 when all are taken.
int initialColorIndex(const QList<Shared<TherapistWithDetails>>& existing);
// The palette index whose colour equals `color`; none when none does.
std::optional<int> paletteIndexOf(const QColor& color);

// ---- columns of the therapist row ----

// Stored keys joined by "," in the list's order; none when empty.
std::optional<QString> therapistRolesText(const QList<TherapistRole>& roles);
// The roles with `role` switched: appended at the end when on, removed in place when off.
QList<TherapistRole> withRole(QList<TherapistRole> roles, TherapistRole role, bool on);
// Ids ascending, joined by ","; none when empty.
std::optional<QString> serviceBlockIdsText(const QSet<qint64>& ids);
// None or blank: empty; else the pieces between "," that are integers once trimmed.
QSet<qint64> parseServiceBlockIds(const std::optional<QString>& text);
// The ids that name an existing block (what a write keeps).
QSet<qint64> existingBlockIds(const QSet<qint64>& ids, const QList<HeilpraktikerServiceBlock>& blocks);
// "physiotherapist" → the role's key text.
QString therapistRoleKey(TherapistRole role);

// ---- therapists page ----

// Active first (stable), inactive only with `showInactive`; a query that is
// not blank filters on its lower-cased, untrimmed text in the lower-cased
// full name or in the treatment names joined by a blank.
QList<Shared<TherapistWithDetails>> filterTherapists(const QList<Shared<TherapistWithDetails>>& all,
                                                     const QString& query, bool showInactive);
// "Abwesenheits-Antrag" for 1, else n + " Abwesenheits-Anträge".
QString absenceRequestChipText(int count);
// pendingRequestCount: appointments/TherapistRoles.h.
// The names of the therapist's service blocks, in the order of its ids; unknown ids skipped.
QStringList serviceBlockNamesOf(const Therapist& therapist, const QHash<qint64, QString>& namesById);

struct TherapistOfferText {
  QString heading;  // "Behandlungen" or "Heilpraktiker-Leistungen"
  QString text;     // names joined by ", ", or "keine"
};
TherapistOfferText therapistOfferText(const TherapistWithDetails& therapist, const QHash<qint64, QString>& blockNames,
                                      bool narrow);

struct WeekSummary {
  QString heading;     // "Arbeitszeiten" or "Arbeitszeiten (aktuelle Woche)"
  QStringList lines;   // "Montag: 08:00–12:00 Uhr und 13:00–17:00 Uhr", "Dienstag: frei"
};
// The working-hours rows of the rotation week of `today`, Monday to Friday
// and the weekend days that have rows.
WeekSummary weekSummaryOf(const TherapistWithDetails& therapist, const QDate& today);

// Grid of the wide layout: cells at most 440 wide, 16 apart (the number of
// columns that keeps them so); 680 high above
// 1200 wide, else 600. Portrait: floor(width / 260) columns within 2 … 6.
int therapistCardColumns(int width);
int therapistCardHeight(int screenWidth);
int therapistTileColumns(int width);

// ---- who may do what on a therapist's page ----

struct TherapistAccessFacts {
  bool isAdmin = false;
  bool isTherapistRole = false;
  bool isDemoPractice = false;
  std::optional<qint64> linkedTherapistId;  // the unlocked therapist
  RolePermissions permissions = RolePermissions::noRights();
  // What the server decides a write by: whether the signed-in account's
  // own role holds manageTherapists (unknown without a profile: the acting
  // role's rights decide). Beyond it the server leaves the unlocked
  // therapist their own row, as far as the backend's own-row rule goes
  // (the device proves the unlock, access/TherapistUnlockProof.h).
  bool accountManagesTherapists = true;
  bool operator==(const TherapistAccessFacts&) const = default;
};

bool isLinkedTherapistPage(const TherapistAccessFacts& facts, std::optional<qint64> shownId);
// The acting role may manage therapists and the account too, or the page
// is the unlocked therapist's own.
bool canManageThisTherapist(const TherapistAccessFacts& facts, std::optional<qint64> shownId);
// Managing only as far as the own row goes, where the account itself may
// not manage therapists: name, gender, phone, service blocks, calendar
// feed and working time (the backend's own-row rule); the e-mail address
// stays with the managers.
bool managesOwnRowOnly(const TherapistAccessFacts& facts, std::optional<qint64> shownId);
bool seesPrivateSections(const TherapistAccessFacts& facts, std::optional<qint64> shownId);
bool mayEditPicture(const TherapistAccessFacts& facts, std::optional<qint64> shownId);
bool canManageAbsences(const TherapistAccessFacts& facts);
// Edit page of an existing therapist, and an administrator or the linked therapist.
bool timeTrackingShown(const TherapistAccessFacts& facts, std::optional<qint64> shownId);

enum class TherapistTab { masterData, workingHours, timeTracking, absences, treatments, heilpraktiker };
// The tabs of an existing therapist's page, in order (create mode has none).
QList<TherapistTab> therapistDetailTabs(const TherapistAccessFacts& facts, std::optional<qint64> shownId,
                                        const QList<TherapistRole>& editedRoles);
QString therapistTabLabel(TherapistTab tab);
// "1 offener Abwesenheits-Antrag" / n + " offene Abwesenheits-Anträge".
QString openRequestsBadgeText(int count);

// ---- master data ----

// "assets/images/background/therapist_female.webp" for female, weiblich or
// frau (trimmed, any case), else the male picture.
QString headerBackgroundPicture(const std::optional<QString>& gender);
// First letters of first and last name, upper-cased.
QString therapistInitials(const Therapist& therapist);
// The stored text of a gender value ("male", …); none for none.
std::optional<QString> genderText(std::optional<GenderType> gender);
// The value whose name equals the text exactly; none otherwise.
std::optional<GenderType> genderFromStored(const std::optional<QString>& text);

// What the form holds.
struct TherapistForm {
  QString firstName, lastName, email, phone, vacationDays;
  std::optional<GenderType> gender;
  QList<TherapistRole> roles;
  QSet<qint64> serviceBlockIds;
};
// The form's values over the stored row, or the refusal toast text:
// "Vorname fehlt", "Bitte eine gültige Anzahl an Urlaubstagen eingeben.".
struct SaveOutcome {
  std::optional<Therapist> row;
  QString refusal;
  bool refusalIsWarning = false;
};
SaveOutcome therapistFromForm(const TherapistForm& form, Therapist base);
// A save of the own row only: the stored row with the edited name, phone
// and gender (what the own row may change; the rest stays as stored), and
// of those the columns that changed, as the fields of one write.
Therapist withOwnRowChanges(const Therapist& stored, const Therapist& edited);
Json ownRowChangedFields(const Therapist& stored, const Therapist& edited);
// Whether the typed values differ from the stored row: names, phone,
// e-mail, vacation days, the gender, and the roles of a therapist not yet stored.
bool hasUnsavedChanges(const TherapistForm& form, const std::optional<Therapist>& stored);
TherapistForm formOf(const Therapist& therapist);

// ---- calendar feed ----

// A version-4 UUID with hyphens followed by one without: 68 characters.
QString newCalendarFeedToken();
// None without a token; else the project address, the feed path and the token.
std::optional<QString> calendarFeedUrl(const QString& projectUrl, const std::optional<QString>& token);
inline const QString kCalendarFeedPath = QStringLiteral("/functions/v1/calendar_feed/Tolvane-Termine.ics?token=");

// ---- treatments tab ----

struct OfferedTreatment {
  Treatment treatment;
  AppointmentType kind = AppointmentType::physiotherapie;
};
// Physiotherapy treatments for a physiotherapist, then sport therapy ones
// for a sport therapist, first consultations left out, filtered by the
// trimmed, lower-cased search text in the lower-cased name.
QList<OfferedTreatment> offeredTreatments(const QList<Treatment>& treatments, const QList<TherapistRole>& roles,
                                          const QString& search);

// ---- absences ----

// Counted absence days per year, newest first: Monday to Friday that are
// working weekdays (0 = Monday) and no holiday, each day once; requests and
// deleted absences left out.
QList<AbsenceYearSummary> absenceYearSummaries(const TherapistWithDetails& therapist, const QSet<int>& workingWeekdays,
                                               const std::function<bool(const QDate&)>& isHoliday,
                                               const QDate& today);
// The weekdays of the therapist's working hours; Monday to Friday without any.
QSet<int> workingWeekdaysOf(const TherapistWithDetails& therapist);

}  // namespace tolvane::staff
