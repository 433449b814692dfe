// The two therapist pages as widgets: the list with its cards, filter and
// create button; the detail page's tabs, actions and the create flow that
// turns into the new therapist's page. With TOLVANE_SCREEN_IMAGE_DIR set
// the pages are drawn into that folder, for a person to look at.

#include "TherapistPagesFixture.h"

#include "capture/dialog/PhotoCaptureDialog.h"
#include "ui/feedback/ChoiceDialogs.h"
#include "shell/page/PageFlight.h"
#include "shell/page/PageFrame.h"
#include "shell/scaffold/ChangeHistoryHooks.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteTable.h"
#include "shell/routing/RoutePages.h"
#include "staff/AbsencesSection.h"
#include "staff/TherapistCard.h"
#include "staff/WorkingHoursEditor.h"
#include "staff/TherapistColorDialog.h"
#include "ui/feedback/Dialog.h"
#include "ui/buttons/Buttons.h"
#include "staff/TherapistDetailPage.h"
#include "staff/TherapistsPage.h"
#include "ui/Launch.h"
#include "ui/feedback/TextController.h"

#include <QMouseEvent>
#include "ui/fields/FormTextField.h"
#include "ui/fields/SelectField.h"
#include "ui/images/CircularProgress.h"
#include "ui/images/SupabaseImage.h"
#include "ui/layout/Layout.h"
#include "ui/motion/DetailHeroFlight.h"
#include "ui/theme/Motion.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"

#include <QGraphicsOpacityEffect>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVariantAnimation>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace tolvane::stafftest {
namespace {

using namespace tolvane::staff;

// Draws the widget into the picture folder and does nothing when the variable is unset or empty.
// Events are drained here just on the drawing path, so a test must not rely on a snapshot to
// settle its page: each one drains or waits for itself before it checks anything.
void snapshot(QWidget& w, const QString& name) {
  const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR");
  if (dir.isEmpty()) return;
  testing::drainEvents();
  w.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name);
}

// Builds a list entry in memory, without the backend. Treatments, working hours and absences stay
// empty, so an entry made here shows "Keine Arbeitszeiten" and no request chip unless the caller
// adds rows to it. The roles are one comma-separated string.
std::shared_ptr<TherapistWithDetails> listEntry(qint64 id, const char* first, const char* last, qint64 color,
                                                bool active = true, const char* roles = "physiotherapist") {
  auto t = std::make_shared<TherapistWithDetails>();
  t->therapist.id = id;
  t->therapist.firstName = QString::fromUtf8(first);
  t->therapist.lastName = QString::fromUtf8(last);
  t->therapist.color = color;
  t->therapist.active = active;
  t->therapist.roles = QString::fromUtf8(roles);
  return t;
}

class TherapistListPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The theme is applied just for drawn pictures, so the checks in these tests must hold with
    // and without it.
    if (!qgetenv("TOLVANE_SCREEN_IMAGE_DIR").isEmpty()) ui::applyTheme(*qApp);
    locator.registerSingleton<ui::ToastService>(toasts);
    auto anna = listEntry(1, "Anna", "Ost", 0);
    Treatment kg;
    kg.name = QStringLiteral("Krankengymnastik");
    anna->treatments << kg;
    TherapistWorkingHours h;
    h.therapistId = 1;
    // Weekday 0 is Monday: this row is what the card prints as "Montag: 08:00–12:00 Uhr".
    h.weekday = 0;
    h.startTime = {8, 0};
    h.endTime = {12, 0};
    anna->workingHours << h;
    TherapistAbsence request;
    request.status = QStringLiteral("requested");
    // The same request goes in twice. The chip counts entries, so the card reads "2
    // Abwesenheits-Anträge".
    anna->absences << request << request;
    // The inactive Zuri stands second here, yet the tests expect her last once inactive entries
    // are shown. Her place on the page therefore has to come from sorting, not from the order of
    // this list.
    list = {anna, listEntry(2, "Zuri", "Berg", 3, false), listEntry(3, "Ben", "Lang", 5, true, "heilpraktiker"),
            listEntry(4, "Mia", "Sand", 6, true, "sport_therapist,physiotherapist")};
  }
  // Builds the shown list page with fixed rights and the four entries. The landscape size matters,
  // since a portrait window shows tiles and the tests cast entries to cards. The callback refers
  // to the fixture, so the page must be gone before the fixture is.
  std::unique_ptr<TherapistsPage> page(const RolePermissions& rights) {
    TherapistsViewModel::Sources s;
    s.therapists = therapists.stream();
    s.permissions = Stream<RolePermissions>::value(rights);
    auto p = std::make_unique<TherapistsPage>(locator, s, nullptr);
    // Opening a therapist is recorded instead of carried out, so a test can look at the target a
    // tap or the create button would hand on.
    p->openDetail = [this](const QWidget*, const TherapistDetailTarget& target) { opened << target; };
    p->resize(1300, 900);
    p->show();
    // The range constructor converts each pointer to the shared type the model takes. The list
    // arrives after the page is shown, so the page passes through its loading state first.
    therapists.add(TherapistItems(QList<Shared<TherapistWithDetails>>(list.begin(), list.end())));
    testing::drainEvents();
    return p;
  }
  ServiceLocator locator;
  std::shared_ptr<StaffToasts> toasts = std::make_shared<StaffToasts>();
  StreamController<TherapistItems> therapists{Replay::Latest};
  QList<std::shared_ptr<TherapistWithDetails>> list;
  QList<TherapistDetailTarget> opened;
};

TEST_F(TherapistListPageTest, CardsOfTheActiveTherapistsTheInactiveOnRequestAndTheCreateButton) {
  auto p = page(RolePermissions::adminDefault());
  // Three of the four entries are active. This is an ASSERT because the entries are indexed right
  // below, which on a shorter list would read past its end.
  ASSERT_EQ(p->shownEntries().size(), 3);
  auto* first = static_cast<TherapistCard*>(p->shownEntries()[0]);
  EXPECT_TRUE(first->texts().contains(QStringLiteral("2 Abwesenheits-Anträge")));
  EXPECT_TRUE(first->texts().contains(QStringLiteral("Montag: 08:00–12:00 Uhr")));
  EXPECT_TRUE(static_cast<TherapistCard*>(p->shownEntries()[1])->texts().contains(QStringLiteral("Keine Arbeitszeiten")));
  EXPECT_TRUE(p->offersCreate());
  snapshot(*p, QStringLiteral("therapists-page.png"));

  p->model().toggleFilterRow();
  // Showing the inactive therapists takes the count from 3 to 4. The filter stays on for the
  // searches that follow.
  p->model().setShowInactive(true);
  testing::drainEvents();
  ASSERT_EQ(p->shownEntries().size(), 4);
  auto* last = static_cast<TherapistCard*>(p->shownEntries()[3]);
  EXPECT_EQ(last->data().therapist->therapist.firstName, QStringLiteral("Zuri"));  // inactive ones last
  EXPECT_TRUE(last->texts().contains(QStringLiteral("Inaktiv")));
  EXPECT_EQ(last->background(), QColor(0x9E9E9E));
  snapshot(*p, QStringLiteral("therapists-page-inactive.png"));

  // No name contains "kranken". The one hit is Anna through her treatment "Krankengymnastik", so
  // this checks that the search covers treatments and ignores case.
  p->searchText()->setText(QStringLiteral("kranken"));
  testing::drainEvents();
  ASSERT_EQ(p->shownEntries().size(), 1);
  p->searchText()->setText(QStringLiteral("niemand"));
  testing::drainEvents();
  EXPECT_EQ(p->emptyText(), QStringLiteral("Keine passenden Therapeuten gefunden."));

  // The search still matches nobody at this point. The target nevertheless carries all 4
  // therapists, the inactive one included, so the list handed to the create page is not the
  // filtered one. An empty therapist in the target is what asks for create mode.
  p->openNewTherapist();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_FALSE(opened[0].therapist);
  EXPECT_EQ(opened[0].existingTherapists.size(), 4);
}

