// What the runs tab decides before it draws: a candidate's chip and its
// reasons, the bill buttons' labels (none while nothing is ready), the
// cards' subtitles, the missing IK, and the run rows' chips.

#include "billing/gkv/screens/GkvRunsPanelRules.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

QString u(const char* text) { return QString::fromUtf8(text); }

GkvIssue issue(GkvIssueSeverity severity, const char* message) { return {severity, u("k"), u(message)}; }

GkvBillingCandidate rx(qint64 id, const char* patient, qint64 centsPerDate, int dates, QList<GkvIssue> issues = {}) {
  GkvBillingCandidate c;
  c.prescription.id = id;
  c.payerName = u("AOK Nord");
  c.payerIk = u("101");
  Patient p;
  p.lastName = u(patient);
  c.patient = p;
  QList<DateTime> at;
  for (int i = 0; i < dates; ++i) at << DateTime::local(2026, 2, 2 + i);
  c.positions = {{u("X0501"), u("KG"), at, centsPerDate, 0}};
  c.issues = std::move(issues);
  return c;
}

TEST(GkvRunsPanelRulesTest, CandidateChipCarriesEveryReason) {
  struct Case {
    QList<GkvIssue> issues;
    GkvChipLook chip;
  };
  const QList<Case> cases = {
      {{}, {u("Bereit"), GkvChipTone::green, QString()}},
      {{issue(GkvIssueSeverity::info, "Hinweis")}, {u("Bereit"), GkvChipTone::green, u("Hinweis")}},
      {{issue(GkvIssueSeverity::info, "Hinweis"), issue(GkvIssueSeverity::warning, "Frist")},
       {u("Bereit"), GkvChipTone::tealBlue, u("Hinweis\nFrist")}},
      {{issue(GkvIssueSeverity::warning, "Frist"), issue(GkvIssueSeverity::error, "LANR fehlt")},
       {u("Angaben fehlen"), GkvChipTone::orangeRed, u("Frist\nLANR fehlt")}},
  };
  for (const Case& c : cases) EXPECT_EQ(gkvCandidateChip(rx(1, "A", 100, 1, c.issues)), c.chip) << c.chip.toString().toStdString();
}

TEST(GkvRunsPanelRulesTest, BillLabelsCountOnlyReadyCandidatesAndVanishWithoutThem) {
  const GkvIssue missing = issue(GkvIssueSeverity::error, "LANR fehlt");
  GkvBundleInsurerGroup aok{u("AOK Nord"), u("101"), {rx(1, "A", 2500, 2), rx(2, "B", 1000, 1, {missing}), rx(3, "C", 1250, 2)}};
  GkvBundleInsurerGroup blocked{u("BKK"), std::nullopt, {rx(4, "D", 2500, 2, {missing})}};
  EXPECT_EQ(gkvInsurerBillLabel(aok), std::optional<QString>(u("2 abrechnen (75,00 €)")));
  EXPECT_EQ(gkvInsurerBillLabel(blocked), std::nullopt);
  EXPECT_EQ(gkvInsurerCardSubtitle(aok), u("IK 101 · 3 Rezepte"));
  EXPECT_EQ(gkvInsurerCardSubtitle(blocked), u("1 Rezept · Kostenträger-IK unbekannt"));

  GkvBundleOfficeGroup office{{u("paper:1099"), u("1099"), std::nullopt, u("Annahme Nord")}, {aok, blocked}};
  EXPECT_EQ(gkvAcceptanceOfficeBillLabel(office), std::optional<QString>(u("Alle abrechnen (1 Kasse, 75,00 €)")));
  EXPECT_EQ(gkvAcceptanceOfficeCardSubtitle(office), u("Annahmestelle IK 1099 · 2 Kassen · 4 Rezepte"));
  office.insurers = {blocked, blocked};
  EXPECT_EQ(gkvAcceptanceOfficeBillLabel(office), std::nullopt);
  office.destination.paperOfficeIk.reset();
  EXPECT_EQ(gkvAcceptanceOfficeCardSubtitle(office), u("2 Kassen · 2 Rezepte"));
}

