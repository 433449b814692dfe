// The questionnaire lock on the device's lock layer: the view in place of
// the staff list, wrong PINs refused, the right one leading to the staff's
// lock screen, and a PIN removed elsewhere never leaving the device stuck.

#include "ui/fields/PinEntryPanel.h"
#include "questionnaires/flow/QuestionnairePinLockView.h"

#include "access/AccessSessionService.h"
#include "access/ActiveAccess.h"
#include "access/lock/LockGate.h"
#include "core/PinHash.h"
#include "ui/text/ThemedText.h"

#include "core/tests/EventDrain.h"
#include "ui/tests/support/Screenshots.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <gtest/gtest.h>

namespace tolvane::questionnaires {
namespace {

// Puts a real LockGate over a signed-in admin who has both a PIN of their own and a questionnaire
// PIN. Tests lock with lockDuringRun(), enter digits with type() and compare the session's flags
// with the view the gate shows.
class QuestionnaireLockViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The factory has to be in place before the device locks, since the gate gets its
    // questionnaire view from it.
    registerQuestionnaireLockView();
    window.resize(900, 640);
    window.show();
    access::ActiveAccess a;
    a.type = access::ActiveAccessType::authenticatedUser;
    UserProfile p;
    p.id = 1;
    p.officeId = 7;
    p.role = QStringLiteral("admin");
    p.firstName = QStringLiteral("Jana");
    p.lastName = QStringLiteral("Teamkollegin");
    p.unlockPinSalt = QStringLiteral("c2FsdHNhbHRzYWx0c2FsdA==");
    // The two PINs differ in length and salt, six digits here and four for the questionnaire, so a
    // test can tell which of them was accepted.
    p.unlockPinHash = hashUnlockPin(QStringLiteral("123456"), *p.unlockPinSalt);
    a.profile = p;
    a.userId = 1;
    a.questionnairePinSalt = salt;
    a.questionnairePinHash = hashUnlockPin(QStringLiteral("4719"), salt);
    service.publish(a);
    access::LockGateOptions options;
    // The hooks do nothing and the appointment list is empty, so unlocking has no effect outside
    // the gate and the session.
    options.hooks.popToFirstPage = [] {};
    options.hooks.appointments = []() -> QCoro::Task<QList<Appointment>> { co_return QList<Appointment>{}; };
    options.hooks.openAppointment = [](const Appointment&) {};
    options.hooks.trackUnlocked = [](const QString&) {};
    options.logout = [] {};
    gate = new access::LockGate(service, nullptr, std::move(options), &window);
    gate->setGeometry(window.rect());
    settle();
  }
  void TearDown() override {
    // The gate is a child of the window, but the service it refers to is declared after the window
    // and so is destroyed before it. Left to the window, the gate would outlive its service.
    delete gate;
    // The factory is set through a free function and not on the fixture, so it is cleared for
    // tests that follow.
    access::setQuestionnaireLockViewFactory({});
    testing::drainPostedEvents(testing::Deletions::run);
  }
  // Runs deferred deletions too, so a view the gate has dropped is really gone and a QPointer to
  // it reads null.
  void settle() { testing::drainPostedEvents(testing::Deletions::run); }
  // A patient's page is open, and the device locks.
  void lockDuringRun() {
    // The questionnaire is marked as open first, so that autoLock() finds it and sets the
    // questionnaire lock on top of the staff's.
    service.updateIfRegistered(true);
    service.autoLock();
    settle();
  }
  // Asks the gate afresh each time, because the view comes and goes with the lock. Null means that
  // no questionnaire lock is showing.
  QuestionnairePinLockView* view() const { return qobject_cast<QuestionnairePinLockView*>(gate->questionnaireLockView()); }
  void type(const char* pin) {
    ASSERT_TRUE(view());
    // insert() goes through the line edit's own length limit and validation, as typing would. A
    // full PIN is checked without a button, so the view may be gone after settle().
    view()->input()->insert(QString::fromLatin1(pin));
    settle();
  }
  static QStringList textsOf(const QWidget* w) {
    QStringList texts;
    for (const auto* t : w->findChildren<ui::ThemedText*>()) texts << t->text();
    return texts;
  }

  const QString salt = QStringLiteral("cXVlc3Rpb25uYWlyZXNhbHQ=");
  QWidget window;
  access::AccessSessionService service{access::AccessSessionService::Sources{}};
  access::LockGate* gate = nullptr;
};

