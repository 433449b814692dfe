/*
 * Answers the application's AI calls: a call's JSON body is checked, turned into a prompt (mostly
 * with a JSON schema for the answer), sent to the provider, and the reply is reshaped into the
 * JSON the client reads. aiFunctions() is the table that ties a name to its function, the models
 * it needs and its message when they are missing. installAiFunctions() registers a handler per
 * entry, which fetches the current provider, asks served() and then runs serve(). The functions
 * report trouble by throwing BadRequest for the caller's mistakes and AiError for the provider's,
 * and serve() turns both into replies. Nothing is remembered between calls.
 */
#include "ai/AiFunctions.h"

#include "core/Log.h"

#include <QBuffer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QPdfDocument>
#include <QPdfSelection>

#include <cmath>

namespace tolvane::backend {

namespace {

// The provider is asked for the chart description under a field of its own,
// the name its instructions use; the answer carries it under
// kChartAnswerField.
constexpr const char* kProviderChartField = "chart";

// ---- what every function shares ---------------------------------------------

enum class Needs { Text, Vision, Speech };

// One row of the table. All entries of needs must have a configured model before run is called.
// The name is read as Latin-1 and the message as UTF-8, so umlauts belong in the message only.
struct AiFunction {
  const char* name;
  QList<Needs> needs;
  HttpReply (*run)(const FunctionCall&, const AiProvider&);
  const char* unavailable;  // the answer's message without the function's models
};

HttpReply ok(const Json& body) { return FunctionRegistry::jsonReply(200, body); }

// A member that is the boolean true.
bool flag(const Json& body, const char* key) {
  // Strict on purpose of the type: a missing member, the text "true" or the number 1 all count as
  // false. contains() comes before the index because reading an absent key of a const object is
  // undefined.
  return body.is_object() && body.contains(key) && body[key].is_boolean() && body[key].get<bool>();
}

HttpReply refused(int status, const char* code, const QString& message) {
  return FunctionRegistry::errorReply(status, QString::fromLatin1(code), message);
}

// A request that cannot be served as sent; answered 400 (or another status).
struct BadRequest {
  // The code is kept as a bare pointer, so it has to be a string literal that outlives the throw.
  int status;
  const char* code;
  QString message;
};

// A missing member, one of another type and an empty text all come back as an empty string, so a
// caller that must tell them apart cannot use this. The text is not trimmed here.
QString textMember(const Json& body, const char* key) {
  return body.is_object() && body.contains(key) && body[key].is_string() ? fromStd(body[key].get<std::string>())
                                                                         : QString();
}

// Trims before testing, so a member of blanks counts as missing. A text that is too long is cut to
// maxChars without an error: with a limit of 40, a text of 50 characters loses its last 10.
QString requiredText(const Json& body, const char* key, int maxChars) {
  const QString text = textMember(body, key).trimmed();
  if (text.isEmpty())
    throw BadRequest{400, "invalid_request", QStringLiteral("The member %1 is missing").arg(QLatin1String(key))};
  return text.left(maxChars);
}

// Decodes a required Base64 member. The limit applies to the decoded bytes, not to the text: four
// characters give three bytes, so the text may be about a third longer than maxBytes. Missing or
// malformed input is answered with 400, too much of it with 413.
QByteArray base64Member(const Json& body, const char* key, qint64 maxBytes) {
  const QString text = textMember(body, key);
  if (text.isEmpty())
    throw BadRequest{400, "invalid_request", QStringLiteral("The member %1 is missing").arg(QLatin1String(key))};
  // Without the abort flag Qt skips characters outside the alphabet and returns damaged bytes as
  // if they were good. toLatin1() replaces characters it cannot hold by "?", which then fails here
  // as well.
  const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.isEmpty())
    throw BadRequest{400, "invalid_request", QStringLiteral("The member %1 is no Base64").arg(QLatin1String(key))};
  if (decoded.decoded.size() > maxBytes)
    throw BadRequest{413, "too_large", QStringLiteral("Die Datei ist zu groß für den KI-Dienst.")};
  return decoded.decoded;
}

// A picture the model can read: JPEG and PNG as they come.
AiImage imageOf(const QByteArray& bytes) {
  // The leading bytes decide, not the type the caller named, so a PNG announced as JPEG still
  // reaches the model with the matching MIME type.
  if (bytes.startsWith("\xFF\xD8\xFF")) return {bytes, QStringLiteral("image/jpeg")};
  if (bytes.startsWith("\x89PNG")) return {bytes, QStringLiteral("image/png")};
  throw BadRequest{400, "invalid_image", QStringLiteral("Das Bild ist kein JPEG oder PNG.")};
}

// What a PDF gives a model: its text where it has a text layer, else its
// first pages as pictures.
struct PdfContent {
  QString text;
  QList<AiImage> pages;
};

// Returns either text or pages, never both. Reading stops once the limit is reached: with maxChars
// 1000 and pages of 700 characters, page 1 leaves 718 with its marker, page 2 is therefore still
// read, page 3 is not, and the result is cut to 1000.
PdfContent readPdf(const QByteArray& bytes, int maxChars) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QPdfDocument document;
  // The document keeps reading from the buffer while pages are fetched, so the buffer is declared
  // first and destroyed last.
  document.load(&buffer);
  // A damaged file and one that needs a password both end without the Ready status.
  if (document.status() != QPdfDocument::Status::Ready || document.pageCount() <= 0)
    throw BadRequest{422, "unreadable_pdf", QStringLiteral("Die PDF-Datei ließ sich nicht öffnen.")};
  PdfContent content;
  for (int page = 0; page < document.pageCount() && content.text.size() < maxChars; ++page) {
    const QString text = document.getAllText(page).text().trimmed();
    if (!text.isEmpty()) content.text += QStringLiteral("\n\n--- Seite %1 ---\n").arg(page + 1) + text;
  }
  content.text = content.text.trimmed().left(maxChars);
  // One page with text is enough to skip the pictures, even when the other pages are scans.
  if (!content.text.isEmpty()) return content;
  // A scan without text: the first pages as pictures, 1600 px on the longer side.
  for (int page = 0; page < std::min(4, document.pageCount()); ++page) {
    const QSizeF points = document.pagePointSize(page);
    // A page without a size, or one that cannot be rendered, is skipped but still counts among the
    // first four.
    if (points.isEmpty()) continue;
    // Scales by the longer side and keeps the proportions: an A4 page of 595 x 842 points gets the
    // factor 1.9 and becomes 1131 x 1600 pixels.
    const double scale = 1600.0 / std::max(points.width(), points.height());
    const QImage image = document.render(page, QSize(qRound(points.width() * scale), qRound(points.height() * scale)));
    if (image.isNull()) continue;
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    image.save(&out, "JPEG", 85);
    content.pages.append({jpeg, QStringLiteral("image/jpeg")});
  }
  if (content.pages.isEmpty())
    throw BadRequest{422, "unreadable_pdf", QStringLiteral("Die PDF-Datei enthält nichts Lesbares.")};
  return content;
}

