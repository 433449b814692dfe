// The values of a filled examination form: raw values read for each field
// kind, the hand-entered values laid over them, the stored answers built
// and read back (also through the local backend and the local file), and
// the display texts the examination screens share.

#include "../../data/tests/RepositoryFixture.h"

#include "db/TableDaos.h"
#include "examinations/form/ExaminationValues.h"

#include <gtest/gtest.h>

namespace tolvane::examinations {
namespace {

using tolvane::testing::await;

// Builds a field with its label derived from the id. A drawing also gets a template, which the
// stored answer of a drawing writes out as "template":"body".
AnamnesisField valuesField(const char* id, AnamnesisFieldType type, QStringList options = {},
                     std::optional<QString> group = std::nullopt) {
  AnamnesisField f;
  f.id = QString::fromUtf8(id);
  f.label = QStringLiteral("Frage ") + f.id;
  f.type = type;
  f.options = std::move(options);
  f.group = std::move(group);
  if (type == AnamnesisFieldType::drawing) f.drawingTemplate = AnamnesisDrawingTemplate::body;
  return f;
}

// Looks up a field's value over both maps, so a case need not know whether its kind is kept as
// text or as a JSON value. It gives null when the field is empty.
Json parsed(const ExaminationFieldValues& v, const AnamnesisField& f) { return examinationFieldValue(f, v.texts, v.values); }

// One raw value as it may arrive for a field of the given kind, and what should be kept of it. The
// name appears just in failure messages.
struct RawCase {
  const char* name;
  AnamnesisFieldType type;
  QStringList options;
  Json raw;
  Json expected;  // null: the field stays empty and unmarked
};

class RawValues : public ::testing::TestWithParam<RawCase> {};

// Reads a form of one field. The mark is checked together with the value: a field is marked as
// filled exactly when something readable was found.
TEST_P(RawValues, AreReadForTheirKind) {
  const RawCase& c = GetParam();
  const AnamnesisField f = valuesField("f", c.type, c.options);
  const ExaminationFieldValues v = ExaminationFieldValues::parse({f}, Json{{"f", c.raw}});
  EXPECT_EQ(parsed(v, f), c.expected) << c.name;
  EXPECT_EQ(v.filledFieldIds.contains(QStringLiteral("f")), !c.expected.is_null()) << c.name;
}

// The first option contains dots and a blank, which makes it the test for loose matching: "o.  b."
// still finds it, while "ob" is kept as a free value.
const QStringList kFinding{QStringLiteral("o. B."), QStringLiteral("Schmerz")};
const QStringList kSigns{QStringLiteral("Schmerz"), QStringLiteral("Schwellung"), QStringLiteral("Rötung")};
using T = AnamnesisFieldType;

// Choices are matched without regard to case or outer blanks and take the option's own spelling,
// so " SCHMERZ " becomes "Schmerz". Text matching no option is kept as it is, whereas unreadable
// yes/no words, dates and numbers leave the field empty. Dates end up as year-month-day, and
// 30.02.2024 is rejected, not moved into March. Numbers become text with a decimal comma and no
// trailing zeros, so "3,50" gives "3,5". The tests are named by index because the descriptions
// contain blanks and commas, which GoogleTest does not accept in names.
INSTANTIATE_TEST_SUITE_P(
    Table, RawValues,
    ::testing::Values(
        RawCase{"yes word with blanks", T::yesno, {}, " Positiv ", true},
        RawCase{"no word", T::yesno, {}, "negativ", false},
        RawCase{"short no", T::yesno, {}, "N", false},
        RawCase{"boolean as it is", T::yesno, {}, false, false},
        RawCase{"unknown word", T::yesno, {}, "vielleicht", nullptr},
        RawCase{"normal finding by its letters", T::select, kFinding, "o.  b.", "o. B."},
        RawCase{"option in capitals", T::select, kFinding, " SCHMERZ ", "Schmerz"},
        RawCase{"free value kept", T::select, kFinding, "ob", "ob"},
        RawCase{"first matching candidate", T::select, kFinding, Json::array({"links", "Schmerz"}), "Schmerz"},
        RawCase{"no candidate matches", T::select, kFinding, Json::array({"links", "rechts"}), "links"},
        RawCase{"blank select", T::select, kFinding, "  ", nullptr},
        RawCase{"split, matched, deduplicated", T::multiselect, kSigns, "schmerz; Schwellung\nSchmerz",
                Json::array({"Schmerz", "Schwellung"})},
        RawCase{"split at commas, free texts kept", T::multiselect, kSigns, "Rötung, warm,,",
                Json::array({"Rötung", "warm"})},
        RawCase{"list elements", T::multiselect, kSigns, Json::array({" rötung ", ""}), Json::array({"Rötung"})},
        RawCase{"only separators", T::multiselect, kSigns, " ; , ", nullptr},
        RawCase{"German date", T::date, {}, "5.3.2024", "2024-03-05"},
        RawCase{"ISO date-time", T::date, {}, "2024-03-05T10:00:00", "2024-03-05"},
        RawCase{"impossible day", T::date, {}, "30.02.2024", nullptr},
        RawCase{"day zero", T::date, {}, "00.05.2024", nullptr},
        RawCase{"no date", T::date, {}, "gestern", nullptr},
        RawCase{"decimal comma", T::number, {}, "3,50", "3,5"},
        RawCase{"decimal point", T::number, {}, "3.5", "3,5"},
        RawCase{"whole decimal", T::number, {}, 12.0, "12"},
        RawCase{"unreadable number", T::number, {}, "abc", nullptr},
        RawCase{"text trimmed", T::text, {}, "  steif ", "steif"},
        RawCase{"text from a list", T::textarea, {}, Json::array({" a", "", "b "}), "a, b"},
        RawCase{"text from a boolean", T::text, {}, true, "Ja"},
        RawCase{"text from a number", T::text, {}, 2.5, "2,5"},
        RawCase{"blank text", T::text, {}, "   ", nullptr}),
    [](const auto& info) { return std::to_string(info.index); });

// Four ways to stay empty: "i" and "d" bring a raw value their kind does not take, "t" is missing
// from the JSON, and "n" is null. None may leave an entry in either map.
TEST(ExaminationValues, InfoDrawingMissingAndNullRawValuesAreNeverFilled) {
  const QList<AnamnesisField> fields{valuesField("i", T::info), valuesField("d", T::drawing), valuesField("t", T::text),
                                     valuesField("n", T::text)};
  const ExaminationFieldValues v =
      ExaminationFieldValues::parse(fields, Json{{"i", "x"}, {"d", Json{{"strokes", Json::array({1})}}}, {"n", nullptr}});
  EXPECT_TRUE(v.texts.isEmpty());
  EXPECT_TRUE(v.values.isEmpty());
  EXPECT_TRUE(v.filledFieldIds.isEmpty());
}

// Field a is overwritten by hand and loses its mark. In b the typed text is blank, so "KI b" stays
// marked. In c the entered false replaces the AI's true, because false is a real answer. In d an
// empty array is no entry, so the false read from "nein" stays marked.
TEST(ExaminationValues, HandEntriesWinAndLoseTheirMarkButBlankOnesDoNot) {
  const QList<AnamnesisField> fields{valuesField("a", T::text), valuesField("b", T::text), valuesField("c", T::yesno), valuesField("d", T::yesno)};
  const ExaminationFieldValues ai =
      ExaminationFieldValues::parse(fields, Json{{"a", "KI a"}, {"b", "KI b"}, {"c", "ja"}, {"d", "nein"}});
  const ExaminationFieldValues merged = ExaminationFieldValues::withManualEntries(
      ai, {{QStringLiteral("a"), QStringLiteral(" von Hand ")}, {QStringLiteral("b"), QStringLiteral("   ")}},
      {{QStringLiteral("c"), Json(false)}, {QStringLiteral("d"), Json::array()}});
  EXPECT_EQ(merged.texts.value(QStringLiteral("a")), QStringLiteral(" von Hand "));  // as entered
  EXPECT_EQ(merged.texts.value(QStringLiteral("b")), QStringLiteral("KI b"));
  EXPECT_EQ(merged.values.value(QStringLiteral("c")), Json(false));
  EXPECT_EQ(merged.values.value(QStringLiteral("d")), Json(false));
  EXPECT_EQ(merged.filledFieldIds, (QSet<QString>{QStringLiteral("b"), QStringLiteral("d")}));
}

// A form with seven kinds of field in a fixed order. "seit" has an empty group name and "schmerz"
// none at all; the stored answers treat both alike and write no group.
QList<AnamnesisField> storedForm() {
  return {valuesField("beschwerde", T::text, {}, QStringLiteral("Anamnese")),
          valuesField("hinweis", T::info),
          valuesField("seit", T::date, {}, QStringLiteral("")),
          valuesField("befund", T::multiselect, kSigns, QStringLiteral("Befund")),
          valuesField("schmerz", T::yesno),
          valuesField("vas", T::number),
          valuesField("koerper", T::drawing)};
}

// Compares the complete text, so the order of the keys, the order of the fields and the spacing
// are all part of the stored format. " Nacken " is trimmed, the blank number becomes null, and
// "hinweis" is dropped as an info field. Unanswered fields stay in the list with a null value,
// which keeps the form's full set of questions with the answers.
TEST(ExaminationValues, AnswersKeepTheirKeysInOrderAndLeaveOutInfoFields) {
  // A drawing is an object and is expected back in the stored text exactly as it was passed in.
  const Json drawing{{"strokes", Json::array({Json::array({Json::array({0.1, 0.2})})})}, {"pens", Json::array({"pain"})}};
  const QList<Json> answers = buildExaminationAnswers(
      storedForm(), {{QStringLiteral("beschwerde"), QStringLiteral(" Nacken ")}, {QStringLiteral("vas"), QStringLiteral("  ")}},
      {{QStringLiteral("befund"), Json::array({"Schmerz"})}, {QStringLiteral("koerper"), drawing}});
  EXPECT_EQ(examinationAnswersText(answers),
            QStringLiteral(
                R"([{"id":"beschwerde","label":"Frage beschwerde","type":"text","value":"Nacken","group":"Anamnese"},)"
                R"({"id":"seit","label":"Frage seit","type":"date","value":null},)"
                R"({"id":"befund","label":"Frage befund","type":"multiselect","value":["Schmerz"],"options":["Schmerz","Schwellung","Rötung"],"group":"Befund"},)"
                R"({"id":"schmerz","label":"Frage schmerz","type":"yesno","value":null},)"
                R"({"id":"vas","label":"Frage vas","type":"number","value":null},)"
                R"({"id":"koerper","label":"Frage koerper","type":"drawing","value":{"strokes":[[[0.1,0.2]]],"pens":["pain"]},"template":"body"}])"));
}

// Reads a list with irregular entries: a bare number, an empty id, a single string for a
// multiselect, an unknown type and a null value. Such entries must not keep the regular ones from
// being read.
TEST(ExaminationValues, StoredAnswersReadBackAsValuesAndFieldsWithoutMarks) {
  const QList<Json> answers = examinationAnswerList(QStringLiteral(
      R"([{"id":"a","label":"Alt","type":"text","value":"x"},7,)"
      R"({"id":"","label":"ohne","type":"text","value":"y"},)"
      R"({"id":"m","label":"M","type":"multiselect","value":"einzeln","options":["einzeln"],"group":"G"},)"
      R"({"id":"u","label":"U","type":"unbekannt","value":"frei"},)"
      R"({"id":"j","label":"J","type":"yesno","value":true},)"
      R"({"id":"leer","label":"L","type":"select","value":null}])"));
  ASSERT_EQ(answers.size(), 6);  // the number is no answer
  const ExaminationFieldValues v = ExaminationFieldValues::fromAnswers(answers);
  // The entry with the empty id gives no value, since there is no field to assign it to. The
  // unknown type is read as text, so "frei" is kept.
  EXPECT_EQ(v.texts, (QMap<QString, QString>{{QStringLiteral("a"), QStringLiteral("x")}, {QStringLiteral("u"), QStringLiteral("frei")}}));
  // The single string "einzeln" becomes a list of one, the shape a multiselect has elsewhere. The
  // select with null is left out.
  EXPECT_EQ(v.values, (QMap<QString, Json>{{QStringLiteral("m"), Json::array({"einzeln"})}, {QStringLiteral("j"), Json(true)}}));
  // Marks belong to values fresh from the AI; stored answers carry none.
  EXPECT_TRUE(v.filledFieldIds.isEmpty());

  const QList<AnamnesisField> fields = formFieldsFromAnswers(answers);
  // The fields keep all six answers, even those without an id or value, so their positions match
  // the answer list and index 2 is "m".
  ASSERT_EQ(fields.size(), 6);
  EXPECT_EQ(fields[0].label, QStringLiteral("Alt"));  // the label as stored, not the template's
  EXPECT_EQ(fields[2].options, QStringList{QStringLiteral("einzeln")});
  EXPECT_EQ(fields[2].group, QStringLiteral("G"));
  EXPECT_EQ(fields[3].type, T::text);

  // Empty text, text that is not JSON, an object in place of a list and a list without objects all
  // give an empty list and no exception.
  for (const char* bad : {"", "kein json", "{\"id\":\"a\"}", "[1,2]"})
    EXPECT_TRUE(examinationAnswerList(QString::fromUtf8(bad)).isEmpty()) << bad;
}

struct ContentCase {
  Json value;
  bool content;
};

// False and 0 are answers, so a plain test for truth would lose them. A drawing counts by its
// strokes: an empty list of strokes is nothing, even next to a "pens" key, but one stroke without
// points already counts. An object without strokes counts as soon as it has some content.
TEST(ExaminationValues, WhatCountsAsAnAnswer) {
  const ContentCase cases[] = {{nullptr, false},
                               {"  ", false},
                               {Json::array(), false},
                               {Json::object(), false},
                               {Json{{"strokes", Json::array()}, {"pens", Json::array()}}, false},
                               {"x", true},
                               {false, true},
                               {0, true},
                               {Json{{"note", 1}}, true},
                               {Json{{"strokes", Json::array({Json::array()})}}, true}};
  for (const ContentCase& c : cases) EXPECT_EQ(hasAnswer(c.value), c.content) << c.value.dump();
}

// Covers the display side, where stored values become German text with a decimal comma and
// day-first dates.
TEST(ExaminationValues, NumbersAndAnswersAsTheScreensShowThem) {
  EXPECT_EQ(numberDisplayText(12.0), QStringLiteral("12"));
  EXPECT_EQ(numberDisplayText(12.5), QStringLiteral("12,5"));
  EXPECT_EQ(numberDisplayText(-0.1), QStringLiteral("-0,1"));
  EXPECT_EQ(numberDisplayText(0.1 + 0.2), QStringLiteral("0,30000000000000004"));  // reads back as the same number
  EXPECT_EQ(numberDisplayText(999999999999999.0), QStringLiteral("999999999999999"));
  // Very large values switch to exponent form, while fifteen digits are still written out in full.
  EXPECT_EQ(numberDisplayText(1e20), QStringLiteral("1e+20"));
  // Also accepts an integer wrapped in JSON, not just a double.
  EXPECT_EQ(numberDisplayText(Json(7)), QStringLiteral("7"));

  struct Case {
    T kind;
    Json value;
    const char* text;
  };
  // A date that cannot be read is shown as its trimmed text, so " bald " appears as "bald" and is
  // not lost. Blank elements of a list are skipped, so they leave no stray commas. Null and blank
  // text give an empty string.
  const Case cases[] = {{T::date, "2024-03-05", "05.03.2024"},
                        {T::date, "2024-03-05T10:00:00", "05.03.2024"},
                        {T::date, " bald ", "bald"},
                        {T::multiselect, Json::array({"a", "", " b "}), "a, b"},
                        {T::yesno, true, "Ja"},
                        {T::yesno, false, "Nein"},
                        {T::number, 3.25, "3,25"},
                        {T::text, " frei ", "frei"},
                        {T::text, "  ", ""},
                        {T::select, nullptr, ""}};
  for (const Case& c : cases) EXPECT_EQ(answerDisplayText(c.kind, c.value), QString::fromUtf8(c.text)) << c.value.dump();
}

// Fields a and b share one heading. Field c has no group and follows directly, without a heading
// of its own. The headings "Leer" and "Skizze" do not appear, because their only fields are blank
// or a drawing; a heading is written only once there is an answer to put under it.
TEST(ExaminationValues, PlainTextWritesEachGroupHeadingOnceAndSkipsEmptyAnswers) {
  const QList<AnamnesisField> fields{valuesField("a", T::text, {}, QStringLiteral("Befund")),
                                     valuesField("b", T::yesno, {}, QStringLiteral("Befund")),
                                     valuesField("c", T::text),
                                     valuesField("d", T::text, {}, QStringLiteral("Leer")),
                                     valuesField("k", T::drawing, {}, QStringLiteral("Skizze"))};
  const QMap<QString, QString> texts{{QStringLiteral("a"), QStringLiteral("steif")},
                                     {QStringLiteral("c"), QStringLiteral("gut")},
                                     {QStringLiteral("d"), QStringLiteral("  ")}};
  const QMap<QString, Json> values{{QStringLiteral("b"), Json(false)},
                                   {QStringLiteral("k"), Json{{"strokes", Json::array({1})}}}};
  // The form name is trimmed too, and the false of b is written as "Nein", not skipped as empty.
  EXPECT_EQ(examinationAsText(fields, QStringLiteral(" Erstbefund "), texts, values),
            QStringLiteral("Bogen: Erstbefund\n\nBefund\n- Frage a: steif\n- Frage b: Nein\n- Frage c: gut"));
  EXPECT_TRUE(examinationHasContent(fields, texts, values));
  // Blank texts and drawings are no answers of the text form.
  EXPECT_FALSE(examinationHasContent(fields, {{QStringLiteral("d"), QStringLiteral(" ")}},
                                     {{QStringLiteral("k"), values.value(QStringLiteral("k"))}}));
}

// Answers stored through the repository and mirrored into the local file
// come back as the same text.
class ExaminationStorage : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
  }
};

