// The help panel's view model over the real patient list (an encrypted
// database file, the local backend): nothing runs before the first show,
// a message waits for the names and is refused when it names a patient,
// no names means nothing goes out, Tol's gestures reach the controller,
// and which of the panel's views shows.
#include "help/centre/HelpCenterPanelViewModel.h"

#include "../../data/tests/ReadModelRows.h"
#include "core/ServiceLocator.h"
#include "data/services/UsageEvents.h"
#include "help/chat/PatientNameGuard.h"
#include "help/chat/SmallTalk.h"
#include "ui/feedback/Toast.h"
#include "ui/tests/support/ToastsByKind.h"

#include <gtest/gtest.h>

namespace tolvane::help {
namespace {

using ::tolvane::testing::runUntil;

using ToastLog = tolvane::testing::ToastsByKind;

// Runs the view model without widgets, over a patient repository with one known patient. panel()
// gives it services that record questions and replies, and view hooks that read and clear the
// fixture's input string. A message goes from input through sendMessage(); once the patient names
// are there it ends up in asked or is refused in the chat. The list arrives through the event
// loop, so tests wait with runUntil, while replies come when a test calls them. Motion is reduced,
// so a reply shows whole at once.
class HelpPanelStateTest : public ::tolvane::testing::ReadModelTest {
 protected:
  void SetUp() override {
    // First, because the lines below use the base's database and entities.
    ReadModelTest::SetUp();
    patients = std::make_unique<PatientRepository>(entities(), combiner);
    Patient zuri = ::tolvane::testing::patientRow(10, QStringLiteral("Müller"));
    zuri.firstName = QStringLiteral("Zuri");
    // Stored before any panel exists, so the first list to arrive already has the name to look
    // for.
    db::patientDao(*database).insertOrReplace(zuri);
  }

  // Returns the model before its first show; activate() is left to the test. Without withList the
  // service stays unset, which is how a missing patient list is played.
  std::unique_ptr<HelpCenterPanelViewModel> panel(HelpPanelRequest request = {}, bool withList = true) {
    HelpCenterPanelViewModel::Services s;
    s.store = store;
    if (withList) s.patientList = [this]() -> std::optional<Stream<PatientItems>> { return patients->watchPatientList(); };
    // Both lists grow together, so a question and its reply share an index until a test clears one
    // of them.
    s.ask = [this](HelpAssistantQuestion q, HelpConversation::Reply done) {
      asked.append(std::move(q));
      replies.append(std::move(done));
    };
    s.controller = &controller;
    s.reduceMotion = [] { return true; };
    // Counts the start and drops the callback: no timer fires in these tests.
    s.startTimer = [this](int, bool, std::function<void()>) {
      ++timersStarted;
      return ChatReveal::Cancel{};
    };
    auto state = std::make_unique<HelpCenterPanelViewModel>(std::move(request), std::move(s), toasts);
    HelpCenterPanelViewModel::ViewHooks view;
    view.inputText = [this] { return input; };
    view.clearInput = [this] { input.clear(); };
    // There are no frames without a window, so work put off to the next one runs at once.
    view.afterFrame = [](std::function<void()> run) { run(); };
    state->setViewHooks(std::move(view));
    return state;
  }
  static QStringList texts(const HelpCenterPanelViewModel& state) {
    QStringList out;
    for (const auto& m : state.messages()) out << m->text;
    return out;
  }

