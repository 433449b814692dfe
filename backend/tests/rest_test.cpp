/*
 * Sends REST requests to a running local backend and compares the answers with what was stored,
 * recorded in the history and announced. Most tests create their rows through add() with the
 * practice's token, then read or change them over HTTP; where the answer alone is not enough, they
 * look into the tables through fx.backend(). Row counts and id lists are exact, so a test relies
 * on no other rows being in its tables. Columns kept encrypted are opened with the practice's key
 * before their values are compared. The check of the JSON text writer needs no backend.
 */
#include "backend_fixture.h"

#include "model/FieldCipher.h"
#include "rest/Engine.h"

using namespace tolvane;
using namespace tolvane::backend;
using namespace tolvane::backend::testing;

namespace {

class RestTest : public BackendTest {
 protected:
  // Keeps the order of the answer, so comparing the result checks the sorting as well as the
  // selection. The answer must be an array whose rows include the id column, so a select list has
  // to name it.
  QList<qint64> ids(const HttpResult& r) {
    QList<qint64> out;
    for (const auto& row : r.json()) out << row["id"].get<qint64>();
    return out;
  }
};

// Sends one value of each JSON kind, since the kinds must survive storage: false must not return
// as 0, nor an array as text.
TEST_F(RestTest, InsertReturnsStoredRowWithServerColumnsAndKinds) {
  const Json row = add("patient", {{"first_name", "Anna"}, {"last_name", "enc1:abc.def"}, {"deleted", false},
                                   {"previous_names", Json::array({Json{{"name", "B"}}})}, {"weight", 3.0}},
                       token);
  ASSERT_TRUE(row.is_object());
  EXPECT_TRUE(row["id"].is_number_integer());
  EXPECT_EQ(row["office_id"], fx.officeId());  // filled from the caller's practice
  EXPECT_TRUE(row["deleted"].is_boolean());
  EXPECT_TRUE(row["previous_names"].is_array());
  // 3.0 must come back as a float and not shrink to the integer 3.
  EXPECT_TRUE(row["weight"].is_number_float());
  // The format has a fixed width: six digits of microseconds and the offset +00:00, as in
  // 2025-03-05T09:00:00.123456+00:00. Comparing two such texts as strings therefore orders them by
  // time, which the checks further down rely on.
  const QString updated = fromStd(row["updated_at"].get<std::string>());
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}\\+00:00$"))
                  .match(updated).hasMatch()) << updated.toStdString();
  EXPECT_EQ(row["created_at"], row["updated_at"]);

  // Ids grow; a PATCH moves updated_at forward.
  const Json second = add("patient", {{"first_name", "Ben"}, {"last_name", "X"}}, token);
  EXPECT_GT(second["id"].get<qint64>(), row["id"].get<qint64>());
  auto r = send("PATCH", QStringLiteral("/rest/v1/patient?id=eq.%1&select=*").arg(row["id"].get<qint64>()),
                {{"first_name", "Anne"}}, token);
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.json()[0]["first_name"], "Anne");
  // A column the PATCH did not name keeps its value, and text that already starts with enc1: is
  // returned exactly as it was sent.
  EXPECT_EQ(r.json()[0]["last_name"], "enc1:abc.def");
  EXPECT_GT(r.json()[0]["updated_at"].get<std::string>(), row["updated_at"].get<std::string>());
}

