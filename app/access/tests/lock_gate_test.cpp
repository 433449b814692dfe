// The lock gate's widgets over a small application window: the layer and
// its focus, the PIN entry on the dimmed area, the activity and key
// filters, the menus, popovers and dialogs at locking, the tiles' cooldown.

#include "access/AccessSessionService.h"
#include "access/lock/LockGate.h"
#include "access/lock/LockScreen.h"
#include "ui/fields/PinEntryPanel.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Popovers.h"

#include "LockTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QLineEdit>
#include <QLabel>
#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"
#include "access/pin/UnlockPin.h"
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tolvane::access {
namespace {

using testing::drainEvents;

// Each test gets its own window, access service and gate. The usual path is lockWithFocusOn(), a
// tap on a tile, typePin() and finishAnimation(); the drained events between these steps let
// queued deliveries and coroutine steps arrive before anything is checked.
class LockGateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(900, 640);
    field = new QLineEdit(&window);
    field->setGeometry(20, 20, 200, 30);
    other = new QLineEdit(&window);
    other->setGeometry(20, 60, 200, 30);
    window.show();
    // Keyboard focus exists only in an active window; without this the focus checks would find no
    // focus widget.
    QApplication::setActiveWindow(&window);

    AccessSessionService::Sources sources;
    // Reads the flag at each call and does not copy it, so a test can switch to the demo practice
    // after the service has been built.
    sources.isDemoPractice = [this] { return demoPractice; };
    service = std::make_unique<AccessSessionService>(std::move(sources));
    service->publish(testing::lockTestAccess());

    LockGateOptions options;
    options.hooks.popToFirstPage = [this] { ++pops; };
    options.hooks.appointments = []() -> QCoro::Task<QList<Appointment>> { co_return QList<Appointment>{}; };
    options.hooks.openAppointment = [](const Appointment&) {};
    options.hooks.trackUnlocked = [this](const QString& role) { roles << role; };
    // The gate's clock is the fixture's variable: a test moves it forward by assignment, and a
    // cooldown passes without waiting.
    options.hooks.now = [this] { return now; };
    options.logout = [this] { ++logouts; };
    gate = new LockGate(*service, nullptr, std::move(options), &window);
    gate->setGeometry(window.rect());
    drainEvents();
  }
  void TearDown() override {
    // Closes dialogs a test has left open before the gate goes, while the window and the service
    // still exist.
    for (auto* d : window.findChildren<ui::AppDialog*>()) d->closeWith(std::nullopt);
    // The gate is a child of the window but holds the service by reference. The service member is
    // destroyed before the window, so leaving the deletion to the window would let the gate
    // outlive its service.
    delete gate;
    drainEvents();
  }
  void lockWithFocusOn(QWidget* w) {
    // The focus has to be in place before the lock, because this is the widget the gate gives it
    // back to after the unlock.
    w->setFocus();
    drainEvents();
    service->autoLock();
    drainEvents();
    finishAnimation();
  }
  void finishAnimation() {
    // Jumps to the end of the running direction instead of waiting: locking runs forward to the
    // full duration, unlocking backward to 0. The drained events then let the gate react to the
    // finished animation.
    QVariantAnimation* a = gate->model().animation();
    a->setCurrentTime(a->direction() == QAbstractAnimation::Forward ? a->duration() : 0);
    drainEvents();
  }
  LockTileWidget* tile(LockTileKind kind) const {
    // Looks the tile up anew on each call and returns null if the kind has none. Tests ask again
    // after a change of inputs and do not rely on an older pointer.
    for (LockTileWidget* t : gate->lockScreen()->tiles())
      if (t->tile().kind == kind) return t;
    return nullptr;
  }
  // Types a PIN into the open entry and lets its steps run.
  void typePin(const QString& pin) {
    // A failed ASSERT leaves only this helper, not the calling test; the test then goes on with
    // nothing typed.
    ASSERT_TRUE(gate->pinDialog());
    testing::typeText(gate->pinDialog()->input(), pin);
    drainEvents();
  }

  bool demoPractice = false;
  QWidget window;
  QLineEdit* field = nullptr;
  QLineEdit* other = nullptr;
  QString accountPin = testing::kLockTestAccountPin;
  std::unique_ptr<AccessSessionService> service;
  LockGate* gate = nullptr;
  DateTime now = DateTime::local(2026, 12, 17, 10, 0);
  int pops = 0;
  int logouts = 0;
  QStringList roles;
};

