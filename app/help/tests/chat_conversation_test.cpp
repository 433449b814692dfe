// The help chat's conversation without a window: what is answered on the
// device, what is asked of the backend (names replaced, local messages left
// out), the refusals that keep patient names here, and the history across
// panels.
#include "help/chat/HelpConversation.h"
#include "help/chat/SmallTalk.h"

#include <QString>
#include <gtest/gtest.h>

namespace tolvane::help {
namespace {

// One patient is enough: "Zuri Müller" and "Herrn Müller" both point to this entry, and the tests
// tell apart what is replaced, what is refused and what goes out.
const QList<PatientName> kPatients{{QStringLiteral("Zuri"), QStringLiteral("Müller")}};

// Plays everything around a conversation: input field, figure, clock, patient lookup and backend.
// Questions are not answered but collected in `asked` together with their callback, so a test
// chooses when a reply comes and what it says. The store belongs to the rig, which is how a second
// open() finds the history of the first. The hooks and the store's clock hold `this`, so the rig
// must stay where it is and outlive its conversations.
struct ChatRig {
  DateTime now = DateTime::local(2025, 3, 7, 9, 0);
  std::shared_ptr<HelpChatStore> store = std::make_shared<HelpChatStore>([this] { return now; });
  // Resetting this makes the lookup throw, as a locked database would.
  std::optional<QList<PatientName>> names = kPatients;
  QString input;
  QList<TolChatGesture> gestures;
  TolChatMood mood = TolChatMood::idle;
  QList<std::pair<HelpAssistantQuestion, HelpConversation::Reply>> asked;
  int afterFrames = 0;

