// The exports' dialogs and the payments pages' registration: the period
// preselected and the warning above 300 invoices, the period chosen in the
// dialog, a save that writes the whole file or nothing under the chosen
// name; the test page of the bank link only in a run that offers it and
// only for administrators; the cache of older prescriptions asks each id
// once and again only after a failure.
#include "ui/tests/support/RecordingToasts.h"
#include "core/ServiceLocator.h"
#include "core/tests/EventDrain.h"
#include "core/tests/TaskWait.h"
#include "payments/exports/ExportDialogs.h"
#include "payments/exports/InvoicePageExports.h"
#include "payments/screens/BankApiDebugPage.h"
#include "payments/screens/BankTransactionDetailViewModel.h"
#include "shell/routing/RouteObject.h"
#include "shell/routing/RoutePages.h"
#include "ui/Launch.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/FileSaving.h"
#include "ui/fields/SelectField.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolvane::payments {
namespace {

// A period without a month is the entry that is not tied to one. The invoices only need to be
// countable, so they carry nothing but ids from 1 upwards.
PdfExportPeriod period(std::optional<DateTime> month, int invoices) {
  PdfExportPeriod p;
  p.month = month;
  for (int i = 0; i < invoices; ++i) {
    Invoice inv;
    inv.id = i + 1;
    p.invoices << inv;
  }
  return p;
}

TEST(PdfExportPeriodDialog, TheNewestMonthIsPreselectedAndAboveThreeHundredItWarns) {
  const DateTime march = DateTime::local(2026, 3, 1);
  EXPECT_EQ(preselectedPdfExportPeriod({}), std::nullopt);
  // The result is an index into the list. Entry 0 has no month and is passed over for March at 1;
  // it is chosen only when no entry has a month, as in the next check, and an empty list gives no
  // index.
  EXPECT_EQ(preselectedPdfExportPeriod({period(std::nullopt, 3), period(march, 2)}), 1);
  EXPECT_EQ(preselectedPdfExportPeriod({period(std::nullopt, 3)}), 0);
  // The limit itself is still fine: 300 gives an empty text, 301 the warning.
  EXPECT_EQ(pdfExportLargePeriodWarning(period(march, 300)), QString());
  EXPECT_EQ(pdfExportLargePeriodWarning(period(march, 301)),
            QStringLiteral("301 Rechnungen: Das Packen kann einige Minuten dauern und braucht viel Speicher. Für die "
                           "Steuerberatung reicht meist ein Monat."));
}

TEST(PdfExportPeriodDialog, TheChosenPeriodComesBackAndCancellingGivesNone) {
  QWidget window;
  window.resize(900, 700);
  window.show();
  // March, at index 1, is preselected and has 301 invoices, one above the limit. February, at
  // index 2, has a single invoice and is told apart by that count below.
  const QList<PdfExportPeriod> periods{period(std::nullopt, 2), period(DateTime::local(2026, 3, 1), 301),
                                       period(DateTime::local(2026, 2, 1), 1)};
  for (const bool save : {true, false}) {
    // The outer optional says whether the callback ran at all, the inner one whether a period was
    // chosen. A cancelled dialog must therefore set the outer and leave the inner empty.
    std::optional<std::optional<PdfExportPeriod>> chosen;
    ui::launch(choosePdfExportPeriod(&window, periods), &window,
               [&](std::optional<PdfExportPeriod> p) { chosen = std::move(p); });
    tolvane::testing::drainPostedEvents();
    ui::AppDialog* dialog = nullptr;
    // Both rounds use the same window, and the first round's dialog may still be among its
    // children, so closed ones are skipped.
    for (ui::AppDialog* d : window.findChildren<ui::AppDialog*>())
      if (!d->isClosed()) dialog = d;
    ASSERT_TRUE(dialog) << save;
    // Preselected March warns; February does not.
    EXPECT_TRUE(dialog->findChild<QWidget*>(QStringLiteral("invoice_pdf_export_large_warning"))->isVisibleTo(dialog))
        << save;
    // Picks by index into the periods: February, which has to hide the warning at once.
    dialog->findChild<ui::SelectFieldBase*>(QStringLiteral("invoice_pdf_export_period"))->choose(2);
    EXPECT_FALSE(dialog->findChild<QWidget*>(QStringLiteral("invoice_pdf_export_large_warning"))->isVisibleTo(dialog));
    if (save)
      dialog->confirm();
    else
      dialog->cancel();
    EXPECT_TRUE(dialog->isClosed()) << save;
    // The dialog closes immediately, but its result reaches the callback only through posted
    // events.
    tolvane::testing::drainPostedEvents();
    ASSERT_TRUE(chosen);
    if (save) {
      ASSERT_TRUE(*chosen);
      EXPECT_EQ((*chosen)->invoices.size(), 1);
    } else {
      EXPECT_FALSE(*chosen);
    }
  }
}

TEST(PdfExport, WithoutCompletedInvoicesItSaysSoAndOpensNoDialog) {
  ServiceLocator locator;
  auto toasts = std::make_shared<testing::RecordingToasts>();
  // The locator holds nothing but the toast service, which is enough because the export stops
  // before it needs anything else.
  locator.registerSingleton<ui::ToastService>(toasts);
  QWidget page;
  tolvane::testing::await(exportCompletedAsPdfZip(&locator, &page, {}, {}));
  ASSERT_EQ(toasts->shown.size(), 1u);
  EXPECT_EQ(toasts->shown[0].kind, QStringLiteral("info"));
  EXPECT_EQ(toasts->shown[0].text, QStringLiteral("Es gibt noch keine abgeschlossenen Rechnungen zum Export."));
}

TEST(ExportSaving, TheChosenFileGetsTheWholeExportAndAFailedWriteIsAnError) {
  QTemporaryDir dir;
  QStringList asked;
  // The dialog stub reads this variable at each call, so changing it steers the three saves below:
  // a writable path, a path in a missing folder, and none.
  std::optional<QString> answer = dir.filePath(QStringLiteral("rechnungen_2026-03.zip"));
  // Replaces the save dialog for the whole process. The stub refers to locals of this test, which
  // is why it is taken out again at the end.
  ui::setSaveFileDialog([&](QPointer<QWidget>, QString title, QString name,
                            QStringList extensions) -> QCoro::Task<std::optional<QString>> {
    asked << title + QLatin1Char('|') + name + QLatin1Char('|') + extensions.join(QLatin1Char(','));
    const std::optional<QString> given = answer;
    co_return given;
  });
  const QByteArray bytes = QByteArrayLiteral("PK\x03\x04 archive");
  const QString target = *answer;
  EXPECT_EQ(tolvane::testing::await(saveInvoiceZipWithDialog(nullptr, QStringLiteral("rechnungen_2026-03.zip"), bytes)),
            target);
  // Read back from disk, since the returned path alone would not show that the content is
  // complete.
  QFile written(target);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), bytes);
  EXPECT_EQ(asked, QStringList{"Rechnungen speichern|rechnungen_2026-03.zip|zip"});

  answer = dir.filePath(QStringLiteral("fehlt/EXTF.csv"));  // a folder that does not exist
  EXPECT_THROW(tolvane::testing::await(saveDatevBatchWithDialog(nullptr, QStringLiteral("DATEV-Export speichern"),
                                                               QStringLiteral("EXTF.csv"), bytes)),
               std::runtime_error);
  // No path means the user cancelled: the save returns nothing and does not throw, unlike the
  // failed write above.
  answer.reset();
  EXPECT_EQ(tolvane::testing::await(saveDatevBatchWithDialog(nullptr, QStringLiteral("DATEV-Export speichern"),
                                                            QStringLiteral("EXTF.csv"), bytes)),
            std::nullopt);
  // The stub's captured locals end with this test, so a later save must not find it still
  // installed.
  ui::setSaveFileDialog({});
}

