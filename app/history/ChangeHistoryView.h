#pragma once
// The change history as readable lines: one row per entry (headline, the
// changed fields, the time), a pager of 50 entries a page, and the loading,
// error and empty states. The practice tab shows the whole history in a
// card; the record dialog shows one record's history embedded. The view
// starts loading when it is first shown.

#include "history/ChangeHistoryModel.h"

#include <QWidget>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace tolvane::history {

class ChangeHistoryView : public QWidget {
  Q_OBJECT
 public:
  ChangeHistoryView(HistorySources sources, std::optional<QString> tableName, std::optional<qint64> recordId,
                    bool embedded, QWidget* parent = nullptr);
  ~ChangeHistoryView() override;

  ChangeHistoryModel& model() { return *model_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void redraw();
  QString textStyle(bool secondary) const;
  QWidget* rowOf(const AuditEntry& entry);
  static QWidget* thumbnailOf(const QString& url, QWidget* parent);

  std::unique_ptr<ChangeHistoryModel> model_;
  bool embedded_;
  QWidget* content_ = nullptr;
  QVBoxLayout* contentLayout_ = nullptr;
};

// The sources of the running program: AuditService and the therapist list
// from the locator.
HistorySources historySourcesFromLocator();

}  // namespace tolvane::history
