/*
 * Holds the decisions of the staff pages as functions without state of their own: they take rows,
 * facts and form values and return texts, lists, flags or changed copies. A stored row becomes a
 * form through formOf(), is compared by hasUnsavedChanges() and turns back into a row through
 * therapistFromForm(), which may refuse. For someone limited to their own row, withOwnRowChanges()
 * and ownRowChangedFields() narrow that result to four columns. The access functions build on
 * isLinkedTherapistPage(), so a therapist without an id never counts as the own one.
 */
#include "staff/TherapistRules.h"

#include "appointments/TherapistPredicates.h"
#include "appointments/TherapistRoles.h"
#include "appointments/TherapistSchedule.h"
#include "ui/theme/TherapistPalette.h"

#include <QLocale>
#include <QMap>
#include <QUuid>

#include <algorithm>
#include <array>

namespace tolvane::staff {

namespace {

constexpr std::array<const char*, 10> kColorNames = {"Grün",   "Petrol", "Teal",    "Blau",   "Lila",
                                                     "Rosé",   "Amber",  "Koralle", "Indigo", "Pflaume"};

// Indexed by the stored weekday number, so the order must stay Monday = 0 to Sunday = 6.
const QStringList kWeekdayNames = {QStringLiteral("Montag"),  QStringLiteral("Dienstag"), QStringLiteral("Mittwoch"),
                                   QStringLiteral("Donnerstag"), QStringLiteral("Freitag"), QStringLiteral("Samstag"),
                                   QStringLiteral("Sonntag")};

QString hhmm(const TimeOfDay& t) {
  return QStringLiteral("%1:%2").arg(t.hour, 2, 10, QLatin1Char('0')).arg(t.minute, 2, 10, QLatin1Char('0'));
}

QString textOrEmpty(const std::optional<QString>& v) { return v.value_or(QString()); }

// Turns an empty text into none, so that an empty list of roles or ids is stored as no value
// rather than as "".
std::optional<QString> nonEmpty(const QString& text) {
  return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Takes the calendar day in local time: 23:30 UTC already belongs to the next day where the clock
// is two hours ahead.
QDate dateOf(const DateTime& value) {
  const DateTime local = value.toLocal();
  return QDate(local.year(), local.month(), local.day());
}

}  // namespace

// ---- colour ----

int staffColorIndex(qint64 stored) { return int(((stored % 10) + 10) % 10); }

// The stored number is wrapped into 0 to 9 first, negative ones too: 12 gives 2, and -3 gives 7
// because 10 is added to the remainder -3.
QColor staffTherapistColor(qint64 stored, bool dark) { return ui::therapistPaletteColor(staffColorIndex(stored), dark); }

// Names are not wrapped as colours are: index 6 is "Amber", but 12 gives "Farbe 13".
QString therapistColorName(qint64 index) {
  if (index >= 0 && index < 10) return QString::fromUtf8(kColorNames[std::size_t(index)]);
  return QStringLiteral("Farbe %1").arg(index + 1);
}

// The mask drops the alpha byte and the padding keeps leading zeros, so red 0, green 10, blue 255
// becomes "#000AFF".
QString colorHexText(const QColor& color) {
  return QStringLiteral("#%1").arg(color.rgb() & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

// Indexes 1 and 2 are not offered for choosing, yet a row that stores them still gets its colour
// and name.
QList<int> offeredColorIndexes() { return {0, 3, 4, 5, 6, 7, 8, 9}; }

// Takes the first offered colour that no listed therapist has, inactive ones included. With 0 and
// 3 in use the result is 4; once all eight are taken it falls back to 0 and colours repeat.
int initialColorIndex(const QList<Shared<TherapistWithDetails>>& existing) {
  QSet<qint64> used;
  for (const auto& t : existing)
    if (t) used.insert(t->therapist.color);
  for (int index : offeredColorIndexes())
    if (!used.contains(index)) return index;
  return 0;
}

// rgb() leaves transparency out of the comparison. A colour that is not in the palette gives none.
std::optional<int> paletteIndexOf(const QColor& color) {
  for (int i = 0; i < ui::kTherapistPaletteSize; ++i)
    if (ui::therapistPaletteColor(i).rgb() == color.rgb()) return i;
  return std::nullopt;
}

// ---- columns ----

QString therapistRoleKey(TherapistRole role) { return storedName(role); }

std::optional<QString> therapistRolesText(const QList<TherapistRole>& roles) {
  QStringList keys;
  for (TherapistRole r : roles) keys << therapistRoleKey(r);
  return nonEmpty(keys.join(QLatin1Char(',')));
}

// Works on its own copy of the list. Adding a role that is already there changes nothing, and a
// new one goes to the end, so the order of the others is kept.
QList<TherapistRole> withRole(QList<TherapistRole> roles, TherapistRole role, bool on) {
  if (on) {
    if (!roles.contains(role)) roles.append(role);
  } else {
    roles.removeAll(role);
  }
  return roles;
}

// A QSet has no dependable order, so the ids are sorted by number: the same set always gives the
// same text, such as "3,12" for 12 and 3.
std::optional<QString> serviceBlockIdsText(const QSet<qint64>& ids) {
  QList<qint64> sorted(ids.begin(), ids.end());
  std::sort(sorted.begin(), sorted.end());
  QStringList parts;
  for (qint64 id : sorted) parts << QString::number(id);
  return nonEmpty(parts.join(QLatin1Char(',')));
}

// Pieces that are not whole numbers are skipped instead of failing the whole text: "3, x,12" gives
// 3 and 12.
QSet<qint64> parseServiceBlockIds(const std::optional<QString>& text) {
  QSet<qint64> ids;
  if (!text || text->trimmed().isEmpty()) return ids;
  for (const QString& piece : text->split(QLatin1Char(','))) {
    bool ok = false;
    const qint64 id = piece.trimmed().toLongLong(&ok);
    if (ok) ids.insert(id);
  }
  return ids;
}

// Drops ids whose block is deleted or unknown. An empty block list therefore keeps nothing, so the
// blocks must be loaded before the result is used for a write.
QSet<qint64> existingBlockIds(const QSet<qint64>& ids, const QList<HeilpraktikerServiceBlock>& blocks) {
  QSet<qint64> known;
  for (const auto& b : blocks)
    if (b.id && !b.deleted) known.insert(*b.id);
  QSet<qint64> kept;
  for (qint64 id : ids)
    if (known.contains(id)) kept.insert(id);
  return kept;
}

// ---- therapists page ----

QList<Shared<TherapistWithDetails>> filterTherapists(const QList<Shared<TherapistWithDetails>>& all,
                                                     const QString& query, bool showInactive) {
  // A query of blanks only counts as no search and lets all names through.
  const bool searching = !query.trimmed().isEmpty();
  const QString needle = query.toLower();
  QList<Shared<TherapistWithDetails>> active, inactive;
  for (const auto& item : all) {
    if (!item) continue;
    if (!showInactive && !item->therapist.active) continue;
    if (searching) {
      QStringList names;
      for (const Treatment& t : item->treatments) names << t.name.toLower();
      // Treatment names are joined with blanks, so a query can also match across the end of one
      // name and the start of the next.
      const bool hit = fullName(item->therapist).toLower().contains(needle) ||
                       names.join(QLatin1Char(' ')).contains(needle);
      if (!hit) continue;
    }
    (item->therapist.active ? active : inactive).append(item);
  }
  // Active therapists come first; within both groups the order of the incoming list is kept.
  return active + inactive;
}

QString absenceRequestChipText(int count) {
  return count == 1 ? QStringLiteral("Abwesenheits-Antrag") : QStringLiteral("%1 Abwesenheits-Anträge").arg(count);
}

QStringList serviceBlockNamesOf(const Therapist& therapist, const QHash<qint64, QString>& namesById) {
  QList<qint64> ids;
  for (qint64 id : parseServiceBlockIds(therapist.serviceBlockIds)) ids << id;
  std::sort(ids.begin(), ids.end());
  QStringList names;
  // Sorted ids give the names a steady order. An id without a name in the map is left out
  // silently.
  for (qint64 id : ids)
    if (namesById.contains(id)) names << namesById.value(id);
  return names;
}

TherapistOfferText therapistOfferText(const TherapistWithDetails& t, const QHash<qint64, QString>& blockNames,
                                      bool narrow) {
  // Service blocks are shown only when Heilpraktiker is the sole one of these three roles. Someone
  // who is also a physiotherapist gets the treatments instead.
  const bool onlyHeilpraktiker =
      isHeilpraktiker(t.therapist) && !isPhysiotherapist(t.therapist) && !isSportTherapist(t.therapist);
  TherapistOfferText out;
  QStringList names;
  if (onlyHeilpraktiker) {
    out.heading = QStringLiteral("Heilpraktiker-Leistungen");
    names = serviceBlockNamesOf(t.therapist, blockNames);
  } else {
    out.heading = QStringLiteral("Behandlungen");
    for (const Treatment& tr : t.treatments)
      names << (narrow && tr.shortName && !tr.shortName->isEmpty() ? *tr.shortName : tr.name);
  }
  out.text = names.isEmpty() ? QStringLiteral("keine") : names.join(QStringLiteral(", "));
  return out;
}

WeekSummary weekSummaryOf(const TherapistWithDetails& t, const QDate& today) {
  WeekSummary out;
  const qint64 weeks = t.therapist.rotationWeeks.value_or(1);
  out.heading = weeks >= 2 ? QStringLiteral("Arbeitszeiten (aktuelle Woche)") : QStringLiteral("Arbeitszeiten");
  // The summary shows a single week of the rotation, the one today falls in. Rows of the other
  // weeks are filtered out below; without a stored rotation the length counts as one week.
  const int week =
      rotationWeekIndex(DateTime::local(today.year(), today.month(), today.day()), t.therapist.rotationAnchorDate,
                        t.therapist.rotationWeeks.value_or(1));
  QMap<int, QList<TherapistWorkingHours>> byDay;
  for (const auto& h : t.workingHours)
    if (h.weekIndex == week) byDay[int(h.weekday)].append(h);
  for (int day = 0; day < 7; ++day) {
    QList<TherapistWorkingHours> rows = byDay.value(day);
    // Saturday and Sunday appear only when they have hours, while a weekday without hours is still
    // listed as "frei".
    if (day >= 5 && rows.isEmpty()) continue;
    // Split shifts may come in any order. Sorted by start they read "08:00–12:00 Uhr und
    // 13:00–17:00 Uhr".
    std::sort(rows.begin(), rows.end(),
              [](const auto& a, const auto& b) { return a.startTime.minutesOfDay() < b.startTime.minutesOfDay(); });
    QStringList windows;
    for (const auto& r : rows) windows << hhmm(r.startTime) + QStringLiteral("–") + hhmm(r.endTime) + QStringLiteral(" Uhr");
    out.lines << kWeekdayNames[day] + QStringLiteral(": ") +
                     (windows.isEmpty() ? QStringLiteral("frei") : windows.join(QStringLiteral(" und ")));
  }
  return out;
}

// As many columns as it takes to keep every cell at most 440 wide.
int therapistCardColumns(int width) { return std::max(1, (width + 440 + 16 - 1) / (440 + 16)); }
int therapistCardHeight(int screenWidth) { return screenWidth > 1200 ? 680 : 600; }
// Whole tiles of 260 that fit, held between 2 and 6: a width of 1000 gives 3, and 300 still gives
// 2.
int therapistTileColumns(int width) { return std::clamp(width / 260, 2, 6); }

// ---- access ----

bool isLinkedTherapistPage(const TherapistAccessFacts& f, std::optional<qint64> shownId) {
  return shownId && f.linkedTherapistId && *shownId == *f.linkedTherapistId;
}
// Managing others takes two rights at once: the acting role's permission and that of the account.
// If either is missing, only the linked therapist's own page remains.
bool canManageThisTherapist(const TherapistAccessFacts& f, std::optional<qint64> shownId) {
  if (f.permissions.can(OfficePermission::manageTherapists) && f.accountManagesTherapists) return true;
  return isLinkedTherapistPage(f, shownId);
}
// True only when the own page is the reason for managing, since the other way in requires
// accountManagesTherapists.
bool managesOwnRowOnly(const TherapistAccessFacts& f, std::optional<qint64> shownId) {
  return canManageThisTherapist(f, shownId) && !f.accountManagesTherapists;
}
// The limit applies to the therapist role alone; other roles see these sections on each page.
bool seesPrivateSections(const TherapistAccessFacts& f, std::optional<qint64> shownId) {
  return !f.isTherapistRole || isLinkedTherapistPage(f, shownId);
}
bool mayEditPicture(const TherapistAccessFacts& f, std::optional<qint64> shownId) {
  return f.permissions.can(OfficePermission::editTherapistImage) && seesPrivateSections(f, shownId);
}
bool canManageAbsences(const TherapistAccessFacts& f) { return f.permissions.can(OfficePermission::manageAbsences); }
// The id is checked first because isAdmin alone would also be true for a therapist not yet saved.
bool timeTrackingShown(const TherapistAccessFacts& f, std::optional<qint64> shownId) {
  return shownId.has_value() && (f.isAdmin || isLinkedTherapistPage(f, shownId));
}

// Rights and roles decide which tabs exist, so a position does not name a fixed tab: absences is
// at index 3 with time tracking and at index 2 without it. A therapist without an id has no tabs.
QList<TherapistTab> therapistDetailTabs(const TherapistAccessFacts& f, std::optional<qint64> shownId,
                                        const QList<TherapistRole>& roles) {
  if (!shownId) return {};
  QList<TherapistTab> tabs{TherapistTab::masterData, TherapistTab::workingHours};
  if (timeTrackingShown(f, shownId)) tabs << TherapistTab::timeTracking;
  tabs << TherapistTab::absences;
  if (roles.contains(TherapistRole::physiotherapist) || roles.contains(TherapistRole::sportTherapist))
    tabs << TherapistTab::treatments;
  if (roles.contains(TherapistRole::heilpraktiker)) tabs << TherapistTab::heilpraktiker;
  return tabs;
}

QString therapistTabLabel(TherapistTab tab) {
  switch (tab) {
    case TherapistTab::masterData: return QStringLiteral("Stammdaten");
    case TherapistTab::workingHours: return QStringLiteral("Arbeitszeiten");
    case TherapistTab::timeTracking: return QStringLiteral("Zeiterfassung");
    case TherapistTab::absences: return QStringLiteral("Abwesenheiten");
    case TherapistTab::treatments: return QStringLiteral("Behandlungen");
    case TherapistTab::heilpraktiker: return QStringLiteral("Heilpraktiker");
  }
  return {};
}

QString openRequestsBadgeText(int count) {
  return count == 1 ? QStringLiteral("1 offener Abwesenheits-Antrag")
                    : QStringLiteral("%1 offene Abwesenheits-Anträge").arg(count);
}

// ---- master data ----

QString headerBackgroundPicture(const std::optional<QString>& gender) {
  // Three spellings count as female; no value or an unknown one gets the other picture.
  const QString g = textOrEmpty(gender).trimmed().toLower();
  const bool female = g == QStringLiteral("female") || g == QStringLiteral("weiblich") || g == QStringLiteral("frau");
  return female ? QStringLiteral("assets/images/background/therapist_female.webp")
                : QStringLiteral("assets/images/background/therapist_male.webp");
}

// A blank name adds no letter, so the result can have two letters, one or none.
QString therapistInitials(const Therapist& t) {
  QString out;
  if (!t.firstName.trimmed().isEmpty()) out += t.firstName.trimmed().left(1);
  if (!t.lastName.trimmed().isEmpty()) out += t.lastName.trimmed().left(1);
  return out.toUpper();
}

std::optional<QString> genderText(std::optional<GenderType> gender) {
  if (!gender) return std::nullopt;
  return storedName(*gender);
}

std::optional<GenderType> genderFromStored(const std::optional<QString>& text) { return genderTypeFromStored(text); }

TherapistForm formOf(const Therapist& t) {
  TherapistForm f;
  f.firstName = t.firstName;
  f.lastName = t.lastName;
  f.email = textOrEmpty(t.email);
  f.phone = textOrEmpty(t.phoneNumber);
  f.vacationDays = t.vacationDays ? QString::number(*t.vacationDays) : QString();
  f.gender = genderFromStored(t.gender);
  // Repeated roles in the stored text are taken once, in the order of their first appearance.
  for (TherapistRole r : parseTherapistRoles(t.roles))
    if (!f.roles.contains(r)) f.roles.append(r);
  f.serviceBlockIds = parseServiceBlockIds(t.serviceBlockIds);
  return f;
}

// Starts from a copy of base, so columns the form does not cover keep their values. A refusal
// returns early and leaves out.row unset; callers must check it before writing.
SaveOutcome therapistFromForm(const TherapistForm& form, Therapist base) {
  SaveOutcome out;
  if (form.firstName.trimmed().isEmpty()) {
    out.refusal = QStringLiteral("Vorname fehlt");
    return out;
  }
  std::optional<qint64> vacation;
  const QString days = form.vacationDays.trimmed();
  // A blank field clears the vacation days. Otherwise the whole text must be an integer: "28"
  // passes, "28,5" is refused with a warning.
  if (!days.isEmpty()) {
    bool ok = false;
    const qint64 n = days.toLongLong(&ok);
    if (!ok) {
      out.refusal = QStringLiteral("Bitte eine gültige Anzahl an Urlaubstagen eingeben.");
      out.refusalIsWarning = true;
      return out;
    }
    vacation = n;
  }
  base.firstName = form.firstName.trimmed();
  base.lastName = form.lastName.trimmed();
  // A cleared phone or e-mail field becomes an empty text, not none. Comparisons with a stored row
  // have to treat the two as equal.
  base.phoneNumber = form.phone.trimmed();
  base.email = form.email.trimmed();
  base.vacationDays = vacation;
  base.roles = therapistRolesText(form.roles);
  base.serviceBlockIds = serviceBlockIdsText(form.serviceBlockIds);
  base.gender = genderText(form.gender);
  out.row = base;
  return out;
}

// Starts from the stored row, so e-mail, vacation days, roles and service blocks stay as stored
// whatever the form held.
Therapist withOwnRowChanges(const Therapist& stored, const Therapist& edited) {
  Therapist out = stored;
  out.firstName = edited.firstName;
  out.lastName = edited.lastName;
  out.phoneNumber = edited.phoneNumber;
  out.gender = edited.gender;
  return out;
}

// Holds only the columns that differ, so an unchanged row gives an empty object. For the phone
// number, none and "" are equal: clearing a field that was never filled writes nothing. A gender
// taken away is sent as null.
Json ownRowChangedFields(const Therapist& stored, const Therapist& edited) {
  const auto text = [](const std::optional<QString>& v) { return v ? Json(v->toStdString()) : Json(nullptr); };
  Json fields = Json::object();
  if (edited.firstName != stored.firstName) fields["first_name"] = edited.firstName.toStdString();
  if (edited.lastName != stored.lastName) fields["last_name"] = edited.lastName.toStdString();
  if (edited.phoneNumber.value_or(QString()) != stored.phoneNumber.value_or(QString()))
    fields["phone_number"] = text(edited.phoneNumber);
  if (edited.gender != stored.gender) fields["gender"] = text(edited.gender);
  return fields;
}

bool hasUnsavedChanges(const TherapistForm& form, const std::optional<Therapist>& stored) {
  if (!stored) return false;
  const Therapist& t = *stored;
  // Form texts are trimmed as in therapistFromForm(), so a blank typed at the end does not count
  // as a change.
  if (form.firstName.trimmed() != t.firstName || form.lastName.trimmed() != t.lastName) return true;
  if (form.phone.trimmed() != textOrEmpty(t.phoneNumber) || form.email.trimmed() != textOrEmpty(t.email)) return true;
  const QString days = t.vacationDays ? QString::number(*t.vacationDays) : QString();
  if (form.vacationDays.trimmed() != days) return true;
  if (form.gender != genderFromStored(t.gender)) return true;
  // An existing therapist's roles are written at each toggle; a new one's only by the save.
  if (!t.id && form.roles != formOf(t).roles) return true;
  return false;
}

// ---- calendar feed ----

QString newCalendarFeedToken() {
  // Two random UUIDs are joined, the first with hyphens (36 characters) and the second without
  // (32), which gives a token of 68 characters.
  const QString first = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
  const QString second = QUuid::createUuid().toString(QUuid::Id128).toLower();
  return first + second;
}

// All trailing slashes of the address are removed before the path is appended, so it makes no
// difference whether the address ends in one. Without a token there is no link.
std::optional<QString> calendarFeedUrl(const QString& projectUrl, const std::optional<QString>& token) {
  if (!token || token->isEmpty()) return std::nullopt;
  QString base = projectUrl;
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  return base + kCalendarFeedPath + *token;
}

// ---- treatments ----

QList<OfferedTreatment> offeredTreatments(const QList<Treatment>& treatments, const QList<TherapistRole>& roles,
                                          const QString& search) {
  // The therapy type decides the group: "sporttherapie" belongs to the sport therapist and
  // everything else to the physiotherapist, so no entry is offered twice. With both roles the
  // physiotherapy entries come first. Initial consultations are left out of both.
  QList<OfferedTreatment> out;
  if (roles.contains(TherapistRole::physiotherapist))
    for (const Treatment& t : treatments)
      if (!t.initialConsultation && t.therapyType != QStringLiteral("sporttherapie"))
        out.append({t, AppointmentType::physiotherapie});
  if (roles.contains(TherapistRole::sportTherapist))
    for (const Treatment& t : treatments)
      if (!t.initialConsultation && t.therapyType == QStringLiteral("sporttherapie"))
        out.append({t, AppointmentType::sporttherapie});
  const QString needle = search.trimmed().toLower();
  if (needle.isEmpty()) return out;
  QList<OfferedTreatment> kept;
  for (const auto& o : out)
    if (o.treatment.name.toLower().contains(needle)) kept.append(o);
  return kept;
}

// ---- absences ----

QSet<int> workingWeekdaysOf(const TherapistWithDetails& t) {
  // Collects weekdays across all rotation weeks, so a day worked only every other week counts too.
  // Without working hours Monday to Friday is assumed, as otherwise no absence day would be
  // counted.
  QSet<int> days;
  for (const auto& h : t.workingHours) days.insert(int(h.weekday));
  if (days.isEmpty()) days = {0, 1, 2, 3, 4};
  return days;
}

QList<AbsenceYearSummary> absenceYearSummaries(const TherapistWithDetails& t, const QSet<int>& workingWeekdays,
                                               const std::function<bool(const QDate&)>& isHoliday,
                                               const QDate& today) {
  // Days are kept as sets, so overlapping absences count a day once in the total. Reasons are
  // counted separately: vacation from Monday to Wednesday with another reason on Wednesday gives 3
  // absence days, but 3 and 1 by reason.
  QMap<int, QSet<QDate>> all, upcoming;
  QMap<int, QMap<AbsenceReason, QSet<QDate>>> byReason;
  for (const TherapistAbsence& a : t.absences) {
    // Open requests are not absences yet; an absence without a status counts as effective.
    if (a.deleted || (a.status && *a.status == QStringLiteral("requested"))) continue;
    const AbsenceReason reason = absenceReasonFromStored(a.reason);
    const QDate last = dateOf(a.endDate);
    // The last day is included. An invalid start, or an end before the start, adds no days.
    for (QDate d = dateOf(a.startDate); d.isValid() && d <= last; d = d.addDays(1)) {
      // Qt counts Monday as 1, the stored weekdays as 0. Weekends are skipped even when the
      // therapist works on them.
      const int weekday = d.dayOfWeek() - 1;
      if (weekday > 4 || !workingWeekdays.contains(weekday)) continue;
      if (isHoliday && isHoliday(d)) continue;
      // Filed under the year of the day itself, so an absence from 30 December to 2 January is
      // split between two years.
      all[d.year()].insert(d);
      byReason[d.year()][reason].insert(d);
      // Today no longer counts as upcoming, only later days do.
      if (reason == AbsenceReason::vacation && d > today) upcoming[d.year()].insert(d);
    }
  }
  QList<AbsenceYearSummary> out;
  // The map is sorted by ascending year, so walking it backwards puts the newest first. The
  // iterator steps back before it is read because constEnd() points past the last entry. A year
  // without counted days gets no summary.
  for (auto it = all.constEnd(); it != all.constBegin();) {
    --it;
    AbsenceYearSummary s;
    s.year = it.key();
    s.absenceDays = int(it.value().size());
    s.vacationAllowance = int(t.therapist.vacationDays.value_or(0));
    s.upcomingVacationDays = int(upcoming.value(s.year).size());
    const auto reasons = byReason.value(s.year);
    for (auto r = reasons.constBegin(); r != reasons.constEnd(); ++r)
      if (!r.value().isEmpty()) s.daysByReason.insert(r.key(), int(r.value().size()));
    out.append(s);
  }
  return out;
}

}  // namespace tolvane::staff
