/*
 * Tests how stored questionnaire answers are picked, shown, edited and written back. The two
 * editing tests run the same path: parse a stored object, compare its read rows, begin an edit
 * state, change some entries and compare what `currentAnswers` makes of the stored object. One
 * covers the built-in questions, the other a template's own `custom_fields`. The remaining tests
 * cover the choice of the current signature row, the text of single answers and the row made for
 * the practice.
 */
#include "model/AnamnesisField.h"
#include "records/anamnesis/AnamnesisAnswers.h"

#include <gtest/gtest.h>

namespace tolvane::records {
namespace {

// The parse result is dereferenced unchecked, so the text has to be valid JSON.
Json parsed(const char* text) { return *parseJsonText(QString::fromUtf8(text)); }

// Times are given in minutes and scaled to milliseconds, so a larger number is simply a later
// signature.
PatientSignature signature(qint64 id, const char* type, qint64 signedMinute, std::optional<Json> data,
                           bool deleted = false) {
  PatientSignature s;
  s.id = id;
  s.documentType = type;
  s.signedAt = DateTime::fromMillisecondsSinceEpoch(signedMinute * 60000, true);
  s.proposedData = std::move(data);
  s.deleted = deleted;
  return s;
}

TEST(AnamnesisAnswersTest, TheCurrentRowIsTheLastSignedLiveAnswer) {
  const Json answers = Json::object();
  // Each later row fails for one reason: 3 is deleted, 4 carries no answers, 5 is another document
  // type. That leaves 1 and 2, and 2 was signed later.
  const QList<PatientSignature> rows = {
      signature(1, "anamnese", 10, answers),
      signature(2, "anamnese", 20, answers),
      signature(3, "anamnese", 30, answers, true),
      signature(4, "anamnese", 40, std::nullopt),
      signature(5, "questionnaire", 50, answers),
  };
  EXPECT_EQ(currentAnamnesisSignature(rows)->id, 2);
  EXPECT_EQ(currentAnamnesisSignature({}), std::nullopt);
}

TEST(AnamnesisAnswersTest, AnswerTexts) {
  struct Case {
    const char* json;
    AnamnesisFieldType type;
    QString text;
  };
  // Yes/no shows text only for a real boolean, so the string "ja" comes out empty. List entries
  // are trimmed one by one before they are joined.
  const QList<Case> cases = {
      {"null", AnamnesisFieldType::text, ""},
      {"true", AnamnesisFieldType::yesno, "Ja"},
      {"false", AnamnesisFieldType::yesno, "Nein"},
      {"\"ja\"", AnamnesisFieldType::yesno, ""},
      {R"([" a ","b"])", AnamnesisFieldType::multiselect, "a, b"},
      {"\"  x \"", AnamnesisFieldType::text, "x"},
      {"12", AnamnesisFieldType::number, "12"},
  };
  for (const Case& c : cases) EXPECT_EQ(anamnesisAnswerText(parsed(c.json), c.type), c.text) << c.json;
}

TEST(AnamnesisAnswersTest, BuiltInRowsAndTheirSave) {
  // `conditions` is stored as one comma-separated text here, and `extra` is a key the form does
  // not know; both matter for the saved result below.
  const Json stored = parsed(
      R"({"occupation":" Lehrerin ","activity_level":"Im Garten","conditions":"Asthma, Migräne","form_name":"x",)"
      R"("complaints":"Knie","extra":{"k":1}})");
  const QList<AnamnesisReadRow> rows = anamnesisReadRows(stored);
  ASSERT_EQ(rows.size(), 5);
  EXPECT_EQ(rows[0].value, "Lehrerin");
  EXPECT_EQ(rows[3].value, QString::fromUtf8("Asthma, Migräne"));
  EXPECT_TRUE(rows[3].dividerBefore);
  EXPECT_TRUE(rows[4].multiLine);

  AnamnesisEditState edit = AnamnesisEditState::begin(stored);
  // A `form_name` alone does not switch to custom mode.
  EXPECT_FALSE(edit.customMode());
  // A stored activity that is none of the five is offered first and kept.
  EXPECT_EQ(anamnesisActivityChoices(edit.activityLevel).first(), "Im Garten");
  // A known activity adds no entry, so the list stays at five.
  EXPECT_EQ(anamnesisActivityChoices(QString::fromUtf8("Wechselnd")).size(), 5);
  edit.texts["medications"] = "  Ibuprofen ";
  const Json saved = edit.currentAnswers(stored);
  // The comparison is on the exact text, so key order counts: stored keys keep their places and
  // new ones follow. Texts are trimmed, the comma text becomes a list, `extra` passes through
  // unchanged, and the unanswered `sport` is written as an empty string.
  EXPECT_EQ(jsonText(saved),
            QString::fromUtf8(R"({"occupation":"Lehrerin","activity_level":"Im Garten","conditions":["Asthma","Migräne"],)"
                              R"("form_name":"x","complaints":"Knie","extra":{"k":1},"sport":"","medications":"Ibuprofen"})"));
}

TEST(AnamnesisAnswersTest, CustomQuestionsAreKeyedEditedAndWrittenBack) {
  // Seven entries, each with its own edge: no value yet, info, a text where a list belongs, an
  // empty id with an unknown key, a drawing, a choice without options, and one entry that is no
  // object.
  const Json stored = parsed(R"({"form_name":"Rücken","custom_fields":[
      {"id":"a","label":"Raucher","type":"yesno"},
      {"id":"b","label":"Hinweis","type":"info"},
      {"id":"c","label":"Sport","type":"multiselect","options":["Lauf","Rad"],"value":"Lauf"},
      {"id":"","label":"Notiz","type":"textarea","value":" alt ","x":7},
      {"id":"d","label":"Bild","type":"drawing","value":{"strokes":[[[1,2]]]}},
      {"id":"e","label":"Art","type":"select","value":"frei"},
      "kein Objekt"]})");
  const QList<AnamnesisReadRow> rows = anamnesisReadRows(stored);
  ASSERT_EQ(rows.size(), 5);  // the drawing is not shown
  EXPECT_TRUE(rows[1].infoOnly);
  // An empty id is replaced by the entry's position in the list, counted from 0; the edit state
  // below uses the same key.
  EXPECT_EQ(rows[3].key, "field_3");
  EXPECT_TRUE(rows[3].multiLine);

