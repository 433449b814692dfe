// The run behind "Importieren": the intro once, the file, the table, the
// backend's proposal or the headers' one, the dialog, the batches, the
// messages, and the importing flag on every end; then the same run over the
// real local backend, whose column function is not available here.
#include "../../data/tests/RepositoryFixture.h"
#include "core/tests/TaskWait.h"
#include "data/client/FunctionsClient.h"
#include "payments/import/BankImportFlow.h"

#include <gtest/gtest.h>

namespace tolvane::payments {
namespace {

using tolvane::testing::await;
using F = BankImportField;

// The account holder's line stands above the real header, so the run has to find the header row
// first. Below it are one credit and one debit, and both count as bookings, hence the "2 Umsätze"
// in the messages.
const QByteArray kStatement =
    "Kontoinhaber;Praxis Muster\r\n"
    "Buchungstag;Verwendungszweck;Betrag;Name\r\n"
    "02.03.2026;R2603-7;60,00;Erika Muster\r\n"
    "03.03.2026;Strom;-12,50;Stadtwerke\r\n";

// Stands in for everything around the flow: the fields above `batches` and `failBatch` steer a
// run, the others record what it did. The tests compare the records after the run has ended.
struct ImportRun {
  bool seen = false;
  bool introAnswer = true;
  int introsShown = 0;
  std::optional<BankImportFile> file = BankImportFile{QStringLiteral("umsaetze.csv"), kStatement};
  std::optional<Json> mappingAnswer;  // none: the function fails
  bool confirm = true;
  QList<int> batches;
  int failBatch = 0;  // 1-based; 0: none fails
  QList<bool> importing;
  QStringList messages;
  // What the dialog was handed.
  QHash<QString, F> proposal;
  // Stays unset as long as the mapping dialog was never opened, which is different from false, the
  // headers' proposal.
  std::optional<bool> byServer;

