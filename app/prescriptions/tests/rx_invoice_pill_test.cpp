// The prescription page's invoice state: the pill of the prescription's
// invoice comes before every other pill row and opens the invoice; and the
// action that saves the invoice's PDF.
#include "prescriptions/PrescriptionPageRules.h"

#include "prescriptions/PrescriptionPage.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// Runs tables of cases through the rules that choose a prescription's pill and its third action.
// The pill made by invoiceStatePill is passed on to prescriptionStatusPill as invoiceState, so the
// second test builds on the first. Each case starts from a common input and changes the few fields
// it is about, which leaves the other facts equal across a table. kNow is the constant moment from
// which the age of a dunning is measured.
const DateTime kNow = DateTime::local(2026, 12, 14, 10);

// The received amounts in the cases are measured against these 10000 cents: 10001 is too much,
// 4000 is a part. The id 31 must come back in the pill. At kNow the invoice is 74 days old and
// still reads as waiting when nothing else has happened, so age alone does not make it overdue.
Invoice issuedInvoice(qint64 totalCents = 10000) {
  Invoice i;
  i.id = 31;
  i.status = QStringLiteral("issued");
  i.totalCents = totalCents;
  i.createdAt = DateTime::local(2026, 10, 1);
  return i;
}

TEST(RxInvoicePill, TheInvoiceStateByItsFacts) {
  const QColor red(0xC3, 0x4A, 0x36), green(0x31, 0x88, 0x43), blueGreen(0x00, 0x8E, 0xA8);
  struct Case {
    const char* what;
    RxInvoiceStateInput in;
    std::optional<QString> label;
    QColor color;
  };
  // Builds on an issued invoice; the std::function parameter gives the generic lambdas their
  // argument type. The case without an invoice therefore uses a plain RxInvoiceStateInput.
  auto with = [](std::function<void(RxInvoiceStateInput&)> f) {
    RxInvoiceStateInput in;
    in.invoice = issuedInvoice();
    f(in);
    return in;
  };
  // The two dunning rows lie on either side of the period: 3 days after sending is within it, 31
  // days after is past it.
  const Case cases[] = {
      {"no invoice", RxInvoiceStateInput{}, std::nullopt, {}},
      {"a paid invoice", with([](auto& in) { in.hasPaidInvoice = true; }), QStringLiteral("Abgerechnet"), green},
      {"paid wins over an overpayment", with([](auto& in) {
         in.hasPaidInvoice = true;
         // On its own this amount, 2000 cents above the total, would give the red overpayment
         // pill.
         in.facts.receivedCents = 12000;
       }),
       QStringLiteral("Abgerechnet"), green},
      {"more received than billed", with([](auto& in) { in.facts.receivedCents = 10001; }), QStringLiteral("Überzahlt"), red},
      {"part received", with([](auto& in) { in.facts.receivedCents = 4000; }), QStringLiteral("Teilzahlung"), blueGreen},
      {"a dunning past its period", with([](auto& in) { in.facts.dunningSentAt = kNow.addDays(-31); }),
       QStringLiteral("Überfällig"), red},
      {"a dunning within its period", with([](auto& in) { in.facts.dunningSentAt = kNow.addDays(-3); }),
       QStringLiteral("Mahnung gesendet"), blueGreen},
      {"a reminder", with([](auto& in) { in.facts.reminderSent = true; }), QStringLiteral("Erinnerung gesendet"), blueGreen},
      {"a held mail reads as waiting", with([](auto& in) { in.facts.awaitingRelease = true; }),
       QStringLiteral("Warten auf Geldeingang"), blueGreen},
      {"issued, nothing yet", with([](auto&) {}), QStringLiteral("Warten auf Geldeingang"), blueGreen},
      {"a draft", with([](auto& in) { in.invoice->status = QStringLiteral("draft"); }), QStringLiteral("Entwurf"), blueGreen},
  };
  for (const Case& c : cases) {
    const std::optional<RxPill> pill = invoiceStatePill(c.in, kNow);
    // Stops the test on a mismatch, so that past the next line both the pill and the expected
    // label are there to be read.
    ASSERT_EQ(pill.has_value(), c.label.has_value()) << c.what;
    if (!pill) continue;
    EXPECT_EQ(pill->label, *c.label) << c.what;
    EXPECT_EQ(pill->color, c.color) << c.what;
    EXPECT_TRUE(pill->icon) << c.what;
    // The id travels in the pill, which is how the page can open the invoice from it.
    EXPECT_EQ(pill->invoiceId, std::optional<qint64>(31)) << c.what;
    EXPECT_FALSE(pill->tooltip.isEmpty()) << c.what;
  }
  // This tooltip speaks of this prescription's invoice; the closed pill checked in the next test
  // has a different text, so the two sources can be told apart.
  EXPECT_EQ(invoiceStatePill(with([](auto& in) { in.hasPaidInvoice = true; }), kNow)->tooltip,
            QStringLiteral("Die Rechnung zu diesem Rezept wurde bezahlt."));
}