// Until the first list arrives the page shows that it is loading, with the
// kit's progress indicator, and neither cards nor an empty text.
TEST_F(TherapistListPageTest, BeforeTheFirstListAProgressIndicatorShows) {
  // The page is built by hand here because page() adds the list at once, which would skip the
  // state this test is about.
  TherapistsViewModel::Sources s;
  s.therapists = therapists.stream();
  s.permissions = Stream<RolePermissions>::value(RolePermissions::adminDefault());
  TherapistsPage p(locator, s, nullptr);
  p.resize(1300, 900);
  p.show();
  testing::drainEvents();
  // findChildren also returns hidden indicators, so their mere existence proves nothing.
  // isVisibleTo asks whether the indicator would show whenever the page does, leaving the state of
  // the page's own window out of it.
  const auto spinning = [&p] {
    for (auto* c : p.findChildren<ui::CircularProgress*>())
      if (c->isVisibleTo(&p)) return true;
    return false;
  };
  EXPECT_TRUE(spinning());
  snapshot(p, QStringLiteral("therapists-loading.png"));
  EXPECT_TRUE(p.shownEntries().isEmpty());
  EXPECT_TRUE(p.emptyText().isEmpty());
  therapists.add(TherapistItems(QList<Shared<TherapistWithDetails>>(list.begin(), list.end())));
  testing::drainEvents();
  EXPECT_FALSE(spinning());
  EXPECT_EQ(p.shownEntries().size(), 3);
}

TEST_F(TherapistListPageTest, WithoutTheRightsNoCreateButtonAndNoRequestChips) {
  // The entries are the same as for the administrator, and Anna still has her two requests. A
  // missing chip can therefore come just from the rights.
  auto p = page(RolePermissions::forRole(UserRole::therapist, nullptr));
  EXPECT_FALSE(p->offersCreate());
  auto* first = static_cast<TherapistCard*>(p->shownEntries()[0]);
  EXPECT_FALSE(first->texts().contains(QStringLiteral("2 Abwesenheits-Anträge")));
  // A tap opens the therapist's page on its first tab.
  QMouseEvent press(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  // The event is a release with no press before it: the card opens on the release alone. sendEvent
  // delivers it at once, so the target is recorded when the call returns.
  QCoreApplication::sendEvent(first, &press);
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].therapist->therapist.id, 1);
  EXPECT_EQ(opened[0].initialTab, 0);
}

TEST_F(TherapistListPageTest, APortraitWindowShowsTiles) {
  auto p = page(RolePermissions::adminDefault());
  // The page was first laid out in landscape with cards. Resizing it to taller than wide has to
  // swap the cards for tiles in the living page, not merely at construction.
  p->resize(700, 1100);
  testing::drainEvents();
  EXPECT_TRUE(p->portrait());
  ASSERT_EQ(p->shownEntries().size(), 3);
  EXPECT_NE(dynamic_cast<TherapistTile*>(p->shownEntries()[0]), nullptr);
  snapshot(*p, QStringLiteral("therapists-page-portrait.png"));
}

// A portrait spans its card and its tile: at its own hint width it was a
// strip of 48 pixels. Checked in pixels: the picture's colours reach both
// sides of the card's content.
TEST(TherapistCardPortrait, ThePortraitFillsTheWidthOfTheCardAndOfTheTile) {
  Therapist row;
  row.id = 31;
  row.firstName = QStringLiteral("Zuri");
  row.lastName = QStringLiteral("Zaruzo");
  row.active = true;
  row.imageUrl = QStringLiteral("asset://assets/images/demo/therapeutin.webp");
  TherapistCardData data;
  // The record is const and shared between the card and the tile, as both are built from the same
  // data.
  data.therapist = std::make_shared<const TherapistWithDetails>(TherapistWithDetails{.therapist = row});
  // A fixed day keeps what the card shows independent of the date on which the test runs.
  data.today = QDate(2026, 3, 2);
  TherapistCard card(data);
  card.resize(420, 680);
  TherapistTile tile(data);
  tile.resize(220, 220);
  for (QWidget* shown : {static_cast<QWidget*>(&card), static_cast<QWidget*>(&tile)}) {
    shown->show();
    testing::drainEvents();
    auto* portrait = shown->findChild<ui::SupabaseImage*>(QStringLiteral("therapist_portrait"));
    ASSERT_NE(portrait, nullptr);
    // Without a loaded picture the portrait would show something else in its place, and the pixel
    // checks below would then compare the wrong thing.
    ASSERT_EQ(portrait->view(), ui::SupabaseImage::View::picture);
    const QMargins margins = shown->layout()->contentsMargins();
    // The expected width is the widget's width less the layout's margins. With margins of 20 on
    // either side, for example, the 420 wide card would need a portrait of 380.
    EXPECT_EQ(portrait->width(), shown->width() - margins.left() - margins.right());
    // Pixels a quarter of the way in from either side, at the portrait's
    // middle height: the picture, not the card's colour.
    const QImage image = shown->grab().toImage();
    // The reference colour is read near the bottom edge at half width, away from the portrait,
    // where the card's own ground shows.
    const QColor ground = image.pixelColor(shown->width() / 2, shown->height() - 2);
    const int y = portrait->y() + portrait->height() / 2;
    // The probes lie at one eighth and seven eighths of the portrait's width: for a width of 380,
    // 47 and 332 pixels from its left edge. They are relative to the portrait, so they catch a
    // wide widget whose picture does not fill it, while the width check above catches a narrow
    // widget.
    for (const int x : {portrait->x() + portrait->width() / 8, portrait->x() + portrait->width() * 7 / 8})
      EXPECT_NE(image.pixelColor(x, y), ground) << x << "," << y;
  }
}

// ---- the detail page ----

class TherapistDetailPageTest : public TherapistPagesTest {
 protected:
  // Builds and shows a detail page for a stored record; a null therapist puts it in create mode.
  // The page is a child of the host and owned by the returned pointer as well. That works because
  // the pointer goes first, at the end of the test, and a deleted child takes itself off its
  // parent's list.
  std::unique_ptr<TherapistDetailPage> pageFor(Shared<TherapistWithDetails> therapist,
                                               QList<Shared<TherapistWithDetails>> existing = {}) {
    if (!qgetenv("TOLVANE_SCREEN_IMAGE_DIR").isEmpty()) ui::applyTheme(*qApp);
    TherapistDetailPage::Args args;
    args.therapist = std::move(therapist);
    args.existingTherapists = std::move(existing);
    auto p = std::make_unique<TherapistDetailPage>(locator, sources(), args, &host);
    // The question about unsaved changes is replaced by a counter and a prepared answer. The
    // answer is read when the question is asked, so a test can set it after the page is built.
    p->model().hooks().confirmDiscard = [this](QWidget*) -> QCoro::Task<bool> {
      ++discardQuestions;
      co_return discardAnswer;
    };
    p->resize(1280, 900);
    // A child widget is visible only when its parent is, so the host has to be shown as well as
    // the page.
    host.show();
    p->show();
    testing::drainEvents();
    return p;
  }
};

