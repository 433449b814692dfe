/*
 * Narrows appointment rows by time range, age and gender and turns what is left into patients,
 * counts, bars, pain areas and mail recipients. The measures that take appointments run through
 * `filterBy` first; `distinctPatientsOf` then folds rows into patients, and the functions ending
 * in `OfPatients` do the counting, so a caller with a ready patient list can enter there. Nothing
 * is kept between calls, and `now` comes in as an argument. The age groups are tied to the bucket
 * table by position, so the enumeration and the table have to change together.
 */
#include "statistics/StatisticsFilters.h"

#include "model/DomainRules.h"
#include "model/InvoiceTexts.h"
#include "model/Patient.h"

#include <QDateTime>
#include <QHash>
#include <QTimeZone>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace tolvane::statistics {

// The order here is the order of the entries in the filter bar's box.
QList<StatisticsTimeRange> allTimeRanges() {
  return {StatisticsTimeRange::all, StatisticsTimeRange::last30Days, StatisticsTimeRange::last3Months,
          StatisticsTimeRange::last6Months, StatisticsTimeRange::last12Months};
}

QList<StatisticsGender> allGenders() {
  return {StatisticsGender::all, StatisticsGender::male, StatisticsGender::female, StatisticsGender::diverse};
}

QList<StatisticsAgeGroup> allAgeGroups() {
  QList<StatisticsAgeGroup> out;
  // Walks the numeric values, so the enumerators must run without gaps from 0 and `age86plus` must
  // stay the last; a group placed after it would not be offered.
  for (int i = 0; i <= int(StatisticsAgeGroup::age86plus); ++i) out << StatisticsAgeGroup(i);
  return out;
}

QString timeRangeLabel(std::optional<StatisticsTimeRange> range) {
  // No choice reads the same as `all`, here and in the other functions that take an optional
  // choice.
  switch (range.value_or(StatisticsTimeRange::all)) {
    case StatisticsTimeRange::all: return QStringLiteral("Alle");
    case StatisticsTimeRange::last30Days: return QStringLiteral("Letzte 30 Tage");
    case StatisticsTimeRange::last3Months: return QStringLiteral("Letzte 3 Monate");
    case StatisticsTimeRange::last6Months: return QStringLiteral("Letzte 6 Monate");
    case StatisticsTimeRange::last12Months: return QStringLiteral("Letzte 12 Monate");
  }
  // Reached by a value outside the enumerators, for instance one cast from a stray number.
  return QStringLiteral("Alle");
}

QString genderLabel(std::optional<StatisticsGender> gender) {
  switch (gender.value_or(StatisticsGender::all)) {
    case StatisticsGender::all: return QStringLiteral("Alle");
    case StatisticsGender::male: return QStringLiteral("Männlich");
    case StatisticsGender::female: return QStringLiteral("Weiblich");
    case StatisticsGender::diverse: return QStringLiteral("Divers");
  }
  return QStringLiteral("Alle");
}

namespace {

// One row per age group, in the order of the enumeration without its `all`.
struct AgeBucket {
  const char* label;
  int from;
  int to;  // included
};

// The same bounds serve the filter's groups and the fixed bars.
constexpr AgeBucket kBuckets[] = {
    {"0-4", 0, 4},     {"5-14", 5, 14},   {"15-24", 15, 24}, {"25-34", 25, 34}, {"35-44", 35, 44},
    {"45-54", 45, 54}, {"55-64", 55, 64}, {"65-74", 65, 74}, {"75-85", 75, 85}, {"86+", 86, 120},
};

}  // namespace

QString ageGroupLabel(std::optional<StatisticsAgeGroup> group) {
  // Must come before the lookup: `all` has no bucket, and its value 0 would give the index -1.
  if (!group || *group == StatisticsAgeGroup::all) return QStringLiteral("Alle");
  // Shifted by one because `all` takes the value 0: the group with the value 1 reads entry 0,
  // "0-4".
  return QString::fromLatin1(kBuckets[int(*group) - 1].label);
}

std::optional<DateTime> timeRangeCutOff(std::optional<StatisticsTimeRange> range, const DateTime& now) {
  switch (range.value_or(StatisticsTimeRange::all)) {
    case StatisticsTimeRange::all: return std::nullopt;
    // A fixed span of 30 × 24 × 3600 = 2,592,000 seconds, unlike the calendar months below.
    case StatisticsTimeRange::last30Days: return now.addSeconds(-30LL * 24 * 3600);
    case StatisticsTimeRange::last3Months: return subtractMonths(now, 3);
    case StatisticsTimeRange::last6Months: return subtractMonths(now, 6);
    case StatisticsTimeRange::last12Months: return subtractMonths(now, 12);
  }
  return std::nullopt;
}

std::optional<std::pair<int, int>> ageGroupBounds(StatisticsAgeGroup group) {
  if (group == StatisticsAgeGroup::all) return std::nullopt;
  const AgeBucket& b = kBuckets[int(group) - 1];
  return std::pair{b.from, b.to};
}

