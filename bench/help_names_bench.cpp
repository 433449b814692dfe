// Cost of the help chat's patient-name protection in a practice of 20,000
// patients: building the matcher once per panel, then one 500-character
// message checked and anonymised, against folding the same message (the
// least any check of it costs).
//
//   bench_help_names_bench [patients] [messages]   (default 20000 and 200)
//
// Prints one line:
//   HELP NAMES build_ms=<ms> message_ms=<ms per message> baseline_ms=<ms per message> goal message < 20 ms: met
// The goal is under 20 ms per message.

#include "Goal.h"
#include "help/chat/PatientNameGuard.h"
#include "help/chat/SmallTalk.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>

namespace {

using namespace tolvane::help;

// Names made from syllables: many distinct last names, some shared.
QList<PatientName> practiceNames(int count) {
  const QStringList firsts = {QStringLiteral("Anna"), QStringLiteral("Ben"),  QStringLiteral("Clara"),
                              QStringLiteral("David"), QStringLiteral("Emil"), QStringLiteral("Frieda"),
                              QStringLiteral("Greta"), QStringLiteral("Hanno"), QStringLiteral("Ida"),
                              QStringLiteral("Jonas"), QStringLiteral("Käthe"), QStringLiteral("Lukas")};
  const QStringList parts = {QStringLiteral("ber"), QStringLiteral("mül"), QStringLiteral("sch"), QStringLiteral("wag"),
                             QStringLiteral("kel"), QStringLiteral("hof"), QStringLiteral("bra"), QStringLiteral("lin"),
                             QStringLiteral("dor"), QStringLiteral("tz"),  QStringLiteral("ner"), QStringLiteral("ö")};
  QList<PatientName> names;
  names.reserve(count);
  for (int i = 0; i < count; ++i) {
    QString last = parts[i % 12] + parts[(i / 12) % 12] + parts[(i / 144) % 12] + QStringLiteral("er");
    last[0] = last[0].toUpper();
    if (i % 97 == 0) last = QStringLiteral("von ") + last;
    names.append(PatientName{firsts[(i * 7) % 12], last});
  }
  return names;
}

QString message(const QList<PatientName>& names) {
  QString text = QStringLiteral("Hallo Tol, ich habe eine Frage zum Kalender: wie verschiebe ich einen Termin von ") +
                 names[4242].firstName + QLatin1Char(' ') + names[4242].lastName +
                 QStringLiteral(" auf nächste Woche, ohne dass die Terminbestätigung neu verschickt wird? ");
  while (text.size() < 500) text += QStringLiteral("Und was passiert mit der Warteliste, wenn ich absage? ");
  return text.left(500);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int patients = argc > 1 ? std::max(1, atoi(argv[1])) : 20000;
  const int messages = argc > 2 ? std::max(1, atoi(argv[2])) : 200;
  const QList<PatientName> names = practiceNames(patients);
  const QString text = message(names);

  QElapsedTimer timer;
  timer.start();
  const PatientNameMatcher matcher(names);
  const double buildMs = double(timer.nsecsElapsed()) / 1e6;

  int named = 0;
  qsizetype length = 0;
  timer.restart();
  for (int i = 0; i < messages; ++i) {
    named += matcher.contains(text) ? 1 : 0;
    length += matcher.anonymise(text).size();
  }
  const double messageMs = double(timer.nsecsElapsed()) / 1e6 / messages;

  timer.restart();
  for (int i = 0; i < messages; ++i) length += normaliseUtterance(text).size() + text.toCaseFolded().size();
  const double baselineMs = double(timer.nsecsElapsed()) / 1e6 / messages;

  if (named != messages) std::fprintf(stderr, "the message's patient was not found\n");
  constexpr double kGoalMs = 20.0;
  std::printf("HELP NAMES build_ms=%.2f message_ms=%.3f baseline_ms=%.3f patients=%d%s\n", buildMs, messageMs,
              baselineMs, patients,
              qPrintable(tolvane::bench::verdict(QStringLiteral("under 20 ms per message"), messageMs < kGoalMs,
                                                 QStringLiteral("%1 ms").arg(messageMs, 0, 'f', 3))));
  std::fprintf(stderr, "(%d patients, %lld characters checked)\n", patients, static_cast<long long>(length));
  return named == messages ? 0 : 1;
}
