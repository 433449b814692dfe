// Public invoice numbers issued per second by one and by eight clients of
// one practice at once, side by side in one run, through the local backend
// on loopback (the embedded file, or PostgreSQL with --postgres). Each
// client issues its own drafts; every number goes through the practice's
// one counter. Usage:
//   bench_invoice_numbers [invoices per client, default 60] [--postgres]
#include "LocalBackend.h"
#include "LocalBackendFixture.h"
#include "PrivatePostgres.h"
#include "core/Json.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <atomic>
#include <barrier>
#include <cstdio>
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

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int perClient = 60;
  bool postgres = false;
  for (int i = 1; i < argc; ++i) {
    const QString a = QString::fromLocal8Bit(argv[i]);
    if (a == QLatin1String("--postgres")) postgres = true;
    else perClient = std::max(1, a.toInt());
  }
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
    return 1;
  }
  std::atomic<int> failures{0};
  const double single = issuePerSecond(server, token, one, failures);
  const double parallel = issuePerSecond(server, token, eight, failures);
  if (failures.load() > 0) {
    std::fprintf(stderr, "invoice_numbers: %d numbers were refused\n", failures.load());
    return 1;
  }
  std::printf("INVOICE NUMBERS per_s_1=%.0f per_s_8=%.0f engine=%s invoices=%d\n", single, parallel,
              postgres ? "postgresql" : "file", perClient * 8);
  return 0;
}
