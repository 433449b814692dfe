#pragma once
// The appointment finder's state holder: one patient, one plan per shown
// open prescription, the request text read for a therapist, a frequency and
// the availability, and the proposals computed from the therapists' time.
//
// Every input change starts a computation without waiting for it. Runs are
// numbered: after each wait a run stops when the holder is disposed or a
// newer run has started, so only the newest result reaches the state and
// the planner store; resolutions of the request text are numbered the same
// way. Nothing emits after dispose.
//
// The finder reads its sources through FinderServices (streams, loaders,
// the wish resolution, the preference store, timers and the clock), so
// tests drive it with the real local tables and a stub clock and timers.
// UI thread only.

#include "appointments/PrescriptionValidity.h"
#include "booking/CalendarBooking.h"
#include "data/readmodels/PatientReadModels.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Invoice.h"
#include "model/Office.h"
#include "planning/TherapistWish.h"
#include "planning/finder/FinderTexts.h"
#include "planning/finder/AddAppointmentState.h"
#include "planning/finder/FinderPlanning.h"
#include "planning/finder/PlannerGrid.h"
#include "ui/BaseViewModel.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QSet>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace tolvane {

class ServiceLocator;
struct PendingNewAppointmentsMail;
namespace shell {
class PreferenceStore;
}

// A one-shot timer of the finder (the 350 ms debounce, the 3 s input log).
class FinderTimer {
 public:
  virtual ~FinderTimer() = default;
  virtual void start(std::chrono::milliseconds interval, std::function<void()> onTimeout) = 0;
  virtual void stop() = 0;
  virtual bool isActive() const = 0;
  // The Qt timer behind it, if any: the state holder makes it its own, so
  // that it stops with it and the lifecycle checks see it.
  virtual QTimer* qtTimer() { return nullptr; }
};
using FinderTimerFactory = std::function<std::unique_ptr<FinderTimer>()>;
// Timers on the event loop.
FinderTimerFactory qtFinderTimers();

struct FinderServices {
  AppointmentFinderService* engine = nullptr;
  Stream<TherapistItems> therapists;
  Stream<std::optional<Office>> office;
  Stream<QList<Treatment>> treatments;
  std::function<Stream<PrescriptionItems>(qint64 patientId)> prescriptionsOfPatient;
  Stream<QList<Invoice>> invoices;
  // Planned or requested, not deleted, starting in [from, to).
  std::function<QCoro::Task<QList<Appointment>>(qint64 patientId, DateTime from, DateTime to)> patientAppointments;
  std::function<QCoro::Task<QList<Appointment>>(qint64 therapistId, DateTime from, DateTime to)> therapistAppointments;
  // Writes the patient's availability; the patient row as stored, none on failure.
  std::function<QCoro::Task<std::optional<Patient>>(qint64 patientId, QString availability)> storeAvailability;
  // None: no usable wish.
  std::function<QCoro::Task<std::optional<QList<TimeRange>>>(QString text, int weeks)> resolveWish;
  std::function<void(QString source, QString input)> logInput;
  shell::PreferenceStore* preferences = nullptr;
  std::function<DateTime()> now;
  FinderTimerFactory timers;
  // Set when the guide character's hint service is there.
  std::function<void(QString feature)> markFeatureUsed;
};

// The services of a running application: the repositories, the local
// appointment table, the wish service, the input log and the preferences.
FinderServices finderServicesFrom(ServiceLocator& locator);

struct FinderOpening {
  PatientWithDetails patient;
  SharedPrescription prescription;
  std::optional<DateTime> preselectedStart;
  std::optional<qint64> preselectedTherapistId;
  std::optional<QString> initialAvailability;
  std::optional<int> initialShowWeeks;
  bool autoConfirmFirstSuggestion = false;
  std::optional<QHash<qint64, QList<qint64>>> initialTherapistsByPrescription;
  std::optional<qint64> waitlistEntryId;
};

