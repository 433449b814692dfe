// The answers card and the form renderer at work: the wiring of a click to
// edit mode, the page's edit holder, the host's save, and what the renderer
// sends back for a tap.

#include "records/anamnesis/AnamnesisCard.h"
#include "records/anamnesis/AnamnesisCardHost.h"
#include "records/anamnesis/AnamnesisFormFill.h"
#include "records/anamnesis/AnamnesisFormRenderer.h"
#include "core/ServiceLocator.h"
#include "ui/feedback/TextController.h"
#include "ui/buttons/Buttons.h"
#include "ui/drawing/DrawingControls.h"
#include "ui/fields/Choices.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace tolvane::records {
namespace {

// Drives the anamnesis widgets without a backend: rows come from a small builder, saves and change
// reports end in lambdas that collect them in local lists. The card tests follow the way from a
// click through edit mode and the shared holder to the save callback. The renderer tests tap or
// type and compare what was sent back, while the last test fills a form model directly and checks
// the JSON it yields.
PatientSignature anamnesisRow(Json answers) {
  PatientSignature s;
  s.id = 1;
  s.documentType = "anamnese";
  s.proposedData = std::move(answers);
  return s;
}

// The task has its result without ever suspending, so a save built on it needs no backend or
// timer.
QCoro::Task<bool> answer(bool ok) { co_return ok; }

template <class W>
W* child(QWidget& root, const QString& name) {
  return root.findChild<W*>(name);
}

TEST(AnamnesisCardWidgetTest, AddOpensEditModeAndTheHolderCoversTheEdits) {
  shell::AnamnesisEditHolder holder;
  int notices = 0;
  QObject::connect(&holder, &shell::AnamnesisEditHolder::changed, [&notices] { ++notices; });
  QList<Json> saved;
  bool accept = false;
  AnamnesisCard::Params p;
  p.holder = &holder;
  // The lambda holds accept by reference, so the test can let the same card's second save succeed
  // after the first was refused.
  p.save = [&saved, &accept](Json answers) {
    saved << answers;
    return answer(accept);
  };
  AnamnesisCard card(p);
  // Medications has no stored answer, so the card offers an add button for it. The hobby key
  // stands for data that the save must hand back unchanged along with the edits.
  card.setSignatures({anamnesisRow(*parseJsonText(R"({"occupation":"Tischler","hobby":"x"})"))});
  EXPECT_TRUE(child<QLabel>(card, "anamnesis-value-occupation"));
  auto* add = child<QPushButton>(card, "anamnesis-add-medications");
  ASSERT_TRUE(add);
  add->click();
  ASSERT_TRUE(card.editing());
  EXPECT_TRUE(holder.editing());
  // Entering edit mode alone is no change; only the text set further down makes the holder report
  // unsaved edits.
  EXPECT_FALSE(holder.hasUnsavedChanges());
  EXPECT_EQ(notices, 1);
  auto* medications = qobject_cast<QPlainTextEdit*>(card.inputOf("medications"));
  ASSERT_TRUE(medications);
  medications->setPlainText("Ibuprofen");
  EXPECT_TRUE(holder.hasUnsavedChanges());

  // A refused save keeps the edits.
  holder.runSave();
  // runSave gives the test nothing to await, so pending events are processed before the outcome is
  // read.
  QApplication::processEvents();
  ASSERT_EQ(saved.size(), 1);
  EXPECT_EQ(saved[0]["medications"], "Ibuprofen");
  EXPECT_EQ(saved[0]["hobby"], "x");
  EXPECT_TRUE(card.editing());
  accept = true;
  holder.runSave();
  QApplication::processEvents();
  EXPECT_FALSE(card.editing());
  EXPECT_FALSE(holder.editing());
}

// The locator is empty, so building the card, starting to edit and cancelling must all work
// without a registered service. The save button is only looked up, never clicked.
TEST(AnamnesisCardWidgetTest, OwnButtonsAndTheDefaultHostWithoutServices) {
  ServiceLocator locator;
  shell::AnamnesisCardParams params;
  params.patientId = 7;
  params.ownButtons = true;
  std::unique_ptr<QWidget> built(createAnamnesisCardFor(locator, params));
  auto* card = qobject_cast<AnamnesisCard*>(built.get());
  ASSERT_TRUE(card);
  card->startEditing();
  ASSERT_TRUE(child<QPushButton>(*card, "anamnesis-save"));
  child<QPushButton>(*card, "anamnesis-cancel")->click();
  EXPECT_FALSE(card->editing());
}

TEST(AnamnesisRendererWidgetTest, RequiredHintsAndChoiceTaps) {
  AnamnesisField smoker;
  smoker.id = "smoker";
  smoker.label = "Raucher";
  smoker.type = AnamnesisFieldType::yesno;
  smoker.required = true;
  AnamnesisField sport;
  sport.id = "sport";
  sport.label = "Sport";
  sport.type = AnamnesisFieldType::select;
  sport.options = {"Lauf", "Rad"};
  QList<std::pair<QString, Json>> sent;
  AnamnesisFormRendererParams p;
  p.fields = {smoker, sport};
  // Sport has an answer and smoker has none, and only smoker is listed as missing, so the hint can
  // belong to that one question.
  p.answers["sport"] = "Lauf";
  p.missingRequired = {"smoker"};
  p.onChanged = [&sent](const QString& id, Json v) { sent.append({id, v}); };
  AnamnesisFormRenderer renderer(p);
  auto* hint = child<QLabel>(renderer, "anamnesis-missing-smoker");
  ASSERT_TRUE(hint);
  EXPECT_EQ(hint->text(), QString::fromUtf8("Bitte ausfüllen — Pflichtfeld."));
  bool marked = false;
  for (QLabel* l : renderer.findChildren<QLabel*>()) marked = marked || l->text() == "Raucher *";
  EXPECT_TRUE(marked);
  // The yes/no question is the kit's toggle: no answer yet, neither chosen.
  auto* toggle = child<ui::YesNoToggle>(renderer, "anamnesis-yesno");
  ASSERT_TRUE(toggle);
  EXPECT_EQ(toggle->value(), std::nullopt);
  // No is a real answer: the callback must receive false, which is different from the empty value
  // the toggle starts with.
  toggle->tap(false);
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].second, false);
  EXPECT_EQ(toggle->value(), std::nullopt) << "the answer comes back with the caller's build";
  auto* grid = renderer.findChild<ui::OptionGrid*>();
  ASSERT_TRUE(grid);
  ASSERT_EQ(grid->columns(), 2);
  renderer.setAnswers(p.answers, {});
  // A widget released with deleteLater stays in the tree until its deferred delete event is
  // delivered. Sending those events here lets the lookup below see the tree as it is after the new
  // answers.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(child<QLabel>(renderer, "anamnesis-missing-smoker"));
}

