// The settings rows and card pieces and the small shared views.
#include "UiInput.h"
#include "UiTestSupport.h"
#include "ui/cards/SettingCards.h"
#include "ui/components/AnchoredPanel.h"
#include "ui/components/SmallViews.h"
#include "ui/feedback/TextController.h"
#include "ui/fields/LabeledTextField.h"
#include "ui/fields/SelectField.h"
#include "ui/images/SupabaseImage.h"
#include "ui/routes/Routes.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVariantAnimation>
#include <gtest/gtest.h>

namespace tolvane::ui {
namespace {

// The caller owns the window and wraps it in a unique_ptr; widgets made with it as parent are
// deleted along with it.
QWidget* shownWindow(QSize size = {800, 600}) {
  auto* w = new QWidget;
  w->resize(size);
  w->show();
  return w;
}

// Sends the enter or leave event straight to the widget, so the tests need no real pointer.
// sendEvent returns after the handler has run, and the new hover state can be checked on the next
// line.
void hover(QWidget* w, bool inside) {
  if (inside) {
    const QPointF at(w->rect().center());
    QEnterEvent enter(at, at, w->mapToGlobal(at));
    QApplication::sendEvent(w, &enter);
  } else {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
  }
}

// Sets neither key nor onChanged, so a choice made in these rows reports to nobody. With
// std::nullopt the row has no value and shows its label instead.
SettingsChoiceFieldParams rasterParams(std::optional<QString> value) {
  SettingsChoiceFieldParams p;
  p.icon = IconGlyph{0xE8B5};
  p.valueLabel = std::move(value);
  p.label = QStringLiteral("Terminraster");
  p.optionLabels = {QStringLiteral("15 Minuten"), QStringLiteral("20 Minuten"), QStringLiteral("30 Minuten"),
                    QStringLiteral("60 Minuten")};
  return p;
}

// Thirty options are more than the panel has room for, so its height ends at the cap of 360. The
// callback looks at the layer at the moment it is called, which proves the order: the list closes
// first, then the choice is reported.
TEST(SettingsChoiceFieldTest, TheListOpensBelowAsWideAsTheRowAndClosesBeforeTheChoice) {
  std::unique_ptr<QWidget> window(shownWindow());
  QStringList options;
  for (int i = 0; i < 30; ++i) options << QStringLiteral("%1 Minuten").arg(i);
  bool closedFirst = false;
  int chosen = -1;
  // Declared ahead of the parameters because onChanged captures it by reference; it is assigned
  // before choose can trigger the callback.
  SettingsChoiceField* field = nullptr;
  SettingsChoiceFieldParams p;
  p.key = QStringLiteral("online_booking_same_day");
  p.valueLabel = QStringLiteral("45 Minuten");  // not among the options
  p.label = QStringLiteral("Terminraster");
  p.optionLabels = options;
  p.onChanged = [&](int i) {
    chosen = i;
    // A layer that is already gone and one that is merely hidden both count as closed.
    closedFirst = !field->openLayer() || !field->openLayer()->isVisible();
  };
  field = new SettingsChoiceField(p, window.get());
  field->setGeometry(40, 100, 300, 48);
  EXPECT_EQ(field->shownText(), QStringLiteral("45 Minuten"));
  field->openList();
  ASSERT_NE(field->openLayer(), nullptr);
  ASSERT_NE(field->listAnimation(), nullptr);
  // Jumps the animation to its end instead of waiting, since the panel's height is still growing
  // from 0 until then.
  field->listAnimation()->setCurrentTime(SettingsChoiceField::kListOpenMs);  // unfolded
  const QRect panel = field->openLayer()->panel()->geometry();
  EXPECT_EQ(panel.left(), 40);
  // The field's top plus its height plus a gap of 4 gives 152.
  EXPECT_EQ(panel.top(), 100 + 48 + 4);
  EXPECT_EQ(panel.width(), 300);
  EXPECT_EQ(panel.height(), 360);
  testing::maybeSaveImage(window->grab().toImage(), QStringLiteral("settings-choice-open"));
  field->choose(2);
  EXPECT_EQ(chosen, 2);
  EXPECT_TRUE(closedFirst);
}

TEST(SettingsChoiceFieldTest, AValueShowsInAnIconTextFieldWhoseEditActionIsTheList) {
  std::unique_ptr<QWidget> window(shownWindow({420, 200}));
  auto* empty = new SettingsChoiceField(rasterParams(std::nullopt), window.get());
  empty->setGeometry(20, 20, 380, 48);
  auto* chosen = new SettingsChoiceField(rasterParams(QStringLiteral("30 Minuten")), window.get());
  chosen->setGeometry(20, 90, 380, 48);
  empty->show();
  chosen->show();
  testing::drainEvents();
  const QImage image = testing::renderWidget(*window, QColor(Qt::black));
  testing::maybeSaveImage(image, QStringLiteral("settings-choice-rows"));

  // Without a value: the label on the primary-container pill.
  EXPECT_EQ(empty->valueRow(), nullptr);
  // The probe lies at the middle of the 380 wide row and 4 below its top edge, where the pill has
  // its fill and no text. The distance of 30 leaves room for small colour differences in drawing.
  EXPECT_LT(testing::colorDistance(image.pixelColor(20 + 190, 20 + 4), primaryContainerOf(empty)), 30);
  // With one: the value's label in a row that is never typed into.
  IconTextField* row = chosen->valueRow();
  ASSERT_NE(row, nullptr);
  auto* text = row->findChild<QLabel*>();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), QStringLiteral("30 Minuten"));
  // The same spot in the second row still shows the black that renderWidget was given as
  // background.
  EXPECT_EQ(image.pixelColor(20 + 190, 90 + 4), QColor(Qt::black));  // no pill behind it
  testing::tap(row, QPoint(200, 24));
  EXPECT_FALSE(row->editing());
  // The tap reaches the edit action of the row, which opens the list here, so editing stays false
  // and a layer exists.
  ASSERT_NE(chosen->openLayer(), nullptr);
  chosen->choose(0);
  // The closed layer is let go when the events run; until then openLayer may still return it.
  testing::drainEvents();
  EXPECT_EQ(chosen->openLayer(), nullptr);