  std::unique_ptr<PatientRepository> patients;
  // Shared by the panels of one test, so a chat carries over from one to the next unless it is
  // cleared.
  std::shared_ptr<HelpChatStore> store = std::make_shared<HelpChatStore>();
  std::shared_ptr<ToastLog> toasts = std::make_shared<ToastLog>();
  AssistantController controller;
  QString input;
  QList<HelpAssistantQuestion> asked;
  QList<HelpConversation::Reply> replies;
  int timersStarted = 0;
};

TEST_F(HelpPanelStateTest, BuiltItAsksNothingAndRunsNoTimerUntilItsFirstShow) {
  auto state = panel();
  EXPECT_TRUE(state->messages().isEmpty());
  // Building must not touch the patient list; the subscription comes with activate().
  EXPECT_EQ(state->subscriptionCount(), 0u);
  EXPECT_TRUE(state->timers().isEmpty());
  EXPECT_EQ(timersStarted, 0);
  EXPECT_TRUE(asked.isEmpty());
  state->activate();
  EXPECT_EQ(texts(*state), QStringList{helpAssistantGreeting()});
  EXPECT_EQ(state->subscriptionCount(), 1u) << "the shared patient list";
  EXPECT_TRUE(asked.isEmpty());
}

// The panel's services as the program gathers them: a practice that
// addresses patients formally is greeted in its form.
TEST_F(HelpPanelStateTest, AnEmptyChatGreetsInThePracticesFormOfAddress) {
  for (const Salutation form : {Salutation::formal, Salutation::informal}) {
    // A new locator and chat store for each form: with the first pass's greeting still in the
    // store, the second chat would not be empty.
    ServiceLocator locator;
    locator.registerSingleton<HelpChatStore>(std::make_shared<HelpChatStore>());
    locator.registerSingleton<SalutationService>(std::make_shared<SalutationService>(form));
    HelpCenterPanelViewModel::Services s = helpPanelServices(locator);
    // Set after gathering, so that the fixture's controller and reduced motion take the place of
    // what the locator gave.
    s.controller = &controller;
    s.reduceMotion = [] { return true; };
    HelpCenterPanelViewModel state({}, std::move(s), toasts);
    state.activate();
    EXPECT_EQ(texts(state), QStringList{form == Salutation::formal
                                            ? QStringLiteral("Hallo! Ich bin Tol, Ihre Hilfe hier in der App. Fragen Sie "
                                                             "mich, wie etwas funktioniert.")
                                            : QStringLiteral("Hallo! Ich bin Tol, deine Hilfe hier in der App. Frag mich, "
                                                             "wie etwas funktioniert.")});
  }
}

TEST_F(HelpPanelStateTest, AMessageWaitsForTheNamesThenGoesOutOrIsRefused) {
  const struct {
    const char* text;
    bool goesOut;
  } cases[] = {
      {"Wie lege ich ein Rezept an?", true},
      {"Wann kommt Zuri Müller wieder?", false},
      {"Frau Müller hat abgesagt, was nun?", false},
  };
  for (const auto& c : cases) {
    // Starts each case with an empty chat and no recorded question, so the count below belongs to
    // this case alone.
    store->clear();
    asked.clear();
    auto state = panel();
    state->activate();
    input = QString::fromUtf8(c.text);
    // Typed before the list has come: it waits rather than going unchecked.
    state->sendMessage();
    // No event has run since activate(), so the list cannot have come yet and the message is held
    // back.
    EXPECT_FALSE(state->namesSettled()) << c.text;
    EXPECT_TRUE(asked.isEmpty()) << c.text;
    ASSERT_TRUE(runUntil([&] { return state->namesSettled(); })) << c.text;
    // The last name alone is enough for a refusal, as the third case shows.
    EXPECT_EQ(asked.size(), c.goesOut ? 1 : 0) << c.text;
    if (c.goesOut) {
      EXPECT_TRUE(state->busy());
      // The question carries the chat's messages, the new one at the end.
      EXPECT_EQ(asked[0].messages.last().text, QString::fromUtf8(c.text));
      EXPECT_TRUE(input.isEmpty());
    } else {
      EXPECT_EQ(texts(*state).last(), patientNameWarning()) << c.text;
      EXPECT_EQ(input, QString::fromUtf8(c.text)) << "the input keeps its text";
    }
  }
}

TEST_F(HelpPanelStateTest, WithoutThePatientListNothingIsSent) {
  // No list service at all, unlike one that is still on its way: there is nothing to wait for, so
  // the answer is immediate.
  auto state = panel({}, false);
  state->activate();
  input = QStringLiteral("Wie lege ich ein Rezept an?");
  state->sendMessage();
  EXPECT_TRUE(asked.isEmpty());
  // The chat says that it failed, and the model does not stay busy.
  EXPECT_EQ(texts(*state).last(), helpAssistantFailureText());
  EXPECT_FALSE(state->busy());
}

TEST_F(HelpPanelStateTest, TheFollowUpsQuestionGoesOutWithoutTheNameOnceTheListIsThere) {
  HelpPanelRequest request;
  ui::TolHintFollowUp followUp;
  followUp.openingMessage = QStringLiteral("  Da ging etwas schief.  ");
  // A typed message with this name would be refused; a follow-up's question is sent with the name
  // replaced. "Zuri Müller" becomes "der Patient" and the words around it stay, hence "von der
  // Patient".
  followUp.question = QStringLiteral("Warum fehlt der Termin von Zuri Müller?");
  followUp.offersErrorReport = true;
  request.followUp = followUp;
  auto state = panel(request);
  state->activate();
  ASSERT_TRUE(runUntil([&] { return !asked.isEmpty(); }));
  EXPECT_EQ(asked[0].messages.last().text, QStringLiteral("Warum fehlt der Termin von der Patient?"));
  // Fatal, since the lines below index the second message. That is the opening one, trimmed, and
  // it carries the offer to report the error.
  ASSERT_GE(state->messages().size(), 2);
  EXPECT_TRUE(state->offersErrorReport(state->messages()[1]));
  EXPECT_EQ(state->messages()[1]->text, QStringLiteral("Da ging etwas schief."));
}

TEST_F(HelpPanelStateTest, TolsGesturesAndMoodGoThroughTheController) {
  auto state = panel();
  state->activate();
  // With the names settled, the messages below are dealt with inside sendMessage() and need no
  // further waiting.
  ASSERT_TRUE(runUntil([&] { return state->namesSettled(); }));
  // Each kind of small talk has several motions and any of its family will do, so the test does
  // not depend on which one is picked.
  const struct {
    const char* text;
    QList<TolMotion> family;
  } cases[] = {
      {"Hallo", {TolMotion::waveHand, TolMotion::waveHop, TolMotion::wavePeek}},
      {"Danke!", {TolMotion::bowNod, TolMotion::bowDoubleNod, TolMotion::bowTilt, TolMotion::bowCurtsy}},
      {"Du bist toll", {TolMotion::joyJump, TolMotion::joyDoubleHop, TolMotion::joyWiggle}},
  };
  for (const auto& c : cases) {
    // A greeting also goes to the backend and leaves the model busy; that question is ended
    // without an answer before the next text.
    if (state->busy()) replies.last()(std::nullopt);
    input = QString::fromUtf8(c.text);
    state->sendMessage();
    ASSERT_TRUE(controller.figure().motionRequest()) << c.text;
    EXPECT_TRUE(c.family.contains(controller.figure().motionRequest()->motion)) << c.text;
  }
  // "Hallo" went on to the backend: Tol thinks until the reply comes.
  input = QStringLiteral("Wie drucke ich den Tagesplan?");
  state->sendMessage();
  EXPECT_EQ(controller.figure().mood(), TolMood::thinking);
  // The marker is taken out of the shown text and reaches the controller as a mood.
  replies.last()(QStringLiteral("So geht das. [[MOOD:happy]]"));
  EXPECT_EQ(controller.figure().mood(), TolMood::idle) << "shown whole under reduced motion";
  EXPECT_EQ(texts(*state).last(), QStringLiteral("So geht das."));
  // The happy spell is kept apart from the figure's mood, which is already idle again.
  EXPECT_TRUE(controller.happyUntil().has_value());
}

TEST_F(HelpPanelStateTest, TheViewsAndTheirBackButton) {
  // The feedback page has the same title in two cases but a way back only when it was reached from
  // the menu; opened directly, it has no help view behind it.
  const struct {
    const char* name;
    bool opensFeedback;
    std::function<void(HelpCenterPanelViewModel&)> go;
    const char* title;
    bool back;
  } cases[] = {
      {"opened on feedback", true, [](HelpCenterPanelViewModel&) {}, "Feedback / Fehler melden", false},
      {"help", false, [](HelpCenterPanelViewModel&) {}, "Hilfe", false},
      {"feedback from the menu", false, [](HelpCenterPanelViewModel& s) { s.showFeedback(); }, "Feedback / Fehler melden", true},
      {"videos", false, [](HelpCenterPanelViewModel& s) { s.showVideos(); }, "Erklärvideos", true},
      {"videos and back", false,
       [](HelpCenterPanelViewModel& s) {
         s.showVideos();
         s.backToHelp();
       },
       "Hilfe", false},
  };
  for (const auto& c : cases) {
    HelpPanelRequest request;
    request.opensFeedback = c.opensFeedback;
    auto state = panel(request);
    // Without activate(): the title and the back button follow from the request and the steps
    // taken, not from the first show.
    c.go(*state);
    EXPECT_EQ(state->title(), QString::fromUtf8(c.title)) << c.name;
    EXPECT_EQ(state->showsBackButton(), c.back) << c.name;
  }
}

}  // namespace
}  // namespace tolvane::help
