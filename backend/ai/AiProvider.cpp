/*
 * Sends chat and transcription requests to an OpenAI-style service and accepts an answer only
 * after checking its form. chat() and transcribe() build their bodies and pass them to exchange(),
 * which waits for the reply and turns transport and status failures into AiError. A chat answer
 * bound to a schema then goes through withoutCodeFence() and schemaViolation(). The options are
 * settled beforehand by readAiSettings(), which asks aiAddressProblem() about the address once
 * without and once with the key. A provider holds just its options and each call makes its own
 * network objects, so calls share no changing state.
 */
#include "ai/AiProvider.h"

#include "core/Log.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QEventLoop>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <tuple>

namespace tolvane::backend {

namespace {

// A base with or without /v1 or trailing slashes gives the same result: host/v1/ loses its slash,
// is seen to end in /v1 and becomes host/v1/chat/completions, just as the bare host does.
QString endpoint(const QString& base, const char* path) {
  QString url = base.trimmed();
  while (url.endsWith(QLatin1Char('/'))) url.chop(1);
  if (!url.endsWith(QLatin1String("/v1"))) url += QStringLiteral("/v1");
  return url + QLatin1String(path);
}

// A missing field, a non-number, a negative or a non-finite value becomes 0, so odd usage figures
// do not fail a good answer. Fractions are cut, 12.7 giving 12.
qint64 numberOf(const Json& object, const char* key) {
  if (!object.is_object()) return 0;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return 0;
  const double v = it->get<double>();
  return std::isfinite(v) && v > 0 ? qint64(v) : 0;
}

AiUsage usageOf(const Json& reply) {
  AiUsage usage;
  if (!reply.is_object() || !reply.contains("usage")) return usage;
  const Json& u = reply["usage"];
  // Chat answers name prompt and completion tokens, transcriptions input
  // and output tokens.
  usage.inputTokens = numberOf(u, "prompt_tokens") + numberOf(u, "input_tokens");
  usage.outputTokens = numberOf(u, "completion_tokens") + numberOf(u, "output_tokens");
  usage.totalTokens = numberOf(u, "total_tokens");
  // A service may leave the total out: 120 prompt and 30 completion tokens then give 150.
  if (usage.totalTokens == 0) usage.totalTokens = usage.inputTokens + usage.outputTokens;
  return usage;
}

struct RawAnswer {
  int status = 0;
  QByteArray body;
};

// One request, answered or timed out, on the calling thread's own loop.
RawAnswer exchange(const AiOptions& options, const QString& url, const QByteArray& contentType,
                   const QByteArray& body, QHttpMultiPart* multipart) {
  // The manager belongs to the calling thread and owns the reply, which is therefore freed when
  // this function is left, on a throw as well.
  QNetworkAccessManager manager;
  QNetworkRequest request{QUrl(url)};
  // 0 turns off Qt's own time-out, which counts inactivity; the timer below limits the whole call,
  // however steadily data trickles in.
  request.setTransferTimeout(0);
  if (!contentType.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
  if (!options.key.isEmpty()) request.setRawHeader("Authorization", "Bearer " + options.key);
  // Redirects are not followed, so key and body go to the configured address alone; a 302 comes
  // back as the answer and ends as Refused.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  QNetworkReply* reply = multipart ? manager.post(request, multipart) : manager.post(request, body);
  // The form must outlive the asynchronous upload, so the reply takes it over and frees it; the
  // caller must not delete it.
  if (multipart) multipart->setParent(reply);
  QEventLoop loop;
  QTimer deadline;
  deadline.setSingleShot(true);
  bool timedOut = false;
  // abort() makes the reply emit finished, which ends the loop. The flag tells this case apart
  // from an unreachable service, since an aborted reply may have no status either.
  QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
    timedOut = true;
    reply->abort();
  });
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  deadline.start(std::max(1, options.timeoutSeconds) * 1000);
  // If finished was emitted before this point, the loop would have nothing left to end it but the
  // deadline.
  if (!reply->isFinished()) loop.exec();
  reply->deleteLater();
  if (timedOut) throw AiError(AiError::Kind::Timeout, QStringLiteral("the AI service did not answer in time"));
  RawAnswer answer;
  answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  answer.body = reply->readAll();
  // Without an HTTP answer, as on a refused connection, the status attribute is unset and toInt()
  // gives 0.
  if (answer.status == 0) throw AiError(AiError::Kind::Unavailable, QStringLiteral("the AI service is not reachable"));
  // Must come before the general range check at the end, which would report 429 as Refused.
  if (answer.status == 429)
    throw AiError(AiError::Kind::RateLimited, QStringLiteral("the AI service is busy"), answer.status);
  if (answer.status >= 500)
    throw AiError(AiError::Kind::Unavailable, QStringLiteral("the AI service answered %1").arg(answer.status),
                  answer.status);
  if (answer.status < 200 || answer.status > 299)
    throw AiError(AiError::Kind::Refused, QStringLiteral("the AI service refused the request (%1)").arg(answer.status),
                  answer.status);
  return answer;
}

QString typeName(const Json& v) {
  if (v.is_null()) return QStringLiteral("null");
  if (v.is_boolean()) return QStringLiteral("boolean");
  if (v.is_number_integer() || v.is_number_unsigned()) return QStringLiteral("integer");
  if (v.is_number()) return QStringLiteral("number");
  if (v.is_string()) return QStringLiteral("string");
  if (v.is_array()) return QStringLiteral("array");
  return QStringLiteral("object");
}

bool hasType(const Json& v, const std::string& type) {
  if (type == "null") return v.is_null();
  if (type == "boolean") return v.is_boolean();
  // Judged by value, not by how the number is stored: 3.0 passes as an integer, 3.5 does not.
  if (type == "integer")
    return v.is_number_integer() || v.is_number_unsigned() ||
           (v.is_number_float() && std::isfinite(v.get<double>()) && std::floor(v.get<double>()) == v.get<double>());
  if (type == "number") return v.is_number() && std::isfinite(v.get<double>());
  if (type == "string") return v.is_string();
  if (type == "array") return v.is_array();
  if (type == "object") return v.is_object();
  // An unknown type name matches nothing, so a schema using one refuses the value instead of
  // letting it through unchecked.
  return false;
}

}  // namespace

