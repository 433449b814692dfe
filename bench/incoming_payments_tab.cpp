// The invoices page's incoming payments tab as a user meets it: the real tab
// over a real SQLCipher file with 20,000 bookings against 5,000 invoices,
// fed by the bookings' and invoices' watched lists, in a window of
// 1400 × 900. Prints the time from the tab's creation to its first painted
// screen of rows (it opens with "Keine Rechnung" chosen: the bookings without
// an invoice and those that still need the practice), and from a click on
// the status chip "Keine Rechnung" (off: all the tab lists, the debits the
// practice paid itself left out; on again: the opening's rows) until the
// events it posted are handled and the window is painted again. Runs on the
// offscreen platform unless QT_QPA_PLATFORM says otherwise.
//
//   bench_incoming_payments_tab [bookings] [rounds]   (default 20000 and 5; medians)
//
// Goal: the first screen and each click under 50 ms. A floor of the same
// run: the tab's own sorting and filtering of the bookings (no widget), which
// every click does whatever the list costs.
#include "BankBookings.h"
#include "BenchMain.h"
#include "PatientPagePractice.h"
#include "payments/BankTransactionRules.h"
#include "payments/screens/IncomingPayments.h"
#include "payments/screens/IncomingPaymentsTab.h"
#include "ui/fields/Choices.h"
#include "ui/page/TableView.h"
#include "ui/text/ThemedText.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

using namespace tolvane;
using namespace tolvane::payments;
using bench::bookings;
using bench::invoices;

