// The help assistant's exchange: the request body, the answers read off the
// project's local backend (its shipped "not available" and a function the
// test scripts in its place), the reply's markers, the typing speed and the
// hour-long history.
#include "core/Log.h"
#include "core/tests/TaskWait.h"
#include "data/client/AuthClient.h"
#include "data/client/BackendClient.h"
#include "help/chat/HelpAssistantService.h"
#include "help/chat/HelpChatStore.h"
#include "help/chat/HelpConversation.h"
#include "help/chat/HelpReplyParts.h"
#include "rest/Functions.h"
#include "server/LocalBackendFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

namespace tolvane::help {
namespace {

using backend::FunctionCall;
using backend::FunctionEntry;
using backend::FunctionRegistry;
using backend::HttpReply;
using tolvane::testing::await;

// Collects the top-level keys in iteration order, so comparing the vectors checks order as well as
// presence. The expected lists are not alphabetical, so they only match while Json keeps keys in
// insertion order.
std::vector<std::string> keysOf(const Json& body) {
  std::vector<std::string> keys;
  for (auto it = body.begin(); it != body.end(); ++it) keys.push_back(it.key());
  return keys;
}

// The smallest useful question: an assistant greeting, one user message, a role and a screen, with
// the optional fields left alone. The exchange fixture sends it and later rebuilds the expected
// body from a second call, so it has to return the same content each time.
HelpAssistantQuestion question() {
  HelpAssistantQuestion q;
  q.messages = {HelpChatMessage{false, helpAssistantGreeting()}, HelpChatMessage{true, QStringLiteral("Wie buche ich?")}};
  q.role = QStringLiteral("therapist");
  q.screen = QStringLiteral("Kalender");
  return q;
}

TEST(HelpAssistantRequestTest, KeysComeInTheirOrderAndOptionalOnesOnlyWhenDue) {
  HelpAssistantQuestion full = question();
  full.activeModules = QStringList{QStringLiteral("Kalender"), QStringLiteral("Rezepte")};
  // Set but empty, which is not the same as unset: the key is still sent, as an empty array, while
  // the bare question leaves it out.
  full.lockedModules = QStringList{};
  // Padded on both sides because the request must carry it trimmed.
  full.entryContext = QStringLiteral("  Ein Fehler beim Speichern.  ");
  full.asksWhatsNew = true;
  full.insulted = true;
  // A context of spaces alone counts as none. Its expected keys are the same as those of the bare
  // question.
  HelpAssistantQuestion blankContext = question();
  blankContext.entryContext = QStringLiteral("   ");
  const struct {
    HelpAssistantQuestion q;
    bool formal;
    std::vector<std::string> keys;
  } cases[] = {
      {full, true,
       {"messages", "screen", "role", "salutation", "active_modules", "locked_modules", "entry_context", "asks_whats_new",
        "mobile", "insulted", "mood_marker"}},
      {question(), false, {"messages", "screen", "role", "salutation", "mood_marker"}},
      {blankContext, false, {"messages", "screen", "role", "salutation", "mood_marker"}},
  };
  for (const auto& c : cases) EXPECT_EQ(keysOf(buildHelpAssistantRequest(c.q, c.formal)), c.keys);

  const Json body = buildHelpAssistantRequest(full, true);
  // Comparing the dumped string also pins the order of role and text inside a message, which a
  // lookup by key would not notice.
  EXPECT_EQ(body["messages"][1].dump(), R"({"role":"user","text":"Wie buche ich?"})");
  EXPECT_EQ(body["messages"][0]["role"], "assistant");
  EXPECT_EQ(body["salutation"], "formal");
  EXPECT_EQ(body["locked_modules"], Json::array());
  EXPECT_EQ(body["entry_context"], "Ein Fehler beim Speichern.");
  // The test never sets this one. It is listed only for the full question, where it is written out
  // as false instead of being dropped.
  EXPECT_EQ(body["mobile"], false);
  EXPECT_EQ(buildHelpAssistantRequest(question(), false)["salutation"], "informal");
}

// Two clients talk to one local backend with the same settings, but only `client` is signed in, so
// `stranger` shows what a caller without a session gets. Until a test calls answer(), the function
// the backend ships replies; after that the scripted one does, and each body reaching it is kept
// in `bodies`. ask() sends the shared question through whichever client it is given and waits for
// the result.
class HelpAssistantExchangeTest : public ::testing::Test {
 protected:
  HelpAssistantExchangeTest() : client(settings()), stranger(settings()) {
    await(client.auth().signInWithPassword(fx.admin().email, fx.admin().password));
  }
  BackendSettings settings() { return BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)}; }
  // Registers under the assistant's own key, so a later call takes the place of the earlier reply.
  // `bodies` is not emptied in between and keeps growing across the cases of one test.
  void answer(HttpReply reply) {
    // The reply is captured by value because the handler runs when a request arrives, long after
    // the argument of answer() is gone.
    fx.backend().functions().add(QString::fromLatin1(kHelpAssistantKey),
                                 FunctionEntry{[this, reply](const FunctionCall& c) {
                                                 bodies.push_back(c.body);
                                                 return reply;
                                               },
                                               false});
  }
  // The service is a local, which works because await() returns only once the reply is there. The
  // client is passed as a QPointer and stays owned by the fixture.
  HelpAssistantReply ask(BackendClient& via) {
    const HelpAssistantService service{QPointer<BackendClient>(&via)};
    return await(service.ask(QString::fromLatin1(kHelpAssistantKey), question(), false));
  }
  // Has to stay declared ahead of the clients: members are initialised in declaration order, and
  // both clients are built from settings(), which reads the address and key from here. It is also
  // destroyed after them.
  backend::LocalBackendFixture fx;
  BackendClient client;
  BackendClient stranger;
  std::vector<Json> bodies;
};

