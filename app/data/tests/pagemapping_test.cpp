// The page work of the synchronisation away from the UI thread: the read
// ahead of a page's size and last row from its text, the parse, and the
// mapping of its rows with a table's reader on the page pool.
#include "data/sync/PageMapping.h"

#include "data/repositories/EntityRepository.h"

#include "ReadModelRows.h"

#include <QFutureWatcher>

namespace tolvane {
namespace {

template <class T>
T resultOf(QFuture<T> future) {
  future.waitForFinished();
  return future.result();
}

struct TailCase {
  const char* text;
  bool isPage;
  size_t rows;
  const char* last;  // the last row as JSON text, or nullptr
};

TEST(PageTailTest, ReadsTheSizeAndTheLastRowOrRefusesWhatIsNotAnArrayOfRows) {
  const TailCase cases[] = {
      {"", true, 0, nullptr},
      {" [ ] ", true, 0, nullptr},
      {R"([{"id":1}])", true, 1, R"({"id":1})"},
      {"[\n {\"id\":1},\n {\"id\":2, \"note\":\"a } ] { [ , \\\" text\"}\n]\n", true, 2,
       R"({"id":2,"note":"a } ] { [ , \" text"})"},
      {R"([{"id":1,"slots":[{"a":[1,2]},{"b":{}}]},{"id":7,"x":{"y":[]}}])", true, 2, R"({"id":7,"x":{"y":[]}})"},
      // Runs of backslashes before a quote: an even run ends the string.
      {R"([{"id":1,"p":"c:\\"},{"id":2,"q":"x\\\"y\\\\","r":"\\\\\"]"}])", true, 2,
       R"({"id":2,"q":"x\\\"y\\\\","r":"\\\\\"]"})"},
      // Escaped quotes and brackets near a string's start and far into a
      // long one; numbers and literals between; a page that ends inside a
      // string or a row.
      {R"([{"a":"0123456789012345678901\"]","b":"01234567890123456789012\\","c":"}"},{"id":3,)"
       R"("d":"012345678901234567890123\"x{[","e":"0123456789012345678901234567890123456789\\"}])",
       true, 2,
       R"({"id":3,"d":"012345678901234567890123\"x{[","e":"0123456789012345678901234567890123456789\\"})"},
      {R"([{"id":1,"k":12345678901234567890123456789,"t":true,"n":null,"l":[-1.5e3,false]}])", true, 1,
       R"({"id":1,"k":12345678901234567890123456789,"t":true,"n":null,"l":[-1.5e3,false]})"},
      {R"([{"id":1,"s":"012345678901234567890123456789])", false, 0, nullptr},
      {R"([{"id":1,"s":"short])", false, 0, nullptr},
      {R"([{"id":1,"s":"x"},{"id":2)", false, 0, nullptr},
      {R"({"code":"injected"})", false, 0, nullptr},
      {"[1,2]", false, 0, nullptr},
      {R"([{"id":1},])", false, 0, nullptr},
      {R"([,{"id":1}])", false, 0, nullptr},
      {R"([{"id":1}{"id":2}])", false, 0, nullptr},
      {R"([{"id":1})", false, 0, nullptr},
      {R"([{"id":1}] x)", false, 0, nullptr},
      {R"([{"id":1},{"id":2,}])", false, 0, nullptr},
  };
  for (const TailCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<PageTail> tail = peekPageTail(QByteArray(c.text));
    ASSERT_EQ(tail.has_value(), c.isPage);
    if (!tail) continue;
    EXPECT_EQ(tail->rows, c.rows);
    EXPECT_EQ(tail->last, c.last ? *parseJsonText(QString::fromUtf8(c.last)) : Json());
  }
}

