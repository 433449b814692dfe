// Cost of one keystroke in the patient list: 20,000 generated patients with
// names, addresses, phone numbers and earlier names as shared items, a
// three-letter query typed first (the search texts are made then) and then
// extended by one letter: filter and order, timed. The baseline in the same
// run is the same query over a fresh QList<PatientWithDetails>, each
// patient's texts made anew. Printed in ms per keystroke; the keystroke
// should stay under 16 ms of work.
//
//   bench_patient_search_bench [rounds]      (default 50)

#include "Goal.h"
#include "patients/PatientOrdering.h"
#include "patients/PatientSearch.h"

#include "appointments/TextFolding.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace tolvane;

// Every field is computed from the index i, so each run searches identical data and its counts and
// times can be compared with an earlier run's. The lists are cycled with different steps to vary
// the combinations.
QList<PatientWithDetails> generatePatients(int n) {
  const QStringList first{QStringLiteral("Anna"),  QStringLiteral("Jonas"),  QStringLiteral("Sabine"),
                          QStringLiteral("Murat"), QStringLiteral("Lena"),   QStringLiteral("Wolfgang"),
                          QStringLiteral("Ilse"),  QStringLiteral("Giulia"), QStringLiteral("Tomasz")};
  const QStringList last{QStringLiteral("Müller"), QStringLiteral("Schmidt"), QStringLiteral("Schneider"),
                         QStringLiteral("Fischer"), QStringLiteral("Weber"),  QStringLiteral("Meyer"),
                         QStringLiteral("Wagner"),  QStringLiteral("Becker"), QStringLiteral("Schulz"),
                         QStringLiteral("Hoffmann"), QStringLiteral("Yılmaz"), QStringLiteral("Kowalski")};
  const QStringList streets{QStringLiteral("Hauptstraße"), QStringLiteral("Lindenallee"), QStringLiteral("Am Markt"),
                            QStringLiteral("Bahnhofstraße"), QStringLiteral("Gartenweg")};
  const QStringList cities{QStringLiteral("Berlin"), QStringLiteral("München"), QStringLiteral("Köln"),
                           QStringLiteral("Lübeck"), QStringLiteral("Würzburg")};
  QList<PatientWithDetails> out;
  out.reserve(n);
  for (int i = 0; i < n; ++i) {
    PatientWithDetails d;
    Patient& p = d.patient;
    p.id = i + 1;
    p.firstName = first[i % first.size()];
    // i / 3 holds a surname for three patients before moving on through the twelve. "Müller", the
    // name the query aims at, therefore falls where i % 36 is 0 to 2, for instance i = 36, which
    // becomes "Müller36".
    p.lastName = last[(i / 3) % last.size()] + QString::number(i % 97);
    p.street = streets[i % streets.size()];
    p.houseNumber = QString::number(i % 120 + 1);
    // The sum runs from 10000 to 99998, so the code has five digits for any i; i = 1 gives 10037.
    p.zip = QStringLiteral("%1").arg(10000 + (i * 37) % 89999, 5, 10, QLatin1Char('0'));
    p.city = cities[(i / 7) % cities.size()];
    // Seven digits follow the prefix. The product is computed in int, which the 20,000 patients
    // used here stay well within (about 158 million at most).
    p.phoneNumber = QStringLiteral("0171 %1").arg(1000000 + (i * 7919) % 8999999);
    p.email = p.firstName.toLower() + QString::number(i) + QStringLiteral("@example.org");
    // Days stop at 28, so the date exists in every month, February included.
    p.birthDate = DateTime::local(1940 + i % 70, i % 12 + 1, i % 28 + 1);
    // Every fifth patient carries an earlier name as JSON text; i = 10 gets "Jonas" and
    // "Berger10".
    if (i % 5 == 0)
      p.previousNames = QStringLiteral(R"([{"first_name":"%1","last_name":"Berger%2"}])").arg(p.firstName).arg(i % 13);
    out << d;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Text that is no number makes atoi return 0, which is raised to 1; the times below are divided
  // by rounds.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  const QList<PatientWithDetails> plain = generatePatients(20000);
  QList<Shared<PatientWithDetails>> shared;
  for (const PatientWithDetails& p : plain) shared << std::make_shared<const PatientWithDetails>(p);
  const PatientItems items(shared);
  const DateTime now = DateTime::now();
  patients::PatientOrderInputs order;
  order.attentionIds = {3, 300, 3000};

  const QString three = QStringLiteral("mül");
  const QString four = QStringLiteral("müll");
  // Run before the clock starts, so that the timed rounds don't include making the texts. This
  // count is overwritten in the loop.
  qsizetype found = patients::filterPatients(items, three, false, false, {}, now).size();  // texts made here

  QElapsedTimer timer;
  timer.start();
  for (int r = 0; r < rounds; ++r) {
    order.searchText = four;
    found = patients::orderPatients(patients::filterPatients(items, four, false, false, {}, now), order).size();
  }
  // A mean, not a median: 400,000,000 ns over 50 rounds gives 8 ms, and a single slow round raises
  // it.
  const double keystrokeMs = double(timer.nsecsElapsed()) / 1e6 / rounds;

  // Folded and split once outside the clock, so the baseline's time is that of making texts and
  // matching them, without any ordering.
  const QStringList tokens = foldUmlauts(four).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  qsizetype baselineFound = 0;
  timer.restart();
  for (int r = 0; r < rounds; ++r) {
    // Reset each round, so the printed number is the matches of one pass and not their sum.
    baselineFound = 0;
    for (const PatientWithDetails& p : plain) {
      const QStringList texts = patients::patientSearchTexts(p.patient);
      if (std::all_of(tokens.begin(), tokens.end(),
                      [&](const QString& t) { return patients::searchTokenMatches(t, texts); }))
        ++baselineFound;
    }
  }
  const double baselineMs = double(timer.nsecsElapsed()) / 1e6 / rounds;
  std::printf("PATIENT SEARCH patients=20000 found=%lld baseline_found=%lld keystroke_ms=%.3f baseline_ms=%.3f%s\n",
              static_cast<long long>(found), static_cast<long long>(baselineFound), keystrokeMs, baselineMs,
              qPrintable(bench::verdict(QStringLiteral("keystroke under 16 ms"), keystrokeMs < 16.0)));
  // The exit status follows the time alone, and exactly 16 ms already counts as a miss; the two
  // counts are only printed.
  return keystrokeMs < 16.0 ? 0 : 1;
}