TEST_F(LockGateTest, TheLayerCoversTheWindowTakesTheFocusAndGivesItBackToTheSamePerson) {
  EXPECT_FALSE(gate->isVisible());
  lockWithFocusOn(field);
  EXPECT_TRUE(gate->isVisible());
  EXPECT_EQ(gate->geometry(), window.rect());
  EXPECT_TRUE(gate->isAncestorOf(QApplication::focusWidget())) << "the keyboard focus is in the lock layer";
  EXPECT_FALSE(gate->testAttribute(Qt::WA_TransparentForMouseEvents));

  // The service is unlocked as soon as the PIN is right, while the layer is still fading. The two
  // states are therefore checked apart, before and after finishAnimation().
  tile(LockTileKind::account)->tap();
  drainEvents();
  typePin(accountPin);
  EXPECT_FALSE(service->current().locked);
  EXPECT_TRUE(gate->isVisible()) << "the layer stays during the unlock";
  EXPECT_TRUE(gate->testAttribute(Qt::WA_TransparentForMouseEvents)) << "and lets the pointer through";
  finishAnimation();
  EXPECT_FALSE(gate->isVisible());
  EXPECT_TRUE(field->hasFocus());
  // One unlock reports one role. No pop to the first page follows, because the account that was
  // signed in before the lock has come back.
  EXPECT_EQ(roles, QStringList{"admin"});
  EXPECT_EQ(pops, 0);
}

// The application's blurred picture behind the lock screen goes once the
// layer has gone; the next lock takes it again and shows the same.
TEST_F(LockGateTest, ThePictureBehindTheLockGoesWithTheLayerAndTheNextLockShowsItAgain) {
  lockWithFocusOn(field);
  const QImage first = gate->lockScreen()->backdrop();
  ASSERT_FALSE(first.isNull());
  // Taken before the unlock, so that the second lock can be compared both by its backdrop and by
  // the complete drawn screen.
  const QImage shown = gate->lockScreen()->grab().toImage();
  tile(LockTileKind::account)->tap();
  drainEvents();
  typePin(accountPin);
  finishAnimation();
  ASSERT_FALSE(gate->isVisible());
  EXPECT_TRUE(gate->lockScreen()->backdrop().isNull()) << "the picture outlived the lock";
  // Locks from the same focus as the first time, so the window beneath looks alike and the newly
  // taken picture can be compared pixel by pixel.
  lockWithFocusOn(field);
  EXPECT_TRUE(gate->isVisible());
  EXPECT_EQ(gate->lockScreen()->backdrop(), first);
  EXPECT_EQ(gate->lockScreen()->grab().toImage(), shown);
}

