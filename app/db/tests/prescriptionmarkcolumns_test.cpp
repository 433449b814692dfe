// The marks' columns of a prescription's appointments on a real encrypted
// file: the same values as the whole rows hold, with the marks' index and
// without it, and answered from that index alone.
#include "db/AppDatabase.h"
#include "db/AppointmentMarkRows.h"
#include "db/OpenDatabase.h"
#include "db/PrescriptionMarkColumns.h"
#include "db/Sqlite.h"
#include "keyfile_fixture.h"
#include "statement_trace.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <optional>

using namespace tolvane;
using namespace tolvane::db;
using namespace tolvane::db::fixture;

namespace {

// The rows the read hands over, in the order it hands them.
QList<Appointment> markColumnsOf(Connection& c, const QList<qint64>& prescriptionIds) {
  QList<Appointment> out;
  forEachMarkColumnsRow(c, prescriptionIds, [&out](Appointment&& a) { out.append(std::move(a)); });
  return out;
}

constexpr qint64 kDay = 24 * 3600 * 1000;
constexpr qint64 kBase = 1790000000000;

struct Booking {
  qint64 id;
  std::optional<qint64> prescriptionId;
  qint64 patientId;  // 0 for a blocker
  qint64 start;
  qint64 end;
  const char* status;
  int blocker;
  int deleted;
  std::optional<qint64> units;
};

// Prescriptions 1 and 2 asked for: their rows in every form a mark tells
// apart; prescription 3 and rows without a prescription stay out.
const QList<Booking>& bookings() {
  static const QList<Booking> rows = {
      {11, 1, 100, kBase, kBase + 1800000, "completed", 0, 0, std::nullopt},
      {12, 1, 100, kBase + kDay, kBase + kDay + 3600000, "planned", 0, 0, 2},
      {13, 1, 100, kBase + 2 * kDay, kBase + 2 * kDay + 1800000, "canceledByPatient", 0, 0, 1},
      {14, 1, 100, kBase + 3 * kDay, kBase + 3 * kDay + 1800000, "didNotShowUp", 0, 0, 7},
      // Booked on the prescription for another patient of the family.
      {15, 1, 101, kBase + 3 * kDay, kBase + 3 * kDay + 1800000, "planned", 0, 0, 0},
      {16, 1, 100, kBase + 4 * kDay, kBase + 4 * kDay + 1800000, "planned", 0, 1, 1},
      // The local form of a malformed row: deleted, at the epoch.
      {17, 1, 100, 0, 0, "planned", 0, 1, std::nullopt},
      {21, 2, 0, kBase + kDay, kBase + kDay + 900000, "planned", 1, 0, std::nullopt},
      {22, 2, 102, kBase + 10 * kDay, kBase + 40 * kDay, "requested", 0, 0, 3},
      {23, 2, 102, kBase - 400 * kDay, kBase - 400 * kDay + 1800000, "canceledLate", 0, 0, std::nullopt},
      {31, 3, 100, kBase + 5 * kDay, kBase + 5 * kDay + 1800000, "planned", 0, 0, 1},
      {41, std::nullopt, 100, kBase + 6 * kDay, kBase + 6 * kDay + 1800000, "planned", 0, 0, 1},
  };
  return rows;
}

SqlValue orNull(const std::optional<qint64>& v) { return v ? SqlValue(*v) : SqlValue(); }

void insertBookings(Connection& c) {
  inTransaction(c, [&] {
    Statement st = c.prepare(QStringLiteral(
        "INSERT INTO appointment (id, patientId, therapistId, prescriptionId, officeId, units, start, `end`, status, "
        "type, nonBillable, homeVisit, blocker, video_therapy, deleted, note) VALUES (?1, ?2, 3, ?3, 1, ?4, ?5, ?6, "
        "?7, 'physiotherapie', 0, 1, ?8, 0, ?9, 'a note the marks never read')"));
    for (const Booking& b : bookings()) {
      st.bindAll({SqlValue(b.id), SqlValue(b.patientId), orNull(b.prescriptionId), orNull(b.units), SqlValue(b.start),
                  SqlValue(b.end), SqlValue(QString::fromLatin1(b.status)), SqlValue(qint64(b.blocker)),
                  SqlValue(qint64(b.deleted))});
      while (st.step()) {
      }
      st.reset();
    }
  });
}

// The fields the marks read, side by side for a failure's message.
QString marksOf(const Appointment& a) {
  return QStringLiteral("id=%1 prescription=%2 patient=%3 start=%4 end=%5 status=%6 blocker=%7 deleted=%8 units=%9 "
                        "malformed=%10")
      .arg(a.id.value_or(-1))
      .arg(a.prescriptionId.value_or(-1))
      .arg(a.patientId)
      .arg(a.start.millisecondsSinceEpoch())
      .arg(a.end.millisecondsSinceEpoch())
      .arg(a.status)
      .arg(a.blocker)
      .arg(a.deleted)
      .arg(a.units.value_or(-1))
      .arg(a.readAsMalformed);
}

QStringList sortedMarks(QList<Appointment> rows) {
  std::sort(rows.begin(), rows.end(), [](const Appointment& x, const Appointment& y) { return x.id < y.id; });
  QStringList out;
  for (const Appointment& a : rows) out << marksOf(a);
  return out;
}

class PrescriptionMarkColumnsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    db_ = std::make_unique<AppDatabase>(currentSchemaSource());
    db_->open(dir_.filePath(QStringLiteral("local.db")), fixture::kAppKey);
    db_->ensureIndexes();
    insertBookings(db_->database());
  }
  Connection& c() { return db_->database(); }

  QTemporaryDir dir_;
  std::unique_ptr<AppDatabase> db_;
};

