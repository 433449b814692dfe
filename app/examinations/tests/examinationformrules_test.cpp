// The widget-free rules of the examination form view and its summary:
// sections, answered fields, the normal-finding fill, field tables, the
// responsive layouts and the balancing into columns.

#include "examinations/form/ExaminationFormRules.h"

#include <gtest/gtest.h>

namespace tolvane::examinations {
namespace {

using T = AnamnesisFieldType;

// Without a label the id stands in for it, so most cases can name a field by its id alone. A
// missing group is kept apart from a blank one.
AnamnesisField rulesField(const QString& id, T type, std::optional<QString> group = std::nullopt, QStringList options = {},
                     const QString& label = QString()) {
  AnamnesisField f;
  f.id = id;
  f.label = label.isEmpty() ? id : label;
  f.type = type;
  f.group = std::move(group);
  f.options = std::move(options);
  return f;
}

// Reduces sections to their titles, so that number, order and naming are checked in one
// comparison.
QStringList titles(const QList<ExaminationFormSection>& sections) {
  QStringList out;
  for (const auto& s : sections) out << s.title;
  return out;
}

TEST(ExaminationFormRules, SectionsFollowAdjacentGroups) {
  const QString A = QStringLiteral("A"), B = QStringLiteral("B");
  // Only neighbours are joined: "2" joins "1" because its group is trimmed to "A", but "4" opens a
  // second section A because B lies between. The ungrouped "5" after them is titled "Weitere
  // Befunde".
  const auto sections = groupExaminationSections(
      {rulesField("1", T::text, A), rulesField("2", T::info, QStringLiteral(" A ")), rulesField("3", T::text, B), rulesField("4", T::text, A),
       rulesField("5", T::text)},
      QStringLiteral("Bogen"));
  EXPECT_EQ(titles(sections), (QStringList{A, B, A, QStringLiteral("Weitere Befunde")}));
  EXPECT_EQ(sections[0].fields.size(), 2);  // the info field joins its section

  // When no field has a group, the single section takes the trimmed form name. A blank name gives
  // "Untersuchung", and an empty field list gives no section at all, whatever the form is called.
  EXPECT_EQ(titles(groupExaminationSections({rulesField("1", T::text), rulesField("2", T::yesno)}, QStringLiteral(" Erstbefund "))),
            QStringList{QStringLiteral("Erstbefund")});
  EXPECT_EQ(titles(groupExaminationSections({rulesField("1", T::text)}, QStringLiteral("  "))),
            QStringList{QStringLiteral("Untersuchung")});
  EXPECT_TRUE(groupExaminationSections({}, QStringLiteral("x")).isEmpty());
}

TEST(ExaminationFormRules, AnsweredFieldsByKind) {
  struct Case {
    T type;
    Json value;
    std::optional<QString> text;
    bool answered;
  };
  // Text, number and textarea are judged by their text and the other kinds by their value: a text
  // field with the value "ignored" but blank text is unanswered, and a number without a value but
  // with the text "3" is answered. False is a full answer to a yes/no, the string "ja" is not. A
  // drawing needs at least one stroke.
  const Case cases[] = {{T::info, "x", QStringLiteral("x"), false},
                        {T::text, "ignored", QStringLiteral("  "), false},
                        {T::number, nullptr, QStringLiteral("3"), true},
                        {T::textarea, nullptr, std::nullopt, false},
                        {T::yesno, false, std::nullopt, true},
                        {T::yesno, "ja", std::nullopt, false},
                        {T::multiselect, Json::array(), std::nullopt, false},
                        {T::select, "o. B.", std::nullopt, true},
                        {T::drawing, Json{{"strokes", Json::array()}}, std::nullopt, false}};
  for (const Case& c : cases)
    EXPECT_EQ(isFieldAnswered(rulesField("f", c.type), c.value, c.text), c.answered) << storedName(c.type).toStdString();
}

TEST(ExaminationFormRules, TheNormalFindingIsKnownByItsLettersAndFillsOnlyEmptyChoices) {
  // Case, dots and blanks are ignored, but what remains must be exactly "o" and then "b". Further
  // words or the reverse order do not match.
  for (const char* yes : {"o. B.", "O.B.", "ob", "o. b.", " o . b "}) EXPECT_TRUE(isNormalFinding(QString::fromUtf8(yes))) << yes;
  for (const char* no : {"ohne Befund", "o. B. links", "b. o.", ""}) EXPECT_FALSE(isNormalFinding(QString::fromUtf8(no))) << no;

  const QStringList choices{QStringLiteral("Schmerz"), QStringLiteral("o.B.")};
  // Each field but the first and third has a reason to stay untouched: "gewaehlt" already has a
  // choice, "ohne" offers no normal finding, and "jn" and "text" are of kinds that the fill skips
  // even though they carry the same options.
  const QList<AnamnesisField> section{rulesField("leer", T::select, {}, choices),
                                      rulesField("gewaehlt", T::select, {}, choices),
                                      rulesField("liste", T::multiselect, {}, choices),
                                      rulesField("ohne", T::select, {}, {QStringLiteral("Schmerz")}),
                                      rulesField("jn", T::yesno, {}, choices),
                                      rulesField("text", T::text, {}, choices)};
  const QMap<QString, Json> values{{QStringLiteral("gewaehlt"), "Schmerz"}, {QStringLiteral("liste"), Json::array()}};
  // The result holds just the new entries and not the values passed in, so "gewaehlt" is missing
  // from it. What is written is the option in its own spelling, "o.B.", as a string for a select
  // and as a list for a multiselect, whose empty list counts as unanswered.
  EXPECT_EQ(fillEmptyWithNormal(section, values),
            (QMap<QString, Json>{{QStringLiteral("leer"), "o.B."}, {QStringLiteral("liste"), Json::array({"o.B."})}}));
}

TEST(ExaminationFormRules, ChoiceChipsChangeSelectValues) {
  const QStringList options{QStringLiteral("o. B."), QStringLiteral("Schmerz")};
  // A custom value is a non-empty string that is not among the options. A list, which does not
  // belong in a select, yields none.
  EXPECT_EQ(selectCustomValues(options, "links"), QStringList{QStringLiteral("links")});
  EXPECT_TRUE(selectCustomValues(options, "Schmerz").isEmpty());
  EXPECT_TRUE(selectCustomValues(options, "").isEmpty());
  EXPECT_TRUE(selectCustomValues(options, Json::array({"x"})).isEmpty());
  // A select holds one value, so tapping an option also replaces free text such as "links".
  EXPECT_EQ(selectAfterTap("links", QStringLiteral("Schmerz")), Json("Schmerz"));
  EXPECT_EQ(selectAfterTap("Schmerz", QStringLiteral("Schmerz")), Json(nullptr));  // tapping the chosen one clears
  EXPECT_EQ(selectAfterCustom(QStringLiteral("rechts")), Json("rechts"));
  EXPECT_EQ(selectAfterCustom(QString()), Json(nullptr));
  EXPECT_EQ(selectAfterCustom(std::nullopt), Json(nullptr));
  // The option comes back as it is spelled in the list. A text field has no normal option even
  // when its options contain one.
  EXPECT_EQ(findNormalOption(rulesField("s", T::select, {}, options)), QStringLiteral("o. B."));
  EXPECT_EQ(findNormalOption(rulesField("t", T::text, {}, options)), std::nullopt);
}

TEST(ExaminationFormRules, AMultiselectKeepsTheNormalFindingApart) {
  const QString ob = QStringLiteral("o. B.");
  struct Case {
    const char* name;
    Json before;
    std::optional<QString> oldValue;  // custom edits only
    std::optional<QString> text;  // none: a tap on `tapped`
    QString tapped;
    Json after;
  };
  // The normal finding excludes every other entry, in both directions and by either route: a tap
  // or typed text. Typed text is trimmed and not added twice. "OB" is recognised by its letters
  // and pushes out "Schmerz", yet is stored as typed and not changed to "o. B.".
  const Case cases[] = {
      {"normal finding replaces all", Json::array({"Schmerz", "warm"}), {}, {}, ob, Json::array({"o. B."})},
      {"other option drops the normal finding", Json::array({"o. B."}), {}, {}, QStringLiteral("Schmerz"),
       Json::array({"Schmerz"})},
      {"tapping a chosen one removes it", Json::array({"Schmerz", "warm"}), {}, {}, QStringLiteral("Schmerz"),
       Json::array({"warm"})},
      {"no list counts as empty", "Schmerz", {}, {}, QStringLiteral("Schmerz"), Json::array({"Schmerz"})},
      {"custom added", Json::array({"o. B."}), {}, QStringLiteral(" warm "), {}, Json::array({"warm"})},
      {"custom renamed", Json::array({"Schmerz", "warm"}), QStringLiteral("warm"), QStringLiteral("heiß"), {},
       Json::array({"Schmerz", "heiß"})},
      {"custom emptied is removed", Json::array({"Schmerz", "warm"}), QStringLiteral("warm"), QStringLiteral(" "), {},
       Json::array({"Schmerz"})},
      {"custom already there", Json::array({"Schmerz", "warm"}), {}, QStringLiteral("warm"), {},
       Json::array({"Schmerz", "warm"})},
      {"custom normal finding stands alone", Json::array({"Schmerz"}), {}, QStringLiteral("OB"), {},
       Json::array({"OB"})}};
  for (const Case& c : cases) {
    // A text that is set, even a blank one, selects the custom edit. There an absent old value
    // means an addition, and a given one means a rename or, with blank text, a removal. Rows
    // without a text are taps.
    const Json after = c.text ? multiselectAfterCustom(c.before, c.oldValue, c.text) : multiselectAfterTap(c.before, c.tapped);
    EXPECT_EQ(after, c.after) << c.name;
  }
  // The custom entries keep the order of the stored list, with the known option between them left
  // out.
  EXPECT_EQ(multiselectCustomValues({ob, QStringLiteral("Schmerz")}, Json::array({"warm", "Schmerz", "kalt"})),
            (QStringList{QStringLiteral("warm"), QStringLiteral("kalt")}));
}

TEST(ExaminationFormRules, RowColumnLabelsFormATableOfEqualRows) {
  auto cell = [](const char* label, T type = T::number) {
    return rulesField(QString::fromUtf8(label), type, {}, {}, QString::fromUtf8(label));
  };
  // The separator is an en dash with a blank on both sides, and there must be text before and
  // after it. A textarea is refused even with a fitting label.
  EXPECT_EQ(splitTableLabel(cell("Schulter – Flexion")), (TableLabel{QStringLiteral("Schulter"), QStringLiteral("Flexion")}));
  EXPECT_EQ(splitTableLabel(cell(" – Flexion")), std::nullopt);  // starts with the separator
  EXPECT_EQ(splitTableLabel(cell("Schulter – ")), std::nullopt);
  EXPECT_EQ(splitTableLabel(cell("Schulter - Flexion")), std::nullopt);  // plain hyphen
  EXPECT_EQ(splitTableLabel(cell("Schulter – Flexion", T::textarea)), std::nullopt);

  const QList<AnamnesisField> fields{cell("Befund", T::text),        cell("Schulter – Flexion"), cell("Schulter – Extension"),
                                     cell("Hüfte – Flexion"),        cell("Hüfte – Extension"),  cell("Knie – Rotation"),
                                     cell("Schulter – Flexion")};
  // Starting at index 1, Schulter sets the columns Flexion and Extension and Hüfte repeats them.
  // Knie – Rotation does not, so the table ends there with two rows made of fields 1 to 4.
  const auto table = collectFieldTable(fields, 1);
  // The checks below read through the optional and index the rows, so these two must stop the test
  // when they fail.
  ASSERT_TRUE(table);
  ASSERT_EQ(table->size(), 2);
  EXPECT_EQ((*table)[0].rowTitle, QStringLiteral("Schulter"));
  EXPECT_EQ((*table)[1].rowTitle, QStringLiteral("Hüfte"));
  EXPECT_EQ((*table)[1].fields.size(), 2);
  // A table starts exactly at the index given: fields before a table are not skipped to reach it.
  EXPECT_EQ(collectFieldTable(fields, 0), std::nullopt);  // no cell there
  EXPECT_EQ(collectFieldTable(fields, 3), std::nullopt);  // Knie has other columns: one row only
  EXPECT_EQ(collectFieldTable({fields[1], fields[2]}, 0), std::nullopt);  // one row alone
  EXPECT_EQ(collectFieldTable({cell("A – x"), cell("B – x")}, 0), std::nullopt);  // first row of one cell
  // A row that comes again ends the table before it.
  const auto again = collectFieldTable({fields[1], fields[2], fields[3], fields[4], fields[1], fields[2]}, 0);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->size(), 2);
}

TEST(ExaminationFormRules, LayoutByTheSpaceAvailable) {
  struct Case {
    double width, height;
    ExaminationFormLayout layout;
  };
  // Width is asked first: from 1000 on the form is side by side, even at a height of 300. Below
  // that the height decides, with 600 still enough for the fixed header and 599 not.
  const Case cases[] = {{1000, 300, ExaminationFormLayout::sideBySide},
                        {999, 600, ExaminationFormLayout::fixedHeader},
                        {999, 599, ExaminationFormLayout::combined},
                        {400, 900, ExaminationFormLayout::fixedHeader}};
  for (const Case& c : cases) EXPECT_EQ(examinationFormLayout(c.width, c.height), c.layout) << c.width << "x" << c.height;
}

TEST(ExaminationSummaryRules, ColumnsAndLabelBoxesByWidth) {
  // The pairs stand on both sides of each step, 895 and 896, 1351 and 1352. There is at least one
  // column, even at width 0, and no fourth one at 4000.
  const std::pair<double, int> columns[] = {{0, 1}, {440, 1}, {895, 1}, {896, 2}, {1351, 2}, {1352, 3}, {4000, 3}};
  for (const auto& [width, count] : columns) EXPECT_EQ(summaryColumnCount(width), count) << width;
  EXPECT_EQ(summaryLabelWidth(359), std::nullopt);
  // The label takes 40 % of the width from 360 on: 360 gives 144. The last case is a width of 600,
  // where 40 % would be 240, so it shows the cap at 220.
  EXPECT_EQ(summaryLabelWidth(360), 144.0);
  EXPECT_EQ(summaryLabelWidth(200 / 0.4 + 100), 220.0);
}

TEST(ExaminationSummaryRules, BalancingKeepsOrderAndFillsEveryColumn) {
  struct Case {
    QList<int> weights;
    int columns;
    QList<QList<int>> groups;
  };
  // The groups hold indices into the weights, in their original order. With 10, 1, 1, 10 in two
  // columns the sum is 22, so each column gets 11. Zero columns are treated as one, no items give
  // no groups, and no group is left empty.
  const Case cases[] = {{{}, 2, {}},
                        {{10, 1, 1, 10}, 2, {{0, 1}, {2, 3}}},
                        {{1, 1, 1}, 3, {{0}, {1}, {2}}},
                        {{5, 5}, 3, {{0}, {1}}},  // more columns than items
                        {{1, 1, 1, 1}, 0, {{0, 1, 2, 3}}},
                        {{20, 1, 1, 1}, 3, {{0}, {1}, {2, 3}}},  // the heavy first item pushes the rest on
                        {{1, 1, 1, 20}, 2, {{0, 1, 2}, {3}}}};
  for (const Case& c : cases) EXPECT_EQ(balanceIntoColumns(c.weights, c.columns), c.groups) << c.columns;
}

TEST(ExaminationSummaryRules, SectionsOfAnsweredFieldsAndTheirWeights) {
  const QString G = QStringLiteral("Befund");
  // The ungrouped "a" and "d" lie on either side of the group, so they form two sections and are
  // not merged. The info field between them shows up nowhere.
  const QList<AnamnesisField> fields{rulesField("a", T::text), rulesField("i", T::info), rulesField("b", T::yesno, G),
                                     rulesField("leer", T::select, G), rulesField("c", T::text, G), rulesField("d", T::drawing)};
  const auto sections = summarySections(fields, QStringLiteral(" "),
                                        {{QStringLiteral("a"), QStringLiteral("x")}, {QStringLiteral("c"), QStringLiteral("y")}},
                                        {{QStringLiteral("b"), false}, {QStringLiteral("d"), Json{{"strokes", Json::array({1})}}}});
  // Both ungrouped sections take the same fallback title, since the form name is blank. This
  // differs from the form's own sections, where a later ungrouped one is called "Weitere Befunde".
  EXPECT_EQ(titles(sections), (QStringList{QStringLiteral("Untersuchung"), G, QStringLiteral("Untersuchung")}));
  EXPECT_EQ(sections[1].fields.size(), 2);  // the empty choice is left out
  // A section without an answered field is dropped, so an unanswered form has an empty summary.
  EXPECT_TRUE(summarySections(fields, QStringLiteral("B"), {}, {}).isEmpty());

  // The weight estimates the lines a field takes up, which is what the balancing adds up. Sixty
  // characters without a break count as two lines, and three short lines count as three. A drawing
  // has no text to measure and weighs a fixed 8.
  EXPECT_EQ(summaryFieldWeight(fields[0], QStringLiteral("kurz")), 1);
  EXPECT_EQ(summaryFieldWeight(fields[0], QString(60, QLatin1Char('x'))), 2);
  EXPECT_EQ(summaryFieldWeight(fields[0], QStringLiteral("a\nb\nc")), 3);
  EXPECT_EQ(summaryFieldWeight(fields[5], QString()), 8);
}

}  // namespace
}  // namespace tolvane::examinations
