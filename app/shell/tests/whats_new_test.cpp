// What's new after an update: the content from the last seen version, the
// dialog counted among the modal dialogs, and the wait for the initial
// synchronisation.

#include "shell/PreferenceStore.h"
#include "shell/ProcessState.h"
#include "shell/version/WhatsNew.h"

#include "ShellTestSupport.h"
#include "data/sync/SyncProgress.h"
#include "ui/KitServices.h"
#include "ui/guide/TolHint.h"
#include "ui/tests/support/FakeServices.h"

#include <gtest/gtest.h>

namespace tolvane::shell {
namespace {

QList<ReleaseNote> whatsNewTable() {
  return {
      {"1.3.0", {{"Kalender", {"Später"}, {}}}},
      {"1.2.9", {{"Bedienung", {"Große Schrift"}, {}}}},
      {"1.2.8", {{"Kalender", {"Neuer Termin sofort"}, {}}}},
      {"1.2.7", {{"Rezepte", {"Nicht mehr dabei"}, {}}}},
  };
}

// The preferences file lies in a temporary folder, which has to exist first and is therefore
// declared first. Each test starts without a last seen version.
class WhatsNewTest : public ::testing::Test {
 protected:
  testing::TemporaryXdg xdg;
  PreferenceStore preferences{xdg.path(QStringLiteral("prefs.conf"))};
  std::optional<QString> lastSeen() const { return preferences.text(QStringLiteral("whats_new_last_seen_version")); }
};

// With no version stored there is nothing to compare with, so the running one is recorded and no
// content is returned. The second call finds both equal and stays quiet too.
TEST_F(WhatsNewTest, AFirstInstallationShowsNothingAndRecordsItsVersion) {
  EXPECT_FALSE(whatsNewContent(preferences, QStringLiteral("1.2.9"), whatsNewTable()));
  EXPECT_EQ(lastSeen(), QStringLiteral("1.2.9"));
  EXPECT_FALSE(whatsNewContent(preferences, QStringLiteral("1.2.9"), whatsNewTable()));
}

TEST_F(WhatsNewTest, AfterAnUpdateTheNotesSinceAreOfferedOnce) {
  preferences.setText(QStringLiteral("whats_new_last_seen_version"), QStringLiteral("1.2.7"));
  // Collecting the content leaves the stored version alone. It moves on in showWhatsNewDialog, so
  // notes that were collected but never shown are offered again at the next start.
  const auto content = whatsNewContent(preferences, QStringLiteral("1.2.9"), whatsNewTable());
  ASSERT_TRUE(content);
  EXPECT_EQ(content->version, QStringLiteral("1.2.9"));
  ASSERT_EQ(content->notes.size(), 2);
  EXPECT_EQ(content->notes[0].title, QStringLiteral("Bedienung"));
  EXPECT_EQ(content->notes[1].items, QStringList{"Neuer Termin sofort"});
  EXPECT_EQ(lastSeen(), QStringLiteral("1.2.7"));  // not before the dialog

  QWidget host;
  QStringList titles;
  testing::await(showWhatsNewDialog(&host, *content, preferences, [&](QWidget*, QString title, QWidget* body) -> QCoro::Task<void> {
    titles << title;
    EXPECT_EQ(openModalDialogs(), 1);
    delete body;
    co_return;
  }));
  EXPECT_EQ(titles, QStringList{"Was ist neu in Version 1.2.9"});
  EXPECT_EQ(lastSeen(), QStringLiteral("1.2.9"));
  EXPECT_FALSE(whatsNewContent(preferences, QStringLiteral("1.2.9"), whatsNewTable()));
}

TEST_F(WhatsNewTest, TheModalCountReturnsToZeroAfterEachDialogAlsoWhenShowingFails) {
  QWidget host;
  // The counter is shared by the process and may already have a value, so the test compares with
  // this starting point. It rises by one per dialog, not once for opening and once for closing.
  const int bumps = assistantOverlayChangeCounter().state();
  const WhatsNewContent content{QStringLiteral("1.2.9"), {}};
  const ShowDialog quiet = [](QWidget*, QString, QWidget* body) -> QCoro::Task<void> {
    delete body;
    co_return;
  };
  testing::await(showWhatsNewDialog(&host, content, preferences, quiet));
  testing::await(showWhatsNewDialog(&host, content, preferences, quiet));
  EXPECT_EQ(openModalDialogs(), 0);
  EXPECT_EQ(assistantOverlayChangeCounter().state(), bumps + 2);
  const ShowDialog failing = [](QWidget*, QString, QWidget* body) -> QCoro::Task<void> {
    delete body;
    throw std::runtime_error("kein Fenster");
    // Never reached, but it makes the lambda a coroutine. Without it the exception would leave the
    // call itself and not come out of the awaited task, which is the case under test.
    co_return;
  };
  EXPECT_THROW(testing::await(showWhatsNewDialog(&host, content, preferences, failing)), std::runtime_error);
  // The count must go back even when showing throws; otherwise the program would go on believing
  // that a modal dialog is open.
  EXPECT_EQ(openModalDialogs(), 0);
  EXPECT_EQ(assistantOverlayChangeCounter().state(), bumps + 3);
  modalDialogClosed();  // never below 0
  EXPECT_EQ(openModalDialogs(), 0);
}

TEST_F(WhatsNewTest, TheOfferWaitsForTheSynchronisationDisplay) {
  preferences.setText(QStringLiteral("whats_new_last_seen_version"), QStringLiteral("1.2.7"));
  SyncProgressNotifier progress;
  progress.start(QStringLiteral("Daten werden geladen"), 3);
  auto host = std::make_unique<QWidget>();
  int waits = 0, shown = 0;
  WhatsNewSeams seams;
  seams.runningVersion = QStringLiteral("1.2.9");
  // Stands in for the pause between two looks at the synchronisation. It returns at once and
  // finishes the progress on the second call, so the flow waits twice for 300 ms and then shows
  // the dialog.
  seams.wait = [&](std::chrono::milliseconds d) -> QCoro::Task<void> {
    EXPECT_EQ(d, std::chrono::milliseconds(300));
    if (++waits == 2) progress.finish();
    co_return;
  };
  seams.show = [&](QWidget*, QString, QWidget* body) -> QCoro::Task<void> {
    ++shown;
    delete body;
    co_return;
  };
  testing::await(offerWhatsNew(host.get(), &preferences, &progress, seams));
  EXPECT_EQ(waits, 2);
  EXPECT_EQ(shown, 1);

  // A host gone while waiting ends the flow without a dialog.
  preferences.setText(QStringLiteral("whats_new_last_seen_version"), QStringLiteral("1.2.7"));
  progress.start(QStringLiteral("Daten werden geladen"), 3);
  // Destroys the host during the pause and leaves the progress running. The flow must notice after
  // the wait that the widget is gone, or it would use a dead pointer or wait for ever.
  seams.wait = [&](std::chrono::milliseconds) -> QCoro::Task<void> {
    host.reset();
    co_return;
  };
  testing::await(offerWhatsNew(host.get(), &preferences, &progress, seams));
  EXPECT_EQ(shown, 1);
}

// The guide's hint service as the kit installs it: it takes or refuses the
// offered hints and remembers the muted keys.
class OfferedHints : public ui::testing::FakeHintService {
 public:
  bool show(const ui::TolHint& hint) override {
    FakeHintService::show(hint);
    // The offer is recorded before it is judged, so the size includes it. With one refusal the
    // first offer gives 1 > 1, refused, and the second gives 2 > 1, taken.
    return shown.size() > refusals;
  }
  TolHintLevel level() const override { return hintLevel; }
  bool isSuppressed(const QString& key) const override { return muted.contains(key); }

