// The statutory billing's candidates, as the program registers its
// services: a co-payment the patient paid by invoice reaches the
// prescription before the prescriptions are bundled, so the bundle does
// not claim it from the patient's insurer a second time.

#include "../../app/data/tests/RepositoryFixture.h"

#include "AreaRegistrations.h"
#include "appointmentviews/CoPaymentTaskActions.h"
#include "billing/gkv/GkvBillingService.h"
#include "db/TableDaos.h"
#include "model/FieldCipher.h"
#include "shell/ServiceRegistration.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using testing::await;

class StatutoryBillingLoad : public testing::RepositoryTest {
 protected:
  void SetUp() override {
    openOffice();
    host::installAreaRegistrations();
    // The two services this load joins, from the start-up's own table.
    shell::RegistrationContext context;
    for (const shell::RegistrationStep& step : shell::registrationSteps()) {
      if (step.type == QString::fromStdString(ServiceLocator::typeName(typeid(CoPaymentTaskActions))) ||
          step.type == QString::fromStdString(ServiceLocator::typeName(typeid(GkvBillingService))))
        step.registerIn(locator, context);
    }
    ASSERT_TRUE(locator.isRegistered<CoPaymentTaskActions>());
    ASSERT_TRUE(locator.isRegistered<GkvBillingService>());
  }

  // A row written on the server, and mirrored into this device's table as
  // the synchronisation brings it.
  template <class Row, class Dao>
  Row mirrored(const QString& table, Json row) {
    const qint64 id = insertBackend(table, std::move(row));
    Row local = Row::fromJson(plainBackendRow(table, id));
    locator.get<Dao>()->insertOrReplace(local);
    return local;
  }
};

TEST_F(StatutoryBillingLoad, APaidCoPaymentInvoiceReachesItsPrescriptionBeforeTheCandidatesAreRead) {
  const Patient patient = storePatient(QStringLiteral("Eva"), QStringLiteral("Roth"));
  Prescription rx;
  rx.officeId = office();
  rx.patientId = patient.id;
  rx.insuredType = QStringLiteral("law");
  rx.manuallyBillable = true;
  const std::optional<Prescription> stored = await(entities().add(rx));
  ASSERT_TRUE(stored && stored->id);
  const qint64 rxId = *stored->id;

  const Invoice invoice = mirrored<Invoice, db::InvoiceDao>(
      QStringLiteral("invoice"),
      Json{{"patient_id", *patient.id}, {"type", "co_payment"}, {"status", "paid"}, {"total_cents", 2500},
           {"notes", toStd(QStringLiteral("{\"co_payment_prescription_id\":%1}").arg(rxId))}});
  for (const auto& [description, cents] : {std::pair{"Zuzahlung", 2000}, std::pair{"Mahngebühr", 500}})
    mirrored<InvoiceItem, db::InvoiceItemDao>(
        QStringLiteral("invoice_item"), Json{{"invoice_id", *invoice.id}, {"description", description}, {"quantity", 1},
                                             {"unit_price_cents", cents}, {"total_cents", cents}});

  const QList<GkvBillingCandidate> candidates = await(locator.get<GkvBillingService>()->loadBillablePrescriptions());

  const Json row = plainBackendRow(QStringLiteral("prescription"), rxId);
  EXPECT_EQ(row.value("co_payment_collected_cents", Json()), Json(2000));
  EXPECT_TRUE(row.value("co_payment_collected_at", Json()).is_string());
  const auto candidate = std::find_if(candidates.begin(), candidates.end(),
                                      [rxId](const GkvBillingCandidate& c) { return c.prescription.id == rxId; });
  ASSERT_NE(candidate, candidates.end());
  EXPECT_EQ(candidate->prescription.coPaymentCollectedCents, std::optional<qint64>(2000));
}

}  // namespace
}  // namespace tolvane
