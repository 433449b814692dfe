// Cost of the day plan per sheet: a day of 13 therapists with 400
// appointments (three A4 sheets of 5, 5 and 3 columns, with working time,
// an absence per therapist and two meetings) laid out and written, against
// the day of one therapist with 31 appointments in the same run.
//
//   bench_day_plan [rounds]       (default 10 of each; the median is printed)
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise; the
// fonts are Debian's Roboto (fonts-roboto).

#include "Goal.h"
#include "documents/PdfEngine.h"
#include "documents/dayplan/DayPlanLayout.h"

#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace tolvane;
using namespace tolvane::documents;

QString hhmm(int m) {
  return QStringLiteral("%1:%2").arg(m / 60, 2, 10, QLatin1Char('0')).arg(m % 60, 2, 10, QLatin1Char('0'));
}

// `count` appointments of 30 minutes from 07:00 on, a new one every 22
// minutes, so that neighbours overlap in pairs.
DayPlanColumn therapist(int index, int count) {
  DayPlanColumn c;
  c.name = QStringLiteral("Therapeutin %1 Mustermann").arg(index + 1);
  c.shortName = QStringLiteral("T. Mustermann");
  c.lightColor = QColor(0x4F, 0xA5, 0x71);
  c.darkColor = QColor(0x40, 0x84, 0x5A);
  c.freeWindows = {{420, 720}, {780, 1200}};
  c.absences = {{{720, 780}, QStringLiteral("Arzttermin")}};
  for (int i = 0; i < count; ++i) {
    DayPlanEntry e;
    e.kind = i % 9 == 4 ? DayPlanEntryKind::blocker : DayPlanEntryKind::appointment;
    e.span = {420 + i * 22, 450 + i * 22};
    e.timeText = hhmm(e.span.start) + QStringLiteral(" – ") + hhmm(e.span.end);
    e.title = QStringLiteral("Patientin %1 Beispiel").arg(i + 1);
    e.shortTitle = QStringLiteral("P. Beispiel");
    e.treatments = QStringLiteral("KG, MT");
    e.room = QStringLiteral("Raum %1").arg(1 + i % 3);
    e.statusText = QStringLiteral("Geplant");
    e.past = i < 8;
    e.lane = i % 2;
    e.laneCount = 2;
    c.entries.append(e);
  }
  return c;
}

DayPlanData day(int therapists, int appointments) {
  DayPlanData d;
  d.office.name = QStringLiteral("Praxis am Markt");
  d.office.street = QStringLiteral("Marktplatz");
  d.office.houseNumber = QStringLiteral("1");
  d.office.zip = QStringLiteral("12345");
  d.office.city = QStringLiteral("Musterstadt");
  d.date = QDate(2026, 12, 14);
  d.createdAt = QDateTime(d.date, QTime(7, 30));
  for (int i = 0; i < therapists; ++i)
    d.columns.append(therapist(i, appointments / therapists + (i < appointments % therapists ? 1 : 0)));
  d.meetings = {{{480, 510}, QStringLiteral("Teambesprechung")}, {{1140, 1170}, QStringLiteral("Fallbesprechung")}};
  const auto [first, last] = dayPlanTimeRange(d.columns, d.meetings);
  d.firstMinute = first;
  d.lastMinute = last;
  return d;
}

struct Measured {
  double msPerSheet = 0;
  int sheets = 0;
};

Measured measure(const DayPlanData& data, int rounds) {
  (void)writeDayPlanPdf(data);  // warm up: fonts opened, caches filled
  std::vector<double> ms;
  int sheets = 0;
  for (int i = 0; i < rounds; ++i) {
    QElapsedTimer timer;
    timer.start();
    const PdfDocumentPlan plan = buildDayPlanDocument(data);
    const auto laid = layoutPdfDocument(plan);
    const QByteArray pdf = paintPdfDocument(*laid, plan.title);
    ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    sheets = pageCountOf(*laid);
    if (pdf.isEmpty()) std::abort();
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2] / std::max(1, sheets), sheets};
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
  for (const char* cut : {"Regular", "Medium", "Bold", "Italic"})
    QFontDatabase::addApplicationFont(
        QStringLiteral("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-%1.ttf").arg(QLatin1String(cut)));
  const Measured busy = measure(day(13, 400), rounds);
  const Measured one = measure(day(1, 31), rounds);
  if (busy.sheets != 3 || one.sheets != 1) {
    std::fprintf(stderr, "day_plan: expected 3 and 1 sheets, laid out %d and %d\n", busy.sheets, one.sheets);
    return 1;
  }
  std::printf("DAY PLAN ms_per_sheet=%.2f ms_one_therapist=%.2f%s\n", busy.msPerSheet, one.msPerSheet,
              qPrintable(tolvane::bench::verdict(QStringLiteral("a sheet under 100 ms"), busy.msPerSheet < 100,
                                                 QStringLiteral("%1 ms").arg(busy.msPerSheet, 0, 'f', 2))));
  return 0;
}
