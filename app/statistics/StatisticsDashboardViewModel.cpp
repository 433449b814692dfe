#include "statistics/StatisticsDashboardViewModel.h"

#include "model/InvoiceMoney.h"

#include "core/Launch.h"
#include "core/Log.h"
#include "model/InvoiceTexts.h"

namespace tolvane::statistics {

StatisticsDashboardViewModel::StatisticsDashboardViewModel(std::function<DateTime()> now, QObject* parent)
    : QObject(parent), now_(std::move(now)) {}

StatisticsDashboardViewModel::~StatisticsDashboardViewModel() { dispose(); }

DateTime StatisticsDashboardViewModel::now() const { return now_ ? now_() : DateTime::now(); }

void StatisticsDashboardViewModel::listenToAppointments(Stream<AppointmentItems> appointments, std::function<void()> onError) {
  subscription_.cancel();
  subscription_ = appointments.listen([this](const AppointmentItems& items) { setAppointments(items); },
                                      [onError = std::move(onError)](std::exception_ptr) {
                                        if (onError) onError();
                                      });
}

void StatisticsDashboardViewModel::dispose() {
  subscription_.cancel();
  for (Subscription& s : extraSubscriptions_) s.cancel();
  extraSubscriptions_.clear();
}

void StatisticsDashboardViewModel::setAppointments(const AppointmentItems& items) {
  AppointmentRefs active;
  AppointmentRefs all;
  active.reserve(items.size());
  all.reserve(items.size());
  for (const Shared<AppointmentWithDetails>& item : items) {
    if (!isStatisticsAppointment(*item, true)) continue;
    all << item;
    if (isStatisticsAppointment(*item, false)) active << item;
  }
  items_ = items;
  active_ = std::move(active);
  all_ = std::move(all);
  loading_ = false;
  notifyChanged();
}

void StatisticsDashboardViewModel::setPrescriptions(QList<Prescription> prescriptions) {
  prescriptions_.clear();
  for (Prescription& p : prescriptions)
    if (!p.deleted) prescriptions_ << std::move(p);
  notifyChanged();
}

void StatisticsDashboardViewModel::setWaitlist(QList<WaitlistEntry> entries) {
  waitlist_.clear();
  for (WaitlistEntry& e : entries)
    if (!e.deleted) waitlist_ << std::move(e);
  notifyChanged();
}

void StatisticsDashboardViewModel::setTherapists(QList<TherapistWithDetails> therapists) {
  therapists_.clear();
  for (TherapistWithDetails& t : therapists)
    if (t.therapist.active && !t.therapist.deleted) therapists_ << std::move(t);
  notifyChanged();
}

void StatisticsDashboardViewModel::setInvoices(QList<Invoice> invoices) {
  invoices_.clear();
  for (Invoice& i : invoices)
    if (!i.deleted) invoices_ << std::move(i);
  notifyChanged();
}

void StatisticsDashboardViewModel::setBankTransactions(QList<BankTransaction> transactions) {
  bankTransactions_.clear();
  for (BankTransaction& t : transactions)
    if (!t.deleted) bankTransactions_ << std::move(t);
  notifyChanged();
}

void StatisticsDashboardViewModel::setInvoiceItems(QList<InvoiceItem> items) {
  invoiceItems_ = std::move(items);
  notifyChanged();
}

void StatisticsDashboardViewModel::setDunningSteps(QList<InvoiceDunningStep> steps) {
  dunningSteps_ = std::move(steps);
  notifyChanged();
}

void StatisticsDashboardViewModel::setOffice(std::optional<QString> zip, SchedulingMode mode) {
  officeZip_ = std::move(zip);
  schedulingMode_ = mode;
  readPracticeLocation();
  notifyChanged();
}

namespace {

// Any failure of the read counts as no row: the position stays.
QCoro::Task<Json> readGeocacheSilently(std::function<QCoro::Task<Json>(QString)> reader, QString code) {
  try {
    co_return co_await reader(std::move(code));
  } catch (...) {
    co_return Json();
  }
}

}  // namespace

void StatisticsDashboardViewModel::setGeocacheReader(std::function<QCoro::Task<Json>(QString)> reader) {
  geocacheReader_ = std::move(reader);
}

void StatisticsDashboardViewModel::readPracticeLocation() {
  const std::optional<QString> code = location_.codeToRead(officeZip_);
  if (!code || !geocacheReader_) return;
  launch(readGeocacheSilently(geocacheReader_, *code), this, [this](Json rows) {
    const std::optional<GeoPosition> before = location_.position();
    location_.answer(rows);
    if (location_.position() != before) notifyChanged();
  });
}

void StatisticsDashboardViewModel::setHolidayRule(
    std::function<QSet<QDate>(const DateTime&, const DateTime&, const std::optional<QString>&)> rule) {
  holidayRule_ = std::move(rule);
  notifyChanged();
}

void StatisticsDashboardViewModel::setReceivedCentsRule(std::function<QHash<qint64, qint64>(const QList<BankTransaction>&)> rule) {
  receivedCentsRule_ = std::move(rule);
  notifyChanged();
}

void StatisticsDashboardViewModel::setOperationsRange(StatisticsTimeRange range) {
  operationsRange_ = range;
  notifyChanged();
}

void StatisticsDashboardViewModel::setFinanceRange(FinanceTimeRange range) {
  financeRange_ = range;
  notifyChanged();
}

void StatisticsDashboardViewModel::setAgeGroup(std::optional<StatisticsAgeGroup> group) {
  filters_.ageGroup = group;
  notifyChanged();
}

void StatisticsDashboardViewModel::setGender(std::optional<StatisticsGender> gender) {
  filters_.gender = gender;
  notifyChanged();
}

void StatisticsDashboardViewModel::setTimeRange(std::optional<StatisticsTimeRange> range) {
  filters_.timeRange = range;
  notifyChanged();
}

void StatisticsDashboardViewModel::notifyChanged() {
  measures_.clear();
  financeInputs_.reset();
  Q_EMIT changed();
}

// The measures below share one pass of all three filters; they are then
// asked with no filter left to apply.
AppointmentRefs StatisticsDashboardViewModel::filteredAppointments() {
  return statisticsMeasure<AppointmentRefs>(QStringLiteral("_filteredAppointments"),
                                            [this] { return applyStatisticsFilters(active_, filters_, now()); });
}

// The patients of the filtered appointments, each once: the gender ring and
// the age bars count the same people, so they share one pass. (The age
// bars leave the age filter out, but their bars cover only the chosen
// group's years, so the patients outside it would count nowhere anyway.)
QList<Shared<Patient>> StatisticsDashboardViewModel::filteredPatients() {
  return statisticsMeasure<QList<Shared<Patient>>>(QStringLiteral("_filteredPatients"),
                                                   [this] { return distinctPatientsOf(filteredAppointments()); });
}

GenderCounts StatisticsDashboardViewModel::genderCounts() {
  return statisticsMeasure<GenderCounts>(QStringLiteral("genderPatientCounts"),
                                         [this] { return genderCountsOfPatients(filteredPatients()); });
}

QList<AgeBar> StatisticsDashboardViewModel::ageBars() {
  return statisticsMeasure<QList<AgeBar>>(QStringLiteral("ageDistributionBars"), [this] {
    return ageBarsOfPatients(filteredPatients(), filters_.ageGroup, now());
  });
}

QList<Complaint> StatisticsDashboardViewModel::painAreas() {
  return statisticsMeasure<QList<Complaint>>(QStringLiteral("filteredPainAreas"),
                                             [this] { return filteredPainAreas(filteredAppointments(), {}, now()); });
}

QList<Shared<Patient>> StatisticsDashboardViewModel::emailSelection() {
  return statisticsMeasure<QList<Shared<Patient>>>(QStringLiteral("selectedPatientsForDirectEmail"),
                                                   [this] { return emailSelectionOfPatients(filteredPatients()); });
}

QList<PatientHeatPoint> StatisticsDashboardViewModel::heatPoints() {
  return statisticsMeasure<QList<PatientHeatPoint>>(QStringLiteral("patientHeatPoints"),
                                                    [this] { return patientHeatPoints(filteredPatients()); });
}

// ---- the operations tab ----

PeakHoursData StatisticsDashboardViewModel::peakHours() {
  return statisticsMeasure<PeakHoursData>(QStringLiteral("peakHoursData"), [this] {
    return peakHoursData(active_, timeRangeCutOff(operationsRange_, now()));
  });
}

PrescriptionUtilizationSummary StatisticsDashboardViewModel::prescriptionUse() {
  return statisticsMeasure<PrescriptionUtilizationSummary>(QStringLiteral("prescriptionUtilization"), [this] {
    const DateTime at = now();
    return prescriptionUtilization(active_, all_, prescriptions_, timeRangeCutOff(operationsRange_, at), at);
  });
}

WaitlistSummary StatisticsDashboardViewModel::waitlistSummary() {
  return statisticsMeasure<WaitlistSummary>(QStringLiteral("waitlistStatistics"),
                                            [this] { return waitlistStatistics(waitlist_, now()); });
}

QHash<qint64, DateTime> StatisticsDashboardViewModel::firstAppointments() {
  return statisticsMeasure<QHash<qint64, DateTime>>(QStringLiteral("_firstAppointmentByPatientId"),
                                                    [this] { return firstAppointmentByPatientId(active_); });
}

QList<MonthCount> StatisticsDashboardViewModel::newPatientsByMonth() {
  return statisticsMeasure<QList<MonthCount>>(QStringLiteral("newPatientsPerMonth"),
                                              [this] { return newPatientsPerMonth(firstAppointments(), now()); });
}

int StatisticsDashboardViewModel::newPatientsInLast30Days() {
  return statisticsMeasure<int>(QStringLiteral("newPatientsLast30Days"),
                                [this] { return newPatientsLast30Days(firstAppointments(), now()); });
}

QList<StatusCount> StatisticsDashboardViewModel::statusCounts() {
  return statisticsMeasure<QList<StatusCount>>(QStringLiteral("appointmentStatusCounts"), [this] {
    const DateTime at = now();
    return appointmentStatusCounts(all_, timeRangeCutOff(operationsRange_, at), at);
  });
}

QList<TherapistUtilization> StatisticsDashboardViewModel::utilizations() {
  return statisticsMeasure<QList<TherapistUtilization>>(QStringLiteral("therapistUtilizations"), [this] {
    const DateTime at = now();
    const std::optional<DateTime> from = timeRangeCutOff(operationsRange_, at);
    const DateTime twelve = subtractMonths(at, 12);
    const DateTime first = from && from->isAfter(twelve) ? *from : twelve;
    const QSet<QDate> holidays = holidayRule_ ? holidayRule_(first, at, officeZip_) : QSet<QDate>();
    return therapistUtilizations(therapists_, active_, holidays, schedulingMode_, from, at);
  });
}

// ---- the finance tab ----

const FinanceInputs& StatisticsDashboardViewModel::financeInputs() {
  if (!financeInputs_) {
    FinanceInputs in;
    in.invoices = invoices_;
    in.bookings = bankTransactions_;
    // The money per invoice is the model's rule unless a test hands in its own.
    in.receivedCents = receivedCentsRule_ ? receivedCentsRule_(bankTransactions_) : receivedCentsByInvoice(bankTransactions_);
    in.paymentDates = paymentDateByInvoice(in.bookings, in.invoices);
    in.cancellationIds = cancellationPairIds(in.invoices);
    for (const InvoiceDunningStep& step : dunningSteps_)
      if (!step.deleted && step.feeCents > 0) in.dunningFeeCents[step.invoiceId] += step.feeCents;
    financeInputs_ = std::move(in);
  }
  return *financeInputs_;
}

AmountAndCount StatisticsDashboardViewModel::openReceivableTotal() {
  return statisticsMeasure<AmountAndCount>(QStringLiteral("openReceivables"),
                                           [this] { return openReceivables(financeInputs()); });
}

AmountAndCount StatisticsDashboardViewModel::overdueReceivableTotal() {
  return statisticsMeasure<AmountAndCount>(QStringLiteral("overdueReceivables"),
                                           [this] { return overdueReceivables(financeInputs(), now()); });
}

qint64 StatisticsDashboardViewModel::paidLast30Days() {
  return statisticsMeasure<qint64>(QStringLiteral("paidLast30DaysCents"),
                                   [this] { return paidLast30DaysCents(financeInputs(), now()); });
}

std::optional<int> StatisticsDashboardViewModel::averagePaymentDayCount() {
  return statisticsMeasure<std::optional<int>>(QStringLiteral("averagePaymentDays"), [this] {
    return averagePaymentDays(financeInputs(), now(), financeRange_);
  });
}

QList<MonthRevenue> StatisticsDashboardViewModel::revenueByMonth() {
  return statisticsMeasure<QList<MonthRevenue>>(QStringLiteral("monthlyRevenue"),
                                                [this] { return monthlyRevenue(financeInputs(), now(), financeRange_); });
}

QList<ReceivablesBucket> StatisticsDashboardViewModel::receivablesBuckets() {
  return statisticsMeasure<QList<ReceivablesBucket>>(QStringLiteral("receivablesBreakdown"), [this] {
    return receivablesBreakdown(financeInputs(), now(), financeRange_);
  });
}

QList<PaymentDurationBucket> StatisticsDashboardViewModel::paymentDurations() {
  return statisticsMeasure<QList<PaymentDurationBucket>>(QStringLiteral("paymentDurationBuckets"), [this] {
    return paymentDurationBuckets(financeInputs(), now(), financeRange_);
  });
}

YearRevenue StatisticsDashboardViewModel::smallBusinessUsage() {
  return statisticsMeasure<YearRevenue>(QStringLiteral("smallBusinessUsage"), [this] {
    return yearRevenueWithoutPrescription(items_, invoiceItems_, invoices_, prescriptions_, now().toLocal().year());
  });
}

QList<WeeklyUtilizationPoint> StatisticsDashboardViewModel::weeklyUtilization() {
  return statisticsMeasure<QList<WeeklyUtilizationPoint>>(QStringLiteral("weeklyUtilizationPoints"), [this] {
    const DateTime at = now();
    const auto [first, end] = weeklyUtilizationSpan(filters_.timeRange, at);
    const QSet<QDate> holidays = holidayRule_ ? holidayRule_(first, end, officeZip_) : QSet<QDate>();
    return weeklyUtilizationPoints(therapists_, active_, holidays, schedulingMode_, filters_.timeRange, at);
  });
}

// ---- the custom chart ----

void StatisticsDashboardViewModel::setPatients(QList<Patient> patients) {
  patients_.clear();
  for (Patient& p : patients)
    if (!p.deleted) patients_ << std::move(p);
  notifyChanged();
}

void StatisticsDashboardViewModel::setChartService(std::function<QCoro::Task<Json>(QString)> ask) { chartService_ = std::move(ask); }

void StatisticsDashboardViewModel::setChartQuestionLog(std::function<void(QString)> log) { chartQuestionLog_ = std::move(log); }

namespace {

struct ChartAnswer {
  std::optional<ChartAnswerOutcome> outcome;  // none: the request failed
  QString error;
};

QCoro::Task<ChartAnswer> askChartService(std::function<QCoro::Task<Json>(QString)> ask, QString question) {
  ChartAnswer answer;
  try {
    if (!ask) throw std::runtime_error("no chart service");
    QCoro::Task<Json> asking = ask(std::move(question));  // named: GCC 12 frees co_await temporaries twice
    const Json data = co_await std::move(asking);
    answer.outcome = chartAnswerOutcome(data);
  } catch (const std::exception& e) {
    answer.error = QString::fromUtf8(e.what());
  } catch (...) {
    answer.error = QStringLiteral("unknown error");
  }
  co_return answer;
}

}  // namespace

void StatisticsDashboardViewModel::generateCustomChart() {
  const QString question = chartQuestion_.trimmed();
  if (question.isEmpty() || chartBusy_) return;
  chartBusy_ = true;
  chartMessage_.reset();
  notifyChanged();
  if (chartQuestionLog_) chartQuestionLog_(question);
  launch(askChartService(chartService_, question), this, [this](ChartAnswer answer) {
    if (!answer.outcome) {
      log(QStringLiteral("⚠️ generate_chart_spec fehlgeschlagen: ") + answer.error);
      chartMessage_ = QString::fromUtf8(kChartFailedText);
    } else {
      if (answer.outcome->removeChart) customChart_.reset();
      if (answer.outcome->chart) customChart_ = answer.outcome->chart;
      chartMessage_ = answer.outcome->message;
    }
    chartBusy_ = false;
    notifyChanged();
  });
}

void StatisticsDashboardViewModel::removeCustomChart() {
  customChart_.reset();
  chartMessage_.reset();
  chartQuestion_.clear();
  notifyChanged();
}

QList<ChartEntry> StatisticsDashboardViewModel::customChartEntries() {
  return statisticsMeasure<QList<ChartEntry>>(QStringLiteral("customChartData"), [this] {
    if (!customChart_) return QList<ChartEntry>();
    return customChartData(*customChart_, CustomChartInputs{patients_, all_, active_, prescriptions_, invoices_},
                           operationsRange_, now());
  });
}

}  // namespace tolvane::statistics
