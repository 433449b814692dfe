/*
 * Turns German free text about when somebody has time into time windows per weekday (0 = Monday)
 * and per calendar date. parseDated first takes out what belongs to dates, to weeks such as
 * "nächste woche" or to words such as "heute". The rest is rewritten step by step into weekday
 * tokens like "#mo" and time tokens like "§08:00-12:00", which parseWeekly collects per day. The
 * rewriting steps depend on their order, since later patterns expect the tokens and blanks that
 * earlier ones leave behind. What follows a word such as "außer" is parsed on its own and then
 * applied to the part before it. toDateRanges joins dated and weekly windows into concrete ranges.
 */
#include "appointments/availability/AvailabilityTextParser.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>
#include <functional>

namespace tolvane {

namespace {

using Match = QRegularExpressionMatch;
using Re = QRegularExpression;

// Patterns work on ASCII word, digit and space classes (no Unicode
// properties), so "ä ö ü ß" are no word letters for \b.
Re compile(const QString& pattern, bool caseInsensitive = false) {
  // The callers keep their patterns in static variables, so the cost of compiling and optimizing
  // falls due once per pattern and not on each parse.
  Re re(pattern, caseInsensitive ? Re::CaseInsensitiveOption : Re::NoPatternOption);
  re.optimize();
  return re;
}

// Every match replaced by what the callback makes of it; the callback sees
// matches of the unchanged text.
QString replaceEach(const QString& text, const Re& re, const std::function<QString(const Match&)>& with) {
  QString out;
  qsizetype last = 0;
  auto it = re.globalMatch(text);
  if (!it.hasNext()) return text;
  out.reserve(text.size() + 16);
  while (it.hasNext()) {
    const Match m = it.next();
    out += QStringView(text).mid(last, m.capturedStart() - last);
    out += with(m);
    last = m.capturedEnd();
  }
  out += QStringView(text).mid(last);
  return out;
}

// The replacement is inserted literally: a "\1" in it would not be read as a group reference,
// unlike with QString::replace.
QString replaceWith(const QString& text, const Re& re, const QString& replacement) {
  return replaceEach(text, re, [&](const Match&) { return replacement; });
}

QString collapseBlanks(const QString& text) {
  static const Re blanks = compile(QStringLiteral("\\s+"));
  return replaceWith(text, blanks, QStringLiteral(" ")).trimmed();
}

QStringList splitPieces(const QString& text) {
  static const Re blanks = compile(QStringLiteral("\\s+"));
  QStringList out;
  for (const QString& piece : text.split(blanks, Qt::SkipEmptyParts))
    if (!piece.trimmed().isEmpty()) out << piece;
  return out;
}

// ---- the word tables

struct WeekdayWord {
  const char* word;
  int number;  // 1 = Monday … 7 = Sunday
};
// The words are lower case because they are looked up in lowered text, and plain ASCII because
// they are decoded as Latin-1. Misspellings such as "dinstag" are listed like any other word. The
// array size must match the entries: a larger one would leave null words at the end.
constexpr std::array<WeekdayWord, 30> kWeekdayWords = {{
    {"mo", 1},        {"montag", 1},     {"montags", 1},    {"montgs", 1},     {"di", 2},
    {"dienstag", 2},  {"dienstags", 2},  {"dinstag", 2},    {"mi", 3},         {"mittwoch", 3},
    {"mittwochs", 3}, {"mitwoch", 3},    {"mitwochs", 3},   {"do", 4},         {"donnerstag", 4},
    {"donnerstags", 4}, {"fr", 5},       {"freitag", 5},    {"freitags", 5},   {"fretags", 5},
    {"fretag", 5},    {"freitgs", 5},    {"freitg", 5},     {"sa", 6},         {"samstag", 6},
    {"samstags", 6},  {"so", 7},         {"sonntag", 7},    {"sonntags", 7},   {"sontag", 7},
}};

// The position in this list is the weekday index used in the patterns (0 = Monday), and day ranges
// are cut out of it with mid(), so the order must not change.
const QStringList& weekdayTokens() {
  static const QStringList tokens = {QStringLiteral("#mo"), QStringLiteral("#di"), QStringLiteral("#mi"),
                                     QStringLiteral("#do"), QStringLiteral("#fr"), QStringLiteral("#sa"),
                                     QStringLiteral("#so")};
  return tokens;
}

// The values run from 1 to 7 like QDate::dayOfWeek(), which datesMatchWeekdays relies on; as an
// index into weekdayTokens() they need 1 subtracted.
const QHash<QString, int>& weekdayNumbers() {
  static const QHash<QString, int> map = [] {
    QHash<QString, int> m;
    for (const auto& w : kWeekdayWords) m.insert(QString::fromLatin1(w.word), w.number);
    return m;
  }();
  return map;
}

// The window must have the exact form "HH:mm-HH:mm": markTimes cuts the hours and minutes out by
// position and also puts the text behind "§" as it is.
struct DayPart {
  const char* phrase;  // UTF-8
  const char* window;
};
// markTimes tries the phrases together with an hour in this order, so a longer phrase has to stand
// before one it contains. "spät abends 21" becomes 21:00-23:00; with "abends" tried first it would
// end at 22:00.
constexpr std::array<DayPart, 21> kDayParts = {{
    {"den ganzen tag", "00:00-23:59"},  {"ganzen tag", "00:00-23:59"},     {"früh morgens", "06:00-08:00"},
    {"frühmorgens", "06:00-08:00"},     {"früh am morgen", "06:00-08:00"}, {"in der früh", "06:00-08:00"},
    {"sehr früh", "06:00-08:00"},       {"ganz früh", "06:00-08:00"},      {"früh", "06:00-08:00"},
    {"morgens", "06:00-10:00"},         {"vormittags", "09:00-12:00"},     {"vormittag", "09:00-12:00"},
    {"nachmittags", "14:00-18:00"},     {"nachmittag", "14:00-18:00"},     {"späten nachmittag", "16:00-18:00"},
    {"mittags", "12:00-14:00"},         {"mittag", "12:00-14:00"},         {"spät abends", "21:00-23:00"},
    {"abends", "18:00-22:00"},          {"abend", "18:00-22:00"},          {"nachts", "22:00-23:59"},
}};

// Longest first, equal lengths in table order, escaped, joined by "|".
QString alternation(QStringList words) {
  // A regular expression takes the first alternative that fits, so "montags" has to be offered
  // before "montag" and "mo".
  std::stable_sort(words.begin(), words.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
  for (QString& w : words) w = Re::escape(w);
  return words.join(QLatin1Char('|'));
}

const QString& weekdayAlternation() {
  static const QString w = [] {
    QStringList words;
    for (const auto& e : kWeekdayWords) words << QString::fromLatin1(e.word);
    return alternation(words);
  }();
  return w;
}

const QString& dayPartAlternation() {
  static const QString d = [] {
    QStringList words;
    for (const auto& e : kDayParts) words << QString::fromUtf8(e.phrase);
    return alternation(words);
  }();
  return d;
}

const QHash<QString, QString>& dayPartWindows() {
  static const QHash<QString, QString> map = [] {
    QHash<QString, QString> m;
    for (const auto& e : kDayParts) m.insert(QString::fromUtf8(e.phrase), QString::fromLatin1(e.window));
    return m;
  }();
  return map;
}

// The alternation is one capture group. A pattern that uses it twice finds the two weekdays in
// groups 1 and 2, and further groups count on from there.
const QString kTokenAlt = QStringLiteral("(#mo|#di|#mi|#do|#fr|#sa|#so)");
const QString kFullDay = QStringLiteral("§00:00-23:59");

TimeWindow fullDay() { return TimeWindow{TimeOfDay{0, 0}, TimeOfDay{23, 59}}; }

QString parserTwoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// The time token, or a blank when a bound is out of range (such a time is
// dropped, never turned into a window like 25:00). 24:00 is the end of the
// day: as an end it is the day's last minute, as a start midnight.
QString timeToken(int h1, int m1, int h2, int m2) {
  if (h1 == 24 && m1 == 0) h1 = 0;
  if (h2 == 24 && m2 == 0) {
    h2 = 23;
    m2 = 59;
  }
  // Only an exact 24:00 was rewritten above, so 24:30 still has the hour 24 and is dropped here.
  // An end before the start passes; parseTimeToken deals with it.
  if (h1 > 23 || h2 > 23 || m1 > 59 || m2 > 59 || h1 < 0 || h2 < 0 || m1 < 0 || m2 < 0) return QStringLiteral(" ");
  return QStringLiteral("§") + parserTwoDigits(h1) + QLatin1Char(':') + parserTwoDigits(m1) + QLatin1Char('-') + parserTwoDigits(h2) +
         QLatin1Char(':') + parserTwoDigits(m2);
}

// An optional minutes group that took no part in the match is empty and counts as 0, so "8" reads
// as 8:00.
int capturedInt(const Match& m, int group) {
  const QString text = m.captured(group);
  return text.isEmpty() ? 0 : text.toInt();
}

WeeklyPattern allSevenFullDay() {
  WeeklyPattern p;
  for (int d = 0; d < 7; ++d) p.insert(d, {fullDay()});
  return p;
}

// Also true for a pattern without any day at all, as it comes back for empty text.
bool everyListEmpty(const WeeklyPattern& p) {
  return std::all_of(p.begin(), p.end(), [](const QList<TimeWindow>& l) { return l.isEmpty(); });
}

// The lookarounds name the umlauts and "ß" explicitly, because \b would see a word boundary next
// to such a letter.
const Re& exceptionWordPattern() {
  static const Re re = compile(QStringLiteral("(?<![a-zäöüß])(?:außer|ausser|ausgenommen)(?![a-zäöüß])"), true);
  return re;
}

// Adds windows to a day of the dated list, creating it in text order.
QList<TimeWindow>& dayList(DatedWindows& dated, const QDate& date) {
  for (DatedDay& d : dated)
    if (d.date == date) return d.windows;
  // Appending may move the entries, so a reference returned earlier must not be used after a call
  // that adds a new date.
  dated.append(DatedDay{date, {}});
  return dated.last().windows;
}

}  // namespace

QString TimeWindow::toString() const {
  return parserTwoDigits(start.hour) + QLatin1Char(':') + parserTwoDigits(start.minute) + QLatin1Char('-') + parserTwoDigits(end.hour) +
         QLatin1Char(':') + parserTwoDigits(end.minute);
}

// Null means that the date is not named at all, which differs from a named date with an empty
// list. The pointer leads into the passed list and is good only as long as that list lives
// unchanged.
const QList<TimeWindow>* windowsOfDay(const DatedWindows& dated, const QDate& date) {
  for (const DatedDay& d : dated)
    if (d.date == date) return &d.windows;
  return nullptr;
}

// The letters ruled out on both sides keep "morgens" from being read as tomorrow and "morgen" from
// being found inside "übermorgen".
const QRegularExpression& relativeDayWordPattern() {
  static const Re re = compile(QStringLiteral("(?<![a-zäöüß])(übermorgen|morgen|heute)(?![a-zäöüß])"), true);
  return re;
}

// From hour 24 on, the result is the midnight that ends the day and the minute is ignored. It is
// reached by adding a calendar day to the local midnight.
DateTime atTimeOfDay(const QDate& date, int hour, int minute) {
  if (hour >= 24) return DateTime::local(date.year(), date.month(), date.day()).addDays(1);
  return DateTime::local(date.year(), date.month(), date.day(), hour, minute);
}

// ================================================================ weekly

WeeklyPattern AvailabilityTextParser::parseWeekly(const QString& text, const DateTime& reference) const {
  // The first exception word splits the text. This happens before any rewriting because its
  // position refers to the unchanged text.
  const Match ex = exceptionWordPattern().match(text);
  if (ex.hasMatch()) return parseWeeklyWithExceptions(text, ex.capturedStart(), ex.capturedLength(), reference);

  const QString t = tokenize(text, reference);
  if (t.isEmpty()) return {};
  static const Re soon = compile(
      QStringLiteral("(?<![a-zäöüß])(?:kurzfristig\\w*|jederzeit|egal wann|asap|so schnell wie möglich|"
                     "schnellstmöglich)"),
      true);
  // "jederzeit" or "asap" means the whole week only when the text yields no weekday and no time
  // token; "jederzeit montags" stays a statement about Monday.
  if (!t.contains(QLatin1Char('#')) && !t.contains(QStringLiteral("§")) && soon.match(t).hasMatch())
    return allSevenFullDay();

  WeeklyPattern pattern;
  std::optional<int> current;
  for (const QString& piece : t.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    if (piece.startsWith(QLatin1Char('#'))) {
      // A "#" piece that is no weekday token (typed by the user) ends the
      // current weekday: its times belong to nobody.
      current = weekdayOfToken(piece);
      if (current && !pattern.contains(*current)) pattern.insert(*current, {});
      continue;
    }
    if (piece.startsWith(QStringLiteral("§"))) {
      // A time token without a current weekday is skipped. Usually there is one, because
      // pairDaysWithTimes writes a weekday token in front of each group of times.
      if (!current) continue;
      if (const auto w = parseTimeToken(piece)) pattern[*current].append(*w);
    }
  }
  // From here on the pattern has all seven keys, and days the text does not name hold an empty
  // list. Text that leaves no tokens has already returned an empty pattern above.
  for (int d = 0; d < 7; ++d)
    if (!pattern.contains(d)) pattern.insert(d, {});
  // Overlapping times of one day become one window: "montag 8-12 und 10-14" ends as 08:00-14:00.
  for (auto it = pattern.begin(); it != pattern.end(); ++it) *it = mergeWindows(*it);
  return pattern;
}

// Applies the exception in one of three ways. Weekdays without a time are removed: "immer außer
// mittwoch" leaves six days. Single hours are cut out: "montag 8-12 außer 10 uhr" leaves
// 08:00-10:00 and 11:00-12:00. Other times replace the windows of their day: "mo-fr außer mittwoch
// 14-18" gives Wednesday 14:00-18:00.
WeeklyPattern AvailabilityTextParser::parseWeeklyWithExceptions(const QString& text, qsizetype at, qsizetype length,
                                                                 const DateTime& reference) const {
  const QString basePart = text.left(at);
  const QString exceptionPart = text.mid(at + length);
  WeeklyPattern base = parseWeekly(basePart, reference);
  // The simple reading has to be tried first, because the full parser cannot tell a single hour
  // from a range once both are time tokens.
  std::optional<WeeklyPattern> simple = parseSimpleExceptions(exceptionPart, reference);
  const bool isSimple = simple.has_value();
  const WeeklyPattern ex = isSimple ? *simple : parseWeekly(exceptionPart, reference);
  // An exception part that yields no windows changes nothing.
  if (everyListEmpty(ex)) return base;
  const bool wholeDays = !isSimple && !namesTime(exceptionPart, reference);
  // An exception with nothing usable before it is taken from the full week: "außer montags" means
  // Tuesday to Sunday, all day.
  if ((wholeDays || isSimple) && everyListEmpty(base)) base = allSevenFullDay();
  for (auto it = ex.begin(); it != ex.end(); ++it) {
    if (it->isEmpty()) continue;
    if (wholeDays) {
      base.remove(it.key());
    } else if (isSimple) {
      QList<TimeWindow> list = base.value(it.key());
      for (const TimeWindow& w : *it) list = subtractWindow(list, w);
      base.insert(it.key(), list);
    } else {
      base.insert(it.key(), *it);
    }
  }
  return base;
}

// Reads exceptions made up of weekdays and single hours only, where each hour stands for the 60
// minutes from it: "freitags 14 uhr" gives Friday 14:00-15:00. Any other piece, such as the hyphen
// of a range, gives up with nullopt and leaves the text to parseWeekly.
std::optional<WeeklyPattern> AvailabilityTextParser::parseSimpleExceptions(const QString& text,
                                                                           const DateTime& reference) const {
  static const Re fillers = compile(QStringLiteral("\\b(?:uhr|um|gegen|und)\\b"));
  static const Re marks = compile(QStringLiteral("[,;+/&]"));
  static const Re hourPiece = compile(QStringLiteral("\\A(\\d{1,2})(?:[:.](\\d{2}))?\\z"));
  QString hyphened = text;
  hyphened.replace(QLatin1Char('-'), QStringLiteral(" - "));
  QString s = expandDayGroups(markWeekdays(hyphened, reference)).toLower();
  s = replaceWith(s, fillers, QStringLiteral(" "));
  s = replaceWith(s, marks, QStringLiteral(" "));
  const QStringList pieces = splitPieces(s.trimmed());

  WeeklyPattern collected;
  QList<int> current;
  bool lastWasHour = false;
  for (const QString& piece : pieces) {
    if (piece.startsWith(QLatin1Char('#'))) {
      const auto day = weekdayOfToken(piece);
      if (!day) return std::nullopt;
      // A weekday after an hour starts a new group, while weekdays in a row share the hours that
      // follow. "montag dienstag 10 freitag 14" gives 10:00-11:00 on Monday and Tuesday and
      // 14:00-15:00 on Friday.
      if (lastWasHour) current.clear();
      current.append(*day);
      lastWasHour = false;
      continue;
    }
    const Match m = hourPiece.match(piece);
    if (!m.hasMatch()) return std::nullopt;
    const int h = m.captured(1).toInt();
    const int minute = capturedInt(m, 2);
    if (h > 23 || minute > 59) return std::nullopt;
    // Hour 23 ends at 23:59, since an end of 24:00 would be outside the hours used in the windows
    // here.
    const TimeWindow w{TimeOfDay{h, minute}, h == 23 ? TimeOfDay{23, 59} : TimeOfDay{h + 1, minute}};
    // Hours named before any weekday hold for all seven days.
    const QList<int> days = current.isEmpty() ? QList<int>{0, 1, 2, 3, 4, 5, 6} : current;
    for (int d : days) collected[d].append(w);
    lastWasHour = true;
  }
  // Weekdays without any hour also end here, so that the caller can treat them as whole days.
  if (collected.isEmpty()) return std::nullopt;
  return collected;
}

// Cuts one window out of each of the others and keeps what is left on either side. Windows that
// merely touch the cut stay whole: 08:00-10:00 is not changed by a cut of 10:00-11:00.
QList<TimeWindow> AvailabilityTextParser::subtractWindow(const QList<TimeWindow>& windows, const TimeWindow& cut) const {
  QList<TimeWindow> out;
  for (const TimeWindow& x : windows) {
    const bool overlaps = x.startMinutes() < cut.endMinutes() && cut.startMinutes() < x.endMinutes();
    if (!overlaps) {
      out.append(x);
      continue;
    }
    // A remainder counts only from five minutes on, at either side. Cutting 08:03-09:00 out of
    // 08:00-12:00 leaves 09:00-12:00 and drops the first three minutes.
    if (cut.startMinutes() > x.startMinutes() + 4) out.append(TimeWindow{x.start, cut.start});
    if (x.endMinutes() >= cut.endMinutes() + 5) out.append(TimeWindow{cut.end, x.end});
  }
  return out;
}

// Once sorted by start, a window can only overlap the last one put out, so one pass is enough.
// Touching windows join too: 08:00-10:00 and 10:00-12:00 become 08:00-12:00, and a window inside
// another disappears.
QList<TimeWindow> AvailabilityTextParser::mergeWindows(const QList<TimeWindow>& windows) const {
  QList<TimeWindow> sorted = windows;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const TimeWindow& a, const TimeWindow& b) { return a.startMinutes() < b.startMinutes(); });
  QList<TimeWindow> out;
  for (const TimeWindow& w : sorted) {
    if (!out.isEmpty() && w.startMinutes() <= out.last().endMinutes()) {
      if (w.endMinutes() > out.last().endMinutes()) out.last().end = w.end;
    } else {
      out.append(w);
    }
  }
  return out;
}

