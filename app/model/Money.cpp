#include "model/Money.h"

namespace tolvane {

QString formatEuroCents(qint64 cents) {
  // The magnitude as unsigned, so that the smallest qint64 has one too.
  const quint64 magnitude = cents < 0 ? quint64(0) - quint64(cents) : quint64(cents);
  const QString digits = QString::number(magnitude / 100);
  QString euros;
  euros.reserve(digits.size() + digits.size() / 3);
  for (qsizetype i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) euros += QLatin1Char('.');
    euros += digits.at(i);
  }
  QString text;
  if (cents < 0) text += QLatin1Char('-');
  text += euros;
  text += QLatin1Char(',');
  text += QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
  text += QStringLiteral(" €");
  return text;
}

}  // namespace tolvane