TEST_F(RestTest, FiltersAndOrdering) {
  add("room", {{"name", "Raum A"}, {"capacity", 2}, {"deleted", false}}, token);
  add("room", {{"name", "raum b"}, {"capacity", 5}, {"deleted", true}}, token);
  add("room", {{"name", "Raum C"}, {"capacity", 9}}, token);
  add("room", {{"name", "Other"}, {"capacity", nullptr}}, token);
  // Ids in order of insertion: 0 is Raum A (2, not deleted), 1 is raum b (5, deleted), 2 is Raum C
  // (9, deleted unset), 3 is Other (capacity and deleted unset). The cases name rows by these
  // indexes.
  const QList<qint64> all = ids(get(QStringLiteral("/rest/v1/room?select=id&order=id.asc"), token));
  ASSERT_EQ(all.size(), 4);
  struct Case {
    const char* query;
    QList<int> expected;  // indexes into `all`
  };
  // The unset values decide many cases. capacity=neq.5 gives 0 and 2 but not 3, because a null
  // compares as neither equal nor unequal, and not.in drops row 3 likewise. deleted=eq.false finds
  // row 0 alone, while deleted=not.is.true also keeps 2 and 3. like tells "Raum" from "raum" and
  // ilike does not; "*" and an encoded "%" are both wildcards.
  const Case cases[] = {
      {"capacity=eq.5", {1}},
      {"capacity=neq.5", {0, 2}},
      {"capacity=gt.2", {1, 2}},
      {"capacity=gte.2&capacity=lt.9", {0, 1}},
      {"capacity=lte.5", {0, 1}},
      {"name=like.Raum*", {0, 2}},
      {"name=ilike.raum%25", {0, 1, 2}},
      {"capacity=is.null", {3}},
      {"deleted=is.true", {1}},
      {"deleted=eq.false", {0}},
      {"deleted=not.is.true", {0, 2, 3}},
      {"capacity=in.(2,9)", {0, 2}},
      {"capacity=not.in.(2,9)", {1}},
      {"or=(capacity.eq.2,name.eq.Other)", {0, 3}},
      {"or=(capacity.gt.8,and(capacity.gt.1,deleted.is.true))", {1, 2}},
      {"name=eq.%22Raum%20A%22", {0}},
  };
  for (const auto& c : cases) {
    // The case texts are already percent-encoded where needed and are appended as they are.
    // Results are sorted by id, so the expected indexes must be listed in rising order.
    auto r = get(QStringLiteral("/rest/v1/room?select=id&order=id.asc&") + QLatin1String(c.query), token);
    ASSERT_EQ(r.status, 200) << c.query << " " << r.body.toStdString();
    QList<qint64> want;
    for (int i : c.expected) want << all[i];
    EXPECT_EQ(ids(r), want) << c.query;
  }
  // Ordering with nulls placement, several keys, limit and offset.
  EXPECT_EQ(ids(get("/rest/v1/room?select=id&order=capacity.desc.nullslast", token)),
            (QList<qint64>{all[2], all[1], all[0], all[3]}));
  // Row 3 has no capacity and comes first, then 2, 5 and 9.
  EXPECT_EQ(ids(get("/rest/v1/room?select=id&order=capacity.asc.nullsfirst", token)),
            (QList<qint64>{all[3], all[0], all[1], all[2]}));
  // The full order is 0 (false), 1 (true), then the unset rows by falling id: 3, 2. Skipping one
  // and taking two leaves 1 and 3.
  EXPECT_EQ(ids(get("/rest/v1/room?select=id&order=deleted.asc.nullslast,id.desc&limit=2&offset=1", token)),
            (QList<qint64>{all[1], all[3]}));
  // A column list keeps exactly the asked columns.
  auto r = get("/rest/v1/room?select=name,capacity&id=eq." + QString::number(all[0]), token);
  // The id is used in the filter but not selected, so it must not appear in the answer.
  EXPECT_EQ(r.json(), Json::parse(R"([{"name":"Raum A","capacity":2}])"));
}

// Reads the way a sync does: everything after a known position, which is a pair of timestamp and
// id. The id breaks ties, so rows sharing a timestamp are neither skipped nor read twice.
TEST_F(RestTest, DeltaPageShapeWithQuotedTimestamps) {
  QList<Json> rows;
  for (int i = 0; i < 3; ++i) rows << add("treatment", {{"name", "T"}, {"duration", 30}}, token);
  const QString t1 = fromStd(rows[1]["updated_at"].get<std::string>());
  // The quotes keep the dots and colons of the timestamp apart from the filter's own syntax, and
  // encoding turns its "+" into %2B.
  const QByteArray enc = QUrl::toPercentEncoding(QStringLiteral("\"") + t1 + QStringLiteral("\""));
  // All three values go into one arg() call, which fills the markers in a single pass. With
  // chained calls the encoded quote %22 in the timestamp would itself be taken for a marker.
  const QString q = QStringLiteral("/rest/v1/treatment?select=*&office_id=eq.%1&updated_at=gt.2000-01-01T00:00:00.000Z"
                                   "&or=(updated_at.gt.%2,and(updated_at.eq.%2,id.gt.%3))"
                                   "&order=updated_at.asc.nullslast,id.asc.nullslast&limit=1000")
                        .arg(QString::number(fx.officeId()), QString::fromLatin1(enc),
                             QString::number(rows[0]["id"].get<qint64>()));
  auto r = get(q, token);
  ASSERT_EQ(r.status, 200) << q.toStdString() << " " << r.body.toStdString();
  // The position is the second row's time with the first row's id. The second row has that same
  // time and a higher id, so it is included; the third follows it; the first is left out, as its
  // id is not greater than itself.
  EXPECT_EQ(ids(r), (QList<qint64>{rows[1]["id"].get<qint64>(), rows[2]["id"].get<qint64>()}));
  // A raw "+" is a blank, as in any query text: the timestamp no longer parses as that instant.
  QString raw = QStringLiteral("/rest/v1/treatment?select=id&updated_at=eq.") + t1;
  EXPECT_EQ(ids(get(raw, token)), QList<qint64>{});
  raw = QStringLiteral("/rest/v1/treatment?select=id&updated_at=eq.") + QString::fromLatin1(QUrl::toPercentEncoding(t1));
  // With the "+" encoded, the same timestamp finds its row without quotes.
  EXPECT_EQ(ids(get(raw, token)), QList<qint64>{rows[1]["id"].get<qint64>()});
}

