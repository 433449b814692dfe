// The patient list's badges, tabs, appointment texts and the selection's
// own order.
#include "patients/list/PatientListRules.h"
#include "patients/tests/PatientListTestSupport.h"

#include <gtest/gtest.h>

namespace tolvane::patients::listtest {
namespace {

TEST(PatientListRulesTest, BadgeToneTooltipAndTabFollowTheCounts) {
  // The three counts are, in order, expired prescriptions, open change requests and new documents
  // from the patient.
  struct Case {
    PatientAttention counts;
    std::optional<int> badge;
    ui::MainNavBadgeTone tone;
    QStringList lines;
    PatientDetailTab tab;
  };
  const QString expired1 =
      QStringLiteral("1 Rezept mit abgelaufener Laufzeit — auf „abrechenbar\" setzen (Tab „Rezepte / Termine\")");
  // The badge is the sum, so 1 and 2 give 3, and no badge appears when all are zero. Its tone is a
  // warning only if change requests stand alone; a document beside them makes it an error. Change
  // requests also decide the tab first: {1, 2, 0} opens the master data although a prescription
  // has expired.
  const QList<Case> cases = {
      {{0, 0, 0}, std::nullopt, ui::MainNavBadgeTone::error, {}, PatientDetailTab::stammdaten},
      {{1, 2, 0}, 3, ui::MainNavBadgeTone::error, {expired1, QStringLiteral("2 offene Änderungswünsche")},
       PatientDetailTab::stammdaten},
      {{2, 0, 0},
       2,
       ui::MainNavBadgeTone::error,
       {QStringLiteral("2 Rezepte mit abgelaufener Laufzeit — auf „abrechenbar\" setzen (Tab „Rezepte / Termine\")")},
       PatientDetailTab::rezepte},
      {{0, 0, 2},
       2,
       ui::MainNavBadgeTone::error,
       {QStringLiteral("2 neue Dokumente vom Patienten (Tab „Bilder / Videos / Dokumente\")")},
       PatientDetailTab::bilder},
      {{0, 1, 1},
       2,
       ui::MainNavBadgeTone::error,
       {QStringLiteral("1 offener Änderungswunsch"),
        QStringLiteral("1 neues Dokument vom Patienten (Tab „Bilder / Videos / Dokumente\")")},
       PatientDetailTab::stammdaten},
      {{0, 1, 0}, 1, ui::MainNavBadgeTone::warning, {QStringLiteral("1 offener Änderungswunsch")},
       PatientDetailTab::stammdaten},
  };
  for (const Case& c : cases) {
    const auto badge = patientBadgeInfo(c.counts);
    // Checked before the badge, because a patient without one still needs a tab to open on.
    EXPECT_EQ(initialPatientTab(c.counts), c.tab);
    ASSERT_EQ(badge.has_value(), c.badge.has_value());
    // The row with no counts has no badge to look into.
    if (!badge) continue;
    EXPECT_EQ(badge->count, c.badge);
    EXPECT_EQ(badge->tone, c.tone);
    EXPECT_EQ(badge->message, c.lines.join(QLatin1Char('\n')));
  }
  EXPECT_EQ(patientTabIndex(PatientDetailTab::bilder), 3);
}

TEST(PatientListRulesTest, CountsComeFromTheMapElseTheSet) {
  // The map wins over the set: patient 1 is in both and gets 4. Patient 2 is only in the set and
  // counts as 1, patient 3 is in neither and gets 0, as does a missing id.
  EXPECT_EQ(patientCount(std::nullopt, {{1, 4}}, {1}), 0);
  EXPECT_EQ(patientCount(1, {{1, 4}}, {1}), 4);
  EXPECT_EQ(patientCount(2, {{1, 4}}, {2}), 1);
  EXPECT_EQ(patientCount(3, {{1, 4}}, {2}), 0);
}

TEST(PatientListRulesTest, NextAppointmentTexts) {
  // Ten minutes before midnight, so that calendar days and elapsed hours disagree: 00:30 is forty
  // minutes away and must still read "Morgen". A week later the weekday is the same, and the date
  // keeps it apart from today.
  const DateTime now = DateTime::local(2025, 5, 12, 23, 50);  // a Monday
  EXPECT_EQ(nextAppointmentLabel(std::nullopt, now), QString());
  EXPECT_EQ(nextAppointmentLabel(DateTime::local(2025, 5, 12, 23, 55), now), QStringLiteral("Heute 23:55"));
  EXPECT_EQ(nextAppointmentLabel(DateTime::local(2025, 5, 13, 0, 30), now), QStringLiteral("Morgen 00:30"));
  EXPECT_EQ(nextAppointmentLabel(DateTime::local(2025, 5, 15, 9, 5), now), QStringLiteral("Do., 15.05. 09:05"));
  EXPECT_EQ(nextAppointmentLabel(DateTime::local(2025, 5, 19, 9, 5), now), QStringLiteral("Mo., 19.05. 09:05"));
  EXPECT_EQ(appointmentStartLabel(DateTime::local(2025, 5, 13, 0, 30)), QStringLiteral("Di., 13.05. 00:30"));
}

TEST(PatientListRulesTest, TheChipPaletteWrapsAroundWithoutNegativeIndexes) {
  EXPECT_EQ(filterChipPalette(0), QColor(QStringLiteral("#4FA571")));
  EXPECT_EQ(filterChipPalette(13), QColor(QStringLiteral("#577DBA")));
  // In C++ the remainder of a negative number is not positive, so a bare modulo would leave -1 as
  // the index.
  EXPECT_EQ(filterChipPalette(-1), QColor(QStringLiteral("#9B5B8F")));
}

TEST(PatientListRulesTest, TheSelectionSortsCaseSensitiveWithMissingValuesFirstWhenDescending) {
  const DateTime d1 = DateTime::local(1980, 3, 12), d2 = DateTime::local(1990, 1, 1);
  // Patient 2 has no birth date, and patients 1 and 4 share one, which covers missing values and
  // ties.
  const PatientItems list = patientList(
      {{1, "anna", "adler", d1}, {2, "Berta", "Zeller"}, {3, "Carl", "Meier", d2}, {4, "Dora", "Bauer", d1}});
  EXPECT_EQ(idsOf(selectionOrder(list, std::nullopt, false, false)), (QList<qint64>{1, 2, 3, 4}));
  // Ascending by first name, where capitals sort before small letters: "anna" ends up behind
  // "Dora".
  EXPECT_EQ(idsOf(selectionOrder(list, QStringLiteral("name"), true, false)), (QList<qint64>{2, 3, 4, 1}));
  // Descending puts the missing date first, ascending puts it last. Patients 1 and 4 keep their
  // list order in both directions, so one result is not simply the other reversed.
  EXPECT_EQ(idsOf(selectionOrder(list, QStringLiteral("birthDate"), false, false)), (QList<qint64>{2, 3, 1, 4}));
  EXPECT_EQ(idsOf(selectionOrder(list, QStringLiteral("birthDate"), true, false)), (QList<qint64>{1, 4, 3, 2}));
}

}  // namespace
}  // namespace tolvane::patients::listtest
