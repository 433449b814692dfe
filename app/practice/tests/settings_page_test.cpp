// The practice page's tab "Einstellungen" drawn offscreen from a view model
// on the local backend: its sections, the search, the wiring of a choice
// to its operation, the colour swatch, the arrangement by width, and
// pictures of the tab for a look.
#include "practice/UsersPage.h"
#include "practice/rooms/RoomsPage.h"
#include "practice/settings/BillingBookingSections.h"
#include "practice/settings/SettingsRows.h"
#include "practice/settings/SettingsSections.h"
#include "practice/settings/SettingsTab.h"

#include "../../data/tests/RepositoryFixture.h"
#include "FakeAiService.h"
#include "PracticeShots.h"
#include "ui/tests/support/OfficeTest.h"
#include "ui/tests/support/RecordingToasts.h"
#include "db/TableDaos.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/SettingCards.h"
#include "ui/fields/LabeledTextField.h"
#include "ui/components/AnchoredPanel.h"
#include "ui/page/PageTabs.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Motion.h"
#include "core/tests/EventDrain.h"
#include "shell/page/TabSlots.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>

namespace tolvane::practice {
namespace {

using tolvane::testing::drainPostedEvents;

using tolvane::testing::await;
using tolvane::testing::runUntil;
using testing::RecordingToasts;
using testing::Shown;

// Fixture for the settings tab. The page is built on the first call of page() or content(), from
// the hooks as they stand then, so a test that needs other hooks sets them before that call, or
// resets page_ and lets the next call build a new page.
class SettingsPageTest : public tolvane::testing::OfficeTest {
 protected:
  SettingsPageTest() = default;
  // Hands the callback on to OfficeTest, which lets a derived fixture adjust the backend's options
  // before any test body runs. AiServiceSettingsPageTest below uses it to set aiSetByPractice.
  explicit SettingsPageTest(const std::function<void(backend::LocalBackendOptions&)>& adjust) : OfficeTest(adjust) {}
  void SetUp() override {
    // A fatal failure inside a helper ends only that helper. The macro makes SetUp return as well,
    // so the hooks are not prepared on top of an office that did not open, and the test body is
    // then skipped.
    ASSERT_NO_FATAL_FAILURE(openOffice());
    // The defaults are the widest view: an administrator with every permission in a practice that
    // is no demo. A test that wants less overrides the single hook.
    hooks.isAdmin = [] { return true; };
    hooks.isDemoPractice = [] { return false; };
    hooks.can = [](OfficePermission) { return true; };
    hooks.deviceList = [this](qint64) { return devices.stream(); };
    // Every question is recorded as "title | message" and answered with no. A test can therefore
    // check that a choice asked first and that declining it changed nothing; an operation that
    // goes through this hook is never confirmed in these tests.
    hooks.confirm = [this](QWidget*, QString title, QString message, QString) -> QCoro::Task<bool> {
      confirmations << title + QStringLiteral(" | ") + message;
      co_return false;
    };
    // Set before a page exists, so that no page of the fixture is drawn with motion and pictures
    // and checks need not wait for an animation to end. TearDown lifts the override again so it
    // does not reach the tests that follow.
    ui::setReduceMotionOverride(true);
  }
  void TearDown() override {
    // The page goes first, while the hooks, the device stream and the locator it was built from
    // are still alive and the motion override is still in force.
    page_.reset();
    ui::setReduceMotionOverride(std::nullopt);
  }
  // The width counts only in the call that builds the page; later calls return the existing page
  // and ignore it. A test for a narrow window therefore calls page(900) before content(), and one
  // that changes the width later resizes the page itself.
  OfficePage& page(int width = 1400) {
    if (!page_) {
      page_ = std::make_unique<OfficePage>(locator, hooks);
      page_->resize(width, 1000);
      page_->show();
      drainPostedEvents();
    }
    return *page_;
  }
  // Brings the tab to the front and returns its content. It waits until the office row is loaded,
  // jumps to the tab and lets posted events run. As that can delete replaced widgets, a row or
  // field pointer fetched before a call to this method, or to a helper that uses it, may be stale
  // afterwards.
  OfficeSettingsContent& content() {
    EXPECT_TRUE(runUntil([&] { return page().model().state().office != nullptr; }));
    // The tab is found by its key, not by a fixed index, because the number of tabs changes: the
    // rooms tab, for example, takes index 1 once room management is on.
    for (int i = 0; i < page().tabs().size(); ++i)
      if (page().tabs()[i].key == QLatin1String("einstellungen")) page().tabController()->jumpTo(i);
    drainPostedEvents();
    return *page().settingsTabs()->content();
  }
  // A section of the content shown now (a replaced one may still wait for its deletion).
  // content() lets posted deletions run, so it is asked once, before the
  // children are listed: asked again inside the loop it would delete rows
  // the list still holds.
  QWidget* shownSection(const char* key) {
    QWidget& root = content();
    // Several children can carry the same object name while a replaced section waits for its
    // deletion. Visibility is asked relative to the content, so the answer does not depend on
    // whether the window itself is on screen.
    for (QWidget* w : root.findChildren<QWidget*>(QString::fromLatin1(key)))
      if (w->isVisibleTo(&root)) return w;
    return nullptr;
  }
  // Yields null both when nothing of that name is shown and when the widget is of another type, so
  // a wait condition has to test the pointer before it reads the field.
  ui::SettingsChoiceField* choice(const char* key) { return qobject_cast<ui::SettingsChoiceField*>(shownSection(key)); }
  // The titles of the rows visible now, read from their accessible names. Tests compare the whole
  // list, so a row too many, a missing one or a changed order fails them.
  QStringList rowTitles() {
    QStringList out;
    QWidget& root = content();
    for (QWidget* w : root.findChildren<QWidget*>(QStringLiteral("settings-row")))
      if (w->isVisibleTo(&root)) out << w->accessibleName();
    return out;
  }
  // A picture of the page scrolled to one shown section.
  void shootSection(const char* key, const QString& name) {
    QWidget* section = shownSection(key);
    ASSERT_NE(section, nullptr);
    // Climbs from the section to the nearest enclosing scroll area and stops there, so that an
    // outer scroll area, if there is one, is not moved. Without any scroll area the picture is
    // taken unscrolled.
    for (QWidget* w = section->parentWidget(); w; w = w->parentWidget())
      if (auto* area = qobject_cast<QScrollArea*>(w)) {
        area->ensureWidgetVisible(section, 0, 0);
        break;
      }
    shoot(name);
  }
  void shoot(const QString& name) { shootPractice(page(), name); }

