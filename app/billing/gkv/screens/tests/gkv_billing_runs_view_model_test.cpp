// The runs panel's flows without widgets: its load with a failing part,
// the status change with its question, and the creation of runs for one
// insurer or for every insurer of an acceptance office, with the texts of
// their confirmations, toasts and blocked dialog.

#include "billing/gkv/screens/GkvBillingRunsViewModel.h"

#include "../../../../data/tests/RepositoryFixture.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using testing::await;

// Runs the view model against a rig instead of a database and dialogs. RunsRig's constructor wires
// lambdas into the model's Sources; a test sets switches on the rig, awaits a model call and then
// reads the lists and counters that call left behind. The switches are read when a source is
// called, so they can change between two calls on the same rig. The candidates built by
// runsModelCandidate carry the names, amounts and issue texts that reappear in the expected German
// sentences, so a change there changes those sentences too.
QString runsModelText(const char* text) { return QString::fromUtf8(text); }

// Each candidate is worth 50,00 €: one position at 2500 cents with two treatment dates. An error
// issue gets the LANR text, another severity the Diagnosegruppe text. The IK is made from the id,
// so two candidates of one insurer still differ in it: ids 1 and 2 give "101" and "102".
GkvBillingCandidate runsModelCandidate(qint64 id, const char* insurer, const char* first, std::optional<GkvIssueSeverity> issue = {}) {
  GkvBillingCandidate c;
  c.prescription.id = id;
  c.payerName = runsModelText(insurer);
  c.payerIk = runsModelText("10") + QString::number(id);
  Patient p;
  p.firstName = runsModelText(first);
  p.lastName = runsModelText("Muster");
  c.patient = p;
  c.positions = {{runsModelText("X0501"), runsModelText("KG"), {DateTime::local(2026, 2, 2), DateTime::local(2026, 2, 9)}, 2500, 0}};
  if (issue) c.issues = {{*issue, runsModelText("k"), *issue == GkvIssueSeverity::error ? runsModelText("LANR fehlt.") : runsModelText("Diagnosegruppe fehlt.")}};
  return c;
}

// The lambdas in the model hold this rig's address, so a rig has to stay where it was built. The
// model is the last member and is therefore destroyed first, while the lists its sources write to
// still exist.
struct RunsRig {
  QStringList asked;
  bool confirmAnswer = true;
  QStringList infos;
  QStringList errors;
  QList<QStringList> blocked;
  int saves = 0;
  int recounts = 0;
  int candidateLoads = 0;
  bool candidatesFail = false;
  bool deductionsFail = false;
  bool statusAnswer = true;
  QStringList statusWrites;
  // Moves on only when create makes a run, so an insurer that is stopped or throws uses up no
  // number.
  qint64 nextRunId = 5;
  QHash<QString, std::optional<GkvRunCreationResult>> outcomes;  // by insurer; missing: a run
  QSet<QString> throwing;
  // Runs inside create, while the model is still waiting for the answer; this is where a test can
  // look at the busy state.
  std::function<void()> duringCreate;
  std::unique_ptr<GkvBillingRunsViewModel> model;

  // Flattens a question into one string so that a test compares it whole: title, " [!]" if it is
  // destructive, then ": " and the text.
  QCoro::Task<bool> ask(QString title, QString text, bool destructive) {
    asked << title + (destructive ? runsModelText(" [!]") : QString()) + runsModelText(": ") + text;
    const bool a = confirmAnswer;
    co_return a;
  }
  QCoro::Task<QList<GkvBillingCandidate>> candidates() {
    // Counted before the throw, so a load that fails counts as well.
    ++candidateLoads;
    // Thrown inside a coroutine, the exception reaches the model when it awaits the task, not at
    // the call.
    if (candidatesFail) throw std::runtime_error("gesperrt");
    co_return QList<GkvBillingCandidate>{runsModelCandidate(1, "AOK", "Anna")};
  }
  QCoro::Task<QHash<qint64, QList<GkvDeduction>>> deductions() {
    if (deductionsFail) throw std::runtime_error("Tabelle fehlt");
    co_return QHash<qint64, QList<GkvDeduction>>{};
  }
  QCoro::Task<GkvPaperRoutingResult> routes() { co_return GkvPaperRoutingResult{}; }
  QCoro::Task<bool> status(QString s) {
    statusWrites << s;
    const bool a = statusAnswer;
    co_return a;
  }
  QCoro::Task<std::optional<GkvRunCreationResult>> create(QList<GkvBillingCandidate> list) {
    if (duringCreate) duringCreate();
    // The list must not be empty, and its first entry stands for the whole list: outcomes and
    // throwing are looked up by that one insurer name.
    const QString name = list.first().payerName;
    if (throwing.contains(name)) throw std::runtime_error("Verbindung weg");
    // The contains check keeps two cases apart that value() alone would merge: an insurer without
    // an entry gets a run, one stored as nullopt gets nullopt as its answer.
    if (outcomes.contains(name)) co_return outcomes.value(name);
    GkvBillingRun run;
    run.id = nextRunId++;
    co_return GkvRunCreationResult{run, std::nullopt, std::nullopt, {}};
  }
  QCoro::Task<void> showBlocked(QStringList texts) {
    blocked << texts;
    co_return;
  }
  QCoro::Task<void> save() {
    ++saves;
    co_return;
  }

