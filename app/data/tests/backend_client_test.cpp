// The client against the real local backend over HTTP (in-process, port 0).
#include "data/client/BackendClient.h"
#include "data/client/BackendErrors.h"
#include "data/services/PublicConfigService.h"

#include "server/LocalBackendFixture.h"

#include <QCoreApplication>
#include <QTimer>
#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include "core/tests/TaskWait.h"

#include <algorithm>

namespace tolvane {
namespace {

// Keeps the order of the rows, so comparing the result with a list checks the sorting too. Each
// row needs an id, since at() throws without one; queries passed through here must select it.
QList<qint64> idsOf(const Json& rows) {
  QList<qint64> ids;
  for (const auto& r : rows) ids << r.at("id").get<qint64>();
  return ids;
}

// Collects the session events the client publishes.
struct EventLog {
  // The lambda holds the address of this log, so it must not be copied or moved after
  // construction. Events arrive through the event loop, so run processEvents() before comparing
  // them.
  explicit EventLog(AuthClient& auth)
      : sub(auth.changes().listen([this](const AuthState& s) { events << s.event; })) {}
  QList<AuthChangeEvent> events;
  Subscription sub;
};

// Each test gets its own backend and a client that starts signed out. Tests that read or write
// tables call signIn() first.
class BackendClientTest : public ::testing::Test {
 protected:
  BackendClientTest()
      : client(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)}) {}

  // Returns once the session is held; its SignedIn event may still be waiting for the event loop.
  void signIn() {
    testing::await(client.auth().signInWithPassword(fx.admin().email, fx.admin().password));
  }
  qint64 office() const { return fx.officeId(); }

  // Six patients with names chosen to tell the filters apart.
  QList<qint64> seedPatients() {
    // Needs a signed-in client. The ids come back in the order of insertion, and the patient at
    // position p has p + 1 visits; the filter cases below count on both.
    Json rows = Json::array();
    struct P {
      const char* last;
      const char* first;
      int visits;
      // Json rather than text, so that one patient can have a null city.
      Json city;
    };
    // The umlaut tests the encoding, the lowercase "berlin-Mitte" the case-insensitive match, and
    // "a,b (x)" holds the comma and parentheses that separate values in PostgREST filters.
    for (const P& p : {P{"Müller", "Anna", 1, "Berlin"}, P{"Meyer", "Bernd", 2, "berlin-Mitte"},
                       P{"Schmidt", "Clara", 3, nullptr}, P{"Schulz", "Dieter", 4, "Köln"},
                       P{"a,b (x)", "Eva", 5, "Hamburg"}, P{"Zeh", "Fritz", 6, "Bonn"}}) {
      rows.push_back(Json{{"office_id", office()}, {"last_name", p.last}, {"first_name", p.first},
                          {"visits", p.visits}, {"city", p.city}});
    }
    // The select() asks for the stored rows back; a write without it returns null, as the delete
    // in WritesReturnRows shows.
    Json stored = testing::await(client.from("patient").insert(rows).select().execute());
    return idsOf(stored);
  }

  // Declared before the client, which takes its address and key from it and is destroyed first.
  backend::LocalBackendFixture fx;
  BackendClient client;
};

TEST_F(BackendClientTest, SignInGivesSessionUserAndOffice) {
  EventLog log(client.auth());
  signIn();
  ASSERT_TRUE(client.auth().hasSession());
  const AuthUser user = *client.auth().currentUser();
  EXPECT_EQ(user.id, fx.admin().userId);
  EXPECT_EQ(user.officeId(), office());
  // Delivers the pending event; without this the log could still be empty.
  QCoreApplication::processEvents();
  EXPECT_EQ(log.events, QList<AuthChangeEvent>{AuthChangeEvent::SignedIn});

  // The session's token reaches the table service: the own practice is visible.
  Json offices = testing::await(client.from("office").select("id").execute());
  EXPECT_EQ(idsOf(offices), QList<qint64>{office()});
}

TEST_F(BackendClientTest, WrongPasswordIsAnAuthRefusal) {
  try {
    testing::await(client.auth().signInWithPassword(fx.admin().email, QStringLiteral("falsch")));
    // FAIL leaves the test at once, unlike ADD_FAILURE, so the session check below runs only after
    // a refusal.
    FAIL() << "no exception";
  } catch (const AuthException& e) {
    EXPECT_EQ(e.status(), 400);
    EXPECT_EQ(e.code(), "invalid_credentials");
  }
  EXPECT_FALSE(client.auth().hasSession());
}

