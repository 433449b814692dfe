#include "appointments/CoPaymentInvoices.h"
#include "model/DomainRules.h"

#include "TestRows.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using testrows::appointment;
using testrows::at;

Invoice copayInvoice(qint64 id, const QString& type, const QString& status, const QString& notes,
                const DateTime& createdAt, bool deleted = false) {
  Invoice row;
  row.id = id;
  row.type = type;
  row.status = status;
  row.notes = notes;
  row.createdAt = createdAt;
  row.deleted = deleted;
  return row;
}

QString coPaymentOf(qint64 prescriptionId) {
  return QStringLiteral(R"({"co_payment_prescription_id": %1})").arg(prescriptionId);
}

QString cancels(qint64 invoiceId) { return QStringLiteral(R"({"cancels_invoice_id": %1})").arg(invoiceId); }

TEST(FirstTreatmentDate, PrefersTheEarliestCompletedOverAnEarlierPlannedOne) {
  const QList<Appointment> appointments{
      appointment(1, at(2026, 3, 10, 9), at(2026, 3, 10, 10), QStringLiteral("completed")),
      appointment(2, at(2026, 3, 3, 9), at(2026, 3, 3, 10), QStringLiteral("completed")),
      appointment(3, at(2026, 3, 1, 9), at(2026, 3, 1, 10), QStringLiteral("planned")),
      appointment(4, at(2026, 2, 1, 9), at(2026, 2, 1, 10), QStringLiteral("canceledLate")),
  };
  EXPECT_EQ(firstTreatmentDate(appointments), at(2026, 3, 3, 9));
}

TEST(FirstTreatmentDate, FallsBackToPlannedAndIgnoresCancelledMissedAndRequested) {
  const QList<Appointment> planned{
      appointment(1, at(2026, 3, 10, 9), at(2026, 3, 10, 10), QStringLiteral("planned")),
      appointment(2, at(2026, 3, 1, 9), at(2026, 3, 1, 10), QStringLiteral("didNotShowUp")),
      appointment(3, at(2026, 3, 2, 9), at(2026, 3, 2, 10), QStringLiteral("requested")),
      appointment(4, at(2026, 3, 5, 9), at(2026, 3, 5, 10), QStringLiteral("planned")),
  };
  EXPECT_EQ(firstTreatmentDate(planned), at(2026, 3, 5, 9));
  const QList<Appointment> none{
      appointment(1, at(2026, 3, 1, 9), at(2026, 3, 1, 10), QStringLiteral("canceledByOffice")),
      appointment(2, at(2026, 3, 2, 9), at(2026, 3, 2, 10), QStringLiteral("canceledByPatient")),
  };
  EXPECT_FALSE(firstTreatmentDate(none));
  EXPECT_FALSE(firstTreatmentDate({}));
}

TEST(CurrentCoPaymentInvoice, PrefersThePaidOneElseTheNewest) {
  const QList<Invoice> olderPaid{
      copayInvoice(1, QStringLiteral("co_payment"), QStringLiteral("paid"), coPaymentOf(7), at(2026, 1, 1)),
      copayInvoice(2, QStringLiteral("co_payment"), QStringLiteral("issued"), coPaymentOf(7), at(2026, 2, 1)),
      copayInvoice(3, QStringLiteral("co_payment"), QStringLiteral("issued"), coPaymentOf(8), at(2026, 3, 1)),
  };
  EXPECT_EQ(invoiceForPrescription(olderPaid, 7)->id, 1);
  QList<Invoice> neitherPaid = olderPaid;
  neitherPaid[0].status = QStringLiteral("issued");
  EXPECT_EQ(invoiceForPrescription(neitherPaid, 7)->id, 2);
  EXPECT_FALSE(invoiceForPrescription(neitherPaid, 9));
}

TEST(CurrentCoPaymentInvoice, SkipsInvoicesCancelledByALiveStornoOnly) {
  const QList<Invoice> invoices{
      copayInvoice(1, QStringLiteral("co_payment"), QStringLiteral("paid"), coPaymentOf(7), at(2026, 1, 1)),
      copayInvoice(2, QStringLiteral("co_payment"), QStringLiteral("issued"), coPaymentOf(7), at(2026, 2, 1)),
      copayInvoice(10, QStringLiteral("storno"), QStringLiteral("issued"), cancels(1), at(2026, 3, 1)),
      copayInvoice(11, QStringLiteral("storno"), QStringLiteral("issued"), cancels(2), at(2026, 3, 1), /*deleted=*/true),
  };
  EXPECT_EQ(stornoCancelledInvoiceIds(invoices), QSet<qint64>{1});
  EXPECT_EQ(invoiceForPrescription(invoices, 7)->id, 2);
}

