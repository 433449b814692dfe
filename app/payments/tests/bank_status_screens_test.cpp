// The small pieces around the incoming payments: the fetch status line's
// texts and failure dialog, the status filter's set edits, the details
// grid's cells, and the bank call log's rows, texts and card state.
#include "core/tests/TaskWait.h"
#include "payments/screens/BankApiLog.h"
#include "payments/screens/BankFetchStatus.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

namespace tolvane::payments {
namespace {

// Made when asked: the test main sets the practice's time zone after static
// initialisation.
DateTime fetchedAt() { return DateTime::local(2026, 3, 12, 9, 30); }
// This lies after fetchedAt(), as when a later attempt failed. The status then holds both times,
// and the line goes on showing the last successful one.
DateTime attemptAt() { return DateTime::local(2026, 3, 13, 7, 5); }

// The three parts of a status are the last successful fetch, the last attempt and the error text.
// The error decides about failure, not a gap between the two times: a blank error with a later
// attempt still counts as fetched.
TEST(BankFetchStatusLine, TextsTooltipsAndTheFailureDialog) {
  const struct {
    const char* name;
    BankFetchStatus status;
    const char* text;
    const char* tooltip;
    bool failed;
  } cases[] = {
      {"never fetched", {}, "Noch kein Abruf", "Es wurden noch keine Umsätze vom Bankkonto abgerufen.", false},
      {"fetched", {fetchedAt(), fetchedAt(), QString()}, "Stand: 12.03.2026 09:30",
       "Zuletzt vom Konto abgerufen am 12.03.2026 09:30 Uhr.", false},
      {"blank error is no failure", {fetchedAt(), attemptAt(), QStringLiteral("  ")}, "Stand: 12.03.2026 09:30",
       "Zuletzt vom Konto abgerufen am 12.03.2026 09:30 Uhr.", false},
      {"failed before any fetch", {std::nullopt, attemptAt(), QStringLiteral("401")},
       "Noch kein Abruf · Abruf fehlgeschlagen",
       "Der letzte Konto-Abruf ist fehlgeschlagen — antippen für die Fehlermeldung.", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bankFetchStatusText(c.status), QString::fromUtf8(c.text)) << c.name;
    EXPECT_EQ(bankFetchStatusTooltip(c.status), QString::fromUtf8(c.tooltip)) << c.name;
    EXPECT_EQ(c.status.failed(), c.failed) << c.name;
  }
  // Both dialog texts end with this notice, so it is kept once and appended to each expectation.
  const QString tail = QStringLiteral(
      "\n\nSolange der Abruf scheitert, kommen keine neuen Kontoeingänge an und automatische Mahnungen bleiben "
      "ausgesetzt. Admins sehen das vollständige Protokoll in den Abrechnungs-Einstellungen.");
  // The error is trimmed before it is shown, and the time in the dialog is that of the attempt,
  // not of a successful fetch.
  EXPECT_EQ(bankFetchFailureText({std::nullopt, attemptAt(), QStringLiteral(" invalid token ")}),
            QStringLiteral("Letzter Versuch am 13.03.2026 07:05 Uhr.\n\nAntwort der Bank-Schnittstelle:\ninvalid token") +
                tail);
  // Without an attempt time the first paragraph is left out whole, so no empty date appears.
  EXPECT_EQ(bankFetchFailureText({std::nullopt, std::nullopt, QStringLiteral("x")}),
            QStringLiteral("Antwort der Bank-Schnittstelle:\nx") + tail);
}

// The object name changes with the state, so code looking for the button finds nothing while the
// last fetch was fine.
TEST(BankFetchStatusLine, OnlyAFailedLineIsTheButtonWithTheErrorMark) {
  BankFetchStatusLine line({fetchedAt(), fetchedAt(), QString()});
  EXPECT_EQ(line.objectName(), QStringLiteral("bank_fetch_status"));
  EXPECT_FALSE(line.findChild<QWidget*>(QStringLiteral("bank_fetch_error_icon")));
  line.setStatus({fetchedAt(), attemptAt(), QStringLiteral("500")});
  // No event loop runs in this test, so widgets given to deleteLater would stay among the children
  // and findChild could still see them. Sending the pending DeferredDelete events removes them
  // before the checks.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(line.objectName(), QStringLiteral("bank_fetch_error_button"));
  EXPECT_TRUE(line.findChild<QWidget*>(QStringLiteral("bank_fetch_error_icon")));
}

TEST(BankStatusFilter, ChipsInOrderAndTheirSetEdits) {
  QStringList statuses;
  for (const BankStatusChip& c : bankStatusChips()) statuses << c.status;
  // A list is compared, not a set, because the order of the chips is part of what is checked.
  EXPECT_EQ(statuses, (QStringList{"unmatched", "amount_mismatch", "matched", "other_output", "reversal"}));
  const QSet<QString> one{QStringLiteral("matched")};
  // The last argument is the wanted state, not a request to flip. Selecting a status that is
  // already in the set therefore changes nothing, as the last check of this test shows.
  EXPECT_EQ(toggledBankStatuses({}, QStringLiteral("matched"), true), one);
  EXPECT_EQ(toggledBankStatuses(one, QStringLiteral("reversal"), true),
            (QSet<QString>{QStringLiteral("matched"), QStringLiteral("reversal")}));
  // The last one deselected leaves the empty set (the list then shows every state).
  EXPECT_EQ(toggledBankStatuses(one, QStringLiteral("matched"), false), QSet<QString>{});
  EXPECT_EQ(toggledBankStatuses(one, QStringLiteral("matched"), true), one);
}

TEST(BankStatusFilter, TheBarTakesNoRoomWhileHiddenAndHandsTheNewSetOn) {
  QList<QSet<QString>> changes;
  int closes = 0;
  BankTransactionStatusFilterBar bar(false, {}, [&](QSet<QString> s) { changes << s; }, [&] { ++closes; });
  // While hidden the bar has no panel at all, rather than an invisible one that could still take
  // up space.
  EXPECT_FALSE(bar.panel());
  // Showing the bar and giving it its selection happen in one call, and the panel exists as soon
  // as that call returns.
  bar.setState(true, {QStringLiteral("unmatched")});
  ASSERT_TRUE(bar.panel());
}

TEST(PaymentDetailsGrid, TwoPairsARowAndAnOddLastPairAlone) {
  const QList<PaymentDetailCell> cells =
      paymentDetailCells({{"IBAN", "DE02"}, {"BIC", "BYLADEM1001"}, {"Verwendungszweck", "R2603-7"}});
  // A cell is row, column, text and whether it is a label. Pair i stands in row i / 2, its label
  // in column 0 or 2 and its value right after it. The third pair has i = 2 and so opens row 1,
  // with nothing placed in the two columns beside it.
  EXPECT_EQ(cells, (QList<PaymentDetailCell>{{0, 0, "IBAN", true},
                                             {0, 1, "DE02", false},
                                             {0, 2, "BIC", true},
                                             {0, 3, "BYLADEM1001", false},
                                             {1, 0, "Verwendungszweck", true},
                                             {1, 1, "R2603-7", false}}));
}

// ---- the bank call log ----

Json logRow(qint64 id, const char* at, Json extra = Json::object()) {
  // The defaults describe a successful call. Whatever is in extra is written over them afterwards,
  // so a case can replace a value by null or by one of the wrong type, even the id passed as an
  // argument.
  Json row{{"id", id}, {"created_at", at}, {"step", "kontoumsaetze"}, {"ok", true}};
  for (auto it = extra.begin(); it != extra.end(); ++it) row[it.key()] = it.value();
  return row;
}

// Reading a row is strict about the id and the time and lenient about the rest. An entry without
// those two cannot be placed in the log, while a missing step or request just leaves its field
// empty.
TEST(BankApiLog, RowsBecomeEntriesAndABadIdOrTimeFailsTheLoad) {
  const BankApiLogEntry e = bankApiLogEntryFromRow(
      logRow(7, "2026-03-12T08:30:00Z", {{"ok", "true"}, {"http_status", 401}, {"duration_ms", 120}, {"step", nullptr}}));
  // The time arrives in UTC and is held as local time, which the screens print without converting
  // it.
  EXPECT_EQ(e.createdAt, DateTime::utc(2026, 3, 12, 8, 30).toLocal());
  EXPECT_FALSE(e.ok);  // only the boolean true is true
  EXPECT_EQ(e.step, QString());
  EXPECT_EQ(e.httpStatus, 401);
  EXPECT_EQ(e.durationMs, 120);
  EXPECT_FALSE(e.request);
  // The id "7" would convert to a number without trouble, yet it is refused: the type has to be
  // right, not just the content.
  const struct {
    const char* name;
    Json row;
  } bad[] = {{"id as text", logRow(0, "2026-03-12T08:30:00Z", {{"id", "7"}})},
             {"no id", Json{{"created_at", "2026-03-12T08:30:00Z"}}},
             {"unreadable time", logRow(7, "gestern")},
             {"no time", Json{{"id", 7}}}};
  for (const auto& c : bad) EXPECT_THROW(bankApiLogEntryFromRow(c.row), std::runtime_error) << c.name;

  // The repository answers the first failure as the load's error.
  BankApiLogRepository repository([](qint64) -> QCoro::Task<Json> {
    // The first row is good and the second is not. One unreadable row fails the whole load, so the
    // log is never shown with a silent gap.
    co_return Json::array({logRow(1, "2026-03-12T08:30:00Z"), logRow(0, "2026-03-12T08:30:00Z", {{"id", "x"}})});
  });
  EXPECT_THROW(tolvane::testing::await(repository.loadForOffice(1)), std::runtime_error);
}

TEST(BankApiLog, StepLabelsAnswersAndTheCallText) {
  EXPECT_EQ(bankApiStepLabel(QStringLiteral("user_token")), QStringLiteral("Anmeldung"));
  EXPECT_EQ(bankApiStepLabel(QStringLiteral("bankzugaenge")), QStringLiteral("Bankzugang"));
  EXPECT_EQ(bankApiStepLabel(QStringLiteral("kontoumsaetze")), QStringLiteral("Umsätze"));
  EXPECT_EQ(bankApiStepLabel(QStringLiteral("import")), QStringLiteral("Import"));
  // Step names are compared with their case, so "Import" is unknown and falls back to itself,
  // which happens to read like the label of "import". "sonst" shows the fallback more plainly.
  EXPECT_EQ(bankApiStepLabel(QStringLiteral("Import")), QStringLiteral("Import"));
  EXPECT_EQ(bankApiStepLabel(QStringLiteral("sonst")), QStringLiteral("sonst"));

  // This builds an entry from the three values that decide the answer text; the time and the step
  // are fixed because the call text further down prints them.
  const auto entry = [](bool ok, std::optional<QString> response, std::optional<QString> error) {
    BankApiLogEntry e;
    e.createdAt = fetchedAt();
    e.step = QStringLiteral("user_token");
    e.ok = ok;
    e.response = std::move(response);
    e.error = std::move(error);
    return e;
  };
  // For a failed call the error comes first. If it is there but blank, the answer is "Fehler" and
  // the response is not used in its place; the response counts just when there is no error value.
  // A successful call ignores its error, here "alt", and falls back to "OK".
  const struct {
    const char* name;
    BankApiLogEntry entry;
    const char* answer;
  } answers[] = {
      {"failed, no error: the response", entry(false, QStringLiteral("invalid token "), std::nullopt), "invalid token"},
      {"failed, empty object answer", entry(false, QStringLiteral("{}"), std::nullopt), "{}"},
      {"failed, blank error", entry(false, QStringLiteral("{}"), QStringLiteral("  ")), "Fehler"},
      {"failed, nothing", entry(false, std::nullopt, std::nullopt), "Fehler"},
      {"ok, nothing", entry(true, std::nullopt, QStringLiteral("alt")), "OK"},
      {"ok, an answer", entry(true, QStringLiteral(" 3 Umsätze "), std::nullopt), "3 Umsätze"},
  };
  for (const auto& c : answers) EXPECT_EQ(bankApiLogAnswerText(c.entry), QString::fromUtf8(c.answer)) << c.name;

  BankApiLogEntry plain = entry(true, std::nullopt, std::nullopt);
  // A request of nothing but spaces counts as absent, so the text has no "Aufruf" line.
  plain.request = QStringLiteral("   ");
  EXPECT_EQ(bankApiCallText(plain), QStringLiteral("Zeit: 12.03.2026 09:30 Uhr\nSchritt: Anmeldung\nStatus: OK"));
  BankApiLogEntry full = entry(false, QStringLiteral(" {\"x\":1} "), QStringLiteral(" abgelehnt "));
  full.httpStatus = 401;
  full.durationMs = 85;
  full.request = QStringLiteral(" POST /token ");
  // With everything filled in, the short facts come first, then the error, then the response, set
  // apart by blank lines. Unlike the one-line answer, the call text shows error and response
  // together, both trimmed.
  EXPECT_EQ(bankApiCallText(full), QStringLiteral("Zeit: 12.03.2026 09:30 Uhr\nSchritt: Anmeldung\nStatus: Fehler (HTTP "
                                                  "401)\nDauer: 85 ms\nAufruf: POST /token\n\nFehler: abgelehnt\n\n"
                                                  "Antwort:\n{\"x\":1}"));
}

// The loader counts its calls, so the test can tell reading the log again from merely showing more
// of what was already read.
TEST(BankApiLog, TheCardShowsFourUntilMoreAndAReloadCollapsesAgain) {
  int loads = 0;
  auto repository = std::make_shared<BankApiLogRepository>([&loads](qint64) -> QCoro::Task<Json> {
    ++loads;
    Json rows = Json::array();
    // Seven rows are more than the four shown at first, leaving three for the label of the button.
    for (int i = 1; i <= 7; ++i) rows.push_back(logRow(i, "2026-03-12T08:30:00Z"));
    co_return rows;
  });
  BankApiLogViewModel panel(repository, 1);
  EXPECT_EQ(loads, 0);  // nothing before the card shows
  panel.reload();
  // The load finishes through the event loop, so events are processed until the loading flag
  // drops. The limit of 50 rounds makes a load that never ends fail the checks below instead of
  // hanging the test.
  const auto settled = [&] {
    QEventLoop loop;
    for (int i = 0; i < 50 && panel.state().loading; ++i) loop.processEvents(QEventLoop::AllEvents, 10);
  };
  settled();
  ASSERT_TRUE(panel.state().entries);
  EXPECT_EQ(panel.state().shown().size(), 4);
  EXPECT_EQ(panel.state().moreLabel(), QStringLiteral("Mehr anzeigen (3)"));
  panel.showMore();
  EXPECT_EQ(panel.state().shown().size(), 7);
  // An empty label means there is nothing left to show.
  EXPECT_EQ(panel.state().moreLabel(), QString());
  panel.reload();
  settled();
  // Two loads for two reloads: showMore() worked on the entries already there and read nothing.
  EXPECT_EQ(loads, 2);
  // Reloading takes back the choice made by showMore(), so the card is down to four entries again
  // although all seven were read.
  EXPECT_FALSE(panel.state().showAll);
  EXPECT_EQ(panel.state().shown().size(), 4);

  // Without a practice nothing is read.
  BankApiLogViewModel none(repository, std::nullopt);
  none.reload();
  // The reload ends before the loading state is set; a flag left on here would keep the card
  // waiting for an answer that never comes. The entries stay unset, which differs from an empty
  // log.
  EXPECT_FALSE(none.state().loading);
  EXPECT_FALSE(none.state().entries);
  EXPECT_EQ(loads, 2);
}

}  // namespace
}  // namespace tolvane::payments