TEST_F(BackendClientTest, ARefreshJoinedWhileAnotherRunsLeavesTheHeldSessionWhole) {
  signIn();
  // Two at once: the second waits for the first and answers its session.
  QCoro::Task<AuthSession> first = client.auth().refreshSession();
  // QCoro tasks start running when called, so the first refresh is already under way here.
  QCoro::Task<AuthSession> joined = client.auth().refreshSession();
  const AuthSession a = testing::await(std::move(first));
  const AuthSession b = testing::await(std::move(joined));
  // Guards against the joined caller getting a session whose tokens were moved out for the first
  // one.
  EXPECT_FALSE(b.accessToken.isEmpty());
  // Equal tokens mean one rotation served both callers; a second refresh would have brought a
  // different token.
  EXPECT_EQ(b.refreshToken, a.refreshToken);
  // The client still holds the session it got, tokens and all.
  ASSERT_TRUE(client.auth().currentSession().has_value());
  EXPECT_EQ(client.auth().currentSession()->accessToken, a.accessToken);
  EXPECT_EQ(client.auth().currentSession()->refreshToken, a.refreshToken);
  Json offices = testing::await(client.from("office").select("id").execute());
  EXPECT_EQ(idsOf(offices), QList<qint64>{office()});
}

// The program closed while a refresh of its session is out (its start's
// refresh, the timed one): the backend has rotated the stored token, so the
// answer must be stored before the program ends. Ended without it, the next
// start presented the rotated-away token, which the backend takes for a
// stolen copy: it ended the session and the user had to sign in again.
TEST_F(BackendClientTest, ARefreshOutWhenTheProgramClosesIsStoredBeforeItEnds) {
  // Kept outside the client so that the test can read it directly after the event loop has ended.
  auto store = std::make_shared<MemorySessionStore>();
  BackendClient device(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)}, store);
  testing::await(device.auth().signInWithPassword(fx.admin().email, fx.admin().password));
  const QString before = device.auth().currentSession()->refreshToken;
  // Lives outside the timer's lambda, so the unfinished task is still held when exec() returns.
  std::optional<QCoro::Task<AuthSession>> refresh;
  // The timer fires once exec() is running. A quit() called before that would have no effect, and
  // the loop would not end.
  QTimer::singleShot(0, [&] {
    refresh.emplace(device.auth().refreshSession());  // sent; its answer not yet read
    QCoreApplication::quit();
  });
  // Nothing awaits the refresh here. When exec() returns, its answer must already have been read
  // and stored.
  QCoreApplication::exec();

  // What the store holds when the event loop has ended is what the next
  // start reads.
  const std::optional<QString> stored = store->read(QString::fromLatin1(AuthClient::kSessionKey));
  ASSERT_TRUE(stored.has_value());
  const QString kept = QString::fromStdString(Json::parse(stored->toStdString()).at("refresh_token").get<std::string>());
  // A different token shows that the rotated one was written, not just that the sign-in's entry is
  // still there.
  EXPECT_NE(kept, before);
  Json next = Json{{"refresh_token", kept.toStdString()}};
  // Presenting the kept token straight to the backend, past the client, shows that it is still
  // accepted.
  EXPECT_EQ(fx.request("POST", "/auth/v1/token?grant_type=refresh_token", QByteArray::fromStdString(next.dump())).status,
            200);
}

