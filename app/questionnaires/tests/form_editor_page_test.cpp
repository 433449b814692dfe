// The form editor page: the checks before a save, the row it writes for a
// new and a stored form, and the page's save through its store.

#include "../../data/tests/RepositoryFixture.h"
#include "questionnaires/editor/AnamnesisFormEditorPage.h"
#include "questionnaires/editor/FormEditorControls.h"
#include "ui/feedback/Toast.h"
#include "ui/routes/Routes.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

namespace tolvane::questionnaires {
namespace {

// Builds a question without a group; the type defaults to text so that the cases below name it
// just where it matters.
AnamnesisField question(QString id, QString label, AnamnesisFieldType type = AnamnesisFieldType::text) {
  AnamnesisField f;
  f.id = std::move(id);
  f.label = std::move(label);
  f.type = type;
  return f;
}

// The checks run in a fixed order: name, then labels, then whether there is a question at all. A
// blank name or label counts as missing. An info block with a label passes the label check but is
// no question, so a form with nothing else ends in noQuestion.
TEST(FormEditorPageTest, ChecksBeforeAnythingIsWritten) {
  struct Case {
    QString name;
    QList<AnamnesisField> fields;
    FormSaveCheck check;
  };
  const QList<Case> cases = {
      {"  ", {question("1", "Beruf")}, FormSaveCheck::missingName},
      {"Rücken", {question("1", "Beruf"), question("2", " ")}, FormSaveCheck::missingLabel},
      {"Rücken", {question("1", "Hinweis", AnamnesisFieldType::info)}, FormSaveCheck::noQuestion},
      {"Rücken", {}, FormSaveCheck::noQuestion},
      {"Rücken", {question("1", "Beruf")}, FormSaveCheck::ok},
  };
  for (const Case& c : cases) {
    FormEditorViewModel m(std::nullopt, c.fields, c.name, ExaminationPatientGender::all, true);
    EXPECT_EQ(checkFormForSave(m), c.check) << c.name.toStdString();
  }
}

TEST(FormEditorPageTest, TheRowKeepsWhatTheEditorDoesNotChange) {
  const DateTime now = DateTime::utc(2026, 4, 1, 10);
  AnamnesisForm stored;
  stored.id = 5;
  stored.name = "Alt";
  stored.formKind = "examination";
  stored.createdAt = DateTime::utc(2025, 1, 1);
  // The fallback kind differs from the stored one, so the row's "examination" below can only come
  // from the stored form.
  std::unique_ptr<FormEditorViewModel> m(FormEditorViewModel::forForm(&stored, AnamnesisFormKind::anamnesis));
  m->setName(" Knie ");
  m->setPatientGender(ExaminationPatientGender::female);
  // Id, kind and creation time are carried over from the stored row, the name is trimmed, and
  // office and update time come from the arguments.
  const AnamnesisForm row = formToSave(*m, stored, 3, now);
  EXPECT_EQ(row.id, 5);
  EXPECT_EQ(row.name, "Knie");
  EXPECT_EQ(row.formKind, "examination");
  EXPECT_EQ(row.createdAt, DateTime::utc(2025, 1, 1));
  EXPECT_EQ(row.updatedAt, now);
  EXPECT_EQ(row.officeId, 3);
  EXPECT_EQ(row.patientGender, QString("female"));

  std::unique_ptr<FormEditorViewModel> fresh(FormEditorViewModel::forForm(nullptr, AnamnesisFormKind::examination));
  const AnamnesisForm added = formToSave(*fresh, std::nullopt, 3, now);
  // A new form goes out without an id; the store's add returns the form with one.
  EXPECT_FALSE(added.id);
  EXPECT_EQ(added.formKind, "examination");
  EXPECT_EQ(added.createdAt, now);
}

// Stands in for the store's add. The row is recorded before the id is set, so the list shows what
// the page handed over while the caller gets id 9 back. The form is taken by value because the
// coroutine keeps its own copy of it; the list is only pointed to and must outlive the task.
QCoro::Task<std::optional<AnamnesisForm>> stored(QList<AnamnesisForm>* rows, AnamnesisForm form) {
  rows->append(form);
  form.id = 9;
  co_return form;
}

TEST(FormEditorPageTest, SavingANewFormAddsItOnce) {
  QList<AnamnesisForm> rows;
  FormEditorStore store;
  // A plain lambda that starts a free coroutine. A coroutine lambda would read its captures
  // through the lambda object, which would then have to outlive the task.
  store.add = [&rows](AnamnesisForm f) { return stored(&rows, std::move(f)); };
  store.currentOfficeId = [] { return qint64(1); };
  store.now = [] { return DateTime::utc(2026, 4, 1, 10); };
  AnamnesisFormEditorPage page(std::nullopt, AnamnesisFormKind::anamnesis, store);
  EXPECT_FALSE(QCoro::waitFor(page.save()));  // no name yet
  EXPECT_TRUE(rows.isEmpty());
  page.model().setName("Rücken");
  // The number 1 and the counter give the id f1_1 used in the next call.
  page.model().addField("s0", AnamnesisFieldType::yesno, 1);
  page.model().updateField("f1_1", [](FormEditorField& f) { f.label = "Raucher"; });
  EXPECT_TRUE(page.model().isDirty());
  // A picture of the filled editor when TOLVANE_SCREENSHOTS names a folder.
  if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty()) {
    // The added section holds no question, so the row compared below is the same with or without
    // the picture.
    page.model().addSection();
    page.resize(1000, 640);
    page.show();
    QApplication::processEvents();
    page.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/form_editor.png"));
  }
  EXPECT_TRUE(QCoro::waitFor(page.save()));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].fields, R"([{"id":"f1_1","label":"Raucher","type":"yesno","required":false}])");
  EXPECT_FALSE(page.model().isDirty());
}


