// One page of the practice's change history as the settings tab builds it:
// 50 rows of 20 changed fields each, half of the values encrypted, mapped
// (decrypting the label and every old and new value) and turned into the
// headline and detail lines. Beside it, the baseline: decoding the same
// JSON text alone. Prints
//   HISTORY page ms=<per page> baseline_ms=<decoding per page>
// Usage: bench_history_page [rounds, default 40]
#include "Goal.h"
#include "history/AuditEntry.h"
#include "history/AuditService.h"
#include "history/AuditTexts.h"
#include "model/FieldCipher.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

using namespace tolvane;
using namespace tolvane::history;

namespace {

std::string pageText() {
  FieldCipher& cipher = FieldCipher::instance();
  Json rows = Json::array();
  for (int r = 0; r < kAuditPageSize; ++r) {
    Json changes = Json::object();
    for (int f = 0; f < 20; ++f) {
      const QString field = f % 4 == 0 ? QStringLiteral("price_cents")
                                       : QStringLiteral("field_%1").arg(f);
      Json change;
      if (f % 2 == 1) {
        change["old"] = cipher.encryptValue(QStringLiteral("alter Wert %1").arg(f)).toStdString();
        change["new"] = cipher.encryptValue(QStringLiteral("neuer Wert %1").arg(f)).toStdString();
      } else {
        change["old"] = 4500 + f;
        change["new"] = 5000 + f;
      }
      changes[(field + QString::number(f)).toStdString()] = change;
    }
    rows.push_back(Json{{"id", r + 1},
                        {"table_name", "patient"},
                        {"record_id", r + 100},
                        {"operation", "update"},
                        {"subject_label", ("Max " + cipher.encryptValue(QStringLiteral("Muster")).toStdString())},
                        {"changes", changes},
                        {"actor_name", "Eva Berg"},
                        {"actor_role", "admin"},
                        {"source", nullptr},
                        {"created_at", "2025-03-05T08:00:00.000Z"}});
  }
  return rows.dump();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
  FieldCipher::install(QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"));
  const std::string text = pageText();
  const DateTime now = DateTime::now();
  const TherapistNames names{{3, QStringLiteral("Eva Berg")}};

  qint64 lines = 0;
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < rounds; ++i) {
    const Json rows = Json::parse(text);
    for (const Json& row : rows) {
      const AuditEntry e = AuditEntry::fromRow(row, now);
      lines += auditHeadline(e).size();
      for (const AuditLine& l : auditDetailLines(e, names)) lines += l.text.size();
    }
  }
  const double pageMs = double(timer.nsecsElapsed()) / 1e6 / rounds;

  qint64 decoded = 0;
  timer.restart();
  for (int i = 0; i < rounds; ++i) decoded += qint64(Json::parse(text).size());
  const double baselineMs = double(timer.nsecsElapsed()) / 1e6 / rounds;

  std::printf("HISTORY page ms=%.2f baseline_ms=%.2f (rows=%d fields=20 lines=%lld decoded=%lld)%s\n", pageMs,
              baselineMs, kAuditPageSize, static_cast<long long>(lines), static_cast<long long>(decoded),
              qPrintable(tolvane::bench::verdict(QStringLiteral("a page inside one 60 Hz frame (16 ms)"), pageMs < 16,
                                                 QStringLiteral("%1 ms").arg(pageMs, 0, 'f', 2))));
  return 0;
}
