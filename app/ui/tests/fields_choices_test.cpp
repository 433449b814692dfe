// Chips, filter panel, option grid, yes/no toggle, select field, checkbox
// row, switch, therapist chip and divider: rules headless, wiring on
// widgets. Choice components report and never change their own value.
#include "UiTestSupport.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/components/AppTooltip.h"
#include "ui/components/Components.h"
#include "ui/fields/Choices.h"
#include "ui/fields/FieldIcons.h"
#include "ui/fields/SelectField.h"
#include "ui/fields/TherapistChip.h"
#include "ui/scopes/Scopes.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QLabel>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QRawFont>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::ui;
using namespace tolvane::ui::testing;

namespace {

TEST(FieldIconsTest, EveryGlyphExistsInItsFont) {
  for (const IconGlyph& g : fieldicons::all()) {
    // Asks the raw font itself, because an ordinary QFont may silently take a missing glyph from
    // another font and the gap would go unnoticed.
    const QRawFont raw = QRawFont::fromFont(iconFont(g.style, 24));
    ASSERT_TRUE(raw.isValid());
    EXPECT_TRUE(raw.supportsCharacter(uint(g.codePoint))) << std::hex << uint(g.codePoint);
  }
}

TEST(OptionGridRulesTest, ColumnsAndRows) {
  // Arguments are width, wanted columns and the smallest cell width. Zero or fewer wanted columns
  // still give one, so a caller can divide by the result.
  EXPECT_EQ(optionGridColumns(800, 0, 100), 1);
  EXPECT_EQ(optionGridColumns(800, -3, 100), 1);
  EXPECT_EQ(optionGridColumns(400, 2, 200), 1);  // (400 − 4) / 2 = 198
  // (404 − 4) / 2 = 200 just fits; the limit itself is wide enough.
  EXPECT_EQ(optionGridColumns(404, 2, 200), 2);
  EXPECT_EQ(optionGridColumns(1000, 4, 200), 4);
  // Four columns would leave (700 − 12) / 4 = 172, which is too narrow; three leave (700 − 8) / 3,
  // about 230.
  EXPECT_EQ(optionGridColumns(700, 4, 200), 3);
  const auto rows = optionGridRows({"a", "b", "c", "d", "e"}, 2);
  ASSERT_EQ(rows.size(), 3);
  // The short last row is filled up with empty entries to the full column count, which is what
  // keeps its cells as wide as those above.
  EXPECT_EQ(rows[2], (QList<std::optional<QString>>{QStringLiteral("e"), std::nullopt}));
}

TEST(OptionGridTest, FiveOptionsInTwoColumnsLeaveOneEmptyCellAndTapsOnlyReport) {
  QStringList tapped;
  QSet<QString> selected;
  // The grid holds no selection of its own. It asks the first callback whether an option is
  // selected and reports taps through the second.
  OptionGrid grid({"Nie", "Selten", "Manchmal", "Oft", "Immer"}, [&](const QString& o) { return selected.contains(o); },
                  [&](const QString& o) { tapped << o; }, 2, 200);
  // 404 is the narrowest width that still gives two columns of 200, so the later resize to 400
  // drops to one.
  grid.resize(404, 300);
  grid.show();
  drainEvents();
  ASSERT_EQ(grid.columns(), 2);
  EXPECT_EQ(grid.rows(), 3);
  EXPECT_NE(grid.cellAt(2, 0), nullptr);
  EXPECT_EQ(grid.cellAt(2, 1), nullptr);
  EXPECT_EQ(grid.cellAt(0, 0)->width(), grid.cellAt(2, 0)->width());  // equal cells in the short row
  // A release inside the cell is enough for a tap, no press is needed. The position is in the
  // cell's own coordinates.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  // Row 1, column 1 of two columns is option 1 · 2 + 1 = 3, counted from zero: "Oft".
  QApplication::sendEvent(grid.cellAt(1, 1), &release);
  EXPECT_EQ(tapped, QStringList{QStringLiteral("Oft")});
  EXPECT_FALSE(grid.cellAt(1, 1)->selected());  // unchanged until the caller refreshes
  selected << QStringLiteral("Oft");
  // The grid cannot notice that the caller's set has changed; refresh() makes it ask again.
  grid.refresh();
  EXPECT_TRUE(grid.cellAt(1, 1)->selected());
  grid.resize(400, 300);
  drainEvents();
  EXPECT_EQ(grid.columns(), 1);
}

TEST(ChoiceChipsTest, ATapReportsAndShowsNoChangeWithoutTheCaller) {
  QStringList toggled;
  ChoiceChipsParams p;
  p.label = QStringLiteral("Schmerzcharakter");
  p.options = {"stechend", "ziehend", "brennend"};
  p.selected = {QStringLiteral("ziehend")};
  p.onToggle = [&](const QString& o) { toggled << o; };
  ChoiceChipsField field(p);
  ASSERT_EQ(field.chips().size(), 3);
  EXPECT_TRUE(field.chip("ziehend")->selected());
  EXPECT_EQ(field.chip("ziehend")->fillColor(), primaryColor(&field));
  EXPECT_EQ(field.chip("stechend")->borderColor().alpha(), 120);
  field.chip("stechend")->click();
  EXPECT_EQ(toggled, QStringList{QStringLiteral("stechend")});
  EXPECT_FALSE(field.chip("stechend")->selected());
  // The caller passes the complete new selection, not the difference: "ziehend" has to be named
  // again to stay selected.
  field.setSelected({QStringLiteral("stechend"), QStringLiteral("ziehend")});
  EXPECT_TRUE(field.chip("stechend")->selected());
}

TEST(FilterPanelTest, HiddenTakesNoHeightGrowsWhenShownAndHasNoCloseWithoutOnClose) {
  QWidget page;
  auto* col = new QVBoxLayout(&page);
  QList<bool> reported;
  ChoiceChipsParams p;
  p.label = QStringLiteral("Filtern:");
  // An entry is label, selected, and a callback that gets the new state. "Alle" has no callback.
  p.filters = QList<FilterChipEntry>{{QStringLiteral("Alle"), true, {}},
                                     {QStringLiteral("GKV"), false, [&](bool s) { reported << s; }}};
  p.visible = false;
  auto* panel = new ChoiceChipsField(p);
  col->addWidget(panel);
  col->addStretch(1);
  page.resize(600, 400);
  page.show();
  drainEvents();
  EXPECT_EQ(panel->height(), 0);
  EXPECT_EQ(panel->closeButton(), nullptr);
  panel->setPanelVisible(true);
  // Showing the panel starts an animation of its height, which the test drives by hand below.
  // Hiding it under reduced motion has to reach height 0 at once.
  ASSERT_NE(panel->sizeAnimation(), nullptr);
  EXPECT_EQ(panel->sizeAnimation()->duration(), 250);
  EXPECT_EQ(panel->sizeAnimation()->easingCurve(), curves::easeOutCubic());
  panel->sizeAnimation()->setCurrentTime(250);  // the end of the animation, without waiting
  drainEvents();
  EXPECT_GT(panel->height(), 16);
  EXPECT_EQ(panel->height(), panel->targetHeight());
  // The chip is unselected, so the click reports true, the state it would change to. It stays
  // unselected as nobody sets it.
  panel->chip("GKV")->click();
  EXPECT_EQ(reported, QList<bool>{true});
  EXPECT_FALSE(panel->chip("GKV")->selected());
  {
    // The braces end the override before the rest of the test, which builds a second panel.
    ReducedMotion reduced;
    panel->setPanelVisible(false);
    EXPECT_EQ(panel->height(), 0);  // no animation under reduce motion
  }
  int closed = 0;
  // Copies the hidden panel's parameters and adds onClose. That callback alone decides whether a
  // close button exists.
  ChoiceChipsParams withClose = p;
  withClose.visible = true;
  withClose.onClose = [&] { ++closed; };
  ChoiceChipsField closable(withClose);
  ASSERT_NE(closable.closeButton(), nullptr);
  EXPECT_EQ(closable.closeButton()->params().tooltip, QStringLiteral("Filter schließen"));
  closable.closeButton()->click();
  EXPECT_EQ(closed, 1);
}

TEST(YesNoToggleTest, NoneSelectsNothingAndNeinReportsFalse) {
  ReducedMotion reduced;
  QList<bool> reported;
  YesNoToggle toggle(std::nullopt, [&](bool v) { reported << v; });
  toggle.resize(toggle.sizeHint());
  // The toggle is never shown, so its layout has to be run by hand to give the segments their
  // places before an event is sent to one.
  toggle.layout()->activate();
  EXPECT_FALSE(toggle.segmentSelected(true));
  EXPECT_FALSE(toggle.segmentSelected(false));
  // The target is the colour a segment is heading for, independent of how far an animation has
  // come. With no value it is fully transparent.
  EXPECT_EQ(toggle.segmentTargetFill(true).alpha(), 0);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(toggle.segment(false), &release);
  EXPECT_EQ(reported, QList<bool>{false});
  EXPECT_FALSE(toggle.value().has_value());  // the caller sets it
  toggle.setValue(false);
  EXPECT_TRUE(toggle.segmentSelected(false));
  EXPECT_EQ(toggle.segmentTargetFill(false), withOpacity(onPrimaryContainerOf(&toggle), 0.45));
  // Tapping the selected segment reports again, since the toggle does not compare with its value.
  // A caller that wants only changes has to filter them.
  toggle.tap(false);  // again, although selected
  EXPECT_EQ(reported, (QList<bool>{false, false}));
  EXPECT_GE(toggle.segment(true)->sizeHint().width(), 62);
}

TEST(ChoiceOptionTest, ATapCallsOnTapWithoutChangingTheTick) {
  int taps = 0;
  ChoiceOption option(QStringLiteral("Hausbesuch"), false, [&] { ++taps; });
  option.resize(200, 32);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(100, 16), QPointF(100, 16), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  // Hits the option in its middle, not on a tick box, so the whole row answers to a tap.
  QApplication::sendEvent(&option, &release);
  EXPECT_EQ(taps, 1);
  EXPECT_FALSE(option.ticked());
}

// Fixed colours let the look rules be checked without a widget or a theme.
const SelectColors kColors{QColor(0x06675F), Qt::white, QColor(0x088177), QColor(0x055D55), QColor(0xC34A36),
                           QColor(0x055D55)};

TEST(SelectFieldRulesTest, Looks) {
  // The four flags are, judging by the looks they give: value missing, dark surface, pill style,
  // no border.
  const SelectFieldLook missing = selectDropDownLook(kColors, true, false, false, false);
  EXPECT_EQ(missing.label, kColors.error);
  EXPECT_EQ(missing.border, kColors.error);
  EXPECT_EQ(missing.borderWidth, 2);
  const SelectFieldLook fine = selectDropDownLook(kColors, false, false, false, false);
  EXPECT_EQ(fine.border, kColors.secondary);
  EXPECT_EQ(fine.borderWidth, 1);
  EXPECT_EQ(fine.focusedBorder, kColors.primary);
  EXPECT_EQ(fine.label, withOpacity(kColors.onPrimaryContainer, 0.85));
  const SelectFieldLook dark = selectDropDownLook(kColors, false, true, false, false);
  EXPECT_EQ(dark.text, kColors.onPrimary);
  EXPECT_EQ(dark.border, withOpacity(kColors.onPrimary, 0.40));
  // A missing value marks a pill by its border alone, 1.5 wide; the label stays at 60 percent ink.
  // The ordinary field above turns both label and border to the error colour.
  const SelectFieldLook pill = selectDropDownLook(kColors, true, false, true, false);
  EXPECT_EQ(pill.border, kColors.error);
  EXPECT_EQ(pill.borderWidth, 1.5);
  EXPECT_EQ(pill.label, withOpacity(kColors.onPrimaryContainer, 0.60));
  EXPECT_TRUE(selectDropDownLook(kColors, false, false, false, true).borderless);
  EXPECT_EQ(selectReadOnlyText(std::nullopt), QStringLiteral("-"));
  // An empty text is treated like no value, so a read-only field does not appear blank.
  EXPECT_EQ(selectReadOnlyText(QString()), QStringLiteral("-"));
  // A pill without a value shows its label, faded, where the ordinary field shows "-".
  EXPECT_EQ(selectReadOnlyPill("Titel", std::nullopt, kColors.onPrimaryContainer),
            (SelectPillText{QStringLiteral("Titel"), withOpacity(kColors.onPrimaryContainer, 0.60)}));
}

// Two titles to choose from. The list may be null for tests that do not look at the choice;
// otherwise it must outlive the field, which keeps the pointer in its callback.
SelectField<QString>::Params titleParams(std::optional<QString> value, QStringList* chosen) {
  SelectField<QString>::Params p;
  p.options.label = QStringLiteral("Titel");
  p.items = {QStringLiteral("Dr."), QStringLiteral("Prof.")};
  p.value = value;
  p.itemLabel = [](const QString& s) { return s; };
  p.onChanged = [chosen](std::optional<QString> v) {
    if (chosen && v) *chosen << *v;
  };
  return p;
}

TEST(SelectFieldTest, RequiredWithoutValueIsInTheErrorColourUntilTheCallerSetsOne) {
  QStringList chosen;
  auto p = titleParams(std::nullopt, &chosen);
  // Missing means required and without a value; either alone is no error.
  p.options.required = true;
  SelectField<QString> field(p);
  field.resize(240, 56);
  EXPECT_TRUE(field.missing());
  EXPECT_EQ(field.labelColor(), errorColor(&field));
  EXPECT_EQ(field.look().borderWidth, 2);
  QMenu* menu = field.openMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 2);
  menu->actions()[1]->trigger();
  EXPECT_EQ(chosen, QStringList{QStringLiteral("Prof.")});
  EXPECT_TRUE(field.missing());  // reported, not taken
  // Setting the value is what clears the error: the border goes from 2 back to 1 and the label to
  // the normal ink.
  field.setValue(QStringLiteral("Prof."));
  EXPECT_FALSE(field.missing());
  EXPECT_EQ(field.shownText(), QStringLiteral("Prof."));
  EXPECT_EQ(field.labelColor(), onPrimaryContainerOf(&field));
  EXPECT_EQ(field.look().borderWidth, 1);
  // Triggering the entry from code left the menu open. It is closed and its events are run before
  // the field on the stack is destroyed.
  menu->close();
  drainEvents();
}

