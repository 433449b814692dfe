/*
 * Turns the billing candidates of one run into the text of one interchange, with its invoices,
 * cases and issue list. buildGkv302Billing checks the practice and run values, settles the carrier
 * and the recipient, groups the candidates by insurer key, numbers the groups and has
 * buildGkv302Case turn each candidate into a case. Problems gather in the result's issue list
 * instead of ending the work, so one pass can report many; only an empty candidate list or an
 * unclear carrier returns early. The writer runs after all cases are built and only if no error
 * was listed, so otherwise the text stays unset and the file names stay empty. Amounts are whole
 * cents throughout.
 */
#include "billing/gkv/Gkv302Billing.h"

#include "appointments/CoPayment.h"
#include "billing/gkv/GkvBillingCsv.h"
#include "billing/gkv/GkvRouting.h"
#include "model/StoredEnums.h"
#include "ui/layout/Layout.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace tolvane {

namespace {

const QString kClose = QStringLiteral("\"");
QString quoted(const QString& value) { return QStringLiteral("„") + value + kClose; }

// Absent and blank text both come out as an empty string, so callers need only one isEmpty test.
QString trimmed(const std::optional<QString>& text) { return text.value_or(QString()).trimmed(); }
// Turns blank text into "no value", so that a value_or behind it moves on to the next source. An
// office name of two spaces thus gives way to the invoice owner's name.
std::optional<QString> nonBlank(const std::optional<QString>& text) {
  const QString t = trimmed(text);
  if (t.isEmpty()) return std::nullopt;
  return t;
}

// Names the case in messages: the patient's name, or "Rezept 17" for prescription 17 without a
// name. buildGkv302Billing compares message beginnings with this same label, so both sides must
// get it from here.
QString caseLabel(const GkvBillingCandidate& c) {
  const QString name = gkvPatientName(c);
  if (!name.isEmpty()) return name;
  return QStringLiteral("Rezept ") + (c.prescription.id ? QString::number(*c.prescription.id) : QString());
}

// Local midnight of the given time. Treatments at 09:00 and 16:30 of one local day give the same
// value, which lets it serve as a key per day.
DateTime dayOf(const DateTime& time) {
  const DateTime local = time.toLocal();
  return DateTime::local(local.year(), local.month(), local.day());
}

}  // namespace

Gkv302PracticeInputs practiceInputsFromOffice(const Office& office) {
  Gkv302PracticeInputs in;
  in.ik = trimmed(office.ik);
  in.name = nonBlank(office.name).value_or(trimmed(office.invoiceOwnerName));
  in.taxNumber = nonBlank(office.invoiceTaxNumber);
  // The VAT id steps in only when the tax number is absent or blank; if both are, the field stays
  // unset.
  if (!in.taxNumber) in.taxNumber = nonBlank(office.invoiceVatId);
  in.billingCode = trimmed(office.gkvBillingCode);
  in.tariffCode = trimmed(office.gkvTariffCode);
  in.federalStateCode = gkvPracticeStateCode(office);
  return in;
}

// Warnings do not count, so a result that holds nothing but warnings still gets its text.
bool hasGkvErrors(const Gkv302Billing& billing) {
  return std::any_of(billing.issues.begin(), billing.issues.end(),
                     [](const GkvIssue& i) { return i.severity == GkvIssueSeverity::error; });
}

