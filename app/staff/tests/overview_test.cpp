// The annual absence overview: its six figures, the year list and the
// summary of a year without counted days.

#include "staff/AbsenceYearOverview.h"
#include "ui/fields/SelectField.h"
#include "ui/layout/ResponsiveTileRows.h"
#include "ui/theme/Theme.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <QDir>

namespace tolvane {
namespace {

// Builds a summary whose upcoming days are part of the vacation days and not added to them:
// summary(2025, 12, 4, 30, 1) has 12 + 1 = 13 absence days. A count of zero leaves no entry in
// daysByReason, so the tiles also have to cope with reasons that are absent from the map.
AbsenceYearSummary summary(int year, int vacation, int upcoming, int allowance, int sick = 0) {
  AbsenceYearSummary s;
  s.year = year;
  s.vacationAllowance = allowance;
  s.upcomingVacationDays = upcoming;
  if (vacation) s.daysByReason[AbsenceReason::vacation] = vacation;
  if (sick) s.daysByReason[AbsenceReason::sickness] = sick;
  s.absenceDays = vacation + sick;
  return s;
}

TEST(AbsenceYearOverview, VacationTakenRemainingAndTheOtherFigures) {
  struct Case {
    const char* what;
    AbsenceYearSummary s;
    int taken;
    QString unit, subtitle;
  };
  // Taken is vacation minus upcoming, 12 - 4 = 8, while the rest subtracts the upcoming days too:
  // 30 - 12 = 18. An allowance of 0 means none is set, so the unit loses its "/ 30" and the
  // subtitle says so. Going over is shown as a negative rest, 30 - 31 = -1. Singular and plural
  // follow the allowance in the unit if there is one, otherwise the days taken.
  const Case cases[] = {
      {"allowance of 30", summary(2025, 12, 4, 30), 8, QStringLiteral("/ 30 Tage"), QStringLiteral("18 Tage Rest")},
      {"no allowance", summary(2025, 12, 4, 0), 8, QStringLiteral("Tage"),
       QStringLiteral("Urlaubstage pro Jahr nicht hinterlegt")},
      {"over the allowance", summary(2025, 31, 0, 30), 31, QStringLiteral("/ 30 Tage"), QStringLiteral("-1 Tage Rest")},
      {"one day left", summary(2025, 29, 0, 30), 29, QStringLiteral("/ 30 Tage"), QStringLiteral("1 Tag Rest")},
      {"one day taken, none set", summary(2025, 1, 0, 0), 1, QStringLiteral("Tag"),
       QStringLiteral("Urlaubstage pro Jahr nicht hinterlegt")},
      {"an allowance of one", summary(2025, 0, 0, 1), 0, QStringLiteral("/ 1 Tag"), QStringLiteral("1 Tag Rest")},
  };
  for (const Case& c : cases) {
    const QList<AbsenceTile> tiles = absenceYearTiles(c.s);
    // ASSERT ends the test here on a wrong size, before the tiles are read by index. The case's
    // name is added to each message, since the loop reports the same lines for every row.
    ASSERT_EQ(tiles.size(), 6) << c.what;
    EXPECT_EQ(tiles[0].label, QStringLiteral("URLAUB GENOMMEN")) << c.what;
    EXPECT_EQ(tiles[0].value, c.taken) << c.what;
    EXPECT_EQ(tiles[0].unit, c.unit) << c.what;
    EXPECT_EQ(tiles[0].subtitle, c.subtitle) << c.what;
    EXPECT_TRUE(tiles[0].highlighted) << c.what;
  }
  const QList<AbsenceTile> tiles = absenceYearTiles(summary(2025, 12, 4, 30, 1));
  QStringList labels, units;
  QList<int> values;
  for (const AbsenceTile& t : tiles) {
    // Label and subtitle are joined so that one comparison covers both texts and the order of the
    // tiles.
    labels << t.label + QLatin1Char('|') + t.subtitle;
    values << t.value;
    units << t.unit;
  }
  EXPECT_EQ(labels, (QStringList{QStringLiteral("URLAUB GENOMMEN|18 Tage Rest"), QStringLiteral("ZUKÜNFTIG|geplant"),
                                 QStringLiteral("KRANKHEIT|dieses Jahr"), QStringLiteral("FORTB. BEZAHLT|bezahlt"),
                                 QStringLiteral("FORTB. UNBEZ.|unbezahlt"), QStringLiteral("GESAMT|alle Abwesenheiten")}));
  // The total is the summary's absenceDays, 13. It equals 8 taken + 4 upcoming + 1 sick, so
  // upcoming days count in it although they are still ahead.
  EXPECT_EQ(values, (QList<int>{8, 4, 1, 0, 0, 13}));
  // The first unit carries the allowance and was checked above. Of the others only the value 1
  // takes "Tag"; 0 takes the plural like 4 and 13.
  EXPECT_EQ(units.mid(1), (QStringList{QStringLiteral("Tage"), QStringLiteral("Tag"), QStringLiteral("Tage"),
                                       QStringLiteral("Tage"), QStringLiteral("Tage")}));
}

TEST(AbsenceYearOverview, AYearWithoutSummaryShowsZerosAndTheAllowance) {
  // The list holds 2024 only, so 2025 gets an empty summary. Its allowance is the 30 passed in,
  // not the 28 of the other year.
  const AbsenceYearSummary s = summaryOfYear({summary(2024, 3, 0, 28)}, 2025, 30);
  EXPECT_EQ(s.year, 2025);
  const QList<AbsenceTile> tiles = absenceYearTiles(s);
  EXPECT_EQ(tiles[0].value, 0);
  EXPECT_EQ(tiles[0].unit, QStringLiteral("/ 30 Tage"));
  EXPECT_EQ(tiles[0].subtitle, QStringLiteral("30 Tage Rest"));
  for (const AbsenceTile& t : tiles) EXPECT_EQ(t.value, 0);
}

TEST(AbsenceYearOverview, YearsOfSummariesTodayAndAbsencesLatestFirst) {
  TherapistAbsence across;
  // This absence crosses New Year and so brings 2027 into the list as well as 2026.
  across.startDate = DateTime::local(2026, 12, 28);
  across.endDate = DateTime::local(2027, 1, 3, 23, 59);
  across.status = QStringLiteral("requested");
  TherapistAbsence removed;
  removed.startDate = DateTime::local(2019, 5, 1);
  removed.endDate = DateTime::local(2019, 5, 2);
  removed.deleted = true;
  // 2024 and 2026 come from the summaries, 2025 is the current year passed in, and 2027 comes from
  // the end of the absence. 2026 has two sources and is listed once. The deleted absence does not
  // bring in 2019.
  EXPECT_EQ(absenceOverviewYears({summary(2024, 1, 0, 0), summary(2026, 1, 0, 0)}, 2025, {across, removed}),
            (QList<int>{2027, 2026, 2025, 2024}));
}

TEST(AbsenceYearOverview, TheCardShowsTheSelectedYearInTileRows) {
  AbsenceYearOverview::Params p;
  p.summaries = {summary(2025, 12, 4, 30, 2)};
  p.vacationAllowance = 30;
  p.selectedYear = 2025;
  p.currentYear = 2025;
  std::optional<int> chosen;
  // The callback writes to a local declared before the card, so it stays valid for as long as the
  // card can call it.
  p.onYearChanged = [&chosen](int y) { chosen = y; };
  ui::applyTheme(*qApp);
  AbsenceYearOverview overview(p);
  overview.resize(900, 300);
  overview.show();
  // The six tiles do not share one line at a width of 900 but split into two rows.
  EXPECT_EQ(overview.tileRows()->rows().size(), 2);
  // Summary and current year are both 2025, so index 0 is that year. Choosing it reports the year
  // even though it is already selected.
  overview.yearField()->choose(0);
  EXPECT_EQ(chosen, 2025);
  // The picture is written only when the variable names a folder; a normal run leaves no file
  // behind.
  if (qEnvironmentVariableIsSet("TOLVANE_TEST_RENDER_DIR"))
    overview.grab().save(QDir(qEnvironmentVariable("TOLVANE_TEST_RENDER_DIR")).filePath("absence-overview.png"));
}

}  // namespace
}  // namespace tolvane
