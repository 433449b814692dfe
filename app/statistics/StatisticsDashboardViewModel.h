#pragma once
// The statistics page's one view model: the active appointments taken from
// the shared read model, the practice's other lists, the filter bar's
// choices and the custom chart (one state record), and the memo of every
// measure by key beside it. Every change of the state empties the memo, so a
// measure is computed at most once between two changes and only when a page
// asks for it; an update that changes nothing tells the page nothing and
// keeps the memo. UI thread only.

#include "appointments/YearRevenue.h"
#include "model/InvoiceDunningStep.h"
#include "core/Stream.h"
#include "data/readmodels/AppointmentDetailsBuilder.h"
#include "statistics/CustomChart.h"
#include "statistics/FinanceStatistics.h"
#include "statistics/OfflineGermanyMap.h"
#include "statistics/OperationsStatistics.h"
#include "statistics/StatisticsFilters.h"
#include "model/RecordEquality.h"
#include "ui/BaseViewModel.h"

#include <QHash>

#include <qcoro/qcorotask.h>

#include <any>
#include <functional>
#include <tuple>
#include <vector>

namespace tolvane::statistics {

// What the statistics tabs draw from, by the record rules: the appointment
// rows by identity (the read model hands out a new row for every change),
// the other lists by value where their rows have it, else by identity.
struct StatisticsDashboardState {
  bool loading = true;
  AppointmentItems items;
  AppointmentRefs active;
  AppointmentRefs all;
  StatisticsFilters filters;
  QList<Prescription> prescriptions;
  QList<WaitlistEntry> waitlist;
  QList<TherapistWithDetails> therapists;
  QList<Invoice> invoices;
  QList<BankTransaction> bankTransactions;
  QList<InvoiceItem> invoiceItems;
  QList<InvoiceDunningStep> dunningSteps;
  std::optional<QString> officeZip;
  SchedulingMode schedulingMode = SchedulingMode::fixed;
  // The practice's position once the geocache answered for its code.
  std::optional<GeoPosition> location;
  StatisticsTimeRange operationsRange = StatisticsTimeRange::last12Months;
  FinanceTimeRange financeRange = FinanceTimeRange::months12;
  QList<Patient> patients;
  std::optional<ChartSpec> customChart;
  bool chartBusy = false;
  std::optional<QString> chartMessage;
  // Counts the rules handed in (holidays, received sums): the rules are
  // functions, which a record cannot compare, so a new one is told by this.
  int rulesRevision = 0;
  auto fields() const {
    return std::tie(loading, items, active, all, filters, prescriptions, waitlist, therapists, invoices,
                    bankTransactions, invoiceItems, dunningSteps, officeZip, schedulingMode, location, operationsRange,
                    financeRange, patients, customChart, chartBusy, chartMessage, rulesRevision);
  }
  // No hash: nothing keys by it.
  bool operator==(const StatisticsDashboardState& other) const { return records::stateEqual(*this, other); }
};

class StatisticsDashboardViewModel : public ui::BaseViewModel<StatisticsDashboardState> {
  Q_OBJECT
 public:
  // `now` is asked once per measure computation; the clock by default.
  explicit StatisticsDashboardViewModel(std::function<DateTime()> now = {}, QObject* parent = nullptr);
  ~StatisticsDashboardViewModel() override;

  // Follows the appointment stream until `dispose`; an error keeps the last
  // lists and is handed to `onError`.
  void listenToAppointments(Stream<AppointmentItems> appointments, std::function<void()> onError = {});
  void setAppointments(const AppointmentItems& items);
  // Ends the appointment subscription too.
  void dispose() override;

  bool isLoading() const { return state().loading; }
  const AppointmentRefs& activeAppointments() const { return state().active; }
  const AppointmentRefs& allAppointments() const { return state().all; }
  const StatisticsFilters& filters() const { return state().filters; }

  // The other lists of the practice. Each update empties the memo.
  void setPrescriptions(QList<Prescription> prescriptions);
  void setWaitlist(QList<WaitlistEntry> entries);
  void setTherapists(QList<TherapistWithDetails> therapists);
  void setInvoices(QList<Invoice> invoices);
  void setBankTransactions(QList<BankTransaction> transactions);
  void setInvoiceItems(QList<InvoiceItem> items);
  // The mirrored reminder and dunning stages: a paid invoice earned its
  // total and the fees of its live stages.
  void setDunningSteps(QList<InvoiceDunningStep> steps);
  // The practice's postal code (its state's holidays) and scheduling mode.
  void setOffice(std::optional<QString> zip, SchedulingMode mode);
  // The holiday dates between two instants for a postal code (none: no
  // holidays) and the received cents per invoice from the bank bookings
  // (none: nothing received). They are rules of other areas, handed in by
  // whoever builds the page.
  void setHolidayRule(std::function<QSet<QDate>(const DateTime&, const DateTime&, const std::optional<QString>&)> rule);
  // Reads the geocache's rows {latitude, longitude} of one postal code;
  // asked once per new practice code. None: the map keeps its default centre.
  void setGeocacheReader(std::function<QCoro::Task<Json>(QString)> reader);
  // The practice's position, or the default centre while none is known.
  GeoPosition practiceLocation() const { return state().location.value_or(kDefaultMapCentre); }
  void setReceivedCentsRule(std::function<QHash<qint64, qint64>(const QList<BankTransaction>&)> rule);
  // Follows a stream into one of the setters until `dispose`.
  template <class T>
  void listenTo(Stream<T> stream, std::function<void(const T&)> apply, std::function<void()> onError = {}) {
    listen<T>(stream, [apply = std::move(apply)](const T& value) { apply(value); },
              [onError = std::move(onError)](std::exception_ptr) {
                if (onError) onError();
              });
  }