std::optional<TimeWindow> AvailabilityTextParser::parseTimeToken(const QString& text) const {
  static const Re re = compile(QStringLiteral("§(\\d{2}):(\\d{2})-(\\d{2}):(\\d{2})"));
  const Match m = re.match(text);
  if (!m.hasMatch()) return std::nullopt;
  const int h1 = m.captured(1).toInt(), m1 = m.captured(2).toInt();
  const int h2 = m.captured(3).toInt(), m2 = m.captured(4).toInt();
  if (h1 > 23 || h2 > 23 || m1 > 59 || m2 > 59) return std::nullopt;
  // Equal bounds describe no time span, so the token yields no window.
  if (h1 == h2 && m1 == m2) return std::nullopt;
  TimeWindow w{TimeOfDay{h1, m1}, TimeOfDay{h2, m2}};
  // A window that would run past midnight stops at the end of its day: "§22:00-06:00" becomes
  // 22:00-23:59.
  if (w.endMinutes() < w.startMinutes()) w.end = TimeOfDay{23, 59};
  return w;
}

// The comparison is exact and the tokens are lower case, so callers lower the text first.
// Something like "#1" typed by the user gives nullopt.
std::optional<int> AvailabilityTextParser::weekdayOfToken(const QString& text) const {
  const qsizetype i = weekdayTokens().indexOf(text);
  if (i < 0) return std::nullopt;
  return int(i);
}

