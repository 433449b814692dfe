/*
 * Checks the rules behind a new invoice as plain calls without a backend, with inputs and expected
 * results in tables that a loop walks. The type worked out from the route arguments is handed on
 * to the payer rule, so those two are tested as a chain. For the column texts an empty optional
 * stands for nothing stored. Send replies are parsed from JSON first and then worded, and the
 * German sentences are compared in full.
 */
#include "billing/editor/InvoiceIssueRules.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

TEST(InvoicePayerType, ByTheInsuranceTypeText) {
  // Outer spaces and letter case do not count, so " BG " matches like "bg". Blank text means
  // self-pay, while "other" falls to insurance. "private" and "privatpatient" have different
  // payers, so matching on their shared prefix would break one of them.
  const std::pair<const char*, const char*> cases[] = {
      {"", "self_pay"},
      {"  ", "self_pay"},
      {"bg", "accident_insurer"},
      {" BG ", "accident_insurer"},
      {"professionalAssociation", "accident_insurer"},
      {"selbstzahler", "self_pay"},
      {"selfPayer", "self_pay"},
      {"self_pay", "self_pay"},
      {"privatpatient", "self_pay"},
      {"Selbst bezahlt", "self_pay"},
      {"law", "insurance"},
      {"private", "insurance"},
      {"other", "insurance"},
  };
  for (const auto& [text, payer] : cases)
    EXPECT_EQ(payerTypeFor(QString::fromUtf8(text)), QString::fromLatin1(payer)) << text;
}

TEST(NewInvoiceType, TheFirstArgumentThatAppliesAndItsPayer) {
  struct Case {
    std::optional<qint64> noShow, coPayment;
    bool hasPrescription;
    const char* insured;
    const char* type;
    const char* payer;
  };
  // The first row sets both ids, and the no-show wins over the co-payment. The insurance text
  // matters for the prescription type: "bg" gives accident_insurer there, but self_pay on a
  // co-payment.
  const Case cases[] = {
      {1, 2, true, "law", "no_show", "self_pay"},
      {std::nullopt, 2, true, "bg", "co_payment", "self_pay"},
      {std::nullopt, std::nullopt, false, "", "without_prescription", "self_pay"},
      {std::nullopt, std::nullopt, true, "bg", "prescription", "accident_insurer"},
      {std::nullopt, std::nullopt, true, "private", "prescription", "insurance"},
  };
  for (const Case& c : cases) {
    shell::InvoiceEditorRouteArgs args;
    args.noShowAppointmentId = c.noShow;
    args.coPaymentPrescriptionId = c.coPayment;
    const QString type = newInvoiceTypeOf(args, c.hasPrescription);
    EXPECT_EQ(type, QString::fromLatin1(c.type));
    EXPECT_EQ(newInvoicePayerTypeOf(type, QString::fromLatin1(c.insured)), QString::fromLatin1(c.payer)) << c.type;
  }
}

TEST(InvoiceDerivedColumns, DatesAreStoredOnlyWhereTheyDifferFromTheDefaultsDayByDay) {
  // mon and wed carry a time of day so that the rows can show it being ignored; the comparison and
  // the stored text use the calendar day.
  const DateTime mon = DateTime::local(2026, 3, 2, 9, 0);
  const DateTime wed = DateTime::local(2026, 3, 4, 14, 30);
  const DateTime fri = DateTime::local(2026, 3, 6);
  const QList<DateTime> reference{mon, wed};
  struct Case {
    const char* what;
    std::optional<qint64> count;
    // Empty optional and empty list differ: the first means nobody chose and stores nothing, the
    // second means every date was removed and stores "[]".
    std::optional<QList<DateTime>> chosen;
    std::optional<QString> stored;
  };
  const Case cases[] = {
      {"none chosen: the defaults, equal", std::nullopt, std::nullopt, std::nullopt},
      {"the same days at other times", std::nullopt, QList<DateTime>{mon.dateOnly(), wed.addSeconds(3600)}, std::nullopt},
      {"one day changed", std::nullopt, QList<DateTime>{mon, fri}, QStringLiteral("[\"2026-03-02\",\"2026-03-06\"]")},
      {"one day more", std::nullopt, QList<DateTime>{mon, wed, fri},
       QStringLiteral("[\"2026-03-02\",\"2026-03-04\",\"2026-03-06\"]")},
      {"the same days in another order", std::nullopt, QList<DateTime>{wed, mon},
       QStringLiteral("[\"2026-03-04\",\"2026-03-02\"]")},
      {"all removed", std::nullopt, QList<DateTime>{}, QStringLiteral("[]")},
      {"a service count: no dates at all", 4, QList<DateTime>{fri}, std::nullopt},
  };
  // The reference is passed as the defaults too, so a text stored in these rows comes from the
  // chosen dates alone.
  for (const Case& c : cases)
    EXPECT_EQ(serviceDatesColumn(c.count, c.chosen, reference, reference), c.stored) << c.what;

  // Defaults that differ from the reference (dates of appointments not treated) are stored.
  EXPECT_EQ(serviceDatesColumn(std::nullopt, std::nullopt, {mon, wed, fri}, reference),
            QStringLiteral("[\"2026-03-02\",\"2026-03-04\",\"2026-03-06\"]"));

  EXPECT_EQ(prescriptionDatesColumn(std::nullopt, mon), std::nullopt);
  // Ten minutes later is still the same day, so nothing is stored.
  EXPECT_EQ(prescriptionDatesColumn(QList<DateTime>{mon.addSeconds(600)}, mon), std::nullopt);
  EXPECT_EQ(prescriptionDatesColumn(QList<DateTime>{fri}, mon), QStringLiteral("[\"2026-03-06\"]"));
  // With no default date, an empty list equals the default and stores nothing, unlike the "[]" of
  // the service dates.
  EXPECT_EQ(prescriptionDatesColumn(QList<DateTime>{}, std::nullopt), std::nullopt);
  EXPECT_EQ(prescriptionDatesColumn(QList<DateTime>{fri}, std::nullopt), QStringLiteral("[\"2026-03-06\"]"));

  EXPECT_EQ(recipientOverrideColumn(std::nullopt), std::nullopt);
  const RecipientOverride o{QStringLiteral("Frau"), QStringLiteral("Eva Roth"), QStringLiteral("Lindenweg 3"),
                            QStringLiteral("10115 Berlin")};
  // The exact text also fixes the key order; a writer that sorted its keys would put city first
  // and fail here.
  EXPECT_EQ(recipientOverrideColumn(o),
            QStringLiteral("{\"salutation\":\"Frau\",\"name\":\"Eva Roth\",\"street\":\"Lindenweg 3\",\"city\":\"10115 Berlin\"}"));
}

