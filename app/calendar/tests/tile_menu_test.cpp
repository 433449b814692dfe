/*
 * Checks which entries an appointment tile's context menu offers and what opening it does. The
 * first test compares label lists for appointments in different states against one fixed "now",
 * with no menu shown. The second opens real menus over a window, then triggers or closes them and
 * waits for the returned task before looking at which callbacks ran.
 */
#include "calendar/TileMenu.h"

#include "appointments/tests/TestRows.h"

#include <QAction>
#include <QMenu>
#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using namespace testrows;

// Noon splits the test data: appointments on 7 January from 8 to 9 are past, those on 8 January
// are still ahead.
const DateTime kMenuNow = at(2026, 1, 7, 12);

QStringList menuLabels(const QList<ui::MenuEntry<AppointmentTileMenuAction>>& entries) {
  QStringList out;
  for (const auto& e : entries) out.append(e.label);
  return out;
}

// With every flag set, an entry absent from the result was withheld because of the appointment,
// not because of the offers.
TileMenuOffers allOffers() {
  TileMenuOffers o;
  o.quickView = o.editLabel = o.copy = o.cut = o.move = o.changeStatus = o.createReport = o.cancel = true;
  return o;
}

TEST(TileMenu, EntriesInTheirOrderPerAppointment) {
  Appointment blocker = appointment(1, at(2026, 1, 8, 9), at(2026, 1, 8, 10));
  blocker.blocker = true;
  Appointment request = appointment(2, at(2026, 1, 8, 9), at(2026, 1, 8, 10), QStringLiteral("requested"));
  Appointment completed = appointment(3, at(2026, 1, 7, 8), at(2026, 1, 7, 9), QStringLiteral("completed"));
  Appointment reported = completed;
  reported.report = QStringLiteral("Gut mobilisiert");
  Appointment pastPlanned = appointment(4, at(2026, 1, 7, 8), at(2026, 1, 7, 9));
  Appointment cancelled = appointment(5, at(2026, 1, 7, 8), at(2026, 1, 7, 9), QStringLiteral("canceledByPatient"));
  Appointment upcoming = appointment(6, at(2026, 1, 8, 9), at(2026, 1, 8, 10));
  const QString q = "Schnellansicht", l = "Beschriftung ändern", k = "Kopieren", a = "Ausschneiden",
                s = "Status ändern", b = "Bericht erstellen", c = "Absagen";
  struct Case {
    const char* name;
    Appointment appointment;
    QStringList labels;
  };
  // Neighbouring rows isolate one condition each: adding a report to the completed appointment
  // drops "Bericht erstellen", and a planned one offers that entry only once it is past, while
  // "Absagen" stays in both cases.
  const Case cases[] = {
      {"free slot", blocker, {l, k, a}},
      {"online request", request, {q, k, a}},
      {"completed without report", completed, {q, k, a, s, b}},
      {"completed with report", reported, {q, k, a, s}},
      {"past planned", pastPlanned, {q, k, a, s, b, c}},
      {"cancelled", cancelled, {q, k, a, s}},
      {"upcoming", upcoming, {q, k, a, s, c}},
  };
  for (const Case& x : cases) {
    TileMenuOffers offers = allOffers();
    offers.move = false;  // what the tile passes
    EXPECT_EQ(menuLabels(tileMenuEntries(x.appointment, offers, kMenuNow)), x.labels) << x.name;
  }
  // "Verschieben" only when asked for; the tile's own offers never ask.
  EXPECT_TRUE(menuLabels(tileMenuEntries(upcoming, allOffers(), kMenuNow)).contains(QStringLiteral("Verschieben")));
  TileMenuActions all;
  all.onCopy = [] {};
  EXPECT_FALSE(all.offers().move);
  // The same appointment has entries or none depending on the callbacks: an empty set gives none,
  // onCopy alone is enough.
  EXPECT_FALSE(tileMenuHasEntries(upcoming, TileMenuActions{}, kMenuNow));
  EXPECT_TRUE(tileMenuHasEntries(upcoming, all, kMenuNow));
}

TEST(TileMenu, OpensAtThePointerRunsTheChoiceAndNothingWhenDismissed) {
  QWidget window;
  window.resize(400, 300);
  window.show();
  QStringList ran;
  TileMenuActions actions;
  actions.onQuickView = [&] { ran.append(QStringLiteral("quickView")); };
  actions.onCopy = [&] { ran.append(QStringLiteral("copy")); };
  actions.onCancel = [&] { ran.append(QStringLiteral("cancel")); };
  const Appointment upcoming = appointment(6, at(2026, 1, 8, 9), at(2026, 1, 8, 10));
  const QPoint pointer = window.mapToGlobal(QPoint(120, 80));
  int recordedX = -1;

  auto chosen = openTileMenu(&window, pointer, upcoming, actions, kMenuNow, [&](int x) { recordedX = x; });
  // The menu must already be open when the call returns, before the task is awaited; the assertion
  // also guards the [0] access below.
  ASSERT_EQ(ui::openContextMenus().size(), 1);
  QMenu* menu = ui::openContextMenus()[0];
  QStringList labels;
  for (QAction* action : menu->actions()) labels.append(action->text());
  EXPECT_EQ(labels, (QStringList{"Schnellansicht", "Kopieren", "Absagen"}));
  EXPECT_EQ(recordedX, pointer.x());
  // Index 1 is "Kopieren" in the three labels just checked. The choice is triggered before the
  // menu closes, since closing without one counts as dismissal.
  menu->actions()[1]->trigger();
  menu->close();
  QCoro::waitFor(std::move(chosen));
  EXPECT_EQ(ran, QStringList{QStringLiteral("copy")});

  auto dismissed = openTileMenu(&window, pointer, upcoming, actions, kMenuNow);
  ASSERT_EQ(ui::openContextMenus().size(), 1);
  ui::openContextMenus()[0]->close();
  QCoro::waitFor(std::move(dismissed));
  // Still the single "copy" from the first menu, so the dismissal added nothing.
  EXPECT_EQ(ran, QStringList{QStringLiteral("copy")});

  // Nothing given: no menu at all.
  auto none = openTileMenu(&window, pointer, upcoming, TileMenuActions{}, kMenuNow);
  EXPECT_TRUE(ui::openContextMenus().isEmpty());
  QCoro::waitFor(std::move(none));
}

}  // namespace
}  // namespace tolvane
