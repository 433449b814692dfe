// The query text the table client sends, built without a server.
#include "data/client/BackendClient.h"
#include "data/client/BackendErrors.h"
#include "data/client/PostgrestQuery.h"

#include <gtest/gtest.h>

#include <functional>

namespace tolvane {
namespace {

struct QueryCase {
  // Becomes part of the test's name through the generator at the end of the suite, so it must be
  // unique and hold only letters, digits and underscores.
  const char* name;
  std::function<void(PostgrestQuery&)> build;
  const char* method;
  // Compared as exact text, so the parameters must stand in the order of the builder calls and
  // already be percent-encoded.
  const char* query;
};

class QueryText : public ::testing::TestWithParam<QueryCase> {};

TEST_P(QueryText, BuildsTheExpectedRequestLine) {
  const auto& c = GetParam();
  // The null client is enough because the test only reads the built method and text and sends
  // nothing.
  PostgrestQuery q(nullptr, QStringLiteral("appointment"));
  c.build(q);
  EXPECT_EQ(q.method(), QByteArray(c.method));
  EXPECT_EQ(q.queryString().toStdString(), std::string(c.query));
}

// Kept as text because a DateTime is written with three decimals (09:55:00.000Z) and would lose
// the microseconds. Its plus sign must become %2B, as a bare plus in a query is commonly read as a
// space.
const QString kTimestamp = QStringLiteral("2024-05-01T10:00:00.123456+00:00");

// range(20, 29) counts both ends, which gives limit 29 - 20 + 1 = 10. A descending order still
// names nullslast, because PostgreSQL by default puts nulls first there.
INSTANTIATE_TEST_SUITE_P(
    Shapes, QueryText,
    ::testing::Values(
        QueryCase{"full_page",
                  [](auto& q) { q.select().eq("office_id", 7).gt("id", 1000).order("id").limit(1000); },
                  "GET", "select=*&office_id=eq.7&id=gt.1000&order=id.asc.nullslast&limit=1000"},
        QueryCase{"delta_page_keyset",
                  [](auto& q) {
                    // Asks for the page after the row (kTimestamp, 42): later timestamps, or the
                    // same timestamp with a higher id. With the timestamp alone, a row 43 written
                    // at the same instant would be skipped. The two order calls must match this
                    // condition and merge into one parameter. Inside the or group the timestamps
                    // are quoted, in the plain filter they are not.
                    q.select()
                        .gt("updated_at", DateTime::utc(2024, 5, 1, 9, 55))
                        .orWhere({pg::cond("updated_at", "gt", kTimestamp),
                                  pg::andGroup({pg::cond("updated_at", "eq", kTimestamp), pg::cond("id", "gt", 42)})})
                        .order("updated_at")
                        .order("id")
                        .limit(1000);
                  },
                  "GET",
                  "select=*&updated_at=gt.2024-05-01T09:55:00.000Z"
                  "&or=(updated_at.gt.%222024-05-01T10:00:00.123456%2B00:00%22,"
                  "and(updated_at.eq.%222024-05-01T10:00:00.123456%2B00:00%22,id.gt.42))"
                  "&order=updated_at.asc.nullslast,id.asc.nullslast&limit=1000"},
        QueryCase{"plus_in_plain_filter_is_encoded",
                  [](auto& q) { q.gt("updated_at", kTimestamp); }, "GET",
                  "updated_at=gt.2024-05-01T10:00:00.123456%2B00:00"},
        QueryCase{"max_id", [](auto& q) { q.select("id").order("id", SortOrder::Desc).limit(1); }, "GET",
                  "select=id&order=id.desc.nullslast&limit=1"},
        QueryCase{"nulls_first", [](auto& q) { q.order("start", SortOrder::Asc, Nulls::First); }, "GET",
                  "order=start.asc.nullsfirst"},
        QueryCase{"in_list_numbers", [](auto& q) { q.select().in("id", {3, 5, 9}); }, "GET",
                  "select=*&id=in.(3,5,9)"},
        QueryCase{"in_list_quotes_reserved",
                  [](auto& q) { q.in("name", {"a,b", "plain", "x(y)", "say \"hi\"", " pad"}); }, "GET",
                  "name=in.(%22a,b%22,plain,%22x(y)%22,%22say%20%5C%22hi%5C%22%22,%22%20pad%22)"},
        QueryCase{"all_comparisons",
                  [](auto& q) {
                    // Different columns and values make a swapped operator visible in the text;
                    // 6.5 covers a fraction.
                    q.eq("a", "x").neq("b", 2).gt("c", 3).gte("d", 4).lt("e", 5).lte("f", 6.5);
                  },
                  "GET", "a=eq.x&b=neq.2&c=gt.3&d=gte.4&e=lt.5&f=lte.6.5"},
        QueryCase{"like_ilike_is",
                  [](auto& q) { q.like("title", "Re%").ilike("city", "*berlin*").isNull("deleted_at").is("deleted", false); },
                  "GET", "title=like.Re%25&city=ilike.*berlin*&deleted_at=is.null&deleted=is.false"},
        QueryCase{"reserved_query_chars_in_values",
                  [](auto& q) { q.eq("note", "a&b=c#d?e f+g/h%"); }, "GET",
                  "note=eq.a%26b%3Dc%23d%3Fe%20f%2Bg%2Fh%25"},
        QueryCase{"umlauts_utf8", [](auto& q) { q.eq("last_name", "Müller"); }, "GET",
                  "last_name=eq.M%C3%BCller"},
        QueryCase{"limit_offset_range", [](auto& q) { q.range(20, 29); }, "GET", "offset=20&limit=10"},
        QueryCase{"select_drops_blanks", [](auto& q) { q.select("identifier, title"); }, "GET",
                  "select=identifier,title"},
        QueryCase{"insert_one", [](auto& q) { q.insert(Json{{"a", 1}}).select(); }, "POST", "select=*"},
        QueryCase{"insert_list_names_columns",
                  [](auto& q) {
                    // The two objects have different keys, so the columns parameter names their
                    // union in order of first appearance: b and a from the first, then c from the
                    // second.
                    q.insert(Json::array({Json{{"b", 1}, {"a", 2}}, Json{{"a", 3}, {"c", 4}}})).select();
                  },
                  "POST", "columns=%22b%22,%22a%22,%22c%22&select=*"},
        QueryCase{"upsert_on_conflict",
                  [](auto& q) { q.upsert(Json{{"a", 1}}, "office_id, identifier").select(); }, "POST",
                  "on_conflict=office_id,identifier&select=*"},
        QueryCase{"patch_with_guard",
                  [](auto& q) { q.update(Json{{"status", "done"}}).eq("id", 5).eq("status", "requested").select(); },
                  "PATCH", "id=eq.5&status=eq.requested&select=*"},
        QueryCase{"delete_in", [](auto& q) { q.remove().in("id", {1, 2}); }, "DELETE", "id=in.(1,2)"},
        QueryCase{"head_count", [](auto& q) { q.eq("office_id", 7).head().countExact(); }, "HEAD",
                  "office_id=eq.7"}),
    [](const auto& info) { return std::string(info.param.name); });

// In a condition tree, dots part column, operator and value, while commas and parentheses part the
// conditions, so a value holding one of them needs quotes. The quotes are still raw here;
// percent-encoding comes with queryString().
TEST(TreeValues, QuoteWhatTheGrammarReserves) {
  struct C {
    const char* in;
    const char* out;
  };
  // Without the C++ escapes, back\slash becomes "back\\slash": the backslash is doubled inside the
  // quotes. Empty text becomes a pair of quotes, so the value does not vanish from the condition.
  for (const C& c : {C{"42", "42"}, C{"a.b", "\"a.b\""}, C{"10:00", "\"10:00\""}, C{"x,y", "\"x,y\""},
                     C{"(p)", "\"(p)\""}, C{"back\\slash", "\"back\\\\slash\""}, C{"", "\"\""},
                     C{"plain-text_1", "plain-text_1"}}) {
    EXPECT_EQ(pg::treeValue(QString::fromUtf8(c.in)).toStdString(), c.out) << c.in;
  }
  EXPECT_EQ(pg::cond("name", "eq", "a,b").toStdString(), "name.eq.\"a,b\"");
  EXPECT_EQ(pg::condIn("id", {1, 2}).toStdString(), "id.in.(1,2)");
  // Takes finished conditions and leaves them unquoted. This is the nested form, or(...), while
  // orWhere() writes the top-level parameter or=(...).
  EXPECT_EQ(pg::orGroup({"a.eq.1", "b.eq.2"}).toStdString(), "or(a.eq.1,b.eq.2)");
}

TEST(Headers, FollowTheKindOfCall) {
  auto value = [](const HeaderList& h, const char* name) -> std::string {
    for (const auto& [k, v] : h) {
      if (k == name) return v.toStdString();
    }
    return "<none>";
  };
  PostgrestQuery read(nullptr, "t");
  read.select().single();
  EXPECT_EQ(value(read.headers(), "Accept"), "application/vnd.pgrst.object+json");
  EXPECT_EQ(value(read.headers(), "Prefer"), "<none>");

  PostgrestQuery maybeRead(nullptr, "t");
  maybeRead.select().maybeSingle();  // reads pick the only row from a list
  // PostgREST answers a request for the object type with an error when no row matches, while a
  // list may simply be empty.
  EXPECT_EQ(value(maybeRead.headers(), "Accept"), "application/json");

  PostgrestQuery patch(nullptr, "t");
  // Unlike the read above, a write with maybeSingle() does ask for the object type. The select()
  // is what turns the preference into return=representation.
  patch.update(Json{{"x", 1}}).eq("id", 1).select().maybeSingle();
  EXPECT_EQ(value(patch.headers(), "Accept"), "application/vnd.pgrst.object+json");
  EXPECT_EQ(value(patch.headers(), "Prefer"), "return=representation");
  EXPECT_EQ(value(patch.headers(), "Content-Type"), "application/json");

  PostgrestQuery upsert(nullptr, "t");
  // Without a select() the upsert asks for return=minimal. The three preferences share one
  // comma-separated header, in a fixed order.
  upsert.upsert(Json::array({Json{{"x", 1}}}), "x").countExact();
  EXPECT_EQ(value(upsert.headers(), "Prefer"), "return=minimal,resolution=merge-duplicates,count=exact");

  PostgrestQuery del(nullptr, "t");
  del.remove().eq("id", 3);
  EXPECT_FALSE(del.body().has_value());
}

TEST(ServiceUrl, KeepsTheEncodingOfTheQuery) {
  // No request is made, so nothing has to listen at this address. The base ends in a slash and the
  // path below starts with one; the result must hold just one of them.
  BackendClient client(BackendSettings{QUrl(QStringLiteral("http://127.0.0.1:1/base/")), QStringLiteral("k")});
  PostgrestQuery q = client.from(QStringLiteral("appointment"));
  q.gt("updated_at", kTimestamp).in("name", {"a b", "c,d"});
  // The query arrives already encoded and must pass through unchanged: encoding it again would
  // turn %2B into %252B, decoding it would bring back the bare plus.
  const QUrl url = client.serviceUrl(QStringLiteral("/rest/v1/appointment"), q.queryString());
  EXPECT_EQ(url.toEncoded().toStdString(),
            "http://127.0.0.1:1/base/rest/v1/appointment?updated_at=gt.2024-05-01T10:00:00.123456%2B00:00"
            "&name=in.(a%20b,%22c,d%22)");
}

TEST(ContentRange, GivesTheTotal) {
  EXPECT_EQ(parseContentRangeTotal("0-24/3573"), 3573);
  // A total of zero is a known count and must stay distinct from the unknown total in the next
  // line, where the star stands after the slash.
  EXPECT_EQ(parseContentRangeTotal("*/0"), 0);
  EXPECT_EQ(parseContentRangeTotal("0-24/*"), std::nullopt);
  EXPECT_EQ(parseContentRangeTotal(""), std::nullopt);
}

TEST(ErrorBodies, BecomeTypedExceptions) {
  // The status comes from the reply, the code from the body: 409 and 23503 are kept side by side.
  // The null hint is read as empty text.
  auto pe = PostgrestException::fromReply(
      409, R"({"code":"23503","details":"Key (room_id)=(5) is not present in table \"room\".","hint":null,)"
           R"("message":"insert or update on table \"appointment\" violates foreign key constraint \"appointment_room_id_fkey\""})");
  EXPECT_EQ(pe.status(), 409);
  EXPECT_EQ(pe.code(), "23503");
  EXPECT_TRUE(pe.details().contains("table \"room\""));
  EXPECT_TRUE(pe.hint().isEmpty());