TEST(PageTailTest, AgreesWithTheParserOnARealPage) {
  Json rows = Json::array();
  for (int i = 1; i <= 1000; ++i)
    rows.push_back(Json{{"id", i}, {"note", "Text mit \"Anführung\" und {Klammern} " + std::to_string(i)},
                        {"slots", Json::array({Json{{"day", i % 7}}})}});
  const QByteArray text = QByteArray::fromStdString(rows.dump());
  const std::optional<PageTail> tail = peekPageTail(text);
  ASSERT_TRUE(tail);
  EXPECT_EQ(tail->rows, 1000u);
  EXPECT_EQ(tail->last, rows.back());
  const std::shared_ptr<const PageRows> parsed = resultOf(parsePageText(text));
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->rowsFoundInText());
  EXPECT_EQ(parsed->toJson(), rows);
}

TEST(PageTailTest, ParsingATextThatIsNotJsonGivesNothing) {
  EXPECT_EQ(resultOf(parsePageText(QByteArray("[{\"id\":1},"))), nullptr);
  const std::shared_ptr<const PageRows> empty = resultOf(parsePageText(QByteArray()));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->toJson(), Json::array());
}

struct PageTextCase {
  std::string text;
  bool bulk;    // the bulk parser finds and reads the rows
  bool strict;  // the strict pass finds them (where the bulk parser refuses, it decides)
};

