// Cost of a statement import on the backend as the import dialog sends it:
// `import_bank_transactions` in batches of 500 bookings, one after the
// other, on the local backend on a loopback port, in two kinds:
//
// - one-invoice: every booking a credit of 1.00 € whose purpose names the
//   same issued invoice (the invoice's matched bookings grow with every
//   batch; each batch reads the invoice's kept net once);
// - unnamed: the same credits naming no invoice.
//
// Each size starts on an empty practice, on the SQLite file and, where a
// PostgreSQL server can be started (as the backend's tests start one), on
// PostgreSQL 15. The import's time is printed with its rows per second,
// then the growth factors between the sizes with the goal of linear
// growth (10 and 5, a run at most half as much again), then for each kind
// how many times the file's time PostgreSQL took at the largest size, with
// its goal of at most twice:
//
//   BANK IMPORT <engine> <kind> rows=<n> ms=<total> rows_per_s=<rate> slowest_batch_ms=<ms>
//   BANK IMPORT <engine> <kind> growth 1000->10000=<factor> 10000->50000=<factor> goal …: met|not met
//   BANK IMPORT <kind> postgresql/file=<factor> goal …: met|not met
//
//   bench_bank_statement_import [largest size, default 50000] [one-invoice|unnamed] [file|postgresql]

#include "Goal.h"
#include "core/Json.h"
#include "server/LocalBackendFixture.h"
#include "server/PrivatePostgres.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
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
  const std::string onlyEngine = argc > 3 ? argv[3] : "";
  std::vector<const char*> engines{"file"};
  if (PrivatePostgres::unavailableReason().isEmpty()) engines.push_back("postgresql");
  else std::printf("BANK IMPORT postgresql skipped: %s\n", qPrintable(PrivatePostgres::unavailableReason()));
  const double linear[] = {10.0, 5.0};
  std::map<std::string, std::map<std::string, double>> largestMs;  // kind -> engine -> ms
  for (const char* engine : engines) {
    if (!onlyEngine.empty() && onlyEngine != engine) continue;
    // The fixture starts its server on the engine this names.
    qputenv("TOLVANE_BACKEND_ENGINE", engine);
    for (const bool named : {true, false}) {
      const char* kind = named ? "one-invoice" : "unnamed";
      if (!only.empty() && only != kind) continue;
      std::vector<double> ms;
      for (const int rows : sizes) {
        const Run run = importRows(rows, named);
        ms.push_back(run.ms);
        std::printf("BANK IMPORT %s %s rows=%d ms=%.0f rows_per_s=%.0f slowest_batch_ms=%.0f\n", engine, kind, rows,
                    run.ms, rows / (run.ms / 1000.0), run.slowestBatchMs);
        std::fflush(stdout);
      }
      largestMs[kind][engine] = ms.back();
      QString line = QStringLiteral("BANK IMPORT %1 %2 growth").arg(QLatin1String(engine), QLatin1String(kind));
      bool met = true;
      QStringList over;
      for (size_t i = 1; i < sizes.size(); ++i) {
        const double factor = ms[i] / ms[i - 1];
        line += QStringLiteral(" %1->%2=%3").arg(sizes[i - 1]).arg(sizes[i]).arg(factor, 0, 'f', 2);
        if (factor > 1.5 * linear[i - 1]) {
          met = false;
          over << QStringLiteral("%1->%2 above %3").arg(sizes[i - 1]).arg(sizes[i]).arg(1.5 * linear[i - 1]);
        }
      }
      line += bench::verdict(QStringLiteral("linear growth (10 and 5, at most half as much again)"), met,
                             over.join(QStringLiteral(", ")));
      std::printf("%s\n", qPrintable(line));
      std::fflush(stdout);
    }
  }
  for (const auto& [kind, byEngine] : largestMs) {
    if (!byEngine.count("file") || !byEngine.count("postgresql")) continue;
    const double ratio = byEngine.at("postgresql") / byEngine.at("file");
    std::printf("BANK IMPORT %s postgresql/file=%.2f%s\n", kind.c_str(), ratio,
                qPrintable(bench::verdict(QStringLiteral("PostgreSQL within 2 times the file engine"), ratio <= 2.0)));
  }
  return 0;
}
