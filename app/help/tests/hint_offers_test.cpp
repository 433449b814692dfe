// The hints the service builds itself: what's new per area, the feature
// tips, the waiting tasks, the Monday status check, the drag tip and the
// rage-click offer.

#include "HelpTestSupport.h"
#include "help/GuideStart.h"

#include <gtest/gtest.h>

namespace tolvane::help {
namespace {

using testing::HintRig;
using ui::TolHintKind;

// ---- what's new ----

TEST(WhatsNewHint, OncePerAreaWithinFourteenDaysOfAnUpdate) {
  HintRig rig;
  // The first run only records the version.
  EXPECT_FALSE(rig.service->checkWhatsNew(QStringLiteral("1.2.7"), QStringLiteral("Termine")));
  // The stored version is the baseline for later calls. 1.2.8 counts as an update further down
  // because it differs from the 1.2.7 kept here.
  EXPECT_EQ(rig.store->text(QStringLiteral("tol_whats_new_version")), QStringLiteral("1.2.7"));
  EXPECT_FALSE(rig.service->current());

  rig.advanceSeconds(3600);
  EXPECT_TRUE(rig.service->checkWhatsNew(QStringLiteral("1.2.8"), QStringLiteral("Termine")));
  // This copies the hint out of the service, so the checks that follow don't depend on what
  // current() holds later.
  const ui::TolHint hint = *rig.service->current();
  EXPECT_EQ(hint.kind, TolHintKind::whatsNew);
  // The key is the kind's name and carries neither the area nor the version, so closes of this
  // hint are not counted apart by area.
  EXPECT_EQ(hint.key(), QStringLiteral("whatsNew"));
  EXPECT_EQ(hint.text, QStringLiteral("Neu hier: Neuer Termin erscheint sofort, bis er gespeichert ist"));
  // The bubble above names just the first matching note. The opening message of the follow-up
  // lists both, under the area and the version.
  EXPECT_EQ(hint.followUp->openingMessage,
            QString::fromUtf8("Neu in „Termine\" (Version 1.2.8):\n• Neuer Termin erscheint sofort, bis er gespeichert "
                              "ist\n• Tablet: Suche oben, Therapeuten über den Filter\n\nFrag mich, wie etwas davon "
                              "funktioniert."));
  EXPECT_EQ(hint.followUp->context, QString::fromUtf8("Der Nutzer möchte wissen, was in Version 1.2.8 neu ist."));
  // The area is recorded once its hint has been accepted. This entry is what makes the second call
  // for "Termine" answer false.
  EXPECT_EQ(rig.store->textList(QStringLiteral("tol_whats_new_areas")), QStringList{QStringLiteral("Termine")});

  rig.service->hide();
  // 600 seconds is past the 180-second gap between hints, so the refusal below comes from the
  // recorded area and not from the gap.
  rig.advanceSeconds(600);
  EXPECT_FALSE(rig.service->checkWhatsNew(QStringLiteral("1.2.8"), QStringLiteral("Termine")));
  EXPECT_FALSE(rig.service->current());
}

// The fourteen days count from the first call that sees the new version, even when that call
// passes no area. A refused hint must leave the area unrecorded, or the area would lose its hint
// without anyone having seen it.
TEST(WhatsNewHint, TheWindowEndsAfterFourteenDaysAndARefusalIsTriedAgain) {
  HintRig rig;
  // With no area the call can still record the version, so this is the first-run baseline that the
  // next line then updates.
  rig.service->checkWhatsNew(QStringLiteral("1.2.7"), std::nullopt);
  rig.service->checkWhatsNew(QStringLiteral("1.2.8"), std::nullopt);  // the update starts the window
  rig.service->setFigurePresent(false);
  EXPECT_FALSE(rig.service->checkWhatsNew(QStringLiteral("1.2.8"), QStringLiteral("Termine")));
  EXPECT_FALSE(rig.store->textList(QStringLiteral("tol_whats_new_areas")));  // refused: not recorded
  rig.service->setFigurePresent(true);
  // The clock lands exactly on the end of the window, which still counts as inside. The limit is
  // therefore compared inclusively, and the second rig below tests one second more.
  rig.advanceSeconds(TolHintService::kWhatsNewWindowSeconds);
  EXPECT_TRUE(rig.service->checkWhatsNew(QStringLiteral("1.2.8"), QStringLiteral("Termine")));  // exactly 14 days

  // A new rig is needed here because the first one has "Termine" recorded by now. A false answer
  // there would not show that the window had ended.
  HintRig late;
  late.service->checkWhatsNew(QStringLiteral("1.2.7"), std::nullopt);
  late.service->checkWhatsNew(QStringLiteral("1.2.8"), std::nullopt);
  late.advanceSeconds(TolHintService::kWhatsNewWindowSeconds + 1);
  EXPECT_FALSE(late.service->checkWhatsNew(QStringLiteral("1.2.8"), QStringLiteral("Termine")));
}

TEST(WhatsNewHint, AreasWithoutMatchingNotesGiveNoHint) {
  struct Row {
    const char* version;
    const char* area;
  };
  // 1.1.16's only item is in "Patienten-App", which never feeds "Patienten";
  // 0.9.0 has no row; 1.2.8 has nothing for "Abrechnung"; "Profil" has no keywords.
  for (const Row& row : {Row{"1.1.16", "Patienten"}, Row{"0.9.0", "Termine"}, Row{"1.2.8", "Abrechnung"},
                         Row{"1.2.8", "Profil"}}) {
    SCOPED_TRACE(row.version);
    // Each row gets its own rig, so no stored version, recorded area or shown hint from an earlier
    // row can cause the false answer.
    HintRig rig;
    // 1.0.19 differs from the version in each row, so the next call sees a version change. Without
    // this baseline it would be a first run, which gives no hint for any notes.
    rig.service->checkWhatsNew(QStringLiteral("1.0.19"), std::nullopt);
    EXPECT_FALSE(rig.service->checkWhatsNew(QString::fromLatin1(row.version), QString::fromLatin1(row.area)));
    EXPECT_FALSE(rig.service->current());
  }
}

// ---- feature tips ----

TEST(FeatureTips, TheFifthSingleAppointmentOffersThePlannerOnce) {
  HintRig rig;
  // Four uses stay one below the threshold of five, so no tip may be up yet.
  for (int i = 0; i < 4; ++i) rig.service->recordFeatureUse(QStringLiteral("single_appointment"));
  EXPECT_FALSE(rig.service->current());
  rig.service->recordFeatureUse(QStringLiteral("single_appointment"));
  ASSERT_TRUE(rig.service->current());
  EXPECT_EQ(rig.service->current()->id, QStringLiteral("tip_terminplaner"));
  EXPECT_EQ(rig.service->current()->text, QStringLiteral("Tipp: Alle Termine eines Rezepts auf einmal planen?"));
  // An accepted tip is suppressed right away, without waiting for the user to close it. That is
  // what limits it to one showing.
  EXPECT_TRUE(rig.service->isSuppressed(QStringLiteral("tip_terminplaner")));
  EXPECT_EQ(rig.store->text(QStringLiteral("tol_feature_count_single_appointment")), QStringLiteral("5"));
}

// markFeatureUsed and recordFeatureUse work on different names: the first names the feature a tip
// would advertise, the second the habit that triggers the tip. Marking "terminplaner" silences the
// tip that counting "single_appointment" would bring.
TEST(FeatureTips, AFoundFeatureNeverGetsItsTipAndThreeTypedReachTheThresholdAtOnce) {
  HintRig rig;
  rig.service->markFeatureUsed(QStringLiteral("terminplaner"));
  // Seven uses are well past the threshold of five, so the missing tip is due to the mark and not
  // to a low count.
  for (int i = 0; i < 7; ++i) rig.service->recordFeatureUse(QStringLiteral("single_appointment"));
  EXPECT_FALSE(rig.service->current());
  // The second argument is how much the count grows, so this one call takes it from 0 to 3. No gap
  // stands in the way, since no hint has been accepted yet in this rig.
  rig.service->recordFeatureUse(QStringLiteral("prescription_typed"), 3);
  ASSERT_TRUE(rig.service->current());
  EXPECT_EQ(rig.service->current()->id, QStringLiteral("tip_prescription_scan"));
}

TEST(FeatureTips, ARefusedTipComesAgainAtTheNextUse) {
  HintRig rig;
  rig.service->setFigurePresent(false);
  // The fifth use reaches the threshold while there is no figure to show the tip. The refusal must
  // not suppress it.
  for (int i = 0; i < 5; ++i) rig.service->recordFeatureUse(QStringLiteral("single_appointment"));
  EXPECT_FALSE(rig.service->isSuppressed(QStringLiteral("tip_terminplaner")));
  rig.service->setFigurePresent(true);
  // This is the sixth use. The tip still comes, so the count is tested for having reached five and
  // not for being exactly five.
  rig.service->recordFeatureUse(QStringLiteral("single_appointment"));
  EXPECT_TRUE(rig.service->isSuppressed(QStringLiteral("tip_terminplaner")));
}

// ---- waiting tasks ----

TEST(WaitingTasks, TheTextSumsTheBadgesLargestFirst) {
  // Each task holds a label, a count, an optional detail and an action. In the first row 3 + 4
  // gives 7, and the larger count is named first. In the second the task with count 0 drops out,
  // and the detail stands in for the label because one task remains. The third has no detail and
  // falls back to the label.
  const QList<std::pair<QList<WaitingTask>, QString>> rows = {
      {{{QStringLiteral("Patienten"), 3, std::nullopt, {}}, {QStringLiteral("Nachrichten"), 4, std::nullopt, {}}},
       QString::fromUtf8("7 Aufgaben warten — Nachrichten 4, Patienten 3")},
      {{{QStringLiteral("Nachrichten"), 1, QStringLiteral("1 Mail wartet auf Freigabe"), {}},
        {QStringLiteral("Patienten"), 0, std::nullopt, {}}},
       QStringLiteral("1 Aufgabe wartet: 1 Mail wartet auf Freigabe")},
      {{{QStringLiteral("Abrechnung"), 1, std::nullopt, {}}}, QStringLiteral("1 Aufgabe wartet: Abrechnung")},
  };
  // The tasks are sorted before the text is built. The first row is given smallest first, so its
  // expected order depends on that step.
  for (const auto& [tasks, text] : rows) EXPECT_EQ(waitingTasksText(sortedWaitingTasks(tasks)), text);
}

TEST(WaitingTasks, OfferedOnceADayWithTheLargestAsAction) {
  HintRig rig;
  int opened = 0;
  // The smaller task comes first on purpose: "Zu Nachrichten" below shows that the offer picks the
  // largest count and not the first entry.
  const QList<WaitingTask> tasks = {{QStringLiteral("Patienten"), 3, std::nullopt, {}},
                                    {QStringLiteral("Nachrichten"), 4, std::nullopt, [&] { ++opened; }}};
  ASSERT_TRUE(rig.service->offerWaitingTasks(tasks));
  EXPECT_EQ(rig.service->current()->actionLabel, QStringLiteral("Zu Nachrichten"));
  rig.service->current()->action();
  EXPECT_EQ(opened, 1);
  // The marker is the calendar day as text, written when the offer is accepted. It is compared
  // with the rig's clock on the next offer.
  EXPECT_EQ(rig.store->text(QStringLiteral("tol_waiting_tasks_day")), QStringLiteral("2025-03-07"));
  rig.service->hide();
  // An hour clears the 180-second gap, so the stored day is what refuses the second offer.
  rig.advanceSeconds(3600);
  EXPECT_FALSE(rig.service->offerWaitingTasks(tasks));
  // This makes 25 hours since the first offer, which puts the clock on the next calendar day.
  rig.advanceSeconds(24 * 3600);
  EXPECT_TRUE(rig.service->offerWaitingTasks(tasks));
}

TEST(WaitingTasks, OnlyRedBadgesWithACountBecomeTasks) {
  const QList<shell::MainNavItem> visible = {
      {shell::MainNavItemType::calendar, QStringLiteral("Termine"), {}, false, {}},
      {shell::MainNavItemType::patients, QStringLiteral("Patienten"), {}, false, {}},
      {shell::MainNavItemType::communication, QStringLiteral("Nachrichten"), {}, false, {}},
      {shell::MainNavItemType::invoice, QStringLiteral("Abrechnung"), {}, false, {}}};
  // Two of the four badges must fall away: invoice has the highest count, 9, but a warning tone,
  // and calendar has the error tone but a count of 0.
  shell::MainNavBadges badges;
  badges.insert(shell::MainNavItemType::patients, ui::NavBadge{ui::MainNavBadgeTone::error, 3, std::nullopt});
  badges.insert(shell::MainNavItemType::communication,
                ui::NavBadge{ui::MainNavBadgeTone::error, 4, QStringLiteral("4 Mails")});
  badges.insert(shell::MainNavItemType::invoice, ui::NavBadge{ui::MainNavBadgeTone::warning, 9, std::nullopt});
  badges.insert(shell::MainNavItemType::calendar, ui::NavBadge{ui::MainNavBadgeTone::error, 0, std::nullopt});
  int selected = -1;
  // The result keeps the order of the navigation, so Patienten with 3 stays ahead of Nachrichten
  // with 4. Sorting by size is a separate step, done by sortedWaitingTasks.
  const QList<WaitingTask> tasks = collectWaitingTasks(visible, badges, [&](int i) { selected = i; });
  ASSERT_EQ(tasks.size(), 2);
  EXPECT_EQ(tasks[0].label, QStringLiteral("Patienten"));
  EXPECT_EQ(tasks[1].detail, QStringLiteral("4 Mails"));
  // The callback gets the position in the visible navigation, not in the task list. Nachrichten is
  // task 1 but navigation item 2, and the index has to be the latter to open the right area.
  tasks[1].open();
  EXPECT_EQ(selected, 2);
}

// ---- the Monday status check ----

Appointment appointmentAt(const DateTime& start, const QString& status, bool blocker = false, bool deleted = false) {
  Appointment a;
  a.start = start;
  a.status = status;
  a.blocker = blocker;
  a.deleted = deleted;
  return a;
}

// Spreads the appointments over Monday to Friday of the week before, at nine o'clock: i % 5 runs
// from 0 to 4, so the offset runs from -7 to -3 days. The first "planned" rows are planned and the
// rest completed. With 10 and 8, each weekday gets two, and the second ones on Thursday and Friday
// are completed.
QList<Appointment> lastWeek(const DateTime& thisMonday, int total, int planned) {
  QList<Appointment> rows;
  for (int i = 0; i < total; ++i)
    rows << appointmentAt(thisMonday.addDays(-7 + i % 5).addSeconds(9 * 3600),
                          i < planned ? QStringLiteral("planned") : QStringLiteral("completed"));
  return rows;
}

TEST(StatusBacklog, CountsOnlyLastWeeksRealAppointments) {
  const DateTime monday = DateTime::local(2025, 3, 10);
  // The base is 10 appointments with 8 planned. Of the six rows added below just the last one
  // counts, and the others each miss for one reason: a requested status, a blocker, a deleted row,
  // this Monday, and the Sunday before last week.
  QList<Appointment> rows = lastWeek(monday, 10, 8);
  rows << appointmentAt(monday.addDays(-3), QStringLiteral("requested"))
       << appointmentAt(monday.addDays(-3), QStringLiteral("planned"), true)
       << appointmentAt(monday.addDays(-3), QStringLiteral("planned"), false, true)
       << appointmentAt(monday.addSeconds(8 * 3600), QStringLiteral("planned"))
       << appointmentAt(monday.addDays(-8), QStringLiteral("planned"))
       << appointmentAt(monday.addDays(-7), QStringLiteral("unbekannt"));  // reads as planned
  // The pair is total, then planned: 10 + 1 and 8 + 1. The added row starts at midnight on Monday,
  // 3 March, so the first instant of last week belongs to it.
  EXPECT_EQ(statusBacklogCounts(rows, monday), (StatusBacklogCounts{11, 9}));
}

TEST(StatusBacklog, OfferedFromTenAppointmentsWithEightyPercentPlanned) {
  struct Row {
    int total;
    int planned;
    bool offered;
  };
  // The rows sit on both limits: 10 with 8 planned is exactly 80 percent and enough, 9 is too few
  // even when all are planned, and 7 of 10 is 70 percent and too low.
  for (const Row& row : {Row{10, 8, true}, Row{9, 9, false}, Row{10, 7, false}, Row{12, 12, true}}) {
    // Packs both numbers into one for the failure message: 10 and 8 read as 1008, 12 and 12 as
    // 1212.
    SCOPED_TRACE(row.total * 100 + row.planned);
    HintRig rig;
    rig.now = DateTime::local(2025, 3, 10, 9, 30);  // a Monday
    ASSERT_TRUE(rig.service->statusBacklogDue());
    bool opened = false;
    EXPECT_EQ(rig.service->offerStatusBacklog([&] { opened = true; }, {row.total, row.planned}), row.offered);
    // Offered or not, the week counts as checked.
    EXPECT_EQ(rig.store->text(QStringLiteral("tol_status_backlog_week")), QStringLiteral("2025-03-10"));
    // The stored week also closes the check for rows that were not offered, so a quiet week is not
    // examined again the same Monday.
    EXPECT_FALSE(rig.service->statusBacklogDue());
    // Without an offer there is no current hint, and the lines below dereference it.
    if (!row.offered) continue;
    // The percentage is a whole-number division: 8 * 100 / 10 gives 80, and 12 * 100 / 12 gives
    // 100.
    EXPECT_EQ(rig.service->current()->text, QStringLiteral("Letzte Woche fehlte bei ") +
                                                QString::number(row.planned * 100 / row.total) +
                                                QStringLiteral(" % der Termine der Status. Das kann Tolvane "
                                                               "automatisch setzen."));
    EXPECT_EQ(rig.service->current()->actionLabel, QStringLiteral("Zur Einstellung"));
    rig.service->current()->action();
    EXPECT_TRUE(opened);
  }
}

TEST(StatusBacklog, ARefusedHintIsTriedAgainThatMondayAndNeverOnATuesday) {
  HintRig rig(true, false);
  rig.now = DateTime::local(2025, 3, 10, 9, 30);
  // Ten of ten planned meets both limits, so the missing figure is the one thing that refuses.
  // Unlike an offer below the limits, this must leave the week unrecorded.
  EXPECT_FALSE(rig.service->offerStatusBacklog({}, {10, 10}));
  EXPECT_FALSE(rig.store->contains(QStringLiteral("tol_status_backlog_week")));
  EXPECT_TRUE(rig.service->statusBacklogDue());
  // The week is still unrecorded on Tuesday, yet the check is no longer due: a Monday that was
  // missed is not made up later in the week.
  rig.now = DateTime::local(2025, 3, 11, 9, 30);
  EXPECT_FALSE(rig.service->statusBacklogDue());
}

TEST(StatusBacklog, TheMondayCheckReadsThePracticeAndLastWeek) {
  HintRig rig;
  rig.now = DateTime::local(2025, 3, 10, 9, 30);
  const QList<shell::MainNavItem> withOffice = {{shell::MainNavItemType::office, QStringLiteral("Praxis"), {}, false, {}}};
  const QList<shell::MainNavItem> withoutOffice = {
      {shell::MainNavItemType::calendar, QStringLiteral("Termine"), {}, false, {}}};
  // The callbacks capture office and since by reference, so the test can switch the setting
  // between runs and see whether appointments were asked for.
  Office office;
  std::optional<DateTime> since;
  MondayCheckInputs inputs;
  // The inputs hold a pointer to the list, so both navigation lists must live as long as the
  // inputs are used.
  inputs.visible = &withoutOffice;
  inputs.currentOffice = [&] { return std::optional<Office>(office); };
  inputs.recentWithPrescriptions = [&](const DateTime& from) {
    since = from;
    return lastWeek(DateTime::local(2025, 3, 10), 10, 8);
  };
  EXPECT_FALSE(runMondayChecks(*rig.service, inputs));  // the settings are out of reach
  inputs.visible = &withOffice;
  office.autoCompleteAppointments = true;
  EXPECT_FALSE(runMondayChecks(*rig.service, inputs));  // already on
  // Both early exits come before the appointments are read: with the office area or the setting
  // ruling the hint out, the query would be wasted.
  EXPECT_FALSE(since);
  office.autoCompleteAppointments = false;
  // The same Monday still gives a hint, so the two early exits did not use up the week's check.
  EXPECT_TRUE(runMondayChecks(*rig.service, inputs));
  // The query starts at midnight on Monday, 3 March, seven days before the Monday being checked.
  EXPECT_EQ(since, DateTime::local(2025, 3, 3));
  EXPECT_TRUE(rig.service->current()->text.contains(QStringLiteral(" 80 % ")));
}

// ---- the overlay's own tips ----

TEST(DragTip, ShownOnceAndNeverAfterItWasMuted) {
  HintRig rig;
  // An open help panel refuses the tip. The refusal must not mark it as shown, or a user who had
  // the panel open would never get it.
  rig.service->setUtteranceOpen(true);
  EXPECT_FALSE(rig.service->offerDragTip());
  EXPECT_FALSE(rig.service->isSuppressed(QStringLiteral("tip_tol_drag_explain")));  // tried again later
  rig.service->setUtteranceOpen(false);
  ASSERT_TRUE(rig.service->offerDragTip());
  EXPECT_EQ(rig.service->current()->displayMs, 20000);
  rig.service->hide();
  // An hour is past the gap between hints, so the second offer fails because the tip is suppressed
  // after its one showing.
  rig.advanceSeconds(3600);
  EXPECT_FALSE(rig.service->offerDragTip());
}

// One click in a row of the table. Only x varies, since the loop gives each click the same y of
// 10, so the distance between two clicks is the difference of their x values.
struct Click {
  qint64 atMs;
  double x;
};

TEST(RageClicks, FourCloseQuickClicksCompleteOne) {
  struct Row {
    const char* name;
    QList<Click> clicks;
    QList<bool> answers;
  };
  // Both limits are inclusive: 1500 ms completes and 1501 does not, 40 counts and 41 does not.
  // Distance is measured from the previous click, as in the last row, where the fourth is 120 from
  // the first. In the row with 41, the third click becomes number one of a new run, so the sixth
  // completes it.
  const QList<Row> rows = {
      {"four within 1.5 s", {{0, 0}, {400, 5}, {800, 10}, {1500, 15}}, {false, false, false, true}},
      {"a fifth right after starts anew", {{0, 0}, {100, 0}, {200, 0}, {300, 0}, {400, 0}}, {false, false, false, true, false}},
      {"the fourth later than 1.5 s", {{0, 0}, {500, 0}, {1000, 0}, {1501, 0}}, {false, false, false, false}},
      {"the third 41 away restarts the count",
       {{0, 0}, {100, 0}, {200, 41}, {300, 41}, {400, 41}, {500, 41}},
       {false, false, false, false, false, true}},
      {"40 away still counts", {{0, 0}, {100, 40}, {200, 80}, {300, 120}}, {false, false, false, true}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The record carries the run from one call to the next, and the detector itself is called
    // without an object. It has to start empty for each row.
    QList<RageClick> record;
    QList<bool> answers;
    // The table is in milliseconds and the detector takes microseconds, hence the factor of 1000.
    for (const Click& c : row.clicks) answers << RageClickDetector::registerClick(record, c.atMs * 1000, {c.x, 10});
    EXPECT_EQ(answers, row.answers);
  }
}

TEST(RageClicks, TheHelpOfferNamesTheScreenWhenThereIsOne) {
  HintRig rig;
  rig.service->setScreenNameSource([] { return QStringLiteral("Kalender"); });
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(rig.service->offerRageClickHelp({50, 50}));
  // The fourth click is 2 away from the others, which is within reach, so it completes the run and
  // the offer goes through the gate.
  ASSERT_TRUE(rig.service->offerRageClickHelp({52, 50}));
  const ui::TolHint hint = *rig.service->current();
  EXPECT_EQ(hint.kind, TolHintKind::rageClick);
  EXPECT_EQ(hint.text, QStringLiteral("Klappt etwas nicht?"));
  EXPECT_EQ(hint.displayMs, 120000);
  EXPECT_TRUE(hint.followUp->offersErrorReport);
  EXPECT_EQ(hint.followUp->context,
            QString::fromUtf8("Der Nutzer hat auf dem Screen „Kalender\" mehrfach schnell auf dieselbe Stelle geklickt — "
                              "vermutlich reagiert dort etwas nicht wie erwartet."));
  // An empty screen name drops the whole phrase about the screen and does not leave empty
  // quotation marks in the sentence.
  EXPECT_EQ(rageClickContext(QString()),
            QString::fromUtf8("Der Nutzer hat mehrfach schnell auf dieselbe Stelle geklickt — vermutlich reagiert "
                              "dort etwas nicht wie erwartet."));
  rig.formal = true;
  rig.service->hide();
  // The first offer started the gap, so the clock must move the full 180 seconds or the second
  // offer would be refused.
  rig.advanceSeconds(180);
  // The answers are not checked here. The next line reads the current hint, which exists only if
  // the fourth click was accepted.
  for (int i = 0; i < 4; ++i) rig.service->offerRageClickHelp({50, 50});
  EXPECT_TRUE(rig.service->current()->followUp->openingMessage->startsWith(
      QStringLiteral("Klappt etwas nicht? Beschreiben Sie mir")));
}

}  // namespace
}  // namespace tolvane::help
