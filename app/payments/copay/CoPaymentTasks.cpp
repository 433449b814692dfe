/*
 * Leads a patient and a prescription to a cash collection, a printed request or a sent one. Each
 * flow checks the ids, looks for a co-payment invoice that ends the matter, estimates the amount
 * and then hands over to CoPaymentService, which writes and tells the user. The two request flows
 * share prepareCoPayment and stop without an amount, while the collection lets its dialog ask for
 * one. Both estimates fill the same input for expectedCoPaymentCents, one from the page's facts
 * and one from the local store.
 */
#include "payments/copay/CoPaymentTasks.h"

#include "core/ErrorText.h"
#include "appointments/CostCarrier.h"
#include "core/Log.h"
#include "data/repositories/EntityRepository.h"
#include "model/DomainRules.h"
#include "payments/copay/CoPaymentDialogs.h"

namespace tolvane::payments {

namespace {

// An unset status counts as not exempt; case and outer blanks are ignored, so " Exempt " matches.
bool isExemptStatus(const std::optional<QString>& status) {
  return status && status->trimmed().toLower() == QLatin1String("exempt");
}

}  // namespace

// Works on the facts the page already holds and reads nothing from the store, so the result is
// only as fresh as `facts`. A missing patient does not end the estimate, a missing prescription
// does.
std::optional<qint64> pageExpectedCents(const PrescriptionSectionFacts& facts, const DateTime& now) {
  if (!facts.prescription) return std::nullopt;
  CoPaymentExpectationInput in;
  in.prescription = facts.prescription->prescription;
  in.treatments = facts.prescription->treatments;
  in.prescribedCounts = facts.prescription->treatmentCounts;
  in.appointments = facts.appointments;
  if (facts.patient) in.patient = facts.patient->patient;
  in.tariffs = facts.tariffs;
  in.payerIk = facts.payerIk;
  in.exemptByStatus = isExemptStatus(facts.coPaymentStatusKey);
  in.now = now;
  // Set only here; expectedCents leaves the flag at its default, so the two estimates can differ
  // for the same prescription.
  in.pageVariant = true;
  return expectedCoPaymentCents(in);
}

CoPaymentTasks::CoPaymentTasks(std::shared_ptr<CoPaymentService> service) : service_(std::move(service)) {}

// prescription.prescription must be set, because the exemption status is read through it.
std::optional<qint64> CoPaymentTasks::expectedCents(const Patient& patient,
                                                    const PrescriptionWithDetails& prescription) const {
  CoPaymentExpectationInput in;
  in.prescription = prescription.prescription;
  in.treatments = prescription.treatments;
  in.prescribedCounts = prescription.treatmentCounts;
  // Deleted and cancelled appointments are dropped here, before the calculation sees them;
  // pageExpectedCents passes its list on as it is.
  for (const Appointment& a : prescription.appointments)
    if (!a.deleted && !isCanceledStatus(a)) in.appointments.append(a);
  in.patient = patient;
  in.exemptByStatus = isExemptStatus(prescription.prescription->coPaymentStatus);
  in.now = service_->ports().now();
  QList<HealthInsurer> insurers;
  if (const auto& entities = service_->ports().entities) {
    // A failed read must not stop the estimate, so it is logged and the work goes on with empty
    // lists.
    try {
      in.tariffs = entities->getAll<GkvTariff>();
      insurers = entities->getAll<HealthInsurer>();
    } catch (...) {
      // The treatments' own prices apply.
      log(QStringLiteral("⚠️ GKV-Tarife nicht ladbar, Behandlungspreis: ") + errorText(std::current_exception()));
      // Both lists are emptied together: if the tariffs loaded and the insurers then failed, the
      // tariffs would otherwise stay and be used without their payer.
      in.tariffs.clear();
      insurers.clear();
    }
  }
  in.payerIk = resolvePayer(insurers, &patient, nullptr, prescription.prescription).ik;
  return expectedCoPaymentCents(in);
}

// True tells the caller to stop, for a paid invoice as well as an open one. False means no
// invoice, only a draft, or no repository to look in.
QCoro::Task<bool> CoPaymentTasks::checkCoPaymentInvoice(QPointer<QWidget> context, qint64 prescriptionId) {
  // Taken before the first co_await: a QPointer turns null when its widget is destroyed, so later
  // a null alone could not tell "started without a page" from "page closed meanwhile".
  const bool hadContext = !context.isNull();
  const auto& entities = service_->ports().entities;
  if (!entities) co_return false;
  const QList<Invoice> invoices = entities->getAll<Invoice>();
  const std::optional<Invoice> invoice = invoiceForPrescription(invoices, prescriptionId);
  if (!invoice || invoice->status.trimmed().toLower() == QLatin1String("draft")) co_return false;
  const QString number = invoice->publicInvoiceNumber.value_or(QString()).trimmed();
  const QString label = number.isEmpty() ? QStringLiteral("Die Rechnung") : QStringLiteral("Die Rechnung ") + number;
  const auto say = [&](ToastKind kind, const QString& text) {
    // Without a page at the start the toast still goes out; with one it goes out only while that
    // page lives.
    if ((!hadContext || context) && service_->ports().toast) service_->ports().toast(context, kind, text);
  };
  if (invoiceIsPaid(*invoice)) {
    // Arguments and task named: GCC 12 mishandles temporaries in a co_await.
    QList<Invoice> paid{*invoice};
    // Only this invoice is handed over, while the prescriptions are left to the service's default.
    // It is awaited before the toast, so the user hears "bezahlt" after the carrying has ended.
    auto syncing = service_->syncPrescriptionCoPayments(std::move(paid), std::nullopt);
    co_await std::move(syncing);
    say(ToastKind::info, label + QStringLiteral(" über die Zuzahlung ist bereits bezahlt."));
  } else {
    say(ToastKind::blocked,
        label + QStringLiteral(" über die Zuzahlung ist offen. Zahlt der Patient bar, die Rechnung als bezahlt markieren."));
  }
  co_return true;
}

// Common gate of the printed and the sent request. An invoice that stops the flow has already
// shown its own toast, so none is added for it here.
QCoro::Task<std::optional<qint64>> CoPaymentTasks::prepareCoPayment(QPointer<QWidget> context, Patient patient,
                                                                    PrescriptionWithDetails prescription) {
  const bool hadContext = !context.isNull();
  if (!prescription.prescription->id || !patient.id) {
    if ((!hadContext || context) && service_->ports().toast)
      service_->ports().toast(context, ToastKind::error, QStringLiteral("Rezept oder Patient nicht gefunden."));
    co_return std::nullopt;
  }
  if (co_await checkCoPaymentInvoice(context, *prescription.prescription->id)) co_return std::nullopt;
  const std::optional<qint64> cents = expectedCents(patient, prescription);
  // Zero is refused like an unknown amount; 1 cent is the smallest that passes.
  if (!cents || *cents < 1) {
    if ((!hadContext || context) && service_->ports().toast)
      service_->ports().toast(context, ToastKind::blocked,
                              QStringLiteral("Der Betrag der Zuzahlung lässt sich nicht ermitteln — bitte im Rezept prüfen."));
    co_return std::nullopt;
  }
  co_return cents;
}

// Repeats the id and invoice checks instead of calling prepareCoPayment, which would end the flow
// when no amount can be worked out.
QCoro::Task<void> CoPaymentTasks::collectCoPayment(QPointer<QWidget> context, Patient patient,
                                                   PrescriptionWithDetails prescription) {
  const bool hadContext = !context.isNull();
  const auto toast = service_->ports().toast;
  if (!prescription.prescription->id || !patient.id) {
    if ((!hadContext || context) && toast)
      toast(context, ToastKind::error, QStringLiteral("Rezept oder Patient nicht gefunden."));
    co_return;
  }
  if (co_await checkCoPaymentInvoice(context, *prescription.prescription->id)) co_return;
  // Unlike a request, a collection goes on without a known amount.
  const std::optional<qint64> expected = expectedCents(patient, prescription);
  // The dialog's callback gets its own copies of the guarded page pointer and the toast function,
  // so it tests for itself whether the page is still there.
  QPointer<QWidget> page = context;
  const std::optional<qint64> amount = co_await CoPaymentCollectionDialog::ask(
      context, CoPaymentCollectionDialog::fromAppointmentTitle(), expected, [page, toast](QString text) {
        if (page && toast) toast(page, ToastKind::blocked, text);
      });
  // No amount from the dialog ends the flow before anything is written.
  if (!amount) co_return;
  co_await service_->collectInCash(context, *amount, patient, prescription.prescription);
}

QCoro::Task<void> CoPaymentTasks::printCoPaymentRequest(QPointer<QWidget> context, Patient patient,
                                                        PrescriptionWithDetails prescription) {
  // Patient and prescription are passed as copies, since both are needed again after the wait.
  const std::optional<qint64> cents = co_await prepareCoPayment(context, patient, prescription);
  if (!cents) co_return;
  co_await service_->printRequestFor(context, *cents, patient, prescription.prescription);
}

QCoro::Task<void> CoPaymentTasks::sendCoPaymentRequest(QPointer<QWidget> context, Patient patient,
                                                       PrescriptionWithDetails prescription) {
  const std::optional<qint64> cents = co_await prepareCoPayment(context, patient, prescription);
  if (!cents) co_return;
  co_await service_->deliverRequest(context, *cents, patient, prescription.prescription);
}

QCoro::Task<QList<Prescription>> CoPaymentTasks::syncPrescriptionCoPayments(QList<Invoice> invoices,
                                                                            QList<Prescription> prescriptions) {
  // Both lists arrive as set optionals, so an empty list means "nothing to do" and does not fall
  // back to the local store.
  co_return co_await service_->syncPrescriptionCoPayments(std::move(invoices), std::move(prescriptions));
}

}  // namespace tolvane::payments
