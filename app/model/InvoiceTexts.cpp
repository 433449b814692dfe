/*
 * Builds the wording that invoices show: number, PDF path, payment term, prescription sentence,
 * status chip and its explanation. The functions keep no state of their own, and invoiceStatusChip
 * gets the current time from its caller. Chip labels double as lookup keys for
 * invoiceStateExplanation, so a label has to be changed in both places. The path from
 * invoicePdfStoragePath locates stored files, so a change in its form would no longer match those
 * saved before.
 */
#include "model/InvoiceTexts.h"

#include "model/InvoiceNotes.h"
#include "model/TextForm.h"

#include <QDate>

namespace tolvane {

namespace {

QString lowerTrimmed(const QString& text) { return text.trimmed().toLower(); }

QString germanDate(const DateTime& day) {
  return QStringLiteral("%1.%2.%3")
      .arg(day.day(), 2, 10, QLatin1Char('0'))
      .arg(day.month(), 2, 10, QLatin1Char('0'))
      .arg(day.year(), 4, 10, QLatin1Char('0'));
}

// YY and MM of the value as it is held (its own zone).
QString yearMonth(const DateTime& at) {
  // The second remainder keeps the result within 0 to 99 for a negative year too: 2025 gives 25,
  // and -5 gives 95 where a plain remainder would give -5.
  return QStringLiteral("%1%2")
      .arg(((at.year() % 100) + 100) % 100, 2, 10, QLatin1Char('0'))
      .arg(at.month(), 2, 10, QLatin1Char('0'));
}

}  // namespace

QString invoiceDisplayNumber(const Invoice& invoice) {
  const QString number = invoice.publicInvoiceNumber.value_or(QString()).trimmed();
  if (!number.isEmpty()) return number;
  if (!invoice.id) return QStringLiteral("rechnung");
  // The magnitude taken before the remainder, so that the smallest id stays exact.
  const quint64 magnitude = *invoice.id < 0 ? quint64(0) - quint64(*invoice.id) : quint64(*invoice.id);
  // The "0" after the dash is fixed text and not part of the padding: id 12345 in March 2025
  // leaves 2345 and gives "R2503-02345".
  return QStringLiteral("R%1-0%2").arg(yearMonth(invoice.createdAt)).arg(magnitude % 10000, 4, 10, QLatin1Char('0'));
}

QString invoicePdfStoragePath(const Invoice& invoice, bool stationeryLayout, bool withoutSenderLine) {
  // The sender flag is looked at only within the stationery layout. Office 3 and invoice 42 with
  // both flags set give "3/invoices/invoice_42_no_stationery_no_sender.pdf".
  const QString suffix = !stationeryLayout   ? QString()
                         : withoutSenderLine ? QStringLiteral("_no_stationery_no_sender")
                                             : QStringLiteral("_no_stationery");
  return QStringLiteral("%1/invoices/invoice_%2%3.pdf").arg(invoice.officeId).arg(invoice.id.value_or(0)).arg(suffix);
}

bool isIssuedOrPaidStatus(const QString& status) {
  const QString s = lowerTrimmed(status);
  return s == QLatin1String("issued") || s == QLatin1String("paid");
}

QString paymentDueText(const DateTime& invoiceDate, std::optional<int> days) {
  // Only a missing term becomes 14 days; a given 0 is kept and means due at once. An invoice of
  // 20.02.2025 without a term is payable until 06.03.2025.
  const int n = days.value_or(14);
  if (n < 1) return QStringLiteral("sofort");
  // Calendar days, not n × 24 hours: across a change of the clock a 24-hour
  // step lands an hour off and, near midnight, on the wrong day.
  return QStringLiteral("zahlbar bis ") + germanDate(invoiceDate.toLocal().addDays(n));
}

QString joinGermanList(const QStringList& items) {
  if (items.isEmpty()) return {};
  if (items.size() == 1) return items.first();
  // The last item is left out of the comma list and joined with "und". For two items the list
  // holds just the first, so no comma appears.
  return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" und ") + items.last();
}