TEST_F(TherapistDetailPageTest, CreatingATherapistTurnsThePageIntoItsPage) {
  // Tina takes colour 0 and is passed to the page as an existing therapist, so the create form
  // knows which colours are in use.
  const Therapist existing = storedTherapist(QStringLiteral("Tina"), QStringLiteral("Muster"), 0);
  auto p = pageFor(nullptr, {recordOf(existing)});
  EXPECT_EQ(p->title(), QStringLiteral("Neuen Therapeuten erstellen"));
  // There is no stored therapist yet, so the form stands without tabs and saving is the single
  // action.
  EXPECT_TRUE(p->tabLabels().isEmpty());
  EXPECT_EQ(p->actionLabels(), QStringList{QStringLiteral("Speichern")});
  // The form rule: an empty first name is marked and nothing is saved.
  p->pressAction(QStringLiteral("Speichern"));
  testing::drainEvents();
  // The one row is Tina's, stored above. A second would mean that the form was saved in spite of
  // its empty names.
  EXPECT_TRUE(backendRows(QStringLiteral("therapist")).size() == 1);
  snapshot(*p, QStringLiteral("therapist-create.png"));

  p->model().firstName()->setText(QStringLiteral("Zuri"));
  p->model().lastName()->setText(QStringLiteral("Berg"));
  // The role decides the fifth tab that appears after saving: heilpraktiker gives "Heilpraktiker",
  // while the physiotherapist in the editing test gets "Behandlungen".
  ui::launch(p->model().setRole(TherapistRole::heilpraktiker, true), p.get());
  p->pressAction(QStringLiteral("Speichern"));
  // Saving runs on after pressAction returns. The end of create mode is the sign that the row is
  // stored, and the id read below exists from then on.
  ASSERT_TRUE(runUntil([&] { return !p->model().isCreateMode(); }));
  EXPECT_EQ(toasts->last(), QStringLiteral("Therapeut gespeichert: Zuri Berg"));
  testing::drainEvents();
  EXPECT_EQ(p->title(), QStringLiteral("Zuri Berg"));
  EXPECT_EQ(p->tabLabels(), (QStringList{"Stammdaten", "Arbeitszeiten", "Zeiterfassung", "Abwesenheiten", "Heilpraktiker"}));
  EXPECT_EQ(p->actionLabels(), QStringList{QStringLiteral("Bearbeiten")});
  // The test sets no colour, so 3 is the one the form picked by itself with colour 0 already taken
  // by Tina.
  EXPECT_EQ(backendTherapist(*p->model().shownId())["color"], 3);
  snapshot(*p, QStringLiteral("therapist-created.png"));
}

// A computer whose camera list is empty.
class NoCameras : public capture::CameraFacility {
 public:
  // The empty list is what puts the capture dialog into its no-camera state. With no ids to ask
  // for, camera() has nothing to hand out and returns null.
  QStringList listCameras() override { return {}; }
  std::unique_ptr<capture::CameraDevice> camera(const QString&) override { return nullptr; }
};

// Finds an open dialog below any top-level window, or null. Closed dialogs are skipped because
// they can stay among the children until they are deleted. With two open at once the result
// depends on the widget order, so callers use it where one dialog is expected.
ui::AppDialog* openDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    for (auto* d : w->findChildren<ui::AppDialog*>())
      if (!d->isClosed()) return d;
  return nullptr;
}

// "Fotografieren" on a computer without a camera leads on to the file pick,
// as the patient page does, instead of ending at "Keine Kamera gefunden.".
TEST_F(TherapistDetailPageTest, PhotoWithoutACameraOffersThePictureFromTheDevice) {
  // The facility is registered before the page is built, so the lookup finds this one whenever the
  // page or its dialog makes it.
  locator.registerSingleton<capture::CameraFacility>(std::make_shared<NoCameras>());
  const Therapist t = storedTherapist(QStringLiteral("Tina"), QStringLiteral("Muster"), 4);
  auto p = pageFor(listed(*t.id));
  int picks = 0;
  // Stands in for the file dialog, which would block the test. An empty optional means that the
  // user picked nothing, and the counter shows how often the page asked.
  p->model().hooks().pickImage = [&picks](QWidget*) -> QCoro::Task<std::optional<std::pair<QByteArray, QString>>> {
    ++picks;
    co_return std::nullopt;
  };
  // The avatar carries the therapist's id in its object name, which is how it is told apart from
  // other widgets of the page.
  QWidget* avatar = p->findChild<QWidget*>(QStringLiteral("therapist_%1").arg(*t.id));
  ASSERT_TRUE(avatar);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(avatar, &release);
  testing::drainEvents();
  ui::AppDialog* sheetDialog = openDialog();
  ASSERT_TRUE(sheetDialog);
  auto* sheet = sheetDialog->findChild<ui::PhotoActionSheet*>();
  ASSERT_TRUE(sheet);
  // The button is looked up by its label. If it is missing, the failure message lists the labels
  // the sheet does offer.
  auto* take = qobject_cast<ui::AppButton*>(sheet->button(QStringLiteral("Fotografieren")));
  ASSERT_TRUE(take) << sheet->buttonLabels().join(QLatin1Char(',')).toStdString();
  take->click();
  testing::drainEvents();
  // The same search now has to return the camera's dialog, which works because the action sheet
  // has closed by this time.
  ui::AppDialog* camera = openDialog();
  ASSERT_TRUE(camera);
  auto* pick = camera->findChild<ui::AppButton*>(QStringLiteral("capture_camera_pick_instead"));
  ASSERT_TRUE(pick) << "only the no-camera text, no way on";
  pick->click();
  testing::drainEvents();
  // Both halves matter: the dialog is gone and the pick was asked for exactly once. A dialog left
  // open would stay above the page after the file pick.
  EXPECT_FALSE(openDialog()) << "the camera's dialog closes for the file pick";
  EXPECT_EQ(picks, 1);
  // Nothing was picked: the page says so and stores nothing.
  EXPECT_EQ(toasts->last(), QStringLiteral("Bild konnte nicht hochgeladen werden."));
}

