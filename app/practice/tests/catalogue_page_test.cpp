// The services page, its treatment table and the treatment editor drawn
// offscreen from their view models on the local backend: the tabs by
// team and right with their badges, the import from an empty practice,
// the filter chips, Ctrl+N, the table's sorting and columns, the editor's
// snapshot, duplicate rule and stored values; pictures for a look.
#include "practice/UsersPage.h"
#include "practice/catalogue/LeistungenPage.h"
#include "appointments/TherapistRoles.h"
#include "practice/catalogue/TreatmentEditor.h"
#include "practice/catalogue/TreatmentTable.h"

#include "../../data/tests/RepositoryFixture.h"
#include "PracticeShots.h"
#include "ui/tests/support/OfficeTest.h"
#include "ui/tests/support/RecordingToasts.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/RouteObject.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"
#include "ui/fields/Choices.h"
#include "ui/fields/FormTextField.h"
#include "ui/layout/SearchToolbars.h"
#include "ui/page/CompactCatalogRow.h"
#include "ui/page/ListTableRow.h"
#include "ui/page/PageTabs.h"
#include "ui/page/SectionTabHeader.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Colours.h"
#include "ui/theme/Theme.h"
#include "ui/theme/Motion.h"
#include "core/tests/EventDrain.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>

namespace tolvane::practice {
namespace {

using tolvane::testing::drainPostedEvents;

using testing::RecordingToasts;
using testing::Shown;
using tolvane::testing::await;
using tolvane::testing::runUntil;

// Tests the services page in three steps: the plain rules for tabs, keys, badges and sorting, then
// the page and its table, then the editor. The fixture's hooks answer the question of rights from
// mayChangeSettings and collect opened routes and dialogs in lists, so a test reads there what a
// click asked for. page() builds the page at its first call. Widgets change through posted events,
// so these are drained after an action and a tab's view is fetched again. treatment() makes
// records that are not stored, with ids from a counter; stored() writes real ones.
Treatment treatment(const QString& name, std::optional<QString> shortName, qint64 price,
                    std::optional<qint64> coPayment = std::nullopt) {
  NewTreatmentFields f;
  f.name = name;
  f.shortName = std::move(shortName);
  f.duration = 20;
  f.priceCents = price;
  f.gkvCoPaymentCents = coPayment;
  Treatment t = newTreatment(f);
  static qint64 nextId = 100;
  t.id = ++nextId;
  return t;
}

QStringList treatmentNames(const QList<Treatment>& list) {
  QStringList out;
  for (const Treatment& t : list) out << t.name;
  return out;
}

QStringList tabKeys(const QList<LeistungenTab>& tabs) {
  QStringList out;
  for (const LeistungenTab& t : tabs) out << t.key;
  return out;
}

// ---- pure rules ----

TEST(CatalogueTabsTest, TabsFollowTheTeamAndTheRight) {
  // A team of sport therapists alone gets the sport tab alone. The second argument is the right
  // that adds the insurers' tab at the end, whatever the team.
  TeamProfessions sportOnly;
  sportOnly.sportTherapist = true;
  EXPECT_EQ(tabKeys(leistungenTabs(sportOnly, false, true, true, true)), QStringList{QStringLiteral("sporttherapie")});
  EXPECT_EQ(tabKeys(leistungenTabs(sportOnly, true, true, true, true)),
            (QStringList{QStringLiteral("sporttherapie"), QStringLiteral("berufsgenossenschaften")}));
  TeamProfessions physioAndHp;
  physioAndHp.physiotherapist = physioAndHp.heilpraktiker = true;
  EXPECT_EQ(tabKeys(leistungenTabs(physioAndHp, false, false, false, false)),
            (QStringList{QStringLiteral("behandlungen"), QStringLiteral("heilpraktiker")}));
  // The last three flags are true, false and true. The second tab, sport, belongs to the false one
  // and has no badge.
  const QList<LeistungenTab> notLoaded = leistungenTabs(TeamProfessions{true, true, true}, false, true, false, true);
  EXPECT_EQ(tabKeys(notLoaded), (QStringList{QStringLiteral("behandlungen"), QStringLiteral("sporttherapie"),
                                          QStringLiteral("heilpraktiker")}));
  EXPECT_TRUE(notLoaded[0].badge);
  EXPECT_FALSE(notLoaded[1].badge);
  // The key is made of the tab keys in their order, so another set of tabs gives another key.
  EXPECT_EQ(leistungenHeaderKey(notLoaded), QStringLiteral("leistungen-tabs-behandlungen-sporttherapie-heilpraktiker"));
}

TEST(CatalogueTabsTest, EditorPageKeys) {
  Treatment t = treatment(QStringLiteral("KG"), QStringLiteral("KG"), 100);
  t.id = 12;
  // A stored treatment is named by its id alone, and the therapy type passed along does not
  // matter. The type decides only while there is no treatment yet.
  EXPECT_EQ(treatmentPageKey(&t, QStringLiteral("sporttherapie")), QStringLiteral("treatment_12"));
  EXPECT_EQ(treatmentPageKey(nullptr, QStringLiteral("sporttherapie")), QStringLiteral("sport_treatment_null"));
  EXPECT_EQ(treatmentPageKey(nullptr, std::nullopt), QStringLiteral("treatment_null"));
}

TEST(CatalogueTabsTest, EmptyServiceCategories) {
  // With no therapist known all three categories count, and all are empty.
  EXPECT_EQ(emptyServiceCategoryCount({}, {}, {}), 3);
  Therapist physio;
  physio.roles = QStringLiteral("physiotherapist");
  const Treatment kg = treatment(QStringLiteral("KG"), QStringLiteral("KG"), 100);
  // The team has a physiotherapist only, so the missing sport and Heilpraktiker services are not
  // counted.
  EXPECT_EQ(emptyServiceCategoryCount({physio}, {kg}, {}), 0);
  Therapist sport;
  sport.roles = QStringLiteral("sport_therapist");
  // The sport therapist brings in a category that has no treatment, while "KG" still covers
  // physiotherapy: 1.
  EXPECT_EQ(emptyServiceCategoryCount({physio, sport}, {kg}, {}), 1);
}

TEST(TreatmentTableSortTest, ColumnsSortLikeTheHeaderSays) {
  // The last number is the co-payment in cents: 296 is an amount, the missing one is not stored,
  // and 0 means free of charge.
  const QList<Treatment> list = {treatment(QStringLiteral("apfel"), QStringLiteral("MT"), 2000, 296),
                                 treatment(QStringLiteral("Zander"), QStringLiteral("KG"), 3000),
                                 treatment(QStringLiteral("Mitte"), QStringLiteral("WT"), 1000, 0)};
  // Without a sort column the list keeps the order it came in.
  EXPECT_EQ(treatmentNames(sortedTreatments(list, {})), treatmentNames(list));
  // The flag says ascending, so false puts the highest price first: 3000, 2000, 1000.
  EXPECT_EQ(treatmentNames(sortedTreatments(list, {QStringLiteral("price"), false})),
            (QStringList{QStringLiteral("Zander"), QStringLiteral("apfel"), QStringLiteral("Mitte")}));
  EXPECT_EQ(treatmentNames(sortedTreatments(list, {QStringLiteral("price"), true})),
            (QStringList{QStringLiteral("Mitte"), QStringLiteral("apfel"), QStringLiteral("Zander")}));
  EXPECT_EQ(treatmentNames(sortedTreatments(list, {QStringLiteral("shortName"), false})),
            (QStringList{QStringLiteral("Mitte"), QStringLiteral("apfel"), QStringLiteral("Zander")}));
  // "frei" first, then amounts, no stored co-payment last.
  EXPECT_EQ(treatmentNames(sortedTreatments(list, {QStringLiteral("gkvCoPayment"), true})),
            (QStringList{QStringLiteral("Mitte"), QStringLiteral("apfel"), QStringLiteral("Zander")}));
  // By code unit: capital Z before small a.
  EXPECT_EQ(treatmentNames(sortedTreatments(list, {QStringLiteral("name"), true})),
            (QStringList{QStringLiteral("Mitte"), QStringLiteral("Zander"), QStringLiteral("apfel")}));
}

// ---- widgets on the local backend ----

class CataloguePageTest : public tolvane::testing::OfficeTest {
 protected:
  // The hooks capture the fixture and look at its fields when they are called. Without animations
  // a widget is in its final state as soon as the posted events are done.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(openOffice());
    ui::setReduceMotionOverride(true);
    hooks.can = [this](OfficePermission) { return mayChangeSettings; };
    hooks.open = [this](const shell::RouteObject& r) { opened.append(r); };
    hooks.ask = [this](QWidget*, ui::AppDialogParams p) { asked.append(p); };
  }
  // The page goes first, while the setting it was drawn with still holds. The override is global
  // and has to be taken back, or it would stay on for later tests.
  void TearDown() override {
    page_.reset();
    ui::setReduceMotionOverride(std::nullopt);
  }
  // Width and height count at the first call only: after page(600, 900) a plain page() returns the
  // same narrow page. A test that needs another right or size has to ask for it before anything
  // else touches the page.
  LeistungenPage& page(int width = 1300, int height = 800) {
    if (!page_) {
      page_ = std::make_unique<LeistungenPage>(locator, hooks);
      page_->resize(width, height);
      page_->show();
      drainPostedEvents();
      // The therapists are absent until they have been loaded, and the tabs depend on them. An
      // empty list counts as loaded, so this also ends in a practice without a team.
      EXPECT_TRUE(runUntil([&] { return page_->model().state().therapists.has_value(); }));
      drainPostedEvents();
    }
    return *page_;
  }
  void catalogueRow(const char* name, const char* shortName, int duration, int price) {
    fx.backend().insertRow(QStringLiteral("default_treatment"), Json{{"name", name},
                                                                     {"short_name", shortName},
                                                                     {"duration", duration},
                                                                     {"price_cents", price},
                                                                     {"patient_bookable", true},
                                                                     {"position_number", "X0501"},
                                                                     {"gkv_co_payment_cents", 296},
                                                                     {"deleted", false}});
  }
  // One entry for each tab in the order of the bar, empty where a tab has no badge. It reads the
  // header anew at each call, as the tabs may have changed since.
  QList<std::optional<ui::NavBadge>> badges() {
    QList<std::optional<ui::NavBadge>> out;
    for (const ui::PageTabEntry& e : page().header()->tabBar()->tabs()) out << e.badge;
    return out;
  }
  // The tab is found by its key because its index depends on the team and the rights. A failed
  // assertion leaves this helper only, not the test that called it.
  void showTab(const QString& key) {
    const qsizetype i = tabKeys(page().tabs()).indexOf(key);
    ASSERT_GE(i, 0);
    page().header()->controller()->jumpTo(int(i));
    drainPostedEvents();
  }