  int refusals = 0;
  TolHintLevel hintLevel = TolHintLevel::normal;
  QStringList muted;
};

// Prepares an update from 1.2.7 to 1.2.9 with an installed hint service. Pauses return at once and
// are logged, and dialogs are recorded by title.
class WhatsNewOfferTest : public WhatsNewTest {
 protected:
  WhatsNewOfferTest() {
    preferences.setText(QStringLiteral("whats_new_last_seen_version"), QStringLiteral("1.2.7"));
    seams.runningVersion = QStringLiteral("1.2.9");
    seams.wait = [this](std::chrono::milliseconds d) -> QCoro::Task<void> {
      waits << d;
      co_return;
    };
    seams.show = [this](QWidget*, QString title, QWidget* body) -> QCoro::Task<void> {
      dialogs << title;
      delete body;
      co_return;
    };
  }
  void offer() { testing::await(offerWhatsNew(&host, &preferences, &progress, seams)); }

  std::shared_ptr<OfferedHints> hints = std::make_shared<OfferedHints>();
  // Installs the hint service while the fixture lives. It is declared after hints because its
  // initializer reads that member.
  ui::KitServicesScope kit{{.hints = hints}};
  SyncProgressNotifier progress;
  QWidget host;
  WhatsNewSeams seams;
  QList<std::chrono::milliseconds> waits;
  QStringList dialogs;
};

TEST_F(WhatsNewOfferTest, TheGuideOffersTheNewsAndItsHintOpensTheDialog) {
  // The refused offer is followed by a five-second wait and a second offer. The progress was never
  // started, so no 300 ms waits appear in the list.
  hints->refusals = 1;  // another hint is up at first
  offer();
  ASSERT_EQ(hints->shown.size(), 2);
  EXPECT_EQ(waits, (QList<std::chrono::milliseconds>{std::chrono::seconds(5)}));
  const ui::TolHint& hint = hints->shown.last();
  EXPECT_EQ(hint.kind, ui::TolHintKind::whatsNew);
  EXPECT_EQ(hint.text, QStringLiteral("Neue Version 1.2.9 ist da. Sehen, was neu ist?"));
  EXPECT_EQ(hint.key(), QStringLiteral("update_news_1.2.9"));
  EXPECT_EQ(hint.actionLabel, QStringLiteral("Was ist neu?"));
  // 600 times 1000 ms, so the hint stays up for ten minutes.
  EXPECT_EQ(hint.displayMs, 600 * 1000);
  EXPECT_TRUE(dialogs.isEmpty());
  EXPECT_EQ(lastSeen(), QStringLiteral("1.2.7"));  // seen once the dialog opens
  ASSERT_TRUE(hint.action);
  // The action only starts the dialog flow. The posted events have to run before the dialog and
  // the stored version can be checked.
  hint.action();
  ::tolvane::testing::drainPostedEvents();
  EXPECT_EQ(dialogs, QStringList{"Was ist neu in Version 1.2.9"});
  EXPECT_EQ(lastSeen(), QStringLiteral("1.2.9"));
}

// The two refusals differ: muting this hint means the user doesn't want the news, so the version
// is simply marked as seen. With hints switched off altogether, no hint can carry the news and the
// dialog opens directly.
TEST_F(WhatsNewOfferTest, AMutedHintOnlyMarksTheVersionAndHintsOffShowTheDialog) {
  hints->muted << QStringLiteral("update_news_1.2.9");
  offer();
  EXPECT_TRUE(hints->shown.isEmpty());
  EXPECT_TRUE(dialogs.isEmpty());
  EXPECT_EQ(lastSeen(), QStringLiteral("1.2.9"));

  // The muted pass has marked 1.2.9 as seen, so the old version is put back to have something to
  // offer again.
  preferences.setText(QStringLiteral("whats_new_last_seen_version"), QStringLiteral("1.2.7"));
  hints->muted.clear();
  hints->hintLevel = TolHintLevel::off;
  offer();
  EXPECT_TRUE(hints->shown.isEmpty());
  EXPECT_EQ(dialogs, QStringList{"Was ist neu in Version 1.2.9"});
}

// The guide's hint service: refuses the first `refusals` offers.
class RefusingHints : public ui::TolHintService {
 public:
  bool show(const ui::TolHint& hint) override {
    offers.append(hint);
    // The current offer is already in the list. With two refusals, the sizes 1 and 2 are refused
    // and 3 is taken.
    return offers.size() > refusals;
  }
  void countWarning() override {}
  QString addressed(const QString& informal, const QString&) const override { return informal; }
  QList<ui::LockedTap>& recentLockedTaps() override { return taps; }
  QList<ui::RecentSearch>& recentSearches() override { return searches; }
  ui::TolHintLevel level() const override { return levelValue; }
  bool isSuppressed(const QString& key) const override { return muted.contains(key); }

