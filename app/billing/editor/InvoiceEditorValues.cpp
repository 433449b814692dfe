/*
 * Derives what the invoice editor shows and prints from its state: number, dates, names,
 * addresses, treatment count, payment code and suggestions for new lines. The functions change
 * nothing and keep nothing between calls. Values follow an order of precedence: what was set for
 * this invoice comes first, then the patient or appointments, then the prescription, then a
 * placeholder. The sheet's layout input is put together from the same functions that supply the
 * single texts, so a changed fallback shows up in both.
 */
#include "billing/editor/InvoiceEditorValues.h"

#include "appointments/GkvPositions.h"
#include "appointments/PrescriptionValidity.h"
#include "appointments/TherapistPredicates.h"
#include "documents/invoice/EpcQrCode.h"
#include "documents/invoice/InvoiceDocument.h"
#include "model/DocumentTexts.h"
#include "model/DomainRules.h"
#include "model/InvoiceTexts.h"
#include "model/Money.h"
#include "model/Salutations.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace tolvane {

namespace {

// A missing and a blank text both come out empty, so callers need only one test.
QString trimmedOf(const std::optional<QString>& text) { return text ? text->trimmed() : QString(); }

// Blank parts are dropped before joining, so a missing street with house number 5 gives "5"
// without a leading space.
QString joined(const QStringList& parts, const QString& separator) {
  QStringList kept;
  for (const QString& p : parts)
    if (!p.trimmed().isEmpty()) kept << p.trimmed();
  return kept.join(separator);
}

// The pointer is borrowed from the state and must not outlive it. It is null without a
// prescription, and also when the details hold none.
const Prescription* prescriptionOf(const InvoiceEditorState& state) {
  return state.prescription ? state.prescription->prescription.get() : nullptr;
}

// The patient set directly wins over the one inside the details. The pointer is borrowed from the
// state here too.
const Patient* patientOf(const InvoiceEditorState& state) {
  if (state.patient) return state.patient.get();
  if (state.patientWithDetails) return &state.patientWithDetails->patient;
  return nullptr;
}

QString orSample(const std::optional<QString>& value, const char* sample) {
  const QString t = trimmedOf(value);
  return t.isEmpty() ? QString::fromUtf8(sample) : t;
}

QString weekdayCaps(const DateTime& day) { return documents::weekdayAbbreviation(day.toLocal().weekday()).toUpper(); }

QString folded(const QString& text) { return text.trimmed().toLower(); }

}  // namespace

// Tried in order: no invoice, a public number, an invoice without an id, and last the display
// number made from the invoice. The result also goes into the payment code and the sheet.
QString editorNumberText(const InvoiceEditorState& state) {
  if (!state.invoice) return QStringLiteral("Wird beim Erstellen vergeben");
  const QString number = trimmedOf(state.invoice->publicInvoiceNumber);
  if (!number.isEmpty()) return number;
  if (!state.invoice->id) return QStringLiteral("Entwurf");
  return invoiceDisplayNumber(*state.invoice);
}

// A stored invoice keeps its creation date, so the due text built on it does not move with the
// current day.
DateTime editorInvoiceDate(const InvoiceEditorState& state, const DateTime& now) {
  return state.invoice ? state.invoice->createdAt : now;
}

QString editorDueText(const InvoiceEditorState& state, const DateTime& now) {
  std::optional<int> days;
  if (state.office && state.office->paymentReminderAfterDays) days = int(*state.office->paymentReminderAfterDays);
  return paymentDueText(editorInvoiceDate(state, now), days);
}

// This is never empty: without a name it gives "-", which editorIntroText checks for. The
// prescription's name is used only if both of the patient's names are blank.
QString editorPatientName(const InvoiceEditorState& state) {
  if (const Patient* p = patientOf(state)) {
    const QString name = (p->firstName.trimmed() + QLatin1Char(' ') + p->lastName.trimmed()).trimmed();
    if (!name.isEmpty()) return name;
  }
  if (const Prescription* r = prescriptionOf(state)) {
    const QString name = joined({trimmedOf(r->firstName), trimmedOf(r->lastName)}, QStringLiteral(" "));
    if (!name.isEmpty()) return name;
  }
  return QStringLiteral("-");
}