// Runs the rewriting from the inside out: weekday words, day groups, times, then pairing. "Mo-Mi
// 8-12" becomes "#mo - #mi 8 - 12", then "#mo #di #mi 8 - 12", then "#mo #di #mi §08:00-12:00",
// and finally each day followed by the time. The blanks around the hyphens are needed because
// weekday words are looked up as pieces between blanks.
QString AvailabilityTextParser::tokenize(const QString& text, const DateTime& reference) const {
  QString hyphened = text;
  hyphened.replace(QLatin1Char('-'), QStringLiteral(" - "));
  return pairDaysWithTimes(markTimes(expandDayGroups(markWeekdays(hyphened, reference))));
}

// Stops before pairDaysWithTimes on purpose of the answer: that step gives days without a time the
// full-day token, after which "§" would be found for a bare weekday too.
bool AvailabilityTextParser::namesTime(const QString& text, const DateTime& reference) const {
  QString hyphened = text;
  hyphened.replace(QLatin1Char('-'), QStringLiteral(" - "));
  return markTimes(expandDayGroups(markWeekdays(hyphened, reference))).contains(QStringLiteral("§"));
}

QStringList AvailabilityTextParser::impossibleTimes(const QString& text) const {
  // A time is hours with optional minutes after ":" or "."; a number with
  // "." and two digits that a further "." follows is a date ("31.12.").
  const QString time = QStringLiteral("(\\d{1,2})(?:[:.](\\d{2}))?(?![\\d:]|\\.\\d|(?<=\\.\\d\\d)\\.)");
  // Only where the text plainly means a time of day: a range, a word such
  // as "ab" before it or "Uhr" after it. Ranges of other things ("2-3 mal",
  // "20-30 Minuten") are no times.
  static const Re re = compile(QStringLiteral("(?<![\\d.:])(?:\\b(ab|nach|bis|vor|um|gegen)\\s+)?") + time +
                               QStringLiteral("(?:\\s*(-|–|\\bbis\\b)\\s*") + time + QStringLiteral(")?(\\s*uhr\\b)?") +
                               QStringLiteral("(?!\\s*(?:tage?n?|tägig|termine?n?|mal|x|wochen?|wöchig|monate?n?|jahre?n?|"
                                              "minuten?|min|stunden?|std)\\b)"));
  // 24:00 is accepted as the end of the day, but 24:30, 25:00 and 8:75 are not.
  const auto impossible = [](const QString& hours, const QString& minutes) {
    const int h = hours.toInt();
    const int m = minutes.isEmpty() ? 0 : minutes.toInt();
    return h > 24 || m > 59 || (h == 24 && m > 0);
  };
  QStringList out;
  auto it = re.globalMatch(text.toLower());
  while (it.hasNext()) {
    const Match m = it.next();
    // Groups 1, 4 and 7 are the word before, the range sign and the "uhr" behind. A bare number
    // with none of them is not judged.
    const bool namedAsTime = !m.captured(1).isEmpty() || !m.captured(4).isEmpty() || !m.captured(7).isEmpty();
    if (!namedAsTime) continue;
    const bool bad = impossible(m.captured(2), m.captured(3)) ||
                     (!m.captured(4).isEmpty() && impossible(m.captured(5), m.captured(6)));
    if (!bad) continue;
    const qsizetype from = m.capturedStart(2);
    // Groups that took no part in the match report the end -1, so the maximum picks the last
    // digits really found. "ab 25 uhr" yields "25" and "8-26" yields "8-26".
    const qsizetype to = std::max({m.capturedEnd(2), m.capturedEnd(3), m.capturedEnd(5), m.capturedEnd(6)});
    out << text.mid(from, to - from);
  }
  return out;
}