TEST_F(TherapistDetailPageTest, EditingTheMasterDataOfAnExistingTherapist) {
  // Two roles are given so that the treatments tab has treatments of both kinds, physiotherapy and
  // sport, to offer.
  Therapist t = storedTherapist(QStringLiteral("Tina"), QStringLiteral("Muster"), 4,
                                QStringLiteral("physiotherapist,sport_therapist"));
  // Stores a treatment and returns the row as stored. Its id exists only from then on, and the
  // name of the treatment's line in the tab is built from it.
  const auto treatment = [this](const char* name, const char* kind) {
    Treatment tr;
    tr.name = QString::fromUtf8(name);
    tr.therapyType = QString::fromUtf8(kind);
    tr.officeId = office();
    return await(entities().add(tr)).value();
  };
  const Treatment kg = treatment("Krankengymnastik", "physiotherapie");
  treatment("Reha-Sport", "sporttherapie");
  auto p = pageFor(listed(*t.id));
  EXPECT_EQ(p->title(), QStringLiteral("Tina Muster"));
  EXPECT_EQ(p->tabLabels(), (QStringList{"Stammdaten", "Arbeitszeiten", "Zeiterfassung", "Abwesenheiten", "Behandlungen"}));
  EXPECT_EQ(p->actionLabels(), QStringList{QStringLiteral("Bearbeiten")});
  const QStringList texts = p->contentTexts();
  // Colour 4 is shown by name and by value, so both the label "Lila" and its hex code are
  // expected.
  EXPECT_TRUE(texts.contains(QStringLiteral("Lila")));
  EXPECT_TRUE(texts.contains(QStringLiteral("#967CBE · kennzeichnet Tina in allen Ansichten")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Noch kein PIN")));
  EXPECT_TRUE(p->buttonLabels().contains(QStringLiteral("Ändern")));
  EXPECT_TRUE(p->buttonLabels().contains(QStringLiteral("Therapeut löschen")));
  snapshot(*p, QStringLiteral("therapist-detail.png"));

  p->pressAction(QStringLiteral("Bearbeiten"));
  testing::drainEvents();
  EXPECT_EQ(p->actionLabels(), (QStringList{QStringLiteral("Speichern"), QStringLiteral("Abbrechen")}));
  // The field is looked up after "Bearbeiten" because the editable fields belong to the edit mode.
  ASSERT_NE(p->field(QStringLiteral("Urlaubstage pro Jahr")), nullptr);
  p->model().lastName()->setText(QStringLiteral("Weit"));
  p->model().vacationDays()->setText(QStringLiteral("30"));
  snapshot(*p, QStringLiteral("therapist-detail-editing.png"));
  p->pressAction(QStringLiteral("Speichern"));
  // The save is asynchronous and the toast marks its end. It already names the new last name
  // "Weit", so a toast from an earlier step could not satisfy the wait.
  ASSERT_TRUE(runUntil([&] { return toasts->last() == QStringLiteral("Therapeut aktualisiert: Tina Weit"); }));
  // Stored encrypted on the backend: the local mirror shows it.
  EXPECT_TRUE(runUntil([&] { return listed(*t.id)->therapist.lastName == QStringLiteral("Weit"); }));
  // The text "30" from the field arrives as the number 30, not as a string.
  EXPECT_EQ(backendTherapist(*t.id)["vacation_days"], 30);
  EXPECT_EQ(p->actionLabels(), QStringList{QStringLiteral("Bearbeiten")});

  // The treatments tab: its own action toggles the assignment edit mode, a tab change ends it.
  p->showTab(4);
  testing::drainEvents();
  EXPECT_EQ(p->actionLabels(), QStringList{QStringLiteral("Bearbeiten")});
  p->pressAction(QStringLiteral("Bearbeiten"));
  testing::drainEvents();
  // This tab has an edit mode of its own. The same label "Bearbeiten" that opened the master data
  // form here turns on the assignments, and the action then reads "Fertig".
  EXPECT_TRUE(p->model().state().assignmentEditMode);
  EXPECT_EQ(p->actionLabels(), QStringList{QStringLiteral("Fertig")});
  auto* line = p->frame()->findChild<QWidget*>(QStringLiteral("therapist_treatment_%1").arg(*kg.id));
  ASSERT_NE(line, nullptr);
  auto* box = line->findChild<ui::CheckboxRow*>();
  // active() says whether the box can be tapped, not whether it is ticked. Without the edit mode
  // the tap below would change nothing.
  ASSERT_TRUE(box && box->active());
  box->tap();
  // The assignment reaches the backend from the tap itself: "Fertig" is not pressed. One row also
  // shows that the other treatment was left alone.
  ASSERT_TRUE(runUntil([&] { return backendRows(QStringLiteral("therapist_treatment")).size() == 1; }));
  EXPECT_TRUE(runUntil([&] { return toasts->last() == QStringLiteral("Behandlung zugewiesen: Krankengymnastik"); }));
  snapshot(*p, QStringLiteral("therapist-treatments.png"));
  p->showTab(1);
  testing::drainEvents();
  // The mode must not survive the tab change, otherwise coming back would show the boxes open for
  // tapping without a new "Bearbeiten".
  EXPECT_FALSE(p->model().state().assignmentEditMode);
  EXPECT_TRUE(p->buttonLabels().contains(QStringLiteral("Feed-Link erstellen")));
  snapshot(*p, QStringLiteral("therapist-working-hours.png"));
}

// The vacation allowance is a whole number: the field of the admin card takes
// digits only, whether typed or pasted.
TEST_F(TherapistDetailPageTest, TheVacationDaysFieldTakesDigitsOnly) {
  const Therapist t = storedTherapist(QStringLiteral("Tina"), QStringLiteral("Muster"));
  auto p = pageFor(listed(*t.id));
  p->pressAction(QStringLiteral("Bearbeiten"));
  testing::drainEvents();
  ui::FormTextField* days = p->field(QStringLiteral("Urlaubstage pro Jahr"));
  ASSERT_NE(days, nullptr);
  auto* edit = days->findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);
  edit->setFocus();
  struct Case {
    const char* typed;
    const char* kept;
  };
  // Each refused character is dropped by itself and the others go through, so "3a0" leaves "30",
  // "-5" leaves "5" and "2,5" leaves "25". "zwölf" has no digit and leaves the field empty.
  for (const Case& c : {Case{"3a0", "30"}, Case{"-5", "5"}, Case{"2,5", "25"}, Case{"zwölf", ""}}) {
    edit->clear();
    // The editor and its controller are both emptied, so no digits of one case can run into the
    // next.
    p->model().vacationDays()->setText(QString());
    for (const QChar ch : QString::fromUtf8(c.typed)) {
      // The key code is irrelevant here: a line edit inserts the text that the event carries. One
      // event per character makes this typing, as opposed to the paste below.
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(edit, &press);
    }
    testing::drainEvents();
    EXPECT_EQ(p->model().vacationDays()->text(), QString::fromUtf8(c.kept)) << c.typed;
  }
  edit->clear();
  QGuiApplication::clipboard()->setText(QStringLiteral("1x4"));
  edit->paste();
  testing::drainEvents();
  // The rule for a paste is looser than for typing. Refusing "1x4" altogether and keeping just its
  // digits both pass, since the pattern also matches an empty text; an "x" in the field does not.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]*$")).match(p->model().vacationDays()->text()).hasMatch())
      << p->model().vacationDays()->text().toStdString();
}

// The therapist's change history is reached from the administration card,
// beside the PIN and the activation; the page's header carries none.
TEST_F(TherapistDetailPageTest, TheHistoryButtonStandsInTheAdminCard) {
  QList<std::optional<qint64>> asked;
  shell::ChangeHistoryWidgets widgets;
  // The factory gives a button for a stored therapist and null for any other table or a missing
  // id. The button has no parent yet; it gets one when the page puts it into a card.
  widgets.button = [&asked](const QString& table, std::optional<qint64> id) -> QWidget* {
    if (table != QLatin1String("therapist") || !id) return nullptr;
    asked << id;
    auto* b = new QPushButton(QStringLiteral("Historie"));
    b->setObjectName(QStringLiteral("history-button"));
    return b;
  };
  // The hooks are set for the whole program, not for one page, so they must be in place before the
  // page is built. The factory refers to the local list above, which is why they are taken back
  // before the test ends.
  shell::setChangeHistoryWidgets(widgets);
  {
    const Therapist t = storedTherapist(QStringLiteral("Tina"), QStringLiteral("Muster"));
    auto p = pageFor(listed(*t.id));
    const QList<QWidget*> buttons = p->findChildren<QWidget*>(QStringLiteral("history-button"));
    // The search covers the whole page. One button in total, found inside the admin card,
    // therefore also proves that the header has none.
    ASSERT_EQ(buttons.size(), 1);
    auto* admin = p->findChild<QWidget*>(QStringLiteral("card_Admin-Bereich"));
    ASSERT_TRUE(admin);
    EXPECT_TRUE(admin->isAncestorOf(buttons.front())) << "the button is not in the admin card";
    ASSERT_FALSE(asked.isEmpty());
    // The page may ask more than once while it is built. What counts is that the last request was
    // for this therapist.
    EXPECT_EQ(asked.back(), t.id);
    snapshot(*p, QStringLiteral("therapist-admin-history.png"));
  }
  // Runs after the inner block has destroyed the page, so no living page is left with a button
  // from the old hooks.
  shell::setChangeHistoryWidgets({});
}

TEST_F(TherapistDetailPageTest, TheHeilpraktikerTabTicksServiceBlocksInItsEditMode) {
  HeilpraktikerServiceBlock block;
  block.name = QStringLiteral("Akupunktur");
  block.officeId = office();
  // The block is stored before the page opens, because its id names the row the test looks for.
  const qint64 id = *await(entities().add(block)).value().id;
  const Therapist t = storedTherapist(QStringLiteral("Tina"), QStringLiteral("Muster"), 8, QStringLiteral("heilpraktiker"));
  auto p = pageFor(listed(*t.id));
  const int tab = int(p->tabLabels().indexOf(QStringLiteral("Heilpraktiker")));
  // indexOf gives -1 for a missing label, and 0 is the master data tab, so a valid index here is
  // above 0.
  ASSERT_GT(tab, 0);
  p->showTab(tab);
  // The service blocks are loaded after the tab is shown, so their row has to be waited for.
  ASSERT_TRUE(runUntil([&] { return p->frame()->findChild<QWidget*>(QStringLiteral("service_block_%1").arg(id)); }));
  auto* box = p->frame()->findChild<ui::CheckboxRow*>(QStringLiteral("service_block_%1").arg(id));
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(box->active());  // only in the tab's edit mode
  p->pressAction(QStringLiteral("Bearbeiten"));
  testing::drainEvents();
  // The box is looked up again after the mode change, since the tab may have drawn new rows and
  // the earlier pointer could be stale.
  box = p->frame()->findChild<ui::CheckboxRow*>(QStringLiteral("service_block_%1").arg(id));
  ASSERT_TRUE(box && box->active());
  box->tap();
  // The ids are stored as text, so the expected value is a JSON string and not a number or an
  // array: with id 7 it would be "7".
  ASSERT_TRUE(runUntil([&] { return backendTherapist(*t.id)["service_block_ids"] == Json(std::to_string(id)); }));
  snapshot(*p, QStringLiteral("therapist-heilpraktiker.png"));
}

TEST_F(TherapistDetailPageTest, AColleagueSeesNeitherTheAdminCardNorTheFeedNorAnEditButton) {
  const Therapist t = storedTherapist(QStringLiteral("Tina"), QStringLiteral("Muster"), 2);
  // The acting therapist's id lies 1000 above Tina's, so the page belongs to somebody else and the
  // rights to one's own page do not apply.
  actAs(QStringLiteral("therapist"), *t.id + 1000);
  auto p = pageFor(listed(*t.id));
  EXPECT_EQ(p->tabLabels(), (QStringList{"Stammdaten", "Arbeitszeiten", "Abwesenheiten"}));
  EXPECT_TRUE(p->actionLabels().isEmpty());
  EXPECT_FALSE(p->buttonLabels().contains(QStringLiteral("Ändern")));
  EXPECT_FALSE(p->buttonLabels().contains(QStringLiteral("Therapeut löschen")));
  // Index 1 is still "Arbeitszeiten" although this user has fewer tabs, because the tabs left out
  // come after it.
  p->showTab(1);
  testing::drainEvents();
  EXPECT_FALSE(p->buttonLabels().contains(QStringLiteral("Feed-Link erstellen")));
}

TEST_F(TherapistDetailPageTest, TheColourDialogKeepsAColourItDoesNotOfferAndSavesTheChosenOne) {
  const Therapist t = storedTherapist(QStringLiteral("Tina"), QStringLiteral("Muster"), 1);
  auto p = pageFor(listed(*t.id));
  EXPECT_TRUE(p->contentTexts().contains(QStringLiteral("Petrol")));
  ASSERT_TRUE(p->press(QStringLiteral("Ändern")));
  ui::AppDialog* dialog = nullptr;
  // The dialog opens after the press returns, so the search repeats until an open one with this
  // title turns up below the host.
  ASSERT_TRUE(runUntil([&] {
    for (ui::AppDialog* d : host.findChildren<ui::AppDialog*>())
      if (!d->isClosed() && d->params().title == QStringLiteral("Farbe auswählen")) dialog = d;
    return dialog != nullptr;
  }));
  auto* choice = dialog->findChild<ColorChoice*>();
  ASSERT_NE(choice, nullptr);
  EXPECT_EQ(choice->selected(), 1);  // not among the swatches, still selected
  // Colour 1 has no swatch, yet it stays selected and is named in the summary. Confirming without
  // a choice therefore does not have to replace it with some other colour.
  EXPECT_EQ(choice->swatch(1), nullptr);
  EXPECT_EQ(choice->summaryText(), QStringLiteral("Ausgewählt: Petrol"));
  choice->select(7);
  EXPECT_EQ(choice->summaryText(), QStringLiteral("Ausgewählt: Koralle"));
  snapshot(host, QStringLiteral("therapist-color-dialog.png"));
  dialog->confirm();
  // The backend row, the toast and the text on the page change at their own pace, so each gets its
  // own wait instead of one wait and two immediate checks.
  ASSERT_TRUE(runUntil([&] { return backendTherapist(*t.id)["color"] == 7; }));
  EXPECT_TRUE(runUntil([&] { return toasts->last() == QStringLiteral("Farbe geändert."); }));
  EXPECT_TRUE(runUntil([&] { return p->contentTexts().contains(QStringLiteral("Koralle")); }));
}

TEST_F(TherapistDetailPageTest, InTheDemoPracticeTheAdminCardShowsItsPinAndOffersNoneToSet) {
  const Therapist t = storedTherapist(QStringLiteral("Tina"), QStringLiteral("Muster"));
  UserProfile profile;
  profile.id = 1;
  profile.role = QStringLiteral("admin");
  access::ActiveAccess a;
  a.profile = profile;
  a.type = access::ActiveAccessType::authenticatedUser;
  // The access is the one of an administrator, whose admin card would otherwise offer to set a
  // PIN. The flag for the demo practice is what changes the card.
  a.isDemoPractice = true;
  accesses.add(a);
  testing::drainEvents();
  // The page is built by hand because pageFor() uses the fixture's sources unchanged, and this
  // test has to add the demo PIN before construction.
  auto s = sources();
  s.demoPin = [] { return QStringLiteral("9364"); };
  TherapistDetailPage::Args args;
  args.therapist = listed(*t.id);
  auto p = std::make_unique<TherapistDetailPage>(locator, s, args, &host);
  p->resize(1280, 900);
  host.show();
  p->show();
  testing::drainEvents();
  EXPECT_TRUE(p->contentTexts().contains(QStringLiteral("9364")));
  EXPECT_FALSE(p->buttonLabels().contains(QStringLiteral("PIN vergeben")));
}

}  // namespace
}  // namespace tolvane::stafftest

