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

TEST(SharedListTest, FilterKeepsTheSourcesChunksWhereNothingIsLeftOut) {
  // Every row live but in the third chunk, where the first and the last
  // rows are deleted (the edges of the scan that finds the first one left out).
  const qsizetype rows = 5 * Rows::kChunk + 9;
  Rows::Builder b;
  for (qint64 id = 1; id <= rows; ++id) {
    const bool deleted = id == 2 * Rows::kChunk + 1 || id == 3 * Rows::kChunk;
    b.append(std::make_shared<const Row>(Row{id, deleted}));
  }
  const Rows all = b.take();
  SharedFilterCache<Row> cache;
  int asked = 0;
  const Rows live = filterShared(all, [&asked](const Row& r) { return ++asked, !r.deleted; }, cache);
  EXPECT_EQ(asked, all.size());
  QList<qint64> expected;
  for (qint64 id = 1; id <= rows; ++id)
    if (id != 2 * Rows::kChunk + 1 && id != 3 * Rows::kChunk) expected.append(id);
  EXPECT_EQ(idsOf(live), expected);
  for (qsizetype i = 0; i < live.size(); ++i) EXPECT_EQ(live[i].get(), all[live[i]->id - 1].get());
  // The four full chunks without a deleted row are the source's own (the
  // last one, 9 rows, is copied as any small piece is).
  EXPECT_EQ(sharedChunks(all, live), 4);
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

// The runs lined up by id at both ends and the different objects in them,
// found chunk by chunk, are those a plain walk over the items finds: for
// edits that keep the chunks, move a row across them, and for lists built
// anew from the same items (other chunk borders, no chunk shared).
TEST(SharedListTest, LinedUpRunsAndShiftedDifferencesAgreeWithAPlainWalk) {
  const Rows before = rowsUpTo(6 * Rows::kChunk + 100);  // a last chunk big enough to be shared
  auto edited = [&](qsizetype from, qsizetype to, bool replace, bool rechunk) {
    // The row at `from` goes to `to` (the same object unless replaced);
    // `rechunk` builds the list anew with other chunk borders.
    QList<Shared<Row>> items = before.toList();
    Shared<Row> row = items.takeAt(from);
    if (replace) row = std::make_shared<const Row>(Row{row->id, !row->deleted});
    if (to >= 0) items.insert(to, row);
    Rows::Builder b;
    if (rechunk) {
      // A first chunk of 100 items: every chunk border after it lies
      // elsewhere than in `before`.
      Rows::Builder first;
      for (qsizetype i = 0; i < 100; ++i) first.append(items[i]);
      b.appendAll(first.take());
      for (qsizetype i = 100; i < items.size(); ++i) b.append(items[i]);
      return b.take();
    }
    if (to < 0) {  // the rows around it as they were
      b.appendRange(before, 0, from);
      b.appendRange(before, from + 1, before.size());
      return b.take();
    }
    // The rows outside the moved stretch keep their chunks.
    const qsizetype lo = std::min(from, to);
    const qsizetype hi = std::max(from, to);
    b.appendRange(before, 0, lo);
    for (qsizetype i = lo; i <= hi; ++i) b.append(items[i]);
    b.appendRange(before, hi + 1, before.size());
    return b.take();
  };
  struct Case {
    const char* name;
    qsizetype from, to;  // to < 0: removed
    bool replace, rechunk;
  };
  const qsizetype k = Rows::kChunk;
  const Case cases[] = {
      {"one row replaced in place", 3 * k + 7, 3 * k + 7, true, false},
      {"one row replaced, every chunk new", 3 * k + 7, 3 * k + 7, true, true},
      {"a row moved forward across chunks", k + 3, 4 * k + 100, true, false},
      {"a row moved back across chunks", 5 * k + 1, 2 * k - 1, false, false},
      {"a row moved, every chunk new", 2 * k + 9, 5 * k, true, true},
      {"the first row removed", 0, -1, false, false},
      {"the last row removed", 6 * k + 99, -1, false, false},
  };
  auto sameId = [](const Shared<Row>& x, const Shared<Row>& y) { return x == y || x->id == y->id; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rows after = edited(c.from, c.to, c.replace, c.rechunk);
    if (c.rechunk) EXPECT_EQ(sharedChunks(before, after), 0);
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && sameId(before[prefix], after[prefix])) ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix &&
           sameId(before[before.size() - 1 - suffix], after[after.size() - 1 - suffix]))
      ++suffix;
    EXPECT_EQ(linedUpPrefix(before, after, 0, shorter, sameId), prefix);
    EXPECT_EQ(linedUpSuffix(before, after, 0, shorter - prefix, sameId), suffix);
    EXPECT_EQ(linedUpSuffix(before, after, 0, std::min<qsizetype>(suffix, 3), sameId), std::min<qsizetype>(suffix, 3));

    QList<std::pair<qsizetype, qsizetype>> expected;
    for (qsizetype i = 0; i < prefix; ++i)
      if (before[i] != after[i]) expected.append({i, i});
    const qsizetype shift = after.size() - before.size();
    for (qsizetype i = before.size() - suffix; i < before.size(); ++i)
      if (before[i] != after[i + shift]) expected.append({i, i + shift});
    QList<std::pair<qsizetype, qsizetype>> found;
    auto note = [&](qsizetype i, qsizetype j) { found.append({i, j}); };
    forEachDifferentItemShifted(before, after, 0, prefix, 0, note);
    forEachDifferentItemShifted(before, after, before.size() - suffix, before.size(), shift, note);
    EXPECT_EQ(found, expected);
  }
}
