// What the runs tab decides before it draws: a candidate's chip and its
// reasons, the bill buttons' labels (none while nothing is ready), the
// cards' subtitles, the missing IK, and the run rows' chips.

#include "billing/gkv/screens/GkvRunsPanelRules.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// Builds candidates, groups and runs in memory and checks the texts and colour tones that the rule
// functions derive from them. One builder makes a candidate with a chosen price, number of dates
// and list of issues, so its amount is price times dates and its issues decide whether it can be
// billed. The group tests stack these candidates into insurers and offices, where the counts and
// sums are expected to add up from below.
QString panelRulesText(const char* text) { return QString::fromUtf8(text); }

GkvIssue panelRulesIssue(GkvIssueSeverity severity, const char* message) { return {severity, panelRulesText("k"), panelRulesText(message)}; }

GkvBillingCandidate panelRulesCandidate(qint64 id, const char* patient, qint64 centsPerDate, int dates, QList<GkvIssue> issues = {}) {
  GkvBillingCandidate c;
  c.prescription.id = id;
  c.payerName = panelRulesText("AOK Nord");
  c.payerIk = panelRulesText("101");
  Patient p;
  p.lastName = panelRulesText(patient);
  c.patient = p;
  QList<DateTime> at;
  // Gives each treatment a day of its own from 2 February on, which stays within the month for up
  // to 27 dates.
  for (int i = 0; i < dates; ++i) at << DateTime::local(2026, 2, 2 + i);
  c.positions = {{panelRulesText("X0501"), panelRulesText("KG"), at, centsPerDate, 0}};
  c.issues = std::move(issues);
  return c;
}

// The gravest issue decides: none or mere information keeps the chip green, a warning turns it
// teal but leaves it "Bereit", and an error makes it "Angaben fehlen". The tooltip joins the
// messages of all severities in the order of the list, one per line.
TEST(GkvRunsPanelRulesTest, CandidateChipCarriesEveryReason) {
  struct Case {
    QList<GkvIssue> issues;
    GkvChipLook chip;
  };
  const QList<Case> cases = {
      {{}, {panelRulesText("Bereit"), GkvChipTone::green, QString()}},
      {{panelRulesIssue(GkvIssueSeverity::info, "Hinweis")}, {panelRulesText("Bereit"), GkvChipTone::green, panelRulesText("Hinweis")}},
      {{panelRulesIssue(GkvIssueSeverity::info, "Hinweis"), panelRulesIssue(GkvIssueSeverity::warning, "Frist")},
       {panelRulesText("Bereit"), GkvChipTone::tealBlue, panelRulesText("Hinweis\nFrist")}},
      {{panelRulesIssue(GkvIssueSeverity::warning, "Frist"), panelRulesIssue(GkvIssueSeverity::error, "LANR fehlt")},
       {panelRulesText("Angaben fehlen"), GkvChipTone::orangeRed, panelRulesText("Frist\nLANR fehlt")}},
  };
  for (const Case& c : cases) EXPECT_EQ(gkvCandidateChip(panelRulesCandidate(1, "A", 100, 1, c.issues)), c.chip) << c.chip.toString().toStdString();
}

TEST(GkvRunsPanelRulesTest, BillLabelsCountOnlyReadyCandidatesAndVanishWithoutThem) {
  const GkvIssue missing = panelRulesIssue(GkvIssueSeverity::error, "LANR fehlt");
  // Candidates 1 and 3 are ready and give 2 × 25,00 + 2 × 12,50 = 75,00 €. Candidate 2 has an
  // error, so its 10,00 € are missing from the button, while the subtitle still counts it among
  // the 3 prescriptions.
  GkvBundleInsurerGroup aok{panelRulesText("AOK Nord"), panelRulesText("101"), {panelRulesCandidate(1, "A", 2500, 2), panelRulesCandidate(2, "B", 1000, 1, {missing}), panelRulesCandidate(3, "C", 1250, 2)}};
  // Has neither a ready candidate nor an IK, so it yields no bill label, and its subtitle has to
  // say that the IK is unknown.
  GkvBundleInsurerGroup blocked{panelRulesText("BKK"), std::nullopt, {panelRulesCandidate(4, "D", 2500, 2, {missing})}};
  EXPECT_EQ(gkvInsurerBillLabel(aok), std::optional<QString>(panelRulesText("2 abrechnen (75,00 €)")));
  EXPECT_EQ(gkvInsurerBillLabel(blocked), std::nullopt);
  EXPECT_EQ(gkvInsurerCardSubtitle(aok), panelRulesText("IK 101 · 3 Rezepte"));
  EXPECT_EQ(gkvInsurerCardSubtitle(blocked), panelRulesText("1 Rezept · Kostenträger-IK unbekannt"));

  // The button counts the insurers that have something to bill, here 1, whereas the subtitle
  // counts both insurers and all 3 + 1 prescriptions.
  GkvBundleOfficeGroup office{{panelRulesText("paper:1099"), panelRulesText("1099"), std::nullopt, panelRulesText("Annahme Nord")}, {aok, blocked}};
  EXPECT_EQ(gkvAcceptanceOfficeBillLabel(office), std::optional<QString>(panelRulesText("Alle abrechnen (1 Kasse, 75,00 €)")));
  EXPECT_EQ(gkvAcceptanceOfficeCardSubtitle(office), panelRulesText("Annahmestelle IK 1099 · 2 Kassen · 4 Rezepte"));
  office.insurers = {blocked, blocked};
  EXPECT_EQ(gkvAcceptanceOfficeBillLabel(office), std::nullopt);
  // Without the office's IK the subtitle drops that part altogether and starts with the number of
  // insurers.
  office.destination.paperOfficeIk.reset();
  EXPECT_EQ(gkvAcceptanceOfficeCardSubtitle(office), panelRulesText("2 Kassen · 2 Rezepte"));
}