  // The hover button is the dropdown arrow and opens the list as well.
  hover(row, true);
  // The edit button belongs to the hover state, so the fade is brought to its end before the tap.
  row->hoverFade()->setCurrentTime(IconTextField::kHoverFadeMs);
  ASSERT_NE(row->editButton(), nullptr);
  testing::tap(row->editButton(), QPoint(20, 20));
  EXPECT_FALSE(row->editing());
  EXPECT_NE(chosen->openLayer(), nullptr);
  chosen->openLayer()->close();
}

// Compares the panel's height at 0, at half time and at the end. The halfway value is only
// bounded, not fixed, so the easing curve may change without breaking the test. The top must stay
// at 152 while the height grows.
TEST(SettingsChoiceFieldTest, TheListUnfoldsOverTwoHundredMillisecondsAndJumpsUnderReduceMotion) {
  std::unique_ptr<QWidget> window(shownWindow());
  auto* field = new SettingsChoiceField(rasterParams(std::nullopt), window.get());
  field->setGeometry(40, 100, 300, 48);
  field->openList();
  ASSERT_NE(field->openLayer(), nullptr);
  // A QPointer becomes null if the field deletes the animation, where a raw pointer would dangle.
  QPointer<QVariantAnimation> grow = field->listAnimation();
  ASSERT_NE(grow, nullptr);
  EXPECT_EQ(grow->duration(), SettingsChoiceField::kListOpenMs);
  QWidget* panel = field->openLayer()->panel();
  EXPECT_EQ(panel->height(), 0);
  grow->setCurrentTime(SettingsChoiceField::kListOpenMs / 2);
  const int halfway = panel->height();
  grow->setCurrentTime(SettingsChoiceField::kListOpenMs);
  const int full = panel->height();
  EXPECT_GT(halfway, 0);
  EXPECT_LT(halfway, full);
  EXPECT_EQ(panel->geometry().top(), 100 + 48 + 4);  // unfolds downwards from its place
  field->openLayer()->close();
  // Lets the closed layer go before the list is opened a second time.
  testing::drainEvents();

  // Holds for the rest of the test. From here on no animation is made, and the panel must have its
  // full height as soon as openList returns.
  testing::ReducedMotion reduced;
  field->openList();
  ASSERT_NE(field->openLayer(), nullptr);
  EXPECT_EQ(field->listAnimation(), nullptr);
  EXPECT_EQ(field->openLayer()->panel()->height(), full);
  field->openLayer()->close();
}

