// The read-only views of a filled examination: the answers balanced into
// columns by width, the empty summary, the further examinations and the
// transcript's toggle.

#include "examinations/form/ExaminationSummaryViews.h"

#include "ui/buttons/Buttons.h"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

namespace tolvane::examinations {
namespace {

// A field without a group belongs to no named section. The column tests depend on this: ungrouped
// fields are reported by id, grouped ones by the name of their section.
AnamnesisField summaryField(const char* id, AnamnesisFieldType type, std::optional<QString> group = {}) {
  AnamnesisField f;
  f.id = QString::fromUtf8(id);
  f.label = QStringLiteral("Frage ") + f.id;
  f.type = type;
  f.group = std::move(group);
  return f;
}

// Collects the texts of all labels below the widget, hidden ones included, so a match proves that
// a label exists and not that it can be seen.
QStringList labelTexts(const QWidget& w) {
  QStringList out;
  for (const QLabel* l : w.findChildren<QLabel*>()) out << l->text();
  return out;
}

// Blanks count as nothing in both places: a form name of two spaces falls back to "Untersuchung",
// and a text of three spaces is no answer. The info field has no answer to give, so the empty text
// appears.
TEST(ExaminationSummary, NothingAnsweredShowsTheFormNameAndTheEmptyText) {
  ExaminationFormSummary summary(QStringLiteral("  "), {summaryField("i", AnamnesisFieldType::info), summaryField("t", AnamnesisFieldType::text)},
                                 {{QStringLiteral("t"), QStringLiteral("   ")}}, {});
  const QStringList texts = labelTexts(summary);
  EXPECT_TRUE(texts.contains(QStringLiteral("Untersuchung")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Noch nichts eingetragen.")));
}

TEST(ExaminationSummary, OneSectionSpreadsItsAnswersOverTheColumnsOfItsWidth) {
  // The yes/no answer sits in the second map, apart from the texts, because it is a JSON value and
  // not typed text.
  ExaminationFormSummary summary(
      QStringLiteral("Knie"),
      {summaryField("a", AnamnesisFieldType::text), summaryField("b", AnamnesisFieldType::number), summaryField("c", AnamnesisFieldType::yesno)},
      {{QStringLiteral("a"), QStringLiteral("ruhig")}, {QStringLiteral("b"), QStringLiteral("12")}},
      {{QStringLiteral("c"), true}});
  // Each inner list of shown is one column from left to right, holding the field ids from top to
  // bottom.
  struct Case {
    int width;
    int columns;
    QList<QStringList> shown;
  };
  const QStringList a{QStringLiteral("a")}, b{QStringLiteral("b")}, c{QStringLiteral("c")};
  // The answers keep their order and the left column takes the surplus: at 896 the three answers
  // split into a, b and then c. At 1352 each has its own column.
  const Case cases[] = {{440, 1, {{"a", "b", "c"}}}, {896, 2, {{"a", "b"}, c}}, {1352, 3, {a, b, c}}};
  // The same widget is resized for each case, so the columns have to be worked out again on a
  // change of width and not just once when it is built.
  for (const Case& k : cases) {
    summary.resize(k.width, 400);
    summary.show();
    QApplication::processEvents();
    EXPECT_EQ(summary.columnCount(), k.columns) << k.width;
    EXPECT_EQ(summary.shownColumns(), k.shown) << k.width;
  }
  // A true value is shown as the word "Ja".
  EXPECT_TRUE(labelTexts(summary).contains(QStringLiteral("Ja")));
}

// With named groups a section moves as a unit, and shownColumns() gives the group names. Long plus
// short against short plus long is the even split here; putting A alone, or D alone, would leave
// one column much taller.
TEST(ExaminationSummary, SectionsAreBalancedAsWholeCards) {
  QList<AnamnesisField> fields;
  QMap<QString, QString> texts;
  // A long section, two short ones and a long one: two columns (A, B) and (C, D).
  const QString longText = QStringLiteral("Wort ").repeated(120);
  for (const auto& [id, group, text] : {std::tuple{"a", "A", longText}, std::tuple{"b", "B", QStringLiteral("kurz")},
                                        std::tuple{"c", "C", QStringLiteral("kurz")}, std::tuple{"d", "D", longText}}) {
    fields << summaryField(id, AnamnesisFieldType::textarea, QString::fromUtf8(group));
    texts.insert(QString::fromUtf8(id), text);
  }
  ExaminationFormSummary summary(QStringLiteral("Bogen"), fields, texts, {});
  summary.resize(896, 600);
  summary.show();
  QApplication::processEvents();
  const QList<QStringList> expected{{QStringLiteral("A"), QStringLiteral("B")}, {QStringLiteral("C"), QStringLiteral("D")}};
  EXPECT_EQ(summary.shownColumns(), expected);
}

TEST(ExaminationSummary, FurtherExaminationsListAndOpen) {
  Examination first;
  first.id = 7;
  first.formName = QStringLiteral(" ");
  first.createdAt = DateTime::local(2024, 3, 5, 10);
  // Copied from the first, so both share the date and differ in id and name.
  Examination second = first;
  second.id = 8;
  second.formName = QStringLiteral("Schulter");
  std::optional<qint64> opened;
  OtherExaminationsTable table({first, second}, [&](const Examination& e) { opened = e.id; });
  ASSERT_EQ(table.rows().size(), 2);
  // A blank form name is listed under the general title, so the row is never without a text.
  EXPECT_EQ(table.rows()[0].first, QStringLiteral("Untersuchung"));
  EXPECT_EQ(table.rows()[0].second, QStringLiteral("05.03.2024"));
  EXPECT_EQ(table.rows()[1].first, QStringLiteral("Schulter"));
  // The argument is the row's position, not an id: row 1 is the second examination, so the
  // callback receives id 8.
  table.open(1);
  EXPECT_EQ(opened, 8);
}

TEST(ExaminationSummary, TheTranscriptStartsCollapsedAndToggles) {
  TranscriptPanel panel(QStringLiteral("Knie rechts geschwollen"));
  // The panel has to be shown first. A child of an unshown widget is never visible, so the
  // isVisible() checks would say nothing about collapsing.
  panel.show();
  QApplication::processEvents();
  auto* text = panel.findChild<QLabel*>(QStringLiteral("examination-transcript-text"));
  auto* toggle = panel.findChild<ui::IconActionButton*>(QStringLiteral("examination-transcript-toggle"));
  ASSERT_TRUE(text && toggle);
  EXPECT_FALSE(panel.expanded());
  EXPECT_FALSE(text->isVisible());
  // The tooltip names what the next click does, so it changes along with the state.
  EXPECT_EQ(toggle->toolTip(), QStringLiteral("Aufklappen"));
  toggle->click();
  EXPECT_TRUE(text->isVisible());
  EXPECT_EQ(toggle->toolTip(), QStringLiteral("Zuklappen"));
  toggle->click();
  EXPECT_FALSE(panel.expanded());
  EXPECT_FALSE(text->isVisible());
}

}  // namespace
}  // namespace tolvane::examinations