// Gives nullopt when no impossible time is found, so callers can show the value as it comes.
// Otherwise the sentence, in singular or plural, quotes each piece as it stands in the text.
std::optional<QString> impossibleTimesWarning(const QString& text) {
  const QStringList bad = AvailabilityTextParser().impossibleTimes(text);
  if (bad.isEmpty()) return std::nullopt;
  QStringList quoted;
  for (const QString& piece : bad) quoted << QStringLiteral("„") + piece + QStringLiteral("“");
  return (bad.size() == 1 ? QStringLiteral("Diese Uhrzeit gibt es nicht: ") : QStringLiteral("Diese Uhrzeiten gibt es nicht: ")) +
         quoted.join(QStringLiteral(", ")) + QStringLiteral(". Stunden gehen von 0 bis 24, Minuten bis 59.");
}

// Replaces weekday words by tokens and clears away the filler words and signs that would keep days
// and times apart. The single steps build on each other and run on lowered text.
QString AvailabilityTextParser::markWeekdays(const QString& text, const DateTime& reference) const {
  const QString& W = weekdayAlternation();
  const QString& D = dayPartAlternation();
  static const Re weekend = compile(QStringLiteral("\\bwochenende(n|s)?\\b"));
  static const Re wordDot = compile(QStringLiteral("\\b(") + W + QStringLiteral(")\\."));
  static const Re slashPlus = compile(QStringLiteral("[/+]"));
  static const Re dayDashPart = compile(QStringLiteral("(") + W + QStringLiteral(")\\s*-\\s*(") + D + QStringLiteral(")\\b"));
  static const Re dayDashConnector =
      compile(QStringLiteral("(") + W + QStringLiteral(")\\s*-\\s+(?=(?:und|oder|bzw\\.?)\\s)"));
  static const Re dayJoinedPart = compile(QStringLiteral("(") + W + QStringLiteral(")(") + D + QStringLiteral(")\\b"));
  static const std::array<Re, 6> removed = {
      compile(QStringLiteral("\\b(von|nur)\\b")), compile(QStringLiteral("\\bund\\b")),
      compile(QStringLiteral("\\boder\\b")),      compile(QStringLiteral("\\bwieder\\b")),
      compile(QStringLiteral("\\bam\\b")),        compile(QStringLiteral("\\b(?:um|gegen|jeden|jede)\\b")),
  };
  static const Re digit = compile(QStringLiteral("\\d"));

  // Dated parts go first, or the weekday in "montag, 3.6." could turn into a weekly Monday. For a
  // week phrase parseDated comes back to parseWeekly through fillDayRange, but with that phrase
  // taken out of the segment.
  QString s = parseDated(text.toLower(), reference).rest.toLower();
  s = replaceWith(s, weekend, QStringLiteral("#sa #so"));
  // Has to run before the words are looked up, because it may turn "frei" into the weekday word
  // "freitag".
  s = resolveFrei(s);
  s = replaceEach(s, wordDot, [](const Match& m) { return m.captured(1) + QLatin1Char(' '); });
  s = replaceWith(s, slashPlus, QStringLiteral(" "));
  // The hyphen in "montag - abends" merely joins the two. Left in place, expandDayGroups would
  // read "#mo -" as an open range from Monday to Sunday.
  s = replaceEach(s, dayDashPart, [](const Match& m) { return m.captured(1) + QLatin1Char(' ') + m.captured(2); });
  s = replaceEach(s, dayDashConnector, [](const Match& m) { return m.captured(1) + QLatin1Char(' '); });
  // Splits joined words such as "montagabend" into "montag abend", so that the weekday and the
  // part of the day are each found.
  s = replaceEach(s, dayJoinedPart, [](const Match& m) { return m.captured(1) + QLatin1Char(' ') + m.captured(2); });
  for (std::size_t i = 0; i < removed.size(); ++i) {
    // All patterns but the last are simply deleted. The last one needs a look at what follows, so
    // it must stay at the end of the array.
    if (i + 1 < removed.size()) {
      s = replaceWith(s, removed[i], QString());
      continue;
    }
    const QString before = s;
    s = replaceEach(before, removed[i], [&before](const Match& m) {
      const QStringView from = QStringView(before).mid(m.capturedStart());
      // expandDayGroups looks for "jeden tag" and "jede woche" as whole phrases, so here the first
      // word must survive.
      if (from.startsWith(u"jeden tag") || from.startsWith(u"jede woche")) return m.captured(0);
      return QString();
    });
  }
  s.replace(QLatin1Char(','), QLatin1Char(' '));

  QStringList pieces = splitPieces(s);
  const auto& numbers = weekdayNumbers();
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    const auto it = numbers.constFind(pieces[i]);
    if (it == numbers.constEnd()) continue;
    // In "so schnell wie möglich" the "so" is not Sunday, and parseWeekly needs the phrase
    // unbroken to recognize it.
    if (pieces[i] == QLatin1String("so") && i + 3 < pieces.size() && pieces[i + 1] == QLatin1String("schnell") &&
        pieces[i + 2] == QLatin1String("wie") && pieces[i + 3] == QStringLiteral("möglich"))
      continue;
    pieces[i] = weekdayTokens()[*it - 1];
  }
  QString joined = collapseBlanks(pieces.join(QLatin1Char(' ')));
  const qsizetype hash = joined.indexOf(QLatin1Char('#'));
  // Words before the first weekday are dropped when they hold no digit: "gerne montags 9-12"
  // starts at "#mo". With a digit they stay, since they may name a time, as in "9-12 montags".
  if (hash > 0 && !digit.match(joined.left(hash)).hasMatch()) joined = joined.mid(hash).trimmed();
  return joined;
}

// Decides for each separate "frei" whether it stands for Friday or for "free". In the first case
// it becomes "freitag" for the later lookup, in the second it becomes a blank.
QString AvailabilityTextParser::resolveFrei(const QString& text) const {
  if (!text.contains(QStringLiteral("frei"))) return text;
  static const Re frei = compile(QStringLiteral("(?<![a-zäöüß])frei(?![a-zäöüß])"));
  static const Re trailing = compile(QStringLiteral("[\\s,;.:+/-]+\\z"));
  static const Re endsWithTime = compile(QStringLiteral("(?:\\d|uhr)\\z"));
  static const Re beginsWithTime = compile(QStringLiteral("\\A\\s*(?:ab|von|bis|um|gegen|ca\\.?)?\\s*\\d"));
  static const Re endsFree = [] {
    QStringList words;
    for (const auto& e : kWeekdayWords) words << QString::fromLatin1(e.word);
    return compile(QStringLiteral("(?:vormittags?|nachmittags?|morgens|abends?|mittags?|ganz|tag|uhr|\\d|") +
                   words.join(QLatin1Char('|')) + QStringLiteral(")\\z"));
  }();
  return replaceEach(text, frei, [&text](const Match& m) {
    QString before = text.left(m.capturedStart());
    // Blanks and punctuation go first so that the end of the preceding text is a letter or digit
    // the patterns can test.
    before = replaceWith(before, trailing, QString());
    const QString after = text.mid(m.capturedEnd());
    // Between two times the word separates days: in "mo 8-12 frei 14-16" it is read as Friday.
    // This must be asked before the next test, which would drop the word after any digit.
    if (endsWithTime.match(before).hasMatch() && beginsWithTime.match(after).hasMatch())
      return QStringLiteral("freitag");
    // After a weekday, a part of the day or a time the word adds nothing: "montag frei" is the
    // same as "montag".
    if (endsFree.match(before).hasMatch()) return QStringLiteral(" ");
    return QStringLiteral("freitag");
  });
}