namespace tolvane::stafftest {
namespace {

TEST_F(TherapistDetailPageTest, TheWorkingHoursTabShowsTheWeekPlanOfEveryRotationWeek) {
  Therapist t;
  t.firstName = QStringLiteral("Tina");
  t.lastName = QStringLiteral("Muster");
  t.officeId = office();
  t.rotationWeeks = 2;
  // The anchor is a Monday. The 5th of March lies 9 days after it, and 9 / 7 gives one full week,
  // so the running week has index 1 and is labelled "Woche 2 · läuft".
  t.rotationAnchorDate = DateTime::utc(2025, 2, 24);  // the page's today, 2025-03-05, is in the second week
  t = await(entities().add(t)).value();
  // Weeks and weekdays both count from 0, with Monday as day 0. The labels count weeks from 1, so
  // index 0 is "Woche 1".
  const auto hours = [&](qint64 week, qint64 day, TimeOfDay start, TimeOfDay end) {
    TherapistWorkingHours h;
    h.therapistId = *t.id;
    h.officeId = office();
    h.weekIndex = week;
    h.weekday = day;
    h.startTime = start;
    h.endTime = end;
    return h;
  };
  QList<TherapistWorkingHours> rows;
  // Five days of 8 hours make the first week's "40 Std · 5 Tage".
  for (qint64 d = 0; d < 5; ++d) rows << hours(0, d, {8, 0}, {16, 0});
  // Monday has 5 + 4 = 9 hours and Saturday 3.5, which gives "12,5 Std · 2 Tage": two windows on
  // one day count as one day. Monday's afternoon is stored before its morning, so the order shown
  // later has to come from the start times.
  rows << hours(1, 0, {13, 0}, {18, 0}) << hours(1, 0, {8, 0}, {12, 0}) << hours(1, 5, {9, 0}, {12, 30});
  ASSERT_TRUE(await(children().replaceChildren(*t.id, rows)));
  Shared<TherapistWithDetails> record;
  // The rows reach the local record some time after they are stored. The page is built from this
  // record, so the wait ends only when all 8 rows, 5 for the first week and 3 for the second, are
  // in it.
  ASSERT_TRUE(runUntil([&] {
    record = listed(*t.id);
    return record && record->workingHours.size() == rows.size();
  }));
  auto p = pageFor(record);
  p->showTab(1);
  testing::drainEvents();
  const QStringList texts = p->contentTexts();
  EXPECT_TRUE(texts.contains(QStringLiteral("Wochenplan · 2-Wochen-Rotation")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Woche 1")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Woche 2 · läuft")));
  EXPECT_TRUE(texts.contains(QStringLiteral("40 Std · 5 Tage")));
  EXPECT_TRUE(texts.contains(QStringLiteral("12,5 Std · 2 Tage")));
  EXPECT_TRUE(texts.contains(QStringLiteral("08:00 – 12:00")));
  auto* card = p->frame()->findChild<QWidget*>(QStringLiteral("card_Arbeitszeiten"));
  ASSERT_NE(card, nullptr);
  // No text in the card may be the placeholder for parts that are not built.
  for (auto* text : card->findChildren<ui::ThemedText*>())
    EXPECT_NE(text->text(), QString::fromUtf8(shell::kNotBuiltText));
  // Week 1 has no weekend times: five day columns; week 2 works on Saturday and shows all seven.
  auto* first = p->frame()->findChild<QWidget*>(QStringLiteral("plan_week_0"));
  auto* second = p->frame()->findChild<QWidget*>(QStringLiteral("plan_week_1"));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^plan_day_"))).size(), 5);
  EXPECT_EQ(second->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^plan_day_"))).size(), 7);
  // Monday of week 2 lists its windows in order of their start.
  auto* monday = second->findChild<QWidget*>(QStringLiteral("plan_day_0"));
  QStringList mondayTexts;
  for (auto* text : monday->findChildren<ui::ThemedText*>()) mondayTexts << text->text();
  EXPECT_EQ(mondayTexts, (QStringList{"Montag", "9 Std", "08:00 – 12:00", "13:00 – 18:00"}));
  snapshot(*p, QStringLiteral("therapist-week-plan.png"));

  // "Bearbeiten" opens the editor over the window with the stored rotation.
  auto* edit = card->findChild<ui::AppButton*>(QStringLiteral("editWorkingHours"));
  ASSERT_NE(edit, nullptr);
  edit->click();
  testing::drainEvents();
  // The editor is looked for below the host and not inside the page, because it lies over the
  // whole window.
  auto* dialog = host.findChild<ui::AppDialog*>(QStringLiteral("working_hours_editor_dialog"));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->params().title, QStringLiteral("Arbeitszeiten · Tina Muster"));
  QStringList editorTexts;
  for (auto* text : dialog->findChildren<ui::ThemedText*>()) editorTexts << text->text();
  EXPECT_TRUE(editorTexts.contains(QStringLiteral("Woche 2 · aktuelle Woche")));
  EXPECT_TRUE(editorTexts.contains(QStringLiteral("Zwei Wochenpläne im Wechsel (A/B)")));
  snapshot(host, QStringLiteral("therapist-working-hours-editor.png"));
  // With a change, Escape asks before anything is lost; "Verwerfen" closes the editor.
  QPointer<ui::AppDialog> open(dialog);
  auto* editor = dialog->findChild<staff::WorkingHoursEditor*>();
  ASSERT_NE(editor, nullptr);
  // Week 0, Friday, 16:00 to 17:00. The new window begins exactly where the stored one from 8:00
  // to 16:00 ends, and touching is accepted. It stays a window of its own with index 1, which is
  // the index removed further down.
  ASSERT_TRUE(editor->addWindowTo(0, 4, {{16, 0}, {17, 0}}));
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(dialog, &escape);
  testing::drainEvents();
  // The guarded pointer is tested first, because a closed dialog may already be deleted. Escape
  // alone must leave the editor open until the question is answered.
  ASSERT_TRUE(open && !open->isClosed());
  ui::AppDialog* question = nullptr;
  // Two dialogs are open now, the editor and the question on top of it, so the title has to tell
  // them apart.
  for (auto* d : host.findChildren<ui::AppDialog*>())
    if (d->params().title == QStringLiteral("Änderungen verwerfen?") && !d->isClosed()) question = d;
  ASSERT_NE(question, nullptr);
  question->cancel();  // keep editing
  testing::drainEvents();
  ASSERT_TRUE(open && !open->isClosed());
  // Taking out the added window brings the plan back to the stored one. The editor has to compare
  // contents for this: a mere flag set by the first change would still ask.
  editor->removeWindow(0, 4, 1);
  // Nothing changed any more: closing asks nothing.
  dialog->cancel();
  // Either outcome counts as closed: the dialog is marked closed, or it has been deleted and the
  // guarded pointer is null.
  ASSERT_TRUE(runUntil([&] { return !open || open->isClosed(); }));
}

}  // namespace
}  // namespace tolvane::stafftest

