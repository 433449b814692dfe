// The consent facts of a large practice: 20,000 patients with three
// signatures each (privacy text, an older and a newer consent, the newer
// recording a consent block), a consent text with two blocks, judged again
// after one new signature, as the appointment list's feed does after every
// write, printed beside a full recomputation of every signature in the same
// run; both must give the same patients. Usage:
//   bench_consent_status_bench [rounds, default 20] [divisor of the sizes, default 1]
#include "Goal.h"
#include "model/ConsentCurrency.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

using namespace tolvane;
using namespace tolvane::officedocs;

namespace {

double median(QList<double> v) {
  std::sort(v.begin(), v.end());
  return v.isEmpty() ? 0 : v[v.size() / 2];
}

PatientSignature signature(qint64 id, qint64 patient, const char* type, const QString& version, const DateTime& at,
                           const QString& blockHash = {}) {
  PatientSignature s;
  s.id = id;
  s.patientId = patient;
  s.documentType = QString::fromLatin1(type);
  s.documentVersion = version;
  s.signedAt = at;
  if (!blockHash.isEmpty()) s.proposedData = Json{{"document_blocks", {{"lymph", blockHash.toStdString()}}}};
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 20;
  const qint64 div = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 1;
  const qint64 nPatients = 20000 / div;

  Office office;
  office.name = QStringLiteral("Praxis Muster");
  office.email = QStringLiteral("info@praxis.example");
  OfficeDocument consent;
  consent.id = 1;
  consent.type = QStringLiteral("einwilligung");
  consent.contentChangedAt = DateTime::local(2026, 2, 1);
  consent.consentBlocks = QStringLiteral(
      R"([{"id":"lymph","title":"Lymphdrainage","content":"Fragen an {{email}}","treatment_ids":[7]},
          {"id":"dry","title":"Dry Needling","content":"Text","treatment_ids":[9]}])");
  const QList<OfficeDocument> documents{consent};
  const QString ds = documentVersionOf(QStringLiteral("datenschutz"), documents, office);
  const QString ew = documentVersionOf(QStringLiteral("einwilligung"), documents, office);
  const QString hash = consentBlockHash(*parseConsentBlock(*parseJsonText(
                                            QStringLiteral(R"({"id":"lymph","title":"Lymphdrainage","content":"Fragen an {{email}}"})"))),
                                        office);

  QList<PatientSignature> rows;
  qint64 id = 0;
  for (qint64 p = 1; p <= nPatients; ++p) {
    rows << signature(++id, p, "datenschutz", ds, DateTime::local(2026, 1, 10));
    rows << signature(++id, p, "einwilligung", QStringLiteral("ew-old"), DateTime::local(2025, 6, 1));
    // Every fourth patient signed the consent before its text changed.
    rows << signature(++id, p, "einwilligung", p % 4 ? ew : QStringLiteral("ew-before"),
                      p % 4 ? DateTime::local(2026, 3, 1) : DateTime::local(2026, 1, 20), hash);
  }

  ConsentCurrencyIndex kept;
  kept.rebuild(documents, office, rows);
  QList<double> update, full;
  qsizetype listed = 0;
  for (int r = 0; r < rounds; ++r) {
    // One new consent signature of a patient who was outdated.
    const qint64 patient = 4 * (1 + (r % (nPatients / 4)));
    const PatientSignature fresh = signature(++id, patient, "einwilligung", ew, DateTime::local(2026, 3, 2 + r % 20), hash);
    rows << fresh;
    QElapsedTimer t;
    t.start();
    kept.update({fresh}, {});
    const QList<qint64> ids = kept.currentPatientIds();
    const QList<ConsentBlockStatus> blocks = kept.blockStatus();
    update << double(t.nsecsElapsed()) / 1e6;
    listed = ids.size();

    // The baseline judges every signature again.
    t.restart();
    ConsentCurrencyIndex again;
    again.rebuild(documents, office, rows);
    const QList<qint64> fullIds = again.currentPatientIds();
    full << double(t.nsecsElapsed()) / 1e6;
    if (fullIds != ids || again.blockStatus() != blocks) {
      std::printf("FAIL the update and the full recomputation differ (%lld against %lld patients)\n",
                  qlonglong(ids.size()), qlonglong(fullIds.size()));
      return 1;
    }
  }
  const double ms = median(update);
  std::printf("CONSENT STATUS one_signature_ms=%.3f full_recompute_ms=%.2f patients=%lld signatures=%lld current=%lld "
              "rounds=%d%s\n",
              ms, median(full), qlonglong(nPatients), qlonglong(rows.size()), qlonglong(listed), rounds,
              qPrintable(tolvane::bench::verdict(QStringLiteral("under 16 ms of work for one new signature"), ms < 16.0,
                                                 QStringLiteral("%1 ms").arg(ms, 0, 'f', 3))));
  return 0;
}
