#pragma once
// The read-only week plan of a therapist on the "Arbeitszeiten" tab: one
// section per rotation week, a day column per weekday with its windows.
// Rebuilt from the therapist's rows whenever they change. UI thread only.

#include "data/readmodels/PatientReadModels.h"

#include <QDate>
#include <QWidget>

namespace tolvane::staff {

// The card's body; the page puts it into its "Arbeitszeiten" card with the
// subtitle of weekPlanSubtitle.
class WeekPlanBody : public QWidget {
  Q_OBJECT
 public:
  WeekPlanBody(const TherapistWithDetails& therapist, bool showWeekends, const QDate& today,
               QWidget* parent = nullptr);
};

}  // namespace tolvane::staff