class AddAppointmentViewModel : public ui::BaseViewModel<AddAppointmentState> {

 public:
  AddAppointmentViewModel(FinderServices services, FinderOpening opening, ServiceLocator& locator);
  ~AddAppointmentViewModel() override;

  void dispose() override;

  // ---- the page's operations
  void setRequestText(const QString& text);  // the request field's listener
  const QString& requestText() const { return state().requestText; }
  void activatePlan(int index, std::optional<qint64> prescriptionId);
  void changePlanPrescription(int index, std::optional<qint64> prescriptionId, SharedPrescription prescription);
  void movePlan(int index, std::optional<qint64> prescriptionId, int step);
  void toggleTherapistOfPlan(const Therapist& therapist, bool selected);
  void setTherapists(const QList<Therapist>& therapists);
  void toggleTreatment(const Treatment& treatment, bool selected);
  void setAmount(AppointmentsAmount amount);
  void setFrequency(AppointmentFrequency frequency, bool manual = true);
  void setDuration(int minutes);
  // The duration chip's choice: the patient filter is reset as well.
  QCoro::Task<void> selectDuration(int minutes);
  void setPairAppointments(bool pair);
  QCoro::Task<void> commitAvailability();
  QCoro::Task<void> loadMoreWeeks();
  // The user's "Weitere Wochen laden": dropped while a load of the weeks
  // runs, so that presses made during a long load (a held key) do not each
  // widen the horizon again and the search does not grow without end.
  void requestMoreWeeks();
  void confirmSlot(const TimeRange& range, std::optional<qint64> planKey = std::nullopt);
  // Moves (or, for an unknown old range, adds) a confirmed slot; keeps its
  // therapist unless blocked there, then the one the finder picks when free.
  void moveConfirmedSlot(const TimeRange& from, const TimeRange& to);
  // Appends the open proposals to the selection (duplicates included).
  // False without a selected therapist.
  bool takeOverProposals();
  // Removes the first selected slot with this period.
  void removeConfirmedSlot(const TimeRange& range);

  // Writes the selection as appointments with their treatment links, then
  // the follow-ups; true when they were created. A second call while one
  // runs answers false.
  QCoro::Task<bool> createAppointments(BookingContext context);
  // Soft-deletes the waitlist entry the finder was opened for; true on success.
  QCoro::Task<bool> deleteWaitlistEntryFromFinder(BookingContext context);
  // The held e-mail the last creation asked for; none when it asked for none.
  std::shared_ptr<PendingNewAppointmentsMail> pendingNewAppointmentsMail() const { return pendingMail_; }

  // ---- page flags
  double zoom() const { return state().zoom; }
  // The user's choice: stored under "finder_week_zoom".
  void setZoom(double zoom);
  void zoomIn() { setZoom(zoomedIn(state().zoom)); }
  void zoomOut() { setZoom(zoomedOut(state().zoom)); }
  // The stored zoom, applied unless the user chose one first.
  void loadFinderZoom();
  bool seriesPanelDismissed() const { return state().seriesPanelDismissed; }
  void dismissSeriesPanel();
  bool saving() const { return state().saving; }
  std::optional<qint64> waitlistEntryId() const { return opening_.waitlistEntryId; }

  // ---- the computation
  QCoro::Task<void> computeSuggestions(std::optional<int> weeks = std::nullopt);

  // ---- timer bodies and text steps
  QCoro::Task<void> resolveWishDelayed(QString text, QString restText);
  void logWishInput();
  void applyFrequencyFromText(const QString& text);
  void saveFrequencyPreference(AppointmentFrequency frequency);

