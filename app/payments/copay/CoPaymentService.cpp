/*
 * Records co-payment collections, requests and attempts on prescriptions, and builds, prints,
 * sends and files the letters that belong to them. Outside effects go through the ports, which
 * CoPaymentPorts::from() wires to the registered services. An operation writes its fields through
 * the repository and returns a copy of the prescription with the same values, so the caller need
 * not load it again. The order of steps carries meaning: cash is stored before its receipt is
 * printed, whereas a request's date is stored after the print was handed over or the backend
 * accepted it. Filing a document is best effort and does not fail the operation around it.
 */
#include "payments/copay/CoPaymentService.h"

#include "core/ErrorText.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/client/FunctionsClient.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/DataServices.h"
#include "data/repositories/EntityRepository.h"
#include "data/repositories/PatientDocuments.h"
#include "documents/letters/CoPaymentLetters.h"
#include "model/DomainRules.h"
#include "model/FeatureEnums.h"
#include "model/StoredEnums.h"
#include "shell/ProcessState.h"
#include "ui/feedback/FileSaving.h"
#include "ui/feedback/Toast.h"

#include <QUuid>

namespace tolvane::payments {

namespace {

// The patient's own setting wins if it is one of the two known words, ignoring case and
// surrounding spaces; anything else falls back to the practice. There, whatever is not "formal"
// counts as informal. For example, " Formal " gives formal, an empty patient value with a "formal"
// practice gives formal, and two empty values give informal.
Salutation salutationOf(const Patient& patient, const Office& office) {
  const QString own = patient.salutation.value_or(QString()).trimmed().toLower();
  if (own == QLatin1String("formal")) return Salutation::formal;
  if (own == QLatin1String("informal")) return Salutation::informal;
  return office.patientSalutation.value_or(QString()).trimmed().toLower() == QLatin1String("formal")
             ? Salutation::formal
             : Salutation::informal;
}

// A filed PDF goes through the backend's flattening first; any failure
// there files the original.
QCoro::Task<QByteArray> flattened(QPointer<BackendClient> client, QByteArray pdf) {
  try {
    // The body and the call named: GCC 12 mishandles temporaries in a co_await.
    Json body = Json::object();
    body["pdf_base64"] = pdf.toBase64().toStdString();
    QCoro::Task<FunctionResponse> calling = invokeEdgeFunction(client, QStringLiteral("flatten_pdf"), std::move(body));
    const FunctionResponse response = co_await std::move(calling);
    const Json& answer = response.data.json;
    // The shape is checked before the value is read, so an answer of another form ends at the log
    // line below and the original is used.
    if (answer.is_object() && answer.contains("pdf_base64") && answer["pdf_base64"].is_string()) {
      // Strict decoding: by default Qt skips invalid characters, which could turn a damaged answer
      // into a damaged PDF. Here an invalid character or an empty result leads back to the
      // original.
      const auto decoded = QByteArray::fromBase64Encoding(
          QByteArray::fromStdString(answer["pdf_base64"].get<std::string>()), QByteArray::AbortOnBase64DecodingErrors);
      if (decoded && !decoded.decoded.isEmpty()) co_return decoded.decoded;
    }
    log(QStringLiteral("⚠️ flatten_pdf: keine Antwort, Original wird hochgeladen"));
  } catch (...) {
    log(QStringLiteral("⚠️ flatten_pdf fehlgeschlagen: ") + errorText(std::current_exception()));
  }
  // Still the complete original, since the request body was built from an encoded copy and pdf was
  // never moved from.
  co_return pdf;
}

QCoro::Task<bool> fileWithLocator(std::shared_ptr<EntityRepository> entities, QPointer<BackendClient> client,
                                  qint64 officeId, qint64 patientId, QByteArray pdf, QString title, QString note) {
  if (!entities || !client) co_return false;
  const QByteArray filed = co_await flattened(client, std::move(pdf));
  // Tested a second time because the client may have been destroyed during the flattening call,
  // and it is dereferenced below.
  if (!client) co_return false;
  PatientImage row = newPatientDocumentRow(officeId, patientId, std::move(title), std::move(note));
  StorageUploadOptions options;
  options.contentType = QStringLiteral("application/pdf");
  options.upsert = false;
  const std::optional<PatientImage> stored =
      co_await storePatientFile(*client, *entities, std::move(row), filed, options, QStringLiteral("co-payment document"));
  co_return stored.has_value();
}

QCoro::Task<Json> invokeWith(QPointer<BackendClient> client, QString name, Json body) {
  const FunctionResponse response = co_await invokeEdgeFunction(client, std::move(name), std::move(body));
  // A plain text answer becomes a JSON string, so that callers handle a single type. Exceptions
  // pass through; sendRequest() catches them.
  if (response.data.kind == FunctionData::Kind::Text) co_return Json(response.data.text.toStdString());
  co_return response.data.json;
}

}  // namespace

CoPaymentPorts CoPaymentPorts::from(ServiceLocator& locator) {
  CoPaymentPorts p;
  // Unlike the practice and the toasts, the repository and the client are fetched once, here. Both
  // must be registered before this call; a repository that arrives later is not picked up, and the
  // operations that write then return without a result.
  p.entities = locator.isRegistered<EntityRepository>() ? locator.get<EntityRepository>() : nullptr;
  // The client is held weakly and the repository is shared, so the ports keep the repository alive
  // but not the client. The lambdas below also hold the locator by plain pointer, which means it
  // has to outlive the ports.
  QPointer<BackendClient> client(locator.isRegistered<BackendClient>() ? locator.get<BackendClient>().get() : nullptr);
  // The practice and the toasts are looked up when used: the co-payment
  // tasks may be registered before the services they reach.
  ServiceLocator* lookup = &locator;
  p.office = [lookup]() -> std::optional<Office> {
    return lookup->isRegistered<OfficeService>() ? lookup->get<OfficeService>()->currentOffice() : std::nullopt;
  };
  p.now = [] { return DateTime::now(); };
  if (p.entities) {
    ServiceLocator* l = &locator;
    p.invoiceItems = [l](qint64 invoiceId) { return fetchChildRows<InvoiceItem>(*l, invoiceId); };
  }
  p.print = [](QPointer<QWidget> context, QByteArray pdf, QString name) {
    // A printer that fails offers the file for saving instead.
    return documents::printPdf(std::move(context), std::move(pdf), std::move(name),
                               [](QPointer<QWidget> c, QByteArray bytes, QString fileName) {
                                 return ui::saveBytesAsFile(std::move(c), std::move(bytes), QStringLiteral("pdf"),
                                                            std::move(fileName), QStringLiteral("PDF speichern"));
                               });
  };
  std::shared_ptr<EntityRepository> entities = p.entities;
  p.file = [entities, client](qint64 officeId, qint64 patientId, QByteArray pdf, QString title, QString note) {
    return fileWithLocator(entities, client, officeId, patientId, std::move(pdf), std::move(title), std::move(note));
  };
  p.invoke = [client](QString name, Json body) { return invokeWith(client, std::move(name), std::move(body)); };
  p.toast = [lookup](QPointer<QWidget> context, ToastKind kind, QString text) {
    if (!lookup->isRegistered<ui::ToastService>()) return;
    const std::shared_ptr<ui::ToastService> toasts = lookup->get<ui::ToastService>();
    switch (kind) {
      case ToastKind::info:
        toasts->showInfo(context, text);
        break;
      case ToastKind::blocked:
        toasts->showPermissionDenied(context, text);
        break;
      case ToastKind::error:
        toasts->showError(context, text);
        break;
    }
  };
  p.openHeldMail = [](QPointer<QWidget> context, qint64 sentEmailId) {
    const shell::HeldMailOpener& opener = shell::heldMailOpener();
    // False tells deliverRequest() that nothing was opened, so that it shows a toast instead.
    if (!opener) return false;
    opener(context.data(), sentEmailId, PendingMailMode::review);
    return true;
  };
  return p;
}

CoPaymentService::CoPaymentService(CoPaymentPorts ports) : ports_(std::move(ports)) {
  // These two ports get defaults and are called without a test. The others may be unset and are
  // tested where they are used, a rule that new code here has to follow. The default practice is
  // empty, and without a practice no letter can be built.
  if (!ports_.now) ports_.now = [] { return DateTime::now(); };
  if (!ports_.office) ports_.office = [] { return std::optional<Office>(); };
}

void CoPaymentService::say(const QPointer<QWidget>& context, bool hadContext, ToastKind kind, const QString& text) const {
  // A null pointer can mean that the caller gave no widget or that the widget has since been
  // destroyed. hadContext, taken before the first suspension, tells the two apart: without a
  // widget from the start the toast is still shown, after a destroyed one it is dropped.
  if (hadContext && !context) return;  // the page is gone
  if (ports_.toast) ports_.toast(context, kind, text);
}

std::optional<LetterContext> CoPaymentService::letterContext(qint64 amountCents, const Patient& patient,
                                                            const Prescription* prescription, const DateTime& date,
                                                            LetterContextOptions options) const {
  // Without a current practice there is no letter, and the callers pass that on as an empty or
  // false result.
  const std::optional<Office> office = ports_.office();
  if (!office) return std::nullopt;
  return buildLetterContext(*office, patient, prescription, amountCents, date, salutationOf(patient, *office), options);
}

// The patient is taken by reference in a coroutine, so the caller has to await the task while its
// own patient is alive; starting it detached would leave the reference dangling.
QCoro::Task<bool> CoPaymentService::fileDocument(const Patient& patient, QByteArray pdf, QString title, QString note) {
  if (!patient.id || !ports_.file) co_return false;
  const std::optional<Office> office = ports_.office();
  // The current practice's id comes first; the patient's own office id serves when no practice is
  // loaded or it has no id.
  const qint64 officeId = office && office->id ? *office->id : patient.officeId;
  try {
    co_return co_await ports_.file(officeId, *patient.id, std::move(pdf), std::move(title), std::move(note));
  } catch (...) {
    log(QStringLiteral("⚠️ Zuzahlungs-Dokument nicht abgelegt: ") + errorText(std::current_exception()));
  }
  co_return false;
}

// ---- cash

QCoro::Task<std::optional<Prescription>> CoPaymentService::recordCashCollection(QPointer<QWidget> context,
                                                                                qint64 amountCents, Patient patient,
                                                                                Prescription prescription) {
  if (!prescription.id || !ports_.entities) co_return std::nullopt;
  // Derived from the prescription's id and its previous receipt number, so a repeated collection
  // takes its earlier receipt into account.
  const QString receipt = nextReceiptNumber(*prescription.id, prescription.coPaymentReceiptNumber);
  // One timestamp serves the stored field, the returned copy and the receipt, so the three cannot
  // differ. It is stored in UTC; printReceipt() converts it to local time.
  const DateTime at = ports_.now().toUtc();
  const Json fields{{"co_payment_collected_cents", amountCents},
                    {"co_payment_collected_at", toStd(at.toIso8601String())},
                    {"co_payment_receipt_number", toStd(receipt)}};
  bool written = false;
  try {
    written = co_await ports_.entities->updateFields<Prescription>(*prescription.id, fields);
  } catch (...) {
    log(QStringLiteral("❌ Zuzahlung nicht gespeichert: ") + errorText(std::current_exception()));
  }
  // An exception and a refused write end alike: no result and no receipt, so that no paper
  // confirms a payment that was not stored.
  if (!written) co_return std::nullopt;
  Prescription::Changes c;
  c.coPaymentCollectedCents = std::optional<qint64>(amountCents);
  c.coPaymentCollectedAt = std::optional<DateTime>(at);
  c.coPaymentReceiptNumber = std::optional<QString>(receipt);
  const Prescription updated = prescription.copyWith(c);
  // The receipt's outcome does not undo the collection.
  try {
    co_await printReceipt(context, amountCents, at, patient, updated, receipt);
  } catch (...) {
    log(QStringLiteral("⚠️ Quittung nicht gedruckt: ") + errorText(std::current_exception()));
  }
  co_return updated;
}

QCoro::Task<std::optional<Prescription>> CoPaymentService::collectInCash(QPointer<QWidget> context, qint64 amountCents,
                                                                         Patient patient, Prescription prescription) {
  // Has to be read before the co_await, since the pointer may become null while the collection
  // runs.
  const bool hadContext = !context.isNull();
  const std::optional<Prescription> updated =
      co_await recordCashCollection(context, amountCents, std::move(patient), std::move(prescription));
  if (!updated)
    say(context, hadContext, ToastKind::error, QStringLiteral("Zuzahlung konnte nicht gespeichert werden."));
  else
    say(context, hadContext, ToastKind::info, collectedToast(updated->coPaymentReceiptNumber));
  co_return updated;
}

QCoro::Task<bool> CoPaymentService::printReceipt(QPointer<QWidget> context, qint64 amountCents, DateTime collectedAt,
                                                 Patient patient, Prescription prescription, QString receiptNumber) {
  LetterContextOptions options;
  options.receiptNumber = receiptNumber;
  const std::optional<LetterContext> letter = letterContext(amountCents, patient, &prescription, collectedAt.toLocal(), options);
  if (!letter) co_return false;
  const QByteArray single = documents::writeCoPaymentLetterPdf(*letter, GkvCoPaymentPdfKind::receipt);
  const QList<std::optional<QString>> labels = documents::receiptCopyLabels(letter->office);
  const QByteArray printed =
      labels.size() > 1 ? documents::writeCoPaymentLetterPdf(*letter, GkvCoPaymentPdfKind::receipt, labels) : single;
  // The print result is not examined, because the money is already booked: the receipt is filed
  // even after a cancelled dialog. An exception from printing, however, skips the filing and is
  // logged by recordCashCollection().
  if (ports_.print) co_await ports_.print(context, printed, receiptFileName(receiptNumber));
  co_await fileDocument(patient, single, receiptTitle(receiptNumber), receiptNote());
  co_return true;
}

// ---- requests

QCoro::Task<std::optional<Prescription>> CoPaymentService::markRequestSent(Prescription prescription,
                                                                           DateTime requestDate) {
  if (!prescription.id || !ports_.entities) co_return std::nullopt;
  // The first date stands. If a request went out on day 1 and is printed again on day 8, day 1
  // stays stored and nothing is written. This counts as success, whereas an empty result means
  // that the date could not be stored.
  if (prescription.coPaymentReminderSentAt) co_return prescription;
  const DateTime at = requestDate.toUtc();
  bool written = false;
  try {
    Json fields = Json::object();  // named: GCC 12 mishandles temporaries in a co_await
    fields["co_payment_reminder_sent_at"] = toStd(at.toIso8601String());
    auto writing = ports_.entities->updateFields<Prescription>(*prescription.id, std::move(fields));
    written = co_await std::move(writing);
  } catch (...) {
    log(QStringLiteral("❌ Datum der Zahlungsaufforderung nicht gespeichert: ") + errorText(std::current_exception()));
  }
  if (!written) co_return std::nullopt;
  Prescription::Changes c;
  c.coPaymentReminderSentAt = std::optional<DateTime>(at);
  co_return prescription.copyWith(c);
}

std::optional<GeneratedPdf> CoPaymentService::buildRequestPdf(qint64 amountCents, const Patient& patient,
                                                              const Prescription& prescription,
                                                              const DateTime& requestDate) const {
  LetterContextOptions options;
  // The due date follows from the request date, not from the current time, so a repeated letter
  // for an already dated request names the same deadline as the first.
  options.dueDate = requestDueDate(requestDate);
  const std::optional<LetterContext> letter =
      letterContext(amountCents, patient, &prescription, requestDate.toLocal(), options);
  if (!letter) return std::nullopt;
  return GeneratedPdf{documents::writeCoPaymentLetterPdf(*letter, GkvCoPaymentPdfKind::reminder),
                      requestFileName(requestDate)};
}

QCoro::Task<std::optional<Prescription>> CoPaymentService::printRequestFor(QPointer<QWidget> context,
                                                                           qint64 amountCents, Patient patient,
                                                                           Prescription prescription) {
  const bool hadContext = !context.isNull();
  // An earlier request's date is reused, so the letter, its file name and its title match the date
  // that is already stored.
  const DateTime requestDate = prescription.coPaymentReminderSentAt.value_or(ports_.now());
  const std::optional<GeneratedPdf> pdf = buildRequestPdf(amountCents, patient, prescription, requestDate);
  if (!pdf || !ports_.print) {
    say(context, hadContext, ToastKind::error, QStringLiteral("Zahlungsaufforderung konnte nicht gespeichert werden."));
    co_return std::nullopt;
  }
  // The deadline starts only with a request that left the practice: a
  // cancelled print dialog records nothing and files nothing.
  const documents::PrintResult printed = co_await ports_.print(context, pdf->bytes, pdf->fileName);
  // An empty result without a toast: cancelling is the user's own choice, unlike the failures
  // around it, which are reported.
  if (!documents::isHandedOver(printed)) co_return std::nullopt;
  const std::optional<Prescription> updated = co_await markRequestSent(prescription, requestDate);
  // When the date cannot be stored, the letter is not filed either, although it has already been
  // printed.
  if (!updated) {
    say(context, hadContext, ToastKind::error, QStringLiteral("Zahlungsaufforderung konnte nicht gespeichert werden."));
    co_return std::nullopt;
  }
  co_await fileDocument(patient, pdf->bytes, requestTitle(requestDate), printedRequestNote());
  co_return updated;
}

QCoro::Task<CoPaymentRequestAnswer> CoPaymentService::sendRequest(qint64 amountCents, Patient patient,
                                                                  Prescription prescription, DateTime requestDate) {
  // Without an id, a backend port or a PDF, the default answer is returned and the backend is not
  // called.
  if (!prescription.id || !ports_.invoke) co_return CoPaymentRequestAnswer{};
  const std::optional<GeneratedPdf> pdf = buildRequestPdf(amountCents, patient, prescription, requestDate);
  if (!pdf) co_return CoPaymentRequestAnswer{};
  const Json body{{"prescription_id", *prescription.id},
                  {"amount_cents", amountCents},
                  {"reminder_date", toStd(requestDate.toUtc().toIso8601String())},
                  {"pdf_base64", pdf->bytes.toBase64().toStdString()},
                  {"pdf_filename", toStd(pdf->fileName)}};
  CoPaymentRequestAnswer answer;
  try {
    // Parsing stays inside the try, so an answer that cannot be parsed is handled like a failed
    // call: logged and replaced by the default answer.
    const Json reply = co_await ports_.invoke(QStringLiteral("send_co_payment_request"), body);
    answer = parseCoPaymentRequestAnswer(reply);
  } catch (...) {
    log(QStringLiteral("❌ send_co_payment_request: ") + errorText(std::current_exception()));
    co_return CoPaymentRequestAnswer{};
  }
  // Filed only once the backend took the request: a refused or failed one
  // leaves no document that claims it was sent.
  if (isRequestAccepted(answer.outcome))
    co_await fileDocument(patient, pdf->bytes, requestTitle(requestDate), sentRequestNote());
  co_return answer;
}

QCoro::Task<Prescription> CoPaymentService::deliverRequest(QPointer<QWidget> context, qint64 amountCents,
                                                           Patient patient, Prescription prescription) {
  const bool hadContext = !context.isNull();
  const DateTime requestDate = prescription.coPaymentReminderSentAt.value_or(ports_.now());
  const CoPaymentRequestAnswer answer = co_await sendRequest(amountCents, patient, prescription, requestDate);
  // Starts as the unchanged prescription and is replaced only when a date came back. If the
  // backend accepts the request but storing the date fails, the caller gets its own prescription
  // back, while the toast still reports the backend's outcome.
  Prescription result = prescription;
  if (isRequestAccepted(answer.outcome)) {
    const std::optional<Prescription> updated = co_await markRequestSent(prescription, requestDate);
    if (updated) result = *updated;
  }
  // A caller that never gave a widget counts as present; one whose widget was destroyed in the
  // meantime does not, so no mail window opens for a page that was closed.
  const bool pageThere = !hadContext || context;
  bool opened = false;
  if (answer.outcome == CoPaymentRequestOutcome::held && answer.heldMessageId && ports_.openHeldMail && pageThere)
    opened = ports_.openHeldMail(context, *answer.heldMessageId);
  if (!opened) {
    // A copy, as the answer itself is const. For example, a held answer with message 42 and an
    // opener that returns false reaches requestOutcomeToast() as held without an id.
    CoPaymentRequestAnswer shown = answer;
    shown.heldMessageId.reset();  // nothing opened it: say where it waits
    if (const std::optional<OutcomeToast> toast = requestOutcomeToast(shown))
      say(context, hadContext, toast->kind, toast->text);
  }
  co_return result;
}

// ---- attempts and the form

QCoro::Task<bool> CoPaymentService::printFailedCollectionForm(QPointer<QWidget> context, qint64 amountCents,
                                                              Patient patient, Prescription prescription) {
  LetterContextOptions options;
  options.collectionAttempts = parseCollectionAttempts(prescription.coPaymentAttempts);
  const QString insurer = prescription.insuranceCompany.value_or(QString()).trimmed();
  const QString patientInsurer = patient.insuranceCompany.value_or(QString()).trimmed();
  // The insurer on the prescription takes precedence over the one in the patient's record. Blank
  // text counts as missing, and if both are blank the option stays unset.
  if (!insurer.isEmpty())
    options.insurerName = insurer;
  else if (!patientInsurer.isEmpty())
    options.insurerName = patientInsurer;
  const DateTime today = ports_.now();
  const std::optional<LetterContext> letter = letterContext(amountCents, patient, &prescription, today.toLocal(), options);
  // Both are needed before anything is written. The false result comes without a toast, so telling
  // the user is up to the caller.
  if (!letter || !ports_.print) co_return false;
  const QByteArray pdf = documents::writeCoPaymentLetterPdf(*letter, GkvCoPaymentPdfKind::failedCollection);
  // Filed only after the paper left the practice.
  const documents::PrintResult printed = co_await ports_.print(context, pdf, failedCollectionFileName());
  if (!documents::isHandedOver(printed)) co_return false;
  co_await fileDocument(patient, pdf, failedCollectionTitle(today), failedCollectionNote());
  co_return true;
}

QCoro::Task<std::optional<Prescription>> CoPaymentService::addCollectionAttempt(QPointer<QWidget> context,
                                                                                Prescription prescription, QString note) {
  const bool hadContext = !context.isNull();
  if (!prescription.id || !ports_.entities) co_return std::nullopt;
  // Yields the complete new text of the field, not just the added entry, and the write below
  // replaces the old text with it. The prescription passed in should therefore be the latest one,
  // or attempts stored since then would be lost.
  const AttemptAppend append = appendCollectionAttempt(prescription.coPaymentAttempts, note, ports_.now());
  // No text to store means that the attempt was refused; the message then gives the reason.
  // Otherwise the same message confirms the attempt, but it is shown only after the write
  // succeeded.
  if (!append.stored) {
    say(context, hadContext, ToastKind::blocked, append.message);
    co_return std::nullopt;
  }
  bool written = false;
  try {
    Json fields = Json::object();  // named: GCC 12 mishandles temporaries in a co_await
    fields["co_payment_attempts"] = toStd(*append.stored);
    auto writing = ports_.entities->updateFields<Prescription>(*prescription.id, std::move(fields));
    written = co_await std::move(writing);
  } catch (...) {
    log(QStringLiteral("❌ Einzugsversuch nicht gespeichert: ") + errorText(std::current_exception()));
  }
  if (!written) {
    say(context, hadContext, ToastKind::error, QStringLiteral("Einzugsversuch konnte nicht gespeichert werden."));
    co_return std::nullopt;
  }
  Prescription::Changes c;
  c.coPaymentAttempts = std::optional<QString>(*append.stored);
  say(context, hadContext, ToastKind::info, append.message);
  co_return prescription.copyWith(c);
}

// ---- paid co-payment invoices

QCoro::Task<QList<Prescription>> CoPaymentService::syncPrescriptionCoPayments(
    std::optional<QList<Invoice>> invoices, std::optional<QList<Prescription>> prescriptions) {
  QList<Prescription> updated;
  if (!ports_.entities) co_return updated;
  try {
    // Lists passed in are used as they are; a missing one is read from the repository. Passing an
    // empty list is therefore different from passing none: it leaves nothing to match.
    const QList<Invoice> allInvoices = invoices ? *invoices : ports_.entities->getAll<Invoice>();
    const QList<PaidCoPayment> pairs = paidCoPaymentsToRecord(
        allInvoices, prescriptions ? *prescriptions : ports_.entities->getAll<Prescription>());
    if (pairs.isEmpty()) co_return updated;
    // The reference stays valid across the co_await below because pairs lives in this coroutine's
    // frame.
    for (const PaidCoPayment& pair : pairs) {
      if (!pair.invoice.id || !pair.prescription.id) continue;
      // Without the port the item list is empty, and the amount is worked out from the invoice and
      // that empty list.
      const QList<InvoiceItem> items = ports_.invoiceItems ? ports_.invoiceItems(*pair.invoice.id) : QList<InvoiceItem>();
      const qint64 cents = collectedCoPaymentCents(pair.invoice, items);
      const DateTime at = ports_.now().toUtc();
      Json fields = Json::object();  // named: GCC 12 mishandles temporaries in a co_await
      fields["co_payment_collected_cents"] = cents;
      // The collection time is the moment of this run. Unlike a cash collection, no receipt number
      // is assigned and no receipt is printed.
      fields["co_payment_collected_at"] = toStd(at.toIso8601String());
      auto writing = ports_.entities->updateFields<Prescription>(*pair.prescription.id, std::move(fields));
      const bool written = co_await std::move(writing);
      // A refused write skips just this pair, while an exception ends the loop. With three pairs,
      // a refusal at the second returns the first and third; an exception there returns only the
      // first.
      if (!written) continue;
      Prescription::Changes c;
      c.coPaymentCollectedCents = std::optional<qint64>(cents);
      c.coPaymentCollectedAt = std::optional<DateTime>(at);
      updated.append(pair.prescription.copyWith(c));
    }
  } catch (...) {
    log(QStringLiteral("⚠️ Zuzahlungs-Rechnungen nicht abgeglichen: ") + errorText(std::current_exception()));
  }
  // Holds the prescriptions whose write succeeded, including those stored before an exception, so
  // the caller can still take them over.
  co_return updated;
}

}  // namespace tolvane::payments