// Every text reads as the parser reads it whole: the same rows to the kind
// of every number, or nothing for a text that is not JSON; a short way is
// taken only where it is sure.
TEST(PageRowsTest, ReadsEveryTextAsTheParserDoes) {
  const std::string deep = "[{\"a\":" + std::string(300, '[') + std::string(300, ']') + "}]";
  const std::string nested = "[{\"a\":" + std::string(200, '[') + std::string(200, ']') + "}]";
  // The deepest nesting taken: the page's array and the row count too.
  const std::string deepest = "[{\"a\":" + std::string(254, '[') + std::string(254, ']') + "}]";
  const std::string tooDeep = "[{\"a\":" + std::string(255, '[') + std::string(255, ']') + "}]";
  // Rows of many members, one key repeated far from its first place (and in
  // a nested object), or none repeated at all.
  std::string wide = "[{", wideRepeated = "[{";
  for (int i = 0; i < 200; ++i) {
    const std::string member = "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    wide += member;
    wideRepeated += member;
  }
  wide += "\"last\":{\"a\":1,\"b\":2}}]";
  wideRepeated += "\"k7\":\"again\",\"o\":{\"x\":1,\"y\":2,\"x\":[3]},\"k199\":null,\"k7\":true}]";
  const PageTextCase cases[] = {
      {R"([{"id":1,"note":"a","n":-0,"f":1.25,"b":true,"z":null,"l":[],"o":{}}])", true, true},
      {" \n[ {\"id\" : 1 } ,\t{ } ]\r\n", true, true},
      {"[{\"note\":\"Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x98\x80\"}]", true, true},
      {R"([{"e":"\" \\ \/ \b \f \n \r \t \u00e4 \u20AC \u0000"}])", true, true},
      // A repeated key: its last value at its first place, in the row alone as well.
      {R"([{"id":1,"id":2}])", true, true},
      {R"([{"a":{"x":[1]},"b":2,"a":[3,{"c":null}],"b":"t"}])", true, true},
      {R"([{"a":1,"b":2,"a":3,"c":4,"a":{"d":5,"d":6}},{"a":1,"a":1}])", true, true},
      {wide, true, true},
      {wideRepeated, true, true},
      // Integers: unsigned without a sign, signed with one, decimals beyond 64 bits.
      {R"([{"u":0,"i":-1,"m":-0,"big":18446744073709551615,"min":-9223372036854775808}])", true, true},
      {R"([{"id":18446744073709551616},{"id":-9223372036854775809}])", true, true},
      {R"([{"n":123456789012345678901234567890,"k":-98765432109876543210987}])", true, true},
      // Decimals: correctly rounded, the ends of the range, the sign of zero.
      {R"([{"a":1.0,"b":-0.0,"c":0.1,"d":2.2250738585072014e-308,"e":1.7976931348623157e308}])", true, false},
      {R"([{"a":5e-324,"b":4e-324,"c":1e-400,"d":-1e-400,"e":0e0,"f":0.30000000000000004}])", true, false},
      {R"([{"a":9007199254740993.0,"b":1E2,"c":1e+2,"d":12.5e-1,"e":-7.0e-10}])", true, false},
      {nested, true, true},
      {deepest, true, true},
      {R"([{"s":"\ud83d\ude00","t":"\uD83D\uDE00x"}])", true, false},
      {R"([{"f":1e5}])", true, false},
      // The parser decides.
      {R"([{"s":"\ud83d"}])", false, false},
      {R"([{"s":"\udc00"}])", false, false},
      {R"([{"s":"\ud83d\u0041"}])", false, false},
      {R"([{"f":1e400}])", false, false},
      {R"([{"f":-1.7976931348623159e308}])", false, false},
      {"\xef\xbb\xbf[{\"id\":1}]", false, false},
      {R"([1,{"id":1}])", false, false},
      {R"([{"id":1},[]])", false, false},
      {R"({"message":"no rows"})", false, false},
      {R"("text")", false, false},
      // Not JSON (to the parser either).
      {deep, false, false},
      {tooDeep, false, false},
      {R"([{"id":01}])", false, false},
      {R"([{"id":1.}])", false, false},
      {R"([{"id":.5}])", false, false},
      {R"([{"id":-}])", false, false},
      {R"([{"id":1e}])", false, false},
      {R"([{"id":+1}])", false, false},
      {R"([{"id":0x1}])", false, false},
      {R"([{"id":NaN}])", false, false},
      {R"([{"id":1},])", false, false},
      {R"([{"id":1,}])", false, false},
      {R"([{"id":1 2}])", false, false},
      {R"([{"u":"dup":[{"a":1}]}])", false, false},
      {R"([{"a":[{"b":"x" "c":1}],"d":2}])", false, false},
      {R"([{"a":{"s":"t":"u"}}])", false, false},
      // A string only checked, followed by a stray literal inside a nested
      // list (a fuzzer's find: the check once skipped such strings unread).
      {QByteArray::fromBase64("W3siaShkIjo4LCJ1IjoiZHVwIjpbeyJhIjpuImkoZCI6OFt7ImlkIjo3LCJ1IjoxODAsImQiOjEuNWUtNywieiI6LTAu"
                              "MCwidCI6NGUtMwAAAGx9XSwibCI6W3RmYWxzZSxudWxsLHt9LFtdXX0se31dbGwse30sW11dfSx7fV0=")
           .toStdString(),
       false, false},
      {R"([{"id":tru}])", false, false},
      {R"([{"id":nulls}])", false, false},
      {R"([{"id":1}] [])", false, false},
      {R"([{"id":1}] x)", false, false},
      {R"([{"id":1}][)", false, false},
      {"[{\"id\":1}]\x01", false, false},
      {"[{\"s\":\"a\x01" "b\"}]", false, false},
      {"[{\"a\x1f\":1}]", false, false},
      {"[{\"s\":\"\xc0\xaf\"}]", false, false},
      {"[{\"s\":\"\xed\xa0\x80\"}]", false, false},
      {"[{\"s\":\"\xf4\x90\x80\x80\"}]", false, false},
      {"[{\"s\":\"\xe2\x82\"}]", false, false},
      {"[{\"s\":1}]\xff", false, false},
      {R"([{"s":"\x"}])", false, false},
      {R"([{"s":"\u12G4"}])", false, false},
      {R"([{"s":"open}])", false, false},
      {R"([{"a" 1}])", false, false},
      {R"([{1:2}])", false, false},
      {R"([{"a":1})", false, false},
      {R"([{"a":[}])", false, false},
      {R"([{"a":{]}])", false, false},
      // Strings and keys without an escape are only checked by the document's
      // first pass; with one they are read to check it: faults in either,
      // in keys, nested values and after an escape.
      {R"([{"k\u00e4y":"v\"q","o":{"\t":["a","b\\"]}}])", true, true},
      {"[{\"\xc0\xaf\":1}]", false, false},
      {"[{\"k\xe2\x82\":1}]", false, false},
      {R"([{"a\x":1}])", false, false},
      {R"([{"\ud800":1}])", false, false},
      {"[{\"l\":[\"ok\",\"a\x02\"]}]", false, false},
      {"[{\"o\":{\"s\":\"\\n\x01\"}}]", false, false},
      {"[{\"s\":\"\\\"\xff\"}]", false, false},
      {R"([{"s":"\u00e4\q"}])", false, false},
  };
  for (const PageTextCase& c : cases) {
    SCOPED_TRACE(c.text);
    const QByteArray text = QByteArray::fromStdString(c.text);
    const std::shared_ptr<const PageRows> rows = PageRows::fromText(text);
    const std::optional<Json> whole = parseJsonBytes(text);
    ASSERT_EQ(rows != nullptr, whole.has_value());
    const std::optional<std::vector<RowSpan>> strict = splitPageRows(text.constData(), size_t(text.size()), kMaxJsonDepth);
    EXPECT_EQ(strict.has_value(), c.strict);
    if (strict) {
      ASSERT_EQ(strict->size(), whole->size());
      for (size_t i = 0; i < strict->size(); ++i) {
        const RowSpan& span = (*strict)[i];
        EXPECT_TRUE(identicalJson(*parseJsonBytes(text.mid(qsizetype(span.offset), qsizetype(span.length))), (*whole)[i]));
      }
    }
    if (!rows) continue;
    EXPECT_EQ(rows->rowsReadInBulk(), c.bulk);
    EXPECT_EQ(rows->rowsFoundInText(), c.bulk || c.strict);
    EXPECT_TRUE(identicalJson(rows->toJson(), *whole)) << rows->toJson().dump();
    EXPECT_EQ(rows->isArray(), whole->is_array());
    for (size_t i = 0; i < rows->size(); ++i) EXPECT_TRUE(identicalJson(rows->row(i), (*whole)[i]));
  }
}

