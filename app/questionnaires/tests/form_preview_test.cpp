// Trying a form out: the title, what the anamnesis and examination
// variants show, the complaint try-out, and that filling in stores nothing.
#include "questionnaires/editor/AnamnesisFormEditorPage.h"
#include "questionnaires/editor/FormPreviewDialog.h"

#include "core/tests/EventDrain.h"
#include "examinations/ExaminationsRegistration.h"
#include "hooks/ExaminationCard.h"
#include "ui/drawing/DrawingControls.h"
#include "records/anamnesis/AnamnesisFormRenderer.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

namespace tolvane::questionnaires {
namespace {

using tolvane::testing::drainPostedEvents;

// Builds previews and complaint blocks directly, without showing them, and checks which parts each
// mix of fields and flags produces. The two questions made here feed both the variant checks and
// the store check, so the counter texts expect a total of 2. The complaint tests address entries
// by index and read the result back from the block. The last test gives the editor counting
// coroutines as its store, fills in a preview of the editor's form and then compares the editor's
// snapshot.
QList<AnamnesisField> questions() {
  return {AnamnesisField{"a", "Raucher", AnamnesisFieldType::yesno, true, {}, QString("Allgemein"), {}},
          AnamnesisField{"b", "Sport", AnamnesisFieldType::select, false, {"Lauf", "Rad"}, QString("Allgemein"), {}}};
}

TEST(FormPreview, TitleAndVariants) {
  EXPECT_EQ(formPreviewTitle(""), "Vorschau");
  EXPECT_EQ(formPreviewTitle("Rücken"), QString::fromUtf8("Vorschau · Rücken"));

  // The third argument asks for complaints, the fourth marks an examination form. Without fields
  // no renderer is built, so only the complaint block remains here.
  FormPreviewDialog complaintsOnly("", {}, true, false);
  EXPECT_NE(complaintsOnly.complaints(), nullptr);
  EXPECT_EQ(complaintsOnly.renderer(), nullptr);
  FormPreviewDialog empty("", {}, false, false);
  EXPECT_EQ(empty.complaints(), nullptr);
  EXPECT_EQ(empty.renderer(), nullptr);
  FormPreviewDialog anamnesis("Rücken", questions(), false, false);
  EXPECT_NE(anamnesis.renderer(), nullptr);
  EXPECT_EQ(anamnesis.examinationForm(), nullptr);
  // An examination form is tried out in the examination form view the
  // therapist fills in, not in the patient's anamnesis renderer.
  shell::installArea(examinations::examinationsArea());
  // Both flags are true on purpose: the examination flag wins, and complaints() stays null
  // although complaints were asked for.
  FormPreviewDialog exam("Befund", questions(), true, true);
  EXPECT_EQ(exam.complaints(), nullptr) << "examination forms ask no complaints";
  EXPECT_EQ(exam.renderer(), nullptr);
  ASSERT_NE(exam.examinationForm(), nullptr);
  // The name is compared as text with its full namespace, so renaming or moving the view class
  // fails here at run time, not when compiling.
  EXPECT_EQ(exam.examinationForm()->metaObject()->className(), QByteArray("tolvane::examinations::ExaminationFormView"));
  EXPECT_EQ(exam.counterText(), "0 / 2 beantwortet");
  exam.setAnswer("a", true);
  EXPECT_EQ(exam.counterText(), "1 / 2 beantwortet");
  // Both hooks are registered again with empty values, so that what the installed area put there
  // does not carry over into later tests of the same process.
  registerExaminationFormPreview({});
  registerExaminationCard({});
}

TEST(FormPreview, TheComplaintTryOut) {
  ComplaintPreviewBlock block;
  ASSERT_EQ(block.entries().size(), 1);
  EXPECT_EQ(block.entries()[0].painLevel, 5);
  EXPECT_EQ(block.findChild<QWidget*>("complaint-remove-0"), nullptr) << "one complaint cannot be removed";
  block.addEntry();
  EXPECT_EQ(block.entries().size(), 2);
  // Controllers follow the entries: two after adding, one again after removing.
  EXPECT_EQ(block.controllerCount(), 2);
  // 7.6 is rounded to 8; cutting off the decimals would give 7.
  block.setPainLevel(1, 7.6);
  // The second toggle takes the first one back, so only the character toggled once is left.
  block.togglePainCharacter(1, "dumpf");
  block.togglePainCharacter(1, "dumpf");
  block.togglePainCharacter(1, "stechend");
  EXPECT_EQ(block.entries()[1].painLevel, 8);
  EXPECT_EQ(block.entries()[1].painCharacters, QStringList{"stechend"});
  block.removeEntry(0);
  EXPECT_EQ(block.entries().size(), 1);
  EXPECT_EQ(block.controllerCount(), 1);
  // The second entry has moved up to index 0. Its level 8, not the starting 5, shows that the
  // right one was removed.
  EXPECT_EQ(block.entries()[0].painLevel, 8);
  block.setDuration(0, QStringLiteral("1–4 Wochen"));
  block.setDuration(0, std::nullopt);
  // QString() equals any empty string, so a cleared duration may be null or empty.
  EXPECT_EQ(block.entries()[0].duration, QString());
  block.setOperated(0, true);
  EXPECT_TRUE(block.entries()[0].operated);
}

TEST(FormPreview, TheComplaintTryOutMarksAndClearsThePlaceOnTheBodyMap) {
  ComplaintPreviewBlock block;
  block.resize(1000, 800);
  ui::DrawingPad* pad = block.bodyMap(0);
  ASSERT_NE(pad, nullptr) << "the try-out shows the body map of the device's complaint card";
  // The pad reports a stroke point by point and its end as none.
  block.addPoint(0, QPointF(0.2, 0.3));
  EXPECT_EQ(block.bodyMap(0), pad) << "the card stays while a stroke is drawn";
  block.addPoint(0, QPointF(0.25, 0.3));
  block.addPoint(0, std::nullopt);
  // Two points and the closing none make three: the end marker is stored in the same flat list as
  // the points.
  ASSERT_EQ(block.entries()[0].strokes.size(), 3);
  EXPECT_EQ(block.entries()[0].strokes[0], std::optional<QPointF>(QPointF(0.2, 0.3)));
  drainPostedEvents();
  block.clearMarking(0);
  EXPECT_TRUE(block.entries()[0].strokes.isEmpty());
  drainPostedEvents();
  EXPECT_NE(block.bodyMap(0), nullptr);
}

// Shared by the two store functions below, which are plain functions without captures; the test
// resets it before use.
int writes = 0;
QCoro::Task<bool> counted(AnamnesisForm, AnamnesisForm) {
  // A QCoro task starts running when called, so a write is counted even if nobody awaits it.
  ++writes;
  co_return true;
}
QCoro::Task<std::optional<AnamnesisForm>> countedAdd(AnamnesisForm) {
  ++writes;
  co_return std::nullopt;
}

TEST(FormPreview, FillingInChangesNeitherTheEditorNorTheStore) {
  writes = 0;
  FormEditorStore store;
  store.update = counted;
  store.add = countedAdd;
  AnamnesisForm form;
  form.id = 2;
  form.name = "Rücken";
  // The questions go in as stored text, so the editor has to read them back before the preview
  // gets them.
  form.fields = anamnesisFieldsText(questions());
  AnamnesisFormEditorPage page(form, AnamnesisFormKind::anamnesis, store);
  const QString before = page.model().snapshot();
  FormPreviewDialog preview(page.model().name(), page.model().formFields(), page.model().showComplaints(), false);
  EXPECT_EQ(preview.counterText(), "0 / 2 beantwortet");
  preview.setAnswer("a", true);
  preview.setAnswer("b", "Rad");
  EXPECT_EQ(preview.counterText(), "2 / 2 beantwortet");
  // Work posted by the answers runs first; otherwise a delayed write would escape the count.
  drainPostedEvents();
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(page.model().snapshot(), before);
  EXPECT_FALSE(page.model().isDirty());
}

}  // namespace
}  // namespace tolvane::questionnaires
