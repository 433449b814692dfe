#pragma once
// The co-payment tasks the appointment views offer (the hints' "Kassieren",
// "Drucken" and "Senden" of an outstanding co-payment) and the carrying of
// a paid co-payment invoice onto its prescription, done by the area that
// owns the co-payment. It registers one implementation in the service
// locator; without one the views offer no co-payment buttons.
// UI thread only.

#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Invoice.h"
#include "model/Patient.h"
#include "model/Prescription.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace tolvane {

class ServiceLocator;
struct AppointmentHintActions;

class CoPaymentTaskActions {
 public:
  virtual ~CoPaymentTaskActions() = default;
  // The collection dialog for the prescription, then the cash collection.
  // The views hold the patient and the prescription they show.
  virtual QCoro::Task<void> collectCoPayment(QPointer<QWidget> context, Patient patient,
                                             PrescriptionWithDetails prescription) = 0;
  virtual QCoro::Task<void> printCoPaymentRequest(QPointer<QWidget> context, Patient patient,
                                                  PrescriptionWithDetails prescription) = 0;
  virtual QCoro::Task<void> sendCoPaymentRequest(QPointer<QWidget> context, Patient patient,
                                                 PrescriptionWithDetails prescription) = 0;
  // Paid co-payment invoices onto their prescriptions not yet collected;
  // the prescriptions it rewrote.
  virtual QCoro::Task<QList<Prescription>> syncPrescriptionCoPayments(QList<Invoice> invoices,
                                                                      QList<Prescription> prescriptions) = 0;
};

// The hints' three co-payment buttons for the shown patient and
// prescription, when the locator holds the tasks; `before` runs first for
// the collection, which opens its dialog (the quick view closes; printing
// and sending leave it open), and the flows report to `context`.
void offerCoPaymentTasks(AppointmentHintActions& actions, ServiceLocator& locator, QPointer<QWidget> context,
                         Patient patient, PrescriptionWithDetails prescription, std::function<void()> before = {});

}  // namespace tolvane