// The boxes are white on the dark screen: a typed digit's dot and the faint
// "0" of a box still to fill must show on them.
TEST_F(QuestionnaireLockViewTest, TheTypedDigitsShowInTheWhiteBoxes) {
  lockDuringRun();
  ASSERT_TRUE(view());
  auto* cells = view()->findChild<ui::PinCells*>();
  ASSERT_TRUE(cells);
  // Two of four digits submit nothing, so boxes 0 and 1 are filled and box 3 still shows its
  // placeholder.
  view()->input()->insert(QStringLiteral("12"));
  QCoreApplication::processEvents();
  QImage image(cells->sizeHint(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  cells->render(&image);
  // Finds the darkest pixel in a square of 13 by 13 around a box's centre, offsets -6 to 6 each
  // way. Lightness runs from 0 for black to 255 for white, so a box left plain white gives 255 and
  // fails both limits below.
  const auto darkest = [&image](QPoint c) {
    int lightness = 255;
    for (int dx = -6; dx <= 6; ++dx)
      for (int dy = -6; dy <= 6; ++dy) lightness = std::min(lightness, image.pixelColor(c + QPoint(dx, dy)).lightness());
    return lightness;
  };
  EXPECT_LT(darkest(cells->cellRect(0).center()), 150) << "the dot of a typed digit";
  EXPECT_LT(darkest(cells->cellRect(3).center()), 245) << "the faint 0 of a box still to fill";
  EXPECT_GT(darkest(cells->cellRect(3).center()), darkest(cells->cellRect(0).center()));
  tolvane::testing::keepScreenshot(&window, "questionnaire_lock_typed");
}

TEST_F(QuestionnaireLockViewTest, TheViewNamesNobodyAndOnlyThePinLeadsToTheStaffLock) {
  lockDuringRun();
  ASSERT_TRUE(service.current().questionnaireLocked);
  // A QPointer, because the right PIN makes the gate destroy this view and the last check looks
  // for just that.
  QPointer<QuestionnairePinLockView> shown = view();
  ASSERT_TRUE(shown);
  EXPECT_TRUE(shown->isVisible());
  EXPECT_EQ(shown->geometry(), gate->rect()) << "the staff list lies fully beneath it";
  const QStringList texts = textsOf(shown);
  EXPECT_TRUE(texts.contains(QStringLiteral("Fragebogen beendet")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Bitte das Gerät wieder dem Praxisteam geben.")));
  // Joined into one string, so the surname from the profile is found even inside a longer text.
  EXPECT_FALSE(texts.join(QLatin1Char(' ')).contains(QStringLiteral("Teamkollegin")));
  tolvane::testing::keepScreenshot(&window, "questionnaire_lock");

  type("123456");  // the staff member's own PIN: only four digits are taken, and they are wrong
  EXPECT_EQ(shown->errorText(), QStringLiteral("PIN ist nicht korrekt."));
  EXPECT_TRUE(service.current().questionnaireLocked);
  // The field has to be empty again, or the next four digits would not fit.
  EXPECT_TRUE(shown->input()->text().isEmpty());

  type("4719");
  // The two locks fall separately: the questionnaire PIN lifts only its own and leaves the staff's
  // in place.
  EXPECT_FALSE(service.current().questionnaireLocked);
  EXPECT_TRUE(service.current().locked) << "the staff's lock screen, not the application";
  EXPECT_FALSE(shown) << "the gate shows the staff list again";
}

TEST_F(QuestionnaireLockViewTest, APinRemovedElsewhereLeavesTheViewForTheStaffLock) {
  lockDuringRun();
  ASSERT_TRUE(view());
  Office office;
  // Matches the practice of the signed-in profile, so the row concerns this device.
  office.id = 7;
  office.questionnairePinHash = QString();
  office.questionnairePinSalt = QString();
  service.onOffices({office});
  settle();
  EXPECT_TRUE(service.current().locked);
  EXPECT_FALSE(service.current().questionnaireLocked);
  EXPECT_FALSE(service.current().questionnaireActive);
  EXPECT_FALSE(view());

  // A changed PIN on the office row keeps the questionnaire lock.
  office.questionnairePinSalt = salt;
  office.questionnairePinHash = hashUnlockPin(QStringLiteral("5820"), salt);
  service.onOffices({office});
  // The first half left the device under the staff lock. It is lifted here by hand so that
  // lockDuringRun() starts from an unlocked session again.
  service.publish(service.current().copyWith({.locked = false}));
  lockDuringRun();
  // The row with its PIN arrives once more while the device is locked, which must not lift the
  // questionnaire lock as the row without a PIN did.
  service.onOffices({office});
  settle();
  EXPECT_TRUE(service.current().questionnaireLocked);
  EXPECT_TRUE(view());
}

}  // namespace
}  // namespace tolvane::questionnaires
