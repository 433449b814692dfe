// The runs tab's widget over its model: loaded once shown, the insurer
// rows with "abrechnen", the runs with their status actions and file
// actions under their element names (TOLVANE_SCREEN_IMAGE_DIR keeps a
// picture).

#include "billing/gkv/screens/GkvBillingRunsPanel.h"
#include "billing/gkv/screens/GkvRunsPanelRules.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// Literals go through UTF-8 because the expected texts hold umlauts, the euro sign and the middle
// dot.
QString runsPanelText(const char* text) { return QString::fromUtf8(text); }

// One pass may queue further events, as when a finished load triggers a rebuild, so the queue is
// pumped several times. This is enough only because the sources in these tests answer without
// timers or network.
void drainRunsPanel() {
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
}

// Two treatment dates at 2500 cents make 50,00 € per candidate, the base of the amounts expected
// on the bill buttons. No issues are set, so the candidate counts as ready until a test adds an
// error. The insurer number comes back in element names such as "gkv-bill-101".
GkvBillingCandidate runsPanelCandidate(qint64 id, const char* insurer, const char* ik) {
  GkvBillingCandidate c;
  c.prescription.id = id;
  c.payerName = runsPanelText(insurer);
  c.payerIk = runsPanelText(ik);
  Patient p;
  p.firstName = runsPanelText("Eva");
  p.lastName = runsPanelText("Muster");
  c.patient = p;
  c.positions = {{runsPanelText("X0501"), runsPanelText("KG"), {DateTime::local(2026, 2, 2), DateTime::local(2026, 2, 9)}, 2500, 0}};
  return c;
}

// With file set to false, edifactText stays unset, which is what takes the encrypted save and the
// papers away from a run. The text used otherwise is no complete billing file; it only has to be
// non-empty for the actions checked here.
GkvBillingRun runsPanelRun(qint64 id, const char* status, bool file) {
  GkvBillingRun r;
  r.id = id;
  r.status = runsPanelText(status);
  r.insurerName = runsPanelText("AOK Nord");
  r.createdAt = DateTime::local(2026, 1, 31);
  r.prescriptionIds = {runsPanelText("1"), runsPanelText("2")};
  r.totalCents = 10000;
  r.coPaymentCents = 2000;
  r.recipientIk = runsPanelText("109900001");
  r.testIndicator = runsPanelText("trial");
  if (file) r.edifactText = runsPanelText("UNB+UNOC:3'");
  return r;
}

// Two different insurers, so that the panel has something to group under a shared acceptance
// office.
QCoro::Task<QList<GkvBillingCandidate>> runsPanelCandidates() {
  co_return QList<GkvBillingCandidate>{runsPanelCandidate(1, "AOK Nord", "101"), runsPanelCandidate(2, "BKK Nord", "102")};
}
// Only run 6 has a deduction; its 1250 cents are expected later as "12,50 € abgesetzt".
QCoro::Task<QHash<qint64, QList<GkvDeduction>>> runsPanelDeductions() {
  GkvDeduction d;
  d.runId = 6;
  d.amountCents = 1250;
  d.reason = runsPanelText("Unterschrift fehlt");
  co_return QHash<qint64, QList<GkvDeduction>>{{6, {d}}};
}
// Each payer key is sent to the same destination, so different insurers land in one office group.
// Its key "paper:109900001" becomes the tail of names such as "gkv-bill-all-paper:109900001".
QCoro::Task<GkvPaperRoutingResult> runsPanelRoutes(QList<BillingPayerKey> records) {
  GkvPaperRoutingResult r;
  for (const BillingPayerKey& k : records)
    r.destinations.insert(k.key, {runsPanelText("paper:109900001"), runsPanelText("109900001"), std::nullopt, runsPanelText("Annahme Nord")});
  co_return r;
}

