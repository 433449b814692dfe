#include "backend_fixture.h"

#include "engines/Sql.h"

using namespace tolvane;
using namespace tolvane::backend;
using namespace tolvane::backend::testing;

namespace {

// Change-time pages: updated_at filters and order, as the sync loader asks
// for them, against rows whose stamps are written straight into the stored
// JSON (shared stamps, a row without one).
class DeltaPageTest : public BackendTest {
 protected:
  static constexpr const char* kT1 = "2026-03-01T10:00:00.100000+00:00";
  static constexpr const char* kT2 = "2026-03-01T10:00:00.200000+00:00";
  static constexpr const char* kT3 = "2026-03-01T10:00:01.000000+00:00";

  QList<qint64> rooms;  // stamps T1, T2, T2, T3, none

  void SetUp() override {
    BackendTest::SetUp();
    for (const char* name : {"A", "B", "C", "D", "E"}) rooms << add("room", {{"name", name}}, token)["id"].get<qint64>();
    SqlDb db;
    fx.openDatabase(db);
    const bool pg = fx.onPostgres();
    const char* stamps[] = {kT1, kT2, kT2, kT3};
    for (int i = 0; i < 4; ++i) {
      auto st = db.prepare(pg ? QStringLiteral("UPDATE r_room SET data = jsonb_set(data::jsonb, '{updated_at}', "
                                               "to_jsonb(?::text))::json WHERE id = ?")
                              : QStringLiteral("UPDATE r_room SET data = json_set(data, '$.updated_at', ?) WHERE id = ?"));
      st.bindAll({QString::fromLatin1(stamps[i]), rooms[i]});
      st.run();
    }
    auto st = db.prepare(pg ? QStringLiteral("UPDATE r_room SET data = (data::jsonb - 'updated_at')::json WHERE id = ?")
                            : QStringLiteral("UPDATE r_room SET data = json_remove(data, '$.updated_at') WHERE id = ?"));
    st.bindAll({rooms[4]});
    st.run();
  }

