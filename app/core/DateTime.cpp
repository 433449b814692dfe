#include "core/DateTime.h"
#include "core/DateTimeParsing.h"

#include <QRegularExpression>

#include <array>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tolvane {
namespace {

constexpr qint64 kUsPerSecond = 1000000;

qint64 floorDiv(qint64 a, qint64 b) {
  qint64 q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

qint64 floorMod(qint64 a, qint64 b) { return a - floorDiv(a, b) * b; }

// Days since 1970-01-01 of a proleptic Gregorian date (months may overflow).
qint64 daysFromCivil(qint64 y, qint64 m, qint64 d) {
  y += floorDiv(m - 1, 12);
  m = floorMod(m - 1, 12) + 1;
  y -= m <= 2;
  const qint64 era = floorDiv(y, 400);
  const qint64 yoe = y - era * 400;
  const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civilFromDays(qint64 z, int& y, int& m, int& d) {
  z += 719468;
  const qint64 era = floorDiv(z, 146097);
  const qint64 doe = z - era * 146097;
  const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const qint64 mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  y = int(yoe + era * 400 + (m <= 2));
}

qint64 utcSecondsFromFields(qint64 y, qint64 mo, qint64 d, qint64 h, qint64 mi, qint64 s) {
  return daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
}

// Offset of the system zone at a UTC second, asked of the C library.
int systemOffsetAt(qint64 utcSeconds) {
  time_t t = time_t(utcSeconds);
  struct tm tmv {};
  if (!localtime_r(&t, &tmv)) return 0;
  return int(tmv.tm_gmtoff);
}

// The zone's generation: a look-up that finds nothing kept notes the TZ
// variable, and a new value of it (or detail::forgetZoneOffsets) starts a
// new generation, which empties what every thread kept.
std::atomic<unsigned> zoneGeneration{0};

void noteZoneVariable() {
  static std::mutex guard;
  static bool seen = false;
  static std::optional<std::string> last;
  const std::lock_guard<std::mutex> locked(guard);
  const char* tz = std::getenv("TZ");
  std::optional<std::string> now = tz ? std::optional<std::string>(tz) : std::nullopt;
  if (seen && now == last) return;
  if (seen) zoneGeneration.fetch_add(1, std::memory_order_relaxed);
  seen = true;
  last = std::move(now);
}

// The C library answers every offset under one process-wide lock, and a
// calendar frame asks for hundreds of thousands of them from several
// threads (each local day or wall time takes four). So each thread keeps
// what it learnt per hour of UTC time: the offset at the hour's start and,
// when the zone changes within the hour, the second of that change and the
// offset after it. That gives the library's own answer for every second,
// as long as a zone changes its offset at most once within an hour (no
// zone comes near that).
class ZoneOffsetHours {
 public:
  int offsetAt(qint64 utcSeconds) {
    if (zoneGeneration.load(std::memory_order_relaxed) != generation_) reset();
    const qint64 hour = floorDiv(utcSeconds, 3600);
    Hour& h = hours_[size_t(hour) % kHours];
    if (!h.filled || h.hour != hour) {
      noteZoneVariable();
      if (zoneGeneration.load(std::memory_order_relaxed) != generation_) reset();
      h = learn(hour);
    }
    return utcSeconds - hour * 3600 < h.changeAt ? h.before : h.after;
  }

 private:
  static constexpr size_t kHours = 2048;  // 85 days
  struct Hour {
    qint64 hour = 0;
    int before = 0;
    int after = 0;
    int changeAt = 3600;  // seconds into the hour of the first second at `after`
    bool filled = false;
  };

  static Hour learn(qint64 hour) {
    Hour h;
    h.hour = hour;
    h.filled = true;
    const qint64 start = hour * 3600;
    h.before = systemOffsetAt(start);
    h.after = systemOffsetAt(start + 3599);
    if (h.after == h.before) return h;
    // The first second at the new offset: before it lies in (lo, hi].
    qint64 lo = 0, hi = 3599;
    while (hi - lo > 1) {
      const qint64 mid = (lo + hi) / 2;
      (systemOffsetAt(start + mid) == h.before ? lo : hi) = mid;
    }
    h.changeAt = int(hi);
    return h;
  }

  void reset() {
    generation_ = zoneGeneration.load(std::memory_order_relaxed);
    for (Hour& h : hours_) h.filled = false;
  }

  std::array<Hour, kHours> hours_{};
  unsigned generation_ = 0;
};

int localOffsetAt(qint64 utcSeconds) {
  thread_local std::unique_ptr<ZoneOffsetHours> hours;
  if (!hours) hours = std::make_unique<ZoneOffsetHours>();
  return hours->offsetAt(utcSeconds);
}

// UTC seconds of a local wall time (its fields read as UTC). Uses the
// offset in force at that wall time; in a gap the time is moved forward, in
// an overlap the earlier instant is taken.
qint64 localSecondsOfWall(qint64 wall) {
  const int off1 = localOffsetAt(wall - 86400);
  const int off2 = localOffsetAt(wall + 86400);
  // Candidates: wall - off for both offsets around.
  const qint64 c1 = wall - off1;
  const qint64 c2 = wall - off2;
  const bool ok1 = localOffsetAt(c1) == off1;
  const bool ok2 = localOffsetAt(c2) == off2;
  if (ok1 && ok2) return std::min(c1, c2);
  if (ok1) return c1;
  if (ok2) return c2;
  // In a gap: take the time as if the earlier offset still applied.
  return c1;
}

// A date is its local midnight, and each local wall time takes four
// offsets. The days of a practice's rows (prescriptions', birth days) lie
// years apart, beyond the hours of offsets a thread keeps (85 days), so a
// first load's dates asked the C library again and again, under its lock.
// So each thread keeps the midnights it converted, by day, each with the
// zone's generation it was converted in: a new generation (another zone,
// see ZoneOffsetHours) leaves them unused.
class LocalMidnights {
 public:
  std::optional<qint64> find(qint64 day, unsigned generation) const {
    const Day& d = days_[slot(day)];
    if (d.generationAfter != generation + 1 || d.day != day) return std::nullopt;
    return d.utc;
  }
  void keep(qint64 day, unsigned generation, qint64 utc) {
    Day& d = days_[slot(day)];
    d.day = qint32(day);
    d.generationAfter = generation + 1;
    d.utc = utc;
  }
  // The days kept: those whose number fits the note.
  static bool keeps(qint64 day) {
    return day > std::numeric_limits<qint32>::min() && day < std::numeric_limits<qint32>::max();
  }

 private:
  static constexpr size_t kDays = 4096;  // 11 years
  static size_t slot(qint64 day) { return size_t(quint64(day) % kDays); }
  struct Day {
    qint64 utc = 0;
    qint32 day = 0;
    unsigned generationAfter = 0;  // the generation + 1; 0: nothing kept
  };
  std::array<Day, kDays> days_{};
};

// UTC seconds of local wall-clock fields (see localSecondsOfWall).
qint64 localSecondsFromFields(qint64 y, qint64 mo, qint64 d, qint64 h, qint64 mi, qint64 s) {
  const qint64 wall = utcSecondsFromFields(y, mo, d, h, mi, s);
  const qint64 day = floorDiv(wall, 86400);
  if (wall != day * 86400 || !LocalMidnights::keeps(day)) return localSecondsOfWall(wall);
  thread_local std::unique_ptr<LocalMidnights> midnights;
  if (!midnights) midnights = std::make_unique<LocalMidnights>();
  const unsigned generation = zoneGeneration.load(std::memory_order_relaxed);
  if (const std::optional<qint64> kept = midnights->find(day, generation)) return *kept;
  const qint64 utc = localSecondsOfWall(wall);
  // Converted wholly in the generation it is kept for (a zone noticed
  // meanwhile starts a new one).
  if (zoneGeneration.load(std::memory_order_relaxed) == generation) midnights->keep(day, generation, utc);
  return utc;
}

QString pad(qint64 v, int width) { return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0')); }

QString fourDigits(int n) {
  const int a = std::abs(n);
  const QString sign = n < 0 ? QStringLiteral("-") : QString();
  if (a >= 1000) return QString::number(n);
  return sign + pad(a, 4);
}

QString sixDigits(int n) {
  const int a = std::abs(n);
  const QString sign = n < 0 ? QStringLiteral("-") : QStringLiteral("+");
  if (a >= 100000) return sign + QString::number(a);
  return sign + pad(a, 6);
}

}  // namespace

void detail::forgetZoneOffsets() { zoneGeneration.fetch_add(1, std::memory_order_relaxed); }

DateTime DateTime::fromMillisecondsSinceEpoch(qint64 ms, bool utc) { return DateTime(ms * 1000, utc); }

DateTime DateTime::now() {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  return DateTime(qint64(ts.tv_sec) * kUsPerSecond + ts.tv_nsec / 1000, false);
}

DateTime DateTime::local(int year, int month, int day, int hour, int minute, int second, int millisecond,
                         int microsecond) {
  const qint64 s = localSecondsFromFields(year, month, day, hour, minute, second);
  return DateTime(s * kUsPerSecond + qint64(millisecond) * 1000 + microsecond, false);
}

DateTime DateTime::utc(int year, int month, int day, int hour, int minute, int second, int millisecond,
                       int microsecond) {
  const qint64 s = utcSecondsFromFields(year, month, day, hour, minute, second);
  return DateTime(s * kUsPerSecond + qint64(millisecond) * 1000 + microsecond, true);
}

DateTime DateTime::today() { return now().dateOnly(); }

qint64 DateTime::millisecondsSinceEpoch() const { return floorDiv(us_, 1000); }

int DateTime::millisecond() const { return int(floorMod(us_, kUsPerSecond) / 1000); }

int DateTime::microsecond() const { return int(floorMod(us_, 1000)); }

DateTime::Fields DateTime::fields() const {
  const qint64 secs = floorDiv(us_, kUsPerSecond);
  const int offset = utc_ ? 0 : localOffsetAt(secs);
  const qint64 wall = secs + offset;
  const qint64 days = floorDiv(wall, 86400);
  const qint64 rem = wall - days * 86400;
  Fields f{};
  civilFromDays(days, f.year, f.month, f.day);
  f.hour = int(rem / 3600);
  f.minute = int((rem % 3600) / 60);
  f.second = int(rem % 60);
  // 1970-01-01 was a Thursday (4).
  f.weekday = int(floorMod(days + 3, 7)) + 1;
  f.offsetSeconds = offset;
  return f;
}

DateTime DateTime::dateOnly() const {
  const Fields f = fields();
  return local(f.year, f.month, f.day);
}

DateTime DateTime::addDays(int days) const {
  const Fields f = fields();
  const qint64 sub = floorMod(us_, kUsPerSecond);
  if (utc_) return DateTime(utcSecondsFromFields(f.year, f.month, f.day + days, f.hour, f.minute, f.second) *
                                    kUsPerSecond + sub, true);
  return DateTime(localSecondsFromFields(f.year, f.month, f.day + days, f.hour, f.minute, f.second) *
                      kUsPerSecond + sub, false);
}

namespace {

// Checks the fields' ranges; without a zone they are local wall time.
std::optional<DateTime> fromParsedFields(qint64 year, qint64 month, qint64 day, qint64 hour, qint64 minute,
                                         qint64 second, qint64 micro, bool hasZone, qint64 offsetMinutes) {
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 24 || minute > 59 || second > 59) {
    return std::nullopt;
  }
  if (!hasZone) {
    const qint64 s = localSecondsFromFields(year, month, day, hour, minute, second);
    return DateTime::fromMicrosecondsSinceEpoch(s * kUsPerSecond + micro, false);
  }
  const qint64 s = utcSecondsFromFields(year, month, day, hour, minute, second) - offsetMinutes * 60;
  return DateTime::fromMicrosecondsSinceEpoch(s * kUsPerSecond + micro, true);
}

char32_t unit(QChar c) { return c.unicode(); }
char32_t unit(char c) { return static_cast<unsigned char>(c); }

// Reads `count` ASCII digits at `at`; false when one of them is not a digit.
// Char is QChar (a QString's text) or char (a row's UTF-8 bytes).
template <typename Char>
bool readDigits(const Char* text, qsizetype at, int count, qint64& out) {
  qint64 value = 0;
  for (int i = 0; i < count; ++i) {
    const char32_t c = unit(text[at + i]);
    if (c < U'0' || c > U'9') return false;
    value = value * 10 + (c - U'0');
  }
  out = value;
  return true;
}

// The backend's rows carry every time in one form ("2026-12-19T07:04:29.123456+00:00",
// a date alone "2026-12-19", or PostgreSQL's blank instead of the "T"); a first
// load reads hundreds of thousands of them. That form is read by hand here and
// gives what the general pattern gives for it; for every other text `other` is
// asked, which hands it to the pattern. A UTF-8 byte other than ASCII is never
// one of the form's, so the bytes are read as the text made of them would be.
template <typename Char, typename Other>
std::optional<DateTime> tryParseBackendForm(const Char* c, qsizetype n, Other other) {
  qint64 year = 0, month = 0, day = 0;
  if (n < 10 || !readDigits(c, 0, 4, year) || unit(c[4]) != U'-' || !readDigits(c, 5, 2, month) ||
      unit(c[7]) != U'-' || !readDigits(c, 8, 2, day))
    return other();
  if (n == 10) return fromParsedFields(year, month, day, 0, 0, 0, 0, false, 0);
  qint64 hour = 0, minute = 0, second = 0;
  if (n < 19 || (unit(c[10]) != U'T' && unit(c[10]) != U' ') || !readDigits(c, 11, 2, hour) ||
      unit(c[13]) != U':' || !readDigits(c, 14, 2, minute) || unit(c[16]) != U':' ||
      !readDigits(c, 17, 2, second))
    return other();
  qsizetype at = 19;
  qint64 micro = 0;
  if (at < n && (unit(c[at]) == U'.' || unit(c[at]) == U',')) {
    const qsizetype first = ++at;
    while (at < n && unit(c[at]) >= U'0' && unit(c[at]) <= U'9') {
      if (at - first < 6) micro = micro * 10 + (unit(c[at]) - U'0');
      ++at;
    }
    if (at == first) return other();
    for (qsizetype digits = at - first; digits < 6; ++digits) micro *= 10;
  }
  if (at == n) return fromParsedFields(year, month, day, hour, minute, second, micro, false, 0);
  if ((unit(c[at]) == U'Z' || unit(c[at]) == U'z') && at + 1 == n)
    return fromParsedFields(year, month, day, hour, minute, second, micro, true, 0);
  if (unit(c[at]) == U'+' || unit(c[at]) == U'-') {
    const bool negative = unit(c[at]) == U'-';
    qint64 offsetHours = 0, offsetMins = 0;
    bool read = false;
    if (at + 3 == n) read = readDigits(c, at + 1, 2, offsetHours);
    else if (at + 6 == n && unit(c[at + 3]) == U':')
      read = readDigits(c, at + 1, 2, offsetHours) && readDigits(c, at + 4, 2, offsetMins);
    if (read) {
      const qint64 offset = offsetHours * 60 + offsetMins;
      return fromParsedFields(year, month, day, hour, minute, second, micro, true, negative ? -offset : offset);
    }
  }
  return other();
}

}  // namespace

std::optional<DateTime> detail::tryParseByPattern(const QString& text) {
  static const QRegularExpression re(QStringLiteral(
      "^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"
      "(?:[ T](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
      "( ?[zZ]| ?([-+])(\\d\\d)(?::?(\\d\\d))?)?)?$"));
  const auto m = re.match(text);
  if (!m.hasMatch()) return std::nullopt;
  auto num = [&](int i) -> qint64 {
    const QString s = m.captured(i);
    return s.isEmpty() ? 0 : s.toLongLong();
  };
  const QString yearText = m.captured(1);
  // A six-digit year needs its sign only when it is negative; five digits
  // are not a valid year form.
  qint64 year = yearText.toLongLong();
  const qint64 month = num(2), day = num(3), hour = num(4), minute = num(5), second = num(6);
  qint64 micro = 0;
  const QString frac = m.captured(7);
  for (int i = 0; i < 6; ++i) {
    micro *= 10;
    if (i < frac.size()) micro += frac.at(i).unicode() - '0';
  }
  const bool hasZone = m.capturedLength(8) > 0;
  qint64 offsetMinutes = 0;
  if (m.capturedLength(9) > 0) {
    offsetMinutes = num(10) * 60 + num(11);
    if (m.captured(9) == QLatin1String("-")) offsetMinutes = -offsetMinutes;
  }
  return fromParsedFields(year, month, day, hour, minute, second, micro, hasZone, offsetMinutes);
}

std::optional<DateTime> DateTime::tryParse(const QString& text) {
  return tryParseBackendForm(text.constData(), text.size(), [&] { return detail::tryParseByPattern(text); });
}

std::optional<DateTime> tryParseUtf8DateTime(std::string_view text) {
  return tryParseBackendForm(text.data(), qsizetype(text.size()), [&] {
    return detail::tryParseByPattern(QString::fromUtf8(text.data(), qsizetype(text.size())));
  });
}

DateTime DateTime::parse(const QString& text) {
  auto v = tryParse(text);
  if (!v) throw FormatError("Invalid date format: " + text.toStdString());
  return *v;
}

QString DateTime::toIso8601String() const {
  const Fields f = fields();
  const QString y = (f.year >= -9999 && f.year <= 9999) ? fourDigits(f.year) : sixDigits(f.year);
  QString out = y + QLatin1Char('-') + pad(f.month, 2) + QLatin1Char('-') + pad(f.day, 2) + QLatin1Char('T') +
                pad(f.hour, 2) + QLatin1Char(':') + pad(f.minute, 2) + QLatin1Char(':') + pad(f.second, 2) +
                QLatin1Char('.') + pad(millisecond(), 3);
  if (microsecond() != 0) out += pad(microsecond(), 3);
  if (utc_) out += QLatin1Char('Z');
  return out;
}

QString TimeOfDay::toString() const {
  return QStringLiteral("TimeOfDay(hour: %1, minute: %2)").arg(hour).arg(minute);
}

QString formatIsoDate(const DateTime& value) {
  const int y = value.year();
  const QString year = y < 0 ? QLatin1Char('-') + pad(-y, 4) : pad(y, 4);
  return year + QLatin1Char('-') + pad(value.month(), 2) + QLatin1Char('-') + pad(value.day(), 2);
}

QString formatTimeOfDay(const TimeOfDay& value) {
  return pad(value.hour, 2) + QLatin1Char(':') + pad(value.minute, 2) + QStringLiteral(":00");
}

std::optional<QString> formatTimeOfDay(const std::optional<TimeOfDay>& value) {
  if (!value) return std::nullopt;
  return formatTimeOfDay(*value);
}

QString formatHourMinute(const TimeOfDay& value) {
  return pad(value.hour, 2) + QLatin1Char(':') + pad(value.minute, 2);
}

std::optional<TimeOfDay> parseTimeOfDay(const QString& text) {
  const QStringList parts = text.split(QLatin1Char(':'));
  if (parts.size() < 2) return std::nullopt;
  bool okH = false, okM = false;
  const int h = parts[0].trimmed().toInt(&okH);
  const int m = parts[1].trimmed().toInt(&okM);
  if (!okH || !okM) return std::nullopt;
  return TimeOfDay{h, m};
}

}  // namespace tolvane