  qsizetype refusals = 0;
  ui::TolHintLevel levelValue = ui::TolHintLevel::normal;
  QStringList muted;
  QList<ui::TolHint> offers;
  QList<ui::LockedTap> taps;
  QList<ui::RecentSearch> searches;
};

TEST_F(WhatsNewTest, TheGuideOffersTheNotesAndTheDialogOpensFromItsHint) {
  // Each row gives the guide's state and what the flow must do with it. Where the guide takes
  // part, offers are the refusals plus one and waits equal the refusals: refused twice means three
  // offers and two waits.
  const struct Case {
    const char* name;
    bool guide;
    ui::TolHintLevel level;
    bool muted;
    qsizetype refusals;
    int offers;      // hints offered
    int waits;       // 5-second waits between refused offers
    int dialogs;     // dialogs shown without the hint's action
    bool seenAfter;  // the version counts as seen when the flow ends
  } cases[] = {
      {"no guide", false, ui::TolHintLevel::normal, false, 0, 0, 0, 1, true},
      {"hints switched off", true, ui::TolHintLevel::off, false, 0, 0, 0, 1, true},
      {"dismissed for good", true, ui::TolHintLevel::normal, true, 0, 0, 0, 0, true},
      {"taken at once", true, ui::TolHintLevel::normal, false, 0, 1, 0, 0, false},
      {"refused twice, then taken", true, ui::TolHintLevel::normal, false, 2, 3, 2, 0, false},
  };
  for (const Case& c : cases) {
    // Each case records the version in the end, directly or through the hint's action, so it is
    // set back at the start of every pass.
    preferences.setText(QStringLiteral("whats_new_last_seen_version"), QStringLiteral("1.2.7"));
    auto hints = std::make_shared<RefusingHints>();
    hints->levelValue = c.level;
    hints->refusals = c.refusals;
    if (c.muted) hints->muted << QStringLiteral("update_news_1.2.9");
    ui::KitServices kit;
    if (c.guide) kit.hints = hints;
    // The services apply for one pass and are taken back at its end, so the case without a guide
    // can't see hints from another pass.
    ui::KitServicesScope scope(kit);
    QWidget host;
    QList<std::chrono::milliseconds> waits;
    QStringList dialogs;
    WhatsNewSeams seams;
    seams.runningVersion = QStringLiteral("1.2.9");
    seams.wait = [&](std::chrono::milliseconds d) -> QCoro::Task<void> {
      waits << d;
      co_return;
    };
    seams.show = [&](QWidget*, QString title, QWidget* body) -> QCoro::Task<void> {
      dialogs << title;
      delete body;
      co_return;
    };
    // Without a progress object there is no synchronisation to wait for, so the recorded waits
    // come from refused offers alone.
    testing::await(offerWhatsNew(&host, &preferences, nullptr, seams));
    EXPECT_EQ(hints->offers.size(), c.offers) << c.name;
    // The round brackets build a list of that many five-second entries, so both the number and the
    // length of the waits are compared.
    EXPECT_EQ(waits, QList<std::chrono::milliseconds>(c.waits, std::chrono::seconds(5))) << c.name;
    EXPECT_EQ(dialogs.size(), c.dialogs) << c.name;
    // An accepted hint does not mark the version yet. If the user ignores it, the news is offered
    // again at the next start.
    EXPECT_EQ(lastSeen() == QStringLiteral("1.2.9"), c.seenAfter) << c.name;
    // The remaining checks read the last offered hint, which exists only in the cases where the
    // guide was asked.
    if (hints->offers.isEmpty()) continue;

    const ui::TolHint& hint = hints->offers.last();
    EXPECT_EQ(hint.kind, ui::TolHintKind::whatsNew) << c.name;
    EXPECT_EQ(hint.text, QStringLiteral("Neue Version 1.2.9 ist da. Sehen, was neu ist?")) << c.name;
    EXPECT_EQ(hint.id, QStringLiteral("update_news_1.2.9")) << c.name;
    EXPECT_EQ(hint.actionLabel, QStringLiteral("Was ist neu?")) << c.name;
    EXPECT_EQ(hint.displayMs, 600000) << c.name;
    ASSERT_TRUE(hint.action) << c.name;
    hint.action();
    testing::drainPostedEvents();
    // In these cases no dialog had been shown before, so the single title in the list comes from
    // the hint's action, which also marks the version as seen.
    EXPECT_EQ(dialogs, QStringList{"Was ist neu in Version 1.2.9"}) << c.name;
    EXPECT_EQ(lastSeen(), QStringLiteral("1.2.9")) << c.name;
  }
}

}  // namespace
}  // namespace tolvane::shell
