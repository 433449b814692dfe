/*
 * Answers questions about appointments, prescriptions, invoices, patients and file bytes from the
 * values passed in. Stored texts are first folded or turned into an enum, and the decisions build
 * on that reading: the status rules feed the invoice-line and active-treatment rules.
 * InvoiceLinks::parse reads the link record in an invoice's notes, and the co-payment functions
 * join invoices to prescriptions through it. Unreadable text generally gives a default, an empty
 * result or none rather than an error. The one table kept between calls holds the form type keys,
 * built on first use.
 */
#include "model/DomainRules.h"

#include "model/Communication.h"
#include "model/FeatureEnums.h"
#include "model/PatientRecords.h"
#include "model/InvoiceLinks.h"
#include "model/PracticeDocumentText.h"

#include "core/JsonRead.h"
#include "model/FieldCipher.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <exception>

namespace tolvane {

namespace {

QString folded(const QString& text) { return text.trimmed().toLower(); }

// Text with other characters is trimmed, lower-cased and stripped of separators, so
// "Discharge_Management " becomes "dischargemanagement". Empty text passes the shortcut and stays
// empty.
QString formTypeKey(const QString& text) {
  // Stored names are mostly plain lower-case letters already: such a text is
  // its own key, and the pass over every prescription makes no new string.
  if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= QLatin1Char('a') && c <= QLatin1Char('z'); }))
    return text;
  QString out;
  for (QChar c : text.trimmed().toLower()) {
    if (c == QLatin1Char('_') || c == QLatin1Char('-') || c.isSpace()) continue;
    out += c;
  }
  return out;
}

// An id of the link record: a number is truncated, anything else is read
// from its text as a whole decimal number.
std::optional<qint64> linkId(const Json& v) {
  if (v.is_null()) return std::nullopt;
  if (v.is_number()) return jsonrule::int3(&v);
  return jsonrule::parseIntText(jsonValueText(v));
}

}  // namespace

// ---- Appointment status

AppointmentStatus appointmentStatusFromName(const QString& statusText) {
  // An unknown or differently written text reads as planned, so such an appointment is not
  // cancelled and counts towards the invoice lines.
  return enumFromName<AppointmentStatus>(statusText).value_or(AppointmentStatus::planned);
}

AppointmentStatus appointmentStatusFromName(const Appointment& appointment) {
  return appointmentStatusFromName(appointment.status);
}

bool isCanceledStatus(AppointmentStatus status) {
  return status == AppointmentStatus::canceledByOffice || status == AppointmentStatus::canceledByPatient ||
         status == AppointmentStatus::canceledLate;
}

bool isCanceledStatus(const Appointment& appointment) {
  return isCanceledStatus(appointmentStatusFromName(appointment));
}

bool countsTowardsInvoiceLines(const Appointment& appointment) {
  const AppointmentStatus s = appointmentStatusFromName(appointment);
  return !isCanceledStatus(s) && s != AppointmentStatus::didNotShowUp;
}

QSet<qint64> relatedIdsOfActiveAppointments(const QList<AppointmentWithDetails>& appointments, const DateTime& now) {
  QSet<qint64> ids;
  for (const AppointmentWithDetails& item : appointments) {
    const Appointment& a = item.appointment;
    // An appointment that ends exactly at `now` still counts, since only an end before it drops
    // out. A treatment named by several appointments appears once in the set, and one without an
    // id is left out.
    if (a.deleted || a.blocker || !countsTowardsInvoiceLines(a) || a.end.isBefore(now)) continue;
    for (const Treatment& t : item.treatments)
      if (t.id) ids.insert(*t.id);
  }
  return ids;
}

// ---- Prescription kinds

bool isStatutoryFormType(const std::optional<PrescriptionFormType>& formType) {
  if (!formType) return false;
  switch (*formType) {
    case PrescriptionFormType::statutory:
    case PrescriptionFormType::statutoryBlanko:
    case PrescriptionFormType::dentist:
    case PrescriptionFormType::dischargeManagement: return true;
    default: return false;
  }
}

bool isGkvFormType(const std::optional<PrescriptionFormType>& formType) {
  if (!formType) return false;
  switch (*formType) {
    case PrescriptionFormType::statutory:
    case PrescriptionFormType::statutoryBlanko:
    case PrescriptionFormType::dischargeManagement: return true;
    default: return false;
  }
}

std::optional<PrescriptionFormType> prescriptionFormTypeFromText(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QString key = formTypeKey(*text);
  if (key.isEmpty()) return std::nullopt;
  // The stored names' keys, folded once rather than on every call.
  static const QList<QPair<QString, PrescriptionFormType>> keys = [] {
    QList<QPair<QString, PrescriptionFormType>> out;
    for (PrescriptionFormType value : enumValues<PrescriptionFormType>()) out.append({formTypeKey(storedName(value)), value});
    return out;
  }();
  // Stored names go through the same folding as the input, so both sides compare alike; the first
  // equal key wins.
  for (const auto& [known, value] : keys)
    if (known == key) return value;
  return std::nullopt;
}