// The model's part of a file: a picture, or a PDF's text or pages.
void attachFile(AiChatRequest& request, const QByteArray& bytes, const QString& mimeType, const AiOptions& options) {
  // Either sign is enough: a PDF announced as an image is still read as a PDF, while other bytes
  // announced as a PDF fail in readPdf() with 422. The text is appended to request.user, so the
  // caller has to set that before. Whether images were added is known only afterwards, so the
  // model is chosen after this call.
  if (mimeType == QLatin1String("application/pdf") || bytes.startsWith("%PDF")) {
    const PdfContent pdf = readPdf(bytes, options.maxInputChars);
    if (!pdf.text.isEmpty()) request.user += QStringLiteral("\n\nText der Datei:\n") + pdf.text;
    request.images += pdf.pages;
  } else {
    request.images.append(imageOf(bytes));
  }
}

// A value the model may leave open. closedObject() makes every key required, so null is the only
// way for the model to say that it found nothing.
Json nullable(const char* type) { return Json{{"type", Json::array({type, "null"})}}; }

// An object schema that demands exactly the given keys: every one is required and no other is
// allowed. Optional keys are expressed by nullable() and removed again by withoutNulls().
Json closedObject(const Json& properties) {
  Json required = Json::array();
  for (auto it = properties.begin(); it != properties.end(); ++it) required.push_back(it.key());
  return Json{{"type", "object"}, {"properties", properties}, {"required", required}, {"additionalProperties", false}};
}

// The object without its null members: a key the model left open is absent.
Json withoutNulls(const Json& object) {
  // Only the top level is cleaned: {"city": "Kiel", "title": null} becomes {"city": "Kiel"}, but
  // nulls inside nested objects or lists stay. For a list of objects it has to be called on each
  // element.
  Json out = Json::object();
  for (auto it = object.begin(); it != object.end(); ++it)
    if (!it.value().is_null()) out[it.key()] = it.value();
  return out;
}

// Wording for the log only; the client gets failureReply(). A provider status of 0 stands for no
// HTTP answer at all and gives "not reachable", while 503 gives "failed (503)".
QString outcomeOf(const AiError& e) {
  switch (e.kind()) {
    case AiError::Kind::Timeout: return QStringLiteral("time-out");
    case AiError::Kind::RateLimited: return QStringLiteral("busy (429)");
    case AiError::Kind::Unavailable:
      return e.providerStatus() ? QStringLiteral("failed (%1)").arg(e.providerStatus()) : QStringLiteral("not reachable");
    case AiError::Kind::Refused: return QStringLiteral("refused (%1)").arg(e.providerStatus());
    case AiError::Kind::BadAnswer: return QStringLiteral("answer of the wrong form");
  }
  return {};
}

// What the application is told when the service gave no usable answer.
HttpReply failureReply(const AiError& e) {
  // Maps the kind of failure to a status and a code the client can act on: 504 for a time-out, 429
  // for a busy service, 502 for the rest. The provider's own status and error text are not passed
  // on.
  switch (e.kind()) {
    case AiError::Kind::Timeout:
      return refused(504, "ai_timeout", QStringLiteral("Der KI-Dienst hat nicht rechtzeitig geantwortet. Bitte erneut versuchen."));
    case AiError::Kind::RateLimited:
      return refused(429, "rate_limited",
                     QStringLiteral("Der KI-Dienst ist gerade ausgelastet. Bitte in ein paar Minuten erneut versuchen."));
    case AiError::Kind::Unavailable:
      return refused(502, "ai_unavailable", QStringLiteral("Der KI-Dienst ist gerade nicht erreichbar. Bitte später erneut versuchen."));
    case AiError::Kind::Refused:
      return refused(502, "ai_refused", QStringLiteral("Der KI-Dienst hat die Anfrage abgelehnt."));
    case AiError::Kind::BadAnswer:
      return refused(502, "ai_bad_answer", QStringLiteral("Die Antwort der KI war unvollständig. Bitte erneut versuchen."));
  }
  return refused(502, "ai_unavailable", QStringLiteral("Der KI-Dienst ist gerade nicht erreichbar."));
}

// Runs one function: its answer, or the answer to what went wrong; one log
// line per call with its outcome and time, never its content.
HttpReply serve(const AiFunction& function, const FunctionCall& call, const AiProvider& provider) {
  // Only callers with the User role need a practice; other roles pass this test.
  if (call.caller.role == Caller::Role::User && !call.caller.officeId)
    return refused(403, "forbidden", QStringLiteral("Die KI-Funktionen stehen nur Benutzern einer Praxis zur Verfügung."));
  // The functions read named members from the body, so a list or a bare value is turned away
  // before any of them runs.
  if (!call.body.is_object()) return refused(400, "invalid_request", QStringLiteral("Die Anfrage ist kein JSON-Objekt."));
  QElapsedTimer timer;
  timer.start();
  // Fetched before the try block because the log line for a failed provider call needs it too.
  const QString host = provider.options().host();
  try {
    HttpReply reply = function.run(call, provider);
    logf(QStringLiteral("🤖 AI %1 via %2: answered in %3 ms"), QString::fromLatin1(function.name), host,
         timer.elapsed());
    return reply;
  } catch (const BadRequest& e) {
    logf(QStringLiteral("🤖 AI %1: request refused (%2)"), QString::fromLatin1(function.name), e.status);
    return refused(e.status, e.code, e.message);
  } catch (const AiError& e) {
    logf(QStringLiteral("⚠️ AI %1 via %2: %3 after %4 ms"), QString::fromLatin1(function.name), host, outcomeOf(e),
         timer.elapsed());
    return failureReply(e);
  }
}

// Put in front of most instructions. It ends without a space, so whatever is appended has to begin
// with one.
const QString kGerman = QStringLiteral(
    "You work inside the practice software of a German physiotherapy practice. Answer in German unless told "
    "otherwise. Never invent facts that the input does not give.");

// ---- gemini_text -------------------------------------------------------------

Json slotSchema() {
  // The list is wrapped in an object with the single key slots, since the answer is read as an
  // object with named members.
  return closedObject(Json{{"slots", Json{{"type", "array"},
                                          {"items", closedObject(Json{{"start", Json{{"type", "string"}}},
                                                                      {"end", Json{{"type", "string"}}}})}}}});
}

// Accepts a blank between day and time by turning it into the "T" of the ISO form. Trimming comes
// first, or outer blanks would become a "T" too. Text that is no date gives an invalid QDateTime,
// which the callers have to test.
QDateTime dateTimeOf(const QString& text) {
  QString t = text.trimmed();
  t.replace(QLatin1Char(' '), QLatin1Char('T'));
  QDateTime at = QDateTime::fromString(t, Qt::ISODateWithMs);
  if (!at.isValid()) at = QDateTime::fromString(t, Qt::ISODate);
  return at;
}

