// The open-item counts: messages, new uploads, complaint proposals, change
// wishes, the reminder and dunning facts, overdue invoices and the badges
// built from one snapshot.

#include "records/OpenItemRules.h"

#include <gtest/gtest.h>

namespace tolvane::records {
namespace {

using shell::MainNavItemType;
using ui::MainNavBadgeTone;

// Sets just the three fields the letter rules are tested with. Tests that need metadata, a sending
// time or the deleted flag set them on the returned message.
SentEmail message(const char* provider, const char* templateId, const char* status) {
  SentEmail m;
  m.provider = QString::fromLatin1(provider);
  m.templateIdentifier = QString::fromLatin1(templateId);
  m.status = QString::fromLatin1(status);
  return m;
}

// The second message is the open letter, and the cases around it change one thing at a time: a
// birthday template, a status of sent, an e-mail provider. Each of these alone is enough to take
// the letter out.
TEST(OpenItems, Letters) {
  EXPECT_FALSE(isOpenLetter(message("letter", "birthday", "pending")));
  EXPECT_TRUE(isOpenLetter(message("letter", "invoice_reminder", "pending")));
  EXPECT_FALSE(isOpenLetter(message("letter", "invoice_reminder", "sent")));
  EXPECT_FALSE(isOpenLetter(message("resend", "invoice_reminder", "pending")));
  // A deleted row is refused by the template check too, although its provider, template and status
  // are those of an open letter.
  SentEmail gone = message("letter", "invoice_reminder", "pending");
  gone.deleted = true;
  EXPECT_FALSE(isLetterNotBirthday(gone));
}

TEST(OpenItems, NewUploadsPerStoredPatient) {
  auto image = [](qint64 patient, const char* path) {
    PatientImage i;
    i.patientId = patient;
    i.imagePath = QString::fromLatin1(path);
    return i;
  };
  PatientImage seen = image(1, "patients/1/patient_upload_b.jpg");
  seen.officeSeenAt = DateTime::utc(2025, 1, 1);
  PatientImage removed = image(1, "patients/1/patient_upload_c.jpg");
  removed.deleted = true;
  // Of patient 1's five files, two count: a.jpg and e.pdf, so the file type does not matter. The
  // seen one, the deleted one and the one without "patient_upload" in its name drop out.
  const QList<PatientImage> images{image(1, "patients/1/patient_upload_a.jpg"), seen, removed,
                                   image(1, "patients/1/practice_d.jpg"), image(1, "patients/1/patient_upload_e.pdf"),
                                   image(2, "patients/2/patient_upload_f.jpg")};
  // Patient 2 is not stored (deleted): not counted.
  EXPECT_EQ(newDocumentCountByPatient(images, {1}), (QHash<qint64, int>{{1, 2}}));
}

// Without data the proposal stays unset, which is not the same as an empty object. Text that is
// not valid JSON would throw while parsing and fail the test there.
PatientSignature signature(qint64 patient, const char* type, const char* status, const char* data = nullptr) {
  PatientSignature s;
  s.patientId = patient;
  s.documentType = QString::fromLatin1(type);
  s.reviewStatus = QString::fromLatin1(status);
  if (data) s.proposedData = Json::parse(data);
  return s;
}

TEST(OpenItems, ComplaintProposalsAndChangeWishes) {
  // The complaints must be an array with at least one object in it. ["a",{}] passes through its
  // empty object, ["a","b"] holds strings alone, an object in place of the array does not count,
  // and neither does a missing proposal.
  EXPECT_TRUE(complaintProposalHasItems(signature(1, "complaint_proposal", "pending", R"({"complaints":["a",{}]})")));
  EXPECT_FALSE(complaintProposalHasItems(signature(1, "complaint_proposal", "pending", R"({"complaints":["a","b"]})")));
  EXPECT_FALSE(complaintProposalHasItems(signature(1, "complaint_proposal", "pending", R"({"complaints":{}})")));
  EXPECT_FALSE(complaintProposalHasItems(signature(1, "complaint_proposal", "pending")));

  Patient one, two, gone;
  one.id = 1;
  two.id = 2;
  gone.id = 3;
  gone.deleted = true;
  // The deleted patient 3 is in the map on purpose: the rule has to look at the deleted flag, as
  // finding the id is not enough. Patient 4, used below, is the case of an id that is not found.
  const QHash<qint64, Shared<Patient>> patients{{1, std::make_shared<const Patient>(one)},
                                                {2, std::make_shared<const Patient>(two)},
                                                {3, std::make_shared<const Patient>(gone)}};
  // The questionnaire's comparison is handed in: here, "differs" means it
  // proposes a street.
  const ProposalDiffers differs = [](const PatientSignature& s, const Patient&) {
    // The proposal is checked for presence first, because a signature such as the anamnese carries
    // none and reading it would be invalid.
    return s.proposedData && s.proposedData->contains("street");
  };
  const QList<PatientSignature> signatures{
      signature(1, "anamnese", "received"),
      signature(1, "questionnaire", "pending", R"({"street":"Weg 1"})"),  // same patient: once
      signature(2, "questionnaire", "pending", R"({"zip":"12345"})"),     // no difference
      signature(2, "complaint_proposal", "pending", R"({"complaints":["x"]})"),
      signature(3, "anamnese", "received"),                               // patient deleted
      signature(4, "anamnese", "received"),                               // patient not stored
  };
  // The count is of patients, not of signatures. Patient 1 has two reasons and counts once;
  // patient 2 has a proposal without a street and a complaint list holding a string, so neither
  // counts.
  EXPECT_EQ(countChangeWishes(signatures, patients, differs), 1);
  QList<PatientSignature> more = signatures;
  more << signature(2, "questionnaire", "accepted", R"({"street":"Weg 2"})");  // reviewed already
  EXPECT_EQ(countChangeWishes(more, patients, differs), 1);
  // The complaint entry is an object now, so patient 2 joins patient 1 and the count goes from 1
  // to 2.
  more << signature(2, "complaint_proposal", "pending", R"({"complaints":[{"description":"Knie"}]})");
  EXPECT_EQ(countChangeWishes(more, patients, differs), 2);
}

TEST(OpenItems, ReminderAndDunningFacts) {
  // The invoice id is passed as JSON because it can be stored as a number or as text; the list
  // below uses 5, "7" and the unreadable "x".
  auto mail = [](const char* provider, const char* kind, const char* status, Json invoice, DateTime at) {
    SentEmail m = message(provider, kind, status);
    m.metadata = Json{{"invoice_id", std::move(invoice)}};
    m.sentAt = at;
    return m;
  };
  // For invoice 5 the later dunning stands before the earlier one in the list, so taking the last
  // row read in place of the latest date would give the wrong result.
  const DateTime early = DateTime::utc(2025, 3, 1), late = DateTime::utc(2025, 4, 1);
  const QList<SentEmail> messages{
      mail("resend", " Invoice_Reminder ", "sent", 5, early),
      mail("resend", "invoice_reminder", "pending", 6, early),  // an e-mail still held
      mail("letter", "invoice_reminder", "pending", "7", early),  // a letter still waiting to be posted
      mail("letter", "invoice_reminder", "sent", "8", early),     // a letter marked sent
      mail("letter", "invoice_dunning", "skipped", 8, late),      // withdrawn with its cancelled invoice
      mail("resend", "invoice_dunning", "sent", 5, late),
      mail("resend", "invoice_dunning", "sent", 5, early),
      mail("resend", "invoice_dunning", "sent", "x", late),  // no invoice
  };
  const InvoiceMessageFacts facts = invoiceMessageFacts(messages);
  // Invoice 5 counts although its template name has capitals and spaces around it, and 8 although
  // its id is text. Invoices 6 and 7 are left out because their messages are still pending.
  EXPECT_EQ(facts.remindedInvoiceIds, (QSet<qint64>{5, 8}));
  // The skipped dunning leaves no entry for invoice 8, even though the same invoice has a reminder
  // that was sent.
  EXPECT_EQ(facts.latestDunningByInvoice, (QHash<qint64, DateTime>{{5, late}}));
}

TEST(OpenItems, OverdueAfterTheDunningPeriodAndNeverWhenOverpaid) {
  const DateTime now = DateTime::utc(2025, 5, 31, 10);
  // The limit is inclusive: with a period of 30 days, 29 days after the dunning is too early and
  // exactly 30 days is overdue. The first two arguments are the total and the received amount in
  // cents.
  EXPECT_FALSE(isOverdueInvoice(10000, 0, now.addDays(-29), 30, now));
  EXPECT_TRUE(isOverdueInvoice(10000, 0, now.addDays(-30), 30, now));
  // 10000 less 4000 leaves 6000 cents open, so a part payment does not stop the invoice from being
  // overdue.
  EXPECT_TRUE(isOverdueInvoice(10000, 4000, now.addDays(-30), 30, now));  // partly paid
  EXPECT_FALSE(isOverdueInvoice(10000, 12000, now.addDays(-30), 30, now));  // overpaid
  EXPECT_FALSE(isOverdueInvoice(10000, 0, std::nullopt, 30, now));         // never dunned
}

TEST(OpenItems, BadgesFromOneSnapshot) {
  // No counts give an empty map, not entries with a zero, so callers can test for a badge with
  // contains().
  EXPECT_TRUE(buildEntries({}).isEmpty());
  PendingCounts c;
  c.requests = 1;
  c.waitlistFreeSlots = 2;
  c.changeWishes = 2;
  c.messagingOff = true;
  c.heldMessages = 1;
  c.overdueInvoices = 1;
  c.unassignedReceipts = 3;
  const shell::MainNavBadges badges = buildEntries(c);
  // The number is the sum of the parts named in the text: 1 request and 2 waitlist entries make 3.
  EXPECT_EQ(badges.value(MainNavItemType::calendar),
            (ui::NavBadge{MainNavBadgeTone::error, 3,
                          QStringLiteral("1 offene Terminanfrage · 2 Warteeinträge mit freiem Termin")}));
  EXPECT_EQ(badges.value(MainNavItemType::patients),
            (ui::NavBadge{MainNavBadgeTone::warning, 2, QStringLiteral("2 offene Änderungswünsche")}));
  // Switched-off messaging is a flag but adds one to the number, so it makes 2 together with the
  // single held message.
  EXPECT_EQ(badges.value(MainNavItemType::communication),
            (ui::NavBadge{MainNavBadgeTone::error, 2,
                          QStringLiteral("1 Nachricht wartet auf Freigabe · Nachrichtenversand ist abgeschaltet")}));
  EXPECT_EQ(badges.value(MainNavItemType::invoice),
            (ui::NavBadge{MainNavBadgeTone::error, 4,
                          QStringLiteral("1 überfällige Rechnung · 3 Kontoeingänge ohne Zuordnung")}));
  EXPECT_FALSE(badges.contains(MainNavItemType::profile));
  EXPECT_FALSE(badges.contains(MainNavItemType::therapists));
  // One expired prescription more turns the patients' badge to error.
  c.expiredPrescriptions = 1;
  // 2 wishes and 1 prescription add up to 3. The tone follows the gravest part, so one expired
  // prescription outweighs any number of change wishes, which alone stay a warning.
  EXPECT_EQ(buildEntries(c).value(MainNavItemType::patients),
            (ui::NavBadge{MainNavBadgeTone::error, 3,
                          QStringLiteral("2 offene Änderungswünsche · 1 Rezept mit abgelaufener Laufzeit")}));
  // Reset to defaults, so counts set above cannot add to the entries checked next.
  c = {};
  c.pinSetup = true;
  EXPECT_EQ(buildEntries(c).value(MainNavItemType::profile),
            (ui::NavBadge{MainNavBadgeTone::error, 1, QStringLiteral("Noch kein PIN vergeben")}));
  // The practice entry: open set-up steps and service categories without entries.
  c = {};
  c.emptyCategories = 1;
  // One category takes the singular wording and the two below the plural. The text is compared as
  // part of the badge, so a change of wording fails here as well.
  EXPECT_EQ(buildEntries(c).value(MainNavItemType::office),
            (ui::NavBadge{MainNavBadgeTone::error, 1, QStringLiteral("1 Leistungs-Kategorie ohne Einträge")}));
  c.setupSteps = 2;
  c.emptyCategories = 2;
  // 2 set-up steps and 2 empty categories make 4, with the steps named first.
  EXPECT_EQ(buildEntries(c).value(MainNavItemType::office),
            (ui::NavBadge{MainNavBadgeTone::error, 4,
                          QStringLiteral("2 offene Einrichtungsschritte · 2 Leistungs-Kategorien ohne Einträge")}));
  c = {};
  c.withoutHours = 1;
  c.absenceRequests = 2;
  EXPECT_EQ(buildEntries(c).value(MainNavItemType::therapists),
            (ui::NavBadge{MainNavBadgeTone::error, 3,
                          QStringLiteral("1 Therapeut ohne Arbeitszeiten · 2 offene Abwesenheits-Anträge")}));
}

}  // namespace
}  // namespace tolvane::records

