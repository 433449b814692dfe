#pragma once
// The prescription page's multi-selection of appointments: a set of ids
// with a change signal. It lives with the editor; ids of appointments that
// went stay selected until the selection is cleared or replaced. UI thread only.

#include <QList>
#include <QObject>
#include <QSet>

namespace tolvane {

class AppointmentSelection : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  bool contains(qint64 id) const { return ids_.contains(id); }
  void toggle(qint64 id);
  void selectOnly(const QList<qint64>& ids);
  // An empty set is left alone, without a signal.
  void clear();
  int count() const { return int(ids_.size()); }
  const QSet<qint64>& ids() const { return ids_; }

 Q_SIGNALS:
  void changed();

 private:
  QSet<qint64> ids_;
};

}  // namespace tolvane