// Covers the load timing as well as the actions: nothing is read while the panel is hidden, and
// each showing reads once.
TEST(GkvBillingRunsPanelTest, LoadsWhenShownAndOffersEachRunsActions) {
  ui::applyTheme(*qApp);
  // Captured by reference in the candidates source, so the counter has to outlive the panel; the
  // delete at the end of the test sees to that.
  int loads = 0;
  GkvBillingRunsViewModel::Sources s;
  s.currentOffice = [] {
    Office o;
    o.id = 1;
    return std::optional<Office>(o);
  };
  s.loadCandidates = [&loads] {
    ++loads;
    return runsPanelCandidates();
  };
  s.loadRuns = [] { return QList<GkvBillingRun>{runsPanelRun(7, "created", true), runsPanelRun(6, "submitted", true), runsPanelRun(5, "paid", false)}; };
  s.loadDeductionsByRun = [] { return runsPanelDeductions(); };
  s.loadDestinations = [](Office, QList<BillingPayerKey> records) { return runsPanelRoutes(records); };
  auto* panel = new GkvBillingRunsPanel(new GkvBillingRunsViewModel(s), {});
  panel->resize(1000, 700);
  // Events are pumped before the first show, so that a load wrongly started by the constructor
  // would be counted by the next check.
  drainRunsPanel();
  EXPECT_EQ(loads, 0);
  panel->show();
  drainRunsPanel();
  EXPECT_EQ(loads, 1);
  // Run 7 is created and can be submitted, run 6 is submitted and can be paid or rejected, and run
  // 5 has no file yet still offers a plain save.
  for (const char* name : {"gkv-bill-101", "gkv-bill-102", "gkv-bill-all-paper:109900001", "gkv-run-save-7",
                           "gkv-run-encrypted-7", "gkv-run-status-submitted-7", "gkv-run-status-paid-6",
                           "gkv-run-status-rejected-6", "gkv-run-save-5"})
    EXPECT_TRUE(panel->findChild<QWidget*>(runsPanelText(name))) << name;
  // A run without its file has no encrypted save and a paid one no status change.
  EXPECT_FALSE(panel->findChild<QWidget*>(runsPanelText("gkv-run-encrypted-5")));
  EXPECT_FALSE(panel->findChild<QWidget*>(runsPanelText("gkv-run-status-submitted-5")));
  // Opened again (another tab in between): it reads again, without "Aktualisieren".
  panel->hide();
  // The hide has to be processed on its own, so that the following show reaches the panel as a new
  // opening.
  drainRunsPanel();
  panel->show();
  drainRunsPanel();
  EXPECT_EQ(loads, 2);
  // The picture is a by-product for viewing and is not compared with anything; without the
  // variable no file is written.
  if (const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR"); !dir.isEmpty())
    panel->grab().save(QString::fromLocal8Bit(dir) + runsPanelText("/gkv-abrechnung.png"));
  // The panel has no parent, so it is deleted by hand. The checks above are all EXPECTs, which
  // carry on after a failure, so a failed one does not skip this line.
  delete panel;
}

// The panel over fixed lists: the office as given, the candidates and runs.
struct PanelFixture {
  // The fields are inputs to show() and have to be filled before it is called; later changes do
  // not reach the panel.
  std::optional<Office> office;
  QList<GkvBillingCandidate> candidates;
  QList<GkvBillingRun> runs;
  std::optional<qsizetype> payers;  // none: the directory is not asked
  GkvBillingRunsPanel* panel = nullptr;

  // Builds the model and panel from copies of the fields and returns once the first load has been
  // pumped through. Meant to be called once per fixture: a second call would overwrite the panel
  // pointer and leak the first panel.
  void show() {
    ui::applyTheme(*qApp);
    GkvBillingRunsViewModel::Sources s;
    s.currentOffice = [o = office] { return o; };
    // Captures of a coroutine lambda live in the closure, not in the coroutine frame. That holds
    // here because the body never suspends and has copied the list before the call returns; with a
    // co_await added, the closure would have to outlive it.
    s.loadCandidates = [c = candidates]() -> QCoro::Task<QList<GkvBillingCandidate>> { co_return c; };
    s.loadRuns = [r = runs] { return r; };
    s.loadDeductionsByRun = [] { return runsPanelDeductions(); };
    s.loadDestinations = [](Office, QList<BillingPayerKey> records) { return runsPanelRoutes(records); };
    // Left empty when no count is given, which differs from a count of 0: zero means the directory
    // was asked and holds nothing.
    if (payers) s.loadPayerCount = [n = *payers]() -> QCoro::Task<qsizetype> { co_return n; };
    GkvBillingRunsPanel::Actions actions;
    actions.printPapers = [](GkvBillingRun) {};
    actions.openDeductions = [](GkvBillingRun, QList<GkvDeduction>) -> QCoro::Task<bool> { co_return false; };
    panel = new GkvBillingRunsPanel(new GkvBillingRunsViewModel(s), actions);
    panel->resize(1200, 900);
    panel->show();
    drainRunsPanel();
  }
  // Runs also when an ASSERT leaves the test early, and deleting the null pointer is harmless if
  // show() was never called.
  ~PanelFixture() { delete panel; }
  template <class T = QWidget>
  T* find(const QString& name) const {
    // Gives null both when the name is absent and when the widget is of another type, so a failed
    // lookup for a card can mean either.
    return panel->findChild<T*>(name);
  }
  ui::AppCard* card(const QString& name) const { return find<ui::AppCard>(name); }
  ui::Pill* chip(const QString& name) const { return find<ui::Pill>(name); }
  // Returns a marker text instead of failing on a null pointer, so that a comparison prints
  // whether the element or the button inside it was missing.
  QString buttonLabel(const QString& name) const {
    QWidget* w = find(name);
    if (!w) return QStringLiteral("<none>");
    auto* b = qobject_cast<ui::AppButton*>(w);
    // The name may sit on a wrapper around the button, so its children are searched when the
    // widget is not a button itself.
    if (!b) b = w->findChild<ui::AppButton*>();
    return b ? b->params().label : QStringLiteral("<no button>");
  }
  void picture(const char* name) const {
    if (const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR"); !dir.isEmpty())
      panel->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + runsPanelText(name));
  }
};

// A null argument leaves the number unset, while a blank string is stored as given.
Office officeWithIk(const char* ik) {
  Office o;
  o.id = 1;
  if (ik) o.ik = runsPanelText(ik);
  return o;
}

TEST(GkvBillingRunsPanelTest, WithoutIkAndWithoutCandidatesItSaysWhy) {
  PanelFixture f;
  // Blanks only: the number is set but has to be treated as missing.
  f.office = officeWithIk("  ");
  f.show();
  ui::AppCard* ik = f.card(runsPanelText("gkv-missing-ik"));
  ASSERT_TRUE(ik);
  EXPECT_EQ(ik->params().title, runsPanelText("Institutionskennzeichen fehlt"));
  ui::Pill* chip = ik->findChild<ui::Pill*>();
  ASSERT_TRUE(chip);
  EXPECT_EQ(chip->params().label, runsPanelText("IK fehlt"));
  EXPECT_EQ(chip->params().tooltip,
            std::optional<QString>(runsPanelText("Ohne Institutionskennzeichen ist die Exportdatei für das Rechenzentrum nicht verwertbar.")));
  ui::AppCard* none = f.card(runsPanelText("gkv-no-candidates"));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->params().title, runsPanelText("Keine abrechnungsbereiten Rezepte"));
  EXPECT_EQ(none->params().subtitle, std::optional<QString>(runsPanelText("Alle GKV-Rezepte sind abgerechnet oder noch in Behandlung")));
  ASSERT_TRUE(f.card(runsPanelText("gkv-runs")));
  EXPECT_EQ(f.card(runsPanelText("gkv-runs"))->params().subtitle, std::optional<QString>(runsPanelText("Noch keine Abrechnung erstellt")));
  // An empty list must not block reading again, since new prescriptions may have become ready
  // meanwhile.
  EXPECT_TRUE(f.find(runsPanelText("gkv-runs-refresh"))->isEnabled());
  f.picture("gkv-abrechnung-ohne-ik.png");
}

