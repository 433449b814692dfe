// The navigation's open-item counts over a large practice: 20,000 patients,
// 30,000 prescriptions (statutory, two thirds with expired validity) and
// 5,000 proposals, recomputed after one change of a prescription, as the
// counter does after every change. Prints the recompute beside a baseline
// that counts every patient again (what keeping the counts between changes
// avoids). Both clocks hold the list of prescriptions as the counter is
// handed it after the change, besides the count. Usage:
//   bench_pending_items [rounds, default 20] [divisor of the sizes, default 1]
#include "Goal.h"
#include "records/PendingItems.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

using namespace tolvane;
using namespace tolvane::records;

namespace {

DateTime at(int y, int m, int d, int h = 0) { return DateTime::local(y, m, d, h); }

Shared<PrescriptionWithDetails> prescription(qint64 id, qint64 patient, bool expired) {
  PrescriptionWithDetails p;
  p.prescription.edit().id = id;
  p.prescription.edit().patientId = patient;
  p.prescription.edit().formType = QStringLiteral("statutory");
  p.prescription.edit().insuredType = QStringLiteral("law");
  p.prescription.edit().date = at(2025, 3, 1);
  p.prescription.edit().issueDate = at(2025, 3, 1);
  p.prescription.edit().createdAt = at(2025, 3, 1);
  p.prescription.edit().numberOfAppointments = 6;
  p.prescription.edit().validUntil = expired ? at(2025, 5, 31) : at(2025, 12, 31);
  Appointment a;
  a.id = id * 10;
  a.start = at(2025, 3, 3, 9);
  a.end = at(2025, 3, 3, 10);
  a.status = QStringLiteral("completed");
  p.appointments.append(a);
  return std::make_shared<const PrescriptionWithDetails>(p);
}

double median(QList<double> v) {
  std::sort(v.begin(), v.end());
  return v.isEmpty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 20;
  const qint64 div = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 1;
  const qint64 nPatients = 20000 / div, nPrescriptions = 30000 / div, nSignatures = 5000 / div, nInvoices = 3000 / div;
  const DateTime now = at(2025, 6, 20, 8);

  PendingSnapshot s;
  QList<Shared<PrescriptionWithDetails>> rows;
  for (qint64 i = 1; i <= nPatients; ++i) {
    Patient p;
    p.id = i;
    s.patients.insert(i, std::make_shared<const Patient>(p));
  }
  for (qint64 i = 1; i <= nPrescriptions; ++i) rows << prescription(i, 1 + (i * 7) % nPatients, i % 3 != 0);
  for (qint64 i = 1; i <= nSignatures; ++i) {
    PatientSignature sig;
    sig.id = i;
    sig.patientId = 1 + (i * 13) % nPatients;
    sig.documentType = i % 2 ? QStringLiteral("questionnaire") : QStringLiteral("complaint_proposal");
    sig.reviewStatus = QStringLiteral("pending");
    sig.proposedData = i % 2 ? Json{{"street", "Weg 1"}} : Json{{"complaints", Json::array({Json::object()})}};
    s.signatures << sig;
  }
  for (qint64 i = 1; i <= nInvoices; ++i) {
    Invoice inv;
    inv.id = i;
    inv.patientId = 1 + (i * 7) % nPatients;
    inv.prescriptionId = i * 10;
    inv.status = QStringLiteral("issued");
    inv.createdAt = at(2025, 4, 1);
    s.invoices << inv;
  }
  const ProposalDiffers differs = [](const PatientSignature& sig, const Patient&) {
    return sig.proposedData && sig.proposedData->contains("street");
  };

  QList<double> recompute, baseline, list;
  int expired = 0;
  ExpiredPrescriptionCounter counter;
  s.prescriptions = PrescriptionItems(rows);
  computePending(s, differs, now, counter, 1);  // the counter as the first delivery left it
  for (int r = 0; r < rounds; ++r) {
    // One change: a prescription is replaced by its next version.
    const qint64 changed = r % rows.size();
    rows[changed] = prescription(changed + 1, 1 + ((changed + 1) * 7) % nPatients, r % 2 == 0);
    // The clock holds the new list as the counter is handed it (the list of
    // every prescription, one of them new) and the recount over it.
    QElapsedTimer t;
    t.start();
    s.prescriptions = PrescriptionItems(rows);
    const double listMs = double(t.nsecsElapsed()) / 1e6;
    const PendingResult kept = computePending(s, differs, now, counter, 1);
    recompute << double(t.nsecsElapsed()) / 1e6;
    list << listMs;
    expired = kept.counts.expiredPrescriptions;

    // The baseline counts everything again, over a list made the same way.
    t.restart();
    s.prescriptions = PrescriptionItems(rows);
    const PendingResult full = computePending(s, differs, now);
    baseline << double(t.nsecsElapsed()) / 1e6;
    if (full.expiredByPatient != kept.expiredByPatient) {
      std::printf("FAIL counts differ: %d against %d\n", expired, full.counts.expiredPrescriptions);
      return 1;
    }
  }
  const double ms = median(recompute);
  std::printf("PENDING ITEMS ms=%.2f list_ms=%.2f baseline_ms=%.2f expired=%d rounds=%d;%s\n", ms, median(list),
              median(baseline), expired, rounds,
              qPrintable(bench::verdict(QStringLiteral("under 16 ms of work per change"), ms < 16.0,
                                        QStringLiteral("%1 ms, the list handed in %2 ms of it")
                                            .arg(ms, 0, 'f', 2)
                                            .arg(median(list), 0, 'f', 2))));
  return 0;
}
