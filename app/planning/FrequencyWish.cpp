/*
 * Reads a visiting frequency out of free German text and settles which one applies. Text first
 * goes through normalizeWishText, whose lower-case, umlaut-free output is the form the patterns
 * are written for. parseFrequencyWish tries the longer rhythms before the weekly ones, while
 * stripFrequencyPhrases cuts weekly phrasings out of the text; both share perWeekCount.
 * effectiveFrequency and storedFrequencyOrDefault fall back to weeklyOnce, so their callers get a
 * value in every case.
 */
#include "planning/FrequencyWish.h"

#include <QRegularExpression>

namespace tolvane {

namespace {

using Re = QRegularExpression;

// The lookbehind keeps a count from starting inside a word: "kein termin pro woche" is not read as
// "ein termin pro woche". Capture 1 holds the count for numberWordValue.
const Re& perWeekCount() {
  static const Re re(QStringLiteral(
      "(?<![\\w])(\\d+|ein|eins|zwei|drei|vier|fuenf)\\s*(?:termine?n?\\s*)?(?:(?:x|×|-?mal)\\s*(?:(?:pro|die|in "
      "der|je|/)\\s*)?(?:woche\\b|woe?\\b|w[o]?e?chentl\\w*\\.?)|(?:pro|die|in der|je|/)\\s*(?:woche\\b|woe?\\b)|"
      "w[o]?e?chentl\\w*\\.?)"));
  return re;
}

const Re& weeklyCombined() {
  static const Re re(QStringLiteral(
      "\\b(?:einmal|1x)\\s*(?:woechentlich|wochentlich|pro woche)\\b|\\bjede woche\\b|(?<![a-z])w(?:oe|o)chentl\\w*\\.?"));
  return re;
}

}  // namespace

QString normalizeWishText(const QString& text) {
  static const Re blanks(QStringLiteral("\\s+"));
  // Lower-casing comes first so that the replacements below also cover Ä, Ö and Ü.
  QString s = text.toLower();
  s.replace(QChar(u'ä'), QStringLiteral("ae")).replace(QChar(u'ö'), QStringLiteral("oe")).replace(QChar(u'ü'), QStringLiteral("ue"));
  s.replace(QChar(u'ß'), QStringLiteral("ss"));
  s.replace(blanks, QStringLiteral(" "));
  return s.trimmed();
}

QString stripFrequencyPhrases(const QString& text) {
  static const Re blanks(QStringLiteral("\\s+"));
  QString s = normalizeWishText(text);
  // The counted phrase has to go first: "2x woechentlich mo" becomes "mo", whereas weeklyCombined
  // would take just the second word and leave "2x" behind.
  s.replace(perWeekCount(), QStringLiteral(" "));
  s.replace(weeklyCombined(), QStringLiteral(" "));
  s.replace(blanks, QStringLiteral(" "));
  return s.trimmed();
}

std::optional<qint64> numberWordValue(const QString& captured) {
  if (captured == QLatin1String("ein") || captured == QLatin1String("eins")) return 1;
  if (captured == QLatin1String("zwei") || captured == QLatin1String("zweite")) return 2;
  if (captured == QLatin1String("drei") || captured == QLatin1String("dritte")) return 3;
  if (captured == QLatin1String("vier")) return 4;
  if (captured == QLatin1String("fuenf")) return 5;
  bool ok = false;
  const qint64 n = captured.toLongLong(&ok);
  // Digits that overflow 64 bits fail here too.
  if (!ok) return std::nullopt;
  return n;
}

std::optional<AppointmentFrequency> parseFrequencyWish(const QString& text) {
  static const Re weeks(QStringLiteral(
      "(?<![a-zäöüß])(?:alle|jede|jeden|jedes|im|nur jede)\\s*(\\d+|zwei|zweite|dritte|drei)(?:te|ten)?\\s*\\.?\\s*"
      "(?:-\\s*)?wochen?(?:-?rhythmus)?"));
  static const Re days(QStringLiteral("(?:alle|jede)\\s*(\\d+)\\s*tage?"));
  static const Re fortnightly(QStringLiteral("\\b(?:14|vierzehn)\\s*-?\\s*taegig\\b|zweiwoechentlich|\\bjede zweite\\b"));
  static const Re threeWeekly(QStringLiteral("\\b(?:21|einundzwanzig)\\s*-?\\s*taegig\\b|dreiwoechentlich|\\bjede dritte\\b"));
  static const Re onceAWeek(QStringLiteral("\\b(?:einmal|1x)\\s*(?:woechentlich|wochentlich|pro woche)\\b"));
  static const Re weeklyWord(QStringLiteral("(?<![a-z])w(?:oe|o)chentl"));
  static const Re everyWeek(QStringLiteral("\\bjede woche\\b"));

  const QString t = normalizeWishText(text);
  if (t.isEmpty()) return std::nullopt;
  // A hit here is final: "alle 4 wochen" gives none instead of being tried against later patterns.
  // In "jede zweite woche" the capture is "zwei", and the optional ending takes the "te".
  if (const auto m = weeks.match(t); m.hasMatch()) {
    const auto n = numberWordValue(m.captured(1));
    if (n == 2) return AppointmentFrequency::everyTwoWeeks;
    if (n == 3) return AppointmentFrequency::everyThreeWeeks;
    return std::nullopt;
  }
  // Other day counts, such as "alle 10 tage", fall through to the patterns below.
  if (const auto m = days.match(t); m.hasMatch()) {
    bool ok = false;
    const qint64 n = m.captured(1).toLongLong(&ok);
    if (ok && n == 14) return AppointmentFrequency::everyTwoWeeks;
    if (ok && n == 21) return AppointmentFrequency::everyThreeWeeks;
    if (ok && n == 7) return AppointmentFrequency::weeklyOnce;
  }
  // Has to run before perWeekCount, which would read "zweiwoechentlich" as "zwei" plus
  // "woechentlich", that is, twice a week.
  if (fortnightly.match(t).hasMatch()) return AppointmentFrequency::everyTwoWeeks;
  if (threeWeekly.match(t).hasMatch()) return AppointmentFrequency::everyThreeWeeks;
  if (const auto m = perWeekCount().match(t); m.hasMatch()) {
    // Counts outside 1 to 5 and unconvertible ones give none; "6x pro woche" is not lowered to
    // five.
    switch (numberWordValue(m.captured(1)).value_or(0)) {
      case 1: return AppointmentFrequency::weeklyOnce;
      case 2: return AppointmentFrequency::weeklyTwice;
      case 3: return AppointmentFrequency::weeklyThrice;
      case 4: return AppointmentFrequency::weeklyFourTimes;
      case 5: return AppointmentFrequency::weeklyFiveTimes;
      default: return std::nullopt;
    }
  }
  if (onceAWeek.match(t).hasMatch() || weeklyWord.match(t).hasMatch() || everyWeek.match(t).hasMatch())
    return AppointmentFrequency::weeklyOnce;
  return std::nullopt;
}

AppointmentFrequency effectiveFrequency(std::optional<AppointmentFrequency> byHand,
                                        std::optional<AppointmentFrequency> fromText,
                                        std::optional<AppointmentFrequency> stored) {
  if (byHand) return *byHand;
  if (fromText) return *fromText;
  return stored.value_or(AppointmentFrequency::weeklyOnce);
}

QString frequencyPreferenceKey(qint64 patientId) {
  return QStringLiteral("add_appt_frequency_") + QString::number(patientId);
}

AppointmentFrequency storedFrequencyOrDefault(const std::optional<QString>& stored) {
  if (stored) {
    const auto& names = EnumInfo<AppointmentFrequency>::names;
    // The position in names is cast to the enum, so the names must stand in the order of the enum
    // values, counted from 0.
    for (std::size_t i = 0; i < names.size(); ++i)
      if (*stored == QLatin1String(names[i])) return AppointmentFrequency(i);
  }
  return AppointmentFrequency::weeklyOnce;
}

}  // namespace tolvane