  // ---- queries
  std::optional<Therapist> therapistForSlot(const TimeRange& range, std::optional<qint64> planKey = std::nullopt) const;
  std::optional<FinderPlan> furtherPlanFor(std::optional<qint64> planKey) const;
  QList<Therapist> therapistsOfPlan(std::optional<qint64> planKey) const;
  RangesByTherapist availableRangesOfPlan(std::optional<qint64> planKey) const;
  RangesByTherapist blockedRangesOfPlan(std::optional<qint64> planKey) const;
  QList<Therapist> eligibleTherapistsFor(const FinderPlan& plan) const;
  bool hasSingleTherapist() const;
  bool weekendsShown() const;
  int durationFor(const SharedPrescription& prescription) const;
  std::optional<AppointmentsAmount> amountFromOpenUnits(const SharedPrescription& prescription) const;
  FinderPlan newPlanFor(const SharedPrescription& prescription) const;
  QList<int> durationChoicesFor(int planIndex) const;
  // Why the therapist cannot take the range (asked only where blocked).
  TherapistBlockReason therapistBlockReason(std::optional<qint64> planKey, std::optional<qint64> therapistId,
                                            const TimeRange& range) const;
  struct PlanLane {
    std::optional<qint64> planKey;
    Therapist therapist;
    QList<Therapist> otherTherapists;
    int duration = 60;
  };
  // One lane per plan with two or more plans that all have a therapist.
  QList<PlanLane> planLanes() const;
  // The lines under the request field: the wish's hint (with whether it
  // fits the plans and the choice) and the roles it names.
  const QStringList& wishHintLines() const { return state().wishHints; }
  SchedulingMode schedulingMode() const { return state().schedulingMode; }
  // The finder's clock (the week view starts at its week).
  DateTime now() const { return services_.now ? services_.now() : DateTime::now(); }
  std::optional<QString> practiceZip() const { return state().practiceZip; }

  PlannerEventStore& plannerStore() { return *store_; }
  const TherapistWish& therapistWish() const { return wish_; }
  // The patient's open prescriptions as the holder loaded them.
  const QList<SharedPrescription>& loadedPrescriptions() const { return openPrescriptions_; }
  // The number of computations that ran to their end (for the tests and the benchmark).
  int finishedRuns() const { return finishedRuns_; }

 private:
  struct PlanResult {
    RangesByTherapist blocked;
    RangesByTherapist available;
    QList<CalendarEntry> entries;
    QList<TimeRange> suggestions;
  };
  using PlanInputs = FinderRunInputs;

  // Every change goes through here: the wish's lines follow the state.
  void emitChange(const AddAppointmentStateChange& change);
  QStringList deriveWishHints(const AddAppointmentState& next) const;
  bool weekendsShownFor(const Therapist* selected) const;
  void recompute();
  void setPatient(const PatientWithDetails& patient);
  void onTherapists(const TherapistItems& items);
  void onOffice(const std::optional<Office>& office);
  void syncPlansWithPrescriptions(const QList<SharedPrescription>& open);
  // The plan of the prescription in the state, or null.
  const FinderPlan* planOf(std::optional<qint64> prescriptionId) const;
  void refreshDuration();
  void rederivePlanAmounts();
  void applyPreselectedStart();
  void fillMissingTherapists();
  void applyTherapistWishToPlans();
  void restrictTherapistChoices();
  void fitHoursToTherapists();
  void reparseRequest();
  void loadFrequencyPreference(std::optional<qint64> patientId);
  std::optional<FinderPlan> snapshotActivePlan() const;
  int planIndexOf(int index, std::optional<qint64> prescriptionId) const;
  QList<SharedPrescription> sortByPlanOrder(QList<SharedPrescription> prescriptions) const;
  QList<Therapist> initialTherapistsFor(const SharedPrescription& prescription) const;
  FinderPlan applyInitialTherapists(FinderPlan plan) const;
  QList<Therapist> schedulesTherapists() const;
  QList<Therapist> activeTherapistList() const;
  const TherapistWithDetails* scheduleOf(qint64 therapistId) const;
  void combinePrescriptions();
  // The therapists' appointments of one run, read once per therapist for all plans.
  using RunAppointments = std::shared_ptr<QHash<qint64, QList<Appointment>>>;
  QCoro::Task<PlanResult> computePlanEntries(PlanInputs inputs, TimeRange window, QList<Appointment> patientAppointments,
                                             QList<TherapistMeeting> meetings, int weeks, int generation,
                                             RunAppointments appointments);
  bool runIsCurrent(int generation) const { return !isDisposed() && generation == generation_; }
  // What a finished run decides from (autoConfirmedSuggestion) and keeps.
  AutoConfirmFacts autoConfirmFacts() const;
  void keepRunFigures(const QHash<qint64, QList<Appointment>>& runAppointments, const PlanResult& active,
                      const QHash<qint64, RangesByTherapist>& availableByPlan,
                      const QHash<qint64, RangesByTherapist>& blockedByPlan);
  // The steps of createAppointments around its write: the refusals and the
  // open co-payment question before, the messages and follow-ups after.
  QCoro::Task<bool> mayCreateAppointments(BookingContext context, AddAppointmentState st);
  QCoro::Task<void> afterAppointmentsCreated(BookingContext context, AddAppointmentState st, QList<Appointment> stored,
                                             std::optional<SmallBusinessRevenue> revenue, DateTime now);

