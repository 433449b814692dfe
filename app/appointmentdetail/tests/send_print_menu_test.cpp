// The "Senden / Drucken" menu as values: its sections and entries, the
// reasons that disable them, the busy flag and the completed appointments
// a treatment confirmation lists.

#include "appointmentdetail/SendPrintMenu.h"

#include "DetailTestSupport.h"

#include <gtest/gtest.h>

namespace tolvane::appointmentdetail {
namespace {

using testing::appointmentAt;
using testing::withDetails;

// Builds menu sections from plain facts and compares the resulting values without a page or a
// widget. Each section comes from its own function, which takes only the facts it needs, and
// sendOrPrintMenu joins the sections it is given or returns no menu. An entry names its action as
// a MenuCall instead of holding code, which is what lets whole entries be compared. The last test
// turns to the list of completed appointments, which starts from the same wrapped rows.
AppointmentItems menuItems(const QList<Appointment>& rows) {
  QList<Shared<AppointmentWithDetails>> items;
  for (const Appointment& a : rows) items << withDetails(a);
  return AppointmentItems(items);
}

// The status goes in as raw text, so a test can also pass a value that names no status, such as
// "Completed" with a capital letter.
Appointment withStatus(qint64 id, int day, const char* status) {
  Appointment a = appointmentAt(id, DateTime::local(2025, 3, day, 9, 0));
  a.status = QString::fromLatin1(status);
  return a;
}

QStringList titlesOf(const SendOrPrintMenu& menu) {
  QStringList out;
  for (const MenuSection& s : menu.sections) out << s.title;
  return out;
}

TEST(SendPrintMenu, SectionsComeInTheirOrderAndOnlyWhenGiven) {
  const AppointmentItems one = menuItems({withStatus(1, 3, "completed")});
  // Both sections are built once with everything present; the cases only decide which of them are
  // passed on.
  const std::optional<MenuSection> appointments = appointmentsMenuSection(one);
  const MenuSection confirmation = confirmationMenuSection(true, true);
  struct Case {
    const char* name;
    bool withAppointments, withScan, withConfirmation;
    QStringList titles;
  };
  // The scan comes first in the menu although it is passed after the appointments, so the order is
  // set by the menu and not by its arguments.
  const QList<Case> cases = {
      {"all three", true, true, true, {"Rezeptscan", "Termine", "Behandlungsbestätigung"}},
      {"no editor: no scan", true, false, true, {"Termine", "Behandlungsbestätigung"}},
      {"scan alone", false, true, false, {"Rezeptscan"}},
      {"nothing", false, false, false, {}},
  };
  for (const Case& c : cases) {
    const auto menu = sendOrPrintMenu(c.withAppointments ? appointments : std::nullopt, false,
                                      c.withScan ? std::optional<ScanFacts>(ScanFacts{true, false}) : std::nullopt,
                                      c.withConfirmation ? std::optional<MenuSection>(confirmation) : std::nullopt);
    // Without any section there is no menu at all, not an empty one. The continue keeps the checks
    // below from reading a missing menu.
    if (c.titles.isEmpty()) {
      EXPECT_FALSE(menu.has_value()) << c.name;
      continue;
    }
    ASSERT_TRUE(menu.has_value()) << c.name;
    EXPECT_EQ(menu->label, QStringLiteral("Senden / Drucken"));
    EXPECT_EQ(titlesOf(*menu), c.titles) << c.name;
  }
  EXPECT_FALSE(appointmentsMenuSection(AppointmentItems()).has_value()) << "no appointments, no section";
}

TEST(SendPrintMenu, EntriesCarryTheirFixedTextsAndTheirReasons) {
  const MenuEntry send = sendEntry(MenuCall::sendScan);
  EXPECT_EQ(send, (MenuEntry{MenuEntryKind::send, "Per E-Mail senden", "An den Patienten", MenuCall::sendScan, std::nullopt}));

  const MenuSection noScan = scanMenuSection(false);
  ASSERT_EQ(noScan.entries.size(), 3);
  // A missing scan hides nothing: all three entries stay in place and each one gives the reason
  // why it is disabled.
  for (const MenuEntry& e : noScan.entries)
    EXPECT_EQ(e.disabledReason, QStringLiteral("Noch kein Rezeptscan vorhanden")) << e.title.toStdString();
  EXPECT_EQ(noScan.entries[1].subtitle, QStringLiteral("Als PDF speichern"));
  EXPECT_EQ(noScan.entries[2], (MenuEntry{MenuEntryKind::print, "Drucken", "Rezeptscan ausdrucken",
                                          MenuCall::printScan, QStringLiteral("Noch kein Rezeptscan vorhanden")}));
  for (const MenuEntry& e : scanMenuSection(true).entries) EXPECT_FALSE(e.disabledReason);

  // One planned appointment is enough for this section; unlike the confirmation, it does not
  // depend on completed ones.
  const auto appointments = appointmentsMenuSection(menuItems({withStatus(1, 3, "planned")}));
  ASSERT_TRUE(appointments);
  ASSERT_EQ(appointments->entries.size(), 3);
  EXPECT_EQ(appointments->entries[0].subtitle, QStringLiteral("Mit Kalenderdatei an den Patienten"));
  EXPECT_EQ(appointments->entries[2].subtitle, QStringLiteral("Terminübersicht ausdrucken"));

  struct Case {
    bool patientHasId, hasCompleted;
    QList<MenuCall> calls;
    bool disabled;
  };
  // The two missing facts act differently. Without a patient id the e-mail entry is left out and
  // the rest stays usable; without a completed appointment all three entries stay but are
  // disabled.
  const QList<Case> cases = {
      {true, true, {MenuCall::emailConfirmation, MenuCall::downloadConfirmation, MenuCall::printConfirmation}, false},
      {false, true, {MenuCall::downloadConfirmation, MenuCall::printConfirmation}, false},
      {true, false, {MenuCall::emailConfirmation, MenuCall::downloadConfirmation, MenuCall::printConfirmation}, true},
  };
  for (const Case& c : cases) {
    const MenuSection section = confirmationMenuSection(c.patientHasId, c.hasCompleted);
    QList<MenuCall> calls;
    for (const MenuEntry& e : section.entries) {
      calls << e.call;
      EXPECT_EQ(e.disabledReason.has_value(), c.disabled);
      // The reason may only be dereferenced where one is expected, because reading an empty
      // optional is undefined.
      if (c.disabled) {
        EXPECT_EQ(*e.disabledReason, QStringLiteral("Noch keine stattgefundenen Termine"));
      }
    }
    EXPECT_EQ(calls, c.calls);
  }
  EXPECT_EQ(confirmationMenuSection(true, true).entries[0].subtitle, QStringLiteral("Als PDF an den Patienten"));
}

TEST(SendPrintMenu, BusyWhileAnOutputRunsElseWhileTheScanIsWorkedOn) {
  struct Case {
    OutputFlags flags;
    std::optional<ScanFacts> scan;
    bool busy;
  };
  // Any one running output makes the menu busy, even beside an idle scan as in the fifth row. With
  // no output running, the second scan fact decides, and no scan means not busy.
  const QList<Case> cases = {
      {{}, std::nullopt, false},
      {{}, ScanFacts{true, false}, false},
      {{}, ScanFacts{true, true}, true},
      {{true, false, false}, std::nullopt, true},
      {{false, true, false}, ScanFacts{true, false}, true},
      {{false, false, true}, std::nullopt, true},
  };
  for (const Case& c : cases) EXPECT_EQ(sendOrPrintMenuBusy(c.flags, c.scan), c.busy);
}

TEST(SendPrintMenu, AScanCountsByItsAddressOrItsPathWhenNotBlank) {
  struct Case {
    std::optional<QString> url, path;
    bool has;
  };
  // Either field alone is enough. Text made only of spaces or a tab counts as missing.
  const QList<Case> cases = {
      {std::nullopt, std::nullopt, false},
      {QStringLiteral("  "), QStringLiteral("\t"), false},
      {QStringLiteral("https://x/storage/v1/object/images/a.jpg"), std::nullopt, true},
      {std::nullopt, QStringLiteral("patients/1/7/a.jpg"), true},
  };
  for (const Case& c : cases) {
    Prescription rx;
    rx.scanImageUrl = c.url;
    rx.scanImagePath = c.path;
    EXPECT_EQ(prescriptionHasScan(rx), c.has);
  }
}

TEST(CompletedAppointments, OnlyCompletedLiveOnesOnceEachByStart) {
  Appointment deleted = withStatus(4, 2, "completed");
  deleted.deleted = true;
  Appointment blocked = withStatus(5, 2, "completed");
  blocked.blocker = true;
  // The 0 is only a filler for the helper; the id is cleared on the next line. The 1st makes it
  // the earliest start.
  Appointment noId = withStatus(0, 1, "completed");
  noId.id.reset();
  // Repeats are recognised by their id, so two appointments without one cannot be told to be the
  // same and both stay.
  Appointment noIdToo = noId;
  const AppointmentItems items = menuItems({
      withStatus(1, 7, "completed"), withStatus(2, 5, "planned"), withStatus(3, 4, "canceledByPatient"),
      withStatus(1, 7, "completed"),  // the same appointment again
      deleted, blocked, withStatus(6, 3, "Completed"),  // names no status: planned
      withStatus(7, 6, "completed"), noId, noIdToo,
  });
  QList<std::optional<qint64>> ids;
  for (const auto& a : completedAppointments(items)) ids << a->appointment->id;
  // Sorted by start: the two without id on the 1st, then 7 on the 6th and 1 on the 7th.
  // Appointment 1 was given twice and appears once, and 6 is missing because its status text does
  // not read as completed.
  EXPECT_EQ(ids, (QList<std::optional<qint64>>{std::nullopt, std::nullopt, 7, 1}));
  EXPECT_TRUE(completedAppointments(menuItems({withStatus(1, 3, "planned"), withStatus(2, 4, "canceledByOffice")}))
                  .isEmpty());
}

}  // namespace
}  // namespace tolvane::appointmentdetail
