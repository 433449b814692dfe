#pragma once
// The operations tab's figures: pure functions of the dashboard's lists,
// the range start and an injected "now". Calendar days are local dates;
// minutes are whole minutes, cut.

#include "core/DateTime.h"
#include "data/readmodels/PatientReadModels.h"
#include "model/Prescription.h"
#include "model/StoredEnums.h"
#include "model/Waitlist.h"
#include "statistics/StatisticsFilters.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>

#include <optional>

namespace tolvane::statistics {

struct PeakHoursData {
  int startHour = 7;
  int endHour = 20;  // exclusive
  int dayCount = 5;
  QList<QList<int>> minutes;            // dayCount rows from Monday, endHour − startHour columns
  QList<QList<int>> appointmentCounts;  // same shape
  int maxMinutes = 0;
  bool operator==(const PeakHoursData&) const = default;
};
// Appointments starting before `rangeStart` are left out (none: all count).
PeakHoursData peakHoursData(const AppointmentRefs& active, const std::optional<DateTime>& rangeStart);

struct PrescriptionUtilizationSummary {
  int fullyUsed = 0;
  int partlyUsed = 0;
  int notUsed = 0;
  int withoutAppointments = 0;
  double averagePercent = 0;
  int finished() const { return fullyUsed + partlyUsed + notUsed; }
};
PrescriptionUtilizationSummary prescriptionUtilization(const AppointmentRefs& active, const AppointmentRefs& all,
                                                       const QList<Prescription>& prescriptions,
                                                       const std::optional<DateTime>& rangeStart, const DateTime& now);

struct WaitlistSummary {
  int waitingCount = 0;
  int urgentCount = 0;
  std::optional<int> averageWaitingDays;
  bool operator==(const WaitlistSummary&) const = default;
};
WaitlistSummary waitlistStatistics(const QList<WaitlistEntry>& entries, const DateTime& now);

// The start of each patient's earliest active appointment, past or future.
QHash<qint64, DateTime> firstAppointmentByPatientId(const AppointmentRefs& active);
struct MonthCount {
  int count = 0;
  QString label;
  bool operator==(const MonthCount&) const = default;
};
// The twelve months up to now's, oldest first ("03/25").
QList<MonthCount> newPatientsPerMonth(const QHash<qint64, DateTime>& firstAppointments, const DateTime& now);
int newPatientsLast30Days(const QHash<qint64, DateTime>& firstAppointments, const DateTime& now);

struct StatusCount {
  int count = 0;
  AppointmentStatus status = AppointmentStatus::completed;
  bool operator==(const StatusCount&) const = default;
};
// Completed, did not show up and the three cancellations, in that order;
// a planned appointment that has ended reads as completed, one not yet
// ended and the requested ones are left out.
QList<StatusCount> appointmentStatusCounts(const AppointmentRefs& all, const std::optional<DateTime>& rangeStart,
                                           const DateTime& now);

// Whole minutes of [start, end) covered by the blocking absences (not
// deleted, not merely requested; an end at 00:00 covers that whole day),
// overlaps counted once.
qint64 absenceMinutesWithin(const QList<TherapistAbsence>& absences, const DateTime& start, const DateTime& end);

struct TherapistUtilization {
  Therapist therapist;
  qint64 bookedMinutes = 0;
  qint64 availableMinutes = 0;
  double percent() const { return availableMinutes > 0 ? double(bookedMinutes) * 100.0 / double(availableMinutes) : 0; }
};
// Booked against available time of the listed therapists over the range,
// at most the last 12 months; `holidays` are the local dates without
// working time. Highest share first.
QList<TherapistUtilization> therapistUtilizations(const QList<TherapistWithDetails>& therapists,
                                                  const AppointmentRefs& active, const QSet<QDate>& holidays,
                                                  SchedulingMode mode, const std::optional<DateTime>& rangeStart,
                                                  const DateTime& now);

struct WeeklyUtilizationPoint {
  DateTime weekStart;  // a Monday, 00:00 local
  double percent = 0;
  qint64 availableMinutes = 0;
  qint64 bookedMinutes = 0;
  bool operator==(const WeeklyUtilizationPoint&) const = default;
};
// The first Monday 00:00 and the end of the weekly chart for the filter
// bar's range (none: all): back at most twelve months, ahead 30 days for
// the last 30 days, else three months.
std::pair<DateTime, DateTime> weeklyUtilizationSpan(std::optional<StatisticsTimeRange> range, const DateTime& now);
// Booked against available minutes week by week over that span, all
// therapists together; planned future appointments count as booked. With
// the range all, the weeks before the first booked one are dropped.
QList<WeeklyUtilizationPoint> weeklyUtilizationPoints(const QList<TherapistWithDetails>& therapists,
                                                      const AppointmentRefs& active, const QSet<QDate>& holidays,
                                                      SchedulingMode mode, std::optional<StatisticsTimeRange> range,
                                                      const DateTime& now);

}  // namespace tolvane::statistics