// A label longer than a narrow field ("Unterbrechung (Kennbuchstabe)" in a
// cell of the prescription sheet) ends in an ellipsis within the field, never
// cut off in the middle of a word; a field wide enough shows it whole.
TEST(SelectFieldTest, ALongLabelIsElidedWithinTheField) {
  auto p = titleParams(std::nullopt, nullptr);
  p.options.label = QStringLiteral("Unterbrechung (Kennbuchstabe)");
  SelectField<QString> field(p);
  field.resize(120, 56);
  const QString narrow = field.shownLabel();
  EXPECT_TRUE(narrow.endsWith(QChar(0x2026))) << narrow.toStdString();
  // The label is measured at 12 pixels, not at the widget's own font size, so the width compared
  // is that of the small label.
  QFont f = field.font();
  f.setPixelSize(12);
  EXPECT_LE(QFontMetrics(f).horizontalAdvance(narrow), field.width());
  field.resize(400, 56);
  EXPECT_EQ(field.shownLabel(), QStringLiteral("Unterbrechung (Kennbuchstabe)"));
}

TEST(SelectFieldTest, ReadOnlyLooks) {
  int taps = 0;
  auto p = titleParams(std::nullopt, nullptr);
  p.options.readOnly = true;
  p.options.onTap = [&] { ++taps; };
  SelectField<QString> display(p);
  EXPECT_EQ(display.shownText(), QStringLiteral("-"));
  // A read-only field gives no menu, so callers of openMenu() have to expect null.
  EXPECT_EQ(display.openMenu(), nullptr);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  display.resize(200, 50);
  QApplication::sendEvent(&display, &release);
  EXPECT_EQ(taps, 1);
  // The same parameters are changed step by step; each field takes them as they are when it is
  // built, so the earlier fields keep their looks.
  p.options.pillStyle = true;
  SelectField<QString> pill(p);
  EXPECT_EQ(pill.shownText(), QStringLiteral("Titel"));
  EXPECT_EQ(pill.shownTextColor(), withOpacity(onPrimaryContainerOf(&pill), 0.60));
  EXPECT_EQ(pill.cursor().shape(), Qt::PointingHandCursor);
  p.options.onTap = {};
  p.value = QStringLiteral("Dr.");
  // Still a pill, as pillStyle carries over. What differs is the value, now shown in place of the
  // label, and the removed onTap, without which the cursor no longer promises a click.
  SelectField<QString> plain(p);
  EXPECT_EQ(plain.shownText(), QStringLiteral("Dr."));
  EXPECT_EQ(plain.cursor().shape(), Qt::ArrowCursor);
}