TEST(InvoicePresendCheck, TotalsPositionsAndZero) {
  struct Case {
    // total and sum are in cents, so 5000 is worded as 50,00 €; positions is a count.
    qint64 total, positions, sum;
    std::optional<QString> text;
  };
  // An empty text means there is no objection. A negative total passes as long as it matches its
  // positions, and a missing position is reported even where total and sum agree.
  const Case cases[] = {
      {5000, 2, 5000, std::nullopt},
      {-500, 1, -500, std::nullopt},
      {5000, 0, 5000, QStringLiteral("Die Rechnung hat keine Positionen.")},
      {0, 2, 0, QStringLiteral("Alle Positionen stehen auf 0,00 €. Bitte die Preise der Behandlungen ergänzen.")},
      {5000, 2, 4250,
       QStringLiteral("Der Rechnungsbetrag (50,00 €) passt nicht zur Summe der Positionen (42,50 €).")},
  };
  for (const Case& c : cases) EXPECT_EQ(presendCheck(c.total, c.positions, c.sum), c.text) << c.total << "/" << c.sum;
}

TEST(InvoiceSendReplyToast, HeldBeforeSentBeforeLettersBeforeCounts) {
  struct Case {
    Json reply;
    const char* name;
    const char* toast;
  };
  // Counts may arrive as numbers or as numeric strings: "2" counts as held, while "x" counts as
  // none and ends in the general sentence. A part with no count is left out, so reused alone gives
  // "1 wiederverwendet".
  const Case cases[] = {
      {Json{{"ok", true}, {"held", 1}, {"sent", 1}}, "Eva Roth",
       "Rechnung erstellt. Die E-Mail an Eva Roth liegt unter Nachrichten › Freigabe bereit."},
      {Json{{"ok", true}, {"held", "2"}}, "", "Rechnung erstellt. Die E-Mail liegt unter Nachrichten › Freigabe bereit."},
      {Json{{"ok", true}, {"sent", 1}, {"letters", 1}}, "Eva Roth", "Rechnung wurde an den Patienten Eva Roth verschickt."},
      {Json{{"ok", true}, {"sent", 1}}, "", "Rechnung wurde verschickt."},
      {Json{{"ok", true}, {"letters", 1}}, "Eva Roth",
       "Eva Roth bekommt Post statt E-Mail — die Rechnung liegt jetzt im Briefversand."},
      {Json{{"ok", true}, {"letters", 1}}, "",
       "Der Patient bekommt Post statt E-Mail — die Rechnung liegt jetzt im Briefversand."},
      {Json{{"ok", true}, {"created", 2}, {"reused", "1"}}, "Eva", "Rechnung: 2 erstellt, 1 wiederverwendet."},
      {Json{{"ok", true}, {"reused", 1}}, "Eva", "Rechnung: 1 wiederverwendet."},
      {Json{{"ok", true}, {"failed", 0}, {"held", "x"}}, "Eva", "Rechnung wurde verarbeitet."},
  };
  for (const Case& c : cases) {
    const auto reply = invoiceSendReplyOf(c.reply);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(invoiceSentToast(*reply, QString::fromUtf8(c.name)), QString::fromUtf8(c.toast)) << c.reply.dump();
  }
  // A reply that is not a JSON object gives no result at all, whereas one with failures still
  // parses and carries their reasons.
  EXPECT_EQ(invoiceSendReplyOf(Json("ok")), std::nullopt);
  const auto failed = invoiceSendReplyOf(Json{{"ok", true}, {"failed", 1}, {"failures", {"kein Patient"}}});
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(failed->failed, 1);
  EXPECT_EQ(invoiceSendFailureText(failed->failures.value(0)),
            QStringLiteral("Rechnung konnte nicht versendet werden: kein Patient"));
  EXPECT_EQ(invoiceSendFailureText(std::nullopt), QStringLiteral("Rechnung konnte nicht versendet werden."));
  // The name is trimmed before it goes into the sentence; an empty one is replaced by the general
  // "die Berufsgenossenschaft".
  EXPECT_EQ(accidentInsurerLetterToast(QStringLiteral(" BG Bau ")),
            QStringLiteral("Rechnung erstellt — sie liegt im Briefversand für BG Bau."));
  EXPECT_EQ(accidentInsurerLetterToast({}),
            QStringLiteral("Rechnung erstellt — sie liegt im Briefversand für die Berufsgenossenschaft."));
}

}  // namespace
}  // namespace tolvane
