// The dictation fill against the project's local backend: the request as
// it goes out, the replies read, and every failure with its kind, text and
// code, as one table of answers the function gives.

#include "BackendFunctionTest.h"
#include "core/tests/TaskWait.h"
#include "data/client/AuthClient.h"
#include "data/client/BackendClient.h"
#include "examinations/recording/ExaminationFill.h"
#include "rest/Functions.h"
#include "server/LocalBackendFixture.h"

#include <gtest/gtest.h>

namespace tolvane::examinations {
namespace {

using backend::FunctionRegistry;
using backend::HttpReply;
using tolvane::testing::await;

// The label is built from the id, "a" giving "Frage a", and the options and group keep their
// defaults. The fixture below needs just the id and the type to tell the fields apart.
AnamnesisField fillField(const char* id, AnamnesisFieldType type) {
  AnamnesisField f;
  f.id = QString::fromUtf8(id);
  f.label = QStringLiteral("Frage ") + f.id;
  f.type = type;
  return f;
}

// Call answer() before fill() to set the reply. It stays in force for later calls, so one answer
// can serve two fills. A test that sets no answer gets whatever the local backend itself says.
class ExaminationFillTest : public BackendFunctionTest {
 protected:
  void answer(HttpReply reply) { answerFunction("fill_examination_form", std::move(reply)); }
  // The three fields mix one that can be filled from speech (text) with two that cannot (info and
  // drawing), so a test can see which ones go out. Failures leave this method as
  // ExaminationFillFailure exceptions.
  ExaminationFillResult fill(qint64 durationMs = 4200) {
    const ExaminationFillService service{QPointer<BackendClient>(&client)};
    // The length 4 has to be given: the first byte is zero, and a QByteArray made from the bare
    // pointer would end there and be empty.
    return await(service.fillExaminationForm(QByteArray("\x00\x01\xfe\xff", 4), durationMs,
                                             {fillField("a", AnamnesisFieldType::text), fillField("i", AnamnesisFieldType::info),
                                              fillField("d", AnamnesisFieldType::drawing)},
                                             QStringLiteral("Knie"), QStringLiteral("audio/mp4")));
  }
};

TEST_F(ExaminationFillTest, TheLocalBackendHasNoSpeechServiceWhichIsAServerFailure) {
  try {
    fill();
    // FAIL() records the failure and returns from the test without throwing, so the catch below
    // sees just what the fill itself throws.
    FAIL() << "the fill succeeded";
  } catch (const ExaminationFillFailure& f) {
    EXPECT_EQ(f.kind(), ExaminationFillErrorKind::server);
    EXPECT_FALSE(f.isAudioEmpty());
  }
}

TEST_F(ExaminationFillTest, TheRequestCarriesTheAudioAndTheFillableFieldsInOrder) {
  // The reply is deliberately uneven: the unassigned text has blanks to trim, and the transcript
  // is the number 7, which must come back as the text "7" and not fail the parse.
  answer(FunctionRegistry::jsonReply(
      200, Json{{"values", {{"a", "frei"}}}, {"unassigned", "  Rest  "}, {"transcript", 7},
                {"usage", {{"transcription", {{"input_tokens", 10}, {"output_tokens", 5}}}}}}));
  const ExaminationFillResult r = fill();
  // This must stop the test when it fails, since bodies[0] on an empty list would read out of
  // range.
  ASSERT_EQ(bodies.size(), 1);
  const Json& body = bodies[0];
  QStringList keys;
  // The keys are compared in iteration order, so the check holds only while Json keeps insertion
  // order. A sorted object would put custom_choices right after audio_base64.
  for (auto it = body.begin(); it != body.end(); ++it) keys << fromStd(it.key());
  EXPECT_EQ(keys, (QStringList{"audio_base64", "mime_type", "fields", "form_name", "custom_choices", "duration_ms"}));
  // The bytes 00 01 fe become "AAH+" and the lone ff becomes "/w==". The URL alphabet would write
  // "-" and "_" in those places.
  EXPECT_EQ(body["audio_base64"], "AAH+/w==");  // standard alphabet, padded
  EXPECT_EQ(body["mime_type"], "audio/mp4");
  // Three fields went in and one comes out: info and drawing are dropped before sending.
  ASSERT_EQ(body["fields"].size(), 1u);
  EXPECT_EQ(body["fields"][0]["id"], "a");
  EXPECT_EQ(body["custom_choices"], true);
  EXPECT_EQ(body["duration_ms"], 4200);
  EXPECT_EQ(r.values, (Json{{"a", "frei"}}));
  EXPECT_EQ(r.unassigned, QStringLiteral("Rest"));
  EXPECT_EQ(r.transcript, QStringLiteral("7"));
  EXPECT_TRUE(r.usage);

  // A duration of 0 counts as unknown, so the key is left out and not sent as 0. This second fill
  // is served by the reply set above.
  fill(0);
  EXPECT_FALSE(bodies.last().contains("duration_ms"));
}

TEST_F(ExaminationFillTest, FailuresByStatusAndBody) {
  struct Case {
    int status;
    Json body;
    ExaminationFillErrorKind kind;
    // Null means the wording is not pinned. The loop then just asks for some text.
    const char* message;
    std::optional<QString> code;
  };
  const char* server = "Der Bogen konnte nicht ausgefüllt werden. Bitte erneut versuchen.";
  // The status weighs more than the code: audio_empty under 422 is noSpeech, but under 200 it is a
  // server failure. A 200 with an error key still fails. A blank or missing message gives way to a
  // fixed text, while the one sent with 429 is trimmed and shown.
  const std::vector<Case> cases = {
      {422, {{"error", "audio_empty"}, {"message", ""}}, ExaminationFillErrorKind::noSpeech,
       "In der Aufnahme war nichts zu verstehen. Bitte erneut aufnehmen.", QStringLiteral("audio_empty")},
      {429, {{"message", " Bitte warten. "}}, ExaminationFillErrorKind::rateLimited, "Bitte warten.", std::nullopt},
      {402, Json::object(), ExaminationFillErrorKind::server, server, std::nullopt},
      {500, Json::object(), ExaminationFillErrorKind::server, server, std::nullopt},
      {413, Json::object(), ExaminationFillErrorKind::tooLarge, "Die Aufnahme ist zu lang. Bitte kürzer aufnehmen.",
       std::nullopt},
      {401, Json::object(), ExaminationFillErrorKind::forbidden, nullptr, std::nullopt},
      {403, Json::object(), ExaminationFillErrorKind::forbidden, nullptr, std::nullopt},
      {200, {{"error", "model_down"}}, ExaminationFillErrorKind::server, server, QStringLiteral("model_down")},
      {200, {{"error", "audio_empty"}, {"values", nullptr}}, ExaminationFillErrorKind::server, server,
       QStringLiteral("audio_empty")},
  };
  for (const Case& c : cases) {
    answer(FunctionRegistry::jsonReply(c.status, c.body));
    try {
      fill();
      // ADD_FAILURE() does not leave the function, so the remaining rows still run.
      ADD_FAILURE() << c.status << " " << c.body.dump() << " succeeded";
    } catch (const ExaminationFillFailure& f) {
      EXPECT_EQ(f.kind(), c.kind) << c.status << " " << c.body.dump();
      if (c.message) EXPECT_EQ(f.message(), QString::fromUtf8(c.message)) << c.status;
      EXPECT_FALSE(f.message().isEmpty());
      EXPECT_EQ(f.code(), c.code) << c.status;
      // isAudioEmpty() follows the code and not the kind: the last row is a server failure and
      // still answers true. An absent code compares unequal to the text, which gives false.
      EXPECT_EQ(f.isAudioEmpty(), c.code == QStringLiteral("audio_empty"));
    }
  }
}

TEST(ExaminationFillReplies, AFailureWritesItsKindInFullAndAnAbsentCodeAsNull) {
  FunctionData body;
  body.kind = FunctionData::Kind::Json;
  body.json = Json::object();
  // classifyFillError hands the failure back and does not throw it, so no try block is needed
  // here. The empty body leaves both the code and the message to their fallbacks.
  EXPECT_STREQ(classifyFillError(413, body).what(),
               "ExaminationFillFailure(ExaminationFillErrorKind.tooLarge, null): Die Aufnahme ist zu lang. Bitte "
               "kürzer aufnehmen.");
  body.json = {{"error", "model_down"}, {"message", "Modell nicht erreichbar"}};
  EXPECT_STREQ(classifyFillError(200, body).what(),
               "ExaminationFillFailure(ExaminationFillErrorKind.server, model_down): Modell nicht erreichbar");
}

TEST(ExaminationFillReplies, BodiesAndUsage) {
  FunctionData text;
  text.kind = FunctionData::Kind::Text;
  text.text = QStringLiteral("kein JSON");
  // Plain text that does not parse as JSON is reported as a server failure with its own wording,
  // different from the general one in the table above.
  try {
    parseFillResponse(text);
    FAIL();
  } catch (const ExaminationFillFailure& f) {
    EXPECT_EQ(f.kind(), ExaminationFillErrorKind::server);
    EXPECT_EQ(f.message(), QStringLiteral("Die Antwort der KI war unvollständig. Bitte erneut versuchen."));
  }
  FunctionData objectText;
  objectText.kind = FunctionData::Kind::Text;
  // A reply marked as text is still read when the text holds a JSON object, leading blank
  // included.
  objectText.text = QStringLiteral(R"( {"values": [1, 2], "transcript": " gesagt "})");
  const ExaminationFillResult r = parseFillResponse(objectText);
  EXPECT_EQ(r.values, Json::object());  // values that are no object count as none
  EXPECT_EQ(r.transcript, QStringLiteral("gesagt"));

  struct Case {
    Json usage;
    bool kept;
  };
  // A total at the top level decides before the parts do: 0 there drops the usage although fill
  // reports 90. Without it, a part's own total or its input and output tokens are enough, but
  // thought_tokens alone are not.
  const Case cases[] = {{{{"transcription", {{"input_tokens", 10}, {"output_tokens", 5}}}}, true},
                        {{{"total_tokens", 0}, {"fill", {{"total_tokens", 90}}}}, false},
                        {{{"fill", {{"total_tokens", 3}}}}, true},
                        {{{"fill", {{"thought_tokens", 3}}}}, false},
                        {"viele", false},
                        {Json::object(), false}};
  for (const Case& c : cases) EXPECT_EQ(parseFillUsage(c.usage).has_value(), c.kept) << c.usage.dump();
}

}  // namespace
}  // namespace tolvane::examinations