TEST_F(PrescriptionMarkColumnsTest, TheMarksColumnsAreTheWholeRowsValuesWithAndWithoutTheIndex) {
  const QList<Appointment> whole = appointmentsWithIds(c(), {11, 12, 13, 14, 15, 16, 17, 21, 22, 23});
  ASSERT_EQ(whole.size(), 10);
  const QStringList expected = sortedMarks(whole);
  ASSERT_TRUE(hasPrescriptionMarksIndex(c()));
  EXPECT_EQ(sortedMarks(markColumnsOf(c(), {2, 1})), expected);

  c().exec(QStringLiteral("DROP INDEX ") + prescriptionMarksIndexName());
  EXPECT_FALSE(hasPrescriptionMarksIndex(c()));
  EXPECT_EQ(sortedMarks(markColumnsOf(c(), {2, 1})), expected);

  // Built again as the bulk writer builds the deferred indexes.
  db_->ensureIndexes();
  EXPECT_TRUE(hasPrescriptionMarksIndex(c()));
  EXPECT_EQ(sortedMarks(markColumnsOf(c(), {1, 2})), expected);
  EXPECT_TRUE(markColumnsOf(c(), {}).isEmpty());
  EXPECT_TRUE(markColumnsOf(c(), {9}).isEmpty());
}

TEST_F(PrescriptionMarkColumnsTest, TheReadIsAnsweredFromTheMarksIndexAlone) {
  // More prescriptions than one statement binds, so that every chunk's
  // statement is looked at.
  QList<qint64> ids;
  for (qint64 id = 1; id <= 2500; ++id) ids.append(id);
  StatementTrace trace(c());
  const QList<Appointment> rows = markColumnsOf(c(), ids);
  trace.stop();
  EXPECT_EQ(rows.size(), 11);
  ASSERT_FALSE(trace.statements().isEmpty());
  for (const QString& statement : trace.statements()) {
    QStringList plan;
    for (const Row& r : c().query(QStringLiteral("EXPLAIN QUERY PLAN ") + statement))
      plan << sqlValueText(r.value(QStringLiteral("detail")));
    EXPECT_TRUE(plan.join(QLatin1Char(' ')).contains(
        QStringLiteral("USING COVERING INDEX ") + prescriptionMarksIndexName()))
        << qPrintable(plan.join(QStringLiteral(" / ")));
  }
}

}  // namespace