// Turns a wish such as "Tuesdays after four" into concrete time ranges. The present moment comes
// from the caller and not from the server's clock, so the ranges follow the caller's local time.
HttpReply fetchAvailability(const FunctionCall& call, const AiProvider& ai) {
  const QString input = requiredText(call.body, "input", 2000);
  const QString now = requiredText(call.body, "now", 40);
  // Relative words such as "next week" are resolved from this value, so a text that is no date is
  // refused before the provider is asked.
  if (!dateTimeOf(now).isValid()) throw BadRequest{400, "invalid_request", QStringLiteral("now is no date and time")};
  AiChatRequest request;
  request.model = ai.options().textModel;
  request.system = kGerman + QStringLiteral(
      " A patient states in German when they have time for appointments. Turn the wish into concrete time ranges "
      "in local time within the next 20 weeks from the given present moment. Honour negations, exceptions, pauses "
      "and named weeks or months. Every range has start before end, both as \"YYYY-MM-DDTHH:MM:SS\" without a zone. "
      "Where a day is named without hours, use 07:00 to 20:00. Give no ranges before the present moment.");
  // Both values go in through one arg() call, which replaces in a single pass. With two chained
  // calls, a "%2" within the first value would be replaced by the second.
  request.user = QStringLiteral("Jetzt: %1\nWunsch: %2").arg(now, input);
  request.schema = slotSchema();
  request.schemaName = QStringLiteral("availability");
  request.maxTokens = 4096;
  const AiChatReply reply = ai.chat(request);
  Json slots = Json::array();
  // Reading without tests counts on chat() returning JSON in the schema's form when a schema was
  // set. The schema only promises texts, though, so whether they are dates is checked here.
  for (const Json& slot : (*reply.json)["slots"]) {
    const QDateTime start = dateTimeOf(fromStd(slot["start"].get<std::string>()));
    const QDateTime end = dateTimeOf(fromStd(slot["end"].get<std::string>()));
    // A single bad range rejects the whole answer, so the client never gets part of a wish. A
    // range from 08:00 to 08:00 is empty and counts as bad.
    if (!start.isValid() || !end.isValid() || end <= start)
      throw AiError(AiError::Kind::BadAnswer, QStringLiteral("a time range of the answer is not a range"));
    // Written out again from the parsed value, so the client gets one format and no fractions of a
    // second, whatever form the model used.
    slots.push_back(Json{{"start", toStd(start.toString(Qt::ISODate))}, {"end", toStd(end.toString(Qt::ISODate))}});
  }
  // The ranges are sent as JSON text inside the member text, the same member the other gemini_text
  // operations answer with, so the client has to parse that text once more.
  return ok(Json{{"text", toStd(jsonText(Json{{"slots", slots}}))}});
}

// Shared by the operations that want plain prose. No schema is set, so the raw text is used, and a
// code fence the model may have put around it is removed first. An answer that is empty after that
// is a failure of the provider (502), not of the request.
HttpReply freeText(const AiProvider& ai, const QString& system, const QString& user) {
  AiChatRequest request;
  request.model = ai.options().textModel;
  request.system = kGerman + QLatin1Char(' ') + system;
  request.user = user;
  const AiChatReply reply = ai.chat(request);
  const QString text = withoutCodeFence(reply.text);
  if (text.isEmpty()) throw AiError(AiError::Kind::BadAnswer, QStringLiteral("the answer is empty"));
  return ok(Json{{"text", toStd(text)}});
}

HttpReply therapyReport(const FunctionCall& call, const AiProvider& ai) {
  const QString input = requiredText(call.body, "input", ai.options().maxInputChars);
  AiChatRequest request;
  request.model = ai.options().textModel;
  request.system = kGerman + QStringLiteral(
      " Write the three free sections of a physiotherapy report to the prescribing doctor from the appointment "
      "reports given: the leading symptoms (Leitsymptomatik), the course of the treatment (Behandlungsstand: "
      "complaints, findings, measures, course) and the result at the end of the prescription with a "
      "recommendation (Ergebnis). Professional, concise, plain text without headings or markdown; \"-\" for a "
      "section the reports say nothing about.");
  request.user = input;
  // Three required texts instead of one, so that the labels and their order in the report are set
  // by the code below and not by the model.
  request.schema = closedObject(Json{{"lead_symptoms", Json{{"type", "string"}}},
                                     {"treatment_status", Json{{"type", "string"}}},
                                     {"treatment_result", Json{{"type", "string"}}}});
  request.schemaName = QStringLiteral("therapy_report");
  const AiChatReply reply = ai.chat(request);
  const Json& j = *reply.json;
  // A blank section becomes "-", so all three labels always have something behind them.
  const auto section = [&j](const char* key) {
    const QString text = fromStd(j[key].get<std::string>()).trimmed();
    return text.isEmpty() ? QStringLiteral("-") : text;
  };
  // The sections by their labels, the form the report page reads.
  const QString text = QStringLiteral("Leitsymptomatik: %1\n\nBehandlungsstand: %2\n\nErgebnis: %3")
                           .arg(section("lead_symptoms"), section("treatment_status"), section("treatment_result"));
  return ok(Json{{"text", toStd(text)}});
}

// Chooses by the member operation, which has to match exactly, including case. Every operation
// answers with one member, text. The input is cut to maxInputChars, except for fetch_availability,
// which has its own smaller limit.
HttpReply geminiText(const FunctionCall& call, const AiProvider& ai) {
  const QString operation = textMember(call.body, "operation");
  const int limit = ai.options().maxInputChars;
  if (operation == QLatin1String("fetch_availability")) return fetchAvailability(call, ai);
  if (operation == QLatin1String("examination_summary"))
    return freeText(ai,
                    QStringLiteral("Summarise the examination below in three to six sentences for the therapist's "
                                   "records: only what it states, no headings, no markdown."),
                    requiredText(call.body, "input", limit));
  if (operation == QLatin1String("improve_report")) {
    QString user = requiredText(call.body, "input", limit);
    // The finding is optional context and is cut separately, so the prompt can be longer than
    // maxInputChars by up to 4000 characters and the labels.
    const QString finding = textMember(call.body, "finding").trimmed().left(4000);
    if (!finding.isEmpty()) user = QStringLiteral("Befund der Verordnung: %1\n\nBericht:\n%2").arg(finding, user);
    return freeText(ai,
                    QStringLiteral("Improve the wording of this appointment report of a physiotherapist: correct "
                                   "spelling and grammar, professional and concise, every fact kept, nothing added. "
                                   "Answer with the improved report only, plain text, no heading."),
                    user);
  }
  if (operation == QLatin1String("therapy_report")) return therapyReport(call, ai);
  throw BadRequest{400, "unknown_operation", QStringLiteral("Unknown operation")};
}

// ---- fill_examination_form ---------------------------------------------------

