// The co-payment section on its page's facts: hidden without a statutory
// prescription, the buttons with their keys, the invoice buttons' routes,
// and a rewritten prescription handed back to the page after a collection.
#include "ui/tests/support/RecordingToasts.h"
#include "core/tests/EventDrain.h"
#include "payments/copay/CoPaymentSection.h"
#include "payments/copay/CoPaymentTasks.h"
#include "ui/Launch.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/TextController.h"

#include <gtest/gtest.h>

namespace tolvane::payments {
namespace {

// The clock port returns this fixed local time, so no result depends on the day the tests run.
const DateTime kNow = DateTime::local(2026, 12, 29, 10);

// Plain coroutines (no capturing coroutine lambdas): what reached the outside.
QCoro::Task<Json> recordCall(QStringList* calls, QString name) {
  // The name is taken by value and so lives in the coroutine's frame, while the list is only
  // pointed to and must outlive the task.
  calls->append(name);
  co_return Json();
}
// Records the document's name like a backend call and answers as a print the user has cancelled,
// so no test needs a printer.
QCoro::Task<documents::PrintResult> recordPrint(QStringList* calls, QString name) {
  calls->append(name);
  co_return documents::PrintResult::cancelled;
}

// One prescription of a patient liable for co-payment: six treatments at 2500 cents make 15000, a
// tenth of that is 1500, and with the fee of 1000 the co-payment is 2500 cents. The tests expect
// this sum as "25,00 €", "25,00" and 2500.
PrescriptionSectionFacts statutoryFacts() {
  PrescriptionSectionFacts f;
  Patient p;
  p.id = 3;
  p.birthDate = DateTime::local(1970, 1, 1);
  f.patient = std::make_shared<const PatientWithDetails>(PatientWithDetails{p, nullptr, nullptr});
  PrescriptionWithDetails rx;
  rx.prescription.edit().id = 42;
  rx.prescription.edit().patientId = 3;
  rx.prescription.edit().date = DateTime::local(2026, 12, 1);
  Treatment t;
  t.id = 7;
  t.name = QStringLiteral("KG");
  t.priceCents = 2500;
  rx.treatments = {t};
  // Pairs a treatment id with its count, so the 7 must stay equal to the id set above for the six
  // units to be counted.
  rx.treatmentCounts = {{7, 6}};
  f.prescription = std::make_shared<const PrescriptionWithDetails>(rx);
  f.statutory = true;
  f.coPaymentStatusKey = QStringLiteral("liable");
  return f;
}

// The ports and host callbacks capture this fixture by pointer, so it must outlive the section.
// The tests declare it before the window, which therefore goes first and takes its child section
// along.
struct SectionFixture {
  PrescriptionSectionFacts facts = statutoryFacts();
  std::optional<Prescription> handedBack;
  QList<shell::RouteObject> pushed;
  QStringList calls;  // what reached the outside
  std::shared_ptr<testing::RecordingToasts> toasts = std::make_shared<testing::RecordingToasts>();

