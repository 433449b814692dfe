#pragma once
// Set-up shared by the calendar's screen tests: the sources a calendar page
// reads, over streams the test feeds, and the therapists it lists.

#include "calendar/CalendarTherapistSelection.h"
#include "calendar/CalendarViewModel.h"
#include "calendarevents/CalendarNotifiers.h"
#include "shell/PreferenceStore.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace tolvane {
class CalendarTherapistSelection;
}

namespace tolvane::calendartest {

// What a page's tests keep beside it: the stored therapist selection over a
// preference file in a temporary folder, and the page's notifiers.
struct PageStores {
  QTemporaryDir dir;
  shell::PreferenceStore prefs{dir.filePath(QStringLiteral("prefs.ini"))};
  std::shared_ptr<CalendarTherapistSelection> selection = std::make_shared<CalendarTherapistSelection>(prefs);
  std::shared_ptr<CalendarNotifiers> notifiers = std::make_shared<CalendarNotifiers>();
};

// An active therapist "T<id> Muster" in colour <id>.
Therapist listedTherapist(qint64 id);

// The therapists as the schedules stream delivers them, without working
// hours.
TherapistItems therapistItemsOf(const QList<Therapist>& therapists);

// A page's sources for the screen tests: the device's access and the
// therapists' schedules from the test's streams, the test's clock and
// notifiers, the holidays, and the stored therapist selection.
CalendarViewModel::Sources screenSources(const Stream<access::ActiveAccess>& access, const Stream<TherapistItems>& schedules,
                                    std::function<DateTime()> now, std::shared_ptr<CalendarNotifiers> notifiers,
                                    std::shared_ptr<CalendarTherapistSelection> selection);

}  // namespace tolvane::calendartest