// The schema of one form field's value; none for a field that takes no value.
std::optional<Json> valueSchema(const QString& type) {
  // A type that is not named here, even a misspelt one, ends as text or null. Only info and
  // drawing give no schema, which makes the caller leave the field out.
  if (type == QLatin1String("number")) return nullable("number");
  if (type == QLatin1String("yesno")) return nullable("boolean");
  if (type == QLatin1String("multiselect"))
    return Json{{"type", Json::array({"array", "null"})}, {"items", Json{{"type", "string"}}}};
  if (type == QLatin1String("info") || type == QLatin1String("drawing")) return std::nullopt;
  return nullable("string");  // text, textarea, select (free choices allowed), date
}

// Dictation to form values in two provider calls: the recording is transcribed, then a text model
// spreads the transcript over the fields. The body is checked completely before the first call, so
// a malformed request costs no transcription.
HttpReply fillExaminationForm(const FunctionCall& call, const AiProvider& ai) {
  const AiOptions& options = ai.options();
  // The length is only what the caller states; a missing one counts as 0 and passes the next test.
  // The size limit on the recording itself then still applies.
  const qint64 durationMs =
      call.body.contains("duration_ms") && call.body["duration_ms"].is_number() ? qint64(call.body["duration_ms"].get<double>()) : 0;
  if (durationMs > qint64(options.maxAudioMinutes) * 60000)
    throw BadRequest{413, "audio_too_long", QStringLiteral("Die Aufnahme ist zu lang. Bitte kürzer aufnehmen.")};
  // The limit grows with the minutes allowed: 10 minutes give 10 * 60 * 32000 = 19,200,000 bytes.
  const QByteArray audio = base64Member(call.body, "audio_base64", qint64(options.maxAudioMinutes) * 60 * 32000);
  QString mimeType = textMember(call.body, "mime_type").trimmed();
  if (mimeType.isEmpty()) mimeType = QStringLiteral("audio/mp4");
  if (!call.body.contains("fields") || !call.body["fields"].is_array())
    throw BadRequest{400, "invalid_request", QStringLiteral("The member fields is missing")};

  // Two views of the same fields, built side by side: properties is the schema keyed by field id,
  // described tells the model what each id means. A field has to be in both or in neither.
  Json properties = Json::object();
  QStringList described;
  for (const Json& field : call.body["fields"]) {
    const QString id = textMember(field, "id").trimmed();
    const QString type = textMember(field, "type").trimmed();
    const std::optional<Json> schema = valueSchema(type);
    // The id becomes a key of the schema and has to be unique, so the first field with an id wins
    // and later ones are dropped.
    if (id.isEmpty() || !schema || properties.contains(toStd(id))) continue;
    // Tested after the skips, so only usable fields count. Fields beyond the 300th are left out
    // without an error and simply get no value.
    if (properties.size() >= 300) break;
    properties[toStd(id)] = *schema;
    // A finished line reads like: - p1: "Schmerz" (select), Auswahl: ja | nein, Abschnitt: Befund.
    // The id comes first because the model has to answer under it.
    QString line = QStringLiteral("- %1: \"%2\" (%3)").arg(id, textMember(field, "label").trimmed().left(200), type);
    if (field.contains("options") && field["options"].is_array()) {
      QStringList choices;
      for (const Json& o : field["options"])
        if (o.is_string()) choices << fromStd(o.get<std::string>()).left(100);
      if (!choices.isEmpty()) line += QStringLiteral(", Auswahl: ") + choices.join(QStringLiteral(" | "));
    }
    if (const QString group = textMember(field, "group").trimmed(); !group.isEmpty())
      line += QStringLiteral(", Abschnitt: ") + group.left(100);
    described << line;
  }

  const AiTranscription heard = ai.transcribe(audio, mimeType);
  // Tested before the second call, since there would be nothing to fill in from an empty
  // transcript.
  if (heard.text.isEmpty())
    throw BadRequest{422, "audio_empty", QStringLiteral("In der Aufnahme war nichts zu verstehen. Bitte erneut aufnehmen.")};

  Json values = Json::object();
  QString unassigned;
  AiUsage fillUsage;
  // A form made up only of notes and drawings has no properties. The text model is then not asked,
  // and the whole transcript is returned as unassigned.
  if (!properties.empty()) {
    AiChatRequest request;
    request.model = options.textModel;
    request.system = kGerman + QStringLiteral(
        " Fill an examination form of a physiotherapist from the transcript of their dictation. For every field "
        "give the value the dictation states, or null where it says nothing about that field. Select fields: one "
        "of the listed choices where one fits, else the dictated words. Multiselect: a list. Yes/no: true or false. "
        "Numbers: plain numbers. Dates: YYYY-MM-DD. Put what was dictated but fits no field into unassigned, in "
        "the dictation's words (empty when nothing is left).");
    // Only the prompt gets the shortened transcript; the reply further down carries the full one.
    request.user = QStringLiteral("Bogen: %1\nFelder:\n%2\n\nDiktat:\n%3")
                       .arg(textMember(call.body, "form_name").trimmed().left(200), described.join(QLatin1Char('\n')),
                            heard.text.left(options.maxInputChars));
    // Every field id is required within values, so the model has to decide on each one, with null
    // for a field the dictation does not mention.
    request.schema = closedObject(Json{{"values", closedObject(properties)}, {"unassigned", Json{{"type", "string"}}}});
    request.schemaName = QStringLiteral("examination_values");
    request.maxTokens = 4096;
    const AiChatReply reply = ai.chat(request);
    // Fields without a dictated value disappear here, so the client can tell "not mentioned" from
    // a false or a 0 that was really said.
    values = withoutNulls((*reply.json)["values"]);
    unassigned = fromStd((*reply.json)["unassigned"].get<std::string>()).trimmed();
    fillUsage = reply.usage;
  } else {
    unassigned = heard.text;
  }
  // The two calls are listed separately and summed: 900 tokens for the transcription and 1500 for
  // the filling give total_tokens 2400.
  Json usage = Json::object();
  usage["transcription"] = heard.usage.toJson();
  usage["fill"] = fillUsage.toJson();
  usage["total_tokens"] = heard.usage.totalTokens + fillUsage.totalTokens;
  return ok(Json{{"values", values}, {"unassigned", toStd(unassigned)}, {"transcript", toStd(heard.text)}, {"usage", usage}});
}

// ---- gemini_scan, gemini_detect_mirror ---------------------------------------

const char* const kPatientKeys[] = {"first_name",  "last_name", "birth_date",   "title",
                                    "street",      "house_number", "zip_code",  "city",
                                    "phone_number", "insurance_type", "insurance_company", "insurance_number"};

// These names are the schema's keys and also the keys the client receives under data, so renaming
// one changes the reply.
const char* const kPrescriptionTextKeys[] = {
    "prescription_form_type", "insurance_type", "insurance_company", "insurance_number", "insured_status",
    "date",  "birth_date", "accident_date", "first_name", "last_name", "street", "house_number", "zip_code", "city",
    "diagnosis", "icd10_code", "indication_key", "doctor", "additional_doctor", "doctor_bsnr", "doctor_lanr",
    "office_phone", "office_fax", "co_payment", "case_number", "personnel_number"};

