/*
 * Table-driven tests pin down the rules that turn appointments, treatments and stored invoices
 * into the lines and header of an invoice. Small builders make records with only the fields a rule
 * looks at, and each test passes them straight to free functions, so no page, database or event
 * loop takes part. All dates are fixed, and where a rule depends on the present, the test passes
 * its own "now". Amounts are whole cents, and refusals are compared as complete results including
 * their German message, so a changed wording fails here as well. Most loops name the failing row
 * through the text streamed after the expectation.
 */
#include "billing/editor/InvoiceEditorRules.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using Line = InvoiceEditorLine;

// The rows fix a precedence: no-show, then co-payment, then prescription, then patient, and none
// when nothing is set. The first row sets all four arguments and must still give the no-show mode,
// so reordering the checks in invoiceEditorModeOf shows up here.
TEST(InvoiceEditorMode, TheFirstArgumentThatApplies) {
  struct Case {
    std::optional<qint64> prescription, patient, noShow, coPayment;
    InvoiceEditorMode mode;
  };
  using M = InvoiceEditorMode;
  const Case cases[] = {
      {1, 2, 3, 4, M::noShow},          {1, 2, std::nullopt, 4, M::coPayment},
      {std::nullopt, 2, std::nullopt, std::nullopt, M::patient},
      {1, 2, std::nullopt, std::nullopt, M::prescription},  // a patient beside a prescription: the prescription
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, M::none},
      {1, std::nullopt, std::nullopt, std::nullopt, M::prescription},
  };
  for (const Case& c : cases) {
    shell::InvoiceEditorRouteArgs args;
    args.prescriptionId = c.prescription;
    args.manualPatientId = c.patient;
    args.noShowAppointmentId = c.noShow;
    args.coPaymentPrescriptionId = c.coPayment;
    EXPECT_EQ(invoiceEditorModeOf(args), c.mode) << args.toString().toStdString();
  }
}

// The default id suits tests that look at one appointment at a time. Tests that need to tell
// appointments apart, such as the fee lines below, must pass their own.
Appointment appointmentAt(const DateTime& start, const char* status, qint64 id = 1) {
  Appointment a;
  a.id = id;
  a.start = start;
  a.status = QString::fromLatin1(status);
  return a;
}

// Being billable and counting as treated are separate questions. A missed or late-cancelled
// appointment can be billed, yet it counts as a treatment only when the caller asks for no-shows
// to count.
TEST(BillableAppointments, StatusesInThePastAndNothingInTheFuture) {
  const DateTime now = DateTime::local(2025, 6, 10, 12);
  const DateTime past = now.addDays(-2), future = now.addDays(1);
  struct Case {
    const char* status;
    bool pastBillable;
    bool treated, treatedWhenNoShowsCount;
  };
  // Reading a row: "didNotShowUp" is billable in the past, is not treated with the flag false and
  // is treated with it true. The two plain cancellations are false in all three columns, so the
  // flag must not bring them back.
  const Case cases[] = {
      {"planned", true, true, true},           {"requested", true, true, true},
      {"completed", true, true, true},         {"didNotShowUp", true, false, true},
      {"canceledLate", true, false, true},     {"canceledByOffice", false, false, false},
      {"canceledByPatient", false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isBillableAppointment(appointmentAt(past, c.status), now), c.pastBillable) << c.status;
    // Not yet begun: never billed, whatever the status.
    EXPECT_FALSE(isBillableAppointment(appointmentAt(future, c.status), now)) << c.status;
    EXPECT_EQ(countsAsTreated(appointmentAt(past, c.status), false), c.treated) << c.status;
    EXPECT_EQ(countsAsTreated(appointmentAt(past, c.status), true), c.treatedWhenNoShowsCount) << c.status;
  }
  // The boundary is inclusive: a start equal to now already counts as begun, so a strict
  // comparison would fail here.
  EXPECT_TRUE(isBillableAppointment(appointmentAt(now, "planned"), now));  // begun this moment
  // Both flags are tried on a completed past appointment, which the table above shows to be
  // billable. The refusal can therefore come only from the flag.
  Appointment billed = appointmentAt(past, "completed");
  billed.nonBillable = true;
  EXPECT_FALSE(isBillableAppointment(billed, now));
  Appointment deleted = appointmentAt(past, "completed");
  deleted.deleted = true;
  EXPECT_FALSE(isBillableAppointment(deleted, now));
}