  LeistungenPage::Hooks hooks;
  bool mayChangeSettings = false;
  QList<shell::RouteObject> opened;
  QList<ui::AppDialogParams> asked;
  std::unique_ptr<LeistungenPage> page_;
};

// Follows an empty practice through both imports. Each tab's badge and import button have to go
// once that tab has a treatment, while the other tabs keep theirs.
TEST_F(CataloguePageTest, ANewPracticeImportsTheDefaultCatalogueAndTheBadgeGoes) {
  catalogueRow("Krankengymnastik", "KG", 20, 2600);
  catalogueRow("Manuelle Therapie", "MT", 20, 3200);
  catalogueRow("Krankengymnastik am Gerät", "KGG", 60, 5400);
  // Before the therapists: all three catalogue tabs, no insurers without the right.
  EXPECT_EQ(tabKeys(page().tabs()), (QStringList{QStringLiteral("behandlungen"), QStringLiteral("sporttherapie"),
                                              QStringLiteral("heilpraktiker")}));
  EXPECT_EQ(page().header()->objectName(), QStringLiteral("leistungen-tabs-behandlungen-sporttherapie-heilpraktiker"));
  ASSERT_EQ(badges().size(), 3);
  EXPECT_TRUE(badges()[0] && badges()[1] && badges()[2]);
  EXPECT_EQ(badges()[0]->tone, ui::MainNavBadgeTone::error);
  CatalogueTabView* physio = page().tabView(QStringLiteral("behandlungen"));
  // The assertion comes first because the cast below does not check anything: importButton() is
  // null when there is nothing to offer.
  ASSERT_TRUE(physio && physio->importButton());
  EXPECT_EQ(static_cast<ui::AppButton*>(physio->importButton())->params().label,
            QStringLiteral("Standardbehandlungen importieren"));
  ASSERT_TRUE(physio->table() && physio->table()->importButton());
  EXPECT_EQ(physio->table()->emptyLabel()->text(), QStringLiteral("Noch keine Behandlungen"));
  // Asked relative to the table, so the answer is about the header itself and does not depend on
  // the window being shown.
  EXPECT_FALSE(physio->table()->header()->isVisibleTo(physio->table()));
  shootPractice(page(), QStringLiteral("catalogue-empty.png"));

  static_cast<ui::AppButton*>(physio->importButton())->click();
  // The message and the new rows are waited for separately, since one can arrive before the other.
  ASSERT_TRUE(runUntil([&] { return toasts->contains(QStringLiteral("3 Standardbehandlungen importiert.")); }));
  ASSERT_TRUE(runUntil([&] { return page().model().state().treatments.size() == 3; }));
  drainPostedEvents();
  // Fetched again because the tab's view may have been replaced when the treatments arrived.
  physio = page().tabView(QStringLiteral("behandlungen"));
  EXPECT_FALSE(badges()[0]);
  EXPECT_TRUE(badges()[1]);
  EXPECT_FALSE(physio->importButton());
  ASSERT_EQ(physio->table()->rows().size(), 3);
  // The first ten characters are exactly "treatment_"; the id behind them differs from run to run.
  EXPECT_EQ(physio->table()->rows()[0]->objectName().left(10), QStringLiteral("treatment_"));
  shootPractice(page(), QStringLiteral("catalogue-imported.png"));

  // The sport tab offers the sport defaults; taken from the own KGG first.
  showTab(QStringLiteral("sporttherapie"));
  CatalogueTabView* sport = page().tabView(QStringLiteral("sporttherapie"));
  ASSERT_TRUE(sport->importButton());
  EXPECT_EQ(static_cast<ui::AppButton*>(sport->importButton())->params().label,
            QStringLiteral("Standard-Sporttherapien hinzufügen"));
  static_cast<ui::AppButton*>(sport->importButton())->click();
  // Of the three imported treatments only "Krankengymnastik am Gerät" is sport-like. It is copied
  // for sport, and as that source gave one, the catalogue adds nothing.
  ASSERT_TRUE(runUntil([&] { return toasts->contains(QStringLiteral("1 Sporttherapie-Behandlung(en) hinzugefügt.")); }));
  ASSERT_TRUE(runUntil([&] { return page().model().sportTreatments().size() == 1; }));
  drainPostedEvents();
  EXPECT_FALSE(badges()[1]);
  shootPractice(page(), QStringLiteral("catalogue-sport.png"));
}

// The billing chips behave like a single choice that can be taken back: choosing one releases the
// other, and tapping the chosen one again returns to all.
TEST_F(CataloguePageTest, BillingChipsAreExclusiveAndThePanelFollowsTheFilterButton) {
  mayChangeSettings = true;
  EXPECT_EQ(tabKeys(page().tabs()).last(), QStringLiteral("berufsgenossenschaften"));
  CatalogueTabView* physio = page().tabView(QStringLiteral("behandlungen"));
  page().model().toggleFilterPanel();
  drainPostedEvents();
  ui::ChoiceChipsField* chips = physio->filterPanel();
  ASSERT_TRUE(chips);
  ASSERT_TRUE(chips->chip(QStringLiteral("BG")));
  // A real release on the chip: the rebuild of the chips must wait until its handler has ended.
  ui::ChoiceChip* bg = chips->chip(QStringLiteral("BG"));
  const QPointF inside(bg->width() / 2.0, bg->height() / 2.0);
  // At a release the left button is the cause but is no longer held, hence the left button first
  // and then none. The position is given both in the chip's coordinates and on the screen.
  QMouseEvent release(QEvent::MouseButtonRelease, inside, bg->mapToGlobal(inside), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  // sendEvent runs the chip's handler before it returns. The change of the filter rebuilds the
  // chips, and doing that inside the handler would delete the chip it is running in.
  QApplication::sendEvent(bg, &release);
  drainPostedEvents();
  EXPECT_EQ(page().model().billingFilter(), TreatmentBillingFilter::bg);
  // The chip is looked up again each time, because the pointer from before the rebuild may no
  // longer be valid.
  chips->chip(QStringLiteral("GKV"))->click();
  drainPostedEvents();
  EXPECT_EQ(page().model().billingFilter(), TreatmentBillingFilter::gkv);
  EXPECT_FALSE(chips->chip(QStringLiteral("BG"))->selected());
  EXPECT_TRUE(chips->chip(QStringLiteral("GKV"))->selected());
  shootPractice(page(), QStringLiteral("catalogue-filter.png"));
  chips->chip(QStringLiteral("GKV"))->click();
  drainPostedEvents();
  EXPECT_EQ(page().model().billingFilter(), TreatmentBillingFilter::all);
  // Filtering an empty list says so.
  EXPECT_EQ(physio->table()->emptyLabel()->text(), QStringLiteral("Noch keine Behandlungen"));
  // The practice still has no treatment, but a set filter changes the words, since the list may be
  // empty only because of it.
  page().model().setFilteredInitialConsultation(true);
  drainPostedEvents();
  EXPECT_EQ(physio->table()->emptyLabel()->text(), QStringLiteral("Keine passenden Behandlungen"));
}

// The shortcut has to work while a text field has the focus, and the new treatment takes its
// therapy type from the tab that is shown.
TEST_F(CataloguePageTest, CtrlNCreatesInTheShownTab) {
  showTab(QStringLiteral("sporttherapie"));
  CatalogueTabView* sport = page().tabView(QStringLiteral("sporttherapie"));
  QWidget* field = sport->toolRow()->findChild<QLineEdit*>();
  ASSERT_TRUE(field);
  // A widget gets the keyboard focus only in an active window, so the window is activated before
  // the field asks for the focus.
  page().window()->activateWindow();
  field->setFocus();
  drainPostedEvents();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_N, Qt::ControlModifier);
  // Sent to whatever has the focus, as a real key press would be. If the platform gave the focus
  // to nothing, the field receives it directly.
  QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : field, &press);
  drainPostedEvents();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].name, QStringLiteral("AddOrUpdateTreatmentRoute"));
  const auto* args = opened[0].argsAs<shell::AddOrUpdateTreatmentRouteArgs>();
  ASSERT_TRUE(args);
  EXPECT_EQ(args->therapyType, QStringLiteral("sporttherapie"));
  // No treatment in the arguments means the editor opens to create one.
  EXPECT_FALSE(args->treatment);
}