// Writes out groups of days as single tokens. The general phrases come first, then chains, closed
// ranges and open ranges, each step leaving the next one only the hyphens it did not use.
QString AvailabilityTextParser::expandDayGroups(const QString& input) const {
  static const std::array<Re, 8> always = {
      compile(QStringLiteral("\\bimmer\\b"), true),      compile(QStringLiteral("\\bflexibel\\b"), true),
      compile(QStringLiteral("die ganze woche"), true),  compile(QStringLiteral("jeden tag"), true),
      compile(QStringLiteral("jede woche"), true),       compile(QStringLiteral("an jedem wochentag"), true),
      compile(QStringLiteral("an jedem tag"), true),     compile(QStringLiteral("wochentagen"), true),
  };
  // Built from the patterns above by index, so a new phrase goes into the first array and both
  // sizes grow together.
  static const std::array<Re, 8> alwaysWhole = [] {
    std::array<Re, 8> out;
    for (std::size_t i = 0; i < always.size(); ++i)
      out[i] = compile(QStringLiteral("\\A(?:") + always[i].pattern() + QStringLiteral(")\\z"), true);
    return out;
  }();
  static const Re chain = compile(kTokenAlt + QStringLiteral("(?:\\s*-\\s*") + kTokenAlt + QStringLiteral("){2,}"), true);
  static const Re dash = compile(QStringLiteral("\\s*-\\s*"));
  static const Re range = compile(kTokenAlt + QStringLiteral("\\s*(?:-|bis)\\s*") + kTokenAlt, true);
  static const Re beforeDigit = compile(kTokenAlt + QStringLiteral("\\s*-\\s*(?=\\d)"), true);
  static const Re openRange = compile(kTokenAlt + QStringLiteral("\\s*-(?!\\s*(?:#|bis\\b))"), true);
  const QString seven = weekdayTokens().join(QLatin1Char(' '));

  QString s = input.toLower();
  for (std::size_t i = 0; i < always.size(); ++i) {
    // If the phrase is the whole text, "ganzen tag" is added and markTimes makes the full-day
    // window of it. In "immer 8-12" the phrase gives only the seven days, and the time comes from
    // the rest.
    const bool whole = alwaysWhole[i].match(s.trimmed()).hasMatch();
    s = replaceWith(s, always[i], whole ? seven + QStringLiteral(" ganzen tag") : seven);
  }
  // Three or more weekdays joined by hyphens are a list: "mo-di-do" means these three days. This
  // must run before the range step, which would otherwise use up "mo-di".
  s = replaceEach(s, chain, [](const Match& m) { return replaceWith(m.captured(0), dash, QStringLiteral(" ")); });
  s = replaceEach(s, range, [this](const Match& m) {
    const int a = *weekdayOfToken(m.captured(1).toLower());
    const int b = *weekdayOfToken(m.captured(2).toLower());
    // A pair that runs backwards, such as "fr - mo", stays as written, and no days in between are
    // added.
    if (b < a) return m.captured(0);
    return weekdayTokens().mid(a, b - a + 1).join(QLatin1Char(' '));
  });
  // In "montag - 8 uhr" the hyphen only separates. It has to be gone before the next step, which
  // would read it as an open range.
  s = replaceEach(s, beforeDigit, [](const Match& m) { return m.captured(1) + QLatin1Char(' '); });
  // A weekday with a trailing hyphen runs to the end of the week: "do-" gives Thursday to Sunday.
  s = replaceEach(s, openRange, [this](const Match& m) {
    const int a = *weekdayOfToken(m.captured(1).toLower());
    return weekdayTokens().mid(a).join(QLatin1Char(' '));
  });
  return s;
}

// Turns wordings of time into "§" tokens. Specific wordings come before general ones, because a
// number used up by one pattern must not be read again by a later one.
QString AvailabilityTextParser::markTimes(const QString& text) const {
  static const Re uhr = compile(QStringLiteral("uhr"));
  static const Re zw = compile(QStringLiteral("\\bzw\\."));
  struct PartPatterns {
    QString phrase;
    Re after;   // phrase, then an hour
    Re before;  // an hour, then the phrase
    int startHour;
    int endHour;
    TimeOfDay end;
  };
  static const QList<PartPatterns> partPatterns = [] {
    QList<PartPatterns> out;
    for (const auto& e : kDayParts) {
      const QString phrase = Re::escape(QString::fromUtf8(e.phrase));
      const QString window = QString::fromLatin1(e.window);
      PartPatterns p{
          QString::fromUtf8(e.phrase),
          compile(QStringLiteral("\\b") + phrase +
                  QStringLiteral("\\s+(?:um\\s+|gegen\\s+|ab\\s+)?(\\d{1,2})(?:[:.](\\d{2}))?\\b(?!\\s*(?:-|bis)\\s*\\d)")),
          compile(QStringLiteral("(?<![-\\d:.§])\\b(\\d{1,2})(?:[:.](\\d{2}))?\\s+") + phrase + QStringLiteral("\\b")),
          window.mid(0, 2).toInt(), window.mid(6, 2).toInt(),
          TimeOfDay{window.mid(6, 2).toInt(), window.mid(9, 2).toInt()}};
      out << p;
    }
    return out;
  }();
  static const Re parts = compile(QStringLiteral("\\b(?:") + dayPartAlternation() + QStringLiteral(")\\b"));
  const QString t = QStringLiteral("(\\d{1,2})(?:[:.](\\d{2}))?");
  // Two hours with only a blank between them are accepted too, since markWeekdays has already
  // removed the "und" of "zwischen 8 und 10".
  static const Re between = compile(QStringLiteral("zwischen\\s+") + t + QStringLiteral("(?:\\s*(?:und|bis|-)\\s*|\\s+)") + t);
  static const Re untilWord = compile(t + QStringLiteral("\\s+bis\\s+") + t);
  // The lookahead keeps dates out: in "ab 31.12." neither "31" nor "31.12" may count as a time,
  // because a dot follows.
  static const Re from = compile(QStringLiteral("(?:ab|nach)\\s+") + t + QStringLiteral("(?![.\\d])"));
  static const Re until = compile(QStringLiteral("(?:bis|vor)\\s+") + t);
  static const Re dashRange = compile(t + QStringLiteral("\\s*-\\s*") + t);
  // Lookbehind and lookahead keep out numbers inside finished tokens, days after "dem", "den" or
  // "der", and counts such as "3 mal" or "2 wochen".
  static const Re lone = compile(
      QStringLiteral("(?<![§\\d:.\\-])(?<!\\b(?:dem|den|der)\\s)\\b(\\d{1,2})(?:[:.](\\d{2}))?\\b(?![:.\\-])"
                     "(?!\\s*-?\\s*(?:tage?n?|tägig|taegig|termine?n?|mal|x|wochen?|wöchig|monate?n?|jahre?n?|"
                     "minuten?|min)\\b)"));
  static const Re cleanup = compile(QStringLiteral("\\bund\\b|\\bzwischen\\b"));

  QString s = text.toLower();
  // Removed even without a blank before it, so "8uhr" becomes "8" and the patterns need not know
  // the word.
  s = replaceWith(s, uhr, QString());
  s = replaceWith(s, zw, QStringLiteral("zwischen"));
  for (const PartPatterns& p : partPatterns) {
    // Both patterns hold the phrase literally: most texts name none of them.
    if (!s.contains(p.phrase)) continue;
    auto withPart = [&p](const Match& m) {
      const int h = m.captured(1).toInt();
      // The hour must lie within the part of the day; otherwise the text stays for the later
      // patterns. "nachmittags ab 15" gives 15:00-18:00, from the hour named to the end of that
      // part.
      if (!(p.startHour <= h && h < p.endHour)) return m.captured(0);
      return timeToken(h, capturedInt(m, 2), p.end.hour, p.end.minute);
    };
    s = replaceEach(s, p.after, withPart);
    s = replaceEach(s, p.before, withPart);
  }
  // Phrases still left had no fitting hour beside them and stand for their whole window:
  // "vormittags" gives 09:00-12:00.
  s = replaceEach(s, parts, [](const Match& m) { return QStringLiteral("§") + dayPartWindows().value(m.captured(0)); });
  auto twoTimes = [](const Match& m) {
    return timeToken(m.captured(1).toInt(), capturedInt(m, 2), m.captured(3).toInt(), capturedInt(m, 4));
  };
  s = replaceEach(s, between, twoTimes);
  // Must run before the "until" step, which would find "bis 12" inside "8 bis 12" and make
  // 00:00-12:00 of it.
  s = replaceEach(s, untilWord, twoTimes);
  // An open time runs to the edge of the day: "ab 14" gives 14:00-23:59, and "bis 12" in the next
  // step gives 00:00-12:00.
  s = replaceEach(s, from, [](const Match& m) { return timeToken(m.captured(1).toInt(), capturedInt(m, 2), 23, 59); });
  s = replaceEach(s, until, [](const Match& m) { return timeToken(0, 0, m.captured(1).toInt(), capturedInt(m, 2)); });
  {
    const QString before = s;
    s = replaceEach(before, dashRange, [&before, &twoTimes](const Match& m) {
      // Finished tokens contain a range themselves: "08:00-12:00" in "§08:00-12:00" would match
      // again. The "§" right before it tells them apart. The copy is needed because the match
      // positions refer to the text before the replacement.
      if (before.left(m.capturedStart()).trimmed().endsWith(QStringLiteral("§"))) return m.captured(0);
      return twoTimes(m);
    });
  }
  s = replaceEach(s, lone, [](const Match& m) {
    const int h = m.captured(1).toInt();
    const int minute = capturedInt(m, 2);
    // A lone number counts as a time only from 6 to 22 o'clock. It stands for one hour, so "montag
    // 10" gives 10:00-11:00, while 22:30 runs to 23:59 because its hour would end on the next day.
    if (h < 6 || h > 22 || minute > 59) return m.captured(0);
    if (h == 22 && minute > 0) return timeToken(h, minute, 23, 59);
    return timeToken(h, minute, h + 1, minute);
  });
  s = replaceWith(s, cleanup, QString());
  return collapseBlanks(s);
}

