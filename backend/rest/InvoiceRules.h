#pragma once
// The invoices' rules on the server (Tables.h names where they run):
// - an issued invoice never changes: once its stored `status` is "issued",
//   "paid" or "cancelled" (or its `type` is "storno"), a user's update may
//   change only the export stamps and the dunning columns the server keeps
//   (kIssuedInvoiceFreeColumns), it is never deleted, and its items are
//   neither added, changed, removed nor replaced. Its status moves on only
//   through the server's own cancellation and payment functions. Throws
//   403 / 42501;
// - a public invoice number names one invoice of its practice. Throws
//   409 / 23505;
// and the public number itself: "R", the two-digit year and month of the
// issue in Europe/Berlin, "-" and the practice's counter.

#include "engines/Sql.h"
#include "rest/Request.h"
#include "rest/Tables.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace tolvane::backend {

// Columns of an issued invoice that still move: the export stamps, and the
// dunning state that the server's reminder run writes.
inline constexpr const char* kIssuedInvoiceFreeColumns[] = {"datev_exported_at", "pdf_exported_at", "dunning_level",
                                                            "last_reminder_at", "updated_at"};

// Whether a stored invoice row is issued, paid, cancelled or a cancellation
// invoice (texts compared trimmed and in lower case).
bool isFrozenInvoice(const Json& invoice);

// The table rules of `invoice` and `invoice_item`: `old` is the stored row
// (none for an insert), `row` the row as it would be stored (none for a
// delete).
void checkIssuedInvoiceFrozen(SqlDb& db, const TableDesc& t, const Json* old, const Json* row);
void checkInvoiceNumberUnique(SqlDb& db, qint64 office, const Json* old, const Json* row);
// `replace_child_rows` of a set whose parent is a frozen invoice (its
// removals pass no table rule).
void checkChildSetReplaceable(SqlDb& db, const TableDesc& child, qint64 parentId);

// "R" + YY + MM + "-" + counter, YYMM of `issuedAt` in Europe/Berlin, the
// counter without leading zeros (R2612-57).
QString publicInvoiceNumberText(qint64 counter, const QDateTime& issuedAt);
// The largest counter a public number takes: nine digits behind the
// month, so that a number stays a short reference on every paper and in
// every export, and counting on from it can never leave the integers.
constexpr qint64 kMaxInvoiceCounter = 999999999;

// The unique index of the public numbers per practice (empty ones aside),
// in the statement form of Sql.h for both engines.
QString invoiceNumberIndexes();

// The moment numbers are issued at (ms since the epoch); an empty function
// restores the system clock. Test hook, process-wide.
void setInvoiceNumberClock(std::function<qint64()> msecsNow);
QDateTime invoiceNumberNow();

class FunctionRegistry;
class Engine;
// The practice's row, locked for the running transaction (RpcInvoices.cpp).
Json lockInvoiceOffice(Engine& engine, qint64 office);
// The next free public number of the practice whose row `officeRow` was
// locked by lockInvoiceOffice in the running transaction; the counter is
// raised past it by `service`'s write.
QString takeNextInvoiceNumber(Engine& engine, const Request& service, const Json& officeRow, const QDateTime& issuedAt);
// `send_invoice_email` (RpcInvoices.cpp): an issued invoice's PDF to its
// patient by e-mail (the outbox in `outboxDir`), held for release, or as a
// letter row. `storeFile(bucket, path, bytes, type)` keeps a held mail's PDF.
void installInvoiceMailFunction(FunctionRegistry& functions, Engine& engine, const QString& outboxDir,
                                const QString& mailFrom,
                                std::function<bool(const QString&, const QString&, const QByteArray&, const QString&)> storeFile);

}  // namespace tolvane::backend