  RunsRig() {
    GkvBillingRunsViewModel::Sources s;
    s.currentOffice = [] {
      Office o;
      o.id = 1;
      return std::optional<Office>(o);
    };
    s.loadCandidates = [this] { return candidates(); };
    // No runs ever come from here; the status test builds its run by hand and passes it in.
    s.loadRuns = [] { return QList<GkvBillingRun>{}; };
    s.loadDeductionsByRun = [this] { return deductions(); };
    s.loadDestinations = [this](Office, QList<BillingPayerKey>) { return routes(); };
    s.setRunStatus = [this](GkvBillingRun, QString st) { return status(st); };
    s.createRun = [this](QList<GkvBillingCandidate> l) { return create(l); };
    // The third text is dropped, so the tests pin title, text and the destructive flag only.
    s.confirm = [this](QString t, QString x, QString, bool d) { return ask(t, x, d); };
    s.showBlocked = [this](QStringList t) { return showBlocked(t); };
    s.saveCreated = [this](GkvRunCreationResult) { return save(); };
    s.showInfo = [this](const QString& t) { infos << t; };
    s.showError = [this](const QString& t, std::exception_ptr) { errors << t; };
    s.scheduleRecount = [this] { ++recounts; };
    model = std::make_unique<GkvBillingRunsViewModel>(s);
  }
};

// The two parts of a load weigh differently: without deductions the candidates still arrive and no
// error is shown, without candidates the user gets a message. In both cases loading has to end as
// false.
TEST(GkvBillingRunsViewModelTest, LoadsWithoutDeductionsWhenTheyFailAndReportsAFailedLoad) {
  RunsRig rig;
  rig.deductionsFail = true;
  await(rig.model->loadGkvBilling());
  EXPECT_FALSE(rig.model->state().loading);
  EXPECT_EQ(rig.model->state().candidates.size(), 1);
  EXPECT_TRUE(rig.errors.isEmpty());
  // deductionsFail is still set here, yet the list below holds exactly one message, the one for
  // the whole load.
  rig.candidatesFail = true;
  await(rig.model->loadGkvBilling());
  EXPECT_FALSE(rig.model->state().loading);
  EXPECT_EQ(rig.errors, QStringList{runsModelText("GKV-Abrechnung konnte nicht geladen werden.")});
}

TEST(GkvBillingRunsViewModelTest, AStatusChangeAsksWritesReloadsAndRecounts) {
  RunsRig rig;
  GkvBillingRun run;
  run.id = 7;
  run.insurerName = runsModelText("AOK");
  run.totalCents = 12345;
  // The write is refused but not thrown. The model still reloads and recounts once, as the
  // counters below show, besides reporting the error.
  rig.statusAnswer = false;
  await(rig.model->changeRunStatus(run, runsModelText("rejected"), runsModelText("Abrechnung wurde abgesetzt/zurückgewiesen?")));
  // Id 7 becomes GKV-7 and 12345 cents become 123,45 €. The [!] shows that "rejected" is asked as
  // a destructive change.
  EXPECT_EQ(rig.asked, QStringList{runsModelText("Abrechnung wurde abgesetzt/zurückgewiesen? [!]: Abrechnungslauf GKV-7 (\"AOK\", 123,45 €).")});
  EXPECT_EQ(rig.statusWrites, QStringList{runsModelText("rejected")});
  EXPECT_EQ(rig.errors, QStringList{runsModelText("Status konnte nicht geändert werden.")});
  EXPECT_EQ(rig.candidateLoads, 1);
  EXPECT_EQ(rig.recounts, 1);
  // After a no the write count stays at 1, so "paid" never reached the source.
  rig.confirmAnswer = false;
  await(rig.model->changeRunStatus(run, runsModelText("paid"), runsModelText("Zahlung eingegangen?")));
  EXPECT_EQ(rig.statusWrites.size(), 1);
}

