#pragma once
// Amounts of money: whole cents in the data, German euro texts on screen
// and in documents. Pure and thread-safe.

#include <QString>
#include <QtGlobal>

#include <optional>

namespace tolvane {

// "1.234,56 €": thousands ".", decimal comma, two decimals, "-" in front of
// a negative amount.
QString formatEuroCents(qint64 cents);
// "1234,56 €": as formatEuroCents without thousands separator.
QString formatEuroPlain(qint64 cents);
// "12,34" without currency and thousands separator; empty for 0.
QString formatCentsPlain(qint64 cents);

// The cents of a typed amount: "€" and blanks removed, a leading "-"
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