TEST(CheckboxRowTest, ATapTogglesThroughTheCallerAndWithoutOnChangedNothingHappens) {
  QList<bool> reported;
  // The row is ticked, so the tap reports false, yet value() stays true until the caller sets it.
  CheckboxRow row(true, [&](bool v) { reported << v; }, false, QStringLiteral("Termin bestätigt"));
  row.resize(240, 32);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(200, 16), QPointF(200, 16), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(&row, &release);
  EXPECT_EQ(reported, QList<bool>{false});
  EXPECT_TRUE(row.value());
  EXPECT_EQ(row.boxColor(), primaryColor(&row));
  // The third argument swaps the colours: the box takes on-primary and the tick primary.
  CheckboxRow inactive(false, {}, true, QStringLiteral("Termin bestätigt"));
  inactive.resize(240, 32);
  EXPECT_FALSE(inactive.isEnabled());
  // Qt drops mouse events for a disabled widget even when they are sent directly. That is why
  // tap() is called as well: it gets past this barrier and must itself cope with the missing
  // callback, as calling an empty std::function throws.
  QApplication::sendEvent(&inactive, &release);
  inactive.tap();
  EXPECT_FALSE(inactive.value());
  EXPECT_EQ(inactive.boxColor(), onPrimaryColor(&inactive));
  EXPECT_EQ(inactive.checkColor(), primaryColor(&inactive));
}

