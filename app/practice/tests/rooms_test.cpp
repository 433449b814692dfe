// The rooms tab against the local backend: the list follows the room
// table in its order, creating trims and refuses a name in use, renaming
// and deleting with their toasts, a failed create told as a toast, and
// the tab drawn offscreen for a look.
#include "practice/UsersPage.h"
#include "practice/rooms/RoomsViewModel.h"
#include "practice/rooms/RoomsPage.h"

#include "../../data/tests/RepositoryFixture.h"
#include "PracticeShots.h"
#include "ui/tests/support/OfficeTest.h"
#include "ui/tests/support/RecordingToasts.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "ui/page/ListTableRow.h"
#include "ui/page/PageTabs.h"
#include "ui/text/TextComponents.h"
#include "ui/theme/Motion.h"
#include "core/tests/EventDrain.h"

#include <QApplication>
#include <QDir>

namespace tolvane::practice {
namespace {

using tolvane::testing::drainPostedEvents;

using tolvane::testing::await;
using tolvane::testing::runUntil;
using testing::RecordingToasts;
using testing::Shown;

// Runs each test against an opened office with reduced motion forced on. The view model is built
// at the first viewModel() call, so a test can change modelHooks before that. Tests act through
// the view model or the page, then compare the toasts, the list in the state and the rows in the
// backend.
class RoomsTest : public tolvane::testing::OfficeTest {
 protected:
  void SetUp() override {
    // A fatal failure inside openOffice() would end only that function. The macro makes SetUp
    // return as well.
    ASSERT_NO_FATAL_FAILURE(openOffice());
    ui::setReduceMotionOverride(true);
  }
  void TearDown() override {
    // pageWidget is declared after vm and would be destroyed before it. Resetting here lets the
    // view model, which was given that widget's address, go first.
    page_.reset();
    vm.reset();
    ui::setReduceMotionOverride(std::nullopt);
  }
  RoomsViewModel& viewModel() {
    // modelHooks is handed over at construction, so a test that changes it later must reset vm to
    // get a view model with the new hooks.
    if (!vm) {
      vm = std::make_unique<RoomsViewModel>(locator, modelHooks);
      vm->setContext(&pageWidget);
    }
    return *vm;
  }
  // Keeps the order of the state, so a comparison with an expected list checks the sorting too.
  QStringList names() {
    QStringList out;
    for (const Room& r : viewModel().state().rooms) out << r.name;
    return out;
  }
  // Polls, because the list follows the room table and may lag behind a create, rename or delete
  // that has already been awaited.
  bool shows(const QStringList& expected) {
    return runUntil([&] { return names() == expected; });
  }
  const Room& room(const QString& name) {
    for (const Room& r : viewModel().state().rooms)
      if (r.name == name) return r;
    // A fatal assertion needs a void function, so an unknown name is recorded as a non-fatal
    // failure and an empty Room is returned.
    ADD_FAILURE() << "no room " << name.toStdString();
    static Room none;
    return none;
  }

  RoomsViewModel::Hooks modelHooks;
  std::unique_ptr<RoomsViewModel> vm;
  std::unique_ptr<QWidget> page_;
  QWidget pageWidget;
};

TEST_F(RoomsTest, CreatingTrimsTheNameAndRefusesANameInUseIgnoringCase) {
  ASSERT_TRUE(shows({}));
  await(viewModel().createRoom(QStringLiteral(" Behandlung 1 ")));
  EXPECT_EQ(toasts->last(), (Shown{"info", "Raum wurde erstellt."}));
  ASSERT_TRUE(shows({"Behandlung 1"}));
  // Reads the backend as well, to prove that the trimmed name and the office were stored and not
  // merely shown.
  const Json stored = backendRows(QStringLiteral("room"));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["name"], Json("Behandlung 1"));
  EXPECT_EQ(stored[0]["office_id"], Json(office()));