// Runs through all its checks even after an error, so that the user sees the problems of a
// prescription together. Values that fail leave their field at its default, and the case is
// dropped at the very end.
std::optional<Gkv302Case> buildGkv302Case(const GkvBillingCandidate& candidate,
                                          const QList<GkvSpecialNeedDiagnosis>& specialNeed,
                                          const GkvIssueReporter& reportError, const GkvIssueReporter& warning) {
  bool failed = false;
  // Each error has to go through this wrapper. A direct call of reportError would list the problem
  // but leave the flag unset, and the faulty case would be returned.
  const auto error = [&](const QString& key, const QString& message) {
    failed = true;
    reportError(key, message);
  };
  const Prescription& p = candidate.prescription;
  const std::optional<Patient>& patient = candidate.patient;
  const QString label = caseLabel(candidate);
  Gkv302Case c;

  // A prescription without an id gives an empty number, which the next check reports.
  c.receiptNumber = p.id ? QString::number(*p.id) : QString();
  if (c.receiptNumber.isEmpty() || c.receiptNumber.size() > 10)
    error(QStringLiteral("receipt_number"), QStringLiteral("Belegnummer fehlt oder ist zu lang."));
  // White space goes first, so that blanks inside the number do not use up any of the 12 places.
  c.insuranceNumber = cutTo(QString(patient ? patient->insuranceNumber.value_or(QString()) : QString())
                                .remove(QRegularExpression(QStringLiteral("\\s"))),
                            12);
  if (c.insuranceNumber.isEmpty())
    warning(QStringLiteral("insurance_number"),
            QStringLiteral("Versichertennummer fehlt — die Kasse ordnet über Anschrift und Geburtsdatum zu."));
  c.insuredStatus = patient ? gkvInsuredStatusCode(patient->insuredStatus) : std::nullopt;
  // A linked patient record replaces the prescription's own copy as a whole: a blank field in the
  // patient record is not filled from the prescription. The address fields below follow the same
  // rule.
  c.lastName = cutTo((patient ? patient->lastName : p.lastName.value_or(QString())).trimmed(), 47);
  c.firstName = cutTo((patient ? patient->firstName : p.firstName.value_or(QString())).trimmed(), 30);
  if (c.lastName.isEmpty() || c.firstName.isEmpty())
    error(QStringLiteral("patient_name"), QStringLiteral("Name des Versicherten fehlt."));
  // With a patient linked, only the patient's birth date counts, even if the prescription has one.
  const std::optional<DateTime> birth = patient ? patient->birthDate : p.birthDate;
  if (!birth) error(QStringLiteral("birth_date"), QStringLiteral("Geburtsdatum fehlt."));
  else c.birthDate = *birth;
  const QString street = patient ? trimmed(patient->street) : trimmed(p.patientStreet);
  const QString house = patient ? trimmed(patient->houseNumber) : trimmed(p.patientHouseNumber);
  // The outer trim removes the joining space when either the street or the house number is
  // missing.
  c.streetLine = cutTo((street + QLatin1Char(' ') + house).trimmed(), 30);
  c.zip = cutTo(patient ? trimmed(patient->zip) : trimmed(p.patientZipCode), 7);
  c.city = cutTo(patient ? trimmed(patient->city) : trimmed(p.patientCity), 25);
  // An incomplete address is an error only without an insurance number; with a number it passes
  // silently.
  if (c.insuranceNumber.isEmpty() && (c.streetLine.isEmpty() || c.zip.isEmpty() || c.city.isEmpty()))
    error(QStringLiteral("patient_address"),
          QStringLiteral("Ohne Versichertennummer ist die Anschrift Pflicht — sie ist unvollständig."));

  // An unset mark becomes 0 for the moment. Further down it is reported as an error, so no case
  // leaves with this fallback.
  c.coPaymentIndicator = candidate.coPaymentMark.value_or(0);
  // Only mark 3 brings co-payment amounts into the case. An unset mark compares unequal to 3, so
  // it counts as not collected.
  const bool collected = candidate.coPaymentMark == 3;
  for (const GkvBillingPosition& position : candidate.positions) {
    const QString number = position.positionNumber.trimmed();
    static const QRegularExpression five(QStringLiteral("^[0-9]{5}$"));
    if (!five.match(number).hasMatch()) {
      error(QStringLiteral("position_number"),
            QStringLiteral("Positionsnummer ") + quoted(number.isEmpty() ? QStringLiteral("—") : number) +
                QStringLiteral(" der Leistung ") + quoted(position.treatmentName) +
                QStringLiteral(" ist keine 5-stellige Heilmittelposition."));
      // A rejected position adds no service lines, but the remaining positions are still checked.
      continue;
    }
    // There is no continue here: the lines are still built, so a missing price does not also raise
    // the "no billable positions" error.
    if (position.unitPriceCents < 1)
      error(QStringLiteral("unit_price"), QStringLiteral("Für die Position ") + number + QStringLiteral(" (") +
                                              quoted(position.treatmentName) +
                                              QStringLiteral(") ist kein Kassenpreis hinterlegt."));
    // Joins the treatments of one local day into one line. Two on Monday and one on Wednesday give
    // two lines with quantities 2 and 1; a position without dates gives none.
    QMap<qint64, qint64> perDay;  // local midnight → entries
    for (const DateTime& d : position.dates) ++perDay[dayOf(d).microsecondsSinceEpoch()];
    for (auto it = perDay.cbegin(); it != perDay.cend(); ++it) {
      if (it.value() > 9999) error(QStringLiteral("units"), QStringLiteral("Menge je Tag zu groß."));
      Gkv302ServiceLine line{number, DateTime::fromMicrosecondsSinceEpoch(it.key(), false), it.value(),
                             position.unitPriceCents, std::nullopt};
      // Without mark 3 the per-unit amount stays unset, and the sum further down counts it as 0.
      if (collected) line.coPaymentPerUnitCents = position.coPaymentPerUnitCents;
      c.serviceLines << line;
    }
  }
  // Orders by day, then by position number; equal lines keep the candidate's order. The fee
  // calculation below relies on the first line having the earliest day.
  std::stable_sort(c.serviceLines.begin(), c.serviceLines.end(), [](const auto& a, const auto& b) {
    if (a.day != b.day) return a.day.microsecondsSinceEpoch() < b.day.microsecondsSinceEpoch();
    return a.positionNumber < b.positionNumber;
  });
  // Reached when there are no positions, when all were rejected, or when none has a treatment
  // date.
  if (c.serviceLines.isEmpty()) error(QStringLiteral("positions"), QStringLiteral("Keine abrechenbaren Positionen."));

  if (const auto bsnr = gkvDoctorNumber(p.doctorBsnr)) c.bsnr = *bsnr;
  else
    error(QStringLiteral("doctor_bsnr"),
          QStringLiteral("Betriebsstättennummer enthält andere Zeichen als Ziffern oder ist länger als 9 Stellen."));
  if (const auto lanr = gkvDoctorNumber(p.doctorLanr)) c.lanr = *lanr;
  else
    error(QStringLiteral("doctor_lanr"),
          QStringLiteral("Arztnummer enthält andere Zeichen als Ziffern oder ist länger als 9 Stellen."));
  // The issue date takes precedence; the prescription's other date is used only when it is unset.
  const std::optional<DateTime> prescribed = p.issueDate ? p.issueDate : p.date;
  if (!prescribed) error(QStringLiteral("date"), QStringLiteral("Verordnungsdatum fehlt."));
  else c.prescriptionDate = *prescribed;
  if (!candidate.coPaymentMark)
    error(QStringLiteral("co_payment"),
          QStringLiteral("Zuzahlung ungeklärt — erst kassieren oder nach der schriftlichen Zahlungsaufforderung "
                         "abrechnen (Zuzahlungskennzeichen ist Pflicht)."));
  const std::optional<QString> group = gkvDiagnosisGroupCode(p.indicationKey);
  if (!group) {
    error(QStringLiteral("indication_key"), QStringLiteral("Diagnosegruppe ") + quoted(p.indicationKey.value_or(QString())) +
                                                QStringLiteral(" ist länger als 4 Zeichen."));
  } else {
    c.diagnosisGroup = *group;
    // This group code does not block the case, it only asks for a check. The message starts with
    // the label already, which the caller recognises and does not add twice.
    if (*group == QLatin1String("9999"))
      warning(QStringLiteral("indication_key"), label + QStringLiteral(": Diagnosegruppe fehlt — übermittelt wird ") +
                                                    quoted(QStringLiteral("9999")) +
                                                    QStringLiteral(". Bitte vom Rezept übernehmen."));
  }

  const std::optional<PrescriptionFormType> form = prescriptionFormTypeFromStored(p.formType);
  const QString mark = trimmed(p.approvalMark);
  const GkvPrescriptionKindDecision kind = decideGkvPrescriptionKind(
      specialNeed, {p.icd10Code, p.indicationKey, p.formType, p.prescriptionCategory, p.approvalMark});
  c.prescriptionKind = kind.kind;
  // A listed code whose row is not known is never billed as a regular case unasked.
  if (!kind.undecided.isEmpty()) error(QStringLiteral("prescription_kind"), undecidedSpecialNeedMessage(kind.undecided));
  // Restriction notes are raised only for cases that are not blanko and carry no approval mark.
  if (!kind.blanko && mark.isEmpty()) {
    QStringList notes;
    QStringList unknownNotes;
    for (const GkvSpecialNeedDiagnosis& row : kind.matched) {
      // Several matched rows may share a note; each distinct text gives one warning.
      if (row.note && !notes.contains(*row.note)) notes << *row.note;
      // Rows whose note is recorded as missing are gathered by code and reported together in a
      // single warning.
      if (row.missing.contains(QStringLiteral("note"))) unknownNotes << QString::fromUtf8("„") + row.code + QLatin1Char('"');
    }
    for (const QString& note : notes)
      warning(QStringLiteral("prescription_kind"),
              label + QStringLiteral(": besonderer Verordnungsbedarf laut Diagnoseliste — Einschränkung prüfen: ") + note);
    if (!unknownNotes.isEmpty())
      warning(QStringLiteral("prescription_kind"),
              label + QString::fromUtf8(": besonderer Verordnungsbedarf laut Diagnoseliste — Einschränkung prüfen: die "
                                        "Frist der Zeile ") +
                  unknownNotes.join(QStringLiteral(", ")) + QString::fromUtf8(" ist nicht hinterlegt."));
  }
  // For other form types, and for a stored type that is not recognised, the prescriber kind keeps
  // its default.
  if (form == PrescriptionFormType::dentist) c.prescriberKind = QStringLiteral("1");
  else if (form == PrescriptionFormType::dischargeManagement) c.prescriberKind = QStringLiteral("4");
  c.therapyReport = p.therapyReportRequested;
  c.homeVisit = p.homeVisit;
  c.accidentMark = normalizeAccidentMark(p.accidentMark);
  c.bvgSer = p.bvgSer;
  // A mark has three outcomes: over 20 characters is an error, a missing approval date is a
  // warning that leaves the approval unset, and otherwise mark and date go in together. The
  // approval is thus never half filled.
  if (!mark.isEmpty()) {
    if (mark.size() > 20) {
      error(QStringLiteral("approval_mark"), QStringLiteral("Genehmigungskennzeichen ") + quoted(mark) +
                                                 QStringLiteral(" ist länger als 20 Zeichen."));
    } else if (!p.approvalDate) {
      warning(QStringLiteral("approval_date"), label + QStringLiteral(": Genehmigungskennzeichen ") + quoted(mark) +
                                                   QStringLiteral(" ohne Genehmigungsdatum — das SKZ-Segment entfällt."));
    } else {
      c.approval = Gkv302Approval{mark, *p.approvalDate};
    }
  }
  const QString symptoms = p.leadSymptoms.value_or(QString());
  const QString symptomText = cutTo(trimmed(p.leadSymptomText), 70);
  const auto bit = [](bool on) { return on ? QLatin1Char('1') : QLatin1Char('0'); };
  // Four digits for a, b, c and the free text. Symptoms "ac" without a text give "1010"; a text
  // alone gives "0001". The fourth digit and leadSymptomText are set from the same trimmed text,
  // so they agree.
  c.leadSymptomFlags = QString() + bit(symptoms.contains(QLatin1Char('a'))) + bit(symptoms.contains(QLatin1Char('b'))) +
                       bit(symptoms.contains(QLatin1Char('c'))) + bit(!symptomText.isEmpty());
  if (!symptomText.isEmpty()) c.leadSymptomText = symptomText;
  if (c.leadSymptomFlags == QLatin1String("0000"))
    error(QStringLiteral("lead_symptoms"),
          QStringLiteral("Leitsymptomatik: weder a, b, c angekreuzt noch patientenindividuell beschrieben — eins von "
                         "beiden verlangt die Kasse."));
  c.urgent = p.urgent;
  // The upper bound wins over the lower one: 2 to 3 times a week gives 3. With neither set the
  // value is 0, which passes the one-digit check.
  const qint64 frequency = p.frequencyPerWeekMax.value_or(p.frequencyPerWeekMin.value_or(0));
  if (frequency < 0 || frequency > 9) error(QStringLiteral("frequency"), QStringLiteral("Therapiefrequenz muss eine Ziffer sein."));
  else c.frequency = int(frequency);

  // One diagnosis per code token. The written finding is used only when the field yields no code,
  // so a case carries either codes or one text.
  for (const QString& token : splitIcdField(p.icd10Code)) c.diagnoses << Gkv302Diagnosis{token, std::nullopt};
  if (c.diagnoses.isEmpty()) {
    const QString finding = cutTo(trimmed(p.diagnosis), 70);
    if (finding.isEmpty()) error(QStringLiteral("diagnosis"), QStringLiteral("Weder ICD-10-Code noch Befund vorhanden."));
    else c.diagnoses << Gkv302Diagnosis{std::nullopt, finding};
  }

  // Quantity times unit price over all lines: 2 and 1 units at 2500 cents give 7500 gross. The
  // co-payment share is added up the same way from the per-unit amounts.
  for (const Gkv302ServiceLine& line : c.serviceLines) {
    c.grossCents += line.quantity * line.unitPriceCents;
    c.coPaymentShareCents += line.quantity * line.coPaymentPerUnitCents.value_or(0);
  }
  if (collected) {
    // Without lines the case has already failed; the current time merely keeps the calculation
    // going.
    const DateTime firstDay = c.serviceLines.isEmpty() ? DateTime::now() : c.serviceLines.first().day;
    qint64 fee = prescriptionFeeCentsOn(firstDay);
    // The fee may not push the co-payment above the gross amount. With 1000 gross and a share of
    // 100 there is room for 900, so a fee of 1000 is lowered to 900. A share above the gross
    // leaves room for 0.
    const qint64 room = std::max<qint64>(c.grossCents - c.coPaymentShareCents, 0);
    if (fee >= room) fee = room;
    c.prescriptionFeeCents = fee;
    // A difference from the amount really collected is only a warning, and the case keeps the
    // calculated figures.
    if (c.coPaymentShareCents + fee != candidate.collectedCoPaymentCents)
      warning(QStringLiteral("co_payment_withheld"),
              label + QStringLiteral(": kassierte Zuzahlung ") + formatGkvAmount(candidate.collectedCoPaymentCents) +
                  QStringLiteral(" € weicht von der berechneten ") + formatGkvAmount(c.coPaymentShareCents + fee) +
                  QStringLiteral(" € ab — die Datei nennt den berechneten Betrag."));
  } else {
    // The lines carry no per-unit amount in this branch, so the sum is 0 already; this states the
    // rule for the case total.
    c.coPaymentShareCents = 0;
  }
  // The flag takes effect only here, after every check has had its chance to report.
  if (failed) return std::nullopt;
  return c;
}

