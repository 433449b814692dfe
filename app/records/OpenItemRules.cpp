/*
 * Works out the practice's open items from lists that the caller has already loaded. The small
 * predicates judge single messages, signatures and invoices, and the counting functions run them
 * over whole lists. Invoices take two steps: invoiceMessageFacts first reduces the sent messages
 * to one latest dunning per invoice, and countOverdueInvoices then reads those facts together with
 * the payments received. buildEntries comes last and turns a finished PendingCounts into badges;
 * it does not call the counters itself. The current time is a parameter wherever it matters, so
 * one pass can use a single instant throughout.
 */
#include "records/OpenItemRules.h"

#include "records/MediaRules.h"

#include <QDate>

namespace tolvane::records {

bool isFailedMessage(const SentEmail& message) { return !message.deleted && isUndeliveredPatientMessage(message); }

bool isLetterNotBirthday(const SentEmail& message) {
  return !message.deleted && message.provider == QLatin1String("letter") &&
         message.templateIdentifier != QLatin1String("birthday");
}

// The status is compared exactly here, whereas invoiceMessageFacts trims and lowercases it first.
bool isOpenLetter(const SentEmail& message) {
  return isLetterNotBirthday(message) && message.status == QLatin1String("pending");
}

bool awaitsRelease(const SentEmail& message, const DateTime& now) {
  return message.isHeldForRelease() && !isAppointmentMailOutdated(message, now);
}

// Patients without a pending upload get no entry, so the size of the result is the number of
// patients with new documents. Three pending uploads of patient 7 and one of patient 9, with only
// 7 in the set, give {7: 3}.
QHash<qint64, int> newDocumentCountByPatient(const QList<PatientImage>& images, const QSet<qint64>& patientIds) {
  QHash<qint64, int> counts;
  for (const PatientImage& image : images)
    if (isPendingPatientUpload(image) && patientIds.contains(image.patientId)) ++counts[image.patientId];
  return counts;
}

bool complaintProposalHasItems(const PatientSignature& signature) {
  // Each test guards the next: the proposal must be present before it is dereferenced, and an
  // object before a key is looked up in it.
  if (!signature.proposedData || !signature.proposedData->is_object()) return false;
  const auto found = signature.proposedData->find("complaints");
  if (found == signature.proposedData->end() || !found->is_array()) return false;
  // One object is enough, even an empty one: ["x", {}] counts as having items, while ["x"] and []
  // do not.
  for (const Json& item : *found)
    if (item.is_object()) return true;
  return false;
}

bool proposalNeedsReview(const PatientSignature& signature, const Patient& patient, const ProposalDiffers& differs) {
  if (signature.documentType == QLatin1String("complaint_proposal")) return complaintProposalHasItems(signature);
  // An empty ProposalDiffers means no review is needed. Calling it unchecked would throw
  // std::bad_function_call.
  return differs && differs(signature, patient);
}

int countChangeWishes(const QList<PatientSignature>& signatures, const QHash<qint64, Shared<Patient>>& patients,
                      const ProposalDiffers& differs) {
  // The set makes each patient count once: a received anamnesis and a pending proposal of the same
  // patient add 1, not 2. It also spares the comparison for the remaining signatures of a patient
  // already found.
  QSet<qint64> wishing;
  for (const PatientSignature& s : signatures) {
    if (s.deleted || wishing.contains(s.patientId)) continue;
    const auto patient = patients.constFind(s.patientId);
    // The patient may be missing from the map, be stored as a null pointer or be deleted. None of
    // these counts, and the first two must be ruled out before the dereference below.
    if (patient == patients.constEnd() || !*patient || (*patient)->deleted) continue;
    const QString status = s.reviewStatus.value_or(QString());
    const bool receivedAnamnesis = s.documentType == QLatin1String("anamnese") && status == QLatin1String("received");
    // The status is tested first, so the possibly costly comparison runs for pending signatures
    // only.
    const bool openProposal = status == QLatin1String("pending") && proposalNeedsReview(s, **patient, differs);
    if (receivedAnamnesis || openProposal) wishing.insert(s.patientId);
  }
  return int(wishing.size());
}

namespace {

// Accepts the id as a number or as text: 42, "42" and " 42 " all give 42. Text such as "42a", an
// empty string, a value too large for 64 bits or a number with a fraction gives no id, and the
// message is then left out of the facts.
std::optional<qint64> invoiceIdOf(const SentEmail& message) {
  if (!message.metadata.is_object()) return std::nullopt;
  const auto found = message.metadata.find("invoice_id");
  if (found == message.metadata.end()) return std::nullopt;
  if (found->is_number_integer()) return found->get<qint64>();
  if (found->is_string()) {
    bool ok = false;
    const qint64 id = QString::fromStdString(found->get<std::string>()).trimmed().toLongLong(&ok);
    if (ok) return id;
  }
  return std::nullopt;
}

}  // namespace

InvoiceMessageFacts invoiceMessageFacts(const QList<SentEmail>& messages) {
  InvoiceMessageFacts facts;
  for (const SentEmail& m : messages) {
    if (m.deleted) continue;
    const bool letter = m.provider == QLatin1String("letter");
    // Letters skip this check because isUnsentLetter below decides about them; any other message
    // is left out as long as it is pending.
    if (!letter && m.status.trimmed().toLower() == QLatin1String("pending")) continue;
    if (m.isUnsentLetter()) continue;  // a letter is sent once someone marks it so
    const QString kind = m.templateIdentifier.trimmed().toLower();
    const std::optional<qint64> invoiceId = invoiceIdOf(m);
    if (!invoiceId) continue;
    const DateTime at = m.sentAt.value_or(m.createdAt);
    if (kind == QLatin1String("invoice_reminder")) {
      facts.remindedInvoiceIds.insert(*invoiceId);
    } else if (kind == QLatin1String("invoice_dunning")) {
      // Keeps the latest time whatever the order of the list: dunnings of 3 May and 1 May leave 3
      // May, whichever comes first.
      const auto known = facts.latestDunningByInvoice.constFind(*invoiceId);
      if (known == facts.latestDunningByInvoice.constEnd() || known->isBefore(at))
        facts.latestDunningByInvoice.insert(*invoiceId, at);
    }
  }
  return facts;
}

bool isOverdueInvoice(qint64 totalCents, qint64 receivedCents, const std::optional<DateTime>& latestDunning,
                      int dunningPeriodDays, const DateTime& now) {
  if (!latestDunning || receivedCents >= totalCents) return false;
  // The LL suffix matters: a day has 86,400,000,000 microseconds, which does not fit into 32 bits.
  constexpr qint64 kDayUs = 24LL * 3600 * 1000000;
  // The division drops the started day. With a period of 14, a dunning 13 days and 23 hours old
  // gives 13 and is not overdue yet; at 14 full days it is.
  const qint64 days = (now.microsecondsSinceEpoch() - latestDunning->microsecondsSinceEpoch()) / kDayUs;
  return days >= dunningPeriodDays;
}

int countOverdueInvoices(const QList<Invoice>& invoices, const QHash<qint64, qint64>& receivedByInvoice,
                         const InvoiceMessageFacts& facts, int dunningPeriodDays, const DateTime& now) {
  const DateTime local = now.toLocal();
  // The limit is a local calendar date without a time. On 15 March 2025 an invoice created on 15
  // March 2024 still counts at any hour, one from the day before does not. From 29 February,
  // addMonths goes to 28 February.
  const QDate yearAgo = QDate(local.year(), local.month(), local.day()).addMonths(-12);
  int n = 0;
  for (const Invoice& i : invoices) {
    // An invoice without an id is dropped here, which is what makes the *i.id lookups below valid.
    if (i.deleted || !i.id || i.isCancelled()) continue;
    if (i.status.trimmed().toLower() != QLatin1String("issued")) continue;
    if (i.type.trimmed().toLower() == QLatin1String("storno")) continue;
    const DateTime created = i.createdAt.toLocal();
    if (QDate(created.year(), created.month(), created.day()) < yearAgo) continue;
    const auto dunning = facts.latestDunningByInvoice.constFind(*i.id);
    const std::optional<DateTime> latest =
        dunning != facts.latestDunningByInvoice.constEnd() ? std::optional<DateTime>(*dunning) : std::nullopt;
    // An invoice with no entry in receivedByInvoice counts as unpaid. One that was never dunned
    // has no latest time and is not overdue, however old it is.
    if (isOverdueInvoice(i.totalCents, receivedByInvoice.value(*i.id, 0), latest, dunningPeriodDays, now)) ++n;
  }
  return n;
}

namespace {

struct Phrase {
  int count;
  const char* singular;
  const char* plural;
};

// Counts below 1 drop out and 1 picks the singular: requests = 1 and waitlistFreeSlots = 2 give "1
// offene Terminanfrage · 2 Warteeinträge mit freiem Termin". The phrases hold umlauts, so they go
// through fromUtf8. A non-empty tail comes last and carries no number.
QString hintOf(std::initializer_list<Phrase> phrases, const QString& tail = {}) {
  QStringList parts;
  for (const Phrase& p : phrases)
    if (p.count >= 1)
      parts << QStringLiteral("%1 %2").arg(p.count).arg(QString::fromUtf8(p.count == 1 ? p.singular : p.plural));
  if (!tail.isEmpty()) parts << tail;
  return parts.join(QStringLiteral(" · "));
}

void addBadge(shell::MainNavBadges& badges, shell::MainNavItemType item, int count, ui::MainNavBadgeTone tone,
              const QString& hint) {
  if (count > 0) badges.insert(item, ui::NavBadge{tone, count, hint});
}

}  // namespace

shell::MainNavBadges buildEntries(const PendingCounts& c) {
  using shell::MainNavItemType;
  using ui::MainNavBadgeTone;
  shell::MainNavBadges badges;
  addBadge(badges, MainNavItemType::profile, c.pinSetup ? 1 : 0, MainNavBadgeTone::error,
           QStringLiteral("Noch kein PIN vergeben"));
  addBadge(badges, MainNavItemType::calendar, c.requests + c.waitlistFreeSlots, MainNavBadgeTone::error,
           hintOf({{c.requests, "offene Terminanfrage", "offene Terminanfragen"},
                   {c.waitlistFreeSlots, "Warteeintrag mit freiem Termin", "Warteeinträge mit freiem Termin"}}));
  // The tone depends on the mix. Change wishes alone give a warning; a single expired prescription
  // or patient with new documents turns the whole badge to error, so 2 wishes and 1 prescription
  // show 3 in the error tone.
  addBadge(badges, MainNavItemType::patients, c.changeWishes + c.expiredPrescriptions + c.newDocumentPatients,
           c.expiredPrescriptions > 0 || c.newDocumentPatients > 0 ? MainNavBadgeTone::error : MainNavBadgeTone::warning,
           hintOf({{c.changeWishes, "offener Änderungswunsch", "offene Änderungswünsche"},
                   {c.expiredPrescriptions, "Rezept mit abgelaufener Laufzeit", "Rezepte mit abgelaufener Laufzeit"},
                   {c.newDocumentPatients, "Patient hat neue Dokumente geschickt",
                    "Patienten haben neue Dokumente geschickt"}}));
  addBadge(badges, MainNavItemType::therapists, c.withoutHours + c.absenceRequests, MainNavBadgeTone::error,
           hintOf({{c.withoutHours, "Therapeut ohne Arbeitszeiten", "Therapeuten ohne Arbeitszeiten"},
                   {c.absenceRequests, "offener Abwesenheits-Antrag", "offene Abwesenheits-Anträge"}}));
  addBadge(badges, MainNavItemType::invoice, c.overdueInvoices + c.unassignedReceipts, MainNavBadgeTone::error,
           hintOf({{c.overdueInvoices, "überfällige Rechnung", "überfällige Rechnungen"},
                   {c.unassignedReceipts, "Kontoeingang ohne Zuordnung", "Kontoeingänge ohne Zuordnung"}}));
  // Messaging switched off adds 1 to the count as well as its text to the hint. Without that 1,
  // addBadge would drop the entry when no message is waiting, and the text would never show.
  addBadge(badges, MainNavItemType::communication,
           c.failedMessages + c.openLetters + c.heldMessages + (c.messagingOff ? 1 : 0), MainNavBadgeTone::error,
           hintOf({{c.failedMessages, "fehlgeschlagene E-Mail", "fehlgeschlagene E-Mails"},
                   {c.openLetters, "offener Briefversand", "offene Briefversände"},
                   {c.heldMessages, "Nachricht wartet auf Freigabe", "Nachrichten warten auf Freigabe"}},
                  c.messagingOff ? QStringLiteral("Nachrichtenversand ist abgeschaltet") : QString()));
  addBadge(badges, MainNavItemType::office, c.setupSteps + c.emptyCategories, MainNavBadgeTone::error,
           hintOf({{c.setupSteps, "offener Einrichtungsschritt", "offene Einrichtungsschritte"},
                   {c.emptyCategories, "Leistungs-Kategorie ohne Einträge", "Leistungs-Kategorien ohne Einträge"}}));
  return badges;
}

}  // namespace tolvane::records