namespace tolvane::stafftest {
namespace {

TEST_F(TherapistDetailPageTest, TheAbsencesTabShowsTheYearAndItsListWithTheTakeOver) {
  const Therapist t = storedTherapist(QStringLiteral("Tina"), QStringLiteral("Muster"));
  // Stores one absence of whole days. The end is set to 23:59 so that the last day belongs to it,
  // and the status is set just for a request. A failed ASSERT leaves this lambda alone; the wait
  // for two absences below then stops the test.
  const auto add = [&](QDate first, QDate last, bool request, const char* reason) {
    TherapistAbsence a;
    a.therapistId = *t.id;
    a.officeId = office();
    a.createdAt = DateTime::now();
    a.startDate = DateTime::local(first.year(), first.month(), first.day());
    a.endDate = DateTime::local(last.year(), last.month(), last.day(), 23, 59);
    a.reason = QString::fromUtf8(reason);
    if (request) a.status = staff::kAbsenceRequested;
    ASSERT_TRUE(await(children().add(a)));
  };
  add({2025, 3, 3}, {2025, 3, 7}, false, "Urlaub");
  add({2025, 4, 14}, {2025, 4, 17}, true, "Fortbildung bezahlt");
  Shared<TherapistWithDetails> record;
  // The page shows the record it is given, so it is built only once both absences have arrived in
  // it.
  ASSERT_TRUE(runUntil([&] {
    record = listed(*t.id);
    return record && record->absences.size() == 2;
  }));
  auto p = pageFor(record);
  const int tab = int(p->tabLabels().indexOf(QStringLiteral("Abwesenheiten")));
  ASSERT_GE(tab, 0);
  p->showTab(tab);
  testing::drainEvents();
  EXPECT_EQ(p->actionLabels(), QStringList{QStringLiteral("Abwesenheit erstellen")});
  auto* list = p->frame()->findChild<QWidget*>(QStringLiteral("absenceList"));
  ASSERT_NE(list, nullptr);
  QStringList texts;
  for (auto* l : list->findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("2 Einträge · 2025")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Fortbildung bezahlt")));
  // The request comes first and a manager may take it over.
  const QList<QWidget*> rows = list->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^absence_row_")));
  ASSERT_EQ(rows.size(), 2);
  // Of the two rows only the request carries the button. The vacation in the second row is no
  // request, so there is nothing to take over.
  EXPECT_NE(rows[0]->findChild<ui::AppButton*>(QStringLiteral("takeOver")), nullptr);
  EXPECT_EQ(rows[1]->findChild<ui::AppButton*>(QStringLiteral("takeOver")), nullptr);
  snapshot(*p, QStringLiteral("therapist-absences.png"));
  // A narrow page puts each row's dates, chip and buttons under its texts.
  auto* section = p->frame()->findChild<staff::AbsencesSection*>(QStringLiteral("absencesSection"));
  ASSERT_NE(section, nullptr);
  // The page is still 1280 wide here. Checking the wide layout first shows that the change below
  // comes from the resize to 480.
  EXPECT_TRUE(section->rowsOnOneLine());
  p->resize(480, 900);
  testing::drainEvents();
  EXPECT_FALSE(section->rowsOnOneLine());
  // The new layout must rearrange the two rows, not add a second set beside them.
  EXPECT_EQ(section->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^absence_row_"))).size(), 2);
  snapshot(*p, QStringLiteral("therapist-absences-narrow.png"));
}

}  // namespace
}  // namespace tolvane::stafftest

namespace tolvane::stafftest {
namespace {

TEST_F(TherapistDetailPageTest, TheTimeTrackingTabShowsTheMonthWithItsCloseButton) {
  const Therapist t = storedTherapist(QStringLiteral("Tina"), QStringLiteral("Muster"));
  auto p = pageFor(listed(*t.id));
  const int tab = int(p->tabLabels().indexOf(QStringLiteral("Zeiterfassung")));
  ASSERT_GE(tab, 0);
  p->showTab(tab);
  // The month is loaded after the tab is shown, and the action appears with it. Waiting for the
  // label also makes sure that the view looked up next is filled.
  ASSERT_TRUE(runUntil([&] {
    testing::drainEvents();
    return p->actionLabels() == QStringList{QStringLiteral("Monat abschließen")};
  }));
  auto* view = p->frame()->findChild<QWidget*>(QStringLiteral("workingTimeView"));
  ASSERT_NE(view, nullptr);
  EXPECT_NE(view->findChild<QWidget*>(QStringLiteral("dayTable")), nullptr);
  snapshot(*p, QStringLiteral("therapist-time-tracking.png"));
  p->pressAction(QStringLiteral("Monat abschließen"));
  // Closing the month is a toggle: once it is stored, the action offers the opposite step.
  ASSERT_TRUE(runUntil([&] {
    testing::drainEvents();
    return p->actionLabels() == QStringList{QStringLiteral("Monat öffnen")};
  }));
  EXPECT_EQ(toasts->last(), QStringLiteral("Monat abgeschlossen."));
  snapshot(*p, QStringLiteral("therapist-time-tracking-closed.png"));
}

// The therapists page and the page a card opens, on the navigator as the
// application runs them: a tapped card flies into the therapist's page and
// back into the card when the page closes.
class TherapistFlightTest : public TherapistPagesTest {
 protected:
  void SetUp() override {
    TherapistPagesTest::SetUp();
    // Flights need motion. The override forces it on, whatever the computer's own setting says,
    // and TearDown lifts it again.
    ui::setReduceMotionOverride(false);
    navigator = std::make_unique<shell::Navigator>(table, [] {
      return std::vector<std::shared_ptr<shell::NavigatorObserver>>{};
    });
    navigator->resize(1280, 900);
    list = new TherapistsPage(locator, TherapistsViewModel::sourcesFrom(locator));
    // Does what the application does on a tap: it builds the detail page and pushes it. The page
    // gets no parent here, as it is handed to the navigator. The new pointer is kept so that the
    // tests can look at the page under the flight.
    list->openDetail = [this](const QWidget*, const TherapistDetailTarget& target) {
      detail = new TherapistDetailPage(locator, sources(),
                                       {target.therapist, target.existingTherapists, target.initialTab});
      // The task is kept and not awaited, so the tap returns while the page is still open.
      pushes.push_back(navigator->pushPage(detail, QStringLiteral("TherapistDetailRoute")));
    };
    pushes.push_back(navigator->pushPage(list, QStringLiteral("TherapistsRoute")));
    navigator->show();
    testing::drainEvents();
  }
  void TearDown() override {
    // The navigator goes first, together with its pages and any running flight, while the services
    // they use still exist. The base class takes those down last.
    navigator.reset();
    testing::drainEvents();
    ui::setReduceMotionOverride(std::nullopt);
    TherapistPagesTest::TearDown();
  }
  // The flight is a direct child of the navigator and exists just while it runs, so it is looked
  // up anew at each use. Null means that nothing is flying.
  ui::DetailHeroFlight* hero() const {
    for (QObject* child : navigator->children())
      if (auto* flight = dynamic_cast<ui::DetailHeroFlight*>(child)) return flight;
    return nullptr;
  }
  // Holds the flight where it is, so that the pages can settle under it.
  void holdHero() { hero()->findChild<QVariantAnimation*>()->pause(); }
  void landHero() {
    auto* animation = hero()->findChild<QVariantAnimation*>();
    if (animation->state() == QAbstractAnimation::Paused) animation->resume();
    // Jumps to the end of the flight: the full duration on the way out, 0 on the way back, because
    // the return plays the same animation in reverse. Reaching the end lets the flight finish as
    // it would after its normal time.
    animation->setCurrentTime(animation->direction() == QAbstractAnimation::Forward ? animation->duration() : 0);
    testing::drainEvents();
    // Qt does not deliver deferred deletions while events are merely processed outside a running
    // loop. Without this line the finished flight would still be found by hero().
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Hidden here means drawn with opacity 0. The widget still counts as visible to Qt and keeps its
  // place in the layout, so isVisible would not notice it.
  static bool hidden(const QWidget* w) {
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(w->graphicsEffect());
    return effect && effect->opacity() == 0;
  }
  // What the navigator shows over its top page.
  QList<QWidget*> overTopPage() const {
    QList<QWidget*> out;
    // Only direct children count; a full search would return the widgets inside the pages as well.
    for (QWidget* w : navigator->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (w->isVisible() && w != navigator->topPage()) out << w;
    return out;
  }
  // Null for an index past the end and also for an entry that is no card, so tests can wait on it
  // while the list is still loading.
  TherapistCard* card(int index) const {
    const QList<QWidget*> cards = list->shownEntries();
    return index < cards.size() ? qobject_cast<TherapistCard*>(cards[index]) : nullptr;
  }
  // The widget's box in the coordinates of the given ancestor, which makes it comparable with the
  // geometry of the flight.
  static QRect boxIn(const QWidget* w, const QWidget* page) { return QRect(w->mapTo(page, QPoint(0, 0)), w->size()); }
  void tap(QWidget* w) {
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(20, 20), w->mapToGlobal(QPointF(20, 20)), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
  }

  // Declared before the navigator that is built on it: members are destroyed in reverse order, so
  // the table outlives it.
  shell::RouteTable table{[this]() -> const AuthClient* { return &client.auth(); }};
  std::unique_ptr<shell::Navigator> navigator;
  TherapistsPage* list = nullptr;
  // A guarded pointer, since the page can be deleted after it is closed; it then reads as null.
  QPointer<TherapistDetailPage> detail;
  std::vector<QCoro::Task<QVariant>> pushes;
};

TEST_F(TherapistFlightTest, ATappedCardFliesIntoTheTherapistsPageAndBack) {
  storedTherapist(QStringLiteral("Anna"), QStringLiteral("Ost"), 2, QStringLiteral("physiotherapist"));
  storedTherapist(QStringLiteral("Ben"), QStringLiteral("Lang"), 5, QStringLiteral("physiotherapist"));
  ASSERT_TRUE(runUntil([&] { return card(1) != nullptr; }));
  testing::drainEvents();
  TherapistCard* ben = card(1);
  TherapistCard* anna = card(0);
  // The boxes are taken before the tap, while nothing is hidden or moving.
  const QRect cardBox = boxIn(ben, list);
  const auto* cardAvatar = ben->findChild<ui::HideInScopeChild*>();
  ASSERT_NE(cardAvatar, nullptr);
  // Measured inside the card and not on the page, because the flight's frame counts from its own
  // corner, which at the start is the card's corner.
  const QRect cardAvatarBox = boxIn(cardAvatar, ben);

  tap(ben);
  ASSERT_TRUE(detail);
  // The flight exists as soon as the tap returns, before any event is processed. Holding it at
  // once keeps its progress at 0 for the checks of the starting position.
  ASSERT_TRUE(hero()) << "no flight from the card";
  holdHero();
  EXPECT_EQ(hero()->geometry(), cardBox);  // it starts at the tapped card
  EXPECT_TRUE(hero()->hasCardLayer());
  EXPECT_TRUE(hero()->hasAvatarLayers());  // the card's picture and the header's avatar
  ui::HeroFlightFrame f = hero()->frame();
  EXPECT_EQ(f.avatarRect, QRectF(cardAvatarBox));
  EXPECT_EQ(f.clipRadii, (ui::CornerRadii{20, 20, 20, 20}));
  // The page is there under the flight from its start, its header with it.
  ASSERT_TRUE(detail->frame());
  EXPECT_NE(detail->frame()->findChild<QWidget*>(QStringLiteral("therapistHeader")), nullptr);
  // Both ends of the flight are hidden, or the card and the page would show a second time beside
  // the flying picture. The neighbouring card stays as it is.
  EXPECT_TRUE(hidden(ben));
  EXPECT_TRUE(hidden(detail));
  EXPECT_FALSE(hidden(anna));
  // Where the avatar lands: the header's avatar, as the page draws it.
  hero()->setProgress(1, 1);
  // The flight is moved to its end just to read where the avatar will land, then back to its
  // start. The value is compared with the real header after the landing.
  const QRectF avatarLanding = hero()->frame().avatarRect;
  hero()->setProgress(0, 0);
  // The page settles under the flight and stays hidden while it runs.
  testing::drainEvents();
  ASSERT_TRUE(hero());
  EXPECT_TRUE(hidden(detail));
  EXPECT_EQ(detail->title(), QStringLiteral("Ben Lang"));

  landHero();
  {
    const auto* header = detail->frame()->findChild<QWidget*>(QStringLiteral("therapistHeader"));
    ASSERT_NE(header, nullptr);
    const auto* avatar = header->findChild<ui::HideInScopeChild*>();
    ASSERT_NE(avatar, nullptr);
    const QRect landed = boxIn(avatar, detail);
    EXPECT_EQ(landed.size(), QSize(58, 58));  // the avatar's own box, not its row's
    EXPECT_EQ(avatarLanding.size(), QSizeF(58, 58));
    // The header may still move a pixel as the page's data arrives.
    EXPECT_NEAR(avatarLanding.left(), landed.left(), 2);
    EXPECT_NEAR(avatarLanding.top(), landed.top(), 2);
  }
  EXPECT_FALSE(hero());
  ASSERT_TRUE(detail);
  // The effect itself has to be gone, not just be fully opaque, since a widget with an effect left
  // on it would keep being drawn through it.
  EXPECT_FALSE(detail->graphicsEffect());
  EXPECT_FALSE(ben->graphicsEffect());
  EXPECT_EQ(overTopPage(), QList<QWidget*>());  // nothing is left over the page

  // Closing flies the page back into the card.
  const QRect pageBox = boxIn(detail, navigator.get());
  navigator->pop();
  ASSERT_TRUE(hero()) << "no flight back into the card";
  holdHero();
  EXPECT_EQ(hero()->geometry(), pageBox);
  // The way back starts at progress 1 and runs down to 0, from the page's box to the card's.
  EXPECT_DOUBLE_EQ(hero()->linearProgress(), 1);
  EXPECT_TRUE(hidden(ben));
  landHero();
  EXPECT_FALSE(hero());
  EXPECT_FALSE(ben->graphicsEffect());
  EXPECT_EQ(overTopPage(), QList<QWidget*>());
}

TEST_F(TherapistFlightTest, AFlightWhoseCardIsDrawnAnewEndsAndLeavesNothingHidden) {
  storedTherapist(QStringLiteral("Anna"), QStringLiteral("Ost"), 2, QStringLiteral("physiotherapist"));
  ASSERT_TRUE(runUntil([&] { return card(0) != nullptr; }));
  testing::drainEvents();
  tap(card(0));
  ASSERT_TRUE(hero());
  landHero();
  navigator->pop();
  ASSERT_TRUE(hero());
  holdHero();
  // Watches the card that the flight is heading for, to tell whether the list really replaced it.
  QPointer<TherapistCard> flownTo = card(0);
  // The list draws its cards anew while the page flies back.
  list->model().setShowInactive(true);
  testing::drainEvents();
  // The old card is deleted later, not at once; this carries out the pending deletions so that the
  // pointer below can be checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // If the card had been kept, the test would say nothing about a flight that loses its target.
  EXPECT_FALSE(flownTo);
  // The flight was paused and could not end by running out, so it ended because its card went
  // away.
  EXPECT_FALSE(hero());
  ASSERT_TRUE(card(0));
  EXPECT_FALSE(card(0)->graphicsEffect());
  EXPECT_EQ(overTopPage(), QList<QWidget*>());
}

TEST_F(TherapistFlightTest, TheCreateButtonGrowsIntoTheNewTherapistsPage) {
  ASSERT_TRUE(runUntil([&] { return list->offersCreate(); }));
  testing::drainEvents();
  QWidget* button = nullptr;
  // The create button belongs to no therapist, hence "null" in place of an id. More than one
  // button may carry the name, so the visible one is taken.
  for (auto* b : list->findChildren<ui::AppButton*>(QStringLiteral("therapist_null")))
    if (b->isVisible()) button = b;
  ASSERT_NE(button, nullptr);
  const QRect buttonBox = boxIn(button, list);
  list->openNewTherapist();
  ASSERT_TRUE(detail);
  ASSERT_TRUE(hero());
  holdHero();
  // The list is opened through its method and not by a click, yet the flight has to start from the
  // button's place.
  EXPECT_EQ(hero()->geometry(), buttonBox);
  EXPECT_FALSE(hero()->hasAvatarLayers());  // the button has no picture: it flies as its image
  EXPECT_TRUE(hidden(button));
  EXPECT_TRUE(hidden(detail));
  landHero();
  EXPECT_FALSE(hero());
  EXPECT_FALSE(button->graphicsEffect());
  EXPECT_FALSE(detail->graphicsEffect());
}

TEST_F(TherapistFlightTest, OnAPortraitScreenTheTappedTileFlies) {
  navigator->resize(700, 1000);
  storedTherapist(QStringLiteral("Anna"), QStringLiteral("Ost"), 2, QStringLiteral("physiotherapist"));
  // Waits for entries and not for card(), which gives null for tiles and would never end the wait
  // in portrait.
  ASSERT_TRUE(runUntil([&] { return !list->shownEntries().isEmpty(); }));
  testing::drainEvents();
  auto* tile = qobject_cast<TherapistTile*>(list->shownEntries().value(0));
  ASSERT_NE(tile, nullptr);
  const QRect tileBox = boxIn(tile, list);
  tap(tile);
  ASSERT_TRUE(hero());
  holdHero();
  EXPECT_EQ(hero()->geometry(), tileBox);
  // A tile has corners of 16 where a card has 20, so the flight has to take the radii from the
  // widget it starts at.
  EXPECT_EQ(hero()->frame().clipRadii, (ui::CornerRadii{16, 16, 16, 16}));
  EXPECT_TRUE(hero()->hasAvatarLayers());
  EXPECT_TRUE(hidden(tile));
  landHero();
  EXPECT_FALSE(tile->graphicsEffect());
  EXPECT_FALSE(detail->graphicsEffect());
}

}  // namespace
}  // namespace tolvane::stafftest