TEST_F(RestTest, SingleObjectAndCounts) {
  const Json a = add("room", {{"name", "A"}}, token);
  add("room", {{"name", "B"}}, token);
  const QList<QPair<QByteArray, QByteArray>> single{{"Accept", "application/vnd.pgrst.object+json"}};
  auto one = get(QStringLiteral("/rest/v1/room?select=name&id=eq.%1").arg(a["id"].get<qint64>()), token, single);
  EXPECT_EQ(one.status, 200);
  EXPECT_EQ(one.json(), Json::parse(R"({"name":"A"})"));
  // Asking for a single object fails both ways: the first path matches no row, the second matches
  // two.
  for (const char* q : {"/rest/v1/room?select=*&id=eq.999999", "/rest/v1/room?select=*"}) {
    auto r = get(QLatin1String(q), token, single);
    EXPECT_EQ(r.status, 406) << q;
    EXPECT_EQ(r.json()["code"], "PGRST116");
  }
  // A PATCH that would touch no row as a single object: 406, nothing written.
  auto patch = fx.request("PATCH", "/rest/v1/room?id=eq.999999&select=*", R"({"name":"X"})", token,
                          {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}});
  EXPECT_EQ(patch.status, 406);

  auto head = fx.request("HEAD", "/rest/v1/room", {}, token, {{"Prefer", "count=exact"}});
  EXPECT_EQ(head.status, 200);
  // Rows 0 to 1 of 2. A HEAD request has no body, so this header is the whole answer.
  EXPECT_EQ(head.header("Content-Range"), "0-1/2");
  EXPECT_TRUE(head.body.isEmpty());
  auto none = fx.request("HEAD", "/rest/v1/room?name=eq.none", {}, token, {{"Prefer", "count=exact"}});
  // With no row there is no range to name, so "*" stands in its place before the total 0.
  EXPECT_EQ(none.header("Content-Range"), "*/0");
  auto headPaged = fx.request("HEAD", "/rest/v1/room?limit=1&offset=1", {}, token, {{"Prefer", "count=exact"}});
  // limit and offset narrow the range but not the total: the one row at position 1, of 2 in all.
  EXPECT_EQ(headPaged.header("Content-Range"), "1-1/2");
  auto paged = get("/rest/v1/room?select=id&limit=1&offset=1", token, {{"Prefer", "count=exact"}});
  EXPECT_EQ(paged.header("Content-Range"), "1-1/2");
}

// Follows one row, idA, through insert, merge, conflict and delete, so the order of the steps
// matters.
TEST_F(RestTest, BulkInsertWithColumnsUpsertAndDelete) {
  auto r = fx.request("POST", "/rest/v1/room?columns=%22name%22,%22floor%22&select=*",
                      R"([{"name":"A","floor":1,"ignored":true},{"name":"B","floor":2}])", token,
                      {{"Prefer", "return=representation"}});
  ASSERT_EQ(r.status, 201) << r.body.toStdString();
  ASSERT_EQ(r.json().size(), 2u);
  // A key outside the columns list is dropped, and the row is still stored.
  EXPECT_FALSE(r.json()[0].contains("ignored"));
  const qint64 idA = r.json()[0]["id"].get<qint64>();

  // return=minimal gives no body.
  auto minimal = fx.request("POST", "/rest/v1/room", R"({"name":"C"})", token, {{"Prefer", "return=minimal"}});
  EXPECT_EQ(minimal.status, 201);
  EXPECT_TRUE(minimal.body.isEmpty());

  // Upsert on the primary key merges into the existing row.
  const Json up = Json::array({Json{{"id", idA}, {"name", "A2"}}, Json{{"name", "D"}}});
  // The body mixes a row with a known id and one without. The first is merged and the second is
  // new, and the request as a whole answers 201.
  auto u = send("POST", "/rest/v1/room?on_conflict=id&select=*", up, token,
                {{"Prefer", "return=representation,resolution=merge-duplicates"}});
  ASSERT_EQ(u.status, 201) << u.body.toStdString();
  EXPECT_EQ(u.json()[0]["id"], idA);
  EXPECT_EQ(u.json()[0]["name"], "A2");
  // The merge touches the named columns only: the floor was not sent and keeps the 1 from the
  // first insert.
  EXPECT_EQ(u.json()[0]["floor"], 1);
  // Without the resolution a duplicate id is a 23505 conflict.
  auto dup = send("POST", "/rest/v1/room", Json{{"id", idA}, {"name", "again"}}, token);
  EXPECT_EQ(dup.status, 409);
  EXPECT_EQ(dup.json()["code"], "23505");

  auto del = fx.request("DELETE", QStringLiteral("/rest/v1/room?id=eq.%1").arg(idA), {}, token,
                        {{"Prefer", "return=representation"}});
  // With return=representation a delete answers 200 and the removed rows; other tests that do not
  // ask for them get 204.
  EXPECT_EQ(del.status, 200);
  EXPECT_EQ(del.json()[0]["id"], idA);
  EXPECT_EQ(get(QStringLiteral("/rest/v1/room?id=eq.%1").arg(idA), token).json().size(), 0u);
}