TEST(AppSwitchTest, WithoutOnChangedTheThumbAndTrackAreFaded) {
  EXPECT_EQ(appSwitchColors(QColor(0x06675F), true).thumb.alpha(), 255);
  EXPECT_EQ(appSwitchColors(QColor(0x06675F), true).track.alpha(), 100);
  QWidget card;
  // Marks the parent as a light surface before the switch is built. The switch named "dark" below
  // has no such parent and uses the on-primary colour.
  SurfaceCard light(&card, ui::Surface::light);
  auto* off = new AppSwitch(true, {}, &card);
  EXPECT_FALSE(off->isEnabled());
  EXPECT_EQ(off->colors().thumb.alpha(), 110);
  EXPECT_EQ(off->colors().track.alpha(), 40);
  // rgb() leaves out the transparency, so the faded thumb can be compared with the opaque primary.
  EXPECT_EQ(off->colors().thumb.rgb(), primaryColor(off).rgb());  // light surface: primary
  QList<bool> reported;
  AppSwitch dark(false, [&](bool v) { reported << v; });
  EXPECT_EQ(dark.colors().thumb, onPrimaryColor(&dark));
  dark.tap();
  EXPECT_EQ(reported, QList<bool>{true});
  EXPECT_FALSE(dark.value());
}

