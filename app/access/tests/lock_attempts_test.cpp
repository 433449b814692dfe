// Failed unlock attempts: the cooldown table, the tolerant load of the
// stored records and the clean-up's reset.

#include "access/LockAttemptStore.h"

#include "shell/PreferenceStore.h"
#include "shell/ProcessState.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tolvane::access {
namespace {

TEST(LockAttempts, CooldownDoublesFromTheSecondWrongPinUpToTheCap) {
  // Entry n - 1 belongs to the n-th wrong PIN: none for the first, then 20 s doubled each time.
  // The ninth gives 20 * 2^7 = 2560 s, and the tenth stays there instead of reaching 5120.
  const std::optional<int> expected[] = {std::nullopt, 20, 40, 80, 160, 320, 640, 1280, 2560, 2560, 2560};
  for (int n = 1; n <= 11; ++n) {
    const auto cooldown = lockCooldownAfter(n);
    // Compared as optionals, so "no cooldown" stays distinct from a cooldown of 0 seconds.
    EXPECT_EQ(cooldown ? std::optional<int>(int(cooldown->count())) : std::nullopt, expected[n - 1]) << n;
  }
  const DateTime now = DateTime::fromMillisecondsSinceEpoch(1'700'000'000'000);
  const LockAttemptInfo first = nextLockAttemptInfo(std::nullopt, now);
  EXPECT_EQ(first.failedCount, 1);
  EXPECT_FALSE(first.isCoolingDown(now));
  const LockAttemptInfo second = nextLockAttemptInfo(first, now);
  EXPECT_EQ(second.cooldownUntil, now.addSeconds(20));
  // After a finished cooldown the count goes on: the third wrong PIN waits 40 s.
  const DateTime later = now.addSeconds(25);
  EXPECT_FALSE(second.isCoolingDown(later));
  // The 40 s run from the new failure at 25 s and not from the end of the old cooldown at 20 s.
  EXPECT_EQ(nextLockAttemptInfo(second, later).cooldownUntil, later.addSeconds(40));
}

class LockAttemptStoreTest : public ::testing::Test {
 protected:
  QString file() const { return dir.filePath(QStringLiteral("prefs.ini")); }
  QTemporaryDir dir;
  // Members are built in the order they are declared: the directory must exist before file() names
  // a path in it, and the store needs the preferences.
  shell::PreferenceStore preferences{file()};
  LockAttemptStore store{preferences};
};

TEST_F(LockAttemptStoreTest, LoadKeepsOnlyReadableRecords) {
  struct Case {
    const char* stored;
    int records;
  };
  // Broken text or a wrong outer type gives an empty map. Inside a readable object each record is
  // judged alone: a to e are dropped for a zero, negative, text, fractional or missing count, and
  // f stays.
  const Case cases[] = {
      {"", 0},
      {R"({"authenticated_user": {"failed_count": 2, "cooldown_u)", 0},  // cut off
      {"[1, 2]", 0},
      {R"({"a": {"failed_count": 0}, "b": {"failed_count": -1}, "c": {"failed_count": "2"},
           "d": {"failed_count": 1.5}, "e": 3, "f": {"failed_count": 1}})", 1},
  };
  for (const Case& c : cases) {
    preferences.setText(QString::fromLatin1(LockAttemptStore::kPreferenceKey), QString::fromUtf8(c.stored));
    EXPECT_EQ(store.load().size(), c.records) << c.stored;
  }
  preferences.setText(QString::fromLatin1(LockAttemptStore::kPreferenceKey),
                      QStringLiteral(R"({"therapist_4": {"failed_count": 3, "cooldown_until": "soon"}})"));
  // An unreadable time costs only the cooldown; the count of 3 is kept, so the next wrong PIN goes
  // on from there.
  const LockAttemptInfos infos = store.load();
  ASSERT_TRUE(infos.contains(therapistAttemptKey(4)));
  EXPECT_EQ(infos.value(therapistAttemptKey(4)).failedCount, 3);
  EXPECT_EQ(infos.value(therapistAttemptKey(4)).cooldownUntil, std::nullopt);
}

TEST_F(LockAttemptStoreTest, ACooldownSurvivesARestartAndAnEmptyMapRemovesThePreference) {
  // The odd 123 ms matter: the loaded map must equal the saved one, so a format that cut the time
  // to whole seconds would fail.
  const DateTime now = DateTime::fromMillisecondsSinceEpoch(1'700'000'000'123);
  LockAttemptInfos infos;
  // A count of 1 becomes 2 here, which sets a cooldown of 20 s; that is why the reloaded record
  // still cools down at 19 s.
  infos.insert(accountAttemptKey(), nextLockAttemptInfo(LockAttemptInfo{1, std::nullopt}, now));
  infos.insert(localUserAttemptKey(9), LockAttemptInfo{1, std::nullopt});
  store.save(infos);
  {
    shell::PreferenceStore reopened(file());  // the next program start
    const LockAttemptInfos loaded = LockAttemptStore(reopened).load();
    EXPECT_EQ(loaded, infos);
    EXPECT_TRUE(loaded.value(accountAttemptKey()).isCoolingDown(now.addSeconds(19)));
  }
  store.save({});
  EXPECT_FALSE(preferences.contains(QString::fromLatin1(LockAttemptStore::kPreferenceKey)));
}

TEST_F(LockAttemptStoreTest, ClearingAllIsTheProcessWideCounter) {
  // Compares addresses: both accessors must hand out the same counter object, not two with equal
  // values.
  EXPECT_EQ(&LockAttemptStore::resetCounter(), &shell::lockAttemptChangeCounter());
  store.save({{accountAttemptKey(), LockAttemptInfo{1, std::nullopt}}});
  // The counter lives as long as the process and other tests may have moved it, so only the
  // difference counts. The second clearing adds one although nothing is stored any more.
  const int before = LockAttemptStore::resetCounter().state();
  store.clearAll();
  store.clearAll();
  EXPECT_EQ(LockAttemptStore::resetCounter().state(), before + 2);
  EXPECT_TRUE(store.load().isEmpty());
}

}  // namespace
}  // namespace tolvane::access