namespace {

// The local calendar day of a DateTime.
QDate localDate(const DateTime& value) {
  // Converted before the day is read: 23:30 UTC is already the next day in a zone two hours ahead,
  // and ages count by the local day.
  const DateTime local = value.toLocal();
  return QDate(local.year(), local.month(), local.day());
}

int ageOn(const QDate& birth, const QDate& today) {
  int age = today.year() - birth.year();
  // Born 15 June 1990, seen on 14 June 2024: 34 by the years, less one is 33; a day later it is
  // 34. Someone born on 29 February turns a year older on 1 March in a common year.
  if (today.month() < birth.month() || (today.month() == birth.month() && today.day() < birth.day())) --age;
  return age;
}

}  // namespace

int ageInFullYears(const DateTime& birthDate, const DateTime& today) {
  return ageOn(localDate(birthDate), localDate(today));
}

std::optional<StatisticsGender> statisticsGenderOfText(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  // Trimmed and lowered once, so the comparisons below need the lower-case spellings alone.
  const QString t = text->trimmed().toLower();
  if (t == u"male" || t == u"männlich" || t == u"mann") return StatisticsGender::male;
  if (t == u"female" || t == u"weiblich" || t == u"frau") return StatisticsGender::female;
  if (t == u"diverse" || t == u"divers") return StatisticsGender::diverse;
  return std::nullopt;
}

bool isStatisticsAppointment(const AppointmentWithDetails& item, bool withCancelled) {
  const Appointment& a = item.appointment;
  if (a.deleted || a.blocker) return false;
  // An appointment with no patient at all is left out as well.
  if (!item.patient || item.patient->deleted) return false;
  return withCancelled || !isCanceledStatus(a);
}

namespace {

// `group` must not be `all`: the bounds are read without a check, and `filterBy` calls this for a
// real group alone. A patient without a birth date belongs to no group.
bool inAgeGroup(const Patient& patient, StatisticsAgeGroup group, const QDate& today) {
  if (!patient.birthDate) return false;
  const auto bounds = ageGroupBounds(group);
  const int age = ageOn(localDate(*patient.birthDate), today);
  return age >= bounds->first && age <= bounds->second;
}

// The one place where the filters are applied. `withAge` false leaves the age choice out, for the
// age bars.
AppointmentRefs filterBy(const AppointmentRefs& in, const StatisticsFilters& f, const DateTime& now, bool withAge) {
  const std::optional<DateTime> cutOff = timeRangeCutOff(f.timeRange, now);
  const bool byAge = withAge && f.ageGroup && *f.ageGroup != StatisticsAgeGroup::all;
  const bool byGender = f.gender && *f.gender != StatisticsGender::all;
  // With nothing to filter the list goes back as it is, rows without a patient included.
  if (!cutOff && !byAge && !byGender) return in;
  const QDate today = localDate(now);
  AppointmentRefs out;
  out.reserve(in.size());
  for (const Shared<AppointmentWithDetails>& item : in) {
    // A start exactly at the cut-off stays. There is no upper limit, so future appointments pass
    // every time range.
    if (cutOff && item->appointment->start.isBefore(*cutOff)) continue;
    const Patient* p = item->patient.get();
    if (byAge && (!p || !inAgeGroup(*p, *f.ageGroup, today))) continue;
    // An unreadable gender text gives none, which differs from the chosen value, so such patients
    // drop out once a gender is chosen.
    if (byGender && (!p || statisticsGenderOfText(p->gender) != f.gender)) continue;
    out << item;
  }
  return out;
}

}  // namespace

AppointmentRefs applyStatisticsFilters(const AppointmentRefs& appointments, const StatisticsFilters& filters,
                                       const DateTime& now) {
  return filterBy(appointments, filters, now, true);
}

QList<Shared<Patient>> distinctPatientsOf(const AppointmentRefs& appointments) {
  QList<Shared<Patient>> out;
  QSet<qint64> seen;
  for (const Shared<AppointmentWithDetails>& item : appointments) {
    const Shared<Patient>& p = item->patient;
    if (!p || p->deleted) continue;
    if (p->id) {
      // The first row's patient object is the one kept for an id.
      if (seen.contains(*p->id)) continue;
      seen.insert(*p->id);
    }
    out << p;
  }
  return out;
}

GenderCounts genderCountsOfPatients(const QList<Shared<Patient>>& patients) {
  GenderCounts counts;
  for (const Shared<Patient>& p : patients) {
    // Missing or unreadable genders are mapped to `all`, which counts nothing; the total can
    // therefore be smaller than the number of patients.
    switch (statisticsGenderOfText(p->gender).value_or(StatisticsGender::all)) {
      case StatisticsGender::male: ++counts.male; break;
      case StatisticsGender::female: ++counts.female; break;
      case StatisticsGender::diverse: ++counts.diverse; break;
      case StatisticsGender::all: break;
    }
  }
  return counts;
}

GenderCounts genderPatientCounts(const AppointmentRefs& active, const StatisticsFilters& filters,
                                 const DateTime& now) {
  return genderCountsOfPatients(distinctPatientsOf(applyStatisticsFilters(active, filters, now)));
}