// Goes through three answers of the creation on one rig: a run, a result that only has issues, and
// nullopt. They lead to a save with a toast, the blocked dialog, and an error message.
TEST(GkvBillingRunsViewModelTest, BillingOneInsurerShowsWhatTheCreationAnswered) {
  RunsRig rig;
  // A warning does not keep a prescription out, an error does. Anna and Ben remain, which gives 2
  // Rezepte and 2 × 50,00 € = 100,00 €; Anna's warning is listed in the question and Cleo does not
  // appear.
  const QList<GkvBillingCandidate> list = {runsModelCandidate(1, "AOK", "Anna", GkvIssueSeverity::warning), runsModelCandidate(2, "AOK", "Ben"),
                                           runsModelCandidate(3, "AOK", "Cleo", GkvIssueSeverity::error)};
  // While a creation runs the tab is busy and a second one does nothing.
  rig.duringCreate = [&rig, list] {
    EXPECT_TRUE(rig.model->state().busy);
    // The busy state has to stop this call early. If it got as far as create, the hook would run
    // again and call itself without end.
    await(rig.model->billInsurer(list));
  };
  await(rig.model->billInsurer(list));
  rig.duringCreate = {};
  // One question, and below one save and one recount: the nested call left no trace.
  ASSERT_EQ(rig.asked.size(), 1);
  EXPECT_EQ(rig.asked[0], runsModelText("Abrechnung erstellen?: 2 Rezepte für \"AOK\" werden zu einer Abrechnung über 100,00 € "
                            "zusammengefasst. Die Nutzdatendatei wird anschließend gespeichert und geht an die "
                            "Datenannahmestelle der Kasse.\n\nBitte vorher prüfen:\n• Anna Muster: Diagnosegruppe fehlt."));
  EXPECT_EQ(rig.saves, 1);
  EXPECT_EQ(rig.infos, QStringList{runsModelText("Abrechnungslauf GKV-5 erstellt.")});
  EXPECT_EQ(rig.recounts, 1);
  EXPECT_FALSE(rig.model->state().busy);

  // No run is set, only an issue; that is how a creation stopped by its own check looks to the
  // model.
  GkvRunCreationResult stopped;
  stopped.issues = {{GkvIssueSeverity::error, runsModelText("file_check"), runsModelText("Prüfung der Abrechnungsdatei: UNZ fehlt")}};
  rig.outcomes.insert(runsModelText("AOK"), stopped);
  await(rig.model->billInsurer(list));
  EXPECT_EQ(rig.blocked, QList<QStringList>{{runsModelText("Prüfung der Abrechnungsdatei: UNZ fehlt")}});
  rig.outcomes.insert(runsModelText("AOK"), std::nullopt);
  await(rig.model->billInsurer(list));
  // Exactly one entry, so the stopped creation before it went to the blocked dialog without an
  // error message as well.
  EXPECT_EQ(rig.errors, QStringList{runsModelText("Abrechnungslauf konnte nicht erstellt werden.")});
  EXPECT_EQ(rig.saves, 1);
}

