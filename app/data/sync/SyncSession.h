#pragma once
// Process-wide state the synchronisation shares between its loads:
//
// - the session generation, raised by the sign-out clean-up whenever the
//   local data of a signed-in session are torn down. Every load captures it
//   at its start and drops its results once it has changed; nothing is
//   locked against the sign-out.
// - the last failure text per backend table (feeds the failure report).
// - the optional rows-loaded callback that the progress display sets while
//   it counts records.
//
// UI thread only.

#include <QHash>
#include <QString>

#include <functional>
#include <stdexcept>

namespace tolvane {

class SessionChangedException : public std::runtime_error {
 public:
  explicit SessionChangedException(const QString& table);
  const QString& table() const { return table_; }
  // "SessionChangedException: Anmeldung gewechselt — Abgleich von <table> verworfen."
  QString toString() const { return QString::fromUtf8(what()); }

 private:
  QString table_;
};

class SyncSession {
 public:
  using RowsLoaded = std::function<void(const QString& table, int rows)>;

  static qint64 generation();
  // Called by the sign-out clean-up.
  static void advanceGeneration();

  // table -> "<error type>: <error text>" of its last failed load.
  static QHash<QString, QString>& loadErrorsByTable();

  static const RowsLoaded& rowsLoadedCallback();
  static void setRowsLoadedCallback(RowsLoaded callback);
  static void notifyRowsLoaded(const QString& table, int rows);
};

// Throws SessionChangedException(table) when the generation is no longer `captured`.
void ensureSameSession(qint64 captured, const QString& table);

}  // namespace tolvane
