// The AI functions through an outside service: a scripted one on loopback
// that speaks the same two endpoints. What goes to the service, what the
// caller gets back, and every way the service can fail.

#include "backend_fixture.h"

#include "FakeAiService.h"
#include "ai/AiFunctions.h"
#include "core/Log.h"

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QImage>

#include <memory>

namespace tolvane::backend::testing {
namespace {

// Encodes a 40 by 30 white picture and returns the JPEG bytes. The scans need bytes that really
// are a picture: AStrangerIsRefusedBeforeAnythingGoesToTheService shows gemini_scan answering 400
// to the bytes "GIF89a".
QByteArray jpegPicture() {
  QImage image(40, 30, QImage::Format_RGB32);
  // A QImage made from a size alone has uninitialised pixels, so the fill keeps the encoded bytes
  // the same on every run.
  image.fill(Qt::white);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // The format has to be named because a buffer has no file name to take it from. QBuffer writes
  // straight into `bytes`, which is complete as soon as save returns.
  image.save(&buffer, "JPEG");
  return bytes;
}

std::string base64(const QByteArray& bytes) { return bytes.toBase64().toStdString(); }

// A one-page PDF whose page shows `text` in a standard font.
QByteArray textPdf(const QByteArray& text) {
  // The text starts 72 points from the left edge and 72 below the top, at 720 on a page 792 high.
  // `text` goes into a PDF literal string unescaped, so it must hold no backslash and no
  // unbalanced parenthesis.
  const QByteArray stream = "BT /F1 18 Tf 72 720 Td (" + text + ") Tj ET";
  // The position in this list is the object's number: index 0 becomes object 1, the catalog, and
  // index 4 becomes object 5, the font. The "2 0 R" style references rely on it, so moving an
  // entry means renumbering them.
  const QList<QByteArray> objects{
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  QByteArray pdf = "%PDF-1.4\n";
  QList<qsizetype> offsets;
  for (qsizetype i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, so the offset points at the first digit of "1 0 obj".
    // The first one is 9, the length of the header line with its newline.
    offsets << pdf.size();
    pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  // The table's own offset has to be noted before the table is written, since startxref at the end
  // must point to its first byte.
  const qsizetype xref = pdf.size();
  // The table has one entry more than there are objects, because entry 0 is the head of the free
  // list: five objects give "0 6".
  pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
  // A cross-reference entry is exactly 20 bytes long, which is why the offset is padded to ten
  // digits and a space stands before the newline. Offset 9 becomes "0000000009 00000 n ".
  for (qsizetype o : offsets) pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
  pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         QByteArray::number(xref) + "\n%%EOF\n";
  return pdf;
}

// The first message of the given role in a chat request the service received.
QString messageText(const Json& chat, const char* role) {
  // Content comes in two shapes: a plain string, or a list of parts when a picture travels along.
  // In a list the first part of type "text" counts. If nothing matches, the result is a null
  // string, so a `contains` check on it fails rather than crashes.
  for (const Json& m : chat["messages"])
    if (m["role"] == role) {
      if (m["content"].is_string()) return QString::fromStdString(m["content"].get<std::string>());
      for (const Json& part : m["content"])
        if (part["type"] == "text") return QString::fromStdString(part["text"].get<std::string>());
    }
  return {};
}

// Runs a backend against the scripted service. `fx` stays null until start() is called, so a test
// calls start() before call(). This lets each test change the options before the backend exists.
// `service` is declared ahead of `fx` and therefore outlives it on destruction, so the backend
// never runs with its service already gone.
class AiFunctionsTest : public ::testing::Test {
 protected:
  FakeAiService service;
  std::unique_ptr<LocalBackendFixture> fx;
  QString token;

  // Builds the backend with all three models set and signs the administrator in, whose token the
  // short form of call() uses. The option lambda holds its own copy of `adjust`, so it does not
  // depend on the caller's temporary.
  void start(const std::function<void(AiOptions&)>& adjust = {}) {
    fx = std::make_unique<LocalBackendFixture>([this, adjust](LocalBackendOptions& o) {
      o.ai.url = service.url();
      o.ai.key = "test-key-123";
      o.ai.textModel = QStringLiteral("text-model");
      o.ai.visionModel = QStringLiteral("vision-model");
      o.ai.speechModel = QStringLiteral("speech-model");
      // Runs last so that a test's changes win over the values above, for example clearing a
      // model. The check is needed because calling an empty std::function throws.
      if (adjust) adjust(o.ai);
    });
    token = fx->signIn(fx->admin());
  }
  // Takes the token explicitly so that a test can call with an empty one; the overload below fills
  // in the administrator's.
  HttpResult call(const QString& name, const Json& body, const QString& tok) {
    return fx->request("POST", QStringLiteral("/functions/v1/") + name, jsonText(body).toUtf8(), tok);
  }
  HttpResult call(const QString& name, const Json& body) { return call(name, body, token); }
  // The chat requests the service received, as JSON.
  QList<Json> chats() const {
    // Transcription requests go to another path and are left out, so counts based on this list
    // cover chat calls alone.
    QList<Json> out;
    for (const auto& r : service.requests())
      if (r.path == QLatin1String("/v1/chat/completions")) out.append(r.json());
    return out;
  }
};

TEST_F(AiFunctionsTest, WithoutAServiceEveryAiFunctionAnswersNotAvailableAndTheStatusSaysOff) {
  // A backend of its own with default options. start() is not used here, because it would
  // configure the service.
  LocalBackendFixture plain;
  const QString tok = plain.signIn(plain.admin());
  // The two extra names are not models' functions to be found through the list, so they are added
  // by hand: they must give the same 503 and not an unknown-function error.
  for (const QString& name : aiFunctionNames() + QStringList{QStringLiteral("verify_signature"), QStringLiteral("gemini_avatar")}) {
    const auto r = plain.request("POST", QStringLiteral("/functions/v1/") + name, "{}", tok);
    EXPECT_EQ(r.status, 503) << name.toStdString();
    EXPECT_EQ(r.json()["error"], "not_available") << name.toStdString();
  }
  const auto status = plain.request("POST", QStringLiteral("/functions/v1/ai_status"), "{}", tok);
  ASSERT_EQ(status.status, 200);
  EXPECT_EQ(status.json()["enabled"], false);
  EXPECT_TRUE(status.json()["host"].is_null());
  EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(AiFunctionsTest, AFunctionWhoseModelIsNotConfiguredStaysNotAvailable) {
  // The text model stays set, so the service as a whole is on while two of its functions are off.
  // The status has to tell these apart: `enabled` is true, yet the scan and dictation entries are
  // false.
  start([](AiOptions& o) {
    o.visionModel.clear();
    o.speechModel.clear();
  });
  EXPECT_EQ(call(QStringLiteral("gemini_scan"), {{"type", "prescription"}, {"image_base64", base64(jpegPicture())}}).status, 503);
  EXPECT_EQ(call(QStringLiteral("fill_examination_form"), {{"audio_base64", "AAAA"}, {"fields", Json::array()}}).status, 503);
  const Json status = call(QStringLiteral("ai_status"), Json::object()).json();
  EXPECT_EQ(status["enabled"], true);
  EXPECT_EQ(status["host"], "127.0.0.1:" + service.url().section(QLatin1Char(':'), -1).toStdString());
  EXPECT_EQ(status["functions"]["gemini_text"], true);
  EXPECT_EQ(status["functions"]["gemini_scan"], false);
  EXPECT_EQ(status["functions"]["fill_examination_form"], false);
  // The signature check never goes to a model.
  EXPECT_EQ(call(QStringLiteral("verify_signature"), {{"image_base64", "AAAA"}}).status, 503);
}

TEST_F(AiFunctionsTest, TextOperationsAnswerTheTextWithTheKeyModelAndNothingButTheInput) {
  start();
  // The script tells the two operations apart by a phrase from the backend's prompt, which is in
  // neither input. If that prompt is reworded, this match has to follow.
  service.setScript([](const FakeAiService::Request& r) {
    const QString user = messageText(r.json(), "user");
    if (user.contains(QLatin1String("Befund der Verordnung"))) return FakeAiService::chat(QStringLiteral("Besserer Bericht."));
    // The fence is part of the scripted answer on purpose: the caller must get the bare sentence
    // without it.
    return FakeAiService::chat(QStringLiteral("```\nKurzfassung der Untersuchung.\n```"));
  });
  const auto summary = call(QStringLiteral("gemini_text"), {{"operation", "examination_summary"}, {"input", "Schulter rechts: Abduktion 90°"}});
  ASSERT_EQ(summary.status, 200) << summary.body.toStdString();
  EXPECT_EQ(summary.json()["text"], "Kurzfassung der Untersuchung.");
  const auto improved = call(QStringLiteral("gemini_text"),
                             {{"operation", "improve_report"}, {"input", "pat hat schmerzn"}, {"finding", " M54.5 "}});
  ASSERT_EQ(improved.status, 200);
  EXPECT_EQ(improved.json()["text"], "Besserer Bericht.");

  // Copied before the two refused calls at the end, so the count of 2 covers the successful
  // operations.
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 2);
  EXPECT_EQ(requests[0].authorization, "Bearer test-key-123");
  const Json first = requests[0].json();
  EXPECT_EQ(first["model"], "text-model");
  // Plain text operations ask for no schema, unlike the structured ones in the next test.
  EXPECT_FALSE(first.contains("response_format"));
  EXPECT_TRUE(messageText(first, "user").contains(QStringLiteral("Abduktion 90°")));
  EXPECT_TRUE(messageText(requests[1].json(), "user").contains(QLatin1String("M54.5")));
  // An unknown operation and an input of nothing but spaces are the caller's mistakes, hence 400
  // and not one of the service's 502 errors.
  EXPECT_EQ(call(QStringLiteral("gemini_text"), {{"operation", "poem"}, {"input", "x"}}).status, 400);
  EXPECT_EQ(call(QStringLiteral("gemini_text"), {{"operation", "examination_summary"}, {"input", "  "}}).status, 400);
}

TEST_F(AiFunctionsTest, StructuredAnswersAreAskedForByTheirSchemaAndReachTheCallerInTheApplicationsForm) {
  start();
  // One round trip per case: `body` is what the client sends, `modelAnswer` what the scripted
  // model returns, and `check` looks at what the client gets back. The two answers differ where
  // the backend reshapes the result.
  struct Case {
    const char* name;
    Json body;
    Json modelAnswer;
    // A failing ASSERT inside a check leaves that lambda and not the test, so the loop goes on
    // with its remaining assertions.
    std::function<void(const Json&)> check;
  };
  const std::string picture = base64(jpegPicture());
  const QList<Case> cases{
      {"gemini_text",
       {{"operation", "fetch_availability"}, {"input", "nicht montags, sonst vormittags"}, {"now", "2026-12-15 10:00:00.000"}},
       {{"slots", Json::array({Json{{"start", "2026-12-16T08:00:00"}, {"end", "2026-12-16T12:00:00"}}})}},
       [](const Json& r) {
         // This operation returns its structure as JSON text inside the `text` field, so it has to
         // be parsed a second time. The ASSERT guards the dereference below it.
         const auto slots = parseJsonText(QString::fromStdString(r["text"].get<std::string>()));
         ASSERT_TRUE(slots);
         EXPECT_EQ((*slots)["slots"][0]["start"], "2026-12-16T08:00:00");
       }},
      {"gemini_text",
       {{"operation", "therapy_report"}, {"input", "Termin 1: KG, Schmerz 6/10. Termin 6: Schmerz 2/10."}},
       {{"lead_symptoms", "Schmerzen LWS"}, {"treatment_status", "Schmerz von 6 auf 2 gesunken."}, {"treatment_result", ""}},
       [](const Json& r) {
         // The three fields are joined under German headings, and the empty treatment_result shows
         // as "-" so that its heading is not left bare.
         EXPECT_EQ(r["text"], "Leitsymptomatik: Schmerzen LWS\n\nBehandlungsstand: Schmerz von 6 auf 2 gesunken.\n\nErgebnis: -");
       }},
      {"gemini_scan",
       {{"type", "patient_id"}, {"image_base64", picture}},
       [] {
         // The scripted answer names every field and sets the unread ones to null, and the check
         // then expects such a field to be missing from the result.
         Json j = Json::object();
         for (const char* k : {"title", "street", "house_number", "zip_code", "city", "phone_number", "insurance_type",
                               "insurance_company", "insurance_number"})
           j[k] = nullptr;
         j["first_name"] = "Anna";
         j["last_name"] = "Berg";
         j["birth_date"] = "02.03.1980";
         return j;
       }(),
       [](const Json& r) {
         EXPECT_EQ(r["data"]["last_name"], "Berg");
         EXPECT_FALSE(r["data"].contains("city"));  // left open by the model: absent
       }},
      {"gemini_detect_mirror", {{"image_base64", picture}}, {{"mirrored", true}},
       [](const Json& r) { EXPECT_EQ(r["mirrored"], true); }},
      {"map_patient_import_columns",
       {{"headers", Json::array({"Vorname", "Name", "Geb.-Datum", "Lieblingsfarbe"})}},
       {{"mapping", {{"Vorname", "firstName"}, {"Name", "lastName"}, {"Geb.-Datum", "birthDate"}, {"Lieblingsfarbe", nullptr}}}},
       [](const Json& r) {
         EXPECT_EQ(r["mapping"]["Geb.-Datum"], "birthDate");
         // A null is kept here, unlike in the scan: it says that the column was looked at and has
         // no counterpart.
         EXPECT_TRUE(r["mapping"]["Lieblingsfarbe"].is_null());
       }},
      {"generate_chart_spec",
       {{"prompt", "Wie viele Patienten sind über 30?"}},
       {{"unsupported", false},
        {"reason", nullptr},
        {"chart", {{"source", "patients"}, {"dimension", "age"}, {"title", "Patienten nach Alter"}, {"chartType", "bar"},
                  {"measure", "count"}, {"ageThresholds", Json::array({30})}, {"statusFilter", Json::array()},
                  {"typeFilter", Json::array()}, {"monthsBack", nullptr}}}},
       [](const Json& r) {
         // The program reads the description under the answer's own field, whatever the provider was asked to name it.
         EXPECT_EQ(r[kChartAnswerField]["dimension"], "age");
         // A null limit is dropped rather than passed on, so the program sees no `monthsBack` at
         // all.
         EXPECT_FALSE(r[kChartAnswerField].contains("monthsBack"));
         EXPECT_FALSE(r.contains("chart"));
       }},
      {"generate_chart_spec",
       {{"prompt", "Wie ist das Wetter?"}},
       {{"unsupported", true}, {"reason", "Das Wetter steht nicht in den Praxisdaten."}, {"chart", nullptr}},
       [](const Json& r) {
         EXPECT_EQ(r["unsupported"], true);
         EXPECT_EQ(r["reason"], "Das Wetter steht nicht in den Praxisdaten.");
       }},
      {"analyze_anamnesis_form",
       {{"file_base64", picture}, {"mime_type", "image/jpeg"}, {"skip_complaint_questions", true}, {"form_kind", "anamnesis"}},
       {{"fields", Json::array({Json{{"label", "Rauchen Sie?"}, {"type", "yesno"}, {"options", Json::array()},
                                     {"required", false}, {"group", nullptr}, {"template", nullptr}}})},
        {"skipped", Json::array({"Wo haben Sie Schmerzen?"})}},
       [](const Json& r) {
         EXPECT_EQ(r["fields"][0]["label"], "Rauchen Sie?");
         EXPECT_FALSE(r["fields"][0].contains("group"));
         EXPECT_EQ(r["skipped"][0], "Wo haben Sie Schmerzen?");
       }},
      {"analyze_practice_documents",
       {{"file_base64", picture}, {"mime_type", "image/jpeg"}},
       {{"privacy", "# Datenschutz\nWir, {{praxis}}, …"}, {"consent", nullptr}, {"fee_agreement", nullptr}, {"notes", Json::array()}},
       [](const Json& r) {
         // The double braces are a placeholder in the document's text and must come through
         // unchanged, as must the line break.
         EXPECT_EQ(r["privacy"], "# Datenschutz\nWir, {{praxis}}, …");
         EXPECT_FALSE(r.contains("consent"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The answer is copied into the script, which stays installed in the service after this round
    // of the loop.
    service.setScript([answer = c.modelAnswer](const FakeAiService::Request&) { return FakeAiService::chatJson(answer); });
    // The service keeps its requests across cases, so each case compares with the count before its
    // call. This proves that one call causes exactly one chat request.
    const qsizetype before = chats().size();
    const auto r = call(QString::fromLatin1(c.name), c.body);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    c.check(r.json());
    const QList<Json> sent = chats();
    ASSERT_EQ(sent.size(), before + 1);
    const Json& chat = sent.last();
    EXPECT_EQ(chat["response_format"]["type"], "json_schema");
    // Pictures arrive under either of two names depending on the function. This flag hides the
    // string `picture` from outside the loop.
    const bool picture = c.body.contains("image_base64") || c.body.contains("file_base64");
    EXPECT_EQ(chat["model"], picture ? "vision-model" : "text-model");
    if (picture) {
      // The picture is expected as the last part of the last message, after the text. Its data URL
      // must name the JPEG type.
      const Json& parts = chat["messages"].back()["content"];
      ASSERT_TRUE(parts.is_array());
      EXPECT_EQ(parts.back()["type"], "image_url");
      EXPECT_TRUE(parts.back()["image_url"]["url"].get<std::string>().starts_with("data:image/jpeg;base64,"));
    }
  }
}

// The same function sends a JPEG to the vision model in the test above. A PDF with a text layer
// takes the other way: its text is extracted and put in the user message.
TEST_F(AiFunctionsTest, APdfWithTextGoesToTheTextModelAsItsText) {
  start();
  service.setScript([](const FakeAiService::Request&) {
    return FakeAiService::chatJson({{"fields", Json::array()}, {"skipped", Json::array()}});
  });
  const auto r = call(QStringLiteral("analyze_anamnesis_form"), {{"file_base64", base64(textPdf("Nehmen Sie Medikamente ein?"))},
                                                                 {"mime_type", "application/pdf"},
                                                                 {"skip_complaint_questions", false},
                                                                 {"form_kind", "anamnesis"}});
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  // A copy and not a reference, because the list that chats() returns is gone at the end of this
  // statement.
  const Json chat = chats().last();
  EXPECT_EQ(chat["model"], "text-model");
  EXPECT_TRUE(messageText(chat, "user").contains(QLatin1String("Medikamente")));
}

TEST_F(AiFunctionsTest, ADictationIsTranscribedThenFilledIntoTheFieldsItWasGiven) {
  start();
  service.setScript([](const FakeAiService::Request& r) {
    // One dictation causes two requests, and the path tells them apart: first the audio, then a
    // chat that carries the transcript.
    if (r.path == QLatin1String("/v1/audio/transcriptions")) {
      EXPECT_TRUE(r.contentType.startsWith("multipart/form-data"));
      EXPECT_TRUE(r.body.contains("speech-model"));
      // The client sends the audio as base64, and the service must receive the decoded bytes.
      EXPECT_TRUE(r.body.contains("AUDIO-BYTES"));
      return FakeAiService::transcription(QStringLiteral("Schmerz sieben von zehn, Patient raucht nicht. Termin nächste Woche."));
    }
    const Json chat = r.json();
    // The schema is built from the form: each field's id becomes a property, with a type that
    // follows the field's. Null is allowed next to it so that the model can leave a field open.
    const Json& values = chat["response_format"]["json_schema"]["schema"]["properties"]["values"];
    EXPECT_EQ(values["properties"]["pain"]["type"], Json::array({"number", "null"}));
    EXPECT_EQ(values["properties"]["smoker"]["type"], Json::array({"boolean", "null"}));
    EXPECT_FALSE(values["properties"].contains("sketch"));  // a drawing takes no dictated value
    EXPECT_TRUE(messageText(chat, "user").contains(QLatin1String("Schmerz sieben")));
    return FakeAiService::chatJson({{"values", {{"pain", 7}, {"smoker", false}, {"notes", nullptr}}},
                                    {"unassigned", "Termin nächste Woche."}},
                                   100, 20);
  });
  const Json fields = Json::array({Json{{"id", "pain"}, {"label", "Schmerz (0–10)"}, {"type", "number"}, {"required", false}},
                                   Json{{"id", "smoker"}, {"label", "Raucher"}, {"type", "yesno"}, {"required", false}},
                                   Json{{"id", "notes"}, {"label", "Notizen"}, {"type", "textarea"}, {"required", false}},
                                   Json{{"id", "sketch"}, {"label", "Skizze"}, {"type", "drawing"}, {"required", false}}});
  const auto r = call(QStringLiteral("fill_examination_form"),
                      {{"audio_base64", base64("AUDIO-BYTES")}, {"mime_type", "audio/mp4"}, {"fields", fields},
                       {"form_name", "Befund"}, {"custom_choices", true}, {"duration_ms", 12000}});
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  const Json j = r.json();
  // `notes` came back as null and is left out, while `smoker` stays: false is an answer, not a
  // gap.
  EXPECT_EQ(j["values"], Json({{"pain", 7}, {"smoker", false}}));
  EXPECT_EQ(j["unassigned"], "Termin nächste Woche.");
  EXPECT_EQ(j["transcript"], "Schmerz sieben von zehn, Patient raucht nicht. Termin nächste Woche.");
  // The script reports 100 and 20 tokens, which add up to 120. The overall total is the same,
  // since the scripted transcription adds none.
  EXPECT_EQ(j["usage"]["fill"]["total_tokens"], 120);
  EXPECT_EQ(j["usage"]["total_tokens"], 120);
}

TEST_F(AiFunctionsTest, ADictationWithoutSpeechOrTooLongIsRefusedAsTheApplicationExpects) {
  // One minute is 60000 ms, so the 61000 ms given below are one second too long.
  start([](AiOptions& o) { o.maxAudioMinutes = 1; });
  // A transcript of nothing but spaces counts as no speech.
  service.setScript([](const FakeAiService::Request&) { return FakeAiService::transcription(QStringLiteral("  ")); });
  const Json fields = Json::array({Json{{"id", "a"}, {"label", "A"}, {"type", "text"}}});
  const auto empty = call(QStringLiteral("fill_examination_form"), {{"audio_base64", base64("x")}, {"fields", fields}});
  EXPECT_EQ(empty.status, 422);
  EXPECT_EQ(empty.json()["error"], "audio_empty");
  // Counted after the first call, which did reach the service, so the comparison below concerns
  // the long dictation alone.
  const auto requestsBefore = service.requests().size();
  const auto tooLong = call(QStringLiteral("fill_examination_form"),
                            {{"audio_base64", base64("x")}, {"fields", fields}, {"duration_ms", 61000}});
  EXPECT_EQ(tooLong.status, 413);
  EXPECT_EQ(service.requests().size(), requestsBefore);  // refused before anything left the machine
}

TEST_F(AiFunctionsTest, TheServicesFailuresBecomeTheErrorsTheApplicationShows) {
  // The "too slow" case answers after 2500 ms, well past this limit of one second.
  start([](AiOptions& o) { o.timeoutSeconds = 1; });
  struct Case {
    const char* what;
    // The braces in the table give status, body and delay in milliseconds, in this order.
    FakeAiService::Answer answer;
    int status;
    const char* error;
  };
  // A rate limit keeps its 429 and a timeout becomes 504; the other failures become 502 and differ
  // in the error name. A 401 from the service must not reach the client as 401, which would look
  // like a failed sign-in of its own.
  const QList<Case> cases{
      {"busy", {429, R"({"error":{"message":"rate limit"}})", 0}, 429, "rate_limited"},
      {"broken", {500, "oops", 0}, 502, "ai_unavailable"},
      {"wrong key", {401, R"({"error":"bad key"})", 0}, 502, "ai_refused"},
      {"not JSON", FakeAiService::chat(QStringLiteral("Ich denke, es ist ein Rezept.")), 502, "ai_bad_answer"},
      {"outside the schema", FakeAiService::chatJson({{"mirrored", "yes"}}), 502, "ai_bad_answer"},
      {"no choices", {200, R"({"object":"chat.completion"})", 0}, 502, "ai_bad_answer"},
      {"too slow", {FakeAiService::chatJson({{"mirrored", false}}).status, FakeAiService::chatJson({{"mirrored", false}}).body, 2500},
       504, "ai_timeout"},
  };
  LogCapture logged;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case replaces the script of the one before, so the cases do not affect each other.
    service.setScript([answer = c.answer](const FakeAiService::Request&) { return answer; });
    const auto r = call(QStringLiteral("gemini_detect_mirror"), {{"image_base64", base64(jpegPicture())}});
    EXPECT_EQ(r.status, c.status) << r.body.toStdString();
    EXPECT_EQ(r.json()["error"], c.error);
    EXPECT_FALSE(r.json()["message"].get<std::string>().empty());
  }
  // Each call is logged by name and outcome, never with what was sent.
  EXPECT_TRUE(logged.contains(QStringLiteral("gemini_detect_mirror")));
  for (const QString& line : logged.lines()) {
    EXPECT_FALSE(line.contains(QLatin1String("test-key-123"))) << line.toStdString();
    // The word comes from the scripted answer of the "not JSON" case, so this also covers what the
    // service sent back, not just what was sent to it.
    EXPECT_FALSE(line.contains(QLatin1String("Rezept"))) << line.toStdString();
  }
}

TEST_F(AiFunctionsTest, AnAnswerThatDoesNotFitTheApplicationsFormIsAnErrorNotAHalfResult) {
  start();
  // A chart of a kind there is none of, and time ranges that end before they start.
  service.setScript([](const FakeAiService::Request& r) {
    // Neither input contains this word, so the match relies on the wording of the backend's
    // availability prompt and has to change with it.
    if (messageText(r.json(), "user").contains(QLatin1String("Wunsch")))
      return FakeAiService::chatJson({{"slots", Json::array({Json{{"start", "2026-12-16T12:00:00"}, {"end", "2026-12-16T08:00:00"}}})}});
    return FakeAiService::chatJson({{"unsupported", false},
                                    {"reason", nullptr},
                                    {"chart", {{"source", "patients"}, {"dimension", "age"}, {"title", "x"}, {"chartType", "donut"},
                                              {"measure", "count"}, {"ageThresholds", Json::array()}, {"statusFilter", Json::array()},
                                              {"typeFilter", Json::array()}, {"monthsBack", nullptr}}}});
  });
  // "donut" is a string like the permitted kinds and fails by its value. The slots below are
  // well-formed too and fail by their order, 12:00 to 08:00.
  EXPECT_EQ(call(QStringLiteral("generate_chart_spec"), {{"prompt", "Patienten nach Alter als Donut"}}).status, 502);
  EXPECT_EQ(call(QStringLiteral("gemini_text"),
                 {{"operation", "fetch_availability"}, {"input", "nicht vormittags"}, {"now", "2026-12-15 10:00:00.000"}})
                .status,
            502);
}

TEST_F(AiFunctionsTest, AStrangerIsRefusedBeforeAnythingGoesToTheService) {
  start();
  // The script would answer successfully, so a request that got through would show up in the
  // empty-list check at the end.
  service.setScript([](const FakeAiService::Request&) { return FakeAiService::chat(QStringLiteral("x")); });
  // The empty token overrides the administrator's. The two calls after it are signed in and fail
  // on their content: one is not base64, the other decodes to bytes that are not accepted as a
  // picture.
  EXPECT_EQ(call(QStringLiteral("gemini_text"), {{"operation", "examination_summary"}, {"input", "x"}}, QString()).status, 401);
  EXPECT_EQ(call(QStringLiteral("gemini_scan"), {{"type", "document"}, {"image_base64", "not base64!"}}).status, 400);
  EXPECT_EQ(call(QStringLiteral("gemini_scan"), {{"type", "document"}, {"image_base64", base64("GIF89a")}}).status, 400);
  EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(AiFunctionsTest, ASlowCallHoldsUpNoOtherRequest) {
  start();
  service.setScript([](const FakeAiService::Request&) {
    FakeAiService::Answer a = FakeAiService::chat(QStringLiteral("Spät."));
    // The delay has to stay clearly above the 2500 ms allowed for the read below, or a blocked
    // read could pass unnoticed.
    a.delayMs = 3000;
    return a;
  });
  // The slow call, sent without waiting for it.
  QNetworkAccessManager manager;
  // Built by hand because the fixture's request() waits for its answer. The headers therefore have
  // to be set here as well, with both the anon key and the user's token.
  QNetworkRequest request(QUrl(fx->baseUrl() + QStringLiteral("/functions/v1/gemini_text")));
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  request.setRawHeader("apikey", fx->anonKey().toUtf8());
  request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
  QNetworkReply* slow = manager.post(request, jsonText(Json{{"operation", "examination_summary"}, {"input", "x"}}).toUtf8());
  // Waits until the service holds the request. Without this the read could run before the slow
  // call had begun and would prove nothing.
  ASSERT_TRUE(waitUntil([&] { return service.requests().size() == 1; }));
  QElapsedTimer t;
  t.start();
  const auto read = fx->request("GET", QStringLiteral("/rest/v1/patient?select=id"), {}, token);
  EXPECT_EQ(read.status, 200);
  // A read queued behind the AI call would take nearly the full 3000 ms.
  EXPECT_LT(t.elapsed(), 2500) << "a read waited for the AI call";
  // The slow call must still end normally; the wait also keeps `manager` alive until its reply is
  // complete.
  ASSERT_TRUE(waitUntil([&] { return slow->isFinished(); }));
  EXPECT_EQ(slow->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
  EXPECT_EQ((*parseJsonBytes(slow->readAll()))["text"], "Spät.");
  slow->deleteLater();
}

TEST(AiProviderTest, TheSchemaCheckFindsTheFirstViolation) {
  // Covers a lower bound, an enum, a list whose items may be null, a required field and a ban on
  // unknown ones, so that each case below can break one rule.
  const Json schema{{"type", "object"},
                    {"properties", {{"n", {{"type", "integer"}, {"minimum", 1}}},
                                    {"kind", {{"type", "string"}, {"enum", Json::array({"a", "b"})}}},
                                    {"list", {{"type", "array"}, {"items", {{"type", Json::array({"string", "null"})}}}}}}},
                    {"required", Json::array({"n"})},
                    {"additionalProperties", false}};
  struct Case {
    Json value;
    bool fits;
  };
  // 2.0 passes as an integer because its fraction is zero, and 2.5 does not. 0 is below the
  // minimum of 1, and the last case fails at the top, being an array where an object is required.
  const QList<Case> cases{
      {{{"n", 2}}, true},
      {{{"n", 2.0}}, true},
      {{{"n", 2.5}}, false},
      {{{"n", 0}}, false},
      {{{"kind", "a"}}, false},  // n is required
      {{{"n", 1}, {"kind", "c"}}, false},
      {{{"n", 1}, {"list", Json::array({"x", nullptr})}}, true},
      {{{"n", 1}, {"list", Json::array({1})}}, false},
      {{{"n", 1}, {"extra", true}}, false},
      {Json::array(), false},
  };
  // An empty result means that the value fits. What the violation says is not compared, and the
  // value is printed on failure since the cases have no names.
  for (const Case& c : cases) EXPECT_EQ(!schemaViolation(c.value, schema).has_value(), c.fits) << c.value.dump();
}

TEST(AiProviderTest, ACodeFenceAroundAnAnswerIsRemoved) {
  // The language tag goes together with the fence. Text without a fence, as below, just loses the
  // spaces around it.
  EXPECT_EQ(withoutCodeFence(QStringLiteral("```json\n{\"a\":1}\n```")), QStringLiteral("{\"a\":1}"));
  EXPECT_EQ(withoutCodeFence(QStringLiteral("  plain  ")), QStringLiteral("plain"));
}

}  // namespace
}  // namespace tolvane::backend::testing