TEST_F(BackendClientTest, RefreshOnDemandAndBeforeRequestsThenSignOut) {
  signIn();
  // Delivers the sign-in's event before the log subscribes, so that the list compared at the end
  // begins with the first refresh.
  QCoreApplication::processEvents();
  EventLog log(client.auth());
  const AuthSession first = *client.auth().currentSession();

  const AuthSession second = testing::await(client.auth().refreshSession());
  EXPECT_NE(second.refreshToken, first.refreshToken);
  EXPECT_EQ(client.auth().currentSession()->accessToken, second.accessToken);

  // A token that counts as about to expire is refreshed before the request.
  client.auth().setRefreshMargin(std::chrono::hours(2));
  Json offices = testing::await(client.from("office").select("id").execute());
  EXPECT_EQ(idsOf(offices), QList<qint64>{office()});
  // The query returned its rows and the refresh token has changed, so the refresh took place on
  // the way.
  EXPECT_NE(client.auth().currentSession()->refreshToken, second.refreshToken);
  // Back to a narrow margin, since the list below allows for exactly two refreshes.
  client.auth().setRefreshMargin(std::chrono::seconds(60));

  testing::await(client.auth().signOut());
  EXPECT_FALSE(client.auth().hasSession());
  QCoreApplication::processEvents();
  EXPECT_EQ(log.events, (QList<AuthChangeEvent>{AuthChangeEvent::TokenRefreshed, AuthChangeEvent::TokenRefreshed,
                                                   AuthChangeEvent::SignedOut}));

  // The used refresh token is gone with the session.
  Json stale = Json{{"refresh_token", second.refreshToken.toStdString()}};
  auto reply = fx.request("POST", "/auth/v1/token?grant_type=refresh_token", QByteArray::fromStdString(stale.dump()));
  EXPECT_EQ(reply.status, 400);
}

TEST_F(BackendClientTest, FiltersOrderAndPaging) {
  signIn();
  const QList<qint64> ids = seedPatients();
  ASSERT_EQ(ids.size(), 6);
  // Starts from a fixed selection ordered by id, then lets the case add its filters. Without the
  // order the lists could not be compared position by position.
  auto run = [&](const std::function<void(PostgrestQuery&)>& build) {
    PostgrestQuery q = client.from("patient");
    q.select("id").order("id");
    build(q);
    return idsOf(testing::await(q.execute()));
  };
  struct C {
    const char* name;
    std::function<void(PostgrestQuery&)> build;
    // Positions are used because the ids are known only after the insert.
    QList<int> want;  // positions in ids
  };
  // With visits equal to position + 1, "gte" 4 must give positions 3, 4 and 5, and "lt" 2 just
  // position 0.
  const std::vector<C> cases = {
      {"eq umlaut", [](auto& q) { q.eq("last_name", "Müller"); }, {0}},
      {"neq", [](auto& q) { q.neq("visits", 1); }, {1, 2, 3, 4, 5}},
      {"gt", [](auto& q) { q.gt("visits", 4); }, {4, 5}},
      {"gte", [](auto& q) { q.gte("visits", 4); }, {3, 4, 5}},
      {"lt", [](auto& q) { q.lt("visits", 2); }, {0}},
      {"lte", [](auto& q) { q.lte("visits", 2); }, {0, 1}},
      {"like", [](auto& q) { q.like("last_name", "Sch%"); }, {2, 3}},
      {"ilike", [](auto& q) { q.ilike("city", "berlin*"); }, {0, 1}},
      {"is null", [](auto& q) { q.isNull("city"); }, {2}},
      {"in with reserved chars", [](auto& q) { q.in("last_name", {"a,b (x)", "Zeh"}); }, {4, 5}},
      {"or with and",
       [](auto& q) {
         // Visits of 1 matches position 0. In the inner group, Eva at position 4 has 5 visits but
         // the wrong first name, so just Fritz at position 5 remains.
         q.orWhere({pg::cond("visits", "eq", 1), pg::andGroup({pg::cond("visits", "gte", 5), pg::cond("first_name", "eq", "Fritz")})});
       },
       {0, 5}},
      {"or with quoted value", [](auto& q) { q.orWhere({pg::cond("last_name", "eq", "a,b (x)"), pg::cond("city", "eq", "Köln")}); }, {3, 4}},
      {"limit offset", [](auto& q) { q.limit(2).offset(1); }, {1, 2}},
      {"filtered by office", [&](auto& q) { q.eq("office_id", office()).gt("visits", 5); }, {5}},
  };
  for (const C& c : cases) {
    QList<qint64> want;
    // Turns the positions into the ids this run was given.
    for (int p : c.want) want << ids[p];
    EXPECT_EQ(run(c.build), want) << c.name;
  }

  // Descending with nulls last / first.
  Json desc = testing::await(client.from("patient").select("id,city").order("city", SortOrder::Desc).execute());
  // Clara is the one patient without a city, so looking at the end row is enough. The client's
  // default puts nulls last in descending order too, where PostgreSQL itself would put them first.
  EXPECT_TRUE(desc.back().at("city").is_null());
  Json nullsFirst = testing::await(
      client.from("patient").select("id,city").order("city", SortOrder::Desc, Nulls::First).execute());
  EXPECT_TRUE(nullsFirst.front().at("city").is_null());
}

