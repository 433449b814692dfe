/*
 * Checks the form's widget-free rules on small hand-built question lists: section cards, labels,
 * row and column tables, option grids, option taps, the progress count and the width limit. Most
 * tests loop over a table of cases and name the failing one in the message. Questions come from
 * one shared builder, so a case spells out only what its rule looks at.
 */
#include "records/anamnesis/AnamnesisFormRules.h"

#include <gtest/gtest.h>

#include <limits>

namespace tolvane::records {
namespace {

// A `{}` passed as the type is the enum's zero value, not this default; the section cases can use
// it because sections are formed from the group alone.
AnamnesisField q(QString id, QString label = {}, AnamnesisFieldType type = AnamnesisFieldType::text,
                 std::optional<QString> group = std::nullopt) {
  AnamnesisField f;
  f.id = std::move(id);
  f.label = std::move(label);
  f.type = type;
  f.group = std::move(group);
  return f;
}

// Reduces sections to their titles so that a case can compare number, order and wording at once.
QStringList titles(const QList<RendererSection>& sections) {
  QStringList out;
  for (const RendererSection& s : sections) out << s.title;
  return out;
}

TEST(AnamnesisFormRulesTest, SectionCardsByRunsOfGroups) {
  struct Case {
    QList<AnamnesisField> fields;
    QString title;
    QStringList titles;
  };
  // A blank form title falls back to "Anamnese", while a usable one keeps its outer spaces. The
  // form title only goes to a leading run without a group; later ones become "Weitere Fragen". In
  // the last case group A returns after B and gets a second card.
  const QList<Case> cases = {
      {{q("1"), q("2")}, "  ", {"Anamnese"}},
      {{q("1"), q("2")}, " Rücken ", {" Rücken "}},
      {{q("1", {}, {}, "A"), q("2")}, "F", {"A", "Weitere Fragen"}},
      {{q("1"), q("2", {}, {}, "A"), q("3")}, "F", {"F", "A", "Weitere Fragen"}},
      {{q("1", {}, {}, "A"), q("2", {}, {}, "B"), q("3", {}, {}, "A")}, "F", {"A", "B", "A"}},
  };
  for (const Case& c : cases) EXPECT_EQ(titles(rendererSections(c.fields, c.title)), c.titles) << c.title.toStdString();
  const auto sections = rendererSections({q("1", {}, {}, "A"), q("2", {}, {}, "B")}, "F");
  EXPECT_TRUE(sections[0].first);
  EXPECT_FALSE(sections[1].first);
}

TEST(AnamnesisFormRulesTest, RequiredMarkNeverOnInfo) {
  AnamnesisField yes = q("1", "Raucher", AnamnesisFieldType::yesno);
  yes.required = true;
  EXPECT_EQ(rendererLabel(yes), "Raucher *");
  // `required` is set here too, so it is the type that suppresses the mark.
  AnamnesisField info = q("2", "Hinweis", AnamnesisFieldType::info);
  info.required = true;
  EXPECT_EQ(rendererLabel(info), "Hinweis");
}

TEST(AnamnesisFormRulesTest, RowColumnTables) {
  const QString d = QStringLiteral(" – ");
  // Builds a question as the table scan expects it: `cell("A", "1")` has the id "A1" and the label
  // "A – 1".
  const auto cell = [&](const char* row, const char* col, AnamnesisFieldType t = AnamnesisFieldType::text) {
    return q(QString(row) + col, QString(row) + d + col, t);
  };
  struct Case {
    QList<AnamnesisField> fields;
    int questions;  // 0: no table
    int rows;
  };
  // In the third case row C has columns 1 and 3 instead of 1 and 2, so the table ends after two
  // rows and four questions. Text and number may mix within a table. A yes/no question stops the
  // scan, which leaves row B with one column and only row A matching. The plain hyphen in "A-1" is
  // no separator, so the scan ends at once.
  const QList<Case> cases = {
      {{cell("A", "1"), cell("A", "2"), cell("B", "1"), cell("B", "2")}, 4, 2},
      {{cell("A", "1"), cell("A", "2")}, 0, 0},
      {{cell("A", "1"), cell("A", "2"), cell("B", "1"), cell("B", "2"), cell("C", "1"), cell("C", "3")}, 4, 2},
      {{cell("A", "1"), cell("B", "1")}, 0, 0},  // one column
      {{cell("A", "1"), cell("A", "2", AnamnesisFieldType::number), cell("B", "1"), cell("B", "2")}, 4, 2},
      {{cell("A", "1"), cell("A", "2"), cell("B", "1"), cell("B", "2", AnamnesisFieldType::yesno)}, 0, 0},
      {{q("x", "A-1"), cell("A", "1")}, 0, 0},
  };
  for (int i = 0; i < cases.size(); ++i) {
    const auto t = fieldTableAt(cases[i].fields, 0);
    EXPECT_EQ(t ? t->questionCount : 0, cases[i].questions) << i;
    EXPECT_EQ(t ? int(t->rows.size()) : 0, cases[i].rows) << i;
  }
  // Starting at 1 skips the question without a row and column label; from 0 the same list would
  // give no table. The cells carry the column name alone, "1" and not "B – 1".
  const auto t = fieldTableAt({q("z"), cell("A", "1"), cell("A", "2"), cell("B", "1"), cell("B", "2")}, 1);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->rows[1].title, "B");
  EXPECT_EQ(t->rows[1].fields[0].label, "1");
}

TEST(AnamnesisFormRulesTest, OptionGridColumns) {
  // The limit follows the option count up to four and drops to three at five; outside compact mode
  // the count does not matter.
  EXPECT_EQ(optionGridMaxColumns(3, true), 3);
  EXPECT_EQ(optionGridMaxColumns(4, true), 4);
  EXPECT_EQ(optionGridMaxColumns(5, true), 3);
  EXPECT_EQ(optionGridMaxColumns(7, false), 2);
  EXPECT_EQ(optionGridMinCellWidth(true), 110);
  EXPECT_EQ(optionGridMinCellWidth(false), 200);
}

TEST(AnamnesisFormRulesTest, OptionTaps) {
  struct Case {
    const char* answer;
    bool multi;
    const char* after;
  };
  // "Lauf" is tapped in each case. A newly chosen option goes to the end of the list, and in the
  // last case the plain text counts as no selection, so the list starts afresh.
  const QList<Case> cases = {
      {R"("Lauf")", false, "null"},  // the chosen option again clears the answer
      {R"("Rad")", false, R"("Lauf")"},
      {"null", false, R"("Lauf")"},
      {R"(["Rad"])", true, R"(["Rad","Lauf"])"},
      {R"(["Lauf","Rad"])", true, R"(["Rad"])"},
      {R"("Lauf")", true, R"(["Lauf"])"},
  };
  // Comparing the JSON text lets a cleared answer show up as "null".
  for (const Case& c : cases)
    EXPECT_EQ(jsonText(optionTapAnswer(*parseJsonText(c.answer), "Lauf", c.multi)), c.after) << c.answer;
}

TEST(AnamnesisFormRulesTest, ProgressCountsAnsweredQuestionsButNoInfo) {
  const QList<AnamnesisField> fields = {
      q("t"), q("n", {}, AnamnesisFieldType::number), q("y", {}, AnamnesisFieldType::yesno),
      q("s", {}, AnamnesisFieldType::select), q("m", {}, AnamnesisFieldType::multiselect),
      q("d", {}, AnamnesisFieldType::date), q("w", {}, AnamnesisFieldType::drawing),
      q("i", {}, AnamnesisFieldType::info), q("x")};
  // "n" is blank and "x" has no entry at all; both count as unanswered.
  const QMap<QString, QString> texts = {{"t", " a "}, {"n", "  "}};
  QMap<QString, Json> answers;
  // A "no" is an answer and has to be counted.
  answers["y"] = false;
  answers["s"] = " ";
  answers["m"] = "Lauf";  // not a list: unanswered
  answers["d"] = "2024-03-01";
  // Two strokes without points are an empty drawing.
  answers["w"] = *parseJsonText(R"({"strokes":[[],[]]})");
  const AnswerProgress p = answerProgress(fields, texts, answers);
  // Nine questions less the info one.
  EXPECT_EQ(p.counted, 8);
  EXPECT_EQ(p.answered, 3);  // t, y, d
  EXPECT_EQ(answerProgressText(p, true), "3 von 8 ausgefüllt");
  EXPECT_EQ(answerProgressText(p, false), "3 / 8 beantwortet");
  // One stroke with a point is enough even beside an empty one; together with the list for "m"
  // this lifts the count from 3 to 5.
  answers["w"] = *parseJsonText(R"({"strokes":[[],[[0.1,0.2]]]})");
  answers["m"] = Json::array({"Lauf"});
  EXPECT_EQ(answerProgress(fields, texts, answers).answered, 5);
}

TEST(AnamnesisFormRulesTest, FieldGroupTurnsWideAt520) {
  // The limit itself is already wide, an unbounded width is too, and a width that is not a number
  // falls back to the narrow arrangement.
  EXPECT_TRUE(fieldGroupWide(520));
  EXPECT_FALSE(fieldGroupWide(519.9));
  EXPECT_TRUE(fieldGroupWide(std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(fieldGroupWide(std::numeric_limits<double>::quiet_NaN()));
}

}  // namespace
}  // namespace tolvane::records