  // Fills in role and screen only where the request leaves them empty, and opens the chat before
  // returning it, so the greeting or the kept history is already there. The caller owns the chat
  // and closes the panel by resetting the pointer.
  std::unique_ptr<HelpConversation> open(HelpConversationRequest request = {}) {
    if (request.role.isEmpty()) request.role = QStringLiteral("therapist");
    if (request.screen.isEmpty()) request.screen = QStringLiteral("Kalender");
    HelpConversation::Hooks hooks;
    // Only records. The conversation stays busy until the test calls the stored callback.
    hooks.ask = [this](HelpAssistantQuestion q, HelpConversation::Reply done) { asked.append({std::move(q), std::move(done)}); };
    hooks.inputText = [this] { return input; };
    hooks.clearInput = [this] { input.clear(); };
    hooks.gesture = [this](TolChatGesture g) { gestures.append(g); };
    hooks.setMood = [this](TolChatMood m) { mood = m; };
    hooks.mood = [this] { return mood; };
    hooks.reduceMotion = [] { return true; };  // replies show whole
    hooks.afterFrame = [this] { ++afterFrames; };
    hooks.reveal.startTimer = [](int, bool, std::function<void()>) { return ChatReveal::Cancel{}; };
    auto chat = std::make_unique<HelpConversation>(
        std::move(request), store,
        [this]() -> std::optional<QList<PatientName>> {
          // Throws instead of returning nothing, so the conversation has to cope with an exception
          // from the lookup.
          if (!names) throw std::runtime_error("database locked");
          return names;
        },
        helpVideoCatalogue(), std::move(hooks));
    chat->open();
    return chat;
  }
  // Overwrites whatever the input held and sends it the way the panel does. If the chat refuses or
  // is busy, the text is still in `input` afterwards.
  void type(HelpConversation& chat, const QString& text) {
    input = text;
    chat.sendMessage();
  }
};

// Two overloads because the chat shows shared messages, while a question carries plain copies.
QStringList textsOf(const QList<HelpChatMessagePtr>& messages) {
  QStringList out;
  for (const auto& m : messages) out << m->text;
  return out;
}
QStringList textsOf(const QList<HelpChatMessage>& messages) {
  QStringList out;
  for (const auto& m : messages) out << m.text;
  return out;
}

TEST(HelpConversationTest, SmallTalkIsAnsweredHereWithTolsGesture) {
  const struct {
    const char* text;
    QList<TolChatGesture> gestures;
    std::optional<QString> reply;  // none: it goes on to the backend
  } cases[] = {
      {"Hallo", {TolChatGesture::wave}, std::nullopt},
      {"Geh zurück", {TolChatGesture::saluteAndReturn}, goBackReply()},
      {"Halt die Klappe", {TolChatGesture::sad}, hintComplaintReply()},
      {"Du bist toll", {TolChatGesture::joy}, praiseReply()},
      {"Danke!", {TolChatGesture::bow}, pureThanksReply()},
      {"Danke, wie drucke ich den Tagesplan?", {TolChatGesture::bow}, std::nullopt},
      {"Du bist so ein Vollidiot", {TolChatGesture::sad}, std::nullopt},
  };
  // A new rig for each case: gestures add up, and a chat whose question went to the backend is
  // busy and would ignore the next one.
  for (const auto& c : cases) {
    ChatRig rig;
    auto chat = rig.open();
    rig.type(*chat, QString::fromUtf8(c.text));
    EXPECT_EQ(rig.gestures, c.gestures) << c.text;
    if (c.reply) {
      // Small talk that is settled here leaves no trace: nothing is asked, and neither the user's
      // words nor the answer reach the stored history.
      EXPECT_TRUE(rig.asked.isEmpty()) << c.text;
      EXPECT_EQ(chat->messages().last()->text, *c.reply) << c.text;
      EXPECT_TRUE(chat->isLocal(chat->messages().last())) << c.text;
      EXPECT_EQ(rig.store->load(QString::fromLatin1(kHelpAssistantKey))->size(), 1) << c.text;  // the greeting alone
    } else {
      ASSERT_EQ(rig.asked.size(), 1) << c.text;
      // The backend is told of an insult exactly when the figure looked sad. Of the cases that get
      // this far, that is only the last one; "Halt die Klappe" was already answered above.
      EXPECT_EQ(rig.asked[0].first.insulted, c.gestures.contains(TolChatGesture::sad)) << c.text;
      EXPECT_TRUE(chat->busy());
    }
    EXPECT_TRUE(rig.input.isEmpty()) << c.text;
  }
}

TEST(HelpConversationTest, TheQuieterQuestionIsAnsweredAtOnceAndOnlyHere) {
  ChatRig rig;
  auto chat = rig.open();
  rig.type(*chat, QStringLiteral("Halt die Klappe"));
  // The complaint brings up the question of how often hints should come. Answering it takes the
  // question away and adds a confirmation that is local too, so the stored history still holds
  // just the greeting.
  ASSERT_TRUE(chat->quieterQuestionMessage());
  chat->answerQuieterQuestion(HelpConversation::HintQuietness::rarely);
  EXPECT_FALSE(chat->quieterQuestionMessage());
  EXPECT_EQ(chat->messages().last()->text,
            QStringLiteral("Erledigt — ich melde mich nur noch selten. Ändern kannst du das im Profil unter „Hilfe-Figur Tol\"."));
  EXPECT_TRUE(chat->isLocal(chat->messages().last()));
  EXPECT_EQ(rig.store->load(QString::fromLatin1(kHelpAssistantKey))->size(), 1);
}

TEST(HelpConversationTest, TheBackendGetsTheHistoryWithNamesReplacedButNeverTheLocalMessages) {
  ChatRig rig;
  auto chat = rig.open();
  rig.type(*chat, QStringLiteral("Wie verschiebe ich den Termin von Herrn Müller?"));
  ASSERT_EQ(rig.asked.size(), 1);
  // The greeting is part of what is sent. "Herrn Müller" becomes "der Patient" with no regard to
  // the grammar around it.
  EXPECT_EQ(textsOf(rig.asked[0].first.messages),
            (QStringList{helpAssistantGreeting(), QStringLiteral("Wie verschiebe ich den Termin von der Patient?")}));
  EXPECT_EQ(rig.mood, TolChatMood::thinking);
  rig.type(*chat, QStringLiteral("Noch eine Frage"));  // busy: nothing happens
  EXPECT_EQ(rig.asked.size(), 1);
  // An empty reply counts as a failure: it frees the chat and shows the failure text. What was
  // typed while it was busy has not been lost and is sent next.
  rig.asked[0].second(std::nullopt);
  EXPECT_FALSE(chat->busy());
  EXPECT_EQ(chat->messages().last()->text, helpAssistantFailureText());
  EXPECT_EQ(rig.input, QStringLiteral("Noch eine Frage"));

  chat->sendMessage();
  ASSERT_EQ(rig.asked.size(), 2);
  const QStringList second = textsOf(rig.asked[1].first.messages);
  EXPECT_FALSE(second.contains(helpAssistantFailureText()));
  // Greeting, first question and new question. The failure text is missing because it is local.
  EXPECT_EQ(second.size(), 3);
  rig.asked[1].second(QStringLiteral("Gern! [[MOOD:happy]]"));
  EXPECT_EQ(chat->messages().last()->text, QStringLiteral("Gern!"));
  EXPECT_EQ(rig.gestures.last(), TolChatGesture::joy);
  // Greeting, two questions and the one real reply; the failure text is not counted among the
  // messages.
  EXPECT_EQ(rig.store->load(QString::fromLatin1(kHelpAssistantKey))->size(), 4);

  // Blank input is no question, so the count stays at two.
  rig.type(*chat, QStringLiteral("   "));
  EXPECT_EQ(rig.asked.size(), 2);
}

TEST(HelpConversationTest, AMessageNamingAPatientOrThatCannotBeCheckedStaysHere) {
  ChatRig rig;
  auto chat = rig.open();
  // Unlike "Herrn Müller" above, this form is not replaced but refused. The text stays in the
  // input so the user can reword it.
  rig.type(*chat, QStringLiteral("Rezept von Hr. Müller"));
  EXPECT_TRUE(rig.asked.isEmpty());
  EXPECT_EQ(chat->messages().last()->text, patientNameWarning());
  EXPECT_EQ(chat->messages().size(), 2);  // the user's message is not shown
  EXPECT_EQ(rig.input, QStringLiteral("Rezept von Hr. Müller"));

  // Here the names cannot be loaded. The message is harmless, but without the list nobody can
  // tell, so it is kept back as well and the user sees the failure text.
  ChatRig broken;
  broken.names.reset();
  auto unchecked = broken.open();
  broken.type(*unchecked, QStringLiteral("Wie buche ich einen Termin?"));
  EXPECT_TRUE(broken.asked.isEmpty());
  EXPECT_EQ(unchecked->messages().last()->text, helpAssistantFailureText());
  EXPECT_TRUE(unchecked->isLocal(unchecked->messages().last()));
  EXPECT_EQ(broken.input, QStringLiteral("Wie buche ich einen Termin?"));
}

TEST(HelpConversationTest, AFollowUpOpensWithItsMessageAndAsksForTheUser) {
  ChatRig rig;
  HelpConversationRequest request;
  // The first text is shown as a message, the second is the question asked on the user's behalf,
  // and the third travels along as context. The padding shows that the first two are trimmed.
  request.followUp = ui::TolHintFollowUp{QStringLiteral("  Klappt etwas nicht?  "), QStringLiteral(" Zuri Müller fehlt "),
                                         QStringLiteral("Fehler bei Frau Müller"), true};
  auto chat = rig.open(request);
  ASSERT_EQ(chat->messages().size(), 2);
  EXPECT_EQ(chat->errorReportOfferMessage(), chat->messages().last());
  EXPECT_EQ(chat->messages().last()->text, QStringLiteral("Klappt etwas nicht?"));
  // Opening asks for one call after the frame and sends nothing by itself; the question stays
  // pending until sendMessage() is given it.
  EXPECT_EQ(rig.afterFrames, 1);
  // Anonymised first; nothing names a patient any more, so it goes as it is.
  EXPECT_EQ(chat->pendingFollowUpQuestion(), QStringLiteral("der Patient fehlt"));
  chat->sendMessage(chat->pendingFollowUpQuestion());
  ASSERT_EQ(rig.asked.size(), 1);
  EXPECT_EQ(rig.asked[0].first.messages.last().text, QStringLiteral("der Patient fehlt"));
  // Sent as a user message even though the chat never shows it as one.
  EXPECT_TRUE(rig.asked[0].first.messages.last().isUser);
  EXPECT_EQ(rig.asked[0].first.entryContext, QStringLiteral("Fehler bei der Patient"));
  // The user typed none of it: the chat shows no question of theirs, now or
  // when it opens again, only Tol's answer.
  EXPECT_EQ(textsOf(chat->messages()), (QStringList{helpAssistantGreeting(), QStringLiteral("Klappt etwas nicht?")}));
  rig.asked[0].second(QStringLiteral("Leg den Patienten neu an."));
  EXPECT_EQ(textsOf(chat->messages()), (QStringList{helpAssistantGreeting(), QStringLiteral("Klappt etwas nicht?"),
                                                    QStringLiteral("Leg den Patienten neu an.")}));
  for (const HelpChatMessagePtr& m : chat->messages()) EXPECT_FALSE(m->isUser) << m->text.toStdString();
  const auto kept = rig.store->load(QString::fromLatin1(kHelpAssistantKey));
  ASSERT_TRUE(kept);
  for (const HelpChatMessagePtr& m : *kept) EXPECT_FALSE(m->isUser) << m->text.toStdString();

  // A question that still names a patient is replaced by the neutral one.
  ChatRig other;
  // No follow-up is needed for this: text handed to sendMessage() directly is treated as not typed
  // by the user. There is nobody to reword it, so it is exchanged for a neutral question and not
  // refused with a warning.
  auto second = other.open();
  second->sendMessage(QStringLiteral("Müller und Zuri"));
  ASSERT_EQ(other.asked.size(), 1);
  EXPECT_EQ(other.asked[0].first.messages.last().text, neutralFollowUpQuestion());
}

TEST(HelpConversationTest, AReplyAfterThePanelClosedIsThereWhenItOpensAgainWithinTheHour) {
  ChatRig rig;
  auto chat = rig.open();
  rig.type(*chat, QStringLiteral("Wie drucke ich?"));
  ASSERT_EQ(rig.asked.size(), 1);
  // Copied out before the chat is closed, because it has to work without the conversation: it
  // still puts the reply into the store and sets the figure back to idle.
  HelpConversation::Reply done = rig.asked[0].second;
  chat.reset();
  done(QStringLiteral("Über das Menü."));
  EXPECT_EQ(rig.mood, TolChatMood::idle);
  rig.now = rig.now.addSeconds(59 * 60);
  auto again = rig.open();
  EXPECT_EQ(textsOf(again->messages()),
            (QStringList{helpAssistantGreeting(), QStringLiteral("Wie drucke ich?"), QStringLiteral("Über das Menü.")}));
  again.reset();
  // These 61 minutes exceed the hour on their own, so the history is gone even if opening the chat
  // in between had renewed it.
  rig.now = rig.now.addSeconds(61 * 60);
  EXPECT_EQ(textsOf(rig.open()->messages()), QStringList{helpAssistantGreeting()});
}

// A question that got no answer from the backend keeps the text it got
// instead, shown when the chat opens again (on the panel or after it was
// closed), and that text is never sent on.
TEST(HelpConversationTest, AQuestionWithoutAnAnswerKeepsItsTextWhenTheChatOpensAgain) {
  // The answer comes once while the panel is open and once after it has closed; both must leave
  // the same history behind.
  for (const bool closedBefore : {false, true}) {
    ChatRig rig;
    auto chat = rig.open();
    rig.type(*chat, QStringLiteral("Wie drucke ich?"));
    ASSERT_EQ(rig.asked.size(), 1);
    HelpConversation::Reply done = rig.asked[0].second;
    if (closedBefore) chat.reset();
    done(HelpAssistantReply::notAvailable());
    // Closes the panel in the first round; in the second the pointer is already empty and this
    // does nothing.
    chat.reset();
    auto again = rig.open();
    EXPECT_EQ(textsOf(again->messages()), (QStringList{helpAssistantGreeting(), QStringLiteral("Wie drucke ich?"),
                                                       helpAssistantUnavailableText()}))
        << "closed before the answer: " << closedBefore;
    // Being local has to survive the reopening, since it is what keeps the text out of the next
    // question.
    EXPECT_TRUE(again->isLocal(again->messages().last()));
    rig.type(*again, QStringLiteral("Und wie speichere ich?"));
    ASSERT_EQ(rig.asked.size(), 2);
    EXPECT_FALSE(textsOf(rig.asked[1].first.messages).contains(helpAssistantUnavailableText()));
    // Greeting and two questions. The text shown in place of an answer is kept but does not count
    // as a message of its own.
    EXPECT_EQ(rig.store->load(QString::fromLatin1(kHelpAssistantKey))->size(), 3);
  }
}

}  // namespace
}  // namespace tolvane::help