// Nothing ready to bill: the blocked dialog says why, nothing is asked or made.
TEST(GkvBillingRunsViewModelTest, NothingReadyToBillSaysWhy) {
  struct Case {
    const char* what;
    QList<QList<GkvBillingCandidate>> insurers;
    QStringList texts;
  };
  // The second row is one insurer with an empty list, not an empty set of insurers, so its size is
  // 1 and billInsurer is the call that receives it.
  const Case cases[] = {
      {"one insurer, its prescription blocked", {{runsModelCandidate(3, "AOK", "Cleo", GkvIssueSeverity::error)}},
       {runsModelText("Cleo Muster: LANR fehlt.")}},
      {"one insurer without prescriptions", {{}}, {runsModelText("Es ist kein Rezept abrechnungsreif.")}},
      {"an office whose insurers are all blocked",
       {{runsModelCandidate(3, "AOK", "Cleo", GkvIssueSeverity::error)}, {runsModelCandidate(4, "BKK", "Dora", GkvIssueSeverity::error)}},
       {runsModelText("AOK, Cleo Muster: LANR fehlt."), runsModelText("BKK, Dora Muster: LANR fehlt.")}},
  };
  GkvPaperDestination nord{runsModelText("paper:1"), runsModelText("1"), std::nullopt, runsModelText("Annahme Nord")};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunsRig rig;
    // The number of insurers picks the entry point. The office call puts the insurer's name before
    // the patient's in each text, the single call does not.
    if (c.insurers.size() == 1) await(rig.model->billInsurer(c.insurers.first()));
    else await(rig.model->billAcceptanceOffice(nord, c.insurers));
    EXPECT_EQ(rig.blocked, QList<QStringList>{c.texts});
    EXPECT_TRUE(rig.asked.isEmpty());
    EXPECT_EQ(rig.saves, 0);
    EXPECT_FALSE(rig.model->state().busy);
  }
}

TEST(GkvBillingRunsViewModelTest, BillingAnOfficeCreatesOneRunPerInsurerAndNamesWhatFailed) {
  RunsRig rig;
  // BKK has only a blocked prescription and drops out before the question. AOK with two, IKK, DAK
  // and TK remain: 5 prescriptions of 4 insurers, 5 × 50,00 € = 250,00 €. AOK then gets run 5 and
  // IKK run 6, DAK is stopped and TK throws.
  const QList<QList<GkvBillingCandidate>> insurers = {
      {runsModelCandidate(1, "AOK", "Anna"), runsModelCandidate(2, "AOK", "Ben", GkvIssueSeverity::warning)},
      {runsModelCandidate(3, "BKK", "Cleo", GkvIssueSeverity::error)},
      {runsModelCandidate(4, "IKK", "Dora")},
      {runsModelCandidate(5, "DAK", "Emil")},
      {runsModelCandidate(6, "TK", "Finn")}};
  GkvRunCreationResult stopped;
  stopped.issues = {{GkvIssueSeverity::error, runsModelText("k"), runsModelText("IK fehlt.")}};
  rig.outcomes.insert(runsModelText("DAK"), stopped);
  // TK comes after DAK, so its error message also proves that a stopped insurer does not end the
  // loop.
  rig.throwing.insert(runsModelText("TK"));
  GkvPaperDestination nord{runsModelText("paper:1"), runsModelText("1"), std::nullopt, runsModelText("Annahme Nord")};
  await(rig.model->billAcceptanceOffice(nord, insurers));
  ASSERT_EQ(rig.asked.size(), 1);
  EXPECT_TRUE(rig.asked[0].startsWith(runsModelText("Alle abrechnen?: 5 Rezepte von 4 Kassen (250,00 €). Je Kasse entsteht")))
      << rig.asked[0].toStdString();
  EXPECT_TRUE(rig.asked[0].contains(runsModelText("die Begleitpapiere für \"Annahme Nord\" lassen sich gesammelt drucken.")));
  EXPECT_TRUE(rig.asked[0].endsWith(runsModelText("\n\nBitte vorher prüfen:\n• AOK, Ben Muster: Diagnosegruppe fehlt.")));
  EXPECT_EQ(rig.infos, QStringList{runsModelText("Abrechnungsläufe GKV-5, GKV-6 erstellt.")});
  EXPECT_EQ(rig.errors, QStringList{runsModelText("Für TK ließ sich kein Abrechnungslauf erstellen.")});
  EXPECT_EQ(rig.blocked, QList<QStringList>{{runsModelText("DAK: IK fehlt.")}});
  // Unlike billInsurer, the office call does not save the created files.
  EXPECT_EQ(rig.saves, 0);
  // One recount for the whole batch, not one per insurer.
  EXPECT_EQ(rig.recounts, 1);
  EXPECT_FALSE(rig.model->state().busy);
}

}  // namespace
}  // namespace tolvane
