#pragma once
// The calendar's stored choices on this device (not per user): the
// selected therapists, the view mode and the weekend filter, in the local
// preference store. Holds nothing itself. The selection is removed when the
// device's local data are cleared; the other two stay.
//
// UI thread only.

#include "model/StoredEnums.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvane::shell {
class PreferenceStore;
}

namespace tolvane {

class CalendarTherapistSelection {
 public:
  static inline const QString kSelectedTherapistIdsKey = QStringLiteral("calendar_main_selected_therapist_ids");
  static inline const QString kViewModeKey = QStringLiteral("calendar_main_view_mode");
  static inline const QString kWeekendFilterKey = QStringLiteral("calendar_main_weekend_filter");

  explicit CalendarTherapistSelection(shell::PreferenceStore& store) : store_(&store) {}

  // The stored ids; none when nothing is stored. A list with an entry that
  // is not a decimal integer reads as the empty list (nobody selected).
  std::optional<QList<qint64>> loadSelectedTherapistIds() const;
  // None when nothing or none of the three value names is stored.
  std::optional<CalendarViewMode> loadViewMode() const;
  // None when nothing or neither "true" nor "false" is stored.
  std::optional<bool> loadWeekendFilter() const;

  void saveSelectedTherapistIds(const QList<qint64>& ids);
  void saveViewMode(CalendarViewMode mode);
  void saveWeekendFilter(bool show);
  void clearSelectedTherapistIds();

 private:
  shell::PreferenceStore* store_;
};

}  // namespace tolvane
