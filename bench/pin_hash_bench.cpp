// One unlock-PIN hash (12000 rounds of SHA-256 from "salt:PIN") against its
// baseline in the same run: 12000 plain SHA-256 calls over 32 bytes. The
// difference is what the hash adds beyond the digests themselves; both are
// what every PIN check and every PIN change costs on the UI thread.
#include "BenchMain.h"
#include "core/PinHash.h"

#include <QCryptographicHash>

#include <benchmark/benchmark.h>

namespace {

void BM_HashUnlockPin(benchmark::State& state) {
  const QString salt = QStringLiteral("q3Vx-9_AbCdEfGhIjKlMnA==");
  for (auto _ : state) benchmark::DoNotOptimize(tolvane::hashUnlockPin(QStringLiteral("4821"), salt));
}
BENCHMARK(BM_HashUnlockPin)->Unit(benchmark::kMillisecond);

void BM_PlainSha256Times12000(benchmark::State& state) {
  QByteArray bytes(32, 'x');
  for (auto _ : state) {
    for (int i = 0; i < 12000; ++i) bytes = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_PlainSha256Times12000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // No time is set for the PIN check: the figure is printed beside what it
  // stands for, not judged against a goal of this benchmark's own making.
  return tolvane::bench::runBenchmarks(
      argc, argv, {}, {},
      {{"BM_HashUnlockPin",
        QStringLiteral("one unlock's or PIN change's hash on the UI thread; BM_PlainSha256Times12000 above is its "
                       "digests alone"),
        0}});
}