  // The ids a room query answers, in answer order; a failure names the query.
  QList<qint64> page(const QString& query) {
    const HttpResult r = get(QStringLiteral("/rest/v1/room?select=id&") + query, token);
    EXPECT_EQ(r.status, 200) << query.toStdString() << ": " << r.body.toStdString();
    QList<qint64> out;
    for (const auto& row : r.json()) out << row["id"].get<qint64>();
    return out;
  }
  QList<qint64> pick(std::initializer_list<int> indexes) const {
    QList<qint64> out;
    for (int i : indexes) out << rooms[i];
    return out;
  }
};

TEST_F(DeltaPageTest, FiltersAndOrderFollowTheStampsInstants) {
  const QString asc = QStringLiteral("&order=updated_at.asc.nullslast,id.asc.nullslast");
  // Quotes percent-encoded, as the client sends them.
  auto keyset = [](const QString& stamp, qint64 id) {
    const QString quoted = QStringLiteral("%22") + stamp + QStringLiteral("%22");
    return QStringLiteral("updated_at=gte.") + stamp + QStringLiteral("&or=(updated_at.gt.") + quoted +
           QStringLiteral(",and(updated_at.eq.") + quoted + QStringLiteral(",id.gt.") + QString::number(id) +
           QStringLiteral("))");
  };
  struct Case {
    QString query;
    QList<int> expected;  // indexes into `rooms`
  };
  const Case cases[] = {
      // Client forms of T1: shorter fraction with Z, percent-encoded offset,
      // another zone.
      {QStringLiteral("updated_at=gt.2026-03-01T10:00:00.1Z") + asc, {1, 2, 3}},
      {QStringLiteral("updated_at=gt.2026-03-01T10:00:00.100000%2B00:00") + asc, {1, 2, 3}},
      {QStringLiteral("updated_at=eq.2026-03-01T11:00:00.2%2B01:00") + asc, {1, 2}},
      {QStringLiteral("updated_at=gte.2026-03-01T10:00:00.2Z") + asc, {1, 2, 3}},
      {QStringLiteral("updated_at=lt.2026-03-01T10:00:00.2Z") + asc, {0}},
      {QStringLiteral("updated_at=lte.2026-03-01T10:00:00.2Z") + asc, {0, 1, 2}},
      // A row without a stamp matches neither a condition nor its negation.
      {QStringLiteral("updated_at=not.gt.2026-03-01T10:00:00.1Z") + asc, {0}},
      // Ties on the stamp continue by id.
      {keyset(QString::fromLatin1(kT2).replace(QLatin1Char('+'), QStringLiteral("%2B")), rooms[1]) + asc, {2, 3}},
      {keyset(QStringLiteral("2026-03-01T10:00:00.2Z"), rooms[2]) + asc, {3}},
      // Rows without a stamp sort last ascending, first descending, unless
      // asked otherwise.
      {QStringLiteral("order=updated_at.asc.nullslast,id.asc"), {0, 1, 2, 3, 4}},
      {QStringLiteral("order=updated_at.desc,id.desc"), {4, 3, 2, 1, 0}},
      {QStringLiteral("order=updated_at.asc.nullsfirst,id.asc"), {4, 0, 1, 2, 3}},
      {QStringLiteral("order=updated_at.desc.nullslast,id.asc"), {3, 1, 2, 0, 4}},
      {QStringLiteral("updated_at=gt.2026-03-01T10:00:00Z&order=updated_at.asc&limit=2"), {0, 1}},
      // A value that is no timestamp compares as text.
      {QStringLiteral("updated_at=lt.abc&order=id.asc"), {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    QList<qint64> expected;
    for (int i : c.expected) expected << rooms[i];
    EXPECT_EQ(page(c.query), expected) << c.query.toStdString();
  }
}

TEST_F(DeltaPageTest, WritesThroughTheServerMoveTheRowToTheEnd) {
  auto r = send("PATCH", QStringLiteral("/rest/v1/room?id=eq.%1").arg(rooms[0]), {{"name", "A2"}}, token);
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  const QString t3 = QString::fromLatin1(kT3).replace(QLatin1Char('+'), QStringLiteral("%2B"));
  EXPECT_EQ(page(QStringLiteral("updated_at=gt.") + t3 + QStringLiteral("&order=updated_at.asc.nullslast,id.asc")), pick({0}));
  const Json added = add("room", {{"name", "F"}}, token);
  EXPECT_EQ(page(QStringLiteral("updated_at=gt.2026-03-01T10:00:01Z&order=updated_at.asc.nullslast,id.asc")),
            (QList<qint64>{rooms[0], added["id"].get<qint64>()}));
}

TEST_F(DeltaPageTest, DataFileWithoutTheColumnIsMigratedAtOpen) {
  if (fx.onPostgres()) GTEST_SKIP() << "a migration of the embedded file";
  fx.backend().stop();
  {
    // The row table as files written before the column have it.
    SqlDb db;
    db.open(fx.dataDir() + QStringLiteral("/backend.sqlite"));
    db.exec("CREATE TABLE r_room_old (id INTEGER PRIMARY KEY, office INTEGER, data TEXT NOT NULL);"
            "INSERT INTO r_room_old SELECT id, office, data FROM r_room;"
            "DROP TABLE r_room;"
            "ALTER TABLE r_room_old RENAME TO r_room;"
            "CREATE INDEX r_room_office ON r_room (office);");
  }
  fx.backend().start();
  {
    SqlDb db;
    db.open(fx.dataDir() + QStringLiteral("/backend.sqlite"));
    auto col = db.prepare(QStringLiteral("SELECT count(*) FROM pragma_table_xinfo('r_room') WHERE name = 'updated_at'"));
    ASSERT_TRUE(col.step());
    EXPECT_EQ(col.int64(0), 1);
    auto idx = db.prepare(QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND tbl_name = 'r_room' "
                                         "AND name LIKE '%updated_at'"));
    ASSERT_TRUE(idx.step());
    EXPECT_EQ(idx.int64(0), 2);
  }
  EXPECT_EQ(page(QStringLiteral("updated_at=gte.2026-03-01T10:00:00.2Z&order=updated_at.asc.nullslast,id.asc")),
            pick({1, 2, 3}));
  EXPECT_EQ(fx.backend().rows(QStringLiteral("room")).size(), 5u);
}

}  // namespace
