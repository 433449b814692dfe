// The lock key and the root key handler: lockNow's PIN prompt, F9, the
// swallowed keys while locked and in questionnaire mode, presses only.

#include "access/AccessSessionService.h"
#include "access/lock/LockKey.h"
#include "ui/KitServices.h"
#include "ui/feedback/Toast.h"

#include "AccessTestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace tolvane::access {
namespace {

using shell::GlobalShortcut;
using testing::drainEvents;

// Keeps the warnings, since the prompt for a missing PIN arrives as one. The other kinds of toast
// are dropped, so a test here would not notice them.
class LockToasts : public ui::ToastService {
 public:
  void showInfo(QPointer<QWidget>, const QString&, std::optional<QColor>) override {}
  void showWarning(QPointer<QWidget>, const QString& text) override { warnings << text; }
  void showError(QPointer<QWidget>, const QString&, std::exception_ptr) override {}
  void showPermissionDenied(QPointer<QWidget>, const QString&) override {}
  void showInfoWithAction(QPointer<QWidget>, const QString&, const QString&, std::function<void()>,
                          std::optional<QString>, std::function<void()>) override {}
  QStringList warnings;
};

class LockKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::installedKitServices().toasts = toasts;
    service = std::make_unique<AccessSessionService>(AccessSessionService::Sources{});
    field = new QLineEdit(&window);
    window.resize(300, 100);
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    GlobalShortcutOptions options;
    // Both states are asked from the service at the time of the call, so a publish or a lock takes
    // effect without building the filter again.
    options.blocked = [this] { return service->current().locked; };
    options.questionnaire = [this] { return service->current().questionnaireActive; };
    // Each shortcut is noted before anything is done, so `ran` holds the lock key even when
    // lockNow() only asks for a PIN. The other shortcuts have no effect here beyond being noted.
    options.run = [this](GlobalShortcut s) {
      ran << s;
      if (s == GlobalShortcut::lock) lockNow(*service, &window);
      return true;
    };
    filter = std::make_unique<GlobalShortcutFilter>(options);
    // A filter on the application object sees the events of its widgets before they do, so the
    // tests need not install it on each control.
    qApp->installEventFilter(filter.get());
  }
  void TearDown() override {
    // Deleting the filter also takes it off the application. It goes before the window and the
    // service are destroyed, because its options call into the service.
    filter.reset();
  }
  ui::KitServicesScope kit{{}};
  ActiveAccess account(bool pin) {
    ActiveAccess a;
    a.profile = testing::profileRow(1, QStringLiteral("u"), pin);
    a.type = ActiveAccessType::authenticatedUser;
    a.userId = 1;
    return a;
  }
  // Sends straight to `field`, wherever the focus is, and returns once the event is handled. Each
  // call includes the release, so a handler that also acted on releases would show up as a second
  // entry in `ran`.
  void press(Qt::Key key, bool repeat = false) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
    QApplication::sendEvent(field, &e);
    QKeyEvent r(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(field, &r);
  }

  std::shared_ptr<LockToasts> toasts = std::make_shared<LockToasts>();
  std::unique_ptr<AccessSessionService> service;
  QWidget window;
  QLineEdit* field = nullptr;
  std::unique_ptr<GlobalShortcutFilter> filter;
  QList<GlobalShortcut> ran;
};