TEST(RxInvoicePill, AnInvoiceStateComesBeforeEveryRowButTheOrphan) {
  RxInvoiceStateInput paid;
  paid.invoice = issuedInvoice();
  paid.hasPaidInvoice = true;
  const std::optional<RxPill> state = invoiceStatePill(paid, kNow);
  struct Case {
    const char* what;
    RxPillInput in;
    QString label;
  };
  auto with = [&](std::function<void(RxPillInput&)> f) {
    RxPillInput in;
    in.invoiceState = state;
    f(in);
    return in;
  };
  // In the first three rows the prescription's own state would call for some other pill, yet the
  // invoice's label stands. The last row bypasses with(), so its invoiceState stays empty and the
  // default input reads as active.
  const Case cases[] = {
      {"closed", with([](auto& in) { in.status = PrescriptionStatus::closed; }), QStringLiteral("Abgerechnet")},
      {"reminded", with([](auto& in) { in.remindedOpenAppointments = true; }), QStringLiteral("Abgerechnet")},
      {"billable", with([](auto& in) { in.manuallyBillable = true; }), QStringLiteral("Abgerechnet")},
      {"the orphan placeholder", with([](auto& in) { in.orphan = true; }), QStringLiteral("Ohne Rezept")},
      {"without an invoice", RxPillInput{}, QStringLiteral("Aktiv")},
  };
  for (const Case& c : cases) EXPECT_EQ(prescriptionStatusPill(c.in).label, c.label) << c.what;
  // Without an invoice state the closed pill keeps the invoice's own text.
  RxPillInput closed;
  closed.status = PrescriptionStatus::closed;
  EXPECT_EQ(prescriptionStatusPill(closed).tooltip, QStringLiteral("Die Rechnung ist bezahlt und abgeschlossen."));
  // A pill that comes from the status alone names no invoice, so there is none to open from it.
  EXPECT_FALSE(prescriptionStatusPill(closed).invoiceId);
  // Every pill row explains itself, also the one whose label has an umlaut.
  RxPillInput future;
  future.status = PrescriptionStatus::future;
  EXPECT_EQ(prescriptionStatusPill(future).label, QStringLiteral("Zukünftig"));
  EXPECT_TRUE(prescriptionStatusPill(future).tooltip.startsWith(QStringLiteral("Noch nicht aktiv")));
}

TEST(RxInvoiceDownload, OfferedOnlyOutsideEditingWithAnInvoiceId) {
  struct Case {
    const char* what;
    bool editMode, invoiceWithId, canSetBillable;
    RxAction third;
  };
  // The rows fix the order for the third slot: setting billable goes before the download, and
  // while editing the slot holds the scan action even though an invoice with an id exists.
  const Case cases[] = {
      {"viewing, an invoice with id", false, true, false, RxAction::downloadInvoice},
      {"viewing, no invoice", false, false, false, RxAction::none},
      {"editing, an invoice with id", true, true, false, RxAction::scan},
      {"billable first", false, true, true, RxAction::setBillable},
  };
  for (const Case& c : cases) {
    RxFrameInput in;
    in.hasPrescription = true;
    in.editMode = c.editMode;
    in.invoiceWithId = c.invoiceWithId;
    in.canSetBillable = c.canSetBillable;
    EXPECT_EQ(prescriptionFrameActions(in).third, c.third) << c.what;
  }
  EXPECT_TRUE(PrescriptionPage::offered(RxAction::downloadInvoice));
  // The two calls differ in the last argument alone, which swaps the label for the one shown while
  // the download runs.
  EXPECT_EQ(rxActionLabel(RxAction::downloadInvoice, true, false), QStringLiteral("Rechnung herunterladen"));
  EXPECT_EQ(rxActionLabel(RxAction::downloadInvoice, true, true), QStringLiteral("Wird heruntergeladen …"));
}

}  // namespace
}  // namespace tolvane
