/*
 * Gives the shared calendar values their start values, in the constructor and again in reset();
 * the two lists have to agree. reset() emits into the existing holders instead of replacing them,
 * so their listeners stay attached.
 */
#include "calendar/CalendarNotifiers.h"

#include "core/ServiceLocator.h"

namespace tolvane {

CalendarNotifiers::CalendarNotifiers()
    : slotSettings(SlotSettings{}),
      practiceColor(std::nullopt),
      pickedForMoving(nullptr),
      modifierHeld(false),
      parallelSlotPreview(std::nullopt) {}

void CalendarNotifiers::reset() {
  slotSettings.emit(SlotSettings{});
  practiceColor.emit(std::nullopt);
  pickedForMoving.emit(nullptr);
  modifierHeld.emit(false);
  parallelSlotPreview.emit(std::nullopt);
}

void registerCalendarNotifiers(ServiceLocator& locator) {
  locator.registerLazySingleton<CalendarNotifiers>([] { return std::make_shared<CalendarNotifiers>(); });
}

}  // namespace tolvane
