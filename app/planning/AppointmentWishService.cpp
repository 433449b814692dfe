/*
 * Turns a typed appointment wish into time ranges. resolve() lets needsAi() choose the way: simple
 * wishes go to the local parser, the others to the backend function gemini_text. There the client
 * repeats a failed call once, answerOf() takes the text out of the reply, and readAiRanges()
 * checks it and cuts it to the time from now on. On the AI way nullopt means there was no usable
 * answer, while an empty list means an answer with no range left. Calls, clock and pause are
 * functions handed in, copied before a coroutine first waits.
 */
#include "planning/AppointmentWishService.h"

#include "core/Log.h"
#include "data/client/BackendClient.h"
#include "planning/FrequencyWish.h"

#include <QCoro/QCoroTimer>
#include <QRegularExpression>

#include <algorithm>

namespace tolvane {

namespace {

// Writes local time without a zone, padded with zeros: 2 March 2026, 9:05:07 and 42 ms gives
// "2026-03-02 09:05:07.042".
QString nowText(const DateTime& now) {
  const DateTime local = now.toLocal();
  QString text = QStringLiteral("%1-%2-%3 %4:%5:%6.%7")
                     .arg(local.year(), 4, 10, QLatin1Char('0'))
                     .arg(local.month(), 2, 10, QLatin1Char('0'))
                     .arg(local.day(), 2, 10, QLatin1Char('0'))
                     .arg(local.hour(), 2, 10, QLatin1Char('0'))
                     .arg(local.minute(), 2, 10, QLatin1Char('0'))
                     .arg(local.second(), 2, 10, QLatin1Char('0'))
                     .arg(local.millisecond(), 3, 10, QLatin1Char('0'));
  // Microseconds follow the milliseconds directly as three more digits, so 15 µs turns ".042" into
  // ".042015"; they are left out when zero.
  if (local.microsecond() != 0) text += QStringLiteral("%1").arg(local.microsecond(), 3, 10, QLatin1Char('0'));
  return text;
}

// Makes any kind of reply readable for the log lines of a failed call.
QString replyDataText(const FunctionData& data) {
  switch (data.kind) {
    case FunctionData::Kind::Json:
      return QString::fromStdString(data.json.dump());
    case FunctionData::Kind::Text:
      return data.text;
    case FunctionData::Kind::Bytes:
      return QString::fromUtf8(data.bytes);
  }
  return {};
}

QCoro::Task<void> timerPause(std::chrono::milliseconds ms) {
  auto sleep = QCoro::sleepFor(ms);  // named: GCC 12 frees co_await temporaries twice
  co_await sleep;
}

// Derives from std::runtime_error so that readAiRanges() catches it together with the JSON
// parser's own errors.
struct ReadFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads one range or throws; it does not skip a bad element, so a single one makes the whole
// answer unusable.
TimeRange rangeOfElement(const Json& element) {
  // Both keys are checked before [] reads them: element is const, so [] cannot add a missing one.
  if (!element.is_object() || !element.contains("start") || !element.contains("end"))
    throw ReadFailure("Map must contain 'start' and 'end' keys.");
  const Json& start = element["start"];
  const Json& end = element["end"];
  if (!start.is_string() || !end.is_string())
    throw ReadFailure("Error parsing date strings from map: start and end must be texts");
  const auto s = DateTime::tryParse(QString::fromStdString(start.get<std::string>()));
  const auto e = DateTime::tryParse(QString::fromStdString(end.get<std::string>()));
  if (!s || !e) throw ReadFailure("Error parsing date strings from map: not an ISO-8601 date-time");
  return TimeRange{s->toLocal(), e->toLocal()};
}

}  // namespace

// ---- AiAvailabilityClient

AiAvailabilityClient::AiAvailabilityClient(QPointer<BackendClient> client, Clock clock, Pause pause)
    : AiAvailabilityClient(
          Invoke([client](QString name, Json body) { return invokeEdgeFunction(client, std::move(name), std::move(body)); }),
          std::move(clock), std::move(pause)) {}

AiAvailabilityClient::AiAvailabilityClient(Invoke invoke, Clock clock, Pause pause)
    : invoke_(std::move(invoke)), clock_(std::move(clock)), pause_(pause ? std::move(pause) : Pause(timerPause)) {}

Json AiAvailabilityClient::requestBody(const QString& text, const DateTime& now) {
  return Json{{"operation", "fetch_availability"}, {"input", text.toStdString()}, {"now", nowText(now).toStdString()}};
}

std::optional<QString> AiAvailabilityClient::answerOf(const FunctionResponse& response) {
  if (response.status != 200 || response.data.kind != FunctionData::Kind::Json || !response.data.json.is_object())
    return std::nullopt;
  const Json& text = response.data.json.contains("text") ? response.data.json["text"] : Json();
  if (!text.is_string()) return std::nullopt;
  QString answer = QString::fromStdString(text.get<std::string>());
  // The longer mark goes first. Removing the bare one before it would leave the word "json" in
  // front of the text, and parsing would fail.
  answer.remove(QStringLiteral("```json"));
  answer.remove(QStringLiteral("```"));
  return answer;
}

// Makes the first attempt and, if that fails, one more after a second. Another status or an
// exception counts as failed; a 200 never leads to a repeat.
QCoro::Task<std::optional<QString>> AiAvailabilityClient::fetchAvailability(QString text) const {
  // Copied before the first suspension: the caller's client may go meanwhile.
  const Invoke invoke = invoke_;
  const Clock clock = clock_;
  const Pause pause = pause_;
  // co_await is not allowed inside a catch block, so the handlers only set this flag and the
  // waiting happens below.
  bool repeat = false;
  try {
    auto call = invoke(QStringLiteral("gemini_text"), requestBody(text, clock()));
    const FunctionResponse response = co_await call;
    // A 200 whose body holds no text ends here with nullopt.
    if (response.status == 200) co_return answerOf(response);
    logf(QStringLiteral("gemini_text fetch_availability failed: %1 %2"), response.status, replyDataText(response.data));
    repeat = true;
  } catch (const FunctionException& e) {
    logf(QStringLiteral("gemini_text fetch_availability failed: %1 %2"), e.status(), replyDataText(e.data()));
    repeat = true;
  } catch (const std::exception& e) {
    logf(QStringLiteral("Error invoking gemini_text: %1"), e.what());
    repeat = true;
  }
  if (!repeat) co_return std::nullopt;
  auto wait = pause(std::chrono::milliseconds(1000));
  co_await wait;
  // The second attempt runs on a client of its own, made from the copies and kept in this
  // coroutine until it is done, because this may be gone after the wait.
  AiAvailabilityClient again(invoke, clock, pause);
  auto retry = again.retryFetchAvailability(text);
  co_return co_await retry;
}

// The last attempt: every failure becomes nullopt, without a log line and without another try.
QCoro::Task<std::optional<QString>> AiAvailabilityClient::retryFetchAvailability(QString text) const {
  const Invoke invoke = invoke_;
  const Clock clock = clock_;
  try {
    auto call = invoke(QStringLiteral("gemini_text"), requestBody(text, clock()));
    const FunctionResponse response = co_await call;
    co_return answerOf(response);
  } catch (...) {
    co_return std::nullopt;
  }
}

// ---- reading the answer

std::optional<QList<TimeRange>> readAiRanges(const QString& answer, const DateTime& now) {
  try {
    const Json decoded = Json::parse(answer.toStdString());
    // Points into decoded, without a copy, so decoded has to live as long as the loop below.
    const Json* list = nullptr;
    // Two shapes are accepted: a bare array, or an object with the array under "slots".
    if (decoded.is_array()) {
      list = &decoded;
    } else if (decoded.is_object() && decoded.contains("slots")) {
      list = &decoded["slots"];
      if (!list->is_array()) throw ReadFailure("Unexpected JSON format for availability response");
    } else {
      throw ReadFailure("Unexpected JSON format for availability response");
    }
    QList<TimeRange> read;
    for (const Json& element : *list) read << rangeOfElement(element);
    // The answer comes from outside: keep only ranges that make sense from now on.
    QList<TimeRange> out;
    for (TimeRange r : read) {
      // With now at 10:00, 8 to 9 is dropped as over, 12 to 12 as empty, and 9 to 11 is kept and
      // shortened to 10 to 11 by the next line.
      if (!r.end.isAfter(r.start) || !r.end.isAfter(now)) continue;
      if (r.start.isBefore(now)) r.start = now.toLocal();
      out << r;
    }
    // Several ranges may start at now after the cut; the stable sort keeps those in the answer's
    // order.
    std::stable_sort(out.begin(), out.end(), [](const TimeRange& a, const TimeRange& b) { return a.start.isBefore(b.start); });
    return out;
  } catch (const std::exception& e) {
    (void)e;
    log(QStringLiteral("Terminfinder-KI antwortet nicht."));
    return std::nullopt;
  }
}

// ---- AppointmentWishService

AppointmentWishService::AppointmentWishService(const AvailabilityTextParser& parser, const AiAvailabilityClient& ai,
                                               std::function<DateTime()> clock)
    : parser_(parser), ai_(ai), clock_(std::move(clock)) {}

bool AppointmentWishService::needsAi(const QString& text) {
  // Matches whole words only, so "wochenende" does not count. It runs on the text without its
  // frequency phrases, which therefore do not lead to the AI by their week word.
  static const QRegularExpression weekWord(QStringLiteral("\\bwochen?\\b"));
  const QString lower = text.toLower();
  // These match inside longer words too: "ansonsten" contains "sonst".
  for (const char* word : {"pause", "außer", "sonst", "nicht"})
    if (lower.contains(QString::fromUtf8(word))) return true;
  if (weekWord.match(stripFrequencyPhrases(text)).hasMatch()) return true;
  // Short stems cover both forms, as "feb" does for "Feb." and "Februar".
  for (const char* month : {"januar", "feb", "mär", "april", "mai", "jun", "jul", "aug", "sep", "okt", "nov", "dez"})
    if (lower.contains(QString::fromUtf8(month))) return true;
  return false;
}

// weeks reaches only the local parser; the AI request does not carry it.
QCoro::Task<std::optional<QList<TimeRange>>> AppointmentWishService::resolve(QString text, int weeks) const {
  if (text.isEmpty()) co_return std::nullopt;
  // Copied because it is needed again after the wait, when the service may be gone.
  const std::function<DateTime()> clock = clock_;
  if (!needsAi(text)) co_return parser_.toDateRanges(text, clock(), weeks);
  auto fetch = ai_.fetchAvailability(text);
  const std::optional<QString> answer = co_await fetch;
  if (!answer) co_return std::nullopt;
  logf(QStringLiteral("Received availability response from Gemini: %1"), *answer);
  // The clock is read anew, so a range that ended during the wait is dropped.
  co_return readAiRanges(*answer, clock());
}

}  // namespace tolvane
