#include "core/PackedText.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace tolvane;

namespace {

// Texts of either form and at its edges: none, the null string (set, so
// read as the empty text), the empty text, Latin-1 up to its last
// character, the first character past it, a surrogate pair, a lone
// surrogate, a NUL inside a text, and a long note.
std::vector<std::optional<QString>> texts() {
  return {std::nullopt,
          QString(),
          QStringLiteral(""),
          QStringLiteral(" "),
          QStringLiteral("Rückruf unter Mobilnummer, bitte vormittags."),
          QString(QChar(0xff)),
          QString(QChar(0x100)),
          QStringLiteral("Zuzahlung 10 € erhalten"),
          QStringLiteral("Müller 😀"),
          QString(QChar(0xd800)),
          QString::fromUtf16(u"a\0b", 3),
          QString(500, QChar(u'ß')),
          QStringLiteral("Beweglichkeit verbessert, Schmerz VAS 4/10, Eigenübungen besprochen.")};
}

}  // namespace

TEST(PackedText, TakesEightBytes) {
  static_assert(sizeof(PackedText) == sizeof(void*));
  SUCCEED();
}

TEST(PackedText, EveryTextReadsBackAsTheOptionalItWasGiven) {
  const auto cases = texts();
  for (const std::optional<QString>& given : cases) {
    SCOPED_TRACE(given ? given->left(20).toStdString() : std::string("none"));
    // A set null text is the set empty text, as the other optional text forms hold it.
    const std::optional<QString> expected = given ? std::optional<QString>(given->isNull() ? QStringLiteral("") : *given)
                                                  : std::nullopt;
    const PackedText packed(given);
    EXPECT_EQ(packed.has_value(), given.has_value());
    EXPECT_EQ(packed.toOptional(), expected);
    ASSERT_EQ(std::optional<QString>(packed).has_value(), given.has_value());
    // Unset reads the null string, set empty the empty one, as CompactOptional<QString>.
    EXPECT_EQ(packed->isNull(), !given.has_value());
    EXPECT_EQ((*packed).isNull(), (*CompactOptional<QString>(given)).isNull());
    EXPECT_EQ(*packed, given.value_or(QString()));
    EXPECT_EQ(packed.size(), given ? given->size() : 0);
    EXPECT_EQ(packed.view().toString(), given.value_or(QString()));
    EXPECT_EQ(packed.value_or(QStringLiteral("-")), given.value_or(QStringLiteral("-")));
    if (given) {
      EXPECT_EQ(packed.value(), *given);
      EXPECT_TRUE(packed == *given);
      EXPECT_EQ(packed->size(), given->size());
    } else {
      EXPECT_THROW((void)packed.value(), std::bad_optional_access);
    }
    EXPECT_EQ(packed == std::nullopt, !given);
    for (const std::optional<QString>& other : cases) {
      const bool same = CompactOptional<QString>(given) == CompactOptional<QString>(other);
      EXPECT_EQ(packed == PackedText(other), same);
      EXPECT_EQ(packed != PackedText(other), !same);
      EXPECT_EQ(packed == other, same);
      EXPECT_EQ(packed == CompactOptional<QString>(other), same);
      EXPECT_EQ(packed == RareText(other), same);
      if (other) EXPECT_EQ(packed == *other, given.has_value() && same);
      const std::optional<QString> a = CompactOptional<QString>(given), b = CompactOptional<QString>(other);
      EXPECT_EQ(packed < PackedText(other), a < b);
      EXPECT_EQ(packed >= PackedText(other), a >= b);
      EXPECT_EQ(packed > other, a > b);
      EXPECT_EQ(other <= packed, b <= a);
    }
  }
}

TEST(PackedText, WritesAsAnOptionalTextAndCopiesStayApart) {
  PackedText note;
  std::optional<QString> same;
  const auto expectSame = [&](const char* step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(note.toOptional(), same);
    EXPECT_EQ(note->isNull(), !same.has_value());
  };
  expectSame("unset");
  note = QString();
  same = QStringLiteral("");
  expectSame("set from the null string");
  note = "Rollator";
  same = QStringLiteral("Rollator");
  expectSame("set from a literal");
  const PackedText copy = note;
  EXPECT_EQ(note.emplace(QStringLiteral("Gehstock 😀")), QStringLiteral("Gehstock 😀"));
  same = QStringLiteral("Gehstock 😀");
  expectSame("changed");
  EXPECT_EQ(*copy, QStringLiteral("Rollator"));  // the copy keeps the text it was given
  note = std::optional<QString>();
  same.reset();
  expectSame("cleared by an empty optional");
  note = std::optional<QString>(QStringLiteral("krank"));
  same = QStringLiteral("krank");
  expectSame("set from an optional");
  PackedText moved = std::move(note);
  note.reset();
  same.reset();
  expectSame("reset");
  EXPECT_EQ(*moved, QStringLiteral("krank"));
  PackedText& self = moved;
  moved = self;
  EXPECT_EQ(*moved, QStringLiteral("krank"));
  moved = copy;
  EXPECT_EQ(*moved, QStringLiteral("Rollator"));
}

TEST(PackedText, CopiesOnOtherThreadsLeaveTheTextWhole) {
  // Rows read on one thread are shared with others: their copies count the
  // one block from several threads at once.
  const PackedText note = QStringLiteral("Termine vormittags, Rückruf erbeten");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&note] {
      for (int i = 0; i < 10'000; ++i) {
        PackedText copy = note;
        PackedText other = copy;
        copy.reset();
        (void)other;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(*note, QStringLiteral("Termine vormittags, Rückruf erbeten"));
}

TEST(PackedText, AResultsHeldTextsShareOneBlockAndNoOtherTextTakesIt) {
  // The result holds its repeated short texts (as the rows' reading does);
  // a text packed from those characters gets the one block, any other text
  // a block of its own with its own characters.
  const QString town = QStringLiteral("Lörrach");
  const QString sameElsewhere = QString(town.constData(), town.size());  // equal text, other characters
  std::vector<PackedText> rows;
  {
    packedtext::SharedBlocks shared;
    shared.offer(town);
    rows.emplace_back(town);
    rows.emplace_back(std::optional<QString>(town));
    rows.emplace_back(sameElsewhere);
    rows.emplace_back(QStringView(town).left(3).toString());
    rows.emplace_back(QString::fromRawData(town.constData(), 3));  // a prefix of the held characters
    {
      packedtext::SharedBlocks inner;  // a result read inside another
      rows.emplace_back(town);
    }
    rows.emplace_back(town);
  }
  rows.emplace_back(town);  // no result being read

  const std::vector<QString> expected = {town, town, town, QStringLiteral("Lör"), QStringLiteral("Lör"),
                                         town, town, town};
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(*rows[i], expected[i]) << i;
  const auto block = [&](std::size_t i) { return rows[i].view().data(); };
  EXPECT_EQ(block(1), block(0));
  EXPECT_EQ(block(6), block(0));  // the outer result again once the inner one ended
  for (const std::size_t apart : {2, 3, 4, 5, 7}) EXPECT_NE(block(apart), block(0)) << apart;
  EXPECT_EQ(rows[2], rows[0]);
  EXPECT_EQ(rows[4], rows[3]);
}