// A row read into the value another row was read into comes out as the
// parser reads it alone, whatever the row before held: the same keys in
// the same or another order, fewer or more of them, values of other kinds,
// repeated keys, nested members, numbers of every kind.
TEST(PageRowsTest, ARowReadIntoAnotherRowsValueComesOutAsTheParserReadsIt) {
  const char* const rows[] = {
      R"({"id":1,"note":"a text longer than the room of a short string","n":5,"o":{"x":[1,2,3],"y":"z"},"l":[1,"b",{"c":null}]})",
      R"({"id":2,"note":"kurz","n":2.5,"o":{"x":[4],"y":"a text longer than the room of a short string"},"l":[1,"b",{"c":1},[],{}]})",
      R"({"note":"Reihenfolge","id":3,"o":{"y":"z","x":[1,2,3]},"n":-7,"l":[]})",
      R"({"id":4})",
      R"({"id":5,"note":"mehr","n":0,"o":{"x":[],"y":null,"w":true},"l":[null],"report_updated_at":"2025-03-01T10:00:00+00:00","extra":{"a":[{"b":[{"c":"d"}]}]}})",
      R"({"id":6,"note":{"a":1},"n":"f\u00fcnf","o":[1,{"x":2}],"l":null})",
      R"({"id":7,"note":"x","id":8,"o":{"x":1,"y":2,"x":{"z":3}}})",
      R"({})",
      R"({"id":9,"note":"Gr\u00fc\u00dfe \"x\" \\ \/ \b\f\n\r\t \ud83d\ude00 \u0000","n":false,"o":{},"l":"[]"})",
      R"({"id":18446744073709551615,"n":-9223372036854775808,"f":1e-7,"big":123456789012345678901234567890,"z":-0,"d":-0.0})",
      R"({"id":10,"note":"","n":null,"o":{"x":[1,2,3],"y":"z"},"l":[1,"b",{"c":null}]})",
      // Keys written with escapes, with quotes and backslashes in them, and
      // keys that begin as another key does, at the places of the rows
      // before.
      R"({"id":11,"no\u0074e":"escaped key","n\"q":1,"n":2,"o":{"\u0078":[5]}})",
      R"({"id":12,"note":"plain","n\"q":3,"n":4,"o":{"x\"":6}})",
      R"({"id":13,"notes":"longer key","no":"shorter key","n":5,"o":{"xx":7}})",
      R"({"id":14,"n\u00f6te":"umlaut escaped","nöte":"umlaut as it is","n\\":8})",
      R"({"id":15,"nöte":"umlaut as it is","n\\":"backslash key","n\\\\":9,"note":"x"})",
      R"({"id":16,"n\\":1})",
      R"({"id":17,"n\"q":2})",
      R"({"id":18,"n\":1,\"x":3})",
      R"({"id":19,"n":1,"x":5})",
  };
  std::string text = "[";
  for (const char* row : rows) text += std::string(row) + ",";
  text.back() = ']';
  const QByteArray bytes = QByteArray::fromStdString(text);
  const std::shared_ptr<const PageRows> page = PageRows::fromText(bytes);
  ASSERT_TRUE(page && page->rowsReadInBulk());
  const Json whole = *parseJsonBytes(bytes);
  ASSERT_EQ(page->size(), std::size(rows));
  for (size_t before = 0; before < page->size(); ++before) {
    for (size_t i = 0; i < page->size(); ++i) {
      SCOPED_TRACE(std::string(rows[before]) + " then " + rows[i]);
      Json into;
      page->readRow(before, into);
      ASSERT_TRUE(identicalJson(into, whole[before]));
      page->readRow(i, into);
      EXPECT_TRUE(identicalJson(into, whole[i])) << into.dump();
    }
  }
  // The whole page one row after another into one value, and back.
  Json into;
  for (size_t i = 0; i < page->size(); ++i) {
    page->readRow(i, into);
    EXPECT_TRUE(identicalJson(into, whole[i])) << i;
  }
  for (size_t i = page->size(); i-- > 0;) {
    page->readRow(i, into);
    EXPECT_TRUE(identicalJson(into, whole[i])) << i;
  }
}