TEST_F(RestTest, ErrorMapping) {
  const Json room = add("room", {{"name", "R"}}, token);
  // A null body means that the request is sent without one.
  struct Case {
    QByteArray method;
    const char* path;
    const char* body;
    int status;
    const char* code;
  };
  // Clients act on the code as well as the status. PGRST codes stand for requests that could not
  // be understood or name something unknown, such as a table, function or relation; the five-digit
  // ones are PostgreSQL's own, here a broken reference (23503) and a missing permission (42501).
  const Case cases[] = {
      {"GET", "/rest/v1/no_such_table", nullptr, 404, "PGRST205"},
      {"GET", "/rest/v1/room?capacity=zz.1", nullptr, 400, "PGRST100"},
      {"GET", "/rest/v1/room?or=(capacity.eq.1", nullptr, 400, "PGRST100"},
      {"GET", "/rest/v1/room?order=name.sideways", nullptr, 400, "PGRST100"},
      {"GET", "/rest/v1/room?na%27me=eq.1", nullptr, 400, "PGRST100"},
      {"GET", "/rest/v1/room?select=*,patient(*)", nullptr, 400, "PGRST200"},
      {"GET", "/rest/v1/room?patient.id=eq.1", nullptr, 400, "PGRST108"},
      {"POST", "/rest/v1/rpc/no_such_function", "{}", 404, "PGRST202"},
      {"POST", "/rest/v1/appointment", R"({"room_id":987654,"start":"x"})", 409, "23503"},
      {"POST", "/rest/v1/gkv_payer", R"({"ik":"1"})", 403, "42501"},
  };
  for (const auto& c : cases) {
    auto r = fx.request(c.method, QLatin1String(c.path), c.body ? QByteArray(c.body) : QByteArray(), token);
    EXPECT_EQ(r.status, c.status) << c.path << " " << r.body.toStdString();
    // The default makes a reply object without a code fail as a mismatch that names the path,
    // instead of ending the test with an exception.
    EXPECT_EQ(r.json().value("code", Json("")), c.code) << c.path;
    // All four keys must be present in every error, even where one has nothing to say.
    EXPECT_TRUE(r.json().contains("message") && r.json().contains("details") && r.json().contains("hint")) << c.path;
  }
  // The foreign key error names the referenced table in its details.
  auto fk = fx.request("POST", "/rest/v1/appointment", R"({"room_id":987654})", token);
  EXPECT_EQ(fk.json()["details"], "Key (room_id)=(987654) is not present in table \"room\".");
  // Deleting a referenced row is refused with 23503.
  add("appointment", {{"room_id", room["id"]}}, token);
  // The appointment added just before points to this room, so deleting the room would leave it
  // with a broken reference.
  auto del = fx.request("DELETE", QStringLiteral("/rest/v1/room?id=eq.%1").arg(room["id"].get<qint64>()), {}, token);
  EXPECT_EQ(del.status, 409);
  EXPECT_EQ(del.json()["code"], "23503");
}

// A call hands over the parent's complete set of rows. What was stored before is gone afterwards,
// so a row the caller leaves out is deleted.
TEST_F(RestTest, ReplaceChildRowsReplacesTheParentsSet) {
  const Json therapist = add("therapist", {{"first_name", "T"}}, token);
  const qint64 tid = therapist["id"].get<qint64>();
  auto call = [&](const Json& rows) {
    const Json body{{"p_table", "therapist_working_hours"}, {"p_parent_column", "therapist_id"},
                    {"p_parent_id", tid}, {"p_rows", rows}};
    return fx.request("POST", "/rest/v1/rpc/replace_child_rows", jsonText(body).toUtf8(), token);
  };
  // The first row claims a therapist and a practice that are not the real ones. For this table
  // both are overwritten and not refused, unlike the service block items further down, where a row
  // naming another practice answers 403.
  auto first = call(Json::parse(R"([{"weekday":1,"start_time":"08:00","end_time":"12:00","therapist_id":999,"office_id":424242},
                                   {"weekday":2,"start_time":"09:00","end_time":"13:00"}])"));
  ASSERT_EQ(first.status, 200) << first.body.toStdString();
  ASSERT_EQ(first.json().size(), 2u);
  EXPECT_EQ(first.json()[0]["therapist_id"], tid);  // forced to the parent
  EXPECT_EQ(first.json()[0]["office_id"], therapist["office_id"]);  // the therapist's practice, not the client's word
  const qint64 oldMax = first.json()[1]["id"].get<qint64>();
  auto second = call(Json::parse(R"([{"weekday":3,"start_time":"10:00","end_time":"11:00"}])"));
  ASSERT_EQ(second.json().size(), 1u);
  // The new row gets a fresh id above the old ones: rows are replaced, not updated in place, so an
  // id of a child row does not outlast the next call.
  EXPECT_GT(second.json()[0]["id"].get<qint64>(), oldMax);
  EXPECT_EQ(fx.backend().rows("therapist_working_hours").size(), 1u);
  // An empty list is a valid set and clears the parent's rows.
  EXPECT_EQ(call(Json::array()).json(), Json::array());
  EXPECT_EQ(fx.backend().rows("therapist_working_hours").size(), 0u);

  // Only the known table / parent-column pairs.
  for (const char* bad : {R"({"p_table":"patient","p_parent_column":"office_id","p_parent_id":1,"p_rows":[]})",
                          R"({"p_table":"therapist_working_hours","p_parent_column":"id; DROP TABLE x","p_parent_id":1,"p_rows":[]})"}) {
    // The first body names a table that may not be replaced this way, the second a parent column
    // that is no known column. Both names must match a known pair, whatever the other fields say.
    auto r = fx.request("POST", "/rest/v1/rpc/replace_child_rows", bad, token);
    EXPECT_EQ(r.status, 400) << bad;
  }
}