// A store that records every write in order and answers updates from a
// list (true when it runs out).
struct RecordingStore {
  // Adds and updates share this list, in call order.
  QList<AnamnesisForm> writes;
  // Each update takes one answer from the front.
  QList<bool> updateAnswers;
  // What allForms reports. Writes do not change it, so a test sees the same forms throughout.
  QList<AnamnesisForm> stored;
  // The lambdas capture this, so the RecordingStore must stay in place and outlive the page that
  // uses the returned store.
  FormEditorStore store() {
    FormEditorStore s;
    s.add = [this](AnamnesisForm f) { return stored_(&writes, std::move(f)); };
    // Ignores the first form update receives and records the second, the one to be written.
    s.update = [this](AnamnesisForm, AnamnesisForm f) { return answered(std::move(f)); };
    s.allForms = [this] { return stored; };
    s.currentOfficeId = [] { return qint64(1); };
    s.now = [] { return DateTime::utc(2026, 4, 1, 10); };
    return s;
  }
  // Records before answering, so a refused write still shows up in writes.
  QCoro::Task<bool> answered(AnamnesisForm f) {
    writes.append(f);
    co_return updateAnswers.isEmpty() ? true : updateAnswers.takeFirst();
  }
  static QCoro::Task<std::optional<AnamnesisForm>> stored_(QList<AnamnesisForm>* rows, AnamnesisForm form) {
    rows->append(form);
    form.id = 9;
    co_return form;
  }
};

// The single labelled question lets such a form pass the checks before a save, so tests reach the
// steps behind them.
AnamnesisForm defaultForm(qint64 id, QString name, QString type) {
  AnamnesisForm f;
  f.id = id;
  f.name = std::move(name);
  f.defaultForType = std::move(type);
  f.fields = R"([{"id":"a","label":"Beruf","type":"text"}])";
  return f;
}

// Notes the message and answers at once, in place of a dialog.
QCoro::Task<bool> answer(QStringList* asked, bool yes, QString message) {
  asked->append(message);
  co_return yes;
}

// Form 5 takes over a default that form 4 holds. The page asks, clears form 4, then writes form 5,
// and stops at the first refusal. In the last case the answers are true and false: clearing works,
// the own write fails, and a third update, answered true because the list has run out, gives form
// 4 its default back.
TEST(FormEditorPageTest, TheDefaultMovesOnlyAfterTheQuestionAndStopsWhenItCannotBeCleared) {
  struct Case {
    const char* name;
    bool confirm;
    QList<bool> updateAnswers;  // clearing the other form, then this one
    bool saved;
    QStringList writes;         // "<id>:<default or ->"
  };
  const QList<Case> cases = {
      {"cancelled: nothing written", false, {}, false, {}},
      {"confirmed: the other form first", true, {}, true, {"4:-", "5:physiotherapie"}},
      {"clearing fails: nothing else written", true, {false}, false, {"4:-"}},
      {"own write fails: the other form gets its default back", true, {true, false}, false,
       {"4:-", "5:physiotherapie", "4:physiotherapie"}},
  };
  for (const Case& c : cases) {
    RecordingStore rec;
    rec.updateAnswers = c.updateAnswers;
    // Holds the same default but is deleted; the question must name form 4 instead.
    AnamnesisForm deleted = defaultForm(3, "Alt", "physiotherapie");
    deleted.deleted = true;
    rec.stored = {deleted, defaultForm(4, "Erstaufnahme", "physiotherapie"), defaultForm(5, "Neu", "sporttherapie")};
    AnamnesisFormEditorPage page(rec.stored[2], AnamnesisFormKind::anamnesis, rec.store());
    QStringList asked;
    const bool confirm = c.confirm;
    page.setReplaceDefaultQuestion([&asked, confirm](QString m) { return answer(&asked, confirm, std::move(m)); });
    page.model().setDefaultForType(QString("physiotherapie"));
    EXPECT_EQ(QCoro::waitFor(page.save()), c.saved) << c.name;
    // One message in each case, also when the save fails later on.
    EXPECT_EQ(asked, QStringList{"\"Physiotherapie\" ist bereits Standard für den Bogen \"Erstaufnahme\". "
                                 "Beim Speichern wird der Standard dort entfernt."})
        << c.name;
    QStringList writes;
    for (const AnamnesisForm& w : rec.writes)
      writes << QString::number(w.id.value_or(0)) + ":" + w.defaultForType.value_or("-");
    EXPECT_EQ(writes, c.writes) << c.name;
    // After a failed or cancelled save the model stays dirty, so the edit is not taken for stored.
    EXPECT_EQ(page.model().isDirty(), !c.saved) << c.name;
  }
}

