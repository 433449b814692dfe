#pragma once
// The rows of an imported bank statement turned into the booking records the
// backend stores: dates and amounts as the banks write them (German and
// English number forms, debit/credit marks, separate credit and debit
// columns), balance rows left out, name, account and reference recovered from
// labelled booking texts, and each booking's external id.
//
// Amounts are cents from the first reading on. One rule is kept although a
// German reader might expect otherwise: "1,500" is one thousand five hundred
// (a pure thousands grouping), not 1,50.

#include "core/Json.h"
#include "model/FeatureEnums.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvane::payments {

// The limit of one booking: 1.000.000,00 € passes, a cent more does not.
inline constexpr qint64 kBankImportLimitCents = 100000000;

// "yyyy-M-d…" at the start, or the whole text d.m.y with "." "/" or "-"
// (a two-digit year in this century unless that lies after `today`'s year);
// a real date from 1900 up to `today`, else none.
std::optional<QDate> parseStatementDate(const QString& text, const QDate& today);
// A CSV amount: "1.234,56", "1,234.56", "12,5 S", "-3,10 EUR" …; none when
// unreadable.
std::optional<qint64> parseStatementAmount(const QString& text);
// An XLSX cell: a plain number ("-12.5", "1e3") as such, otherwise as
// parseStatementAmount ("1.234" is 1234,00).
std::optional<qint64> parseXlsxStatementAmount(const QString& text);

using AmountReader = std::function<std::optional<qint64>(const QString&)>;
// The amount of a row from its amount column (signed by the debit/credit
// mark), else a non-zero credit, else a debit (negative).
std::optional<qint64> amountFromColumns(const std::optional<QString>& amount, const std::optional<QString>& mark,
                                        const std::optional<QString>& credit, const std::optional<QString>& debit,
                                        const AmountReader& read);

// A row of the account's balance ("Kontostand:", "Endsaldo", …).
bool isBalanceRow(const QStringList& cells);

// What labelled texts such as "Auftraggeber: … IBAN: … Verwendungszweck: …" hold.
struct PurposeFill {
  QString name;
  QString iban;
  QString reference;
  bool operator==(const PurposeFill&) const = default;
};
// Fills an empty name, IBAN or reference from the labels of the reference,
// else of the booking text.
PurposeFill fillFromPurposeLabels(const PurposeFill& row, const QString& bookingText);

// One booking as sent to the backend.
struct StatementRecord {
  QString hash;
  QDate bookingDate;
  QDate valueDate;
  qint64 amountCents = 0;
  QString currency;
  QString purpose;
  QString counterpartyName;
  QString counterpartyIban;
  QString bookingText;
  bool operator==(const StatementRecord&) const = default;
  Json toJson() const;
};

// booking date | amount "-12.50" | reference | name | IBAN, white space of
// reference and name collapsed, the IBAN without blanks in capitals.
QString statementDuplicateKey(const QDate& bookingDate, qint64 amountCents, const QString& reference,
                              const QString& name, const QString& iban);
// "import-" + hex SHA-256 of key + "|" + occurrence (1 for the first).
QString statementHash(const QString& key, int occurrence);

// The data rows of a statement table under its column names.
struct StatementTable {
  QStringList headers;
  QList<QStringList> rows;
  QString sourceName;  // the file's name; ".xlsx" chooses the XLSX amount reader
};
struct StatementParseResult {
  QList<StatementRecord> records;
  int withoutDateOrAmount = 0;
  int aboveLimit = 0;
};
// Every data row in order as a record; `mapping` names the header of each
// field (a field without header has no column).
StatementParseResult parseStatementRows(const StatementTable& table, const QHash<BankImportField, QString>& mapping,
                                        const QDate& today);

// "12 Umsätze importiert, 3 schon vorhanden." (", 1 ungültig" when there were).
QString bankImportSummaryText(qint64 inserted, qint64 duplicates, qint64 invalid);
// "<n> Umsätze erkannt, <k> ohne Datum oder Betrag, <m> mit Betrag über
// 1.000.000,00 € werden nicht importiert." (each part only when not 0).
QString bankImportCountsText(const StatementParseResult& result);

}  // namespace tolvane::payments