TEST_F(RestTest, ServiceBlockItemsAreReplacedOnlyUnderABlockOfTheCallersPractice) {
  const auto other = fx.createPractice(QStringLiteral("chef@praxis-b.test"), QStringLiteral("passwort-b-123"));
  const QString otherToken = fx.signIn(other);
  const qint64 own = add("heilpraktiker_service_block", {{"name", "Erstbehandlung"}}, token)["id"].get<qint64>();
  const qint64 foreign = add("heilpraktiker_service_block", {{"name", "Fremd"}}, otherToken)["id"].get<qint64>();
  // Takes the token as well as the block, so the same call can be tried by the owner and by the
  // other practice.
  const auto call = [&](qint64 block, const Json& rows, const QString& tok) {
    const Json body{{"p_table", "heilpraktiker_service_block_item"}, {"p_parent_column", "block_id"},
                    {"p_parent_id", block}, {"p_rows", rows}};
    return fx.request("POST", "/rest/v1/rpc/replace_child_rows", jsonText(body).toUtf8(), tok);
  };
  const Json item{{"type", "GebüH"}, {"code", "1"}, {"name", "Erstuntersuchung"}, {"price_cents", 2050}, {"sort_order", 0}};
  const HttpResult stored = call(own, Json::array({item}), token);
  ASSERT_EQ(stored.status, 200) << stored.body.toStdString();
  // The item was sent without a block; the link comes from p_parent_id.
  EXPECT_EQ(stored.json()[0]["block_id"], own);

  // A row naming another practice is refused, and nothing of the set changes.
  Json smuggled = item;
  smuggled["office_id"] = other.officeId;
  // The correct row stands before the refused one, so this also shows that the set is stored whole
  // or not at all. The one item left below is the one from the first call.
  EXPECT_EQ(call(own, Json::array({item, smuggled}), token).status, 403);
  EXPECT_EQ(fx.backend().rows("heilpraktiker_service_block_item").size(), 1u);
  // Another practice's block is no parent for this caller.
  EXPECT_EQ(call(foreign, Json::array({item}), token).status, 403);
  // An empty list would clear the set. It needs the same right to the parent as writing rows does,
  // though there is no row to check.
  EXPECT_EQ(call(own, Json::array(), otherToken).status, 403);
  EXPECT_EQ(fx.backend().rows("heilpraktiker_service_block_item").size(), 1u);
}

TEST_F(RestTest, AnAppointmentsFeePositionsAreReplacedUnderItsOwnPracticeOnly) {
  const auto other = fx.createPractice(QStringLiteral("chef@praxis-c.test"), QStringLiteral("passwort-c-123"));
  const QString otherToken = fx.signIn(other);
  // Builds a therapist and an appointment under the given token, so that both belong to that
  // token's practice and the reference between them holds.
  const auto appointmentOf = [&](const QString& tok) {
    const Json therapist = add("therapist", {{"first_name", "T"}}, tok);
    return add("appointment",
               {{"therapist_id", therapist["id"]},
                {"start", "2025-03-05T09:00:00.000Z"},
                {"end", "2025-03-05T09:30:00.000Z"},
                {"status", "planned"},
                {"type", "heilpraktiker"}},
               tok)["id"]
        .get<qint64>();
  };
  const qint64 own = appointmentOf(token);
  const qint64 foreign = appointmentOf(otherToken);
  const auto call = [&](qint64 appointment, const Json& rows, const QString& tok) {
    const Json body{{"p_table", "appointment_heilpraktiker_item"}, {"p_parent_column", "appointment_id"},
                    {"p_parent_id", appointment}, {"p_rows", rows}};
    return fx.request("POST", "/rest/v1/rpc/replace_child_rows", jsonText(body).toUtf8(), tok);
  };
  // Mixes real columns with fields the client has no say in: an id, the other practice's
  // appointment as parent, and a name that is no column. The call must succeed and set these right
  // instead of refusing the row.
  const Json item{{"id", 987654},          {"appointment_id", foreign}, {"type", "GOÄ"},
                  {"code", "1"},           {"name", "Beratung"},        {"price_cents", 1234},
                  {"is_analog", true},     {"sort_order", 0},           {"deleted", false},
                  {"not_a_column", "kept?"}};
  const HttpResult stored = call(own, Json::array({item}), token);
  ASSERT_EQ(stored.status, 200) << stored.body.toStdString();
  ASSERT_EQ(stored.json().size(), 1u);
  const Json row = stored.json()[0];
  // Reading with a null default turns a missing column into a mismatch with a message. The foreign
  // appointment in the row is replaced by p_parent_id, whereas a foreign office_id, tried below,
  // is refused.
  EXPECT_EQ(row.value("appointment_id", Json(nullptr)), own) << "forced to the parent appointment: " << row.dump();
  EXPECT_EQ(row.value("office_id", Json(nullptr)), fx.officeId()) << "the caller's practice";
  EXPECT_NE(row.value("id", Json(nullptr)), 987654) << "the client's id is dropped";
  EXPECT_FALSE(row.contains("not_a_column"));

  // A row naming another practice, and another practice's appointment, are refused.
  Json smuggled = item;
  smuggled["office_id"] = other.officeId;
  EXPECT_EQ(call(own, Json::array({smuggled}), token).status, 403);
  EXPECT_EQ(call(foreign, Json::array({item}), token).status, 403);
  EXPECT_EQ(call(own, Json::array(), otherToken).status, 403);
  // None of the three refused calls added, replaced or cleared anything: the item from the first
  // call is still the only one.
  EXPECT_EQ(fx.backend().rows("appointment_heilpraktiker_item").size(), 1u);
}