TEST(FormEditorPageTest, OwnDefaultAndOtherTypesAskNothing) {
  RecordingStore rec;
  rec.stored = {defaultForm(4, "Erstaufnahme", "physiotherapie"), defaultForm(5, "Sport", "sporttherapie")};
  // The page edits form 4, the holder of the default itself, and form 5 is the default for another
  // type, so neither is a conflict. The question would be answered with no, so asking it would
  // also make the save fail.
  AnamnesisFormEditorPage page(rec.stored[0], AnamnesisFormKind::anamnesis, rec.store());
  QStringList asked;
  page.setReplaceDefaultQuestion([&asked](QString m) { return answer(&asked, false, std::move(m)); });
  page.model().setName("Erstaufnahme 2");
  EXPECT_TRUE(QCoro::waitFor(page.save()));
  EXPECT_TRUE(asked.isEmpty());
  ASSERT_EQ(rec.writes.size(), 1);
  EXPECT_EQ(rec.writes[0].defaultForType, QString("physiotherapie"));
}

TEST(FormEditorPageTest, AMissingLabelOpensThatField) {
  RecordingStore rec;
  AnamnesisFormEditorPage page(std::nullopt, AnamnesisFormKind::anamnesis, rec.store());
  page.model().setName("Rücken");
  const QString first = page.model().addField("s0", AnamnesisFieldType::info, 1);
  page.model().addField("s0", AnamnesisFieldType::text, 1);
  // Closes any open field first, so the id found after the save can only have been set by the
  // save. Both fields lack a label, and the first of them is opened.
  page.model().setExpandedField(std::nullopt);
  EXPECT_FALSE(QCoro::waitFor(page.save()));
  EXPECT_EQ(page.model().expandedFieldId(), first) << "an information block needs its text too";
  EXPECT_TRUE(rec.writes.isEmpty());
}


TEST(FormEditorPageTest, LeavingAsksOnlyAfterARealChange) {
  AnamnesisForm form = defaultForm(4, "Erstaufnahme", "physiotherapie");
  // An empty store is enough, as nothing is saved here.
  AnamnesisFormEditorPage page(form, AnamnesisFormKind::anamnesis, FormEditorStore{});
  page.model().setExpandedField(QString("a"));
  EXPECT_TRUE(ui::askPopCheck(&page)) << "opening a field is no change";
  // The trailing space alone makes the form differ. Taking it away again lets the page go without
  // asking, because the content is compared with the stored state and edits are not merely
  // counted.
  page.model().setFieldLabel("a", "Beruf ");
  EXPECT_FALSE(ui::askPopCheck(&page)) << "the guard asks first";
  page.model().setFieldLabel("a", "Beruf");
  EXPECT_TRUE(ui::askPopCheck(&page)) << "back as stored";
  EXPECT_EQ(saveStateText(false, true), "Noch nicht gespeichert");
  EXPECT_EQ(saveStateText(false, false), "Alle Änderungen gespeichert");
  EXPECT_EQ(saveStateText(true, false), "Ungespeicherte Änderungen");
}

// The editor against the local backend: another device switches the
// complaints off while this editor renames the form; the save writes the
// name alone.
class FormEditorSaveTest : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
    // A fatal failure in SetUp keeps the test body from running, so no test starts without a
    // loaded office.
    ASSERT_TRUE(tolvane::testing::await(offices().loadOffice()));
  }
};

TEST_F(FormEditorSaveTest, ASaveKeepsWhatAnotherDeviceChangedMeanwhile) {
  AnamnesisForm f;
  f.officeId = office();
  f.name = QStringLiteral("Erstaufnahme");
  f.fields = R"([{"id":"a","label":"Beruf","type":"text"}])";
  const AnamnesisForm stored = tolvane::testing::await(entities().add(f)).value();
  // Runs after stored was fetched, so the page below opens with a copy that does not know of this
  // change.
  writeAsAnotherDevice(QStringLiteral("anamnesis_form"), *stored.id, Json{{"show_complaints", false}});
  AnamnesisFormEditorPage page(stored, AnamnesisFormKind::anamnesis, FormEditorStore::from(locator));
  page.model().setName(QStringLiteral("Erstaufnahme Sport"));
  EXPECT_TRUE(tolvane::testing::await(page.save()));
  // Reads the row from the backend, where both devices' writes meet. A save sending the whole row
  // would put the page's outdated complaints flag over the other device's value.
  const Json row = backendRow(QStringLiteral("anamnesis_form"), *stored.id);
  EXPECT_EQ(row.at("name"), "Erstaufnahme Sport");
  EXPECT_EQ(row.at("show_complaints"), false);
}


}  // namespace
}  // namespace tolvane::questionnaires
