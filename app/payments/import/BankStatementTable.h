#pragma once
// Finding the table of bookings in the rows of a statement file (banks put
// account details above it) and proposing which column holds which value,
// by the headers' words: German and English bank headers, the account's own
// columns left out, balance and foreign-currency columns never taken for an
// amount.

#include "payments/import/BankStatementRows.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <optional>

namespace tolvane::payments {

// The header row is the first one nearly as wide as the widest row, without
// a date or an amount in it, with a row below; its columns named (a column
// without header: "Soll/Haben" when it holds only s/h marks, "Spalte <n>"
// when it holds other data), repeated names numbered " (2)", " (3)". None
// when no row holds three values or no header is found.
std::optional<StatementTable> findStatementTable(const QList<QStringList>& rows, const QString& sourceName,
                                                 const QDate& today);

// The proposal: header → field, each field at most once.
QHash<QString, BankImportField> proposeBankImportMapping(const QStringList& headers);
// The server's proposal first; a header it left free takes the local
// proposal's field when that field is still unused. Headers or fields the
// table does not know are dropped.
QHash<QString, BankImportField> mergeBankImportMapping(const QHash<QString, BankImportField>& server,
                                                       const QHash<QString, BankImportField>& proposal,
                                                       const QStringList& headers);
// The mapping as parseStatementRows takes it: field → header.
QHash<BankImportField, QString> fieldColumns(const QHash<QString, BankImportField>& mapping, const QStringList& headers);

}  // namespace tolvane::payments
