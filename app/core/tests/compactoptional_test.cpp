/*
 * Holds the compact optionals to the behaviour of std::optional: the recurring pattern is to build
 * both from the same input and compare their answers. expectSameAsOptional does this for a list of
 * cases, one by one and in pairs, and serves numbers, times and both text forms. Other tests take
 * one object through a run of changes, where an earlier state could show through a later one, or
 * check what std::optional does not promise: the size, the range of times held, and comparing
 * RareText with CompactOptional<QString>.
 */
#include "core/CompactOptional.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tolvane;

namespace {

// Every case goes through the compact form and back, and must come out as
// the std::optional it came from, comparing as that optional does.
template <class T, class Compact = CompactOptional<T>>
void expectSameAsOptional(const std::vector<std::optional<T>>& cases) {
  for (const std::optional<T>& given : cases) {
    SCOPED_TRACE(given.has_value() ? "present" : "absent");
    const Compact compact(given);
    EXPECT_EQ(compact.has_value(), given.has_value());
    EXPECT_EQ(bool(compact), given.has_value());
    const std::optional<T> back = compact;
    EXPECT_EQ(back, given);
    EXPECT_TRUE(compact == given);
    EXPECT_EQ(compact == std::nullopt, !given.has_value());
    // The inner loop runs over the same list, so each case also meets itself, and absent meets
    // absent. Compact(other) is built anew for each pair, so equality has to rest on the value
    // held.
    for (const std::optional<T>& other : cases) {
      EXPECT_EQ(compact == Compact(other), given == other);
      EXPECT_EQ(compact == other, given == other);
    }
    // The ordering checks are compiled only for a T that has a total order; for other types the
    // whole loop is dropped.
    if constexpr (std::totally_ordered<T>) for (const std::optional<T>& other : cases) {
      const Compact compactOther(other);
      EXPECT_EQ(compact < compactOther, given < other);
      EXPECT_EQ(compact >= compactOther, given >= other);
      EXPECT_EQ(compact > other, given > other);
      EXPECT_EQ(other <= compact, other <= given);
    }
    // Only a present case may be dereferenced, as reading through an empty std::optional is
    // undefined.
    if (given) {
      EXPECT_EQ(*compact, *given);
      EXPECT_EQ(compact.value(), *given);
      EXPECT_TRUE(compact == *given);
    } else {
      EXPECT_THROW((void)compact.value(), std::bad_optional_access);
    }
  }
}

}  // namespace

TEST(CompactOptional, TakesNoRoomBesideItsValue) {
  static_assert(sizeof(CompactOptional<qint64>) == sizeof(qint64));
  static_assert(sizeof(CompactOptional<DateTime>) == sizeof(qint64));  // half a DateTime
  static_assert(sizeof(CompactOptional<QString>) == sizeof(QString));
  static_assert(sizeof(RareText) == sizeof(void*));  // the text itself held apart
  // The checks above are made by the compiler, so a wrong size stops the build and nothing is left
  // to fail at run time.
  SUCCEED();
}

TEST(CompactOptional, NumbersAndZeroStayApartFromAbsent) {
  // Eight bytes with no flag beside them must spend one of their 2^64 patterns on absent, so not
  // every qint64 can be held. The cases therefore end at min + 1. The values 0 and -1 are ones
  // that a careless marker for absent would swallow.
  expectSameAsOptional<qint64>({std::nullopt, qint64(0), qint64(1), qint64(-1),
                                std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min() + 1});
}