// The table is built on its own with two hooks, one for opening a route and one for asking, so
// neither the page nor the backend's treatments play a part.
TEST_F(CataloguePageTest, TableColumnsRowsAndTheDeleteQuestion) {
  TreatmentTable table({[this](const shell::RouteObject& r) { opened.append(r); },
                        [this](QWidget*, ui::AppDialogParams p) { asked.append(p); }});
  table.resize(900, 400);
  QList<Treatment> deleted;
  TreatmentTableInputs in;
  // Made to reach the special texts in one row: the blank short name shows "-", the co-payment 0
  // shows "frei", 1234 cents show "12,34 €", and a treatment without a therapist needs "Nur Raum".
  Treatment blank = treatment(QStringLiteral("Fango"), QStringLiteral("   "), 1234, 0);
  blank.withoutTherapist = true;
  in.treatments = {treatment(QStringLiteral("Krankengymnastik"), QStringLiteral("KG"), 2600, 296), blank};
  // These two switches add the columns "GKV-Zuzahlung" and "Benötigt"; the other columns are
  // always there.
  in.gkvEnabled = true;
  in.roomManagementEnabled = true;
  in.onDelete = [&deleted](const Treatment& t) { deleted << t; };
  table.setInputs(in);
  table.show();
  drainPostedEvents();
  QStringList labels;
  for (const ui::ListTableColumn& c : table.header()->columns()) labels << c.label;
  EXPECT_EQ(labels, (QStringList{QStringLiteral("Behandlung"), QStringLiteral("Kürzel"), QStringLiteral("Preis"),
                                 QStringLiteral("GKV-Zuzahlung"), QStringLiteral("Benötigt"), QString()}));
  const auto cellTexts = [&table](int row) {
    QStringList out;
    for (const ui::ListTableCell& c : table.rows()[row]->params().cells) out << c.text;
    return out;
  };
  EXPECT_EQ(cellTexts(1), (QStringList{QStringLiteral("Fango"), QStringLiteral("-"), QStringLiteral("12,34 €"),
                                       QStringLiteral("frei"), QStringLiteral("Nur Raum"), QString()}));
  EXPECT_EQ(cellTexts(0)[3], QStringLiteral("2,96 €"));

  // First tap on "Preis": most expensive first; again: cheapest first.
  table.header()->tapColumn(2);
  EXPECT_EQ(treatmentNames(table.shownTreatments()), (QStringList{QStringLiteral("Krankengymnastik"), QStringLiteral("Fango")}));
  table.header()->tapColumn(2);
  EXPECT_EQ(treatmentNames(table.shownTreatments()), (QStringList{QStringLiteral("Fango"), QStringLiteral("Krankengymnastik")}));
  // Another column starts again with the descending order, although the price was ascending just
  // before.
  table.header()->tapColumn(1);
  EXPECT_EQ(table.sort(), (TreatmentSort{QStringLiteral("shortName"), false}));

  table.askDelete(in.treatments[0]);
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0].title, QStringLiteral("Behandlung löschen"));
  EXPECT_EQ(asked[0].message, QStringLiteral("Möchtest du die Behandlung Krankengymnastik wirklich löschen?\nEin Verweis "
                                             "auf diese Behandlung bleibt in bestehenden Terminen erhalten."));
  EXPECT_EQ(asked[0].confirmLabel, QStringLiteral("Löschen"));
  // Asking deletes nothing. The callback runs only when the dialog is confirmed, which the test
  // does by hand in the next line.
  EXPECT_TRUE(deleted.isEmpty());
  asked[0].onConfirm();
  ASSERT_EQ(deleted.size(), 1);
  EXPECT_EQ(deleted[0].name, QStringLiteral("Krankengymnastik"));
  table.openTreatment(in.treatments[1]);
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].argsAs<shell::AddOrUpdateTreatmentRouteArgs>()->treatment->name, QStringLiteral("Fango"));

  // Sport therapy: never the co-payment column; its words.
  in.therapyType = QStringLiteral("sporttherapie");
  // Only the therapy type and the room management change; gkvEnabled is still true, so it is the
  // type that removes the co-payment column.
  in.roomManagementEnabled = false;
  table.setInputs(in);
  labels.clear();
  for (const ui::ListTableColumn& c : table.header()->columns()) labels << c.label;
  EXPECT_EQ(labels, (QStringList{QStringLiteral("Sporttherapie"), QStringLiteral("Kürzel"), QStringLiteral("Preis"), QString()}));
  table.askDelete(in.treatments[0]);
  // The second entry, because the list still holds the question from above.
  EXPECT_EQ(asked[1].title, QStringLiteral("Sporttherapie löschen"));
}