// Gives each weekday its own copy of the times that belong to it: "#mo #di §08:00-12:00 #fr" gives
// Monday and Tuesday 08:00-12:00 and Friday the full day. Days and times are gathered until a new
// group begins.
QString AvailabilityTextParser::pairDaysWithTimes(const QString& text) const {
  static const Re blanks = compile(QStringLiteral("\\s+"));
  const QStringList pieces = text.split(blanks, Qt::SkipEmptyParts);
  if (pieces.isEmpty()) return {};
  auto isDay = [this](const QString& p) { return weekdayOfToken(p).has_value(); };
  auto isTime = [](const QString& p) { return p.startsWith(QStringLiteral("§")); };

  QStringList output, days, times;
  auto flush = [&] {
    // Times without any weekday hold for all seven days.
    if (!times.isEmpty() && days.isEmpty()) {
      for (const QString& token : weekdayTokens()) output << token + QLatin1Char(' ') + times.join(QLatin1Char(' '));
    } else if (!days.isEmpty() && !times.isEmpty()) {
      for (const QString& day : days) output << day + QLatin1Char(' ') + times.join(QLatin1Char(' '));
    } else {
      for (const QString& day : days) output << day + QLatin1Char(' ') + kFullDay;
    }
    days.clear();
    times.clear();
  };
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    const QString& p = pieces[i];
    if (isDay(p)) {
      // A weekday after times opens the next group; weekdays in a row stay together and share the
      // times that follow.
      if (!times.isEmpty()) flush();
      days << p;
    } else if (isTime(p)) {
      times << p;
    } else {
      // Any other word closes the group, except when all seven days are waiting and a time follows
      // before the next weekday. In "immer gerne 8-12" the time therefore still belongs to the
      // seven days and they do not become full days.
      bool keep = times.isEmpty() && QSet<QString>(days.begin(), days.end()).size() == 7;
      if (keep) {
        bool timeLater = false;
        for (qsizetype j = i + 1; j < pieces.size() && !isDay(pieces[j]); ++j)
          if (isTime(pieces[j])) {
            timeLater = true;
            break;
          }
        keep = timeLater;
      }
      if (!keep) flush();
      output << p;
    }
  }
  flush();
  return output.join(QLatin1Char(' ')).trimmed();
}

// ================================================================ dated

namespace {

const Re& dayWordPattern() { return relativeDayWordPattern(); }
// The dot after the month tells a date from a time such as "14.30". markDates adds it where it is
// missing and the context speaks for a date.
const Re& datePattern() {
  static const Re re = compile(QStringLiteral("(?<![\\d.])(\\d{1,2})\\.(\\d{1,2})\\.(\\d{2,4})?(?![\\d:])"));
  return re;
}
const Re& weekPhrasePattern() {
  static const Re re = compile(QStringLiteral("(?<![a-zäöüß])(diese|nächste|naechste|kommende)\\s+woche(?![a-zäöüß])"), true);
  return re;
}
const Re& weekFromPattern() {
  static const Re re = compile(
      QStringLiteral("(?<![a-zäöüß])woche\\s+(?:vom|von|ab)\\s+(?:dem\\s+|den\\s+)?(\\d{1,2})\\.(\\d{1,2})\\.(\\d{2,4})?"),
      true);
  return re;
}
const Re& weekdayWordWithDot() {
  static const Re re =
      compile(QStringLiteral("(?<![a-zäöüß])(?:") + weekdayAlternation() + QStringLiteral(")\\.?(?![a-zäöüß])"), true);
  return re;
}
QStringList letterWords(const QString& text) {
  static const Re re = compile(QStringLiteral("[^a-zäöüß]+"));
  return text.toLower().split(re, Qt::SkipEmptyParts);
}
QStringList splitAt(const QString& text, const Re& re) { return text.split(re); }

// A bound counts as a date when it has the closing dot, as in "3.6.", or when its first number is
// above 23 and so cannot be an hour, as in "28.5".
bool looksLikeDateBound(const QString& value) {
  static const Re withDot = compile(QStringLiteral("\\A\\d{1,2}\\.\\d{1,2}\\.\\z"));
  static const Re highDay = compile(QStringLiteral("\\A(\\d{1,2})\\.(\\d{1,2})\\z"));
  if (withDot.match(value).hasMatch()) return true;
  const Match m = highDay.match(value);
  return m.hasMatch() && m.captured(1).toInt() > 23;
}

// Decides whether a pair like "8.10" may be a date. Day and month must be in range, and a first
// number above 23 settles it. In a range the other bound decides: "3.6 - 28.6" is a date because
// of the 28, "8.10 - 9.30" is not. Otherwise "uhr" behind it or a word such as "um" or "ab" before
// it makes it a time.
bool isDateCandidate(const QString& text, const Match& match) {
  static const Re neighbourBefore =
      compile(QStringLiteral("(?<![\\d.:])(\\d{1,2}(?:[.:]\\d{1,2})?\\.?)\\s*(?:-|–|bis)\\s*\\z"), true);
  static const Re neighbourAfter =
      compile(QStringLiteral("\\A\\s*(?:-|–|bis)\\s*(\\d{1,2}(?:[.:]\\d{1,2})?\\.?)(?![\\d:])"), true);
  static const Re uhrBehind = compile(QStringLiteral("\\A\\s*uhr(?![a-zäöüß])"), true);
  static const Re timeWordBefore = compile(QStringLiteral("(?<![a-zäöüß])(?:um|ab|von|gegen|bis)\\s*\\z"), true);
  const int d = match.captured(1).toInt();
  const int m = match.captured(2).toInt();
  if (d < 1 || d > 31 || m < 1 || m > 12) return false;
  if (d > 23) return true;
  const QString before = text.left(match.capturedStart());
  const QString after = text.mid(match.capturedEnd());
  QStringList neighbours;
  if (const Match b = neighbourBefore.match(before); b.hasMatch()) neighbours << b.captured(1);
  if (const Match a = neighbourAfter.match(after); a.hasMatch()) neighbours << a.captured(1);
  if (!neighbours.isEmpty()) return std::any_of(neighbours.begin(), neighbours.end(), looksLikeDateBound);
  if (uhrBehind.match(after).hasMatch()) return false;
  return !timeWordBefore.match(before).hasMatch();
}

const Re& separatorS1() {
  static const Re re = compile(QStringLiteral("[,;\\n]|(?<![a-zäöüß])(?:und|oder|sowie)(?![a-zäöüß])"), true);
  return re;
}
const Re& separatorS2() {
  static const Re re = compile(QStringLiteral("[,;+\\n]|(?<![a-zäöüß])(?:und|oder|sowie)(?![a-zäöüß])"), true);
  return re;
}
// For text with a week phrase: commas and "und" do not split here, so "nächste woche mo, di 8-12"
// stays one segment and its weekdays keep their link to that week.
const Re& separatorS3() {
  static const Re re = compile(QStringLiteral("[;\\n]"));
  return re;
}

void addMerged(const AvailabilityTextParser& parser, DatedWindows& dated, const QDate& date,
               const QList<TimeWindow>& windows) {
  QList<TimeWindow>& list = dayList(dated, date);
  list += windows;
  list = parser.mergeWindows(list);
}

}  // namespace