// All keys are nullable, so an identity card without an address gives an answer without the
// address keys once withoutNulls() has run.
Json patientProperties() {
  Json p = Json::object();
  for (const char* key : kPatientKeys) p[key] = nullable("string");
  return p;
}

Json prescriptionProperties() {
  Json p = Json::object();
  for (const char* key : kPrescriptionTextKeys) p[key] = nullable("string");
  // Not nullable, unlike the texts: the model has to commit itself, so the client always finds
  // this key. The same holds for treatments, which is an empty list when none are seen.
  p["is_prescription"] = Json{{"type", "boolean"}};
  p["number_of_appointments"] = nullable("integer");
  p["frequency_per_week_min"] = nullable("integer");
  p["frequency_per_week_max"] = nullable("integer");
  p["urgent"] = nullable("boolean");
  p["treatments"] = Json{{"type", "array"},
                         {"items", closedObject(Json{{"short_name", Json{{"type", "string"}}},
                                                     {"count", Json{{"type", "integer"}}}})}};
  return p;
}

const QString kPatientRules = QStringLiteral(
    "Dates as DD.MM.YYYY. insurance_type is \"gesetzlich\", \"privat\" or null. Names as printed, without titles "
    "(a title such as \"Dr.\" goes to title).");

const QString kPrescriptionRules = QStringLiteral(
    "A German prescription for remedies (Heilmittelverordnung, e.g. form Muster 13). Dates as DD.MM.YYYY. "
    "treatments: the prescribed remedies by their usual short names (KG, MT, MLD, KGG, PNF, WT, KT, …) with their "
    "counts. prescription_form_type: \"muster13\", \"privat\", \"bundeswehr\" or \"bg\" where it can be told. "
    "is_prescription false when the picture shows no prescription.");

// Reads a card, a prescription or an unknown document from one picture; type selects the
// instructions and the schema. The picture is decoded first, so a bad picture is reported even
// when the type is unknown too.
HttpReply geminiScan(const FunctionCall& call, const AiProvider& ai) {
  const QString type = textMember(call.body, "type");
  const AiImage image = imageOf(base64Member(call.body, "image_base64", ai.options().maxImageBytes));
  AiChatRequest request;
  request.model = ai.options().visionModel;
  request.images.append(image);
  request.schemaName = QStringLiteral("scan");
  request.maxTokens = 2048;
  // Copying printed text leaves no room for variety; 0 keeps the answers to the same picture as
  // steady as the model allows.
  request.temperature = 0;
  const QString read = QStringLiteral(" Read the document in the picture. Give only what is printed or written on "
                                      "it; null for what it does not show. ");
  if (type == QLatin1String("patient_id")) {
    request.system = kGerman + read + QStringLiteral("It is an identity, health insurance or business card. ") + kPatientRules;
    request.schema = closedObject(patientProperties());
    const AiChatReply reply = ai.chat(request);
    return ok(Json{{"data", withoutNulls(*reply.json)}});
  }
  if (type == QLatin1String("prescription")) {
    request.system = kGerman + read + kPrescriptionRules;
    request.schema = closedObject(prescriptionProperties());
    const AiChatReply reply = ai.chat(request);
    return ok(Json{{"data", withoutNulls(*reply.json)}});
  }
  // For a picture whose kind is not known beforehand. One call both classifies and reads it, so
  // the schema has to offer the keys of both kinds at once.
  if (type == QLatin1String("document")) {
    request.system = kGerman + read + QStringLiteral(
        "First decide what it is: \"prescription\" for a prescription for remedies, \"id_or_document\" for an "
        "identity, insurance or business card or another personal document, else \"other\". Then fill the keys "
        "that fit. ") + kPrescriptionRules + QLatin1Char(' ') + kPatientRules;
    Json properties = prescriptionProperties();
    const Json patient = patientProperties();
    // Most patient keys are already among the prescription keys and are overwritten with the same
    // schema; only title and phone_number are new.
    for (auto it = patient.begin(); it != patient.end(); ++it) properties[it.key()] = it.value();
    // Not nullable and limited to three values, so the client can branch on it without a fallback
    // for null.
    properties["type"] = Json{{"type", "string"}, {"enum", Json::array({"prescription", "id_or_document", "other"})}};
    request.schema = closedObject(properties);
    const AiChatReply reply = ai.chat(request);
    return ok(Json{{"data", withoutNulls(*reply.json)}});
  }
  throw BadRequest{400, "invalid_request", QStringLiteral("Unknown scan type")};
}

// Asks a single yes/no question about the picture. The German preamble is left out because no
// prose comes back, and 64 tokens are plenty for one boolean.
HttpReply detectMirror(const FunctionCall& call, const AiProvider& ai) {
  AiChatRequest request;
  request.model = ai.options().visionModel;
  request.images.append(imageOf(base64Member(call.body, "image_base64", ai.options().maxImageBytes)));
  request.system = QStringLiteral(
      "Look at the text in the picture of a document. Answer whether the picture is mirror-inverted (the writing "
      "reads right to left, letters reversed).");
  request.schema = closedObject(Json{{"mirrored", Json{{"type", "boolean"}}}});
  request.schemaName = QStringLiteral("mirror");
  request.maxTokens = 64;
  request.temperature = 0;
  const AiChatReply reply = ai.chat(request);
  return ok(Json{{"mirrored", (*reply.json)["mirrored"]}});
}

// ---- analyze_anamnesis_form, analyze_practice_documents ----------------------

QByteArray fileOf(const FunctionCall& call, const AiProvider& ai, QString& mimeType) {
  mimeType = textMember(call.body, "mime_type").trimmed();
  // The announced type is only a gate here. What the bytes really are is decided later by
  // attachFile().
  if (mimeType != QLatin1String("application/pdf") && mimeType != QLatin1String("image/jpeg") &&
      mimeType != QLatin1String("image/png"))
    throw BadRequest{400, "invalid_request", QStringLiteral("mime_type must be application/pdf or image/jpeg")};
  // The larger of two limits applies: with maxImageBytes at 5 MiB a file may have 12 MiB (12 << 20
  // = 12,582,912 bytes), with 20 MiB it may have 20.
  return base64Member(call.body, "file_base64", std::max<qint64>(ai.options().maxImageBytes, qint64(12) << 20));
}

