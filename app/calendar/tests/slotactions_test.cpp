// The empty-slot menu of the calendar page against the local backend: its
// entries, and the slot checks each of them runs before it creates, pastes
// or drops.

#include "CalendarWritesFixture.h"

#include "appointments/tests/TestRows.h"
#include "calendar/CalendarSlotActions.h"
#include "scheduling/CalendarEvents.h"
#include "ui/feedback/PointMenus.h"

#include <QAction>
#include <QMenu>

namespace tolvane {
namespace {

using calendartest::CalendarWritesTest;
using testing::await;
using testing::runUntil;

class SlotMenuTest : public CalendarWritesTest {
 protected:
  void SetUp() override {
    CalendarWritesTest::SetUp();
    // Tina works Monday to Friday, 08:00 to 17:00 (5 March 2025 is a Wednesday).
    TherapistWithDetails schedule;
    schedule.therapist = therapist;
    for (int weekday = 0; weekday < 5; ++weekday)
      schedule.workingHours.append(testrows::weekly(weekday, testrows::hm(8), testrows::hm(17)));
    schedules.add(TherapistItems(shareEach(QList<TherapistWithDetails>{schedule})));
    testing::drainEvents();
  }
  void TearDown() override {
    for (QMenu* menu : ui::openContextMenus()) menu->close();
    CalendarWritesTest::TearDown();
  }
  QMenu* openMenu() {
    runUntil([] { return !ui::openContextMenus().isEmpty(); });
    return ui::openContextMenus().isEmpty() ? nullptr : ui::openContextMenus().front();
  }
  static void choose(QMenu* menu, int index) {
    menu->actions()[index]->trigger();
    menu->close();
  }
  // The day's rows as the calendar shows them.
  void showOnCalendar(const QList<Appointment>& rows) {
    QList<AppointmentEvent> events;
    for (const Appointment& a : rows)
      events.append(appointmentEventOf(std::make_shared<const AppointmentWithDetails>(itemOf(a))));
    notifiers->calendarEventStore.replaceAll(events);
  }
  QList<Appointment> freeSlots() {
    QList<Appointment> out;
    for (const Appointment& a : locator.get<db::AppointmentDao>()->findAll())
      if (a.blocker && !a.deleted) out.append(a);
    return out;
  }
  QPoint anchor() { return host.mapToGlobal(QPoint(200, 200)); }
};

TEST_F(SlotMenuTest, OffersPasteOnlyForAHeldOrCopiedAppointmentAndCreatesAFreeSlotOfTheDefaultLength) {
  auto shown = page->slotActions().showEmptySlotMenu(anchor(), at(14), therapist);
  QMenu* menu = openMenu();
  ASSERT_NE(menu, nullptr);
  QStringList labels;
  for (QAction* action : menu->actions()) labels.append(action->text());
  EXPECT_EQ(labels, (QStringList{QStringLiteral("Einfügen"), QStringLiteral("Freier Termin erstellen")}));
  EXPECT_FALSE(menu->actions()[0]->isEnabled());
  EXPECT_TRUE(menu->actions()[1]->isEnabled());
  choose(menu, 1);
  answerFreeSlot(QStringLiteral("Team"));
  await(std::move(shown));
  ASSERT_TRUE(runUntil([&] { return freeSlots().size() == 1 && freeSlots().front().id > 0; }));
  const Appointment slot = freeSlots().front();
  EXPECT_EQ(slot.start, at(14));
  EXPECT_EQ(slot.end, at(14).addSeconds(qint64(page->state().appointmentDurationMinutes) * 60));
  EXPECT_EQ(slot.note, QStringLiteral("Team"));
  ASSERT_TRUE(runUntil([&] { return toasts->shown.contains(QStringLiteral("Freier Termin erstellt.")); }));
}

TEST_F(SlotMenuTest, ADismissedMenuDoesNothing) {
  auto shown = page->slotActions().showEmptySlotMenu(anchor(), at(14), therapist);
  QMenu* menu = openMenu();
  ASSERT_NE(menu, nullptr);
  menu->close();
  await(std::move(shown));
  testing::drainEvents();
  EXPECT_EQ(host.findChild<FreeSlotForm*>(), nullptr);
  EXPECT_TRUE(toasts->shown.isEmpty());
}

TEST_F(SlotMenuTest, TheFreeSlotEntryChecksTheSlotFirst) {
  struct Case {
    const char* name;
    int hour;
    bool dialog;         // the form opens (the free slot may be created)
    const char* refusal;  // or this toast
  };
  const Case cases[] = {
      {"free working time", 14, true, nullptr},
      {"after the working time", 18, true, nullptr},
      {"over an appointment", 9, false, "Der Freie Termin passt hier nicht hin — der Zeitraum ist bereits belegt."},
  };
  showOnCalendar({stored(at(9), QStringLiteral("planned"), 60)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    toasts->shown.clear();
    auto shown = page->slotActions().showEmptySlotMenu(anchor(), at(c.hour), therapist);
    QMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    choose(menu, 1);
    await(std::move(shown));
    testing::drainEvents();
    FreeSlotForm* form = host.findChild<FreeSlotForm*>();
    EXPECT_EQ(form != nullptr && form->isVisible(), c.dialog);
    if (c.refusal) {
      EXPECT_EQ(toasts->shown, QStringList{QString::fromUtf8(c.refusal)});
    } else {
      EXPECT_TRUE(toasts->shown.isEmpty());
    }
    closeDialogs();
  }
  EXPECT_TRUE(freeSlots().isEmpty());
}

TEST_F(SlotMenuTest, EinfuegenPastesTheCopiedFreeSlotWithItsLengthAndLabel) {
  Appointment copied = stored(at(8), QStringLiteral("planned"), 45, true);
  copied.note = QStringLiteral("Fortbildung");
  notifiers->copiedAppointment.emit(std::make_shared<const AppointmentWithDetails>(itemOf(copied)));
  auto shown = page->slotActions().showEmptySlotMenu(anchor(), at(15), therapist);
  QMenu* menu = openMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->actions()[0]->isEnabled());
  choose(menu, 0);
  await(std::move(shown));
  ASSERT_TRUE(runUntil([&] {
    for (const Appointment& a : freeSlots())
      if (a.start == at(15) && a.id > 0) return true;
    return false;
  }));
  for (const Appointment& a : freeSlots()) {
    if (a.start != at(15)) continue;
    EXPECT_EQ(a.end, at(15, 45));
    EXPECT_EQ(a.note, QStringLiteral("Fortbildung"));
  }
  ASSERT_TRUE(runUntil([&] { return toasts->shown.contains(QStringLiteral("Freier Termin eingefügt.")); }));
  notifiers->copiedAppointment.emit(nullptr);
}

TEST_F(SlotMenuTest, EinfuegenDropsAHeldAppointmentBeforeACopiedOne) {
  const Appointment a = stored(at(9), QStringLiteral("planned"));
  const Appointment copied = stored(at(8), QStringLiteral("planned"), 45, true);
  notifiers->copiedAppointment.emit(std::make_shared<const AppointmentWithDetails>(itemOf(copied)));
  page->pickUpAppointment(itemOf(a));
  ASSERT_TRUE(notifiers->heldAppointment.state());
  auto shown = page->slotActions().showEmptySlotMenu(anchor(), at(13), therapist);
  QMenu* menu = openMenu();
  ASSERT_NE(menu, nullptr);
  choose(menu, 0);
  await(std::move(shown));
  ASSERT_TRUE(runUntil([&] { return local(*a.id).start == at(13); }));
  EXPECT_EQ(notifiers->heldAppointment.state(), nullptr);
  EXPECT_EQ(freeSlots().size(), 1);  // the copy was not pasted
  notifiers->copiedAppointment.emit(nullptr);
}

}  // namespace
}  // namespace tolvane
