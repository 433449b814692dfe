/*
 * Checks how form fields are read from JSON and written back. A single field goes through
 * AnamnesisField::fromJson and toJson; a whole column text goes through parseAnamnesisFields or
 * readAnamnesisFields and back through anamnesisFieldsText. Reading is tolerant, so most tables
 * pair odd input with the value it falls back to, and written output is compared as text, which
 * makes key order count as well.
 */
#include "model/AnamnesisField.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// Dereferences the parse result unchecked, so the text given must be valid JSON. Broken text is
// tested through parseAnamnesisFields instead.
Json object(const char* text) { return *parseJsonText(QString::fromUtf8(text)); }

TEST(AnamnesisFieldTest, ReadsOneFieldTolerantly) {
  struct Case {
    const char* json;
    // Filled by position: id, label, type, required, options, group, drawing template. Reordering
    // the members of the struct would shift these initialisers.
    AnamnesisField expected;
  };
  const QList<Case> cases = {
      {R"({"id":7,"label":"Alter","type":"number"})", {"7", "Alter", AnamnesisFieldType::number, false, {}, {}, {}}},
      {R"({"id":"a","type":"info","required":true})", {"a", "", AnamnesisFieldType::info, false, {}, {}, {}}},
      {R"({"id":"a","required":"true"})", {"a", "", AnamnesisFieldType::text, false, {}, {}, {}}},
      {R"({"id":"a","type":"yesno","required":true})", {"a", "", AnamnesisFieldType::yesno, true, {}, {}, {}}},
      // Keys compare unchanged: a type with blanks or capitals is a text question.
      {R"({"id":"a","type":" select","options":["x"]})", {"a", "", AnamnesisFieldType::text, false, {"x"}, {}, {}}},
      {R"({"id":"a","type":"select","options":["x",2,true]})",
       {"a", "", AnamnesisFieldType::select, false, {"x", "2", "true"}, {}, {}}},
      {R"({"id":"a","group":"  "})", {"a", "", AnamnesisFieldType::text, false, {}, {}, {}}},
      {R"({"id":"a","group":" Sport "})", {"a", "", AnamnesisFieldType::text, false, {}, QString("Sport"), {}}},
      {R"({"id":"d","type":"drawing"})",
       {"d", "", AnamnesisFieldType::drawing, false, {}, {}, AnamnesisDrawingTemplate::body}},
      {R"({"id":"d","type":"drawing","template":"vaginal_anorectal"})",
       {"d", "", AnamnesisFieldType::drawing, false, {}, {}, AnamnesisDrawingTemplate::vaginalAnorectal}},
      {R"({"id":"t","type":"text","template":"anorectal"})", {"t", "", AnamnesisFieldType::text, false, {}, {}, {}}},
  };
  // Whole structs are compared, so a row also proves what stays unset: required is dropped for an
  // info field and for the text "true", and a template counts only on a drawing, where a missing
  // one becomes body.
  for (const Case& c : cases) EXPECT_EQ(AnamnesisField::fromJson(object(c.json)), c.expected) << c.json;
}

TEST(AnamnesisFieldTest, WritesOnlyTheKeysThatCarrySomething) {
  struct Case {
    const char* in;
    const char* out;
  };
  const QList<Case> cases = {
      {R"({"id":"a","label":"L","type":"text","options":[],"group":" "})",
       R"({"id":"a","label":"L","type":"text","required":false})"},
      {R"({"id":"d","type":"drawing"})", R"({"id":"d","label":"","type":"drawing","required":false,"template":"body"})"},
      {R"({"id":"t","type":"text","template":"anorectal"})", R"({"id":"t","label":"","type":"text","required":false})"},
      {R"({"id":"s","label":"W","type":"select","required":true,"options":["a","b"],"group":"G"})",
       R"({"id":"s","label":"W","type":"select","required":true,"options":["a","b"],"group":"G"})"},
  };
  // Empty options and a blank group vanish from the output, while label and required are written
  // even when empty or false.
  for (const Case& c : cases) EXPECT_EQ(jsonText(AnamnesisField::fromJson(object(c.in)).toJson()), c.out) << c.in;
}

TEST(AnamnesisFieldTest, ReadsTheColumn) {
  struct Case {
    const char* text;
    QStringList ids;
  };
  const QList<Case> cases = {
      {"", {}},
      {"   ", {}},
      {"[]", {}},
      {"{\"id\":\"a\"}", {}},
      {"[{\"id\":\"a\"", {}},
      {R"([{"id":"a"},3,"x",null,{"id":"b"}])", {"a", "b"}},
  };
  // Blank text, a cut-off array and a lone object give an empty list, not an error. Inside an
  // array, entries that are no objects are skipped and the others keep their order.
  for (const Case& c : cases) {
    QStringList ids;
    for (const AnamnesisField& f : parseAnamnesisFields(QString::fromUtf8(c.text))) ids << f.id;
    EXPECT_EQ(ids, c.ids) << c.text;
  }
}

// One field whose options are a text must not cost the template its other
// questions (saving such an editor would store an empty form).
TEST(AnamnesisFieldTest, ABadOptionsValueCostsOnlyThatFieldItsOptions) {
  const AnamnesisFieldsReading r = readAnamnesisFields(QString::fromUtf8(
      R"([{"id":"a","type":"select","options":["x"]},{"id":"b","type":"select","options":"x, y"},{"id":"c"}])"));
  // ASSERT, because the lines below index into the list and must not run on a shorter one.
  ASSERT_EQ(r.fields.size(), 3);
  EXPECT_EQ(r.fields[0].options, QStringList{"x"});
  EXPECT_EQ(r.fields[1].id, "b");
  EXPECT_TRUE(r.fields[1].options.isEmpty());
  EXPECT_EQ(r.fields[2].id, "c");
  // The id is reported beside the fields, so lost options can be told from absent ones: c has no
  // options either, but is not listed.
  EXPECT_EQ(r.badOptionIds, QStringList{"b"});
}

TEST(AnamnesisFieldTest, ColumnTextRoundTrips) {
  const QString text = QString::fromUtf8(
      R"([{"id":"a","label":"Ä","type":"multiselect","required":true,"options":["1","2"],"group":"G"},)"
      R"({"id":"d","label":"","type":"drawing","required":false,"template":"anorectal"}])");
  // Holds only for text already in the written form: required present on both fields, empty
  // options and group left out, and the umlaut as itself, not as an escape.
  EXPECT_EQ(anamnesisFieldsText(parseAnamnesisFields(text)), text);
}

TEST(AnamnesisFieldTest, KindAndGenderKeysAreTrimmed) {
  // Blanks are trimmed but case is not folded, so "Examination" falls back to anamnesis just like
  // an absent key. The gender lookup does the same with all as its fallback.
  EXPECT_EQ(anamnesisFormKindFromKey(QString(" examination ")), AnamnesisFormKind::examination);
  EXPECT_EQ(anamnesisFormKindFromKey(QString("Examination")), AnamnesisFormKind::anamnesis);
  EXPECT_EQ(anamnesisFormKindFromKey(std::nullopt), AnamnesisFormKind::anamnesis);
  EXPECT_EQ(examinationPatientGenderFromKey(QString(" male")), ExaminationPatientGender::male);
  EXPECT_EQ(examinationPatientGenderFromKey(QString("Male")), ExaminationPatientGender::all);
}

}  // namespace
}  // namespace tolvane