// Turns a scanned or digital paper form into a list of field descriptions in the order of the
// paper. Two switches shape the instructions: form_kind "examination" allows drawings, and
// skip_complaint_questions moves the questions about the current complaint into skipped.
HttpReply analyzeAnamnesisForm(const FunctionCall& call, const AiProvider& ai) {
  QString mimeType;
  const QByteArray file = fileOf(call, ai, mimeType);
  const bool skipComplaints = flag(call.body, "skip_complaint_questions");
  const bool examination = textMember(call.body, "form_kind") == QLatin1String("examination");
  AiChatRequest request;
  request.system = kGerman + QStringLiteral(
      " Turn a paper questionnaire of a practice into form fields, one per question, in the order of the paper. "
      "label: the question as printed. type: text (short answer), textarea (long answer), yesno, select (one of "
      "printed choices), multiselect (several choices), number, date, info (a note without answer)") +
      (examination ? QStringLiteral(", drawing (a body chart to mark; template \"body\", \"vaginal_anorectal\" or "
                                    "\"anorectal\")")
                   : QString()) +
      QStringLiteral(". options: the printed choices of select and multiselect, else empty. required: marked as "
                     "mandatory. group: the section heading it stands under, or null. template: null unless a drawing.") +
      (skipComplaints ? QStringLiteral(" Leave out the questions about the current complaint (where it hurts, since "
                                       "when, how strong, what makes it better or worse) and list their texts in "
                                       "skipped.")
                      : QStringLiteral(" skipped stays empty."));
  // Has to be set before attachFile(), which appends the text of a PDF to it.
  request.user = examination ? QStringLiteral("Ein Untersuchungsbogen.") : QStringLiteral("Ein Anamnesebogen.");
  attachFile(request, file, mimeType, ai.options());
  // Chosen only now because the file decides: a PDF with a text layer brings no images and goes to
  // the text model, a scan or a photo needs the vision model.
  request.model = request.images.isEmpty() ? ai.options().textModel : ai.options().visionModel;
  // Has to agree with the types named in the instructions above; a type that is only in one of the
  // two is either forbidden by the schema or never explained to the model.
  const Json types = examination ? Json::array({"text", "textarea", "yesno", "select", "multiselect", "number", "date",
                                                "info", "drawing"})
                                 : Json::array({"text", "textarea", "yesno", "select", "multiselect", "number", "date",
                                                "info"});
  const Json field = closedObject(Json{{"label", Json{{"type", "string"}}},
                                       {"type", Json{{"type", "string"}, {"enum", types}}},
                                       {"options", Json{{"type", "array"}, {"items", Json{{"type", "string"}}}}},
                                       {"required", Json{{"type", "boolean"}}},
                                       {"group", nullable("string")},
                                       {"template", nullable("string")}});
  request.schema = closedObject(Json{{"fields", Json{{"type", "array"}, {"items", field}}},
                                     {"skipped", Json{{"type", "array"}, {"items", Json{{"type", "string"}}}}}});
  request.schemaName = QStringLiteral("form_fields");
  request.maxTokens = 8192;
  const AiChatReply reply = ai.chat(request);
  Json fields = Json::array();
  // Cleaned field by field, because withoutNulls() does not reach into a list. A field without a
  // heading or drawing then has no group or template key.
  for (const Json& f : (*reply.json)["fields"]) fields.push_back(withoutNulls(f));
  return ok(Json{{"fields", fields}, {"skipped", (*reply.json)["skipped"]}});
}

// Extracts a practice's own legal texts in a simple line syntax. The names in double braces are
// literal placeholders that the model writes in place of the practice's data; nothing here fills
// them in.
HttpReply analyzePracticeDocuments(const FunctionCall& call, const AiProvider& ai) {
  QString mimeType;
  const QByteArray file = fileOf(call, ai, mimeType);
  AiChatRequest request;
  request.system = kGerman + QStringLiteral(
      " The file holds a practice's own legal texts for patients. Find the privacy text (Datenschutzerklärung), the "
      "consent (Einwilligung) and the conditions of a fee agreement (Honorarvereinbarung) and give each one's "
      "wording as printed, or null when the file has none of that kind. Write them in this line syntax: a heading "
      "line starts with \"# \" (or \"## \", \"### \"), a bullet with \"- \", a check box the patient ticks with "
      "\"[ ] \", a yes/no question with \"[?] \", a line to fill in with \"[_] \"; every other line is a paragraph. "
      "Where the text names the practice, use {{praxis}}; its owner {{inhaber}}; its address {{anschrift}}; its "
      "phone {{telefon}}; its e-mail {{email}}. notes: short remarks for the practice about what could not be "
      "read or was left out.");
  request.user = QStringLiteral("Die Datei:");
  attachFile(request, file, mimeType, ai.options());
  request.model = request.images.isEmpty() ? ai.options().textModel : ai.options().visionModel;
  request.schema = closedObject(Json{{"privacy", nullable("string")},
                                     {"consent", nullable("string")},
                                     {"fee_agreement", nullable("string")},
                                     {"notes", Json{{"type", "array"}, {"items", Json{{"type", "string"}}}}}});
  request.schemaName = QStringLiteral("practice_documents");
  request.maxTokens = 8192;
  const AiChatReply reply = ai.chat(request);
  // A missing key means that the file holds no text of that kind. notes cannot be null and is
  // therefore always present, possibly empty.
  return ok(withoutNulls(*reply.json));
}

// ---- map_patient_import_columns ----------------------------------------------

const char* const kImportFields[] = {"title",    "gender",  "firstName",       "lastName",      "fullName",
                                     "birthDate", "street", "houseNumber",     "streetAndNumber", "zip",
                                     "city",     "phoneNumber", "email",       "insuranceType", "insuranceCompany",
                                     "insuranceNumber", "doctor", "notes"};

// Asks the model for a target field per column. The headers become the keys of the schema and the
// field names its allowed values, so the model can neither invent a column nor leave one out.
HttpReply mapImportColumns(const FunctionCall& call, const AiProvider& ai) {
  if (!call.body.contains("headers") || !call.body["headers"].is_array() || call.body["headers"].empty())
    throw BadRequest{400, "invalid_request", QStringLiteral("The member headers is missing")};
  Json choice{{"type", Json::array({"string", "null"})}};
  Json names = Json::array();
  for (const char* name : kImportFields) names.push_back(name);
  // A schema's type and enum both have to hold, so null must stand in this list as well; with the
  // type alone a column that fits nothing could not be answered.
  names.push_back(nullptr);
  choice["enum"] = names;
  Json properties = Json::object();
  QStringList headers;
  for (const Json& h : call.body["headers"]) {
    if (!h.is_string()) continue;
    const QString header = fromStd(h.get<std::string>()).left(200);
    // Two columns with the same header share one entry, since a key can occur only once. The
    // header is kept untrimmed, so the client finds its own text again; one longer than 200
    // characters comes back shortened.
    if (header.trimmed().isEmpty() || properties.contains(toStd(header))) continue;
    if (properties.size() >= 200) break;
    properties[toStd(header)] = choice;
    headers << header;
  }
  // Reached when the list held only blanks or values that are no text.
  if (headers.isEmpty()) throw BadRequest{400, "invalid_request", QStringLiteral("No header text was given")};
  AiChatRequest request;
  request.model = ai.options().textModel;
  request.system = QStringLiteral(
      "Map the column headers of a patient list exported by another practice program (mostly German) to the "
      "fields of the new program: title, gender, firstName, lastName, fullName (first and last name in one column), "
      "birthDate, street, houseNumber, streetAndNumber (street with number in one column), zip, city, phoneNumber, "
      "email, insuranceType (statutory or private), insuranceCompany, insuranceNumber, doctor, notes. Use null for "
      "a column that fits none, and use each field for one column at most.");
  request.user = QStringLiteral("Spalten:\n") + headers.join(QLatin1Char('\n'));
  request.schema = closedObject(Json{{"mapping", closedObject(properties)}});
  request.schemaName = QStringLiteral("column_mapping");
  request.temperature = 0;
  const AiChatReply reply = ai.chat(request);
  // The nulls stay in this answer: a column set to null was looked at and fits no field.
  return ok(Json{{"mapping", (*reply.json)["mapping"]}});
}