TEST_F(RestTest, ChangesAreRecordedWithTheActorHeaders) {
  // Base64 carries the umlauts through an HTTP header as plain ASCII; the history must hold the
  // decoded name.
  const QByteArray name = QByteArray("Jörg Müller").toBase64();
  auto r = fx.request("POST", "/rest/v1/room?select=*", R"({"name":"R"})", token,
                      {{"Prefer", "return=representation"}, {"x-actor-name-b64", name}, {"x-actor-role", "therapist"},
                       {"x-actor-source", "questionnaire"}});
  ASSERT_EQ(r.status, 201);
  const Json log = get("/rest/v1/audit_log?select=*&table_name=eq.room&order=created_at.desc", token).json();
  // One insert makes one entry, so the ordering in the query has nothing to sort.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["actor_name"], "Jörg Müller");
  EXPECT_EQ(log[0]["actor_role"], "therapist");
  EXPECT_EQ(log[0]["source"], "questionnaire");
  EXPECT_EQ(log[0]["operation"], "insert");
  EXPECT_EQ(log[0]["record_id"], r.json()[0]["id"]);
  // changes maps each column to an object with its old and new value.
  EXPECT_EQ(log[0]["changes"]["name"]["new"], "R");
  // Users cannot write the history.
  auto w = fx.request("POST", "/rest/v1/audit_log", R"({"table_name":"x"})", token);
  EXPECT_EQ(w.status, 403);
}

// A mail the server writes itself names the patient in its text: the row
// and its history copy keep that under the practice's key, as the devices'
// rows are.
TEST_F(RestTest, TheHistoryOfAMailTheServerWroteHoldsNoPatientInClear) {
  // Inserted and then updated in clear, directly through the backend. The update matters because
  // its history entry holds the text twice, as old and as new value.
  const Json mail = fx.backend().insertRow(
      QStringLiteral("sent_email"),
      Json{{"office_id", fx.officeId()}, {"status", "pending"}, {"recipient_email", "greta@example.test"},
           {"subject", "Ihre Termine"}, {"body", "<p>Hallo Greta Ziegenhals,</p>"},
           {"metadata", Json{{"body_text", "Hallo Greta Ziegenhals,"}}}});
  fx.backend().updateRow(QStringLiteral("sent_email"), mail["id"].get<qint64>(),
                         Json{{"body", "<p>Liebe Greta Ziegenhals,</p>"}});
  // The history is searched as one text, so a name left readable in any column or nested value is
  // found.
  const std::string history = fx.backend().rows(QStringLiteral("audit_log")).dump();
  EXPECT_EQ(history.find("Greta"), std::string::npos);
  EXPECT_EQ(history.find("greta@"), std::string::npos);
  // The mail itself as stored, and as a device of the practice reads it.
  const std::string stored = fx.backend().row(QStringLiteral("sent_email"), mail["id"].get<qint64>()).dump();
  EXPECT_EQ(stored.find("Greta"), std::string::npos) << stored;
  EXPECT_EQ(stored.find("greta@"), std::string::npos) << stored;
  // openedRow returns the same row decrypted. With the two searches above it shows that the text
  // is hidden in storage but not lost.
  const Json opened = fx.backend().openedRow(QStringLiteral("sent_email"), mail["id"].get<qint64>());
  EXPECT_EQ(opened["body"], "<p>Liebe Greta Ziegenhals,</p>");
  EXPECT_EQ(opened["recipient_email"], "greta@example.test");
  EXPECT_EQ(opened["metadata"]["body_text"], "Hallo Greta Ziegenhals,");
  EXPECT_EQ(opened["status"], "pending");
  // Opened with the practice's key, the copy is the text that was written.
  const FieldCipher practice(fx.practiceKey(fx.officeId()));
  // The checks inside the loop run only if a matching entry exists; without this flag a missing
  // history entry would pass the test.
  bool found = false;
  for (const Json& entry : fx.backend().rows(QStringLiteral("audit_log")))
    if (entry["table_name"] == "sent_email" && entry["operation"] == "update") {
      // Old and new value are encrypted separately, so each must open with the practice's key by
      // itself.
      const Json& body = entry["changes"]["body"];
      EXPECT_EQ(practice.decryptText(fromStd(body["new"].get<std::string>())), QStringLiteral("<p>Liebe Greta Ziegenhals,</p>"));
      EXPECT_EQ(practice.decryptText(fromStd(body["old"].get<std::string>())), QStringLiteral("<p>Hallo Greta Ziegenhals,</p>"));
      found = true;
    }
  EXPECT_TRUE(found);
}