// The fallback works on the whole line, not on its parts: a patient with only a house number keeps
// that, and the prescription's street is not mixed in.
QString editorPatientStreetLine(const InvoiceEditorState& state) {
  if (const Patient* p = patientOf(state)) {
    const QString line = joined({trimmedOf(p->street), trimmedOf(p->houseNumber)}, QStringLiteral(" "));
    if (!line.isEmpty()) return line;
  }
  if (const Prescription* r = prescriptionOf(state))
    return joined({trimmedOf(r->patientStreet), trimmedOf(r->patientHouseNumber)}, QStringLiteral(" "));
  return QString();
}

QString editorPatientCityLine(const InvoiceEditorState& state) {
  if (const Patient* p = patientOf(state)) {
    const QString line = joined({trimmedOf(p->zip), trimmedOf(p->city)}, QStringLiteral(" "));
    if (!line.isEmpty()) return line;
  }
  if (const Prescription* r = prescriptionOf(state))
    return joined({trimmedOf(r->patientZipCode), trimmedOf(r->patientCity)}, QStringLiteral(" "));
  return QString();
}

// A title wins over the gender, and "Keine Angaben" counts as no title. An unknown gender gives an
// empty salutation.
QString editorSalutation(const InvoiceEditorState& state) {
  const Patient* p = patientOf(state);
  if (!p) return QString();
  const QString title = normalizeTitle(p->title);
  if (!title.isEmpty() && title != QLatin1String("Keine Angaben")) return title;
  const QString gender = folded(p->gender.value_or(QString()));
  // The umlaut needs QStringLiteral; QLatin1String would read its UTF-8 bytes as two characters
  // and never match.
  if (gender == QLatin1String("male") || gender == QLatin1String("mann") || gender == QStringLiteral("männlich"))
    return QStringLiteral("Herr");
  if (gender == QLatin1String("female") || gender == QLatin1String("frau") || gender == QLatin1String("weiblich"))
    return QStringLiteral("Frau");
  return QString();
}

RecipientOverride editorDefaultRecipient(const InvoiceEditorState& state) {
  std::optional<AccidentInsurer> insurer;
  if (state.accidentInsurer) insurer = *state.accidentInsurer;
  const QStringList lines =
      documents::invoiceRecipientBlock(insurer, editorPatientCityLine(state), editorPatientName(state),
                                       editorSalutation(state), editorPatientStreetLine(state), std::nullopt);
  // value() gives an empty string past the end, so a block of fewer than four lines leaves the
  // later fields empty instead of failing.
  return RecipientOverride{lines.value(0), lines.value(1), lines.value(2), lines.value(3)};
}

RecipientOverride editorRecipient(const InvoiceEditorState& state) {
  return state.recipientOverride ? *state.recipientOverride : editorDefaultRecipient(state);
}

// No warning while loading, without a patient, or once a recipient was entered by hand. Street and
// place may come from different sources, but postcode and city must come from the same one: a
// patient's postcode and a prescription's city do not add up to a place.
bool editorAddressMissing(const InvoiceEditorState& state) {
  if (state.isLoading || !patientOf(state) || state.recipientOverride) return false;
  const Patient* p = patientOf(state);
  const Prescription* r = prescriptionOf(state);
  const bool street = !trimmedOf(p->street).isEmpty() || (r && !trimmedOf(r->patientStreet).isEmpty());
  const bool place = (!trimmedOf(p->zip).isEmpty() && !trimmedOf(p->city).isEmpty()) ||
                     (r && !trimmedOf(r->patientZipCode).isEmpty() && !trimmedOf(r->patientCity).isEmpty());
  return !(street && place);
}

// An invoice not yet stored can be edited; a stored one only as draft or open. Any other status,
// even an unknown one, locks the recipient.
bool editorRecipientEditable(const InvoiceEditorState& state) {
  if (state.readOnly) return false;
  if (!state.invoice) return true;
  const QString s = folded(state.invoice->status);
  return s == QLatin1String("draft") || s == QLatin1String("open");
}