// A page cut short anywhere is no page, as it is none to the parser.
TEST(PageRowsTest, APageCutShortAnywhereIsRefused) {
  const std::string page =
      R"([{"id":7,"note":"Gr\u00fc\u00dfe \"x\" \ud83d\ude00","start":"2025-03-01T10:00:00+00:00","units":2.5,)"
      R"("slots":[{"day":1,"from":"08:00"}],"deleted":false,"room_id":null},{"id":18446744073709551615}])";
  for (size_t length = 1; length < page.size(); ++length) {
    SCOPED_TRACE(length);
    const QByteArray text = QByteArray::fromStdString(page.substr(0, length));
    EXPECT_EQ(PageRows::fromText(text), nullptr);
    EXPECT_FALSE(parseJsonBytes(text));
  }
  const std::shared_ptr<const PageRows> whole = PageRows::fromText(QByteArray::fromStdString(page));
  ASSERT_TRUE(whole && whole->rowsReadInBulk());
  EXPECT_TRUE(identicalJson(whole->toJson(), *parseJsonBytes(QByteArray::fromStdString(page))));
}

class PageMappingTest : public testing::RepositoryTest {
 protected:
  void SetUp() override { wire(); }
};

// Maps on the pool and waits for every part.
std::shared_ptr<MappedPage> mappedOnPool(const TableConfigBase& config, std::shared_ptr<const PageRows> rows) {
  PageMapping mapping = mapPageRows(config, std::move(rows));
  for (QFuture<void>& part : mapping.parts) part.waitForFinished();
  return mapping.page;
}
std::shared_ptr<MappedPage> mappedOnPool(const TableConfigBase& config, const Json& rows) {
  return mappedOnPool(config, std::make_shared<const PageRows>(rows));
}

