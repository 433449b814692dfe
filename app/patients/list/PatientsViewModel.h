#pragma once
// The patient list's state holder: the practice's patients with therapist
// and next appointment, the search text and list filters, the order
// (PatientOrdering.h), and the attention counters: open change proposals,
// new documents the patient uploaded, and (read from the process state)
// prescriptions whose validity ran out. It also knows who is in treatment
// right now, so that those lead the unsorted list; that map follows the
// appointments and a 60-second timer that starts at the page's first show.
// UI thread only.

#include "core/SharedItems.h"
#include "model/Appointment.h"
#include "model/Patient.h"
#include "model/PatientRecords.h"
#include "model/RecordEquality.h"
#include "model/Staff.h"
#include "patients/list/PatientFilterActions.h"
#include "ui/BaseViewModel.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <optional>

class QTimer;

namespace tolvane::ui {
class TextController;
}

namespace tolvane::patients {

using PatientItems = SharedList<PatientWithDetails>;

struct PatientsState {
  PatientItems allPatients;
  PatientItems filteredPatients;
  QList<Therapist> therapists;
  QString filterText;  // as typed
  bool showFilter = false;
  bool filteredBirthday = false;
  bool filteredOverduePrescription = false;  // no control sets it
  bool filteredHasNextAppointment = false;
  QSet<qint64> selectedTherapistIds;
  QSet<qint64> patientsWithPendingProposals;
  QHash<qint64, int> newPatientDocumentCounts;

  auto fields() const {
    return std::tie(allPatients, filteredPatients, therapists, filterText, showFilter, filteredBirthday,
                    filteredOverduePrescription, filteredHasNextAppointment, selectedTherapistIds,
                    patientsWithPendingProposals, newPatientDocumentCounts);
  }
  bool operator==(const PatientsState& other) const;
  // "PatientsState(allPatients: [PatientWithDetails(patient: Patient(id: 5))], …)"
  QString toString() const;
};

class PatientsViewModel : public PatientFilterViewModel<PatientsState> {
  Q_OBJECT

 public:
  struct Sources {
    Stream<PatientItems> patients = Stream<PatientItems>::empty();
    Stream<QList<Therapist>> therapists = Stream<QList<Therapist>>::empty();
    Stream<QList<PatientSignature>> signatures = Stream<QList<PatientSignature>>::empty();
    Stream<QList<PatientImage>> images = Stream<QList<PatientImage>>::empty();
    Stream<QList<Appointment>> appointments = Stream<QList<Appointment>>::empty();
    std::function<DateTime()> now;  // none: the wall clock
  };
  // The registered repositories' and tables' streams.
  static Sources sourcesFrom(ServiceLocator& locator);

  PatientsViewModel(Sources sources, ServiceLocator& locator);
  ~PatientsViewModel() override;
  void dispose() override;

  // The search field's text; every change runs applySearchText.
  ui::TextController* searchController() const { return search_; }
  bool patientsLoaded() const { return patientsLoaded_; }
  const QHash<qint64, int>& pendingProposalCounts() const { return pendingProposalCounts_; }
  const QHash<qint64, DateTime>& inProgressStarts() const { return inProgressStarts_; }
  const std::optional<QString>& sortKey() const { return sortKey_; }
  bool sortAscending() const { return sortAscending_; }
  QTimer* refreshTimer() const { return timer_; }

  void setSort(const QString& key, bool ascending);
  void applySearchText(const QString& text);
  // What the 60-second timer runs (also on every new appointment list).
  void refreshAppointmentsInProgress();

 protected:
  // Subscriptions, the timer and the process-state listeners start here.
  void onActivate() override;

 private:
  DateTime now() const;
  PatientItems ordered(const PatientItems& filtered, const QSet<qint64>& pending, const QString& searchText) const;
  // Filter with `next`'s criteria, order, and emit `next`.
  void refilter(PatientsState next) override;
  void onPatients(const PatientItems& patients);
  void recountPendingProposals();
  void recountNewDocuments();

  Sources sources_;
  ui::TextController* search_;
  QTimer* timer_;
  std::optional<QString> sortKey_;
  bool sortAscending_ = false;
  bool patientsLoaded_ = false;
  QList<PatientSignature> signatures_;
  QList<PatientImage> images_;
  QList<Appointment> appointments_;
  QHash<qint64, int> pendingProposalCounts_;
  QList<Appointment> appointmentWindow_;
  std::optional<DateTime> windowComputedAt_;
  QHash<qint64, DateTime> inProgressStarts_;
  std::vector<Subscription> processListeners_;
};

}  // namespace tolvane::patients
