/*
 * Checks dialogs on two levels: functions that turn AppDialogParams into buttons, key bindings and
 * widths, and live dialogs opened over a page in a shown window. The fixture sends keys to
 * whichever widget has the focus, since the focus decides what Enter does. The finished signal
 * delivers 1 for confirmed, 0 for cancelled and -1 for closed without an answer; result variables
 * start at 99, so a dialog that is still open can be told apart. Further tests put the
 * unsaved-changes guard between a page and the pop or window close that would remove it.
 */
#include "UiTestSupport.h"
#include "core/Stream.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"
#include "ui/theme/Motion.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::ui;
using namespace tolvane::ui::testing;

namespace {

// Keeps the order of the specs, so one comparison checks both which buttons exist and how they are
// arranged.
QList<QString> buttonLabels(const QList<DialogButtonSpec>& specs) {
  QList<QString> out;
  for (const auto& s : specs) out << s.label;
  return out;
}

TEST(DialogButtonsTest, TheButtonTable) {
  AppDialogParams p;
  p.confirmLabel = QStringLiteral("OK");
  // No cancel label was set, so "Abbrechen" is the default of the params. Clearing that label, as
  // done below, removes the button.
  QList<DialogButtonSpec> b = dialogButtons(p, nullptr);
  EXPECT_EQ(buttonLabels(b), QList<QString>({"Abbrechen", "OK"}));
  EXPECT_EQ(b[0].icon, icons::close);
  EXPECT_EQ(b[1].icon, icons::check);
  EXPECT_EQ(b[1].background, QColor(Qt::white));
  EXPECT_EQ(b[1].foreground, QColor(0x055D55));
  EXPECT_FALSE(b[0].border);  // a message keeps the outline's own colours

  p.cancelLabel.clear();
  EXPECT_EQ(buttonLabels(dialogButtons(p, nullptr)), QList<QString>({"OK"}));

  AppDialogParams info;
  info.showConfirm = false;
  info.cancelLabel = QStringLiteral("Schließen");
  EXPECT_EQ(buttonLabels(dialogButtons(info, nullptr)), QList<QString>({"Schließen"}));

  AppDialogParams extras;
  extras.extraLabel = QStringLiteral("Weiter");  // no onExtra: not shown
  extras.secondExtraLabel = QStringLiteral("Mehr");  // needs only its label
  b = dialogButtons(extras, nullptr);
  // Extra buttons stand between cancel and confirm, so the indexes shift: b[1] is "Mehr" here and
  // becomes "Weiter" once onExtra is set.
  EXPECT_EQ(buttonLabels(b), QList<QString>({"Abbrechen", "Mehr", "OK"}));
  EXPECT_EQ(b[1].icon, icons::moreHoriz);
  extras.onExtra = [] {};
  b = dialogButtons(extras, nullptr);
  EXPECT_EQ(buttonLabels(b), QList<QString>({"Abbrechen", "Weiter", "Mehr", "OK"}));
  EXPECT_EQ(b[1].icon, icons::arrowForward);

  AppDialogParams save;
  save.confirmLabel = QStringLiteral("Sichern");  // the role decides, not the label
  save.confirmRole = DialogConfirmRole::save;
  EXPECT_EQ(dialogButtons(save, nullptr).last().icon, icons::save);
  EXPECT_TRUE(dialogHasSaveBinding(save));
  // The reverse case: an explicit confirm role takes away the save icon and the save shortcut even
  // though the label reads "Speichern".
  save.confirmLabel = QStringLiteral("Speichern");
  save.confirmRole = DialogConfirmRole::confirm;
  EXPECT_EQ(dialogButtons(save, nullptr).last().icon, icons::check);
  EXPECT_FALSE(dialogHasSaveBinding(save));

  // Without a role the label says it: exactly "Speichern" is a save.
  for (const auto& [label, saves] : {std::pair{QStringLiteral("Speichern"), true},
                                     std::pair{QStringLiteral("Speichern und schließen"), false},
                                     std::pair{QStringLiteral("OK"), false}}) {
    AppDialogParams byLabel;
    byLabel.confirmLabel = label;
    EXPECT_EQ(dialogButtons(byLabel, nullptr).last().icon, saves ? icons::save : icons::check) << label.toStdString();
    EXPECT_EQ(dialogHasSaveBinding(byLabel), saves) << label.toStdString();
  }

  AppDialogParams del;
  del.destructive = true;
  // The destructive red wins over this colour. Such a dialog has no Enter binding either, so a
  // stray key press cannot trigger the deletion.
  del.buttonColor = Qt::blue;
  b = dialogButtons(del, nullptr);
  EXPECT_EQ(b.last().icon, icons::deleteIcon);
  EXPECT_EQ(b.last().background, QColor(0xC34A36));
  EXPECT_FALSE(b.last().foreground);
  EXPECT_FALSE(dialogHasEnterBinding(del));

  AppDialogParams panel;
  panel.kind = ui::DialogAlertKind::panel;
  EXPECT_EQ(dialogButtons(panel, nullptr)[0].border, QColor(0x088177));
  AppDialogParams hidden;
  // Hiding the buttons also drops the Enter binding, so the dialog cannot be confirmed by a key
  // whose button is not on show.
  hidden.hideButtons = true;
  EXPECT_TRUE(dialogButtons(hidden, nullptr).isEmpty());
  EXPECT_FALSE(dialogHasEnterBinding(hidden));
}

TEST(DialogButtonsTest, Widths) {
  // The requested or default width is capped by the available space less a margin: a panel in 600
  // px gets 600 - 80 = 520, a message in 300 px gets 300 - 72 = 228. Space smaller than the margin
  // gives 0, not a negative width. With ample space and no request the defaults are 460 and 380.
  EXPECT_EQ(dialogContentWidth(ui::DialogAlertKind::panel, 560, 600), 520);
  EXPECT_EQ(dialogContentWidth(ui::DialogAlertKind::panel, 560, 60), 0);
  EXPECT_EQ(dialogContentWidth(ui::DialogAlertKind::panel, std::nullopt, 2000), 460);
  EXPECT_EQ(dialogContentWidth(ui::DialogAlertKind::message, std::nullopt, 2000), 380);
  EXPECT_EQ(dialogContentWidth(ui::DialogAlertKind::message, 500, 300), 228);
  // 140 + 150 = 290 leaves a little room in 300, so the buttons stay side by side. 150 + 150 fills
  // the width with nothing left for a gap, so they stack.
  EXPECT_FALSE(dialogButtonsStack(300, {140, 150}));
  EXPECT_TRUE(dialogButtonsStack(300, {150, 150}));
}

class AppDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The override outlives the fixture, so TearDown switches it off for the tests that follow,
    // after the pending events have been handled.
    setReduceMotionOverride(true);
    window.resize(900, 700);
    auto* layout = new QVBoxLayout(&window);
    page = new QWidget(&window);
    layout->addWidget(page);
    window.show();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
  }
  void TearDown() override {
    drainEvents();
    setReduceMotionOverride(false);
  }
  void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, bool repeat = false) {
    QKeyEvent e(QEvent::KeyPress, key, mods, QString(), repeat);
    // Real key presses go to the focus widget, so the helper does the same and uses the window
    // only when nothing has the focus. sendEvent returns after the key was handled, so callers can
    // check the outcome at once.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
    QApplication::sendEvent(target, &e);
  }
  // The result is written through the pointer when the dialog finishes, so the variable must still
  // exist then. Processing events before returning lets the dialog settle its focus, on which the
  // key tests depend.
  AppDialog* open(AppDialogParams p, int* result) {
    AppDialog* d = AppDialog::open(page, std::move(p));
    QObject::connect(d, &AppDialog::finished, d, [result](int r) { *result = r; });
    QApplication::processEvents();
    return d;
  }

  QWidget window;
  QWidget* page = nullptr;
};