namespace {

void drain() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

// Waits until the tab's list shows `rows` rows; false after 60 s, with the
// count it showed then.
bool waitForRows(QWidget& window, int rows) {
  QElapsedTimer guard;
  guard.start();
  for (;;) {
    auto* list = window.findChild<IncomingPaymentsList*>();
    if (list && list->rowCount() == rows) return true;
    if (guard.elapsed() > 60000) {
      std::fprintf(stderr, "the tab shows %d rows\n", list ? list->rowCount() : -1);
      return false;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
}

ui::ChoiceChip* chip(QWidget& window, const QString& label) {
  auto* field = window.findChild<ui::ChoiceChipsField*>(QStringLiteral("bank_status_filter"));
  return field ? field->chip(label) : nullptr;
}

// A click on the chip, then its posted work and a painted window.
double clickOnce(QWidget& window, const QString& label) {
  ui::ChoiceChip* target = chip(window, label);
  if (!target) {
    std::fprintf(stderr, "no chip %s\n", qPrintable(label));
    std::exit(1);
  }
  const QPointF at = QRectF(target->rect()).center();
  QElapsedTimer timer;
  timer.start();
  {
    bench::ProfiledSection profiled;
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
    drain();
    window.repaint();
  }
  return double(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  tuneAllocatorForLargeLists();
  (void)db::configureSqliteLibrary();
  QApplication app(argc, argv);
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

  FieldCipher::install(bench::kBenchKey);
  QTemporaryDir dir;
  auto database = std::make_unique<db::AppDatabase>(db::currentSchemaSource());
  database->open(dir.filePath(QStringLiteral("payments.db")), bench::kBenchKey);
  const QList<Invoice> invoiceRows = invoices(5000);
  const QList<BankTransaction> bookingRows = bookings(count, 5000);
  db::invoiceDao(*database).insertAllOrReplace(invoiceRows);
  db::bankTransactionDao(*database).insertAllOrReplace(bookingRows);

  BackendClient client{BackendSettings{QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("bench"),
                                       std::chrono::milliseconds(1000)}};
  ServiceLocator locator;
  locator.registerSingleton<BackendClient>(std::shared_ptr<BackendClient>(&client, [](BackendClient*) {}));
  locator.registerSingleton<ui::ToastService>(std::make_shared<bench::QuietToasts>());
  db::registerTableAccessObjects(locator, *database);
  registerDataLayerServices(locator);
  locator.registerSingleton<BankTransactionService>(
      std::make_shared<BankTransactionService>(*locator.get<EntityRepository>()));

  // The rows the tab lists: the debits the practice paid itself are none;
  // what still needs the practice is listed whatever is chosen.
  QHash<qint64, qint64> totals;
  for (const Invoice& i : invoiceRows)
    if (i.id && !i.deleted) totals.insert(*i.id, i.totalCents);
  const QHash<qint64, qint64> receivedRows = receivedCentsByInvoice(bookingRows);
  const int listed = int(shownIncomingPayments(bookingRows, {}, totals, receivedRows).size());
  const int unmatched =
      int(shownIncomingPayments(bookingRows, {QStringLiteral("unmatched")}, totals, receivedRows).size());

  // The floor: the tab's own filter and order of the bookings, no widget.
  std::vector<double> floorMs;
  for (int i = 0; i < rounds; ++i) {
    QElapsedTimer t;
    t.start();
    const QHash<qint64, qint64> received = receivedCentsByInvoice(bookingRows);
    const QList<BankTransaction> shown =
        shownIncomingPayments(bookingRows, {QStringLiteral("unmatched")}, totals, received);
    floorMs.push_back(double(t.nsecsElapsed()) / 1e6);
    if (shown.size() != unmatched || (received.isEmpty() && count > 10)) std::abort();
  }

  std::vector<double> openMs, onMs, offMs;
  for (int r = 0; r < rounds; ++r) {
    QWidget window;
    window.resize(1400, 900);
    auto* layout = new QVBoxLayout(&window);
    window.show();
    drain();
    QElapsedTimer timer;
    timer.start();
    std::optional<bench::ProfiledSection> profiled(std::in_place);
    auto* tab = new IncomingPaymentsTab(locator, &window);
    layout->addWidget(tab);
    if (!waitForRows(window, unmatched)) {
      std::fprintf(stderr, "the tab did not show %d rows\n", unmatched);
      return 1;
    }
    drain();
    window.repaint();
    openMs.push_back(double(timer.nsecsElapsed()) / 1e6);
    profiled.reset();
    if (r == 0)
      if (auto* table = window.findChild<ui::TableView*>(QStringLiteral("incoming_payments_table")))
        std::fprintf(stderr, "the table: %d px high of %d, in a window %d px high\n", table->height(),
                     table->heightForWidth(table->width()), window.height());

    tab->setFilterShown(true);
    drain();
    window.repaint();
    offMs.push_back(clickOnce(window, QStringLiteral("Keine Rechnung")));
    if (window.findChild<IncomingPaymentsList*>()->rowCount() != listed) {
      std::fprintf(stderr, "the chip did not clear\n");
      return 1;
    }
    onMs.push_back(clickOnce(window, QStringLiteral("Keine Rechnung")));
    if (window.findChild<IncomingPaymentsList*>()->rowCount() != unmatched) {
      std::fprintf(stderr, "the chip did not filter\n");
      return 1;
    }
    std::fprintf(stderr, "round %d: open %.1f ms, chip on %.1f ms, off %.1f ms\n", r + 1, openMs.back(), onMs.back(),
                 offMs.back());
  }
  const double open = bench::medianOf(openMs), on = bench::medianOf(onMs), off = bench::medianOf(offMs);
  std::printf("INCOMING PAYMENTS TAB bookings=%d listed=%d shown_on=%d open_ms=%.1f chip_on_ms=%.1f chip_off_ms=%.1f floor_ms=%.2f\n",
              count, listed, unmatched, open, on, off, bench::medianOf(floorMs));
  // The tab is a screen like any other: it opens within a frame; a chip's
  // click refilters and repaints the list, under 50 ms.
  std::printf("INCOMING PAYMENTS GOALS open_ms=%.1f click_ms=%.1f%s;%s\n", open, std::max(on, off),
              qPrintable(bench::verdict(QStringLiteral("the tab opened within a frame (16 ms)"), open < 16,
                                        QStringLiteral("%1 ms").arg(open, 0, 'f', 1))),
              qPrintable(bench::verdict(QStringLiteral("each click under 50 ms"), on < 50 && off < 50,
                                        QStringLiteral("%1 ms").arg(std::max(on, off), 0, 'f', 1))));
  return 0;
}