bool isOrphanPrescription(const Prescription& prescription) {
  if (!prescription.type) return false;
  // Only a text of the word's length (around blanks) can fold to it.
  if (QStringView(*prescription.type).trimmed().size() != 6) return false;
  return folded(*prescription.type) == QLatin1String("orphan");
}

// The four kinds that give law are the same four that isStatutoryFormType accepts, so a change to
// one list belongs in the other too. The switch has no default, which lets a compiler that checks
// switches report an added kind; the final return covers a value outside the enumerators.
std::optional<InsuranceType> insuranceTypeForFormType(PrescriptionFormType formType) {
  switch (formType) {
    case PrescriptionFormType::statutory:
    case PrescriptionFormType::statutoryBlanko:
    case PrescriptionFormType::dentist:
    case PrescriptionFormType::dischargeManagement:
      return InsuranceType::law;
    case PrescriptionFormType::private_:
      return InsuranceType::private_;
    case PrescriptionFormType::professionalAssociation:
      return InsuranceType::professionalAssociation;
    case PrescriptionFormType::bundeswehr:
      return InsuranceType::other;
    case PrescriptionFormType::other:
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<InsuranceType> insuranceTypeForFormType(std::optional<PrescriptionFormType> formType) {
  return formType ? insuranceTypeForFormType(*formType) : std::nullopt;
}

// ---- Payer kinds and the practice's scope

std::optional<InsuranceType> insuranceTypeFromText(const QString& text) {
  return enumFromName<InsuranceType>(text);
}

InsuranceScope insuranceScopeFromText(const std::optional<QString>& text, std::optional<bool> statutoryEnabled) {
  return insuranceScopeFromStored(text, statutoryEnabled);
}

// ---- Invoice lines

bool isDunningFeeItem(const QString& description) {
  // The whole description must match: " MAHNGEBÜHR " is a dunning fee, "Mahngebühr 2" is not. The
  // literal is lowered as well because the folded side is.
  return folded(description) == QStringLiteral("Mahngebühr").toLower();
}

// Gives one line whose total is the invoice's total in every case. With 3 appointments and 9000
// cents it reads 3 times 3000; 10000 cents can't be split evenly by 3, so the line becomes
// quantity 1 at 10000 with the count in its text. A negative total also takes the single-quantity
// form.
QList<InvoiceItem> defaultInvoiceItems(const QList<Appointment>& appointments, const Invoice& invoice,
                                       const std::optional<Prescription>& prescription) {
  const qint64 n = appointments.size();
  const qint64 total = invoice.totalCents;
  InvoiceItem line;
  line.invoiceId = invoice.id.value_or(0);
  line.officeId = invoice.officeId;
  line.createdAt = invoice.createdAt;
  line.deleted = false;
  if (n > 0 && total >= 0 && total % n == 0) {
    line.description = QStringLiteral("Physiotherapeutische Behandlung");
    line.quantity = n;
    line.unitPriceCents = total / n;
  } else {
    if (n > 0) {
      line.description = QStringLiteral("Physiotherapeutische Behandlung (%1 Termine)").arg(n);
    } else if (prescription) {
      line.description = QStringLiteral("Behandlung laut Rezept");
    } else {
      line.description = QStringLiteral("Rechnungsposten");
    }
    line.quantity = 1;
    line.unitPriceCents = total;
  }
  line.totalCents = total;
  return {line};
}

// Missing, blank, undecodable or non-object notes give a record without links, so callers need no
// check of their own. Each key is read independently: an id that can't be read leaves the others
// intact.
InvoiceLinks InvoiceLinks::parse(const std::optional<QString>& notes) {
  InvoiceLinks links;
  if (!notes || notes->trimmed().isEmpty()) return links;
  const auto record = parseJsonText(*notes);
  if (!record || !record->is_object()) return links;
  const auto idAt = [&](const char* key) -> std::optional<qint64> {
    const auto it = record->find(key);
    return it == record->end() ? std::nullopt : linkId(*it);
  };
  if (const auto ids = record->find("appointment_ids"); ids != record->end() && ids->is_array()) {
    for (const Json& element : *ids)
      if (const auto id = linkId(element)) links.appointmentIds.append(*id);
  }
  links.cancelsInvoiceId = idAt("cancels_invoice_id");
  links.cancelledByInvoiceId = idAt("cancelled_by_invoice_id");
  links.coPaymentPrescriptionId = idAt("co_payment_prescription_id");
  return links;
}

std::optional<qint64> coPaymentPrescriptionIdOfNotes(const std::optional<QString>& notes) {
  return InvoiceLinks::parse(notes).coPaymentPrescriptionId;
}

// Looks up each paid invoice's prescription by id and keeps the pair while coPaymentCollectedAt is
// unset, so a run after that field is set leaves the invoice out. Links to deleted or unknown
// prescriptions are passed over.
QList<PaidCoPayment> paidCoPaymentsToRecord(const QList<Invoice>& invoices, const QList<Prescription>& prescriptions) {
  QHash<qint64, const Prescription*> byId;
  for (const auto& p : prescriptions) {
    // The hash holds pointers into `prescriptions`, which stay valid for this call; the result
    // gets copies. Should two entries share an id, the later one replaces the earlier.
    if (p.id && !p.deleted) byId.insert(*p.id, &p);
  }
  QList<PaidCoPayment> out;
  for (const auto& invoice : invoices) {
    if (invoice.deleted || folded(invoice.status) != QLatin1String("paid")) continue;
    const auto prescriptionId = coPaymentPrescriptionIdOfNotes(invoice.notes);
    if (!prescriptionId) continue;
    const Prescription* p = byId.value(*prescriptionId, nullptr);
    if (p == nullptr || p->coPaymentCollectedAt) continue;
    out << PaidCoPayment{invoice, *p};
  }
  return out;
}

bool invoiceIsPaid(const Invoice& invoice) { return folded(invoice.status) == QLatin1String("paid"); }

QSet<qint64> stornoCancelledInvoiceIds(const QList<Invoice>& invoices) {
  QSet<qint64> cancelled;
  for (const auto& invoice : invoices) {
    if (invoice.deleted || folded(invoice.type) != QLatin1String("storno")) continue;
    if (const auto id = InvoiceLinks::parse(invoice.notes).cancelsInvoiceId) cancelled.insert(*id);
  }
  return cancelled;
}

// The flags and the type are tested before the notes, so JSON is parsed only for invoices that
// passed them. Notes without a prescription id compare unequal to every id and give false.
bool isLiveCoPaymentInvoiceOf(const Invoice& invoice, qint64 prescriptionId, const QSet<qint64>& stornoCancelled) {
  if (invoice.deleted || invoice.isCancelled()) return false;
  if (invoice.id && stornoCancelled.contains(*invoice.id)) return false;
  if (!invoice.isCoPayment()) return false;
  return coPaymentPrescriptionIdOfNotes(invoice.notes) == prescriptionId;
}

// Equal instants give false both ways, so the stable sort in invoiceForPrescription keeps their
// list order.
bool newestFirst(const Invoice& a, const Invoice& b) { return b.createdAt.compareInstant(a.createdAt) < 0; }

std::optional<Invoice> invoiceForPrescription(const QList<Invoice>& invoices, qint64 prescriptionId) {
  // Collected over all invoices before the loop, because a storno may stand anywhere in the list,
  // even after the invoice it cancels.
  const QSet<qint64> cancelledByStorno = stornoCancelledInvoiceIds(invoices);
  QList<const Invoice*> candidates;
  for (const auto& invoice : invoices)
    if (isLiveCoPaymentInvoiceOf(invoice, prescriptionId, cancelledByStorno)) candidates << &invoice;
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Invoice* a, const Invoice* b) { return newestFirst(*a, *b); });
  // Payment outranks age: with a paid invoice from March and an unpaid one from May, the March one
  // is returned.
  for (const Invoice* invoice : candidates)
    if (invoiceIsPaid(*invoice)) return *invoice;
  if (candidates.isEmpty()) return std::nullopt;
  return *candidates.first();
}

