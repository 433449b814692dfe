#pragma once
// The statement import's check before anything is stored: first a sample
// booking as read, the column of each field (editable) and the counts; then
// every booking that will be imported. The decisions are BankImportMapping's;
// these widgets draw it and pass choices on. UI thread only.

#include "payments/import/BankImportMapping.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QVBoxLayout;
class QListView;

namespace tolvane::payments {

// The first view's body: heading, text, sample card, the choices while
// shown, counts and note; rebuilt on every choice.
class BankImportMappingBody : public QWidget {
  Q_OBJECT
 public:
  BankImportMappingBody(BankImportMapping& mapping, QWidget* parent = nullptr);
  void rebuild();
  // The editor's choice, as the field's menu reports it.
  void choose(BankImportField field, const QString& header);
  int rebuildCount() const { return rebuilds_; }

 Q_SIGNALS:
  void choicesChanged();

 private:
  BankImportMapping& mapping_;
  QVBoxLayout* layout_ = nullptr;
  int rebuilds_ = 0;
};

// The bookings of the confirmation list, built as they scroll into view.
class BankImportPreviewModel : public QAbstractListModel {
 public:
  // Each line's element key "bank_import_preview_<n>" under this role.
  static constexpr int kKeyRole = Qt::UserRole + 1;
  explicit BankImportPreviewModel(QList<StatementRecord> records, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  BankImportPreviewLine line(int row) const { return bankImportPreviewLine(records_.at(row)); }

 private:
  QList<StatementRecord> records_;
};

// The second view's body: the question and the list (at most 320 high).
class BankImportConfirmBody : public QWidget {
  Q_OBJECT
 public:
  BankImportConfirmBody(const BankImportMapping& mapping, QWidget* parent = nullptr);
  QListView* list() const { return list_; }

 private:
  QListView* list_ = nullptr;
};

// Opens the dialog over the context; the confirmed bookings, none when it
// was cancelled or closed.
QCoro::Task<std::optional<StatementParseResult>> showBankImportMappingDialog(QPointer<QWidget> context,
                                                                              StatementTable table,
                                                                              QHash<QString, BankImportField> proposal,
                                                                              bool proposedByServer);

}  // namespace tolvane::payments