QString prescriptionBasisText(const QStringList& prescriptionDates, const std::optional<QString>& doctor) {
  const QString who = doctor.value_or(QString()).trimmed();
  if (who.isEmpty() && prescriptionDates.isEmpty()) return {};
  // No date counts as one prescription, so a doctor alone gives "Behandlungen aufgrund des Rezepts
  // von Dr. Weber."
  QString text = QStringLiteral("Behandlungen aufgrund ") +
                 (prescriptionDates.size() <= 1 ? QStringLiteral("des Rezepts") : QStringLiteral("der Rezepte"));
  if (!who.isEmpty()) text += QStringLiteral(" von ") + who;
  if (!prescriptionDates.isEmpty()) text += QStringLiteral(" vom ") + joinGermanList(prescriptionDates);
  return text + QLatin1Char('.');
}

std::optional<QList<DateTime>> invoicePrescriptionDateList(const Invoice& invoice) {
  return parseServiceDates(invoice.prescriptionDates);
}

qint64 invoiceTotalCents(const Invoice& invoice, const QList<InvoiceItem>& items) {
  // A stored 0 is read as "not stored", so the items decide. Any other value wins over them, a
  // negative one included.
  if (invoice.totalCents != 0) return invoice.totalCents;
  qint64 sum = 0;
  for (const InvoiceItem& item : items) sum += item.totalCents;
  return sum;
}

QString invoiceChipColor(InvoiceChipTone tone) {
  // There is no default branch, so compilers can warn when a new tone has no colour here. The
  // return after the switch covers a value outside the enum.
  switch (tone) {
    case InvoiceChipTone::neutral: return QStringLiteral("#008EA8");
    case InvoiceChipTone::attention: return QStringLiteral("#C34A36");
    case InvoiceChipTone::open: return QStringLiteral("#318843");
  }
  return {};
}

QString InvoiceStatusChip::toString() const {
  return records::TextForm("InvoiceStatusChip").add("color", invoiceChipColor(tone)).add("label", label).done();
}

// The order of the checks is the rule itself, since each return hides those below it. Cancelled
// and storno come first, so money or dunning never changes their label. Moving a check changes
// what users see for invoices that meet several conditions.
std::optional<InvoiceStatusChip> invoiceStatusChip(const InvoiceChipFacts& facts, const Invoice& invoice,
                                                   const QList<InvoiceItem>& items, const DateTime& now) {
  using Tone = InvoiceChipTone;
  const QString status = lowerTrimmed(invoice.status);
  // The amounts compare with the invoice's total as its papers show it (the
  // items' sum when the stored total is 0), so an invoice stored with a
  // total of 0 does not read as overpaid or partly paid after any payment.
  const qint64 total = invoiceTotalCents(invoice, items);
  if (status == QLatin1String("cancelled")) return InvoiceStatusChip{Tone::neutral, QStringLiteral("Storniert")};
  if (lowerTrimmed(invoice.type) == QLatin1String("storno"))
    return InvoiceStatusChip{facts.refundPending ? Tone::attention : Tone::neutral, QStringLiteral("Stornorechnung")};
  if (facts.receivedCents && *facts.receivedCents > total)
    return InvoiceStatusChip{Tone::attention, QStringLiteral("Überzahlt")};
  // This stands after the overpayment check, so a paid invoice that received too much still calls
  // for action, while one without excess shows no chip.
  if (status == QLatin1String("paid")) return std::nullopt;
  if (facts.dunningSentAt) {
    // Full 24-hour spans are counted and a started one is dropped. With a period of 30, a notice
    // sent 29 days and 23 hours ago is still running; at exactly 30 days it is overdue. The factor
    // is qint64 because the microseconds of a day do not fit in 32 bits.
    const qint64 wholeDays = (now.microsecondsSinceEpoch() - facts.dunningSentAt->microsecondsSinceEpoch()) /
                             (qint64(24) * 3600 * 1000000);
    if (wholeDays < facts.dunningPeriodDays) return InvoiceStatusChip{Tone::neutral, QStringLiteral("Mahnung gesendet")};
    return InvoiceStatusChip{Tone::attention, QStringLiteral("Überfällig")};
  }
  if (facts.awaitingRelease) return InvoiceStatusChip{Tone::neutral, QStringLiteral("Wartet auf Freigabe")};
  if (facts.dunningPaused) return InvoiceStatusChip{Tone::neutral, QStringLiteral("Mahnung ausgesetzt")};
  // More than the total has already returned above, so this leaves sums between 0 and the total,
  // such as 2500 of 6000. A sum equal to the total falls through to the checks below.
  if (facts.receivedCents && *facts.receivedCents > 0 && *facts.receivedCents != total)
    return InvoiceStatusChip{Tone::neutral, QStringLiteral("Teilzahlung")};
  if (facts.reminderSent) return InvoiceStatusChip{Tone::neutral, QStringLiteral("Erinnerung gesendet")};
  if (status == QLatin1String("draft")) return InvoiceStatusChip{Tone::neutral, QStringLiteral("Entwurf")};
  if (status == QLatin1String("issued")) return InvoiceStatusChip{Tone::open, QStringLiteral("Offen")};
  return std::nullopt;
}