// The whole unlock by keys alone: the arrows and Tab move between the
// cards, Enter or Space open one, the PIN entry takes digits, Backspace and
// Escape at once.
TEST_F(LockGateTest, TheKeyboardAloneUnlocks) {
  // Sends press and release as two events and looks up the focus for each. A press may open or
  // close the PIN entry, so the release of Return on a card already arrives at the entry's field,
  // as it does with a real keyboard.
  auto key = [](int k, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_TRUE(target) << "nothing holds the focus";
    QKeyEvent press(QEvent::KeyPress, k, mods, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, k, mods, text);
    if (QWidget* now = QApplication::focusWidget()) QApplication::sendEvent(now, &release);
    drainEvents();
  };
  auto focusedTile = [] { return qobject_cast<LockTileWidget*>(QApplication::focusWidget()); };
  lockWithFocusOn(field);
  const QList<LockTileWidget*> tiles = gate->lockScreen()->tiles();
  ASSERT_GE(tiles.size(), 2);
  ASSERT_TRUE(focusedTile()) << "a card holds the focus when the screen locks";
  const int first = int(tiles.indexOf(focusedTile()));
  // Takes the right neighbour, or the left one if the focus is on the last card. With two cards
  // and the focus on the second (index 1), next is 0, and the keys below become Left, Down and
  // Shift+Tab.
  const int next = first + 1 < tiles.size() ? first + 1 : first - 1;
  key(next > first ? Qt::Key_Right : Qt::Key_Left);
  EXPECT_EQ(focusedTile(), tiles[next]);
  // Pictures are written only if the environment variable names a folder; the result of the test
  // does not depend on it.
  if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty())
    window.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/lock_screen_keyboard.png"));
  // Up and Down act as a step back and forward in the same row of cards, so this undoes the step
  // above.
  key(next > first ? Qt::Key_Up : Qt::Key_Down);
  EXPECT_EQ(focusedTile(), tiles[first]);
  key(next > first ? Qt::Key_Tab : Qt::Key_Backtab, {}, next > first ? Qt::NoModifier : Qt::ShiftModifier);
  EXPECT_EQ(focusedTile(), tiles[next]);

  // To the account's card and open it: the entry's field takes the keys.
  LockTileWidget* account = tile(LockTileKind::account);
  // Walks one card at a time towards the account's. The guard ends the loop after as many steps as
  // there are cards, so a focus that does not move fails the check below instead of looping for
  // ever.
  for (int guard = 0; guard < tiles.size() && focusedTile() != account; ++guard)
    key(tiles.indexOf(account) > tiles.indexOf(focusedTile()) ? Qt::Key_Right : Qt::Key_Left);
  ASSERT_EQ(focusedTile(), account);
  key(Qt::Key_Return);
  ASSERT_TRUE(gate->pinDialog());
  EXPECT_EQ(QApplication::focusWidget(), gate->pinDialog()->input());
  key(Qt::Key_Escape);
  EXPECT_FALSE(gate->pinDialog());
  EXPECT_TRUE(service->current().locked);
  ASSERT_TRUE(focusedTile()) << "a card has the focus again";
  EXPECT_EQ(focusedTile()->tile().kind, LockTileKind::account);

  // After Escape the card opens again with the other key, Space, whose blank must not end up in
  // the entry: the text is exactly "9" after the next key.
  key(Qt::Key_Space, QStringLiteral(" "));
  ASSERT_TRUE(gate->pinDialog());
  EXPECT_EQ(QApplication::focusWidget(), gate->pinDialog()->input());
  key(Qt::Key_9, QStringLiteral("9"));
  EXPECT_EQ(gate->pinDialog()->controller().text(), QStringLiteral("9"));
  key(Qt::Key_Backspace);
  EXPECT_EQ(gate->pinDialog()->controller().text(), QString());
  // Qt's key codes for the digits follow each other, so Key_0 plus the digit's value gives the
  // key: for '7' it is Key_7.
  for (QChar c : accountPin) key(Qt::Key_0 + c.digitValue(), QString(c));
  EXPECT_FALSE(service->current().locked);
  finishAnimation();
  EXPECT_TRUE(field->hasFocus());
}