  // Beside the state record, and why. Objects of their own: the planner
  // store the week view paints from (it tells its own changes), the two
  // timers (children of this holder, see ownTimer). Working values the page
  // never reads: the schedules, the practice and the read wish (what the
  // page sees of them is copied into the record by emitChange), the opening
  // flags, the run and resolution counters. Still read by the week view's
  // queries beside the record: the free and blocked time of the last run
  // (availableRangesOfPlan, blockedRangesOfPlan, therapistForSlot) and the
  // loaded prescriptions; they change only at the end of a run, which
  // publishes its proposals in the same step.
  FinderServices services_;
  FinderOpening opening_;
  std::shared_ptr<PendingNewAppointmentsMail> pendingMail_;
  QList<TherapistWithDetails> schedules_;
  bool therapistsLoaded_ = false;
  std::optional<Office> practice_;
  SchedulingMode schedulingMode_ = SchedulingMode::fixed;
  bool practiceShowsWeekends_ = false;
  AppointmentDurationPreset durationPreset_ = AppointmentDurationPreset::alwaysHalfHour;
  bool practiceLoaded_ = false;
  std::optional<int> pendingMinutes_;
  QHash<qint64, QList<qint64>> initialTherapists_;
  bool autoConfirm_ = false;
  bool preselectedStartApplied_ = false;
  bool preselectedTherapistApplied_ = false;
  bool initialWeeksGiven_ = false;
  bool amountFromPrescriptionPending_ = false;
  bool therapistsPinned_ = false;
  bool frequencyChosen_ = false;
  TherapistWish wish_;
  QSet<QString> appliedWishes_;
  QList<SharedPrescription> openPrescriptions_;
  QSet<qint64> appliedInitialTherapists_;
  std::optional<QString> lastResolvedText_;
  std::unique_ptr<FinderTimer> debounce_;
  std::unique_ptr<FinderTimer> inputLog_;
  RangesByTherapist availableByTherapist_;
  RangesByTherapist blockedByTherapist_;
  QHash<qint64, RangesByTherapist> availableByPlan_;
  QHash<qint64, RangesByTherapist> blockedByPlan_;
  std::unique_ptr<PlannerEventStore> store_;
  std::optional<PrescriptionItems> latestPrescriptions_;
  std::optional<QList<Invoice>> latestInvoices_;
  QHash<qint64, QList<TimeRange>> bookedByTherapist_;
  bool zoomChosen_ = false;
  int generation_ = 0;
  int resolution_ = 0;
  bool moreWeeksPending_ = false;  // a press of "Weitere Wochen laden" waits for its turn
  int finishedRuns_ = 0;
};

}  // namespace tolvane