DateTime subtractMonths(const DateTime& date, int months) {
  const DateTime local = date.toLocal();
  // Counting months from year 0 lets one subtraction cross year ends. 15.01.2025 minus 2 months is
  // 24300 - 2 = 24298, which splits into year 2024 and zero-based month 10, November.
  const qint64 index = qint64(local.year()) * 12 + (local.month() - 1) - months;
  qint64 year = index / 12;
  qint64 month = index % 12;
  // C++ division rounds towards zero, so a negative index leaves a negative month; one year is
  // borrowed to bring it back to 0 to 11.
  if (month < 0) {
    month += 12;
    year -= 1;
  }
  // The target month's length limits the day. Without it, 31 March minus one month would ask for
  // 31 February.
  const int lastDay = QDate(int(year), int(month) + 1, 1).daysInMonth();
  return DateTime::local(int(year), int(month) + 1, std::min(local.day(), lastDay));
}

std::optional<QString> countLabel(int count, const QString& singular, const QString& plural) {
  if (count < 1) return std::nullopt;
  return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? singular : plural);
}

QString invoiceNumberExample(const DateTime& date, qint64 counter) {
  // The counter is written in full, without the padding or the cut to four digits that the
  // fallback number uses.
  return QStringLiteral("R%1-%2").arg(yearMonth(date)).arg(counter);
}

std::optional<QString> invoiceStateExplanation(const QString& label) {
  // Some labels here, such as "Bezahlt" or "Exportiert", are not produced by invoiceStatusChip but
  // passed in by other callers.
  static const std::pair<const char*, const char*> table[] = {
      {"Entwurf", "Die Rechnung ist ein Entwurf und wurde noch nicht gestellt."},
      {"Storniert", "Die Rechnung wurde durch eine Stornorechnung aufgehoben und ist gegenstandslos."},
      {"Stornorechnung",
       "Diese Rechnung hebt eine früher gestellte Rechnung wieder auf. Rot, solange die Rücküberweisung des bereits "
       "gezahlten Betrags noch nicht bestätigt ist."},
      {"Offen", "Die Rechnung wurde gestellt — es wird auf den Zahlungseingang gewartet."},
      {"Erinnerung gesendet", "Eine Zahlungserinnerung wurde per E-Mail versendet."},
      {"Wartet auf Freigabe",
       "Eine Erinnerung oder Mahnung ist vorbereitet, aber noch nicht verschickt. Klicken öffnet die E-Mail zur "
       "Freigabe."},
      {"Mahnung gesendet", "Eine Mahnung wurde versendet — die Zahlungsfrist läuft."},
      {"Mahnung ausgesetzt",
       "Eine automatische Mahnung ist fällig, wird aber ausgesetzt, weil der letzte Konto-Import fehlgeschlagen oder "
       "veraltet ist. Nach einem erfolgreichen Import wird sie versendet."},
      {"Überfällig", "Die Zahlungsfrist der Mahnung ist verstrichen — weitere Schritte sind nötig."},
      {"Überzahlt",
       "Es ist mehr Geld eingegangen als in Rechnung gestellt — der Differenzbetrag muss zurücküberwiesen werden."},
      {"Teilzahlung", "Es ist weniger Geld eingegangen als in Rechnung gestellt — es wird auf den Restbetrag gewartet."},
      {"Bezahlt", "Die Rechnung wurde vollständig bezahlt."},
      {"Abgeschlossen", "Die Rechnung ist bezahlt und abgeschlossen."},
      {"Exportiert", "Die Rechnung wurde als DATEV-Buchungsstapel exportiert."},
      {"Abgerechnet", "Die Rechnung zu diesem Rezept wurde bezahlt."},
      {"Warten auf Geldeingang", "Die Rechnung wurde gestellt — es wird auf den Zahlungseingang gewartet."},
  };
  for (const auto& [name, text] : table)
    if (label == QString::fromUtf8(name)) return QString::fromUtf8(text);
  return std::nullopt;
}

}  // namespace tolvane
