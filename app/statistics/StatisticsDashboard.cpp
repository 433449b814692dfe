#include "statistics/StatisticsDashboard.h"

namespace tolvane::statistics {

StatisticsDashboard::StatisticsDashboard(std::function<DateTime()> now, QObject* parent)
    : QObject(parent), now_(std::move(now)) {}

StatisticsDashboard::~StatisticsDashboard() { dispose(); }

DateTime StatisticsDashboard::now() const { return now_ ? now_() : DateTime::now(); }

void StatisticsDashboard::listenToAppointments(Stream<AppointmentItems> appointments, std::function<void()> onError) {
  subscription_.cancel();
  subscription_ = appointments.listen([this](const AppointmentItems& items) { setAppointments(items); },
                                      [onError = std::move(onError)](std::exception_ptr) {
                                        if (onError) onError();
                                      });
}

void StatisticsDashboard::dispose() { subscription_.cancel(); }

void StatisticsDashboard::setAppointments(const AppointmentItems& items) {
  AppointmentRefs active;
  AppointmentRefs all;
  active.reserve(items.size());
  all.reserve(items.size());
  for (const Shared<AppointmentWithDetails>& item : items) {
    if (!isStatisticsAppointment(*item, true)) continue;
    all << item;
    if (isStatisticsAppointment(*item, false)) active << item;
  }
  active_ = std::move(active);
  all_ = std::move(all);
  loading_ = false;
  notifyChanged();
}

void StatisticsDashboard::setAgeGroup(std::optional<StatisticsAgeGroup> group) {
  filters_.ageGroup = group;
  notifyChanged();
}

void StatisticsDashboard::setGender(std::optional<StatisticsGender> gender) {
  filters_.gender = gender;
  notifyChanged();
}

void StatisticsDashboard::setTimeRange(std::optional<StatisticsTimeRange> range) {
  filters_.timeRange = range;
  notifyChanged();
}

void StatisticsDashboard::notifyChanged() {
  measures_.clear();
  Q_EMIT changed();
}

// The measures below share one pass of all three filters; they are then
// asked with no filter left to apply.
AppointmentRefs StatisticsDashboard::filteredAppointments() {
  return statisticsMeasure<AppointmentRefs>(QStringLiteral("_filteredAppointments"),
                                            [this] { return applyStatisticsFilters(active_, filters_, now()); });
}

// The patients of the filtered appointments, each once: the gender ring and
// the age bars count the same people, so they share one pass. (The age
// bars leave the age filter out, but their bars cover only the chosen
// group's years, so the patients outside it would count nowhere anyway.)
QList<Shared<Patient>> StatisticsDashboard::filteredPatients() {
  return statisticsMeasure<QList<Shared<Patient>>>(QStringLiteral("_filteredPatients"),
                                                   [this] { return distinctPatientsOf(filteredAppointments()); });
}

GenderCounts StatisticsDashboard::genderCounts() {
  return statisticsMeasure<GenderCounts>(QStringLiteral("genderPatientCounts"),
                                         [this] { return genderCountsOfPatients(filteredPatients()); });
}

QList<AgeBar> StatisticsDashboard::ageBars() {
  return statisticsMeasure<QList<AgeBar>>(QStringLiteral("ageDistributionBars"), [this] {
    return ageBarsOfPatients(filteredPatients(), filters_.ageGroup, now());
  });
}

QList<Complaint> StatisticsDashboard::painAreas() {
  return statisticsMeasure<QList<Complaint>>(QStringLiteral("filteredPainAreas"),
                                             [this] { return filteredPainAreas(filteredAppointments(), {}, now()); });
}

QList<Shared<Patient>> StatisticsDashboard::emailSelection() {
  return statisticsMeasure<QList<Shared<Patient>>>(QStringLiteral("selectedPatientsForDirectEmail"),
                                                   [this] { return directEmailSelection(filteredAppointments(), {}, now()); });
}

}  // namespace tolvane::statistics