// Builds a therapist with just the fields a chip shows. The colour is an index into the palette,
// not a colour value.
Therapist therapistNamed(const char* first, const char* last, qint64 color, std::optional<QString> gender = {}) {
  Therapist t;
  t.firstName = QString::fromUtf8(first);
  t.lastName = QString::fromUtf8(last);
  t.color = color;
  t.gender = gender;
  return t;
}

TEST(TherapistChipTest, ColourNameAndRole) {
  EXPECT_EQ(therapistColor(3, false), QColor(0x577DBA));
  // The second argument picks the darker tone: red, green and blue go from 87, 125, 186 to 70,
  // 100, 149.
  EXPECT_EQ(therapistColor(3, true), QColor(0x466495));
  EXPECT_EQ(therapistColor(9, true), QColor(0x7D4673));
  EXPECT_EQ(therapistColor(10, false), QColor(0x4FA571));  // unknown index: the first colour
  // Indexes 0 to 9 are valid. Below and above that range the first colour is used, and the darker
  // tone still applies.
  EXPECT_EQ(therapistColor(-1, true), QColor(0x40845A));
  EXPECT_EQ(treatingRoleTitle(QStringLiteral("female")), QStringLiteral("Behandelnde Therapeutin"));
  // The stored gender is compared exactly. "Female" with a capital does not match and gets the
  // same title as no gender at all.
  EXPECT_EQ(treatingRoleTitle(QStringLiteral("Female")), QStringLiteral("Behandelnder Therapeut"));
  EXPECT_EQ(treatingRoleTitle(std::nullopt), QStringLiteral("Behandelnder Therapeut"));
  // The blank before the first name is trimmed, and an empty last name leaves none behind.
  EXPECT_EQ(therapistFullName(therapistNamed(" Lena", "", 0)), QStringLiteral("Lena"));
  // With these flags the chip has the darker tone and the role as tooltip and icon. The plain chip
  // below leaves them at their defaults and has neither role nor darker tone.
  TherapistChip chip(therapistNamed("Lena", "Vogt", 3, QStringLiteral("female")), true, false, true);
  EXPECT_EQ(chip.pill()->params().label, QStringLiteral("Lena Vogt"));
  EXPECT_EQ(chip.pill()->params().chipColor, QColor(0x466495));
  EXPECT_EQ(chip.pill()->params().tooltip, QStringLiteral("Behandelnde Therapeutin"));
  EXPECT_EQ(chip.pill()->params().icon, fieldicons::treatingRole);
  TherapistChip plain(therapistNamed("Jonas", "Berg", 3));
  EXPECT_EQ(plain.pill()->params().chipColor, QColor(0x577DBA));
  EXPECT_FALSE(plain.pill()->params().tooltip.has_value());
  EXPECT_FALSE(plain.pill()->params().icon.has_value());
}

