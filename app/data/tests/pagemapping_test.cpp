// The page work of the synchronisation away from the UI thread: the read
// ahead of a page's size and last row from its text, the parse, and the
// mapping of its rows with a table's reader on the page pool.
#include "data/sync/PageMapping.h"

#include "data/repositories/EntityRepository.h"

#include "RepositoryFixture.h"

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
  bool foundInText;  // the rows are found in the text; else the parser reads it whole
};

// Every text reads as the parser reads it whole: the same rows, or nothing
// for a text that is not JSON; the short way is taken only where it is sure.
TEST(PageRowsTest, ReadsEveryTextAsTheParserDoes) {
  const std::string deep = "[{\"a\":" + std::string(300, '[') + std::string(300, ']') + "}]";
  const std::string nested = "[{\"a\":" + std::string(200, '[') + std::string(200, ']') + "}]";
  const PageTextCase cases[] = {
      {R"([{"id":1,"note":"a","n":-0,"f":1.25,"b":true,"z":null,"l":[],"o":{}}])", true},
      {" \n[ {\"id\" : 1 } ,\t{ } ]\r\n", true},
      {"[{\"note\":\"Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x98\x80\"}]", true},
      {R"([{"e":"\" \\ \/ \b \f \n \r \t \u00e4 \u20AC"}])", true},
      {R"([{"id":1,"id":2}])", true},  // a repeated key: the parser's rule decides, in the row alone as well
      {R"([{"id":18446744073709551616},{"id":-9223372036854775809}])", true},
      {nested, true},
      // The parser decides.
      {R"([{"s":"\ud83d\ude00"}])", false},
      {R"([{"s":"\ud83d"}])", false},
      {R"([{"f":1e5}])", false},
      {R"([{"f":1e400}])", false},
      {"\xef\xbb\xbf[{\"id\":1}]", false},
      {R"([1,{"id":1}])", false},
      {R"({"message":"no rows"})", false},
      // Not JSON (to the parser either).
      {deep, false},
      {R"([{"id":01}])", false},
      {R"([{"id":1.}])", false},
      {R"([{"id":1},])", false},
      {R"([{"id":tru}])", false},
      {R"([{"id":1}] [])", false},
      {"[{\"s\":\"a\x01b\"}]", false},
      {"[{\"s\":\"\xc0\xaf\"}]", false},
      {"[{\"s\":\"\xed\xa0\x80\"}]", false},
      {"[{\"s\":\"\xf4\x90\x80\x80\"}]", false},
      {"[{\"s\":\"\xe2\x82\"}]", false},
      {R"([{"s":"\x"}])", false},
      {R"([{"s":"\u12G4"}])", false},
      {R"([{"s":"open}])", false},
      {R"([{"a" 1}])", false},
      {R"([{1:2}])", false},
  };
  for (const PageTextCase& c : cases) {
    SCOPED_TRACE(c.text);
    const QByteArray text = QByteArray::fromStdString(c.text);
    const std::shared_ptr<const PageRows> rows = PageRows::fromText(text);
    const std::optional<Json> whole = parseJsonBytes(text);
    ASSERT_EQ(rows != nullptr, whole.has_value());
    if (!rows) continue;
    EXPECT_EQ(rows->rowsFoundInText(), c.foundInText);
    EXPECT_EQ(rows->toJson(), *whole);
    EXPECT_EQ(rows->isArray(), whole->is_array());
    for (size_t i = 0; i < rows->size(); ++i) EXPECT_EQ(rows->row(i), (*whole)[i]);
  }
}

class PageMappingTest : public testing::RepositoryTest {
 protected:
  void SetUp() override { wire(); }
};

// Maps on the pool and waits for every part.
std::shared_ptr<MappedPage> mappedOnPool(const TableConfigBase& config, const Json& rows) {
  PageMapping mapping = mapPageRows(config, std::make_shared<const PageRows>(rows));
  for (QFuture<void>& part : mapping.parts) part.waitForFinished();
  return mapping.page;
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

  const MappedRow& first = page->mapped[0];
  ASSERT_TRUE(first.entity);
  EXPECT_EQ(std::any_cast<const Room&>(*first.entity).name, QStringLiteral("Raum 1"));
  EXPECT_EQ(first.id, 4);
  EXPECT_EQ(first.changedAt, DateTime::parse(QStringLiteral("2025-03-01T10:00:00.000001+00:00")));
  // A refused row carries the reader's error, the rows after it are still read.
  EXPECT_FALSE(page->mapped[1].entity);
  EXPECT_TRUE(page->mapped[1].error);
  EXPECT_EQ(page->mapped[1].id, 5);
  EXPECT_FALSE(page->mapped[2].id);
  EXPECT_FALSE(page->mapped[2].changedAt);
  EXPECT_TRUE(page->mapped[2].entity);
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
    ASSERT_TRUE(page->mapped[i].entity) << i;
    EXPECT_EQ(std::any_cast<const Room&>(*page->mapped[i].entity).id, qint64(i + 1));
  }
}

}  // namespace
}  // namespace tolvane
