// The per-screen cache of paper destinations: when it loads, which answer
// it takes in when loads overlap, and what a changed practice state or a
// failed lookup does.

#include "billing/gkv/GkvAcceptanceOfficeCache.h"
#include "core/OwnedCoroutine.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// The tests drive the cache through a loader whose answers are held back, so that two loads can be
// open at once and finish in either order. Each test starts its loads, answers them by call index,
// waits for the returned task and then compares pending keys, known keys and destinations. A call
// can be answered only after the loader has recorded it. The office number in an answer carries
// the index of the call, so a destination shows which load it came from: call 0 gives "paper:90",
// call 1 gives "paper:91".
void settleCache() {
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// A loader whose answers the test gives, call by call.
struct GatedLoader {
  struct Call {
    QList<BillingPayerKey> records;
    std::shared_ptr<QPromise<GkvPaperRoutingResult>> answer;
  };
  // Shared, because the loader handed to the cache appends to this list while the test reads it.
  // Copies of the gate and its loaders all see the same calls.
  std::shared_ptr<QList<Call>> calls = std::make_shared<QList<Call>>();

  GkvAcceptanceOfficeCache::Loader loader() const {
    // The captures of a coroutine lambda live in the lambda object and not in the coroutine frame,
    // so that object has to outlive a call that is still suspended.
    return ownedCoroutine(
        [calls = calls](Office, QList<BillingPayerKey> records) -> QCoro::Task<GkvPaperRoutingResult> {
          auto answer = std::make_shared<QPromise<GkvPaperRoutingResult>>();
          answer->start();
          // Recorded before the first suspension: once the loader has run up to its co_await, the
          // test finds the call here and can answer it.
          calls->append({records, answer});
          const QFuture<GkvPaperRoutingResult> future = answer->future();
          co_return co_await future;
        });
  }
  // Answers call `i` with a destination per record ("paper:" + key), the
  // keys in `failed` marked failed.
  void answer(qsizetype i, const QSet<QString>& failed = {}) const {
    GkvPaperRoutingResult result;
    for (const BillingPayerKey& r : (*calls)[i].records) {
      // The office number is "9" plus the call index, which makes two answers for the same payer
      // distinguishable.
      result.destinations.insert(r.key, gkvPaperDestination(r.key, r.name, QStringLiteral("9%1").arg(i), std::nullopt));
      // A failed key still gets a destination in the result. The cache therefore has to consult
      // failedKeys; the presence of a destination does not make a key known.
      if (failed.contains(r.key)) result.failedKeys.insert(r.key);
    }
    (*calls)[i].answer->addResult(result);
    (*calls)[i].answer->finish();
  }
};

// ik and key hold the same text, so the key sets compared below can be written with the numbers
// given here.
BillingPayerKey cacheKey(const char* ik) { return {QString::fromLatin1(ik), QString::fromLatin1(ik), QStringLiteral("Kasse")}; }

Office cachePractice(std::optional<QString> code = QStringLiteral("26"), std::optional<QString> state = QStringLiteral("05")) {
  Office o;
  o.id = 12;
  o.gkvBillingCode = std::move(code);
  o.gkvState = std::move(state);
  return o;
}

TEST(GkvAcceptanceOfficeCache, AnOlderLoadThatFinishesLastIsDropped) {
  GatedLoader gate;
  GkvAcceptanceOfficeCache cache(gate.loader());
  // Neither task is awaited yet. Both loads run up to the held-back answer at once, which the
  // count of two calls below relies on.
  auto older = cache.loadAcceptanceOffices(cachePractice(), {cacheKey("101")});
  auto newer = cache.loadAcceptanceOffices(cachePractice(), {cacheKey("101"), cacheKey("102")});
  ASSERT_EQ(gate.calls->size(), 2);
  // The generation goes up with each load that starts, whether or not it has been answered.
  EXPECT_EQ(cache.generation(), 2);
  EXPECT_EQ(cache.pendingKeys(), (QSet<QString>{QStringLiteral("101"), QStringLiteral("102")}));

  gate.answer(1);
  EXPECT_TRUE(QCoro::waitFor(std::move(newer)));
  // With no load under way the pending keys are nullopt, not an empty set.
  EXPECT_EQ(cache.pendingKeys(), std::nullopt);
  gate.answer(0);
  // A load overtaken by a newer one reports false, although its loader answered without an error.
  EXPECT_FALSE(QCoro::waitFor(std::move(older)));
  // Runs whatever is still queued, so that a late write by the older load would show in the checks
  // below.
  settleCache();
  // The newer answer stands: its office, not the older one's.
  EXPECT_EQ(cache.destinations().value(QStringLiteral("101")).key, "paper:91");
  EXPECT_EQ(cache.knownKeys(), (QSet<QString>{QStringLiteral("101"), QStringLiteral("102")}));
  EXPECT_FALSE(cache.needsReload(cachePractice(), {cacheKey("101"), cacheKey("102")}));
}

// The reverse order of the test above: the older load must neither store its answer nor clear the
// pending keys, which by then belong to the newer load.
TEST(GkvAcceptanceOfficeCache, AnOlderLoadThatFinishesFirstLeavesTheNewerLoadsPendingKeys) {
  GatedLoader gate;
  GkvAcceptanceOfficeCache cache(gate.loader());
  auto older = cache.loadAcceptanceOffices(cachePractice(), {cacheKey("101")});
  auto newer = cache.loadAcceptanceOffices(cachePractice(), {cacheKey("102")});
  gate.answer(0);
  EXPECT_FALSE(QCoro::waitFor(std::move(older)));
  EXPECT_TRUE(cache.destinations().isEmpty());
  EXPECT_EQ(cache.pendingKeys(), (QSet<QString>{QStringLiteral("102")}));
  // Keys of the load under way need no second load; others do.
  EXPECT_FALSE(cache.needsReload(cachePractice(), {cacheKey("102")}));
  // Starting the second load replaced the pending keys instead of adding to them, so 101 is
  // neither cached nor on its way.
  EXPECT_TRUE(cache.needsReload(cachePractice(), {cacheKey("101")}));
  gate.answer(1);
  EXPECT_TRUE(QCoro::waitFor(std::move(newer)));
  EXPECT_EQ(cache.knownKeys(), (QSet<QString>{QStringLiteral("102")}));
}

TEST(GkvAcceptanceOfficeCache, FailedKeysStayUnknownAndAFailedLoadTakesNothingIn) {
  GatedLoader gate;
  GkvAcceptanceOfficeCache cache(gate.loader());
  auto load = cache.loadAcceptanceOffices(cachePractice(), {cacheKey("101"), cacheKey("102")});
  gate.answer(0, {QStringLiteral("102")});
  // A load with some failed keys still counts as taken in: 101 is stored and only 102 stays
  // unknown.
  EXPECT_TRUE(QCoro::waitFor(std::move(load)));
  EXPECT_EQ(cache.knownKeys(), (QSet<QString>{QStringLiteral("101")}));
  // One unknown key among the records is enough to ask for a reload.
  EXPECT_TRUE(cache.needsReload(cachePractice(), {cacheKey("101"), cacheKey("102")}));

  GkvAcceptanceOfficeCache failing(
      [](Office, QList<BillingPayerKey>) -> QCoro::Task<GkvPaperRoutingResult> {
        // The co_return below is never reached, but it makes the lambda a coroutine. The exception
        // therefore travels through the task instead of leaving the call itself.
        throw std::runtime_error("offline");
        co_return GkvPaperRoutingResult{};
      });
  // The loader's exception stays inside the cache; the caller sees only false.
  EXPECT_FALSE(QCoro::waitFor(failing.loadAcceptanceOffices(cachePractice(), {cacheKey("101")})));
  EXPECT_EQ(failing.pendingKeys(), std::nullopt);  // cleared after a failure too
  EXPECT_TRUE(failing.needsReload(cachePractice(), {cacheKey("101")}));
}

TEST(GkvAcceptanceOfficeCache, AnotherBillingCodeOrStateEmptiesTheCacheAtItsNextLoad) {
  GatedLoader gate;
  GkvAcceptanceOfficeCache cache(gate.loader());
  auto first = cache.loadAcceptanceOffices(cachePractice(), {cacheKey("101")});
  gate.answer(0);
  ASSERT_TRUE(QCoro::waitFor(std::move(first)));
  // The cache was filled for code 26 and state 05. Each row changes at most one of the two, so
  // each is shown to count by itself, and a missing state differs from "05" as well.
  const struct {
    const char* what;
    Office office;
    bool reload;
  } cases[] = {
      {"the same practice", cachePractice(), false},
      {"another billing code", cachePractice(QStringLiteral("31")), true},
      {"no state", cachePractice(QStringLiteral("26"), std::nullopt), true},
      {"another state", cachePractice(QStringLiteral("26"), QStringLiteral("09")), true},
  };
  for (const auto& c : cases) EXPECT_EQ(cache.needsReload(c.office, {cacheKey("101")}), c.reload) << c.what;
  // Without records there is nothing to look up, so no reload is asked for.
  EXPECT_FALSE(cache.needsReload(cachePractice(), {}));

  auto second = cache.loadAcceptanceOffices(cachePractice(QStringLiteral("31")), {cacheKey("102")});
  EXPECT_TRUE(cache.destinations().isEmpty());  // emptied as the load starts
  gate.answer(1);
  ASSERT_TRUE(QCoro::waitFor(std::move(second)));
  // 101 was loaded for code 26 and does not survive the change to 31, although the second load did
  // not ask for it.
  EXPECT_EQ(cache.knownKeys(), (QSet<QString>{QStringLiteral("102")}));
  // A destination not cached comes from the payer's own data.
  EXPECT_EQ(cache.destinationFor(QStringLiteral("101"), QStringLiteral("AOK"), std::nullopt, std::nullopt).key,
            "insurer:101");
  // Here the cached destination wins over the payer's own data: "paper:91" comes from call 1.
  EXPECT_EQ(cache.destinationFor(QStringLiteral("102"), QStringLiteral("AOK"), std::nullopt, std::nullopt).key,
            "paper:91");
}

// The records carry the keys "101", "ohne kostenträger" and "102": trimmed numbers, or the name in
// lower case where there is none. If the cache compared the untrimmed " 101 " with its keys, the
// screen would ask for a reload each time.
TEST(GkvAcceptanceOfficeCache, ThePayerKeysOfTheScreenAreTheOnesItKeeps) {
  GatedLoader gate;
  GkvAcceptanceOfficeCache cache(gate.loader());
  GkvBillingCandidate untrimmed;
  untrimmed.payerName = QStringLiteral("AOK");
  untrimmed.payerIk = QStringLiteral(" 101 ");
  GkvBillingCandidate withoutIk;
  withoutIk.payerName = QString::fromUtf8("Ohne Kostenträger");
  GkvBillingRun run;
  run.insurerName = QStringLiteral("BKK");
  run.insurerIk = QStringLiteral("102 ");
  const QList<BillingPayerKey> records = billingPayerKeys({untrimmed, withoutIk}, {run});
  auto load = cache.loadAcceptanceOffices(cachePractice(), records);
  gate.answer(0);
  ASSERT_TRUE(QCoro::waitFor(std::move(load)));
  // Loaded once, the same screen asks for no second load.
  EXPECT_FALSE(cache.needsReload(cachePractice(), records));
}

}  // namespace
}  // namespace tolvane
