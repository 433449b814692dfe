#pragma once
// The co-payment flows that start from a view holding a patient and a
// prescription: the appointment views' hint buttons (through
// CoPaymentTaskActions) and the prescription page's co-payment section.
// Each flow first asks whether a co-payment invoice already settles the
// matter, then works out the expected amount from the local store's
// statutory tariffs. UI thread only.

#include "payments/copay/CoPaymentService.h"
#include "appointmentviews/CoPaymentTaskActions.h"
#include "hooks/PrescriptionSections.h"

#include <memory>

namespace tolvane::payments {

class CoPaymentTasks : public CoPaymentTaskActions {
 public:
  explicit CoPaymentTasks(std::shared_ptr<CoPaymentService> service);

  QCoro::Task<void> collectCoPayment(QPointer<QWidget> context, Patient patient,
                                     PrescriptionWithDetails prescription) override;
  QCoro::Task<void> printCoPaymentRequest(QPointer<QWidget> context, Patient patient,
                                          PrescriptionWithDetails prescription) override;
  QCoro::Task<void> sendCoPaymentRequest(QPointer<QWidget> context, Patient patient,
                                         PrescriptionWithDetails prescription) override;
  QCoro::Task<QList<Prescription>> syncPrescriptionCoPayments(QList<Invoice> invoices,
                                                              QList<Prescription> prescriptions) override;

  // True when a co-payment invoice handled the request (paid: its amount
  // is carried onto the prescription; open: the user is told to mark it
  // paid); a draft settles nothing.
  QCoro::Task<bool> checkCoPaymentInvoice(QPointer<QWidget> context, qint64 prescriptionId);
  // The expected amount as the appointment views see it (local tariffs,
  // insurers and the prescription's own appointments).
  std::optional<qint64> expectedCents(const Patient& patient, const PrescriptionWithDetails& prescription) const;
  // The check, then the expected amount; none (with its toast) when a
  // request cannot go out.
  QCoro::Task<std::optional<qint64>> prepareCoPayment(QPointer<QWidget> context, Patient patient,
                                                      PrescriptionWithDetails prescription);

  CoPaymentService& service() const { return *service_; }

 private:
  std::shared_ptr<CoPaymentService> service_;
};

// The expected amount as the prescription page sees it (its edited status,
// its tariffs and payer, today's fee without appointments).
std::optional<qint64> pageExpectedCents(const PrescriptionSectionFacts& facts, const DateTime& now);

}  // namespace tolvane::payments
