// The rules of the online booking and statutory billing settings without a
// window: clock texts, the describers of the toasts, the choices and their
// labels, the booking link, and the state shown for the practice.
#include "appointments/TimeFormats.h"
#include "practice/settings/BillingBookingSections.h"
#include "practice/settings/OnlineBookingRules.h"

#include <gtest/gtest.h>

namespace tolvane::practice {
namespace {

// A null pointer becomes an absent value while "" stays a present, empty text, so one table can
// state both cases.
std::optional<QString> optionalText(const char* t) { return t ? std::optional<QString>(QString::fromUtf8(t)) : std::nullopt; }

TEST(OnlineBookingRulesTest, ClockTextsReadOnlyHoursAndMinutesOfTheDay) {
  // The text needs a colon, and spaces around it are ignored. Seconds may follow but add nothing:
  // "08:15:00" gives 8 * 60 + 15 = 495. The hour 24 is accepted as the end of the day (1440),
  // while 25 hours or 60 minutes give no value.
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"7:30", 450},          {"24:00", 1440},       {"08:15:00", 495},     {" 06:00 ", 360},
      {"25:00", std::nullopt}, {"08:60", std::nullopt}, {"8.30", std::nullopt}, {"", std::nullopt},
      {"830", std::nullopt},   {"123:00", std::nullopt},
  };
  for (const auto& [t, minutes] : cases) EXPECT_EQ(parseClockMinutes(optionalText(t)), minutes) << t;
  // An absent text gives the same empty result as an unreadable one, so callers cannot tell the
  // two apart.
  EXPECT_EQ(parseClockMinutes(std::nullopt), std::nullopt);
  // 1440 stays "24:00" and does not wrap to "00:00", which keeps the end of a day distinct from
  // its start; 1335 is 22 * 60 + 15. The first pair spells out its type because the braced ones
  // after it take theirs from it.
  for (const auto& [minutes, clock] : {std::pair{0, "00:00"}, {75, "01:15"}, {1440, "24:00"}, {1335, "22:15"}})
    EXPECT_EQ(formatMinutesAsClock(minutes), QString::fromLatin1(clock)) << minutes;
}

TEST(OnlineBookingRulesTest, TheWindowAndLimitsAreToldInWords) {
  struct Window {
    const char *from, *until;
    bool valid;
    const char* words;
  };
  // The end must lie strictly after the start, so 08:00 to 08:00 is already invalid. A bound that
  // cannot be read counts as no bound: "quatsch" leaves a valid window that only has an end. The
  // words are built for invalid windows too, so validity has to be asked separately, and "7:30" is
  // told in its padded form.
  const Window windows[] = {
      {nullptr, nullptr, true, "keine Einschränkung"}, {"08:00", nullptr, true, "ab 08:00 Uhr"},
      {nullptr, "18:00", true, "bis 18:00 Uhr"},       {"7:30", "18:00", true, "07:30 bis 18:00 Uhr"},
      {"08:00", "08:00", false, "08:00 bis 08:00 Uhr"}, {"12:00", "08:00", false, "12:00 bis 08:00 Uhr"},
      {"quatsch", "08:00", true, "bis 08:00 Uhr"},
  };
  for (const Window& w : windows) {
    EXPECT_EQ(isFirstAppointmentWindowValid(optionalText(w.from), optionalText(w.until)), w.valid) << w.words;
    EXPECT_EQ(describeFirstAppointmentWindow(optionalText(w.from), optionalText(w.until)), QString::fromUtf8(w.words));
  }
  struct Limits {
    std::optional<qint64> perWeek, gap;
    const char* words;
  };
  // For both values 0 means the same as absent: no limit, and no words for it. The counts of 1 pin
  // the singular forms, and the comma appears only when both parts are present.
  const Limits limits[] = {
      {1, 1, "höchstens 1 Termin pro Woche, 1 freier Tag dazwischen"},
      {3, 0, "höchstens 3 Termine pro Woche"},
      {std::nullopt, 2, "2 freie Tage dazwischen"},
      {0, std::nullopt, "keine Grenzen je Patient"},
  };
  for (const Limits& l : limits) EXPECT_EQ(describeOnlineBookingLimits(l.perWeek, l.gap), QString::fromUtf8(l.words));
}