// Takes the dated windows out of the text and returns the remaining text for the weekly parser.
// Explicit dates and week phrases go first; then the words "heute", "morgen" and "übermorgen" are
// resolved in what is left, counted from the day of the reference.
DatedParse AvailabilityTextParser::parseDated(const QString& text, const DateTime& reference) const {
  const QDate today(reference.year(), reference.month(), reference.day());
  DatedParse explicitDates = parseExplicitDates(text, today);
  DatedWindows dated = std::move(explicitDates.dated);
  // Must come before the search for day words, or the "morgen" of "am morgen" would be taken for
  // tomorrow.
  const QString rest = rewriteMorningPhrases(explicitDates.rest);
  if (!dayWordPattern().match(rest).hasMatch()) return {dated, rest};

  QStringList leftovers;
  // pending holds days named so far without a time, last the days that received a time most
  // recently. "heute und morgen 8-10" gives the time to both days, and in "heute 8-10 und 14-16"
  // the second time is added to today through last.
  QList<QDate> pending, last;
  for (const QString& raw : splitAt(rest, separatorS1())) {
    const QString segment = raw.trimmed();
    if (segment.isEmpty()) continue;
    const Match word = dayWordPattern().match(segment);
    if (!word.hasMatch()) {
      // A segment that names a weekday never supplies a time for the days before it: in "heute
      // 8-10, montag 14-16" the second part goes to the weekly text.
      const QList<TimeWindow> windows = namesWeekday(segment) ? QList<TimeWindow>{} : timeWindowsIn(segment);
      if (windows.isEmpty() || (pending.isEmpty() && last.isEmpty())) {
        leftovers << segment;
        // Text in between breaks the link, so a later time is not added to days named before it.
        last.clear();
        continue;
      }
      if (!pending.isEmpty()) last = pending;
      for (const QDate& d : last) addMerged(*this, dated, d, windows);
      pending.clear();
      continue;
    }
    const QString w = word.captured(1).toLower();
    const int offset = w == QStringLiteral("übermorgen") ? 2 : w == QLatin1String("morgen") ? 1 : 0;
    const QDate date = today.addDays(offset);
    const QList<TimeWindow> windows = timeWindowsIn(replaceWith(segment, dayWordPattern(), QStringLiteral(" ")));
    if (!windows.isEmpty()) {
      last = pending;
      last << date;
      for (const QDate& d : last) addMerged(*this, dated, d, windows);
      pending.clear();
    } else {
      pending << date;
      last.clear();
    }
  }
  // Days that never received a time count as free all day.
  for (const QDate& d : pending) addMerged(*this, dated, d, {fullDay()});
  return {dated, leftovers.join(QStringLiteral(" und "))};
}

// "heute morgen" becomes "heute morgens", which keeps today as the day and gives 06:00-10:00. The
// other wordings shrink to "morgens" and so name only the part of the day.
QString AvailabilityTextParser::rewriteMorningPhrases(const QString& text) const {
  static const Re morning = compile(QStringLiteral("(?<![a-zäöüß])(am|heute|gestern|jeden)\\s+morgen(?![a-zäöüß])"), true);
  return replaceEach(text, morning, [](const Match& m) {
    return m.captured(1).toLower() == QLatin1String("heute") ? QStringLiteral("heute morgens") : QStringLiteral("morgens");
  });
}

// Collects windows for dates written as numbers and for whole weeks. Segments it cannot place on a
// date are returned joined by commas, for the day words and the weekly parser.
DatedParse AvailabilityTextParser::parseExplicitDates(const QString& text, const QDate& today) const {
  static const Re openBound = compile(
      QStringLiteral("(?<![a-zäöüß])(?:ab|bis|vom|von|seit)\\s+(?:dem\\s+|den\\s+)?\\d{1,2}\\.\\d{1,2}\\.(?:\\d{2,4})?"), true);
  static const Re weekBeforeBound = compile(QStringLiteral("(?<![a-zäöüß])woche\\s+\\z"), true);
  const QString t = markDates(text);
  // A date after "ab", "bis" or "vom" limits a period and does not name a free day, so it is
  // blanked out. In "woche vom 3.6." it is kept, because weekFromPattern needs it.
  const QString r = replaceEach(t, openBound, [&t](const Match& m) {
    if (weekBeforeBound.match(t.left(m.capturedStart())).hasMatch()) return m.captured(0);
    return QStringLiteral(" ");
  });
  const bool hasWeek = weekPhrasePattern().match(r).hasMatch();
  const bool hasWeekFrom = weekFromPattern().match(r).hasMatch();
  if (!hasWeek && !hasWeekFrom && !datePattern().match(r).hasMatch()) return {{}, r};

  DatedWindows dated;
  QStringList leftovers;
  const DateTime reference = DateTime::local(today.year(), today.month(), today.day());
  for (const QString& raw : splitAt(r, (hasWeek || hasWeekFrom) ? separatorS3() : separatorS2())) {
    const QString segment = raw.trimmed();
    if (segment.isEmpty()) continue;
    if (const Match week = weekPhrasePattern().match(segment); week.hasMatch()) {
      // dayOfWeek() is 1 for Monday, so on a Wednesday two days are subtracted. "diese woche" then
      // runs from today to Sunday, and the other wordings mean the next Monday to Sunday.
      const QDate monday = today.addDays(-(today.dayOfWeek() - 1));
      const QString which = week.captured(1).toLower();
      const bool thisWeek = which == QLatin1String("diese");
      const QDate first = thisWeek ? today : monday.addDays(7);
      const QDate lastDay = thisWeek ? monday.addDays(6) : monday.addDays(13);
      fillDayRange(dated, replaceWith(segment, weekPhrasePattern(), QStringLiteral(" ")), first, lastDay, reference);
      continue;
    }
    if (const Match from = weekFromPattern().match(segment); from.hasMatch()) {
      const auto date = resolveDayMonth(from.captured(1).toInt(), from.captured(2).toInt(), today, from.captured(3));
      // A date that does not exist falls through to the general handling below instead of filling
      // a week.
      if (date) {
        fillDayRange(dated, replaceWith(segment, weekFromPattern(), QStringLiteral(" ")), *date, date->addDays(6),
                     reference);
        continue;
      }
    }
    // A weekday written beside a date must fit it. If it does not, the whole segment goes to the
    // leftovers and no dated window is made.
    if (!datePattern().match(segment).hasMatch() || (namesWeekday(segment) && !datesMatchWeekdays(segment, today))) {
      leftovers << segment;
      continue;
    }
    QList<QDate> dates;
    auto it = datePattern().globalMatch(segment);
    while (it.hasNext()) {
      const Match m = it.next();
      if (const auto d = resolveDayMonth(m.captured(1).toInt(), m.captured(2).toInt(), today, m.captured(3)))
        dates << *d;
    }
    if (dates.isEmpty()) {
      leftovers << segment;
      continue;
    }
    // Dates and weekday words are blanked out first, so that their digits and letters cannot be
    // read as times.
    const QString plain =
        replaceWith(replaceWith(segment, datePattern(), QStringLiteral(" ")), weekdayWordWithDot(), QStringLiteral(" "));
    QList<TimeWindow> windows = timeWindowsIn(plain);
    if (windows.isEmpty()) windows = {fullDay()};
    // All dates of a segment share its times: "3.6. und 5.6. 8-12" is split at "und" beforehand,
    // but two dates separated by a blank both receive them.
    for (const QDate& d : dates) dayList(dated, d) += windows;
  }
  return {dated, leftovers.join(QStringLiteral(", "))};
}

// Fills the days from first to last, both included. With a weekday in the segment only the
// matching days get windows: "mo 8-12" fills the Monday. Without one each day gets the same times,
// or the full day when no time is named.
void AvailabilityTextParser::fillDayRange(DatedWindows& dated, const QString& segment, const QDate& first,
                                          const QDate& last, const DateTime& reference) const {
  std::optional<WeeklyPattern> weekly;
  QList<TimeWindow> windows;
  if (namesWeekday(segment)) {
    weekly = parseWeekly(segment, reference);
  } else {
    windows = timeWindowsIn(segment);
    if (windows.isEmpty()) windows = {fullDay()};
  }
  for (QDate day = first; day <= last; day = day.addDays(1)) {
    const QList<TimeWindow> of = weekly ? weekly->value(day.dayOfWeek() - 1) : windows;
    if (!of.isEmpty()) dayList(dated, day) += of;
  }
}

