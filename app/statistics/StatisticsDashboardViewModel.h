#pragma once
// The statistics page's one view model: the active appointments taken from
// the shared read model, the filter bar's choices, and the memo of every
// measure by key. Every list update and every choice empties the memo
// (`notifyChanged`), so a measure is computed at most once between two
// changes and only when a page asks for it. UI thread only.

#include "appointments/YearRevenue.h"
#include "model/InvoiceDunningStep.h"
#include "core/Stream.h"
#include "data/readmodels/AppointmentDetailsBuilder.h"
#include "statistics/CustomChart.h"
#include "statistics/FinanceStatistics.h"
#include "statistics/OfflineGermanyMap.h"
#include "statistics/OperationsStatistics.h"
#include "statistics/StatisticsFilters.h"

#include <QHash>

#include <qcoro/qcorotask.h>
#include <QObject>

#include <any>
#include <functional>
#include <vector>

namespace tolvane::statistics {

class StatisticsDashboardViewModel : public QObject {
  Q_OBJECT
 public:
  // `now` is asked once per measure computation; the clock by default.
  explicit StatisticsDashboardViewModel(std::function<DateTime()> now = {}, QObject* parent = nullptr);
  ~StatisticsDashboardViewModel() override;

  // Follows the appointment stream until `dispose`; an error keeps the last
  // lists and is handed to `onError`.
  void listenToAppointments(Stream<AppointmentItems> appointments, std::function<void()> onError = {});
  void setAppointments(const AppointmentItems& items);
  void dispose();

  bool isLoading() const { return loading_; }
  const AppointmentRefs& activeAppointments() const { return active_; }
  const AppointmentRefs& allAppointments() const { return all_; }
  const StatisticsFilters& filters() const { return filters_; }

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
  GeoPosition practiceLocation() const { return location_.position().value_or(kDefaultMapCentre); }
  void setReceivedCentsRule(std::function<QHash<qint64, qint64>(const QList<BankTransaction>&)> rule);
  // Follows a stream into one of the setters until `dispose`.
  template <class T>
  void listenTo(Stream<T> stream, std::function<void(const T&)> apply, std::function<void()> onError = {}) {
    extraSubscriptions_.push_back(stream.listen([apply = std::move(apply)](const T& value) { apply(value); },
                                                [onError = std::move(onError)](std::exception_ptr) {
                                                  if (onError) onError();
                                                }));
  }

  const QList<Prescription>& prescriptions() const { return prescriptions_; }
  const QList<WaitlistEntry>& waitlist() const { return waitlist_; }
  const QList<TherapistWithDetails>& therapists() const { return therapists_; }
  const QList<Invoice>& invoices() const { return invoices_; }
  const QList<BankTransaction>& bankTransactions() const { return bankTransactions_; }
  const QList<InvoiceItem>& invoiceItems() const { return invoiceItems_; }
  const std::optional<QString>& officeZip() const { return officeZip_; }
  SchedulingMode schedulingMode() const { return schedulingMode_; }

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
  StatisticsTimeRange operationsRange() const { return operationsRange_; }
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
  FinanceTimeRange financeRange() const { return financeRange_; }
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
  const QList<Patient>& patients() const { return patients_; }
  // Sends the question to the chart service and answers its decoded data;
  // none: no service (the question fails with the card's message).
  void setChartService(std::function<QCoro::Task<Json>(QString)> ask);
  // Records the question where typed AI input is recorded; never awaited.
  void setChartQuestionLog(std::function<void(QString)> log);
  const QString& chartQuestion() const { return chartQuestion_; }
  void setChartQuestion(QString question) { chartQuestion_ = std::move(question); }
  const std::optional<ChartSpec>& customChart() const { return customChart_; }
  bool chartBusy() const { return chartBusy_; }
  const std::optional<QString>& chartMessage() const { return chartMessage_; }
  // One question at a time; blanks send nothing.
  void generateCustomChart();
  // The card's close action: chart, message and question gone.
  void removeCustomChart();
  // The current chart's entries (empty without one), memoised.
  QList<ChartEntry> customChartEntries();

  // The dashboard's clock (injected in tests).
  DateTime now() const;

  // Empties the memo and tells the page.
  void notifyChanged();

 Q_SIGNALS:
  void changed();

 private:
  const FinanceInputs& financeInputs();

  std::function<DateTime()> now_;
  Subscription subscription_;
  bool loading_ = true;
  AppointmentRefs active_;
  AppointmentRefs all_;
  StatisticsFilters filters_;
  QHash<QString, std::any> measures_;
  std::vector<Subscription> extraSubscriptions_;
  QList<Prescription> prescriptions_;
  QList<WaitlistEntry> waitlist_;
  QList<TherapistWithDetails> therapists_;
  QList<Invoice> invoices_;
  QList<BankTransaction> bankTransactions_;
  QList<InvoiceItem> invoiceItems_;
  QList<InvoiceDunningStep> dunningSteps_;
  std::optional<QString> officeZip_;
  SchedulingMode schedulingMode_ = SchedulingMode::fixed;
  std::function<QSet<QDate>(const DateTime&, const DateTime&, const std::optional<QString>&)> holidayRule_;
  std::function<QHash<qint64, qint64>(const QList<BankTransaction>&)> receivedCentsRule_;
  AppointmentItems items_;
  PracticeLocationCache location_;
  std::function<QCoro::Task<Json>(QString)> geocacheReader_;
  void readPracticeLocation();
  StatisticsTimeRange operationsRange_ = StatisticsTimeRange::last12Months;
  FinanceTimeRange financeRange_ = FinanceTimeRange::months12;
  std::optional<FinanceInputs> financeInputs_;
  QList<Patient> patients_;
  std::function<QCoro::Task<Json>(QString)> chartService_;
  std::function<void(QString)> chartQuestionLog_;
  QString chartQuestion_;
  std::optional<ChartSpec> customChart_;
  bool chartBusy_ = false;
  std::optional<QString> chartMessage_;
};

}  // namespace tolvane::statistics