// Each blank value gets its own sample, so a half-filled office mixes real and sample texts. A
// null office is treated like an empty one.
PracticeSheetTexts practiceSheetTexts(const Office* office) {
  PracticeSheetTexts t;
  const Office empty;
  const Office& o = office ? *office : empty;
  t.name = orSample(o.name, "Ihre Praxis");
  const QString street = joined({trimmedOf(o.street), trimmedOf(o.houseNumber)}, QStringLiteral(" "));
  t.streetLine = street.isEmpty() ? QStringLiteral("Musterstraße 1") : street;
  const QString city = joined({trimmedOf(o.zip), trimmedOf(o.city)}, QStringLiteral(" "));
  t.cityLine = city.isEmpty() ? QStringLiteral("70173 Stuttgart") : city;
  t.ownerName = orSample(o.invoiceOwnerName, "Max Mustermann");
  t.taxNumber = orSample(o.invoiceTaxNumber, "00000/00000");
  t.bankName = orSample(o.invoiceBankName, "Musterbank Stuttgart");
  t.iban = orSample(o.invoiceIban, kSampleIban);
  t.bic = orSample(o.invoiceBic, "GENODEF1XXX");
  // Taken from the office's own field, since t.iban is already filled by now.
  // editorPaymentQrPayload relies on this flag.
  t.sampleIban = trimmedOf(o.invoiceIban).isEmpty();
  return t;
}

std::optional<QString> editorPaymentQrPayload(const InvoiceEditorState& state) {
  const PracticeSheetTexts practice = practiceSheetTexts(state.office.get());
  const qint64 total = editorTotalCents(state.items);
  // A code over the sample account would send the patient's money nowhere.
  if (practice.sampleIban || total <= 0) return std::nullopt;
  return documents::epcQrPayload(practice.bic, practice.iban, practice.name, editorNumberText(state), total);
}

// Works on a copy, so the samples never get into the state's office.
Office editorSheetOffice(const InvoiceEditorState& state) {
  Office o = state.office ? *state.office : Office{};
  const PracticeSheetTexts practice = practiceSheetTexts(state.office.get());
  o.name = practice.name;
  if (joined({trimmedOf(o.street), trimmedOf(o.houseNumber)}, QStringLiteral(" ")).isEmpty()) {
    o.street = practice.streetLine;
    // The sample street line already contains its house number.
    o.houseNumber = std::nullopt;
  }
  // Samples are used only if postcode and city are both blank; an office with just a city keeps it
  // and gets no sample postcode.
  if (joined({trimmedOf(o.zip), trimmedOf(o.city)}, QStringLiteral(" ")).isEmpty()) {
    o.zip = QStringLiteral("70173");
    o.city = QStringLiteral("Stuttgart");
  }
  o.invoiceOwnerName = practice.ownerName;
  o.invoiceTaxNumber = practice.taxNumber;
  o.invoiceBankName = practice.bankName;
  o.invoiceIban = practice.iban;
  o.invoiceBic = practice.bic;
  return o;
}

// The items are rebuilt from the editor's lines, not read from the stored invoice, so the sheet
// shows unsaved changes too. A line of 6 at 2500 cents totals 15000.
documents::InvoiceLayoutInput editorLayoutInput(const InvoiceEditorState& state, const QByteArray& logoBytes) {
  documents::InvoiceLayoutInput in{.context = documents::PdfLayoutContext::create(editorSheetOffice(state), logoBytes)};
  in.invoiceNumber = editorNumberText(state);
  for (const InvoiceEditorLine& line : state.items) {
    InvoiceItem item;
    item.description = line.description;
    item.quantity = line.quantity;
    item.unitPriceCents = line.unitPriceCents;
    item.totalCents = line.quantity * line.unitPriceCents;
    in.items << item;
  }
  in.grossCents = editorTotalCents(state.items);
  // A negative total, say -500, leaves 0 open instead of a negative amount.
  in.openCents = std::max<qint64>(0, in.grossCents);
  const Patient* patient = patientOf(state);
  in.salutation = resolveSalutation(state.office ? state.office->patientSalutation : std::nullopt,
                                    patient ? patient->salutation : std::nullopt);
  if (const std::optional<QString> payload = editorPaymentQrPayload(state))
    in.paymentQrImage = documents::renderPaymentQrImage(*payload);
  return in;
}

// Dates keep the order of the appointments. The flag is passed on to countsAsTreated and must be
// the same in all calls for one sheet, or dates and count would disagree.
QList<DateTime> editorDefaultServiceDates(const InvoiceEditorState& state, bool noShowsBilledAsAppointments) {
  QList<DateTime> out;
  for (const auto& a : state.billableAppointments)
    if (a && countsAsTreated(a->appointment, noShowsBilledAsAppointments)) out << a->appointment->start;
  return out;
}

// A list that is set but empty still counts as set: no dates are shown and the defaults do not
// come back.
QList<DateTime> editorServiceDates(const InvoiceEditorState& state, bool noShowsBilledAsAppointments) {
  return state.serviceDates ? *state.serviceDates : editorDefaultServiceDates(state, noShowsBilledAsAppointments);
}