// Uses markTimes without the pairing step, so the result holds only times really named and is
// empty when there are none. Callers decide whether that means a full day.
QList<TimeWindow> AvailabilityTextParser::timeWindowsIn(const QString& text) const {
  static const Re token = compile(QStringLiteral("§\\d{2}:\\d{2}-\\d{2}:\\d{2}"));
  QList<TimeWindow> out;
  const QString marked = markTimes(text);
  auto it = token.globalMatch(marked);
  while (it.hasNext())
    if (const auto w = parseTimeToken(it.next().captured(0))) out << *w;
  return out;
}

// Two-digit years belong to the 2000s: 25 becomes 2025. Without a year the next occurrence is
// meant, today included: on 10 June "10.6." is today and "3.6." falls in the following year. Dates
// that do not exist give nullopt.
std::optional<QDate> AvailabilityTextParser::resolveDayMonth(int day, int month, const QDate& today,
                                                             const QString& yearText) const {
  if (!yearText.isEmpty()) {
    int year = yearText.toInt();
    if (year < 100) year += 2000;
    const QDate d(year, month, day);
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
  }
  const QDate d(today.year(), month, day);
  if (!d.isValid()) return std::nullopt;
  if (d >= today) return d;
  const QDate next(today.year() + 1, month, day);
  return next.isValid() ? std::optional<QDate>(next) : std::nullopt;
}

// Reads lists with one date per piece. Unlike parseExplicitDates, a date without a time keeps an
// empty list here and does not become a full day. Pieces for the same date are merged: "3.6. 8-12,
// 3.6. 10-14" gives one window 08:00-14:00.
QMap<QDate, QList<TimeWindow>> AvailabilityTextParser::parseDatedWindows(const QString& text, const QDate& today) const {
  static const Re separators = compile(QStringLiteral("[,;\\n]"));
  static const Re dayMonth = compile(QStringLiteral("(\\d{1,2})\\.(\\d{1,2})(?:\\.(\\d{2,4}))?"));
  QMap<QDate, QList<TimeWindow>> out;
  for (QString piece : text.split(separators)) {
    piece = piece.trimmed();
    if (piece.isEmpty()) continue;
    std::optional<QRegularExpressionMatch> found;
    auto it = dayMonth.globalMatch(piece);
    while (it.hasNext()) {
      const QRegularExpressionMatch m = it.next();
      const int day = m.captured(1).toInt(), month = m.captured(2).toInt();
      // The first pair that can be a day and a month wins, so in "14.30 am 3.6." the time is
      // passed over.
      if (day >= 1 && day <= 31 && month >= 1 && month <= 12) {
        found = m;
        break;
      }
    }
    if (!found) continue;
    const std::optional<QDate> date =
        resolveDayMonth(found->captured(1).toInt(), found->captured(2).toInt(), today, found->captured(3));
    if (!date) continue;
    const QString rest = piece.left(found->capturedStart()) + QLatin1Char(' ') + piece.mid(found->capturedEnd());
    QList<TimeWindow>& windows = out[*date];
    windows += timeWindowsIn(rest);
    windows = mergeWindows(windows);
  }
  return out;
}

bool AvailabilityTextParser::namesWeekday(const QString& text) const {
  const auto& numbers = weekdayNumbers();
  for (const QString& w : letterWords(text))
    if (numbers.contains(w)) return true;
  return false;
}

// True only when the segment has weekdays and dates and each date falls on one of the weekdays
// named. Both sides count from 1 for Monday.
bool AvailabilityTextParser::datesMatchWeekdays(const QString& segment, const QDate& today) const {
  QSet<int> days;
  const auto& numbers = weekdayNumbers();
  for (const QString& w : letterWords(segment))
    if (const auto it = numbers.constFind(w); it != numbers.constEnd()) days.insert(*it);
  if (days.isEmpty()) return false;
  auto it = datePattern().globalMatch(segment);
  bool any = false;
  while (it.hasNext()) {
    const Match m = it.next();
    any = true;
    const auto d = resolveDayMonth(m.captured(1).toInt(), m.captured(2).toInt(), today, m.captured(3));
    if (!d || !days.contains(d->dayOfWeek())) return false;
  }
  return any;
}

// Adds the missing closing dot to pairs such as "3.6" that are to be read as dates, so that the
// later patterns find them. Anything doubtful is left as it is and can still be a time.
QString AvailabilityTextParser::markDates(const QString& text) const {
  static const Re noFinalDot = compile(QStringLiteral("(?<![\\d.:])(\\d{1,2})\\.(\\d{1,2})(?![\\d.:])"));
  QList<Match> matches;
  auto it = noFinalDot.globalMatch(text);
  while (it.hasNext()) matches << it.next();
  if (matches.isEmpty()) return text;

  QList<qsizetype> bounds{0};
  auto sep = separatorS2().globalMatch(text);
  while (sep.hasNext()) bounds << sep.next().capturedStart();
  bounds << text.size();
  std::sort(bounds.begin(), bounds.end());

  // The pointers lead into the list of matches, which must not change while the candidates are in
  // use.
  struct Candidate {
    const Match* match;
    bool weekdayBound;
  };
  QList<Candidate> candidates;
  for (const Match& m : matches) {
    if (!isDateCandidate(text, m)) continue;
    qsizetype from = 0, to = text.size();
    // Finds the segment around the match: the last separator before it and the first one behind
    // it. A weekday within it makes the pair more likely a time, as in "montag 9.10".
    for (qsizetype b : bounds)
      if (b <= m.capturedStart()) from = b;
    for (qsizetype b : bounds)
      if (b >= m.capturedEnd()) {
        to = b;
        break;
      }
    candidates << Candidate{&m, namesWeekday(text.mid(from, to - from))};
  }
  // One pair alone is ambiguous, but several without a weekday support each other: "3.6, 5.6"
  // gives two dates. A first number above 23 needs no such support.
  const auto n = std::count_if(candidates.begin(), candidates.end(), [](const Candidate& c) { return !c.weekdayBound; });
  QList<qsizetype> dotsAt;
  for (const Candidate& c : candidates)
    if (c.match->captured(1).toInt() > 23 || (n > 1 && !c.weekdayBound)) dotsAt << c.match->capturedEnd();
  if (dotsAt.isEmpty()) return text;
  QString out = text;
  // Inserting from the back keeps the positions still to come valid.
  std::sort(dotsAt.begin(), dotsAt.end(), std::greater<>());
  for (qsizetype at : dotsAt) out.insert(at, QLatin1Char('.'));
  return out;
}

// ================================================================ ranges

std::optional<TimeRange> AvailabilityTextParser::rangeOfWindow(const QDate& date, const TimeWindow& window,
                                                               const DateTime& now) const {
  DateTime start = atTimeOfDay(date, window.start.hour, window.start.minute);
  const DateTime end = atTimeOfDay(date, window.end.hour, window.end.minute);
  // A window that ends exactly now is over and is dropped; one already running starts now.
  if (!end.isAfter(now)) return std::nullopt;
  if (start.isBefore(now)) start = now;
  return TimeRange{start, end};
}

// Joins both kinds of windows into ranges from now on. Weekly windows are laid over weeks * 7 days
// starting today, so 1 covers today and the next six days, while dated windows are not limited by
// weeks.
QList<TimeRange> AvailabilityTextParser::toDateRanges(const QString& text, const DateTime& now, int weeks) const {
  const QDate today(now.year(), now.month(), now.day());
  const DatedParse dated = parseDated(text, now);
  QList<TimeRange> out;
  for (const DatedDay& day : dated.dated)
    for (const TimeWindow& w : day.windows)
      if (const auto r = rangeOfWindow(day.date, w, now)) out << *r;
  // Only the remaining text is parsed weekly, so a time already bound to a date is not repeated
  // each week.
  const WeeklyPattern weekly = parseWeekly(dated.rest, now);
  if (weekly.isEmpty()) return out;
  for (int j = 0; j < weeks * 7; ++j) {
    const QDate day = today.addDays(j);
    const auto it = weekly.constFind(day.dayOfWeek() - 1);
    if (it == weekly.constEnd()) continue;
    for (const TimeWindow& w : *it)
      if (const auto r = rangeOfWindow(day, w, now)) out << *r;
  }
  // Dated ranges were added first and the sort is stable, so they stand before weekly ones with
  // the same start.
  std::stable_sort(out.begin(), out.end(),
                   [](const TimeRange& a, const TimeRange& b) { return a.start.isBefore(b.start); });
  return out;
}

}  // namespace tolvane
