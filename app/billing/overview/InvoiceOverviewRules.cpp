/*
 * Decides what the invoice overview shows: which tabs there are, which prescriptions can be billed
 * and why, which invoices wait or are finished, and which chip, date and colour they get. The
 * functions keep no changing state; the caller passes in office, records and the current time. Two
 * results feed later steps: classifyBillable yields the id sets that billableReasonOf reads, and
 * digestMessages boils the messages down to the dates and held mails that nextAction,
 * isDunningSuspended and statusChipOf look up through PaymentStageContext.
 */
#include "billing/overview/InvoiceOverviewRules.h"

#include "billing/DunningPauseRules.h"

#include "appointments/AppointmentLength.h"
#include "model/DomainRules.h"
#include "model/InvoiceMoney.h"
#include "model/Money.h"

#include <algorithm>

namespace tolvane::billing {

namespace {

// Invoice status, invoice type and message texts are compared in this form, so " Paid" and "paid"
// are the same.
QString lowerTrimmed(const QString& s) { return s.trimmed().toLower(); }

constexpr qint64 kDayUs = qint64(24) * 3600 * 1000000;

// Counts full spans of 24 hours, not calendar days, and cuts the rest: 13 days and 23 hours give
// 13.
qint64 wholeDaysBetween(const DateTime& from, const DateTime& to) {
  return (to.microsecondsSinceEpoch() - from.microsecondsSinceEpoch()) / kDayUs;
}

// The pointer to member lets one helper read different optional whole-number settings. The
// fallback covers a missing office and an unset field alike; a stored 0 is a value and is used as
// it is.
qint64 officeInt(const std::optional<Office>& office, std::optional<qint64> Office::*field, qint64 fallback) {
  if (!office) return fallback;
  const std::optional<qint64>& v = (*office).*field;
  return v ? *v : fallback;
}

// Replaces an entry only by a later time, so messages may arrive in any order.
void keepNewest(QHash<qint64, DateTime>& map, qint64 key, const DateTime& at) {
  auto it = map.find(key);
  if (it == map.end() || it->isBefore(at)) map.insert(key, at);
}

}  // namespace

// ---- tabs ----

QString tabKindName(InvoiceTabKind kind) {
  // There is no default case, so a compiler can warn when a kind is added without a name; the
  // return below serves values outside the enum.
  switch (kind) {
    case InvoiceTabKind::abrechenbar: return QStringLiteral("abrechenbar");
    case InvoiceTabKind::gkv: return QStringLiteral("gkv");
    case InvoiceTabKind::buendelung: return QStringLiteral("buendelung");
    case InvoiceTabKind::warten: return QStringLiteral("warten");
    case InvoiceTabKind::abgeschlossen: return QStringLiteral("abgeschlossen");
    case InvoiceTabKind::kontoeingaenge: return QStringLiteral("kontoeingaenge");
    case InvoiceTabKind::einstellungen: return QStringLiteral("einstellungen");
  }
  return {};
}

QString tabLabel(InvoiceTabKind kind, bool narrow) {
  switch (kind) {
    case InvoiceTabKind::abrechenbar: return QStringLiteral("Abrechenbar");
    case InvoiceTabKind::gkv: return QStringLiteral("GKV-Abrechnung");
    case InvoiceTabKind::buendelung: return narrow ? QStringLiteral("Bündelung") : QStringLiteral("Kassen-Bündelung");
    case InvoiceTabKind::warten:
      return narrow ? QStringLiteral("Ausstehend") : QStringLiteral("Warten auf Geldeingang");
    case InvoiceTabKind::abgeschlossen: return narrow ? QStringLiteral("Fertig") : QStringLiteral("Abgeschlossen");
    case InvoiceTabKind::kontoeingaenge: return narrow ? QStringLiteral("Eingänge") : QStringLiteral("Kontoeingänge");
    case InvoiceTabKind::einstellungen: return QStringLiteral("Einstellungen");
  }
  return {};
}

TabConditions tabConditionsOf(const std::optional<Office>& office) {
  TabConditions c;
  // hideBankConnection, officeSettings and portrait keep their defaults here. gkvEnabled stays
  // optional, because shownInvoiceTabs reads unset as on.
  if (office) {
    c.gkvEnabled = office->gkvEnabled;
    c.gkvBundlePreview = office->gkvBundlePreview.value_or(false);
  }
  return c;
}

QList<InvoiceTabKind> shownInvoiceTabs(const TabConditions& c) {
  const bool statutory = c.gkvEnabled.value_or(true);
  // The order of this list matters: tabKindAt turns an index back into a kind through such a list,
  // so the index must belong to the list passed there.
  QList<InvoiceTabKind> tabs{InvoiceTabKind::abrechenbar};
  if (statutory && c.gkvBundlePreview) tabs << InvoiceTabKind::buendelung;
  // Never `gkv`: the practice hands its statutory prescriptions to a billing
  // centre (the bundling tab); the billing runs panel is not offered.
  tabs << InvoiceTabKind::warten << InvoiceTabKind::abgeschlossen;
  if (!c.hideBankConnection) tabs << InvoiceTabKind::kontoeingaenge;
  if (c.officeSettings && !c.portrait) tabs << InvoiceTabKind::einstellungen;
  return tabs;
}

InvoiceTabKind tabKindAt(const QList<InvoiceTabKind>& tabs, int index) {
  // An index that no longer fits, for instance after a tab has gone, falls back to the kind that
  // shownInvoiceTabs always puts first.
  if (index < 0 || index >= tabs.size()) return InvoiceTabKind::abrechenbar;
  return tabs.at(index);
}

// ---- billable prescriptions ----

QColor overviewGreen() { return QColor(49, 136, 67); }
QColor overviewTeal() { return QColor(0, 142, 168); }
QColor overviewRed() { return QColor(195, 74, 54); }

QString billableReasonName(BillableReason reason) {
  switch (reason) {
    case BillableReason::manual: return QStringLiteral("manual");
    case BillableReason::manualOrphan: return QStringLiteral("manualOrphan");
    case BillableReason::complete: return QStringLiteral("complete");
    case BillableReason::stale: return QStringLiteral("stale");
    case BillableReason::patientRequest: return QStringLiteral("patientRequest");
    case BillableReason::staleOrphan: return QStringLiteral("staleOrphan");
  }
  return {};
}

QString billableReasonLabel(BillableReason reason) {
  switch (reason) {
    case BillableReason::manual: return QStringLiteral("Manuell");
    case BillableReason::manualOrphan: return QStringLiteral("Manuell ohne Rezept");
    case BillableReason::complete: return QStringLiteral("Termine erledigt");
    case BillableReason::stale: return QStringLiteral("Rezeptleiche");
    case BillableReason::patientRequest: return QStringLiteral("Patientenwunsch");
    case BillableReason::staleOrphan: return QStringLiteral("Terminleichen");
  }
  return {};
}

QString billableReasonExplanation(BillableReason reason) {
  switch (reason) {
    case BillableReason::manual: return QStringLiteral("Das Rezept wurde manuell als abrechenbar markiert.");
    case BillableReason::manualOrphan: return QStringLiteral("Termine ohne Rezept, manuell als abrechenbar markiert.");
    case BillableReason::complete:
      return QStringLiteral("Alle Termine des Rezepts sind abgeschlossen — es kann abgerechnet werden.");
    case BillableReason::stale:
      return QStringLiteral(
          "Die Frist ist abgelaufen: Der letzte Termin liegt lange zurück und der Patient hat auf die Erinnerung "
          "nicht reagiert — bitte prüfen und abrechnen.");
    case BillableReason::patientRequest:
      return QStringLiteral(
          "Der Patient hat per E-Mail bestätigt, dass er keine weiteren Termine benötigt — das Rezept kann "
          "abgerechnet werden.");
    case BillableReason::staleOrphan:
      return QStringLiteral("Termine ohne Rezept, deren letzter lange zurückliegt — bitte prüfen und abrechnen.");
  }
  return {};
}

QColor billableReasonColor(BillableReason reason) {
  return reason == BillableReason::stale || reason == BillableReason::staleOrphan ? overviewTeal() : overviewGreen();
}

DateTime billableLatestDate(const PrescriptionWithDetails& p) {
  // The latest start among the appointments that are not cancelled decides, even one still ahead.
  // Without any, the later of creation and prescription date stands in: created 3 March and dated
  // 10 March gives 10 March.
  std::optional<DateTime> latest;
  for (const Appointment& a : p.appointments) {
    if (isCanceledStatus(a)) continue;
    if (!latest || latest->isBefore(a.start)) latest = a.start;
  }
  if (latest) return *latest;
  const DateTime created = p.prescription->createdAt;
  if (p.prescription->date && created.isBefore(*p.prescription->date)) return *p.prescription->date;
  return created;
}

BillableResult classifyBillable(const PrescriptionItems& prescriptions, const QSet<qint64>& invoicedPrescriptionIds,
                                const QHash<qint64, DateTime>& lastOpenAppointmentsReminderAt,
                                const std::optional<Office>& office, const DateTime& now) {
  BillableResult out;
  // A missing office and an unset switch both count as statutory billing on, as in the tabs;
  // prescriptions of type law then stay out of this list.
  const bool statutoryOn = !office || office->gkvEnabled.value_or(true);
  const DateTime twelveMonths = subtractMonths(now, 12);
  const DateTime threeMonths = subtractMonths(now, 3);
  for (const Shared<PrescriptionWithDetails>& item : prescriptions) {
    const Prescription& p = item->prescription;
    if (p.deleted) continue;
    if (statutoryOn && p.insuredType.value_or(QString()) == QLatin1String("law")) continue;
    // An existing invoice or a closed billing takes the prescription out, even one marked as
    // billable by hand, since this stands before the manual check.
    if ((p.id && invoicedPrescriptionIds.contains(*p.id)) || p.billingClosedAt) continue;
    const DateTime latest = billableLatestDate(*item);
    // Twelve months is the outer limit for manually marked prescriptions too; a date exactly
    // twelve months back still counts.
    if (latest.isBefore(twelveMonths)) continue;
    // The counted appointments looked at where they are, not copied.
    bool anyCounted = false;
    bool allPast = true;
    for (const Appointment& a : item->appointments) {
      if (isCanceledStatus(a)) continue;
      anyCounted = true;
      allPast = allPast && a.end.isBefore(now);
    }
    // Cancelled appointments alone are no ground for billing; this also stops a manually marked
    // prescription that has no appointments.
    if (!anyCounted) continue;
    // At least one prescribed appointment is required, so a missing or zero number is not taken
    // for used up.
    const bool usedUp = p.numberOfAppointments.value_or(0) >= 1 && remainingAppointmentCount(*item) == 0;
    // Complete means nothing is left and the counted appointments have all ended; the manual mark
    // replaces both conditions. completeIds thus holds manually marked ones too.
    if ((usedUp && allPast) || p.manuallyBillable) {
      out.listed << item;
      if (p.id) out.completeIds.insert(*p.id);
      continue;
    }
    // Used up but with an appointment not yet over: it becomes complete once that one has ended
    // and must not be called stale.
    if (usedUp) continue;
    // What remains is not used up and must have rested for more than three months. With now at 1
    // July 2025, a last date of 15 January 2025 goes on, 15 May 2025 is too recent and 15 June
    // 2024 was dropped above.
    if (!latest.isBefore(threeMonths)) continue;
    const bool confirmed = p.noMoreAppointmentsConfirmedAt.has_value();
    bool reminded = false;
    if (p.id) {
      auto it = lastOpenAppointmentsReminderAt.constFind(*p.id);
      // The patient gets 14 full days after the reminder before silence counts.
      reminded = it != lastOpenAppointmentsReminderAt.constEnd() && wholeDaysBetween(*it, now) >= 14;
    }
    if (!confirmed && !reminded) continue;
    out.listed << item;
    if (p.id) {
      out.staleIds.insert(*p.id);
      // Confirmed ids are also in staleIds, which billableReasonOf relies on: it asks for stale
      // first.
      if (confirmed) out.patientConfirmedIds.insert(*p.id);
    }
  }
  return out;
}

BillableReason billableReasonOf(const PrescriptionWithDetails& item, const QSet<qint64>& staleIds,
                                const QSet<qint64>& patientConfirmedIds) {
  const Prescription& p = item.prescription;
  const bool orphan = tolvane::isOrphanPrescription(p);
  // The manual mark is tested first, because a marked item is not in staleIds and would otherwise
  // read as complete. Further down an orphan stays staleOrphan even if its id is among the
  // confirmed ones.
  if (p.manuallyBillable) return orphan ? BillableReason::manualOrphan : BillableReason::manual;
  if (!p.id || !staleIds.contains(*p.id)) return BillableReason::complete;
  if (orphan || !patientConfirmedIds.contains(*p.id))
    return orphan ? BillableReason::staleOrphan : BillableReason::stale;
  return BillableReason::patientRequest;
}

CountText appointmentCountText(std::optional<qint64> prescribed, int booked) {
  // The flag marks more bookings than prescribed: 10 prescribed and 12 booked give true and "12
  // von 10". A missing or zero number gives a dash and no flag.
  if (!prescribed || *prescribed < 1) return {false, QStringLiteral("-")};
  return {*prescribed < booked, QString::number(booked) + QStringLiteral(" von ") + QString::number(*prescribed)};
}

// ---- waiting and completed ----

bool isWaitingForPayment(const Invoice& invoice) {
  // Excludes what isCompletedInvoice accepts, so an invoice is never in both groups; a deleted one
  // is in neither.
  return !invoice.deleted && lowerTrimmed(invoice.status) == QLatin1String("issued") && !invoice.isCancelled() &&
         lowerTrimmed(invoice.type) != QLatin1String("storno");
}

bool isOldWaitingInvoice(const Invoice& invoice, const DateTime& now) {
  // Age runs from the issue date, and from the creation only if there is none.
  return isWaitingForPayment(invoice) && invoice.issuedAt.value_or(invoice.createdAt).isBefore(subtractMonths(now, 12));
}

bool isCompletedInvoice(const Invoice& invoice) {
  if (invoice.deleted) return false;
  return lowerTrimmed(invoice.status) == QLatin1String("paid") || invoice.isCancelled() ||
         lowerTrimmed(invoice.type) == QLatin1String("storno");
}

// ---- messages ----

MessageDigest digestMessages(const QList<SentEmail>& messages) {
  MessageDigest d;
  // Every message about an invoice that waits for the practice's release
  // (the invoice's own mail as much as a reminder), one per invoice: the
  // later one.
  QHash<qint64, DateTime> heldAt;
  // Goes by createdAt, since a held message has no sending time to go by. Both maps are written
  // together, so heldAt belongs to the message id stored. On equal times the message seen first
  // stays.
  auto noteHeld = [&](const SentEmail& m) {
    const auto invoice = invoiceIdOfMailItem(m);
    if (!invoice || !m.id) return;
    const auto it = heldAt.constFind(*invoice);
    if (it != heldAt.constEnd() && !it->isBefore(m.createdAt)) return;
    heldAt.insert(*invoice, m.createdAt);
    d.heldMessageByInvoice.insert(*invoice, *m.id);
  };
  for (const SentEmail& m : messages) {
    if (m.deleted) continue;
    const QString kind = lowerTrimmed(m.templateIdentifier);
    const DateTime at = m.sentAt.value_or(m.createdAt);
    const bool letter = lowerTrimmed(m.provider) == QLatin1String("letter");
    const bool pending = lowerTrimmed(m.status) == QLatin1String("pending");
    const bool invoiceKind = kind == QLatin1String("invoice_reminder") || kind == QLatin1String("invoice_dunning");
    const bool heldReminder = invoiceKind && pending && !letter;
    // A held reminder is noted and then left: if it reached keepNewest below, a mail not yet sent
    // would push back the next deadline. Noting must therefore come before the continue.
    if (heldReminder || m.isHeldForRelease()) noteHeld(m);
    if (heldReminder) continue;
    // A letter is a reminder sent once someone marked it so.
    if (m.isUnsentLetter()) continue;
    // Reminders about open appointments go by prescription, payment reminders and dunnings by
    // invoice, each into its own map, because nextAction applies a different period to each of the
    // latter two.
    if (kind == QLatin1String("open_appointments_reminder")) {
      if (m.prescriptionId) keepNewest(d.lastOpenAppointmentsReminderAt, *m.prescriptionId, at);
    } else if (invoiceKind) {
      const auto invoice = invoiceIdOfMailItem(m);
      if (!invoice) continue;
      keepNewest(kind == QLatin1String("invoice_reminder") ? d.lastPaymentReminderAt : d.lastDunningAt, *invoice, at);
    }
  }
  return d;
}

// ---- payment stages ----

DateTime plainDueDate(const PaymentStageContext& c, const Invoice& invoice) {
  // Counted from the creation: with no setting, an invoice of 1 March is due on 15 March.
  return invoice.createdAt.addDays(int(officeInt(c.office, &Office::paymentReminderAfterDays, 14)));
}

std::optional<DateTime> nextAction(const PaymentStageContext& c, const Invoice& invoice) {
  if (lowerTrimmed(invoice.status) == QLatin1String("paid")) return std::nullopt;
  if (invoice.id) {
    auto received = c.receivedCentsByInvoice.constFind(*invoice.id);
    // Only a surplus ends the chain here. 50,00 received on an invoice of 50,00 that is not yet
    // marked paid still gets a date, as does a part payment.
    if (received != c.receivedCentsByInvoice.constEnd() && invoice.totalCents < *received) return std::nullopt;
    // The furthest stage wins, so a dunning is looked up before a reminder. A reminder on 1 March
    // and a dunning on 20 March give 19 April with the default of 30 days.
    if (auto d = c.messages.lastDunningAt.constFind(*invoice.id); d != c.messages.lastDunningAt.constEnd())
      return d->addDays(int(officeInt(c.office, &Office::invoiceDunningAfterDays, 30)));
    if (auto r = c.messages.lastPaymentReminderAt.constFind(*invoice.id);
        r != c.messages.lastPaymentReminderAt.constEnd())
      return r->addDays(int(officeInt(c.office, &Office::dunningAfterReminderDays, 14)));
  }
  return plainDueDate(c, invoice);
}

// The overview reads the fetch state once per practice; a state not read
// yet has no fetch and is stale like in the detail.
bool isBankDataUnreliable(const std::optional<Office>& office, const BankSyncStatus& bank, const DateTime& now) {
  return tolvane::isBankDataUnreliable(office ? &*office : nullptr,
                                       BankSyncFacts{true, bank.lastFetchedAt, bank.hasLastError}, now);
}

bool isDunningSuspended(const PaymentStageContext& c, const Invoice& invoice, const DateTime& now) {
  // Messages and receipts are keyed by id, so an invoice without one has no facts to judge by and
  // is not treated as suspended.
  if (!invoice.id) return false;
  const qint64 id = *invoice.id;
  DunningPauseFacts facts;
  if (auto r = c.messages.lastPaymentReminderAt.constFind(id); r != c.messages.lastPaymentReminderAt.constEnd())
    facts.lastReminderAt = *r;
  facts.dunningSent = c.messages.lastDunningAt.contains(id);
  facts.receivedCents = c.receivedCentsByInvoice.value(id, 0);
  return isDunningPaused(invoice, c.office ? &*c.office : nullptr, facts,
                         BankSyncFacts{true, c.bank.lastFetchedAt, c.bank.hasLastError}, now);
}

std::optional<InvoiceStatusChip> statusChipOf(const PaymentStageContext& c, const Invoice& invoice,
                                              const DateTime& now) {
  InvoiceChipFacts facts;
  facts.dunningPeriodDays = int(officeInt(c.office, &Office::invoiceDunningAfterDays, 30));
  if (invoice.id) {
    const qint64 id = *invoice.id;
    // Without an entry receivedCents keeps its default, whereas isDunningSuspended passes 0 for a
    // missing entry.
    if (c.receivedCentsByInvoice.contains(id)) facts.receivedCents = c.receivedCentsByInvoice.value(id);
    if (c.messages.lastDunningAt.contains(id)) facts.dunningSentAt = c.messages.lastDunningAt.value(id);
    facts.reminderSent = c.messages.lastPaymentReminderAt.contains(id);
    facts.awaitingRelease = c.messages.heldMessageByInvoice.contains(id);
  }
  facts.dunningPaused = isDunningSuspended(c, invoice, now);
  facts.refundPending = cancelledOriginalHasReceipts(c, invoice);
  return invoiceStatusChip(facts, invoice, {}, now);
}

bool cancelledOriginalHasReceipts(const PaymentStageContext& c, const Invoice& invoice) {
  // Without the refunds the money paid in is what the cancelled invoice received.
  const std::optional<CancellationRefund> figures = cancellationRefundFigures(c.receivedCentsByInvoice, invoice);
  return figures && figures->paidInCents > 0;
}

QString statusLabelOf(const PaymentStageContext& c, const Invoice& invoice, const DateTime& now) {
  const auto chip = statusChipOf(c, invoice, now);
  return chip ? chip->label : QString();
}

QColor chipColor(InvoiceChipTone tone) {
  switch (tone) {
    case InvoiceChipTone::neutral: return overviewTeal();
    case InvoiceChipTone::attention: return overviewRed();
    case InvoiceChipTone::open: return overviewGreen();
  }
  return overviewTeal();
}

InvoiceStatusChip completedStatusChip(const Invoice& invoice, bool cancelledOriginalHasReceipts) {
  // Cancellation is tested first, so such an invoice reads Storniert whatever its type or export
  // dates. The flag matters only for a storno invoice, where it turns the chip red through the
  // attention tone.
  if (invoice.isCancelled()) return {InvoiceChipTone::neutral, QStringLiteral("Storniert")};
  if (lowerTrimmed(invoice.type) == QLatin1String("storno"))
    return {cancelledOriginalHasReceipts ? InvoiceChipTone::attention : InvoiceChipTone::neutral,
            QStringLiteral("Stornorechnung")};
  if (invoice.datevExportedAt || invoice.pdfExportedAt) return {InvoiceChipTone::open, QStringLiteral("Exportiert")};
  return {InvoiceChipTone::open, QStringLiteral("Abgeschlossen")};
}

std::optional<QString> invoiceStatusExplanation(const QString& label) {
  // Keyed by the exact German label, so a label reworded where the chip is made loses its
  // explanation unless the key here changes too. The table is built on the first call and then
  // shared.
  static const QHash<QString, QString> table{
      {QStringLiteral("Entwurf"), QStringLiteral("Die Rechnung ist ein Entwurf und wurde noch nicht gestellt.")},
      {QStringLiteral("Storniert"),
       QStringLiteral("Die Rechnung wurde durch eine Stornorechnung aufgehoben und ist gegenstandslos.")},
      {QStringLiteral("Stornorechnung"),
       QStringLiteral("Diese Rechnung hebt eine früher gestellte Rechnung wieder auf. Rot, solange die "
                      "Rücküberweisung des bereits gezahlten Betrags noch nicht bestätigt ist.")},
      {QStringLiteral("Offen"),
       QStringLiteral("Die Rechnung wurde gestellt — es wird auf den Zahlungseingang gewartet.")},
      {QStringLiteral("Erinnerung gesendet"), QStringLiteral("Eine Zahlungserinnerung wurde per E-Mail versendet.")},
      {QStringLiteral("Wartet auf Freigabe"),
       QStringLiteral("Eine Erinnerung oder Mahnung ist vorbereitet, aber noch nicht verschickt. Klicken öffnet die "
                      "E-Mail zur Freigabe.")},
      {QStringLiteral("Mahnung gesendet"), QStringLiteral("Eine Mahnung wurde versendet — die Zahlungsfrist läuft.")},
      {QStringLiteral("Mahnung ausgesetzt"),
       QStringLiteral("Eine automatische Mahnung ist fällig, wird aber ausgesetzt, weil der letzte Konto-Import "
                      "fehlgeschlagen oder veraltet ist. Nach einem erfolgreichen Import wird sie versendet.")},
      {QStringLiteral("Überfällig"),
       QStringLiteral("Die Zahlungsfrist der Mahnung ist verstrichen — weitere Schritte sind nötig.")},
      {QStringLiteral("Überzahlt"),
       QStringLiteral("Es ist mehr Geld eingegangen als in Rechnung gestellt — der Differenzbetrag muss "
                      "zurücküberwiesen werden.")},
      {QStringLiteral("Teilzahlung"),
       QStringLiteral(
           "Es ist weniger Geld eingegangen als in Rechnung gestellt — es wird auf den Restbetrag gewartet.")},
      {QStringLiteral("Bezahlt"), QStringLiteral("Die Rechnung wurde vollständig bezahlt.")},
      {QStringLiteral("Abgeschlossen"), QStringLiteral("Die Rechnung ist bezahlt und abgeschlossen.")},
      {QStringLiteral("Exportiert"), QStringLiteral("Die Rechnung wurde als DATEV-Buchungsstapel exportiert.")},
      {QStringLiteral("Abgerechnet"), QStringLiteral("Die Rechnung zu diesem Rezept wurde bezahlt.")},
      {QStringLiteral("Warten auf Geldeingang"),
       QStringLiteral("Die Rechnung wurde gestellt — es wird auf den Zahlungseingang gewartet.")},
  };
  auto it = table.constFind(label);
  if (it == table.constEnd()) return std::nullopt;
  return *it;
}

// ---- search ----

QString normalizedQuery(const QString& text) { return text.trimmed().toLower(); }

bool matchesSearch(const QStringList& fields, const QString& query) {
  // An empty query matches even an empty field list. The query should have gone through
  // normalizedQuery, because blanks around it would be searched for literally.
  if (query.isEmpty()) return true;
  for (const QString& f : fields)
    if (f.contains(query, Qt::CaseInsensitive)) return true;
  return false;
}

QStringList amountSearchTexts(qint64 cents) {
  const QString dotted = formatEuroCents(cents);
  QString plain = dotted;
  // For an amount formatted as 1.234,56 this adds 1234,56, so a search finds it typed either way;
  // without a dot the list has one entry.
  plain.remove(u'.');
  return plain == dotted ? QStringList{dotted} : QStringList{dotted, plain};
}

// ---- seen marks ----

QList<qint64> normalizeIdSet(const QList<std::optional<qint64>>& ids) {
  QList<qint64> out;
  for (const auto& id : ids)
    if (id) out << *id;
  // std::unique drops only equal neighbours, so sorting must come first: 5, none, 3, 5 becomes 3,
  // 5. Lists with the same ids thus end up equal whatever their order was.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

QSet<qint64> invoiceIdsOf(const QList<Invoice>& invoices) {
  QSet<qint64> ids;
  // An invoice without an id is passed over, so the set can be smaller than the list.
  for (const Invoice& i : invoices)
    if (i.id) ids.insert(*i.id);
  return ids;
}

}  // namespace tolvane::billing
