#pragma once
// The statements a connection runs while a trace is alive, each once, with
// their arguments in place: for tests that check which statements (and by
// which plan) a piece of code runs.

#include "db/Sqlite.h"

#include <QString>
#include <QStringList>

#include <sqlite3.h>

namespace tolvane::db::fixture {

class StatementTrace {
 public:
  explicit StatementTrace(Connection& c) : c_(c) { sqlite3_trace_v2(c_.handle(), SQLITE_TRACE_STMT, &note, this); }
  ~StatementTrace() { stop(); }
  StatementTrace(const StatementTrace&) = delete;
  StatementTrace& operator=(const StatementTrace&) = delete;
  void stop() { sqlite3_trace_v2(c_.handle(), 0, nullptr, nullptr); }
  const QStringList& statements() const { return statements_; }

 private:
  static int note(unsigned, void* self, void* statement, void*) {
    if (char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement))) {
      auto* trace = static_cast<StatementTrace*>(self);
      const QString text = QString::fromUtf8(sql);
      if (!trace->statements_.contains(text)) trace->statements_ << text;
      sqlite3_free(sql);
    }
    return 0;
  }
  Connection& c_;
  QStringList statements_;
};

}  // namespace tolvane::db::fixture