namespace tolvane::records {
namespace {

TEST(OpenItems, OverdueInvoicesAreOpenRecentDunnedLongEnoughAndNotPaid) {
  const DateTime now = DateTime::utc(2025, 6, 30, 12, 0);
  // The base invoice is issued, 60 days old and has 10000 cents to pay, so with a dunning old
  // enough it is overdue. The exclusions below each spoil one of these conditions.
  const auto invoice = [&now](qint64 id) {
    Invoice i;
    i.id = id;
    i.status = QStringLiteral("issued");
    i.totalCents = 10000;
    i.createdAt = now.addDays(-60);
    return i;
  };
  struct Case {
    const char* name;
    Invoice invoice;
    // No value means the invoice was never dunned, and then no date is put into the facts.
    std::optional<int> dunnedDaysAgo;
    qint64 received;
    int period;
    bool overdue;
  };
  Invoice paid = invoice(1);
  // Its received amount stays 0 in the table, so the status alone has to keep this invoice out.
  paid.status = QStringLiteral("paid");
  Invoice cancellation = invoice(1);
  cancellation.type = QStringLiteral("storno");
  Invoice old = invoice(1);
  // 400 days is past the one-year limit, while the dunning in its row is 40 days old and would
  // otherwise make it overdue.
  old.createdAt = now.addDays(-400);
  // Each row names what it shows, then gives the days since the dunning, the received cents, the
  // period and the expected answer. With the period of 7 days a dunning 10 days old is enough;
  // with 30 days it would not be.
  const Case cases[] = {
      {"dunned 30 days ago, default period", invoice(1), 30, 0, 30, true},
      {"dunned 29 days ago", invoice(1), 29, 0, 30, false},
      {"never dunned", invoice(1), std::nullopt, 0, 30, false},
      {"overpaid", invoice(1), 40, 12000, 30, false},
      {"paid in full", invoice(1), 40, 10000, 30, false},
      {"partly paid", invoice(1), 40, 5000, 30, true},
      {"the practice's shorter period", invoice(1), 10, 0, 7, true},
      {"not issued", paid, 40, 0, 30, false},
      {"a cancellation invoice", cancellation, 40, 0, 30, false},
      {"older than a year", old, 40, 0, 30, false},
  };
  for (const Case& c : cases) {
    // Built anew for each row, so the dunning date of one case cannot leak into the next, above
    // all not into "never dunned".
    InvoiceMessageFacts facts;
    // The key 1 must be the id given to the invoices above, as the dunning and the received amount
    // are both looked up by it.
    if (c.dunnedDaysAgo) facts.latestDunningByInvoice.insert(1, now.addDays(-*c.dunnedDaysAgo));
    EXPECT_EQ(countOverdueInvoices({c.invoice}, {{1, c.received}}, facts, c.period, now), c.overdue ? 1 : 0) << c.name;
  }
}

}  // namespace
}  // namespace tolvane::records
