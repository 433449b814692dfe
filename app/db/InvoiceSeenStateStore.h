#pragma once
// Which invoices of the four invoice lists the user has already seen. The
// marks live only on this device, in their own table of the local file, so
// that a list can highlight what is new.

#include "core/Json.h"
#include "core/Stream.h"

#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace tolvane::db {

class AppDatabase;

// One element of a stored seen-id list: a number as an integer (whole part),
// a text holding a decimal integer parsed; anything else none (the caller
// drops it).
std::optional<qint64> seenIdFromJson(const Json& element);

struct InvoiceSeenState {
  QSet<qint64> completedPaidInvoices;
  QSet<qint64> waitingForPaymentOpenInvoices;
  QSet<qint64> abrechenbarCompleted;
  QSet<qint64> abrechenbarStale;
  bool operator==(const InvoiceSeenState&) const = default;
};

class InvoiceSeenStateStore {
 public:
  static constexpr const char* kCompletedPaid = "completed_paid_invoices";
  static constexpr const char* kWaitingForPaymentOpen = "waiting_for_payment_open_invoices";
  static constexpr const char* kAbrechenbarCompleted = "abrechenbar_completed";
  static constexpr const char* kAbrechenbarStale = "abrechenbar_stale";
  static const char* const kCreateStatement;

  explicit InvoiceSeenStateStore(AppDatabase& db);

  // Creates the table when needed and reads it; only the first call reads.
  const InvoiceSeenState& load();
  // The same once-only load for callers that only need the table read
  // before they go on: the first call reads it, later calls get that result.
  const InvoiceSeenState& ensureLoaded() { return load(); }
  const InvoiceSeenState& state() const { return state_; }
  Stream<InvoiceSeenState> changes() const { return controller_->stream(); }

  // Stores one bucket's ids when they changed.
  void writeCompletedPaid(const QSet<qint64>& ids);
  void writeWaitingForPaymentOpen(const QSet<qint64>& ids);
  // The two billing buckets are written together, in one transaction.
  void writeAbrechenbar(const QSet<qint64>& completed, const QSet<qint64>& stale);
  // Forgets every mark.
  void clear();

 private:
  void writeRows(const QList<QPair<QString, QSet<qint64>>>& rows);
  void publish();

  AppDatabase& db_;
  std::shared_ptr<StreamController<InvoiceSeenState>> controller_;
  InvoiceSeenState state_;
  bool loaded_ = false;
};

}  // namespace tolvane::db
