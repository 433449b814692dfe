#pragma once
// Opening a therapist's detail page (TherapistDetailRoute) from any page:
// the staff area's list, and the pages of other areas that name a
// therapist (a patient's therapist, for example). UI thread only.

#include "core/Stream.h"
#include "data/readmodels/PatientReadModels.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>

namespace tolvane {

struct TherapistDetailTarget {
  Shared<TherapistWithDetails> therapist;  // none: a new therapist
  QList<Shared<TherapistWithDetails>> existingTherapists;
  int initialTab = 0;
};

// Pushes TherapistDetailRoute from `from`.
void pushTherapistDetail(const QWidget* from, const TherapistDetailTarget& target);

// Opens the page of the therapist with `therapistId` from the first list of
// therapists that arrives within 5 seconds; nothing without one, nothing
// for an id the list does not hold, nothing once `context` is gone.
QCoro::Task<void> showTherapistDetailById(QPointer<QWidget> context, qint64 therapistId);
// The same over a given list, opening through `open`.
QCoro::Task<void> showTherapistDetailById(QPointer<QWidget> context, qint64 therapistId, Stream<TherapistItems> therapists,
                                          std::function<void(const QWidget*, const TherapistDetailTarget&)> open,
                                          std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

}  // namespace tolvane