TEST(AnamnesisRendererWidgetTest, DrawingAndDateQuestionsShowTheirAnswersAndSendChanges) {
  AnamnesisField pain;
  pain.id = "pain";
  pain.label = "Schmerzen";
  pain.type = AnamnesisFieldType::drawing;
  pain.drawingTemplate = AnamnesisDrawingTemplate::anorectal;
  AnamnesisField since;
  since.id = "since";
  since.label = "Seit wann";
  since.type = AnamnesisFieldType::date;
  QList<std::pair<QString, Json>> sent;
  AnamnesisFormRendererParams p;
  p.fields = {pain, since};
  // Points are plain number pairs here, not objects with x and y as in the complaint drawings. The
  // outer list holds one stroke of two points, hence the stroke count of 1 below.
  p.answers["pain"] = Json::parse(R"({"strokes": [[[0.1, 0.2], [0.3, 0.4]]]})");
  p.answers["since"] = "2024-03-05";
  p.onChanged = [&sent](const QString& id, Json v) { sent.append({id, v}); };
  AnamnesisFormRenderer renderer(p);
  renderer.resize(600, 900);
  renderer.show();
  auto* drawing = child<ui::AnamnesisDrawingField>(renderer, "drawing-pain");
  ASSERT_TRUE(drawing);
  EXPECT_TRUE(drawing->clock());  // the question's template, not the body
  EXPECT_EQ(drawing->data().strokes.size(), 1);
  // The picture is written only when the environment variable names a directory; a normal run
  // leaves no file.
  if (const QString dir = qEnvironmentVariable("TOLVANE_SCREEN_IMAGE_DIR"); !dir.isEmpty())
    renderer.grab().save(dir + QStringLiteral("/anamnesis-drawing-date.png"));
  // Clearing the drawing clears the answer.
  child<ui::AppButton>(*drawing, "drawing-clear")->click();
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].first, QStringLiteral("pain"));
  EXPECT_TRUE(sent[0].second.is_null());

  auto* entry = child<QWidget>(renderer, "anamnesis-date-since")->findChild<QLineEdit*>();
  ASSERT_TRUE(entry);
  // The answer is stored as 2024-03-05 but shown and typed with the day first; the way back turns
  // 07.04.2025 into 2025-04-07.
  EXPECT_EQ(entry->text(), QStringLiteral("05.03.2024"));
  EXPECT_TRUE(child<ui::IconActionButton>(renderer, "anamnesis-date-pick-since"));
  entry->setText(QStringLiteral("7.4.2025"));  // no date in this form: nothing sent
  // setText does not emit editingFinished, so the test emits it by hand after each change.
  Q_EMIT entry->editingFinished();
  entry->setText(QStringLiteral("07.04.2025"));
  Q_EMIT entry->editingFinished();
  entry->clear();
  Q_EMIT entry->editingFinished();
  // One entry comes from the cleared drawing, one from 07.04.2025 and one from the emptied field,
  // which sends null. The short form 7.4.2025 would have made it four.
  ASSERT_EQ(sent.size(), 3);
  EXPECT_EQ(sent[1].second, Json("2025-04-07"));
  EXPECT_TRUE(sent[2].second.is_null());
}

