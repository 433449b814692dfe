#pragma once
// The seam between the time grid and whoever files its entries by day: the
// grid rebuilds a day head or a day column only when that day's notifier
// fires, so one changed appointment repaints one day, not the whole week.

#include <QDate>
#include <QObject>

namespace tolvane::ui {

// year · 10000 + month · 100 + day: a key that sorts like the date and
// survives a daylight-saving change (it counts calendar days, not seconds).
inline int dayKey(const QDate& day) { return day.year() * 10000 + day.month() * 100 + day.day(); }

// Fires `changed` when the entries or the layout of its day changed.
class DayChangeNotifier : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  void notify() { Q_EMIT changed(); }

 Q_SIGNALS:
  void changed();
};

// Hands out one notifier per day, created empty on the first request and
// kept for the life of the source (listeners hold a plain reference).
class DayNotifierSource {
 public:
  virtual ~DayNotifierSource() = default;
  virtual DayChangeNotifier& dayNotifier(const QDate& day) = 0;
};

}  // namespace tolvane::ui
