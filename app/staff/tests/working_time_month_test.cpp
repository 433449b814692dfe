// Whose working time a view shows, the month-close buttons and editing per
// role and state, the month's totals and banner, and the state holder
// against the local backend: an entry by hand, the restore, the month close
// and the appointment query of the shown month.

#include "TherapistPagesFixture.h"

#include "absences/HolidayService.h"
#include "staff/worktime/WorkingTimeMonth.h"
#include "staff/worktime/WorkingTimeViewModel.h"

#include "ui/Launch.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace tolvane::stafftest {
namespace {

using namespace tolvane::staff;

TherapistWithDetails therapistRow(qint64 id, const char* first, bool active = true) {
  TherapistWithDetails t;
  t.therapist.id = id;
  t.therapist.firstName = QString::fromUtf8(first);
  t.therapist.active = active;
  return t;
}

UserProfile profile(qint64 id, const char* role) {
  UserProfile u;
  u.id = id;
  u.role = QString::fromUtf8(role);
  u.firstName = QStringLiteral("Rita");
  return u;
}

TEST(WorkingTimeMonthTest, WhoseMonthAViewShows) {
  const QList<WorkingTimePerson> people =
      workingTimePeople({therapistRow(5, "Zuri"), therapistRow(6, "anna"), therapistRow(7, "Ina", false)},
                        {profile(20, " Receptionist "), profile(21, "admin")});
  QStringList keys;
  for (const auto& p : people) keys << p.key();
  EXPECT_EQ(keys, (QStringList{"therapist:6", "therapist:5", "user:20"}));  // inactive and admins left out

  access::ActiveAccess therapist;
  therapist.type = access::ActiveAccessType::therapist;
  therapist.therapistId = 5;
  access::ActiveAccess receptionist;
  receptionist.type = access::ActiveAccessType::authenticatedUser;
  receptionist.profile = profile(20, " RECEPTIONIST ");
  access::ActiveAccess admin;
  admin.type = access::ActiveAccessType::authenticatedUser;
  admin.profile = profile(21, "admin");
  EXPECT_EQ(ownPersonKey(therapist), QStringLiteral("therapist:5"));
  EXPECT_EQ(ownPersonKey(receptionist), QStringLiteral("user:20"));
  EXPECT_FALSE(ownPersonKey(admin).has_value());

  const auto seen = [&](const std::optional<QString>& fixed, const access::ActiveAccess& a, bool isAdmin) {
    QStringList out;
    for (const auto& p : visibleWorkingTimePeople(people, fixed, ownPersonKey(a), isAdmin)) out << p.key();
    return out;
  };
  EXPECT_TRUE(seen(std::nullopt, admin, true).isEmpty());
  EXPECT_EQ(seen(QStringLiteral("therapist:6"), admin, true), QStringList{"therapist:6"});
  EXPECT_EQ(seen(std::nullopt, therapist, false), QStringList{"therapist:5"});
  EXPECT_TRUE(seen(QStringLiteral("therapist:6"), therapist, false).isEmpty());
  EXPECT_EQ(seen(std::nullopt, receptionist, false), QStringList{"user:20"});
}

TEST(WorkingTimeMonthTest, MonthButtonsAndEditingPerRoleAndState) {
  const auto labels = [](const MonthCloseFacts& f) {
    QStringList out;
    for (const auto& b : monthActions(f)) out << b.label;
    return out;
  };
  MonthCloseFacts admin{true, false, true, false, false, false};
  EXPECT_EQ(labels(admin), QStringList{"Monat abschließen"});
  admin.submitted = true;
  EXPECT_EQ(labels(admin), (QStringList{"Abnehmen", "Zurückgeben"}));
  admin.submitted = false;
  admin.closed = true;
  EXPECT_EQ(labels(admin), QStringList{"Monat öffnen"});
  EXPECT_TRUE(workingTimeCanEdit(admin));  // also in a closed month

  MonthCloseFacts own{true, true, false, false, false, false};
  EXPECT_TRUE(labels(own).isEmpty());  // the admin closes the month
  EXPECT_TRUE(workingTimeCanEdit(own));
  own.approvalRequired = true;
  EXPECT_EQ(labels(own), QStringList{"Monat einreichen"});
  own.submitted = true;
  EXPECT_EQ(labels(own), QStringList{"Einreichung zurückziehen"});
  EXPECT_FALSE(workingTimeCanEdit(own));
  own.submitted = false;
  own.closed = true;
  EXPECT_TRUE(labels(own).isEmpty());
  EXPECT_FALSE(workingTimeCanEdit(own));
  MonthCloseFacts other{true, false, false, false, false, true};
  EXPECT_TRUE(labels(other).isEmpty());
  EXPECT_FALSE(workingTimeCanEdit(other));
  EXPECT_EQ(monthActionDoneText(MonthAction::giveBack, true), QStringLiteral("Monat zurückgegeben."));
  EXPECT_EQ(monthActionDoneText(MonthAction::withdraw, false), QStringLiteral("Einreichung zurückgezogen."));
}

TEST(WorkingTimeMonthTest, TotalsOpenDaysBannersAndListedDays) {
  const QDate today(2025, 3, 12);  // a Wednesday
  const auto day = [](QDate d, int worked, int planned = 0) {
    WorkingTimeDay w;
    w.date = d;
    w.workedMinutes = worked;
    w.plannedMinutes = planned;
    if (worked > 0) w.startMinute = 480;
    return w;
  };
  QList<WorkingTimeDay> days{day({2025, 3, 3}, 450), day({2025, 3, 4}, 450), day({2025, 3, 5}, 450),
                             day({2025, 3, 6}, 0),  // a past weekday without plan or record: open
                             day({2025, 3, 8}, 0),  // a past Saturday without plan: not open, not listed
                             day({2025, 3, 13}, 0, 480)};
  WorkingTimeDay now = day(today, 0);
  now.isProvisional = true;
  days << now;
  const WorkingTimeMonthTotals t = workingTimeMonthTotals(days, today);
  EXPECT_EQ(formatMinutesAsHours(t.workedMinutes), QStringLiteral("22:30"));
  EXPECT_EQ(t.workdays, 3);
  EXPECT_EQ(formatMinutesAsHours(t.workedMinutes / t.workdays), QStringLiteral("7:30"));
  EXPECT_EQ(t.openDays, 2);
  QList<QDate> listed;
  for (const auto& d : visibleTableDays(days, today)) listed << d.date;
  EXPECT_FALSE(listed.contains(QDate(2025, 3, 8)));
  EXPECT_FALSE(listed.contains(QDate(2025, 3, 13)));  // future days are never listed
  EXPECT_EQ(dayTimeText(now), QStringLiteral("noch offen"));

  EXPECT_EQ(monthBannerText({2025, 3, 1}, true, false, QStringLiteral(" Tina Muster "), std::nullopt),
            QStringLiteral("März 2025 ist eingereicht von Tina Muster und wartet auf die Abnahme durch einen Admin."));
  EXPECT_EQ(monthBannerText({2025, 3, 1}, false, true, std::nullopt, QStringLiteral("Ada Admin")),
            QStringLiteral("März 2025 ist abgeschlossen (Ada Admin). Einträge ändern nur noch Admins."));
  EXPECT_FALSE(monthBannerText({2025, 3, 1}, false, false, std::nullopt, std::nullopt).has_value());
}

// A practice that starts on New Year's Day: the months before its
// therapist was created hold no open days of hers, the holidays of the
// month she works in credit her plan (the practice's postal code places
// them), and a past weekday without record after her start is open.
TEST(WorkingTimeMonthTest, DaysBeforeTheTherapistWasCreatedAreNoOpenDaysAndHolidaysCreditThePlan) {
  const auto weekdaysEightToFour = [](DateTime created) {
    TherapistWithDetails t = therapistRow(7, "Tina");
    t.therapist.createdAt = created;
    for (int weekday = 0; weekday < 5; ++weekday) {
      TherapistWorkingHours h;
      h.therapistId = 7;
      h.weekday = weekday;
      h.startTime = TimeOfDay{8, 0};
      h.endTime = TimeOfDay{16, 0};
      t.workingHours << h;
    }
    return t;
  };
  HolidayService holidays;
  const auto holidaysOf = [&](QDate first) {
    QSet<QDate> out;
    const QDate last = first.addMonths(1).addDays(-1);
    for (const QDate& d : holidays.holidaysBetween(DateTime::local(first.year(), first.month(), first.day()),
                                                   DateTime::local(last.year(), last.month(), last.day()),
                                                   QStringLiteral("10115")))
      out.insert(d);
    return out;
  };
  const auto dayOf = [](const QList<WorkingTimeDay>& days, QDate d) { return days.value(d.day() - 1); };

  // Created on New Year's Day, seen that day.
  WorkingTimeInputs in;
  in.today = QDate(2027, 1, 1);
  const TherapistWithDetails fresh = weekdaysEightToFour(DateTime::local(2027, 1, 1, 9, 30));
  for (const QDate month : {QDate(2026, 11, 1), QDate(2026, 12, 1)}) {
    const QList<WorkingTimeDay> days = buildMonthDays(month, fresh, {}, {}, {}, holidaysOf(month), in);
    EXPECT_EQ(workingTimeMonthTotals(days, in.today).openDays, 0) << month.toString(Qt::ISODate).toStdString();
  }
  const QList<WorkingTimeDay> january = buildMonthDays({2027, 1, 1}, fresh, {}, {}, {}, holidaysOf({2027, 1, 1}), in);
  EXPECT_EQ(dayOf(january, {2027, 1, 1}).source, WorkingTimeSource::holiday);
  EXPECT_EQ(dayOf(january, {2027, 1, 1}).workedMinutes, 480);

  // Created in November, seen on 28 December: Christmas credits the plan,
  // the Wednesday before it without record is open.
  in.today = QDate(2026, 12, 28);
  const TherapistWithDetails earlier = weekdaysEightToFour(DateTime::local(2026, 11, 20, 9, 0));
  const QList<WorkingTimeDay> december = buildMonthDays({2026, 12, 1}, earlier, {}, {}, {}, holidaysOf({2026, 12, 1}), in);
  EXPECT_EQ(dayOf(december, {2026, 12, 25}).source, WorkingTimeSource::holiday);
  EXPECT_EQ(dayOf(december, {2026, 12, 25}).workedMinutes, 480);
  EXPECT_EQ(dayOf(december, {2026, 12, 23}).source, WorkingTimeSource::none);
  // The 18 weekdays from 1 to 24 December and today; Christmas Day is no open day.
  EXPECT_EQ(workingTimeMonthTotals(december, in.today).openDays, 19);

  // Entered in the program on Saturday 2 January, seen that day: New Year's
  // Day and Christmas are holidays of hers all the same (marked, plan
  // credited, not open); the one open day is today, and today is listed.
  in.today = QDate(2027, 1, 2);
  const TherapistWithDetails second = weekdaysEightToFour(DateTime::local(2027, 1, 2, 8, 15));
  const QList<WorkingTimeDay> her = buildMonthDays({2027, 1, 1}, second, {}, {}, {}, holidaysOf({2027, 1, 1}), in);
  EXPECT_EQ(dayOf(her, {2027, 1, 1}).source, WorkingTimeSource::holiday);
  EXPECT_EQ(dayOf(her, {2027, 1, 1}).workedMinutes, 480);
  EXPECT_EQ(workingTimeMonthTotals(her, in.today).openDays, 1);
  QList<QDate> listed;
  for (const WorkingTimeDay& d : visibleTableDays(her, in.today)) listed << d.date;
  EXPECT_EQ(listed, (QList<QDate>{{2027, 1, 1}, {2027, 1, 2}}));
  const QList<WorkingTimeDay> herDecember =
      buildMonthDays({2026, 12, 1}, second, {}, {}, {}, holidaysOf({2026, 12, 1}), in);
  EXPECT_EQ(dayOf(herDecember, {2026, 12, 25}).source, WorkingTimeSource::holiday);
  EXPECT_EQ(workingTimeMonthTotals(herDecember, in.today).openDays, 0);
  // Her December lists Christmas Day alone: no day before her is "nicht
  // erfasst" while the open days say nothing is missing.
  listed.clear();
  for (const WorkingTimeDay& d : visibleTableDays(herDecember, in.today)) listed << d.date;
  EXPECT_EQ(listed, (QList<QDate>{{2026, 12, 25}}));

  // Without a plan a holiday credits nothing, and is still no open day.
  const TherapistWithDetails unplanned = [] {
    TherapistWithDetails t = therapistRow(8, "Uta");
    t.therapist.createdAt = DateTime::local(2026, 12, 1, 9, 0);
    return t;
  }();
  in.today = QDate(2027, 1, 4);
  const QList<WorkingTimeDay> hers = buildMonthDays({2027, 1, 1}, unplanned, {}, {}, {}, holidaysOf({2027, 1, 1}), in);
  EXPECT_EQ(dayOf(hers, {2027, 1, 1}).source, WorkingTimeSource::none);
  EXPECT_TRUE(dayOf(hers, {2027, 1, 1}).isHoliday);
  // Monday the 4th (today) alone; Friday the 1st is New Year's Day.
  EXPECT_EQ(workingTimeMonthTotals(hers, in.today).openDays, 1);
}

class WorkingTimeViewModelTest : public TherapistPagesTest {};

TEST_F(WorkingTimeViewModelTest, AnAdminRecordsADayAndClosesATherapistsMonth) {
  const Therapist t = storedTherapist(QStringLiteral("Tina"), QStringLiteral("Muster"));
  auto viewModel = viewModelFor(therapistPersonKey(*t.id));
  ASSERT_TRUE(runUntil([&] { return viewModel->selectedPerson().has_value() && viewModel->state().days.size() == 31; }));
  EXPECT_EQ(viewModel->appointmentQueryKey(), QStringLiteral("%1:2025-3").arg(*t.id));

  const QDate day(2025, 3, 10);
  EXPECT_TRUE(await(viewModel->saveEntry(day, WorkingTimeKind::work, TimeOfDay{9, 0}, TimeOfDay{17, 0}, 30, QStringLiteral(" "))));
  EXPECT_EQ(toasts->last(), QStringLiteral("Arbeitszeit gespeichert."));
  ASSERT_TRUE(runUntil([&] { return viewModel->dayOf(day) && viewModel->dayOf(day)->workedMinutes == 450; }));
  EXPECT_EQ(formatMinutesAsHours(viewModel->dayOf(day)->workedMinutes), QStringLiteral("7:30"));
  // A second save of the day updates the entry.
  EXPECT_TRUE(await(viewModel->saveEntry(day, WorkingTimeKind::off, TimeOfDay{9, 0}, TimeOfDay{17, 0}, 30, std::nullopt)));
  ASSERT_TRUE(runUntil([&] { return viewModel->dayOf(day)->workedMinutes == 0; }));
  EXPECT_EQ(backendRows(QStringLiteral("working_time_entry")).size(), 1u);
  EXPECT_TRUE(await(viewModel->restoreComputed(day)));
  EXPECT_EQ(toasts->last(), QStringLiteral("Berechneter Wert wiederhergestellt."));
  ASSERT_TRUE(runUntil([&] { return !viewModel->dayOf(day)->isManual; }));

  EXPECT_EQ(viewModel->monthActions().value(0).label, QStringLiteral("Monat abschließen"));
  EXPECT_TRUE(await(viewModel->runMonthAction(MonthAction::close)));
  EXPECT_EQ(toasts->last(), QStringLiteral("Monat abgeschlossen."));
  ASSERT_TRUE(runUntil([&] { return viewModel->state().closed; }));
  EXPECT_EQ(viewModel->monthActions().value(0).label, QStringLiteral("Monat öffnen"));

  // Another month: a new appointment query, and that month is open.
  viewModel->changeMonth(-1);
  EXPECT_EQ(viewModel->appointmentQueryKey(), QStringLiteral("%1:2025-2").arg(*t.id));
  EXPECT_FALSE(viewModel->state().closed);
  EXPECT_EQ(viewModel->state().days.size(), 28);
}

}  // namespace
}  // namespace tolvane::stafftest