TEST(AnamnesisRendererWidgetTest, FieldTableRearrangesAcross520AndKeepsTheText) {
  ui::TextController a1, a2, b1, b2;
  const auto cell = [](const char* id, const char* label) {
    AnamnesisField f;
    f.id = id;
    f.label = QString::fromUtf8(label);
    return f;
  };
  const QList<AnamnesisField> fields = {cell("a1", "Links – Beugung"), cell("a2", "Links – Streckung"),
                                        cell("b1", "Rechts – Beugung"), cell("b2", "Rechts – Streckung")};
  // The text before the dash names the row and the text after it the column, so the four fields
  // give the rows Links and Rechts with two cells each.
  const auto table = fieldTableAt(fields, 0);
  ASSERT_TRUE(table);
  QMap<QString, QPointer<ui::TextController>> controllers = {{"a1", &a1}, {"a2", &a2}, {"b1", &b1}, {"b2", &b2}};
  AnamnesisFieldTable widget(table->rows, controllers, nullptr);
  // 520 is the smallest width that still counts as wide; one pixel less switches the layout.
  widget.resize(520, 200);
  widget.show();
  QApplication::processEvents();
  EXPECT_TRUE(widget.wide());
  auto* edit = widget.cellsOfRow("Links").first()->findChild<QLineEdit*>();
  ASSERT_TRUE(edit);
  edit->setText("90");
  // QLineEdit emits textEdited only for user input, not for setText, so the signal is sent by hand
  // to reach the controller.
  Q_EMIT edit->textEdited("90");
  EXPECT_EQ(a1.text(), "90");
  widget.resize(519, 200);
  QApplication::processEvents();
  EXPECT_FALSE(widget.wide());
  EXPECT_TRUE(widget.findChild<QWidget*>("anamnesis-table-row-Links"));
  // The cell is looked up again instead of using the earlier pointer, since rearranging may have
  // replaced the edit.
  EXPECT_EQ(widget.cellsOfRow("Links").first()->findChild<QLineEdit*>()->text(), "90");
}

TEST(AnamnesisRendererWidgetTest, ProgressFollowsTheControllers) {
  ui::TextController occupation;
  AnamnesisField text;
  text.id = "occupation";
  AnamnesisField yes;
  yes.id = "yes";
  yes.type = AnamnesisFieldType::yesno;
  // The two questions are counted from different places: the text question from its controller,
  // the yes/no question from the answers. The count goes from 0 to 1 with the typed text and to 2
  // with setAnswers, which must not lose the first.
  AnswerProgressBar bar({text, yes}, {{"occupation", &occupation}}, {}, false);
  EXPECT_EQ(bar.text(), "0 / 2 beantwortet");
  occupation.setText("Lehrer");
  EXPECT_EQ(bar.text(), "1 / 2 beantwortet");
  bar.setAnswers({{"yes", true}});
  EXPECT_EQ(bar.text(), "2 / 2 beantwortet");
}

TEST(AnamnesisFormFillTest, StartsEmptyThenTakesTheFormAndItsStoredAnswers) {
  AnamnesisFormFill fill;
  EXPECT_FALSE(fill.loading());
  EXPECT_FALSE(fill.saving());
  EXPECT_TRUE(fill.fields().isEmpty());
  EXPECT_EQ(fill.formName(), "");
  EXPECT_TRUE(fill.textControllers().isEmpty());
  EXPECT_TRUE(fill.focusTargets().isEmpty());
  EXPECT_TRUE(fill.values().isEmpty());

  AnamnesisForm form;
  form.name = QString::fromUtf8("Rücken");
  // The info field counts among the three fields but takes no answer, so it appears neither as
  // missing nor in the saved JSON.
  form.fields = QString::fromUtf8(R"([{"id":"job","label":"Beruf","type":"text","required":true},)"
                                  R"({"id":"i","label":"Hinweis","type":"info"},)"
                                  R"({"id":"smoker","label":"Raucher","type":"yesno","required":true}])");
  fill.loadForm(form, *parseJsonText(R"({"custom_fields":[{"id":"job","value":"Tischler"}],"complaints":"Knie"})"));
  ASSERT_EQ(fill.fields().size(), 3);
  ASSERT_TRUE(fill.textControllers().value("job"));
  EXPECT_EQ(fill.textControllers().value("job")->text(), "Tischler");
  EXPECT_EQ(fill.missingRequired(), QSet<QString>{"smoker"});
  // False fills a required yes/no question; only an absent answer counts as missing.
  fill.setValue("smoker", false);
  EXPECT_TRUE(fill.missingRequired().isEmpty());
  // The object passed in is the base: its complaints value is kept, and the form adds its name and
  // the answered fields with their labels and types.
  const Json saved = fill.answers(*parseJsonText(R"({"complaints":"Knie"})"));
  EXPECT_EQ(jsonText(saved), QString::fromUtf8(
                                 R"({"complaints":"Knie","custom_fields":[{"id":"job","label":"Beruf","type":"text","value":"Tischler"},)"
                                 R"({"id":"smoker","label":"Raucher","type":"yesno","value":false}],"form_name":"Rücken"})"));
}

}  // namespace
}  // namespace tolvane::records
