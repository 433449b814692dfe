// The payments screens as they come and go: the booking's detail page, its
// invoice picker, the bank call log card with a call's dialog and the bank
// link's test page, built without showing, ask the backend nothing and run
// no timer; the detail page lets go of its streams when it goes; the call
// log's view model, disposed, tells nobody of a late answer.
#include "../../data/tests/RepositoryFixture.h"
#include "../../data/tests/RequestRecorder.h"
#include "ui/tests/support/RecordingToasts.h"
#include "core/tests/EventDrain.h"
#include "data/services/BankAccountService.h"
#include "payments/BankApiDebugViewModel.h"
#include "payments/copay/CoPaymentDialogs.h"
#include "payments/copay/CoPaymentSection.h"
#include "payments/copay/CoPaymentTasks.h"
#include "ui/feedback/TextController.h"
#include "payments/screens/AssignPicker.h"
#include "payments/screens/BankApiDebugPage.h"
#include "payments/screens/BankApiLog.h"
#include "payments/screens/BankTransactionDetailPage.h"
#include "ui/feedback/Dialog.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <gtest/gtest.h>

namespace tolvane::payments {
namespace {

class PaymentsLifecycle : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
    ASSERT_TRUE(tolvane::testing::await(offices().loadOffice()));
    locator.registerSingleton<ui::ToastService>(std::make_shared<testing::RecordingToasts>());
    // Everything the screens would ask goes to the recorder.
    locator.registerSingleton<BankAccountService>(
        std::make_shared<BankAccountService>(QPointer<BackendClient>(recorder.client().get())));
  }
  tolvane::testing::RequestRecorder recorder;
};

TEST_F(PaymentsLifecycle, ScreensBuiltWithoutShowingAskNothingAndRunNoTimer) {
  StreamController<std::optional<BankTransaction>> transaction;
  StreamController<QList<Invoice>> invoices;
  BankTransactionDetailSources sources;
  sources.transaction = transaction.stream();
  sources.invoices = invoices.stream();
  BankTransaction shown;
  shown.id = 5;
  shown.amount = 10;
  auto initial = std::make_shared<const BankTransaction>(shown);
  ServiceLocator* l = &locator;

  QWidget window;
  window.resize(1000, 800);
  std::vector<std::pair<const char*, QPointer<QWidget>>> built;
  auto* detail = new BankTransactionDetailPage(
      [l, sources, initial] { return std::make_unique<BankTransactionDetailViewModel>(*l, sources, 5, initial); },
      std::make_shared<PaymentAssignDialogsImpl>(), &window);
  built.emplace_back("detail page", detail);
  built.emplace_back("test page", new BankApiDebugPage(
                                      [l] { return std::make_unique<BankApiDebugViewModel>(*l); }, &window));
  auto* card = new BankApiLogCard(std::make_shared<BankApiLogRepository>(QPointer<BackendClient>(recorder.client().get())),
                                  office(), true, &window);
  built.emplace_back("log card", card);
  BankApiLogEntry call;
  call.createdAt = DateTime::local(2026, 3, 12, 9, 30);
  card->openCall(call);
  detail->openInvoicePicker();
  tolvane::testing::drainPostedEvents();
  const QList<ui::AppDialog*> dialogs = window.findChildren<ui::AppDialog*>();
  EXPECT_EQ(dialogs.size(), 2);  // the call and the picker

  for (const auto& [name, widget] : built) {
    ASSERT_TRUE(widget) << name;
    EXPECT_EQ(tolvane::testing::activeTimers(widget), QStringList()) << name;
  }
  for (ui::AppDialog* d : dialogs) EXPECT_EQ(tolvane::testing::activeTimers(d), QStringList());
  EXPECT_EQ(recorder.requests(), QStringList());

  // The page's going ends its streams.
  EXPECT_TRUE(transaction.hasListener());
  for (ui::AppDialog* d : dialogs) d->closeWith(std::nullopt);
  delete detail;
  tolvane::testing::drainPostedEvents(tolvane::testing::Deletions::run);
  EXPECT_FALSE(transaction.hasListener());
  EXPECT_FALSE(invoices.hasListener());
}

