// Cost of reading a realistic request text, as the finder does after every
// pause in typing: the therapist wish, the frequency and the availability's
// weekly pattern ("parse"), and the rule-based resolution into ranges over
// 20 and 120 weeks. Baseline in the same run: the plain token text of the
// same wish.
//
//   bench_planning_bench [rounds]       (default 2000)

#include "appointments/availability/AvailabilityTextParser.h"
#include "planning/FrequencyWish.h"
#include "planning/TherapistWish.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using namespace tolvane;

double microseconds(int rounds, const std::function<void()>& work) {
  work();  // warm up: the shared patterns are built on first use
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < rounds; ++i) work();
  return double(timer.nsecsElapsed()) / 1e3 / rounds;
}

Therapist therapist(qint64 id, const char* first, const char* last) {
  Therapist t;
  t.id = id;
  t.firstName = QString::fromUtf8(first);
  t.lastName = QString::fromUtf8(last);
  t.roles = QStringLiteral("physiotherapist");
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 2000;
  const QString wish = QString::fromUtf8(
      "Mo-Fr 8-12 und 14-18 Uhr außer Mi nachmittags, nicht am 24.12., bei Frau Kurz, 2x pro Woche");
  const QList<Therapist> team = {therapist(1, "Zuri", "Kurz"), therapist(2, "Zuri", "Lange"),
                                 therapist(3, "Ben", "Kurz"), therapist(4, "Anna", "Sommer"),
                                 therapist(5, "Lea", "Winter"), therapist(6, "Tom", "Brandt")};
  const DateTime now = DateTime::local(2026, 12, 15, 10, 0);
  const AvailabilityTextParser parser;
  const QString rest = parseTherapistWish(wish, team).restText;

  std::size_t sink = 0;
  const double tokenizeUs = microseconds(rounds, [&] { sink += parser.tokenize(wish, now).size(); });
  const double parseUs = microseconds(rounds, [&] {
    const TherapistWish w = parseTherapistWish(wish, team);
    sink += parseFrequencyWish(wish).has_value();
    sink += parser.parseWeekly(w.restText, now).size();
  });
  const double resolve20Us = microseconds(rounds, [&] { sink += parser.toDateRanges(rest, now, 20).size(); });
  const double resolve120Us =
      microseconds(std::max(1, rounds / 5), [&] { sink += parser.toDateRanges(rest, now, 120).size(); });

  std::printf("wish: %s\nrest: %s\ntokens: %s\n", qPrintable(wish), qPrintable(rest),
              qPrintable(parser.tokenize(rest, now)));
  std::printf("ranges over 20 weeks: %lld, over 120 weeks: %lld\n", qlonglong(parser.toDateRanges(rest, now, 20).size()),
              qlonglong(parser.toDateRanges(rest, now, 120).size()));
  std::printf("WISH SUMMARY parse_us=%.1f resolve20_us=%.1f resolve120_us=%.1f tokenize_us=%.1f (sink %zu)\n", parseUs,
              resolve20Us, resolve120Us, tokenizeUs, sink % 10);
  return 0;
}
