#pragma once
// The line beside the statement import that says when the account was last
// fetched and whether the last fetch failed (a tap then shows the bank
// interface's answer), the status filter of the incoming payments, and the
// two-column grid of payment details. Texts and set edits are free
// functions; the widgets draw them. UI thread only.

#include "core/DateTime.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::payments {

struct BankFetchStatus {
  std::optional<DateTime> lastFetchedAt;
  std::optional<DateTime> lastAttemptAt;
  std::optional<QString> lastError;
  // A failure is an error text that is not blank.
  bool failed() const { return lastError && !lastError->trimmed().isEmpty(); }
  bool operator==(const BankFetchStatus&) const = default;
};

// "Noch kein Abruf" / "Stand: dd.MM.yyyy HH:mm", with " · Abruf fehlgeschlagen".
QString bankFetchStatusText(const BankFetchStatus& status);
QString bankFetchStatusTooltip(const BankFetchStatus& status);
// The text of the failure dialog.
QString bankFetchFailureText(const BankFetchStatus& status);

class BankFetchStatusLine : public QWidget {
  Q_OBJECT
 public:
  explicit BankFetchStatusLine(BankFetchStatus status, QWidget* parent = nullptr);
  void setStatus(BankFetchStatus status);
  const BankFetchStatus& status() const { return status_; }
  // The failure dialog (only when the fetch failed).
  void showFailure();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void rebuild();
  BankFetchStatus status_;
};

// ---- the status filter ----

struct BankStatusChip {
  QString label;
  QString status;  // the matching state
};
// "Keine Rechnung", "Teilzahlung", "Zugeordnet", "Sonstige Einnahme", "Rückbuchungen".
QList<BankStatusChip> bankStatusChips();
// The set with `status` added (selected) or removed.
QSet<QString> toggledBankStatuses(const QSet<QString>& selected, const QString& status, bool isSelected);

// Hidden while `visible` is false; a chip's toggle hands the new set to
// `onChange`, the close button calls `onClose`.
class BankTransactionStatusFilterBar : public QWidget {
  Q_OBJECT
 public:
  BankTransactionStatusFilterBar(bool visible, QSet<QString> selected,
                                 std::function<void(QSet<QString>)> onChange, std::function<void()> onClose,
                                 QWidget* parent = nullptr);
  void setState(bool visible, QSet<QString> selected);
  QWidget* panel() const { return panel_; }

 private:
  void rebuild();
  bool visible_;
  QSet<QString> selected_;
  std::function<void(QSet<QString>)> onChange_;
  std::function<void()> onClose_;
  QWidget* panel_ = nullptr;
};

// ---- the payment details grid ----

struct PaymentDetailCell {
  int row = 0;
  int column = 0;  // 0 to 3: label, value, label, value
  QString text;
  bool isLabel = false;
  bool operator==(const PaymentDetailCell&) const = default;
};
// Two pairs a row in list order; an odd last pair leaves its row's second half empty.
QList<PaymentDetailCell> paymentDetailCells(const QList<QPair<QString, QString>>& pairs);

class PaymentDetailsGrid : public QWidget {
  Q_OBJECT
 public:
  explicit PaymentDetailsGrid(const QList<QPair<QString, QString>>& pairs, QWidget* parent = nullptr);
};

}  // namespace tolvane::payments
