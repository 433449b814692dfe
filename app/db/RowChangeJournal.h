#pragma once
// RowChangeJournal: which rows of a table the last writes touched, for the
// readers that patch their previous result instead of reading a whole large
// table again after every announcement.
//
// Every announcement of a table adds one entry: the ids of the rows it wrote
// or deleted, or "unknown" for a write whose rows are not known (a statement
// over many rows, a wipe). A reader keeps the position of its last run and
// asks for the ids changed since; "none" means it must read everything
// again. The journal keeps a bounded number of ids per table; an older
// position than what it still holds also answers "none".
//
// Shared by every database object over one file (see ChangeChannel in
// AppDatabase.h). UI thread only, like the announcements themselves.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <deque>
#include <optional>
#include <utility>

namespace tolvane::db {

class RowChangeJournal {
 public:
  static constexpr qsizetype kDefaultCapacity = 20000;

  explicit RowChangeJournal(qsizetype capacity = kDefaultCapacity) : capacity_(capacity) {}

  // The table's position after everything noted so far.
  quint64 position(const QString& table) const;
  // The ids noted for the table after `from` (a position this journal gave
  // out); none when one of those writes was not row-wise or the ids are no
  // longer held.
  std::optional<QSet<qint64>> changedSince(const QString& table, quint64 from) const;

  void noteRows(const QString& table, const QList<qint64>& ids);
  void noteUnknown(const QString& table);

 private:
  struct Table {
    quint64 position = 0;
    quint64 unknownAt = 0;     // position of the newest "unknown" entry
    quint64 droppedUpTo = 0;   // entries at or before it are gone
    std::deque<std::pair<quint64, qint64>> ids;  // (position, id), oldest first
  };
  qsizetype capacity_;
  QHash<QString, Table> tables_;
};

}  // namespace tolvane::db