// ---- generate_chart_spec -----------------------------------------------------

HttpReply generateChartSpec(const FunctionCall& call, const AiProvider& ai) {
  // The model only describes the chart and sees nothing but this question; no patient or invoice
  // data is added to the request.
  const QString prompt = requiredText(call.body, "prompt", 1000);
  const Json texts{{"type", "array"}, {"items", Json{{"type", "string"}}}};
  // Kept as its own value because it is used twice: as part of the answer's schema and again to
  // check the description that comes back.
  const Json chart = closedObject(Json{
      {"source", Json{{"type", "string"}, {"enum", Json::array({"patients", "appointments", "prescriptions", "invoices"})}}},
      {"dimension", Json{{"type", "string"},
                         {"enum", Json::array({"age", "gender", "insurance", "city", "month", "therapist", "status",
                                               "weekday", "hour", "appointmentType"})}}},
      {"title", Json{{"type", "string"}}},
      {"chartType", Json{{"type", "string"}, {"enum", Json::array({"pie", "bar"})}}},
      {"measure", Json{{"type", "string"}, {"enum", Json::array({"count", "sumEuro", "avgAppointments"})}}},
      {"ageThresholds", Json{{"type", "array"}, {"items", Json{{"type", "integer"}}}}},
      {"statusFilter", texts},
      {"typeFilter", texts},
      {"monthsBack", nullable("integer")}});
  AiChatRequest request;
  request.model = ai.options().textModel;
  request.system = kGerman + QStringLiteral(
      " A practice asks for a chart of its own data in plain words. Describe the chart; the program computes it "
      "itself. Sources and what they can be grouped by: patients by age, gender, insurance, city or month (of "
      "creation); appointments by therapist, status, weekday, hour, month or appointmentType; prescriptions by "
      "month; invoices by month or status. measure: count; sumEuro only for invoices; avgAppointments (appointments "
      "per prescription) only for prescriptions by month. statusFilter: for appointments planned, completed, "
      "didNotShowUp, canceled; for invoices draft, issued, paid, cancelled. typeFilter (appointments only): "
      "physiotherapie, sporttherapie, heilpraktiker. ageThresholds: ascending ages for age groups (empty for the "
      "default). monthsBack: the period in months, or null. title: a short German chart title. When the question "
      "cannot be answered from these data, set unsupported true, the chart null and give the reason in one German "
      "sentence.");
  request.user = prompt;
  // The chart is either a complete object or null, so an unsupported question needs no invented
  // chart.
  request.schema = closedObject(Json{{"unsupported", Json{{"type", "boolean"}}},
                                     {"reason", nullable("string")},
                                     {kProviderChartField, Json{{"anyOf", Json::array({chart, Json{{"type", "null"}}})}}}});
  request.schemaName = QStringLiteral("chart");
  request.temperature = 0;
  const AiChatReply reply = ai.chat(request);
  const Json& j = *reply.json;
  // Tested first, since the chart is expected to be null in this case. The reason may be null too
  // and is then left out; the reply is still a 200.
  if (j["unsupported"].get<bool>()) {
    Json out{{"unsupported", true}};
    if (j["reason"].is_string()) out["reason"] = j["reason"];
    return ok(out);
  }
  const Json& described = j[kProviderChartField];
  // unsupported false together with a null chart fits the schema but is a contradiction, so it is
  // treated as a bad answer.
  if (!described.is_object()) throw AiError(AiError::Kind::BadAnswer, QStringLiteral("the answer holds no chart"));
  // Checked before the nulls are removed: monthsBack is a required key, and a chart without it
  // would break the form.
  if (const auto violation = schemaViolation(described, chart))
    throw AiError(AiError::Kind::BadAnswer, QStringLiteral("the chart breaks its form: ") + *violation);
  return ok(Json{{kChartAnswerField, withoutNulls(described)}});
}

// ---- help_assistant ----------------------------------------------------------

HttpReply helpAssistant(const FunctionCall& call, const AiProvider& ai) {
  // Answers questions about using the program. The client sends the whole conversation with each
  // call, since nothing is kept here, and further members of the body only add sentences to the
  // instructions.
  if (!call.body.contains("messages") || !call.body["messages"].is_array() || call.body["messages"].empty())
    throw BadRequest{400, "invalid_request", QStringLiteral("The member messages is missing")};
  // Only the exact text "formal" gives "Sie"; a missing or different value gives "du".
  const bool formal = textMember(call.body, "salutation") == QLatin1String("formal");
  const QString role = textMember(call.body, "role").left(40);
  const QString screen = textMember(call.body, "screen").left(2000);
  QString system = QStringLiteral(
      "You are Tol, the friendly guide of a practice program for German physiotherapy and remedy practices "
      "(calendar, patients, prescriptions, invoices, statutory billing, e-mails, questionnaires, statistics). "
      "Answer questions about how to use the program, in German, in at most 120 words, %1. Say plainly when you do "
      "not know; never invent menu entries. Never ask for, repeat or guess patient data. The user's role: %2. "
      "The screen they are on: %3.")
                       .arg(formal ? QStringLiteral("addressing the user as \"Sie\"")
                                   : QStringLiteral("addressing the user as \"du\""),
                            role.isEmpty() ? QStringLiteral("unknown") : role,
                            screen.isEmpty() ? QStringLiteral("unknown") : screen);
  if (const QString context = textMember(call.body, "entry_context").trimmed().left(4000); !context.isEmpty())
    system += QStringLiteral(" The user came from this hint: ") + context;
  if (call.body.contains("active_modules") && call.body["active_modules"].is_array()) {
    QStringList modules;
    for (const Json& m : call.body["active_modules"])
      if (m.is_string()) modules << fromStd(m.get<std::string>()).left(60);
    if (!modules.isEmpty()) system += QStringLiteral(" Modules of this practice: ") + modules.join(QStringLiteral(", ")) + QLatin1Char('.');
  }
  if (flag(call.body, "asks_whats_new"))
    system += QStringLiteral(" The user asks what is new; say that the release notes are in the help centre.");
  if (flag(call.body, "insulted"))
    system += QStringLiteral(" The user was rude; stay calm and friendly.");
  if (flag(call.body, "mood_marker"))
    system += QStringLiteral(" End with [[MOOD:happy]] when the answer helps well, [[MOOD:sad]] when you cannot help.");

  // The conversation as one text after the instructions, the latest 20 turns.
  const Json& given = call.body["messages"];
  QStringList turns;
  // Starts at the last 20 messages: with 25 given, i begins at 5. The comparison has to come
  // before the subtraction because size() is unsigned, and 3 - 20 would wrap to a huge number.
  // Blank messages are dropped only afterwards, so fewer than 20 turns may remain.
  for (std::size_t i = given.size() > 20 ? given.size() - 20 : 0; i < given.size(); ++i) {
    const Json& m = given[i];
    const QString text = textMember(m, "text");
    if (text.trimmed().isEmpty()) continue;
    // Any role other than "user", even a missing one, is taken as a turn of the assistant.
    const bool fromUser = textMember(m, "role") == QLatin1String("user");
    turns << (fromUser ? QStringLiteral("Nutzer: ") : QStringLiteral("Tol: ")) + text.left(4000);
  }
  if (turns.isEmpty()) throw BadRequest{400, "invalid_request", QStringLiteral("No message was given")};
  AiChatRequest request;
  request.model = ai.options().textModel;
  request.system = system;
  // Ends with the assistant's label, so the model continues the conversation with its next turn.
  request.user = turns.join(QStringLiteral("\n\n")) + QStringLiteral("\n\nTol:");
  request.maxTokens = 600;
  request.temperature = 0.4;
  const AiChatReply reply = ai.chat(request);
  // A mood marker asked for above stays in the text; splitting it off is left to the client.
  const QString text = reply.text.trimmed();
  if (text.isEmpty()) throw AiError(AiError::Kind::BadAnswer, QStringLiteral("the answer is empty"));
  return ok(Json{{"text", toStd(text)}});
}