TEST_F(PageMappingTest, EveryRowIsReadOnThePoolWithItsIdTimeAndTheReadersError) {
  const TableConfigBase* config = entities().configForTable(QStringLiteral("room"));
  ASSERT_TRUE(config);
  const Json rows = Json::array({
      Json{{"id", 4}, {"name", "Raum 1"}, {"office_id", 1}, {"updated_at", "2025-03-01T10:00:00.000001+00:00"}},
      Json{{"id", 5}, {"name", nullptr}, {"office_id", 1}},
      Json{{"name", "ohne id"}, {"office_id", 1}},
  });
  const std::shared_ptr<MappedPage> page = mappedOnPool(*config, rows);
  ASSERT_EQ(page->mapped.size(), 3u);
  EXPECT_EQ(page->rows->toJson(), rows);

  // The row values are the reader's entity's.
  const MappedRow& first = page->mapped[0];
  ASSERT_TRUE(first.values);
  const std::any room = config->convertRow(rows[0]);
  EXPECT_EQ(std::any_cast<const Room&>(room).name, QStringLiteral("Raum 1"));
  EXPECT_EQ(*first.values, config->rowValuesOf(room));
  EXPECT_TRUE(first.values->contains(db::SqlValue(QStringLiteral("Raum 1"))));
  EXPECT_EQ(first.id, 4);
  EXPECT_EQ(first.changedAt, DateTime::parse(QStringLiteral("2025-03-01T10:00:00.000001+00:00")));
  // A refused row carries the reader's error, the rows after it are still read.
  EXPECT_FALSE(page->mapped[1].values);
  EXPECT_TRUE(page->mapped[1].error);
  EXPECT_EQ(page->mapped[1].id, 5);
  EXPECT_FALSE(page->mapped[2].id);
  EXPECT_FALSE(page->mapped[2].changedAt);
  ASSERT_TRUE(page->mapped[2].values);
  EXPECT_EQ(*page->mapped[2].values, config->rowValuesOf(config->convertRow(rows[2])));
}

TEST_F(PageMappingTest, APageInSeveralPartsComesOutInRowOrder) {
  const TableConfigBase* config = entities().configForTable(QStringLiteral("room"));
  ASSERT_TRUE(config);
  Json rows = Json::array();
  for (int i = 1; i <= 1001; ++i)
    rows.push_back(Json{{"id", i}, {"name", "Raum " + std::to_string(i)}, {"office_id", 1}});
  // The rows found in the page's text, as a load gets them.
  const std::shared_ptr<const PageRows> text = PageRows::fromText(QByteArray::fromStdString(rows.dump()));
  ASSERT_TRUE(text && text->rowsFoundInText());
  PageMapping mapping = mapPageRows(*config, text);
  EXPECT_EQ(mapping.parts.size(), 5u);
  for (QFuture<void>& part : mapping.parts) part.waitForFinished();
  const std::shared_ptr<MappedPage>& page = mapping.page;

  ASSERT_EQ(page->mapped.size(), 1001u);
  for (size_t i = 0; i < page->mapped.size(); ++i) {
    ASSERT_TRUE(page->mapped[i].values) << i;
    EXPECT_EQ(page->mapped[i].id, qint64(i + 1));
    EXPECT_EQ(*page->mapped[i].values, config->rowValuesOf(config->convertRow(rows[i]))) << i;
  }
}

