/*
 * Computes what a co-payment should cost, numbers its receipts, keeps its attempt list and reads
 * the backend's answer to a payment request. `coPaymentSectionView` brings much of this together:
 * from the prescription, its invoice and the expected amount it derives the rows and buttons,
 * using the same attempt parser and due date as the other functions. The current time comes in as
 * an argument, so results depend on the input and the local time zone, not on a clock read here.
 * Amounts are whole cents throughout, and one cent is the smallest that counts as collected.
 */
#include "payments/copay/CoPaymentRules.h"

#include "appointments/CoPayment.h"
#include "appointments/TimeFormats.h"
#include "data/readmodels/AppointmentFlags.h"
#include "model/DomainRules.h"
#include "model/Money.h"

#include <QRegularExpression>

#include <algorithm>

namespace tolvane::payments {

namespace {

// Lets stored status words match whatever their case or surrounding blanks.
QString trimmedLower(const QString& text) { return text.trimmed().toLower(); }

// The conversion to local time has to come before the cut to the day: 23:30 UTC on 3 May is
// already 4 May in a UTC+2 zone.
DateTime localDay(const DateTime& at) { return at.toLocal().dateOnly(); }

}  // namespace

// ---- expected amount

std::optional<DateTime> firstTreatmentDate(const QList<Appointment>& appointments) {
  // Both candidates are gathered in one pass, and a completed appointment wins even when a planned
  // one is earlier: completed on 10 May and planned on 3 May gives 10 May.
  std::optional<DateTime> completed, planned;
  for (const Appointment& a : appointments) {
    if (a.deleted) continue;
    const QString status = trimmedLower(a.status);
    // Appointments with another status get no slot and are passed over, so a list holding nothing
    // else gives none.
    std::optional<DateTime>* slot = status == QLatin1String("completed") ? &completed
                                    : status == QLatin1String("planned") ? &planned
                                                                         : nullptr;
    if (slot && (!*slot || a.start.isBefore(**slot))) *slot = a.start;
  }
  return completed ? completed : planned;
}

// Adds up the patient's share and the full price over the treatments, then lets
// `coPaymentDueCents` combine them with exemption, age and the date that decides the fee.
std::optional<qint64> expectedCoPaymentCents(const CoPaymentExpectationInput& in) {
  if (in.treatments.isEmpty()) return std::nullopt;
  qint64 share = 0, total = 0;
  for (const Treatment& t : in.treatments) {
    qint64 units = 1;
    // The prescribed count applies when the treatment has an id and, outside the page's variant,
    // is no initial consultation; otherwise one unit is charged. A missing, zero or negative count
    // is raised to 1, so no treatment drops out of the sum.
    if (t.id && (in.pageVariant || !t.initialConsultation)) units = std::max<qint64>(1, in.prescribedCounts.value(*t.id, 1));
    const QString position = t.positionNumber.value_or(QString()).trimmed();
    const std::optional<GkvTariff> tariff = findGkvTariff(in.payerIk, position, in.tariffs);
    // A matching tariff of the payer overrides both the treatment's own price and its liability.
    // Without one, the treatment's price is used and the co-payment is taken to apply.
    const qint64 unitPrice = tariff ? tariff->priceCents : t.priceCents;
    const bool liable = tariff ? tariff->coPaymentApplicable : true;
    // The share is worked out for one unit and then multiplied, so any rounding happens per unit.
    // With a unit price of 2500 and a unit share of 250, six units add 1500 to `share` and 15000
    // to `total`.
    share += units * coPaymentCents(liable, t.gkvCoPaymentCents, unitPrice);
    total += units * unitPrice;
  }
  if (total <= 0) return std::nullopt;
  const bool exempt = in.exemptByStatus || (in.patient && in.patient->coPaymentExempt);
  // The patient's birth date comes first; the one on the prescription stands in when there is no
  // patient or the patient has none.
  std::optional<DateTime> birth = in.patient ? in.patient->birthDate : std::nullopt;
  if (!birth) birth = in.prescription.birthDate;
  // Age is judged on the day of issue where known, not today, so a patient who turns 18 later
  // still counts as under 18 for this prescription.
  const DateTime reference = in.prescription.issueDate ? *in.prescription.issueDate
                             : in.prescription.date    ? *in.prescription.date
                                                       : in.now;
  const bool under18 = isUnder18On(birth, reference);
  // Without a usable appointment the page takes today and other callers the prescription's date.
  // That date may be missing too, in which case `coPaymentDueCents` receives no fee date.
  std::optional<DateTime> feeDate = firstTreatmentDate(in.appointments);
  if (!feeDate) feeDate = in.pageVariant ? std::optional<DateTime>(in.now) : in.prescription.date;
  return coPaymentDueCents(exempt, feeDate, under18, share, total);
}

// ---- receipts

QString nextReceiptNumber(qint64 prescriptionId, const std::optional<QString>& previous) {
  // Only digits after the last hyphen at the end count; the prescription id inside the previous
  // number is not compared.
  static const QRegularExpression tail(QStringLiteral("-(\\d+)$"));
  qint64 last = 0;
  if (previous) {
    const QRegularExpressionMatch m = tail.match(*previous);
    if (m.hasMatch()) {
      bool ok = false;
      const qint64 n = m.captured(1).toLongLong(&ok);
      if (ok) last = n;
    }
  }
  // For prescription 17, a previous "Z17-4" gives "Z17-5". No previous number, or one without
  // closing digits, gives "Z17-1".
  return QStringLiteral("Z%1-%2").arg(prescriptionId).arg(last + 1);
}

// ---- collection attempts

QList<CoPaymentCollectionAttempt> parseCollectionAttempts(const std::optional<QString>& stored) {
  QList<CoPaymentCollectionAttempt> out;
  // Taken by value so that the date can be cut to its day. Entries without a date are dropped and
  // therefore do not count towards the limit of three.
  for (CoPaymentCollectionAttempt a : parseCoPaymentAttempts(stored)) {
    if (!a.date) continue;
    a.date = localDay(*a.date);
    out.append(a);
  }
  return out;
}

// Counterpart of `parseCollectionAttempts`. Entries without a date are skipped before the date is
// dereferenced.
QString writeCollectionAttempts(const QList<CoPaymentCollectionAttempt>& attempts) {
  Json list = Json::array();
  for (const CoPaymentCollectionAttempt& a : attempts) {
    if (!a.date) continue;
    list.push_back(Json{{"date", toStd(localDay(*a.date).toIso8601String())}, {"note", toStd(a.note)}});
  }
  return fromStd(list.dump());
}

// Callers must check `stored` before writing: it stays empty on a refusal, while `message` is set
// either way. The text is rebuilt from the parsed attempts, so it replaces the old one as a whole.
AttemptAppend appendCollectionAttempt(const std::optional<QString>& stored, const QString& note, const DateTime& today) {
  QList<CoPaymentCollectionAttempt> attempts = parseCollectionAttempts(stored);
  AttemptAppend out;
  // With two attempts stored, the call appends a third and reports "3 von 3"; the next call ends
  // here with a count of 3 and nothing to write.
  if (attempts.size() >= kMaxCollectionAttempts) {
    out.count = int(attempts.size());
    out.message = QStringLiteral("Es sind bereits 3 Einzugsversuche dokumentiert — mehr sieht der Vordruck nicht vor.");
    return out;
  }
  attempts.append(CoPaymentCollectionAttempt{localDay(today), note.trimmed()});
  out.count = int(attempts.size());
  out.stored = writeCollectionAttempts(attempts);
  out.message = QStringLiteral("Einzugsversuch dokumentiert (%1 von %2).").arg(out.count).arg(kMaxCollectionAttempts);
  return out;
}

// ---- payment requests

namespace {

// Accepts an id as a JSON integer or as text, so 42 and " 42 " both give 42. Zero, negative
// numbers, fractions and other types give none.
std::optional<qint64> positiveId(const Json& value) {
  if (value.is_number_integer()) {
    const qint64 n = value.get<qint64>();
    return n > 0 ? std::optional<qint64>(n) : std::nullopt;
  }
  if (value.is_string()) {
    bool ok = false;
    const qint64 n = fromStd(value.get<std::string>()).trimmed().toLongLong(&ok);
    return ok && n > 0 ? std::optional<qint64>(n) : std::nullopt;
  }
  return std::nullopt;
}

// Strict on purpose of type: the number 1 or the text "true" does not count as true.
bool isTrue(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

// A missing key, null or a value of another type reads as empty text, which matches none of the
// words compared below.
QString textAt(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? fromStd(it->get<std::string>()) : QString();
}

}  // namespace

// Starts from `failed` and leaves it only for an answer that is fully recognised, so an unknown
// shape or outcome is reported as a failure.
CoPaymentRequestAnswer parseCoPaymentRequestAnswer(const Json& answer) {
  Json object = answer;
  // Text that cannot be parsed becomes a null value, which the object check below turns into
  // `failed`.
  if (answer.is_string()) object = parseJsonText(fromStd(answer.get<std::string>())).value_or(Json());
  CoPaymentRequestAnswer out;
  if (!object.is_object()) return out;
  // Tested before "ok", so a suppressed answer is recognised whatever its "ok" says.
  if (isTrue(object, "suppressed")) return {CoPaymentRequestOutcome::suppressed, std::nullopt};
  if (!isTrue(object, "ok")) return out;
  const QString outcome = textAt(object, "outcome");
  if (outcome == QLatin1String("held")) {
    const auto id = object.find("sent_email_id");
    // A held message without a usable id is still `held`; `requestOutcomeToast` then shows a toast
    // because there is no message to open.
    return {CoPaymentRequestOutcome::held, id != object.end() ? positiveId(*id) : std::nullopt};
  }
  if (outcome == QLatin1String("letter")) return {CoPaymentRequestOutcome::letter, std::nullopt};
  // Other reasons for skipping fall through to `failed`.
  if (outcome == QLatin1String("skipped") && textAt(object, "reason") == QLatin1String("missing_address"))
    return {CoPaymentRequestOutcome::missingAddress, std::nullopt};
  return out;
}

bool isRequestAccepted(CoPaymentRequestOutcome outcome) {
  return outcome == CoPaymentRequestOutcome::held || outcome == CoPaymentRequestOutcome::letter;
}

// Each outcome has its own case and there is no default, which lets compilers warn when a new
// outcome is added. `failed` breaks out to the error toast at the end.
std::optional<OutcomeToast> requestOutcomeToast(const CoPaymentRequestAnswer& answer) {
  switch (answer.outcome) {
    case CoPaymentRequestOutcome::held:
      if (answer.heldMessageId) return std::nullopt;
      return OutcomeToast{ToastKind::info, QStringLiteral("Die Zahlungsaufforderung wartet unter Nachrichten › Freigabe.")};
    case CoPaymentRequestOutcome::letter:
      return OutcomeToast{ToastKind::info,
                          QStringLiteral("Keine E-Mail-Adresse — die Zahlungsaufforderung liegt im Briefversand.")};
    case CoPaymentRequestOutcome::missingAddress:
      return OutcomeToast{ToastKind::blocked,
                          QStringLiteral("Der Patient hat weder eine E-Mail-Adresse noch eine vollständige Anschrift. "
                                         "Bitte erst in den Stammdaten ergänzen.")};
    case CoPaymentRequestOutcome::suppressed:
      return OutcomeToast{ToastKind::blocked, QStringLiteral("Der Nachrichtenversand der Praxis ist abgeschaltet.")};
    case CoPaymentRequestOutcome::failed:
      break;
  }
  return OutcomeToast{ToastKind::error, QStringLiteral("Zahlungsaufforderung konnte nicht verschickt werden.")};
}

// ---- document names

DateTime requestDueDate(const DateTime& requestDate) { return requestDate.toLocal().addDays(14); }

QString requestFileName(const DateTime& requestDate) {
  // Dots in the date become hyphens, leaving the one before the extension: 05.03.2024 ends up as
  // 05-03-2024.pdf.
  return QStringLiteral("Zuzahlung_Aufforderung_") + formatDate(requestDate.toLocal()).replace(QLatin1Char('.'), QLatin1Char('-')) +
         QStringLiteral(".pdf");
}
QString requestTitle(const DateTime& requestDate) {
  return QStringLiteral("Zahlungsaufforderung Zuzahlung vom ") + formatDate(requestDate.toLocal());
}
QString sentRequestNote() { return QStringLiteral("Automatisch abgelegt beim Versand der Zahlungsaufforderung."); }
QString printedRequestNote() { return QStringLiteral("Automatisch abgelegt beim Erstellen der Zahlungsaufforderung."); }
QString receiptFileName(const QString& receiptNumber) {
  return QStringLiteral("Zuzahlung_Quittung_") + receiptNumber + QStringLiteral(".pdf");
}
QString receiptTitle(const QString& receiptNumber) { return QStringLiteral("Zuzahlungs-Quittung ") + receiptNumber; }
QString receiptNote() { return QStringLiteral("Automatisch abgelegt beim Kassieren der Zuzahlung."); }
// The name carries no date, so forms printed on different days share it; the title below tells
// them apart.
QString failedCollectionFileName() { return QStringLiteral("Zuzahlung_Erfolgloser_Einzug.pdf"); }
QString failedCollectionTitle(const DateTime& today) {
  return QStringLiteral("Erfolgloser Einzug der Zuzahlung (") + formatDate(today.toLocal()) + QStringLiteral(")");
}
QString failedCollectionNote() {
  return QStringLiteral("Automatisch abgelegt beim Drucken des Vordrucks (§ 43c SGB V).");
}

// ---- the collection dialog

QString collectionDialogMessage() {
  return QStringLiteral(
      "Die gesamte Zuzahlung der Verordnung (10 % der Heilmittelkosten + Verordnungsgebühr) ist am Tag der ersten "
      "Behandlung fällig. Beim Kassieren wird die Quittung gedruckt und beim Patienten abgelegt.");
}

// Text that is no amount and amounts under one cent, such as "0,00", give none alike, so the
// caller has a single refusal to handle.
std::optional<qint64> collectionAmountCents(const QString& text) {
  const std::optional<qint64> cents = parseEuroToCents(text);
  if (!cents || *cents < 1) return std::nullopt;
  return cents;
}

QString invalidCollectionAmountText() { return QStringLiteral("Ungültiger Betrag — Zuzahlung wurde nicht kassiert."); }

QString collectedToast(const std::optional<QString>& receiptNumber) {
  return QStringLiteral("Zuzahlung kassiert — Quittung ") + receiptNumber.value_or(QString()) +
         QStringLiteral(" liegt bei den Dokumenten des Patienten.");
}

// ---- the section

QString sendRequestEntryText() { return QStringLiteral("Zahlungsaufforderung an den Patienten"); }
QString printRequestEntryText() { return QStringLiteral("Zahlungsaufforderung ausdrucken"); }

// Three facts steer the section: whether cash was collected, whether an invoice exists and whether
// that invoice is a draft. Rows and buttons are appended in display order, so moving a block
// changes the page.
CoPaymentSectionView coPaymentSectionView(const CoPaymentSectionFacts& f) {
  CoPaymentSectionView v;
  const Prescription& p = f.prescription;
  // A stored amount of 0 counts as not collected, the same as no amount.
  const bool collected = p.coPaymentCollectedCents.value_or(0) >= 1;
  const bool known = f.expectedCents.has_value();
  const bool hasInvoice = f.invoice.has_value();
  const bool draft = hasInvoice && trimmedLower(f.invoice->status) == QLatin1String("draft");
  v.invoiceId = hasInvoice ? f.invoice->id : std::nullopt;
  v.openBadge = !collected;

  if (known) v.rows.append({QStringLiteral("Erwartete Zuzahlung"), formatEuroCents(*f.expectedCents)});
  QString collectedText = QStringLiteral("Noch offen");
  if (collected) {
    collectedText = formatEuroCents(*p.coPaymentCollectedCents);
    if (p.coPaymentCollectedAt) collectedText += QStringLiteral(" am ") + formatDate(p.coPaymentCollectedAt->toLocal());
  }
  v.rows.append({QStringLiteral("Kassiert"), collectedText});
  const QString receipt = p.coPaymentReceiptNumber.value_or(QString()).trimmed();
  if (!receipt.isEmpty()) v.rows.append({QStringLiteral("Quittung"), receipt});
  if (hasInvoice) {
    QString text = QStringLiteral("Entwurf");
    if (!draft) {
      // An issued invoice without a number reads "Gestellt", and the creation date stands in for a
      // missing issue date.
      const QString number = f.invoice->publicInvoiceNumber.value_or(QString()).trimmed();
      const DateTime at = f.invoice->issuedAt.value_or(f.invoice->createdAt);
      text = (number.isEmpty() ? QStringLiteral("Gestellt") : number) + QStringLiteral(" vom ") +
             formatDate(at.toLocal()) + QStringLiteral(" — ") +
             (invoiceIsPaid(*f.invoice) ? QStringLiteral("bezahlt") : QStringLiteral("offen"));
    }
    v.rows.append({QStringLiteral("Rechnung"), text});
  }
  const std::optional<DateTime> requested = p.coPaymentReminderSentAt;
  if (requested)
    v.rows.append({QStringLiteral("Zahlungsaufforderung"), QStringLiteral("vom ") + formatDate(requested->toLocal()) +
                                                               QStringLiteral(" — Frist bis ") +
                                                               formatDate(requestDueDate(*requested))});
  const QList<CoPaymentCollectionAttempt> attempts = parseCollectionAttempts(p.coPaymentAttempts);
  // Numbered by position after undated entries were dropped, so the labels run from 1 without
  // gaps.
  for (int i = 0; i < attempts.size(); ++i) {
    QString text = formatDate(attempts[i].date->toLocal());
    if (!attempts[i].note.isEmpty()) text += QStringLiteral(" — ") + attempts[i].note;
    v.rows.append({QStringLiteral("Einzugsversuch %1").arg(i + 1), text});
  }

  // Collecting in cash, creating an invoice and sending a request are offered while neither cash
  // nor an invoice exists; a draft already ends that.
  const bool open = !collected && !hasInvoice;
  using B = CoPaymentButton;
  // The three flags are, in order, enabled, secondary and busy.
  if (collected) v.buttons.append({B::recollect, QStringLiteral("Neu kassieren (Korrektur)"), true, true, false, QString()});
  if (open) v.buttons.append({B::collect, QStringLiteral("Kassieren"), true, false, false, QString()});
  if (draft)
    v.buttons.append({B::editInvoice, QStringLiteral("Rechnung bearbeiten"), true, false, false,
                      QStringLiteral("co-payment-invoice-open")});
  // Never shown together with the edit button, which is why both can carry the same object name.
  // It steps back to secondary once the money was collected.
  if (hasInvoice && !draft)
    v.buttons.append({B::openInvoice, QStringLiteral("Rechnung öffnen"), true, collected, false,
                      QStringLiteral("co-payment-invoice-open")});
  if (open) {
    v.buttons.append({B::createInvoice, QStringLiteral("Rechnung"), true, false, false,
                      QStringLiteral("co-payment-invoice-create")});
    v.buttons.append({B::request, QStringLiteral("Zahlungsaufforderung"), true, false, f.sending,
                      QStringLiteral("co-payment-share")});
    // The request button itself stays enabled, but its entries need a known amount and no request
    // under way.
    v.requestEntriesEnabled = known && !f.sending;
  }
  // Depends on the request and not on `open`, so attempts can still be recorded when an invoice
  // exists. For a request of 1 March the deadline is 15 March and the form appears from 16 March,
  // disabled while the expected amount is unknown.
  if (!collected && requested) {
    v.buttons.append({B::recordAttempt, QStringLiteral("Einzugsversuch dokumentieren"), true, false, false, QString()});
    // The deadline runs to the end of its day: the form is offered from
    // the day after the request date + 14 days.
    if (localDay(f.now).isAfter(localDay(requestDueDate(*requested))))
      v.buttons.append({B::failedForm, QStringLiteral("Vordruck „Erfolgloser Einzug\" drucken"), known, false, false, QString()});
  }
  return v;
}

}  // namespace tolvane::payments