TEST(GkvBillingRunsPanelTest, AnEmptyPayerDirectoryIsNamedWithWhereItIsLoaded) {
  // A count of 0 must bring up the card and 3 must not. The fixture is made anew in each pass, so
  // no card is carried over.
  for (const qsizetype count : {qsizetype(0), qsizetype(3)}) {
    PanelFixture f;
    f.office = officeWithIk("123456789");
    f.payers = count;
    f.show();
    ui::AppCard* card = f.card(runsPanelText("gkv-missing-payers"));
    EXPECT_EQ(card != nullptr, count == 0) << count;
    if (!card) continue;
    EXPECT_EQ(card->params().title, runsPanelText("Kassenverzeichnis fehlt"));
    // Takes the first label found inside the card, so the body text has to stay the first QLabel
    // there; another one placed ahead of it would be read instead.
    const QString body = card->findChild<QLabel*>()->text();
    for (const char* piece : {"gkv_payers.json", "assets/data", "--payer-data", "docs/statutory-billing.md"})
      EXPECT_TRUE(body.contains(runsPanelText(piece))) << piece;
  }
}

TEST(GkvBillingRunsPanelTest, OneInsurerShowsItsRowsWithReasonsAndBillsOnlyTheReadyOnes) {
  PanelFixture f;
  f.office = officeWithIk("123456789");
  GkvBillingCandidate blocked = runsPanelCandidate(2, "AOK Nord", "101");
  // The warning stands before the error on purpose of the later checks: the chip's tooltip lists
  // both in this order, the line under the row only the error.
  blocked.issues = {{GkvIssueSeverity::warning, runsPanelText("a"), runsPanelText("Frist beachten")},
                    {GkvIssueSeverity::error, runsPanelText("b"), runsPanelText("LANR fehlt")}};
  GkvBillingCandidate warned = runsPanelCandidate(3, "AOK Nord", "101");
  warned.issues = {{GkvIssueSeverity::warning, runsPanelText("a"), runsPanelText("Frist beachten")}};
  f.candidates = {runsPanelCandidate(1, "AOK Nord", "101"), blocked, warned};
  f.show();
  EXPECT_FALSE(f.card(runsPanelText("gkv-missing-ik")));
  EXPECT_FALSE(f.card(runsPanelText("gkv-no-candidates")));
  ASSERT_TRUE(f.card(runsPanelText("gkv-insurer-101")));
  // The count covers all three prescriptions, including the blocked one; only the bill button
  // leaves that one out.
  EXPECT_EQ(f.card(runsPanelText("gkv-insurer-101"))->params().subtitle, std::optional<QString>(runsPanelText("IK 101 · 3 Rezepte")));
  // One insurer: no acceptance office card and no "Alle abrechnen".
  EXPECT_FALSE(f.find(runsPanelText("gkv-office-paper:109900001")));
  EXPECT_FALSE(f.find(runsPanelText("gkv-bill-all-paper:109900001")));
  // Candidates 1 and 3 are ready, as a warning does not block: 2 × 50,00 € make 100,00 €.
  EXPECT_EQ(f.buttonLabel(runsPanelText("gkv-bill-101")), runsPanelText("2 abrechnen (100,00 €)"));
  struct Row {
    const char* chip;
    const char* label;
    std::optional<QString> tooltip;
  };
  // An absent tooltip is expected as nullopt, not as an empty string; several issues are joined by
  // a line break.
  for (const Row& r : QList<Row>{{"gkv-candidate-chip-1", "Bereit", std::nullopt},
                                 {"gkv-candidate-chip-2", "Angaben fehlen", runsPanelText("Frist beachten\nLANR fehlt")},
                                 {"gkv-candidate-chip-3", "Bereit", runsPanelText("Frist beachten")}}) {
    ui::Pill* chip = f.chip(runsPanelText(r.chip));
    ASSERT_TRUE(chip) << r.chip;
    EXPECT_EQ(chip->params().label, runsPanelText(r.label)) << r.chip;
    EXPECT_EQ(chip->params().tooltip, r.tooltip) << r.chip;
  }
  // Both rows read "Bereit", so the colour is what tells a ready row with a warning from one
  // without.
  EXPECT_EQ(f.chip(runsPanelText("gkv-candidate-chip-1"))->params().chipColor, gkvChipColour(GkvChipTone::green));
  EXPECT_EQ(f.chip(runsPanelText("gkv-candidate-chip-3"))->params().chipColor, gkvChipColour(GkvChipTone::tealBlue));
  // What keeps a prescription back stands under its row, without a hover;
  // ready rows, also one with a warning, carry no such line.
  auto* refusal = f.find(runsPanelText("gkv-candidate-refusal-2"));
  ASSERT_TRUE(refusal);
  // isVisible is true only when the parents are shown too, so this also fails if the line sits in
  // a collapsed or hidden section.
  EXPECT_TRUE(refusal->isVisible());
  ASSERT_TRUE(qobject_cast<QLabel*>(refusal));
  EXPECT_EQ(qobject_cast<QLabel*>(refusal)->text(), runsPanelText("LANR fehlt"));
  EXPECT_FALSE(f.find(runsPanelText("gkv-candidate-refusal-1")));
  EXPECT_FALSE(f.find(runsPanelText("gkv-candidate-refusal-3")));
  f.picture("gkv-abrechnung-gruende.png");
}

