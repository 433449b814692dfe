/*
 * Holds CommonText and CommonOptionalText to the behaviour of the plain and optional strings they
 * are built from, and checks when two holders use the same character data. Sharing shows as equal
 * constData() pointers, and letting go shows as a source QString becoming detached again. The
 * tests use one common set of short texts, bounded by kMostShared, which stays filled from one
 * test to the next. So those that expect a single pointer stand before those that add distinct
 * texts up to the bound, and running them in another order can change their outcome.
 */
#include "core/CommonText.h"

#include <gtest/gtest.h>

#include <QtConcurrent>

#include <vector>

using namespace tolvane;

namespace {

// A text made afresh, as a row read from a file gives it: never the same
// data as another text of the same content.
QString fresh(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

TEST(CommonText, TakesOnePointerInTheRow) {
  // Checked while compiling: a member added to either type stops the build, so the run itself has
  // nothing left to test.
  static_assert(sizeof(CommonText) == sizeof(void*));
  static_assert(sizeof(CommonOptionalText) == sizeof(void*));
  SUCCEED();
}

TEST(CommonText, ReadsAndComparesAsTheTextItWasGiven) {
  // One character past kLongestShared, so this text falls just on the side that is not shared. The
  // longer variant in the list begins with the same characters, so ordering the two has to reach
  // the end of the shorter one.
  const QString longText = QString(commontext::kLongestShared + 1, QLatin1Char('x'));
  const std::vector<QString> cases = {QString(), QStringLiteral(""), QStringLiteral("planned"),
                                      QStringLiteral("canceledByPatient"), QStringLiteral("Ergotherapie ü"),
                                      longText, longText + QStringLiteral(" und mehr")};
  for (const QString& given : cases) {
    SCOPED_TRACE(given.toStdString());
    const CommonText text(given);
    EXPECT_EQ(text.text(), given);
    // A null and an empty QString compare equal, so the equality check above cannot tell them
    // apart; this line does.
    EXPECT_EQ(text.isNull(), given.isNull());
    EXPECT_EQ(text.isEmpty(), given.isEmpty());
    EXPECT_EQ(text->size(), given.size());
    const QString& asText = text;
    EXPECT_EQ(asText, given);
    EXPECT_TRUE(text == given);
    EXPECT_TRUE(given == text);
    EXPECT_EQ(qHash(text), qHash(given));
    for (const QString& other : cases) {
      // Both sides are separate holders, and every value also meets itself. Two long texts of the
      // same content must therefore compare by their characters, since their holders need not
      // point at the same data.
      EXPECT_EQ(text == CommonText(other), given == other);
      EXPECT_EQ(text == other, given == other);
      EXPECT_EQ(text < CommonText(other), given < other);
    }
  }
  EXPECT_TRUE(CommonText(QStringLiteral("completed")) == QLatin1String("completed"));
  EXPECT_FALSE(CommonText(QStringLiteral("completed")) == QLatin1String("planned"));
}

TEST(CommonText, TheSameShortTextIsHeldOnce) {
  const CommonText a(fresh("completed"));
  const CommonText b(fresh("completed"));
  // Each call of fresh() allocates its own characters, so equal pointers can only come from the
  // holders sharing one text.
  EXPECT_EQ(a->constData(), b->constData());
  CommonOptionalText c(fresh("completed"));
  EXPECT_EQ(c->constData(), a->constData());
  // A long text (a note) is the row's own.
  const QString note = fresh("Patient bringt aktuelle MRT-Bilder mit, Termin bitte bestaetigen.");
  // The second QString is built from pointer and length, which copies the characters. Passing note
  // twice would let QString's own implicit sharing give both holders one pointer, and the check
  // below would fail for the wrong reason.
  const CommonText d(note), e(QString(note.constData(), note.size()));
  EXPECT_NE(d->constData(), e->constData());
  EXPECT_EQ(d, e);
}

TEST(CommonText, CopiesOutliveTheirSourceAndKeepTheirOwnValue) {
  const QString longText = fresh("Absage wegen Krankheit, neuer Termin in der naechsten Woche");
  for (const QString& value : {fresh("completed"), longText}) {
    SCOPED_TRACE(value.toStdString());
    auto source = std::make_unique<CommonText>(value);
    CommonText copy = *source;
    CommonText assigned;
    assigned = *source;
    CommonText moved = CommonText(*source);
    // From here the source is destroyed, so the three holders must keep the text alive by
    // themselves.
    source.reset();
    EXPECT_EQ(copy, value);
    EXPECT_EQ(assigned, value);
    EXPECT_EQ(moved, value);
    copy = QStringLiteral("planned");
    EXPECT_EQ(assigned, value);
    // Self-assignment through a reference: a holder that let go of its text before taking it again
    // could lose the last hold on it.
    const CommonText& self = assigned;
    assigned = self;
    EXPECT_EQ(assigned, value);
    assigned = std::move(moved);
    EXPECT_EQ(assigned, value);
    std::vector<CommonText> many(50, assigned);
    // Growing from 50 to 200 usually moves the elements to new storage. Index 49 is the last of
    // the old elements and index 199 the last of the added ones.
    many.resize(200, copy);
    EXPECT_EQ(many[49], value);
    EXPECT_EQ(many[199], QStringLiteral("planned"));
  }
}

TEST(CommonText, TheSameTextFromManyThreadsIsHeldOnce) {
  // Each thread meets the texts afresh, some for the first time on any
  // thread, some again: every thread ends at the one held text of each.
  // (Before the tests below fill the common set.)
  const QStringList values = {QStringLiteral("vielfach gelesen"), QStringLiteral("auf allen Faeden"),
                              QStringLiteral(""), QStringLiteral("x")};
  // Eight work items, each carrying its number of rounds. How many run at once depends on the
  // thread pool.
  const QList<int> threads(8, 300);
  const QList<QList<const QChar*>> seen = QtConcurrent::blockingMapped(threads, [&](int rounds) {
    QList<const QChar*> data(values.size(), nullptr);
    for (int r = 0; r < rounds; ++r)
      for (qsizetype i = 0; i < values.size(); ++i) {
        // Copies the characters each time; passing values.at(i) itself would hand every task the
        // same data and make the pointers equal without any sharing by CommonText.
        const CommonText text(QString(values.at(i).constData(), values.at(i).size()));
        if (!data[i]) data[i] = text->constData();
        if (data[i] != text->constData() || text != values.at(i) || text.isNull()) data[i] = nullptr;
      }
    return data;
  });
  for (qsizetype i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(values.at(i).toStdString());
    const CommonText here(QString(values.at(i).constData(), values.at(i).size()));
    // These pointers are only compared, never read, because the holders they came from ended
    // inside the tasks.
    for (const QList<const QChar*>& data : seen) EXPECT_EQ(data.at(i), here->constData());
  }
  // Null and empty stay apart on every path.
  EXPECT_TRUE(CommonText(QString()).isNull());
  EXPECT_FALSE(CommonText(QStringLiteral("")).isNull());
  EXPECT_TRUE(CommonText(QStringLiteral("")).isEmpty());
}

TEST(CommonText, DistinctTextsPastTheBoundStillReadAsGiven) {
  // More distinct short texts than the program holds in common: each still
  // reads as its own value and is let go with its last holder.
  std::vector<CommonText> texts;
  for (qsizetype i = 0; i < 2 * commontext::kMostShared; ++i)
    texts.emplace_back(QStringLiteral("Wert %1").arg(i));
  for (qsizetype i = 0; i < qsizetype(texts.size()); ++i) EXPECT_EQ(texts[size_t(i)], QStringLiteral("Wert %1").arg(i));
  const std::vector<CommonText> copies = texts;
  texts.clear();
  // The common set can take at most the first half of these texts, so the last one is surely held
  // outside it, and only by the copies once the originals are cleared.
  EXPECT_EQ(copies.back(), QStringLiteral("Wert %1").arg(2 * commontext::kMostShared - 1));
}

TEST(CommonText, TextsMadeAndDroppedOnManyThreadsStayTheirValues) {
  const QStringList values = {QStringLiteral("planned"), QStringLiteral("completed"), QStringLiteral("noShow"),
                              QStringLiteral("Eine lange Bemerkung, die keiner mit einer anderen Zeile teilt")};
  const CommonText kept(values.at(1));
  const QList<int> rounds(8, 2000);
  const QList<bool> same = QtConcurrent::blockingMapped(rounds, [&](int n) {
    bool ok = true;
    std::vector<CommonText> held;
    for (int i = 0; i < n; ++i) {
      // Every step adds one text, every third also a copy of kept, and every fifth drops the
      // front, which shifts the rest down by assignment. For n = 2000 that is 2000 + 667 - 400 =
      // 2267 holders at the end, released on the worker thread.
      held.emplace_back(QString(values.at(i % values.size()).constData(), values.at(i % values.size()).size()));
      if (i % 3 == 0) held.push_back(kept);
      if (i % 5 == 0) held.erase(held.begin());
    }
    for (const CommonText& t : held) ok = ok && values.contains(t.text());
    return ok;
  });
  for (bool ok : same) EXPECT_TRUE(ok);
  EXPECT_EQ(kept, values.at(1));
}

TEST(CommonText, ATextOfItsOwnGoesWithItsLastHolderOnAnyThread) {
  // Fill the common set (the same texts again if it is full already), so
  // that a new short text is held per row.
  for (qsizetype i = 0; i < commontext::kMostShared; ++i) (void)CommonText(QStringLiteral("Fuellwert %1").arg(i));
  std::vector<QString> values;  // the only other holders of their texts
  values.push_back(fresh("nach der Grenze"));
  values.push_back(fresh("Bitte vor dem Termin die Unterlagen der Krankenkasse mitbringen, danke."));
  ASSERT_GT(values.back().size(), commontext::kLongestShared);
  for (const QString& value : values) {
    SCOPED_TRACE(value.toStdString());
    // isDetached() is true only while nobody else refers to the string's data, which makes it a
    // probe for remaining holders. Loop by reference: a copy of value would count as another
    // holder.
    ASSERT_TRUE(value.isDetached());
    auto first = std::make_unique<CommonText>(value);
    EXPECT_FALSE(value.isDetached()) << "the holder keeps the given text";
    // Copies made, handed on and dropped on other threads.
    const QList<int> threads(6, 500);
    std::vector<CommonText> kept(threads.size());
    QtConcurrent::blockingMap(threads, [&](const int& n) {
      std::vector<CommonText> copies;
      for (int i = 0; i < n; ++i) copies.push_back(*first);
      // The map passes a reference to the list's own element, so its address minus the start of
      // the list is its index. Each task thus writes a slot of its own and needs no lock.
      kept[size_t(&n - threads.constData())] = copies.back();
    });
    first.reset();
    EXPECT_FALSE(value.isDetached());
    for (const CommonText& t : kept) EXPECT_EQ(t, value);
    kept.clear();
    EXPECT_TRUE(value.isDetached()) << "freed with its last holder";
  }
}

TEST(CommonOptionalText, ReadsAsTheOptionalTextItWasGiven) {
  const std::vector<std::optional<QString>> cases = {std::nullopt,
                                                     QString(),
                                                     QStringLiteral(""),
                                                     QStringLiteral("law"),
                                                     QStringLiteral("private"),
                                                     QStringLiteral("Verordnung nach Muster 13, Heilmittel")};
  for (const std::optional<QString>& given : cases) {
    SCOPED_TRACE(given ? given->toStdString() : "absent");
    const CommonOptionalText text(given);
    // A present null string is expected to come back as an empty, non-null one, because the null
    // string is what an absent text reads as.
    const std::optional<QString> expected = given ? std::optional<QString>(CompactAbsent<QString>::present(*given))
                                                  : std::nullopt;
    EXPECT_EQ(text.has_value(), given.has_value());
    EXPECT_EQ(text.toOptional(), expected);
    // Unlike with std::optional, reading through an absent text is defined here and gives a null
    // string.
    EXPECT_EQ(*text, expected.value_or(QString()));
    EXPECT_EQ(text->isNull(), !given.has_value());  // set from the null string: the empty text
    EXPECT_EQ(text.value_or(QStringLiteral("-")), expected.value_or(QStringLiteral("-")));
    if (given)
      EXPECT_EQ(text.value(), *expected);
    else
      EXPECT_THROW((void)text.value(), std::bad_optional_access);
    for (const std::optional<QString>& other : cases) {
      // CompactOptional is the yardstick rather than std::optional, so absent against a present
      // null string must come out just as it does there, for equality and for order.
      EXPECT_EQ(text == CommonOptionalText(other), CompactOptional<QString>(given) == CompactOptional<QString>(other));
      EXPECT_EQ(text < CommonOptionalText(other), CompactOptional<QString>(given) < CompactOptional<QString>(other));
    }
  }

  // Against the other optional text forms: as the optionals they read as.
  for (const std::optional<QString>& given : cases)
    for (const std::optional<QString>& other : cases) {
      const bool same = CompactOptional<QString>(given) == CompactOptional<QString>(other);
      EXPECT_EQ(CommonOptionalText(given) == CompactOptional<QString>(other), same);
      EXPECT_EQ(CompactOptional<QString>(other) == CommonOptionalText(given), same);
      EXPECT_EQ(CommonOptionalText(given) == RareText(other), same);
      EXPECT_EQ(RareText(other) == CommonOptionalText(given), same);
    }

  CommonOptionalText type;
  type = "law";
  CommonOptionalText copy = type;
  // Clearing one holder must leave the copy's value untouched.
  type.reset();
  EXPECT_FALSE(type.has_value());
  EXPECT_EQ(*copy, QStringLiteral("law"));
  type = std::optional<QString>(QStringLiteral("private"));
  EXPECT_EQ(type, QStringLiteral("private"));
  type = std::optional<QString>();
  EXPECT_EQ(type, std::nullopt);
  EXPECT_EQ(type.emplace(QStringLiteral("bg")), QStringLiteral("bg"));
}
