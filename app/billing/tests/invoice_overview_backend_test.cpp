// The overview's reads and writes against the local backend: the six
// reminder columns on the practice row, the practice's bank status,
// the booked dunning fees, and a prescription closed without an invoice.
#include "../../data/tests/RepositoryFixture.h"
#include "InvoiceEditorTestSupport.h"
#include "billing/overview/InvoiceOverviewBackend.h"
#include "billing/page/InvoiceSettingsPanel.h"
#include "data/repositories/CurrentPracticeService.h"
#include "overview_fixture.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace tolvane::billing {
namespace {

using testing::await;

// Signs in and wires the services, but loads no practice row; a test that needs the row on the
// device calls loadOffice itself.
class OverviewBackendTest : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
  }
};

TEST_F(OverviewBackendTest, TheSixColumnsAreStoredOnlyWithAPracticeRow) {
  LocatorOverviewBackend backend(locator);
  ReminderSettings s;
  // Three fields are set and the other three keep their defaults. The write still carries six
  // columns, so the row below also gets 14 and 30 days and the payment reminders switched on.
  s.paymentReminderAfterDays = 21;
  s.dunningFeeCents = 250;
  s.autoSendDunning = false;
  // Before the practice row is local there is nothing to write on.
  EXPECT_FALSE(await(backend.updateOfficeColumns(reminderSettingsColumns(s))));
  ASSERT_EQ(await(offices().loadOffice()), std::optional<qint64>(office()));
  EXPECT_TRUE(await(backend.updateOfficeColumns(reminderSettingsColumns(s))));
  // Read from the backend, not from the device, so the check covers what arrived there.
  const Json row = fx.backend().row("office", office());
  EXPECT_EQ(row["payment_reminder_after_days"], 21);
  EXPECT_EQ(row["dunning_after_reminder_days"], 14);
  EXPECT_EQ(row["invoice_dunning_after_days"], 30);
  EXPECT_EQ(row["dunning_fee_cents"], 250);
  EXPECT_EQ(row["auto_send_dunning"], false);
  EXPECT_EQ(row["auto_send_payment_reminders"], true);
}

// A prescription closed without an invoice from the list: the closing time
// is written alone, so the diagnosis another device changed meanwhile stays.
TEST_F(OverviewBackendTest, AClosedPrescriptionKeepsWhatAnotherDeviceChangedMeanwhile) {
  Patient p;
  p.firstName = QStringLiteral("Eva");
  p.lastName = QStringLiteral("Roth");
  p.officeId = office();
  const Patient patient = await(entities().add(p)).value();
  Prescription rx;
  rx.patientId = patient.id;
  rx.officeId = office();
  rx.numberOfAppointments = 6;
  rx.diagnosis = QStringLiteral("Lumbalgie");
  const Prescription shown = await(entities().add(rx)).value();
  // Written past this device, so `shown` still says Lumbalgie when it is handed over below as the
  // state before.
  writeAsAnotherDevice(QStringLiteral("prescription"), *shown.id, Json{{"diagnosis", "Lumboischialgie"}});
  Prescription closed = shown;
  closed.billingClosedAt = DateTime::utc(2026, 12, 30, 9);
  LocatorOverviewBackend backend(locator);
  // Takes the state before and the state after, and may send just their difference,
  // billing_closed_at. Sending the full row would put Lumbalgie back over Lumboischialgie.
  ASSERT_TRUE(await(backend.updatePrescription(shown, closed)));
  const Json row = plainBackendRow(QStringLiteral("prescription"), *shown.id);
  EXPECT_FALSE(row.value("billing_closed_at", Json()).is_null()) << row.dump();
  EXPECT_EQ(row.value("diagnosis", Json()), Json("Lumboischialgie"));
}