// The button exists from the start but is hidden in a box 24 wide. Hovering widens the box to 40
// and fades the button in, and leaving reverses both. The test steps through the fade by setting
// its time, so it does not depend on how fast it runs.
TEST(IconTextFieldTest, TheEditButtonFadesInOnHoverAndOutAfterOverThreeHundredMilliseconds) {
  std::unique_ptr<QWidget> window(shownWindow({420, 100}));
  TextController text(QStringLiteral("Praxis Nord"));
  int edits = 0;
  IconTextFieldParams p;
  p.icon = IconGlyph{0xE0AF};
  p.controller = &text;
  p.onEditStart = [&] { ++edits; };
  auto* row = new IconTextField(p, window.get());
  row->setGeometry(10, 10, 400, 48);
  row->show();
  testing::drainEvents();
  QWidget* button = row->editButton();
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->isVisible());
  EXPECT_EQ(button->parentWidget()->size(), QSize(24, 40));  // the empty box at rest

  hover(row, true);
  EXPECT_TRUE(row->hovered());
  // Hovering must reuse the same button: a new one would leave the pointer held here dangling.
  EXPECT_EQ(row->editButton(), button);  // no rebuild on hover
  EXPECT_EQ(row->hoverFade()->state(), QAbstractAnimation::Running);
  EXPECT_EQ(row->hoverFade()->duration(), IconTextField::kHoverFadeMs);
  row->hoverFade()->setCurrentTime(IconTextField::kHoverFadeMs / 2);
  EXPECT_TRUE(button->isVisible());
  // The box has its full width halfway through the fade already, so the button has room while it
  // is still appearing.
  EXPECT_EQ(button->parentWidget()->width(), 40);
  row->hoverFade()->setCurrentTime(IconTextField::kHoverFadeMs);
  testing::maybeSaveImage(testing::renderWidget(*window), QStringLiteral("icon-text-field-hovered"));
  testing::tap(button, QPoint(20, 20));
  EXPECT_EQ(edits, 1);

  hover(row, false);
  EXPECT_TRUE(button->testAttribute(Qt::WA_TransparentForMouseEvents));  // fading out takes no taps
  // The end is read from the animation, so this step holds whatever time the fading out takes.
  row->hoverFade()->setCurrentTime(row->hoverFade()->duration());
  EXPECT_FALSE(button->isVisible());
  EXPECT_EQ(button->parentWidget()->size(), QSize(24, 40));

  testing::ReducedMotion reduced;
  hover(row, true);
  // With reduced motion the fade does not run, yet the button must be visible at once.
  EXPECT_NE(row->hoverFade()->state(), QAbstractAnimation::Running);
  EXPECT_TRUE(button->isVisible());
}

// The top is the field's top plus its height plus 4: 560 + 30 + 4 = 594 and 0 + 40 + 4 = 44. Left
// edge and width come from the field. Without a limit the wanted 300 is kept, and with one the
// wanted 500 is cut to 360.
TEST(AnchoredPanelTest, ThePanelStaysBelowItsFieldAlsoNearTheBottom) {
  EXPECT_EQ(anchoredPanelGeometry(QRect(10, 560, 200, 30), 300, std::nullopt), QRect(10, 594, 200, 300));
  EXPECT_EQ(anchoredPanelGeometry(QRect(0, 0, 120, 40), 500, 360), QRect(0, 44, 120, 360));
}

// Two fields share one controller. The first is busy, so save neither reports the text nor ends
// the editing. The second saves when the focus leaves, but only if the text differs from what was
// there before or was saved last.
TEST(IconTextFieldTest, EnterWhileBusyIsIgnoredAndLeavingSavesOnlyAChangedText) {
  std::unique_ptr<QWidget> window(shownWindow());
  TextController text(QStringLiteral("Praxis Nord"));
  QStringList saved;
  IconTextFieldParams p;
  p.icon = IconGlyph{0xE0AF};
  p.controller = &text;
  p.busy = true;
  // Puts the field into editing from the start, so save can be called without a tap first.
  p.editingAfterSave = true;
  p.onSubmitted = [&](const QString& t) { saved << t; };
  IconTextField busy(p, window.get());
  ASSERT_TRUE(busy.editing());
  busy.save();
  EXPECT_TRUE(saved.isEmpty());
  EXPECT_TRUE(busy.editing());

  p.busy = false;
  p.saveOnLeaving = true;
  auto* leaving = new IconTextField(p, window.get());
  leaving->setGeometry(0, 0, 400, 48);
  testing::drainEvents();
  // The focus events have to reach the inner input widget, not the row around it.
  QWidget* input = leaving->input()->input();
  auto focus = [input](QEvent::Type type) {
    QFocusEvent e(type, Qt::TabFocusReason);
    QApplication::sendEvent(input, &e);
  };
  focus(QEvent::FocusIn);
  focus(QEvent::FocusOut);  // unchanged: nothing saved
  EXPECT_TRUE(saved.isEmpty());
  focus(QEvent::FocusIn);
  // The change comes through the controller between focus in and focus out, as typing would bring
  // it.
  text.setText(QStringLiteral("Praxis Süd"));
  focus(QEvent::FocusOut);
  focus(QEvent::FocusIn);
  focus(QEvent::FocusOut);  // saved once, not again
  testing::drainEvents();
  // The list keeps duplicates, so a second save on the last focus out would show up here.
  EXPECT_EQ(saved, QStringList{QStringLiteral("Praxis Süd")});
}

