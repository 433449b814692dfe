#include "core/SharedItems.h"
#include "core/SharedRow.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tolvane;

namespace {

struct Row {
  qint64 id = 0;
  bool deleted = false;
  bool operator==(const Row&) const = default;
};

using Rows = SharedList<Row>;

Rows rowsUpTo(qint64 n) {
  Rows::Builder b;
  for (qint64 id = 1; id <= n; ++id) b.append(std::make_shared<const Row>(Row{id, id % 7 == 0}));
  return b.take();
}

QList<qint64> idsOf(const Rows& rows) {
  QList<qint64> out;
  for (const Shared<Row>& r : rows) out.append(r->id);
  return out;
}

// How many chunks two lists hold as the very same chunk.
qsizetype sharedChunks(const Rows& a, const Rows& b) {
  qsizetype n = 0;
  for (qsizetype i = 0; i < a.chunkCount(); ++i)
    for (qsizetype j = 0; j < b.chunkCount(); ++j)
      if (a.chunk(i) == b.chunk(j)) ++n;
  return n;
}

}  // namespace

TEST(SharedListTest, IndexIteratorsAndCopiesAgreeAcrossChunks) {
  const Rows rows = rowsUpTo(3 * Rows::kChunk + 17);
  ASSERT_EQ(rows.size(), 3 * Rows::kChunk + 17);
  EXPECT_EQ(rows.chunkCount(), 4);
  qsizetype i = 0;
  for (const Shared<Row>& r : rows) EXPECT_EQ(r.get(), rows[i++].get());
  EXPECT_EQ(i, rows.size());
  EXPECT_EQ(rows.front()->id, 1);
  EXPECT_EQ(rows.back()->id, rows.size());
  EXPECT_EQ((rows.begin() + 600)->get(), rows[600].get());
  EXPECT_EQ(rows.end() - rows.begin(), rows.size());
  const auto found = std::lower_bound(rows.begin(), rows.end(), qint64(700),
                                      [](const Shared<Row>& r, qint64 id) { return r->id < id; });
  EXPECT_EQ((*found)->id, 700);
  const Rows copy = rows;
  EXPECT_TRUE(copy.isSharedWith(rows));
  EXPECT_EQ(copy, rows);
  EXPECT_TRUE(Rows().isEmpty());
  EXPECT_EQ(Rows().begin(), Rows().end());
}

