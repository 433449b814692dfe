/*
 * Keeps the calendar's choices as text in the preference store, each under its own key, and turns
 * them back on loading. Nothing is cached here, so each load asks the store again, and an absent
 * value comes back as none for the caller to handle.
 */
#include "calendar/CalendarTherapistSelection.h"

#include "model/EnumInfo.h"
#include "shell/PreferenceStore.h"

namespace tolvane {

std::optional<QList<qint64>> CalendarTherapistSelection::loadSelectedTherapistIds() const {
  const std::optional<QStringList> stored = store_->textList(kSelectedTherapistIdsKey);
  if (!stored) return std::nullopt;
  QList<qint64> ids;
  ids.reserve(stored->size());
  for (const QString& text : *stored) {
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    // One bad entry discards the ids already read too: "12", "x", "7" gives an empty list, not 12
    // and 7.
    if (!ok) return QList<qint64>();
    ids.append(id);
  }
  return ids;
}

std::optional<CalendarViewMode> CalendarTherapistSelection::loadViewMode() const {
  return calendarViewModeFromStored(store_->text(kViewModeKey));
}

std::optional<bool> CalendarTherapistSelection::loadWeekendFilter() const {
  const std::optional<QString> stored = store_->text(kWeekendFilterKey);
  // An empty optional equals neither text, so nothing stored falls through to none. The match is
  // exact: "True" or "1" also gives none.
  if (stored == QStringLiteral("true")) return true;
  if (stored == QStringLiteral("false")) return false;
  return std::nullopt;
}

void CalendarTherapistSelection::saveSelectedTherapistIds(const QList<qint64>& ids) {
  QStringList texts;
  texts.reserve(ids.size());
  for (qint64 id : ids) texts.append(QString::number(id));
  store_->setTextList(kSelectedTherapistIdsKey, texts);
}

// The enum's name is the stored form, so loadViewMode must keep recognising names written earlier.
void CalendarTherapistSelection::saveViewMode(CalendarViewMode mode) { store_->setText(kViewModeKey, enumName(mode)); }

void CalendarTherapistSelection::saveWeekendFilter(bool show) {
  store_->setText(kWeekendFilterKey, show ? QStringLiteral("true") : QStringLiteral("false"));
}

void CalendarTherapistSelection::clearSelectedTherapistIds() { store_->remove(kSelectedTherapistIdsKey); }

}  // namespace tolvane