TEST_F(RestTest, TheHistoryHoldsEachChangedColumnWithItsOldAndNewValue) {
  // The values hold what JSON text has to escape or keep apart: quotes, a backslash, letters
  // beyond ASCII, a fraction and a null inside an array.
  const Json added = add("patient", {{"first_name", "Anna \"Ann\" Groß"}, {"last_name", "L\\M"}, {"weight", 3.5},
                                     {"previous_names", Json::array({Json{{"name", "B"}, {"since", nullptr}}})}},
                         token);
  const QString one = QStringLiteral("/rest/v1/patient?id=eq.%1").arg(added["id"].get<qint64>());
  // The last name is sent again unchanged: only the first name changes.
  auto patch = send("PATCH", one + QStringLiteral("&select=*"), {{"first_name", "Anne"}, {"last_name", "L\\M"}}, token);
  ASSERT_EQ(patch.status, 200);
  const Json updated = patch.json()[0];
  // Deleted without asking for the row back, so the history is the only place left that holds its
  // last values.
  ASSERT_EQ(send("DELETE", one, Json::object(), token, {}).status, 204);

  const HttpResult history = get(QStringLiteral("/rest/v1/audit_log?select=*&table_name=eq.patient&order=id.asc"), token);
  ASSERT_EQ(history.status, 200);
  // The stored text is what writing the parsed rows again gives.
  const Json log = history.json();
  // Compared byte by byte, so spacing, escapes and number forms must match too, not just the
  // parsed values.
  EXPECT_EQ(history.body.toStdString(), log.dump());
  ASSERT_EQ(log.size(), 3u);

  // The row before and after each step. An insert has no before and a delete no after, and the
  // null side then stands for every column.
  struct Case {
    const char* operation;
    Json old;  // null: the column had no value before
    Json now;  // null: the column has none after
  };
  const Case cases[] = {{"insert", nullptr, added}, {"update", added, updated}, {"delete", updated, nullptr}};
  // What a writer put into the encrypted columns in clear is kept under the
  // practice's key: nothing of the patient stands readable in the history.
  EXPECT_EQ(history.body.indexOf("Anna"), -1);
  EXPECT_EQ(history.body.indexOf("Groß"), -1);
  const FieldCipher practice(fx.practiceKey(fx.officeId()));
  // Works on a copy and decrypts the encrypted sides in place, leaving plain values as they are,
  // so that the result can be compared with rows as the REST interface returned them.
  const auto openedChanges = [&](const Json& changes) {
    Json out = changes;
    for (auto column = out.begin(); column != out.end(); ++column)
      for (const char* side : {"old", "new"}) {
        Json& value = (*column)[side];
        if (!FieldCipher::isEncrypted(value)) continue;
        const QString text = practice.decryptText(fromStd(value.get<std::string>()));
        const auto parsed = parseJsonText(text);
        // An encrypted array or object was stored as its JSON text and is parsed back here. Other
        // text stays a string even if it parses: a name such as "12" must not turn into a number.
        value = parsed && (parsed->is_array() || parsed->is_object()) ? *parsed : Json(toStd(text));
      }
    return out;
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].operation);
    // The log was read in order of id, so entry i belongs to case i.
    const Json& entry = log[i];
    EXPECT_EQ(entry["operation"], cases[i].operation);
    EXPECT_EQ(entry["record_id"], added["id"]);
    EXPECT_EQ(entry["office_id"], fx.officeId());
    EXPECT_EQ(entry["user_id"], toStd(fx.admin().userId));
    // No actor headers were sent, so the name stays null while the user id still tells who wrote.
    EXPECT_TRUE(entry["actor_name"].is_null());
    const Json changes = openedChanges(entry["changes"]);
    if (cases[i].operation == std::string("update")) {
      // The comparison is exact: the last name, sent again with the same value, is missing, and so
      // is updated_at, although a PATCH moves it.
      EXPECT_EQ(changes, (Json{{"first_name", {{"old", "Anna \"Ann\" Groß"}, {"new", "Anne"}}}}));
      continue;
    }
    // An insert or delete names every column of the row, in the row's order.
    const Json& row = cases[i].now.is_null() ? cases[i].old : cases[i].now;
    // Both key lists are compared first, so a column missing from the history fails here before
    // the values are looked up by name.
    std::vector<std::string> columns, changed;
    for (auto it = row.begin(); it != row.end(); ++it) columns.push_back(it.key());
    for (auto it = changes.begin(); it != changes.end(); ++it) changed.push_back(it.key());
    EXPECT_EQ(changed, columns);
    for (const std::string& column : columns) {
      EXPECT_EQ(changes[column].at("old"), cases[i].old.is_null() ? Json(nullptr) : cases[i].old[column]) << column;
      EXPECT_EQ(changes[column].at("new"), cases[i].now.is_null() ? Json(nullptr) : cases[i].now[column]) << column;
    }
  }
}

