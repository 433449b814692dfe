#pragma once
// Amounts of money as German text, and typed euro texts read back as cents.
// Every area that shows or prints an amount writes it with
// `formatEuroCents`, so invoices, notices and billing papers never disagree
// on separators or spacing. Pure and thread-safe.

#include <QString>
#include <QtGlobal>

#include <optional>

namespace tolvane {

// Exact integer formatting of an amount in cents: thousands dots, a comma,
// two cent digits, "-" before a negative amount and a plain space before
// the euro sign ("1.234,56 €", "-2,50 €", "0,05 €"). No rounding, and no
// locale: the locale's currency text uses other spaces.
QString formatEuroCents(qint64 cents);
// "1234,56 €": as formatEuroCents without thousands separator.
QString formatEuroPlain(qint64 cents);
// "12,34" without currency and thousands separator; empty for 0.
QString formatCentsPlain(qint64 cents);
// "1234,56", "0,00", "-12,34": exactly two cent digits, no currency, no
// thousands separator (the invoice screens' and papers' amounts).
QString formatCentsDecimal(qint64 cents);
// formatCentsDecimal with " €" (screens) or " EUR" (letters, the invoice PDF).
QString formatCentsWithEuroSign(qint64 cents);
QString formatCentsWithEur(qint64 cents);

// The cents of a typed amount: trimmed, then every "€" and every blank
// (U+0020) removed; any other space inside (a non-breaking one, a tab)
// makes it no amount. A leading "-"
// negates, only digits, "." and ","; the last "." or "," followed by one or
// two digits is the decimal mark, any other is a thousands mark. None when
// the text is empty or not such an amount.
std::optional<qint64> parseEuroToCents(const QString& text);
// parseEuroToCents, 0 when it gives none.
qint64 parseEuroToCentsOrZero(const QString& text);
// "Ungültiger Betrag" when the trimmed text is not empty and no amount;
// none otherwise.
std::optional<QString> validateEuroAmount(const QString& text);

}  // namespace tolvane