// A plain coroutine (no capturing coroutine lambda): the call is recorded.
QCoro::Task<Json> recordedCall(QStringList* calls, QString name) {
  calls->append(name);
  co_return Json();
}

TEST_F(PaymentsLifecycle, TheCoPaymentSectionAndItsDialogsAskNothingAndRunNoTimer) {
  CoPaymentPorts ports = CoPaymentPorts::from(locator);
  QStringList calls;
  ports.invoke = [&calls](QString name, Json) { return recordedCall(&calls, std::move(name)); };
  auto tasks = std::make_shared<CoPaymentTasks>(std::make_shared<CoPaymentService>(ports));
  PrescriptionSectionHost host;
  host.facts = [] {
    PrescriptionSectionFacts f;
    PrescriptionWithDetails rx;
    rx.prescription.edit().id = 42;
    rx.prescription.edit().coPaymentReminderSentAt = DateTime::local(2026, 1, 2);
    f.prescription = std::make_shared<const PrescriptionWithDetails>(rx);
    f.patient = std::make_shared<const PatientWithDetails>();
    f.statutory = true;
    return f;
  };
  QWidget window;
  window.resize(1000, 800);
  QPointer<QWidget> section = new CoPaymentSection(host, tasks, &window);
  auto* amount = new ui::TextController(QString(), &window);
  auto* note = new ui::TextController(QString(), &window);
  ui::AppDialog::open(&window, CoPaymentCollectionDialog::params(CoPaymentCollectionDialog::fromPrescriptionTitle(),
                                                                 2500, amount, {}, {}));
  ui::AppDialog::open(&window, CoPaymentAttemptDialog::params(note, {}));
  tolvane::testing::drainPostedEvents();
  const QList<ui::AppDialog*> dialogs = window.findChildren<ui::AppDialog*>();
  EXPECT_EQ(dialogs.size(), 2);
  ASSERT_TRUE(section);
  EXPECT_EQ(tolvane::testing::activeTimers(section), QStringList());
  for (ui::AppDialog* d : dialogs) EXPECT_EQ(tolvane::testing::activeTimers(d), QStringList());
  EXPECT_EQ(recorder.requests(), QStringList());
  EXPECT_EQ(calls, QStringList());
  for (ui::AppDialog* d : dialogs) d->closeWith(std::nullopt);
  tolvane::testing::drainPostedEvents(tolvane::testing::Deletions::run);
}

// The card went while its reload ran: the answer still lands in the state,
// and nobody is told.
TEST(BankApiLogLifecycle, ADisposedViewModelTellsNobodyOfALateAnswer) {
  // The answer waits until the gate opens.
  QPromise<void> gate;
  gate.start();
  int answered = 0;
  auto repository = std::make_shared<BankApiLogRepository>([opened = gate.future(), &answered](qint64) -> QCoro::Task<Json> {
    co_await opened;
    ++answered;
    Json rows = Json::array();
    rows.push_back(Json{{"id", 1}, {"created_at", "2026-03-12T08:30:00Z"}, {"step", "kontoumsaetze"}, {"ok", true}});
    co_return rows;
  });
  BankApiLogViewModel model(repository, 1);
  QObject listener;
  int told = 0;
  QObject::connect(&model, &BankApiLogViewModel::changed, &listener, [&told] { ++told; });
  model.reload();
  EXPECT_EQ(told, 1);  // loading
  model.dispose();
  gate.finish();
  tolvane::testing::drainPostedEvents();
  EXPECT_EQ(told, 1);
  EXPECT_EQ(answered, 1);
  EXPECT_FALSE(model.state().loading);
  ASSERT_TRUE(model.state().entries);
  EXPECT_EQ(model.state().entries->size(), 1);
}

}  // namespace
}  // namespace tolvane::payments
