// The form editor page: the checks before a save, the row it writes for a
// new and a stored form, and the page's save through its store.

#include "questionnaires/AnamnesisFormEditorPage.h"
#include "ui/feedback/Toast.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

namespace tolvane::questionnaires {
namespace {

AnamnesisField question(QString id, QString label, AnamnesisFieldType type = AnamnesisFieldType::text) {
  AnamnesisField f;
  f.id = std::move(id);
  f.label = std::move(label);
  f.type = type;
  return f;
}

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
    FormEditorModel m(std::nullopt, c.fields, c.name, ExaminationPatientGender::all, true);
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
  std::unique_ptr<FormEditorModel> m(FormEditorModel::forForm(&stored, AnamnesisFormKind::anamnesis));
  m->setName(" Knie ");
  m->setPatientGender(ExaminationPatientGender::female);
  const AnamnesisForm row = formToSave(*m, stored, 3, now);
  EXPECT_EQ(row.id, 5);
  EXPECT_EQ(row.name, "Knie");
  EXPECT_EQ(row.formKind, "examination");
  EXPECT_EQ(row.createdAt, DateTime::utc(2025, 1, 1));
  EXPECT_EQ(row.updatedAt, now);
  EXPECT_EQ(row.officeId, 3);
  EXPECT_EQ(row.patientGender, QString("female"));

  std::unique_ptr<FormEditorModel> fresh(FormEditorModel::forForm(nullptr, AnamnesisFormKind::examination));
  const AnamnesisForm added = formToSave(*fresh, std::nullopt, 3, now);
  EXPECT_FALSE(added.id);
  EXPECT_EQ(added.formKind, "examination");
  EXPECT_EQ(added.createdAt, now);
}

QCoro::Task<std::optional<AnamnesisForm>> stored(QList<AnamnesisForm>* rows, AnamnesisForm form) {
  rows->append(form);
  form.id = 9;
  co_return form;
}

TEST(FormEditorPageTest, SavingANewFormAddsItOnce) {
  QList<AnamnesisForm> rows;
  FormEditorStore store;
  store.add = [&rows](AnamnesisForm f) { return stored(&rows, std::move(f)); };
  store.currentOfficeId = [] { return qint64(1); };
  store.now = [] { return DateTime::utc(2026, 4, 1, 10); };
  AnamnesisFormEditorPage page(std::nullopt, AnamnesisFormKind::anamnesis, store);
  EXPECT_FALSE(QCoro::waitFor(page.save()));  // no name yet
  EXPECT_TRUE(rows.isEmpty());
  page.model().setName("Rücken");
  page.model().addField("s0", AnamnesisFieldType::yesno, 1);
  page.model().updateField("f1_1", [](FormEditorField& f) { f.label = "Raucher"; });
  EXPECT_TRUE(page.model().isDirty());
  // A picture of the filled editor when TOLVANE_SCREENSHOTS names a folder.
  if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty()) {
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

}  // namespace
}  // namespace tolvane::questionnaires