TEST(TherapistChipTest, OptionalWithoutTherapistTakesNoSpace) {
  QWidget row;
  auto* l = new QHBoxLayout(&row);
  // Margins and spacing are zero and the stretch takes the remaining width, so a width of 0 for
  // the empty chip comes from the chip itself.
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  auto* none = new OptionalTherapistChip(std::nullopt);
  l->addWidget(none);
  l->addStretch(1);
  row.resize(300, 40);
  row.show();
  drainEvents();
  EXPECT_EQ(none->sizeHint(), QSize(0, 0));
  EXPECT_EQ(none->width(), 0);
  OptionalTherapistChip some(therapistNamed("Lena", "Vogt", 1));
  ASSERT_NE(some.chip(), nullptr);
  EXPECT_GT(some.sizeHint().width(), 0);
}

TEST(WeightedDividerTest, FadeFractionAndColours) {
  // 16 of 20 pixels would be 0.8. The share is capped at one half because the fades from both ends
  // would otherwise overlap, which happens below a width of 32. Widths of zero or less give 0 and
  // avoid the division.
  EXPECT_DOUBLE_EQ(dividerFadeFraction(20), 0.5);
  EXPECT_DOUBLE_EQ(dividerFadeFraction(400), 0.04);  // 16 px of 400 at each end
  EXPECT_DOUBLE_EQ(dividerFadeFraction(0), 0);
  EXPECT_DOUBLE_EQ(dividerFadeFraction(-5), 0);
  const QColor primary(0x06675F), onPrimary(Qt::white), ink(0x055D55);
  // The second argument says whether the surface is light. It decides the base colour, while the
  // weight decides the opacity and, on a light surface, whether the primary or the ink is used.
  EXPECT_EQ(dividerColor(ui::DividerWeight::light, true, primary, onPrimary, ink), withOpacity(primary, 0.20));
  EXPECT_EQ(dividerColor(ui::DividerWeight::light, false, primary, onPrimary, ink), withOpacity(onPrimary, 0.12));
  EXPECT_EQ(dividerColor(ui::DividerWeight::regular, true, primary, onPrimary, ink), withOpacity(ink, 0.15));
  EXPECT_EQ(dividerColor(ui::DividerWeight::regular, false, primary, onPrimary, ink), withOpacity(onPrimary, 0.09));
  // Inside the paper form a light card's choice does not apply.
  QWidget form;
  SurfaceCard light(&form, ui::Surface::light);
  PaperFormScope paper(&form);
  auto* d = new WeightedDivider(ui::DividerWeight::light, std::nullopt, std::nullopt, false, false, &form);
  // Both scopes sit on the same widget and the paper form wins: the result is the value for a
  // surface that is not light, 12 percent of on-primary.
  EXPECT_EQ(d->lineColor(), withOpacity(onPrimaryColor(d), 0.12));
}

