/*
 * Turns typed text into look-up requests and their answers into lists. The two watching streams
 * feed their inputs to switchToNewest(), which numbers each request and drops answers that a newer
 * input has overtaken. Both they and the one-shot methods end in fetchLocalities() and
 * fetchStreets(), which build the body, await the invoker and parse the answer. Parsers throw on
 * malformed results; the fetch coroutines catch that together with failed calls, so their callers
 * see an empty list.
 */
#include "ui/address/AddressService.h"

#include "core/Log.h"
#include "core/Stream.h"

#include <QRegularExpression>

#include <memory>
#include <stdexcept>
#include <tuple>

namespace tolvane::ui {

namespace {

const QString kFunction = QStringLiteral("lookup_address");

QString payloadText(const FunctionData& data) {
  switch (data.kind) {
    case FunctionData::Kind::Json:
      return jsonText(data.json);
    case FunctionData::Kind::Text:
      return data.text;
    case FunctionData::Kind::Bytes:
      return QString::fromUtf8(data.bytes);
  }
  return {};
}

// The `results` of an answer that says ok, or none for any other answer.
std::optional<Json> okResults(const FunctionData& data) {
  if (data.kind != FunctionData::Kind::Json || !data.json.is_object()) return std::nullopt;
  const auto ok = data.json.find("ok");
  // The flag must be the JSON boolean true; the text "true" or the number 1 counts as not ok.
  if (ok == data.json.end() || !ok->is_boolean() || !ok->get<bool>()) return std::nullopt;
  const auto results = data.json.find("results");
  // An ok answer without results means nothing was found and gives an empty list, not the
  // unexpected-payload log line. Results of another type throw below and take the failure path of
  // the fetch.
  if (results == data.json.end() || results->is_null()) return Json::array();
  if (!results->is_array()) throw std::runtime_error("results is not a list");
  return *results;
}

// Throws instead of skipping, so one malformed element discards the whole answer; the fetch
// coroutine catches it and logs which key was missing.
QString textOf(const Json& element, const char* key) {
  if (!element.is_object()) throw std::runtime_error("a result is not an object");
  const auto it = element.find(key);
  if (it == element.end() || !it->is_string()) throw std::runtime_error(std::string("result without text ") + key);
  return fromStd(it->get<std::string>());
}

// The texts and JSON are built outside the coroutines (GCC 12 miscompiles
// string literals inside coroutine bodies).
std::optional<QString> postalCodeOf(const QString& text) {
  // Matched against the trimmed text, which is also what goes to the backend: " 20095 " gives
  // "20095", while "2009" and "20095a" give nothing and send no request.
  static const QRegularExpression fiveDigits(QStringLiteral("^[0-9]{5}$"));
  const QString code = text.trimmed();
  if (fiveDigits.match(code).hasMatch()) return code;
  // What was typed may be part of a patient's address or name: the log
  // line tells its length only.
  log(QStringLiteral("Address search query of %1 characters is not a 5-digit postal code. Operation skipped.")
          .arg(text.size()));
  return std::nullopt;
}

Json localityBody(const QString& code) { return Json{{"type", "locality"}, {"postal_code", toStd(code)}}; }

// Asks for one page of 50 streets; nothing here requests a second page, so a longer list is
// narrowed by typing on.
Json streetsBody(const PostalLocality& locality, const QString& text) {
  return Json{{"type", "streets"},
              {"postal_code", toStd(locality.postalCode)},
              {"locality", toStd(locality.name)},
              {"query", toStd(text)},
              {"page_size", 50}};
}

QList<PostalLocality> localitiesFrom(const FunctionData& data) {
  const std::optional<Json> results = okResults(data);
  if (!results) {
    log(QStringLiteral("⚠️ lookup_address (locality) unexpected payload: ") + payloadText(data));
    return {};
  }
  QList<PostalLocality> out;
  for (const Json& e : *results) {
    PostalLocality l{textOf(e, "postalCode"), textOf(e, "name")};
    // The municipality is checked but not kept: an element without it, or without a text under its
    // key, throws like any other malformed result. The find() is allowed here because textOf()
    // above has already established that the element is an object.
    const auto m = e.find("municipality");
    if (m == e.end()) throw std::runtime_error("result without municipality");
    textOf(*m, "key");
    out.append(l);
  }
  return out;
}

QList<StreetSuggestion> streetsFrom(const FunctionData& data) {
  const std::optional<Json> results = okResults(data);
  if (!results) {
    log(QStringLiteral("⚠️ lookup_address (streets) unexpected payload: ") + payloadText(data));
    return {};
  }
  QList<StreetSuggestion> out;
  for (const Json& e : *results) out.append(StreetSuggestion{textOf(e, "name")});
  return out;
}

void logLocalityFailure(const QString& text, const QString& error) {
  // The postal code may be a patient's: the log keeps its address out.
  Q_UNUSED(text);
  log(QStringLiteral("❌ lookup_address (locality) failed for a postal code: ") + error);
}

void logStreetsFailure(const QString& text, const PostalLocality& locality, const QString& error) {
  // The typed street and the locality are part of a patient's address:
  // only the query's length.
  Q_UNUSED(locality);
  log(QStringLiteral("❌ lookup_address (streets) failed for a query of %1 characters: ").arg(text.size()) + error);
}

// The parameters are taken by value on purpose of lifetime: they are copied into the coroutine
// frame, whereas references could dangle once the co_await suspends and the caller has returned.
QCoro::Task<QList<PostalLocality>> fetchLocalities(FunctionInvoker invoke, QString text) {
  const std::optional<QString> code = postalCodeOf(text);
  if (!code) co_return QList<PostalLocality>();
  QString failure;
  try {
    const FunctionResponse r = co_await invoke(kFunction, localityBody(*code));
    co_return localitiesFrom(r.data);
  } catch (...) {
    failure = exceptionText(std::current_exception());
  }
  logLocalityFailure(text, failure);
  co_return QList<PostalLocality>();
}

QCoro::Task<QList<StreetSuggestion>> fetchStreets(FunctionInvoker invoke, PostalLocality locality, QString text) {
  // An empty text is answered without a request; streetSuggestionStream() relies on this for its
  // immediate empty list.
  if (text.isEmpty()) co_return QList<StreetSuggestion>();
  QString failure;
  try {
    const FunctionResponse r = co_await invoke(kFunction, streetsBody(locality, text));
    co_return streetsFrom(r.data);
  } catch (...) {
    failure = exceptionText(std::current_exception());
  }
  logStreetsFailure(text, locality, failure);
  co_return QList<StreetSuggestion>();
}

// Hands the answer on only when no newer request was started meanwhile.
template <class Out>
QCoro::Task<void> deliverIfNewest(QCoro::Task<Out> request, StreamSink<Out> sink, std::shared_ptr<quint64> counter,
                                  quint64 number) {
  // The number is compared after the wait, not before. With requests 1 and 2 open, the counter
  // stands at 2: answer 2 is delivered, and answer 1 is dropped whether it arrives earlier or
  // later. The sink is asked too, because the listener may have gone meanwhile.
  Out result = co_await std::move(request);
  if (*counter == number && sink.isActive()) sink.add(std::move(result));
}

// The stream has no switch operator: every input starts a request, and a
// counter drops the answers of all but the newest.
template <class In, class Out>
Stream<Out> switchToNewest(Stream<In> input, std::function<QCoro::Task<Out>(const In&)> request) {
  return Stream<Out>::create([input, request](StreamSink<Out> sink) {
    // Shared by the input callback and every running request, so the counter stays valid for an
    // answer that arrives after the subscription has ended.
    auto counter = std::make_shared<quint64>(0);
    return input.listen(
        [sink, request, counter](const In& value) {
          const quint64 number = ++*counter;
          // QCoro tasks start at once and run on when the Task object is destroyed, so this local
          // may go out of scope while the request is still open.
          auto running = deliverIfNewest<Out>(request(value), sink, counter, number);
          Q_UNUSED(running);
        },
        [sink](std::exception_ptr e) { sink.addError(std::move(e)); }, [sink] { sink.close(); });
  });
}

}  // namespace

FunctionInvoker functionInvoker(FunctionsClient client) {
  return [client](QString name, std::optional<Json> body) { return client.invoke(std::move(name), std::move(body)); };
}

AddressService::AddressService(FunctionInvoker invoke, std::chrono::milliseconds streetDebounce)
    : invoke_(std::move(invoke)), streetDebounce_(streetDebounce) {
  // combineLatest() needs a value from both sides before it emits. Starting with "no locality"
  // lets a street typed before any choice yield an empty list instead of silence.
  selectedLocality_.add(std::nullopt);
  log(QStringLiteral("AddressService initialized (Supabase edge proxy)."));
}

void AddressService::selectLocality(std::optional<PostalLocality> locality) { selectedLocality_.add(std::move(locality)); }

Stream<QList<PostalLocality>> AddressService::watchSuggestions() const {
  // The lambda holds its own copy of the invoker rather than this, so the stream does not depend
  // on the service object when it asks.
  FunctionInvoker invoke = invoke_;
  return switchToNewest<QString, QList<PostalLocality>>(
      postalCodeInput_.stream().distinct(), [invoke](const QString& text) { return fetchLocalities(invoke, text); });
}

Stream<QList<StreetSuggestion>> AddressService::streetSuggestionStream() const {
  using Query = std::tuple<QString, std::optional<PostalLocality>>;
  FunctionInvoker invoke = invoke_;
  // The debounce stands before distinct(): "Haupt", "Haupts" and "Haupt" again within the pause
  // emit "Haupt" once more, which distinct() then drops. A newly selected locality is not
  // debounced and takes effect at once.
  Stream<Query> queries = combineLatest(streetQueryInput_.stream().debounce(streetDebounce_).distinct(),
                                        selectedLocality_.stream().distinct());
  return switchToNewest<Query, QList<StreetSuggestion>>(
      queries, [invoke](const Query& q) -> QCoro::Task<QList<StreetSuggestion>> {
        const auto& [text, locality] = q;
        // Without locality or text: an empty list at once, no request.
        if (!locality || text.isEmpty()) return fetchStreets(invoke, PostalLocality{}, QString());
        return fetchStreets(invoke, *locality, text);
      });
}

// Bypasses the newest-only check of the streams; a caller with several calls open has to order the
// answers itself.
QCoro::Task<QList<PostalLocality>> AddressService::localities(QString text) const {
  return fetchLocalities(invoke_, std::move(text));
}

QCoro::Task<QList<StreetSuggestion>> AddressService::streets(PostalLocality locality, QString text) const {
  return fetchStreets(invoke_, std::move(locality), std::move(text));
}

bool shouldApplyLocality(const PostalLocality& locality, const QString& typedPostalCode,
                         const std::optional<QString>& storedPostalCode) {
  const QString typed = typedPostalCode.trimmed();
  // A missing stored code counts as empty. With "20095" stored, typing "20095 " changes nothing
  // and answers false; typing "80331" answers true for a locality of 80331 and false for one of
  // 80333.
  return locality.postalCode.trimmed() == typed && typed != storedPostalCode.value_or(QString()).trimmed();
}

QString recordText(const PostalLocality&) { return QStringLiteral("PostalLocality"); }
QString recordText(const StreetSuggestion&) { return QStringLiteral("StreetSuggestion"); }
// Built from the same fields that operator== compares, so equal localities hash alike.
std::size_t qHash(const PostalLocality& value, std::size_t seed) noexcept {
  return ::qHash(value.postalCode, seed) ^ ::qHash(value.name, seed);
}
std::size_t qHash(const StreetSuggestion& value, std::size_t seed) noexcept { return ::qHash(value.name, seed); }

}  // namespace tolvane::ui