qint64 collectedCoPaymentCents(const Invoice& invoice, const QList<InvoiceItem>& items) {
  qint64 sum = 0;
  for (const auto& item : items) {
    if (item.deleted || isDunningFeeItem(item.description)) continue;
    sum += item.totalCents;
  }
  // A line of 1000 and a dunning fee of 500 give 1000. With no lines, or only deleted ones and
  // fees, the sum is 0 and the invoice total stands in.
  return sum < 1 ? invoice.totalCents : sum;
}

// ---- Patients

ConsentStatus consentStatusOf(const QString& documentKind, const QList<PatientSignature>& signatures,
                              const QList<OfficeDocument>& officeDocuments) {
  return consentStatusOf(documentKind, signatures, officeDocuments, std::nullopt, {});
}

ConsentStatus consentStatusOf(const QString& documentKind, const QList<PatientSignature>& signatures,
                              const QList<OfficeDocument>& officeDocuments, const std::optional<Office>& office,
                              const QSet<qint64>& treatmentIds) {
  return officedocs::consentStatusFor(documentKind, signatures, officeDocuments, office, treatmentIds);
}

QString patientFullName(const QString& firstName, const QString& lastName) {
  // Trims only the outer ends: an empty first name leaves no leading blank, but extra blanks
  // between the parts stay, unlike in personNameInOrder, which trims each part.
  return (firstName + QLatin1Char(' ') + lastName).trimmed();
}