  AnamnesisEditState edit = AnamnesisEditState::begin(stored);
  ASSERT_TRUE(edit.customMode());
  EXPECT_EQ(edit.values.value("a"), Json());                 // never answered, stays none
  EXPECT_EQ(edit.values.value("c"), Json::array());         // a text is no selection
  EXPECT_EQ(edit.texts.value("field_3"), "alt");
  EXPECT_EQ(edit.texts.value("e"), "frei");                  // a choice without options is text
  edit.texts["field_3"] = " neu ";
  edit.values["c"] = Json::array({"Rad"});
  const Json saved = edit.currentAnswers(stored);
  EXPECT_EQ(saved["form_name"], "Rücken");
  const Json& list = saved["custom_fields"];
  // Six of seven: the entry that is no object is dropped, while the drawing stays although it has
  // no read row.
  ASSERT_EQ(list.size(), 6u);
  // An unanswered question is written with an explicit null, whereas an info entry gets no `value`
  // key.
  EXPECT_TRUE(list[0]["value"].is_null());
  EXPECT_FALSE(list[1].contains("value"));
  EXPECT_EQ(list[2]["value"], Json::array({"Rad"}));
  // The positional key serves only during editing; the stored id stays empty, and the unknown key
  // `x` survives.
  EXPECT_EQ(list[3]["id"], "");
  EXPECT_EQ(list[3]["value"], "neu");
  EXPECT_EQ(list[3]["x"], 7);
  EXPECT_EQ(list[4]["value"], parsed(R"({"strokes":[[[1,2]]]})"));
}

TEST(AnamnesisAnswersTest, ThePracticeRowIsANewReviewOfVersionOne) {
  const DateTime now = DateTime::fromMillisecondsSinceEpoch(1'700'000'000'000, true);
  const PatientSignature row = practiceAnamnesisRow(3, 42, parsed(R"({"occupation":"x"})"), now);
  // Checked in its JSON form, where an empty storage path and a null PDF path stay distinct.
  const Json j = row.toJson();
  EXPECT_EQ(j["document_type"], "anamnese");
  EXPECT_EQ(j["document_version"], "1.0");
  EXPECT_EQ(j["storage_path"], "");
  EXPECT_TRUE(j["document_pdf_path"].is_null());
  EXPECT_EQ(j["review_status"], "new");
  // Both times come from the one `now` passed in.
  EXPECT_EQ(j["signed_at"], j["created_at"]);
  EXPECT_EQ(j["deleted"], false);
}

}  // namespace
}  // namespace tolvane::records
