// The co-payment decisions: the expected amount, receipt numbers, the
// collection attempts, the backend's answer to a payment request, and what
// the prescription page's co-payment section shows and offers.
#include "payments/copay/CoPaymentRules.h"

#include <gtest/gtest.h>

namespace tolvane::payments {
namespace {

// The default position number is the one the tariff cases use; a tariff reaches a treatment
// through it.
Treatment treatment(qint64 id, qint64 priceCents, const char* position = "X0501") {
  Treatment t;
  t.id = id;
  t.name = QStringLiteral("KG");
  t.priceCents = priceCents;
  t.positionNumber = QString::fromUtf8(position);
  return t;
}

// All appointments share the id 1, so the tests can tell them apart only by start and status.
Appointment appointmentOn(const DateTime& start, const char* status) {
  Appointment a;
  a.id = 1;
  a.start = start;
  a.status = QString::fromUtf8(status);
  return a;
}

// In the first case 3 March wins over 10 March among the completed ones, although a planned one
// lies on 1 March. Without a completed one the earliest planned counts, here 5 March; the no-show
// on 1 March and the request on 2 March are passed over.
TEST(FirstTreatmentDate, PrefersTheEarliestCompletedElseThePlannedAndIgnoresTheRest) {
  const struct {
    const char* name;
    QList<Appointment> appointments;
    std::optional<DateTime> expected;
  } cases[] = {
      {"completed before an earlier planned one",
       {appointmentOn(DateTime::local(2026, 3, 10, 9), "completed"),
        appointmentOn(DateTime::local(2026, 3, 3, 9), "completed"),
        appointmentOn(DateTime::local(2026, 3, 1, 9), "planned"),
        appointmentOn(DateTime::local(2026, 2, 1, 9), "canceledLate")},
       DateTime::local(2026, 3, 3, 9)},
      {"planned when none took place",
       {appointmentOn(DateTime::local(2026, 3, 10, 9), "planned"),
        appointmentOn(DateTime::local(2026, 3, 1, 9), "didNotShowUp"),
        appointmentOn(DateTime::local(2026, 3, 2, 9), "requested"),
        appointmentOn(DateTime::local(2026, 3, 5, 9), "planned")},
       DateTime::local(2026, 3, 5, 9)},
      {"only cancelled ones",
       {appointmentOn(DateTime::local(2026, 3, 1, 9), "canceledByOffice"),
        appointmentOn(DateTime::local(2026, 3, 2, 9), "canceledByPatient")},
       std::nullopt},
      {"none", {}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(firstTreatmentDate(c.appointments), c.expected) << c.name;
}

// The starting point of the amount tests: an adult, six units at 25,00 € and no appointments. It
// gives 2500 cents, and each case changes only what it is about.
CoPaymentExpectationInput sixUnits() {
  CoPaymentExpectationInput in;
  in.prescription.id = 42;
  // With no appointments this date decides which fee applies, here the one before 2027.
  in.prescription.date = DateTime::local(2026, 11, 2);
  in.treatments = {treatment(7, 2500)};
  // Maps the treatment's id 7 to six prescribed units; the id must match the treatment above.
  in.prescribedCounts = {{7, 6}};
  Patient p;
  p.birthDate = DateTime::local(1970, 1, 1);
  in.patient = p;
  in.now = DateTime::local(2026, 12, 29, 10);
  return in;
}

// The result is the fee plus ten percent of the unit price for each unit. Zero means that nothing
// is owed, while an empty result means that no amount can be given, as without treatments or with
// treatments that cost nothing.
TEST(CoPaymentExpectation, FeeByFirstTreatmentDateAndTenPercentShare) {
  const struct {
    const char* name;
    std::function<void(CoPaymentExpectationInput&)> change;
    std::optional<qint64> cents;
  } cases[] = {
      // 6 × 2500 = 15000; share 6 × 250 = 1500; fee 1000 before 2027.
      {"fee of ten euros before the switch", [](auto&) {}, 2500},
      {"fee of fifteen euros from the switch on",
       [](auto& in) { in.appointments = {appointmentOn(DateTime::local(2027, 1, 4, 9), "planned")}; }, 3000},
      {"a completed appointment wins over an earlier planned one",
       [](auto& in) {
         // The planned appointment in 2026 would give the fee of 1000. The completed one in
         // January 2027 decides instead: 1500 + 6 × 250 = 3000.
         in.appointments = {appointmentOn(DateTime::local(2026, 12, 1, 9), "planned"),
                            appointmentOn(DateTime::local(2027, 1, 8, 9), "completed")};
       },
       3000},
      {"the tariff's price counts, not the treatment's",
       [](auto& in) {
         // Found by its position number, the tariff replaces the treatment's 2500: ten percent of
         // 2000 is 200, so 1000 + 6 × 200 = 2200.
         GkvTariff t;
         t.positionNumber = QStringLiteral("X0501");
         t.priceCents = 2000;
         in.tariffs = {t};
       },
       2200},
      {"a tariff without co-payment leaves only the fee",
       [](auto& in) {
         GkvTariff t;
         t.positionNumber = QStringLiteral("X0501");
         t.priceCents = 2000;
         // Drops the share of every unit, but the fee of 1000 stays.
         t.coPaymentApplicable = false;
         in.tariffs = {t};
       },
       1000},
      {"an explicit co-payment per unit wins", [](auto& in) { in.treatments[0].gkvCoPaymentCents = 100; }, 1600},
      {"exempt by status", [](auto& in) { in.exemptByStatus = true; }, 0},
      {"exempt patient", [](auto& in) { in.patient->coPaymentExempt = true; }, 0},
      {"under 18 on the issue date",
       [](auto& in) {
         // The patient turns 18 on 1 December 2026, one day after the issue date, and so still
         // pays nothing.
         in.patient->birthDate = DateTime::local(2008, 12, 1);
         in.prescription.issueDate = DateTime::local(2026, 11, 30);
       },
       0},
      {"18 on the issue date pays",
       [](auto& in) {
         // Turns 18 exactly on the issue date and pays. On the prescription's other date, 2
         // November, the patient would still be 17, so this case also shows that the issue date
         // goes first.
         in.patient->birthDate = DateTime::local(2008, 11, 30);
         in.prescription.issueDate = DateTime::local(2026, 11, 30);
       },
       2500},
      {"the prescription's birth date without the patient's",
       [](auto& in) {
         // Without a birth date on the patient the one on the prescription is used; born in 2015,
         // the patient is a minor.
         in.patient->birthDate.reset();
         in.prescription.birthDate = DateTime::local(2015, 1, 1);
       },
       0},
      {"never more than the treatments cost", [](auto& in) { in.treatments[0].priceCents = 100; in.prescribedCounts = {{7, 1}}; },
       100},
      {"no treatments give none", [](auto& in) { in.treatments.clear(); }, std::nullopt},
      {"treatments costing nothing give none", [](auto& in) { in.treatments[0].priceCents = 0; }, std::nullopt},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh input, so no change leaks into the next one.
    CoPaymentExpectationInput in = sixUnits();
    c.change(in);
    EXPECT_EQ(expectedCoPaymentCents(in), c.cents) << c.name;
  }
}

TEST(CoPaymentExpectation, TheInitialConsultationCountsOnceExceptOnThePage) {
  CoPaymentExpectationInput in = sixUnits();
  // An initial consultation is charged as one unit whatever the prescribed count: 1000 + 250 =
  // 1250 instead of 2500. The page variant keeps counting all six units.
  in.treatments[0].initialConsultation = true;
  EXPECT_EQ(expectedCoPaymentCents(in), 1000 + 250);
  in.pageVariant = true;
  EXPECT_EQ(expectedCoPaymentCents(in), 1000 + 1500);
}

TEST(CoPaymentExpectation, ThePageTakesTodaysFeeWithoutAppointments) {
  CoPaymentExpectationInput in = sixUnits();
  // Today lies after the switch while the prescription's date lies before it, so the two variants
  // must differ: the fee of 1000 follows the prescription's date, the page's 1500 follows today.
  in.now = DateTime::local(2027, 2, 1);
  EXPECT_EQ(expectedCoPaymentCents(in), 2500);  // the prescription's date, 2026
  in.pageVariant = true;
  EXPECT_EQ(expectedCoPaymentCents(in), 3000);
}

// The prefix comes from the id and only the count from the previous number. The digits are read as
// a number, so 9 is followed by 10. Without a dash, with other characters after it or with a value
// too large for an integer, counting starts again at 1.
TEST(CoPaymentReceipts, NextNumberFollowsTheDigitsAfterTheLastDash) {
  const struct {
    std::optional<QString> previous;
    const char* next;
  } cases[] = {
      {std::nullopt, "Z42-1"},
      {QStringLiteral("Z42-3"), "Z42-4"},
      {QStringLiteral("Z42-9"), "Z42-10"},
      {QStringLiteral("Quittung"), "Z42-1"},
      {QStringLiteral("Z42-3a"), "Z42-1"},
      {QStringLiteral("Z42-99999999999999999999"), "Z42-1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(nextReceiptNumber(42, c.previous), QString::fromUtf8(c.next)) << c.previous.value_or("none").toStdString();
}

// Text that is no JSON list gives no attempts. In a list, entries that are no object or lack a
// readable date are dropped one by one: of the five in the last case two remain, and the bad ones
// do not spoil the rest.
TEST(CoPaymentAttempts, StoredTextReadsAsAListOfDatedAttempts) {
  const struct {
    const char* stored;
    int count;
  } cases[] = {
      {"", 0},
      {"kein json", 0},
      {"{\"date\":\"2026-12-01T00:00:00.000\"}", 0},
      {"[{\"date\":\"2026-12-01T00:00:00.000\",\"note\":\"weigert sich\"}, 5, {\"note\":\"ohne Datum\"},"
       " {\"date\":\"nie\"}, {\"date\":\"2026-12-03T15:30:00.000Z\"}]",
       2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parseCollectionAttempts(QString::fromUtf8(c.stored)).size(), c.count) << c.stored;
  const auto read = parseCollectionAttempts(
      QStringLiteral("[{\"date\":\"2026-12-01T09:15:00.000\",\"note\":\"weigert sich\"},{\"date\":\"2026-12-02\"}]"));
  // Must stop the test on a wrong size, because the entries are indexed below.
  ASSERT_EQ(read.size(), 2);
  // Only the day counts: the stored 09:15 is dropped and the attempt reads as local midnight.
  EXPECT_EQ(*read[0].date, DateTime::local(2026, 12, 1));
  EXPECT_EQ(read[0].note, QStringLiteral("weigert sich"));
  // A missing note reads as an empty one; unlike a missing date it does not cost the entry.
  EXPECT_EQ(read[1].note, QString());
}

TEST(CoPaymentAttempts, AppendWritesLocalMidnightAndStopsAtThree) {
  const DateTime today = DateTime::local(2026, 12, 29, 14, 5);
  // The unreadable old text is replaced by a new list, and the note loses its surrounding spaces.
  AttemptAppend first = appendCollectionAttempt(QStringLiteral("kein json"), QStringLiteral("  angerufen "), today);
  ASSERT_TRUE(first.stored);
  // The exact text matters because it goes into the stored column: the time 14:05 becomes
  // midnight, written without a zone.
  EXPECT_EQ(*first.stored, QStringLiteral("[{\"date\":\"2026-12-29T00:00:00.000\",\"note\":\"angerufen\"}]"));
  EXPECT_EQ(first.message, QStringLiteral("Einzugsversuch dokumentiert (1 von 3)."));
  // Each call gets the text the one before returned, since the function counts the attempts from
  // that text alone.
  AttemptAppend second = appendCollectionAttempt(first.stored, QString(), today);
  EXPECT_EQ(second.message, QStringLiteral("Einzugsversuch dokumentiert (2 von 3)."));
  AttemptAppend third = appendCollectionAttempt(second.stored, QString(), today);
  EXPECT_EQ(third.message, QStringLiteral("Einzugsversuch dokumentiert (3 von 3)."));
  AttemptAppend fourth = appendCollectionAttempt(third.stored, QString(), today);
  // An empty stored text means that there is nothing to write; the message is set all the same and
  // gives the reason.
  EXPECT_FALSE(fourth.stored);
  EXPECT_EQ(fourth.message,
            QStringLiteral("Es sind bereits 3 Einzugsversuche dokumentiert — mehr sieht der Vordruck nicht vor."));
}

// An id is kept only for a held mail, so the letter's id 3 is dropped. A held answer with a
// missing or unusable id stays held and just has no mail to open. Suppressed goes before both ok
// and the outcome; whatever is not recognised becomes failed.
TEST(CoPaymentRequests, AnswerMapsToItsOutcome) {
  using O = CoPaymentRequestOutcome;
  const struct {
    const char* name;
    Json answer;
    CoPaymentRequestAnswer expected;
  } cases[] = {
      {"held with an id", Json{{"ok", true}, {"outcome", "held"}, {"sent_email_id", 17}}, {O::held, 17}},
      {"held with the id as text", Json{{"ok", true}, {"outcome", "held"}, {"sent_email_id", "17"}}, {O::held, 17}},
      {"held with a bad id", Json{{"ok", true}, {"outcome", "held"}, {"sent_email_id", 0}}, {O::held, std::nullopt}},
      {"held without an id", Json{{"ok", true}, {"outcome", "held"}}, {O::held, std::nullopt}},
      {"letter", Json{{"ok", true}, {"outcome", "letter"}, {"sent_email_id", 3}}, {O::letter, std::nullopt}},
      {"missing address", Json{{"ok", true}, {"outcome", "skipped"}, {"reason", "missing_address"}},
       {O::missingAddress, std::nullopt}},
      {"skipped for another reason", Json{{"ok", true}, {"outcome", "skipped"}, {"reason", "x"}}, {O::failed, std::nullopt}},
      {"suppressed wins over everything", Json{{"ok", true}, {"outcome", "held"}, {"suppressed", true}},
       {O::suppressed, std::nullopt}},
      {"suppressed without ok", Json{{"ok", false}, {"suppressed", true}}, {O::suppressed, std::nullopt}},
      {"not ok", Json{{"ok", false}, {"outcome", "held"}}, {O::failed, std::nullopt}},
      {"JSON text holding an object", Json("{\"ok\":true,\"outcome\":\"letter\"}"), {O::letter, std::nullopt}},
      {"text that is no JSON", Json("held"), {O::failed, std::nullopt}},
      {"a list", Json::array({1}), {O::failed, std::nullopt}},
  };
  for (const auto& c : cases) EXPECT_EQ(parseCoPaymentRequestAnswer(c.answer), c.expected) << c.name;
}

// The file name writes the day with dashes and the title with dots, both with leading zeros.
TEST(CoPaymentRequests, DocumentNamesCarryTheRequestDate) {
  const DateTime at = DateTime::local(2026, 3, 5, 16, 40);
  EXPECT_EQ(requestFileName(at), QStringLiteral("Zuzahlung_Aufforderung_05-03-2026.pdf"));
  EXPECT_EQ(requestTitle(at), QStringLiteral("Zahlungsaufforderung Zuzahlung vom 05.03.2026"));
  // The deadline is 14 days after the request: 5 March becomes 19 March. Only the day is compared,
  // so the time 16:40 plays no part.
  EXPECT_EQ(requestDueDate(at).dateOnly(), DateTime::local(2026, 3, 19));
  // The amount is typed with a decimal comma and becomes whole cents. Zero and words give no
  // amount, so nothing can be collected for them.
  EXPECT_EQ(collectionAmountCents(QStringLiteral("12,34")), 1234);
  EXPECT_EQ(collectionAmountCents(QStringLiteral("0,00")), std::nullopt);
  EXPECT_EQ(collectionAmountCents(QStringLiteral("zwölf")), std::nullopt);
  EXPECT_EQ(collectedToast(std::nullopt),
            QStringLiteral("Zuzahlung kassiert — Quittung  liegt bei den Dokumenten des Patienten."));
}

// ---- the section

CoPaymentSectionFacts openFacts() {
  // The starting point of the section tests: nothing collected, requested or invoiced yet, with a
  // known amount of 2500 cents.
  CoPaymentSectionFacts f;
  f.prescription.id = 42;
  f.expectedCents = 2500;
  f.now = DateTime::local(2026, 12, 29, 10);
  return f;
}

// Marks a disabled button with "(aus)", so one list of texts checks the order, the presence and
// the state of the buttons.
QStringList shownButtons(const CoPaymentSectionView& v) {
  QStringList out;
  for (const auto& b : v.buttons) out << b.text + (b.enabled ? QString() : QStringLiteral(" (aus)"));
  return out;
}

Invoice invoiceWith(const char* status) {
  Invoice i;
  i.id = 9;
  i.status = QString::fromUtf8(status);
  i.publicInvoiceNumber = QStringLiteral("R-2026-7");
  // Created and issued on different days, so the rows show which of the two dates they use.
  i.createdAt = DateTime::local(2026, 12, 1);
  i.issuedAt = DateTime::local(2026, 12, 2);
  return i;
}

// Which buttons appear depends on three things: whether money was collected, the invoice's status
// and the days since the request. Until 14 days have passed the form for a failed collection stays
// away: requested on 15 December, the deadline is 29 December, which is today and still running;
// requested on 14 December, it ended yesterday.
TEST(CoPaymentSection, ButtonsFollowTheCoPaymentsStory) {
  const struct {
    const char* name;
    std::function<void(CoPaymentSectionFacts&)> change;
    QStringList buttons;
  } cases[] = {
      {"open", [](auto&) {}, {"Kassieren", "Rechnung", "Zahlungsaufforderung"}},
      {"collected, whatever its request date",
       [](auto& f) {
         // Once collected, the old request no longer matters: although its deadline is long over,
         // neither attempts nor the form are offered.
         f.prescription.coPaymentCollectedCents = 2500;
         f.prescription.coPaymentReminderSentAt = DateTime::local(2026, 11, 1);
       },
       {"Neu kassieren (Korrektur)"}},
      {"collected with an invoice",
       [](auto& f) {
         f.prescription.coPaymentCollectedCents = 2500;
         f.invoice = invoiceWith("paid");
       },
       {"Neu kassieren (Korrektur)", "Rechnung öffnen"}},
      {"a draft invoice", [](auto& f) { f.invoice = invoiceWith("draft"); }, {"Rechnung bearbeiten"}},
      {"an issued invoice", [](auto& f) { f.invoice = invoiceWith("issued"); }, {"Rechnung öffnen"}},
      {"requested 14 days ago today",
       [](auto& f) { f.prescription.coPaymentReminderSentAt = DateTime::local(2026, 12, 15, 18); },
       {"Kassieren", "Rechnung", "Zahlungsaufforderung", "Einzugsversuch dokumentieren"}},
      {"requested 15 days ago",
       [](auto& f) { f.prescription.coPaymentReminderSentAt = DateTime::local(2026, 12, 14, 18); },
       {"Kassieren", "Rechnung", "Zahlungsaufforderung", "Einzugsversuch dokumentieren",
        "Vordruck „Erfolgloser Einzug\" drucken"}},
      {"deadline passed without a known amount",
       [](auto& f) {
         f.prescription.coPaymentReminderSentAt = DateTime::local(2026, 12, 1);
         // The form needs an amount. Without one its button stays visible but disabled, while the
         // others remain usable.
         f.expectedCents.reset();
       },
       {"Kassieren", "Rechnung", "Zahlungsaufforderung", "Einzugsversuch dokumentieren",
        "Vordruck „Erfolgloser Einzug\" drucken (aus)"}},
  };
  for (const auto& c : cases) {
    CoPaymentSectionFacts f = openFacts();
    c.change(f);
    EXPECT_EQ(shownButtons(coPaymentSectionView(f)), c.buttons) << c.name;
  }
}

TEST(CoPaymentSection, RequestEntriesNeedAKnownAmountAndNoRunningRequest) {
  CoPaymentSectionFacts f = openFacts();
  EXPECT_TRUE(coPaymentSectionView(f).requestEntriesEnabled);
  // While a request is being sent, its menu entries are locked and the request button, the last
  // one here, shows as busy. This keeps a second request from being started meanwhile.
  f.sending = true;
  const CoPaymentSectionView busy = coPaymentSectionView(f);
  EXPECT_FALSE(busy.requestEntriesEnabled);
  EXPECT_TRUE(busy.buttons.last().busy);
  f.sending = false;
  // With no request running, the unknown amount alone is enough to lock the entries.
  f.expectedCents.reset();
  EXPECT_FALSE(coPaymentSectionView(f).requestEntriesEnabled);
}

TEST(CoPaymentSection, KeysOfTheInvoiceButtonsAndTheRequestMenu) {
  CoPaymentSectionFacts f = openFacts();
  const CoPaymentSectionView open = coPaymentSectionView(f);
  // The buttons are read by position: in the open state these are collect, invoice and request.
  EXPECT_EQ(open.buttons[1].objectName, QStringLiteral("co-payment-invoice-create"));
  EXPECT_EQ(open.buttons[2].objectName, QStringLiteral("co-payment-share"));
  f.invoice = invoiceWith("draft");
  // A draft leaves a single button, so it moves to the front. It has the same key as the one
  // opening an issued invoice, though its text speaks of editing.
  EXPECT_EQ(coPaymentSectionView(f).buttons[0].objectName, QStringLiteral("co-payment-invoice-open"));
  f.prescription.coPaymentCollectedCents = 2500;
  f.invoice = invoiceWith("paid");
  const CoPaymentSectionView collected = coPaymentSectionView(f);
  // After collection the correction button comes first and the invoice steps back to a secondary
  // one.
  EXPECT_TRUE(collected.buttons[1].secondary);
  EXPECT_FALSE(collected.openBadge);
}

TEST(CoPaymentSection, RowsTellTheStory) {
  CoPaymentSectionFacts f = openFacts();
  f.prescription.coPaymentCollectedCents = 2500;
  // Given in UTC, while the row shows a day; 10:00 is far enough from midnight to fall on 3
  // December in European time zones.
  f.prescription.coPaymentCollectedAt = DateTime::utc(2026, 12, 3, 10);
  f.prescription.coPaymentReceiptNumber = QStringLiteral("Z42-2");
  // The row adds the deadline itself: 20 November plus 14 days is 4 December.
  f.prescription.coPaymentReminderSentAt = DateTime::local(2026, 11, 20, 9);
  // The first attempt has an empty note, so its row ends after the date with no dash; the second
  // one shows its note.
  f.prescription.coPaymentAttempts =
      QStringLiteral("[{\"date\":\"2026-11-25T00:00:00.000\",\"note\":\"\"},"
                     "{\"date\":\"2026-11-27T00:00:00.000\",\"note\":\"weigert sich\"}]");
  f.invoice = invoiceWith("issued");
  const QList<CoPaymentSectionRow> expected = {
      {"Erwartete Zuzahlung", "25,00 €"},
      {"Kassiert", "25,00 € am 03.12.2026"},
      {"Quittung", "Z42-2"},
      {"Rechnung", "R-2026-7 vom 02.12.2026 — offen"},
      {"Zahlungsaufforderung", "vom 20.11.2026 — Frist bis 04.12.2026"},
      {"Einzugsversuch 1", "25.11.2026"},
      {"Einzugsversuch 2", "27.11.2026 — weigert sich"},
  };
  // Checks the order as well as the texts. The invoice row takes the issue date, 2 December, not
  // the creation date.
  EXPECT_EQ(coPaymentSectionView(f).rows, expected);

  CoPaymentSectionFacts bare = openFacts();
  // Without a known amount the first row is left out entirely, so the invoice moves to index 1,
  // which the last check relies on.
  bare.expectedCents.reset();
  bare.invoice = invoiceWith("draft");
  const QList<CoPaymentSectionRow> open = {{"Kassiert", "Noch offen"}, {"Rechnung", "Entwurf"}};
  // A draft shows neither its number nor a date, although both are set here.
  EXPECT_EQ(coPaymentSectionView(bare).rows, open);
  bare.invoice->status = QStringLiteral("paid");
  bare.invoice->publicInvoiceNumber.reset();
  bare.invoice->issuedAt.reset();
  // Without a number the row says "Gestellt", and without an issue date it falls back to the
  // creation date, 1 December.
  EXPECT_EQ(coPaymentSectionView(bare).rows[1].value, QStringLiteral("Gestellt vom 01.12.2026 — bezahlt"));
}

}  // namespace
}  // namespace tolvane::payments