// toggle and isChecked take an index into the items, while the selection holds values. "Archiv"
// has no row, so no toggle can reach it and it keeps its place in front. MT goes on and off again,
// KG is added behind "Archiv".
TEST(CheckListMenuTest, AnInitialItemOutsideTheItemsStaysSelected) {
  QList<std::pair<QString, bool>> reported;
  CheckListMenu menu({QStringLiteral("KG"), QStringLiteral("MT")}, {QStringLiteral("Archiv")},
                     [](const QVariant& v) { return v.toString(); },
                     [&](const QVariant& v, bool on) { reported.append({v.toString(), on}); });
  menu.toggle(1);
  menu.toggle(0);
  menu.toggle(1);
  EXPECT_EQ(reported, (QList<std::pair<QString, bool>>{{"MT", true}, {"KG", true}, {"MT", false}}));
  EXPECT_EQ(menu.selection(), (QVariantList{QStringLiteral("Archiv"), QStringLiteral("KG")}));
  EXPECT_TRUE(menu.isChecked(0));
  EXPECT_FALSE(menu.isChecked(1));
}

TEST(CheckListMenuTest, RowsAreKitCheckboxesInThePrimaryColourThatFollowATapAtOnce) {
  std::unique_ptr<QWidget> window(shownWindow({300, 200}));
  QList<std::pair<QString, bool>> reported;
  auto* menu = new CheckListMenu({QStringLiteral("KG"), QStringLiteral("MT")}, {QStringLiteral("MT")},
                                 [](const QVariant& v) { return v.toString(); },
                                 [&](const QVariant& v, bool on) { reported.append({v.toString(), on}); }, window.get());
  menu->setGeometry(0, 0, 300, menu->sizeHint().height());
  menu->show();
  testing::drainEvents();
  const QList<CheckboxRow*> rows = menu->findChildren<CheckboxRow*>();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_FALSE(rows[0]->value());
  EXPECT_TRUE(rows[1]->value());
  EXPECT_EQ(rows[0]->boxColor(), primaryColor(menu));
  const QImage image = testing::renderWidget(*menu, primaryContainerOf(menu));
  testing::maybeSaveImage(image, QStringLiteral("check-list-menu"));
  // The checked box is filled with the primary colour.
  const QRect checked(rows[1]->mapTo(menu, QPoint(0, 0)), rows[1]->size());
  // The probe is 5 from the row's left edge at half its height, which lies within the box. The
  // rectangle was mapped to the menu first, because the image has the menu's coordinates.
  EXPECT_LT(testing::colorDistance(image.pixelColor(checked.left() + 5, checked.center().y()), primaryColor(menu)), 40);
  testing::tap(rows[0], QPoint(rows[0]->width() / 2, rows[0]->height() / 2));
  EXPECT_EQ(reported, (QList<std::pair<QString, bool>>{{"KG", true}}));
  // No events are run after the tap, so the row and the menu must both have changed during it.
  EXPECT_TRUE(rows[0]->value());
  EXPECT_TRUE(menu->isChecked(0));
}


// An empty version gives an empty text instead of the bare word. Passing an empty string to
// VersionLabel is not the same as leaving the argument out: the second takes the compiled version.
TEST(VersionLabelTest, NeverVersionWithoutANumber) {
  EXPECT_EQ(versionLabelText(QString()), QString());
  EXPECT_EQ(versionLabelText(QStringLiteral("1.4.2")), QStringLiteral("Version 1.4.2"));
  EXPECT_EQ(VersionLabel(Qt::white, QString()).text(), QString());
  EXPECT_FALSE(compiledAppVersion().isEmpty());
  EXPECT_EQ(VersionLabel(Qt::white).text(), QStringLiteral("Version ") + compiledAppVersion());
}