TEST(GkvBillingRunsPanelTest, NothingReadyOffersNoBillButtonsAndTwoInsurersShareTheirOfficeCard) {
  PanelFixture f;
  f.office = officeWithIk("123456789");
  GkvBillingCandidate a = runsPanelCandidate(1, "AOK Nord", "101");
  GkvBillingCandidate b = runsPanelCandidate(2, "BKK Nord", "102");
  // Both candidates get the same error, which leaves nothing to bill for either insurer or for the
  // office as a whole.
  a.issues = b.issues = {{GkvIssueSeverity::error, runsPanelText("b"), runsPanelText("LANR fehlt")}};
  f.candidates = {a, b};
  f.show();
  // The shared card depends on the number of insurers, not on readiness: it appears although both
  // prescriptions are blocked, and its subtitle counts them.
  ASSERT_TRUE(f.card(runsPanelText("gkv-office-paper:109900001")));
  EXPECT_EQ(f.card(runsPanelText("gkv-office-paper:109900001"))->params().subtitle,
            std::optional<QString>(runsPanelText("Annahmestelle IK 109900001 · 2 Kassen · 2 Rezepte")));
  for (const char* name : {"gkv-bill-101", "gkv-bill-102", "gkv-bill-all-paper:109900001"})
    EXPECT_FALSE(f.find(runsPanelText(name))) << name;
  EXPECT_EQ(f.chip(runsPanelText("gkv-candidate-chip-2"))->params().label, runsPanelText("Angaben fehlen"));
}

