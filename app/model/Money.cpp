/*
 * Converts between cents and German euro texts using integers alone, so no binary fraction can
 * shift a cent. All the format functions share formatEuro and differ in grouping, suffix and the
 * treatment of zero. On the way back, parseEuroToCents holds the rules for typed text, and the
 * zero fallback and the validation build on it.
 */
#include "model/Money.h"

namespace tolvane {

namespace {

// The sign is set apart first, so -5 gives whole "0" and fraction "05", hence "-0,05"; a signed
// division would lose the minus.
QString formatEuro(qint64 cents, bool grouped) {
  const bool negative = cents < 0;
  // Computed on the unsigned magnitude, so that the smallest value stays exact.
  const quint64 magnitude = negative ? quint64(0) - quint64(cents) : quint64(cents);
  // Dots go in from the right, so earlier insertions do not shift later positions: "1234567"
  // becomes "1234.567", then "1.234.567".
  QString whole = QString::number(magnitude / 100);
  if (grouped)
    for (int i = int(whole.size()) - 3; i > 0; i -= 3) whole.insert(i, QLatin1Char('.'));
  const QString fraction = QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
  return (negative ? QStringLiteral("-") : QString()) + whole + QLatin1Char(',') + fraction;
}

}  // namespace

QString formatEuroCents(qint64 cents) { return formatEuro(cents, true) + QStringLiteral(" €"); }
QString formatEuroPlain(qint64 cents) { return formatEuro(cents, false) + QStringLiteral(" €"); }
// Zero becomes an empty text, which parseEuroToCents reads as none and parseEuroToCentsOrZero as
// 0.
QString formatCentsPlain(qint64 cents) { return cents == 0 ? QString() : formatEuro(cents, false); }
QString formatCentsDecimal(qint64 cents) { return formatEuro(cents, false); }
QString formatCentsWithEuroSign(qint64 cents) { return formatEuro(cents, false) + QStringLiteral(" €"); }
QString formatCentsWithEur(qint64 cents) { return formatEuro(cents, false) + QStringLiteral(" EUR"); }

std::optional<qint64> parseEuroToCents(const QString& text) {
  // Only the ends are trimmed of every kind of space; inside, only plain
  // blanks are separators, so a pasted "1\u00A0000" is refused rather than
  // read as a thousand.
  QString compact = text.trimmed();
  compact.remove(QChar(0x20AC));
  compact.remove(QLatin1Char(' '));
  bool negative = false;
  // Blanks and euro signs are gone by now, so "- 5 €" is negative too. Only one minus is taken
  // off; a second fails the character check.
  if (compact.startsWith(QLatin1Char('-'))) {
    negative = true;
    compact.remove(0, 1);
  }
  if (compact.isEmpty()) return std::nullopt;
  for (const QChar c : std::as_const(compact))
    if (!c.isDigit() && c != QLatin1Char('.') && c != QLatin1Char(',')) return std::nullopt;
  // Digits only (QChar::isDigit also admits other scripts' digits).
  for (const QChar c : std::as_const(compact))
    if (c.isDigit() && (c < QLatin1Char('0') || c > QLatin1Char('9'))) return std::nullopt;
  QString whole = compact;
  QString fraction;
  // The last mark decides: "1.234,56" splits into "1.234" and "56", giving 123456 cents. In
  // "1.234" three digits follow, so the dot groups thousands and the result is 123400.
  const qsizetype mark = std::max(compact.lastIndexOf(QLatin1Char('.')), compact.lastIndexOf(QLatin1Char(',')));
  if (mark >= 0) {
    const qsizetype after = compact.size() - mark - 1;
    if (after == 1 || after == 2) {
      whole = compact.left(mark);
      fraction = compact.mid(mark + 1);
    }
  }
  whole.remove(QLatin1Char('.'));
  whole.remove(QLatin1Char(','));
  if (fraction.contains(QLatin1Char('.')) || fraction.contains(QLatin1Char(','))) return std::nullopt;
  if (whole.isEmpty() && fraction.isEmpty()) return std::nullopt;
  // Fifteen digits times 100 stay below 10^17, well inside qint64. Leading zeros count towards the
  // limit.
  if (whole.size() > 15) return std::nullopt;  // beyond any amount, and beyond qint64 cents
  const qint64 euros = whole.isEmpty() ? 0 : whole.toLongLong();
  // A single digit means tenths: "12,5" is 1250 cents, not 1205.
  const qint64 part = fraction.isEmpty() ? 0 : (fraction.size() == 1 ? fraction.toLongLong() * 10 : fraction.toLongLong());
  const qint64 cents = euros * 100 + part;
  return negative ? -cents : cents;
}

qint64 parseEuroToCentsOrZero(const QString& text) { return parseEuroToCents(text).value_or(0); }

std::optional<QString> validateEuroAmount(const QString& text) {
  // None means "no complaint". A typed "0" passes, because the test asks whether there is a value,
  // not whether it differs from zero.
  if (text.trimmed().isEmpty() || parseEuroToCents(text)) return std::nullopt;
  return QStringLiteral("Ungültiger Betrag");
}

}  // namespace tolvane