QList<DateTime> editorDefaultPrescriptionDates(const InvoiceEditorState& state) {
  const Prescription* r = prescriptionOf(state);
  if (r && r->date) return {r->date->dateOnly()};
  return {};
}

QList<DateTime> editorPrescriptionDates(const InvoiceEditorState& state) {
  return state.prescriptionDates ? *state.prescriptionDates : editorDefaultPrescriptionDates(state);
}

// Counts units, not appointments, as long as the dates were not changed in number. With three
// treated appointments of 1, 2 and 1 units the result is 4; a list of five dates set by hand gives
// 5. Only the sizes are compared, so swapping one date for another keeps 4.
qint64 editorDerivedTreatmentCount(const InvoiceEditorState& state, bool noShowsBilledAsAppointments) {
  QList<const Appointment*> treated;
  // These pointers refer into the state's appointments and are used only within this call.
  for (const auto& a : state.billableAppointments)
    if (a && countsAsTreated(a->appointment, noShowsBilledAsAppointments)) treated << &*a->appointment;
  if (state.serviceDates && state.serviceDates->size() != treated.size()) return state.serviceDates->size();
  qint64 units = 0;
  for (const Appointment* a : treated) units += appointmentUnits(*a);
  return units;
}

// A count of 0 set by hand is returned as it is, while editorServiceDateLine ignores it.
qint64 editorTreatmentCount(const InvoiceEditorState& state, bool noShowsBilledAsAppointments) {
  return state.serviceCount ? *state.serviceCount : editorDerivedTreatmentCount(state, noShowsBilledAsAppointments);
}

// Weekday and date both use local time, so they name the same day even for a start close to
// midnight.
QStringList editorServiceDateChipTexts(const InvoiceEditorState& state, bool noShowsBilledAsAppointments) {
  QStringList out;
  for (const DateTime& d : editorServiceDates(state, noShowsBilledAsAppointments))
    out << weekdayCaps(d) + QStringLiteral("  ") + formatGermanDate(d.toLocal());
  return out;
}

// A count of at least 1 set by hand replaces the dates; with 0 or none the dates are listed.
QString editorServiceDateLine(const InvoiceEditorState& state, bool noShowsBilledAsAppointments) {
  if (state.serviceCount && *state.serviceCount >= 1) return documents::treatmentCountText(*state.serviceCount);
  QStringList texts;
  for (const DateTime& d : editorServiceDates(state, noShowsBilledAsAppointments)) texts << formatGermanDate(d.toLocal());
  return texts.join(QStringLiteral(", "));
}

QStringList editorPrescriptionDateTexts(const InvoiceEditorState& state) {
  QStringList out;
  for (const DateTime& d : editorPrescriptionDates(state)) out << formatGermanDate(d.toLocal());
  return out;
}

// Looks at the same two sources as editorBasisText, the doctor and the prescription dates; one of
// them is enough.
bool editorHeaderHasExtraLine(const InvoiceEditorState& state) {
  const Prescription* r = prescriptionOf(state);
  return (r && !trimmedOf(r->doctor).isEmpty()) || !editorPrescriptionDates(state).isEmpty();
}

QString editorBasisText(const InvoiceEditorState& state) {
  const Prescription* r = prescriptionOf(state);
  return prescriptionBasisText(editorPrescriptionDateTexts(state), r ? r->doctor : std::nullopt);
}

// The patient is named in the sentence only if the recipient was changed by hand, and never as the
// "-" placeholder.
QString editorIntroText(const InvoiceEditorState& state) {
  const QString name = editorPatientName(state);
  std::optional<QString> forPatient;
  if (state.recipientOverride && !name.isEmpty() && name != QLatin1String("-")) forPatient = name;
  return documents::invoiceIntroSentence(forPatient);
}

// Without an insurer there are no lines at all; with one, missing details are passed on as empty
// strings.
QStringList editorAccidentLines(const InvoiceEditorState& state) {
  if (!state.accidentInsurer) return {};
  const Prescription* r = prescriptionOf(state);
  const Patient* p = patientOf(state);
  documents::AccidentDetails d;
  d.accidentDate = r && r->accidentDate ? formatGermanDate(*r->accidentDate) : QString();
  d.insurer = *state.accidentInsurer;
  d.birthDate = p && p->birthDate ? formatGermanDate(*p->birthDate) : QString();
  d.caseNumber = r ? trimmedOf(r->caseNumber) : QString();
  d.doctor = r ? trimmedOf(r->doctor) : QString();
  d.diagnosis = r ? trimmedOf(r->diagnosis) : QString();
  d.placeLine = editorPatientCityLine(state);
  d.nameLine = editorPatientName(state);
  d.streetLine = editorPatientStreetLine(state);
  return documents::accidentInsuranceDetailLines(d);
}

