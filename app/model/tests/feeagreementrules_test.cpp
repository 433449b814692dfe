// The fee agreement's id, when an earlier signature still counts, and the
// terms under its lines.
#include "model/FeeAgreementRules.h"
#include "model/Money.h"

#include <gtest/gtest.h>

namespace tolvane::officedocs {
namespace {

// Pins the pure rules behind a fee agreement with literal inputs and expected German texts. The id
// tests fix how prescription number and priced lines become an id; the signature test then reuses
// such ids to decide whether an earlier signature carries over to another prescription. The terms
// tests go from an office through feeAgreementTerms to the sentences or document blocks built from
// the result, so both steps are checked together. No state is shared between tests.
TEST(FeeAgreementId, HashOfTheSortedWrittenLines) {
  const QList<FeeAgreementLine> one{{QStringLiteral("abc"), 1, 1000}};
  EXPECT_EQ(feeAgreementId(7, one), QStringLiteral("hv-7-dba7c302"));
  EXPECT_FALSE(feeAgreementId(7, {}));
  const QList<FeeAgreementLine> lines{{QStringLiteral("KG"), 6, 2500}, {QStringLiteral("MT"), 6, 3000},
                                      {QStringLiteral("KG"), 1, 2500}};
  // The same three lines reversed, with KG present twice at different counts, must give the same
  // id.
  QList<FeeAgreementLine> reordered{lines[2], lines[1], lines[0]};
  EXPECT_EQ(feeAgreementId(9, lines), feeAgreementId(9, reordered));
  // Index 1 is the MT line, now 3001 instead of 3000 cents: a single cent is enough to change the
  // id, so a changed price needs a new signature.
  reordered[1].unitCents += 1;
  EXPECT_NE(feeAgreementId(9, lines), feeAgreementId(9, reordered));
  // A separator inside a name cannot imitate another line.
  EXPECT_NE(feeAgreementId(1, {{QStringLiteral("a=1x1|b"), 1, 1}}),
            feeAgreementId(1, {{QStringLiteral("a"), 1, 1}, {QStringLiteral("b"), 1, 1}}));
  EXPECT_EQ(feeAgreementTotalCents(lines), 6 * 2500 + 6 * 3000 + 2500);
}

TEST(FeeAgreementSigned, SameLinesOnAFollowUpWithTheSameFinding) {
  // Both ids end in the same hash and differ only in the prescription number, which is what a
  // follow-up with unchanged lines looks like.
  const QString signedOn7 = QStringLiteral("hv-7-dba7c302");
  const QString on9 = QStringLiteral("hv-9-dba7c302");
  struct Case {
    const char* name;
    QString current;
    QHash<qint64, QString> findings;
    bool isSigned;
  };
  // The findings are keyed by the prescription number inside the ids. An identical id counts
  // without any finding; otherwise the hash must match and both findings must be present,
  // non-blank and equal once normalised.
  const QList<Case> cases = {
      {"the same id", signedOn7, {}, true},
      {"equal findings after normalising", on9,
       {{7, QStringLiteral("Lumbago  akut")}, {9, QStringLiteral(" lumbago akut")}}, true},
      {"different findings", on9, {{7, QStringLiteral("Lumbago")}, {9, QStringLiteral("Gonarthrose")}}, false},
      {"the signed prescription is not the patient's", on9, {{9, QStringLiteral("Lumbago")}}, false},
      // Two prescriptions without a finding are not "the same finding".
      {"both findings empty", on9, {{7, QString()}, {9, QStringLiteral("  ")}}, false},
      {"other lines", QStringLiteral("hv-9-00000000"), {{7, QStringLiteral("a")}, {9, QStringLiteral("a")}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(feeAgreementSigned(c.current, {signedOn7}, c.findings), c.isSigned) << c.name;
  EXPECT_EQ(normalisedFinding(QStringLiteral("  Lumbago\t\n AKUT ")), QStringLiteral("lumbago akut"));
}

// The mode is passed on unchanged, so a case can check that " Percent " with spaces and a capital
// is still recognised.
Office feeOffice(const char* mode, qint64 cents, qint64 percent) {
  Office o;
  o.noShowFeeMode = QString::fromLatin1(mode);
  o.noShowFeeCents = cents;
  o.noShowFeePercent = percent;
  return o;
}

TEST(FeeAgreementTerms, NoShowAndHomeVisitSentences) {
  // The expected texts use this same formatter, so the cases don't depend on how euro amounts are
  // written.
  const MoneyText money = [](qint64 c) { return formatEuroCents(c); };
  const QString start = QStringLiteral("Praxis und Patient setzen voraus, dass die festgelegten Termine pünktlich "
                                       "eingehalten werden. ");
  struct Case {
    const char* name;
    Office office;
    QString sentenceEnd;
  };
  // The mode picks the amount: fixed with 2500 cents ignores the 20 percent, and fixed with 0
  // cents falls back to the full price, not to the percentage.
  const QList<Case> cases = {
      {"fixed fee", feeOffice("fixed", 2500, 20), money(2500) + QStringLiteral(" — es sei denn, die Verzögerung der "
                                                                               "Absage ist unverschuldet.")},
      {"percentage", feeOffice(" Percent ", 0, 20),
       QStringLiteral("20 % des Preises der vereinbarten Behandlung — es sei denn, die Verzögerung der Absage ist "
                      "unverschuldet.")},
      {"fixed at 0 with a percentage: full price", feeOffice("fixed", 0, 20),
       QStringLiteral("zahlt der Patient in voller Höhe — es sei denn, die Verzögerung der Absage ist unverschuldet.")},
  };
  for (const Case& c : cases) {
    const QString sentence = noShowClause(feeAgreementTerms(c.office, FeeAgreementKind::fee, std::nullopt), money);
    EXPECT_TRUE(sentence.startsWith(start)) << c.name;
    EXPECT_TRUE(sentence.endsWith(c.sentenceEnd)) << c.name << sentence.toStdString();
  }
  Office visits = feeOffice("", 0, 0);
  visits.homeVisitsEnabled = true;
  visits.homeVisitFeeCents = 1500;
  EXPECT_EQ(*homeVisitClause(feeAgreementTerms(visits, FeeAgreementKind::fee, std::nullopt), money),
            QStringLiteral("Bei Hausbesuchen berechnet die Praxis je Termin zusätzlich eine Hausbesuchspauschale von ") +
                money(1500) + QLatin1Char('.'));
  EXPECT_FALSE(homeVisitClause(feeAgreementTerms(visits, FeeAgreementKind::coPayment, std::nullopt), money));
  // Without an office the result is the default terms, and even the own text is dropped.
  EXPECT_EQ(feeAgreementTerms(std::nullopt, FeeAgreementKind::fee, QStringLiteral("x")), FeeAgreementTerms{});
  // Only the amount belonging to the mode counts: 5 percent is a fee under percent, but not under
  // fixed with 0 cents.
  EXPECT_TRUE(practiceHasNoShowFee(feeOffice("percent", 0, 5)));
  EXPECT_FALSE(practiceHasNoShowFee(feeOffice("fixed", 0, 5)));
}

TEST(FeeAgreementTerms, OwnTextOnlyForTheFeeKindAndWithoutQuestions) {
  Office o;
  o.name = QStringLiteral("Praxis Muster");
  const std::optional<QString> own = QStringLiteral("  # Bedingungen\n[ ] Zahlung an {{praxis}}\n- Bar  ");
  const FeeAgreementTerms fee = feeAgreementTerms(o, FeeAgreementKind::fee, own);
  const QList<DocumentBlock> clauses = feeAgreementClauses(FeeAgreementKind::fee, fee);
  // One block per line of the own text; the assertion stops the test before clauses[1] is read
  // from a shorter list.
  ASSERT_EQ(clauses.size(), 3);
  // The checkbox line loses its "[ ]" and becomes a plain paragraph, with {{praxis}} replaced by
  // the office's name.
  EXPECT_EQ(clauses[1], (DocumentBlock{DocumentBlockKind::paragraph, QStringLiteral("Zahlung an Praxis Muster"),
                                       std::nullopt, 1}));
  const FeeAgreementTerms coPay = feeAgreementTerms(o, FeeAgreementKind::coPayment, own);
  EXPECT_FALSE(coPay.ownText);
  const QList<DocumentBlock> standard = feeAgreementClauses(FeeAgreementKind::coPayment, coPay);
  ASSERT_EQ(standard.size(), 1);
  EXPECT_TRUE(standard[0].text.startsWith(QStringLiteral("Die Zuzahlung ist am Tag der ersten Behandlung fällig")));
  // Default terms hold no own text, so the fee kind starts with its standard wording.
  EXPECT_TRUE(feeAgreementClauses(FeeAgreementKind::fee, {})[0].text.startsWith(QStringLiteral("Die Vergütung")));
}

}  // namespace
}  // namespace tolvane::officedocs