// Without the co-payment there are five columns, 0 to 4. At a width of 650 the fourth, "Benötigt"
// at index 3, is left out, while the last one without a label stays.
TEST_F(CataloguePageTest, NarrowWindowsHideTheRoomColumn) {
  QWidget window;
  window.resize(650, 500);
  // The window is its parent and deletes it, so it is created with new and never deleted here.
  auto* table = new TreatmentTable({}, &window);
  table->resize(650, 500);
  TreatmentTableInputs in;
  in.treatments = {treatment(QStringLiteral("KG"), QStringLiteral("KG"), 2600)};
  in.roomManagementEnabled = true;
  table->setInputs(in);
  window.show();
  drainPostedEvents();
  EXPECT_EQ(table->rows()[0]->visibleCells(), (QList<int>{0, 1, 2, 4}));
}

// A window that is higher than wide shows rows with a subtitle instead of the table, and neither
// the table nor the filter panel exists then.
TEST_F(CataloguePageTest, APortraitWindowShowsTheCompactList) {
  NewTreatmentFields f;
  f.name = QStringLiteral("Krankengymnastik");
  // The blanks around it must not reach the subtitle, which starts with "KG".
  f.shortName = QStringLiteral(" KG ");
  f.duration = 20;
  f.priceCents = 2600;
  f.bgPositionNumber = QStringLiteral("8201");
  f.gkvCoPaymentCents = 296;
  f.officeId = office();
  ASSERT_TRUE(await(entities().add(newTreatment(f))));
  // The same fields are used for the second treatment, so each optional value of the first has to
  // be cleared or it would show up in the second subtitle.
  f.name = QStringLiteral("Erstbefundung");
  f.shortName = std::nullopt;
  f.bgPositionNumber = std::nullopt;
  f.gkvCoPaymentCents = std::nullopt;
  f.initialConsultation = true;
  ASSERT_TRUE(await(entities().add(newTreatment(f))));
  page(600, 900);
  ASSERT_TRUE(runUntil([&] { return page().model().state().treatments.size() == 2; }));
  drainPostedEvents();
  CatalogueTabView* physio = page().tabView(QStringLiteral("behandlungen"));
  ASSERT_TRUE(physio->compactList());
  EXPECT_FALSE(physio->table());
  EXPECT_FALSE(physio->filterPanel());
  QList<ui::CompactCatalogRow*> rows;
  // findChildren also returns hidden rows, so the ones not visible within the tab are left out
  // before counting.
  for (ui::CompactCatalogRow* r : physio->compactList()->findChildren<ui::CompactCatalogRow*>())
    if (r->isVisibleTo(physio)) rows << r;
  ASSERT_EQ(rows.size(), 2);
  // The parts are joined with a dot and absent ones are skipped. The second row has none of these
  // three and shows only "Erstgespräch".
  EXPECT_EQ(rows[0]->params().subtitle, QStringLiteral("KG · BG-Nummer 8201 · GKV-Zuzahlung 2,96 €"));
  EXPECT_EQ(rows[1]->params().subtitle, QStringLiteral("Erstgespräch"));
  EXPECT_EQ(rows[0]->params().priceText, QStringLiteral("26,00 €"));
  rows[0]->askDelete();
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0].title, QStringLiteral("Behandlung löschen"));
  shootPractice(page(), QStringLiteral("catalogue-portrait.png"));
}