// Every invoice belongs to prescription 7 unless a test changes it, and the day in March 2025
// decides which of two is newer. Notes stay empty, so an invoice cancels or names nothing until a
// test writes the JSON itself.
Invoice rulesInvoiceOf(qint64 id, const char* status, int day, const char* type = "prescription") {
  Invoice i;
  i.id = id;
  i.prescriptionId = 7;
  i.status = QString::fromLatin1(status);
  i.type = QString::fromLatin1(type);
  i.createdAt = DateTime::local(2025, 3, day);
  return i;
}

// The choice has two independent halves: a draft to continue and an issued invoice to show. Each
// row states both, so a draft that wrongly turns up beside an issued invoice fails too.
TEST(PrescriptionInvoice, OnlyADraftIsContinuedAndAnIssuedOneIsShownReadOnly) {
  // The cancelling invoice has the status "issued" and a later date than the invoice it cancels.
  // It must neither be picked itself nor leave invoice 1 in the running, which it names through
  // cancels_invoice_id.
  Invoice storno = rulesInvoiceOf(9, "issued", 20, "storno");
  storno.notes = QStringLiteral(R"({"appointment_ids":[],"cancels_invoice_id":1})");
  Invoice otherPrescription = rulesInvoiceOf(10, "draft", 28);
  otherPrescription.prescriptionId = 8;
  Invoice deleted = rulesInvoiceOf(11, "draft", 29);
  deleted.deleted = true;
  struct Case {
    const char* what;
    QList<Invoice> invoices;
    std::optional<qint64> draft, issued;
  };
  // Age decides between two drafts, so day 5 wins over day 1. Between issued and paid the status
  // goes first: invoice 3 of day 5 is chosen although invoice 4, already paid, dates from day 9.
  // With invoice 1 cancelled, draft 5 is all that is left to continue.
  const Case cases[] = {
      {"nothing stored", {}, std::nullopt, std::nullopt},
      {"the newer draft", {rulesInvoiceOf(1, "draft", 1), rulesInvoiceOf(2, "draft", 5)}, 2, std::nullopt},
      {"an issued invoice is not continued", {rulesInvoiceOf(3, "issued", 5)}, std::nullopt, 3},
      {"the open one before a newer paid one", {rulesInvoiceOf(3, "issued", 5), rulesInvoiceOf(4, "paid", 9)}, std::nullopt, 3},
      {"a cancelled one counts for nothing", {rulesInvoiceOf(1, "issued", 1), storno, rulesInvoiceOf(5, "draft", 21)}, 5,
       std::nullopt},
      {"all cancelled", {rulesInvoiceOf(1, "issued", 1), storno, rulesInvoiceOf(6, "cancelled", 3)}, std::nullopt, std::nullopt},
      {"other prescriptions and deleted rows", {otherPrescription, deleted}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const PrescriptionInvoiceChoice choice = findPrescriptionInvoice(c.invoices, 7);
    // Comparing optional ids covers both mistakes at once: a missing choice where one is expected,
    // and the wrong invoice.
    EXPECT_EQ(choice.draft ? choice.draft->id : std::nullopt, c.draft) << c.what;
    EXPECT_EQ(choice.issued ? choice.issued->id : std::nullopt, c.issued) << c.what;
  }
}

// The match needs the type "no_show" and a list holding just the one appointment. Invoice 3
// carries the same notes as invoice 1 but another type, and invoice 2 names 42 and 43, so it
// answers for neither.
TEST(NoShowInvoice, TheInvoiceThatNamesExactlyThatAppointment) {
  Invoice one = rulesInvoiceOf(1, "issued", 1, "no_show");
  one.notes = QStringLiteral(R"({"appointment_ids":[42]})");
  Invoice two = rulesInvoiceOf(2, "issued", 2, "no_show");
  two.notes = QStringLiteral(R"({"appointment_ids":[42,43]})");
  Invoice other = rulesInvoiceOf(3, "issued", 3, "prescription");
  other.notes = one.notes;
  EXPECT_EQ(findNoShowInvoice({one, two, other}, 42)->id, 1);
  EXPECT_EQ(findNoShowInvoice({two, other}, 42), std::nullopt);
  EXPECT_EQ(findNoShowInvoice({two}, 43), std::nullopt);
}

// The second line is written in lower case with blanks around it and must still be recognised as
// the dunning fee. The last argument of setLine is the index to replace, and no index means
// append.
TEST(InvoiceEditorLines, EditsAndTheLockedDunningFee) {
  const QList<Line> lines = {{5, "KG", 3, 2500, std::nullopt}, {6, "  mahngebühr ", 1, 500, std::nullopt}};
  struct Case {
    const char* what;
    Result<QList<Line>> result;
    Result<QList<Line>> expected;
  };
  // An index past the end, 9 with two lines, appends instead of failing, while removeLine with
  // such an index does nothing. A blank description is a success that returns the lines unchanged,
  // unlike quantity 0, which is an error. A replaced line keeps id 5, so it still refers to the
  // same stored item.
  const Case cases[] = {
      {"added", setLine(lines, " MT ", 2, 3000, std::nullopt),
       QList<Line>{lines[0], lines[1], {std::nullopt, "MT", 2, 3000, std::nullopt}}},
      {"replaced, keeping its id", setLine(lines, "KG-ZNS", 4, 4000, 0),
       QList<Line>{{5, "KG-ZNS", 4, 4000, std::nullopt}, lines[1]}},
      {"an index outside adds", setLine(lines, "MT", 1, 1, 9), QList<Line>{lines[0], lines[1], {std::nullopt, "MT", 1, 1, std::nullopt}}},
      {"an empty text changes nothing", setLine(lines, "  ", 2, 1, 0), lines},
      {"quantity 0 refused", setLine(lines, "KG", 0, 2500, 0), Error::refused("Die Menge muss mindestens 1 sein.")},
      {"a negative price stays as typed", setLine(lines, "Gutschrift", 1, -500, std::nullopt),
       QList<Line>{lines[0], lines[1], {std::nullopt, "Gutschrift", 1, -500, std::nullopt}}},
      {"the dunning fee is not changed", setLine(lines, "Mahngebühr", 1, 0, 1),
       Error::refused(QString::fromUtf8(kDunningFeeNotChanged))},
      {"removed", removeLine(lines, 0), QList<Line>{lines[1]}},
      {"the dunning fee is not removed", removeLine(lines, 1), Error::refused(QString::fromUtf8(kDunningFeeNotRemoved))},
      {"an index outside removes nothing", removeLine(lines, 2), lines},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
  EXPECT_EQ(editorTotalCents(lines), 3 * 2500 + 500);
  EXPECT_EQ(lineTotalCents({std::nullopt, "Gutschrift", 2, -500, std::nullopt}), -1000);
  // The snapshot joins description, quantity and unit price, keeps the blanks of the description
  // as typed and leaves out the ids 5 and 6. Two lists that differ only in ids therefore give the
  // same text.
  EXPECT_EQ(linesSnapshotText(lines), QStringLiteral("KG|3|2500;  mahngebühr |1|500"));
  EXPECT_EQ(linesSnapshotText({}), QString());
}

// The lines follow the appointment's start, not the input order or the id: 15 January (id 2) comes
// before 3 February (id 1). Each line carries its appointment's id in the last field. With the
// last argument true, no fee lines are built at all.
TEST(InvoiceEditorLines, NoShowFeesInTheOrderOfTheirDays) {
  const QList<Appointment> appointments = {
      appointmentAt(DateTime::local(2025, 2, 3, 9), "didNotShowUp", 1),
      appointmentAt(DateTime::local(2025, 1, 15, 9), "canceledLate", 2),
      appointmentAt(DateTime::local(2025, 1, 20, 9), "completed", 3),
      appointmentAt(DateTime::local(2025, 1, 22, 9), "didNotShowUp", 4),  // without a fee
  };
  // The completed appointment 3 would get 2500 here as well, so its absence from the result is due
  // to its status. Appointment 4 has the right status but a fee of 0, which must not produce a
  // line.
  const auto fee = [](const Appointment& a) -> std::optional<qint64> {
    if (a.id == 4) return 0;
    return 2500;
  };
  const QList<Line> expected = {{std::nullopt, "Ausfallhonorar für den Termin am 15.01.2025", 1, 2500, 2},
                                {std::nullopt, "Ausfallhonorar für den Termin am 03.02.2025", 1, 2500, 1}};
  EXPECT_EQ(buildNoShowFeeLines(appointments, fee, false), expected);
  EXPECT_TRUE(buildNoShowFeeLines(appointments, fee, true).isEmpty());
  EXPECT_EQ(coPaymentLineText(DateTime::local(2025, 3, 4)), QStringLiteral("Gesetzliche Zuzahlung zur Verordnung vom 04.03.2025"));
  EXPECT_EQ(coPaymentLineText(std::nullopt), QStringLiteral("Gesetzliche Zuzahlung"));
}

// Type and name are the same for all items, so only code, price, the analog mark and the deleted
// flag can separate them.
AppointmentHeilpraktikerItem hpItem(const char* code, qint64 price, bool analog, bool deleted = false) {
  AppointmentHeilpraktikerItem i;
  i.type = QStringLiteral("GebüH");
  i.code = QString::fromLatin1(code);
  i.name = QStringLiteral("Hausbesuch bei Tag");
  i.priceCents = price;
  i.isAnalog = analog;
  i.deleted = deleted;
  return i;
}

// Five items become three lines. Two plain ones at 2150 merge into quantity 2, the analog one
// stands apart because its label differs, and the one at 2400 because its price does. The deleted
// item would otherwise raise the first line to 3. Lines are expected in the order in which their
// groups first appear.
TEST(InvoiceEditorLines, HeilpraktikerItemsGroupedByLabelAndPrice) {
  const QList<Line> lines =
      buildHeilpraktikerLines({hpItem("9.1", 2150, false), hpItem("9.1", 2150, true), hpItem("9.1", 2150, false),
                               hpItem("9.1", 2400, false), hpItem("9.1", 2150, false, true)});
  const QList<Line> expected = {{std::nullopt, "GebüH 9.1 – Hausbesuch bei Tag", 2, 2150, std::nullopt},
                                {std::nullopt, "analog GebüH 9.1 – Hausbesuch bei Tag", 1, 2150, std::nullopt},
                                {std::nullopt, "GebüH 9.1 – Hausbesuch bei Tag", 1, 2400, std::nullopt}};
  EXPECT_EQ(lines, expected);
}

TEST(InvoiceEditorLines, TheBgNumberAsAWholeWord) {
  struct Case {
    const char* name;
    const char* number;
    bool bgCase;
    const char* expected;
  };
  // The number goes in front only if the name lacks it as a separate word: brackets and blanks end
  // a word, digits and letters do not, umlauts included. "KG 132" guards against using "1.2" as a
  // pattern, whose dot would match the 3. Outside a BG case, or with a blank number, only the
  // trimmed name is left.
  const Case cases[] = {
      {"KG", "20501", true, "20501 – KG"},
      {"KG 20501", "20501", true, "KG 20501"},
      {"KG (20501)", "20501", true, "KG (20501)"},
      {"KG205011", "20501", true, "20501 – KG205011"},
      {"Ä20501", "20501", true, "20501 – Ä20501"},  // a letter before: no whole word
      {"KG 1.2", "1.2", true, "KG 1.2"},            // the number is matched literally
      {"KG 132", "1.2", true, "1.2 – KG 132"},
      {" KG ", "20501", false, "KG"},
      {"KG", "  ", true, "KG"},
  };
  for (const Case& c : cases) {
    Treatment t;
    t.name = QString::fromUtf8(c.name);
    t.bgPositionNumber = QString::fromUtf8(c.number);
    EXPECT_EQ(invoiceLineText(t, c.bgCase).toStdString(), c.expected) << c.name;
  }
}

// A stored date list takes the place of the default list, which is used only when none is stored:
// with {b} stored, adding c gives {c, b} without a. Adding sorts by date, but replacing keeps the
// position, so 1 February stays ahead of 12 January.
TEST(InvoiceEditorHeader, DateListsAndTheTreatmentCountFollowThrough) {
  const DateTime a = DateTime::local(2025, 1, 5), b = DateTime::local(2025, 1, 12), c = DateTime::local(2025, 1, 8);
  EXPECT_EQ(withDateAdded(std::nullopt, {a, b}, c), (QList<DateTime>{a, c, b}));
  EXPECT_EQ(withDateAdded(QList<DateTime>{b}, {a}, c), (QList<DateTime>{c, b}));
  EXPECT_EQ(withDateReplaced(std::nullopt, {a, b}, 0, DateTime::local(2025, 2, 1)),
            (QList<DateTime>{DateTime::local(2025, 2, 1), b}));
  EXPECT_EQ(withDateReplaced(std::nullopt, {a, b}, 5, c), (QList<DateTime>{a, b}));

  // Three of the four lines have quantity 6, the old count in most rows, but only the first may
  // follow a change. The other two are held back by their appointment id and by being the dunning
  // fee, and "MT" by its different quantity.
  const QList<Line> lines = {{std::nullopt, "KG", 6, 2500, std::nullopt},
                             {std::nullopt, "MT", 2, 3000, std::nullopt},
                             {std::nullopt, "Ausfallhonorar", 6, 2500, 99},
                             {std::nullopt, "Mahngebühr", 6, 500, std::nullopt}};
  struct Case {
    const char* what;
    std::optional<qint64> current;
    qint64 count;
    std::optional<qint64> stored;
    qint64 kg;
  };
  // A line follows if its quantity equals the count in force before, which is the set one or else
  // the default 6. Count 0 clears the stored value and returns to the default. In the last row the
  // old count is 4 and "KG" stands at 6, so 9 is stored and the line stays.
  const Case cases[] = {
      {"from the default 6 to 8", std::nullopt, 8, 8, 8},
      {"from a set 6 to 10", 6, 10, 10, 10},
      {"removed: back to the default", 6, 0, std::nullopt, 6},
      {"a set count the lines do not follow", 4, 9, 9, 6},
  };
  for (const Case& k : cases) {
    const ServiceCountChange change = withServiceCount(lines, k.current, 6, k.count);
    EXPECT_EQ(change.serviceCount, k.stored) << k.what;
    EXPECT_EQ(change.lines[0].quantity, k.kg) << k.what;
    EXPECT_EQ(change.lines[1].quantity, 2) << k.what;
    EXPECT_EQ(change.lines[2].quantity, 6) << k.what << ": a line of an appointment stays";
    EXPECT_EQ(change.lines[3].quantity, 6) << k.what << ": the dunning fee stays";
  }
  // Removed after a set count of 4 with a default of 0: nothing to follow.
  EXPECT_EQ(withServiceCount(lines, 6, 0, 0).lines, lines);
  // A free invoice has no treatments to count: a count set on it leaves a
  // line still at quantity 0 alone.
  const QList<Line> unpriced = {{std::nullopt, "KG", 0, 2500, std::nullopt}};
  // The count before is the default 0, which equals the line's quantity 0. Matching on equality
  // alone would lift the line to 5.
  const ServiceCountChange first = withServiceCount(unpriced, std::nullopt, 0, 5);
  EXPECT_EQ(first.serviceCount, std::optional<qint64>(5));
  EXPECT_EQ(first.lines, unpriced);
}

// Fields are trimmed before they are checked and compared, so blanks around the default address
// still mean "no override". An empty optional is a successful clearing, distinct from the refusal.
// The first field may be empty, as it is in the default address itself.
TEST(InvoiceEditorHeader, TheOneOffAddressIsClearedWhenItIsTheDefault) {
  const RecipientOverride standard{"", "Eva Kern", "Weg 1", "10115 Berlin"};
  struct Case {
    const char* what;
    std::optional<RecipientOverride> given;
    Result<std::optional<RecipientOverride>> expected;
  };
  const Case cases[] = {
      {"none clears", std::nullopt, std::optional<RecipientOverride>()},
      {"another address", RecipientOverride{" Firma ", " BG Bau ", " Str. 2 ", " 20095 Hamburg "},
       std::optional<RecipientOverride>(RecipientOverride{"Firma", "BG Bau", "Str. 2", "20095 Hamburg"})},
      {"the default, blanks around", RecipientOverride{"", " Eva Kern", "Weg 1 ", "10115 Berlin"},
       std::optional<RecipientOverride>()},
      {"without a street", RecipientOverride{"", "BG Bau", " ", "Hamburg"},
       Error::refused("Name, Straße sowie PLZ und Ort müssen ausgefüllt sein.")},
      {"without a name", RecipientOverride{"Herr", "", "Str. 2", "Hamburg"},
       Error::refused("Name, Straße sowie PLZ und Ort müssen ausgefüllt sein.")},
  };
  for (const Case& c : cases) EXPECT_EQ(recipientOverrideOf(c.given, standard), c.expected) << c.what;
}

}  // namespace
}  // namespace tolvane

