#pragma once
// What the filter bar asks of a patient list's state holder; the patient
// list and the patient selection both answer it.

#include <QtGlobal>

namespace tolvane::patients {

class PatientFilterActions {
 public:
  virtual ~PatientFilterActions() = default;
  virtual void toggleFilterPanel() = 0;
  virtual void setBirthdayFilter(bool on) = 0;
  virtual void setNextAppointmentFilter(bool on) = 0;
  virtual void setTherapistSelected(qint64 therapistId, bool selected) = 0;
};

}  // namespace tolvane::patients
