/*
 * Turns the editor's choices into the type names, column texts and German messages used when an
 * invoice is issued. The functions keep no state and write nothing; they depend on their arguments
 * alone, so they can be called in any order. An empty optional carries meaning: a column function
 * returns it when there is nothing of its own to store, and the pre-send check when nothing stands
 * against sending. The date columns share one comparison by local calendar day, and the reply's
 * counts are read leniently before a toast is chosen from them.
 */
#include "billing/editor/InvoiceIssueRules.h"

#include "model/Money.h"

namespace tolvane {

// Matching ignores case and outer blanks. "Selbstzahler" becomes "selbstzahler", contains "selbst"
// and gives self_pay. "privatpatient" must match as a whole, so "privat" falls through to
// insurance, as does any unknown text.
QString payerTypeFor(const QString& insuredType) {
  const QString t = insuredType.trimmed().toLower();
  if (t.isEmpty()) return QStringLiteral("self_pay");
  if (t == QLatin1String("professionalassociation") || t == QLatin1String("bg")) return QStringLiteral("accident_insurer");
  if (t.contains(QLatin1String("self")) || t.contains(QLatin1String("selbst")) || t == QLatin1String("privatpatient"))
    return QStringLiteral("self_pay");
  return QStringLiteral("insurance");
}

// The order decides: a no-show or co-payment stays that type even when hasPrescription is true.
QString newInvoiceTypeOf(const shell::InvoiceEditorRouteArgs& args, bool hasPrescription) {
  if (args.noShowAppointmentId) return QStringLiteral("no_show");
  if (args.coPaymentPrescriptionId) return QStringLiteral("co_payment");
  if (!hasPrescription) return QStringLiteral("without_prescription");
  return QStringLiteral("prescription");
}

// For these two types the patient pays whatever the insurance, so insuredType counts only for the
// others.
QString newInvoicePayerTypeOf(const QString& invoiceType, const QString& insuredType) {
  if (invoiceType == QLatin1String("no_show") || invoiceType == QLatin1String("co_payment"))
    return QStringLiteral("self_pay");
  return payerTypeFor(insuredType);
}

namespace {

// Both sides are converted to local time first, so the time of day never makes two dates differ.
bool sameDay(const DateTime& a, const DateTime& b) {
  const DateTime x = a.toLocal();
  const DateTime y = b.toLocal();
  return x.year() == y.year() && x.month() == y.month() && x.day() == y.day();
}

QString dayText(const DateTime& d) {
  const DateTime l = d.toLocal();
  return QStringLiteral("%1-%2-%3")
      .arg(l.year(), 4, 10, QLatin1Char('0'))
      .arg(l.month(), 2, 10, QLatin1Char('0'))
      .arg(l.day(), 2, 10, QLatin1Char('0'));
}

std::optional<qint64> countOf(const Json& reply, const char* key) {
  if (!reply.contains(key)) return std::nullopt;
  const Json& v = reply[key];
  if (v.is_number_integer()) return v.get<qint64>();
  if (v.is_number_float()) return qint64(v.get<double>());
  if (v.is_string()) {
    bool ok = false;
    const qint64 n = QString::fromStdString(v.get<std::string>()).trimmed().toLongLong(&ok);
    if (ok) return n;
  }
  return std::nullopt;
}

}  // namespace

// Order matters: the same days in another sequence count as different and are stored. An empty
// choice against a non-empty reference is stored as "[]", which keeps it distinct from no value.
std::optional<QString> datesColumn(const QList<DateTime>& chosen, const QList<DateTime>& reference) {
  bool same = chosen.size() == reference.size();
  // Starting from the size comparison keeps reference[i] in range, since the loop never runs on
  // lists of unequal length.
  for (qsizetype i = 0; same && i < chosen.size(); ++i) same = sameDay(chosen[i], reference[i]);
  if (same) return std::nullopt;
  Json list = Json::array();
  for (const DateTime& d : chosen) list.push_back(dayText(d).toStdString());
  return QString::fromStdString(list.dump());
}

// A service count displaces the dates altogether. Otherwise defaults stand in only when nothing
// was chosen; a chosen but empty list is kept as empty.
std::optional<QString> serviceDatesColumn(std::optional<qint64> serviceCount,
                                          const std::optional<QList<DateTime>>& chosen,
                                          const QList<DateTime>& defaults, const QList<DateTime>& reference) {
  if (serviceCount) return std::nullopt;
  return datesColumn(chosen.value_or(defaults), reference);
}

// Without a prescription date the reference is empty, so any chosen day is stored.
std::optional<QString> prescriptionDatesColumn(const std::optional<QList<DateTime>>& chosen,
                                               const std::optional<DateTime>& prescriptionDate) {
  if (!chosen) return std::nullopt;
  QList<DateTime> reference;
  if (prescriptionDate) reference.append(prescriptionDate->dateOnly());
  return datesColumn(*chosen, reference);
}

std::optional<QString> recipientOverrideColumn(const std::optional<RecipientOverride>& override) {
  if (!override) return std::nullopt;
  return override->toJsonText();
}

// Returns the refusal text, or nothing when sending may go on. A total of 5000 against a sum of
// 4500 cents is refused as a mismatch.
std::optional<QString> presendCheck(qint64 totalCents, qint64 positions, qint64 sumCents) {
  if (positions == 0) return QStringLiteral("Die Rechnung hat keine Positionen.");
  if (totalCents == sumCents && sumCents != 0) return std::nullopt;
  // Equal amounts reach this line only when both are 0.
  if (totalCents == sumCents)
    return QStringLiteral("Alle Positionen stehen auf 0,00 €. Bitte die Preise der Behandlungen ergänzen.");
  return QStringLiteral("Der Rechnungsbetrag (%1) passt nicht zur Summe der Positionen (%2).")
      .arg(formatEuroCents(totalCents), formatEuroCents(sumCents));
}

std::optional<InvoiceSendReply> invoiceSendReplyOf(const Json& reply) {
  if (!reply.is_object()) return std::nullopt;
  InvoiceSendReply r;
  // Only a real boolean true counts; a missing key or the text "true" leaves ok false.
  r.ok = reply.contains("ok") && reply["ok"].is_boolean() && reply["ok"].get<bool>();
  r.failed = countOf(reply, "failed").value_or(0);
  r.sent = countOf(reply, "sent").value_or(0);
  r.created = countOf(reply, "created").value_or(0);
  r.reused = countOf(reply, "reused").value_or(0);
  r.letters = countOf(reply, "letters").value_or(0);
  r.held = countOf(reply, "held").value_or(0);
  if (reply.contains("failures") && reply["failures"].is_array())
    for (const Json& f : reply["failures"])
      r.failures.append(f.is_string() ? QString::fromStdString(f.get<std::string>()) : QString::fromStdString(f.dump()));
  return r;
}

QString invoiceSendFailureText(const std::optional<QString>& failure) {
  if (!failure || failure->trimmed().isEmpty()) return QString::fromUtf8(kInvoiceNotSent);
  return QStringLiteral("Rechnung konnte nicht versendet werden: ") + failure->trimmed();
}

// The first match wins: held, then sent, then letters, so a reply with one held and one sent
// reports the held mail. With none of these, created 1 and reused 2 give "Rechnung: 1 erstellt, 2
// wiederverwendet." The fields ok and failed are not read here, so the caller has to judge them
// itself.
QString invoiceSentToast(const InvoiceSendReply& reply, const QString& patientName) {
  const QString name = patientName.trimmed();
  if (reply.held >= 1)
    return name.isEmpty() ? QStringLiteral("Rechnung erstellt. Die E-Mail liegt unter Nachrichten › Freigabe bereit.")
                          : QStringLiteral("Rechnung erstellt. Die E-Mail an %1 liegt unter Nachrichten › Freigabe bereit.")
                                .arg(name);
  if (reply.sent >= 1)
    return name.isEmpty() ? QStringLiteral("Rechnung wurde verschickt.")
                          : QStringLiteral("Rechnung wurde an den Patienten %1 verschickt.").arg(name);
  if (reply.letters >= 1)
    return (name.isEmpty() ? QStringLiteral("Der Patient") : name) +
           QStringLiteral(" bekommt Post statt E-Mail — die Rechnung liegt jetzt im Briefversand.");
  QStringList parts;
  if (reply.created > 0) parts << QStringLiteral("%1 erstellt").arg(reply.created);
  if (reply.reused > 0) parts << QStringLiteral("%1 wiederverwendet").arg(reply.reused);
  if (parts.isEmpty()) return QStringLiteral("Rechnung wurde verarbeitet.");
  return QStringLiteral("Rechnung: ") + parts.join(QStringLiteral(", ")) + QLatin1Char('.');
}

QString accidentInsurerLetterToast(const QString& recipientName) {
  const QString name = recipientName.trimmed();
  if (name.isEmpty()) return QStringLiteral("Rechnung erstellt — sie liegt im Briefversand für die Berufsgenossenschaft.");
  return QStringLiteral("Rechnung erstellt — sie liegt im Briefversand für %1.").arg(name);
}

}  // namespace tolvane