// Mapped for a bulk load's writer, the rows come encoded, in row order, with
// the same values; rows with long texts (documents) are handed out in more
// than one block a part, and a refused row keeps its error.
TEST_F(PageMappingTest, APageMappedForTheBulkWriterComesEncodedWithTheSameValues) {
  const TableConfigBase* config = entities().configForTable(QStringLiteral("room"));
  ASSERT_TRUE(config);
  Json rows = Json::array();
  for (int i = 1; i <= 300; ++i) {
    // Every third row's name is long: a part's texts come to 8 MB.
    const std::string name = i % 3 == 0 ? std::string(100'000, char('a' + i % 26)) : "Raum " + std::to_string(i);
    rows.push_back(Json{{"id", i}, {"name", name}, {"office_id", 1}});
  }
  rows[41]["name"] = nullptr;  // refused by the reader
  const std::shared_ptr<const PageRows> text = PageRows::fromText(QByteArray::fromStdString(rows.dump()));
  ASSERT_TRUE(text);
  PageMapping mapping = mapPageRows(*config, text, MappedForm::Encoded);
  for (QFuture<void>& part : mapping.parts) part.waitForFinished();
  const std::shared_ptr<MappedPage> page = std::move(mapping.page);
  mapping = {};

  ASSERT_EQ(page->mapped.size(), 300u);
  for (size_t i = 0; i < page->mapped.size(); ++i) {
    const MappedRow& row = page->mapped[i];
    EXPECT_FALSE(row.values) << i;
    EXPECT_EQ(row.id, qint64(i + 1));
    if (i == 41) {
      EXPECT_TRUE(row.error);
      EXPECT_FALSE(row.encoded);
      continue;
    }
    ASSERT_TRUE(row.encoded) << i;
    EXPECT_EQ(row.encoded->values(), config->rowValuesOf(config->convertRow(rows[i]))) << i;
  }
}

// The rows of a page map to the same entities and local row values whether
// the bulk parser reads them or the parser reads the text whole: for the
// tables' own rows (encrypted columns included) with texts in every form
// the backend may send, and for a row the reader refuses.
// The patient's row with a street whose plain text reads as beginning
// "enc1:" (the byte order mark before it is dropped when it is opened):
// opened once, whichever way the row is read.
Json patientWithStreet(Json row) {
  row["street"] = FieldCipher::instance().encryptValue(QString(QChar(0xFEFF)) + QStringLiteral("enc1:Hauptstra\u00dfe"))
                      .toStdString();
  return row;
}

TEST_F(PageMappingTest, EveryTableMapsTheSameRowValuesFromTheBulkParserAsFromTheParser) {
  using namespace testing;
  Patient patient = patientRow(11, QStringLiteral("M\u00fcller"));
  patient.notes = QStringLiteral("Bitte \"klingeln\"\n\U0001F600");
  Appointment appointment = appointmentRow(21, 11, 2, 31);
  appointment.note = QStringLiteral("Erstbefund \u00e4\u00f6\u00fc");
  appointment.units = 2;
  appointment.roomId = 41;
  const std::pair<const char*, Json> tables[] = {
      {"patient", patientWithStreet(patient.toJson())},
      {"appointment", appointment.toJson()},
      {"prescription", prescriptionRow(31, 11).toJson()},
      {"therapist", therapistRow(51, QStringLiteral("Ren\u00e9e")).toJson()},
      {"room", roomRow(41, QStringLiteral("Raum \u00bd \U0001F6AA")).toJson()},
      {"treatment", treatmentRow(61, QStringLiteral("KG \\ Ger\u00e4t")).toJson()},
  };
  for (const auto& [table, row] : tables) {
    SCOPED_TRACE(table);
    const TableConfigBase* config = entities().configForTable(QString::fromLatin1(table));
    ASSERT_TRUE(config);
    Json odd = row;
    odd["id"] = 9223372036854775807;
    odd["updated_at"] = "2025-03-01T10:00:00.000001+00:00";
    odd["extra"] = Json{{"n", -1}, {"big", 18446744073709551615u}, {"d", 1e-7}, {"l", Json::array({nullptr, true})}};
    // Strict readers refuse it, lenient ones take it: either way alike.
    Json refused = row;
    refused["id"] = "sieben";
    // The rows of a page are read one into the room of the one before: the
    // same row again after the others reads as it did first.
    const Json page = Json::array({row, odd, refused, row});
    // Compact UTF-8, and escaped to ASCII with white space (surrogate pairs for the emoji).
    for (const std::string& text : {page.dump(), page.dump(1, '\t', /*ensure_ascii=*/true)}) {
      const std::shared_ptr<const PageRows> bulk = PageRows::fromText(QByteArray::fromStdString(text));
      ASSERT_TRUE(bulk && bulk->rowsReadInBulk());
      const std::shared_ptr<MappedPage> read = mappedOnPool(*config, bulk);
      const std::shared_ptr<MappedPage> parsed =
          mappedOnPool(*config, std::make_shared<const PageRows>(*parseJsonBytes(QByteArray::fromStdString(text))));
      ASSERT_EQ(read->mapped.size(), 4u);
      ASSERT_EQ(parsed->mapped.size(), 4u);
      for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const MappedRow& a = read->mapped[i];
        const MappedRow& b = parsed->mapped[i];
        EXPECT_EQ(bool(a.error), bool(b.error));
        if (i != 2) {
          EXPECT_FALSE(a.error);
        }
        EXPECT_EQ(a.values, b.values);
        // The reader's entity's values, the row's encrypted values opened by the reader.
        if (!b.error) {
          ASSERT_TRUE(a.values);
          EXPECT_EQ(*a.values, config->rowValuesOf(config->convertRow(page[i])));
        }
        EXPECT_EQ(a.id, b.id);
        EXPECT_EQ(a.changedAt, b.changedAt);
      }
      EXPECT_TRUE(read->mapped[0].values && !read->mapped[0].values->isEmpty());
      EXPECT_EQ(read->mapped[3].values, read->mapped[0].values);
    }
  }
}

