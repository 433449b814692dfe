// The settings card of the questionnaire PIN and the set-PIN flow it opens.

#include "questionnaires/flow/QuestionnairePinCard.h"

#include "access/AccessSessionService.h"
#include "access/ActiveAccess.h"
#include "core/tests/EventDrain.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/fields/PinEntryPanel.h"
#include "ui/text/ThemedText.h"
#include "ui/tests/support/Screenshots.h"

#include <QLineEdit>
#include <gtest/gtest.h>

namespace tolvane::questionnaires {
namespace {

// Covers all four combinations of the two inputs. The chip, the label and the button's kind follow
// the PIN alone, and the lock follows the role alone.
TEST(QuestionnairePinCard, ChipButtonAndLockFollowThePinAndTheRole) {
  const struct {
    bool hasPin, admin;
    bool chip;
    const char* label;
    bool locked;
  } cases[] = {
      {false, true, true, "PIN vergeben", false},
      {true, true, false, "PIN ändern", false},
      {false, false, true, "PIN vergeben", true},
      {true, false, false, "PIN ändern", true},
  };
  for (const auto& c : cases) {
    int opened = 0;
    QuestionnairePinCard card(c.hasPin, c.admin, [&opened] { ++opened; });
    EXPECT_EQ(card.showsMissingChip(), c.chip) << c.label;
    auto* locked = qobject_cast<ui::LockedButton*>(card.button());
    EXPECT_EQ(locked != nullptr, c.locked) << c.label;
    if (locked) EXPECT_EQ(locked->reason(), QStringLiteral("Nur Admins vergeben den Fragebogen-PIN."));
    // The AppButton can sit in three places: as the child of a LockedButton, somewhere inside the
    // button widget, or as that widget itself. findChild() looks only at descendants, so the last
    // case needs the cast on the next line.
    auto* button = locked ? qobject_cast<ui::AppButton*>(locked->child()) : card.button()->findChild<ui::AppButton*>();
    if (!button) button = qobject_cast<ui::AppButton*>(card.button());
    ASSERT_TRUE(button) << c.label;
    EXPECT_EQ(button->params().label, QString::fromUtf8(c.label));
    EXPECT_EQ(button->kind(), c.hasPin ? ui::ButtonKind::outline : ui::ButtonKind::filled);
    // One picture is enough, since this case shows the chip and the locked button together.
    if (!c.hasPin && !c.admin) {
      // On the practice page's dark band, as the settings show it.
      QWidget band;
      band.setAutoFillBackground(true);
      QPalette look = band.palette();
      look.setColor(QPalette::Window, QColor(0x0B, 0x6E, 0x63));
      band.setPalette(look);
      band.resize(660, 340);
      card.setParent(&band);
      // Placed after setParent(), which moves a widget to the origin of its new parent.
      card.setGeometry(20, 20, 620, 300);
      band.show();
      tolvane::testing::keepScreenshot(&band, "questionnaire_pin_card");
      // The card lives on the stack and the band is destroyed before it. Still a child at that
      // point, the card would be deleted by the band and then destroyed a second time.
      card.setParent(nullptr);
    }
  }
}

// A questionnaire starts without this PIN when the signed-in person has an
// unlock PIN of their own (the device then locks with that one): the card
// says so instead of claiming that nothing starts without it.
TEST(QuestionnairePinCard, TheTextTellsWhenAQuestionnaireStartsWithoutThisPin) {
  QuestionnairePinCard card(false, true, [] {});
  QString text;
  // The texts are joined without separators, so a phrase is found only if it stands whole within
  // one label.
  for (const ui::ThemedText* t : card.findChildren<ui::ThemedText*>()) text += t->text();
  EXPECT_FALSE(text.contains(QStringLiteral("Ohne PIN lässt sich kein Fragebogen starten.")));
  EXPECT_TRUE(text.contains(QStringLiteral("mit dem eigenen PIN der angemeldeten Person")));
}

// Several words must all fit: "pin tablets" keeps the card, while "PIN Drucker" drops it although
// "PIN" alone belongs to it. An empty search keeps it.
TEST(QuestionnairePinCard, TheSearchKeepsTheCardOnlyForItsWords) {
  const struct {
    const char* search;
    bool visible;
  } cases[] = {
      {"", true},         {"Sperrbildschirm", true}, {"pin tablets", true},
      {"PIN Drucker", false}, {"Rechnung", false},
  };
  for (const auto& c : cases) EXPECT_EQ(questionnairePinCardVisible(QString::fromUtf8(c.search)), c.visible) << c.search;
}

// Runs the flow in a real window with a writer that only records. After start() the panel is open,
// type() fills it, and the result stays unset until the flow has ended.
class SetPinFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(800, 600);
    window.show();
  }
  // The published access carries no PIN of any kind, so when hasPinAccess() turns true, the flow
  // under test has brought it about.
  void signIn(const char* role) {
    access::ActiveAccess a;
    a.type = access::ActiveAccessType::authenticatedUser;
    UserProfile p;
    p.id = 1;
    p.officeId = 7;
    p.role = QString::fromLatin1(role);
    a.profile = p;
    session.publish(a);
  }
  OfficeFieldsWriter writer() {
    return [this](qint64, Json fields) -> QCoro::Task<bool> { return record(this, std::move(fields)); };
  }
  // The coroutine is a static function because captures live in the lambda object and not in the
  // coroutine's frame. Its parameters are kept in the frame, so they last even when the writer is
  // gone before the task ends.
  static QCoro::Task<bool> record(SetPinFlowTest* t, Json fields) {
    t->writes.push_back(std::move(fields));
    co_return true;
  }
  // Looked up anew each time, so no test holds on to a panel that the flow has closed or replaced.
  ui::PinEntryPanel* entry() { return window.findChild<ui::PinEntryPanel*>(); }
  void type(const char* pin) {
    ASSERT_TRUE(entry());
    entry()->input()->insert(QString::fromLatin1(pin));
    testing::drainPostedEvents();
  }
  void start() {
    // An unset result means the flow is still running, which a plain bool could not tell apart
    // from a refusal.
    ui::launch(setQuestionnairePin(&window, session, writer()), &window, [this](bool r) { result = r; });
    testing::drainPostedEvents();
  }