TEST_F(LockKeyTest, WithoutAPinTheLockKeyAsksForOneAndLeavesTheDeviceOpen) {
  struct Case {
    const char* name;
    ActiveAccess access;
    const char* warning;
  };
  // The account itself has a PIN here and the active therapist has none. The prompt must follow
  // the person who is using the device, not the account behind it. The id 5 has to match the row
  // in `therapists`; the local user's case does the same with id 2.
  ActiveAccess therapist = account(true);
  therapist.type = ActiveAccessType::therapist;
  therapist.userId.reset();
  therapist.therapistId = 5;
  therapist.therapists = {testing::therapistRow(5, false)};
  ActiveAccess local = account(true);
  local.type = ActiveAccessType::localUser;
  local.userId = 2;
  local.localUsers = {testing::profileRow(2, QString(), false, QString(), QStringLiteral("receptionist"))};
  const Case cases[] = {
      {"account", account(false), "Bitte einen PIN vergeben."},
      {"therapist", therapist, "Bitte einen PIN für diesen Therapeuten vergeben."},
      {"local user", local, "Bitte einen PIN für diesen Benutzer vergeben."},
  };
  for (const Case& c : cases) {
    // The toasts are shared by all cases, so an earlier warning would spoil the exact comparison
    // below.
    toasts->warnings.clear();
    service->publish(c.access);
    drainEvents();
    ASSERT_TRUE(service->current().needsPinSetup()) << c.name;
    press(Qt::Key_F9);
    EXPECT_EQ(toasts->warnings, QStringList{QString::fromUtf8(c.warning)}) << c.name;
    EXPECT_FALSE(service->current().locked) << c.name;
  }
}

TEST_F(LockKeyTest, F9LocksOnceAndWhileLockedNoFunctionKeyActs) {
  service->publish(account(true));
  drainEvents();
  press(Qt::Key_F9, /*repeat=*/true);
  EXPECT_FALSE(service->current().locked) << "a held key's repeats do not count";
  press(Qt::Key_F9);
  EXPECT_TRUE(service->current().locked);
  EXPECT_EQ(ran, QList<GlobalShortcut>{GlobalShortcut::lock});
  EXPECT_TRUE(toasts->warnings.isEmpty());

  ran.clear();
  // The events are built here instead of through press(), because the test needs to read
  // isAccepted() afterwards. F9 is in the list too: on a locked device it does not run the lock
  // again.
  for (Qt::Key key : {Qt::Key_F1, Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F5, Qt::Key_F6, Qt::Key_F9,
                      Qt::Key_Escape}) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(field, &e);
    EXPECT_TRUE(e.isAccepted()) << "swallowed: " << key;
  }
  EXPECT_TRUE(ran.isEmpty());
  // Other keys go on to the focused control.
  testing::sendKey(field, Qt::Key_B, QStringLiteral("b"));
  EXPECT_EQ(field->text(), QStringLiteral("b"));
}

TEST_F(LockKeyTest, InQuestionnaireModeOnlyEscapeAndF9Act) {
  ActiveAccess a = account(true);
  a.questionnaireActive = true;
  service->publish(a);
  drainEvents();
  for (Qt::Key key : {Qt::Key_F1, Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F5, Qt::Key_F6}) press(key);
  EXPECT_TRUE(ran.isEmpty());
  // Escape has to come before F9. The account has a PIN, so F9 locks the device, and a locked
  // device would swallow Escape.
  press(Qt::Key_Escape);
  press(Qt::Key_F9);
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(ran, (QList<GlobalShortcut>{GlobalShortcut::back, GlobalShortcut::lock}));
}

TEST_F(LockKeyTest, AKeyTakenByTheFocusedControlNeverReachesTheHandler) {
  service->publish(account(true));
  drainEvents();
  // A control that handles F5 itself keeps it.
  class TakesF5 : public QLineEdit {
   public:
    using QLineEdit::QLineEdit;
    void keyPressEvent(QKeyEvent* e) override {
      // Accepting the event without calling the base class marks F5 as used by this control; other
      // keys keep the normal line edit behaviour.
      if (e->key() == Qt::Key_F5) e->accept();
      else QLineEdit::keyPressEvent(e);
    }
  };
  auto* own = new TakesF5(&window);
  // A child added to a window that is already visible stays hidden until it is shown itself.
  own->show();
  QKeyEvent e(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
  QApplication::sendEvent(own, &e);
  EXPECT_TRUE(ran.isEmpty());
  // The cross-check: the same key sent to a plain line edit does run its shortcut, so the empty
  // list above was due to the control and not to an unassigned key.
  press(Qt::Key_F5);
  EXPECT_EQ(ran, QList<GlobalShortcut>{GlobalShortcut::patients});
}

}  // namespace
}  // namespace tolvane::access