// storedText and jsonText must agree to the byte, since the history test above compares stored
// text with what writing the parsed rows again gives.
TEST(StoredText, IsTheTextTheJsonWriterGives) {
  // Picks the values where two writers could differ: the largest unsigned 64-bit number, fractions
  // and exponents, control characters next to \x7f, letters of several bytes, empty containers,
  // and keys that need escaping themselves.
  const Json cases[] = {
      nullptr,
      true,
      Json(-42),
      Json(std::uint64_t(18446744073709551615u)),
      0.1,
      1e300,
      "",
      "quote \" backslash \\ slash / tab \t newline \n bell \x07 unit \x1f delete \x7f",
      "Größe 🔐",
      Json::object(),
      Json::array(),
      Json{{"id", 7}, {"a\"b", Json::array({1, 2.5, nullptr, "x"})}, {"ü", Json{{"nested", Json::object()}}}},
      Json::array({Json::array(), Json::object(), false}),
  };
  for (const Json& value : cases) EXPECT_EQ(storedText(value), jsonText(value)) << value.dump();
  // Text that is no UTF-8 is refused as the writer refuses it.
  EXPECT_THROW(storedText(Json(std::string("\xff"))), Json::type_error);
}

// A set of rows must take effect in three places together: the table, the history and the
// rowChanged signal. The first half checks all three after a success, the second after a refusal.
TEST_F(RestTest, ServiceRowsInsertedTogetherAreStoredAnnouncedAndRecordedOrAllRefused) {
  QStringList announced;
  QObject::connect(&fx.backend(), &LocalBackend::rowChanged, &fx.backend(),
                   [&](const QString& table, const QString& type, qint64, const Json& record, const Json&) {
                     // Reads the name with a default, so a record without one gives an empty name
                     // and not an exception.
                     announced << table + QLatin1Char(' ') + type + QLatin1Char(' ') +
                                      QString::fromStdString(record.value("name", std::string()));
                   });
  const Json stored = fx.backend().insertRows(
      "room", Json::array({Json{{"office_id", fx.officeId()}, {"name", "A"}}, Json{{"office_id", fx.officeId()}, {"name", "B"}},
                           Json{{"office_id", fx.officeId()}, {"name", "C"}, {"capacity", 4}}}));
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_LT(stored[0]["id"].get<qint64>(), stored[1]["id"].get<qint64>());
  EXPECT_LT(stored[1]["id"].get<qint64>(), stored[2]["id"].get<qint64>());
  // Rows stored in one call still get rising timestamps, which lets a sync that pages by
  // updated_at order them.
  EXPECT_LT(stored[0]["updated_at"].get<std::string>(), stored[2]["updated_at"].get<std::string>());
  // The returned rows must equal the stored ones in full, including the columns the server filled
  // in.
  for (const Json& row : stored) EXPECT_EQ(fx.backend().row("room", row["id"].get<qint64>()), row);
  EXPECT_EQ(announced, QStringList({"room INSERT A", "room INSERT B", "room INSERT C"}));
  // Collects the room entries in the order the history returns them, so the comparison also checks
  // that they were recorded in the order of insertion.
  const auto historyIds = [&] {
    QList<qint64> ids;
    for (const Json& entry : fx.backend().rows("audit_log"))
      if (entry["table_name"] == "room") ids << entry["record_id"].get<qint64>();
    return ids;
  };
  EXPECT_EQ(historyIds(), QList<qint64>({stored[0]["id"].get<qint64>(), stored[1]["id"].get<qint64>(),
                                         stored[2]["id"].get<qint64>()}));

  // A refused row (its id is taken) leaves none of the others stored.
  announced.clear();
  // The first row is valid by itself and the second repeats a stored id. D must therefore leave no
  // row, no history entry and no signal.
  EXPECT_THROW(fx.backend().insertRows("room", Json::array({Json{{"office_id", fx.officeId()}, {"name", "D"}},
                                                            Json{{"office_id", fx.officeId()}, {"id", stored[0]["id"]}}})),
               std::runtime_error);
  EXPECT_EQ(fx.backend().rows("room").size(), 3u);
  EXPECT_EQ(historyIds().size(), 3);
  EXPECT_TRUE(announced.isEmpty()) << announced.join(", ").toStdString();
  // Looking up an id that does not exist gives null and does not throw.
  EXPECT_TRUE(fx.backend().row("room", stored[2]["id"].get<qint64>() + 1000).is_null());
}

// The last field is how often a fault applies: 1 hits the next matching request and is then used
// up, -1 stays until it is cleared.
TEST_F(RestTest, FaultInjection) {
  fx.addFault({QStringLiteral("^/rest/v1/room"), {}, 0, 503, false, 1});
  EXPECT_EQ(get("/rest/v1/room", token).status, 503);
  EXPECT_EQ(get("/rest/v1/room", token).status, 200);
  // The network layer may resend an idempotent request once after a drop,
  // so the drop stays until cleared.
  fx.addFault({QStringLiteral("^/rest/v1/room"), {}, 0, 0, true, -1});
  // Status 0 means that no HTTP answer arrived, as opposed to an error status such as the 503
  // above.
  EXPECT_EQ(get("/rest/v1/room", token).status, 0);
  EXPECT_EQ(get("/rest/v1/patient", token).status, 200);  // other paths are untouched
  // Needed before the next step: the lasting drop matches the same path and would hit that request
  // as well.
  fx.clearFaults();
  fx.addFault({QStringLiteral("^/rest/v1/room"), QStringLiteral("GET"), 50, 0, false, 1});
  // This fault sets no status and drops nothing, so the real answer must still get through.
  EXPECT_EQ(get("/rest/v1/room", token).status, 200);
}

}  // namespace
