/*
 * Maps a tab kind to the columns, labels, help text and picture shown for it, and carries the
 * reminder settings between the practice row and the typed form. Nothing is held between calls;
 * results follow from the arguments. On the settings side, reminderFormOf makes texts from the
 * Office, the panel lets them be edited, and checkReminderForm turns them into either a
 * ReminderSettings or errors per field, which canSaveReminderForm then reads.
 */
#include "billing/page/InvoicePageRules.h"

#include "model/Money.h"

namespace tolvane::billing {

// In the two invoice lists, narrow shortens the number header, cuts that column's flex from 1 to
// 0.6 and raises the status from 1.2 to 1.4. The columns come back unfiltered: applying minWidth
// is left to the caller.
QList<ListColumn> listColumns(InvoiceTabKind kind, bool narrow) {
  const QString number = narrow ? QStringLiteral("R.-Nr.") : QStringLiteral("Rechnung");
  switch (kind) {
    case InvoiceTabKind::abrechenbar:
      return {{QStringLiteral("Rezept vom"), QStringLiteral("date"), 0, 1},
              {QStringLiteral("Patient"), QStringLiteral("patient"), 0, 1.5},
              {QStringLiteral("Termine"), QStringLiteral("appointments"), 1150, 1},
              {QStringLiteral("Letzter Termin"), QStringLiteral("date"), 900, 1},
              {QStringLiteral("Grund"), QStringLiteral("reason"), 0, 1.2}};
    case InvoiceTabKind::warten:
      return {{number, QStringLiteral("number"), 0, narrow ? 0.6 : 1},
              {QStringLiteral("Patient"), QStringLiteral("patient"), 0, 1.5},
              {QStringLiteral("Betrag"), QStringLiteral("total"), 0, 1},
              {QStringLiteral("Rechnungsdatum"), QStringLiteral("createdAt"), 900, 1},
              {QStringLiteral("Erinnerung"), QStringLiteral("paymentReminder"), 900, 1},
              {QStringLiteral("Mahnung"), QStringLiteral("dunningSent"), 900, 1},
              {QStringLiteral("Nächste Aktion"), QStringLiteral("dueDate"), 1150, 1},
              {QStringLiteral("Status"), QStringLiteral("status"), 0, narrow ? 1.4 : 1.2}};
    case InvoiceTabKind::abgeschlossen:
      return {{number, QStringLiteral("number"), 0, narrow ? 0.6 : 1},
              {QStringLiteral("Patient"), QStringLiteral("patient"), 0, 1.5},
              {QStringLiteral("Termine"), QString(), 1150, 1},
              {QStringLiteral("Letzter Termin"), QStringLiteral("latestDate"), 900, 1},
              {QStringLiteral("Betrag"), QStringLiteral("total"), 0, 1},
              {QStringLiteral("Erstellt"), QStringLiteral("createdAt"), 900, 1},
              {QStringLiteral("Status"), QStringLiteral("status"), 0, narrow ? 1.4 : 1.2}};
    default: return {};
  }
}

// For the waiting list, 599 gives R.-Nr., Patient, Betrag and Status; 600 the same four, the first
// now as Rechnung; 900 adds the invoice date, reminder and dunning; 1150 adds Nächste Aktion. A
// width equal to minWidth already shows the column.
QStringList visibleHeaders(InvoiceTabKind kind, int width) {
  QStringList out;
  for (const ListColumn& c : listColumns(kind, width < kNarrowWidth))
    if (width >= c.minWidth) out << c.header;
  return out;
}

// toggleInvoiceStatus takes a status by its label, so these texts are filter values as well as
// captions.
QStringList waitingStatusLabels() {
  return {QStringLiteral("Offen"),           QStringLiteral("Entwurf"),
          QStringLiteral("Erinnerung gesendet"), QStringLiteral("Wartet auf Freigabe"),
          QStringLiteral("Mahnung gesendet"),    QStringLiteral("Mahnung ausgesetzt"),
          QStringLiteral("Überfällig"),          QStringLiteral("Teilzahlung"),
          QStringLiteral("Überzahlt")};
}

QStringList statusColumnLabels(InvoiceTabKind kind) {
  switch (kind) {
    case InvoiceTabKind::warten: return waitingStatusLabels();
    case InvoiceTabKind::abgeschlossen:
      return {QStringLiteral("Storniert"), QStringLiteral("Stornorechnung"), QStringLiteral("Exportiert"),
              QStringLiteral("Abgeschlossen")};
    default: return {};
  }
}

QString tabBackgroundAsset(InvoiceTabKind kind) {
  switch (kind) {
    case InvoiceTabKind::warten: return QStringLiteral("assets/images/background/waiting_for_money.webp");
    case InvoiceTabKind::abgeschlossen: return QStringLiteral("assets/images/background/invoice_paid.webp");
    case InvoiceTabKind::kontoeingaenge: return QStringLiteral("assets/images/background/money_incoming.webp");
    case InvoiceTabKind::einstellungen: return QStringLiteral("assets/images/background/invoice_settings.webp");
    // The statutory runs share the billing picture of the bundling.
    case InvoiceTabKind::abrechenbar:
    case InvoiceTabKind::buendelung:
    case InvoiceTabKind::gkv: break;
  }
  // Reached by the kinds that break above. The switch has no default, so a compiler with switch
  // warnings can point out a kind without a case; at run time such a kind gets this picture too.
  return QStringLiteral("assets/images/background/invoice.webp");
}

QString invoicesPageBackgroundAsset() { return QStringLiteral("assets/images/background/therapist_male.webp"); }

QString searchHelpText(InvoiceTabKind kind) {
  switch (kind) {
    case InvoiceTabKind::abrechenbar:
      return QStringLiteral(
          "Filtert die abrechenbaren Rezepte nach Patient, Termine („3 von 6“), Rezeptdatum oder letztem Termin. "
          "Der Filter-Knopf grenzt nach Grund ein.");
    case InvoiceTabKind::warten:
      return QStringLiteral(
          "Filtert die offenen Rechnungen nach Rechnungsnummer, Patient, Terminen, Datum oder Betrag (auch ohne "
          "Tausenderpunkt). Der Filter-Knopf grenzt nach Status ein.");
    case InvoiceTabKind::abgeschlossen:
      return QStringLiteral(
          "Filtert die abgeschlossenen Rechnungen nach Rechnungsnummer, Patient, Terminen, Datum oder Betrag. Per "
          "DATEV exportierte erscheinen nur über den Filter-Knopf.");
    case InvoiceTabKind::kontoeingaenge:
      return QStringLiteral(
          "Filtert die Kontoeingänge nach Auftraggeber, Verwendungszweck, IBAN, Betrag, Datum, Rechnungsnummer oder "
          "Status.");
    default: return {};
  }
}

// Cutting starts at 4 characters: "123" stays, "1234" becomes "…234", "2024-0815" becomes "…815".
QString listNumberText(const QString& number, bool narrow) {
  if (!narrow || number.size() <= 3) return number;
  return QStringLiteral("…") + number.right(3);
}

// ---- settings ----

ReminderForm reminderFormOf(const std::optional<Office>& office) {
  ReminderForm f;
  // Falls back when there is no practice row or its column is empty. The test is for presence, not
  // for the number, so a stored 0 shows as "0" and not as the fallback.
  auto days = [&](std::optional<qint64> Office::*field, qint64 fallback) {
    return QString::number(office && ((*office).*field) ? *((*office).*field) : fallback);
  };
  // The form's names differ from the columns: daysUntilDunning is dunningAfterReminderDays,
  // dunningPeriodDays is invoiceDunningAfterDays. checkReminderForm maps them back the same way,
  // so both must change together. The fallbacks equal the defaults of ReminderSettings.
  f.paymentTermDays = days(&Office::paymentReminderAfterDays, 14);
  f.daysUntilDunning = days(&Office::dunningAfterReminderDays, 14);
  f.dunningPeriodDays = days(&Office::invoiceDunningAfterDays, 30);
  // No unit here: feeText adds it for the read-only row, and the field's text goes through
  // parseEuroToCents on each check, even when nobody touched it.
  f.fee = formatCentsDecimal(office ? office->dunningFeeCents.value_or(0) : 0);
  f.autoSendPaymentReminders = office ? office->autoSendPaymentReminders.value_or(true) : true;
  f.autoSendDunning = office ? office->autoSendDunning.value_or(true) : true;
  return f;
}

namespace {
// Accepts " 14 " and "0". Refuses an empty text, "1,5", a negative number and one too large for
// qint64, since toLongLong reports failure through ok.
std::optional<qint64> dayCount(const QString& text) {
  bool ok = false;
  const qint64 v = text.trimmed().toLongLong(&ok);
  if (!ok || v < 0) return std::nullopt;
  return v;
}
}  // namespace

// Parses all four fields before deciding, so each wrong one gets its error in the same pass. With
// "14", "", "30" and a blank fee, just daysUntilDunningError is set and settings stays empty.
ReminderFormCheck checkReminderForm(const ReminderForm& form) {
  ReminderFormCheck check;
  const QString badValue = QStringLiteral("Ungültiger Wert");
  const auto term = dayCount(form.paymentTermDays);
  const auto untilDunning = dayCount(form.daysUntilDunning);
  const auto period = dayCount(form.dunningPeriodDays);
  if (!term) check.paymentTermError = badValue;
  if (!untilDunning) check.daysUntilDunningError = badValue;
  if (!period) check.dunningPeriodError = badValue;
  // Starts at 0 so that a blank fee counts as no fee instead of an error.
  std::optional<qint64> fee = 0;
  if (!form.fee.trimmed().isEmpty()) {
    fee = parseEuroToCents(form.fee);
    if (!fee || *fee < 0) {
      check.feeError = QStringLiteral("Ungültiger Betrag");
      // A negative amount did parse, so without the reset it would pass the presence test below
      // and be saved.
      fee.reset();
    }
  }
  if (term && untilDunning && period && fee) {
    ReminderSettings s;
    s.autoSendPaymentReminders = form.autoSendPaymentReminders;
    s.paymentReminderAfterDays = *term;
    s.dunningAfterReminderDays = *untilDunning;
    s.invoiceDunningAfterDays = *period;
    s.autoSendDunning = form.autoSendDunning;
    s.dunningFeeCents = *fee;
    check.settings = s;
  }
  return check;
}

bool canSaveReminderForm(const ReminderFormCheck& check, bool hasOffice, bool saving) {
  return hasOffice && !saving && check.settings.has_value();
}

QString daysText(const QString& field) { return field + QStringLiteral(" Tage"); }
QString feeText(const QString& field) { return field + QStringLiteral(" €"); }
// Needs both: a switch stored as on still reads "Manuell" while no bank is connected.
QString sendingText(bool bankConnected, bool on) {
  return bankConnected && on ? QStringLiteral("Automatisch") : QStringLiteral("Manuell");
}
QString noBankNote() {
  return QStringLiteral(
      "Ohne verbundenes Bankkonto sieht Tolvane keinen Zahlungseingang. Zahlungserinnerungen und Mahnungen gehen "
      "deshalb nur manuell raus.");
}
QString reminderSwitchHelp(bool bankConnected) {
  return bankConnected ? QStringLiteral("Erinnert Patienten nach Ablauf des Zahlungsziels automatisch per E-Mail.")
                       : noBankNote();
}
QString dunningSwitchHelp(bool bankConnected) {
  return bankConnected ? QStringLiteral(
                             "Mahnt automatisch, sobald nach der Zahlungserinnerung die „Frist bis Mahnung\" "
                             "abgelaufen ist. Nicht bei fehlgeschlagenem oder über 24 h altem Konto-Import (eine "
                             "Zahlung könnte sonst übersehen werden).")
                       : noBankNote();
}

}  // namespace tolvane::billing
