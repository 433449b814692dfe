// Cost of one keystroke in the sent list of the messages page: 20,000
// generated `sent_email` rows (single mails and bulk statistics mails sent
// seconds apart, a tenth of them failed) of 2,000 patients are grouped into
// the sent rows (as the page does once per change of the rows) and the
// groups filtered by the search text, typed one character at a time (what
// a keystroke costs). The baseline in the same run is one plain
// case-insensitive `contains` pass over the subjects. Printed with the
// slowest keystroke:
//
//   COMM LISTS keystroke_ms=… baseline_ms=… grouping_ms=…
//
//   bench_communication_lists_bench [rounds]      (default 5 per keystroke)

#include "Goal.h"
#include "communication/page/MessageLists.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace tolvane;
using namespace tolvane::communication;

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const QStringList first{QStringLiteral("Eva"), QStringLiteral("Jan"), QStringLiteral("Mia"), QStringLiteral("Tom")};
  const QStringList last{QStringLiteral("Roth"), QStringLiteral("Berg"), QStringLiteral("Kaya"), QStringLiteral("Weiß"),
                         QStringLiteral("Schmidt")};
  QList<Patient> patients;
  for (int i = 1; i <= 2000; ++i) {
    Patient p;
    p.id = i;
    p.firstName = first[i % first.size()];
    p.lastName = last[(i / 4) % last.size()] + QString::number(i);
    patients << p;
  }
  const PatientsById byId = patientsById(patients);
  QList<SentEmail> rows;
  const DateTime start = DateTime::local(2026, 1, 1, 8, 0);
  for (int i = 0; i < 20000; ++i) {
    SentEmail m;
    m.id = i + 1;
    m.patientId = 1 + i % 2000;
    const bool bulk = i % 5 == 0;
    m.templateIdentifier = bulk ? QStringLiteral("statistics_direct_send") : QStringLiteral("invoice");
    m.createdAt = start.addSeconds(bulk ? qint64(i / 50) * 3600 + i % 50 : qint64(i) * 600);
    m.sentAt = m.createdAt;
    m.status = i % 10 == 3 ? QStringLiteral("failed") : QStringLiteral("sent");
    m.subject = bulk ? QStringLiteral("Neu in der Praxis") : QStringLiteral("Ihre Rechnung R-%1").arg(i);
    m.recipientEmail = QStringLiteral("patient%1@example.org").arg(1 + i % 2000);
    rows << m;
  }
  QElapsedTimer grouping;
  grouping.start();
  QList<SentMessageGroup> groups;
  for (int r = 0; r < rounds; ++r) groups = sentGroups(rows, byId, ListSort{});
  const double groupingMs = double(grouping.nsecsElapsed()) / 1e6 / rounds;
  std::printf("%lld rows in %lld groups, grouped in %.2f ms\n", qint64(rows.size()), qint64(groups.size()), groupingMs);
  const QString typed = QStringLiteral("roth12");
  double worst = 0, worstBaseline = 0;
  volatile qsizetype sink = 0;
  for (int len = 1; len <= typed.size(); ++len) {
    const QString query = typed.left(len);
    QElapsedTimer t;
    t.start();
    for (int r = 0; r < rounds; ++r) sink = sink + filterSentGroupIndices(groups, query).size();
    const double ms = double(t.nsecsElapsed()) / 1e6 / rounds;
    t.restart();
    for (int r = 0; r < rounds; ++r) {
      qsizetype n = 0;
      for (const SentEmail& m : rows) n += m.subject.contains(query, Qt::CaseInsensitive);
      sink = sink + n;
    }
    const double baseline = double(t.nsecsElapsed()) / 1e6 / rounds;
    std::printf("%-8s filtered %8.2f ms   contains %6.2f ms\n", qPrintable(query), ms, baseline);
    worst = std::max(worst, ms);
    worstBaseline = std::max(worstBaseline, baseline);
  }
  std::printf("COMM LISTS keystroke_ms=%.2f baseline_ms=%.2f grouping_ms=%.2f%s\n", worst, worstBaseline, groupingMs,
              qPrintable(tolvane::bench::verdict(QStringLiteral("a keystroke inside one 60 Hz frame (16 ms)"), worst < 16,
                                                 QStringLiteral("%1 ms").arg(worst, 0, 'f', 2))));
  return 0;
}