// Works in stages whose order matters: master values, carrier, recipient, groups, invoice numbers,
// cases, and the writing last. A result with errors still carries what was settled up to then,
// such as recipient, payer type and invoice numbers.
Gkv302Billing buildGkv302Billing(const GkvPayerIndex& payers, const QList<GkvBillingCandidate>& candidates,
                                 const Gkv302RunParameters& run, const Gkv302PracticeInputs& practice,
                                 const QList<GkvSpecialNeedDiagnosis>& specialNeed) {
  Gkv302Billing result;
  const auto error = [&](const QString& key, const QString& message) {
    result.issues << GkvIssue{GkvIssueSeverity::error, key, message};
  };
  const auto warning = [&](const QString& key, const QString& message) {
    result.issues << GkvIssue{GkvIssueSeverity::warning, key, message};
  };
  static const QRegularExpression tariff(QStringLiteral("^[0-9A-Z]{5}$"));
  // Other characters are dropped before the length is checked, so an IK typed with spaces passes.
  // The reduced form goes into the header and the logical file name.
  const QString practiceIk = digitsOnly(practice.ik);
  if (practiceIk.size() != 9) error(QStringLiteral("office_ik"), QStringLiteral("Das IK der Praxis muss aus 9 Ziffern bestehen."));
  if (practice.name.isEmpty())
    error(QStringLiteral("office_name"), QStringLiteral("Der Name der Praxis fehlt (Rechnungssteller)."));
  if (!ui::matchesDigitCount(practice.billingCode, 2))
    error(QStringLiteral("gkv_billing_code"), QStringLiteral("Der Abrechnungscode der Praxis fehlt (2 Ziffern, z. B. 22)."));
  if (!tariff.match(practice.tariffCode).hasMatch())
    error(QStringLiteral("gkv_tariff_code"), QStringLiteral("Das Tarifkennzeichen der Praxis fehlt (5 Stellen)."));
  // The trial pass writes 0; the check's text names the range it checks.
  if (run.transferNumber < 0 || run.transferNumber > 99999)
    error(QStringLiteral("transfer_number"), QStringLiteral("Die Datenaustauschreferenz liegt außerhalb von 0 bis 99999."));

  // There is no candidate to take the carrier from, so the steps below cannot go on.
  if (candidates.isEmpty()) {
    error(QStringLiteral("items"), QStringLiteral("Keine abrechnungsbereiten Rezepte."));
    return result;
  }
  // The first candidate sets the carrier for the whole run; each candidate's trimmed IK must then
  // equal it.
  const QString carrier = candidates.first().payerIk.value_or(QString()).trimmed();
  static const QRegularExpression nine(QStringLiteral("^[0-9]{9}$"));
  if (!nine.match(carrier).hasMatch()) {
    error(QStringLiteral("insurer_ik"), QStringLiteral("Das IK des Kostenträgers ist unbekannt."));
    return result;
  }
  for (const GkvBillingCandidate& c : candidates) {
    if (c.payerIk.value_or(QString()).trimmed() != carrier) {
      error(QStringLiteral("insurer_ik"), QStringLiteral("Ein Lauf darf nur Rezepte eines Kostenträgers enthalten."));
      return result;
    }
  }
  // A carrier that is not in the index leaves the payer type unset and raises no issue here.
  if (const GkvPayer* payer = payers.entryForIk(carrier)) result.payerType = payer->payerType;

  // A recipient given by the run skips the routing. Otherwise the route supplies it or an error is
  // listed, so past the error gate a recipient is set.
  if (run.recipientIk) {
    result.recipientIk = run.recipientIk;
  } else {
    const GkvPayerRouteResult route = routeGkvPayer(payers, carrier, practice.billingCode, practice.federalStateCode);
    if (const auto* found = std::get_if<GkvPayerRoute>(&route)) {
      result.recipientIk = found->dataOfficeIk;
    } else {
      const GkvRouteFailureMessage m =
          gkvRouteFailureMessage(std::get<GkvPayerRouteFailure>(route), carrier, practice.billingCode);
      error(m.field, m.message);
    }
  }

  // The groups hold pointers into the candidates list, which must stay unchanged until the cases
  // are built. The sorted keys make numbering and invoice order independent of the candidates'
  // order.
  QMap<QString, QList<const GkvBillingCandidate*>> groups;  // sorted by key
  for (const GkvBillingCandidate& c : candidates) {
    QString key = carrier;
    if (c.patient && c.patient->insurerIk) {
      const QString own = c.patient->insurerIk->trimmed();
      const auto labelled = payers.labelAndBillingIk(own);
      // The patient's own insurer becomes the key if the index bills it through this carrier, or
      // if the run already has an invoice number for it. In other cases the prescription joins the
      // carrier's group.
      if ((labelled && labelled->second == carrier) || run.existingInvoiceNumbers.contains(own)) key = own;
    }
    groups[key] << &c;
  }
  static const QRegularExpression invoicePattern(QStringLiteral("^[A-Za-z0-9]+([-/][A-Za-z0-9]+)*$"));
  // Counts every group, also those that keep an existing number. In run 12 with three groups, the
  // second already numbered "12-2", the others get "12-1" and "12-3".
  int position = 0;
  for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
    ++position;
    QString number = run.existingInvoiceNumbers.value(it.key());
    if (number.isEmpty())
      number = groups.size() == 1 ? QString::number(run.runId)
                                  : QString::number(run.runId) + QLatin1Char('-') + QString::number(position);
    // Hyphen and slash may only stand singly between letters or digits: "12-2" passes, "12--2" and
    // "-12" do not. Existing numbers are checked as well.
    if (number.size() > 14 || !invoicePattern.match(number).hasMatch())
      error(QStringLiteral("invoice_number"), QStringLiteral("Die Rechnungsnummer ") + quoted(number) +
                                                  QStringLiteral(" ist nicht zulässig (höchstens 14 Zeichen, nur "
                                                                 "Buchstaben, Ziffern, - und /)."));
    result.invoiceNumbers.insert(it.key(), number);
  }

  QList<Gkv302Invoice> invoices;
  for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
    Gkv302Invoice invoice{it.key(), result.invoiceNumbers.value(it.key()), {}};
    // Starts empty for each group, so receipt numbers are compared within one invoice.
    QSet<QString> receipts;
    for (const GkvBillingCandidate* c : it.value()) {
      const QString label = caseLabel(*c);
      std::optional<Gkv302Case> built = buildGkv302Case(
          *c, specialNeed,
          [&](const QString& key, const QString& message) { error(key, label + QStringLiteral(": ") + message); },
          [&](const QString& key, const QString& message) {
            // Some warnings carry the label already.
            warning(key, message.startsWith(label + QStringLiteral(": ")) ? message : label + QStringLiteral(": ") + message);
          });
      // The reporters have already listed the errors, so the loop simply moves on to the next
      // candidate.
      if (!built) continue;
      if (receipts.contains(built->receiptNumber)) {
        error(QStringLiteral("receipt_number"),
              gkvPatientName(*c) + QStringLiteral(": Belegnummer ") + built->receiptNumber + QStringLiteral(" doppelt."));
        continue;
      }
      receipts.insert(built->receiptNumber);
      invoice.cases << *built;
    }
    // Orders by last and first name regardless of case, then by receipt number compared as text,
    // which puts "10" before "9".
    std::stable_sort(invoice.cases.begin(), invoice.cases.end(), [](const Gkv302Case& a, const Gkv302Case& b) {
      const QString ka = (a.lastName + QLatin1Char(' ') + a.firstName).toLower();
      const QString kb = (b.lastName + QLatin1Char(' ') + b.firstName).toLower();
      if (ka != kb) return ka < kb;
      return a.receiptNumber < b.receiptNumber;
    });
    // An invoice can be empty only if every case in it failed. Each failure lists an error, so the
    // gate below keeps such an invoice from the writer.
    invoices << invoice;
  }
  if (hasGkvErrors(result)) return result;

  Gkv302InterchangeHeader header;
  header.practiceIk = practiceIk;
  header.recipientIk = result.recipientIk.value_or(QString());
  header.costCarrierIk = carrier;
  header.created = run.created;
  header.transferNumber = run.transferNumber;
  header.logicalFileName = gkvLogicalFileName(practiceIk, run.created);
  header.testIndicator = run.testIndicator;
  Gkv302MessageWriter writer;
  // The writer's removed characters are read only afterwards, since they are known once the text
  // has been written.
  writeGkv302Interchange(writer, header, practice, invoices);
  if (!writer.removedCharacters().isEmpty()) {
    // In order of first occurrence in the text written.
    QStringList removed;
    // Joins practice name, patient names, street lines and cities only to find an order for the
    // characters; this string does not go into the file.
    const QString all = [&] {
      QString t;
      for (const Gkv302Invoice& i : invoices)
        for (const Gkv302Case& c : i.cases) t += c.lastName + c.firstName + c.streetLine + c.city;
      return practice.name + t;
    }();
    for (qsizetype i = 0; i < all.size(); ++i) {
      QString ch(all[i]);
      // A character outside the basic plane takes two UTF-16 units. Both are joined before the
      // lookup, as half a pair would not match the whole character.
      if (all[i].isHighSurrogate() && i + 1 < all.size()) ch += all[++i];
      if (writer.removedCharacters().contains(ch) && !removed.contains(ch)) removed << ch;
    }
    // Characters that came from fields not joined above are added at the end, so none is left out
    // of the warning.
    for (const QString& ch : writer.removedCharacters())
      if (!removed.contains(ch)) removed << ch;
    warning(QStringLiteral("charset"),
            QStringLiteral("Zeichen ohne Entsprechung im Zeichensatz ISO-8859-1 wurden entfernt: ") +
                removed.join(QLatin1Char(' ')));
  }
  result.text = writer.text();
  result.logicalFileName = header.logicalFileName;
  result.physicalFileName = gkvPhysicalFileName(run.testIndicator, run.transferNumber);
  return result;
}

}  // namespace tolvane