// The catalogue row is sport-like, yet the practice itself has no treatment, so the sport tab
// stays empty and offers its import.
TEST_F(CataloguePageTest, AnEmptyPortraitListShowsTheTabsIconTextAndImportAndAnAddIconCreates) {
  catalogueRow("Krankengymnastik am Gerät", "KGG", 60, 5400);
  page(600, 900);
  showTab(QStringLiteral("sporttherapie"));
  CatalogueTabView* sport = page().tabView(QStringLiteral("sporttherapie"));
  ASSERT_TRUE(sport && sport->compactList());
  auto* text = sport->compactList()->findChild<QLabel*>(QStringLiteral("leistungen_compact_empty"));
  auto* icon = sport->compactList()->findChild<QLabel*>(QStringLiteral("leistungen_compact_empty_icon"));
  ASSERT_TRUE(text && icon);
  EXPECT_TRUE(text->isVisibleTo(sport));
  EXPECT_EQ(text->text(), QStringLiteral("Noch keine Sporttherapie-Behandlungen"));
  EXPECT_TRUE(icon->isVisibleTo(sport));
  EXPECT_FALSE(icon->text().isEmpty());
  // Collects the labels of the visible buttons, so the comparison also fails if a second button
  // appears in the empty list.
  QStringList buttons;
  for (ui::AppButton* b : sport->compactList()->findChildren<ui::AppButton*>())
    if (b->isVisibleTo(sport)) buttons << b->params().label;
  EXPECT_EQ(buttons, QStringList{QStringLiteral("Standard-Sporttherapien hinzufügen")});
  // Upright, the search keeps the row; an add icon beside it creates.
  EXPECT_EQ(sport->toolRow()->createButton(), nullptr);
  auto* add = qobject_cast<ui::IconActionButton*>(sport->compactCreateButton());
  ASSERT_TRUE(add);
  EXPECT_EQ(add->params().tooltip, std::optional<QString>(QStringLiteral("Sporttherapie erstellen")));
  add->click();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].name, QStringLiteral("AddOrUpdateTreatmentRoute"));
  // A landscape window has the labelled button and no icon.
  page().resize(1300, 800);
  drainPostedEvents();
  // The change of layout can replace the tab's view, so the old pointer is not used after the
  // resize.
  sport = page().tabView(QStringLiteral("sporttherapie"));
  EXPECT_EQ(sport->compactCreateButton(), nullptr);
  EXPECT_NE(sport->toolRow()->createButton(), nullptr);
}

