#pragma once
// The services page's view model: the practice's treatments, Heilpraktiker
// service blocks with their positions, therapists and two office flags kept
// current from their streams; the page's search text and filters (outside
// the state: changing them only tells the page); the filtered lists, always
// computed afresh; deletes, the two default imports, and the one-time
// derivation of sport therapies from sport-like physiotherapy treatments
// once the first synchronisation has finished. UI thread only.

#include "appointments/PrescriptionStatus.h"
#include "model/Catalogue.h"
#include "model/FeatureEnums.h"
#include "model/RecordEquality.h"
#include "model/Staff.h"
#include "ui/BaseViewModel.h"
#include "ui/feedback/TextController.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <functional>
#include <optional>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::practice {

struct LeistungenState {
  QList<Treatment> treatments;  // live ones, in the stream's order
  QList<HeilpraktikerServiceBlock> serviceBlocks;
  QList<HeilpraktikerServiceBlockItem> serviceBlockItems;
  std::optional<QList<Therapist>> therapists;  // none until the first list
  bool roomManagementEnabled = false;
  bool gkvEnabled = false;
  bool showFilter = false;
  bool filteredInitialConsultation = false;
  bool onlyOnlineBookable = false;
  TreatmentBillingFilter billingFilter = TreatmentBillingFilter::all;
  bool importRunning = false;
  // The search field's text as typed (the field's controller is its own).
  QString searchText;

  auto fields() const {
    return std::tie(treatments, serviceBlocks, serviceBlockItems, therapists, roomManagementEnabled, gkvEnabled,
                    showFilter, filteredInitialConsultation, onlyOnlineBookable, billingFilter, importRunning,
                    searchText);
  }
  TOLVANE_STATE_RECORD(LeistungenState)
  // "LeistungenState(treatments: […], serviceBlocks: …, …)"
  QString toString() const;
};

class LeistungenViewModel : public ui::BaseViewModel<LeistungenState> {
 public:
  struct Hooks {
    // The practice's id; throws without one (unset: OfficeService).
    std::function<qint64()> currentOfficeId;
    // Whether the first synchronisation has finished (unset: SyncManager's flag; false without one).
    std::function<bool()> isInitialLoadDone;
    // Every local treatment, deleted ones included (unset: the repository's first windowed list).
    std::function<QCoro::Task<QList<Treatment>>()> allTreatments;
  };

  explicit LeistungenViewModel(ServiceLocator& locator, Hooks hooks = {});
  ~LeistungenViewModel() override;
  void dispose() override;

  ui::TextController& searchController() { return search_; }
  bool onlyOnlineBookable() const { return state().onlyOnlineBookable; }
  TreatmentBillingFilter billingFilter() const { return state().billingFilter; }
  bool sportSeedingStarted() const { return sportSeedingStarted_; }
  // An import runs: the page shows its buttons busy and a second press does nothing.
  bool importRunning() const { return state().importRunning; }

  // ---- derived, computed on each call ----
  QString searchQuery() const;  // trimmed, lower-cased
  // The text (none as empty) lower-cased, untrimmed, contains searchQuery.
  bool matchesQuery(const std::optional<QString>& text) const;
  QList<Treatment> physioTreatments() const;
  QList<Treatment> sportTreatments() const;
  QList<Treatment> filteredPhysioTreatments() const;
  QList<Treatment> filteredSportTreatments() const;
  QList<HeilpraktikerServiceBlock> filteredServiceBlocks() const;
  bool hasNoPhysioTreatments() const { return physioTreatments().isEmpty(); }
  bool hasNoSportTreatments() const { return sportTreatments().isEmpty(); }
  bool hasNoServiceBlocks() const { return state().serviceBlocks.isEmpty(); }
  // All three professions until the therapists have arrived.
  TeamProfessions teamProfessions() const;
  bool isFilterActive() const;

  // ---- operations ----
  void toggleFilterPanel();
  void setFilteredInitialConsultation(bool value);
  void setOnlyOnlineBookable(bool value);
  // A billing chip: its filter when selected, `all` when deselected.
  void setBillingFilter(TreatmentBillingFilter filter);
  QCoro::Task<void> deleteTreatment(qint64 id);
  QCoro::Task<void> deleteServiceBlock(qint64 id);
  QCoro::Task<void> importDefaultTreatments();
  QCoro::Task<void> importDefaultSportTherapies();
  // Once per view model, after the first synchronisation, when the practice
  // has no sport therapy: sport copies of the list's sport-like treatments.
  QCoro::Task<void> seedSportTherapiesFromTreatments(QList<Treatment> treatments);

 private:
  void subscribe();
  void setImportRunning(bool running);
  // A soft delete told as `done` or `failed`; a failure's log line names
  // the `operation`.
  // An import of default rows while no other runs, told by its count:
  // `failed` with the error, the count and `addedText` when rows came,
  // `noneText` when none did; a failure's log line names the `operation`.
  QCoro::Task<void> runImport(std::function<QCoro::Task<int>(qint64 officeId)> importing, QString operation,
                              QString failed, QString addedText, QString noneText);
  QCoro::Task<void> deleteTold(std::function<QCoro::Task<bool>()> deleting, QString operation, QString done,
                               QString failed);
  ServiceLocator& locator_;
  Hooks hooks_;
  ui::TextController search_;
  bool sportSeedingStarted_ = false;
  Subscription initialLoad_;
};

}  // namespace tolvane::practice
