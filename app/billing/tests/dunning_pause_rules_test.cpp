/*
 * Runs one table of cases through both dunning decisions. The overview's isDunningSuspended gets
 * maps keyed by invoice id, the detail's isDunningPaused gets the facts of the single invoice;
 * both are built from the same row and compared with the same expected value, so a rule changed on
 * one side only fails here.
 */
#include "billing/DunningPauseRules.h"
#include "billing/detail/InvoiceDetailRules.h"
#include "billing/overview/InvoiceOverviewRules.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// A fixed moment, so the ages in days and hours below do not depend on the clock.
const DateTime kPauseNow = DateTime::local(2026, 3, 20, 10);

// The overview's list and the invoice detail decide the paused dunning of
// the same invoice from their own inputs; they must agree case by case.
TEST(DunningPause, TheOverviewAndTheDetailAgreeOnEveryCase) {
  // What the cases share: automatic dunning is on and 50,00 € were invoiced. A row replaces the
  // connection status and adds its own dates and payments.
  Office base;
  base.autoSendDunning = true;
  base.bankConnectionStatus = QStringLiteral("connected");
  Invoice issued;
  issued.id = 5;
  issued.totalCents = 5000;
  issued.status = QStringLiteral("issued");
  issued.createdAt = DateTime::local(2026, 2, 1, 9);

  struct Case {
    const char* what;
    QString connection;
    std::optional<int> reminderDaysAgo;
    bool dunned;
    qint64 received;
    std::optional<qint64> fetchedHoursAgo;  // none: never fetched (or not read yet)
    bool failed;
    bool paused;
  };
  // A bad link or stale data pauses a dunning only when one would otherwise go out. With
  // "expired", a reminder 14 days old pauses and one of 13 days does not; 4999 of 5000 cents
  // received still pauses for the open cent, 5000 does not.
  const Case cases[] = {
      {"fresh data: the dunning goes out", "connected", 14, false, 0, 1, false, false},
      {"another spelling of the status is no link", " Connected ", 14, false, 0, 1, false, true},
      {"never fetched or not read yet", "connected", 14, false, 0, std::nullopt, false, true},
      {"fetched 25 hours ago", "connected", 14, false, 0, 25, false, true},
      {"the last fetch failed", "connected", 14, false, 0, 1, true, true},
      {"no connected link", "expired", 14, false, 0, 1, false, true},
      {"not yet due", "expired", 13, false, 0, 1, false, false},
      {"dunned already", "expired", 14, true, 0, 1, false, false},
      {"paid in full", "expired", 14, false, 5000, 1, false, false},
      {"a part paid", "expired", 14, false, 4999, 1, false, true},
      {"no reminder", "expired", std::nullopt, false, 0, 1, false, false},
  };
  for (const Case& c : cases) {
    Office office = base;
    office.bankConnectionStatus = c.connection;
    std::optional<DateTime> fetched;
    // 25 hours become 90000 seconds before kPauseNow. Without a value `fetched` stays empty, which
    // both sides must take as not fresh.
    if (c.fetchedHoursAgo) fetched = kPauseNow.addSeconds(-*c.fetchedHoursAgo * 3600);

    billing::PaymentStageContext ctx;
    ctx.office = office;
    ctx.bank.lastFetchedAt = fetched;
    ctx.bank.hasLastError = c.failed;
    // The key 5 is the id of `issued`; under another key the overview would find no reminder for
    // it.
    if (c.reminderDaysAgo) ctx.messages.lastPaymentReminderAt.insert(5, kPauseNow.addDays(-*c.reminderDaysAgo));
    if (c.dunned) ctx.messages.lastDunningAt.insert(5, kPauseNow.addDays(-1));
    // Zero adds no entry here and leaves the figure below untouched, so "nothing received" is
    // tested as missing data, not as a stored 0.
    if (c.received) ctx.receivedCentsByInvoice.insert(5, c.received);
    EXPECT_EQ(billing::isDunningSuspended(ctx, issued, kPauseNow), c.paused) << "overview: " << c.what;

    InvoiceMessageFacts facts;
    if (c.reminderDaysAgo) facts.lastReminderAt = kPauseNow.addDays(-*c.reminderDaysAgo);
    if (c.dunned) facts.lastDunningAt = kPauseNow.addDays(-1);
    InvoicePaymentFigures figures;
    if (c.received) figures.receivedCents = c.received;
    const BankSyncFacts sync{true, fetched, c.failed};
    EXPECT_EQ(isDunningPaused(issued, &office, facts, figures, sync, kPauseNow), c.paused) << "detail: " << c.what;
  }
}

}  // namespace
}  // namespace tolvane