// Built from host and port alone, so a path or login data inside the address stays out of what is
// shown. port() is -1 when the address names none, which gives the bare host.
QString AiOptions::host() const {
  const QUrl parsed(url.trimmed());
  if (!parsed.isValid() || parsed.host().isEmpty()) return {};
  return parsed.port() > 0 ? parsed.host() + QLatin1Char(':') + QString::number(parsed.port()) : parsed.host();
}

AiSettingsRead::Problem aiAddressProblem(const QString& text, bool withKey, bool& withoutTls) {
  withoutTls = false;
  const QUrl url(text.trimmed());
  if (!url.isValid() || url.host().isEmpty() ||
      (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
    return AiSettingsRead::Problem::BadUrl;
  // QHostAddress reads IP literals only and is null for names, so localhost is compared as text
  // and other names count as another machine, even if they resolve to this one.
  const QHostAddress address(url.host());
  const bool loopback = url.host() == QLatin1String("localhost") || (!address.isNull() && address.isLoopback());
  // The key and the patients' data would cross the network readable by anyone on the way.
  if (url.scheme() == QLatin1String("http") && !loopback) {
    if (withKey) return AiSettingsRead::Problem::KeyOverPlainHttp;
    withoutTls = true;
  }
  return AiSettingsRead::Problem::None;
}

// Stops at the first setting at fault, in a fixed order: address, key file, both together, then
// the numbers. A bad address is thus reported before the key file is touched.
AiSettingsRead readAiSettings(const std::function<QString(const QString& name)>& value, bool privateKeyFile) {
  AiSettingsRead read;
  // Drops what was filled in so far, the key included, so a failed read leaves an empty url and
  // with it no service.
  const auto fail = [&](AiSettingsRead::Problem problem, const char* name) {
    read.problem = problem;
    read.setting = QString::fromLatin1(name);
    read.options = AiOptions{};
    return read;
  };
  AiOptions& ai = read.options;
  ai.url = value(QStringLiteral("url")).trimmed();
  if (ai.url.isEmpty()) return read;
  // The key is not known yet, so this pass looks for BadUrl alone and its flag is thrown away; the
  // pass after reading the key decides about plain http.
  bool plain = false;
  if (aiAddressProblem(ai.url, false, plain) == AiSettingsRead::Problem::BadUrl)
    return fail(AiSettingsRead::Problem::BadUrl, "url");
  if (const QString keyFile = value(QStringLiteral("key_file")).trimmed(); !keyFile.isEmpty()) {
    QFile file(keyFile);
    const QFileDevice::Permissions shared = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther;
    if (!file.exists()) return fail(AiSettingsRead::Problem::UnreadableKeyFile, "key_file");
    // Mode 0640 sets ReadGroup and is refused, 0600 passes.
    if (privateKeyFile && (file.permissions() & shared)) return fail(AiSettingsRead::Problem::KeyFileNotPrivate, "key_file");
    if (!file.open(QIODevice::ReadOnly)) return fail(AiSettingsRead::Problem::UnreadableKeyFile, "key_file");
    // Key files often end in a line break, which must not get into the Authorization header. An
    // empty file gives an empty key and so no header.
    ai.key = file.readAll().trimmed();
  }
  if (aiAddressProblem(ai.url, !ai.key.isEmpty(), read.withoutTls) == AiSettingsRead::Problem::KeyOverPlainHttp)
    return fail(AiSettingsRead::Problem::KeyOverPlainHttp, "key_file");
  ai.textModel = value(QStringLiteral("text_model")).trimmed();
  ai.visionModel = value(QStringLiteral("vision_model")).trimmed();
  ai.speechModel = value(QStringLiteral("speech_model")).trimmed();
  // Empty text takes the fallback; 0, -5 or 12x return false and leave the target untouched.
  const auto positive = [&](const char* name, int fallback, int& out) {
    const QString text = value(QString::fromLatin1(name)).trimmed();
    if (text.isEmpty()) {
      out = fallback;
      return true;
    }
    bool valid = false;
    const int v = text.toInt(&valid);
    if (!valid || v < 1) return false;
    out = v;
    return true;
  };
  // The picture limit is set in KB but kept in bytes. Its default takes the same way: 8388608 /
  // 1024 gives 8192 KB, multiplied back below.
  int maxImageKb = 0;
  const AiOptions defaults;
  for (const auto& [name, fallback, out] :
       {std::tuple<const char*, int, int*>{"timeout_seconds", defaults.timeoutSeconds, &ai.timeoutSeconds},
        {"max_image_kb", int(defaults.maxImageBytes / 1024), &maxImageKb},
        {"max_audio_minutes", defaults.maxAudioMinutes, &ai.maxAudioMinutes},
        {"concurrent_calls", defaults.concurrentCalls, &ai.concurrentCalls}})
    if (!positive(name, fallback, *out)) return fail(AiSettingsRead::Problem::NotPositive, name);
  // Widened before multiplying, because from 2097152 KB on the product no longer fits a 32-bit
  // int.
  ai.maxImageBytes = qint64(maxImageKb) * 1024;
  return read;
}

Json AiUsage::toJson() const {
  return Json{{"input_tokens", inputTokens}, {"output_tokens", outputTokens}, {"total_tokens", totalTokens}};
}

AiProvider::AiProvider(AiOptions options) : options_(std::move(options)) {}

Json AiProvider::chatBody(const AiChatRequest& request) {
  Json messages = Json::array();
  if (!request.system.isEmpty()) messages.push_back(Json{{"role", "system"}, {"content", toStd(request.system)}});
  // The content is a plain string without pictures and a list of parts with them. An empty user
  // text is left out of the list but stays as an empty string in the plain form.
  if (request.images.isEmpty()) {
    messages.push_back(Json{{"role", "user"}, {"content", toStd(request.user)}});
  } else {
    Json parts = Json::array();
    if (!request.user.isEmpty()) parts.push_back(Json{{"type", "text"}, {"text", toStd(request.user)}});
    for (const AiImage& image : request.images) {
      // Pictures travel inside the JSON; base64 makes 4 characters of 3 bytes, so a 3 MB picture
      // adds about 4 MB to the body.
      const QString url = QStringLiteral("data:%1;base64,").arg(image.mimeType) + QString::fromLatin1(image.bytes.toBase64());
      parts.push_back(Json{{"type", "image_url"}, {"image_url", Json{{"url", toStd(url)}}}});
    }
    messages.push_back(Json{{"role", "user"}, {"content", parts}});
  }
  Json body{{"model", toStd(request.model)},
            {"messages", messages},
            {"temperature", request.temperature},
            {"max_tokens", request.maxTokens}};
  // chat() checks the answer against this schema again, so nothing rests on the service honouring
  // strict.
  if (request.schema) {
    body["response_format"] = Json{
        {"type", "json_schema"},
        {"json_schema", Json{{"name", toStd(request.schemaName)}, {"strict", true}, {"schema", *request.schema}}}};
  }
  return body;
}

AiChatReply AiProvider::chat(const AiChatRequest& request) const {
  const RawAnswer raw = exchange(options_, endpoint(options_.url, "/chat/completions"), "application/json",
                                 jsonText(chatBody(request)).toUtf8(), nullptr);
  const std::optional<Json> reply = parseJsonBytes(raw.body);
  if (!reply || !reply->is_object())
    throw AiError(AiError::Kind::BadAnswer, QStringLiteral("the AI service's answer is not JSON"));
  // Each level down to choices[0].message.content is tested before it is read, because indexing a
  // const Json with a missing key is undefined. An empty list or null content leaves the pointer
  // null. It points into reply, which must stay alive until the text is copied.
  const Json* content = nullptr;
  if (reply->contains("choices") && (*reply)["choices"].is_array() && !(*reply)["choices"].empty()) {
    const Json& first = (*reply)["choices"][0];
    if (first.is_object() && first.contains("message") && first["message"].is_object() &&
        first["message"].contains("content") && first["message"]["content"].is_string())
      content = &first["message"]["content"];
  }
  if (!content) throw AiError(AiError::Kind::BadAnswer, QStringLiteral("the AI service's answer holds no text"));
  AiChatReply out;
  out.text = QString::fromStdString(content->get<std::string>());
  out.usage = usageOf(*reply);
  // The fence has to come off before parsing, and parsing before the schema check. text keeps the
  // answer as received, fence included; json is set on this path only.
  if (request.schema) {
    const std::optional<Json> parsed = parseJsonBytes(withoutCodeFence(out.text).toUtf8());
    if (!parsed) throw AiError(AiError::Kind::BadAnswer, QStringLiteral("the AI service's answer is not the JSON asked for"));
    if (const auto violation = schemaViolation(*parsed, *request.schema))
      throw AiError(AiError::Kind::BadAnswer, QStringLiteral("the AI service's answer breaks its form: ") + *violation);
    out.json = *parsed;
  }
  return out;
}

AiTranscription AiProvider::transcribe(const QByteArray& audio, const QString& mimeType) const {
  auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
  auto field = [multipart](const QByteArray& name, const QByteArray& value) {
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, QByteArray("form-data; name=\"") + name + '"');
    part.setBody(value);
    multipart->append(part);
  };
  field("model", options_.speechModel.toUtf8());
  field("language", "de");
  field("response_format", "json");
  QHttpPart file;
  // audio/mp4 gives recording.m4a, audio/x-wav gives recording.wav, and a type matching neither
  // test gives recording.audio.
  const QByteArray extension = mimeType.contains(QLatin1String("mp4")) || mimeType.contains(QLatin1String("m4a"))
                                   ? "m4a"
                                   : mimeType.contains(QLatin1String("wav")) ? "wav" : "audio";
  file.setHeader(QNetworkRequest::ContentDispositionHeader,
                 QByteArray("form-data; name=\"file\"; filename=\"recording.") + extension + '"');
  file.setHeader(QNetworkRequest::ContentTypeHeader, mimeType.toUtf8());
  file.setBody(audio);
  multipart->append(file);
  // The content type is left empty because Qt writes the multipart header itself, with the
  // boundary between the parts.
  const RawAnswer raw = exchange(options_, endpoint(options_.url, "/audio/transcriptions"), {}, {}, multipart);
  const std::optional<Json> reply = parseJsonBytes(raw.body);
  if (!reply || !reply->is_object() || !reply->contains("text") || !(*reply)["text"].is_string())
    throw AiError(AiError::Kind::BadAnswer, QStringLiteral("the speech service's answer holds no text"));
  AiTranscription out;
  out.text = QString::fromStdString((*reply)["text"].get<std::string>()).trimmed();
  out.usage = usageOf(*reply);
  return out;
}

// Goes depth first and returns at the first mismatch, naming the place by a path that grows on the
// way down, such as $.items[2].dose. Keywords not tested here have no effect, and a schema that is
// not an object accepts any value.
std::optional<QString> schemaViolation(const Json& value, const Json& schema, const QString& path) {
  if (!schema.is_object()) return std::nullopt;
  if (schema.contains("type")) {
    const Json& type = schema["type"];
    bool ok = false;
    // A list passes when one of its types fits, so string and null together allow a text or null.
    if (type.is_string()) ok = hasType(value, type.get<std::string>());
    else if (type.is_array())
      for (const Json& t : type) ok = ok || (t.is_string() && hasType(value, t.get<std::string>()));
    if (!ok) return QStringLiteral("%1 is %2, not %3").arg(path, typeName(value), QString::fromStdString(type.dump()));
  }
  if (schema.contains("enum") && schema["enum"].is_array()) {
    bool found = false;
    for (const Json& option : schema["enum"]) found = found || option == value;
    if (!found) return QStringLiteral("%1 is not one of the allowed values").arg(path);
  }
  // Both limits are inclusive: with a minimum of 1, 1 passes and 0.5 fails. Values that are not
  // numbers skip this, so the type keyword has to rule them out.
  if (value.is_number()) {
    const double v = value.get<double>();
    if (schema.contains("minimum") && schema["minimum"].is_number() && v < schema["minimum"].get<double>())
      return QStringLiteral("%1 is below its minimum").arg(path);
    if (schema.contains("maximum") && schema["maximum"].is_number() && v > schema["maximum"].get<double>())
      return QStringLiteral("%1 is above its maximum").arg(path);
  }
  if (value.is_object()) {
    const Json properties = schema.value("properties", Json::object());
    if (schema.contains("required") && schema["required"].is_array())
      for (const Json& name : schema["required"])
        if (name.is_string() && !value.contains(name.get<std::string>()))
          return QStringLiteral("%1 lacks %2").arg(path, QString::fromStdString(name.get<std::string>()));
    // Unlisted members are refused only if additionalProperties is exactly false; when it is
    // absent, true or a schema of its own, they pass unchecked.
    const bool closed = schema.contains("additionalProperties") && schema["additionalProperties"].is_boolean() &&
                        !schema["additionalProperties"].get<bool>();
    for (auto it = value.begin(); it != value.end(); ++it) {
      const QString child = path + QLatin1Char('.') + QString::fromStdString(it.key());
      if (properties.is_object() && properties.contains(it.key())) {
        if (auto v = schemaViolation(it.value(), properties[it.key()], child)) return v;
      } else if (closed) {
        return QStringLiteral("%1 is not expected").arg(child);
      }
    }
  }
  if (value.is_array() && schema.contains("items")) {
    for (std::size_t i = 0; i < value.size(); ++i)
      if (auto v = schemaViolation(value[i], schema["items"], path + QStringLiteral("[%1]").arg(i))) return v;
  }
  return std::nullopt;
}

QString withoutCodeFence(const QString& text) {
  // Anchored at both ends, so a fence is removed only if it wraps the whole text: a json fence
  // around {"a":1} leaves {"a":1}, while words before the fence leave it in place. The dot option
  // lets the capture span line breaks.
  static const QRegularExpression fence(QStringLiteral("^\\s*```[a-zA-Z]*\\s*\\n?(.*?)\\n?\\s*```\\s*$"),
                                        QRegularExpression::DotMatchesEverythingOption);
  const auto m = fence.match(text);
  return m.hasMatch() ? m.captured(1).trimmed() : text.trimmed();
}

}  // namespace tolvane::backend