// A counter write that fails on the way (the server errs, the connection
// drops) ends the card's saving with the error notice: the buttons work
// again and nothing is stored.
TEST_F(OverviewBackendTest, AFailedCounterWriteEndsTheSavingWithItsNotice) {
  auto toasts = std::make_shared<fixture::RecordingToasts>();
  locator.registerSingleton<ui::ToastService>(toasts);
  ASSERT_EQ(await(offices().loadOffice()), std::optional<qint64>(office()));
  // Null when the row has no counter. Both failing saves must leave exactly this value.
  const Json before = fx.backend().row("office", office()).value("invoice_number_next", Json(nullptr));
  LocatorOverviewBackend backend(locator);
  // The seen-state store is null and the clock is empty, as saving the counter needs neither. The
  // backend is the real one, so the fault hits an actual request.
  InvoiceViewModel viewModel(locator, InvoiceViewModel::Deps{nullptr, &backend, {}, {}});
  viewModel.onOffice(*offices().currentOffice());
  InvoiceSettingsPanel panel(&viewModel);
  struct Case {
    const char* name;
    backend::FaultRule fault;
  };
  backend::FaultRule serverError;
  serverError.pathPattern = QStringLiteral("^/rest/v1/rpc/set_next_invoice_number");
  serverError.method = QStringLiteral("POST");
  serverError.status = 500;
  // Copied to keep the path and the method, then turned from an answer with status 500 into a
  // connection cut without an answer.
  backend::FaultRule dropped = serverError;
  dropped.status = 0;
  dropped.dropConnection = true;
  for (const Case& c : {Case{"server error", serverError}, Case{"dropped connection", dropped}}) {
    SCOPED_TRACE(c.name);
    // Both cases end in the same text, so a notice left over from the first would end the wait of
    // the second at once.
    toasts->shown.clear();
    fx.addFault(c.fault);
    // The field may still be open after the first failure. The panel itself is not shown, so
    // visibility is asked relative to it; isVisible() would be false either way.
    if (!panel.counterField()->isVisibleTo(&panel)) panel.counterEditButton()->click();
    panel.counterField()->setText(QStringLiteral("4711"));
    panel.counterSaveButton()->click();
    const bool ended = testing::runUntil([&] { return !toasts->shown.isEmpty(); });
    // Cleared before the checks, so the next case meets its own fault alone.
    fx.clearFaults();
    ASSERT_TRUE(ended);
    EXPECT_EQ(toasts->shown, QStringList{"error:Rechnungsnummer konnte nicht gespeichert werden."});
    EXPECT_EQ(panel.counterSaveButton()->text(), "Speichern");
    EXPECT_TRUE(panel.counterSaveButton()->isEnabled());
    EXPECT_EQ(fx.backend().row("office", office()).value("invoice_number_next", Json(nullptr)), before);
  }
}

TEST_F(OverviewBackendTest, TheBankStatusAndTheBookedFeesOfThePractice) {
  LocatorOverviewBackend backend(locator);
  // Without a row the bank data count as never fetched.
  const std::optional<BankSyncStatus> none = await(backend.readBankSyncState(office()));
  // The outer optional says whether the read worked, the date inside whether the bank was ever
  // fetched. A missing row is a successful read with an empty status.
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->lastFetchedAt);
  fx.backend().insertRow("bank_sync_state", Json{{"office_id", office()},
                                                 {"last_fetched_at", "2026-12-28T08:00:00Z"},
                                                 {"last_error", "Zeitüberschreitung"}});
  const std::optional<BankSyncStatus> read = await(backend.readBankSyncState(office()));
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->lastFetchedAt);
  EXPECT_TRUE(read->hasLastError);

  const qint64 patient = fx.backend().insertRow("patient", Json{{"office_id", office()}, {"first_name", "Eva"}})["id"].get<qint64>();
  const qint64 invoice =
      fx.backend()
          .insertRow("invoice", Json{{"office_id", office()}, {"patient_id", patient}, {"status", "issued"},
                                     {"total_cents", 9000}, {"deleted", false}})["id"]
          .get<qint64>();
  for (const auto& [level, fee, deleted] : {std::tuple{1, 500, false}, std::tuple{2, 500, false}, std::tuple{3, 500, true}})
    fx.backend().insertRow("invoice_dunning_step", Json{{"office_id", office()}, {"invoice_id", invoice},
                                                        {"level", level}, {"fee_cents", fee}, {"deleted", deleted}});
  const std::optional<QList<DunningStep>> steps = await(backend.readDunningSteps(office()));
  ASSERT_TRUE(steps);
  EXPECT_EQ(steps->size(), 3);
  // The read returns the deleted step too; leaving it out is the work of the sum: 500 + 500 =
  // 1000, not 1500.
  EXPECT_EQ(sumDunningFeeCents(*steps, invoice), 1000);
}

}  // namespace
}  // namespace tolvane::billing