TEST_F(LockGateTest, ThePinEntryLiesOnALightlyDimmedAreaThatClosesTheRequest) {
  lockWithFocusOn(field);
  tile(LockTileKind::account)->tap();
  drainEvents();
  ui::PinEntryPanel* entry = gate->pinDialog();
  ASSERT_TRUE(entry);
  ui::AppDialog* dialog = entry->dialog();
  EXPECT_EQ(entry->titleText(), QStringLiteral("PIN von chef@praxis.de"));
  EXPECT_EQ(entry->subtitleText(), QStringLiteral("Bitte 6-stelligen PIN eingeben."));
  // The card may be at most 520 wide plus 24 on each side, 568 in all, although the window offers
  // 900.
  EXPECT_LE(dialog->card()->width(), 520 + 2 * 24);
  // Both pictures are read at the same point near the lower left corner, away from the entry's
  // card: once with the whole window, once with the gate alone, which lacks the dimming. A red
  // value of 200 beneath must come out as about 164.
  const QImage shot = window.grab().toImage();
  const QColor corner = shot.pixelColor(3, shot.height() - 3);
  const QColor under = gate->grab().toImage().pixelColor(3, shot.height() - 3);
  // Black at 18 % over the lock screen.
  EXPECT_NEAR(corner.red(), under.red() * 0.82, 3);

  // The point lies on the dimmed area outside the card. The click has to clear the model's request
  // as well as the panel, and must not unlock anything.
  testing::clickAt(dialog, QPoint(5, 5));
  drainEvents();
  EXPECT_FALSE(gate->model().pinRequest());
  EXPECT_FALSE(gate->pinDialog());
  EXPECT_TRUE(service->current().locked);
}

TEST_F(LockGateTest, WhileLockedKeysForTheApplicationDoNotArriveButThePinEntryTakesThem) {
  lockWithFocusOn(field);
  // The keys go straight to a field outside the layer, so it is the gate's filter that stops them
  // and not just the missing focus.
  testing::typeText(other, QStringLiteral("geheim"));
  EXPECT_TRUE(other->text().isEmpty());
  tile(LockTileKind::account)->tap();
  drainEvents();
  testing::typeText(gate->pinDialog()->input(), QStringLiteral("12"));
  EXPECT_EQ(gate->pinDialog()->controller().text(), QStringLiteral("12"));
}

TEST_F(LockGateTest, ActivityRestartsTheTimerOnlyWhileUnlockedWithAProfileAndEveryEventArrives) {
  struct Case {
    const char* name;
    bool locked;
    bool profile;
    bool restarts;
    bool arrives;
  };
  const Case cases[] = {
      {"unlocked with profile", false, true, true, true},
      {"unlocked without profile", false, false, false, true},
      {"locked", true, true, false, false},
  };
  const ActiveAccess signedIn = service->current();
  for (const Case& c : cases) {
    // Every case starts from a copy of the signed-in access, so the profile removed in the second
    // case is back in the third.
    ActiveAccess a = signedIn;
    if (!c.profile) {
      a.profile.reset();
      a.type = ActiveAccessType::none;
      a.userId.reset();
    }
    service->publish(a);
    drainEvents();
    // Locks only after the case's access has been published, as that access is itself unlocked.
    if (c.locked) lockWithFocusOn(field);
    // Publishing, focusing and locking may have touched the timer. It is stopped here, and again
    // before the click, so that a running timer can come only from the one event just sent.
    service->cancelAutoLockTimer();
    field->clear();
    testing::sendKey(field, Qt::Key_A, QStringLiteral("a"));
    EXPECT_EQ(service->isAutoLockTimerRunning(), c.restarts) << c.name;
    EXPECT_EQ(field->text() == QStringLiteral("a"), c.arrives) << c.name;
    service->cancelAutoLockTimer();
    testing::clickAt(field);
    EXPECT_EQ(service->isAutoLockTimerRunning(), c.restarts) << c.name << " (pointer)";
  }
}

