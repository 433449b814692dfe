#pragma once
// The filter bar's choices of the statistics page and the demographic
// measures computed from the active appointments: pure functions of the
// lists and of an injected "now", so that every cut-off is testable.

#include "core/DateTime.h"
#include "core/SharedItems.h"
#include "model/Appointment.h"
#include "model/FeatureEnums.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace tolvane::statistics {

// The choices are the model's enumerations.
using tolvane::StatisticsAgeGroup;
using tolvane::StatisticsGender;
using tolvane::StatisticsTimeRange;

QList<StatisticsTimeRange> allTimeRanges();
QList<StatisticsGender> allGenders();
QList<StatisticsAgeGroup> allAgeGroups();

QString timeRangeLabel(std::optional<StatisticsTimeRange> range);
QString genderLabel(std::optional<StatisticsGender> gender);
QString ageGroupLabel(std::optional<StatisticsAgeGroup> group);

// The earliest start an appointment may have to stay in the range; none for
// all (or no choice). 30 days keep the time of day, months are calendar
// months back to local midnight with the day clamped.
std::optional<DateTime> timeRangeCutOff(std::optional<StatisticsTimeRange> range, const DateTime& now);

// Inclusive lower and upper age of a group (upper included: 4 for "0-4",
// 85 for "75-85", 120 for "86+"); none for all.
std::optional<std::pair<int, int>> ageGroupBounds(StatisticsAgeGroup group);

// Full years from the birth date to `today`, one less while this year's
// birthday is still to come.
int ageInFullYears(const DateTime& birthDate, const DateTime& today);

// "male"/"männlich"/"mann", "female"/"weiblich"/"frau", "diverse"/"divers"
// (trimmed, any case); none for anything else.
std::optional<StatisticsGender> statisticsGenderOfText(const std::optional<QString>& text);

struct StatisticsFilters {
  std::optional<StatisticsAgeGroup> ageGroup;
  std::optional<StatisticsGender> gender;
  std::optional<StatisticsTimeRange> timeRange;
  bool operator==(const StatisticsFilters&) const = default;
};

using AppointmentRefs = QList<Shared<AppointmentWithDetails>>;

// Not deleted, not a blocker, patient not deleted; `withCancelled` keeps
// the cancelled ones.
bool isStatisticsAppointment(const AppointmentWithDetails& item, bool withCancelled);

// Time range, then age group, then gender.
AppointmentRefs applyStatisticsFilters(const AppointmentRefs& appointments, const StatisticsFilters& filters,
                                       const DateTime& now);

// The appointments' patients that are not deleted, each id once in order of
// first appearance (patients without an id each time).
QList<Shared<Patient>> distinctPatientsOf(const AppointmentRefs& appointments);

struct GenderCounts {
  int male = 0;
  int female = 0;
  int diverse = 0;
  int total() const { return male + female + diverse; }
  bool operator==(const GenderCounts&) const = default;
};
GenderCounts genderPatientCounts(const AppointmentRefs& active, const StatisticsFilters& filters, const DateTime& now);
// The same over patients already filtered and taken once each.
GenderCounts genderCountsOfPatients(const QList<Shared<Patient>>& patients);

struct AgeBar {
  QString label;
  int count = 0;
  bool operator==(const AgeBar&) const = default;
};
// Time range and gender filter only; the fixed buckets, or one bar per year
// of the chosen group.
QList<AgeBar> ageDistributionBars(const AppointmentRefs& active, const StatisticsFilters& filters,
                                  const DateTime& now);
// The bars over patients already filtered (time range and gender) and taken
// once each; `group` picks the fixed buckets (none or all) or one bar per year.
QList<AgeBar> ageBarsOfPatients(const QList<Shared<Patient>>& patients, std::optional<StatisticsAgeGroup> group,
                                const DateTime& now);

// Patients of the filtered appointments with an e-mail, by id (a later
// appointment's patient replaces an earlier one), sorted by full name.
QList<Shared<Patient>> directEmailSelection(const AppointmentRefs& active, const StatisticsFilters& filters,
                                            const DateTime& now);
// The same over patients already filtered and taken once each (the read
// model shares one patient object per id, so first or last is the same).
QList<Shared<Patient>> emailSelectionOfPatients(const QList<Shared<Patient>>& patients);

// The pain areas of the filtered appointments, each id once.
QList<Complaint> filteredPainAreas(const AppointmentRefs& active, const StatisticsFilters& filters,
                                   const DateTime& now);

// Whole-number percentage, halves away from zero; 0 for a total below 1.
int roundedPercent(qint64 part, qint64 total);

// The age chart's value-axis interval for the largest count.
int ageAxisInterval(int maxCount);
// Every step-th bar label is shown, for `bars` bars in a chart `width` wide
// (50 reserved for the value axis, 44 per label).
int ageLabelStep(int bars, int width);

}  // namespace tolvane::statistics
