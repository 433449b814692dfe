// Cost of a statement import on the backend as the import dialog sends it:
// `import_bank_transactions` in batches of 500 bookings, one after the
// other, on the local backend on a loopback port, in two kinds:
//
// - one-invoice: every booking a credit of 1.00 € whose purpose names the
//   same issued invoice (the invoice's matched bookings grow with every
//   batch, and each batch reads them once);
// - unnamed: the same credits naming no invoice.
//
// Each size starts on an empty practice; the import's time is printed with
// its rows per second, then the growth factors between the sizes (linear:
// 10 and 5):
//
//   BANK IMPORT <kind> rows=<n> ms=<total> rows_per_s=<rate> slowest_batch_ms=<ms>
//   BANK IMPORT <kind> growth 1000->10000=<factor> 10000->50000=<factor>
//
//   bench_bank_statement_import [largest size, default 50000] [one-invoice|unnamed]
//
// TOLVANE_BACKEND_ENGINE=postgresql runs it on a private PostgreSQL server
// (as the backend's tests do).

#include "LocalBackendFixture.h"
#include "core/Json.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace tolvane;
using namespace tolvane::backend;

namespace {

constexpr int kBatch = 500;

struct Run {
  double ms = 0;
  double slowestBatchMs = 0;
};

Run importRows(int rows, bool named) {
  LocalBackendFixture fx;
  const QString token = fx.signIn(fx.admin());
  const qint64 patient =
      fx.backend().insertRow("patient", Json{{"office_id", fx.officeId()}, {"last_name", "Muster"}})["id"].get<qint64>();
  fx.backend().insertRow("invoice", Json{{"office_id", fx.officeId()},
                                         {"patient_id", patient},
                                         {"total_cents", qint64(rows) * 100},
                                         {"status", "issued"},
                                         {"public_invoice_number", "R2603-7"}});
  Run run;
  QElapsedTimer total;
  total.start();
  for (int from = 0; from < rows; from += kBatch) {
    Json batch = Json::array();
    for (int i = from; i < std::min(rows, from + kBatch); ++i)
      batch.push_back(Json{{"hash", toStd(QStringLiteral("h-%1").arg(i))},
                           {"amount", 1.0},
                           {"booking_date", "2026-03-11"},
                           {"purpose", toStd((named ? QStringLiteral("Rechnung R2603-7 Muster %1")
                                                    : QStringLiteral("Überweisung Muster %1"))
                                                 .arg(i))}});
    QElapsedTimer one;
    one.start();
    const HttpResult r = fx.request("POST", QStringLiteral("/functions/v1/import_bank_transactions"),
                                    jsonText(Json{{"rows", batch}}).toUtf8(), token);
    run.slowestBatchMs = std::max(run.slowestBatchMs, double(one.nsecsElapsed()) / 1e6);
    if (r.status != 200 || r.json().value("inserted", Json()) != Json(qint64(batch.size()))) {
      std::fprintf(stderr, "batch at %d: %d %s\n", from, r.status, r.body.constData());
      std::abort();
    }
  }
  run.ms = double(total.nsecsElapsed()) / 1e6;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int largest = argc > 1 ? std::max(kBatch, std::atoi(argv[1])) : 50000;
  std::vector<int> sizes{1000, 10000, 50000};
  sizes.erase(std::remove_if(sizes.begin(), sizes.end(), [&](int n) { return n > largest; }), sizes.end());
  const std::string only = argc > 2 ? argv[2] : "";
  for (const bool named : {true, false}) {
    const char* kind = named ? "one-invoice" : "unnamed";
    if (!only.empty() && only != kind) continue;
    std::vector<double> ms;
    for (const int rows : sizes) {
      const Run run = importRows(rows, named);
      ms.push_back(run.ms);
      std::printf("BANK IMPORT %s rows=%d ms=%.0f rows_per_s=%.0f slowest_batch_ms=%.0f\n", kind, rows, run.ms,
                  rows / (run.ms / 1000.0), run.slowestBatchMs);
      std::fflush(stdout);
    }
    std::printf("BANK IMPORT %s growth", kind);
    for (size_t i = 1; i < sizes.size(); ++i) std::printf(" %d->%d=%.2f", sizes[i - 1], sizes[i], ms[i] / ms[i - 1]);
    std::printf("\n");
  }
  return 0;
}