TEST_F(LockGateTest, LockingHidesPopoversAndDialogsThatComeBackOnlyForTheSamePerson) {
  auto* popover = new QWidget(&window);
  popover->setGeometry(300, 300, 80, 40);
  ui::joinPopoverRegistryWhileShown(popover);
  popover->show();
  EXPECT_EQ(ui::openPopovers(), QList<QWidget*>{popover});
  ui::AppDialogParams params;
  params.title = QStringLiteral("Befund");
  // Held by a QPointer, as the gate may delete the dialog when another person unlocks; the pointer
  // then reads null instead of dangling.
  QPointer<ui::AppDialog> dialog = ui::AppDialog::open(field, params);
  drainEvents();

  lockWithFocusOn(field);
  EXPECT_FALSE(popover->isVisible());
  EXPECT_TRUE(ui::openPopovers().isEmpty());
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(dialog->isVisible()) << "nothing of the application shows above the lock";

  tile(LockTileKind::account)->tap();
  drainEvents();
  typePin(accountPin);
  finishAnimation();
  ASSERT_TRUE(dialog);
  // The account locked and the account unlocked, so the dialog shows again. In the second round
  // the local user unlocks instead.
  EXPECT_TRUE(dialog->isVisible());

  service->autoLock();
  drainEvents();
  finishAnimation();
  EXPECT_FALSE(dialog->isVisible());
  tile(LockTileKind::localUser)->tap();
  drainEvents();
  typePin(QStringLiteral("5930"));
  finishAnimation();
  drainEvents();
  // Closed and deleted or merely hidden are both accepted; what matters is that the next person
  // does not see it.
  EXPECT_TRUE(!dialog || !dialog->isVisible()) << "another person does not find it";
  // Two unlocks have run, yet the pop to the first page came once: for the change of person and
  // not for the return of the same one.
  EXPECT_EQ(pops, 1);
  EXPECT_EQ(roles, (QStringList{"admin", "receptionist"}));
}

TEST_F(LockGateTest, TheSecondWrongPinStartsACooldownDuringWhichTheTileTakesNoTap) {
  lockWithFocusOn(field);
  tile(LockTileKind::therapist)->tap();
  drainEvents();
  typePin(QStringLiteral("1111"));
  // The first wrong PIN only shows an error and leaves the entry open, so the second can be typed
  // into the same panel.
  EXPECT_EQ(gate->pinDialog()->shownError(), QStringLiteral("PIN ist nicht korrekt."));
  typePin(QStringLiteral("2222"));
  // Ends the entry without a PIN, as a cancel does. The request has to be gone before the tile's
  // own refusal of a tap can be seen.
  gate->pinDialog()->finish(std::nullopt);
  drainEvents();
  EXPECT_FALSE(gate->model().pinRequest());

  LockTileWidget* t = tile(LockTileKind::therapist);
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->isCoolingDown());
  EXPECT_EQ(t->status().text, QStringLiteral("Warte 20s"));
  EXPECT_EQ(t->cursor().shape(), Qt::ForbiddenCursor);
  t->tap();
  drainEvents();
  EXPECT_FALSE(gate->pinDialog());

  now = now.addSeconds(21);
  // Only the test's clock has moved, by 21 s against a cooldown of 20 s, and no real timer has run
  // out. Handing the model's data in again makes the screen judge the tiles by the new time.
  gate->lockScreen()->setInputs(gate->model().shownAccess(), gate->model().attempts());
  t = tile(LockTileKind::therapist);
  EXPECT_FALSE(t->isCoolingDown());
  // The cooldown is over but the count is not reset, so the status now names the 2 failures and
  // the tile takes taps again.
  EXPECT_EQ(t->status().text, QStringLiteral("2 Fehlgeschlagene Logins"));
  t->tap();
  drainEvents();
  EXPECT_TRUE(gate->pinDialog());
}