TEST(CurrentCoPaymentInvoice, ReadsTypeAndStatusTrimmedInAnyCase) {
  const QList<Invoice> invoices{
      copayInvoice(1, QStringLiteral(" CO_PAYMENT "), QStringLiteral(" Paid"), coPaymentOf(7), at(2026, 1, 1)),
      copayInvoice(2, QStringLiteral("co_payment"), QStringLiteral("CANCELLED "), coPaymentOf(7), at(2026, 3, 1)),
      copayInvoice(3, QStringLiteral("Storno"), QStringLiteral("issued"), cancels(4), at(2026, 3, 1)),
      copayInvoice(4, QStringLiteral("co_payment"), QStringLiteral("issued"), coPaymentOf(7), at(2026, 4, 1)),
  };
  EXPECT_TRUE(invoiceIsPaid(invoices[0]));
  const QSet<qint64> cancelled = stornoCancelledInvoiceIds(invoices);
  EXPECT_TRUE(isLiveCoPaymentInvoiceOf(invoices[0], 7, cancelled));
  EXPECT_FALSE(isLiveCoPaymentInvoiceOf(invoices[1], 7, cancelled));
  EXPECT_FALSE(isLiveCoPaymentInvoiceOf(invoices[3], 7, cancelled));
  EXPECT_EQ(invoiceForPrescription(invoices, 7)->id, 1);
}

TEST(CoPaymentRequestAnswer, ReadsTheOutcome) {
  const struct {
    const char* answer;
    CoPaymentRequestOutcome expected;
  } cases[] = {
      {R"({"suppressed": true, "ok": false})", CoPaymentRequestOutcome::suppressed},
      {R"({"suppressed": true, "ok": true, "outcome": "held"})", CoPaymentRequestOutcome::suppressed},
      {R"({"ok": true, "outcome": "held"})", CoPaymentRequestOutcome::held},
      {R"({"ok": true, "outcome": "letter"})", CoPaymentRequestOutcome::letter},
      {R"({"ok": true, "outcome": "skipped", "reason": "missing_address"})", CoPaymentRequestOutcome::missingAddress},
      {R"({"ok": true, "outcome": "skipped", "reason": "other"})", CoPaymentRequestOutcome::failed},
      {R"({"ok": true, "outcome": "sent"})", CoPaymentRequestOutcome::failed},
      {R"({"ok": false, "outcome": "held"})", CoPaymentRequestOutcome::failed},
      {R"({"outcome": "held"})", CoPaymentRequestOutcome::failed},
      {R"({"ok": "true", "outcome": "held"})", CoPaymentRequestOutcome::failed},
      {R"([{"ok": true, "outcome": "held"}])", CoPaymentRequestOutcome::failed},
      {"not json", CoPaymentRequestOutcome::failed},
  };
  for (const auto& c : cases) {
    const QString text = QString::fromUtf8(c.answer);
    EXPECT_EQ(coPaymentRequestOutcome(text), c.expected) << c.answer;
    if (const auto decoded = parseJsonText(text)) {
      EXPECT_EQ(coPaymentRequestOutcome(*decoded), c.expected) << c.answer;
    }
  }
}

TEST(CoPaymentRequestAnswer, TakesTheSentEmailIdOnlyAboveZero) {
  const struct {
    const char* answer;
    std::optional<qint64> expected;
  } cases[] = {
      {R"({"sent_email_id": 42})", 42},
      {R"({"sent_email_id": "42"})", 42},
      {R"({"sent_email_id": "0"})", std::nullopt},
      {R"({"sent_email_id": -3})", std::nullopt},
      {R"({"sent_email_id": "-3"})", std::nullopt},
      {R"({"sent_email_id": "abc"})", std::nullopt},
      {R"({"sent_email_id": null})", std::nullopt},
      {R"({"ok": true})", std::nullopt},
      {R"([42])", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(coPaymentRequestSentEmailId(QString::fromUtf8(c.answer)), c.expected) << c.answer;
  EXPECT_EQ(coPaymentRequestSentEmailId(Json{{"sent_email_id", 7}}), 7);
}

}  // namespace
}  // namespace tolvane
