// Token search, first-name completion and the search field's completion
// state, headless with an injected clock.
#include "FakeServices.h"
#include "ui/fields/NameCompletion.h"
#include "ui/fields/SearchMatching.h"

#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::ui;
using namespace tolvane::ui::testing;

namespace {

// Each row runs one text through the normalisation: lower case, umlauts and "ß" spelled out, "&"
// and a free-standing "u." turned into "und", other punctuation dropped or made a blank, and runs
// of blanks reduced to one with none at the ends.
TEST(SearchNormalizeTest, Table) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The "u." rows fix an order of work: the abbreviation has to be recognised while its dot is
  // still there. If punctuation went first, "Holz u. Bau" would end as "holz u bau" and no longer
  // match "Holz & Bau".
  const Case cases[] = {
      {"Müller-Lüdenscheidt", "mueller luedenscheidt"},
      {"Großöl Ärzte", "grossoel aerzte"},
      {"Holz & Bau", "holz und bau"},
      {"Holz u. Bau", "holz und bau"},
      {"u.Bau", "und bau"},
      {"Holzu. Bau", "holzu bau"},   // glued to a letter: only the dot goes
      {"BG 7u. Bau", "bg 7u bau"},   // glued to a digit as well
      {"(u.) Metall", "und metall"},
      {"  BG  Verkehr!! ", "bg verkehr"},
      {"IK 120390022", "ik 120390022"},
      {"", ""},
  };
  // The literals are UTF-8 bytes, so they are decoded explicitly; the input is printed on failure
  // to show which row broke.
  for (const Case& c : cases)
    EXPECT_EQ(searchNormalize(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// A query matches when each of its words is found somewhere in the candidates; the words may come
// from different candidates. A query of blanks has no words and therefore matches everything.
TEST(MatchesAllTokensTest, Table) {
  const QStringList insurer{QStringLiteral("BG Holz und Metall"), QStringLiteral("120390022"),
                            QStringLiteral("Mainz")};
  const QStringList bgn{QStringLiteral("Berufsgenossenschaft Nahrungsmittel und Gastgewerbe"),
                        QStringLiteral("Mannheim")};
  const QStringList unfall{QStringLiteral("Unfallkasse Baden-Württemberg"), QStringLiteral("Stuttgart")};
  struct Case {
    const char* query;
    // Points at one of the lists above, which therefore have to outlive the table.
    const QStringList* candidates;
    bool match;
  };
  // The length limit matters for "bgs": if its "s" were forgiven as well, it would shrink to "bg"
  // and match. "würt" becomes "wuert" and is found in "wuerttemberg", while "wurt" stays as typed
  // and is not.
  const Case cases[] = {
      {"", &insurer, true},
      {"   ", &insurer, true},
      {"holz metall", &insurer, true},
      {"holz & metall", &insurer, true},
      {"metall mainz", &insurer, true},      // label and place
      {"holz 1203", &insurer, true},         // label and institution code
      {"holz koeln", &insurer, false},       // every word somewhere
      {"berufgenossenschaft", &bgn, true},   // joining "s" forgiven
      {"nahrungmittel", &bgn, true},
      {"unfalkasse", &unfall, false},        // not an "s" difference
      {"unfallkase", &unfall, true},         // 5+ letters: the missing s is forgiven
      {"bgs", &insurer, false},              // short: must occur as typed
      {"würt", &unfall, true},               // umlaut of the query spelled out too
      {"wurt", &unfall, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(matchesAllTokens(QString::fromUtf8(c.query), *c.candidates), c.match) << c.query;
}

// Callers can prepare the texts once and match many queries against them; this has to give the
// same answer as the direct call. The loop compares the two results with each other, not with a
// fixed value, so a rule changed in both ways alike passes here and is caught by the table above.
TEST(MatchesAllTokensTest, PreparedFormsAgreeWithTheDirectOne) {
  const QStringList texts{QStringLiteral("Verwaltungs-BG"), QStringLiteral("Hamburg")};
  const SearchHaystack h = prepareSearchHaystack(texts);
  // The hyphen has become a blank and the two texts are joined by a blank, so "verwaltungsbg" does
  // not occur literally in the result.
  EXPECT_EQ(h.text, QStringLiteral("verwaltungs bg hamburg"));
  for (const char* q : {"verwaltung", "verwaltungsbg", "hamb", "bgx"})
    EXPECT_EQ(matchesAllTokens(searchTokens(QString::fromUtf8(q)), h), matchesAllTokens(QString::fromUtf8(q), texts))
        << q;
}

// A directory of a few names; membership as the patients' directory
// decides it: the part before the first "-" and the first blank, case
// ignored.
class SmallDirectory : public FirstNameSource {
 public:
  // The order counts: the completion takes the first name that fits, so "ma" gives Manfred and not
  // Max.
  QStringList male{QStringLiteral("Manfred"), QStringLiteral("Max"), QStringLiteral("Maximilian"),
                   QStringLiteral("Jan")};
  // Maria stands before Marta, which decides the result for "mar".
  QStringList female{QStringLiteral("Maria"), QStringLiteral("Marta"), QStringLiteral("Janina"),
                     QStringLiteral("Ida")};
  const QStringList& maleFirstNames() const override { return male; }
  const QStringList& femaleFirstNames() const override { return female; }
  bool isMaleFirstName(const QString& name) const override { return contains(male, name); }
  bool isFemaleFirstName(const QString& name) const override { return contains(female, name); }

 private:
  // Compares whole names, not beginnings: "Jan-Peter" is cut to "jan" and found, "jani" is not. An
  // empty name gives an empty key, which equals no entry.
  static bool contains(const QStringList& list, const QString& name) {
    const QString key = name.section(QLatin1Char('-'), 0, 0).section(QLatin1Char(' '), 0, 0).toLower();
    for (const QString& n : list)
      if (n.toLower() == key) return true;
    return false;
  }
};

// The last word is completed from its beginning and the text before it is kept unchanged. Nothing
// is offered for a word of one letter, after a trailing blank, or when the word is already a
// complete first name.
TEST(NameSuggestionsTest, CompleteLastWordTable) {
  SmallDirectory dir;
  NameSuggestions names(dir);
  struct Case {
    const char* text;
    // Empty means that no completion may be offered.
    std::optional<const char*> completed;
  };
  const Case cases[] = {
      {"ma", "Manfred"},                 // male list first
      {"m", std::nullopt},               // one letter
      {"ma ", std::nullopt},             // ends in a blank
      {"", std::nullopt},
      {"Müller ma", "Müller Manfred"},
      {"Müller   mar", "Müller   Maria"},  // the blanks before the word stay
      {"MAR", "Maria"},                  // the directory's spelling
      {"max", std::nullopt},             // already a first name, though Maximilian starts so
      {"jan", std::nullopt},
      {"jani", "Janina"},                // only the female list has it
      {"Berg id", "Berg Ida"},
  };
  for (const Case& c : cases) {
    const std::optional<QString> got = names.completeLastWord(QString::fromUtf8(c.text));
    if (c.completed) {
      EXPECT_EQ(got, std::optional<QString>(QString::fromUtf8(*c.completed))) << c.text;
    } else {
      EXPECT_EQ(got, std::nullopt) << c.text;
    }
  }
}

// With both flags false the male list is asked first, so "ma" gives Manfred; setting the second
// one leads to Maria. Unlike completing the last word of a text, this call ignores blanks around
// the word.
TEST(NameSuggestionsTest, CompleteWordHonoursTheListFlags) {
  SmallDirectory dir;
  NameSuggestions names(dir);
  EXPECT_EQ(names.completeWord(QStringLiteral(" Ma "), false, false), std::optional<QString>(QStringLiteral("Manfred")));
  EXPECT_EQ(names.completeWord(QStringLiteral("ma"), false, true), std::optional<QString>(QStringLiteral("Maria")));
  EXPECT_EQ(names.completeWord(QStringLiteral("ma"), true, false), std::optional<QString>(QStringLiteral("Manfred")));
  EXPECT_EQ(names.completeWord(QStringLiteral("zz"), false, false), std::nullopt);
}

// The member order is also the construction order: the suggestions are built on the directory, and
// the state calls the suggestions and reads the clock through this fixture. Tests move time by
// changing the clock value, without waiting.
struct StateFixture : ::testing::Test {
  SmallDirectory dir;
  NameSuggestions names{dir};
  qint64 now = 1000;
  CompletionFieldState state{[this](const QString& t) { return names.completeLastWord(t); }, [this] { return now; }};
};

TEST_F(StateFixture, OffersOnlyWithFocusAndCompleter) {
  // Records each notice, so that the test sees how often the callback ran and not just the last
  // value.
  QList<std::optional<QString>> changes;
  state.onShownChanged = [&](const std::optional<QString>& s) { changes.append(s); };
  state.updateHint(QStringLiteral("ma"), false);
  EXPECT_EQ(state.shownCompletion(), std::nullopt);
  state.updateHint(QStringLiteral("ma"), true);
  EXPECT_EQ(state.shownCompletion(), std::optional<QString>(QStringLiteral("Manfred")));
  state.updateHint(QStringLiteral("ma"), true);  // unchanged: no second notice
  state.updateHint(QStringLiteral("ma"), false);
  // Four updates give two notices: the first changes nothing because the field has no focus, the
  // third repeats the second, and losing the focus withdraws the offer.
  EXPECT_EQ(changes, (QList<std::optional<QString>>{QStringLiteral("Manfred"), std::nullopt}));

  // An empty completer stands for a field without completion: there is no offer, Tab passes
  // through and Enter submits at once.
  CompletionFieldState plain({}, [this] { return now; });
  plain.updateHint(QStringLiteral("ma"), true);
  EXPECT_EQ(plain.shownCompletion(), std::nullopt);
  EXPECT_EQ(plain.keyAction(Qt::Key_Tab, true), CompletionFieldState::KeyAction::pass);
  EXPECT_EQ(plain.submitAction(), CompletionFieldState::SubmitAction::submit);
}

TEST_F(StateFixture, EscapeHidesUntilTheTextChanges) {
  state.updateHint(QStringLiteral("ma"), true);
  // Asking for the action changes nothing by itself; the caller has to carry it out, here by
  // calling dismiss with the current text.
  EXPECT_EQ(state.keyAction(Qt::Key_Escape, true), CompletionFieldState::KeyAction::dismiss);
  state.dismiss(QStringLiteral("ma"));
  EXPECT_EQ(state.shownCompletion(), std::nullopt);
  // The dismissed text is remembered, so a further update with the same text does not bring the
  // offer back.
  state.updateHint(QStringLiteral("ma"), true);
  EXPECT_EQ(state.shownCompletion(), std::nullopt);
  state.updateHint(QStringLiteral("mar"), true);
  EXPECT_EQ(state.dismissedText(), std::nullopt);
  EXPECT_EQ(state.shownCompletion(), std::optional<QString>(QStringLiteral("Maria")));
}

// The second argument tells a key press from a release. Three accepting keys in a row get the same
// answer because the query leaves the offer in place until it is actually accepted.
TEST_F(StateFixture, KeysActOnlyOnKeyDownWhileOffered) {
  using K = CompletionFieldState::KeyAction;
  EXPECT_EQ(state.keyAction(Qt::Key_Tab, true), K::pass);
  state.updateHint(QStringLiteral("ma"), true);
  EXPECT_EQ(state.keyAction(Qt::Key_Tab, true), K::accept);
  EXPECT_EQ(state.keyAction(Qt::Key_Return, true), K::accept);
  EXPECT_EQ(state.keyAction(Qt::Key_Enter, true), K::accept);
  EXPECT_EQ(state.keyAction(Qt::Key_Tab, false), K::pass);
  EXPECT_EQ(state.keyAction(Qt::Key_A, true), K::pass);
  EXPECT_EQ(state.keyAction(Qt::Key_Down, true), K::pass);
}

// The first Enter takes the completion, a second one shortly after is swallowed, and a later one
// submits. Otherwise a repeated key press would accept and submit in one go.
TEST_F(StateFixture, EnterAcceptsThenGuardsThenSubmits) {
  using S = CompletionFieldState::SubmitAction;
  state.updateHint(QStringLiteral("Berg ma"), true);
  EXPECT_EQ(state.submitAction(), S::accept);
  EXPECT_EQ(state.accept(), std::optional<QString>(QStringLiteral("Berg Manfred")));
  EXPECT_EQ(state.acceptedAt(), std::optional<qint64>(1000));
  state.updateHint(QStringLiteral("Berg Manfred"), true);  // a known name: nothing new
  EXPECT_EQ(state.shownCompletion(), std::nullopt);
  // Accepted at 1000, so 1299 is still inside the guard and 1300, a full 300 ms later, is outside
  // it.
  now += 299;
  EXPECT_EQ(state.submitAction(), S::ignore);
  now += 1;
  EXPECT_EQ(state.submitAction(), S::submit);
  EXPECT_EQ(state.accept(), std::nullopt);  // nothing offered: no new time
  EXPECT_EQ(state.acceptedAt(), std::optional<qint64>(1000));
}

// A search counts as new unless it extends or shortens an earlier one. After the replacements the
// list holds "mül", "berg" and "ost"; "kranz" is the fourth and triggers the hint.
TEST(RepeatedSearchTest, FourSearchesWithinAMinuteShowTheHintOnce) {
  QList<RecentSearch> recent;
  EXPECT_FALSE(recordRecentSearch(recent, QStringLiteral("m"), 0));  // under 2 characters
  EXPECT_FALSE(recordRecentSearch(recent, QStringLiteral(" Mü "), 0));
  EXPECT_FALSE(recordRecentSearch(recent, QStringLiteral("Müller"), 1000));  // refined: replaces
  ASSERT_EQ(recent.size(), 1);
  // The entry is stored trimmed and in lower case but keeps its umlaut, and takes the time of the
  // newer search.
  EXPECT_EQ(recent[0], (RecentSearch{1000, QStringLiteral("müller")}));
  EXPECT_FALSE(recordRecentSearch(recent, QStringLiteral("mül"), 2000));  // shortened: replaces too
  EXPECT_EQ(recent.size(), 1);
  EXPECT_FALSE(recordRecentSearch(recent, QStringLiteral("Berg"), 3000));
  EXPECT_FALSE(recordRecentSearch(recent, QStringLiteral("Ost"), 4000));
  EXPECT_TRUE(recordRecentSearch(recent, QStringLiteral("Kranz"), 5000));
  // The list is emptied with the hint, so the next one needs four new searches.
  EXPECT_TRUE(recent.isEmpty());
}

// At 60001 the first entry is 60001 ms old and drops out, while "bb" is 59001 ms old and stays.
// That leaves three entries, one short of the hint.
TEST(RepeatedSearchTest, EntriesOlderThanAMinuteDropOut) {
  QList<RecentSearch> recent;
  EXPECT_FALSE(recordRecentSearch(recent, QStringLiteral("aa"), 0));
  EXPECT_FALSE(recordRecentSearch(recent, QStringLiteral("bb"), 1000));
  EXPECT_FALSE(recordRecentSearch(recent, QStringLiteral("cc"), 2000));
  EXPECT_FALSE(recordRecentSearch(recent, QStringLiteral("dd"), 60001));  // "aa" has expired
  EXPECT_EQ(recent.size(), 3);
}

TEST(RepeatedSearchTest, CheckRestartsOnNewTextAndReportsThroughTheService) {
  RepeatedSearchCheck check;
  FakeHintService hints;
  EXPECT_FALSE(check.restartsTimer(QStringLiteral("  ")));
  EXPECT_TRUE(check.restartsTimer(QStringLiteral("ab")));
  // None of these begins another, so each counts as a separate search and the fourth one raises
  // the hint.
  const char* queries[] = {"ab", "cd", "ef", "gh"};
  qint64 t = 0;
  // The time is advanced before it is passed on, so the searches run at 1000, 2000, 3000 and 4000.
  for (const char* q : queries) check.fired(QString::fromUtf8(q), &hints, t += 1000);
  EXPECT_FALSE(check.restartsTimer(QStringLiteral("gh ")));  // already reported
  ASSERT_EQ(hints.shown.size(), 1);
  const TolHint& h = hints.shown[0];
  EXPECT_EQ(h.kind, TolHintKind::search);
  EXPECT_EQ(h.text, QStringLiteral("Suchst du etwas Bestimmtes?"));
  ASSERT_TRUE(h.followUp.has_value());
  EXPECT_EQ(h.followUp->question,
            std::optional<QString>(QStringLiteral(
                "Suchst du etwas Bestimmtes? Sag mir, was du finden willst — ich zeige dir, wo es steht.")));
  EXPECT_EQ(h.followUp->context, QStringLiteral("Der Nutzer hat mehrmals kurz nacheinander gesucht."));
  EXPECT_EQ(h.displayMs, 120000);
  EXPECT_TRUE(hints.searches.isEmpty());
  // The text is remembered as reported even without a service, so the same text does not start the
  // timer again.
  check.fired(QStringLiteral("xy"), nullptr, t + 1000);  // no service: nothing, no crash
  EXPECT_EQ(check.lastReported(), QStringLiteral("xy"));
}

}  // namespace
