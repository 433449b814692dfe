/*
 * Answers billing calls from public fields and keeps what was passed in, so a test sets the wanted
 * outcome first, runs the code and then reads the record. The toast half flattens its calls into
 * one ordered list of prefixed strings. The backend half notes a request before it may throw, so a
 * failing call still leaves its trace.
 */
#pragma once
// The stand-ins of the overview and page tests: a toast service that keeps
// what it was told, and an overview backend that records its writes.

#include "billing/overview/InvoiceViewModel.h"
#include "ui/feedback/Toast.h"

#include <QStringList>

#include <stdexcept>

namespace tolvane::billing::fixture {

class RecordingToasts : public ui::ToastService {
 public:
  void showInfo(QPointer<QWidget>, const QString& text, std::optional<QColor>) override { shown << "info:" + text; }
  void showWarning(QPointer<QWidget>, const QString& text) override { shown << "warning:" + text; }
  void showError(QPointer<QWidget>, const QString& text, std::exception_ptr) override { shown << "error:" + text; }
  void showPermissionDenied(QPointer<QWidget>, const QString& text) override { shown << "denied:" + text; }
  // The button label and the callbacks are dropped, so this toast reads the same as a plain
  // showInfo.
  void showInfoWithAction(QPointer<QWidget>, const QString& text, const QString&, std::function<void()>,
                          std::optional<QString>, std::function<void()>) override {
    shown << "info:" + text;
  }
  QStringList shown;
};

class FakeBackend : public InvoiceOverviewBackend {
 public:
  QCoro::Task<bool> updateOfficeColumns(Json columns) override {
    written = columns;
    // Thrown inside a coroutine: the exception is kept in the task and surfaces where the caller
    // awaits it, not at the call.
    if (failWrite) throw std::runtime_error("offline");
    co_return hasPracticeRow;
  }
  QCoro::Task<Result<void>> setNextInvoiceNumber(qint64 next) override {
    counterAsked = next;
    if (counterThrows) throw std::runtime_error("connection reset");
    co_return counterOutcome;
  }
  QCoro::Task<Json> markInvoicesPaid(Json body) override {
    sentBody = body;
    if (markRefusal) std::rethrow_exception(markRefusal);
    co_return answer;
  }
  // Only the second argument, the new state, is kept.
  QCoro::Task<bool> updatePrescription(Prescription, Prescription p) override {
    closed = p;
    co_return true;
  }
  QCoro::Task<std::optional<BankSyncStatus>> readBankSyncState(qint64 officeId) override {
    bankReads << officeId;
    co_return bankStatus;
  }
  std::optional<BankSyncStatus> bankStatus;
  std::exception_ptr markRefusal;  // thrown by markInvoicesPaid when set
  // A list, so the order of the reads and a repeated office both show.
  QList<qint64> bankReads;
  bool hasPracticeRow = true;
  bool failWrite = false;
  Json written;
  Json sentBody;
  Json answer = Json{{"ok", true}, {"updated", 1}};
  std::optional<Prescription> closed;
  std::optional<qint64> counterAsked;
  Result<void> counterOutcome = Result<void>::ok();
  bool counterThrows = false;  // setNextInvoiceNumber throws when set
};

}  // namespace tolvane::billing::fixture