  QWidget window;
  access::AccessSessionService session{access::AccessSessionService::Sources{}};
  std::vector<Json> writes;
  std::optional<bool> result;
};

TEST_F(SetPinFlowTest, AnAdministratorChoosesAPinTwiceAndTheDeviceKnowsItAtOnce) {
  signIn("admin");
  start();
  // A run of digits is refused at the first entry and the panel stays open. The next "4719" is
  // therefore the first choice and the one after it the repetition.
  type("1234");
  ASSERT_TRUE(entry());
  EXPECT_TRUE(entry()->shownError().value_or(QString()).startsWith(QStringLiteral("PIN zu einfach. ")));
  type("4719");
  type("4719");
  testing::drainPostedEvents();
  EXPECT_EQ(result, true);
  // The refused PIN and the two entries together lead to a single write.
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_TRUE(session.current().hasPinAccess());
}

TEST_F(SetPinFlowTest, CancelledOrNotAnAdministratorStoresNothing) {
  signIn("admin");
  start();
  ASSERT_TRUE(entry());
  // Finishing without a value is the cancel path, which ends the flow with false rather than
  // leaving the result unset.
  entry()->finish(std::nullopt);
  testing::drainPostedEvents();
  EXPECT_EQ(result, false);
  // Removes the cancelled panel for good, so entry() cannot find it in place of the next flow's
  // panel.
  testing::drainPostedEvents(testing::Deletions::run);

  signIn("receptionist");
  // Without the reset, the false from the cancelled flow would satisfy the check below even if
  // this flow never ended.
  result.reset();
  start();
  // The panel does open for this role, since type() asserts it. The refusal comes only after both
  // entries, when the PIN is to be stored.
  type("4719");
  type("4719");
  testing::drainPostedEvents();
  EXPECT_EQ(result, false);
  EXPECT_TRUE(writes.empty());
  EXPECT_FALSE(session.current().hasPinAccess());
}

}  // namespace
}  // namespace tolvane::questionnaires
