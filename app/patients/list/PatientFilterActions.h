#pragma once
// What the filter bar asks of a patient list's state holder, and the one
// body of those actions over any list state with the filter fields
// (`showFilter`, `filteredBirthday`, `filteredHasNextAppointment`,
// `selectedTherapistIds`): the patient list and the patient selection both
// derive from it and say how they filter and order (`refilter`).

#include "core/ServiceLocator.h"
#include "ui/BaseViewModel.h"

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

template <class S>
class PatientFilterViewModel : public ui::BaseViewModel<S>, public PatientFilterActions {
 public:
  void toggleFilterPanel() override {
    S next = this->state();
    next.showFilter = !next.showFilter;
    this->emit(std::move(next));
  }
  void setBirthdayFilter(bool on) override {
    S next = this->state();
    next.filteredBirthday = on;
    refilter(std::move(next));
  }
  void setNextAppointmentFilter(bool on) override {
    S next = this->state();
    next.filteredHasNextAppointment = on;
    refilter(std::move(next));
  }
  void setTherapistSelected(qint64 therapistId, bool selected) override {
    S next = this->state();
    if (selected)
      next.selectedTherapistIds.insert(therapistId);
    else
      next.selectedTherapistIds.remove(therapistId);
    refilter(std::move(next));
  }

 protected:
  PatientFilterViewModel(S initial, ServiceLocator& locator) : ui::BaseViewModel<S>(std::move(initial), locator.get<ui::ToastService>()) {}
  // Filters and orders `next` by its criteria and emits it.
  virtual void refilter(S next) = 0;
};

}  // namespace tolvane::patients
