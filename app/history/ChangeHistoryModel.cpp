/*
 * Loads pages of change history and the therapists' names in coroutines and keeps the results in
 * one shared Core that the view reads. start() launches both loads. A page load sets the loading
 * state and notifies, then stores entries or an error and notifies again. Before writing, a load
 * checks that the model still lives, and a page load also checks that no newer one was requested.
 */
#include "history/ChangeHistoryModel.h"

#include "history/AuditService.h"
#include "ui/Launch.h"

namespace tolvane::history {

// Owned jointly by the model and its running loads, so a load that resumes after the model's
// destruction can still read alive.
struct ChangeHistoryModel::Core {
  HistorySources sources;
  ChangeHistoryState state;
  std::function<void()> onChanged;
  bool alive = true;
  quint64 pageRequest = 0;  // the newest page load; older ones are dropped
  void changed() {
    if (alive && onChanged) onChanged();
  }
};

namespace {

QCoro::Task<void> runPageLoad(std::shared_ptr<ChangeHistoryModel::Core> core, int page, std::optional<qint64> recordId,
                              std::optional<QString> tableName, quint64 request);
QCoro::Task<void> runNamesLoad(std::shared_ptr<ChangeHistoryModel::Core> core);

}  // namespace

ChangeHistoryModel::ChangeHistoryModel(HistorySources sources, std::optional<QString> tableName,
                                       std::optional<qint64> recordId)
    : core_(std::make_shared<Core>()), tableName_(std::move(tableName)), recordId_(recordId) {
  core_->sources = std::move(sources);
}

ChangeHistoryModel::~ChangeHistoryModel() {
  core_->alive = false;
  core_->onChanged = nullptr;
}

const ChangeHistoryState& ChangeHistoryModel::state() const { return core_->state; }

void ChangeHistoryModel::setOnChanged(std::function<void()> onChanged) { core_->onChanged = std::move(onChanged); }

void ChangeHistoryModel::start() {
  if (started_) return;
  started_ = true;
  loadPage(0);
  if (core_->sources.therapistNames) ui::launch(runNamesLoad(core_), nullptr);
}

void ChangeHistoryModel::loadPage(int page) {
  if (page < 0) return;
  core_->state.loading = true;
  core_->state.error.reset();
  core_->changed();
  ui::launch(runPageLoad(core_, page, recordId_, tableName_, ++core_->pageRequest), nullptr);
}

QList<AuditEntry> ChangeHistoryModel::visibleEntries() const {
  QList<AuditEntry> out;
  for (const AuditEntry& e : core_->state.entries)
    if (isVisibleAuditEntry(e)) out << e;
  return out;
}

// Counts the raw entries, not the listed ones, because filtering may shorten a full page. If the
// total is an exact multiple of the page size, the last filled page still offers a next one, which
// then holds no entries.
bool ChangeHistoryModel::hasNextPage() const { return core_->state.entries.size() == kAuditPageSize; }

bool ChangeHistoryModel::showsPager() const { return core_->state.page > 0 || hasNextPage(); }

bool ChangeHistoryModel::rowOpensRecord(const AuditEntry& entry) const {
  static const QStringList tables{"invoice", "patient", "prescription", "appointment", "therapist"};
  return !recordId_ && entry.recordId && tables.contains(entry.tableName);
}

namespace {

QCoro::Task<void> runPageLoad(std::shared_ptr<ChangeHistoryModel::Core> core, int page, std::optional<qint64> recordId,
                              std::optional<QString> tableName, quint64 request) {
  std::optional<QList<AuditEntry>> entries;
  try {
    // A missing source takes the same path as a failed load, so the loading state ends with an
    // error.
    if (!core->sources.fetchPage) throw AuditRowError("no history source");
    entries = co_await core->sources.fetchPage(qint64(page) * kAuditPageSize, recordId, std::move(tableName));
  } catch (const std::exception&) {
    entries.reset();
  }
  if (!core->alive || request != core->pageRequest) co_return;
  core->state.loading = false;
  if (entries) {
    core->state.entries = std::move(*entries);
    core->state.page = page;
  } else {
    // Entries and page number keep the values of the last successful load.
    core->state.error = QString::fromUtf8(kHistoryLoadError);
  }
  core->changed();
}

QCoro::Task<void> runNamesLoad(std::shared_ptr<ChangeHistoryModel::Core> core) {
  TherapistNames names;
  try {
    names = co_await core->sources.therapistNames();
  } catch (const std::exception&) {
    co_return;
  }
  if (!core->alive) co_return;
  core->state.therapistNames = std::move(names);
  core->changed();
}

}  // namespace

}  // namespace tolvane::history
