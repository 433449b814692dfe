#pragma once
// The statistics page's one view model: the active appointments taken from
// the shared read model, the filter bar's choices, and the memo of every
// measure by key. Every list update and every choice empties the memo
// (`notifyChanged`), so a measure is computed at most once between two
// changes and only when a page asks for it. UI thread only.

#include "core/Stream.h"
#include "data/readmodels/AppointmentDetailsBuilder.h"
#include "statistics/StatisticsFilters.h"

#include <QHash>
#include <QObject>

#include <any>
#include <functional>

namespace tolvane::statistics {

class StatisticsDashboard : public QObject {
  Q_OBJECT
 public:
  // `now` is asked once per measure computation; the clock by default.
  explicit StatisticsDashboard(std::function<DateTime()> now = {}, QObject* parent = nullptr);
  ~StatisticsDashboard() override;

  // Follows the appointment stream until `dispose`; an error keeps the last
  // lists and is handed to `onError`.
  void listenToAppointments(Stream<AppointmentItems> appointments, std::function<void()> onError = {});
  void setAppointments(const AppointmentItems& items);
  void dispose();

  bool isLoading() const { return loading_; }
  const AppointmentRefs& activeAppointments() const { return active_; }
  const AppointmentRefs& allAppointments() const { return all_; }
  const StatisticsFilters& filters() const { return filters_; }

  void setAgeGroup(std::optional<StatisticsAgeGroup> group);
  void setGender(std::optional<StatisticsGender> gender);
  void setTimeRange(std::optional<StatisticsTimeRange> range);

  // The memo: the stored value of `key` (also a stored empty one), else
  // `compute` once, stored.
  template <class T>
  T statisticsMeasure(const QString& key, const std::function<T()>& compute) {
    auto it = measures_.constFind(key);
    if (it != measures_.cend()) return std::any_cast<T>(*it);
    T value = compute();
    measures_.insert(key, value);
    return value;
  }
  bool hasMeasure(const QString& key) const { return measures_.contains(key); }

  // The active appointments through all three filters (memoised).
  AppointmentRefs filteredAppointments();
  QList<Shared<Patient>> filteredPatients();
  GenderCounts genderCounts();
  QList<AgeBar> ageBars();
  QList<Complaint> painAreas();
  QList<Shared<Patient>> emailSelection();

  // Empties the memo and tells the page.
  void notifyChanged();

 Q_SIGNALS:
  void changed();

 private:
  DateTime now() const;

  std::function<DateTime()> now_;
  Subscription subscription_;
  bool loading_ = true;
  AppointmentRefs active_;
  AppointmentRefs all_;
  StatisticsFilters filters_;
  QHash<QString, std::any> measures_;
};

}  // namespace tolvane::statistics