// ---- the table ---------------------------------------------------------------

const QList<AiFunction>& aiFunctions() {
  // Built once, on the first call, and shared from then on. The names are what clients call, and
  // they also appear in the reply of ai_status. The two analyze functions list both Text and
  // Vision because only the uploaded file decides which model is used.
  static const QList<AiFunction> functions{
      {"gemini_text", {Needs::Text}, &geminiText, "Der KI-Textdienst ist hier nicht verfügbar."},
      {"fill_examination_form", {Needs::Speech, Needs::Text}, &fillExaminationForm,
       "Der Diktierdienst ist hier nicht verfügbar."},
      {"generate_chart_spec", {Needs::Text}, &generateChartSpec, "Der KI-Diagrammdienst ist hier nicht verfügbar."},
      {"gemini_scan", {Needs::Vision}, &geminiScan, "Das Lesen von Dokumenten durch die KI ist hier nicht verfügbar."},
      {"gemini_detect_mirror", {Needs::Vision}, &detectMirror, "Die Spiegelprüfung durch die KI ist hier nicht verfügbar."},
      {"map_patient_import_columns", {Needs::Text}, &mapImportColumns, "Die Spaltenzuordnung durch die KI ist hier nicht verfügbar."},
      {"help_assistant", {Needs::Text}, &helpAssistant, "Der Hilfe-Assistent ist hier nicht verfügbar."},
      {"analyze_anamnesis_form", {Needs::Text, Needs::Vision}, &analyzeAnamnesisForm,
       "Das Lesen von Formularen durch die KI ist hier nicht verfügbar."},
      {"analyze_practice_documents", {Needs::Text, Needs::Vision}, &analyzePracticeDocuments,
       "Das Lesen von Dokumenten durch die KI ist hier nicht verfügbar."},
  };
  return functions;
}

// Whether a function can run now: there is a provider, it is enabled, and each needed model has a
// name. With only a text model set, gemini_text is served, while gemini_scan and
// fill_examination_form are not.
bool served(const AiFunction& function, const AiProvider* provider) {
  if (!provider || !provider->options().enabled()) return false;
  for (Needs need : function.needs) {
    const AiOptions& o = provider->options();
    if ((need == Needs::Text && o.textModel.isEmpty()) || (need == Needs::Vision && o.visionModel.isEmpty()) ||
        (need == Needs::Speech && o.speechModel.isEmpty()))
      return false;
  }
  return true;
}

}  // namespace

// Only the names in the table; ai_status and the functions registered as unavailable are not among
// them.
QStringList aiFunctionNames() {
  QStringList names;
  for (const AiFunction& f : aiFunctions()) names << QString::fromLatin1(f.name);
  return names;
}

void installAiFunctions(FunctionRegistry& functions, std::shared_ptr<const AiServiceSlot> slot) {
  for (const AiFunction& function : aiFunctions()) {
    FunctionEntry entry;
    entry.outside = true;
    // Captures the table row by value and shares the slot, so the handler stays valid after this
    // function returned.
    entry.handler = [function, slot](const FunctionCall& call) {
      // Asked on every call and not once at registration, so a provider exchanged in the slot is
      // used from the next call on. The shared pointer held here keeps the old one alive until a
      // running call is finished.
      const std::shared_ptr<const AiProvider> provider = slot->current();
      // Models can be missing while the function stays registered, so the client gets 503 with
      // this function's own message.
      if (!served(function, provider.get()))
        return FunctionRegistry::errorReply(503, QStringLiteral("not_available"), QString::fromUtf8(function.unavailable));
      return serve(function, call, *provider);
    };
    functions.add(QString::fromLatin1(function.name), std::move(entry));
  }
  // No judge of signatures: a language model's opinion is no evidence that
  // a drawn image is a real signature, so the client treats every signature
  // as unchecked, never as accepted.
  functions.addUnavailable(QStringLiteral("verify_signature"), QStringLiteral("Die Prüfung von Unterschriften ist hier nicht verfügbar."));
  // Drawing an avatar needs image generation, which the interface spoken
  // here does not offer.
  functions.addUnavailable(QStringLiteral("gemini_avatar"), QStringLiteral("Der KI-Avatardienst ist hier nicht verfügbar."));
  // Needs no provider: without one it still answers, with everything switched off.
  functions.add(QStringLiteral("ai_status"),
                FunctionEntry{[slot](const FunctionCall&) { return ok(aiStatus(slot->current().get())); }, false});
}

// Makes the same mapping available outside this file, so that a provider failure elsewhere can be
// answered in the same form.
HttpReply aiFailureReply(const AiError& e) { return failureReply(e); }

// Accepts a null provider: every function is then false and the host is null. It uses the same
// served() as the handlers, so a function reported as true is one they would run with that
// provider.
Json aiStatus(const AiProvider* provider) {
  Json functions = Json::object();
  for (const AiFunction& function : aiFunctions()) functions[function.name] = served(function, provider);
  const bool on = provider && provider->options().enabled();
  Json status{{"enabled", on}, {"functions", functions}};
  // The host is named only while the service is enabled. Both branches are written as Json because
  // the conditional operator needs one common type.
  status["host"] = on ? Json(toStd(provider->options().host())) : Json(nullptr);
  return status;
}

}  // namespace tolvane::backend