TEST_F(CataloguePageTest, ThePracticePageShowsTheServicesWithTheirBadge) {
  OfficeViewModel::Hooks officeHooks;
  officeHooks.isAdmin = [] { return true; };
  officeHooks.isDemoPractice = [] { return false; };
  officeHooks.can = [](OfficePermission) { return true; };
  // Declared before the page, so the stream the page listens to outlives it. No list of devices is
  // ever sent, and the services tab has to work without one.
  StreamController<QList<access::OfficeDevice>> devices{Replay::Latest};
  officeHooks.deviceList = [&devices](qint64) { return devices.stream(); };
  OfficePage office(locator, officeHooks);
  office.resize(1300, 900);
  office.show();
  drainPostedEvents();
  ASSERT_TRUE(runUntil([&] { return office.model().state().office != nullptr; }));
  drainPostedEvents();
  const QList<OfficePageTab> tabs = office.tabs();
  // Looked up by key, as the position depends on which tabs the hooks allow.
  const auto services = std::find_if(tabs.begin(), tabs.end(), [](const OfficePageTab& t) { return t.key == QLatin1String("leistungen"); });
  ASSERT_NE(services, tabs.end());
  // No therapist, treatment or service block yet: all three categories are empty.
  EXPECT_EQ(services->badge, 3);
  EXPECT_TRUE(office.findChild<LeistungenPage*>());
  NewTreatmentFields f;
  f.name = QStringLiteral("Krankengymnastik");
  f.duration = 20;
  // The local page is called office too and hides the fixture's function, so the function needs
  // this-> to be reached.
  f.officeId = this->office();
  ASSERT_TRUE(await(entities().add(newTreatment(f))));
  // One stored treatment without another type belongs to physiotherapy, so the number of empty
  // categories falls from 3 to 2.
  ASSERT_TRUE(runUntil([&] {
    for (const OfficePageTab& t : office.tabs())
      if (t.key == QLatin1String("leistungen")) return t.badge == 2;
    return false;
  }));
  // The services page lives on through the rebuild of the tabs.
  EXPECT_EQ(office.findChildren<LeistungenPage*>().size(), 1);
}

// ---- the editor ----

class TreatmentEditorTest : public CataloguePageTest {
 protected:
  // Stores a treatment with a co-payment of 296 cents, the value later tests look for to see that
  // a save or a hidden field left it alone.
  Treatment stored(const QString& name, const QString& type = QStringLiteral("physiotherapie")) {
    NewTreatmentFields f;
    f.name = name;
    f.duration = 20;
    f.officeId = office();
    f.therapyType = type;
    f.gkvCoPaymentCents = 296;
    const std::optional<Treatment> t = await(entities().add(newTreatment(f)));
    EXPECT_TRUE(t);
    return t.value_or(Treatment{});
  }
  // Builds the editor's view model with the hooks as they are at this moment, so a test sets
  // editorHooks before it calls this. Without a treatment the editor creates, with one it edits.
  std::unique_ptr<AddTreatmentViewModel> editor(std::shared_ptr<const Treatment> t = nullptr,
                                            std::optional<QString> type = std::nullopt) {
    return std::make_unique<AddTreatmentViewModel>(locator, std::move(t), std::move(type), editorHooks);
  }
  AddTreatmentViewModel::Hooks editorHooks;
};

