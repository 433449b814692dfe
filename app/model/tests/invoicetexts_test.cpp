#include "model/InvoiceLinks.h"
#include "model/InvoiceNotes.h"
#include "model/InvoiceTexts.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

Invoice invoiceOf(std::optional<qint64> id, const DateTime& created, std::optional<QString> number = std::nullopt) {
  Invoice i;
  i.id = id;
  i.officeId = 4;
  i.createdAt = created;
  i.publicInvoiceNumber = std::move(number);
  return i;
}

TEST(InvoiceDisplayNumber, ThePublicNumberElseTheDraftsFallback) {
  struct Case {
    std::optional<qint64> id;
    DateTime created;
    std::optional<QString> number;
    const char* expected;
  };
  const Case cases[] = {
      {123, DateTime::local(2024, 3, 5), std::nullopt, "R2403-00123"},
      {123456, DateTime::local(2025, 11, 1), std::nullopt, "R2511-03456"},
      {7, DateTime::local(2009, 1, 20), std::nullopt, "R0901-00007"},
      {10000, DateTime::local(2025, 2, 1), std::nullopt, "R2502-00000"},
      {-7, DateTime::local(2025, 3, 1), std::nullopt, "R2503-00007"},
      // Not unique: ids 1 and 10001 of one month read alike.
      {1, DateTime::local(2025, 3, 1), std::nullopt, "R2503-00001"},
      {10001, DateTime::local(2025, 3, 1), std::nullopt, "R2503-00001"},
      {std::nullopt, DateTime::local(2025, 3, 1), std::nullopt, "rechnung"},
      {5, DateTime::local(2025, 3, 1), QStringLiteral("  R2503-41 "), "R2503-41"},
      {5, DateTime::local(2025, 3, 1), QStringLiteral("   "), "R2503-00005"},
      {std::nullopt, DateTime::local(2025, 3, 1), QStringLiteral("R2503-9"), "R2503-9"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(invoiceDisplayNumber(invoiceOf(c.id, c.created, c.number)).toStdString(), c.expected) << c.expected;
}

TEST(InvoicePdfStoragePath, TheVariantsOfTheStoredPdf) {
  const Invoice withId = invoiceOf(42, DateTime::local(2025, 1, 1));
  const Invoice withoutId = invoiceOf(std::nullopt, DateTime::local(2025, 1, 1));
  struct Case {
    const Invoice* invoice;
    bool stationery, withoutSender;
    const char* expected;
  };
  const Case cases[] = {
      {&withId, false, false, "4/invoices/invoice_42.pdf"},
      {&withId, true, false, "4/invoices/invoice_42_no_stationery.pdf"},
      {&withId, true, true, "4/invoices/invoice_42_no_stationery_no_sender.pdf"},
      {&withId, false, true, "4/invoices/invoice_42.pdf"},  // alone the sender flag adds nothing
      {&withoutId, false, false, "4/invoices/invoice_0.pdf"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(invoicePdfStoragePath(*c.invoice, c.stationery, c.withoutSender).toStdString(), c.expected);
}

TEST(PaymentDueText, CalendarDaysAfterTheInvoiceDate) {
  struct Case {
    DateTime date;
    std::optional<int> days;
    const char* expected;
  };
  const Case cases[] = {
      {DateTime::local(2025, 2, 3, 10), 14, "zahlbar bis 17.02.2025"},
      {DateTime::local(2025, 2, 3, 10), std::nullopt, "zahlbar bis 17.02.2025"},
      {DateTime::local(2025, 2, 3), 0, "sofort"},
      {DateTime::local(2025, 2, 3), -3, "sofort"},
      {DateTime::local(2025, 1, 25), 10, "zahlbar bis 04.02.2025"},
      // Late in the evening before the clocks go forward: 14 × 24 hours
      // would end at 00:30 of the day after.
      {DateTime::local(2025, 3, 20, 23, 30), 14, "zahlbar bis 03.04.2025"},
      // Shortly after midnight before they go back: 14 × 24 hours would
      // end at 23:30 of the day before.
      {DateTime::local(2025, 10, 20, 0, 30), 14, "zahlbar bis 03.11.2025"},
  };
  for (const Case& c : cases) EXPECT_EQ(paymentDueText(c.date, c.days).toStdString(), c.expected) << c.expected;
}

TEST(PrescriptionBasisText, NamesThePrescriptionsAndTheDoctor) {
  struct Case {
    QStringList dates;
    std::optional<QString> doctor;
    const char* expected;
  };
  const Case cases[] = {
      {{"03.02.2025"}, QStringLiteral("Dr. Weber"), "Behandlungen aufgrund des Rezepts von Dr. Weber vom 03.02.2025."},
      {{"03.02.2025", "10.03.2025", "01.04.2025"}, std::nullopt,
       "Behandlungen aufgrund der Rezepte vom 03.02.2025, 10.03.2025 und 01.04.2025."},
      {{}, QStringLiteral(" Dr. Weber "), "Behandlungen aufgrund des Rezepts von Dr. Weber."},
      {{"03.02.2025", "10.03.2025"}, QStringLiteral("  "), "Behandlungen aufgrund der Rezepte vom 03.02.2025 und 10.03.2025."},
      {{}, std::nullopt, ""},
      {{}, QStringLiteral("   "), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(prescriptionBasisText(c.dates, c.doctor).toStdString(), c.expected);
}

TEST(JoinGermanList, InReadingOrder) {
  EXPECT_EQ(joinGermanList({}), QString());
  EXPECT_EQ(joinGermanList({"A"}), QStringLiteral("A"));
  EXPECT_EQ(joinGermanList({"A", "B"}), QStringLiteral("A und B"));
  EXPECT_EQ(joinGermanList({"A", "B", "C", "D"}), QStringLiteral("A, B, C und D"));
}

InvoiceItem itemOf(qint64 cents) {
  InvoiceItem i;
  i.totalCents = cents;
  return i;
}

TEST(InvoiceTotalCents, TheStoredTotalElseTheItemsSum) {
  Invoice inv = invoiceOf(1, DateTime::local(2025, 1, 1));
  inv.totalCents = 0;
  EXPECT_EQ(invoiceTotalCents(inv, {itemOf(1000), itemOf(-1000)}), 0);
  EXPECT_EQ(invoiceTotalCents(inv, {itemOf(1000), itemOf(250)}), 1250);
  EXPECT_EQ(invoiceTotalCents(inv, {}), 0);
  inv.totalCents = -500;
  EXPECT_EQ(invoiceTotalCents(inv, {itemOf(1000)}), -500);
}

TEST(InvoiceStatusChip, TheFirstRuleThatAppliesDecides) {
  const DateTime now = DateTime::local(2025, 6, 30, 12);
  struct Case {
    const char* what;
    QString status;
    QString type;
    qint64 total;
    QList<InvoiceItem> items;
    InvoiceChipFacts facts;
    std::optional<InvoiceStatusChip> expected;
  };
  using T = InvoiceChipTone;
  auto chip = [](T tone, const char* label) { return std::optional<InvoiceStatusChip>({tone, QString::fromUtf8(label)}); };
  InvoiceChipFacts none;
  auto with = [](auto change) {
    InvoiceChipFacts f;
    change(f);
    return f;
  };
  const QList<Case> cases = {
      {"cancelled, even overpaid", "cancelled", "prescription", 1000, {}, with([](auto& f) { f.receivedCents = 5000; }),
       chip(T::neutral, "Storniert")},
      {"a cancellation invoice whatever its status", " Issued ", "storno", -1000, {}, none, chip(T::neutral, "Stornorechnung")},
      {"a cancellation invoice with a refund open", "issued", "STORNO", -1000, {},
       with([](auto& f) { f.refundPending = true; }), chip(T::attention, "Stornorechnung")},
      {"paid and overpaid", "paid", "prescription", 1000, {}, with([](auto& f) { f.receivedCents = 1200; }),
       chip(T::attention, "Überzahlt")},
      {"paid", "paid", "prescription", 1000, {}, with([](auto& f) { f.receivedCents = 1000; }), std::nullopt},
      {"dunned 29 days ago of 30", "issued", "prescription", 1000, {},
       with([&](auto& f) { f.dunningSentAt = now.addDays(-29); }), chip(T::neutral, "Mahnung gesendet")},
      {"dunned 30 days ago of 30", "issued", "prescription", 1000, {},
       with([&](auto& f) { f.dunningSentAt = now.addDays(-30); }), chip(T::attention, "Überfällig")},
      {"awaiting release", "issued", "prescription", 1000, {}, with([](auto& f) {
         f.awaitingRelease = true;
         f.dunningPaused = true;
       }),
       chip(T::neutral, "Wartet auf Freigabe")},
      {"dunning paused", "issued", "prescription", 1000, {}, with([](auto& f) { f.dunningPaused = true; }),
       chip(T::neutral, "Mahnung ausgesetzt")},
      {"partly paid with a reminder sent", "issued", "prescription", 1000, {}, with([](auto& f) {
         f.receivedCents = 400;
         f.reminderSent = true;
       }),
       chip(T::neutral, "Teilzahlung")},
      {"a reminder sent", "issued", "prescription", 1000, {}, with([](auto& f) { f.reminderSent = true; }),
       chip(T::neutral, "Erinnerung gesendet")},
      {"a draft", "Draft", "prescription", 1000, {}, none, chip(T::neutral, "Entwurf")},
      {"issued", "issued", "prescription", 1000, {}, none, chip(T::open, "Offen")},
      {"any other status", "open", "prescription", 1000, {}, none, std::nullopt},
      // A stored total of 0 compares with the items' sum: a full payment
      // is no overpayment and a part payment is one.
      {"stored 0, paid in full", "issued", "prescription", 0, {itemOf(600), itemOf(400)},
       with([](auto& f) { f.receivedCents = 1000; }), chip(T::open, "Offen")},
      {"stored 0, paid in part", "issued", "prescription", 0, {itemOf(600), itemOf(400)},
       with([](auto& f) { f.receivedCents = 300; }), chip(T::neutral, "Teilzahlung")},
      {"stored 0, overpaid", "paid", "prescription", 0, {itemOf(1000)}, with([](auto& f) { f.receivedCents = 1001; }),
       chip(T::attention, "Überzahlt")},
  };
  for (const Case& c : cases) {
    Invoice inv = invoiceOf(1, DateTime::local(2025, 5, 1));
    inv.status = c.status;
    inv.type = c.type;
    inv.totalCents = c.total;
    EXPECT_EQ(invoiceStatusChip(c.facts, inv, c.items, now), c.expected) << c.what;
  }
  EXPECT_EQ(invoiceChipColor(T::neutral), QStringLiteral("#008EA8"));
  EXPECT_EQ(invoiceChipColor(T::attention), QStringLiteral("#C34A36"));
  EXPECT_EQ(invoiceChipColor(T::open), QStringLiteral("#318843"));
}

TEST(SubtractMonths, ClampsTheDayAndDropsTheTime) {
  EXPECT_EQ(subtractMonths(DateTime::local(2025, 3, 31, 15, 20), 1), DateTime::local(2025, 2, 28));
  EXPECT_EQ(subtractMonths(DateTime::local(2024, 2, 29), 12), DateTime::local(2023, 2, 28));
  EXPECT_EQ(subtractMonths(DateTime::local(2025, 1, 15), 1), DateTime::local(2024, 12, 15));
  EXPECT_EQ(subtractMonths(DateTime::local(2025, 1, 15), 25), DateTime::local(2022, 12, 15));
  EXPECT_EQ(subtractMonths(DateTime::local(2025, 1, 15), -2), DateTime::local(2025, 3, 15));
}

TEST(InvoiceListTexts, CountsAndTheNumberExample) {
  EXPECT_EQ(countLabel(1, "Termin", "Termine"), QStringLiteral("1 Termin"));
  EXPECT_EQ(countLabel(3, "Termin", "Termine"), QStringLiteral("3 Termine"));
  EXPECT_EQ(countLabel(0, "Termin", "Termine"), std::nullopt);
  EXPECT_EQ(invoiceNumberExample(DateTime::local(2026, 12, 3), 57), QStringLiteral("R2612-57"));
  EXPECT_EQ(invoiceNumberExample(DateTime::local(2026, 12, 3), 1205), QStringLiteral("R2612-1205"));
  EXPECT_EQ(invoiceNumberExample(DateTime::local(2030, 1, 3), 7), QStringLiteral("R3001-7"));
  EXPECT_TRUE(isIssuedOrPaidStatus(QStringLiteral(" Paid ")));
  EXPECT_FALSE(isIssuedOrPaidStatus(QStringLiteral("cancelled")));
}

TEST(InvoiceLinksEncode, LinkKeysFirstAndEveryOtherKeyKept) {
  InvoiceLinks links;
  links.appointmentIds = {5, 3, 5};
  EXPECT_EQ(links.encode(), QStringLiteral(R"({"appointment_ids":[3,5]})"));
  links.cancelsInvoiceId = 12;
  links.coPaymentPrescriptionId = 8;
  EXPECT_EQ(links.encode(), QStringLiteral(R"({"appointment_ids":[3,5],"cancels_invoice_id":12,"co_payment_prescription_id":8})"));
  // Merged into stored notes: the manual payment's keys stay, a link the
  // record no longer has goes.
  const QString stored = QStringLiteral(
      R"({"appointment_ids":[1],"cancelled_by_invoice_id":4,"manual_payment_reason":"Bar bezahlt","manual_payment_received_on":"2025-03-04"})");
  links.cancelledByInvoiceId = 9;
  links.cancelsInvoiceId.reset();
  const QString merged = links.encode(stored);
  EXPECT_EQ(merged, QStringLiteral(
                        R"({"appointment_ids":[3,5],"cancelled_by_invoice_id":9,"co_payment_prescription_id":8,"manual_payment_reason":"Bar bezahlt","manual_payment_received_on":"2025-03-04"})"));
  InvoiceLinks read = links;
  read.appointmentIds = {3, 5};
  EXPECT_EQ(InvoiceLinks::parse(merged), read);
  EXPECT_EQ(manualPaymentReceivedOn(merged), DateTime::local(2025, 3, 4));
  // Notes that are no object are replaced by the links alone.
  EXPECT_EQ(InvoiceLinks{}.encode(QStringLiteral("[1,2]")), QStringLiteral(R"({"appointment_ids":[]})"));
  EXPECT_EQ(InvoiceLinks{}.encode(QStringLiteral("kaputt")), QStringLiteral(R"({"appointment_ids":[]})"));
}

TEST(InvoiceLinksParse, NumbersAndDigitTextsAreIdsAndTheRestIsDropped) {
  const InvoiceLinks links =
      InvoiceLinks::parse(QStringLiteral(R"({"appointment_ids":[3,"5",null,"x"],"cancels_invoice_id":"12"})"));
  EXPECT_EQ(links.appointmentIds, (QList<qint64>{3, 5}));
  EXPECT_EQ(links.cancelsInvoiceId, 12);
  EXPECT_EQ(InvoiceLinks::parse(QStringLiteral("[3]")), InvoiceLinks{});
  EXPECT_EQ(InvoiceLinks::parse(QStringLiteral("{kaputt")), InvoiceLinks{});
}

TEST(RecipientOverrideParse, ANameIsRequiredAndValuesAreTrimmed) {
  struct Case {
    std::optional<QString> text;
    std::optional<RecipientOverride> expected;
  };
  const Case cases[] = {
      {QStringLiteral(R"({"salutation":" Frau ","name":" Eva Kern ","street":"Weg 1 ","city":" 10115 Berlin"})"),
       RecipientOverride{"Frau", "Eva Kern", "Weg 1", "10115 Berlin"}},
      {QStringLiteral(R"({"name":"BG Bau"})"), RecipientOverride{"", "BG Bau", "", ""}},
      {QStringLiteral(R"({"name":"   ","street":"Weg 1","city":"Berlin"})"), std::nullopt},
      {QStringLiteral("[]"), std::nullopt},
      {QStringLiteral("{"), std::nullopt},
      {QStringLiteral("  "), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseRecipientOverride(c.text), c.expected) << c.text.value_or("-").toStdString();
  const RecipientOverride r{"Herr", "A \"B\"", "Weg 1", "Berlin"};
  EXPECT_EQ(r.toJsonText(), QStringLiteral(R"({"salutation":"Herr","name":"A \"B\"","street":"Weg 1","city":"Berlin"})"));
  EXPECT_EQ(parseRecipientOverride(r.toJsonText()), r);
}

TEST(ParseServiceDates, DatesInStoredOrderAndUnreadableOnesDropped) {
  EXPECT_EQ(parseServiceDates(QStringLiteral(R"(["2025-03-04","x","2025-01-02T23:30:00.000Z",7,"2025-02-01T08:00:00"])")),
            (QList<DateTime>{DateTime::local(2025, 3, 4), DateTime::local(2025, 1, 2), DateTime::local(2025, 2, 1)}));
  EXPECT_EQ(parseServiceDates(QStringLiteral("[]")), QList<DateTime>{});
  EXPECT_EQ(parseServiceDates(QStringLiteral(R"({"a":1})")), std::nullopt);
  EXPECT_EQ(parseServiceDates(QStringLiteral("kaputt")), std::nullopt);
  EXPECT_EQ(parseServiceDates(QStringLiteral(" ")), std::nullopt);
  EXPECT_EQ(parseServiceDates(std::nullopt), std::nullopt);
  Invoice inv;
  inv.prescriptionDates = QStringLiteral(R"(["2025-02-03"])");
  EXPECT_EQ(invoicePrescriptionDateList(inv), QList<DateTime>{DateTime::local(2025, 2, 3)});
}

TEST(ManualPaymentNote, TheDateOfAManualPaymentAndItsHistoryLine) {
  EXPECT_EQ(manualPaymentDate(QStringLiteral("{}")), std::nullopt);
  EXPECT_EQ(manualPaymentDate(QStringLiteral(R"({"appointment_ids":[1]})")), std::nullopt);
  EXPECT_EQ(manualPaymentDate(QStringLiteral("[1]")), std::nullopt);
  EXPECT_EQ(manualPaymentDate(QStringLiteral("kein json")), std::nullopt);
  EXPECT_EQ(manualPaymentDate(QStringLiteral(R"({"manual_payment_received_on":"2025-03-04"})")),
            DateTime::local(2025, 3, 4));
  EXPECT_EQ(manualPaymentDate(QStringLiteral(R"({"manual_payment_marked_at":"2025-03-05T09:15:00.000Z"})")),
            DateTime::utc(2025, 3, 5, 9, 15).toLocal());
  EXPECT_EQ(parseInvoiceNotes(QStringLiteral(R"({"a":1})")), Json({{"a", 1}}));
  EXPECT_EQ(parseInvoiceNotes(QStringLiteral("  ")), std::nullopt);

  auto line = [](const Json& newNotes) { return manualPaymentHistoryLine(Json{{"notes", {{"old", nullptr}, {"new", newNotes}}}}); };
  EXPECT_EQ(line(R"({"manual_payment_reason":"Bar bezahlt","manual_payment_received_on":"2025-03-04"})"),
            QStringLiteral("Bezahlt (manuell – Bar bezahlt, eingegangen am 04.03.2025)"));
  EXPECT_EQ(line(Json{{"manual_payment_reason", " Kontoeingang "}}), QStringLiteral("Bezahlt (manuell – Kontoeingang)"));
  EXPECT_EQ(line(R"({"manual_payment_reason":"   "})"), std::nullopt);
  EXPECT_EQ(line(R"({"appointment_ids":[1]})"), std::nullopt);
  EXPECT_EQ(line("[1]"), std::nullopt);
  EXPECT_EQ(line("kaputt"), std::nullopt);
  EXPECT_EQ(line(nullptr), std::nullopt);
  EXPECT_EQ(manualPaymentHistoryLine(Json{{"status", {{"old", "issued"}, {"new", "paid"}}}}), std::nullopt);
  // The links rewritten after the payment keep its receipt date in the line.
  InvoiceLinks links;
  links.cancelledByInvoiceId = 3;
  const QString rewritten =
      links.encode(QStringLiteral(R"({"manual_payment_reason":"Bar bezahlt","manual_payment_received_on":"2025-03-04"})"));
  EXPECT_EQ(line(toStd(rewritten)), QStringLiteral("Bezahlt (manuell – Bar bezahlt, eingegangen am 04.03.2025)"));
}

}  // namespace
}  // namespace tolvane