// No answer() here, so the shipped function replies. The same question is asked twice, and only
// the signed-in client may learn that there is no assistant.
TEST_F(HelpAssistantExchangeTest, TheLocalBackendHasNoAssistantAndSaysSo) {
  LogCapture log;
  const HelpAssistantReply refused = ask(client);
  // No text together with the unavailable flag is what sets this apart from an ordinary failure,
  // which has no text either but leaves the flag false.
  EXPECT_EQ(refused.text, std::nullopt);
  EXPECT_TRUE(refused.unavailable);
  EXPECT_TRUE(log.contains(QStringLiteral("❌ help_assistant invoke failed: ")));
  EXPECT_TRUE(log.contains(QStringLiteral("not_available: Der Hilfe-Assistent ist hier nicht verfügbar.")));
  // Nobody signed in learns nothing about it.
  log.clear();
  // The request ends at the 401, so the flag stays false. The log was emptied first because the
  // line from the signed-in call would otherwise break the last expectation.
  const HelpAssistantReply unknown = ask(stranger);
  EXPECT_EQ(unknown.text, std::nullopt);
  EXPECT_FALSE(unknown.unavailable);
  EXPECT_TRUE(log.contains(QStringLiteral("status: 401")));
  EXPECT_FALSE(log.contains(QStringLiteral("not_available")));
}

TEST_F(HelpAssistantExchangeTest, OnlyAFullTextInAPlainSuccessIsAReply) {
  // Only status 200 with a JSON string under "text" that is not blank gives a reply, and it is
  // trimmed. A number, another key or a plain text body gives none. The 201 carries a good text
  // and is still refused, with its status and body written to the log.
  const struct {
    HttpReply reply;
    std::optional<QString> expected;
    // A null pointer means the log is not looked at for that case, not that it has to be empty.
    const char* logged;
  } cases[] = {
      {FunctionRegistry::jsonReply(200, Json{{"text", "  Oben links auf Neu.  "}}), QStringLiteral("Oben links auf Neu."), nullptr},
      {FunctionRegistry::jsonReply(200, Json{{"text", "   "}}), std::nullopt, nullptr},
      {FunctionRegistry::jsonReply(200, Json{{"text", 7}}), std::nullopt, nullptr},
      {FunctionRegistry::jsonReply(200, Json{{"answer", "x"}}), std::nullopt, nullptr},
      {HttpReply{200, {{"Content-Type", "text/plain"}}, "Oben links"}, std::nullopt, nullptr},
      {FunctionRegistry::jsonReply(201, Json{{"text", "Angelegt"}}), std::nullopt, "help_assistant failed: 201 {\"text\":\"Angelegt\"}"},
      {FunctionRegistry::jsonReply(500, Json{{"error", "boom"}}), std::nullopt, "❌ help_assistant invoke failed: "},
  };
  for (const auto& c : cases) {
    answer(c.reply);
    // A new capture for each case, so a line logged by an earlier one cannot satisfy this one.
    LogCapture log;
    const HelpAssistantReply got = ask(client);
    EXPECT_EQ(got.text, c.expected) << c.reply.body.toStdString();
    // Even the 500 is a plain failure. None of these replies may be taken for "there is no
    // assistant here".
    EXPECT_FALSE(got.unavailable) << c.reply.body.toStdString();
    if (c.logged) EXPECT_TRUE(log.contains(QString::fromUtf8(c.logged))) << log.lines().join('\n').toStdString();
  }
  // Stops the test before front(), which is undefined on an empty vector. Each case sends the same
  // question, so checking the first body is enough.
  ASSERT_FALSE(bodies.empty());
  EXPECT_EQ(bodies.front(), buildHelpAssistantRequest(question(), false));
}

