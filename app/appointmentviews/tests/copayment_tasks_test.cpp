// The hints' co-payment buttons: offered only when the co-payment tasks are
// registered, each running its flow for the shown patient and prescription;
// the host's own step (the quick view closes) runs before the collection
// only, which opens its dialog; printing and sending leave the host open.
#include "core/ServiceLocator.h"
#include "core/tests/EventDrain.h"
#include "appointmentviews/AppointmentHintRules.h"
#include "appointmentviews/CoPaymentTaskActions.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

class RecordingTasks : public CoPaymentTaskActions {
 public:
  QStringList calls;
  QCoro::Task<void> collectCoPayment(QPointer<QWidget>, Patient p, PrescriptionWithDetails rx) override {
    calls << QStringLiteral("collect %1/%2").arg(*p.id).arg(*rx.prescription->id);
    co_return;
  }
  QCoro::Task<void> printCoPaymentRequest(QPointer<QWidget>, Patient p, PrescriptionWithDetails rx) override {
    calls << QStringLiteral("print %1/%2").arg(*p.id).arg(*rx.prescription->id);
    co_return;
  }
  QCoro::Task<void> sendCoPaymentRequest(QPointer<QWidget>, Patient p, PrescriptionWithDetails rx) override {
    calls << QStringLiteral("send %1/%2").arg(*p.id).arg(*rx.prescription->id);
    co_return;
  }
  QCoro::Task<QList<Prescription>> syncPrescriptionCoPayments(QList<Invoice>, QList<Prescription>) override {
    co_return QList<Prescription>{};
  }
};

TEST(CoPaymentHintButtons, OfferedWithTheTasksAndRunForTheShownPrescription) {
  ServiceLocator locator;
  Patient patient;
  patient.id = 3;
  PrescriptionWithDetails rx;
  rx.prescription.edit().id = 42;
  QWidget page;

  AppointmentHintActions without;
  offerCoPaymentTasks(without, locator, &page, patient, rx);
  EXPECT_FALSE(without.collectCoPayment);
  EXPECT_FALSE(without.sendCoPaymentRequest);

  auto tasks = std::make_shared<RecordingTasks>();
  locator.registerSingleton<CoPaymentTaskActions>(std::static_pointer_cast<CoPaymentTaskActions>(tasks));
  QStringList order;
  AppointmentHintActions actions;
  offerCoPaymentTasks(actions, locator, &page, patient, rx, [&order, &tasks] { order << QString::number(tasks->calls.size()); });
  ASSERT_TRUE(actions.collectCoPayment && actions.printCoPaymentRequest && actions.sendCoPaymentRequest);
  actions.collectCoPayment();
  actions.printCoPaymentRequest();
  actions.sendCoPaymentRequest();
  tolvane::testing::drainPostedEvents();
  EXPECT_EQ(tasks->calls, (QStringList{"collect 3/42", "print 3/42", "send 3/42"}));
  EXPECT_EQ(order, (QStringList{"0"}));  // the host's step, once, before the collection
}

}  // namespace
}  // namespace tolvane