#include "shell/page/PageFrame.h"
#include "staff/worktime/OwnWorkingTimePage.h"
#include "staff/worktime/WorkingTimeView.h"
#include "ui/cards/Cards.h"
#include "ui/feedback/Dialog.h"
#include "ui/theme/Theme.h"

namespace tolvane::stafftest {
namespace {

TEST_F(WorkingTimeViewModelTest, AnAdminWithoutAnOwnPersonSeesOnlyTheNotice) {
  if (!qgetenv("TOLVANE_SCREEN_IMAGE_DIR").isEmpty()) ui::applyTheme(*qApp);
  storedTherapist(QStringLiteral("Tina"), QStringLiteral("Muster"));
  WorkingTimeViewModel::Sources s = WorkingTimeViewModel::sourcesFrom(locator);
  s.access = accesses.stream();
  s.today = [] { return QDate(2025, 3, 12); };
  OwnWorkingTimePage page(std::make_unique<WorkingTimeViewModel>(std::move(s), std::nullopt, locator), &host);
  page.resize(1280, 900);
  host.show();
  page.show();
  ASSERT_TRUE(runUntil([&] {
    testing::drainEvents();
    return !page.model().state().isLoading;
  }));
  EXPECT_TRUE(page.actionLabels().isEmpty());
  QStringList texts;
  for (auto* l : page.findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("Die Zeiterfassung sehen nur der Mitarbeiter selbst und Admins.")));
  if (const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR"); !dir.isEmpty())
    page.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/own-working-time-admin.png"));
}

// The Zeiterfassung tab of a therapist entered on Saturday 2 January in a
// Berlin practice: New Year's Day is marked "Feiertag" with her plan, and
// the one open day is today, which the table lists.
TEST_F(WorkingTimeViewModelTest, NewYearsDayIsMarkedForATherapistEnteredOnTheSecond) {
  if (!qgetenv("TOLVANE_SCREEN_IMAGE_DIR").isEmpty()) ui::applyTheme(*qApp);
  ASSERT_TRUE(await(entities().updateFields<Office>(office(), Json{{"zip", "10115"}})));
  ASSERT_TRUE(await(offices().loadOffice()));
  const Therapist t = storedTherapist(QStringLiteral("Tina"), QStringLiteral("Muster"));
  // Entered on the second, whenever the test runs (the backend stamps the
  // time of the run).
  ASSERT_TRUE(await(entities().updateFields<Therapist>(*t.id, Json{{"created_at", "2027-01-02T09:00:00Z"}})));
  QList<TherapistWorkingHours> rows;
  for (int weekday = 0; weekday < 5; ++weekday) {
    TherapistWorkingHours h;
    h.therapistId = *t.id;
    h.officeId = office();
    h.weekday = weekday;
    h.startTime = TimeOfDay{8, 0};
    h.endTime = TimeOfDay{16, 0};
    rows << h;
  }
  ASSERT_TRUE(await(children().replaceChildren(*t.id, rows)));
  ASSERT_TRUE(runUntil([&] {
    const Shared<TherapistWithDetails> record = listed(*t.id);
    return record && record->workingHours.size() == rows.size();
  }));
  WorkingTimeViewModel::Sources s = WorkingTimeViewModel::sourcesFrom(locator);
  s.access = accesses.stream();
  s.today = [] { return QDate(2027, 1, 2); };
  WorkingTimeViewModel model(std::move(s), therapistPersonKey(*t.id), locator);
  model.setContext(&host);
  model.start();
  const auto newYear = [&] { return model.dayOf(QDate(2027, 1, 1)); };
  // New Year's Day lies before the day she was entered.
  ASSERT_TRUE(runUntil([&] { return newYear() && newYear()->source == WorkingTimeSource::holiday; }));
  EXPECT_EQ(newYear()->workedMinutes, 480);
  WorkingTimeView view(&model, &host);
  host.show();
  view.resize(1280, 700);
  view.show();
  testing::drainEvents();
  QWidget* row = view.findChild<QWidget*>(QStringLiteral("day_2027-01-01"));
  ASSERT_NE(row, nullptr);
  QStringList chips;
  for (auto* p : row->findChildren<ui::Pill*>()) chips << p->params().label;
  EXPECT_TRUE(chips.contains(QStringLiteral("Feiertag"))) << chips.join(u',').toStdString();
  EXPECT_NE(view.findChild<QWidget*>(QStringLiteral("day_2027-01-02")), nullptr);
  QStringList values;
  for (auto* l : view.findChildren<QLabel*>(QStringLiteral("summaryValue"))) values << l->text();
  ASSERT_EQ(values.size(), 4);
  EXPECT_TRUE(values[3].contains(QStringLiteral(">1</b> Tag"))) << values[3].toStdString();
  if (const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR"); !dir.isEmpty())
    view.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/working-time-new-year.png"));
}

TEST_F(WorkingTimeViewModelTest, TheDayEditorRecordsADayOfTheTherapist) {
  if (!qgetenv("TOLVANE_SCREEN_IMAGE_DIR").isEmpty()) ui::applyTheme(*qApp);
  const Therapist t = storedTherapist(QStringLiteral("Tina"), QStringLiteral("Muster"));
  auto viewModel = viewModelFor(therapistPersonKey(*t.id));
  ASSERT_TRUE(runUntil([&] { return viewModel->selectedPerson().has_value() && viewModel->state().days.size() == 31; }));
  host.show();
  const QDate day(2025, 3, 10);
  ui::launch(openWorkingTimeDayEditor(&host, viewModel.get(), *viewModel->dayOf(day)), &host);
  testing::drainEvents();
  auto* dialog = host.findChild<ui::AppDialog*>(QStringLiteral("working_time_day_editor"));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->params().title, QStringLiteral("Montag, 10.03.2025"));
  EXPECT_FALSE(dialog->params().extraLabel.has_value());  // no entry: nothing to reset
  auto* editor = dialog->findChild<WorkingTimeDayEditor*>();
  ASSERT_NE(editor, nullptr);
  editor->setStart(TimeOfDay{9, 0});
  editor->setEnd(TimeOfDay{17, 0});
  editor->setBreak(30);
  testing::drainEvents();
  if (const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR"); !dir.isEmpty())
    host.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/working-time-day-editor.png"));
  dialog->confirm();
  ASSERT_TRUE(runUntil([&] { return viewModel->dayOf(day) && viewModel->dayOf(day)->workedMinutes == 450; }));
  EXPECT_EQ(toasts->last(), QStringLiteral("Arbeitszeit gespeichert."));
}

// The day editor as the month view opens it: the line on how the value came
// about stands centred above the kind, each time is a labelled box with its
// value (faded "--:--" while none is set), an absence day shows its sign, and
// a manual entry's reset carries its icon.
TEST_F(WorkingTimeViewModelTest, TheDayEditorShowsItsOriginLineTimeBoxesAndDayKindNotice) {
  if (!qgetenv("TOLVANE_SCREEN_IMAGE_DIR").isEmpty()) ui::applyTheme(*qApp);
  const Therapist t = storedTherapist(QStringLiteral("Tina"), QStringLiteral("Muster"));
  auto viewModel = viewModelFor(therapistPersonKey(*t.id));
  ASSERT_TRUE(runUntil([&] { return viewModel->selectedPerson().has_value() && viewModel->state().days.size() == 31; }));
  host.show();
  const QDate day(2025, 3, 11);
  const auto open = [&]() -> ui::AppDialog* {
    ui::launch(openWorkingTimeDayEditor(&host, viewModel.get(), *viewModel->dayOf(day)), &host);
    testing::drainEvents();
    return host.findChild<ui::AppDialog*>(QStringLiteral("working_time_day_editor"));
  };
  // What the editor shows now: a rebuilt body leaves its old one hidden
  // until the event loop deletes it.
  const auto shown = [](const QWidget* in, const char* name) {
    QList<QWidget*> out;
    for (QWidget* w : in->findChildren<QWidget*>(QString::fromLatin1(name)))
      if (w->isVisibleTo(in)) out << w;
    return out;
  };
  const auto valueOf = [&shown](const QWidget* in, const char* field) {
    const QList<QWidget*> boxes = shown(in, field);
    const auto* value = boxes.isEmpty() ? nullptr : boxes.first()->findChild<QLabel*>(QStringLiteral("timeValue"));
    return value ? value->text() : QStringLiteral("(no time box)");
  };
  ui::AppDialog* dialog = open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->params().message.isEmpty());
  auto* editor = dialog->findChild<WorkingTimeDayEditor*>();
  ASSERT_NE(editor, nullptr);
  const auto* origin = editor->findChild<QLabel*>(QStringLiteral("originLine"));
  ASSERT_NE(origin, nullptr);
  EXPECT_EQ(origin->text(), QStringLiteral("Noch nicht erfasst"));
  EXPECT_TRUE(origin->alignment() & Qt::AlignHCenter);
  EXPECT_EQ(valueOf(editor, "startField"), QStringLiteral("--:--"));
  editor->setStart(TimeOfDay{9, 0});
  testing::drainEvents();
  EXPECT_EQ(valueOf(editor, "startField"), QStringLiteral("09:00"));
  EXPECT_EQ(valueOf(editor, "endField"), QStringLiteral("--:--"));
  EXPECT_EQ(shown(editor, "pauseChip").size(), 5);
  editor->setKind(WorkingTimeKind::vacation);
  testing::drainEvents();
  EXPECT_TRUE(shown(editor, "startField").isEmpty());
  EXPECT_EQ(shown(editor, "absenceKindIcon").size(), 1);
  if (const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR"); !dir.isEmpty())
    host.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/working-time-day-editor-vacation.png"));
  dialog->closeWith(false);
  testing::drainEvents();

  ASSERT_TRUE(await(viewModel->saveEntry(day, WorkingTimeKind::work, TimeOfDay{8, 0}, TimeOfDay{16, 30}, 20, std::nullopt)));
  ASSERT_TRUE(runUntil([&] { return viewModel->dayOf(day) && viewModel->dayOf(day)->isManual; }));
  dialog = open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->params().extraLabel, QStringLiteral("Zurücksetzen"));
  EXPECT_EQ(dialog->params().extraIcon, (ui::IconGlyph{0xF053}));
  editor = dialog->findChild<WorkingTimeDayEditor*>();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->findChild<QLabel*>(QStringLiteral("originLine"))->text(), QStringLiteral("Von Hand erfasst"));
  EXPECT_EQ(valueOf(editor, "startField"), QStringLiteral("08:00"));
  // The recorded 20 minutes add a sixth chip.
  EXPECT_EQ(shown(editor, "pauseChip").size(), 6);
  dialog->closeWith(false);
  testing::drainEvents();
}

}  // namespace
}  // namespace tolvane::stafftest
