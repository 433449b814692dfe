// The calendar's dialog contents built without showing: "Freier Termin",
// "Neu erstellen", the day note and a row of the cancelled appointments ask
// the backend nothing and run no timer; the free slot's field holds the
// label it was given.

#include "calendar/dialogs/SlotDialogs.h"
#include "calendar/views/CalendarDayDialogs.h"
#include "core/ServiceLocator.h"
#include "ui/feedback/TextController.h"
#include "ui/fields/FormTextField.h"
#include "ui/feedback/Toast.h"

#include "../../data/tests/RequestRecorder.h"
#include "calendar/tests/GridEvents.h"

#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace tolvane {
namespace {

using namespace testrows;

TEST(CalendarDialogCreation, TheDialogContentsBuiltWithoutShowingAskNothingAndRunNoTimer) {
  tolvane::testing::RequestRecorder recorder;
  // The locator is emptied of whatever an earlier test left, then filled before the first widget
  // is built, so that a request made from a constructor would go through the recorder's client and
  // show up in its list.
  ServiceLocator::instance().reset();
  ServiceLocator::instance().registerSingleton<BackendClient>(recorder.client());
  ServiceLocator::instance().registerSingleton<ui::ToastService>(std::make_shared<ui::AppToastService>());
  const Therapist anna = therapist(3);
  const DateTime start = at(2026, 12, 18, 10, 0);
  const DateTime end = at(2026, 12, 18, 11, 0);
  {
    std::vector<std::pair<const char*, std::unique_ptr<QWidget>>> built;
    auto freeSlot = std::make_unique<FreeSlotForm>(anna, start, end, QStringLiteral("Teamrunde"));
    // The raw pointer is taken before the unique_ptr moves into the list. The move hands over
    // ownership but leaves the form at its address, so the pointer stays valid until built is
    // destroyed at the end of the inner block; editor below works the same way.
    FreeSlotForm* form = freeSlot.get();
    built.emplace_back("FreeSlotForm", std::move(freeSlot));
    built.emplace_back("SlotCreateChooser", std::make_unique<SlotCreateChooser>(anna, start, end));
    auto note = std::make_unique<DayNoteEditor>(QStringLiteral("Praxis ab 14 Uhr zu"), std::nullopt);
    DayNoteEditor* editor = note.get();
    built.emplace_back("DayNoteEditor", std::move(note));
    built.emplace_back("CancelledAppointmentRow",
                       std::make_unique<CancelledAppointmentRow>(gridItem(1, start, 60, 3, QStringLiteral("cancelled")),
                                                                 [] {}));
    for (const auto& [name, widget] : built)
      EXPECT_EQ(tolvane::testing::activeTimers(widget.get()), QStringList()) << name;
    EXPECT_EQ(form->text(), QStringLiteral("Teamrunde"));
    EXPECT_EQ(editor->field()->toPlainText(), QStringLiteral("Praxis ab 14 Uhr zu"));
    EXPECT_EQ(recorder.requests(), QStringList());
  }
  // The widgets were destroyed with the inner block, so this count covers their destructors too.
  // The locator is emptied after that, when none of them is left to look up a service.
  EXPECT_EQ(recorder.connections(), 0);
  ServiceLocator::instance().reset();
}

}  // namespace
}  // namespace tolvane
