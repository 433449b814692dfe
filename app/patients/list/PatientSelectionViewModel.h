#pragma once
// The state holder of the patient selection ("Patientenauswahl"): the
// patients with search, list filters and the selection's own order (names
// as written, case-sensitive; no attention or in-treatment rule), and the
// slot the selection was opened for. UI thread only.

#include "core/SharedItems.h"
#include "model/Patient.h"
#include "model/RecordEquality.h"
#include "model/Staff.h"
#include "patients/list/PatientFilterActions.h"
#include "ui/BaseViewModel.h"

#include <QSet>

#include <functional>
#include <optional>

namespace tolvane::ui {
class TextController;
}

namespace tolvane::patients {

using PatientItems = SharedList<PatientWithDetails>;

struct PatientSelectionState {
  QString filterText;
  PatientItems allPatients;
  PatientItems filteredPatients;
  QList<Therapist> therapists;
  bool showFilter = false;
  bool filteredBirthday = false;
  bool filteredHasNextAppointment = false;
  QSet<qint64> selectedTherapistIds;

  auto fields() const {
    return std::tie(filterText, allPatients, filteredPatients, therapists, showFilter, filteredBirthday,
                    filteredHasNextAppointment, selectedTherapistIds);
  }
  bool operator==(const PatientSelectionState& other) const;
  // "PatientSelectionState(filterText: …, allPatients: [...], …)"
  QString toString() const;
};

// The slot the selection picks a patient for.
struct PreselectedSlot {
  std::optional<DateTime> start;
  std::optional<qint64> therapistId;
  std::optional<int> durationMinutes;
};

class PatientSelectionViewModel : public PatientFilterViewModel<PatientSelectionState> {
  Q_OBJECT

 public:
  struct Sources {
    Stream<PatientItems> patients = Stream<PatientItems>::empty();
    Stream<QList<Therapist>> therapists = Stream<QList<Therapist>>::empty();
    std::function<DateTime()> now;  // none: the wall clock
  };
  static Sources sourcesFrom(ServiceLocator& locator);

  PatientSelectionViewModel(PreselectedSlot slot, Sources sources, ServiceLocator& locator);
  void dispose() override;

  ui::TextController* searchController() const { return search_; }
  const PreselectedSlot& slot() const { return slot_; }
  bool patientsLoaded() const { return patientsLoaded_; }
  const std::optional<QString>& sortKey() const { return sortKey_; }
  bool sortAscending() const { return sortAscending_; }
  // The slot booking's single flight.
  bool booking() const { return booking_; }
  void setBooking(bool on) { booking_ = on; }

  void applySearchText(const QString& text);
  void setSort(const QString& key, bool ascending);

 protected:
  void onActivate() override;

 private:
  void refilter(PatientSelectionState next) override;

  PreselectedSlot slot_;
  Sources sources_;
  ui::TextController* search_;
  std::optional<QString> sortKey_;
  bool sortAscending_ = false;
  bool patientsLoaded_ = false;
  bool booking_ = false;
};

}  // namespace tolvane::patients
