/*
 * Checks the form editor's model in memory: how it cuts a flat field list into sections, tracks
 * changes and turns sections back into fields to store. Most tests build a FormEditorModel from
 * field lists or a stored form, call a few of its methods and compare the outcome with literal
 * values. The helper shape flattens sections into strings, so one comparison covers order, ids,
 * titles and membership. The last test calls the free function activeSectionId, which needs no
 * model.
 */
#include "questionnaires/FormEditorModel.h"

#include <gtest/gtest.h>

namespace tolvane::questionnaires {
namespace {

AnamnesisField field(QString id, std::optional<QString> group = std::nullopt) {
  AnamnesisField f;
  f.id = std::move(id);
  f.group = std::move(group);
  return f;
}

QStringList shape(const QList<FormEditorSection>& sections) {
  QStringList out;
  for (const FormEditorSection& s : sections) {
    QStringList ids;
    for (const FormEditorField& f : s.fields) ids << f.id;
    out << s.id + QLatin1Char(':') + s.title + QLatin1Char('=') + ids.join(QLatin1Char(','));
  }
  return out;
}

// A field opens a new section when its trimmed group differs from that of the field before it.
// Groups are not merged across the list: A, A, B, A gives three sections, two of them titled A. An
// empty list still yields one untitled section, s0.
TEST(FormEditorModelTest, SplitsSectionsByRunsOfGroups) {
  struct Case {
    QList<AnamnesisField> fields;
    QStringList sections;
  };
  const QList<Case> cases = {
      {{field("1", "A"), field("2", "A"), field("3", "B"), field("4", "A")}, {"s0:A=1,2", "s1:B=3", "s2:A=4"}},
      {{field("1"), field("2", " A "), field("3", "A")}, {"s0:=1", "s1:A=2,3"}},
      {{}, {"s0:="}},
  };
  for (const Case& c : cases) {
    FormEditorModel m(std::nullopt, c.fields, "F", ExaminationPatientGender::all, true);
    EXPECT_EQ(shape(m.sections()), c.sections);
    EXPECT_FALSE(m.hasChanges());
  }
}

TEST(FormEditorModelTest, SectionIdsCountOnAcrossAddedSections) {
  FormEditorModel m(std::nullopt, {field("1", "A"), field("2", "B")}, "F", ExaminationPatientGender::all, true);
  // The two groups already took s0 and s1, so numbering goes on with s2. Group C then opens s3 in
  // place of filling the empty section.
  EXPECT_EQ(m.addSection(QString()), "s2");
  m.appendFields({field("9", "C")});
  EXPECT_EQ(shape(m.sections()).last(), "s3:C=9");
}

TEST(FormEditorModelTest, SnapshotTellsChangesButNotSectionIds) {
  FormEditorModel m(QString("physiotherapie"), {field("1", "A")}, "F", ExaminationPatientGender::all, true);
  const QString before = m.snapshot();
  EXPECT_EQ(before,
            R"({"name":"F","gender":"all","default":"physiotherapie","complaints":true,"sections":[{"name":"A","fields":)"
            R"([{"id":"1","label":"","type":"text","required":false,"options":[],"template":"body"}]}]})");
  int notified = 0;
  QObject::connect(&m, &FormEditorModel::changed, [&notified] { ++notified; });
  QList<FormEditorSection> renumbered = m.sections();
  // The snapshot holds titles and fields but no section ids, so this renumbering alone does not
  // count as a change.
  renumbered[0].id = "s7";
  m.setSections(renumbered);
  EXPECT_FALSE(m.hasChanges());
  m.setShowComplaints(false);
  EXPECT_TRUE(m.hasChanges());
  m.markSaved();
  EXPECT_FALSE(m.hasChanges());
  // setSections, setShowComplaints and markSaved add up to three signals, although the first
  // leaves the snapshot equal.
  EXPECT_EQ(notified, 3);
}

TEST(FormEditorModelTest, OpensStoredFormsByKind) {
  AnamnesisForm exam;
  exam.name = "Knie";
  // The padded kind is still recognised, and it wins over the kind passed to forForm, which
  // differs on purpose here.
  exam.formKind = " examination ";
  exam.showComplaints = true;
  exam.defaultForType = "physiotherapie";
  exam.patientGender = "female";
  exam.fields = R"([{"id":"a","type":"select","options":"x"},{"id":"b"}])";
  std::unique_ptr<FormEditorModel> e(FormEditorModel::forForm(&exam, AnamnesisFormKind::anamnesis));
  EXPECT_EQ(e->kind(), AnamnesisFormKind::examination);
  EXPECT_FALSE(e->showComplaints());
  EXPECT_EQ(e->defaultForType(), std::nullopt);
  EXPECT_EQ(e->patientGender(), ExaminationPatientGender::female);
  EXPECT_EQ(shape(e->sections()), QStringList{"s0:=a,b"});
  // The options of "a" are a string where a list is expected, so its id is reported while the
  // field itself stays in the section. Field "b" has no options at all and is not reported.
  EXPECT_EQ(e->unreadableOptionIds(), QStringList{"a"});

  // Same row, other kind: complaints and the default type now come through, while the stored
  // gender "female" gives way to all.
  AnamnesisForm anamnesis = exam;
  anamnesis.formKind = "anamnesis";
  std::unique_ptr<FormEditorModel> a(FormEditorModel::forForm(&anamnesis, AnamnesisFormKind::examination));
  EXPECT_TRUE(a->showComplaints());
  EXPECT_EQ(a->defaultForType(), QString("physiotherapie"));
  EXPECT_EQ(a->patientGender(), ExaminationPatientGender::all);

  std::unique_ptr<FormEditorModel> fresh(FormEditorModel::forForm(nullptr, AnamnesisFormKind::anamnesis));
  EXPECT_EQ(fresh->name(), "");
  EXPECT_TRUE(fresh->showComplaints());
  EXPECT_EQ(fresh->defaultForType(), std::nullopt);
}

TEST(FormEditorModelTest, FieldsToStoreCarryTheSectionTitleAsGroup) {
  AnamnesisField choice = field("2", " A ");
  choice.label = " Sport ";
  choice.type = AnamnesisFieldType::select;
  choice.options = {" Lauf ", "", "Rad"};
  AnamnesisField text = field("3", "A");
  text.label = "Notiz";
  // Options on a text field are dropped when storing; the select field above keeps its own,
  // trimmed and without the blank one.
  text.options = {"x"};
  AnamnesisField unnamed = field("4", "A");
  FormEditorModel m(std::nullopt, {field("1"), choice, text, unnamed}, "F", ExaminationPatientGender::all, true);
  EXPECT_EQ(m.firstFieldWithoutLabel(), "1");
  const QList<AnamnesisField> out = m.formFields();
  ASSERT_EQ(out.size(), 2);  // questions without a label are left out
  EXPECT_EQ(out[0].label, "Sport");
  EXPECT_EQ(out[0].group, QString("A"));
  EXPECT_EQ(out[0].options, QStringList({"Lauf", "Rad"}));
  EXPECT_TRUE(out[1].options.isEmpty());
}

TEST(FormEditorModelTest, NewSectionsAndQuestions) {
  FormEditorModel m(std::nullopt, {}, "F", ExaminationPatientGender::all, true);
  // Default titles start from the section count plus one and skip titles in use. With one section
  // the next is "Abschnitt 2"; with two it would be 3, which this rename has taken, so it becomes
  // 4.
  m.renameSection("s0", "Abschnitt 3");
  m.addSection();
  EXPECT_EQ(m.sections().last().title, "Abschnitt 2");
  m.addSection();
  EXPECT_EQ(m.sections().last().title, "Abschnitt 4");
  // An unknown section id puts the question into the last section. The new id joins the number
  // passed in with a counter: 1000 and 1 give f1000_1.
  const QString id = m.addField("unknown", AnamnesisFieldType::yesno, 1000);
  EXPECT_EQ(id, "f1000_1");
  EXPECT_EQ(m.sections().last().fields.last().id, id);
  EXPECT_TRUE(m.updateField(id, [](FormEditorField& f) { f.label = "Raucher"; }));
  EXPECT_FALSE(m.updateField("none", [](FormEditorField&) {}));
  EXPECT_EQ(m.formFields().first().label, "Raucher");
}

TEST(FormEditorModelTest, ActiveSectionFollowsTheScroll) {
  // Tops are compared as they are, without adding the offset, so a negative top lies above the
  // visible start. A section without a top, like s2, is passed over.
  const QList<SectionTop> tops = {{"s0", -300.0}, {"s1", 90.0}, {"s2", std::nullopt}, {"s3", 900.0}};
  struct Case {
    double offset, max, inset;
    QString active;
  };
  const QList<Case> cases = {
      {0, 1000, 10, "s1"},     // s1's top 90 lies within 10 + 80
      {0, 1000, 9, "s0"},      // one pixel short
      {996, 1000, 0, "s3"},    // within 4 px of the end
      {995, 1000, 0, "s0"},
      {0, 0, 0, "s0"},         // nothing to scroll: never "near the end"
  };
  for (const Case& c : cases) EXPECT_EQ(activeSectionId(tops, c.offset, c.max, c.inset), c.active) << c.offset;
  EXPECT_EQ(activeSectionId({}, 0, 0, 0), QString());
}

}  // namespace
}  // namespace tolvane::questionnaires