// The lock screen of the demo practice prints no PIN: its entries name the
// length as everywhere, and the demo's PIN still opens a therapist.
TEST_F(LockGateTest, InTheDemoPracticeTheLockScreenShowsNoPin) {
  demoPractice = true;
  // The flag alone changes nothing that is already shown; the access is published again so that
  // the gate works with the demo setting before it locks.
  service->publish(testing::lockTestAccess());
  drainEvents();
  lockWithFocusOn(field);
  // Gathers the labels of both kinds in the whole window, not just in the gate, and skips hidden
  // ones. Joined by line breaks, digits from neighbouring texts cannot run together into a PIN.
  const auto shownTexts = [&] {
    QStringList texts;
    for (const QLabel* label : window.findChildren<QLabel*>())
      if (label->isVisible()) texts << label->text();
    for (const ui::ThemedText* text : window.findChildren<ui::ThemedText*>())
      if (text->isVisible()) texts << text->text();
    return texts.join(QLatin1Char('\n'));
  };
  const access::DemoUnlockPins pins;
  struct Case {
    LockTileKind kind;
    const char* hint;
  };
  for (const Case& c : {Case{LockTileKind::account, "Bitte 6-stelligen PIN eingeben."},
                        Case{LockTileKind::therapist, "Bitte 4-stelligen PIN eingeben."}}) {
    ASSERT_TRUE(tile(c.kind));
    tile(c.kind)->tap();
    drainEvents();
    ASSERT_TRUE(gate->model().pinRequest());
    EXPECT_EQ(gate->model().pinRequest()->hint, QString::fromUtf8(c.hint));
    const QString texts = shownTexts();
    EXPECT_FALSE(texts.contains(pins.admin)) << texts.toStdString();
    EXPECT_FALSE(texts.contains(pins.others)) << texts.toStdString();
    // Only the account's entry is closed here, to free the therapist's tile. The therapist's entry
    // stays open after the loop, and the PIN below is typed into it.
    if (c.kind == LockTileKind::account) {
      gate->pinDialog()->finish(std::nullopt);
      drainEvents();
    }
  }
  typePin(pins.others);
  EXPECT_FALSE(service->current().locked);
}

TEST_F(LockGateTest, StattdessenAusloggenRunsTheLogout) {
  lockWithFocusOn(field);
  // The cast gives null if the getter's widget is not an AppButton, so the check below also covers
  // the type.
  auto* button = qobject_cast<ui::AppButton*>(gate->lockScreen()->logoutButton());
  ASSERT_TRUE(button);
  button->click();
  EXPECT_EQ(logouts, 1);
}

// ---- a stored session's start: the cover until the account is known ----

// Counts its paints, in a colour nothing else uses.
class PaintedBeneath : public QWidget {
 public:
  using QWidget::QWidget;
  // Compared before and after a repaint, this tells whether the cover really keeps Qt from
  // painting what lies under it.
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    ++paints;
    QPainter(this).fillRect(rect(), Qt::red);
  }
};

// A gate built the way the program's start builds it: over the access
// service of a remembered session whose profile row has not been read yet.
struct GateAtStart {
  // Builds the state in which the gate must cover at once: a session exists, the therapists have
  // arrived, the profile row has not. A test supplies the row later through the profile
  // controller, or never.
  GateAtStart() {
    window.resize(900, 640);
    beneath = new PaintedBeneath(&window);
    beneath->setGeometry(0, 0, 900, 640);
    field = new QLineEdit(beneath);
    field->setGeometry(20, 20, 200, 30);
    window.show();
    QApplication::setActiveWindow(&window);
    // The focus is in the application before the gate exists, so the gate has to take it away
    // while it is being built.
    field->setFocus();

    AccessSessionService::Sources sources;
    sources.therapists = therapists.stream();
    sources.users = users.stream();
    sources.offices = offices.stream();
    sources.authChanges = auth.stream();
    // A session that is there from the beginning stands for a remembered sign-in; the service then
    // starts locked with its profile pending.
    sources.currentSession = [] {
      AuthSession session;
      session.accessToken = QStringLiteral("t");
      session.user.id = QStringLiteral("u");
      return std::optional<AuthSession>(session);
    };
    // Hands out the same stream for any id. Nothing has been added to it yet, which keeps the
    // profile pending until a test adds a row or nullopt.
    sources.profileByUuid = [this](const QString&) { return profile.stream(); };
    service = std::make_unique<AccessSessionService>(std::move(sources));
    therapists.add({testing::therapistRow(5)});
    drainEvents();

    LockGateOptions options;
    options.hooks.popToFirstPage = [] {};
    options.hooks.appointments = []() -> QCoro::Task<QList<Appointment>> { co_return QList<Appointment>{}; };
    options.hooks.openAppointment = [](const Appointment&) {};
    options.hooks.trackUnlocked = [](const QString&) {};
    options.logout = [this] { ++logouts; };
    gate = new LockGate(*service, nullptr, std::move(options), &window);
    gate->setGeometry(window.rect());
    drainEvents();
  }
  ~GateAtStart() {
    // The gate goes first, because it uses the service. The service is declared after the
    // controllers and so is destroyed before the streams it listens to.
    delete gate;
    drainEvents();
  }
  // Every point of the window takes the pointer in the layer.
  bool layerTakesThePointerEverywhere() const {
    // Probes two opposite corners, the middle and (30, 30), which lies over the field. A point
    // counts only if the topmost child there is the gate or something inside it.
    for (const QPoint& at : {QPoint(1, 1), QPoint(30, 30), QPoint(450, 320), QPoint(898, 638)}) {
      QWidget* receiver = window.childAt(at);
      if (!receiver || !(receiver == gate || gate->isAncestorOf(receiver))) return false;
    }
    return true;
  }

