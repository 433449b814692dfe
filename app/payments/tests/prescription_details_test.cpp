// The prescriptions of older invoices read from the real encrypted local
// database: more than one chunk of 300 ids, repeats asked once, deleted
// prescriptions and appointments left out, links and treatments joined.
#include "../../data/tests/RepositoryFixture.h"
#include "db/TableDaos.h"
#include "payments/screens/BankTransactionDetailViewModel.h"

#include <gtest/gtest.h>

namespace tolvane::payments {
namespace {

class PrescriptionDetailsTest : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
  }
};

TEST_F(PrescriptionDetailsTest, OlderPrescriptionsComeWithTheirAppointmentsAcrossChunks) {
  auto prescriptions = locator.get<db::PrescriptionDao>();
  auto appointments = locator.get<db::AppointmentDao>();
  auto links = locator.get<db::PrescriptionTreatmentDao>();
  auto treatments = locator.get<db::TreatmentDao>();
  QList<Prescription> rows;
  for (qint64 id = 1; id <= 305; ++id) {
    Prescription p;
    p.id = id;
    p.officeId = office();
    p.patientId = 1;
    p.deleted = id == 4;
    rows << p;
  }
  prescriptions->insertAllOrReplace(rows);
  const auto appointment = [&](qint64 id, qint64 prescription, bool deleted) {
    Appointment a;
    a.id = id;
    a.patientId = 1;
    a.therapistId = 1;
    a.officeId = office();
    a.prescriptionId = prescription;
    a.deleted = deleted;
    a.start = DateTime::local(2026, 3, 2, 9, 0);
    a.end = DateTime::local(2026, 3, 2, 9, 30);
    return a;
  };
  appointments->insertAllOrReplace({appointment(1, 2, false), appointment(2, 2, true), appointment(3, 303, false)});
  Treatment treatment;
  treatment.id = 8;
  treatment.officeId = office();
  treatment.name = QStringLiteral("Krankengymnastik");
  treatments->insertOrReplace(treatment);
  PrescriptionTreatment link;
  link.id = 1;
  link.officeId = office();
  link.prescriptionId = 303;
  link.treatmentId = 8;
  link.count = 10;
  links->insertOrReplace(link);

  QList<qint64> ids;
  for (qint64 id = 1; id <= 305; ++id) ids << id;
  ids << 2 << 303 << 999;  // repeats and an id nobody has
  const QList<PrescriptionWithDetails> loaded =
      loadPrescriptionsWithDetails(*prescriptions, *appointments, *links, *treatments, ids);
  ASSERT_EQ(loaded.size(), 304);  // the deleted one and the unknown id are left out
  QHash<qint64, PrescriptionWithDetails> byId;
  for (const PrescriptionWithDetails& p : loaded) byId.insert(*p.prescription->id, p);
  EXPECT_FALSE(byId.contains(4));
  ASSERT_EQ(byId[2].appointments.size(), 1);
  EXPECT_EQ(byId[2].appointments[0].id, 1);
  ASSERT_EQ(byId[303].appointments.size(), 1);  // beyond the first chunk
  ASSERT_EQ(byId[303].treatments.size(), 1);
  EXPECT_EQ(byId[303].treatments[0].name, QStringLiteral("Krankengymnastik"));
  EXPECT_TRUE(loadPrescriptionsWithDetails(*prescriptions, *appointments, *links, *treatments, {}).isEmpty());
}

}  // namespace
}  // namespace tolvane::payments