  OfficeViewModel::Hooks hooks;
  // Backs the deviceList hook for whatever id is asked. No test here adds a list to it, so the
  // page has to do without a device list.
  StreamController<QList<access::OfficeDevice>> devices{Replay::Latest};
  std::unique_ptr<OfficePage> page_;
  QStringList confirmations;
};

TEST_F(SettingsPageTest, TheSettingsTabHoldsTheCalendarAndColourSectionsAndTheSearchLeavesMatchingRows) {
  OfficeSettingsContent& c = content();
  EXPECT_NE(shownSection("calendar-settings-section"), nullptr);
  EXPECT_NE(shownSection("brand-color-settings-section"), nullptr);
  EXPECT_NE(shownSection("practice-patient-settings-section"), nullptr);
  EXPECT_NE(shownSection("planning-settings-section"), nullptr);
  // The AI section joins the arrangement later than the others, so the columns are compared only
  // once it is there. Comparing at once could see the left column with practicePatients alone.
  ASSERT_TRUE(runUntil([&] { return c.arrangement().left.contains(SettingsSectionId::aiService); }));
  EXPECT_EQ(c.arrangement().left,
            (QList<SettingsSectionId>{SettingsSectionId::practicePatients, SettingsSectionId::aiService}));
  EXPECT_EQ(c.arrangement().right, (QList<SettingsSectionId>{SettingsSectionId::colours, SettingsSectionId::planning,
                                                             SettingsSectionId::calendar, SettingsSectionId::gkvBilling}));
  // Nine practice rows (no home visits, no fee mode, no own stationery), two
  // colours, five planning rows, six calendar rows (no click question
  // without double sessions), four statutory billing rows, the AI service.
  EXPECT_EQ(rowTitles().size(), 27);
  shoot(QStringLiteral("settings.png"));

  // The search ignores case: "pause" finds "Pausen" and "Pause nach Terminen". A section left
  // without a matching row disappears as a whole, which the check on the colour section confirms.
  c.searchPanel()->query().setText(QStringLiteral("pause"));
  drainPostedEvents();
  EXPECT_EQ(rowTitles(), (QStringList{"Pausen", "Pause nach Terminen"}));
  EXPECT_EQ(shownSection("brand-color-settings-section"), nullptr);
  shoot(QStringLiteral("settings-search.png"));
  // Neither title found here contains "Brand", so the search looks at more than the titles shown.
  c.searchPanel()->query().setText(QStringLiteral("Brand"));
  drainPostedEvents();
  EXPECT_EQ(rowTitles(), (QStringList{"Markenfarbe (Hex)", "Hintergrundfarbe (Hex)"}));
}

TEST_F(SettingsPageTest, AChoiceInTheGridReachesItsOperationAndTheGridFollowsTheStoredRow) {
  OfficeSettingsContent& c = content();
  auto* grid = c.findChild<ui::SettingsChoiceField*>(QStringLiteral("slot-length"));
  ASSERT_NE(grid, nullptr);
  // choose() takes the position in the list of choices, not the value: position 0 is stored as 15
  // and shown as "15 min Terminraster".
  grid->choose(0);
  ASSERT_TRUE(runUntil([&] { return toasts->contains(QStringLiteral("Terminraster wurde aktualisiert.")); }));
  EXPECT_EQ(backendRow(QStringLiteral("office"), office())["appointment_slot_length"], Json(15));
  // The field is looked up again in each round, because the stored row can draw the section anew
  // and leave the pointer from before the choice behind.
  ASSERT_TRUE(runUntil([&] {
    auto* shown = c.findChild<ui::SettingsChoiceField*>(QStringLiteral("slot-length"));
    return shown && shown->shownText() == QStringLiteral("15 min Terminraster");
  }));

  // Double sessions bring the click question.
  await(page().model().updateDoubleSessionsOnly(true));
  drainPostedEvents();
  EXPECT_TRUE(rowTitles().contains(QStringLiteral("Klick in den Kalender")));
}

TEST_F(SettingsPageTest, TheSwatchFollowsTheTypedColourAndACommitWritesTheTrimmedText) {
  OfficeSettingsContent& c = content();
  auto* swatch = c.findChild<ColourSwatch*>(QStringLiteral("brand_background_color-swatch"));
  ASSERT_NE(swatch, nullptr);
  EXPECT_EQ(swatch->colour(), QColor(Qt::transparent));
  // Setting the text is enough to move the swatch; nothing has been saved yet. The swatch was
  // transparent before, as no colour was typed.
  c.colourFields().background.setText(QStringLiteral("#ffffff"));
  EXPECT_EQ(swatch->colour(), QColor(Qt::white));
  auto* field = c.findChild<ui::IconTextField*>(QStringLiteral("brand_background_color-field"));
  ASSERT_NE(field, nullptr);
  // Saving trims the blanks but leaves the case of the letters: " #FFFFFF " is stored as
  // "#FFFFFF".
  c.colourFields().background.setText(QStringLiteral(" #FFFFFF "));
  field->save();
  ASSERT_TRUE(runUntil([&] { return toasts->contains(QStringLiteral("Hintergrundfarbe gespeichert.")); }));
  EXPECT_EQ(backendRow(QStringLiteral("office"), office())["booking_background_color"], Json("#FFFFFF"));
  shoot(QStringLiteral("settings-colours.png"));
}

TEST_F(SettingsPageTest, ANarrowWindowStacksTheSectionsInOneColumn) {
  // Has to come before content(), which would otherwise build the page at the default width of
  // 1400.
  page(900);
  OfficeSettingsContent& c = content();
  ASSERT_TRUE(runUntil([&] { return c.arrangement().left.contains(SettingsSectionId::aiService); }));
  EXPECT_TRUE(c.arrangement().right.isEmpty());
  // One column is not simply the left column followed by the right one. The statutory billing,
  // last on the right in the wide window, moves up between the colours and the planning, and the
  // AI service closes the column.
  EXPECT_EQ(c.arrangement().left, (QList<SettingsSectionId>{SettingsSectionId::practicePatients, SettingsSectionId::colours,
                                                            SettingsSectionId::gkvBilling, SettingsSectionId::planning,
                                                            SettingsSectionId::calendar, SettingsSectionId::aiService}));
  shoot(QStringLiteral("settings-narrow.png"));
  // The same content is rearranged when the window grows, so the reference c stays usable and the
  // right column fills again.
  page().resize(1400, 1000);
  drainPostedEvents();
  EXPECT_FALSE(c.arrangement().right.isEmpty());
}

TEST_F(SettingsPageTest, SearchingPlanningKeepsItsSectionAndShiftKeepsOnlyThePlanningMode) {
  OfficeSettingsContent& c = content();
  // Only "Planungsart" has the search word in its title. The other four rows stay because they
  // belong to the section that the word names.
  c.searchPanel()->query().setText(QStringLiteral("planung"));
  drainPostedEvents();
  EXPECT_EQ(rowTitles(), (QStringList{"Wochenenden", "Pausen", "Stundenzettel", "Planungsart", "Raumverwaltung"}));
  // The word is not in the title "Planungsart" either, and this time it keeps one row and not its
  // neighbours: it matches that row's own words and not those of the section.
  c.searchPanel()->query().setText(QStringLiteral("schicht"));
  drainPostedEvents();
  EXPECT_EQ(rowTitles(), QStringList{"Planungsart"});
  c.searchPanel()->query().setText(QStringLiteral("Praxis & Patienten"));
  drainPostedEvents();
  // The section's nine rows, and the receipt row whose text names both words.
  EXPECT_EQ(rowTitles().size(), 10);
  EXPECT_TRUE(rowTitles().contains(QStringLiteral("Quittung zweifach drucken")));
}

TEST_F(SettingsPageTest, HomeVisitsBringTheirRowsAndTheTypedFeeSurvivesAnUnrelatedChange) {
  OfficeSettingsContent& c = content();
  EXPECT_FALSE(rowTitles().contains(QStringLiteral("Hausbesuch-Pauschale")));
  auto* homeVisits = c.findChild<ui::SettingsChoiceField*>(QStringLiteral("home-visits"));
  ASSERT_NE(homeVisits, nullptr);
  EXPECT_EQ(homeVisits->shownText(), QStringLiteral("Hausbesuche aus"));
  // Position 0 switches home visits on. The travel and flat fee rows exist only in that state,
  // which is why the fee is checked as absent beforehand.
  homeVisits->choose(0);
  ASSERT_TRUE(runUntil([&] { return rowTitles().contains(QStringLiteral("Fahrzeit für Hausbesuche")); }));
  EXPECT_TRUE(rowTitles().contains(QStringLiteral("Hausbesuch-Pauschale")));
  EXPECT_TRUE(runUntil([&] { return toasts->contains(QStringLiteral("Hausbesuche aktiviert.")); }));

  // Typed but not saved. The unrelated change that follows rebuilds the rows, and the text has to
  // outlive the fields that showed it; this works because it is held in amountFields() and not in
  // the row's widget.
  c.amountFields().fee.setText(QStringLiteral("12,50 €"));
  await(page().model().updateListNamesLastFirst(true));  // rebuilds the rows
  ASSERT_TRUE(runUntil([&] { return page().model().state().office->listNamesLastFirst == true; }));
  drainPostedEvents();
  EXPECT_EQ(c.amountFields().fee.text(), QStringLiteral("12,50 €"));

  // Fetched only after the rebuild, since a field found earlier could belong to the replaced rows.
  auto* fee = c.findChild<ui::IconTextField*>(QStringLiteral("home-visit-fee"));
  ASSERT_NE(fee, nullptr);
  fee->save();
  // "12,50 €" is read with a decimal comma and stored in cents: 12.50 × 100 = 1250. The stored
  // amount then comes back in the same written form.
  ASSERT_TRUE(runUntil([&] { return backendRow(QStringLiteral("office"), office())["home_visit_fee_cents"] == Json(1250); }));
  EXPECT_TRUE(runUntil([&] { return c.amountFields().fee.text() == QStringLiteral("12,50 €"); }));

  // 25 goes in through the model and the field reads "20 Minuten", so its text is no plain echo of
  // the number handed over.
  await(page().model().updateHomeVisitTravelMinutes(25));
  ASSERT_TRUE(runUntil([&] {
    for (auto* travel : c.findChildren<ui::SettingsChoiceField*>(QStringLiteral("home-visit-travel")))
      if (travel->isVisibleTo(&c)) return travel->shownText() == QStringLiteral("20 Minuten");
    return false;
  }));
  shoot(QStringLiteral("settings-home-visits.png"));
}

// A fee typed, then a click on the next amount: the fee is taken, the
// settings are drawn anew from the stored row, and the amount clicked is
// the one being edited, with the focus.
TEST_F(SettingsPageTest, AClickOnTheNextAmountWhileAFeeIsTypedEditsThatAmount) {
  OfficeSettingsContent& c = content();
  // Both amount fields depend on the settings: the flat fee needs home visits switched on, and the
  // no-show amount needs a mode, here "fixed" with 800 cents.
  await(page().model().updateHomeVisitsEnabled(true));
  await(page().model().updateNoShowFee(800, QStringLiteral("fixed"), std::nullopt));
  // Qt gives keyboard focus only within the active window, and the checks on hasFocus() further
  // down depend on it.
  page().activateWindow();
  // Looks the field up afresh on each use, as every redraw replaces the widgets. It goes through
  // content() and so also lets posted events run.
  const auto field = [this](const char* key) { return qobject_cast<ui::IconTextField*>(shownSection(key)); };
  ASSERT_TRUE(runUntil([&] { return field("home-visit-fee") && field("no-show-amount"); }));
  field("home-visit-fee")->startEditing();
  drainPostedEvents();
  ASSERT_NE(field("home-visit-fee")->input(), nullptr);
  // The fee has to hold the focus first, because losing it to the click is what makes the field
  // take its amount.
  field("home-visit-fee")->input()->lineEdit()->setFocus();
  drainPostedEvents();
  c.amountFields().fee.setText(QStringLiteral("12,50 €"));
  // Held in a pointer across press and release on purpose: calling field() between the two would
  // run posted events and could replace the widget in the middle of the click. sendEvent delivers
  // both events directly, without the event queue.
  ui::IconTextField* next = field("no-show-amount");
  const QPoint at = next->rect().center();
  QMouseEvent press(QEvent::MouseButtonPress, at, next->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(next, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, next->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(next, &release);
  // The stored fee reaching the model's state is the moment the settings are drawn anew. Only
  // after that does it mean something that the clicked amount is still being edited.
  ASSERT_TRUE(runUntil([&] { return page().model().state().office->homeVisitFeeCents == 1250; }));
  drainPostedEvents();
  ASSERT_NE(field("no-show-amount"), nullptr);
  EXPECT_TRUE(field("no-show-amount")->editing());
  ASSERT_NE(field("no-show-amount")->input(), nullptr);
  EXPECT_EQ(c.amountFields().fee.text(), QStringLiteral("12,50 €"));

  // Typing there while the stored row comes back and draws the settings
  // anew: the field goes on with the focus and the cursor, and takes the
  // amount once, when it is left.
  QLineEdit* typing = field("no-show-amount")->input()->lineEdit();
  typing->setFocus();
  drainPostedEvents();
  c.amountFields().noShowAmount.setText(QStringLiteral("9,00 €"));
  // Position 1 lies inside the six characters of "9,00 €", so it cannot be mistaken for a cursor
  // that a new line edit places at the start or the end.
  typing->setCursorPosition(1);
  await(page().model().updateListNamesLastFirst(true));  // draws the settings anew
  ASSERT_TRUE(runUntil([&] { return page().model().state().office->listNamesLastFirst == true; }));
  drainPostedEvents();
  ASSERT_NE(field("no-show-amount"), nullptr);
  // A different line edit shows that the redraw really took place; otherwise the checks on focus
  // and cursor would prove nothing. The old pointer is only compared, not followed.
  EXPECT_NE(field("no-show-amount")->input()->lineEdit(), typing);
  EXPECT_TRUE(field("no-show-amount")->editing());
  EXPECT_TRUE(field("no-show-amount")->input()->lineEdit()->hasFocus());
  EXPECT_EQ(field("no-show-amount")->input()->lineEdit()->cursorPosition(), 1);
  // The redraw takes the focus from the old line edit, but that must not count as leaving the
  // field: the row still holds 800 although "9,00 €" is typed.
  EXPECT_EQ(backendRow(QStringLiteral("office"), office())["no_show_fee_cents"], Json(800));
  field("home-visit-fee")->startEditing();  // elsewhere: the amount is left
  drainPostedEvents();
  QWidget* elsewhere = field("home-visit-fee")->input()->lineEdit();
  // Now the focus really leaves the amount, and "9,00 €" is stored as 900 cents.
  elsewhere->setFocus();
  ASSERT_TRUE(runUntil([&] { return backendRow(QStringLiteral("office"), office())["no_show_fee_cents"] == Json(900); }));
}

TEST_F(SettingsPageTest, TheNoShowAmountFollowsTheModeAndKeepsTheOtherStoredValue) {
  OfficeSettingsContent& c = content();
  // Stores a value for each kind, 800 cents and 10 percent, but no mode. Without a mode there is
  // no amount row, whatever values are stored.
  await(page().model().updateNoShowFee(800, std::nullopt, 10));
  drainPostedEvents();
  EXPECT_FALSE(rowTitles().contains(QStringLiteral("Ausfallhonorar in Euro oder Prozent")));
  auto* mode = c.findChild<ui::SettingsChoiceField*>(QStringLiteral("no-show-fee"));
  ASSERT_NE(mode, nullptr);
  mode->choose(2);  // "Prozent vom Termin"
  ASSERT_TRUE(runUntil([&] { return backendRow(QStringLiteral("office"), office())["no_show_fee_mode"] == Json("percent"); }));
  ASSERT_TRUE(runUntil([&] { return rowTitles().contains(QStringLiteral("Ausfallhonorar in Euro oder Prozent")); }));
  // Switching to percent leaves the 800 cents in the row; the field now shows the other stored
  // value, the 10.
  EXPECT_EQ(backendRow(QStringLiteral("office"), office())["no_show_fee_cents"], Json(800));
  EXPECT_EQ(c.amountFields().noShowAmount.text(), QStringLiteral("10"));

  // The percent sign may be typed along: "15 %" is stored as 15. The saved amount goes to the
  // column of the current mode only, so the cents stay at 800 once more.
  c.amountFields().noShowAmount.setText(QStringLiteral("15 %"));
  auto* amount = c.findChild<ui::IconTextField*>(QStringLiteral("no-show-amount"));
  ASSERT_NE(amount, nullptr);
  amount->save();
  ASSERT_TRUE(runUntil([&] { return backendRow(QStringLiteral("office"), office())["no_show_fee_percent"] == Json(15); }));
  EXPECT_EQ(backendRow(QStringLiteral("office"), office())["no_show_fee_cents"], Json(800));
  shoot(QStringLiteral("settings-no-show.png"));
}

TEST_F(SettingsPageTest, PlanningChoicesReachTheirOperationsAndTheRoomSwitchBringsTheRoomsTab) {
  OfficeSettingsContent& c = content();
  auto* weekends = c.findChild<ui::SettingsChoiceField*>(QStringLiteral("show-weekends"));
  ASSERT_NE(weekends, nullptr);
  EXPECT_EQ(weekends->shownText(), QStringLiteral("Wochenenden ausblenden"));
  weekends->choose(0);
  ASSERT_TRUE(runUntil([&] { return backendRow(QStringLiteral("office"), office())["show_weekends"] == Json(true); }));

  // The planning mode asks first; declining leaves fixed hours shown.
  auto* mode = c.findChild<ui::SettingsChoiceField*>(QStringLiteral("scheduling-mode"));
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->shownText(), QStringLiteral("Feste Arbeitszeiten"));
  mode->choose(1);
  // The question is the only sign that the choice was handled, because the hook declines it and
  // nothing is stored.
  ASSERT_TRUE(runUntil([&] { return confirmations.size() == 1; }));
  EXPECT_TRUE(confirmations[0].startsWith(QStringLiteral("Planungsart umstellen?")));
  drainPostedEvents();
  // Looked up again, as the events run just before may have replaced the field the choice was made
  // on.
  mode = c.findChild<ui::SettingsChoiceField*>(QStringLiteral("scheduling-mode"));
  EXPECT_EQ(mode->shownText(), QStringLiteral("Feste Arbeitszeiten"));

  QStringList keys;
  for (const OfficePageTab& t : page().tabs()) keys << t.key;
  EXPECT_FALSE(keys.contains(QStringLiteral("raeume")));
  auto* rooms = c.findChild<ui::SettingsChoiceField*>(QStringLiteral("room-management"));
  ASSERT_NE(rooms, nullptr);
  rooms->choose(0);
  // The size is tested first because the list may have a single entry while room management is
  // still being switched on.
  ASSERT_TRUE(runUntil([&] { return page().tabs().size() > 1 && page().tabs()[1].key == QLatin1String("raeume"); }));
  EXPECT_EQ(page().tabs()[1].label, QStringLiteral("Räume"));
  EXPECT_TRUE(runUntil([&] { return toasts->contains(QStringLiteral("Raumverwaltung aktiviert.")); }));
  page().tabController()->jumpTo(1);
  drainPostedEvents();
  // The page may build its tabs again while the practice's row settles (a
  // replaced rooms tab waits for its deletion): the rooms tab is the one the
  // page holds now, looked up afresh.
  const auto roomsTab = [&]() -> RoomsPage* {
    for (RoomsPage* p : page().findChildren<RoomsPage*>())
      if (p->isVisibleTo(&page())) return p;
    return nullptr;
  };
  RoomsPage* roomsPage = nullptr;
  ASSERT_TRUE(runUntil([&] {
    // A rebuild of the tabs can move the page away from the rooms tab, so each round of the wait
    // jumps back if needed before it looks for it.
    if (page().tabController()->index() != 1) page().tabController()->jumpTo(1);
    roomsPage = roomsTab();
    return roomsPage != nullptr;
  }));
  await(roomsPage->model().createRoom(QStringLiteral("Kabine 2")));
  await(roomsPage->model().createRoom(QStringLiteral("atelier")));
  ASSERT_TRUE(runUntil([&] {
    roomsPage = roomsTab();
    return roomsPage && roomsPage->rows().size() == 2;
  }));
  // "atelier" was created second and comes first: the rooms are sorted by name without regard to
  // case. By character codes the capital K of "Kabine 2" would come before the small a.
  EXPECT_EQ(roomsPage->rows()[0]->accessibleName(), QStringLiteral("atelier"));
  shoot(QStringLiteral("office-rooms-tab.png"));

  await(page().model().updateRoomManagementEnabled(false));
  EXPECT_TRUE(runUntil([&] {
    for (const OfficePageTab& t : page().tabs())
      if (t.key == QLatin1String("raeume")) return false;
    return true;
  }));
}

TEST_F(SettingsPageTest, PrivateOnlyIsChosenInThePracticeSectionAndAnUnknownScopeShowsAsItReads) {
  OfficeSettingsContent& c = content();
  auto* scope = c.findChild<ui::SettingsChoiceField*>(QStringLiteral("insurance-scope"));
  ASSERT_NE(scope, nullptr);
  scope->choose(1);
  ASSERT_TRUE(runUntil([&] { return backendRow(QStringLiteral("office"), office())["insurance_scope"] == Json("private_only"); }));
  // One choice writes two columns: the scope "private_only" also switches gkv_enabled off.
  EXPECT_EQ(backendRow(QStringLiteral("office"), office())["gkv_enabled"], Json(false));
  EXPECT_TRUE(runUntil([&] { return toasts->contains(QStringLiteral("Abrechnung: Nur privat.")); }));

  // A copy of the loaded row gets a scope that the settings do not offer and is written straight
  // to the local database, past the model's operations. The field then shows "Gesetzlich und
  // privat", with gkvEnabled set in the same row.
  Office row = *page().model().state().office;
  row.insuranceScope = QStringLiteral("gemischt");
  row.gkvEnabled = true;
  db::officeDao(*database).insertOrReplace(row);
  EXPECT_TRUE(runUntil([&] {
    for (auto* shown : c.findChildren<ui::SettingsChoiceField*>(QStringLiteral("insurance-scope")))
      if (shown->isVisibleTo(&c)) return shown->shownText() == QStringLiteral("Gesetzlich und privat");
    return false;
  }));
}

TEST_F(SettingsPageTest, TheBillingSectionShowsThePostalCodesStateUntilOneIsChosen) {
  // The backend row is changed and loaded before the page exists, so the page starts with the
  // postal code. With no state chosen, the code yields "Bayern", and "(aus PLZ)" marks it as
  // derived.
  fx.backend().updateRow(QStringLiteral("office"), office(), Json{{"zip", "80331"}, {"insurance_scope", "both"}});
  ASSERT_TRUE(await(offices().loadOffice()).has_value());
  OfficeSettingsContent& c = content();
  ASSERT_TRUE(runUntil([&] {
    auto* f = choice("gkv_state");
    return f && f->shownText() == QStringLiteral("Bayern (aus PLZ)");
  }));
  auto* phase = choice("gkv_billing_phase");
  ASSERT_NE(phase, nullptr);
  EXPECT_EQ(phase->shownText(), QStringLiteral("Erprobung (parallel Papier)"));
  shootSection("gkv-billing-settings-section", QStringLiteral("settings-gkv.png"));

  // The position in the list is not the stored code: position 8 is stored as "09". An explicit
  // choice also drops the "(aus PLZ)" from the text.
  choice("gkv_state")->choose(8);  // Bayern, chosen explicitly
  ASSERT_TRUE(runUntil([&] { return toasts->contains(QStringLiteral("Bundesland gespeichert.")); }));
  EXPECT_EQ(backendRow(QStringLiteral("office"), office())["gkv_state"], Json("09"));
  EXPECT_TRUE(runUntil([&] {
    auto* f = choice("gkv_state");
    return f && f->shownText() == QStringLiteral("Bayern");
  }));

  c.searchPanel()->query().setText(QStringLiteral("GKV-Abrechnung"));
  drainPostedEvents();
  // The section's four rows, and the scope row whose text names the billing.
  EXPECT_EQ(rowTitles(), (QStringList{"Abrechnung", "Abrechnungsphase", "Bundesland der Praxis",
                                      "Quittung zweifach drucken", "Kassen-Bündelung zeigen"}));
  // Clears the search first, so that the section's absence below comes from the scope and not from
  // the filter.
  c.searchPanel()->query().setText(QString());
  drainPostedEvents();
  // A practice that bills privately only has no such section.
  await(page().model().updateInsuranceScope(InsuranceScope::privateOnly));
  drainPostedEvents();
  EXPECT_EQ(shownSection("gkv-billing-settings-section"), nullptr);
}

TEST_F(SettingsPageTest, TheStatutorySectionCarriesTheCardAnotherAreaRegistersAndNotWithoutIt) {
  fx.backend().updateRow(QStringLiteral("office"), office(), Json{{"insurance_scope", "both"}});
  ASSERT_TRUE(await(offices().loadOffice()).has_value());
  // Tab slots are registered outside the fixture and would outlast the test. The destructor takes
  // the entry back by registering an empty factory, also when a failed ASSERT returns early.
  struct Unregister {
    ~Unregister() { shell::registerTabSlot(QStringLiteral("settings.gkv-certificate"), {}); }
  } unregister;
  // Registered before content() builds the page, so the section finds the factory when it is first
  // drawn. The card is created with the given parent, which owns it.
  shell::registerTabSlot(QStringLiteral("settings.gkv-certificate"), [](QWidget* parent) {
    auto* card = new QWidget(parent);
    card->setObjectName(QStringLiteral("registered-certificate-card"));
    card->setMinimumHeight(40);
    return card;
  });
  content();
  ASSERT_TRUE(runUntil([&] { return shownSection("gkv-billing-settings-section") != nullptr; }));
  EXPECT_NE(shownSection("registered-certificate-card"), nullptr);
  // The card sits with the section: a practice billing privately only has neither.
  await(page().model().updateInsuranceScope(InsuranceScope::privateOnly));
  drainPostedEvents();
  EXPECT_EQ(shownSection("registered-certificate-card"), nullptr);
  // Taken back while the section is hidden, so the section is drawn again without a factory when
  // the scope returns to both, and no container for the card may be left.
  shell::registerTabSlot(QStringLiteral("settings.gkv-certificate"), {});
  await(page().model().updateInsuranceScope(InsuranceScope::both));
  drainPostedEvents();
  ASSERT_TRUE(runUntil([&] { return shownSection("gkv-billing-settings-section") != nullptr; }));
  EXPECT_EQ(shownSection("gkv-billing-settings-with-certificate"), nullptr);
}

TEST_F(SettingsPageTest, TheQuestionnairePinCardStandsAmongTheSectionsAndTheSearchFindsItByItsWords) {
  struct Unregister {
    ~Unregister() { shell::registerTabSlot(QStringLiteral("settings.questionnaire-pin"), {}); }
  } unregister;
  shell::registerTabSlot(QStringLiteral("settings.questionnaire-pin"), [](QWidget* parent) {
    auto* card = new QWidget(parent);
    card->setObjectName(QStringLiteral("registered-pin-card"));
    card->setMinimumHeight(40);
    return card;
  });
  using S = SettingsSectionId;
  OfficeSettingsContent& c = content();
  ASSERT_TRUE(runUntil([&] { return c.arrangement().left.contains(S::aiService); }));
  EXPECT_NE(shownSection("registered-pin-card"), nullptr);
  EXPECT_EQ(c.arrangement().right, (QList<S>{S::colours, S::planning, S::calendar, S::gkvBilling, S::questionnairePin}));
  // One column: after the statutory billing, before the planning.
  page().resize(900, 1000);
  drainPostedEvents();
  ASSERT_TRUE(c.arrangement().right.isEmpty());
  EXPECT_EQ(c.arrangement().left, (QList<S>{S::practicePatients, S::colours, S::gkvBilling, S::questionnairePin,
                                            S::planning, S::calendar, S::aiService}));
  // All words of a query have to match: "pin tablets" finds the card, while "pin farbe" does not,
  // although "pin" alone fits.
  const struct {
    const char* query;
    bool shown;
  } searches[] = {{"Sperrbildschirm", true}, {"pin tablets", true}, {"PIN ändern", true}, {"Pause", false},
                  {"pin farbe", false}};
  for (const auto& q : searches) {
    c.searchPanel()->query().setText(QString::fromUtf8(q.query));
    drainPostedEvents();
    EXPECT_EQ(shownSection("registered-pin-card") != nullptr, q.shown) << q.query;
  }
}

TEST_F(SettingsPageTest, BookingOnBringsItsSectionInPlaceOfTheRowAndOffBringsTheRowBack) {
  OfficeSettingsContent& c = content();
  EXPECT_EQ(shownSection("online-booking-settings-section"), nullptr);
  // Two fields stand for the same setting: "online-booking" is the row shown while booking is off,
  // "online_booking_mode" the one in the section that replaces it. The test starts at the first
  // and switches off through the second.
  auto* row = choice("online-booking");
  ASSERT_NE(row, nullptr);
  row->choose(1);  // "Mit Bestätigung"
  ASSERT_TRUE(runUntil([&] { return shownSection("online-booking-settings-section") != nullptr; }));
  EXPECT_EQ(shownSection("online-booking"), nullptr);
  EXPECT_EQ(rowTitles().count(QStringLiteral("Online-Buchung")), 1);  // the section's own mode
  // The local backend names no web app: the note in place of the link.
  EXPECT_NE(shownSection("online-booking-link-missing"), nullptr);
  auto* perWeek = choice("online_booking_max_per_week");
  ASSERT_NE(perWeek, nullptr);
  EXPECT_EQ(perWeek->shownText(), QStringLiteral("Unbegrenzt"));
  shootSection("online-booking-settings-section", QStringLiteral("settings-online-booking.png"));

  // The picture lets posted deletions run: a section the backend's answer
  // to the first choice replaced meanwhile is gone with its rows.
  perWeek = choice("online_booking_max_per_week");
  ASSERT_NE(perWeek, nullptr);
  perWeek->choose(1);
  ASSERT_TRUE(runUntil([&] { return toasts->contains(QStringLiteral("Online-Buchung: höchstens 1 Termin pro Woche.")); }));
  auto* from = choice("first_appointment_from");
  ASSERT_NE(from, nullptr);
  EXPECT_EQ(from->shownText(), QStringLiteral("Keine Einschränkung"));
  from->choose(5);  // 08:00
  ASSERT_TRUE(runUntil([&] { return toasts->contains(QStringLiteral("Ersttermine online: ab 08:00 Uhr.")); }));
  EXPECT_EQ(backendRow(QStringLiteral("office"), office())["first_appointment_from"], Json("08:00"));

  // No row matches "iframe", yet the section stays because its link part does. An empty list of
  // titles therefore does not mean that nothing is shown.
  c.searchPanel()->query().setText(QStringLiteral("iframe"));
  drainPostedEvents();
  EXPECT_TRUE(rowTitles().isEmpty());
  EXPECT_NE(shownSection("online-booking-link-missing"), nullptr);
  c.searchPanel()->query().setText(QString());
  drainPostedEvents();

  choice("online_booking_mode")->choose(0);  // "Online-Buchung aus"
  ASSERT_TRUE(runUntil([&] { return shownSection("online-booking-settings-section") == nullptr; }));
  ASSERT_TRUE(runUntil([&] { return shownSection("online-booking") != nullptr; }));
  EXPECT_EQ(choice("online-booking")->shownText(),
            QStringLiteral("Online-Buchung aus"));
}

TEST_F(SettingsPageTest, AnAdministratorSeesWhetherTheAiFunctionsAreOnAndWhichHostServesThem) {
  // The local backend of the test has no AI service.
  content();
  ASSERT_TRUE(runUntil([&] { return shownSection("ai-service-settings-section") != nullptr; }));
  QWidget* off = shownSection("ai-service-state");
  ASSERT_NE(off, nullptr);
  EXPECT_EQ(off->findChild<ui::BodyText*>()->text(), QStringLiteral("Aus — kein KI-Dienst eingerichtet"));
  shootSection("ai-service-settings-section", QStringLiteral("settings-ai-off.png"));
}

TEST_F(SettingsPageTest, TheAiSectionNamesTheServicesHostAndStaysHiddenFromOthers) {
  // Stands in for the backend's functions and has to be set before content() builds the page. Only
  // "ai_status" gets a real answer; other calls receive an empty object.
  hooks.callFunction = [](QString name, Json) -> QCoro::Task<Json> {
    if (name == QLatin1String("ai_status")) co_return Json{{"enabled", true}, {"host", "ki.praxis.lan:8080"}};
    co_return Json::object();
  };
  content();
  ASSERT_TRUE(runUntil([&] { return shownSection("ai-service-state") != nullptr; }));
  EXPECT_EQ(shownSection("ai-service-state")->findChild<ui::BodyText*>()->text(), QStringLiteral("An — über ki.praxis.lan:8080"));
  // Without the reset, content() would return the page that was built for an administrator.
  page_.reset();
  hooks.isAdmin = [] { return false; };
  content();
  drainPostedEvents();
  EXPECT_EQ(shownSection("ai-service-settings-section"), nullptr);
}

// The embedded backend lets the practice's administrator set the AI
// service: the real settings tab against it and a stand-in service on
// loopback.
class AiServiceSettingsPageTest : public SettingsPageTest {
 protected:
  AiServiceSettingsPageTest() : SettingsPageTest([](backend::LocalBackendOptions& o) { o.aiSetByPractice = true; }) {}
  // Types into a field of the section as a user does.
  void type(const char* key, const QString& text) {
    auto* field = qobject_cast<ui::LabeledTextField*>(shownSection(key));
    ASSERT_NE(field, nullptr) << key;
    field->lineEdit()->setText(text);
    // QLineEdit emits textEdited only for input by the user, not for setText, so the signal is
    // sent by hand for code that listens to it.
    Q_EMIT field->lineEdit()->textEdited(text);
  }
  void press(const char* key) {
    QWidget* w = shownSection(key);
    ASSERT_NE(w, nullptr) << key;
    auto* button = qobject_cast<ui::AppButton*>(w);
    // The name may belong to the button itself or to a widget around it; in the second case the
    // first button inside is pressed.
    if (!button) button = w->findChild<ui::AppButton*>();
    ASSERT_NE(button, nullptr) << key;
    button->click();
  }
  QString stateText() {
    // Empty while no state is shown, so the wait conditions can call this during a redraw.
    QWidget* state = shownSection("ai-service-state");
    return state ? state->findChild<ui::BodyText*>()->text() : QString();
  }
  // Outlives the page, which TearDown destroys before the fixture's members go.
  backend::FakeAiService service;
};

TEST_F(AiServiceSettingsPageTest, AnAdministratorSetsTestsAndSwitchesOffTheServiceInTheSettings) {
  service.setScript([](const backend::FakeAiService::Request&) { return backend::FakeAiService::chat(QStringLiteral("OK")); });
  content();
  ASSERT_TRUE(runUntil([&] { return shownSection("ai-service-url") != nullptr; }));
  EXPECT_EQ(stateText(), QStringLiteral("Aus — kein KI-Dienst eingerichtet"));
  // There is nothing to test before a service is stored, so the test button is not offered yet.
  EXPECT_EQ(shownSection("ai-service-test"), nullptr);

  type("ai-service-url", service.url());
  type("ai-service-text-model", QStringLiteral("text-model"));
  type("ai-service-key", QStringLiteral("sk-geheim-77"));
  press("ai-service-save");
  ASSERT_TRUE(runUntil([&] { return toasts->contains(QStringLiteral("KI-Dienst gespeichert.")); })) << toasts->texts().join('|').toStdString();
  const QString host = QUrl(service.url()).host() + QLatin1Char(':') + QString::number(QUrl(service.url()).port());
  ASSERT_TRUE(runUntil([&] { return stateText() == QStringLiteral("An — über ") + host; })) << stateText().toStdString();
  shootSection("ai-service-settings-section", QStringLiteral("settings-ai-set.png"));
  // The key went to the backend's data folder, readable by its owner only, and is not shown again.
  const QString keyFile = QDir(fx.dataDir()).filePath(QStringLiteral("ai_service.key"));
  ASSERT_TRUE(QFile::exists(keyFile));
  // Only the read bits of group and others are checked; both have to be clear, whatever the
  // owner's bits are.
  EXPECT_EQ(QFile(keyFile).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
  auto* keyField = qobject_cast<ui::LabeledTextField*>(shownSection("ai-service-key"));
  ASSERT_NE(keyField, nullptr);
  EXPECT_TRUE(keyField->lineEdit()->text().isEmpty());
  EXPECT_EQ(qobject_cast<ui::LabeledTextField*>(shownSection("ai-service-url"))->lineEdit()->text(), service.url());

  press("ai-service-test");
  ASSERT_TRUE(runUntil([&] { return toasts->contains(QStringLiteral("Der KI-Dienst antwortet (Modell text-model).")); }))
      << toasts->texts().join('|').toStdString();
  // last() needs a non-empty list, so this check has to stop the test before the next line reads
  // the request.
  ASSERT_FALSE(service.requests().isEmpty());
  // The key field was empty when the test was pressed, so the key in the request comes from what
  // the backend stored.
  EXPECT_EQ(service.requests().last().authorization, QByteArray("Bearer sk-geheim-77"));

  // A key over plain http to another machine is refused with the backend's words; the service stays.
  type("ai-service-url", QStringLiteral("http://10.0.0.5:8080"));
  type("ai-service-key", QStringLiteral("sk-anderer"));
  press("ai-service-save");
  ASSERT_TRUE(runUntil([&] {
    return toasts->contains(QStringLiteral("Ein Schlüssel wird nur über https:// (oder an diesen Rechner) gesendet."));
  })) << toasts->texts().join('|').toStdString();
  // The refused save changes nothing: the state still names the host stored earlier, not the one
  // just typed.
  EXPECT_EQ(stateText(), QStringLiteral("An — über ") + host);

  press("ai-service-off");
  ASSERT_TRUE(runUntil([&] { return toasts->contains(QStringLiteral("KI-Dienst ausgeschaltet.")); }));
  ASSERT_TRUE(runUntil([&] { return stateText() == QStringLiteral("Aus — kein KI-Dienst eingerichtet"); }));
  // Switching the service off also removes the stored key, not just the address.
  EXPECT_FALSE(QFile::exists(keyFile));
  // Checks every toast recorded so far, including the refusal, for a piece of the first key, since
  // a message must never repeat it.
  for (const QString& text : toasts->texts()) EXPECT_FALSE(text.contains(QLatin1String("geheim"))) << text.toStdString();
}

}  // namespace
}  // namespace tolvane::practice
