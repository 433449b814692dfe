#pragma once
// The waitlist screen of `WaitlistRoute`: the entries in their order with
// the patient, the availability, the status chip and the edit and delete
// buttons; a tap on a row with a free slot books it after one question,
// any other row opens the finder with the entry's wishes (the prescription
// page first for a patient without a bookable prescription). Its state holder
// `WaitlistViewModel` follows the entries, patients, therapists and the matched
// set. UI thread only.

#include "core/Stream.h"
#include "model/RecordEquality.h"
#include "planning/waitlist/PatientAttentionService.h"
#include "planning/waitlist/WaitlistRules.h"
#include "shell/ProcessState.h"
#include "ui/BaseViewModel.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <memory>

class QVBoxLayout;

namespace tolvane {

class ServiceLocator;

struct WaitlistState {
  QList<WaitlistEntry> entries;
  QList<Patient> patients;
  QList<Therapist> therapists;
  QSet<qint64> matchedEntryIds;
  auto fields() const { return std::tie(entries, patients, therapists, matchedEntryIds); }
  TOLVANE_STATE_RECORD(WaitlistState)
};

struct WaitlistSources {
  Stream<QList<WaitlistEntry>> entries;
  Stream<QList<Patient>> patients;
  Stream<QList<Therapist>> therapists;
  Stream<QSet<qint64>> matched;
  std::function<DateTime()> now;
};

class WaitlistViewModel : public ui::BaseViewModel<WaitlistState> {
 public:
  WaitlistViewModel(WaitlistSources sources, ServiceLocator& locator);
  const Patient* patientOf(const WaitlistEntry& entry) const;
  const Therapist* therapistById(std::optional<qint64> id) const;
  DateTime today() const;
  ui::ToastService& toastService() const { return toast(); }

 private:
  WaitlistSources sources_;
};

class WaitlistPage : public QWidget {
  Q_OBJECT
 public:
  // `now` is the screen's clock (the current time when empty).
  WaitlistPage(ServiceLocator& locator, QWidget* parent = nullptr, std::function<DateTime()> now = {});
  WaitlistViewModel& viewModel() { return *viewModel_; }
  // The row flows, public for the tests.
  QCoro::Task<void> tapRow(WaitlistEntry entry);
  QCoro::Task<void> deleteEntry(WaitlistEntry entry);

 private:
  void render();
  void openFinder(const WaitlistEntry& entry);
  PatientWithDetails withDetails(const Patient& patient) const;
  // Through the patients area's planning: the finder or the prescription page.
  void planFor(const PatientWithDetails& patient, const shell::PatientPlanningRequest& request);

  ServiceLocator& locator_;
  PatientAttentionService* attention_ = nullptr;
  std::unique_ptr<WaitlistViewModel> viewModel_;
  QVBoxLayout* rows_ = nullptr;
  Subscription nameOrder_;
};

}  // namespace tolvane