TEST(GkvBillingRunsPanelTest, RunsOfEachStatusShowTheirChipsAndActions) {
  PanelFixture f;
  f.office = officeWithIk("123456789");
  GkvBillingRun rejected = runsPanelRun(4, "rejected", true);
  // Run 4 is set up as a follow-up to run 2, which is not in the list itself; the chip
  // "Korrekturrechnung" is expected on it.
  rejected.processingCode = runsPanelText("04");
  rejected.originalRunId = 2;
  f.runs = {runsPanelRun(7, "created", true), runsPanelRun(6, "submitted", true), runsPanelRun(5, "paid", false), rejected};
  f.show();
  EXPECT_EQ(f.card(runsPanelText("gkv-runs"))->params().subtitle, std::optional<QString>(runsPanelText("4 Läufe")));
  // Actions are given as the middle part of the element name: "status-paid" for run 6 is looked up
  // as "gkv-run-status-paid-6". An action in neither list, such as "encrypted" for run 4, goes
  // unchecked.
  struct Case {
    int id;
    const char* status;
    QStringList present;
    QStringList absent;
  };
  const QList<Case> cases = {
      {7, "Erstellt", {runsPanelText("save"), runsPanelText("encrypted"), runsPanelText("papers"), runsPanelText("status-submitted")},
       {runsPanelText("status-paid"), runsPanelText("status-rejected"), runsPanelText("deductions")}},
      {6, "Eingereicht", {runsPanelText("save"), runsPanelText("encrypted"), runsPanelText("papers"), runsPanelText("deductions"), runsPanelText("status-paid"), runsPanelText("status-rejected")},
       {runsPanelText("status-submitted")}},
      {5, "Bezahlt", {runsPanelText("save"), runsPanelText("deductions")}, {runsPanelText("encrypted"), runsPanelText("papers"), runsPanelText("status-paid"), runsPanelText("status-rejected"), runsPanelText("status-submitted")}},
      {4, "Abgesetzt", {runsPanelText("save"), runsPanelText("papers")}, {runsPanelText("status-paid"), runsPanelText("status-rejected"), runsPanelText("status-submitted"), runsPanelText("deductions")}},
  };
  for (const Case& c : cases) {
    const QString id = QString::number(c.id);
    ui::Pill* status = f.chip(runsPanelText("gkv-run-status-chip-") + id);
    // Stops the test at once, because the next line dereferences the chip; the action checks below
    // are EXPECTs, so one run of the test reports all missing or surplus buttons.
    ASSERT_TRUE(status) << c.id;
    EXPECT_EQ(status->params().label, runsPanelText(c.status));
    for (const QString& a : c.present) EXPECT_TRUE(f.find(runsPanelText("gkv-run-") + a + QLatin1Char('-') + id)) << c.id << " " << a.toStdString();
    for (const QString& a : c.absent) EXPECT_FALSE(f.find(runsPanelText("gkv-run-") + a + QLatin1Char('-') + id)) << c.id << " " << a.toStdString();
  }
  // Comes from the "trial" indicator that the run helper sets.
  EXPECT_EQ(f.chip(runsPanelText("gkv-run-status-chip-5"))->params().tooltip, std::optional<QString>(runsPanelText("Erprobung")));
  EXPECT_EQ(f.chip(runsPanelText("gkv-run-status-chip-4"))->params().chipColor, gkvChipColour(GkvChipTone::orangeRed));
  EXPECT_EQ(f.chip(runsPanelText("gkv-run-status-chip-5"))->params().chipColor, gkvChipColour(GkvChipTone::green));
  ASSERT_TRUE(f.chip(runsPanelText("gkv-run-deducted-chip-6")));
  EXPECT_EQ(f.chip(runsPanelText("gkv-run-deducted-chip-6"))->params().label, runsPanelText("12,50 € abgesetzt"));
  ASSERT_TRUE(f.chip(runsPanelText("gkv-run-code-chip-4")));
  EXPECT_EQ(f.chip(runsPanelText("gkv-run-code-chip-4"))->params().label, runsPanelText("Korrekturrechnung"));
  // Run 7 has neither a processing code nor an original run, so it carries no such chip.
  EXPECT_FALSE(f.chip(runsPanelText("gkv-run-code-chip-7")));
  auto* save5 = f.find<ui::IconActionButton>(runsPanelText("gkv-run-save-5"));
  ASSERT_TRUE(save5);
  // The save button is there with and without a billing file but offers different things: run 5
  // has none and saves the CSV export, run 7 has one and saves that.
  EXPECT_EQ(save5->params().tooltip, std::optional<QString>(runsPanelText("Exportdatei (CSV) speichern")));
  EXPECT_EQ(f.find<ui::IconActionButton>(runsPanelText("gkv-run-save-7"))->params().tooltip,
            std::optional<QString>(runsPanelText("Nutzdatendatei speichern")));
  f.picture("gkv-abrechnung-laeufe.png");
}

}  // namespace
}  // namespace tolvane
