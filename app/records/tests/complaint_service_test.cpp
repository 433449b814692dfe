// A patient's complaints against the local backend: created through the
// field cipher, closed, reopened and deleted with the local table and its
// watch following, and a refused write answered as false with the row kept.

#include "../../data/tests/RepositoryFixture.h"

#include "data/repositories/ComplaintService.h"
#include "db/TableDaos.h"
#include "records/ComplaintDrawing.h"

#include <gtest/gtest.h>

namespace tolvane::records {
namespace {

using testing::await;

// Every test starts signed in, with the office loaded, one patient row on the backend and a
// service writing through the same database that the tests read back directly.
class ComplaintServiceTest : public testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
    // A fatal failure here ends SetUp, and GoogleTest then skips the test body, so no test runs
    // with an unset patient or a null service.
    ASSERT_EQ(await(offices().loadOffice()), std::optional<qint64>(office()));
    patient = insertBackend("patient", Json{{"first_name", "Eva"}, {"last_name", "Berg"}});
    service = std::make_unique<ComplaintService>(client, entities(), db::painAreaDao(*database));
  }
  // Throws rather than asserts, because GoogleTest's ASSERT macros need a function returning void.
  // Callers may therefore dereference the id without a check.
  PainArea create(const char* description) {
    NewComplaint c;
    c.description = QString::fromUtf8(description);
    c.complaintDuration = QStringLiteral("1–4 Wochen");
    c.officeId = office();
    c.patientId = patient;
    c.painLevel = 6;
    c.painCharacter = {QStringLiteral("stechend")};
    c.data = drawingJson({QPointF(0.25, 0.5), QPointF(0.3, 0.5)});
    const Result<PainArea> made = await(service->createComplaint(c));
    if (!made || !made->id) throw std::runtime_error("no complaint");
    return *made;
  }
  qint64 patient = 0;
  std::unique_ptr<ComplaintService> service;
};

TEST_F(ComplaintServiceTest, CreatedCiphered_ClosedReopenedAndDeletedWithTheWatchFollowing) {
  // Subscribed before the first write, so each later change to the patient's complaints can reach
  // the collector.
  testing::Collector<QList<PainArea>> watched(service->watchPatientComplaints(patient));
  const PainArea knee = create("Knie links");
  // The backend keeps the description and the drawing ciphered.
  const Json stored = backendRow("pain_areas", *knee.id);
  EXPECT_NE(stored.at("description"), Json("Knie links"));
  EXPECT_EQ(knee.description, QStringLiteral("Knie links"));
  EXPECT_EQ(complaintStrokes(knee), (StrokePoints{QPointF(0.25, 0.5), QPointF(0.3, 0.5)}));
  // The watch follows in its own time, hence the wait. It is an ASSERT because the lines below
  // index into the last list.
  ASSERT_TRUE(watched.waitUntil([](const QList<PainArea>& l) { return l.size() == 1; }));

  EXPECT_TRUE(await(service->setCompleted(*knee.id, true)));
  EXPECT_EQ(backendRow("pain_areas", *knee.id).at("is_completed"), Json(true));
  ASSERT_TRUE(watched.waitUntil([](const QList<PainArea>& l) { return l.size() == 1 && l[0].isCompleted; }));
  EXPECT_EQ(watched.last()[0].description, QStringLiteral("Knie links"));  // the rest kept
  EXPECT_EQ(watched.last()[0].painLevel, std::optional<qint64>(6));
  EXPECT_TRUE(await(service->setCompleted(*knee.id, false)));
  ASSERT_TRUE(watched.waitUntil([](const QList<PainArea>& l) { return l.size() == 1 && !l[0].isCompleted; }));

  const PainArea back = create("Rücken");
  ASSERT_TRUE(watched.waitUntil([](const QList<PainArea>& l) { return l.size() == 2; }));
  EXPECT_EQ(*watched.last()[0].id, *back.id);  // newest first
  // Deleting only sets a flag: the backend row can still be read afterwards, while the complaint
  // leaves the watched list and only the newer one stays.
  EXPECT_TRUE(await(service->softDelete(*knee.id)));
  EXPECT_EQ(backendRow("pain_areas", *knee.id).at("deleted"), Json(true));
  ASSERT_TRUE(watched.waitUntil([&back](const QList<PainArea>& l) { return l.size() == 1 && *l[0].id == *back.id; }));
}

TEST_F(ComplaintServiceTest, ARefusedWriteIsFalseAndKeepsTheRow) {
  const PainArea knee = create("Knie links");
  // Refused only after the complaint exists. Both closing and deleting change the row by PATCH, so
  // this one refusal covers the two calls below.
  refuseRequests("pain_areas", "PATCH");
  EXPECT_FALSE(await(service->setCompleted(*knee.id, true)));
  EXPECT_FALSE(await(service->softDelete(*knee.id)));
  const Json stored = backendRow("pain_areas", *knee.id);
  EXPECT_EQ(stored.at("is_completed"), Json(false));
  EXPECT_EQ(stored.at("deleted"), Json(false));
  // Looks up deleted rows too, so a row wrongly marked deleted would still be found and fail on
  // its flag below.
  const QList<PainArea> local = db::painAreaDao(*database).findByIdsIncludingDeleted({*knee.id});
  ASSERT_EQ(local.size(), 1);
  EXPECT_FALSE(local[0].isCompleted);
  EXPECT_FALSE(local[0].deleted);
}

}  // namespace
}  // namespace tolvane::records
