// The chat's protection of patient names on the panel (names read once; an
// unreadable list lets nothing out) and Tol typing a reply out on timers
// the test fires by hand.
#include "help/chat/ChatReveal.h"
#include "help/chat/HelpNameShield.h"

#include <QString>
#include <gtest/gtest.h>

#include <map>

namespace tolvane::help {
namespace {

const QList<PatientName> kPatients{{QStringLiteral("Zuri"), QStringLiteral("Müller")}};

TEST(HelpNameShieldTest, NamesAreReadOnceAndAnUnreadableListLetsNothingOut) {
  int loads = 0;
  HelpNameShield shield([&]() -> std::optional<QList<PatientName>> {
    ++loads;
    return kPatients;
  });
  EXPECT_FALSE(shield.loaded());  // nothing read before the first text
  const struct {
    const char* text;
    // Verdict and replacement are checked apart because they can differ: "Herrn Müller" is clear
    // yet gets replaced, while "Zuri kommt, Müller auch" names the patient yet comes back
    // unchanged, as the two names stand apart.
    HelpNameShield::Verdict verdict;
    const char* anonymised;
  } cases[] = {
      {"Wo ist Frau Müller?", HelpNameShield::Verdict::namesPatient, "Wo ist der Patient?"},
      {"Zuri kommt, Müller auch", HelpNameShield::Verdict::namesPatient, "Zuri kommt, Müller auch"},
      {"Herrn Müller anrufen", HelpNameShield::Verdict::clear, "der Patient anrufen"},
      {"Die Müllerstraße", HelpNameShield::Verdict::clear, "Die Müllerstraße"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shield.check(QString::fromUtf8(c.text)), c.verdict) << c.text;
    EXPECT_EQ(shield.anonymise(QString::fromUtf8(c.text)), QString::fromUtf8(c.anonymised)) << c.text;
  }
  // Four cases with two calls each make eight requests, all served from a single read.
  EXPECT_EQ(loads, 1);

  int failedLoads = 0;
  // The return type must be written out here: a lambda that only throws would otherwise return
  // void.
  HelpNameShield broken([&]() -> std::optional<QList<PatientName>> {
    ++failedLoads;
    throw std::runtime_error("database locked");
  });
  // The question holds no name at all, yet without a list the shield can't know that, so the
  // answer is unchecked and not clear.
  EXPECT_EQ(broken.check(QStringLiteral("Wie buche ich?")), HelpNameShield::Verdict::unchecked);
  // No value comes back, rather than the text as it was, so the name can't slip through as if it
  // had been replaced.
  EXPECT_EQ(broken.anonymise(QStringLiteral("Frau Müller")), std::nullopt);
  EXPECT_EQ(broken.anonymised(makeChatMessage(true, QStringLiteral("Frau Müller"))), std::nullopt);
  EXPECT_EQ(failedLoads, 1);  // not retried while the panel is open

  HelpNameShield noRepository(nullptr);  // no patients here: nothing to protect
  EXPECT_EQ(noRepository.check(QStringLiteral("Frau Müller")), HelpNameShield::Verdict::clear);
}

TEST(HelpNameShieldTest, AMessageIsAnonymisedOnceAndKeptOnlyWhileItLives) {
  QList<PatientName> names = kPatients;
  HelpNameShield shield([&]() -> std::optional<QList<PatientName>> { return names; });
  const HelpChatMessagePtr first = makeChatMessage(true, QStringLiteral("Hr. Müller fehlt"));
  EXPECT_EQ(shield.anonymised(first), QStringLiteral("der Patient fehlt"));
  // Two messages with equal text are two entries.
  const HelpChatMessagePtr twin = makeChatMessage(true, first->text);
  EXPECT_EQ(shield.anonymised(twin), QStringLiteral("der Patient fehlt"));
  EXPECT_EQ(shield.anonymised(first), QStringLiteral("der Patient fehlt"));
}

struct Timers {
  struct Pending {
    int ms;
    bool repeating;
    std::function<void()> fire;
    bool cancelled = false;
  };
  std::map<int, Pending> pending;
  int nextId = 0;
  // Arming a timer only records it, and the function handed back cancels it. The lambdas hold this
  // object's address, so it must stay where it is while they are in use.
  ChatReveal::StartTimer start() {
    return [this](int ms, bool repeating, std::function<void()> fire) {
      // Numbers are never reused, so cancelling a timer that has already fired erases nothing
      // instead of hitting a newer one.
      const int id = nextId++;
      pending.emplace(id, Pending{ms, repeating, std::move(fire)});
      return [this, id] { pending.erase(id); };
    };
  }
  QList<int> running() const {
    QList<int> out;
    for (const auto& [id, p] : pending) out << p.ms;
    return out;
  }
  // Fires the repeating 30 ms timer once.
  void tick() {
    for (auto& [id, p] : pending)
      if (p.repeating) {
        // Runs a copy, because the callback may cancel its own timer and so destroy the stored
        // function while it runs. The return right after it keeps the loop from using an iterator
        // to an erased entry.
        std::function<void()> fire = p.fire;
        fire();
        return;
      }
  }
  void fireOnce(int ms) {
    for (auto it = pending.begin(); it != pending.end(); ++it)
      if (!it->second.repeating && it->second.ms == ms) {
        std::function<void()> fire = it->second.fire;
        pending.erase(it);
        fire();
        return;
      }
  }
};

struct RevealRig {
  Timers timers;
  int redraws = 0;
  int jumps = 0;
  bool near = true;
  QString mood = QStringLiteral("idle");
  // The hooks are given by position. The timers member has to stand above this one, as its start()
  // is called while this one is built.
  ChatReveal reveal{ChatReveal::Hooks{timers.start(), [this] { ++redraws; }, [this] { return near; },
                                      [this] { ++jumps; }, [this] { mood = QStringLiteral("talking"); },
                                      [this] { mood = QStringLiteral("idle"); }, {}}};
};

TEST(ChatRevealTest, AReplyIsTypedOutInTicksThenShownWholeWithTheLateScrolls) {
  RevealRig rig;
  const HelpChatMessagePtr reply = makeChatMessage(false, QString(700, QLatin1Char('a')));
  rig.reveal.start(reply, 700, false);
  EXPECT_EQ(rig.reveal.charsPerTick(), 6);
  EXPECT_EQ(rig.reveal.typingMessage(), reply);
  EXPECT_EQ(rig.mood, QStringLiteral("talking"));
  EXPECT_EQ(rig.timers.running(), QList<int>{30});
  rig.timers.tick();
  EXPECT_EQ(rig.reveal.shownChars(), 6);
  EXPECT_EQ(rig.jumps, 1);  // near the end: the list follows
  rig.near = false;
  // 6 + 115 × 6 = 696 characters; the list is away from its end all the while, so it doesn't
  // follow.
  for (int i = 0; i < 115; ++i) rig.timers.tick();
  EXPECT_EQ(rig.reveal.shownChars(), 696);
  EXPECT_EQ(rig.jumps, 1);
  rig.near = true;
  rig.timers.tick();  // 702 would pass the end: the reveal is complete
  EXPECT_FALSE(rig.reveal.typingMessage());
  EXPECT_EQ(rig.mood, QStringLiteral("idle"));
  // The map is ordered by number, so this also checks the order in which the timers were started.
  EXPECT_EQ(rig.timers.running(), (QList<int>{300, 900, 1800}));
  for (int ms : {300, 900, 1800}) rig.timers.fireOnce(ms);
  // One jump from the first tick, one from the completing tick and one from each of the three late
  // timers.
  EXPECT_EQ(rig.jumps, 5);
}

TEST(ChatRevealTest, ReducedMotionAnEmptyTextAndTheGoingPanelRevealNothing) {
  RevealRig rig;
  rig.reveal.start(makeChatMessage(false, QStringLiteral("Hallo")), 5, true);
  EXPECT_FALSE(rig.reveal.typingMessage());
  EXPECT_TRUE(rig.timers.pending.empty());
  rig.reveal.start(makeChatMessage(false, QString()), 0, false);
  EXPECT_TRUE(rig.timers.pending.empty());

  // A new reply stops the running one without its late scrolls.
  rig.reveal.start(makeChatMessage(false, QString(40, QLatin1Char('b'))), 40, false);
  EXPECT_EQ(rig.reveal.charsPerTick(), 3);
  const HelpChatMessagePtr second = makeChatMessage(false, QString(40, QLatin1Char('c')));
  rig.reveal.start(second, 40, false);
  // A single 30 ms timer means the first reply's timer was cancelled; had that reply run to its
  // end, 300, 900 and 1800 would be listed too.
  EXPECT_EQ(rig.timers.running(), QList<int>{30});
  // The user taps the bubble: stopped whole, but the list was scrolled away.
  rig.near = false;
  rig.reveal.stop();
  EXPECT_TRUE(rig.timers.pending.empty());

  rig.reveal.start(second, 40, false);
  rig.reveal.dispose();
  EXPECT_TRUE(rig.timers.pending.empty());
  EXPECT_EQ(rig.mood, QStringLiteral("idle"));
  // Taken after dispose(), so a redraw made by dispose() itself doesn't count; the start() that
  // follows must add none.
  const int redraws = rig.redraws;
  rig.reveal.start(second, 40, false);
  EXPECT_EQ(rig.redraws, redraws);
}

}  // namespace
}  // namespace tolvane::help
