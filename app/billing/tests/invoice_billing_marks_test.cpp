// The marks a saved invoice leaves outside itself: billed no-shows no
// longer billable, a prescription closed without invoice; each its one
// column, so what another device changed meanwhile stays.

#include "../../data/tests/RepositoryFixture.h"

#include "billing/editor/InvoiceBillingMarks.h"
#include "data/repositories/EntityRepository.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using testing::await;

Appointment withStatus(qint64 id, const char* status) {
  Appointment a;
  a.id = id;
  a.status = QString::fromLatin1(status);
  return a;
}

// The lists are compared with their order: first the no-show invoice's appointment, then those
// named by fee lines, then the billable no-shows in the order of `billable`.
TEST(NoShowAppointmentsToMark, TheNoShowInvoicesAppointmentAndTheBilledNoShows) {
  const QList<Appointment> billable{withStatus(1, "done"), withStatus(2, "didNotShowUp"), withStatus(3, "canceledLate"),
                                    withStatus(4, "planned"), withStatus(5, "didNotShowUp")};
  // Names appointment 5, which is also a billable no-show, so the same id can arrive by several
  // ways.
  InvoiceEditorLine fee;
  fee.description = QStringLiteral("Ausfallhonorar für den Termin am 03.02.2026");
  fee.appointmentId = 5;
  struct Case {
    const char* what;
    std::optional<qint64> noShow;
    QList<InvoiceEditorLine> lines;
    bool asAppointments;
    QList<qint64> marked;
  };
  // In "no repeats" 5 comes from the no-show invoice, is skipped at the fee line and again among
  // the billable ones, which leaves {5, 2, 3}. A late cancellation (3) counts as a no-show here;
  // "done" and "planned" do not.
  const Case cases[] = {
      {"a no-show invoice", 9, {}, false, {9}},
      {"a fee line names its appointment", std::nullopt, {fee}, false, {5}},
      {"no-shows billed as appointments: all of them", std::nullopt, {}, true, {2, 3, 5}},
      {"no repeats", 5, {fee}, true, {5, 2, 3}},
      {"nothing named", std::nullopt, {}, false, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(noShowAppointmentsToMark(c.noShow, billable, c.lines, c.asAppointments), c.marked) << c.what;
}

class InvoiceBillingMarksTest : public testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
    patient = insertBackend("patient", Json{{"first_name", "Eva"}});
  }
  qint64 patient = 0;
};

// The rows are changed on the backend directly, between their creation and the marks. A mark that
// wrote the whole row from an older copy would bring back "didNotShowUp" and "M54.5", and the
// checks on status and diagnosis_code would fail.
TEST_F(InvoiceBillingMarksTest, EachMarkWritesItsColumnAndKeepsAConcurrentChange) {
  const qint64 appointment =
      insertBackend("appointment", Json{{"patient_id", patient}, {"start", "2026-02-03T09:00:00.000Z"},
                                        {"end", "2026-02-03T09:30:00.000Z"}, {"status", "didNotShowUp"},
                                        {"non_billable", false}});
  const qint64 prescription = insertBackend("prescription", Json{{"patient_id", patient}, {"diagnosis_code", "M54.5"}});
  auto entities = locator.get<EntityRepository>();
  // Another device changes the rows after they were last read here.
  fx.backend().updateRow("appointment", appointment, Json{{"status", "canceledLate"}});
  fx.backend().updateRow("prescription", prescription, Json{{"diagnosis_code", "M54.4"}});

  // 999999 has no row: an unknown id in the list must neither throw nor keep the known appointment
  // from being marked.
  await(markAppointmentsNonBillable(entities, {appointment, 999999}));
  EXPECT_TRUE(await(closePrescriptionWithoutInvoice(entities, prescription)));

  const Json a = backendRow("appointment", appointment);
  // A missing column reads as null, which is not equal to true, so it fails the check as well.
  EXPECT_EQ(a.value("non_billable", Json()), Json(true));
  EXPECT_EQ(a.value("status", Json()), Json("canceledLate"));
  const Json p = backendRow("prescription", prescription);
  // The test does not set the closing time, so it checks only that a text was written.
  EXPECT_TRUE(p.value("billing_closed_at", Json()).is_string());
  EXPECT_EQ(p.value("diagnosis_code", Json()), Json("M54.4"));
  // A prescription that does not exist is answered with false, not with an exception.
  EXPECT_FALSE(await(closePrescriptionWithoutInvoice(entities, 999999)));
}

}  // namespace
}  // namespace tolvane
