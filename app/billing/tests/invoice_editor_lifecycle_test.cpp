// The invoice editor as it comes: building its view model, its page and
// its dialogs reads nothing and runs no timer; leaving ends the patient's
// subscription.

#include "InvoiceEditorTestSupport.h"

#include "billing/editor/InvoiceEditorDialogs.h"
#include "billing/editor/InvoiceEditorPage.h"
#include "ui/feedback/Dialog.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using namespace editortest;

// Collects the names of the running QTimers found at any depth below root. A running timer without
// an object name still adds an empty string, so comparing the result with an empty QStringList
// catches unnamed timers too.
QStringList activeTimers(const QObject* root) {
  QStringList out;
  for (const QTimer* t : root->findChildren<QTimer*>())
    if (t->isActive()) out << t->objectName();
  return out;
}

// Sources that count every read.
InvoiceEditorViewModel::Sources countedSources(World& world, int& reads) {
  // The four sources replaced below are counted; whatever else world.sources() supplies passes
  // through uncounted.
  InvoiceEditorViewModel::Sources s = world.sources();
  // The original is copied out before its member is overwritten, so the wrapper still has
  // something to forward to.
  const auto prescription = s.prescription;
  s.prescription = [&reads, prescription](qint64 id) {
    ++reads;
    return prescription(id);
  };
  const auto appointments = s.prescriptionAppointments;
  s.prescriptionAppointments = [&reads, appointments](qint64 id) {
    ++reads;
    return appointments(id);
  };
  // Unlike the two above, this one and patientRow do not forward: they count and answer with
  // nothing, whatever the world holds.
  s.invoices = [&reads] {
    ++reads;
    return QList<Invoice>();
  };
  s.patientRow = [&reads](qint64) -> std::optional<Patient> {
    ++reads;
    return std::nullopt;
  };
  return s;
}

class InvoiceEditorLifecycle : public ::testing::Test {
 protected:
  // The prescription's id 40 matches forPrescription(40) in the tests, and its patientId 7 points
  // at the patient added here.
  void SetUp() override {
    locator.registerSingleton<ui::ToastService>(std::make_shared<RecordedToasts>());
    world.patients << patient(7);
    PrescriptionWithDetails p;
    p.prescription.edit().id = 40;
    p.prescription.edit().patientId = 7;
    world.prescription = p;
  }
  ServiceLocator locator;
  World world;
  // The wrapped sources hold a reference to this counter. As a fixture member it outlives the
  // models and pages built in a test body.
  int reads = 0;
};

TEST_F(InvoiceEditorLifecycle, BuildingTheModelReadsNothing) {
  InvoiceEditorViewModel model(forPrescription(40), countedSources(world, reads), locator);
  EXPECT_EQ(reads, 0);
  EXPECT_TRUE(model.timers().isEmpty());
  EXPECT_EQ(model.subscriptionCount(), 0u);
  EXPECT_EQ(model.state(), InvoiceEditorState{});
}

TEST_F(InvoiceEditorLifecycle, LeavingEndsThePatientsSubscription) {
  InvoiceEditorViewModel model(forPrescription(40), world.sources(), locator);
  // The subscription comes with loading, not with building, so the load has to finish before the
  // count of 1 means anything.
  testing::await(model.load());
  EXPECT_EQ(model.subscriptionCount(), 1u);
  // Disposed explicitly while the model still exists, so that its count can be asked afterwards.
  model.dispose();
  EXPECT_EQ(model.subscriptionCount(), 0u);
}

TEST_F(InvoiceEditorLifecycle, BuildingThePageAndItsDialogsStartsNothing) {
  QWidget host;
  {
    // The inner block destroys the page before a dialog opens, so the checks further down concern
    // the dialogs alone.
    InvoiceEditorPage page(locator, forPrescription(40), countedSources(world, reads), &host);
    EXPECT_EQ(reads, 0);
    EXPECT_TRUE(page.model().timers().isEmpty());
    EXPECT_EQ(activeTimers(&page), QStringList());
  }
  const QList<ui::AppDialog*> dialogs{
      openInvoiceItemDialog(&host, std::nullopt, {}),
      openRecipientDialog(&host, RecipientOverride{}, true, {}),
      openTreatmentCountDialog(&host, 3, {}),
      openInvoiceDatePicker(&host, day(2025, 3, 3), {}),
      openCreateWarningDialog(&host, {QStringLiteral("der Gesamtbetrag ist 0 €")}, {}),
      openCloseWithoutInvoiceDialog(&host, QStringLiteral("Eva Roth"), {}),
  };
  for (ui::AppDialog* d : dialogs) {
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(activeTimers(d), QStringList()) << d->params().title.toStdString();
    d->cancel();
  }
  // The counter is not reset in between, so this covers the page and the dialogs together.
  EXPECT_EQ(reads, 0);
}

}  // namespace
}  // namespace tolvane
