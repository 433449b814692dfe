// The synchronisation progress value, its text lines and its notifier.
#include "data/sync/SyncProgress.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace tolvane {
namespace {

// Counts the notifications and remembers the value each one saw.
struct Recorder {
  // The lambda captures this recorder's address and the notifier by reference, so a recorder must
  // stay in place while changes can still arrive. The tests declare it after the notifier and
  // trigger no change once it is gone.
  explicit Recorder(SyncProgressNotifier& n) {
    QObject::connect(&n, &SyncProgressNotifier::changed, [this, &n] { seen.append(n.value()); });
  }
  QList<SyncProgress> seen;
};

// Builds the value a test expects while progress is shown. The title is left at its default, so
// only the fields passed here can differ from a fresh value.
SyncProgress shownProgress(int done, int total, bool records, std::optional<QString> detail = std::nullopt) {
  SyncProgress p;
  p.active = true;
  p.done = done;
  p.total = total;
  p.countsRecords = records;
  p.detail = std::move(detail);
  return p;
}

TEST(SyncProgressTest, InitialValueIsHiddenAndEmpty) {
  SyncProgressNotifier n;
  const SyncProgress& v = n.value();
  EXPECT_FALSE(v.active);
  EXPECT_EQ(v.done, 0);
  EXPECT_EQ(v.total, 0);
  EXPECT_EQ(v.title, QStringLiteral("Synchronisiere Daten"));
  EXPECT_EQ(v.detail, std::nullopt);
  EXPECT_FALSE(v.countsRecords);
}

TEST(SyncProgressTest, CopyWithKeepsDetailAndFixesTitle) {
  SyncProgress p = shownProgress(1, 4, false, QStringLiteral("Termine"));
  p.title = QStringLiteral("anders");
  // The arguments are detail, then done. The omitted total stays 4, while the title set above is
  // replaced by the fixed one, so a custom title does not survive a copy. Passing none cannot
  // clear a detail either; only start does that.
  const SyncProgress q = p.copyWith(std::nullopt, 2);
  EXPECT_EQ(q.detail, QStringLiteral("Termine"));  // none keeps the current line
  EXPECT_EQ(q.done, 2);
  EXPECT_EQ(q.total, 4);
  EXPECT_EQ(q.title, QStringLiteral("Synchronisiere Daten"));
  EXPECT_EQ(p.copyWith(QStringLiteral("Rezepte")).detail, QStringLiteral("Rezepte"));
}

// Operations that must neither change the value nor notify, from a given state.
TEST(SyncProgressTest, GuardedOperationsDoNothing) {
  // prepare brings a new notifier into the state under test, and act is the one call that must
  // then be ignored.
  struct Case {
    const char* name;
    std::function<void(SyncProgressNotifier&)> prepare;
    std::function<void(SyncProgressNotifier&)> act;
  };
  const auto none = [](SyncProgressNotifier&) {};
  const Case cases[] = {
      {"update while hidden", none, [](SyncProgressNotifier& n) { n.update(QStringLiteral("x"), 10); }},
      {"update with total 0", [](SyncProgressNotifier& n) { n.start(QStringLiteral("a"), 5); },
       [](SyncProgressNotifier& n) { n.update(QStringLiteral("x"), 0); }},
      {"update with negative total", [](SyncProgressNotifier& n) { n.start(QStringLiteral("a"), 5); },
       [](SyncProgressNotifier& n) { n.update(QStringLiteral("x"), -3); }},
      {"advance while hidden", none, [](SyncProgressNotifier& n) { n.advance(3, QStringLiteral("x")); }},
      {"finish while hidden", none, [](SyncProgressNotifier& n) { n.finish(); }},
      {"second finish",
       [](SyncProgressNotifier& n) {
         n.start(QStringLiteral("a"), 5);
         n.finish();
       },
       [](SyncProgressNotifier& n) { n.finish(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyncProgressNotifier n;
    c.prepare(n);
    // A copy, not a reference, so the comparison after act is against the old value and not
    // against whatever the notifier holds by then.
    const SyncProgress before = n.value();
    // Attached only after prepare, so the notifications from start and finish in the setup are not
    // counted.
    Recorder r(n);
    c.act(n);
    EXPECT_EQ(n.value(), before);
    EXPECT_TRUE(r.seen.isEmpty());
  }
}

// The result stays within 0 and the total: 1000 + 5000 of 1200 ends at 1200, and 3 - 7 of 10 ends
// at 0. The last case adds 2147483647 to 1, which does not fit a 32-bit int, so the sum has to be
// limited without overflowing first.
TEST(SyncProgressTest, AdvanceClampsToTheRange) {
  struct Case {
    int done, total, steps, expected;
  };
  for (const Case& c : {Case{1000, 1200, 5000, 1200}, Case{3, 10, -7, 0}, Case{3, 10, -2, 1}, Case{0, 0, 1, 0},
                        Case{5, 10, 0, 5}, Case{9, 10, 1, 10}, Case{1, 2, 2147483647, 2}}) {
    SCOPED_TRACE(::testing::Message() << c.done << "+" << c.steps << " of " << c.total);
    SyncProgressNotifier n;
    n.start(QStringLiteral("a"), c.total);
    n.advance(c.done);
    // Each starting count lies within its total, so this first advance must arrive exactly. If it
    // did not, the expected result below would mean nothing.
    ASSERT_EQ(n.value().done, c.done);
    Recorder r(n);
    n.advance(c.steps);
    EXPECT_EQ(n.value().done, c.expected);
    EXPECT_EQ(n.value().total, c.total);
    // This includes calls that leave the value equal, such as 0 steps at 5 of 10 or one step at 0
    // of 0.
    EXPECT_EQ(r.seen.size(), 1);  // a call while shown always notifies
  }
}

// Walks through two phases with different units: steps out of 41 first, then records out of 25000.
// Only update switches to counting records, and only start switches back.
TEST(SyncProgressTest, TheEngineSequenceOfAFirstLoad) {
  SyncProgressNotifier n;
  Recorder r(n);
  n.start(QStringLiteral("Datenmenge wird ermittelt…"), 41);
  EXPECT_EQ(n.value(), shownProgress(0, 41, false, QStringLiteral("Datenmenge wird ermittelt…")));

  n.advance(1, QStringLiteral("Patienten"));
  EXPECT_EQ(n.value(), shownProgress(1, 41, false, QStringLiteral("Patienten")));
  n.advance();  // no detail keeps the line
  EXPECT_EQ(n.value(), shownProgress(2, 41, false, QStringLiteral("Patienten")));

  // The count falls from 2 back to 0 because the unit changes; two finished steps must not show up
  // as two loaded records.
  n.update(QStringLiteral("Daten werden geladen…"), 25000);
  EXPECT_EQ(n.value(), shownProgress(0, 25000, true, QStringLiteral("Daten werden geladen…")));
  n.advance(1000);
  EXPECT_EQ(n.value().done, 1000);
  EXPECT_TRUE(n.value().countsRecords);

  // A new start while shown goes back to 0 and to counting steps.
  n.start(QStringLiteral("Änderungen werden geladen…"), 41);
  EXPECT_EQ(n.value(), shownProgress(0, 41, false, QStringLiteral("Änderungen werden geladen…")));

  n.finish();
  // Finishing only clears the active flag. Count, total, detail and unit keep their last values.
  SyncProgress hidden = shownProgress(0, 41, false, QStringLiteral("Änderungen werden geladen…"));
  hidden.active = false;
  EXPECT_EQ(n.value(), hidden);

  // Each listener saw each whole value once, in order.
  ASSERT_EQ(r.seen.size(), 7);
  EXPECT_EQ(r.seen.first().total, 41);
  // Index 4 is the advance by 1000, after start, two single advances and update. The second start
  // and finish make up the remaining two of the seven.
  EXPECT_EQ(r.seen[4].done, 1000);
  EXPECT_FALSE(r.seen.last().active);
}

TEST(SyncProgressTest, StartWithoutDetailClearsTheLine) {
  SyncProgressNotifier n;
  n.start(QStringLiteral("Termine"), 3);
  // None clears the line here, whereas in advance and copyWith it keeps it. A total of 0 is also
  // accepted by start, although update ignores such a call.
  n.start(std::nullopt, 0);
  EXPECT_EQ(n.value().detail, std::nullopt);
  EXPECT_EQ(progressDetailLine(n.value()), QStringLiteral("Daten werden synchronisiert..."));
}

TEST(SyncProgressTest, FractionAndLines) {
  struct Case {
    SyncProgress p;
    // None when the total is 0, since there is nothing to divide by. A count above the total,
    // 12000 of 1200, is held at 1.0.
    std::optional<double> fraction;
    const char* counts;
  };
  const Case cases[] = {
      {shownProgress(0, 25000, true), 0.0, "0 von 25.000 Datensätzen"},
      {shownProgress(3, 41, false), 3.0 / 41.0, "3 / 41"},
      {shownProgress(0, 0, false), std::nullopt, "0 / 0"},
      {shownProgress(1234567, 1234567, true), 1.0, "1.234.567 von 1.234.567 Datensätzen"},
      {shownProgress(12000, 1200, false), 1.0, "12000 / 1200"},  // plain digits when counting steps
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counts);
    EXPECT_EQ(progressFraction(c.p), c.fraction);
    // The expected text holds an umlaut, so it has to be read as UTF-8.
    EXPECT_EQ(progressCountsLine(c.p), QString::fromUtf8(c.counts));
  }
  EXPECT_EQ(progressDetailLine(shownProgress(0, 0, false, QStringLiteral("Rezepte"))), QStringLiteral("Rezepte"));
}

// The minus sign does not count as a digit, so -1234 becomes -1.234. The smallest qint64 has a
// magnitude one larger than the largest positive value, so the digits cannot be obtained by simply
// negating it in the same type.
TEST(SyncProgressTest, GroupedDigits) {
  struct Case {
    qint64 value;
    const char* text;
  };
  for (const Case& c : {Case{0, "0"}, Case{7, "7"}, Case{999, "999"}, Case{1000, "1.000"}, Case{1234, "1.234"},
                        Case{123456, "123.456"}, Case{1234567, "1.234.567"}, Case{-1234, "-1.234"},
                        Case{std::numeric_limits<qint64>::min(), "-9.223.372.036.854.775.808"}}) {
    EXPECT_EQ(formatGroupedInt(c.value), QString::fromUtf8(c.text));
  }
}

}  // namespace
}  // namespace tolvane