// Lists made from the one before through the builder: whatever the edit,
// the result holds the expected items in order, and every chunk the edit
// did not reach is the very chunk of the list before.
TEST(SharedListTest, EditsShareEveryChunkTheyDoNotTouch) {
  const Rows before = rowsUpTo(8 * Rows::kChunk);
  struct Case {
    const char* name;
    qsizetype at;       // the edited place
    int kind;           // 0 replace, 1 insert before, 2 remove
    qsizetype untouched;  // chunks that must stay shared, at least
  };
  const Case cases[] = {
      {"replace in the middle", 3 * Rows::kChunk + 5, 0, 7},
      {"insert at the front", 0, 1, 7},
      {"remove the last", 8 * Rows::kChunk - 1, 2, 7},
      {"insert in the middle", 4 * Rows::kChunk + 100, 1, 7},
      {"remove at a chunk's start", 5 * Rows::kChunk, 2, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rows::Builder b;
    QList<qint64> expected;
    for (qsizetype i = 0; i < before.size(); ++i) {
      if (i == c.at && c.kind == 1) {
        b.append(std::make_shared<const Row>(Row{-1}));
        expected.append(-1);
      }
      if (i == c.at && c.kind == 2) continue;
      if (i == c.at && c.kind == 0) {
        b.append(std::make_shared<const Row>(Row{before[i]->id}));
      } else {
        b.appendFrom(before, i);
      }
      expected.append(before[i]->id);
    }
    const Rows after = b.take();
    EXPECT_EQ(idsOf(after), expected);
    EXPECT_GE(sharedChunks(before, after), c.untouched);
    // Unchanged items are the same objects.
    for (const Shared<Row>& r : after) {
      if (r->id > 0 && !(c.kind == 0 && r->id == before[c.at]->id)) {
        EXPECT_EQ(r.get(), before[r->id - 1].get());
      }
    }
  }
}

// A list patched again and again keeps its chunks from falling apart into
// pieces: small leftovers are copied into their neighbours.
TEST(SharedListTest, RepeatedEditsKeepTheChunkCountBounded) {
  Rows rows = rowsUpTo(20 * Rows::kChunk);
  for (int round = 0; round < 400; ++round) {
    const qsizetype at = (round * 977) % rows.size();
    Rows::Builder b;
    b.appendRange(rows, 0, at);
    b.append(std::make_shared<const Row>(Row{rows[at]->id}));
    b.appendRange(rows, at + 1, rows.size());
    rows = b.take();
  }
  EXPECT_EQ(rows.size(), 20 * Rows::kChunk);
  EXPECT_LE(rows.chunkCount(), 3 * 20);
  qint64 id = 0;
  for (const Shared<Row>& r : rows) EXPECT_EQ(r->id, ++id);
}

TEST(SharedListTest, FilterFollowsNewChunksAndReusesTheRest) {
  const Rows all = rowsUpTo(6 * Rows::kChunk);
  SharedFilterCache<Row> cache;
  int asked = 0;
  auto live = [&asked](const Row& r) {
    ++asked;
    return !r.deleted;
  };
  const Rows first = filterShared(all, live, cache);
  EXPECT_EQ(asked, all.size());
  QList<qint64> expected;
  for (const Shared<Row>& r : all)
    if (!r->deleted) expected.append(r->id);
  EXPECT_EQ(idsOf(first), expected);

  // One row soft-deleted: only its chunk is asked again.
  Rows::Builder b;
  const qsizetype at = 2 * Rows::kChunk + 3;
  b.appendRange(all, 0, at);
  b.append(std::make_shared<const Row>(Row{all[at]->id, true}));
  b.appendRange(all, at + 1, all.size());
  const Rows next = b.take();
  asked = 0;
  const Rows second = filterShared(next, live, cache);
  EXPECT_EQ(asked, Rows::kChunk);
  expected.removeOne(all[at]->id);
  EXPECT_EQ(idsOf(second), expected);
  EXPECT_GE(sharedChunks(first, second), 4);
}

TEST(SharedListTest, SharedPrefixSuffixAndDifferencesSkipCommonChunks) {
  const Rows before = rowsUpTo(5 * Rows::kChunk + 9);
  Rows::Builder b;
  const qsizetype at = 3 * Rows::kChunk + 1;
  b.appendRange(before, 0, at);
  b.append(std::make_shared<const Row>(Row{before[at]->id}));
  b.appendRange(before, at + 1, before.size());
  const Rows after = b.take();
  EXPECT_EQ(sharedPrefix(before, after), at);
  EXPECT_EQ(sharedSuffix(before, after, before.size() - at), before.size() - at - 1);
  EXPECT_EQ(sharedSuffix(before, after, 5), 5);
  EXPECT_EQ(sharedPrefix(before, before), before.size());
  QList<qsizetype> differing;
  forEachDifferentItem(before, after, [&](qsizetype i) { differing.append(i); });
  EXPECT_EQ(differing, (QList<qsizetype>{at}));
}

TEST(SharedListTest, ChangesTravelWithTheListAndPlainListsConvert) {
  const QList<Shared<Row>> plain{std::make_shared<const Row>(Row{1}), std::make_shared<const Row>(Row{2})};
  const Rows unknown(plain);
  EXPECT_FALSE(unknown.changes().known);
  const Rows known(plain, ItemChanges{true, {2}, {}, {}});
  const Rows copy = known;
  EXPECT_EQ(copy.changes(), (ItemChanges{true, {2}, {}, {}}));
  EXPECT_EQ(copy.toList(), plain);
  const auto changes = changesByItem(unknown, Rows({plain[0]}), [](const Row& r) { return r.id; });
  ASSERT_TRUE(changes);
  EXPECT_EQ(*changes, (ItemChanges{true, {}, {}, {2}}));
}

TEST(SharedRowTest, AChangeCopiesARowAnotherHolderSeesAndKeepsItsOwnRow) {
  const Shared<Row> stored = std::make_shared<const Row>(Row{1, false});
  SharedRow<Row> mine(stored);
  const SharedRow<Row> other = mine;
  mine.edit().deleted = true;
  EXPECT_FALSE(stored->deleted);
  EXPECT_FALSE(other->deleted);
  EXPECT_EQ(other.get(), stored.get());
  EXPECT_TRUE(mine->deleted);
  // Its own row, held alone, is changed where it is.
  const Row* own = mine.get();
  mine.edit().id = 2;
  EXPECT_EQ(mine.get(), own);
  const SharedRow<Row> copy = mine;
  mine.edit().id = 3;
  EXPECT_EQ(copy->id, 2);
  EXPECT_EQ(mine->id, 3);
}

TEST(SharedRowsTest, ItemsAreTheSharedRowsAndAChangeCopiesOnlyItsItem) {
  const QList<Shared<Row>> stored{std::make_shared<const Row>(Row{1, false}), std::make_shared<const Row>(Row{2, false})};
  const SharedRows<Row> list(stored);
  ASSERT_EQ(list.size(), 2);
  qsizetype i = 0;
  for (const Row& row : list) EXPECT_EQ(&row, stored[i++].get());
  EXPECT_EQ(&list[1], stored[1].get());

  SharedRows<Row> changed = list;
  changed.edit(1).deleted = true;
  changed << Row{3, false};
  EXPECT_FALSE(stored[1]->deleted);
  EXPECT_FALSE(list[1].deleted);
  EXPECT_TRUE(changed[1].deleted);
  EXPECT_EQ(&changed[0], stored[0].get());
  EXPECT_EQ(list.size(), 2);
  EXPECT_EQ(changed.size(), 3);

  // Compared and copied out by value.
  EXPECT_EQ(list, SharedRows<Row>(QList<Row>{{1, false}, {2, false}}));
  EXPECT_FALSE(list == changed);
  EXPECT_EQ(changed.values(), (QList<Row>{{1, false}, {2, true}, {3, false}}));
  EXPECT_EQ(std::count_if(changed.begin(), changed.end(), [](const Row& r) { return r.deleted; }), 1);
}
