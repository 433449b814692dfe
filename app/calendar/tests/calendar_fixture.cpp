/*
 * Builds the therapists and page sources that the calendar's screen tests share, turning plain
 * therapist rows into the shared read-model items the schedules stream carries.
 */
#include "calendar_fixture.h"

#include "calendar/CalendarTherapistSelection.h"
#include "absences/HolidayService.h"

namespace tolvane::calendartest {

Therapist listedTherapist(qint64 id) {
  Therapist t;
  t.id = id;
  t.firstName = QStringLiteral("T%1").arg(id);
  t.lastName = QStringLiteral("Muster");
  t.active = true;
  t.color = id;
  return t;
}

TherapistItems therapistItemsOf(const QList<Therapist>& therapists) {
  QList<TherapistWithDetails> list;
  list.reserve(therapists.size());
  for (const Therapist& t : therapists) {
    TherapistWithDetails d;
    d.therapist = t;
    list.append(d);
  }
  return TherapistItems(shareEach(list));
}

// Fills only what the screen tests have in common. Streams such as appointments, offices or
// invoices keep their defaults, and a test that needs them sets them on the returned value before
// building its page.
CalendarViewModel::Sources screenSources(const Stream<access::ActiveAccess>& access, const Stream<TherapistItems>& schedules,
                                    std::function<DateTime()> now, std::shared_ptr<CalendarNotifiers> notifiers,
                                    std::shared_ptr<CalendarTherapistSelection> selection) {
  CalendarViewModel::Sources s;
  s.access = access;
  s.schedules = schedules;
  s.now = std::move(now);
  s.notifiers = std::move(notifiers);
  // Each call makes its own holiday service, so two pages share none.
  s.holidays = std::make_shared<HolidayService>();
  s.therapistSelection = std::move(selection);
  return s;
}

}  // namespace tolvane::calendartest
