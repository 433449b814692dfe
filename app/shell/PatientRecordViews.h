#pragma once
// The patient's record views that the patient page shows in its tabs but
// does not build itself: the records area registers one implementation at
// start-up; without it the page shows its notice for views not built yet.

#include "shell/routing/RouteObject.h"

#include <QWidget>

#include <functional>

namespace tolvane::shell {

struct PatientMediaTabParams {
  qint64 patientId = 0;
  bool editable = true;
  std::function<void(const RouteObject&)> pushRoute;
};

class PatientRecordViews {
 public:
  virtual ~PatientRecordViews() = default;
  // The tab "Bilder / Videos / Dokumente" of a patient (owned by the caller).
  virtual QWidget* createMediaTab(PatientMediaTabParams params) = 0;
};

}  // namespace tolvane::shell