// Follows one answer text through both stores and compares it as a string. If either store rewrote
// the JSON, for example by reordering keys or escaping the umlauts and the dash, the comparison
// would fail even with equal content.
TEST_F(ExaminationStorage, AnswersRoundTripThroughTheBackendAndTheLocalFileUnchanged) {
  const qint64 patient = insertBackend("patient", Json{{"first_name", "Zuri-Lena"}, {"last_name", "Meier"}});
  // The raw values are deliberately untidy, so what is stored has gone through the same reading as
  // a dictated form. The drawing gets no value and is stored as null.
  const ExaminationFieldValues v = ExaminationFieldValues::parse(
      storedForm(), Json{{"beschwerde", "Nacken – links"}, {"seit", "1.2.2024"}, {"befund", "schwellung; Rötung"},
                         {"schmerz", "ja"}, {"vas", "6,0"}});
  // Kept as the reference for both comparisons below.
  const QString text = examinationAnswersText(buildExaminationAnswers(storedForm(), v.texts, v.values));

  Examination e;
  e.officeId = office();
  e.patientId = patient;
  e.formName = QStringLiteral("Erstbefund");
  e.answers = text;
  e.createdAt = DateTime::local(2025, 2, 5, 9);
  e.updatedAt = e.createdAt;
  const std::optional<Examination> stored = await(entities().add(e));
  // Fatal on failure, because the id is used to find the row in both stores.
  ASSERT_TRUE(stored && stored->id);

  // Built from the backend's own row and not from the object that add() returned, so this checks
  // what was really stored.
  const Examination fromBackend = Examination::fromJson(backendRow("examination", *stored->id));
  EXPECT_EQ(fromBackend.answers, text);
  // The local file is filled with the copy read from the backend, so an error in the first step
  // would carry over into the second.
  db::examinationDao(*database).insertAllOrReplace({fromBackend});
  const QList<Examination> found = db::examinationDao(*database).findByIdsIncludingDeleted({*stored->id});
  ASSERT_EQ(found.size(), 1);
  // Points into the list above, which has to stay alive and unchanged while it is used.
  const Examination* local = &found.first();
  EXPECT_EQ(local->answers, text);
  // Texts and values are compared one by one and not as whole objects: parsing marked the filled
  // fields, while values read from stored answers have no marks, so the objects would differ.
  EXPECT_EQ(ExaminationFieldValues::fromAnswers(examinationAnswerList(*local)).texts, v.texts);
  EXPECT_EQ(ExaminationFieldValues::fromAnswers(examinationAnswerList(*local)).values, v.values);
}

}  // namespace
}  // namespace tolvane::examinations
