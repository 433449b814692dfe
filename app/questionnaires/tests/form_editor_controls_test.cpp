// The form editor's controls: the picker's layout, the options' editing
// rules, where a drop lands, the drag's automatic scrolling, and the page
// driven with synthetic drag events and clicks.
#include "questionnaires/editor/AnamnesisFormEditorPage.h"
#include "questionnaires/editor/FormEditorControls.h"

#include "core/tests/EventDrain.h"
#include "ui/drawing/DrawingControls.h"
#include "ui/fields/Choices.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <memory>

namespace tolvane::questionnaires {
namespace {

using tolvane::testing::drainPostedEvents;

// The picker is the window less 72, kept between 200 and 560: 560 gives 488, 1200 stops at 560,
// and 200 would give 128 but stays at 200. Cards share the width less gaps of 8, rounded down:
// (488 - 16) / 3 gives 157. A width of 479 still has two columns, 488 has three.
TEST(FormEditorControls, PickerLayoutByWindowWidth) {
  struct Case {
    int window, width, columns, card;
  };
  const Case cases[] = {{560, 488, 3, 157}, {1200, 560, 3, 181}, {500, 428, 2, 210}, {200, 200, 2, 96}, {551, 479, 2, 235}};
  for (const Case& c : cases) {
    EXPECT_EQ(fieldTypePickerWidth(c.window), c.width) << c.window;
    EXPECT_EQ(fieldTypePickerColumns(c.width), c.columns) << c.window;
    EXPECT_EQ(fieldTypeCardWidth(c.width), c.card) << c.window;
  }
  // An examination form offers one type more than an anamnesis form, the drawing.
  EXPECT_EQ(pickableFieldTypes(false).size(), 8);
  EXPECT_EQ(pickableFieldTypes(true).size(), 9);
  FieldTypePicker exam(true, AnamnesisFieldType::date, 488, {});
  EXPECT_EQ(exam.findChildren<QPushButton*>().size(), 9);
  EXPECT_NE(exam.findChild<QPushButton*>("field-type-drawing"), nullptr);
  FieldTypePicker anamnesis(false, std::nullopt, 488, {});
  EXPECT_EQ(anamnesis.findChild<QPushButton*>("field-type-drawing"), nullptr);
}

// "Feld hinzufügen" cut its cards' descriptions off at both ends
// ("ngere Antwort, mehrere Zeil"): every card shows its name and its
// description whole, in the narrow picker and the wide one.
TEST(FormEditorControls, EveryPickerCardShowsItsWholeText) {
  // The widths are 560 and 328, so the cards are checked in three columns and in two.
  for (const int width : {fieldTypePickerWidth(1600), fieldTypePickerWidth(400)}) {
    FieldTypePicker picker(true, std::nullopt, width, {});
    picker.show();
    // Sizes are settled once the queued layout events have run; measured earlier they would mean
    // nothing.
    drainPostedEvents();
    const QList<QPushButton*> cards = picker.findChildren<QPushButton*>();
    ASSERT_EQ(cards.size(), pickableFieldTypes(true).size());
    for (const AnamnesisFieldType t : pickableFieldTypes(true)) {
      auto* card = picker.findChild<QPushButton*>(QStringLiteral("field-type-") + storedName(t));
      ASSERT_NE(card, nullptr);
      const QLabel* inner = card->findChild<QLabel*>();
      // A card may carry its description in the button's own text or in a label inside it. Joining
      // the two lets the check hold for either way.
      const QString shown = card->text() + (inner ? inner->text() : QString());
      EXPECT_TRUE(shown.contains(fieldTypeDescription(t))) << fieldTypeDescription(t).toStdString();
      // A button does not wrap its text, so each line has to fit by itself, with 8 pixels left for
      // the edges.
      for (const QString& line : card->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        EXPECT_LE(card->fontMetrics().horizontalAdvance(line), card->width() - 8) << line.toStdString();
      if (auto* text = card->findChild<QLabel*>()) {
        // The label's rectangle is moved into the card's coordinates before the comparison, as the
        // label may sit inside a nested widget.
        const QRect inCard(text->mapTo(card, QPoint(0, 0)), text->size());
        EXPECT_TRUE(card->rect().contains(inCard)) << fieldTypeDescription(t).toStdString();
        // heightForWidth gives the height the wrapped text needs at the present width. A smaller
        // label would cut off its last line.
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << fieldTypeDescription(t).toStdString();
      }
    }
  }
}

// An edit returns the new options together with the index that gets the focus. Pasting three lines
// into index 1 of two options replaces that option and focuses the last pasted one, index 3. A
// "\r\n" counts as one line break. Removing the only option leaves an empty one, so the list never
// runs out.
TEST(FormEditorControls, OptionsEditing) {
  struct Case {
    const char* name;
    OptionsEdit result;
    std::optional<OptionsEdit> expected;
  };
  const QList<Case> cases = {
      {"typing keeps the row", typeIntoOption({"a", "b"}, 1, "bc"), OptionsEdit{{"a", "bc"}, 1}},
      {"three pasted lines into the second of two", typeIntoOption({"a", "b"}, 1, "x\r\ny\nz"),
       OptionsEdit{{"a", "x", "y", "z"}, 3}},
      {"remove the only option", removeOption({"a"}, 0), OptionsEdit{{""}, 0}},
      {"remove the first of two", removeOption({"a", "b"}, 0), OptionsEdit{{"b"}, 0}},
      {"remove the second", removeOption({"a", "b", "c"}, 1), OptionsEdit{{"a", "c"}, 0}},
      {"add", addOption({"a"}), OptionsEdit{{"a", ""}, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, *c.expected) << c.name;
  // Backspace removes an empty option and moves the focus one up, or keeps it at 0 for the first.
  // An empty result means that the key was not used and the text field handles it as usual.
  EXPECT_EQ(backspaceOnOption({"a", ""}, 1), (OptionsEdit{{"a"}, 0}));
  EXPECT_EQ(backspaceOnOption({"", "a"}, 0), (OptionsEdit{{"a"}, 0}));
  EXPECT_EQ(backspaceOnOption({""}, 0), std::nullopt) << "the only option stays";
  EXPECT_EQ(backspaceOnOption({"a", "b"}, 1), std::nullopt) << "a filled option keeps the key";
}

// The small rules behind the page: blank options are not counted, the count picks singular or
// plural, and positions decide where a drop lands and whether the list scrolls.
TEST(FormEditorControls, SummaryDropAndScrollRules) {
  FormEditorField choice;
  choice.type = AnamnesisFieldType::select;
  choice.options = {" ", ""};
  EXPECT_EQ(fieldSummaryLine(choice), label(AnamnesisFieldType::select) + " · 0 Optionen");
  choice.options = {"a", " "};
  EXPECT_EQ(fieldSummaryLine(choice), label(AnamnesisFieldType::select) + " · 1 Option");
  FormEditorField drawing;
  drawing.type = AnamnesisFieldType::drawing;
  drawing.drawingTemplate = AnamnesisDrawingTemplate::anorectal;
  EXPECT_EQ(fieldSummaryLine(drawing),
            label(AnamnesisFieldType::drawing) + " · " + label(AnamnesisDrawingTemplate::anorectal));
  EXPECT_EQ(fieldCountText(1), "1 Feld");
  EXPECT_EQ(fieldCountText(0), "0 Felder");

  // The row's middle divides the two places: for row 2 of height 40, 19.9 inserts before it at 2,
  // and 20 inserts after it at 3.
  EXPECT_EQ(dropIndexOnRow(2, 19.9, 40), 2);
  EXPECT_EQ(dropIndexOnRow(2, 20, 40), 3);
  // The scrolling zones reach 72 inward from the edges 10 and 500, so the quiet part runs from 82
  // to 428, both included. A pointer beyond the edge, like -5, keeps scrolling.
  const struct {
    double y;
    int step;
  } steps[] = {{81.9, -14}, {82, 0}, {428, 0}, {428.1, 14}, {-5, -14}};
  for (const auto& s : steps) EXPECT_EQ(dragScrollStep(s.y, 10, 500), s.step) << s.y;
}

// The section is a text on each field, and the editor builds its sections from it. That gives "A"
// with a1 to a3 and "B" with b1 and b2.
QList<AnamnesisField> twoSections() {
  QList<AnamnesisField> out;
  for (const char* id : {"a1", "a2", "a3"}) out << AnamnesisField{id, QString("Frage ") + id, AnamnesisFieldType::text, false, {}, QString("A"), {}};
  for (const char* id : {"b1", "b2"}) out << AnamnesisField{id, QString("Frage ") + id, AnamnesisFieldType::text, false, {}, QString("B"), {}};
  return out;
}

// One string for each section with its field ids in order, so a single comparison covers both the
// order and the section of all fields.
QStringList order(const FormEditorViewModel& m) {
  QStringList out;
  for (const FormEditorSection& s : m.sections()) {
    QStringList ids;
    for (const FormEditorField& f : s.fields) ids << f.id;
    out << ids.join(",");
  }
  return out;
}

// Drags `id` over `target` at `y` (in its coordinates) and drops it there.
void dropOn(QWidget* target, const QString& id, int y) {
  // The events merely borrow the data, so it has to live until the drop has been handled.
  std::unique_ptr<QMimeData> data(fieldDragData(id));
  const QPoint at(target->width() / 2, y);
  // Qt passes move and drop on to a widget that accepted the enter before them, so the three
  // events must come in this order. sendEvent delivers at once, and the model can be checked
  // straight after.
  QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
  QDropEvent drop(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
}

// Opens the editor on an examination form with an empty store. Tests reach its parts by object
// name, so those names are part of what the tests rely on.
struct PageFixture : ::testing::Test {
  std::unique_ptr<AnamnesisFormEditorPage> page;
  // The fields go in as the stored text of a form, so the page also has to read them back. The
  // page is shown and its events are run, because drops depend on real row heights.
  void open(QList<AnamnesisField> fields, int width = 1000, int height = 700) {
    AnamnesisForm form;
    form.id = 3;
    form.name = "Rücken";
    form.formKind = "examination";
    form.fields = anamnesisFieldsText(fields);
    page = std::make_unique<AnamnesisFormEditorPage>(form, AnamnesisFormKind::examination, FormEditorStore{});
    page->resize(width, height);
    page->show();
    drainPostedEvents();
  }
  // Searches the page anew on each call and gives null when no such child exists. Use it again
  // after a rebuild instead of keeping the old pointer.
  template <class T = QWidget>
  T* child(const QString& name) {
    return page->findChild<T*>(name);
  }
};

// Follows the order through four drops. a1 goes behind a3, a2 goes before b1 into the other
// section, b2 on itself changes nothing, and b2 dropped on the first section's end zone leaves its
// own section for that one.
TEST_F(PageFixture, DraggingARowBetweenSectionsAndOnItself) {
  open(twoSections());
  QWidget* a3 = child("field-row-a3");
  ASSERT_NE(a3, nullptr);
  dropOn(a3, "a1", a3->height() - 2);  // the lower half of a3: after it
  EXPECT_EQ(order(page->model()), QStringList({"a2,a3,a1", "b1,b2"}));
  // The rows on the page are renewed from the model here, so the next drop hits a row at its new
  // place.
  page->rebuildNow();
  dropOn(child("field-row-b1"), "a2", 1);  // the upper half: before b1
  EXPECT_EQ(order(page->model()), QStringList({"a3,a1", "a2,b1,b2"}));
  page->rebuildNow();
  dropOn(child("field-row-b2"), "b2", 1);
  EXPECT_EQ(order(page->model()), QStringList({"a3,a1", "a2,b1,b2"})) << "a row refuses itself";
  dropOn(child("end-drop-s0"), "b2", 1);
  EXPECT_EQ(order(page->model()), QStringList({"a3,a1,b2", "a2,b1"})) << "the end of a section";
}

// The indicator is -1 for a line above the row, 1 for one below it and 0 for none. It has to
// return to 0 when the drag leaves, or the row would go on showing a place to drop.
TEST_F(PageFixture, TheIndicatorFollowsTheHalfOfTheRow) {
  open(twoSections());
  auto* row = child<FieldRow>("field-row-a2");
  ASSERT_NE(row, nullptr);
  std::unique_ptr<QMimeData> data(fieldDragData("a1"));
  QDragEnterEvent enter(QPoint(5, 1), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(row, &enter);
  QDragMoveEvent upper(QPoint(5, 1), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(row, &upper);
  EXPECT_EQ(row->indicator(), -1);
  QDragMoveEvent lower(QPoint(5, row->height() - 1), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(row, &lower);
  EXPECT_EQ(row->indicator(), 1);
  QDragLeaveEvent leave;
  QApplication::sendEvent(row, &leave);
  EXPECT_EQ(row->indicator(), 0);
}

TEST_F(PageFixture, AutoScrollRunsOnlyNearAnEdgeDuringADrag) {
  // Forty rows are far taller than the 500 of the page, so there is room to scroll.
  QList<AnamnesisField> many;
  for (int i = 0; i < 40; ++i)
    many << AnamnesisField{QString("f%1").arg(i), QString("Frage %1").arg(i), AnamnesisFieldType::text, false, {}, {}, {}};
  open(many, 1000, 500);
  DragAutoScroller* scroller = page->autoScroller();
  QScrollArea* area = page->editorScroll();
  ASSERT_NE(scroller, nullptr);
  QWidget* view = area->viewport();
  EXPECT_FALSE(scroller->running());
  // 20 from the lower edge is inside the scrolling zone of 72, so the step is 14 downwards.
  scroller->pointerAt(view->mapToGlobal(QPoint(10, view->height() - 20)));
  EXPECT_EQ(scroller->step(), 14);
  EXPECT_TRUE(scroller->running());
  const int before = area->verticalScrollBar()->value();
  // The tick is called by hand, so the test checks an exact distance and does not depend on the
  // timer's pace.
  scroller->tick();
  EXPECT_EQ(area->verticalScrollBar()->value(), before + 14);
  scroller->pointerAt(view->mapToGlobal(QPoint(10, view->height() / 2)));
  EXPECT_FALSE(scroller->running()) << "a zero step stops the timer";
  scroller->pointerAt(view->mapToGlobal(QPoint(10, 20)));
  EXPECT_EQ(scroller->step(), -14);
  // From 5 a step of -14 would lead to -9; the scroll bar stops at its minimum.
  area->verticalScrollBar()->setValue(5);
  scroller->tick();
  EXPECT_EQ(area->verticalScrollBar()->value(), 0) << "clamped to the top";
  // Between the rows the column itself reports the pointer.
  scroller->stop();
  std::unique_ptr<QMimeData> data(fieldDragData("f2"));
  const QPoint nearEnd(10, view->height() - 10);
  QDragEnterEvent enter(nearEnd, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  // These events go to the viewport and not to a row, which is the case of a pointer between two
  // rows.
  QApplication::sendEvent(view, &enter);
  QDragMoveEvent move(nearEnd, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view, &move);
  EXPECT_TRUE(scroller->running());
  EXPECT_EQ(scroller->step(), 14);
  // A drop ends the drag and the timer with it.
  dropOn(child("field-row-f3"), "f1", 1);
  EXPECT_FALSE(scroller->running());
  // The scroller runs again when the page is destroyed, which is the harder case: a timer that
  // outlived the page would tick on a scroll area that is gone.
  scroller->pointerAt(view->mapToGlobal(QPoint(10, 20)));
  // A QPointer turns null when its object is destroyed, so it can be asked after the page has
  // gone.
  QPointer<DragAutoScroller> kept(scroller);
  page.reset();
  EXPECT_TRUE(kept.isNull()) << "the timer goes with the page";
}

TEST_F(PageFixture, AFreshOptionTakesTheFocusAfterTheRebuild) {
  AnamnesisField choice{"c", "Sport", AnamnesisFieldType::select, false, {"Lauf"}, {}, {}};
  open({choice});
  // The option fields are looked up with the question expanded; the rebuild brings them onto the
  // page.
  page->model().setExpandedField(QString("c"));
  page->rebuildNow();
  auto* add = child<QPushButton>("add-option-c");
  ASSERT_NE(add, nullptr);
  add->click();
  drainPostedEvents();
  page->rebuildNow();
  EXPECT_EQ(page->model().sections()[0].fields[0].options, QStringList({"Lauf", ""}));
  // Asks the page for its own focused child. This also works when the test window is not the
  // active one, where the application may report no focus at all.
  QWidget* focused = page->focusWidget();
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(focused->objectName(), "option-c-1");
  // Typing into the label keeps the same field (and its cursor).
  auto* labelField = child<QLineEdit>("label-c-text");
  ASSERT_NE(labelField, nullptr);
  labelField->setFocus();
  labelField->insert("X");
  // The edit is announced the way typing announces it, with the whole new text "SportX".
  Q_EMIT labelField->textEdited(labelField->text());
  drainPostedEvents();
  // The same pointer proves that the edit did not replace the field. A new one would lose the
  // cursor after each letter typed.
  EXPECT_EQ(child<QLineEdit>("label-c-text"), labelField);
  EXPECT_EQ(page->model().sections()[0].fields[0].label, "SportX");
}

// The pasted text replaces "Rad" and becomes three options at index 1, 2 and 3, so four are left
// with "Lauf" in front. The focus goes to the last pasted one, index 3.
TEST_F(PageFixture, PastingLinesIntoAnOptionMakesOptions) {
  AnamnesisField choice{"c", "Sport", AnamnesisFieldType::select, false, {"Lauf", "Rad"}, {}, {}};
  open({choice});
  page->model().setExpandedField(QString("c"));
  page->rebuildNow();
  auto* second = child<QLineEdit>("option-c-1");
  ASSERT_NE(second, nullptr);
  QGuiApplication::clipboard()->setText("Schwimmen\r\nTennis\nYoga");
  second->setCursorPosition(0);
  // Selects the old text, so the paste replaces it and no "Rad" is left in one of the new options.
  second->selectAll();
  // Sent as a key press rather than by calling paste(), so the option field's own handling of the
  // shortcut is what gets tested.
  QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
  QApplication::sendEvent(second, &paste);
  drainPostedEvents();
  page->rebuildNow();
  EXPECT_EQ(page->model().sections()[0].fields[0].options, QStringList({"Lauf", "Schwimmen", "Tennis", "Yoga"}));
  ASSERT_NE(page->focusWidget(), nullptr);
  EXPECT_EQ(page->focusWidget()->objectName(), "option-c-3");
  // Backspace in an empty option removes it; the focus goes to the one before.
  auto* last = child<QLineEdit>("option-c-3");
  last->clear();
  // clear() changes the text without reporting an edit by the user, so the signal is sent by hand.
  // The model has to know the option as empty, because a filled one would keep Backspace for its
  // own text.
  Q_EMIT last->textEdited(QString());
  drainPostedEvents();
  QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
  // The field is searched again, as the edit may have led to a new one in its place.
  QApplication::sendEvent(child<QLineEdit>("option-c-3"), &back);
  drainPostedEvents();
  page->rebuildNow();
  EXPECT_EQ(page->model().sections()[0].fields[0].options, QStringList({"Lauf", "Schwimmen", "Tennis"}));
  EXPECT_EQ(page->focusWidget()->objectName(), "option-c-2");
}

// The top edge of `w` as drawn, '#' where it carries `ink`, from 30 in
// on each side (the straight part between the rounded corners).
QString topEdge(QWidget* w, const QColor& ink) {
  // grab() draws the widget into an image, so the check sees the real pixels and not the values
  // set for the outline.
  const QImage image = w->grab().toImage();
  QString edge;
  for (int x = 30; x < image.width() - 30; ++x) {
    const QColor c = image.pixelColor(x, 0);
    // Adds up the differences of red, green and blue. Up to 39 in total still counts as the ink,
    // which leaves room for smoothed edges; faint pixels with an alpha of 200 or less do not
    // count.
    const int off = std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) + std::abs(c.blue() - ink.blue());
    edge += (c.alpha() > 200 && off < 40) ? QLatin1Char('#') : QLatin1Char('.');
  }
  return edge;
}

// Dashes 5 long with gaps of 4 (a pixel either way for the smoothing),
// the partial ones at both ends left out; and the box's corner bare.
void expectDashedOutline(QWidget* w, const QColor& ink) {
  const QString edge = topEdge(w, ink);
  QStringList dashes = edge.split(QLatin1Char('.'), Qt::SkipEmptyParts);
  QStringList gaps = edge.split(QLatin1Char('#'), Qt::SkipEmptyParts);
  // Five dashes leave at least three whole ones after the first and the last are dropped. With
  // fewer, the loops below would check little or nothing.
  ASSERT_GE(dashes.size(), 5) << edge.toStdString();
  // The strip begins and ends at a fixed pixel, so its outer dashes may be cut and would be
  // measured too short. The same goes for the gaps.
  dashes = dashes.mid(1, dashes.size() - 2);
  gaps = gaps.mid(1, gaps.size() - 2);
  for (const QString& d : dashes) EXPECT_NEAR(d.size(), 5, 1) << edge.toStdString();
  for (const QString& g : gaps) EXPECT_NEAR(g.size(), 4, 1) << edge.toStdString();
  const QImage image = w->grab().toImage();
  const QColor corner = image.pixelColor(1, 1);
  // Missing opacity is added to the colour difference, so a corner passes whether it shows another
  // colour or is transparent.
  EXPECT_GT(std::abs(corner.red() - ink.red()) + std::abs(corner.green() - ink.green()) +
                std::abs(corner.blue() - ink.blue()) + (255 - corner.alpha()),
            40)
      << "the corner is rounded";
}

// A section without fields shows a drop box outlined with dashes that
// darken while a field hovers over it; the tile that adds a section is
// outlined the same way, the zone under a section's rows not at all.
TEST_F(PageFixture, TheEmptyBoxAndTheAddTileAreOutlinedWithDashes) {
  open(twoSections());
  // The new section's id is part of the names of its drop zones, so it is kept for the lookups
  // below.
  const QString id = page->model().addSection();
  page->rebuildNow();
  drainPostedEvents();
  auto* box = child<SectionDropZone>(QStringLiteral("empty-drop-") + id);
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(box->outline());
  EXPECT_EQ(box->outline()->radius, 22);
  // The resting colour is noted before the drag, as it is needed to tell the hovered state apart
  // and to see it restored afterwards.
  const QColor rest = box->outline()->color;
  // The outline is checked both as a value and as drawn, at rest and while hovered. A changed
  // colour that never reached the painting would fail the second check.
  expectDashedOutline(box, rest);

  std::unique_ptr<QMimeData> data(fieldDragData("a1"));
  QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(box, &enter);
  ASSERT_TRUE(box->hovered());
  EXPECT_EQ(box->outline()->color, ui::primaryColor(box));
  EXPECT_NE(box->outline()->color, rest);
  expectDashedOutline(box, ui::primaryColor(box));
  QDragLeaveEvent leave;
  QApplication::sendEvent(box, &leave);
  EXPECT_EQ(box->outline()->color, rest);

  EXPECT_FALSE(child<SectionDropZone>(QStringLiteral("end-drop-") + id)->outline());
  auto* tile = child<AddSectionTile>(QStringLiteral("add-section"));
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->outline().radius, 22);
  expectDashedOutline(tile, tile->outline().color);
}

// At 1300 the editor and the preview stand side by side and the button hides or shows the preview.
// At 700 there is room for one of them, so the same button switches between editing and preview.
TEST_F(PageFixture, PreviewToggleAndLayoutByWidth) {
  open(twoSections(), 1300, 700);
  if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty()) {
    page->model().setExpandedField(QString("a2"));
    page->rebuildNow();
    drainPostedEvents();
    page->grab().save(QString::fromLocal8Bit(shots) + "/form_editor_wide.png");
    // Closes the question opened for the picture, so the rest of the test starts alike with and
    // without pictures.
    page->model().setExpandedField(std::nullopt);
  }
  EXPECT_TRUE(page->previewShown());
  EXPECT_EQ(page->previewToggleText(), "Vorschau ausblenden");
  EXPECT_NE(child("form-editor-preview-column"), nullptr);
  EXPECT_NE(child("section-outline"), nullptr);
  page->togglePreview();
  // The removed column may be waiting for its deferred deletion. Without running it, the lookup
  // below could still find the old widget.
  drainPostedEvents(tolvane::testing::Deletions::run);
  EXPECT_EQ(page->previewToggleText(), "Vorschau einblenden");
  EXPECT_EQ(child("form-editor-preview-column"), nullptr);
  page->togglePreview();  // shown by choice now, also on a narrow page
  page->resize(700, 700);
  drainPostedEvents();
  EXPECT_EQ(page->previewToggleText(), "Bearbeiten");
  page->togglePreview();
  EXPECT_EQ(page->previewToggleText(), "Vorschau");
  EXPECT_NE(page->editorScroll(), nullptr);
  page->togglePreview();
  EXPECT_NE(child("form-editor-preview-panel"), nullptr);
  // In the narrow preview the editor is not there at all, so callers must expect null from
  // editorScroll.
  EXPECT_EQ(page->editorScroll(), nullptr);
  // Choosing a question in the preview opens it in the editor, which on a narrow page also means
  // leaving the preview.
  page->showFieldFromPreview("b1");
  EXPECT_EQ(page->model().expandedFieldId(), QString("b1"));
  EXPECT_FALSE(page->previewShown()) << "a narrow page goes back to editing";
  // Opening questions and switching views are not edits. A page marked as changed here would hold
  // changes its user never made.
  EXPECT_FALSE(page->model().isDirty());
}

// ---- the live preview ----

QStringList labelTexts(const QWidget* w) {
  QStringList out;
  for (const QLabel* l : w->findChildren<QLabel*>())
    if (!l->text().isEmpty()) out << l->text();
  return out;
}

// The parent owns the returned model. In the tests the host widget is declared before the preview,
// so the preview is destroyed first and never outlives the model it follows.
FormEditorViewModel* previewModel(QList<AnamnesisField> fields, QObject* parent) {
  return new FormEditorViewModel(std::nullopt, fields, "Aufnahme", ExaminationPatientGender::all, true, parent);
}

// One question of each type is put in, and each card is checked for the matching control without
// an answer. Some inputs have blanks around the label or blank options, to show that the preview
// tidies them as it displays them.
TEST(FormLivePreview, EachQuestionShowsTheFilledFormsControlEmpty) {
  const QString kNoOptions = "Noch keine Optionen — eine pro Zeile eintragen.";
  const auto field = [](const char* id, const char* label, AnamnesisFieldType type, bool required,
                        QStringList options = {}) {
    return AnamnesisField{id, label, type, required, options, QString("Start"), {}};
  };
  QWidget host;
  FormEditorViewModel* model = previewModel(
      {field("t", "  Beruf  ", AnamnesisFieldType::text, true), field("n", "Größe", AnamnesisFieldType::number, false),
       field("a", "Verlauf", AnamnesisFieldType::textarea, false), field("d", "Seit", AnamnesisFieldType::date, false),
       field("y", "Raucher", AnamnesisFieldType::yesno, false),
       field("s", "Sport", AnamnesisFieldType::select, false, {"Lauf", " ", " Rad "}),
       field("m", "Leer", AnamnesisFieldType::multiselect, false, {" "}),
       field("i", "Bitte nüchtern kommen", AnamnesisFieldType::info, true),
       field("w", "Schmerzort", AnamnesisFieldType::drawing, false)},
      &host);
  FormLivePreview preview(model, false, {});
  preview.resize(380, 2000);
  preview.show();
  drainPostedEvents();
  const auto card = [&](const QString& id) { return preview.findChild<QWidget*>("preview-" + id); };
  // Gives the control if the card has exactly one of that kind, and null for none or several. A
  // control doubled by mistake therefore fails the check as well.
  const auto only = [&]<class T>(const QString& id, T*) {
    const QList<T*> found = card(id)->template findChildren<T*>();
    return found.size() == 1 ? found.first() : nullptr;
  };

  struct Text {
    QString id, caption, hint;
    int height;
  };
  // "  Beruf  " loses its outer blanks and gains " *" because it is required. The other two are
  // optional and show their label alone.
  for (const Text& c : QList<Text>{{"t", "Beruf *", "", 40}, {"n", "Größe", "0", 40}, {"d", "Seit", "TT.MM.JJJJ", 40}}) {
    ASSERT_NE(card(c.id), nullptr) << c.id;
    EXPECT_TRUE(labelTexts(card(c.id)).contains(c.caption)) << c.id << labelTexts(card(c.id)).join("|").toStdString();
    QLineEdit* edit = only(c.id, static_cast<QLineEdit*>(nullptr));
    ASSERT_NE(edit, nullptr) << c.id;
    EXPECT_EQ(edit->placeholderText(), c.hint) << c.id;
    EXPECT_TRUE(edit->text().isEmpty()) << c.id;
  }
  EXPECT_NE(card("d")->findChild<QWidget*>("anamnesis-date-pick-d"), nullptr) << "the date field's calendar button";
  QPlainTextEdit* area = only(QString("a"), static_cast<QPlainTextEdit*>(nullptr));
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->height(), 72);
  EXPECT_EQ(area->placeholderText(), "");

  auto* yesNo = card("y")->findChild<ui::YesNoToggle*>("anamnesis-yesno");
  ASSERT_NE(yesNo, nullptr);
  // Neither side is chosen, which differs from a "Nein": an unanswered question must not look
  // answered.
  EXPECT_FALSE(yesNo->segmentSelected(true));
  EXPECT_FALSE(yesNo->segmentSelected(false));
  ui::OptionGrid* chips = only(QString("s"), static_cast<ui::OptionGrid*>(nullptr));
  ASSERT_NE(chips, nullptr);
  EXPECT_EQ(chips->columns(), 1) << "two columns only while each is 200 wide";
  // Of "Lauf", a blank and " Rad " two choices remain, and in one column they make two rows.
  EXPECT_EQ(chips->rows(), 2) << "the blank choice is left out";
  EXPECT_FALSE(labelTexts(card("s")).contains(kNoOptions));
  // A question whose options are all blank shows the hint instead of an empty grid.
  EXPECT_EQ(card("m")->findChild<ui::OptionGrid*>(), nullptr);
  EXPECT_TRUE(labelTexts(card("m")).contains(kNoOptions));

  // This field was marked as required on purpose. Its text must still stand without the asterisk,
  // since there is nothing to answer.
  EXPECT_TRUE(labelTexts(card("i")).contains("Bitte nüchtern kommen")) << "an info question carries no required mark";
  EXPECT_TRUE(card("i")->findChildren<QLineEdit*>().isEmpty());
  auto* drawing = card("w")->findChild<ui::AnamnesisDrawingField*>("drawing-w");
  ASSERT_NE(drawing, nullptr);
  EXPECT_TRUE(drawing->data().strokes.isEmpty());

  EXPECT_TRUE(labelTexts(&preview).contains("Beschwerden: Körperkarte, Schmerzstärke, Dauer"));
  EXPECT_TRUE(labelTexts(&preview).contains("So sieht der Bogen für Patienten aus"));
  // Nothing in it takes the keyboard's focus.
  for (QWidget* w : preview.findChildren<QWidget*>()) EXPECT_EQ(w->focusPolicy(), Qt::NoFocus) << w->metaObject()->className();
}

// Edits the model alone and never touches the preview, so each change seen must have come through
// the model's own notice. The edits are made in groups, with one settle for each.
TEST(FormLivePreview, FollowsEveryEditOfTheForm) {
  QWidget host;
  FormEditorViewModel* model = previewModel({{"q", "Beruf", AnamnesisFieldType::text, false, {}, QString("Start"), {}}}, &host);
  FormLivePreview preview(model, false, {});
  preview.resize(560, 1600);
  preview.show();
  // Deferred deletions are run too. Otherwise controls of the former type would still be found in
  // the card.
  const auto settle = [] { drainPostedEvents(tolvane::testing::Deletions::run); };
  // The card is searched on each use, because an edit may put a new widget in its place.
  const auto card = [&] { return preview.findChild<QWidget*>("preview-q"); };
  settle();
  EXPECT_TRUE(labelTexts(&preview).contains("Aufnahme"));
  EXPECT_TRUE(labelTexts(&preview).contains("Start"));

  // A label of blanks shows as "…", and the required mark follows it as it would any other label.
  model->setFieldLabel("q", "   ");
  model->setFieldRequired("q", true);
  settle();
  EXPECT_TRUE(labelTexts(card()).contains("… *")) << "a question without a label keeps its place";
  model->changeFieldType("q", AnamnesisFieldType::select);
  model->setFieldLabel("q", "Sport");
  model->setFieldOptions("q", {"Lauf", "Rad", "Tennis"});
  settle();
  ASSERT_NE(card()->findChild<ui::OptionGrid*>(), nullptr);
  // The preview is 560 wide here, which leaves two columns of at least 200; at 380 in the test
  // before there was one.
  EXPECT_EQ(card()->findChild<ui::OptionGrid*>()->columns(), 2);
  EXPECT_TRUE(card()->findChildren<QLineEdit*>().isEmpty()) << "the old type's control went";
  model->changeFieldType("q", AnamnesisFieldType::yesno);
  model->renameSection(model->sections()[0].id, "Freizeit");
  // A name of blanks counts as none, so the preview falls back to "Ohne Namen".
  model->setName("  ");
  model->setShowComplaints(false);
  settle();
  EXPECT_NE(card()->findChild<QWidget*>("anamnesis-yesno-ja"), nullptr);
  EXPECT_TRUE(labelTexts(&preview).contains("Freizeit"));
  EXPECT_FALSE(labelTexts(&preview).contains("Start"));
  EXPECT_TRUE(labelTexts(&preview).contains("Ohne Namen"));
  EXPECT_FALSE(labelTexts(&preview).contains("Beschwerden: Körperkarte, Schmerzstärke, Dauer"));

  const QString empty = model->addSection(QString("Später"));
  settle();
  EXPECT_FALSE(labelTexts(&preview).contains("Später")) << "a section without questions is not shown";
  // This was the last question. Both sections are now empty, so the preview shows its hint in
  // place of any section.
  model->deleteField("q");
  settle();
  EXPECT_EQ(card(), nullptr);
  EXPECT_TRUE(labelTexts(&preview).contains("Noch keine Felder — links ein Feld hinzufügen."));
  EXPECT_FALSE(empty.isEmpty());
}

// A tap in the preview is meant to find the question in the editor, not to fill it in. The test
// taps the yes side of a toggle, the place where an answer would most easily slip through.
TEST_F(PageFixture, ATapOnAPreviewControlOpensItsQuestionAndAnswersNothing) {
  QList<AnamnesisField> fields = twoSections();
  // Eight tall text questions push the last one below the visible part, so the preview has to be
  // scrolled to reach it.
  for (int i = 0; i < 8; ++i)
    fields << AnamnesisField{QString("t%1").arg(i), "Verlauf", AnamnesisFieldType::textarea, false, {}, QString("B"), {}};
  fields << AnamnesisField{"y", "Raucher", AnamnesisFieldType::yesno, false, {}, QString("B"), {}};
  open(fields, 1300, 700);
  auto* column = child<QScrollArea>("form-editor-preview-column");
  ASSERT_NE(column, nullptr);
  // The tapped question is the last one, so the column is moved to its end. That position is
  // remembered, to see that the tap does not make it jump.
  column->verticalScrollBar()->setValue(column->verticalScrollBar()->maximum());
  const int place = column->verticalScrollBar()->value();
  ASSERT_GT(place, 0) << "the preview is taller than the page";
  drainPostedEvents();
  QWidget* card = child("preview-y");
  ASSERT_NE(card, nullptr);
  auto* yes = card->findChild<QWidget*>("anamnesis-yesno-ja");
  ASSERT_NE(yes, nullptr);
  ASSERT_TRUE(yes->isVisible());
  QWindow* native = page->windowHandle();
  ASSERT_NE(native, nullptr);
  // The place is given relative to the page, as the events go to its window and not to the toggle.
  const QPoint at = yes->mapTo(page.get(), yes->rect().center());
  const QPointF global = page->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  // Sent to the native window, the click is passed to whichever widget lies under that point, as a
  // real one would be. Sent to the toggle directly, it would go past whatever keeps the control
  // from answering.
  QGuiApplication::sendEvent(native, &press);
  // The last button argument is the state after the event, so it holds the left button for the
  // press and none for the release.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QGuiApplication::sendEvent(native, &release);
  drainPostedEvents();
  EXPECT_EQ(page->model().expandedFieldId(), QString("y")) << "the tap reached the question's card";
  EXPECT_FALSE(page->model().isDirty());
  // Opening the question may rebuild the preview, so the card and the column are looked up again
  // before they are checked.
  QWidget* again = child("preview-y");
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(again->findChild<ui::YesNoToggle*>("anamnesis-yesno")->segmentSelected(true))
      << "the preview answers nothing";
  auto* rebuilt = child<QScrollArea>("form-editor-preview-column");
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_EQ(rebuilt->verticalScrollBar()->value(), place) << "the tapped question stays in view";
}

}  // namespace
}  // namespace tolvane::questionnaires