// Decimals of more digits than 64 bits hold, read from a page by the bulk
// parser, come out as the parser reads them: leading zeros, long fractions,
// long integer parts, exponents, either sign, up to a hundred digits; and
// the fuzzer's page, where the last of a repeated key's values has them.
TEST(PageRowsTest, LongDecimalsReadAsTheParserReadsThem) {
  std::vector<std::string> numbers;
  for (const size_t n : {15, 18, 19, 20, 21, 25, 40, 99}) {
    numbers.push_back("-0.0" + std::string(n, '9'));
    numbers.push_back("0." + std::string(n, '9'));
    numbers.push_back("0.0000" + std::string(n, '3'));
    numbers.push_back("1" + std::string(n, '0') + ".5");
    numbers.push_back("9." + std::string(n, '9') + "e-300");
    numbers.push_back("-1234567." + std::string(n, '1') + "E+12");
  }
  numbers.push_back(
      R"(7,"u":184464099999999999999999999999999999999999999999997223372000169827001,"m":-0,"d":1.5e-7,"z":-0.0,)"
      R"("t":4e-3240,"z":-0.099999999999999999999999999999999999999997223372000169827001)");
  for (const std::string& number : numbers) {
    SCOPED_TRACE(number);
    const QByteArray text = QByteArray::fromStdString("[{\"n\":" + number + "},{\"id\":1,\"n\":" + number + "}]");
    const std::optional<Json> parsed = parseJsonBytes(text);
    ASSERT_TRUE(parsed);
    const std::shared_ptr<const PageRows> page = PageRows::fromText(text);
    ASSERT_TRUE(page && page->rowsReadInBulk());
    ASSERT_EQ(page->size(), 2u);
    Json into;
    for (size_t i = 0; i < 2; ++i) {
      page->readRow(i, into);
      EXPECT_TRUE(identicalJson(into, (*parsed)[i])) << into.dump() << " against " << (*parsed)[i].dump();
    }
  }
}

}  // namespace
}  // namespace tolvane
