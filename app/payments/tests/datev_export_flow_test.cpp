// The run of a DATEV export: one file per year offered earliest first, the
// stamps only after a file was saved and one time for the whole run, the
// cancelled dialog, failed stamps and the messages.
#include "core/tests/TaskWait.h"
#include "payments/exports/DatevExportFlow.h"

#include <gtest/gtest.h>

namespace tolvane::payments {
namespace {

using tolvane::testing::await;

// The total follows the id, so invoice 3 has 3000 cents. With exported set, the invoice carries an
// earlier stamp, which makes the flow leave it out.
Invoice exportInvoice(qint64 id, DateTime created, bool exported = false) {
  Invoice i;
  i.id = id;
  i.publicInvoiceNumber = QStringLiteral("R-%1").arg(id);
  i.createdAt = created;
  i.totalCents = 1000 * id;
  i.status = QStringLiteral("paid");
  if (exported) i.datevExportedAt = DateTime::utc(2025, 1, 1);
  return i;
}

// Stands in for the outside of one run: each hook writes down what it was given and answers from
// the fields below. The hooks point back to this object, so it has to live until the run has been
// awaited.
struct ExportRun {
  QStringList titles;
  QStringList fileNames;
  QList<QByteArray> files;
  QList<QPair<qint64, Json>> stamps;
  QStringList messages;
  QList<bool> busy;
  // Compared with the number of files saved so far: 0 cancels the first dialog, 1 lets one file
  // through and cancels the second, and 99 is more than any case here reaches.
  int saveAnswers = 99;   // dialogs answered with a path; later ones are cancelled
  QSet<qint64> refusedStamps;
  bool failPreparing = false;