  std::shared_ptr<CoPaymentTasks> tasks() {
    CoPaymentPorts ports;
    ports.now = [] { return kNow; };
    ports.invoke = [this](QString name, Json) { return recordCall(&calls, std::move(name)); };
    ports.print = [this](QPointer<QWidget>, QByteArray, QString name) { return recordPrint(&calls, std::move(name)); };
    // The toast kind is dropped and stored as "any", so these tests can compare only the text.
    ports.toast = [this](QPointer<QWidget>, ToastKind, QString text) { toasts->shown.push_back({"any", text}); };
    return std::make_shared<CoPaymentTasks>(std::make_shared<CoPaymentService>(ports));
  }
  CoPaymentSection* build(QWidget* parent) {
    PrescriptionSectionHost host;
    // Facts are fetched through this callback and returned as a copy. A test changes the fixture's
    // facts and then calls refresh() to make the section read them again.
    host.facts = [this] { return facts; };
    host.replaceShownPrescription = [this](const Prescription& p) { handedBack = p; };
    // The parent widget owns the section, so the returned pointer is valid only as long as the
    // window lives.
    auto* section = new CoPaymentSection(host, tasks(), parent);
    section->pushRoute = [this](const shell::RouteObject& r) { pushed << r; };
    return section;
  }
};

TEST(CoPaymentSectionWidget, HiddenWithoutAStatutoryPrescriptionOfItsOwn) {
  SectionFixture fx;
  fx.facts.statutory = false;
  QWidget window;
  CoPaymentSection* section = fx.build(&window);
  EXPECT_FALSE(section->view());
  EXPECT_TRUE(section->isHidden());
  // Changing the facts alone does nothing visible; the refresh below builds the view that was
  // empty before.
  fx.facts.statutory = true;
  section->refresh();
  ASSERT_TRUE(section->view());
  EXPECT_EQ(section->view()->rows.first().value, QStringLiteral("25,00 €"));  // 1000 fee + 6 × 250
}

TEST(CoPaymentSectionWidget, InvoiceButtonsOpenTheEditorOrTheInvoice) {
  SectionFixture fx;
  QWidget window;
  CoPaymentSection* section = fx.build(&window);
  QWidget* create = window.findChild<QWidget*>(QStringLiteral("co-payment-invoice-create"));
  ASSERT_TRUE(create);
  EXPECT_TRUE(window.findChild<QWidget*>(QStringLiteral("co-payment-share")));
  section->press(CoPaymentButton::createInvoice);
  ASSERT_EQ(fx.pushed.size(), 1);
  const auto* editor = fx.pushed[0].argsAs<shell::InvoiceEditorRouteArgs>();
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->coPaymentPrescriptionId, 42);
  EXPECT_EQ(editor->coPaymentAmountCents, 2500);

  Invoice issued;
  issued.id = 9;
  issued.status = QStringLiteral("issued");
  // With an issued invoice among the facts, the open button takes the place of the create button.
  fx.facts.coPaymentInvoice = issued;
  section->refresh();
  // Deferred deletions have to run here, or findChild could still meet a button that is already on
  // its way out.
  tolvane::testing::drainPostedEvents(tolvane::testing::Deletions::run);
  EXPECT_FALSE(window.findChild<QWidget*>(QStringLiteral("co-payment-invoice-create")));
  ASSERT_TRUE(window.findChild<QWidget*>(QStringLiteral("co-payment-invoice-open")));
  section->press(CoPaymentButton::openInvoice);
  ASSERT_EQ(fx.pushed.size(), 2);
  const auto* detail = fx.pushed[1].argsAs<shell::InvoiceDetailRouteArgs>();
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->invoiceId, 9);
  // Both buttons only push routes: neither the backend call nor the print port was used.
  EXPECT_TRUE(fx.calls.isEmpty());
}

TEST(CoPaymentSectionWidget, TheCollectionDialogStartsWithTheExpectedAmountAndRefusesLessThanACent) {
  SectionFixture fx;
  QWidget window;
  window.resize(1000, 800);
  CoPaymentSection* section = fx.build(&window);
  // The collection waits for the dialog's answer, so it is launched rather than awaited; draining
  // then lets the dialog appear.
  ui::launch(section->collect(), section);
  tolvane::testing::drainPostedEvents();
  ui::AppDialog* dialog = window.findChild<ui::AppDialog*>();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->params().title, QStringLiteral("Zuzahlung kassieren"));
  ASSERT_TRUE(dialog->params().inputController);
  EXPECT_EQ(dialog->params().inputController->text(), QStringLiteral("25,00"));
  ASSERT_TRUE(dialog->inputField());
  EXPECT_EQ(dialog->inputField()->text(), QStringLiteral("25,00"));  // as the user sees it
  dialog->params().inputController->setText(QStringLiteral("0,00"));
  dialog->confirm();
  tolvane::testing::drainPostedEvents();
  EXPECT_FALSE(dialog->isClosed());
  ASSERT_FALSE(fx.toasts->shown.empty());
  EXPECT_EQ(fx.toasts->shown.back().text, QStringLiteral("Ungültiger Betrag — Zuzahlung wurde nicht kassiert."));
  // Ends the waiting collection while the fixture is still alive. Without an amount no
  // prescription is handed back.
  dialog->closeWith(std::nullopt);
  tolvane::testing::drainPostedEvents();
  EXPECT_FALSE(fx.handedBack);
}

}  // namespace
}  // namespace tolvane::payments