TEST(GkvRunsPanelRulesTest, GroupsKeepTheOrderTheCandidatesCameIn) {
  QList<GkvBillingCandidate> list = {panelRulesCandidate(1, "Zander", 100, 1), panelRulesCandidate(2, "Abel", 100, 1)};
  // The second candidate goes to another payer, so the IKs arrive as 101, 102, 101. The third must
  // join the first group, and that group must stay in front although "Abel" would sort before
  // "Zander".
  list[1].payerIk = panelRulesText("102");
  list << panelRulesCandidate(3, "Berg", 100, 1);
  // Turns each payer key into a destination of its own, so two payers give two office groups with
  // one insurer each.
  const auto groups = gkvRunsPanelGroups(list, [](const QString& key, const QString&) {
    return GkvPaperDestination{panelRulesText("paper:") + key, key, std::nullopt, key};
  });
  // Stops the test here if the number of groups is wrong, since the lines below index into the
  // list.
  ASSERT_EQ(groups.size(), 2);
  ASSERT_EQ(groups[0].insurers.size(), 1);
  EXPECT_EQ(groups[0].insurers[0].rows[0].prescription.id, 1);
  EXPECT_EQ(groups[0].insurers[0].rows[1].prescription.id, 3);
  EXPECT_EQ(groups[1].insurers[0].rows[0].prescription.id, 2);
  EXPECT_EQ(gkvCandidateTreatmentCount(panelRulesCandidate(1, "A", 100, 3)), 3);
}

TEST(GkvRunsPanelRulesTest, PracticeLacksIkWithoutRowOrWithBlankIk) {
  EXPECT_TRUE(gkvPracticeLacksIk(std::nullopt));
  Office o;
  // A default-built Office has no usable IK yet, and one made of blanks counts as missing too.
  EXPECT_TRUE(gkvPracticeLacksIk(o));
  o.ik = panelRulesText("  ");
  EXPECT_TRUE(gkvPracticeLacksIk(o));
  o.ik = panelRulesText("123456789");
  EXPECT_FALSE(gkvPracticeLacksIk(o));
}

TEST(GkvRunsPanelRulesTest, RunChipsByStatusAndProcessingCode) {
  struct StatusCase {
    const char* status;
    // A null indicator leaves testIndicator unset, which is shown as the CSV export; the chip's
    // colour follows from the status alone.
    const char* indicator;
    GkvChipLook chip;
  };
  for (const StatusCase& c : QList<StatusCase>{
           {"created", "test", {panelRulesText("Erstellt"), GkvChipTone::tealBlue, panelRulesText("Testdatei")}},
           {"submitted", "live", {panelRulesText("Eingereicht"), GkvChipTone::tealBlue, panelRulesText("Echtbetrieb")}},
           {"paid", "trial", {panelRulesText("Bezahlt"), GkvChipTone::green, panelRulesText("Erprobung")}},
           {"rejected", nullptr, {panelRulesText("Abgesetzt"), GkvChipTone::orangeRed, panelRulesText("Exportdatei (CSV)")}},
       }) {
    GkvBillingRun run;
    run.status = panelRulesText(c.status);
    if (c.indicator) run.testIndicator = panelRulesText(c.indicator);
    EXPECT_EQ(gkvRunStatusChip(run), c.chip) << c.status;
  }
  struct CodeCase {
    // Null leaves processingCode unset and "" sets it to an empty text, two different inputs that
    // must both give no chip. "01" gives none either, while "07" does get one, labelled
    // "Erstrechnung".
    const char* code;
    const char* label;  // nullptr: no chip
  };
  for (const CodeCase& c : QList<CodeCase>{{nullptr, nullptr},
                                           {"", nullptr},
                                           {"01", nullptr},
                                           {"02", "Nachforderung"},
                                           {"03", "Zuzahlungsforderung"},
                                           {"04", "Korrekturrechnung"},
                                           {"10", "Wiederaufnahme"},
                                           {"07", "Erstrechnung"}}) {
    GkvBillingRun run;
    if (c.code) run.processingCode = panelRulesText(c.code);
    const std::optional<GkvChipLook> chip = gkvRunProcessingChip(run);
    // Must be an ASSERT in the sense that a missing chip ends the test at the first wrong code
    // instead of going on to compare labels.
    ASSERT_EQ(chip.has_value(), c.label != nullptr) << (c.code ? c.code : "none");
    if (chip) {
      EXPECT_EQ(chip->label, panelRulesText(c.label));
      EXPECT_EQ(chip->tone, GkvChipTone::tealBlue);
    }
  }
  GkvBillingRun correction;
  correction.processingCode = panelRulesText("04");
  // The tooltip names the run being corrected, so it is this id, not the run's own, that appears
  // as GKV-12.
  correction.originalRunId = 12;
  EXPECT_EQ(gkvRunProcessingChip(correction)->tooltip,
            panelRulesText("Rechnung im Korrekturverfahren zu GKV-12 (eigene Rechnungsnummer, Angaben der Ursprungsrechnung im "
              "URI-Segment)."));
  EXPECT_EQ(gkvRunsCardSubtitle(0), panelRulesText("Noch keine Abrechnung erstellt"));
  EXPECT_EQ(gkvRunsCardSubtitle(1), panelRulesText("1 Läufe"));
  EXPECT_EQ(gkvRunsCardSubtitle(3), panelRulesText("3 Läufe"));
}

}  // namespace
}  // namespace tolvane
