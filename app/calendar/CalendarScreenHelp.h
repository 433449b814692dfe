#pragma once
// What the help assistant learns about the calendar screen's frame: the
// toolbar (today button, period label and arrows, view modes, search), the
// therapist chips, the mini month's days and weekday heads, the side
// panel's entries and the phone bar's actions. Asked with a point of the
// screen; computed only then, from what the widgets show. UI thread only.

#include "calendar/CalendarHelpDescriber.h"

#include <QPointer>

namespace tolvane {

class CalendarScreen;

class CalendarScreenHelp : public CalendarHelpDescriber {
 public:
  explicit CalendarScreenHelp(CalendarScreen& screen);
  // `position` in the screen's coordinates.
  std::optional<SlotGridHelp> describeAt(const QPointF& position) const override;

 private:
  QPointer<CalendarScreen> screen_;
};

}  // namespace tolvane