  // A body that is not JSON, such as a proxy's error page, must not throw while being parsed; its
  // text becomes the message.
  auto html = PostgrestException::fromReply(502, "<html>Bad gateway</html>");
  EXPECT_EQ(html.status(), 502);
  EXPECT_EQ(html.message(), "<html>Bad gateway</html>");

  // Both code and error_code are present here, and the textual error_code wins over the number.
  // The second body names the same things error and error_description.
  auto a1 = AuthException::fromReply(400, R"({"code":400,"error_code":"invalid_credentials","msg":"Invalid login credentials"})");
  EXPECT_EQ(a1.code(), "invalid_credentials");
  EXPECT_EQ(a1.message(), "Invalid login credentials");
  EXPECT_EQ(a1.statusText(), "400");
  auto a2 = AuthException::fromReply(400, R"({"error":"invalid_grant","error_description":"Invalid Refresh Token"})");
  EXPECT_EQ(a2.code(), "invalid_grant");
  EXPECT_EQ(a2.message(), "Invalid Refresh Token");
}

TEST(AuthUserOffice, ReadsTheOfficeIdTolerantly) {
  struct C {
    Json meta;
    std::optional<qint64> want;
  };
  // A fraction is cut, not rounded (12.9 gives 12), and text is trimmed before it is read.
  // Unreadable text, null and a missing entry all give no id rather than zero.
  for (const C& c : {C{Json{{"office_id", 12}}, 12}, C{Json{{"office_id", 12.9}}, 12},
                     C{Json{{"office_id", " 34 "}}, 34}, C{Json{{"office_id", "x"}}, std::nullopt},
                     C{Json{{"office_id", nullptr}}, std::nullopt}, C{Json::object(), std::nullopt}}) {
    AuthUser u;
    u.appMetadata = c.meta;
    EXPECT_EQ(u.officeId(), c.want) << c.meta.dump();
  }
}

}  // namespace
}  // namespace tolvane
