#pragma once
// The state of one change history view: the shown page of entries, the
// loading and error states and the therapists' names for the detail lines.
// Nothing loads before start(); loads that end after the model is gone
// change nothing. UI thread only.

#include "history/AuditEntry.h"
#include "history/AuditTexts.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane::history {

struct HistorySources {
  // One page: offset, record id, table name (AuditService::fetchPage).
  std::function<QCoro::Task<QList<AuditEntry>>(qint64, std::optional<qint64>, std::optional<QString>)> fetchPage;
  // The therapists' names, empty when they are not there in time.
  std::function<QCoro::Task<TherapistNames>()> therapistNames;
};

struct ChangeHistoryState {
  int page = 0;
  bool loading = true;
  std::optional<QString> error;
  QList<AuditEntry> entries;
  TherapistNames therapistNames;
};

class ChangeHistoryModel {
 public:
  ChangeHistoryModel(HistorySources sources, std::optional<QString> tableName, std::optional<qint64> recordId);
  ~ChangeHistoryModel();
  ChangeHistoryModel(const ChangeHistoryModel&) = delete;
  ChangeHistoryModel& operator=(const ChangeHistoryModel&) = delete;

  const ChangeHistoryState& state() const;
  const std::optional<QString>& tableName() const { return tableName_; }
  const std::optional<qint64>& recordId() const { return recordId_; }
  // Called after every state change.
  void setOnChanged(std::function<void()> onChanged);

  // Page 0 and the therapists' names; once.
  void start();
  bool started() const { return started_; }
  void loadPage(int page);

  // The entries of the page that are listed, and whether the pager shows
  // and offers a next page.
  QList<AuditEntry> visibleEntries() const;
  bool hasNextPage() const;
  bool showsPager() const;
  // Rows open their record only in the practice's whole history.
  bool rowOpensRecord(const AuditEntry& entry) const;

  struct Core;

 private:
  std::shared_ptr<Core> core_;
  std::optional<QString> tableName_;
  std::optional<qint64> recordId_;
  bool started_ = false;
};

}  // namespace tolvane::history