// The space a divider takes in a fixed box and its indent when faded are the
// weight's: light 9 high and 32 in, regular 16 and 16.
TEST(WeightedDividerTest, EachWeightTakesItsSpaceAndIndent) {
  struct Case {
    ui::DividerWeight weight;
    int height;
    int indent;
  };
  for (const Case& c : {Case{ui::DividerWeight::light, 9, 32}, Case{ui::DividerWeight::regular, 16, 16}}) {
    SCOPED_TRACE(int(c.weight));
    // The last two arguments ask for the fixed box and the faded ends. Without them a divider is
    // just its line, 1 high and not indented, whatever the weight.
    const WeightedDivider boxed(c.weight, std::nullopt, std::nullopt, true, true);
    EXPECT_EQ(boxed.sizeHint().height(), c.height);
    EXPECT_EQ(boxed.indent(), c.indent);
    const WeightedDivider plain(c.weight);
    EXPECT_EQ(plain.sizeHint().height(), 1);
    EXPECT_EQ(plain.indent(), 0);
  }
}

// An icon tile is as large as its size says: side, and the letter shown in
// place of an icon.
TEST(IconTileTest, EachSizeHasItsSideAndLetter) {
  struct Case {
    ui::IconTileSize size;
    int side, icon, radius, letter;
  };
  const Case cases[] = {{ui::IconTileSize::xs, 28, 16, 8, 11},
                        {ui::IconTileSize::s, 36, 20, 11, 12},
                        {ui::IconTileSize::m, 44, 24, 13, 13},
                        {ui::IconTileSize::l, 60, 30, 18, 18}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.size));
    const IconTile tile(std::nullopt, QStringLiteral("A"), Qt::white, Qt::black, c.size, std::nullopt);
    // The tile has its size right after construction, without a layout. Icon size and corner
    // radius cannot be read from the tile here, so the metrics are compared as well.
    EXPECT_EQ(tile.size(), QSize(c.side, c.side));
    EXPECT_EQ(ui::iconTileMetrics(c.size), (ui::IconTileMetrics{c.side, c.icon, c.radius, c.letter}));
  }
}

TEST(WeightedDividerTest, AFadedLineIsClearAtItsEndsAndFullInside) {
  // White line on a black background: the red channel of a pixel then tells how opaque the line is
  // there.
  WeightedDivider d(ui::DividerWeight::regular, QColor(Qt::white), 0, true, true);
  d.resize(400, dividerLineBox(ui::DividerWeight::regular).lineBoxHeight);
  const QImage img = renderWidget(d, Qt::black);
  // The line is thinner than its box, so its height in the image is taken from lineRect() and not
  // assumed to be 0.
  const int y = int(d.lineRect().top());
  EXPECT_LT(img.pixelColor(0, y).red(), 20);
  EXPECT_GT(img.pixelColor(200, y).red(), 240);
  // The fade covers 400 · 0.04 = 16 pixels, so x 17 is just past it and must be nearly full, while
  // x 0 and 399 are at the clear ends.
  EXPECT_GT(img.pixelColor(17, y).red(), 240);
  EXPECT_LT(img.pixelColor(399, y).red(), 20);
}

}  // namespace