TEST_F(BackendClientTest, SingleRowsAndCounts) {
  signIn();
  const QList<qint64> ids = seedPatients();

  Json one = testing::await(client.from("patient").select().eq("id", ids[2]).single().execute());
  EXPECT_EQ(one.at("first_name"), "Clara");
  // No row has the id -5. Here maybeSingle() answers null, while single() below turns the same
  // empty result into an error.
  Json maybe = testing::await(client.from("patient").select().eq("id", -5).maybeSingle().execute());
  EXPECT_TRUE(maybe.is_null());
  try {
    testing::await(client.from("patient").select().eq("id", -5).single().execute());
    FAIL() << "no exception";
  } catch (const PostgrestException& e) {
    EXPECT_EQ(e.status(), 406);
    EXPECT_EQ(e.code(), "PGRST116");
  }
  // The null answer covers zero rows, not several: all six patients match here, so it throws.
  EXPECT_THROW(testing::await(client.from("patient").select().maybeSingle().execute()), PostgrestException);

  EXPECT_EQ(testing::await(client.from("patient").eq("office_id", office()).count()), 6);
  // Visits of 4, 5 and 6 are above 3.
  EXPECT_EQ(testing::await(client.from("patient").gt("visits", 3).count()), 3);
  PostgrestResponse page =
      testing::await(client.from("patient").select("id").order("id").limit(2).countExact().executeResponse());
  EXPECT_EQ(page.data.size(), 2u);
  // The count covers every matching row, not just the two on the page.
  EXPECT_EQ(page.count, 6);
}

TEST_F(BackendClientTest, WritesReturnRows) {
  signIn();
  // With single() the answer is the row as an object; without it, it would be an array of one.
  Json row = testing::await(client.from("room")
                                .insert(Json{{"office_id", office()}, {"name", "Raum 1"}})
                                .select()
                                .single()
                                .execute());
  ASSERT_TRUE(row.is_object());
  const qint64 id = row.at("id").get<qint64>();
  EXPECT_TRUE(row.at("updated_at").is_string());
  // Taken before the update below, for the keyset filter further down.
  const std::string stamp = row.at("updated_at").get<std::string>();

  // Update with a guard that holds, then one that does not.
  Json updated = testing::await(
      client.from("room").update(Json{{"name", "Raum A"}}).eq("id", id).eq("name", "Raum 1").select().maybeSingle().execute());
  // The guard compares the old name, so the write happens only if nobody has renamed the room
  // since it was read.
  EXPECT_EQ(updated.at("name"), "Raum A");
  Json missed = testing::await(
      client.from("room").update(Json{{"name", "Raum B"}}).eq("id", id).eq("name", "Raum 1").select().maybeSingle().execute());
  // The name is now "Raum A", so the same guard matches no row. A lost update shows up as null and
  // not as an exception.
  EXPECT_TRUE(missed.is_null());

  // Keyset filter on the exact stamp text (its "+" must arrive as "+").
  Json same = testing::await(client.from("room").select("id").gte("updated_at", QString::fromStdString(stamp)).execute());
  // The stamp is from before the rename, and "gte" matches whether or not the rename moved
  // updated_at forward.
  EXPECT_EQ(idsOf(same), QList<qint64>{id});

  // Delete with a filter, returning nothing.
  Json gone = testing::await(client.from("room").remove().eq("id", id).execute());
  // Null says nothing about how many rows were removed; the count that follows checks that.
  EXPECT_TRUE(gone.is_null());
  EXPECT_EQ(testing::await(client.from("room").eq("id", id).count()), 0);
}

TEST_F(BackendClientTest, UpsertMergesOnTheUniqueKey) {
  signIn();
  // The second argument names the columns that decide whether a row already exists. Both calls
  // send the same practice and identifier, so the second one changes the subject of the first row.
  auto upsert = [&](const char* token) {
    return testing::await(client.from("email_templates")
                              .upsert(Json{{"office_id", office()}, {"identifier", "reminder"}, {"subject", token}},
                                      "office_id,identifier")
                              .select()
                              .execute());
  };
  Json a = upsert("t1");
  Json b = upsert("t2");
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].at("subject"), "t2");
  Json all = testing::await(client.from("email_templates").select().eq("identifier", "reminder").execute());
  // Two rows here would mean that the second call had inserted instead of merged.
  EXPECT_EQ(all.size(), 1u);
}