TEST(OnlineBookingRulesTest, TheChoicesAndTheirLabels) {
  const QList<QString>& times = firstAppointmentTimeChoices();
  // The 34 entries are the one without a restriction plus 33 times, which is what half-hour steps
  // from 06:00 to 22:00 give (16 * 2 + 1). The assertion ends the test before the indexes below
  // could run past a shorter list.
  ASSERT_EQ(times.size(), 34);
  EXPECT_EQ(times.first(), QStringLiteral("Keine Einschränkung"));
  EXPECT_EQ(times[1], QStringLiteral("06:00"));
  EXPECT_EQ(times.last(), QStringLiteral("22:00"));
  // The first entry is a text in the same list as the times, so the formatter must recognise it
  // and leave out the "Uhr".
  EXPECT_EQ(formatFirstAppointmentTimeOption(times[0]), QStringLiteral("Keine Einschränkung"));
  EXPECT_EQ(formatFirstAppointmentTimeOption(times[1]), QStringLiteral("06:00 Uhr"));
  EXPECT_EQ(formatMaxPerWeekOption(0), QStringLiteral("Unbegrenzt"));
  EXPECT_EQ(formatMaxPerWeekOption(1), QStringLiteral("1 Termin pro Woche"));
  EXPECT_EQ(formatMaxPerWeekOption(4), QStringLiteral("4 Termine pro Woche"));
  EXPECT_EQ(formatMinGapDaysOption(0), QStringLiteral("Kein Abstand"));
  EXPECT_EQ(formatMinGapDaysOption(1), QStringLiteral("Mindestens 1 freier Tag"));
  EXPECT_EQ(formatMinGapDaysOption(7), QStringLiteral("Mindestens 7 freie Tage"));
  EXPECT_EQ(formatSameDayOption(true), QStringLiteral("Auch heute erlaubt"));
  EXPECT_EQ(formatOnlineBookingOption(OnlineBookingOption::instant), QStringLiteral("Sofortbuchung"));
}

TEST(OnlineBookingRulesTest, TheBookingLinkNeedsTheWebAppAndAPracticeId) {
  const QString app = QStringLiteral("https://app.example.test");
  // The id is trimmed and stands before the "#", because whatever follows that sign belongs to the
  // fragment and not to the query.
  EXPECT_EQ(buildOnlineBookingLink(app, QStringLiteral(" ab12 ")),
            QStringLiteral("https://app.example.test/?office=ab12#/buchen"));
  // An id of spaces is empty after trimming and counts as absent.
  EXPECT_EQ(buildOnlineBookingLink(app, QStringLiteral("  ")), std::nullopt);
  EXPECT_EQ(buildOnlineBookingLink(app, std::nullopt), std::nullopt);
  EXPECT_EQ(buildOnlineBookingLink(QString(), QStringLiteral("ab12")), std::nullopt);
}

TEST(GkvBillingSettingsTest, TheStateFieldSaysWhenItsStateComesFromThePostalCode) {
  Office o;
  o.zip = QStringLiteral("80331");  // Munich
  // No phase is stored on this office, so trial is the default.
  GkvBillingValues v = gkvBillingValuesOf(&o);
  EXPECT_EQ(v.phase, GkvBillingPhase::trial);
  EXPECT_EQ(gkvStateFieldText(v), label(GkvFederalState::bayern) + QStringLiteral(" (aus PLZ)"));
  // A stored state wins over the one derived from the postal code, which is still set here, and
  // the field then drops its suffix.
  o.gkvState = QStringLiteral("9");  // one digit, padded
  v = gkvBillingValuesOf(&o);
  EXPECT_EQ(v.storedState, GkvFederalState::bayern);
  EXPECT_EQ(gkvStateFieldText(v), label(GkvFederalState::bayern));
  EXPECT_EQ(gkvStateFieldText(gkvBillingValuesOf(nullptr)), std::nullopt);
  Office unknownPhase;
  unknownPhase.gkvBillingPhase = QStringLiteral("beta");
  // A stored phase that is not known reads as trial instead of failing.
  EXPECT_EQ(gkvBillingValuesOf(&unknownPhase).phase, GkvBillingPhase::trial);

  QStringList titles;
  for (const SettingsRow& r : gkvBillingSettingsRows(v, {})) titles << r.title;
  // Comparing whole lists pins the order of the rows as well as their presence.
  EXPECT_EQ(titles, (QStringList{"Abrechnungsphase", "Bundesland der Praxis", "Quittung zweifach drucken",
                                 "Kassen-Bündelung zeigen"}));
}

TEST(GkvBillingSettingsTest, OnlyAPracticeThatBillsPrivatelyOnlyHasNoSection) {
  struct Case {
    std::optional<QString> scope;
    std::optional<bool> gkvEnabled;
    bool shown;
  };
  // The scope decides first: "private_only" hides the section even with the flag set to true. The
  // flag counts when no scope is stored, and with neither value the section is shown.
  const Case cases[] = {
      {QStringLiteral("both"), std::nullopt, true},
      {QStringLiteral("private_only"), true, false},
      {std::nullopt, false, false},
      {std::nullopt, std::nullopt, true},
  };
  for (const Case& c : cases) {
    Office o;
    o.insuranceScope = c.scope;
    o.gkvEnabled = c.gkvEnabled;
    EXPECT_EQ(showsGkvBillingSection(&o), c.shown) << c.scope.value_or(QStringLiteral("-")).toStdString();
  }
}

}  // namespace
}  // namespace tolvane::practice