QList<AgeBar> ageBarsOfPatients(const QList<Shared<Patient>>& patients, std::optional<StatisticsAgeGroup> group,
                                const DateTime& now) {
  const QDate today = localDate(now);
  // One slot for each age from 0 to 120, the upper bound of "86+"; raising that bound needs more
  // slots here.
  QList<int> perAge(121, 0);
  for (const Shared<Patient>& p : patients) {
    if (!p->birthDate) continue;
    const int age = ageOn(localDate(*p->birthDate), today);
    // Keeps the index inside the list: a birth date in the future gives a negative age.
    if (age < 0 || age > 120) continue;
    ++perAge[age];
  }
  QList<AgeBar> bars;
  if (!group || *group == StatisticsAgeGroup::all) {
    for (const AgeBucket& b : kBuckets) {
      int count = 0;
      for (int age = b.from; age <= b.to; ++age) count += perAge[age];
      bars << AgeBar{QString::fromLatin1(b.label), count};
    }
    return bars;
  }
  // Read without a check because `all` and no choice have returned above.
  const auto bounds = *ageGroupBounds(*group);
  // "75-85" gives eleven bars, labelled 75 to 85; years nobody has still get a bar with 0.
  for (int age = bounds.first; age <= bounds.second; ++age) bars << AgeBar{QString::number(age), perAge[age]};
  return bars;
}

QList<AgeBar> ageDistributionBars(const AppointmentRefs& active, const StatisticsFilters& filters,
                                  const DateTime& now) {
  // Age is left out of the filter because the group goes on to the bars, which read just the years
  // of that group.
  return ageBarsOfPatients(distinctPatientsOf(filterBy(active, filters, now, false)), filters.ageGroup, now);
}

namespace {

// Blanks alone count as no text.
bool hasText(const std::optional<QString>& text) { return text && !QStringView(*text).trimmed().isEmpty(); }

QList<Shared<Patient>> sortedByName(QList<Shared<Patient>> patients) {
  QList<std::pair<QString, Shared<Patient>>> named;
  named.reserve(patients.size());
  // The name is built once per patient instead of in every comparison of the sort.
  for (Shared<Patient>& p : patients) named.append({patientFullName(*p), std::move(p)});
  // Equal names keep a fixed order by id.
  std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    // Both ids must be set; the two callers drop patients without one before they sort.
    return *a.second->id < *b.second->id;
  });
  QList<Shared<Patient>> out;
  out.reserve(named.size());
  for (auto& n : named) out << std::move(n.second);
  return out;
}

}  // namespace

QList<Shared<Patient>> directEmailSelection(const AppointmentRefs& active, const StatisticsFilters& filters,
                                            const DateTime& now) {
  QHash<qint64, Shared<Patient>> byId;
  for (const Shared<AppointmentWithDetails>& item : applyStatisticsFilters(active, filters, now)) {
    const Shared<Patient>& p = item->patient;
    if (!p || !p->id || p->deleted || !hasText(p->email)) continue;
    byId.insert(*p->id, p);
  }
  // A hash hands out its values in no fixed order, so the sort is what makes the list stable.
  return sortedByName(byId.values());
}

QList<Shared<Patient>> emailSelectionOfPatients(const QList<Shared<Patient>>& patients) {
  QList<Shared<Patient>> withEmail;
  for (const Shared<Patient>& p : patients)
    if (p->id && !p->deleted && hasText(p->email)) withEmail << p;
  return sortedByName(std::move(withEmail));
}

QList<Complaint> filteredPainAreas(const AppointmentRefs& active, const StatisticsFilters& filters,
                                   const DateTime& now) {
  QList<Complaint> out;
  QSet<qint64> seen;
  for (const Shared<AppointmentWithDetails>& item : applyStatisticsFilters(active, filters, now)) {
    if (!item->complaint) continue;
    // Complaints without an id cannot be recognised again and are added each time they occur.
    if (item->complaint->id) {
      if (seen.contains(*item->complaint->id)) continue;
      seen.insert(*item->complaint->id);
    }
    out << *item->complaint;
  }
  return out;
}

int roundedPercent(qint64 part, qint64 total) {
  if (total < 1) return 0;
  // 1 of 8 is 12.5 and becomes 13.
  return int(std::lround(double(part) * 100.0 / double(total)));
}

int ageAxisInterval(int maxCount) {
  if (maxCount <= 5) return 1;
  if (maxCount <= 10) return 2;
  if (maxCount <= 25) return 5;
  if (maxCount <= 50) return 10;
  // Rounds a fifth of the maximum up, so five steps reach it as in the cases above: 51 gives 11,
  // and 5 × 11 = 55.
  return (maxCount + 4) / 5;
}

int ageLabelStep(int bars, int width) {
  if (bars <= 1 || width - 50 <= 0) return 1;
  const int fit = (width - 50) / 44;
  if (fit >= bars) return 1;
  // Rounded up so that the labels fit: 35 bars at width 500 have room for 450 / 44 = 10 labels,
  // and (35 + 9) / 10 = 4 shows every fourth.
  if (fit > 0) return (bars + fit - 1) / fit;
  // Not even one label has its full room (width 51 to 93): the step is the number of bars, which
  // leaves a single label.
  return bars;
}

}  // namespace tolvane::statistics