TEST_F(AppDialogTest, EnterConfirmsWhenNothingHoldsTheFocus) {
  int result = 99, confirmed = 0;
  AppDialogParams p;
  p.title = QStringLiteral("Übernehmen?");
  p.onConfirm = [&] { ++confirmed; };
  AppDialog* d = open(p, &result);
  // With the focus on the card, Enter reaches the dialog's own binding. On a button it would press
  // that button, as the next test shows.
  EXPECT_EQ(QApplication::focusWidget(), d->card());  // not the first button
  const QImage shot = window.grab().toImage();
  maybeSaveImage(shot, QStringLiteral("dialog_message"));
  press(Qt::Key_Return);
  EXPECT_EQ(confirmed, 1);
  EXPECT_EQ(result, 1);
}

TEST_F(AppDialogTest, EnterOnAFocusedButtonGoesToThatButton) {
  int result = 99, confirmed = 0, cancelled = 0;
  AppDialogParams p;
  p.onConfirm = [&] { ++confirmed; };
  p.onCancel = [&] { ++cancelled; };
  AppDialog* d = open(p, &result);
  d->buttonFor(DialogButtonRole::cancel)->setFocus();
  // Enter on the keypad has its own key code, different from Return. The focused cancel button
  // must receive it, so the dialog ends with 0.
  press(Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(confirmed, 0);
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(result, 0);
}

TEST_F(AppDialogTest, EnterNeverConfirmsADestructiveDialog) {
  int result = 99, discarded = 0;
  AppDialog* d = open(discardChangesDialogParams([&] { ++discarded; }), &result);
  press(Qt::Key_Return);
  EXPECT_EQ(discarded, 0);
  // Still the starting value, so finished has not been emitted and the dialog is open for the
  // Escape that follows.
  EXPECT_EQ(result, 99);
  press(Qt::Key_Escape);
  EXPECT_EQ(result, -1);
  EXPECT_TRUE(d->isClosed());
  AppDialogParams off;
  // Enter can also be switched off for a dialog that is not destructive.
  off.submitOnEnter = false;
  int r2 = 99;
  open(off, &r2);
  press(Qt::Key_Return);
  EXPECT_EQ(r2, 99);
}

TEST_F(AppDialogTest, CtrlSConfirmsFromTheInputFieldOnlyForASave) {
  TextController value(QStringLiteral("Alt"));
  int result = 99;
  AppDialogParams p;
  p.confirmLabel = QStringLiteral("Speichern");
  p.confirmRole = DialogConfirmRole::save;
  p.inputController = &value;
  AppDialog* d = open(p, &result);
  d->inputField()->setFocus();
  press(Qt::Key_Return);  // Enter in the field confirms through the field
  EXPECT_EQ(result, 1);

  int r2 = 99;
  // The params are copied into each dialog, so the same p serves again. Both dialogs share the
  // text controller, which has to outlive them.
  AppDialog* d2 = open(p, &r2);
  d2->inputField()->setFocus();
  press(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(r2, 1);

  // The label begins with "Speichern", but the role is a plain confirm, so Ctrl+S in the field
  // leaves the dialog open and r3 at 99.
  AppDialogParams longer = p;
  longer.confirmLabel = QStringLiteral("Speichern und schließen");
  longer.confirmRole = DialogConfirmRole::confirm;
  int r3 = 99;
  AppDialog* d3 = open(longer, &r3);
  d3->inputField()->setFocus();
  press(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(r3, 99);
  d3->closeWith(std::nullopt);
}

TEST_F(AppDialogTest, CtrlSConfirmsADialogWhoseButtonReadsSpeichern) {
  TextController value(QStringLiteral("Alt"));
  AppDialogParams p;
  // No role is set here, so the exact label alone makes this a save and brings the Ctrl+S binding
  // with it.
  p.confirmLabel = QStringLiteral("Speichern");
  p.inputController = &value;
  int result = 99;
  AppDialog* d = open(p, &result);
  d->inputField()->setFocus();
  press(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(result, 1);
}

TEST_F(AppDialogTest, AfterTwoStackedDialogsCloseThePagesFieldHasTheFocus) {
  auto* field = new QLineEdit(page);
  (new QVBoxLayout(page))->addWidget(field);
  field->show();
  field->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), field);

  int outer = 99, inner = 99;
  AppDialog* first = open(AppDialogParams{}, &outer);
  AppDialog* second = open(AppDialogParams{}, &inner);
  EXPECT_EQ(QApplication::focusWidget(), second->card());
  // Each dialog hands the focus back to what held it before: the second to the first one's card,
  // and the first to the field on the page.
  second->closeWith(true);
  EXPECT_EQ(QApplication::focusWidget(), first->card());
  first->closeWith(true);
  EXPECT_EQ(QApplication::focusWidget(), field);

  // Closed in the other order, the inner one goes back to the page's field too.
  field->setFocus();
  AppDialog* under = open(AppDialogParams{}, &outer);
  AppDialog* over = open(AppDialogParams{}, &inner);
  // With the lower dialog gone first, its card is no longer a valid place to return to. The upper
  // dialog must reach past it to the field that had the focus before both.
  under->closeWith(true);
  over->closeWith(true);
  EXPECT_EQ(QApplication::focusWidget(), field);
}

// A refusal shown under the field after the dialog opened grows the card:
// the message lies inside the scroll area's visible part.
TEST_F(AppDialogTest, AMessageShownAfterOpeningIsVisible) {
  int result = 99;
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new QLineEdit(body));
  auto* message = new QLabel(QStringLiteral("PIN zu einfach. Bitte keine Folge wie 1234."), body);
  message->setWordWrap(true);
  // Hidden before opening, so the dialog is first laid out without the message's height. The
  // confirm callback shows it later, and the card has to grow to make room.
  message->hide();
  column->addWidget(message);
  AppDialogParams p;
  p.title = QStringLiteral("Empfang erstellen");
  p.body = body;
  p.closeOnAction = false;
  p.onConfirm = [&] { message->show(); };
  AppDialog* d = open(p, &result);
  static_cast<AppButton*>(d->buttonFor(DialogButtonRole::confirm))->click();
  // Showing the label only posts the new layout, so the events must run before any geometry is
  // measured.
  drainEvents();
  ASSERT_TRUE(message->isVisible());
  auto* scroll = d->card()->findChild<QScrollArea*>(QStringLiteral("dialogScroll"));
  ASSERT_NE(scroll, nullptr);
  // The label's rectangle is mapped into the viewport's coordinates, so containment means that all
  // of it can be read without scrolling.
  const QRect shown(message->mapTo(scroll->viewport(), QPoint(0, 0)), message->size());
  EXPECT_TRUE(scroll->viewport()->rect().contains(shown))
      << "message at " << shown.y() << "+" << shown.height() << ", visible " << scroll->viewport()->height();
  maybeSaveImage(window.grab().toImage(), QStringLiteral("dialog_refusal"));
  d->closeWith(std::nullopt);
}

TEST_F(AppDialogTest, CloseOnActionOffKeepsTheDialogOpen) {
  int result = 99, confirmed = 0;
  AppDialogParams p;
  // The callback still runs, but the dialog neither closes nor reports a result. Closing is then
  // up to the caller, as at the end of this test.
  p.closeOnAction = false;
  p.onConfirm = [&] { ++confirmed; };
  AppDialog* d = open(p, &result);
  static_cast<AppButton*>(d->buttonFor(DialogButtonRole::confirm))->click();
  EXPECT_EQ(confirmed, 1);
  EXPECT_FALSE(d->isClosed());
  EXPECT_EQ(result, 99);
  d->closeWith(std::nullopt);
}

TEST_F(AppDialogTest, AThrowingCallbackKeepsTheDialogOpen) {
  UncaughtErrorCapture errors;
  int result = 99;
  AppDialogParams p;
  // The exception must not escape from click(). It arrives in the capture as one uncaught error,
  // and the dialog stays open instead of reporting success.
  p.onConfirm = [] { throw std::runtime_error("kaputt"); };
  AppDialog* d = open(p, &result);
  static_cast<AppButton*>(d->buttonFor(DialogButtonRole::confirm))->click();
  EXPECT_FALSE(d->isClosed());
  EXPECT_EQ(errors.errors().size(), 1u);
  d->closeWith(std::nullopt);
}

TEST_F(AppDialogTest, TheMirrorRunsOneWayAndNumericKeepsDigits) {
  TextController value(QStringLiteral("12"));
  int result = 99;
  AppDialogParams p;
  p.inputController = &value;
  p.numericInput = true;
  AppDialog* d = open(p, &result);
  MirroredTextField* field = d->inputField();
  EXPECT_EQ(field->text(), QStringLiteral("12"));
  // Inserted at the end of "12", the text loses its letter and its dash, and 3, 4 and 5 remain.
  // The field and the controller both read "12345".
  field->insert(QStringLiteral("3a4-5"));  // typed or pasted
  EXPECT_EQ(field->text(), QStringLiteral("12345"));
  EXPECT_EQ(value.text(), QStringLiteral("12345"));
  value.setText(QStringLiteral("999"));  // the caller's write does not show
  EXPECT_EQ(field->text(), QStringLiteral("12345"));
  // Cancelling does not write the field's "12345" back, so the caller's "999" survives.
  d->cancel();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(value.text(), QStringLiteral("999"));
}

TEST_F(AppDialogTest, ConfirmDeleteRunsTheDeletionBeforeClosing) {
  int result = 99;
  bool openWhileDeleting = false;
  // Declared before open() because the deletion callback reads it. The callback runs on confirm,
  // and by then the variable has been assigned.
  AppDialog* d = nullptr;
  d = open(confirmDeleteDialogParams(QStringLiteral("Termin löschen?"), QStringLiteral("Wirklich?"),
                                     [&] { openWhileDeleting = !d->isClosed(); }),
           &result);
  d->confirm();
  EXPECT_TRUE(openWhileDeleting);
  EXPECT_EQ(result, 1);
}

// A navigator stand-in: one page whose pop asks the page's check.
class OnePageNavigator : public QWidget, public RouteContainer {
 public:
  explicit OnePageNavigator(QWidget* parent) : QWidget(parent) { page = new QWidget(this); }
  void closeTopRoute() override { ++closed; }
  bool maybePopTopRoute() override {
    // A refused check leaves the count alone. An accepted pop is only counted and the page is
    // kept, so the same page can be asked again.
    if (!askPopCheck(page)) return false;
    ++closed;
    return true;
  }
  QWidget* page;
  int closed = 0;
};

TEST_F(AppDialogTest, TheGuardRefusesThePopAndClosesAfterDiscard) {
  auto* nav = new OnePageNavigator(page);
  nav->show();
  bool changes = true;
  auto* guard = new UnsavedChangesGuard(nav->page, [&] { return changes; });
  // The pop is refused at once and the question stays pending. Its answer comes later and decides
  // whether the page closes.
  EXPECT_FALSE(maybePopCurrentRoute(nav->page));
  EXPECT_EQ(nav->closed, 0);
  ASSERT_NE(guard->pendingQuestion(), nullptr);
  EXPECT_EQ(guard->pendingQuestion()->params().title, QStringLiteral("Änderungen verwerfen?"));
  guard->pendingQuestion()->cancel();  // the page stays
  EXPECT_EQ(nav->closed, 0);
  EXPECT_FALSE(maybePopCurrentRoute(nav->page));
  // The change flag is still true here, so closing after a confirmed discard must not run into the
  // same question again.
  guard->pendingQuestion()->confirm();  // "Verwerfen"
  EXPECT_EQ(nav->closed, 1);
  changes = false;
  EXPECT_TRUE(maybePopCurrentRoute(nav->page));
  EXPECT_EQ(nav->closed, 2);
}

// The window's close control asks about the changes of every guarded page
// in it, the page on top and one further down the stack alike.
TEST_F(AppDialogTest, ClosingTheWindowAsksWhileAGuardedPageHasChanges) {
  // Finds the guard's questions by their title. A closed dialog can remain a child of the window
  // until it is deleted, so closed ones are skipped.
  const auto openQuestions = [this] {
    QList<AppDialog*> open;
    for (AppDialog* d : window.findChildren<AppDialog*>())
      if (!d->isClosed() && d->params().title == QStringLiteral("Änderungen verwerfen?")) open << d;
    return open;
  };
  for (const bool onTop : {true, false}) {
    SCOPED_TRACE(onTop ? "the page on top" : "a page further down");
    window.show();
    QApplication::processEvents();
    auto* editor = new QWidget(page);
    editor->show();
    bool changes = false;
    int discarded = 0;
    new UnsavedChangesGuard(editor, [&] { return changes; }, [&] { ++discarded; });
    // A second guard without changes must neither hold up the window nor add a question of its
    // own.
    new UnsavedChangesGuard(new QWidget(page), [] { return false; });  // never shown, never changed
    if (!onTop) editor->hide();

    EXPECT_TRUE(window.close()) << "nothing unsaved: the window closes at once";
    window.show();
    QApplication::processEvents();

    changes = true;
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(openQuestions().size(), 1);
    EXPECT_FALSE(window.close()) << "a second close while asking";
    ASSERT_EQ(openQuestions().size(), 1) << "asked once";
    openQuestions().first()->cancel();  // "Abbrechen"
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(discarded, 0);

    // A cancelled question gives no leave for later, so the next attempt to close asks again.
    EXPECT_FALSE(window.close());
    ASSERT_EQ(openQuestions().size(), 1);
    openQuestions().first()->confirm();  // "Verwerfen"
    EXPECT_EQ(discarded, 1);
    EXPECT_FALSE(window.isVisible()) << "confirmed: the window closes";
    drainEvents();
    // The guard's callbacks refer to variables of this round, so the page is deleted before those
    // go out of scope.
    delete editor;
  }
  window.show();
  QApplication::processEvents();
}

// The flag is set only after the awaited dialog has closed, which tells a finished wait from an
// empty result. Both pointers must stay valid until then.
QCoro::Task<void> awaitDialog(QWidget* context, AppDialogParams p, bool* done, std::optional<bool>* got) {
  *got = co_await showAppDialog(context, std::move(p));
  *done = true;
}

TEST_F(AppDialogTest, APanelClosesWithoutAResultAndAwaitingWorks) {
  AppDialogParams p;
  p.kind = ui::DialogAlertKind::panel;
  p.width = 560;
  bool done = false;
  // Starts with a value, so finding it empty at the end proves that the coroutine wrote the
  // result.
  std::optional<bool> got = true;
  auto task = awaitDialog(page, p, &done, &got);
  QApplication::processEvents();
  auto* dialog = page->window()->findChild<AppDialog*>();
  ASSERT_NE(dialog, nullptr);
  // The 900 px window has room to spare, so the panel gets the full 560 it asked for.
  EXPECT_EQ(dialog->contentBox()->width(), 560);
  dialog->confirm();
  QApplication::processEvents();
  EXPECT_TRUE(done);
  EXPECT_FALSE(got.has_value());
}

// A dialog without buttons (a panel with its own controls, a message whose
// buttons are hidden) frees everything it built once it has closed.
TEST_F(AppDialogTest, ADialogWithoutButtonsLeavesNoWidgetBehind) {
  for (ui::DialogAlertKind kind : {ui::DialogAlertKind::panel, ui::DialogAlertKind::message}) {
    SCOPED_TRACE(kind == ui::DialogAlertKind::panel ? "panel" : "message");
    drainEvents();
    // Taken after draining, so that widgets left from the previous round do not blur the
    // comparison. Whatever is alive after the close and not in this list was left behind by the
    // dialog.
    const QWidgetList before = QApplication::allWidgets();
    AppDialogParams p;
    p.kind = kind;
    p.title = QStringLiteral("Scannen");
    p.hideButtons = true;
    // Nothing here gives the label a parent or deletes it, so it would show up as a leftover
    // unless the dialog takes charge of its body.
    p.body = new QLabel(QStringLiteral("Rezept auflegen"));
    int result = 99;
    AppDialog* d = open(std::move(p), &result);
    ASSERT_NE(d, nullptr);
    d->closeWith(std::nullopt);
    drainEvents();
    EXPECT_EQ(result, -1);
    QStringList left;
    for (QWidget* w : QApplication::allWidgets())
      if (!before.contains(w)) left << QString::fromLatin1(w->metaObject()->className());
    EXPECT_TRUE(left.isEmpty()) << left.join(QStringLiteral(", ")).toStdString();
  }
}

}  // namespace