QString patientFullName(const Patient& patient) { return patientFullName(patient.firstName, patient.lastName); }

QString personNameInOrder(const QString& firstName, const QString& lastName, bool lastNameFirst) {
  const QString first = firstName.trimmed();
  const QString last = lastName.trimmed();
  if (first.isEmpty() || last.isEmpty()) return first.isEmpty() ? last : first;
  return lastNameFirst ? last + QStringLiteral(", ") + first : first + QLatin1Char(' ') + last;
}

// Failures have two sizes. A name that is neither text nor null throws, and the outer handler
// discards the whole list; an element that is not an object, or has no name at all, is only
// skipped. A missing or null name is read as empty.
QList<PreviousNameEntry> previousNameEntries(const std::optional<QString>& previousNamesJson) {
  if (!previousNamesJson || previousNamesJson->isEmpty()) return {};
  try {
    const auto decoded = parseJsonText(*previousNamesJson);
    if (!decoded || !decoded->is_array()) return {};
    auto nameText = [](const Json& entry, const char* key) -> QString {
      const auto it = entry.find(key);
      if (it == entry.end() || it->is_null()) return QString();
      if (!it->is_string()) throw std::invalid_argument("name is not a text");
      const QString text = fromStd(it->get_ref<const std::string&>());
      // The prefix tells encrypted values from plain ones, so both can occur in one list. Only
      // FormatError is absorbed here; another std::exception from decryption reaches the outer
      // handler and empties the list.
      if (!text.startsWith(QLatin1String("enc1:"))) return text;
      try {
        return FieldCipher::instance().decryptText(text);
      } catch (const FormatError&) {
        return text;  // a malformed value is shown as it is stored
      }
    };
    QList<PreviousNameEntry> out;
    for (const auto& entry : *decoded) {
      if (!entry.is_object()) continue;
      PreviousNameEntry e;
      e.firstName = nameText(entry, "first_name");
      e.lastName = nameText(entry, "last_name");
      const auto changed = entry.find("changed_at");
      if (changed != entry.end()) e.changedAt = jsonrule::timestamp(&*changed, TimeConv::AsParsed);
      if (patientFullName(e.firstName, e.lastName).isEmpty()) continue;
      out << e;
    }
    return out;
  } catch (const std::exception&) {
    return {};
  }
}

QList<PreviousNameEntry> previousNameEntries(const Patient& patient) {
  return previousNameEntries(patient.previousNames);
}

// ---- Documents

std::optional<int> countPdfPages(const QByteArray& pdf) {
  if (pdf.isEmpty()) return std::nullopt;
  // Scans for "/Type\s*/Page[^s]" without overlapping matches; white space
  // is that of the bytes read as Latin-1 text (including no-break space).
  auto isSpace = [](unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0xA0;
  };
  const qsizetype n = pdf.size();
  const char* d = pdf.constData();
  int count = 0;
  qsizetype i = 0;
  while (true) {
    i = pdf.indexOf("/Type", i);
    if (i < 0) break;
    qsizetype j = i + 5;
    while (j < n && isSpace(static_cast<unsigned char>(d[j]))) ++j;
    // A further byte must follow "/Page" to tell it from "/Pages", so a match at the very end
    // isn't counted. "/Type /Pages /Type/Page>" gives 1.
    if (j + 5 < n && qstrncmp(d + j, "/Page", 5) == 0 && d[j + 5] != 's') {
      ++count;
      i = j + 6;
    } else {
      i += 1;
    }
  }
  return count;
}

bool containsPdfHeader(const QByteArray& bytes) {
  if (bytes.size() < 8) return false;
  // The marker must lie wholly within the window, so it may start at offset 1019 at the latest.
  return bytes.left(1024).contains("%PDF-");
}

bool isJpegBytes(const QByteArray& bytes) { return bytes.size() >= 3 && bytes.startsWith("\xFF\xD8\xFF"); }

// The hex escape ends before "P", which is no hex digit, so the literal is the four bytes 89 50 4E
// 47.
bool isPngBytes(const QByteArray& bytes) { return bytes.size() >= 8 && bytes.startsWith("\x89PNG"); }

// A missing gender and an unlisted text both give false, so false does not mean male.
bool isFemaleGender(const std::optional<QString>& gender) {
  if (!gender) return false;
  const QString g = gender->trimmed().toLower();
  return g == QLatin1String("female") || g == QLatin1String("f") || g == QLatin1String("w") ||
         g == QLatin1String("frau") || g == QLatin1String("weiblich");
}

}  // namespace tolvane