TEST_F(BackendClientTest, ReplaceChildRowsThroughRpc) {
  signIn();
  Json therapist = testing::await(
      client.from("therapist").insert(Json{{"office_id", office()}, {"first_name", "T"}}).select().single().execute());
  const qint64 tid = therapist.at("id").get<qint64>();
  // Sends the complete new set of child rows for one parent and returns the rows as stored. Rows
  // missing from the set are removed.
  auto replace = [&](Json rows) {
    return testing::await(client.rpc(QStringLiteral("replace_child_rows"),
                                     Json{{"p_table", "therapist_working_hours"},
                                          {"p_parent_column", "therapist_id"},
                                          {"p_parent_id", tid},
                                          {"p_rows", std::move(rows)}}));
  };
  Json first = replace(Json::array({Json{{"therapist_id", tid}, {"weekday", 1}}, Json{{"therapist_id", tid}, {"weekday", 2}}}));
  ASSERT_EQ(first.size(), 2u);
  Json second = replace(Json::array({Json{{"therapist_id", tid}, {"weekday", 3}}}));
  ASSERT_EQ(second.size(), 1u);
  // Higher ids than both earlier rows show that the old rows were replaced by new ones, not
  // overwritten in place.
  EXPECT_GT(second[0].at("id").get<qint64>(), std::max(first[0].at("id").get<qint64>(), first[1].at("id").get<qint64>()));
  Json stored = testing::await(client.from("therapist_working_hours").select().eq("therapist_id", tid).execute());
  // The rows for weekdays 1 and 2 are gone; just the one for weekday 3 is stored.
  EXPECT_EQ(idsOf(stored), idsOf(second));
  // An empty set is valid and leaves the parent without child rows.
  EXPECT_TRUE(replace(Json::array()).empty());
}

TEST_F(BackendClientTest, RefusalsKeepStatusAndCode) {
  signIn();
  // Puts the row in place that the "unique" case then collides with.
  testing::await(client.from("email_templates").insert(Json{{"office_id", office()}, {"identifier", "x"}}).execute());
  struct C {
    const char* name;
    // A function rather than a running task, so the request starts inside the try block below.
    std::function<QCoro::Task<Json>()> call;
    int status;
    const char* code;
  };
  // The codes are PostgreSQL's SQLSTATE values: 23505 for a unique violation, 23503 for a foreign
  // key violation. Both arrive with status 409, so callers must use the code to tell them apart.
  const std::vector<C> cases = {
      {"unique", [&] { return client.from("email_templates").insert(Json{{"office_id", office()}, {"identifier", "x"}}).execute(); },
       409, "23505"},
      {"foreign key",
       [&] { return client.from("appointment").insert(Json{{"office_id", office()}, {"room_id", 999999}}).select().execute(); },
       409, "23503"},
  };
  for (const C& c : cases) {
    try {
      testing::await(c.call());
      // ADD_FAILURE lets the loop go on, so one failing case does not hide the next.
      ADD_FAILURE() << c.name << ": no exception";
    } catch (const PostgrestException& e) {
      EXPECT_EQ(e.status(), c.status) << c.name;
      EXPECT_EQ(e.code(), c.code) << c.name;
      if (std::string(c.code) == "23503") {
        // The details name the table the missing row was looked for in, here the room with id
        // 999999.
        EXPECT_TRUE(e.details().contains("table \"room\"")) << e.what();
      }
    }
  }
}

TEST_F(BackendClientTest, PublicConfigLoadsForTheSignedInUser) {
  signIn();
  PublicConfigService config(client);
  int changed = 0;
  // Connected before the first load so that its signal is counted.
  QObject::connect(&config, &PublicConfigService::changed, [&changed] { ++changed; });
  testing::await(config.load());
  EXPECT_TRUE(config.loaded());
  EXPECT_EQ(config.userId(), fx.admin().userId);
  EXPECT_EQ(changed, 1);
  testing::await(config.load());
  // Loading again for the same user with nothing changed sends no second signal.
  EXPECT_EQ(changed, 1);
}

}  // namespace
}  // namespace tolvane
