/*
 * Matches values read off a scan against the insurers and treatments passed in, and repairs or
 * extracts dates. Both lookups try the strictest comparison first and loosen it step by step,
 * giving up when the loosest step stays ambiguous. They skip deleted entries and return copies, so
 * a result does not depend on the list it came from. No state is kept between calls except one
 * compiled date pattern.
 */
#include "scanreading/ScanValueRules.h"

#include <QRegularExpression>

#include <algorithm>

namespace tolvane {

QString normalizeForMatch(const QString& text) {
  QString spelt;
  for (const QChar c : text.toLower()) {
    if (c == QChar(0xE4)) spelt += QStringLiteral("ae");
    else if (c == QChar(0xF6)) spelt += QStringLiteral("oe");
    else if (c == QChar(0xFC)) spelt += QStringLiteral("ue");
    else if (c == QChar(0xDF)) spelt += QStringLiteral("ss");
    else spelt += c;
  }
  QString out;
  bool gap = false;
  for (const QChar c : spelt) {
    const bool kept = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
    if (kept) {
      // The blank is written only when another kept character follows, which trims both ends:
      // "Müller & Co." gives "mueller co". Accented letters are not folded here but count as a
      // gap, so "é" splits a word.
      if (gap && !out.isEmpty()) out += QLatin1Char(' ');
      gap = false;
      out += c;
    } else {
      gap = true;
    }
  }
  return out;
}

std::optional<AccidentInsurer> findAccidentInsurer(const QString& text, const QList<AccidentInsurer>& insurers) {
  const QString q = normalizeForMatch(text);
  if (q.size() < 3) return std::nullopt;
  QList<const AccidentInsurer*> live;
  for (const AccidentInsurer& insurer : insurers) {
    if (!insurer.deleted) live.append(&insurer);
  }
  for (const AccidentInsurer* insurer : live) {
    const QString ik = insurer->ik.value_or(QString()).trimmed();
    // The folded text keeps its gaps, so a number printed in blocks with blanks is not found. The
    // first insurer in list order wins here, without a check for a second hit.
    if (ik.size() >= 9 && q.contains(ik)) return *insurer;
  }
  const AccidentInsurer* exact = nullptr;
  int exactCount = 0;
  for (const AccidentInsurer* insurer : live) {
    if (normalizeForMatch(insurer->name) == q) {
      exact = insurer;
      ++exactCount;
    }
  }
  if (exactCount == 1) return *exact;
  const AccidentInsurer* partial = nullptr;
  int partialCount = 0;
  for (const AccidentInsurer* insurer : live) {
    const QString name = normalizeForMatch(insurer->name);
    // Containment works both ways, so a scanned fragment of a name fits as well as a name inside a
    // longer line. The minimum of six keeps short names out of this step; they can still match
    // exactly above.
    if (name.size() >= 6 && (q.contains(name) || name.contains(q))) {
      partial = insurer;
      ++partialCount;
    }
  }
  if (partialCount == 1) return *partial;
  return std::nullopt;
}

int fixScannedBirthYear(int year, int currentYear) {
  if (year >= 1900 && year <= currentYear) return year;
  // Adding 100 before the second remainder keeps the result at 0 to 99 for negative years too.
  // With 2025 as the current year, 1061 gives 61, and since 2061 lies ahead the answer is 1961.
  const int twoDigits = ((year % 100) + 100) % 100;
  return 2000 + twoDigits > currentYear ? 1900 + twoDigits : 2000 + twoDigits;
}

QDate fixScannedBirthYear(const QDate& date, int currentYear) {
  if (!date.isValid()) return date;
  const int year = fixScannedBirthYear(date.year(), currentYear);
  if (year == date.year()) return date;
  const QDate first(year, date.month(), 1);
  // A 29 February moved to a year without one becomes the 28th instead of an invalid date.
  return QDate(year, date.month(), std::min(date.day(), first.daysInMonth()));
}

std::optional<QDate> firstDateInText(const QString& text) {
  static const QRegularExpression datePattern(
      QStringLiteral("(?<!\\d)(?:(\\d{4})-(\\d{1,2})-(\\d{1,2})|(\\d{1,2})\\s*[.,/]\\s*(\\d{1,2})\\s*[.,/]\\s*(\\d{4}|\\d{2}))(?!\\d)"));
  auto it = datePattern.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    QDate date;
    if (m.capturedLength(1) > 0) {
      date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    } else {
      int year = m.captured(6).toInt();
      // "12.05.61" therefore reads as 2061; fixScannedBirthYear is what brings a birth date back
      // to 1961.
      if (m.capturedLength(6) == 2) year += 2000;
      date = QDate(year, m.captured(5).toInt(), m.captured(4).toInt());
    }
    // An impossible date such as 31.02.2024 is passed over, and the search goes on to the next
    // match.
    if (date.isValid()) return date;
  }
  return std::nullopt;
}

std::optional<Treatment> matchScannedTreatment(const QString& name, const QList<Treatment>& treatments,
                                               bool professionalAssociation) {
  const QString q = name.trimmed().toLower();
  if (q.isEmpty()) return std::nullopt;
  const auto same = [&q](const std::optional<QString>& text) { return text && text->trimmed().toLower() == q; };
  const auto hasBg = [](const Treatment& t) { return t.bgPositionNumber && !t.bgPositionNumber->trimmed().isEmpty(); };
  // Of several candidates, a professional association prescription takes
  // one with a BG position number when there is one.
  const auto preferred = [&](const QList<const Treatment*>& found) -> const Treatment* {
    if (professionalAssociation)
      for (const Treatment* t : found)
        if (hasBg(*t)) return t;
    return found.isEmpty() ? nullptr : found.first();
  };
  QList<const Treatment*> exact;
  for (const auto& t : treatments) {
    if (t.deleted) continue;
    if (same(t.shortName) || same(t.positionNumber) || (professionalAssociation && same(t.bgPositionNumber)))
      exact << &t;
  }
  if (const Treatment* t = preferred(exact)) return *t;
  QList<const Treatment*> partial;
  for (const auto& t : treatments)
    if (!t.deleted && t.name.toLower().contains(q)) partial << &t;
  // Unlike the exact step, which takes the first of several, a name match must be the only one.
  // For a professional association prescription, one sole candidate with a BG number still settles
  // it.
  if (partial.size() == 1) return *partial.first();
  if (professionalAssociation && partial.size() > 1) {
    QList<const Treatment*> withBg;
    for (const Treatment* t : partial)
      if (hasBg(*t)) withBg << t;
    if (withBg.size() == 1) return *withBg.first();
  }
  return std::nullopt;
}


}  // namespace tolvane