  DatevExportHooks hooks() {
    DatevExportHooks h;
    // The busy state is the last value set, and a run that never set one counts as idle. A test
    // can therefore fake a running export by adding true beforehand.
    h.isBusy = [this] { return !busy.isEmpty() && busy.last(); };
    h.setBusy = [this](bool b) { busy << b; };
    // A throw inside the coroutine reaches whoever awaits the row, which is how a failed
    // preparation gets into the flow.
    h.prepareRow = [this](Invoice i) -> QCoro::Task<DatevInvoiceRow> {
      if (failPreparing) throw std::runtime_error("items unreadable");
      co_return DatevInvoiceRow{i, 0, QStringLiteral("Patient %1").arg(*i.id)};
    };
    h.save = [this](QString title, QString name, QByteArray bytes) -> QCoro::Task<std::optional<QString>> {
      titles << title;
      fileNames << name;
      // Title and name are noted before this check, so a cancelled dialog still shows in titles
      // but adds no file.
      if (files.size() >= saveAnswers) co_return std::nullopt;
      files << bytes;
      co_return QStringLiteral("/tmp/") + name;
    };
    h.stamp = [this](qint64 id, Json fields) -> QCoro::Task<bool> {
      // Noted before the answer, so a refused stamp counts as an attempt too.
      stamps << qMakePair(id, fields);
      co_return !refusedStamps.contains(id);
    };
    h.info = [this](QString t) { messages << QStringLiteral("info: ") + t; };
    h.error = [this](QString t, std::exception_ptr) { messages << QStringLiteral("error: ") + t; };
    // The fixed day gives the 20250114 at the end of the file names.
    h.now = [] { return DateTime::local(2025, 1, 14, 9, 0); };
    return h;
  }
};

// Deliberately unsorted: 2024 comes before 2023, invoice 3 before the older invoice 2, and invoice
// 4 is already exported. That leaves three invoices in two years.
const QList<Invoice> kTwoYears = {exportInvoice(3, DateTime::local(2024, 11, 2)), exportInvoice(1, DateTime::local(2023, 5, 1)),
                                  exportInvoice(2, DateTime::local(2024, 2, 3)),
                                  exportInvoice(4, DateTime::local(2024, 3, 3), true)};

TEST(DatevExportFlow, EachYearIsOfferedEarliestFirstAndStampedWithOneTimeOnceSaved) {
  ExportRun run;
  await(runDatevExport(kTwoYears, run.hooks()));
  EXPECT_EQ(run.titles, (QStringList{QStringLiteral("DATEV-Export 2023 speichern"), QStringLiteral("DATEV-Export 2024 speichern")}));
  EXPECT_EQ(run.fileNames, (QStringList{QStringLiteral("EXTF_Buchungsstapel_2023_20250114.csv"),
                                        QStringLiteral("EXTF_Buchungsstapel_2024_20250114.csv")}));
  ASSERT_EQ(run.files.size(), 2);
  EXPECT_TRUE(run.files[1].contains("\"R-3\"") && run.files[1].contains("\"R-2\"") && !run.files[1].contains("\"R-1\""));
  EXPECT_FALSE(run.files[1].contains("\"R-4\""));  // exported before
  // The stamp is the run's own time in UTC, equal for both years' invoices, not the moment of each
  // save.
  const Json stamp{{"datev_exported_at", toStd(DateTime::local(2025, 1, 14, 9, 0).toUtc().toIso8601String())}};
  // Invoice 1 comes first because 2023 is saved first; 3 before 2 shows that the given order is
  // kept within a year.
  EXPECT_EQ(run.stamps, (QList<QPair<qint64, Json>>{{1, stamp}, {3, stamp}, {2, stamp}}));
  EXPECT_EQ(run.messages, (QStringList{QStringLiteral("info: 3 Rechnungen als DATEV-Buchungsstapel exportiert.")}));
  EXPECT_EQ(run.busy, (QList<bool>{true, false}));

  // With a single year, neither the title nor the file name carries it.
  ExportRun single;
  await(runDatevExport({exportInvoice(7, DateTime::local(2024, 6, 1))}, single.hooks()));
  EXPECT_EQ(single.titles, (QStringList{QStringLiteral("DATEV-Export speichern")}));
  EXPECT_EQ(single.fileNames, (QStringList{QStringLiteral("EXTF_Buchungsstapel_20250114.csv")}));
}

TEST(DatevExportFlow, ACancelledDialogEndsTheRunAndOnlySavedYearsAreStamped) {
  const struct {
    const char* name;
    int saved;
    QSet<qint64> refused;
    int stamps;
    QStringList messages;
  } cases[] = {
      {"first dialog cancelled", 0, {}, 0, {}},
      {"second dialog cancelled", 1, {}, 1, {QStringLiteral("info: 1 von 3 Rechnungen exportiert (Export abgebrochen).")}},
      {"a stamp refused", 99, {2}, 3,
       {QStringLiteral("error: Export gespeichert, aber 1 von 3 Rechnungen konnten nicht als \"Exportiert\" markiert "
                       "werden.")}},
  };
  // Only invoice 1 belongs to 2023, so a cancel at the second dialog leaves 1 of 3 exported. In
  // the last case both files are saved and all three stamps are tried, of which invoice 2's is
  // refused.
  for (const auto& c : cases) {
    ExportRun run;
    run.saveAnswers = c.saved;
    run.refusedStamps = c.refused;
    await(runDatevExport(kTwoYears, run.hooks()));
    EXPECT_EQ(run.stamps.size(), c.stamps) << c.name;
    EXPECT_EQ(run.messages, c.messages) << c.name;
    // The busy flag goes up and down exactly once, also when the run ends early.
    EXPECT_EQ(run.busy, (QList<bool>{true, false})) << c.name;
  }
}

TEST(DatevExportFlow, NothingToExportAFailureAndARunningExport) {
  ExportRun none;
  await(runDatevExport({exportInvoice(4, DateTime::local(2024, 3, 3), true)}, none.hooks()));
  EXPECT_EQ(none.messages, (QStringList{QStringLiteral("info: Alle abgeschlossenen Rechnungen sind bereits exportiert.")}));
  // An empty selection is reported before the flag is ever raised.
  EXPECT_TRUE(none.busy.isEmpty());

  ExportRun failing;
  failing.failPreparing = true;
  await(runDatevExport(kTwoYears, failing.hooks()));
  EXPECT_EQ(failing.messages, (QStringList{QStringLiteral("error: DATEV-Export fehlgeschlagen.")}));
  // Rows are prepared before a dialog opens, so a failure there never asks for a file name.
  EXPECT_TRUE(failing.titles.isEmpty());
  EXPECT_EQ(failing.busy, (QList<bool>{true, false}));

  ExportRun running;
  // Looks like an export in progress; the second run then returns without a dialog or a message.
  running.busy << true;
  await(runDatevExport(kTwoYears, running.hooks()));
  EXPECT_TRUE(running.titles.isEmpty());
  EXPECT_TRUE(running.messages.isEmpty());
}

}  // namespace
}  // namespace tolvane::payments