TEST(BankTestPageRoute, OnlyARunThatOffersItRegistersThePageAndOnlyAdministratorsOpenIt) {
  const QString route = QString::fromLatin1(shell::BankApiDebugRoute::kName);
  // An empty builder removes the route's page, so an earlier registration in the same process
  // cannot spoil the check below.
  shell::registerRoutePage(route, {});
  qunsetenv("TOLVANE_BANK_TEST_PAGE");
  registerBankApiDebugPage(ServiceLocator::instance());
  EXPECT_FALSE(shell::hasRoutePage(route));

  qputenv("TOLVANE_BANK_TEST_PAGE", "1");
  registerBankApiDebugPage(ServiceLocator::instance());
  // The variable matters only while registering: the page stays registered after it is unset, and
  // later tests do not inherit it.
  qunsetenv("TOLVANE_BANK_TEST_PAGE");
  ASSERT_TRUE(shell::hasRoutePage(route));
  // No access session: no administrator, so the permission toast and the
  // page that is not built.
  auto toasts = std::make_shared<testing::RecordingToasts>();
  ServiceLocator::instance().registerSingleton<ui::ToastService>(toasts);
  const shell::BankApiDebugRoute object;
  // The page is built without a parent, so the test has to own it.
  std::unique_ptr<QWidget> page(shell::buildRoutePage({object, false, nullptr}));
  EXPECT_TRUE(dynamic_cast<shell::NotBuiltPage*>(page.get()));
  ASSERT_EQ(toasts->shown.size(), 1u);
  EXPECT_EQ(toasts->shown[0].kind, QStringLiteral("denied"));
  // Route pages and the locator are shared by the whole process; both are put back so the next
  // test starts without them.
  shell::registerRoutePage(route, {});
  ServiceLocator::instance().reset();
}

TEST(PrescriptionDetailsCache, EachIdIsAskedOnceAndAgainOnlyAfterAFailure) {
  QList<QList<qint64>> asked;
  bool fail = true;
  // The request is noted before it can fail, so asked also holds the attempt that threw.
  PrescriptionDetailsCache cache([&](const QList<qint64>& ids) {
    asked << ids;
    if (fail) throw std::runtime_error("database closed");
    QList<PrescriptionWithDetails> out;
    for (qint64 id : ids) {
      Prescription p;
      p.id = id;
      p.deleted = id == 3;
      out << PrescriptionWithDetails{p, {}, {}, {}, {}};
    }
    return out;
  });
  // Id 9 counts as already held by the page's state, so the cache neither asks for it nor keeps
  // it.
  const auto inState = [](qint64 id) { return id == 9; };
  // The request is reduced to {1, 2}: the second 1 is a duplicate and 9 is in the state. As the
  // loader throws, neither id may count as asked.
  EXPECT_THROW(cache.loadMissing({1, 2, 1, 9}, inState), std::runtime_error);
  fail = false;
  // True because something was requested: 1 and 2 again after the failure, and 3 for the first
  // time.
  EXPECT_TRUE(cache.loadMissing({1, 2, 3, 9}, inState));
  // Id 3 came back deleted and is not kept, yet it is not asked for again. Having been asked and
  // being kept are two different things in the cache.
  EXPECT_FALSE(cache.loadMissing({1, 2, 3}, inState));
  EXPECT_EQ(asked, (QList<QList<qint64>>{{1, 2}, {1, 2, 3}}));
  EXPECT_TRUE(cache.get(2));
  EXPECT_FALSE(cache.get(3));  // deleted: not kept
  EXPECT_FALSE(cache.get(9));
}

}  // namespace
}  // namespace tolvane::payments
