#pragma once
// The removal of a waitlist entry once a booking has served it. The booking
// closes the pages above the navigator's first one, the page that asked for
// it among them, so the removal reads nothing of that page: it takes the
// locator and the window the booking spoke in. UI thread only.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace tolvane {

class ServiceLocator;

// With an id: the entry's soft delete; when that succeeds, its local row
// goes (a failure there is ignored) and "Warteeintrag gelöscht." shows in
// `root`. Nothing is shown when the soft delete fails. True when deleted.
QCoro::Task<bool> removeWaitlistEntryAfterBooking(ServiceLocator& locator, std::optional<qint64> entryId,
                                                  QPointer<QWidget> root);

}  // namespace tolvane
