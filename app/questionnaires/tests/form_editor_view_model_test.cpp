/*
 * Builds a form editor's view model from lists of fields, runs edits on it, and compares the
 * outcome with short text pictures of its sections. The helper field() makes the input and shape()
 * turns the resulting sections into strings, so that one comparison covers section ids, titles,
 * field ids and their order. The model under test groups a flat field list into sections and
 * flattens them again for storing. It also keeps a saved state to compare with, a one-step undo
 * and the id of the open field. Its changed signal is counted in two of the tests, because
 * listeners redraw on it. Each test, and each row of a table that edits, starts with a new model,
 * so id counters and the undo slot never carry over.
 */
#include "questionnaires/FormEditorViewModel.h"

#include <gtest/gtest.h>

#include <functional>

namespace tolvane::questionnaires {
namespace {

// Leaves everything but id and group at its default, so the label is empty. That matters wherever
// formFields() is called: a field from here is left out there until a test gives it a label.
AnamnesisField field(QString id, std::optional<QString> group = std::nullopt) {
  AnamnesisField f;
  f.id = std::move(id);
  f.group = std::move(group);
  return f;
}

// Writes a section as "id:title=field,field". A section with id s0, title A and fields 1 and 2
// becomes "s0:A=1,2", and a blank one becomes "s0:=". Labels and types are not in it, so tests
// that care about those look at the fields directly.
QStringList shape(const QList<FormEditorSection>& sections) {
  QStringList out;
  for (const FormEditorSection& s : sections) {
    QStringList ids;
    for (const FormEditorField& f : s.fields) ids << f.id;
    out << s.id + QLatin1Char(':') + s.title + QLatin1Char('=') + ids.join(QLatin1Char(','));
  }
  return out;
}

// A section is a run of neighbouring fields with the same trimmed group, not all fields of that
// group. In the first case field 4 has group A again but follows B, so it opens s2 and does not
// join s0. In the second, " A " and "A" are one run. No fields at all still give one blank
// section, so that the editor has somewhere to add to.
TEST(FormEditorViewModelTest, SplitsSectionsByRunsOfGroups) {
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
    FormEditorViewModel m(std::nullopt, c.fields, "F", ExaminationPatientGender::all, true);
    EXPECT_EQ(shape(m.sections()), c.sections);
    // Building the model sets the saved state as well. A form just opened counts as unchanged,
    // even where its group names were trimmed on the way in.
    EXPECT_FALSE(m.isDirty());
  }
}

// The constructor uses up s0 and s1, addSection() takes s2, and the merge goes on with s3. The ids
// come from one running count whichever method makes the section, so two sections never share an
// id here.
TEST(FormEditorViewModelTest, SectionIdsCountOnAcrossAddedSections) {
  FormEditorViewModel m(std::nullopt, {field("1", "A"), field("2", "B")}, "F", ExaminationPatientGender::all, true);
  EXPECT_EQ(m.addSection(QString()), "s2");
  m.mergeFields({field("9", "C")});
  EXPECT_EQ(shape(m.sections()).last(), "s3:C=9");
}

TEST(FormEditorViewModelTest, SnapshotTellsChangesButNotSectionIds) {
  FormEditorViewModel m(QString("physiotherapie"), {field("1", "A")}, "F", ExaminationPatientGender::all, true);
  const QString before = m.snapshot();
  // The snapshot is compared as text, so the order of keys and the written defaults count too. The
  // section is there with its name and fields but without its id, which is why the renumbering
  // below leaves the form clean.
  EXPECT_EQ(before,
            R"({"name":"F","gender":"all","default":"physiotherapie","complaints":true,"sections":[{"name":"A","fields":)"
            R"([{"id":"1","label":"","type":"text","required":false,"options":[],"template":"body"}]}]})");
  int notified = 0;
  QObject::connect(&m, &FormEditorViewModel::changed, [&notified] { ++notified; });
  // Works on a copy of the list. The model sees the new id only through setSections(), which is
  // also what sends the notification.
  QList<FormEditorSection> renumbered = m.sections();
  renumbered[0].id = "s7";
  m.setSections(renumbered);
  EXPECT_FALSE(m.isDirty());
  m.setShowComplaints(false);
  EXPECT_TRUE(m.isDirty());
  m.markSaved();
  EXPECT_FALSE(m.isDirty());
  // One notification each for the new section id, the switched-off complaints and the save. The
  // first shows that changed() covers more than the dirty state: the id is not in the snapshot,
  // yet listeners hold section ids and have to hear of it.
  EXPECT_EQ(notified, 3);
}

// The stored kind decides over the one passed in, which is deliberately the opposite one in both
// calls. The kind then decides which stored values apply: an examination form keeps its patient
// gender and drops complaints and default type, an anamnesis form does the reverse.
TEST(FormEditorViewModelTest, OpensStoredFormsByKind) {
  AnamnesisForm exam;
  exam.name = "Knie";
  exam.formKind = " examination ";
  exam.showComplaints = true;
  exam.defaultForType = "physiotherapie";
  exam.patientGender = "female";
  // The options of "a" are a string where a list belongs. The field is still loaded, and its id is
  // reported by unreadableOptionIds() so that the editor can tell the user which question is
  // affected. Field "b" has no options at all and is not reported.
  exam.fields = R"([{"id":"a","type":"select","options":"x"},{"id":"b"}])";
  // forForm() hands over a raw pointer that the caller owns, so it goes straight into a
  // unique_ptr.
  std::unique_ptr<FormEditorViewModel> e(FormEditorViewModel::forForm(&exam, AnamnesisFormKind::anamnesis));
  EXPECT_EQ(e->kind(), AnamnesisFormKind::examination);
  EXPECT_FALSE(e->showComplaints());
  EXPECT_EQ(e->defaultForType(), std::nullopt);
  EXPECT_EQ(e->patientGender(), ExaminationPatientGender::female);
  EXPECT_EQ(shape(e->sections()), QStringList{"s0:=a,b"});
  EXPECT_EQ(e->unreadableOptionIds(), QStringList{"a"});

  // The same stored row with only its kind changed, so each difference in the expectations below
  // comes from the kind alone.
  AnamnesisForm anamnesis = exam;
  anamnesis.formKind = "anamnesis";
  std::unique_ptr<FormEditorViewModel> a(FormEditorViewModel::forForm(&anamnesis, AnamnesisFormKind::examination));
  EXPECT_TRUE(a->showComplaints());
  EXPECT_EQ(a->defaultForType(), QString("physiotherapie"));
  EXPECT_EQ(a->patientGender(), ExaminationPatientGender::all);

  // Without a stored form the second argument is the only source of the kind. The new anamnesis
  // form has an empty name, shows complaints and has no default type.
  std::unique_ptr<FormEditorViewModel> fresh(FormEditorViewModel::forForm(nullptr, AnamnesisFormKind::anamnesis));
  EXPECT_EQ(fresh->name(), "");
  EXPECT_TRUE(fresh->showComplaints());
  EXPECT_EQ(fresh->defaultForType(), std::nullopt);
}

// Storing flattens the sections back into one list, and the cleaning happens on that way out. Of
// the four fields, 1 and 4 have no label and are dropped. The remaining two get trimmed labels and
// the title of their section as group.
TEST(FormEditorViewModelTest, FieldsToStoreCarryTheSectionTitleAsGroup) {
  AnamnesisField choice = field("2", " A ");
  choice.label = " Sport ";
  choice.type = AnamnesisFieldType::select;
  choice.options = {" Lauf ", "", "Rad"};
  AnamnesisField text = field("3", "A");
  text.label = "Notiz";
  // Options on a text question, as they stay behind when a choice is turned into text. They must
  // not reach the stored form, and the last expectation checks that.
  text.options = {"x"};
  AnamnesisField unnamed = field("4", "A");
  FormEditorViewModel m(std::nullopt, {field("1"), choice, text, unnamed}, "F", ExaminationPatientGender::all, true);
  // Field 4 has no label either. The first one in form order is given, so that the editor can lead
  // the user to it before the question is silently left out.
  EXPECT_EQ(m.firstFieldWithoutLabel(), "1");
  const QList<AnamnesisField> out = m.formFields();
  ASSERT_EQ(out.size(), 2);  // questions without a label are left out
  EXPECT_EQ(out[0].label, "Sport");
  EXPECT_EQ(out[0].group, QString("A"));
  // Each choice is trimmed and the blank one goes, so " Lauf ", "" and "Rad" leave two.
  EXPECT_EQ(out[0].options, QStringList({"Lauf", "Rad"}));
  EXPECT_TRUE(out[1].options.isEmpty());
}

TEST(FormEditorViewModelTest, NewSectionsAndQuestions) {
  FormEditorViewModel m(std::nullopt, {}, "F", ExaminationPatientGender::all, true);
  // Takes a number that a later default title would otherwise use. The next section is the second
  // and gets "Abschnitt 2". The one after it would be the third, but that title is taken, so it
  // becomes "Abschnitt 4". Number 1 is free all the while and is not used, so the search does not
  // begin at the lowest free number.
  m.renameSection("s0", "Abschnitt 3");
  m.addSection();
  EXPECT_EQ(m.sections().last().title, "Abschnitt 2");
  m.addSection();
  EXPECT_EQ(m.sections().last().title, "Abschnitt 4");
  // An unknown section id is no error: the question goes to the last section. Its id is built from
  // the number passed in and a running count, here 1000 and 1. Passing the number keeps the id
  // predictable in a test.
  const QString id = m.addField("unknown", AnamnesisFieldType::yesno, 1000);
  EXPECT_EQ(id, "f1000_1");
  EXPECT_EQ(m.sections().last().fields.last().id, id);
  EXPECT_TRUE(m.updateField(id, [](FormEditorField& f) { f.label = "Raucher"; }));
  // False tells the caller that no question has this id. The empty edit shows that the answer
  // depends on the id and not on whether something changed.
  EXPECT_FALSE(m.updateField("none", [](FormEditorField&) {}));
  EXPECT_EQ(m.formFields().first().label, "Raucher");
}

TEST(FormEditorViewModelTest, ActiveSectionFollowsTheScroll) {
  // Tops are measured from the upper edge of the visible area, so -300 has been scrolled past. The
  // active section is the last one whose top is at most inset + 80. An entry without a top, like
  // s2, cannot be compared and is passed over. The top of s3 is far below that line, so only the
  // rule for the end of the scroll range can select it.
  const QList<SectionTop> tops = {{"s0", -300.0}, {"s1", 90.0}, {"s2", std::nullopt}, {"s3", 900.0}};
  struct Case {
    double offset, max, inset;
    QString active;
  };
  // For the last case, offset 0 would be at or beyond max - 4 = -4, and without its own check for
  // an empty range a form that fits on the screen would mark s3.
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


// A form of two sections, A = a1 a2 a3 a4 a5 and B = b1 b2, and what a run
// of operations leaves of it.
struct Sequence {
  // Printed with a failed comparison, as all cases share one EXPECT line.
  const char* name;
  // Gets the new model and may hold expectations of its own, for return values that the final
  // shape does not show.
  std::function<void(FormEditorViewModel&)> run;
  QStringList sections;
};

TEST(FormEditorViewModelTest, OperationSequences) {
  // The target index of a move counts rows as they stand before the field is taken out. Moving a2
  // from 1 to 4 removes it first, so the slot becomes 3 and it lands behind a4. Moving up or into
  // another section needs no such correction. In the template merge the first group continues s1,
  // yet the next section is s3: the number 2 is used up although no section keeps it.
  const QList<Sequence> cases = {
      {"move down within a section counts rows before the move",
       [](FormEditorViewModel& m) { m.moveField("a2", "s0", 4); }, {"s0:A=a1,a3,a4,a2,a5", "s1:B=b1,b2"}},
      {"move up within a section", [](FormEditorViewModel& m) { m.moveField("a4", "s0", 1); },
       {"s0:A=a1,a4,a2,a3,a5", "s1:B=b1,b2"}},
      {"drop below the row above leaves the order", [](FormEditorViewModel& m) { m.moveField("a3", "s0", 2); },
       {"s0:A=a1,a2,a3,a4,a5", "s1:B=b1,b2"}},
      {"move into another section at an index", [](FormEditorViewModel& m) { m.moveField("a2", "s1", 1); },
       {"s0:A=a1,a3,a4,a5", "s1:B=b1,a2,b2"}},
      {"an index past the end lands at the end", [](FormEditorViewModel& m) { m.moveField("a2", "s1", 4); },
       {"s0:A=a1,a3,a4,a5", "s1:B=b1,b2,a2"}},
      {"unknown field or section moves nothing",
       [](FormEditorViewModel& m) {
         m.moveField("x", "s1", 0);
         // Here the field exists and only the target is missing. Both have to be looked up before
         // the field is taken out, or a1 would be lost.
         m.moveField("a1", "s9", 0);
       },
       {"s0:A=a1,a2,a3,a4,a5", "s1:B=b1,b2"}},
      {"delete and undo puts the field back at its index",
       [](FormEditorViewModel& m) {
         m.deleteField("a3");
         EXPECT_TRUE(m.undoDelete());
         // Undoing empties the slot. A second call finds nothing and says so, and does not insert
         // a3 again.
         EXPECT_FALSE(m.undoDelete());
       },
       {"s0:A=a1,a2,a3,a4,a5", "s1:B=b1,b2"}},
      {"field then its section deleted: undo brings the section only",
       [](FormEditorViewModel& m) {
         m.deleteField("b1");
         // The section goes into the undo slot as it is now, without b1, and pushes b1 out. Undo
         // can therefore bring back the section with b2 only.
         m.deleteSection("s1");
         m.undoDelete();
       },
       {"s0:A=a1,a2,a3,a4,a5", "s1:B=b2"}},
      {"the undo slot keeps only the last deletion",
       [](FormEditorViewModel& m) {
         m.deleteField("a1");
         m.deleteField("b1");
         m.undoDelete();
         // The slot held b1 alone and is empty by now, so this call does nothing and a1 stays
         // deleted.
         m.undoDelete();
       },
       {"s0:A=a2,a3,a4,a5", "s1:B=b1,b2"}},
      {"sections move within the list only",
       [](FormEditorViewModel& m) {
         // s0 is already first and s1 already last, so this move and the next have no effect. Only
         // the third one swaps the two.
         m.moveSection("s0", -1);
         m.moveSection("s1", 1);
         m.moveSection("s1", -1);
       },
       {"s1:B=b1,b2", "s0:A=a1,a2,a3,a4,a5"}},
      {"duplicate follows its original", [](FormEditorViewModel& m) { EXPECT_EQ(m.duplicateField("a1", 7), "f7_1"); },
       {"s0:A=a1,f7_1,a2,a3,a4,a5", "s1:B=b1,b2"}},
      {"add goes to the end of the section, unknown id to the last",
       [](FormEditorViewModel& m) {
         m.addField("s0", AnamnesisFieldType::text, 5);
         // Passes the same number as the call before. The running count keeps the ids apart, f5_1
         // and f5_2.
         m.addField("nope", AnamnesisFieldType::text, 5);
       },
       {"s0:A=a1,a2,a3,a4,a5,f5_1", "s1:B=b1,b2,f5_2"}},
      {"a template group equal to the last title continues it",
       [](FormEditorViewModel& m) { m.mergeFields({field("t1", " B "), field("t2", "C"), field("t3", "C")}); },
       {"s0:A=a1,a2,a3,a4,a5", "s1:B=b1,b2,t1", "s3:C=t2,t3"}},
      {"an empty merge changes nothing", [](FormEditorViewModel& m) { m.mergeFields({}); },
       {"s0:A=a1,a2,a3,a4,a5", "s1:B=b1,b2"}},
  };
  for (const Sequence& c : cases) {
    QList<AnamnesisField> fields;
    for (const char* id : {"a1", "a2", "a3", "a4", "a5"}) fields << field(id, "A");
    for (const char* id : {"b1", "b2"}) fields << field(id, "B");
    FormEditorViewModel m(std::nullopt, fields, "F", ExaminationPatientGender::all, true);
    c.run(m);
    EXPECT_EQ(shape(m.sections()), c.sections) << c.name;
  }
}

// The blank section of a new form only holds the place until there is content. The first merge
// removes it, and as its number is spent the new sections begin at s1. In the second merge
// "Befund" is compared with the last title, "Therapie", and not with s1, so it opens a section of
// its own.
TEST(FormEditorViewModelTest, MergingIntoANewFormDropsTheBlankSection) {
  FormEditorViewModel m(std::nullopt, {}, "", ExaminationPatientGender::all, false);
  m.mergeFields({field("t1", "Befund"), field("t2", "Therapie")});
  EXPECT_EQ(shape(m.sections()), QStringList({"s1:Befund=t1", "s2:Therapie=t2"}));
  m.mergeFields({field("u1", "Befund"), field("u2", "Therapie")});
  EXPECT_EQ(shape(m.sections()),
            QStringList({"s1:Befund=t1", "s2:Therapie=t2", "s3:Befund=u1", "s4:Therapie=u2"}));
  // A field deleted from the blank section that a merge then dropped comes
  // back into the last section, at its old index.
  FormEditorViewModel fresh(std::nullopt, {}, "", ExaminationPatientGender::all, false);
  fresh.addField("s0", AnamnesisFieldType::text, 1);
  fresh.addField("s0", AnamnesisFieldType::text, 1);
  fresh.deleteField("f1_1");
  // Deleting f1_1 moved f1_2 up from index 1 to 0, and 0 is what the undo slot remembers. That is
  // why the field comes back in front of t3 and not behind it. Both fields are gone now, so s0 is
  // blank and the merge drops it.
  fresh.deleteField("f1_2");
  fresh.mergeFields({field("t1", "Befund"), field("t2", "Befund"), field("t3", "Therapie")});
  EXPECT_TRUE(fresh.undoDelete());
  EXPECT_EQ(shape(fresh.sections()), QStringList({"s1:Befund=t1,t2", "s2:Therapie=f1_2,t3"}));
  // A titled or filled starting section stays.
  FormEditorViewModel titled(std::nullopt, {}, "", ExaminationPatientGender::all, false);
  // A title alone is enough to keep the section, even with no questions in it.
  titled.renameSection("s0", "Start");
  titled.mergeFields({field("t1", "Befund")});
  EXPECT_EQ(shape(titled.sections()), QStringList({"s0:Start=", "s1:Befund=t1"}));
}

// At most one question is open at a time, known by its id. Whatever removes that question has to
// clear the id as well, or the editor would point at a question that is no longer there.
TEST(FormEditorViewModelTest, ExpansionFollowsAddingDuplicatingAndDeleting) {
  FormEditorViewModel m(std::nullopt, {field("a", "A"), field("b", "B")}, "F", ExaminationPatientGender::all, true);
  m.toggleExpandedField("a");
  EXPECT_EQ(m.expandedFieldId(), QString("a"));
  m.toggleExpandedField("a");
  EXPECT_EQ(m.expandedFieldId(), std::nullopt);
  EXPECT_FALSE(m.isDirty()) << "opening an editor is no change";
  // A new question opens at once, so that it can be filled in. Deleting its whole section below
  // must close it just as deleting the question itself would.
  const QString added = m.addField("s1", AnamnesisFieldType::text, 1);
  EXPECT_EQ(m.expandedFieldId(), added);
  m.deleteSection("s1");
  EXPECT_EQ(m.expandedFieldId(), std::nullopt);
  m.undoDelete();
  EXPECT_EQ(m.expandedFieldId(), std::nullopt) << "undo does not reopen";
  m.setExpandedField(QString("a"));
  m.deleteField("a");
  EXPECT_EQ(m.expandedFieldId(), std::nullopt);
}

TEST(FormEditorViewModelTest, FieldChangesAndTheDirtyState) {
  AnamnesisField choice = field("c", "A");
  choice.label = "Sport";
  choice.type = AnamnesisFieldType::select;
  choice.options = {"Lauf"};
  FormEditorViewModel m(std::nullopt, {field("a", "A"), choice}, "F", ExaminationPatientGender::all, true);
  // A choice needs at least one row to type into, so a question without options gets one blank
  // option. Field c already has a choice and keeps it when its type changes.
  m.changeFieldType("a", AnamnesisFieldType::multiselect);
  EXPECT_EQ(m.sections()[0].fields[0].options, QStringList{QString()});
  m.changeFieldType("c", AnamnesisFieldType::multiselect);
  EXPECT_EQ(m.sections()[0].fields[1].options, QStringList{"Lauf"}) << "choices are kept";
  const QString copy = m.duplicateField("c", 3);
  EXPECT_EQ(m.sections()[0].fields[2].label, "Sport (Kopie)");
  EXPECT_EQ(m.sections()[0].fields[2].options, QStringList{"Lauf"});
  // The copy goes directly behind "a", at index 1, and shifts the rest. Field c is now at 2 and
  // its copy at 3, which is the index used further down.
  EXPECT_EQ(m.duplicateField("a", 3), "f3_2");
  EXPECT_EQ(m.sections()[0].fields[1].label, "") << "a blank label gets no suffix";
  EXPECT_EQ(m.duplicateField("missing", 3), QString());
  // Sets another template first, so that the next call with no value has something to reset. No
  // value means the default, body.
  m.setFieldTemplate(copy, AnamnesisDrawingTemplate::anorectal);
  m.setFieldTemplate(copy, std::nullopt);
  EXPECT_EQ(m.sections()[0].fields[3].drawingTemplate, AnamnesisDrawingTemplate::body);

  // The dirty state comes from comparing contents with the saved state, not from a flag that an
  // edit sets. Typing a label and deleting it again therefore makes the form clean.
  FormEditorViewModel back(std::nullopt, {field("a", "A")}, "F", ExaminationPatientGender::all, true);
  back.setFieldLabel("a", "Beruf");
  EXPECT_TRUE(back.isDirty());
  back.setFieldLabel("a", "");
  EXPECT_FALSE(back.isDirty()) << "changed and back";
  back.renameSection("s0", "A ");
  EXPECT_TRUE(back.isDirty()) << "titles are compared untrimmed";
  EXPECT_EQ(back.fieldCount(), 1);
}

// The editor's preview and rows are drawn anew on every notification: an
// edit that leaves the form as it was must not reach them, one that changes
// it reaches them once.
TEST(FormEditorViewModelTest, OnlyAnEditThatChangesTheFormReachesTheEditor) {
  struct Case {
    const char* name;
    std::function<void(FormEditorViewModel&)> run;
    // How many times changed() has to arrive during the run.
    int told;
  };
  const QList<Case> cases = {
      {"the same label", [](FormEditorViewModel& m) { m.setFieldLabel("a", "Beruf"); }, 0},
      {"the same required mark", [](FormEditorViewModel& m) { m.setFieldRequired("a", true); }, 0},
      {"the same choices", [](FormEditorViewModel& m) { m.setFieldOptions("a", {"Ja"}); }, 0},
      {"a drop onto its own place", [](FormEditorViewModel& m) { m.moveField("a", "s0", 0); }, 0},
      {"the same sections", [](FormEditorViewModel& m) { m.setSections(m.sections()); }, 0},
      {"a save of what is stored", [](FormEditorViewModel& m) { m.markSaved(); }, 0},
      {"the same name", [](FormEditorViewModel& m) { m.setName("F"); }, 0},
      {"an unknown question", [](FormEditorViewModel& m) { m.setFieldLabel("missing", "X"); }, 0},
      {"a new label", [](FormEditorViewModel& m) { m.setFieldLabel("a", "Hobby"); }, 1},
      {"a move below the next question", [](FormEditorViewModel& m) { m.moveField("a", "s0", 2); }, 1},
      {"a deletion and its undo", [](FormEditorViewModel& m) {
         // Each of the two steps changes the form and notifies, although the form ends as it
         // began. Notifications are counted per edit, not per result.
         m.deleteField("b");
         m.undoDelete();
       }, 2},
  };
  for (const Case& c : cases) {
    AnamnesisField asked = field("a");
    // These values are the ones the cases for "the same" set again. Without them those edits would
    // be real changes and the zeros could not hold.
    asked.label = "Beruf";
    asked.required = true;
    asked.options = {"Ja"};
    FormEditorViewModel m(std::nullopt, {asked, field("b")}, "F", ExaminationPatientGender::all, true);
    int told = 0;
    // Connected after the model is built, so only notifications from the run are counted.
    QObject::connect(&m, &FormEditorViewModel::changed, [&told] { ++told; });
    c.run(m);
    EXPECT_EQ(told, c.told) << c.name;
  }
}

}  // namespace
}  // namespace tolvane::questionnaires
