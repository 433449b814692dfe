// The calendar screen and grid as they come and go, and the calendar
// state's text form: the screen built without showing asks the backend
// nothing and runs no timer; a grid that was hovered clears the shared
// parallel-slot preview when it is destroyed, one that was not leaves a
// preview of someone else alone.

#include "calendar/CalendarViewModel.h"
#include "calendar/CalendarScreen.h"
#include "calendar/CalendarState.h"
#include "calendar/CalendarTherapistSelection.h"
#include "calendar/views/CalendarTimeGridView.h"
#include "core/ServiceLocator.h"
#include "shell/PreferenceStore.h"
#include "ui/feedback/Toast.h"

#include "../../data/tests/RequestRecorder.h"
#include "calendar/tests/GridEvents.h"
#include "calendar_fixture.h"
#include "ui/theme/Fonts.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using namespace testrows;

// A fixed clock handed to the grids as a function, so that no result depends on the day the test
// runs. 4 March 2026 is a Wednesday, which is why the hover below aims at column 2 of the week,
// counted from Monday as 0.
DateTime lifecycleNow() { return at(2026, 3, 4, 7, 0); }

TEST(CalendarScreenCreation, BuiltWithoutShowingItAsksNothingAndRunsNoTimer) {
  tolvane::testing::RequestRecorder recorder;
  ServiceLocator locator;
  locator.registerSingleton<BackendClient>(recorder.client());
  locator.registerSingleton<ui::ToastService>(std::make_shared<ui::AppToastService>());
  QTemporaryDir dir;
  shell::PreferenceStore prefs(dir.filePath(QStringLiteral("prefs.ini")));
  StreamController<access::ActiveAccess> access{Replay::Latest};
  StreamController<TherapistItems> schedules;
  auto notifiers = std::make_shared<CalendarNotifiers>();
  {
    CalendarScreen screen(locator, nullptr,
                          calendartest::screenSources(access.stream(), schedules.stream(),
                                                      [] { return at(2026, 12, 16, 10, 0); }, notifiers,
                                                      std::make_shared<CalendarTherapistSelection>(prefs)));
    // Checked while the screen is built but not shown. Neither stream has delivered a value, so
    // whatever ran here would come from construction alone.
    EXPECT_EQ(tolvane::testing::activeTimers(&screen), QStringList());
    EXPECT_EQ(recorder.requests(), QStringList());
    // The check sees the view model's own timers, though they are no
    // children of the screen: the refresh beat, had it started at build.
    screen.model().refreshTimer().start();
    EXPECT_EQ(tolvane::testing::activeTimers(&screen), QStringList{QStringLiteral("tolvane::CalendarViewModel/calendarRefresh")});
    screen.model().refreshTimer().stop();
  }
  // Read after the block, when the screen has been destroyed: neither building it nor tearing it
  // down may have opened a connection.
  EXPECT_EQ(recorder.connections(), 0);
}

TEST(CalendarGridLifecycle, DisposalClearsTheSharedPreviewOnlyAfterAHover) {
  ui::loadApplicationFonts();
  AppointmentEventStore store;
  CalendarNotifiers notifiers;
  const CalendarViewInputs inputs = gridViewInputs(store, notifiers, lifecycleNow);
  // Lies on Thursday the 5th, a day the mouse is not moved over, so it cannot be mistaken for a
  // preview made by the hover.
  const ParallelSlotPreview elsewhere{at(2026, 3, 5, 10, 0), at(2026, 3, 5, 11, 0), 2};

  {
    QWidget window;
    showGridView(window, CalendarTimeGridView::Span::week, inputs);
    // Emitted once the grid is up, so the value stands in the shared state while this grid, which
    // the test sends no mouse event, is destroyed.
    notifiers.parallelSlotPreview.emit(elsewhere);
  }
  EXPECT_EQ(notifiers.parallelSlotPreview.state(), elsewhere);

  {
    QWidget window;
    CalendarTimeGridView* view = showGridView(window, CalendarTimeGridView::Span::week, inputs);
    CalendarDayCanvas* canvas = view->currentBody()->canvas();
    // A sixth of the width past the left edge and halfway down is inside Wednesday's column, clear
    // of the borders with its neighbours.
    const QPoint inWednesday(int(canvas->columnLeft(2) + canvas->columnWidth() / 6), canvas->height() / 2);
    sendMouse(canvas, QEvent::MouseMove, inWednesday, Qt::NoButton, Qt::NoButton);
    ASSERT_EQ(canvas->hoveredDay(), 2);
    // Overwrites whatever the hover itself may have put there. An empty state after the block then
    // shows that the destroyed grid clears the preview even when the value is not its own.
    notifiers.parallelSlotPreview.emit(elsewhere);
  }
  EXPECT_FALSE(notifiers.parallelSlotPreview.state().has_value());
}

TEST(CalendarStateText, GeneralFormWithEnumerationsAndEmptyCollections) {
  CalendarState state;
  const QString text = state.toString();
  // The expected text stops before the date's value, so the default date is not pinned down here.
  EXPECT_TRUE(text.startsWith(QStringLiteral("CalendarState(selectedViewMode: CalendarViewMode.week, "
                                             "showAllAppointments: false, selectedDate: ")));
  EXPECT_TRUE(text.contains(QStringLiteral(", selectedDateInPicker: null, therapists: [], selectedTherapists: [], "
                                           "dayNotesByDate: {}, openingHour: 7, ")));
  EXPECT_TRUE(text.endsWith(
      QStringLiteral(", filterText: , topBarExpanded: false, schedulesKnown: false, officeKnown: false)")));

  Therapist anna;
  anna.id = 4;
  // Set so that the last check can tell that the therapist is written by id, without the name.
  anna.firstName = QStringLiteral("Anna");
  state.therapists = {anna};
  state.dayNotesByDate.insert(QStringLiteral("2026-03-04"), QStringLiteral("Aschermittwoch"));
  const QString filled = state.toString();
  EXPECT_TRUE(filled.contains(QStringLiteral("therapists: [Therapist(id: 4)], ")));
  EXPECT_TRUE(filled.contains(QStringLiteral("dayNotesByDate: {2026-03-04: Aschermittwoch}, ")));
  EXPECT_FALSE(filled.contains(QStringLiteral("Anna")));
}

}  // namespace
}  // namespace tolvane