// The field ends at 380 in a window 400 high, and the panel still opens below it at 384 instead of
// moving above.
TEST(MultiSelectDropdownTest, OpensBelowTheFieldAsWideAsItAndReportsEveryToggle) {
  std::unique_ptr<QWidget> window(shownWindow({600, 400}));
  auto* field = new QWidget(window.get());
  field->setGeometry(20, 340, 240, 40);  // near the bottom
  QVariantList reported;
  AnchoredPanelLayer* layer = openMultiSelectDropdown(
      field, {1, 2, 3}, {2}, [](const QVariant& v) { return QStringLiteral("Raum %1").arg(v.toInt()); },
      [&](const QVariant& v, bool) { reported << v; });
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->panel()->geometry().top(), 340 + 40 + 4);
  EXPECT_EQ(layer->panel()->geometry().left(), 20);
  EXPECT_EQ(layer->panel()->width(), 240);
  auto* menu = layer->findChild<CheckListMenu*>();
  ASSERT_NE(menu, nullptr);
  menu->toggle(0);
  menu->toggle(1);
  // Item 1 is switched on and item 2, selected at the start, is switched off. Both are reported,
  // and the panel stays open in between.
  EXPECT_EQ(reported, (QVariantList{1, 2}));
  EXPECT_TRUE(layer->isVisible());
  layer->close();
}

QCoro::Task<std::optional<PdfPageRenderer>> noPdf() { co_return std::nullopt; }
QCoro::Task<std::optional<PdfPageRenderer>> failing() {
  // Thrown inside the coroutine, so the exception travels in the task and surfaces where the task
  // is awaited. The co_return below is not reached, but it makes this function a coroutine;
  // without it the exception would leave the call itself.
  throw std::runtime_error("offline");
  co_return std::nullopt;
}
QCoro::Task<std::optional<PdfPageRenderer>> onePage() {
  // Returns a square image of the asked width for whatever page is wanted.
  co_return PdfPageRenderer([](int, int w) { return QImage(w, w, QImage::Format_RGB32); });
}

// A loader that finds nothing and one that fails must end in the same state with the same notice.
// A loaded PDF instead hands its renderer to the builder.
TEST(SentItemPdfViewTest, NoPdfOrAFailedLoadShowsTheNoticeNeverASpinner) {
  for (SentItemPdfLoader loader : {SentItemPdfLoader(&noPdf), SentItemPdfLoader(&failing)}) {
    SentItemPdfView view(loader, Qt::black, Qt::white, [](QWidget* parent, PdfPageRenderer) { return new QWidget(parent); });
    testing::drainEvents();
    EXPECT_EQ(view.state(), SentItemPdfView::State::none);
    auto* text = view.findChild<ThemedText*>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("Zu diesem Brief liegt kein PDF vor."));
  }
  bool built = false;
  SentItemPdfView view(&onePage, Qt::black, Qt::white, [&](QWidget* parent, PdfPageRenderer render) {
    // Rendering inside the builder proves that the renderer it receives is the loader's own and
    // usable at that point.
    built = !render(0, 10).isNull();
    return new QWidget(parent);
  });
  testing::drainEvents();
  EXPECT_EQ(view.state(), SentItemPdfView::State::preview);
  EXPECT_TRUE(built);
}

// The stacked initials ignore the line limit of 1 and give M and O, one from each name. The full
// name needs more than two lines at a width of 90, so the number shown equals the limit, 2 and
// then 1.
TEST(AppointmentNameTextTest, StackedInitialsTakeTwoLinesAndFullNamesWrapToTheLimit) {
  Patient p;
  p.firstName = QStringLiteral("Maximiliane Theresa Konstanze");
  p.lastName = QStringLiteral("Oberhuber-Wittelsbach");
  AppointmentNameText stacked(&p, AppointmentNameVariant::initialsStacked, 1);
  stacked.resize(100, 40);
  EXPECT_EQ(stacked.shownLines(), (QStringList{QStringLiteral("M"), QStringLiteral("O")}));
  AppointmentNameText full(&p, AppointmentNameVariant::full, 2);
  full.resize(90, 60);
  EXPECT_EQ(full.shownLines().size(), 2);
  AppointmentNameText one(&p, AppointmentNameVariant::full, 1);
  one.resize(90, 60);
  EXPECT_EQ(one.shownLines().size(), 1);
  p.deleted = true;
  // text holds the whole name with its suffix, however few lines are shown.
  EXPECT_EQ(AppointmentNameText(&p, AppointmentNameVariant::full, 1).text(),
            QStringLiteral("Maximiliane Theresa Konstanze Oberhuber-Wittelsbach (gelöscht)"));
}

}  // namespace
}  // namespace tolvane::ui