TEST(GkvRunsPanelRulesTest, GroupsKeepTheOrderTheCandidatesCameIn) {
  QList<GkvBillingCandidate> list = {rx(1, "Zander", 100, 1), rx(2, "Abel", 100, 1)};
  list[1].payerIk = u("102");
  list << rx(3, "Berg", 100, 1);
  const auto groups = gkvRunsPanelGroups(list, [](const QString& key, const QString&) {
    return GkvPaperDestination{u("paper:") + key, key, std::nullopt, key};
  });
  ASSERT_EQ(groups.size(), 2);
  ASSERT_EQ(groups[0].insurers.size(), 1);
  EXPECT_EQ(groups[0].insurers[0].rows[0].prescription.id, 1);
  EXPECT_EQ(groups[0].insurers[0].rows[1].prescription.id, 3);
  EXPECT_EQ(groups[1].insurers[0].rows[0].prescription.id, 2);
  EXPECT_EQ(gkvCandidateTreatmentCount(rx(1, "A", 100, 3)), 3);
}

TEST(GkvRunsPanelRulesTest, PracticeLacksIkWithoutRowOrWithBlankIk) {
  EXPECT_TRUE(gkvPracticeLacksIk(std::nullopt));
  Office o;
  EXPECT_TRUE(gkvPracticeLacksIk(o));
  o.ik = u("  ");
  EXPECT_TRUE(gkvPracticeLacksIk(o));
  o.ik = u("123456789");
  EXPECT_FALSE(gkvPracticeLacksIk(o));
}

TEST(GkvRunsPanelRulesTest, RunChipsByStatusAndProcessingCode) {
  struct StatusCase {
    const char* status;
    const char* indicator;
    GkvChipLook chip;
  };
  for (const StatusCase& c : QList<StatusCase>{
           {"created", "test", {u("Erstellt"), GkvChipTone::tealBlue, u("Testdatei")}},
           {"submitted", "live", {u("Eingereicht"), GkvChipTone::tealBlue, u("Echtbetrieb")}},
           {"paid", "trial", {u("Bezahlt"), GkvChipTone::green, u("Erprobung")}},
           {"rejected", nullptr, {u("Abgesetzt"), GkvChipTone::orangeRed, u("Exportdatei (CSV)")}},
       }) {
    GkvBillingRun run;
    run.status = u(c.status);
    if (c.indicator) run.testIndicator = u(c.indicator);
    EXPECT_EQ(gkvRunStatusChip(run), c.chip) << c.status;
  }
  struct CodeCase {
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
    if (c.code) run.processingCode = u(c.code);
    const std::optional<GkvChipLook> chip = gkvRunProcessingChip(run);
    ASSERT_EQ(chip.has_value(), c.label != nullptr) << (c.code ? c.code : "none");
    if (chip) {
      EXPECT_EQ(chip->label, u(c.label));
      EXPECT_EQ(chip->tone, GkvChipTone::tealBlue);
    }
  }
  GkvBillingRun correction;
  correction.processingCode = u("04");
  correction.originalRunId = 12;
  EXPECT_EQ(gkvRunProcessingChip(correction)->tooltip,
            u("Rechnung im Korrekturverfahren zu GKV-12 (eigene Rechnungsnummer, Angaben der Ursprungsrechnung im "
              "URI-Segment)."));
  EXPECT_EQ(gkvRunsCardSubtitle(0), u("Noch keine Abrechnung erstellt"));
  EXPECT_EQ(gkvRunsCardSubtitle(1), u("1 Läufe"));
  EXPECT_EQ(gkvRunsCardSubtitle(3), u("3 Läufe"));
}

}  // namespace
}  // namespace tolvane