TEST(CompactOptional, TimesAndTheEpochStayApartFromAbsent) {
  // Either zone, before and after the epoch, odd microseconds, and the ends
  // of the held range (about 146,000 years either side).
  constexpr qint64 kEnd = (qint64(1) << 62) - 1;
  std::vector<std::optional<DateTime>> cases = {std::nullopt, DateTime::local(2026, 12, 29, 8, 30),
                                                DateTime::utc(1, 1, 1), DateTime::utc(2024, 3, 31, 1, 30, 0, 250, 1)};
  // From -kEnd to kEnd there are 2^63 - 1 instants, and with two zones 2^64 - 2 values, which fit
  // in 64 bits with patterns left over for absent. The value -86'400'000'001 is a day and a
  // microsecond before the epoch, 1969-12-30T23:59:59.999999 in UTC.
  for (const qint64 us : {qint64(0), qint64(1), qint64(-1), qint64(-86'400'000'001), kEnd, -kEnd})
    for (const bool utc : {false, true}) cases.push_back(DateTime::fromMicrosecondsSinceEpoch(us, utc));
  expectSameAsOptional<DateTime>(cases);
}

TEST(CompactOptional, ADateReadsAsTheDateItWasGiven) {
  CompactOptional<DateTime> date = DateTime::local(2026, 3, 29, 2, 30);  // the hour the clocks skip
  EXPECT_EQ(date->year(), 2026);
  EXPECT_FALSE(date->isUtc());
  // Both sides are made by the same call, so this holds whichever instant the skipped hour is
  // resolved to.
  EXPECT_EQ(*date, DateTime::local(2026, 3, 29, 2, 30));
  const DateTime given = DateTime::utc(2027, 1, 2, 18, 0, 0, 0, 7);
  EXPECT_EQ(date.emplace(given), given);
  EXPECT_TRUE(date->isUtc());
  EXPECT_EQ(date.value().microsecond(), 7);
  // Empty braces must clear, as they do for std::optional, and not store a default value.
  date = {};
  EXPECT_FALSE(date.has_value());
  EXPECT_EQ(date.value_or(given), given);
  date = std::optional<DateTime>(given);
  EXPECT_TRUE(date == given);
  // The instant is the same and only the zone flag differs, which is enough to make two DateTimes
  // unequal.
  EXPECT_FALSE(date == DateTime::fromMicrosecondsSinceEpoch(given.microsecondsSinceEpoch(), false));

  // An instant beyond the held range is held as its end, in its own zone.
  constexpr qint64 kEnd = (qint64(1) << 62) - 1;
  for (const bool utc : {false, true}) {
    date = DateTime::fromMicrosecondsSinceEpoch(std::numeric_limits<qint64>::max(), utc);
    EXPECT_EQ(*date, DateTime::fromMicrosecondsSinceEpoch(kEnd, utc));
    date = DateTime::fromMicrosecondsSinceEpoch(std::numeric_limits<qint64>::min(), utc);
    // The lowest instant must be moved to -kEnd and not end up as the pattern for absent. The
    // check is an ASSERT because the next line dereferences.
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(*date, DateTime::fromMicrosecondsSinceEpoch(-kEnd, utc));
  }
}

TEST(CompactOptional, AnEmptyTextStaysApartFromNoText) {
  expectSameAsOptional<QString>({std::nullopt, QString(), QStringLiteral(""), QStringLiteral(" "),
                                 QStringLiteral("Absage wegen Krankheit")});

  // A present text given as the null string reads as the empty text: it is
  // there, equal to the empty text, and not mistaken for no text.
  CompactOptional<QString> note = QString();
  ASSERT_TRUE(note.has_value());
  EXPECT_TRUE(note->isEmpty());
  EXPECT_TRUE(note == QString());
  EXPECT_FALSE(note == std::nullopt);
  // QString's == takes null and empty as equal, so this shows that the text is present, not which
  // of the two it is.
  EXPECT_EQ(std::optional<QString>(note), std::optional<QString>(QString()));
  note.emplace();
  EXPECT_TRUE(note.has_value());
  note = std::optional<QString>(QString());
  EXPECT_TRUE(note.has_value());
}

TEST(CompactOptional, WritesAsStdOptional) {
  CompactOptional<qint64> units;
  EXPECT_EQ(units.value_or(7), 7);
  units = 3;  // from an int, as std::optional takes it
  EXPECT_EQ(units.value_or(7), 3);
  units = std::nullopt;
  EXPECT_FALSE(units.has_value());
  // A present zero must not be taken for absent, also when it arrives as an int.
  units.emplace(0);
  EXPECT_TRUE(units.has_value());
  units.reset();
  EXPECT_FALSE(units.has_value());
  EXPECT_FALSE(units > 0);  // no value is less than any value
  EXPECT_TRUE(units < std::numeric_limits<qint64>::min() + 1);
  units = 4;
  EXPECT_TRUE(units > 0);
  EXPECT_TRUE(3 < units);

  CompactOptional<QString> reason = "verlegt";  // from a literal
  EXPECT_EQ(*reason, QStringLiteral("verlegt"));
  EXPECT_EQ(reason->size(), 7);
  EXPECT_EQ(CompactOptional<QString>().value_or(QStringLiteral("-")), QStringLiteral("-"));
}

TEST(CompactOptional, ARareTextReadsAsTheTextItWasGiven) {
  // The last two texts differ only in a trailing space, so a comparison that stops at the end of
  // the shorter one would be caught.
  expectSameAsOptional<QString, RareText>({std::nullopt, QString(), QStringLiteral(""), QStringLiteral(" "),
                                           QStringLiteral("Absage wegen Krankheit"),
                                           QStringLiteral("Absage wegen Krankheit ")});

  // Unset, set empty (also from the null string), set, changed, cleared:
  // each step reads as the std::optional given the same steps.
  RareText reason;
  std::optional<QString> same;
  // Captures both objects by reference and reads them as they are at the call, so each step has to
  // be applied to reason and to same before calling it.
  const auto expectSame = [&](const char* step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(reason.has_value(), same.has_value());
    EXPECT_EQ(reason.toOptional(), same);
    // Unlike std::optional, an absent RareText may be dereferenced and reads as an empty text. The
    // next check tells the cases apart: the text read is null when absent and not null when
    // present, even if it was set from the null string.
    EXPECT_EQ(*reason, same.value_or(QString()));
    EXPECT_EQ(reason->isNull(), !same.has_value());
    EXPECT_EQ(reason.value_or(QStringLiteral("-")), same.value_or(QStringLiteral("-")));
  };
  expectSame("unset");
  reason = QString();
  same = QString();
  expectSame("set from the null string");
  EXPECT_TRUE(reason->isEmpty());
  reason = "verzogen";
  same = QStringLiteral("verzogen");
  expectSame("set");
  reason.emplace(QStringLiteral("umgezogen"));
  same.emplace(QStringLiteral("umgezogen"));
  expectSame("changed");
  reason = std::optional<QString>();
  same.reset();
  expectSame("cleared by an empty optional");
  reason = std::optional<QString>(QStringLiteral("krank"));
  same = QStringLiteral("krank");
  expectSame("set from an optional");
  reason.reset();
  same.reset();
  expectSame("reset");
}

TEST(CompactOptional, ARareTextComparesWithAnInlineTextAsTheirOptionals) {
  const std::vector<std::optional<QString>> cases = {std::nullopt, QString(), QStringLiteral("krank"),
                                                     QStringLiteral("verzogen")};
  for (const std::optional<QString>& given : cases)
    for (const std::optional<QString>& other : cases) {
      // The expected answer comes from two inline texts, whose == is checked against std::optional
      // in the test of empty and missing texts. Of the 16 pairs, the 4 that pair a case with
      // itself are equal.
      const bool same = CompactOptional<QString>(given) == CompactOptional<QString>(other);
      EXPECT_EQ(RareText(given) == CompactOptional<QString>(other), same);
      EXPECT_EQ(CompactOptional<QString>(other) == RareText(given), same);
      EXPECT_EQ(RareText(given) != CompactOptional<QString>(other), !same);
    }
}

TEST(CompactOptional, RareTextCopiesAreTheirOwn) {
  RareText note = "Rollator";
  RareText copy = note;
  copy = "Gehstock";
  EXPECT_EQ(*note, QStringLiteral("Rollator"));
  EXPECT_EQ(*copy, QStringLiteral("Gehstock"));
  RareText assigned;
  assigned = note;
  // Clearing the source after the assignment shows that the target does not lean on the source's
  // text.
  note.reset();
  EXPECT_EQ(*assigned, QStringLiteral("Rollator"));
  const RareText& self = assigned;
  // An assignment that dropped its old text before reading the source would lose the text here,
  // since both are the same object.
  assigned = self;
  EXPECT_EQ(*assigned, QStringLiteral("Rollator"));
  RareText moved = std::move(assigned);
  EXPECT_EQ(*moved, QStringLiteral("Rollator"));
  RareText empty = QStringLiteral("");
  // A copy must carry over present but empty, which is easily lost if an empty text is treated as
  // nothing to copy.
  RareText emptyCopy = empty;
  empty = "x";
  EXPECT_TRUE(emptyCopy.has_value());
  EXPECT_TRUE(emptyCopy->isEmpty());
  std::vector<RareText> many(3, RareText("Nachricht"));
  // Growing from 3 to 40 can move the elements to new storage, so the texts must survive that and
  // the added ones must be absent.
  many.resize(40, RareText());
  EXPECT_EQ(*many[2], QStringLiteral("Nachricht"));
  EXPECT_FALSE(many[39].has_value());
}