// Unsaved changes are found by comparing the present snapshot with the one from the opening: nine
// texts, then three flags. Typing a name and removing it again is therefore no change.
TEST_F(TreatmentEditorTest, SnapshotCountsTextsAndFlagsOnly) {
  auto m = editor();
  EXPECT_EQ(m->currentSnapshot(), QStringLiteral(R"(["","","","","","","","","",false,false,false])"));
  EXPECT_FALSE(m->hasUnsavedChanges());
  m->nameController().setText(QStringLiteral("KG"));
  EXPECT_TRUE(m->hasUnsavedChanges());
  m->nameController().setText(QString());
  EXPECT_FALSE(m->hasUnsavedChanges());
  m->setPatientBookable(true);
  EXPECT_TRUE(m->hasUnsavedChanges());
}

// The comparison trims and ignores case, so "  krankengymnastik " meets the stored
// "Krankengymnastik". The refusal comes back as the result and is shown as a toast with the same
// words.
TEST_F(TreatmentEditorTest, DuplicateNamesAreRefusedOnCreateWithinTheTherapyType) {
  stored(QStringLiteral("Krankengymnastik"));
  stored(QStringLiteral("Gerätetraining"), QStringLiteral("sporttherapie"));
  auto m = editor();
  m->nameController().setText(QStringLiteral("  krankengymnastik "));
  m->durationController().setText(QStringLiteral("20"));
  const Result<void> duplicate = await(m->save());
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.error(), Error::refused(QStringLiteral("Eine Behandlung mit diesem Namen existiert bereits.")));
  EXPECT_EQ(toasts->last(), (Shown{"error", QStringLiteral("Eine Behandlung mit diesem Namen existiert bereits.")}));
  // A refused save has to release the flag, or the corrected name below could not be saved because
  // a save would seem to be running.
  EXPECT_FALSE(m->isSaving());
  // The name of a sport therapy is free for physiotherapy.
  m->nameController().setText(QStringLiteral("Gerätetraining"));
  EXPECT_TRUE(await(m->save()));
  EXPECT_EQ(toasts->last(), (Shown{"info", QStringLiteral("Behandlung Gerätetraining erfolgreich erstellt")}));
  // The two stored before and the new one; the refused save added none.
  EXPECT_EQ(entities().getAll<Treatment>().size(), 3);
}

// Shows how the typed texts become cents, and that an empty co-payment and a co-payment of 0 are
// different things: the first is no value, the second is free of charge.
TEST_F(TreatmentEditorTest, StoredAmountsAndTheCoPayment) {
  auto m = editor();
  ASSERT_TRUE(m->coPaymentApplies());
  m->nameController().setText(QStringLiteral(" KG "));
  m->durationController().setText(QStringLiteral("20"));
  struct Case {
    const char* text;
    qint64 cents;
  };
  // The amounts are read the German way: the point groups thousands and the comma starts the
  // cents, so "1.234,56" is 123456 and "12,5" is 1250. An empty price is 0, not a missing value.
  for (const Case& c : {Case{"12,5", 1250}, Case{"1.234,56", 123456}, Case{"", 0}}) {
    m->priceController().setText(QString::fromUtf8(c.text));
    EXPECT_EQ(m->buildTreatment(1).priceCents, c.cents) << c.text;
  }
  m->coPaymentController().setText(QString());
  EXPECT_FALSE(m->buildTreatment(1).gkvCoPaymentCents);
  m->coPaymentController().setText(QStringLiteral("0"));
  EXPECT_EQ(m->buildTreatment(1).gkvCoPaymentCents, 0);
  EXPECT_EQ(m->buildTreatment(1).name, QStringLiteral("KG"));
  ASSERT_TRUE(await(m->save()));
  const Treatment saved = entities().getAll<Treatment>().first();
  // 0 has to survive storing as well and must not come back as an absent value.
  EXPECT_EQ(saved.gkvCoPaymentCents, 0);
  // Opened again: 0 reads "0,00".
  auto again = editor(std::make_shared<const Treatment>(saved));
  EXPECT_EQ(again->coPaymentController().text(), QStringLiteral("0,00"));
  EXPECT_EQ(again->durationController().text(), QStringLiteral("20"));
}

// The practice bills privately only, so the field is not shown. Its emptied text must not be taken
// for a wish to clear the amount, and the stored 296 stays.
TEST_F(TreatmentEditorTest, AHiddenCoPaymentKeepsItsStoredValue) {
  const Treatment kg = stored(QStringLiteral("KG"));
  editorHooks.currentOffice = [] {
    Office o;
    o.insuranceScope = QStringLiteral("private_only");
    return std::optional<Office>(o);
  };
  auto m = editor(std::make_shared<const Treatment>(kg));
  EXPECT_FALSE(m->coPaymentApplies());
  m->coPaymentController().setText(QString());
  EXPECT_EQ(m->buildTreatment(1).gkvCoPaymentCents, 296);
  // Sport therapy never shows the co-payment either.
  editorHooks = {};
  auto sport = editor(nullptr, QStringLiteral("sporttherapie"));
  EXPECT_FALSE(sport->coPaymentApplies());
}