namespace tolvane {
namespace {

// The id doubles as the day in January 2025, so it must lie between 1 and 31.
AppointmentWithDetails treatedWith(qint64 id, std::optional<qint64> units, QList<Treatment> treatments) {
  AppointmentWithDetails a;
  a.appointment.edit().id = id;
  a.appointment.edit().units = units;
  a.appointment.edit().start = DateTime::local(2025, 1, int(id));
  a.appointment.edit().status = QStringLiteral("completed");
  a.treatments = std::move(treatments);
  return a;
}

// The BG and self-pay prices stay unset, which the price checks below rely on to show the fallback
// to the ordinary price.
Treatment pricedTreatment(qint64 id, const char* name, qint64 price) {
  Treatment t;
  t.id = id;
  t.name = QString::fromUtf8(name);
  t.priceCents = price;
  return t;
}

// Treatments recorded on the appointment come first, then the prescribed ones, then one general
// line at price 0. The counted units are not a plain sum: 1, 2 and 6 give 7, not 9. As 2 and 1
// give 3 in the prescribed row, the 6 enters as 4.
TEST(InvoiceEditorTreatmentLines, GroupedByTextAndPriceElseTheCountedUnits) {
  const Treatment kg = pricedTreatment(1, "KG", 2500), mt = pricedTreatment(2, "MT", 3000), kgDear = pricedTreatment(3, "KG", 2800);
  struct Case {
    const char* what;
    TreatmentLineInputs inputs;
    QList<Line> expected;
  };
  TreatmentLineInputs unnamed;
  unnamed.treated = {treatedWith(1, 1, {}), treatedWith(2, 2, {}), treatedWith(3, 6, {})};
  TreatmentLineInputs grouped;
  grouped.treated = {treatedWith(1, 1, {mt, kg}), treatedWith(2, 1, {kg}), treatedWith(3, 1, {kgDear})};
  TreatmentLineInputs prescribed;
  prescribed.treated = {treatedWith(1, 2, {}), treatedWith(2, 1, {})};
  prescribed.prescribedTreatments = {mt};
  // Same appointments as the first row with one flag changed, so the empty result shows that
  // Heilpraktiker lines alone suppress the general line.
  TreatmentLineInputs withHp = unnamed;
  withHp.heilpraktikerLinesEmpty = false;
  const Case cases[] = {
      {"units 1, 2 and 6 without treatments", unnamed,
       {{std::nullopt, "Physiotherapeutische Behandlung", 7, 0, std::nullopt}}},
      {"grouped, one per text and price, sorted", grouped,
       {{std::nullopt, "KG", 2, 2500, std::nullopt},
        {std::nullopt, "KG", 1, 2800, std::nullopt},
        {std::nullopt, "MT", 1, 3000, std::nullopt}}},
      {"the prescribed treatments", prescribed, {{std::nullopt, "MT", 3, 3000, std::nullopt}}},
      {"no fallback beside Heilpraktiker lines", withHp, {}},
      {"nothing treated", TreatmentLineInputs{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(buildTreatmentLines(c.inputs), c.expected) << c.what;

  // With both flags true the BG price 3100 wins over the self-pay price 2000. A treatment without
  // either special price falls back to 2500 even then.
  Treatment bg = kg;
  bg.bgPriceCents = 3100;
  bg.selfPayPriceCents = 2000;
  EXPECT_EQ(treatmentPriceCents(bg, true, true), 3100);
  EXPECT_EQ(treatmentPriceCents(bg, false, true), 2000);
  EXPECT_EQ(treatmentPriceCents(bg, false, false), 2500);
  EXPECT_EQ(treatmentPriceCents(kg, true, true), 2500);
}

// The quantity counts the home visits, two of the three appointments here. A price of 0 is treated
// like no price, so the invoice gets no empty position.
TEST(InvoiceEditorTreatmentLines, TheHomeVisitLine) {
  Appointment visit;
  visit.homeVisit = true;
  const Appointment atPractice;
  EXPECT_EQ(buildHomeVisitLine({visit, atPractice, visit}, 1500),
            (Line{std::nullopt, "Hausbesuch-Pauschale", 2, 1500, std::nullopt}));
  EXPECT_EQ(buildHomeVisitLine({visit}, 0), std::nullopt);
  EXPECT_EQ(buildHomeVisitLine({visit}, std::nullopt), std::nullopt);
  EXPECT_EQ(buildHomeVisitLine({atPractice}, 1500), std::nullopt);
}

}  // namespace
}  // namespace tolvane