  QWidget window;
  PaintedBeneath* beneath = nullptr;
  QLineEdit* field = nullptr;
  StreamController<QList<Therapist>> therapists{Replay::Latest};
  StreamController<QList<UserProfile>> users{Replay::Latest};
  StreamController<QList<Office>> offices{Replay::Latest};
  StreamController<AuthState> auth;
  StreamController<std::optional<UserProfile>> profile{Replay::Latest};
  std::unique_ptr<AccessSessionService> service;
  LockGate* gate = nullptr;
  int logouts = 0;
};

TEST(LockGateAtStart, UntilTheAccountIsKnownAPlainCoverHidesAndShieldsEverythingBeneath) {
  GateAtStart s;
  auto* gate = s.gate;
  auto& service = s.service;
  QWidget& window = s.window;
  ASSERT_TRUE(service->current().locked);
  ASSERT_TRUE(service->current().profilePending);
  EXPECT_TRUE(gate->isVisible());
  EXPECT_TRUE(gate->isPlainCover());
  EXPECT_EQ(gate->geometry(), window.rect());
  EXPECT_EQ(gate->lockScreen(), nullptr) << "nobody to choose yet: no lock screen is built";
  // isAncestorOf is false for the widget itself, so the gate holding the focus directly is asked
  // for separately.
  EXPECT_TRUE(gate->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == gate)
      << "the keyboard focus is in the layer";
  EXPECT_TRUE(s.layerTakesThePointerEverywhere());
  EXPECT_FALSE(gate->testAttribute(Qt::WA_TransparentForMouseEvents));

  testing::typeText(s.field, QStringLiteral("geheim"));
  EXPECT_TRUE(s.field->text().isEmpty()) << "keys for the application do not arrive";

  // Nothing beneath is painted, and the window shows the surface alone.
  const int paintsBefore = s.beneath->paints;
  // repaint() draws at once, without waiting for the event loop, so the count can be compared on
  // the next line. The picture is grabbed only afterwards, as grabbing renders widgets too.
  window.repaint();
  EXPECT_EQ(s.beneath->paints, paintsBefore);
  const QImage picture = window.grab().toImage();
  if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty())
    picture.save(QString::fromLocal8Bit(shots) + QStringLiteral("/lock_gate_cover.png"));
  const QColor surface = ui::themeOf(gate).colors.surface;
  int others = 0;
  // Looks at every seventh pixel in both directions, which is quick and still dense enough to meet
  // the red area or the field if they showed through. Not one sample may differ from the surface
  // colour.
  for (int y = 0; y < picture.height(); y += 7)
    for (int x = 0; x < picture.width(); x += 7)
      if (picture.pixelColor(x, y).rgb() != surface.rgb()) ++others;
  EXPECT_EQ(others, 0);
}

