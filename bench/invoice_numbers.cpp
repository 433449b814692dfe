// Public invoice numbers issued per second by one and by eight clients of
// one practice at once, side by side in one run, through the local backend
// on loopback (the embedded file, or PostgreSQL with --postgres). Each
// client issues its own drafts; every number goes through the practice's
// one counter. Usage:
//   bench_invoice_numbers [invoices per client, default 60] [--postgres]
#include "Goal.h"
#include "core/Json.h"
#include "server/LocalBackend.h"
#include "server/LocalBackendFixture.h"
#include "server/PrivatePostgres.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <atomic>
#include <barrier>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

using namespace tolvane;
using namespace tolvane::backend;

namespace {

// Issues `perClient` invoices from each of `clients` threads; numbers per second.
double issuePerSecond(LocalBackendThread& server, const QString& token, const std::vector<std::vector<qint64>>& ids,
                      std::atomic<int>& failures) {
  std::barrier start(std::ptrdiff_t(ids.size()) + 1);
  std::vector<std::thread> threads;
  for (const auto& mine : ids) {
    threads.emplace_back([&, mine] {
      start.arrive_and_wait();
      for (qint64 id : mine) {
        const HttpResult r = httpRequest(server.baseUrl(), server.anonKey(), "POST", "/rest/v1/rpc/assign_public_invoice_number",
                                         jsonText(Json{{"p_invoice_id", id}}).toUtf8(), token);
        if (r.status != 200) ++failures;
      }
    });
  }
  QElapsedTimer timer;
  start.arrive_and_wait();
  timer.start();
  for (auto& t : threads) t.join();
  qint64 total = 0;
  for (const auto& mine : ids) total += qint64(mine.size());
  return double(total) * 1000.0 / std::max<qint64>(1, timer.elapsed());
}

struct Rates {
  double single = 0;
  double parallel = 0;
};

// Numbers issued per second by one client and by eight on a fresh practice of
// the given engine; nothing when a sign-in or a number was refused.
std::optional<Rates> measure(bool postgres, int perClient) {
  QTemporaryDir dir;
  LocalBackendOptions options;
  options.dataDir = dir.path();
  options.fastPasswordHashing = true;
  if (postgres) options.database = PrivatePostgres::shared().createDatabase();
  LocalBackendThread server(options);
  server.start();

  PracticeAccount admin;
  std::vector<std::vector<qint64>> one(1), eight(8);
  server.invoke([&](LocalBackend& b) {
    admin = b.createPractice("admin@praxis-a.test", "passwort-a-123");
    const qint64 patient = b.insertRow("patient", Json{{"office_id", admin.officeId}, {"first_name", "Eva"}})["id"].get<qint64>();
    auto draft = [&] {
      const qint64 id = b.insertRow("invoice", Json{{"office_id", admin.officeId}, {"patient_id", patient},
                                                    {"status", "draft"}, {"total_cents", 100}})["id"].get<qint64>();
      b.insertRow("invoice_item", Json{{"invoice_id", id}, {"office_id", admin.officeId}, {"quantity", 1},
                                       {"unit_price_cents", 100}, {"total_cents", 100}});
      return id;
    };
    for (int i = 0; i < perClient * 8; ++i) one[0].push_back(draft());
    for (auto& mine : eight)
      for (int i = 0; i < perClient; ++i) mine.push_back(draft());
  });
  const Json credentials{{"email", toStd(admin.email)}, {"password", toStd(admin.password)}};
  const HttpResult signedIn = httpRequest(server.baseUrl(), server.anonKey(), "POST", "/auth/v1/token?grant_type=password",
                                          jsonText(credentials).toUtf8());
  const QString token = fromStd(signedIn.json().value("access_token", std::string()));
  if (token.isEmpty()) {
    std::fprintf(stderr, "invoice_numbers: no sign-in (%d)\n", signedIn.status);
    return std::nullopt;
  }
  std::atomic<int> failures{0};
  Rates rates;
  rates.single = issuePerSecond(server, token, one, failures);
  rates.parallel = issuePerSecond(server, token, eight, failures);
  if (failures.load() > 0) {
    std::fprintf(stderr, "invoice_numbers: %d numbers were refused\n", failures.load());
    return std::nullopt;
  }
  std::printf("INVOICE NUMBERS per_s_1=%.0f per_s_8=%.0f engine=%s invoices=%d\n", rates.single, rates.parallel,
              postgres ? "postgresql" : "file", perClient * 8);
  std::fflush(stdout);
  return rates;
}

}  // namespace

// Without --postgres the file engine alone (the goal is then not judged);
// with it the file engine first and PostgreSQL after it in the same run, so
// that both stand on the same machine's minute.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int perClient = 60;
  bool postgres = false;
  for (int i = 1; i < argc; ++i) {
    const QString a = QString::fromLocal8Bit(argv[i]);
    if (a == QLatin1String("--postgres")) postgres = true;
    else perClient = std::max(1, a.toInt());
  }
  const QString goal = QStringLiteral("PostgreSQL as many numbers a second as the file at eight clients");
  const std::optional<Rates> file = measure(false, perClient);
  if (!file) return 1;
  if (!postgres) {
    std::printf("INVOICE NUMBERS ratio=-; goal %s: not judged (PostgreSQL not run: pass --postgres)\n",
                qPrintable(goal));
    return 0;
  }
  const std::optional<Rates> pg = measure(true, perClient);
  if (!pg) return 1;
  const double ratio = pg->parallel / std::max(file->parallel, 1e-9);
  std::printf("INVOICE NUMBERS ratio=%.2f%s\n", ratio,
              qPrintable(tolvane::bench::verdict(goal, ratio >= 1.0, QStringLiteral("%1×").arg(ratio, 0, 'f', 2))));
  return 0;
}
