/*
 * Works out from a sent row which PDF its letter stands for and builds that PDF anew. The choice
 * looks at the row alone, buildSentItemDocument hands it to the matching port, and the default
 * ports find their sources through the service locator. An empty optional is the shared answer for
 * whatever cannot be built, so a missing service, row or amount ends in no document. The default
 * ports keep a plain pointer to the locator, which has to outlive them and the tasks they start.
 */
#include "communication/letters/LetterDocuments.h"

#include "communication/letters/BirthdayLetter.h"
#include "communication/letters/LetterImages.h"
#include "core/JsonRead.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "documents/letters/CoPaymentLetters.h"
#include "model/LetterContext.h"
#include "model/Salutations.h"

namespace tolvane::communication {

namespace {

// The pointer leads into the message's own metadata, so it is valid only while that message lives
// unchanged. Null covers both metadata that is no object and a missing key.
const Json* metadataValue(const SentEmail& message, const char* key) {
  if (!message.metadata.is_object()) return nullptr;
  const auto it = message.metadata.find(key);
  return it == message.metadata.end() ? nullptr : &*it;
}

// The first row with the id decides: a deleted one ends the search with nothing. The result is a
// copy and stays usable after the repository's rows change.
template <class T>
std::optional<T> liveLocalRow(ServiceLocator& locator, qint64 id) {
  if (!locator.isRegistered<EntityRepository>()) return std::nullopt;
  for (const T& row : locator.get<EntityRepository>()->getAll<T>())
    if (row.id == id) return row.deleted ? std::nullopt : std::optional<T>(row);
  return std::nullopt;
}

}  // namespace

LetterDocumentChoice letterDocumentChoice(const SentEmail& message) {
  // A birthday row that also carries invoice id 12 comes out as {invoice, 12}, because this test
  // runs before the template is looked at.
  if (const std::optional<qint64> invoice = jsonrule::int6(metadataValue(message, "invoice_id")))
    return {LetterDocumentKind::invoice, *invoice};
  if (message.templateIdentifier == QLatin1String("birthday") && message.patientId)
    return {LetterDocumentKind::birthday, 0};
  const Json* type = metadataValue(message, "type");
  // The string test stands before the read, so a type stored as a number or list is passed over.
  if (type && type->is_string() && type->get<std::string>() == "co_payment_request" && message.prescriptionId &&
      message.patientId)
    return {LetterDocumentKind::coPaymentRequest, 0};
  return {};
}

// The message is taken by value: the coroutine keeps its own copy, which stays alive while a
// port's task is awaited.
QCoro::Task<std::optional<LetterDocument>> buildSentItemDocument(SentEmail message, bool letterhead,
                                                                LetterDocumentPorts ports) {
  const LetterDocumentChoice choice = letterDocumentChoice(message);
  switch (choice.kind) {
    case LetterDocumentKind::invoice:
      // A port left unset is allowed and leads to the empty result at the end.
      if (ports.invoice) co_return co_await ports.invoice(choice.invoiceId, letterhead);
      break;
    case LetterDocumentKind::birthday:
      // The choice is birthday only for a row with a patient, so the optional holds a value here.
      if (ports.birthday) co_return co_await ports.birthday(*message.patientId, letterhead);
      break;
    case LetterDocumentKind::coPaymentRequest:
      if (ports.coPaymentRequest) co_return co_await ports.coPaymentRequest(std::move(message));
      break;
    case LetterDocumentKind::none: break;
  }
  co_return std::nullopt;
}

std::optional<qint64> coPaymentRequestAmountCents(const SentEmail& message) {
  const Json* value = metadataValue(message, "amount_cents");
  if (!value) return std::nullopt;
  // Read as text first: the amount may be stored either way.
  const QString text = value->is_string() ? QString::fromStdString(value->get<std::string>())
                       : value->is_number_integer() ? QString::number(value->get<qint64>())
                                                    : QString();
  const std::optional<qint64> cents = jsonrule::parseIntText(text.trimmed());
  // Zero and negative amounts count as missing, so a row with 0 cents gives no letter.
  if (!cents || *cents <= 0) return std::nullopt;
  return cents;
}

DateTime coPaymentRequestLetterDate(const SentEmail& message) {
  const Json* value = metadataValue(message, "reminder_date");
  // A date that is no text or cannot be parsed falls through to the creation time.
  if (value && value->is_string())
    if (const std::optional<DateTime> at = DateTime::tryParse(QString::fromStdString(value->get<std::string>())))
      return at->toLocal();
  return message.createdAt.toLocal();
}

QString coPaymentRequestFileName(const DateTime& letterDate) {
  const DateTime local = letterDate.toLocal();
  // Each arg fills the lowest placeholder still open, so the calls must stay in the order day,
  // month, year.
  return QStringLiteral("Zuzahlung_Aufforderung_%1-%2-%3.pdf")
      .arg(local.day(), 2, 10, QLatin1Char('0'))
      .arg(local.month(), 2, 10, QLatin1Char('0'))
      .arg(local.year(), 4, 10, QLatin1Char('0'));
}

std::optional<LetterDocument> coPaymentRequestDocument(const SentEmail& message, const CoPaymentRequestRows& rows) {
  const std::optional<qint64> amount = coPaymentRequestAmountCents(message);
  if (!amount) return std::nullopt;
  const DateTime date = coPaymentRequestLetterDate(message);
  LetterContextOptions options;
  // A letter dated 3 February 2025 is due on 17 February 2025. The same date also goes into the
  // file name, so letter and name agree.
  options.dueDate = date.addDays(14);
  options.logoBytes = rows.logo;
  const LetterContext context = buildLetterContext(rows.office, rows.patient, &rows.prescription, *amount, date,
                                                   parseSalutation(rows.office.patientSalutation), options);
  return LetterDocument{documents::writeCoPaymentLetterPdf(context, GkvCoPaymentPdfKind::reminder),
                        coPaymentRequestFileName(date)};
}

QCoro::Task<std::optional<LetterDocument>> buildCoPaymentRequestDocument(ServiceLocator& locator, SentEmail message) {
  // These checks come before the table lookups and the logo download, so an incomplete row costs
  // neither.
  if (!coPaymentRequestAmountCents(message) || !message.prescriptionId || !message.patientId) co_return std::nullopt;
  const std::optional<Prescription> prescription = liveLocalRow<Prescription>(locator, *message.prescriptionId);
  const std::optional<Patient> patient = liveLocalRow<Patient>(locator, *message.patientId);
  if (!prescription || !patient) co_return std::nullopt;
  std::optional<Office> office;
  if (locator.isRegistered<OfficeService>()) office = locator.get<OfficeService>()->currentOffice();
  if (!office) co_return std::nullopt;
  QByteArray logo;
  // The logo is optional, unlike the practice and the two rows: without a client or after a failed
  // download the letter is built with empty logo bytes.
  if (locator.isRegistered<BackendClient>()) {
    QCoro::Task<std::optional<QByteArray>> loading =
        loadLetterLogo(locator.get<BackendClient>().get(), office->invoiceLogoUrl.value_or(QString()));
    logo = (co_await std::move(loading)).value_or(QByteArray());
  }
  // The rows are filled by position, in the order office, logo, patient, prescription.
  co_return coPaymentRequestDocument(message, {*office, logo, *patient, *prescription});
}

LetterDocumentPorts defaultLetterDocumentPorts(ServiceLocator& locator) {
  LetterDocumentPorts ports;
  ServiceLocator* l = &locator;
  // The outer lambda is no coroutine; it passes its values as arguments to an inner one without
  // captures. Arguments are kept in the coroutine frame, whereas captures stay in the closure and
  // would be gone if that were destroyed while the task is suspended.
  ports.invoice = [l](qint64 invoiceId, bool letterhead) -> QCoro::Task<std::optional<LetterDocument>> {
    return [](ServiceLocator* locator, qint64 id, bool withLetterhead) -> QCoro::Task<std::optional<LetterDocument>> {
      if (!locator->isRegistered<InvoicePdfSource>()) co_return std::nullopt;
      // The shared pointer is held in the frame, so the source stays alive until its task has
      // finished.
      const std::shared_ptr<InvoicePdfSource> source = locator->get<InvoicePdfSource>();
      InvoicePdfOptions options;
      options.previewOnly = true;
      // Without the letterhead a practice on its own stationery gets the
      // invoice drawn for its paper; every other practice the stored one.
      options.stationeryLayout = !withLetterhead;
      options.letterhead = withLetterhead;
      QCoro::Task<std::optional<InvoicePdfDocument>> reading = source->invoicePdf(id, options);
      co_return co_await std::move(reading);
    }(l, invoiceId, letterhead);
  };
  ports.birthday = [l](qint64 patientId, bool letterhead) -> QCoro::Task<std::optional<LetterDocument>> {
    return [](ServiceLocator* locator, qint64 id, bool withLetterhead) -> QCoro::Task<std::optional<LetterDocument>> {
      if (!locator->isRegistered<BackendClient>()) co_return std::nullopt;
      QCoro::Task<std::optional<BirthdayLetterData>> loading =
          loadBirthdayLetterData(locator->get<BackendClient>().get(), id);
      const std::optional<BirthdayLetterData> data = co_await std::move(loading);
      if (!data) co_return std::nullopt;
      co_return birthdayLetterDocument(*data, withLetterhead);
    }(l, patientId, letterhead);
  };
  // No inner lambda is needed here, since the called function is a coroutine that takes the
  // message by value.
  ports.coPaymentRequest = [l](SentEmail message) -> QCoro::Task<std::optional<LetterDocument>> {
    return buildCoPaymentRequestDocument(*l, std::move(message));
  };
  return ports;
}

}  // namespace tolvane::communication
