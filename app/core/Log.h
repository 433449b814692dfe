#pragma once
// The system's log: plain lines (with their emoji marks) written as UTF-8 to
// stderr, one line per call, exactly as given — nothing is added, no time,
// no level, no prefix. Keeping personal data and secrets out of the lines is
// the caller's duty. Safe to call from any thread.

#include <QString>
#include <QStringList>

#include <concepts>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace tolvane {

void log(const QString& line);

namespace detail {
// Shortest text that reads back as the same double ("0.1", "50").
QString logNumber(double v);
inline QString logText(const QString& v) { return v; }
inline QString logText(QStringView v) { return v.toString(); }
inline QString logText(const char* v) { return QString::fromUtf8(v); }
inline QString logText(const std::string& v) { return QString::fromStdString(v); }
inline QString logText(std::string_view v) { return QString::fromUtf8(v.data(), qsizetype(v.size())); }
inline QString logText(QChar v) { return QString(v); }
inline QString logText(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
template <class T>
  requires(std::integral<T> && !std::same_as<T, bool>)
QString logText(T v) {
  return QString::number(v);
}
template <class T>
  requires std::floating_point<T>
QString logText(T v) {
  return logNumber(double(v));
}
}  // namespace detail

// `pattern` with %1, %2, … replaced in one pass by the arguments (texts,
// numbers, booleans), then logged: logf("✅ %1 rows in %2 ms", n, ms).
template <class... Args>
void logf(const QString& pattern, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    log(pattern);
  } else {
    log(pattern.arg(detail::logText(args)...));
  }
}

// Test hook: while it lives, every logged line is collected here (by every
// capture alive at the time). With passThrough the lines still reach stderr;
// without, stderr stays quiet.
class LogCapture {
 public:
  explicit LogCapture(bool passThrough = false);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  QStringList lines() const;
  // Whether some line contains `part`.
  bool contains(const QString& part) const;
  void clear();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tolvane