// Service blocks come first, then treatments, then catalogue entries, and matchingItemSuggestions
// keeps that order when it cuts the list. Blocks are offered even when already on the invoice,
// with price 0 and their id; the other two kinds are left out once used.
QList<InvoiceItemSuggestion> editorItemSuggestions(const InvoiceEditorState& state) {
  QSet<QString> used;
  for (const InvoiceEditorLine& line : state.items)
    if (!folded(line.description).isEmpty()) used.insert(folded(line.description));
  QList<InvoiceItemSuggestion> out;
  for (const HeilpraktikerServiceBlock& block : state.serviceBlocks)
    if (block.id) out << InvoiceItemSuggestion{block.name, 0, block.id};

  const Prescription* r = prescriptionOf(state);
  std::optional<QString> insurance = r ? r->insuredType : std::nullopt;
  // The patient's insurance is asked only if the prescription has none; a blank text there still
  // counts as given.
  if (!insurance) {
    if (const Patient* p = patientOf(state)) insurance = p->insuranceType;
  }
  const bool association = r && isProfessionalAssociationCase(r->formType, insurance);
  const bool selfPayer = insurance && insuranceTypeFromText(*insurance) == InsuranceType::selfPayer;
  for (const Treatment& t : state.treatments) {
    if (t.name.trimmed().isEmpty()) continue;
    const QString label = invoiceLineText(t, association);
    // The line may carry the printed label or the treatment's plain name, so both are checked.
    if (label.trimmed().isEmpty() || used.contains(folded(label)) || used.contains(folded(t.name))) continue;
    out << InvoiceItemSuggestion{label, treatmentPriceCents(t, association, selfPayer), std::nullopt};
  }
  // One appointment with such a therapist is enough to offer the whole catalogue.
  const bool withHeilpraktiker = std::any_of(state.billableAppointments.begin(), state.billableAppointments.end(),
                                             [](const auto& a) { return a && a->therapist && isHeilpraktiker(*a->therapist); });
  if (withHeilpraktiker) {
    for (const HeilpraktikerCatalogEntry& e : state.heilpraktikerCatalog) {
      const QString label = e.type + QLatin1Char(' ') + e.code + QStringLiteral(" – ") + e.name;
      if (used.contains(folded(label))) continue;
      out << InvoiceItemSuggestion{label, e.priceMaxCents, std::nullopt};
    }
  }
  return out;
}

// An empty query matches every suggestion with a label. The limit is checked before adding, so 0
// gives an empty list.
QList<InvoiceItemSuggestion> matchingItemSuggestions(const QList<InvoiceItemSuggestion>& suggestions,
                                                     const QString& query, int limit) {
  const QString q = folded(query);
  QList<InvoiceItemSuggestion> out;
  for (const InvoiceItemSuggestion& s : suggestions) {
    if (out.size() >= limit) break;
    const QString label = folded(s.label);
    if (label.isEmpty()) continue;
    if (q.isEmpty() || label.contains(q)) out << s;
  }
  return out;
}

// A tie goes to the larger quantity: 6, 6, 10, 10 and 1 give 10. Without lines the result is 1.
qint64 mostFrequentQuantity(const QList<InvoiceEditorLine>& lines) {
  QHash<qint64, int> counts;
  for (const InvoiceEditorLine& line : lines) ++counts[line.quantity];
  qint64 best = 1;
  int bestCount = 0;
  // QHash has no fixed order, so without the tie rule equal counts could give a different result
  // from run to run.
  for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
    if (it.value() > bestCount || (it.value() == bestCount && it.key() > best)) {
      best = it.key();
      bestCount = it.value();
    }
  return best;
}

QString editorMoneyText(qint64 cents) {
  QString text = formatCentsWithEuroSign(cents);
  // The space and the euro sign are one UTF-16 unit each, so two are cut, and only if the text
  // really ends with them.
  if (text.endsWith(QStringLiteral(" €"))) text.chop(2);
  return text;
}

}  // namespace tolvane
