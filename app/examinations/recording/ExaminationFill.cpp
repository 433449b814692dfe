/*
 * Sends a recording and the form's fields to a backend function and turns the reply into an
 * ExaminationFillResult or an ExaminationFillFailure. fillExaminationForm drives it:
 * buildFillRequest makes the body, the stored invoke_ sends it, and then parseFillResponse reads a
 * 2xx reply while classifyFillError handles refusals. Both read the body through decodeJsonObject,
 * so they accept the same forms of it. The proposed values stay raw here and are not checked
 * against the kinds of the fields.
 */
#include "examinations/recording/ExaminationFill.h"

#include "core/Log.h"
#include "model/EnumInfo.h"

namespace tolvane::examinations {

namespace {

const QString kFunction = QStringLiteral("fill_examination_form");

QString textForm(const Json& value) {
  if (value.is_null()) return QString();
  if (value.is_string()) return fromStd(value.get<std::string>());
  return jsonValueText(value);
}

// Accepts a number in either JSON form and cuts off decimals, so 12.0 gives 12. A missing key or
// another type gives none, which callers can tell from a real 0.
std::optional<qint64> wholeNumber(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  return qint64(it->get<double>());
}

// The part's own total wins. Otherwise input, output and thought tokens are added, 100, 20 and 5
// giving 125; thought tokens alone do not count as a figure.
std::optional<qint64> partTokens(const Json& usage, const char* part) {
  const auto it = usage.find(part);
  if (it == usage.end() || !it->is_object()) return std::nullopt;
  if (const auto total = wholeNumber(*it, "total_tokens")) return total;
  const auto in = wholeNumber(*it, "input_tokens");
  const auto out = wholeNumber(*it, "output_tokens");
  if (!in && !out) return std::nullopt;
  return in.value_or(0) + out.value_or(0) + wholeNumber(*it, "thought_tokens").value_or(0);
}

}  // namespace

// The base class is initialised before the members, so the text for what() is put together while
// message and code still hold their contents; the moves come after.
ExaminationFillFailure::ExaminationFillFailure(ExaminationFillErrorKind kind, QString message,
                                               std::optional<QString> code)
    : std::runtime_error((QStringLiteral("ExaminationFillFailure(") + enumText(kind) + QStringLiteral(", ") +
                          code.value_or(QStringLiteral("null")) +
                          QStringLiteral("): ") + message)
                             .toStdString()),
      kind_(kind),
      message_(std::move(message)),
      code_(std::move(code)) {}

Json buildFillRequest(const QByteArray& audio, qint64 durationMs, const QList<AnamnesisField>& fields,
                      const QString& formName, const QString& mimeType) {
  Json body = Json::object();
  body["audio_base64"] = audio.toBase64().toStdString();
  body["mime_type"] = mimeType.toStdString();
  Json list = Json::array();
  for (const AnamnesisField& f : fields) {
    if (f.type == AnamnesisFieldType::info || f.type == AnamnesisFieldType::drawing) continue;
    Json field = f.toJson();
    field.erase("template");
    list.push_back(std::move(field));
  }
  body["fields"] = std::move(list);
  body["form_name"] = formName.toStdString();
  body["custom_choices"] = true;
  // A duration of 0 is left out, so the backend sees no length instead of a recording of length
  // zero.
  if (durationMs != 0) body["duration_ms"] = durationMs;
  return body;
}

std::optional<Json> decodeJsonObject(const FunctionData& body) {
  if (body.kind == FunctionData::Kind::Json) {
    if (body.json.is_object()) return body.json;
    // A JSON string may itself hold an encoded object and is decoded below; lists, numbers and
    // other JSON values give none.
    if (!body.json.is_string()) return std::nullopt;
  }
  const QString text = body.kind == FunctionData::Kind::Json   ? fromStd(body.json.get<std::string>())
                       : body.kind == FunctionData::Kind::Text ? body.text
                                                               : QString::fromUtf8(body.bytes);
  if (!text.trimmed().startsWith(QLatin1Char('{'))) return std::nullopt;
  // With exceptions turned off, broken JSON comes back as a discarded value, which the next line
  // turns into none.
  const Json decoded = Json::parse(text.toStdString(), nullptr, false);
  if (decoded.is_discarded() || !decoded.is_object()) return std::nullopt;
  return decoded;
}

// The status alone picks the kind, while a non-blank message from the server replaces the fixed
// text: 413 with the message "Zu lang" gives tooLarge and "Zu lang". An unreadable body counts as
// an empty object, which leaves the fixed text and no code.
ExaminationFillFailure classifyFillError(int status, const FunctionData& body) {
  const Json object = decodeJsonObject(body).value_or(Json::object());
  std::optional<QString> code;
  // The key is tested first because [] on a const JSON object needs it to exist. The code kept
  // here is what isAudioEmpty compares, whatever the status was.
  if (object.contains("error") && !object["error"].is_null()) code = textForm(object["error"]);
  const QString serverMessage = object.contains("message") ? textForm(object["message"]).trimmed() : QString();
  ExaminationFillErrorKind kind = ExaminationFillErrorKind::server;
  QString fixed = QStringLiteral("Der Bogen konnte nicht ausgefüllt werden. Bitte erneut versuchen.");
  if (status == 401 || status == 403) {
    kind = ExaminationFillErrorKind::forbidden;
    fixed = QStringLiteral("Die Anfrage wurde abgelehnt. Bitte erneut anmelden oder die Praxis fragen.");
  } else if (status == 413) {
    kind = ExaminationFillErrorKind::tooLarge;
    fixed = QStringLiteral("Die Aufnahme ist zu lang. Bitte kürzer aufnehmen.");
  } else if (status == 422) {
    kind = ExaminationFillErrorKind::noSpeech;
    fixed = QStringLiteral("In der Aufnahme war nichts zu verstehen. Bitte erneut aufnehmen.");
  } else if (status == 429) {
    kind = ExaminationFillErrorKind::rateLimited;
    fixed = QStringLiteral("Gerade sind zu viele Aufnahmen unterwegs. Bitte in ein paar Minuten erneut versuchen.");
  }
  return ExaminationFillFailure(kind, serverMessage.isEmpty() ? fixed : serverMessage, code);
}

std::optional<ExaminationFillUsage> parseFillUsage(const Json& usage) {
  if (!usage.is_object()) return std::nullopt;
  const std::optional<qint64> total = wholeNumber(usage, "total_tokens");
  // A total that is present wins even when it is 0, and then there is no usage. Without one the
  // parts are added: transcription 100 and fill 50 give 150.
  const qint64 sum = total ? *total
                           : partTokens(usage, "transcription").value_or(0) + partTokens(usage, "fill").value_or(0);
  if (sum <= 0) return std::nullopt;
  return ExaminationFillUsage{};
}

ExaminationFillResult parseFillResponse(const FunctionData& body) {
  const std::optional<Json> object = decodeJsonObject(body);
  if (!object)
    throw ExaminationFillFailure(ExaminationFillErrorKind::server,
                                 QStringLiteral("Die Antwort der KI war unvollständig. Bitte erneut versuchen."));
  const bool hasError = object->contains("error") && !(*object)["error"].is_null();
  const bool hasValues = object->contains("values") && !(*object)["values"].is_null();
  // A 2xx reply can still report an error. It fails when no values came with it; when both are
  // there, the values are used and the error is passed over. The 500 stands for no special case in
  // classifyFillError, so the kind becomes server.
  if (hasError && !hasValues) {
    FunctionData data;
    data.json = *object;
    throw classifyFillError(500, data);
  }
  ExaminationFillResult r;
  // Values of another type leave the default empty object, so callers can look up field ids
  // without checking the type.
  if (hasValues && (*object)["values"].is_object()) r.values = (*object)["values"];
  if (object->contains("unassigned")) r.unassigned = textForm((*object)["unassigned"]).trimmed();
  if (object->contains("transcript")) r.transcript = textForm((*object)["transcript"]).trimmed();
  if (object->contains("usage")) r.usage = parseFillUsage((*object)["usage"]);
  return r;
}

// The lambda holds a QPointer, which turns null when the client is deleted, so a service that
// outlives its client does not keep a dangling pointer.
ExaminationFillService::ExaminationFillService(QPointer<BackendClient> client)
    : invoke_([client](QString name, Json body) { return invokeEdgeFunction(client, std::move(name), std::move(body)); }) {}

ExaminationFillService::ExaminationFillService(Invoke invoke) : invoke_(std::move(invoke)) {}

// The parameters are taken by value because a coroutine may resume after the caller's own objects
// are gone.
QCoro::Task<ExaminationFillResult> ExaminationFillService::fillExaminationForm(QByteArray audio, qint64 durationMs,
                                                                               QList<AnamnesisField> fields,
                                                                               QString formName,
                                                                               QString mimeType) const {
  Json body = buildFillRequest(audio, durationMs, fields, formName, mimeType);
  audio.clear();  // the Base64 copy is all that is needed now
  FunctionResponse response;
  try {
    QCoro::Task<FunctionResponse> running = invoke_(kFunction, std::move(body));
    response = co_await std::move(running);
  } catch (const FunctionException& e) {
    // Here the backend did answer, so status and body decide the kind. Other standard exceptions
    // count as a lost connection below: their text goes to the log and the user gets a fixed
    // message.
    throw classifyFillError(e.status(), e.data());
  } catch (const std::exception& e) {
    log(kFunction + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    throw ExaminationFillFailure(ExaminationFillErrorKind::network,
                                 QStringLiteral("Keine Verbindung — die Aufnahme bleibt erhalten. Bitte erneut versuchen."));
  }
  if (response.status < 200 || response.status > 299) throw classifyFillError(response.status, response.data);
  // Stands outside the try block, so a failure thrown while reading the reply keeps its kind and
  // is not reported as a network error.
  co_return parseFillResponse(response.data);
}

}  // namespace tolvane::examinations