  const QList<Prescription>& prescriptions() const { return state().prescriptions; }
  const QList<WaitlistEntry>& waitlist() const { return state().waitlist; }
  const QList<TherapistWithDetails>& therapists() const { return state().therapists; }
  const QList<Invoice>& invoices() const { return state().invoices; }
  const QList<BankTransaction>& bankTransactions() const { return state().bankTransactions; }
  const QList<InvoiceItem>& invoiceItems() const { return state().invoiceItems; }
  const std::optional<QString>& officeZip() const { return state().officeZip; }
  SchedulingMode schedulingMode() const { return state().schedulingMode; }

  void setAgeGroup(std::optional<StatisticsAgeGroup> group);
  void setGender(std::optional<StatisticsGender> gender);
  void setTimeRange(std::optional<StatisticsTimeRange> range);

  // The memo: the stored value of `key` (also a stored empty one), else
  // `compute` once, stored.
  template <class T>
  T statisticsMeasure(const QString& key, const std::function<T()>& compute) {
    auto it = measures_.constFind(key);
    if (it != measures_.cend()) return std::any_cast<T>(*it);
    T value = compute();
    measures_.insert(key, value);
    return value;
  }
  bool hasMeasure(const QString& key) const { return measures_.contains(key); }

  // The active appointments through all three filters (memoised).
  AppointmentRefs filteredAppointments();
  QList<Shared<Patient>> filteredPatients();
  GenderCounts genderCounts();
  QList<AgeBar> ageBars();
  QList<Complaint> painAreas();
  QList<Shared<Patient>> emailSelection();
  // Where the filtered patients live, one weighted point per coordinate.
  QList<PatientHeatPoint> heatPoints();

  // The operations tab: its own time range (twelve months at the start).
  StatisticsTimeRange operationsRange() const { return state().operationsRange; }
  void setOperationsRange(StatisticsTimeRange range);
  PeakHoursData peakHours();
  PrescriptionUtilizationSummary prescriptionUse();
  WaitlistSummary waitlistSummary();
  QHash<qint64, DateTime> firstAppointments();
  QList<MonthCount> newPatientsByMonth();
  int newPatientsInLast30Days();
  QList<StatusCount> statusCounts();
  QList<TherapistUtilization> utilizations();

  // The finance tab: its period (twelve months at the start).
  FinanceTimeRange financeRange() const { return state().financeRange; }
  void setFinanceRange(FinanceTimeRange range);
  AmountAndCount openReceivableTotal();
  AmountAndCount overdueReceivableTotal();
  qint64 paidLast30Days();
  std::optional<int> averagePaymentDayCount();
  QList<MonthRevenue> revenueByMonth();
  QList<ReceivablesBucket> receivablesBuckets();
  QList<PaymentDurationBucket> paymentDurations();
  // Revenue without prescription of now's calendar year.
  YearRevenue smallBusinessUsage();

  // The first tab's weekly booked against available minutes (its range).
  QList<WeeklyUtilizationPoint> weeklyUtilization();

  // ---- the custom chart of the operations tab ----
  // The practice's patients (the chart's source "patients").
  void setPatients(QList<Patient> patients);
  const QList<Patient>& patients() const { return state().patients; }
  // Sends the question to the chart service and answers its decoded data;
  // none: no service (the question fails with the card's message).
  void setChartService(std::function<QCoro::Task<Json>(QString)> ask);
  // Records the question where typed AI input is recorded; never awaited.
  void setChartQuestionLog(std::function<void(QString)> log);
  // The typed question: its field shows it, so setting it tells nobody.
  const QString& chartQuestion() const { return chartQuestion_; }
  void setChartQuestion(QString question) { chartQuestion_ = std::move(question); }
  const std::optional<ChartSpec>& customChart() const { return state().customChart; }
  bool chartBusy() const { return state().chartBusy; }
  const std::optional<QString>& chartMessage() const { return state().chartMessage; }
  // One question at a time; blanks send nothing.
  void generateCustomChart();
  // The card's close action: chart, message and question gone.
  void removeCustomChart();
  // The current chart's entries (empty without one), memoised.
  QList<ChartEntry> customChartEntries();

  // The dashboard's clock (injected in tests).
  DateTime now() const;

  // Empties the memo and tells the page of a new rule (through the state's
  // rules revision); unless disposed.
  void notifyChanged();

 private:
  const FinanceInputs& financeInputs();
  // Applies `change` to a copy of the state; when the copy differs, empties
  // the memo and publishes it.
  void update(const std::function<void(StatisticsDashboardState&)>& change);
  void clearMemo();
  void readPracticeLocation();

  // Beside the state: the clock, the rules and services handed in (functions
  // have no value equality), the memo and the caches derived from the state,
  // and the typed question.
  std::function<DateTime()> now_;
  Subscription subscription_;
  QHash<QString, std::any> measures_;
  std::function<QSet<QDate>(const DateTime&, const DateTime&, const std::optional<QString>&)> holidayRule_;
  std::function<QHash<qint64, qint64>(const QList<BankTransaction>&)> receivedCentsRule_;
  PracticeLocationCache location_;
  std::function<QCoro::Task<Json>(QString)> geocacheReader_;
  std::optional<FinanceInputs> financeInputs_;
  std::function<QCoro::Task<Json>(QString)> chartService_;
  std::function<void(QString)> chartQuestionLog_;
  QString chartQuestion_;
};

}  // namespace tolvane::statistics