// The whole way once: the input text has its patient names replaced, travels to the scripted
// function, and the reply comes back to be split into text and link for display.
TEST_F(HelpAssistantExchangeTest, AConversationAsksTheBackendWithoutNamesAndShowsTheReply) {
  answer(FunctionRegistry::jsonReply(200, Json{{"text", "Im Kalender [[GOTO:termine|Zum Kalender]] [[MOOD:happy]]"}}));
  auto store = std::make_shared<HelpChatStore>();
  HelpConversation::Hooks hooks;
  // Declared before the conversation because the hooks hold it by reference and must not outlive
  // it.
  QString input = QStringLiteral("Wo sehe ich den Termin von Zuri Müller und Herrn Müller?");
  hooks.inputText = [&] { return input; };
  hooks.clearInput = [&] { input.clear(); };
  hooks.reduceMotion = [] { return true; };
  // Never runs its callback, so no typing tick will come. Reduced motion is switched on so that
  // the reply does not depend on one.
  hooks.reveal.startTimer = [](int, bool, std::function<void()>) { return ChatReveal::Cancel{}; };
  // The second argument decides the form of address when the question is asked: true here becomes
  // "formal" in the body.
  hooks.ask = askThrough(std::make_shared<HelpAssistantService>(QPointer<BackendClient>(&client)), [] { return true; });
  HelpConversationRequest request{QStringLiteral("Kalender"), QStringLiteral("admin"), QStringList{QStringLiteral("Kalender")},
                                  QStringList{}, std::nullopt};
  // The only patient is Ben Müller. "Zuri Müller" therefore stays, since the first name belongs to
  // somebody else, while "Herrn Müller" could be him and becomes "der Patient".
  HelpConversation chat(request, store, [] { return std::optional<QList<PatientName>>({{QStringLiteral("Ben"), QStringLiteral("Müller")}}); },
                        helpVideoCatalogue(), std::move(hooks));
  chat.open();
  chat.sendMessage();
  // The reply arrives through the event loop, so this thread has to keep processing events while
  // it waits. The deadline of 20 seconds turns a reply that never comes into a failed assertion
  // instead of a hanging test.
  for (QDeadlineTimer t(20000); chat.busy() && !t.hasExpired();) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_FALSE(chat.busy());
  ASSERT_EQ(bodies.size(), 1u);
  const Json& sent = bodies[0];
  // Index 1, because the greeting goes along as the first message.
  EXPECT_EQ(sent["messages"][1]["text"], "Wo sehe ich den Termin von Zuri Müller und der Patient?");
  EXPECT_EQ(sent["salutation"], "formal");
  EXPECT_EQ(sent["active_modules"], Json::array({"Kalender"}));
  const HelpChatDisplay shown = displayParts(*chat.messages().last(), helpVideoCatalogue());
  EXPECT_EQ(shown.text, QStringLiteral("Im Kalender"));
  EXPECT_EQ(shown.linkTarget, QStringLiteral("termine"));
  // Greeting, question and reply.
  EXPECT_EQ(store->load(QString::fromLatin1(kHelpAssistantKey))->size(), 3);
}