  // The lambdas capture `this`, so the ImportRun must stay in place and outlive the run that uses
  // its hooks. Calling hooks() again continues with the same records, which the intro test relies
  // on.
  BankImportHooks hooks() {
    BankImportHooks h;
    h.introSeen = [this] { return seen; };
    h.markIntroSeen = [this] { seen = true; };
    h.showIntro = [this]() -> QCoro::Task<bool> {
      ++introsShown;
      co_return introAnswer;
    };
    h.pickFile = [this] { return file; };
    h.setImporting = [this](bool on) { importing << on; };
    // The function name separates the two uses: the column mapping answers from `mappingAnswer`,
    // and any other name is taken as a batch of rows.
    h.call = [this](QString name, Json body) -> QCoro::Task<Json> {
      if (name == QStringLiteral("map_bank_import_columns")) {
        if (!mappingAnswer) throw std::runtime_error("not_available");
        co_return *mappingAnswer;
      }
      // The size is noted before the failure is thrown, so a failed batch appears in `batches` as
      // well. Its position after the append is what makes `failBatch` 1-based.
      batches << int(body["rows"].size());
      if (batches.size() == failBatch) throw std::runtime_error("500");
      co_return Json{{"ok", true}, {"inserted", body["rows"].size()}, {"duplicates", 0}};
    };
    // Records the proposal but parses with its own fixed columns, so a test of the proposal cannot
    // change how many bookings are imported. Files used with it need the headers "Buchungstag" and
    // "Betrag" to yield any.
    h.showMapping = [this](StatementTable table, QHash<QString, F> p,
                           bool server) -> QCoro::Task<std::optional<StatementParseResult>> {
      proposal = p;
      byServer = server;
      if (!confirm) co_return std::nullopt;
      co_return parseStatementRows(table, {{F::bookingDate, "Buchungstag"}, {F::amount, "Betrag"}}, QDate(2026, 3, 15));
    };
    h.info = [this](QString t) { messages << QStringLiteral("info: ") + t; };
    h.warning = [this](QString t) { messages << QStringLiteral("warning: ") + t; };
    h.error = [this](QString t, std::exception_ptr) { messages << QStringLiteral("error: ") + t; };
    // A fixed day keeps the runs independent of the clock; it matches the date the dialog's parse
    // uses.
    h.today = [] { return QDate(2026, 3, 15); };
    return h;
  }
};

// Declining still marks the intro as seen, but ends that run before a file is read: no importing
// flag and no dialog.
TEST(BankImportFlow, TheIntroShowsOnceAndOnlyItsConfirmGoesOn) {
  ImportRun run;
  run.introAnswer = false;
  await(runBankImport(run.hooks()));
  EXPECT_EQ(run.introsShown, 1);
  EXPECT_TRUE(run.seen);
  EXPECT_TRUE(run.importing.isEmpty());
  EXPECT_FALSE(run.byServer);
  // The next press goes to the file at once.
  await(runBankImport(run.hooks()));
  // `introAnswer` is still false here, so the second run gets through only because the intro is
  // not asked again.
  EXPECT_EQ(run.introsShown, 1);
  EXPECT_EQ(run.messages, QStringList{"info: 2 Umsätze importiert."});
  // The list spans both runs; the single pair comes from the second, as the first added nothing.
  EXPECT_EQ(run.importing, (QList<bool>{true, false}));
}

TEST(BankImportFlow, EachEndOfTheRunSaysWhatItShould) {
  // What is not read says which files are.
  const QString noTable = QStringLiteral(
      "warning: In der Datei wurde keine Tabelle mit Umsätzen erkannt. Gelesen werden Kontoauszüge als CSV-Datei "
      "oder als Excel-Arbeitsmappe (.xlsx) mit einer Kopfzeile über den Umsätzen.");
  // `importingSet` tells the ends before the flag is raised from those after it. A missing and an
  // empty file both end before it and without a message; a file with content raises it even if no
  // table is found.
  const struct {
    const char* name;
    std::function<void(ImportRun&)> setUp;
    QStringList messages;
    bool importingSet;
  } cases[] = {
      {"no file", [](ImportRun& r) { r.file.reset(); }, {}, false},
      {"an empty file", [](ImportRun& r) { r.file->bytes.clear(); }, {}, false},
      {"no table", [](ImportRun& r) { r.file->bytes = "a;b\r\n1;2\r\n"; }, {noTable}, true},
      {"cancelled dialog", [](ImportRun& r) { r.confirm = false; }, {}, true},
      {"nothing recognised",
       [](ImportRun& r) { r.file->bytes = "Buchungstag;Betrag;Name\r\nkein;Datum;x\r\n"; },
       {"warning: Es wurden keine Umsätze erkannt."},
       true},
      {"a failed batch", [](ImportRun& r) { r.failBatch = 1; }, {"error: Der Import ist fehlgeschlagen."}, true},
  };
  for (const auto& c : cases) {
    ImportRun run;
    run.seen = true;
    c.setUp(run);
    await(runBankImport(run.hooks()));
    EXPECT_EQ(run.messages, c.messages) << c.name;
    // Once raised, the flag must come down again exactly once, whether the run was cancelled,
    // found nothing or failed.
    const QList<bool> expected = c.importingSet ? QList<bool>{true, false} : QList<bool>{};
    EXPECT_EQ(run.importing, expected) << c.name;
  }
}

// Covers three answers to the mapping request: a thrown error, a usable mapping and a malformed
// one. Only the usable one may reach the dialog as the server's proposal.
TEST(BankImportFlow, TheBackendsProposalIsMergedAndItsFailureFallsBackToTheHeaders) {
  ImportRun failing;
  failing.seen = true;
  // `mappingAnswer` is unset, so the mapping call throws. The run must swallow that and go on with
  // the headers alone.
  await(runBankImport(failing.hooks()));
  EXPECT_EQ(failing.byServer, false);
  EXPECT_EQ(failing.proposal,
            (QHash<QString, F>{{"Buchungstag", F::bookingDate}, {"Verwendungszweck", F::purpose},
                               {"Betrag", F::amount}, {"Name", F::counterpartyName}}));

  // The backend names two columns (one under a padded name); the rest come
  // from the headers unless their field is taken.
  ImportRun answering;
  answering.seen = true;
  // "Buchungstag" takes valueDate although its header suggests bookingDate, so the server wins for
  // a header it names. " Betrag " matches after trimming. "nope" is no known field, so "Name" gets
  // counterpartyName from its header, as does "Verwendungszweck" its purpose.
  answering.mappingAnswer = Json{{"mapping", {{"Buchungstag", "valueDate"}, {" Betrag ", "amount"}, {"Name", "nope"}}}};
  await(runBankImport(answering.hooks()));
  EXPECT_EQ(answering.byServer, true);
  EXPECT_EQ(answering.proposal,
            (QHash<QString, F>{{"Buchungstag", F::valueDate}, {"Verwendungszweck", F::purpose},
                               {"Betrag", F::amount}, {"Name", F::counterpartyName}}));
  // An answer without a mapping object counts as none.
  ImportRun odd;
  odd.seen = true;
  // `mapping` is a string here, so the answer is an object but its mapping is not.
  odd.mappingAnswer = Json{{"mapping", "Buchungstag"}};
  await(runBankImport(odd.hooks()));
  EXPECT_EQ(odd.byServer, false);
}

TEST(BankImportFlow, AFailedLaterBatchNamesWhatTheEarlierOnesStored) {
  // 1200 rows split into batches of 500, 500 and 200. The third fails, so the message has to name
  // the 1000 bookings of the first two.
  QByteArray big = "Buchungstag;Betrag;Name\r\n";
  for (int i = 1; i <= 1200; ++i) big += QStringLiteral("02.03.2026;%1,00;Person %1\r\n").arg(i).toUtf8();
  ImportRun run;
  run.seen = true;
  run.file->bytes = big;
  run.failBatch = 3;
  await(runBankImport(run.hooks()));
  EXPECT_EQ(run.batches, (QList<int>{500, 500, 200}));
  EXPECT_EQ(run.messages, QStringList{"error: Der Import ist fehlgeschlagen. Bis dahin: 1000 Umsätze importiert. Ein "
                                      "erneuter Import überspringt schon vorhandene Umsätze."});
  EXPECT_EQ(run.importing, (QList<bool>{true, false}));
}

// `stillShown` turns false while the dialog is open. After that the run may neither send a batch
// nor show a message.
TEST(BankImportFlow, AButtonGoneMeanwhileEndsTheRunSilently) {
  ImportRun run;
  run.seen = true;
  bool shown = true;
  BankImportHooks h = run.hooks();
  h.stillShown = [&shown] { return shown; };
  h.showMapping = [&](StatementTable, QHash<QString, F>, bool) -> QCoro::Task<std::optional<StatementParseResult>> {
    shown = false;
    // An empty result, not nullopt: a nullopt would end the run as a cancelled dialog and leave
    // the check of `stillShown` untested.
    co_return StatementParseResult{};
  };
  await(runBankImport(std::move(h)));
  EXPECT_TRUE(run.messages.isEmpty());
  EXPECT_TRUE(run.batches.isEmpty());
  // The flag is raised but not lowered, because the button it belongs to is gone.
  EXPECT_EQ(run.importing, QList<bool>{true});
}

// nullopt means the answer is unusable, while an empty hash means it was usable but named no known
// field. The result is keyed by the table's own header, so the answer's "Betrag" comes back under
// " Betrag" with its blank.
TEST(ServerMapping, TheAnswerIsReadPerHeaderByNameThenTrimmed) {
  const QStringList headers{"Datum", " Betrag", "Name"};
  const struct {
    const char* name;
    Json answer;
    std::optional<QHash<QString, F>> expected;
  } cases[] = {
      {"no object", Json::array(), std::nullopt},
      {"mapping no object", Json{{"mapping", Json::array()}}, std::nullopt},
      {"by name and trimmed",
       Json{{"mapping", {{"Datum", "bookingDate"}, {"Betrag", "amount"}}}},
       QHash<QString, F>{{"Datum", F::bookingDate}, {" Betrag", F::amount}}},
      {"null and unknown keys are none",
       Json{{"mapping", {{"Datum", nullptr}, {"Name", "iban"}}}},
       QHash<QString, F>{}},
  };
  for (const auto& c : cases) EXPECT_EQ(serverMappingFromAnswer(c.answer, headers), c.expected) << c.name;
}

// ---- over the local backend ----

class BankImportBackendTest : public tolvane::testing::RepositoryTest {
 protected:
  // Signs in before each test, ahead of any call to the backend.
  void SetUp() override { signIn(); }
  // Sends the flow's calls to the real backend client. The lambda holds it through a QPointer, so
  // it does not own the fixture's client.
  BankStatementImporter::CallFunction backendCall() {
    QPointer<BackendClient> c(&client);
    return [c](QString name, Json body) -> QCoro::Task<Json> {
      QCoro::Task<FunctionResponse> calling = invokeEdgeFunction(c, std::move(name), std::move(body));
      const FunctionResponse response = co_await std::move(calling);
      co_return response.data.json;
    };
  }
};

// Two passes import the same statement into the same backend. The first stores both bookings; the
// second finds both and inserts none.
TEST_F(BankImportBackendTest, TheHeadersProposalStandsInForTheUnavailableFunctionAndASecondImportFindsAllStored) {
  for (const QString& expected : {QStringLiteral("info: 2 Umsätze importiert."),
                                  QStringLiteral("info: 0 Umsätze importiert, 2 schon vorhanden.")}) {
    // A fresh ImportRun for each pass keeps messages and records apart, so only the backend's
    // stored rows carry over.
    ImportRun run;
    run.seen = true;
    BankImportHooks h = run.hooks();
    // Only the calls are real; the file, the dialog and the messages still come from ImportRun.
    h.call = backendCall();
    await(runBankImport(std::move(h)));
    EXPECT_EQ(run.byServer, false);
    EXPECT_EQ(run.proposal.value(QStringLiteral("Betrag")), F::amount);
    EXPECT_EQ(run.messages, QStringList{expected});
  }
  // Counting the rows themselves shows that the second pass added no copies, whatever its message
  // says.
  EXPECT_EQ(backendRows(QStringLiteral("bank_transaction")).size(), 2u);
}

}  // namespace
}  // namespace tolvane::payments