// Another device changes the price and the short name while this editor is
// open: a save of the new name writes the name alone.
TEST_F(TreatmentEditorTest, ASaveKeepsWhatAnotherDeviceChangedMeanwhile) {
  const Treatment t = stored(QStringLiteral("KG"));
  // The editor keeps the treatment as it was when opened, and the save is measured against that
  // copy. The change below goes past the editor, whose copy still has the old price.
  auto m = editor(std::make_shared<const Treatment>(t));
  writeAsAnotherDevice(QStringLiteral("treatment"), *t.id, Json{{"price_cents", 4200}, {"short_name", "Krankengym."}});
  m->nameController().setText(QStringLiteral("KG am Gerät"));
  ASSERT_TRUE(await(m->save()));
  // Read from the backend, where the writes of both devices meet.
  const Json row = backendRow(QStringLiteral("treatment"), *t.id);
  EXPECT_EQ(row.at("name"), "KG am Gerät");
  EXPECT_EQ(row.at("price_cents"), 4200);
  EXPECT_EQ(row.at("short_name"), "Krankengym.");
  EXPECT_EQ(row.at("gkv_co_payment_cents"), 296);
}

TEST_F(TreatmentEditorTest, AFailingPracticeLookupIsToldAndSavingCanStartAgain) {
  // The return type has to be written out: a body that only throws would otherwise make the lambda
  // return void.
  editorHooks.currentOfficeId = []() -> qint64 { throw NoCurrentOfficeError(); };
  auto m = editor();
  m->nameController().setText(QStringLiteral("KG"));
  m->durationController().setText(QStringLiteral("20"));
  // The exception does not reach the caller; the save turns it into a failed result and a toast
  // that names the treatment.
  EXPECT_FALSE(await(m->save()));
  EXPECT_EQ(toasts->last(), (Shown{"error", QStringLiteral("Behandlung KG konnte nicht gespeichert werden.")}));
  EXPECT_FALSE(m->isSaving());
}

TEST_F(TreatmentEditorTest, ASecondSaveWhileOneRunsIsCancelled) {
  auto m = editor();
  m->nameController().setText(QStringLiteral("KG"));
  m->durationController().setText(QStringLiteral("20"));
  // The task runs up to its first wait as soon as it is called, so the flag is already set in the
  // next line, before anything is awaited.
  QCoro::Task<Result<void>> first = m->save();
  EXPECT_TRUE(m->isSaving());
  const Result<void> second = await(m->save());
  ASSERT_FALSE(second);
  // The second save is told apart from a failure by its kind, and the first one goes on
  // undisturbed to its end.
  EXPECT_EQ(second.error().kind, ErrorKind::cancelled);
  EXPECT_TRUE(await(std::move(first)));
  EXPECT_EQ(entities().getAll<Treatment>().size(), 1);
}

// Compares two editors: an existing physiotherapy treatment with all its fields, and a new sport
// therapy, which lacks the field with index 6 and the co-payment.
TEST_F(TreatmentEditorTest, ThePageShowsTheFieldsOfItsTherapyType) {
  const Treatment kg = stored(QStringLiteral("Krankengymnastik"));
  AddOrUpdateTreatmentPage page(locator, std::make_shared<const Treatment>(kg), std::nullopt);
  page.resize(900, 1100);
  page.show();
  drainPostedEvents();
  EXPECT_EQ(page.title(), QStringLiteral("Behandlung bearbeiten"));
  EXPECT_EQ(page.objectName(), QStringLiteral("treatment_") + QString::number(*kg.id));
  EXPECT_TRUE(page.field(6));
  EXPECT_TRUE(page.coPaymentField());
  // The fields and help texts, drawn for a light card, lie on one (the
  // teal page does not show through them).
  const QWidget* card = page.findChild<QWidget*>(QStringLiteral("treatment_form_card"));
  ASSERT_NE(card, nullptr);
  const QList<ui::SmallText*> texts = page.findChildren<ui::SmallText*>();
  // Makes sure there are texts to look at, as the loop below would pass on an empty list.
  EXPECT_GE(texts.size(), 3);
  for (const ui::SmallText* text : texts) {
    EXPECT_TRUE(card->isAncestorOf(text)) << text->text().toStdString();
    // Compares the colour actually drawn with the card's background, so a text that is there but
    // hardly readable fails the test.
    EXPECT_GE(ui::contrastRatio(text->effectiveStyle().color, ui::primaryContainerOf(&page)), 3.0)
        << text->text().toStdString();
  }
  shootPractice(page, QStringLiteral("treatment-editor.png"));

  AddOrUpdateTreatmentPage sport(locator, nullptr, QStringLiteral("sporttherapie"));
  sport.resize(900, 900);
  sport.show();
  drainPostedEvents();
  EXPECT_EQ(sport.title(), QStringLiteral("Sporttherapie erstellen"));
  EXPECT_EQ(sport.objectName(), QStringLiteral("sport_treatment_null"));
  EXPECT_FALSE(sport.field(6));
  EXPECT_FALSE(sport.coPaymentField());
  // An empty form is not saved.
  bool closed = false;
  // The page reports its end through this callback. It must stay silent, because a save that fails
  // the field checks keeps the editor open with what was typed.
  sport.onClose = [&closed] { closed = true; };
  await(sport.saveAction());
  EXPECT_FALSE(closed);
  // The same check on both pages: the first has the name of its treatment and reports nothing, the
  // empty one names the required field.
  EXPECT_EQ(page.field(0)->validateField(), std::nullopt);
  EXPECT_EQ(sport.field(0)->validateField(), QStringLiteral("Name ist ein Pflichtfeld"));
  shootPractice(sport, QStringLiteral("sport-editor.png"));
}

}  // namespace
}  // namespace tolvane::practice