// Again the shipped function answers, this time through a conversation: the unavailable flag has
// to end up as its own text in the chat.
TEST_F(HelpAssistantExchangeTest, AChatWithoutAnAssistantSaysItIsNotAvailableInsteadOfAskingToTryAgain) {
  auto store = std::make_shared<HelpChatStore>();
  HelpConversation::Hooks hooks;
  QString input = QStringLiteral("Wie buche ich einen Termin?");
  hooks.inputText = [&] { return input; };
  hooks.clearInput = [&] { input.clear(); };
  hooks.reduceMotion = [] { return true; };
  hooks.reveal.startTimer = [](int, bool, std::function<void()>) { return ChatReveal::Cancel{}; };
  hooks.ask = askThrough(std::make_shared<HelpAssistantService>(QPointer<BackendClient>(&client)), [] { return false; });
  // An empty list is a lookup that worked and found no patients, so the question may go out. A
  // lookup that fails would keep it on the device.
  HelpConversation chat(HelpConversationRequest{QStringLiteral("Kalender"), QStringLiteral("admin"), std::nullopt,
                                                std::nullopt, std::nullopt},
                        store, [] { return std::optional<QList<PatientName>>(QList<PatientName>{}); },
                        helpVideoCatalogue(), std::move(hooks));
  chat.open();
  chat.sendMessage();
  for (QDeadlineTimer t(20000); chat.busy() && !t.hasExpired();) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_FALSE(chat.busy());
  EXPECT_EQ(chat.messages().last()->text, helpAssistantUnavailableText());
  EXPECT_TRUE(chat.isLocal(chat.messages().last()));
  // "erneut" is German for "again": the text must not invite a retry that cannot succeed.
  EXPECT_FALSE(helpAssistantUnavailableText().contains(QStringLiteral("erneut")));
}

TEST(HelpReplyPartsTest, TheMoodMarkerInAnyCaseIsReadOff) {
  const struct {
    const char* reply;
    std::optional<TolReplyMood> mood;
    const char* text;
  } cases[] = {
      {"Gern geschehen! [[MOOD:happy]]", TolReplyMood::happy, "Gern geschehen!"},
      {"Oh. [[mood:SAD]]  Das tut mir leid.", TolReplyMood::sad, "Oh.\nDas tut mir leid."},
      {"[[Mood:Happy]] Ja [[MOOD:sad]] nein", TolReplyMood::happy, "Ja\nnein"},
      {"Hm [[MOOD:angry]]", std::nullopt, "Hm [[MOOD:angry]]"},
  };
  // A marker inside the text leaves a single line break in place of itself and the spaces around
  // it. With two markers the first sets the mood and both are removed. An unknown mood such as
  // "angry" is no marker, so it stays readable in the text.
  for (const auto& c : cases) {
    const ReplyMood read = extractReplyMood(QString::fromUtf8(c.reply));
    EXPECT_EQ(read.mood, c.mood) << c.reply;
    EXPECT_EQ(read.text, QString::fromUtf8(c.text)) << c.reply;
  }
}

TEST(HelpReplyPartsTest, OnlyTheFirstLinkToAKnownAreaBecomesAButton) {
  // Wraps the text as a message from the assistant, since markers are read only in those.
  const auto tol = [](const char* text) { return HelpChatMessage{false, QString::fromUtf8(text)}; };
  const struct {
    const char* reply;
    std::optional<QString> target;
    std::optional<QString> label;
    const char* text;
  } cases[] = {
      {"Dort: [[GOTO:Praxis:Einstellungen| Einstellungen ]] oder [[GOTO:termine|Kalender]]", QStringLiteral("praxis:einstellungen"),
       QStringLiteral("Einstellungen"), "Dort:  oder"},
      {"Hier [[GOTO:patienten|Patienten]]", QStringLiteral("patienten"), QStringLiteral("Patienten"), "Hier"},
      {"Weg [[GOTO:admin|Geheim]]", std::nullopt, std::nullopt, "Weg"},
      {"Kein [[GOTO:ter mine|Kalender]] Ziel", std::nullopt, std::nullopt, "Kein [[GOTO:ter mine|Kalender]] Ziel"},
  };
  // The target is lowercased and may contain a colon; the label is trimmed. Later links vanish
  // from the text without becoming a button, and the spaces around a removed link stay, hence the
  // two in "Dort:  oder". An unknown area like "admin" is removed too but gives no target, while a
  // target with a space in it is not a link at all and is left as written.
  for (const auto& c : cases) {
    const HelpChatDisplay shown = displayParts(tol(c.reply), helpVideoCatalogue());
    EXPECT_EQ(shown.linkTarget, c.target) << c.reply;
    EXPECT_EQ(shown.linkLabel, c.label) << c.reply;
    EXPECT_EQ(shown.text, QString::fromUtf8(c.text)) << c.reply;
  }
  // The user's own text is never read for markers.
  const HelpChatMessage mine{true, QStringLiteral("[[GOTO:termine|Kalender]]")};
  EXPECT_EQ(displayParts(mine, helpVideoCatalogue()).text, mine.text);
  EXPECT_FALSE(displayParts(mine, helpVideoCatalogue()).linkTarget);
}