  struct Case {
    const char* name;
    const char* text;
    std::optional<Shown> toast;  // none: silently ignored
  };
  const Case cases[] = {
      {"same name in other case", "behandlung 1", Shown{"error", "Ein Raum mit diesem Namen existiert bereits."}},
      {"same name with blanks", "  BEHANDLUNG 1", Shown{"error", "Ein Raum mit diesem Namen existiert bereits."}},
      {"only blanks", "   ", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // After an ignored create, last() would still return the toast of the case before. Only an
    // unchanged count proves that nothing was told.
    const size_t before = toasts->shown.size();
    await(viewModel().createRoom(QString::fromUtf8(c.text)));
    if (c.toast) {
      EXPECT_EQ(toasts->last(), *c.toast);
    } else {
      EXPECT_EQ(toasts->shown.size(), before);
    }
  }
  EXPECT_EQ(backendRows(QStringLiteral("room")).size(), 1u);
}

TEST_F(RoomsTest, TheListIsSortedIgnoringCaseAndASecondCreateWhileOneRunsIsIgnored) {
  ASSERT_TRUE(shows({}));
  // A QCoro task starts running when it is called and returns at its first suspension, so
  // creating() is already true on the next line.
  QCoro::Task<void> first = viewModel().createRoom(QStringLiteral("Kabine 2"));
  EXPECT_TRUE(viewModel().creating());
  const size_t before = toasts->shown.size();
  await(viewModel().createRoom(QStringLiteral("atelier")));  // ignored: the first still waits
  EXPECT_EQ(toasts->shown.size(), before);
  await(std::move(first));
  EXPECT_FALSE(viewModel().creating());
  // The same name now goes through, so it was the running create that blocked it and not the name.
  await(viewModel().createRoom(QStringLiteral("atelier")));
  await(viewModel().createRoom(QStringLiteral("Bewegungsbad")));
  // A plain comparison by character code would put "atelier" last, since capitals come before
  // small letters.
  EXPECT_TRUE(shows({"atelier", "Bewegungsbad", "Kabine 2"}));
}

TEST_F(RoomsTest, RenamingTrimsSkipsTheSameNameAndAllowsAnotherRoomsName) {
  await(viewModel().createRoom(QStringLiteral("Kabine 1")));
  await(viewModel().createRoom(QStringLiteral("Kabine 2")));
  ASSERT_TRUE(shows({"Kabine 1", "Kabine 2"}));

  const size_t before = toasts->shown.size();
  // Trimmed, this is the name the room already has. Like the empty name on the next line it is
  // dropped without a toast, so one count covers both.
  await(viewModel().renameRoom(room(QStringLiteral("Kabine 1")), QStringLiteral("  Kabine 1 ")));
  await(viewModel().renameRoom(room(QStringLiteral("Kabine 1")), QStringLiteral("")));
  EXPECT_EQ(toasts->shown.size(), before);

  // A change of case alone is a real rename: the comparison with the old name respects case,
  // unlike the duplicate check when creating.
  await(viewModel().renameRoom(room(QStringLiteral("Kabine 1")), QStringLiteral("kabine 1")));
  EXPECT_EQ(toasts->last(), (Shown{"info", "Raum wurde aktualisiert."}));
  ASSERT_TRUE(shows({"kabine 1", "Kabine 2"}));

  // No duplicate check when renaming.
  await(viewModel().renameRoom(room(QStringLiteral("kabine 1")), QStringLiteral("Kabine 2")));
  EXPECT_EQ(toasts->last(), (Shown{"info", "Raum wurde aktualisiert."}));
  EXPECT_TRUE(shows({"Kabine 2", "Kabine 2"}));
}

// Another device deletes the room while this list still shows it: the
// rename writes the name alone, so the room stays deleted.
TEST_F(RoomsTest, ARenameKeepsTheDeletionAnotherDeviceMadeMeanwhile) {
  await(viewModel().createRoom(QStringLiteral("Kabine 1")));
  ASSERT_TRUE(shows({"Kabine 1"}));
  // Copied before the other device writes, so the rename starts from a room that is not yet marked
  // deleted.
  const Room shown = room(QStringLiteral("Kabine 1"));
  writeAsAnotherDevice(QStringLiteral("room"), *shown.id, Json{{"deleted", true}});
  await(viewModel().renameRoom(shown, QStringLiteral("Kabine 3")));
  const Json row = backendRow(QStringLiteral("room"), *shown.id);
  EXPECT_EQ(row.at("name"), "Kabine 3");
  EXPECT_EQ(row.at("deleted"), true);
}

TEST_F(RoomsTest, DeletingTheLastRoomEmptiesTheListAndRefusalsAreToasts) {
  await(viewModel().createRoom(QStringLiteral("Atelier")));
  ASSERT_TRUE(shows({"Atelier"}));
  const Room atelier = room(QStringLiteral("Atelier"));

  backend::FaultRule refused;
  refused.pathPattern = QStringLiteral("^/rest/v1/room");
  refused.method = QStringLiteral("PATCH");
  refused.status = 500;
  // Rename and delete both send PATCH, as deleting only sets a flag on the row. Two refusals
  // therefore cover one failed rename and one failed delete, and the second delete below goes
  // through.
  refused.times = 2;
  fx.addFault(refused);
  await(viewModel().renameRoom(atelier, QStringLiteral("Studio")));
  EXPECT_EQ(toasts->last(), (Shown{"error", "Raum konnte nicht umbenannt werden."}));
  await(viewModel().deleteRoom(*atelier.id));
  EXPECT_EQ(toasts->last(), (Shown{"error", "Raum konnte nicht gelöscht werden."}));
  // Neither refused call changed the list: the room is still there under its old name.
  EXPECT_EQ(names(), QStringList{"Atelier"});

  await(viewModel().deleteRoom(*atelier.id));
  EXPECT_EQ(toasts->last(), (Shown{"info", "Raum wurde gelöscht."}));
  EXPECT_TRUE(shows({}));
  EXPECT_EQ(backendRow(QStringLiteral("room"), *atelier.id)["deleted"], Json(true));
}

TEST_F(RoomsTest, ACreateThatFailsIsToldAsAToastAndAllowsTheNextOne) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const std::vector<Case> cases = {
      {"no practice", [this] { modelHooks.currentOfficeId = []() -> qint64 { throw NoCurrentOfficeError(); }; }},
      {"backend refuses",
       [this] {
         // Drops the throwing hook of the first case. With it the create would fail before any
         // request reached the fault rule.
         modelHooks = {};
         backend::FaultRule refused;
         refused.pathPattern = QStringLiteral("^/rest/v1/room");
         refused.method = QStringLiteral("POST");
         refused.status = 500;
         refused.times = 1;
         fx.addFault(refused);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Must come before the next viewModel() call, which then builds a view model with the hooks
    // this case arranges.
    vm.reset();
    c.arrange();
    await(viewModel().createRoom(QStringLiteral("Kabine")));
    EXPECT_EQ(toasts->last(), (Shown{"error", "Raum konnte nicht erstellt werden."}));
    // A flag left standing would make later creates be ignored, as while one is running.
    EXPECT_FALSE(viewModel().creating());
  }
  EXPECT_TRUE(backendRows(QStringLiteral("room")).empty());
}

TEST_F(RoomsTest, TheTabListsTheRoomsAndItsDialogsReachTheOperations) {
  // One entry for each name dialog: no value when creating, the current name when renaming.
  QList<std::optional<QString>> asked;
  QString answer = QStringLiteral(" Behandlung 1 ");
  RoomsPage::Hooks hooks;
  // Answers at once with the current value of answer, which is captured by reference, so the test
  // changes it between calls.
  hooks.askName = [&](QWidget*, std::optional<QString> initial, std::function<void(QString)> save) -> QCoro::Task<void> {
    asked << initial;
    save(answer);
    co_return;
  };
  QStringList questions;
  hooks.confirmDelete = [&](QWidget*, QString title, QString message) -> QCoro::Task<bool> {
    questions << title + QStringLiteral(" | ") + message;
    co_return true;
  };
  auto* rooms = new RoomsPage(locator, hooks);
  // page_ takes ownership, and TearDown destroys the page.
  page_.reset(rooms);
  rooms->resize(900, 600);
  rooms->show();
  drainPostedEvents();
  ASSERT_NE(rooms->findChild<QWidget*>(QStringLiteral("rooms-empty")), nullptr);
  // The empty list's message: the room icon above the centred text.
  auto* empty = qobject_cast<ui::IconMessage*>(rooms->findChild<QWidget*>(QStringLiteral("rooms-empty")));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->text()->text(), QStringLiteral("Noch keine Räume vorhanden."));
  // Geometry is meaningful only after layout, hence the show() and the drained events above.
  EXPECT_LT(empty->icon()->geometry().bottom(), empty->text()->geometry().top());
  shootPractice(*rooms, QStringLiteral("rooms-empty.png"));

  await(rooms->showRoomDialog(std::nullopt));
  ASSERT_TRUE(runUntil([&] { return rooms->rows().size() == 1; }));
  EXPECT_EQ(asked, (QList<std::optional<QString>>{std::nullopt}));
  EXPECT_EQ(rooms->rows()[0]->accessibleName(), QStringLiteral("Behandlung 1"));
  answer = QStringLiteral("behandlung 1");
  await(rooms->showRoomDialog(std::nullopt));
  EXPECT_EQ(toasts->last(), (Shown{"error", "Ein Raum mit diesem Namen existiert bereits."}));
  answer = QStringLiteral("Bewegungsbad");
  await(rooms->showRoomDialog(std::nullopt));
  ASSERT_TRUE(runUntil([&] { return rooms->rows().size() == 2; }));
  shootPractice(*rooms, QStringLiteral("rooms.png"));

  // A tap on a row renames it, prefilled with its name.
  answer = QStringLiteral("Atelier");
  // Calls the row's tap handler directly, without a mouse event. The dialog runs on its own from
  // there, so the result is polled for.
  static_cast<ui::ListTableRow*>(rooms->rows()[0])->params().onTap();
  ASSERT_TRUE(runUntil([&] { return rooms->rows().size() == 2 && rooms->rows()[0]->accessibleName() == QStringLiteral("Atelier"); }));
  EXPECT_EQ(asked.last(), std::optional<QString>(QStringLiteral("Behandlung 1")));

  Room atelier;
  // The first stored row is the room created first, which the tap has just renamed to "Atelier".
  atelier.id = backendRows(QStringLiteral("room"))[0]["id"].get<qint64>();
  atelier.name = QStringLiteral("Atelier");
  await(rooms->confirmDeleteRoom(atelier));
  EXPECT_EQ(questions, QStringList{QStringLiteral("Raum löschen | ") + deleteRoomQuestion(QStringLiteral("Atelier"))});
  EXPECT_TRUE(runUntil([&] { return rooms->rows().size() == 1; }));
}

}  // namespace
}  // namespace tolvane::practice