// What follows the cover, by the profile row's answer.
TEST(LockGateAtStart, TheAnswerDecidesBetweenTheApplicationAndTheLockScreen) {
  struct Case {
    const char* name;
    std::optional<UserProfile> row;
    bool locked;
    std::vector<LockTileKind> tiles;  // none: no lock screen is built
  };
  const std::vector<Case> cases = {
      {"an account without a PIN opens at once", testing::profileRow(7, QStringLiteral("u"), false), false, {}},
      {"an account with a PIN shows the lock screen", testing::profileRow(7, QStringLiteral("u"), true), true,
       {LockTileKind::account, LockTileKind::therapist}},
      {"no row: the lock screen with the therapists and the logout", std::nullopt, true, {LockTileKind::therapist}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new start for every case: the cover ends with the first answer, so one gate cannot be used
    // for the next row.
    GateAtStart s;
    auto* gate = s.gate;
    auto& service = s.service;
    QLineEdit* field = s.field;
    ASSERT_TRUE(gate->isPlainCover());
    // A list published just before the answer reaches the gate after it (deliveries are queued):
    // it still belongs to the time before the answer.
    s.therapists.add({testing::therapistRow(5)});
    // nullopt is an answer too, meaning that there is no row. It ends the cover just as a profile
    // does, unlike a stream that stays silent.
    s.profile.add(c.row);
    drainEvents();
    EXPECT_EQ(service->current().locked, c.locked);
    EXPECT_FALSE(gate->isPlainCover());
    EXPECT_EQ(gate->isVisible(), c.locked) << "the application opens without an animation of the cover";
    // Without a PIN the gate is gone and no lock screen was ever built. The field takes typing
    // again, which shows that the key filter no longer holds keys back.
    if (!c.locked) {
      EXPECT_EQ(gate->lockScreen(), nullptr);
      testing::typeText(field, QStringLiteral("ok"));
      EXPECT_EQ(field->text(), QStringLiteral("ok"));
      continue;
    }
    ASSERT_NE(gate->lockScreen(), nullptr);
    EXPECT_TRUE(gate->lockScreen()->isVisible());
    EXPECT_EQ(gate->lockScreen()->geometry(), gate->rect());
    EXPECT_FALSE(gate->lockScreen()->backdrop().isNull()) << "the picture is taken when the lock screen comes";
    // Compares the kinds in the order shown, so a missing, additional or moved tile fails. Without
    // a row there is no account tile, just the therapist's.
    std::vector<LockTileKind> kinds;
    for (LockTileWidget* t : gate->lockScreen()->tiles()) kinds.push_back(t->tile().kind);
    EXPECT_EQ(kinds, c.tiles);
    // The number of tiles goes into the file name, so the two locked cases, with 2 tiles and 1, do
    // not overwrite each other's picture.
    if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty())
      s.window.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/lock_gate_after_cover_%1.png").arg(kinds.size()));
    EXPECT_TRUE(gate->lockScreen()->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == gate->lockScreen())
        << "the focus moves on into the lock screen";
    EXPECT_TRUE(s.layerTakesThePointerEverywhere());
    testing::typeText(field, QStringLiteral("geheim"));
    EXPECT_TRUE(field->text().isEmpty());
  }
}

// A read that never answers does not leave the device behind a cover
// without a way out: the lock screen comes, with its logout.
TEST(LockGateAtStart, WithoutAnyAnswerTheLockScreenComesAfterAWhile) {
  GateAtStart s;
  auto* gate = s.gate;
  auto& service = s.service;
  QElapsedTimer waited;
  waited.start();
  // Waits in real time, as the cover's deadline is a real timer. The additional 5000 ms leave room
  // for a slow machine and still end the loop if the cover never goes.
  while (gate->isPlainCover() && waited.elapsed() < LockGateViewModel::kCoverAtMostMs + 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    drainEvents();
  }
  ASSERT_FALSE(gate->isPlainCover());
  ASSERT_NE(gate->lockScreen(), nullptr);
  EXPECT_TRUE(gate->isVisible());
  // The deadline only swaps the cover for the lock screen. It must not unlock: with the account
  // still unknown, the logout has to work as the way out.
  EXPECT_TRUE(service->current().locked);
  auto* button = qobject_cast<ui::AppButton*>(gate->lockScreen()->logoutButton());
  ASSERT_TRUE(button);
  button->click();
  EXPECT_EQ(s.logouts, 1);
}

}  // namespace
}  // namespace tolvane::access