TEST(HelpReplyPartsTest, VideoLinksInAReplyBecomeTilesOnce) {
  // Works on a copy, given hosts and a video id of its own, so the links below resolve whatever
  // the real catalogue holds.
  HelpVideoCatalogue c = helpVideoCatalogue();
  c.watchHost = QStringLiteral("videos.example");
  c.shortHost = QStringLiteral("v.example");
  c.videos[0].videoId = QStringLiteral("abcDEF12_-x");
  const HelpChatDisplay shown = displayParts(
      HelpChatMessage{false, QStringLiteral("Im Video: https://v.example/abcDEF12_-x?t=95 \nund v.example/abcDEF12_-x?t=95 "
                                            "[[GOTO:termine|Kalender]]")},
      c);
  // The same video is linked twice, once with and once without the scheme. Both addresses leave
  // the text, but only one tile remains, starting at the 95 seconds from "t=95".
  ASSERT_EQ(shown.videos.size(), 1);
  EXPECT_EQ(shown.videos[0].startSeconds, 95);
  EXPECT_EQ(shown.linkTarget, QStringLiteral("termine"));
  EXPECT_EQ(shown.text, QStringLiteral("Im Video:\nund"));
}

TEST(HelpReplyPartsTest, WordsBetweenDoubleAsterisksAreBold) {
  const auto plain = [](const char* t) { return TextRun{QString::fromUtf8(t), false}; };
  const auto bold = [](const char* t) { return TextRun{QString::fromUtf8(t), true}; };
  const struct {
    const char* text;
    QList<TextRun> runs;
  } cases[] = {
      {"Klick auf **Neu** oben", {plain("Klick auf "), bold("Neu"), plain(" oben")}},
      {"a**b**c**d", {plain("a"), bold("b"), plain("c"), bold("d")}},
      {"**Fett**", {bold("Fett")}},
      {"ohne", {plain("ohne")}},
  };
  // Markers simply switch bold on and off, so the unclosed last one in "a**b**c**d" makes the rest
  // bold. Text that starts or ends with a marker yields no empty runs.
  for (const auto& c : cases) EXPECT_EQ(boldRuns(QString::fromUtf8(c.text)), c.runs) << c.text;
}

// The two speeds meet at 280 characters, as 280 / 3.5 is 80 a second. Up to there the step stays
// at 3, even for an empty text. Beyond it the step grows with the length, so 1400 characters take
// twice the 6 of 700. The last case shows the upper limit of 999.
TEST(HelpReplyPartsTest, TheTypewriterTakesThreeAndAHalfSecondsOrEightyCharactersASecond) {
  const struct {
    qsizetype length;
    int perTick;
  } cases[] = {{700, 6}, {40, 3}, {0, 3}, {280, 3}, {1400, 12}, {10'000'000, 999}};
  for (const auto& c : cases) EXPECT_EQ(typewriterCharsPerTick(c.length), c.perTick) << c.length;
}

TEST(HelpChatStoreTest, AHistoryLastsAnHourAfterItsLastSave) {
  DateTime now = DateTime::local(2025, 3, 7, 9, 0);
  // The store reads the clock through this reference, so assigning to `now` moves its time without
  // waiting.
  HelpChatStore store([&] { return now; });
  const QString key = QString::fromLatin1(kHelpAssistantKey);
  EXPECT_FALSE(store.load(key));
  const HelpChatMessagePtr greeting = makeChatMessage(false, helpAssistantGreeting());
  store.save(key, {greeting});
  // Exactly the keeping time after the save, which still counts as within it.
  now = now.addSeconds(kHelpChatKeepSeconds);
  auto loaded = store.load(key);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->front(), greeting);  // the same message, not an equal one
  loaded->append(makeChatMessage(true, QStringLiteral("Hallo")));
  EXPECT_EQ(store.load(key)->size(), 1);  // a copy
  // Saving again starts the hour anew from the current time.
  store.save(key, *loaded);
  now = now.addSeconds(kHelpChatKeepSeconds + 60);
  EXPECT_FALSE(store.load(key));
  // The clock is now 60 seconds past the second save, well inside the hour. An entry that had
  // merely been hidden would show up again here.
  now = now.addSeconds(-kHelpChatKeepSeconds);
  EXPECT_FALSE(store.load(key));  // an expired entry is gone, not hidden
  // Gives clear() something to remove; without it the last check would hold anyway.
  store.save(key, {greeting});
  store.clear();
  EXPECT_FALSE(store.load(key));
}

}  // namespace
}  // namespace tolvane::help
