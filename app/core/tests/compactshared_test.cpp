/*
 * Checks that the one-pointer handles for a shared value, an optional row and a list behave as the
 * wider types they replace. Lifetime is watched from outside through a weak_ptr while threads copy
 * and drop handles; comparisons are run over pairs against the wider types; and a changed list
 * must leave other holders as they were.
 */
#include "core/CompactShared.h"

#include <gtest/gtest.h>

#include <QString>

#include <memory>
#include <thread>
#include <vector>

using namespace tolvane;

namespace {

// Equality goes by name, so two objects made separately can be equal in value and still differ as
// pointers, which the comparison test relies on.
struct Named {
  QString name;
  bool operator==(const Named&) const = default;
};

}  // namespace

TEST(CompactShared, TakesOnePointer) {
  static_assert(sizeof(CompactShared<Named>) == sizeof(void*));
  static_assert(sizeof(CompactSharedOptional<Named>) == sizeof(void*));
  static_assert(sizeof(CompactSharedList<Named>) == sizeof(void*));
  SUCCEED();
}

// The value lives as long as any handle to it, on whichever thread the last
// one goes, and no longer.
TEST(CompactShared, KeepsItsValueUntilTheLastHandleGoes) {
  std::weak_ptr<const Named> watch;
  std::vector<CompactShared<Named>> holders;
  {
    auto value = std::make_shared<const Named>(Named{QStringLiteral("Anna")});
    watch = value;
    holders.emplace_back(value);
  }
  std::vector<std::thread> threads;
  // Each thread gets its own handle, copied here before it starts, and then makes 20000 rounds of
  // copy, move and drop. With 4 threads at once, a count not kept atomically could free the value
  // early or never.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([first = holders.front()] {
      for (int i = 0; i < 20000; ++i) {
        CompactShared<Named> copy = first;
        CompactShared<Named> moved = std::move(copy);
        EXPECT_EQ(moved->name, QStringLiteral("Anna"));
      }
    });
  for (std::thread& t : threads) t.join();
  holders.push_back(holders.front());
  // The second handle is moved over the first, so one handle remains and the value hangs on it
  // alone.
  holders.erase(holders.begin());
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(holders.front().shared(), watch.lock());
  // With a single handle left, letting go of the old value before taking the new one would end it
  // here.
  holders.front() = holders.front();  // assigned to itself
  EXPECT_FALSE(watch.expired());
  holders.clear();
  EXPECT_TRUE(watch.expired());
}

// Each reads and compares as the member it stands for: the shared pointer
// by pointer, the optional row and the list by value.
TEST(CompactShared, ComparesAsTheMemberItStandsFor) {
  const auto anna = std::make_shared<const Named>(Named{QStringLiteral("Anna")});
  const auto annaAgain = std::make_shared<const Named>(Named{QStringLiteral("Anna")});
  const auto ben = std::make_shared<const Named>(Named{QStringLiteral("Ben")});
  // The pair anna and annaAgain tells the two kinds of comparison apart: as pointers they differ,
  // as optional rows they are equal.
  const std::vector<Shared<Named>> pointers = {nullptr, anna, annaAgain, ben};
  for (const Shared<Named>& a : pointers) {
    const CompactShared<Named> ca(a);
    EXPECT_EQ(bool(ca), bool(a));
    EXPECT_EQ(ca.get(), a.get());
    EXPECT_EQ(ca == nullptr, a == nullptr);
    const Shared<Named>& back = ca;
    EXPECT_EQ(back, a);
    for (const Shared<Named>& b : pointers) {
      EXPECT_EQ(ca == CompactShared<Named>(b), a == b);
      EXPECT_EQ(ca == b, a == b);

      const SharedOptional<Named> oa(a), ob(b);
      const CompactSharedOptional<Named> coa(a), cob(b);
      EXPECT_EQ(coa.has_value(), oa.has_value());
      EXPECT_EQ(coa == cob, oa == ob);
      EXPECT_EQ(std::optional<Named>(coa), std::optional<Named>(oa));
      // The same pointer must come back, so the row is shared and not copied.
      EXPECT_EQ(coa.shared(), a);
    }
  }
  EXPECT_THROW((void)CompactSharedOptional<Named>().value(), std::bad_optional_access);

  // The second and third lists are equal though built from different objects; the last two have
  // the same elements in another order and must differ. The empty list must also be walkable.
  const std::vector<QList<Named>> lists = {{}, {*anna}, {*annaAgain}, {*anna, *ben}, {*ben, *anna}};
  for (const QList<Named>& a : lists) {
    const CompactSharedList<Named> ca(a);
    EXPECT_EQ(ca.list(), a);
    EXPECT_EQ(ca.size(), a.size());
    EXPECT_EQ(ca.isEmpty(), a.isEmpty());
    QList<Named> walked;
    for (const Named& n : ca) walked.append(n);
    EXPECT_EQ(walked, a);
    for (const QList<Named>& b : lists) {
      EXPECT_EQ(ca == CompactSharedList<Named>(b), a == b);
      EXPECT_EQ(ca == b, a == b);
    }
  }
}

// A list changed through one handle is a list of its own: another holder of
// the same list sees it as it was.
TEST(CompactShared, AChangedListIsNoOtherHoldersList) {
  const Named anna{QStringLiteral("Anna")};
  const Named ben{QStringLiteral("Ben")};
  const CompactSharedList<Named> kept{anna};
  // Both handles start from the same list, so the append that follows must not reach kept.
  CompactSharedList<Named> changed = kept;
  changed.append(ben);
  changed << anna;
  EXPECT_EQ(kept.list(), QList<Named>({anna}));
  EXPECT_EQ(changed.list(), QList<Named>({anna, ben, anna}));
  changed.clear();
  EXPECT_TRUE(changed.isEmpty());
  EXPECT_EQ(kept.list(), QList<Named>({anna}));
}
