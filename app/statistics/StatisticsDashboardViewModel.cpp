/*
 * Holds the statistics page's state and works out its figures when asked. Setters pass a change to
 * `update`, which drops the memo and emits the new state if it differs from the old one; measures
 * then read that state and keep their results under a string key until the next change. The
 * finance measures additionally share one prepared set of inputs. The geocache read and the chart
 * question run as coroutines whose answers come back through `update` like any other change.
 */
#include "statistics/StatisticsDashboardViewModel.h"

#include "core/StoredCall.h"
#include "model/InvoiceMoney.h"

#include "core/Launch.h"
#include "core/Log.h"
#include "model/InvoiceTexts.h"
#include "ui/feedback/Toast.h"

namespace tolvane::statistics {

// The dashboard tells nothing through toasts: the base's toast service is
// the stateless one of the kit.
StatisticsDashboardViewModel::StatisticsDashboardViewModel(std::function<DateTime()> now, QObject* parent)
    : BaseViewModel(StatisticsDashboardState{}, std::make_shared<ui::AppToastService>()), now_(std::move(now)) {
  // The base constructor is given no parent here, so the QObject parent is set afterwards.
  setParent(parent);
}

// Also runs after an earlier explicit dispose, so whatever dispose does has to bear being
// repeated.
StatisticsDashboardViewModel::~StatisticsDashboardViewModel() { dispose(); }

// Asks the clock anew on each call. A measure that needs the time more than once for matching
// values reads it once into a local `at`.
DateTime StatisticsDashboardViewModel::now() const { return now_ ? now_() : DateTime::now(); }

void StatisticsDashboardViewModel::listenToAppointments(Stream<AppointmentItems> appointments, std::function<void()> onError) {
  // The old subscription ends even when the model is already disposed; a disposed model then takes
  // no new one.
  subscription_.cancel();
  if (isDisposed()) return;
  // The callback captures `this`, so the subscription has to be cancelled before the model goes
  // away. An error goes to `onError` alone: the last lists stay, and `loading` stays set if no
  // list has arrived yet.
  subscription_ = appointments.listen([this](const AppointmentItems& items) { setAppointments(items); },
                                      [onError = std::move(onError)](std::exception_ptr) {
                                        if (onError) onError();
                                      });
}

void StatisticsDashboardViewModel::dispose() {
  // A second call of listenToAppointments replaces the first subscription,
  // so it is kept here rather than among the base's.
  subscription_.cancel();
  BaseViewModel::dispose();
}

// Both caches are derived from the state and the rules, so they go together; a kept financeInputs_
// would feed old invoices into newly computed measures.
void StatisticsDashboardViewModel::clearMemo() {
  measures_.clear();
  financeInputs_.reset();
}

// `change` works on a copy, so the current state stays intact for the comparison. It is called
// once, before `update` returns, which is why callers may capture locals by reference and move out
// of them.
void StatisticsDashboardViewModel::update(const std::function<void(StatisticsDashboardState&)>& change) {
  StatisticsDashboardState next = state();
  change(next);
  // A change without effect, such as choosing the range already set, ends here: the memo is kept
  // and nobody is told. Results that depend on the clock therefore also stay until something
  // really changes.
  if (next == state()) return;
  // The memo goes before the page is told, so that it asks the new state.
  clearMemo();
  emit(std::move(next));
}

// The holiday and received-money rules are functions held outside the state, so a comparison of
// states can't notice a new one. Raising the revision makes the states differ and gets the change
// past the check in `update`.
void StatisticsDashboardViewModel::notifyChanged() {
  update([](StatisticsDashboardState& s) { ++s.rulesRevision; });
}

void StatisticsDashboardViewModel::setAppointments(const AppointmentItems& items) {
  AppointmentRefs active;
  AppointmentRefs all;
  active.reserve(items.size());
  all.reserve(items.size());
  for (const Shared<AppointmentWithDetails>& item : items) {
    // The wider test comes first, so `active` is a subset of `all`. Both share the appointment
    // objects with `items` instead of copying them.
    if (!isStatisticsAppointment(*item, true)) continue;
    all << item;
    if (isStatisticsAppointment(*item, false)) active << item;
  }
  // The lists and the loading flag change in one update, so the page is told once and doesn't see
  // new lists beside an old flag. The unfiltered `items` are kept as well because
  // smallBusinessUsage works on them.
  update([&](StatisticsDashboardState& s) {
    s.items = items;
    s.active = std::move(active);
    s.all = std::move(all);
    s.loading = false;
  });
}

namespace {

// The rows of `rows` that `keep` holds.
template <class T, class Keep>
QList<T> keptStatisticsRows(QList<T> rows, Keep keep) {
  QList<T> out;
  // `rows` is the function's own list, and iterating it by non-const reference detaches it from
  // data shared with the caller. Moving rows out therefore doesn't empty the caller's list. The
  // order of the rows is kept.
  for (T& row : rows)
    if (keep(row)) out << std::move(row);
  return out;
}

}  // namespace

// Deleted rows are dropped on entry, so the measures that read the state's prescriptions don't
// meet them.
void StatisticsDashboardViewModel::setPrescriptions(QList<Prescription> prescriptions) {
  QList<Prescription> live = keptStatisticsRows(std::move(prescriptions), [](const Prescription& p) { return !p.deleted; });
  update([&live](StatisticsDashboardState& s) { s.prescriptions = std::move(live); });
}

void StatisticsDashboardViewModel::setWaitlist(QList<WaitlistEntry> entries) {
  QList<WaitlistEntry> live = keptStatisticsRows(std::move(entries), [](const WaitlistEntry& e) { return !e.deleted; });
  update([&live](StatisticsDashboardState& s) { s.waitlist = std::move(live); });
}

void StatisticsDashboardViewModel::setTherapists(QList<TherapistWithDetails> therapists) {
  QList<TherapistWithDetails> live = keptStatisticsRows(std::move(therapists), [](const TherapistWithDetails& t) {
    // Both conditions are needed: a deleted therapist may still be marked active, and an inactive
    // one need not be deleted.
    return t.therapist.active && !t.therapist.deleted;
  });
  update([&live](StatisticsDashboardState& s) { s.therapists = std::move(live); });
}

void StatisticsDashboardViewModel::setInvoices(QList<Invoice> invoices) {
  QList<Invoice> live = keptStatisticsRows(std::move(invoices), [](const Invoice& i) { return !i.deleted; });
  update([&live](StatisticsDashboardState& s) { s.invoices = std::move(live); });
}

void StatisticsDashboardViewModel::setBankTransactions(QList<BankTransaction> transactions) {
  QList<BankTransaction> live = keptStatisticsRows(std::move(transactions), [](const BankTransaction& t) { return !t.deleted; });
  update([&live](StatisticsDashboardState& s) { s.bankTransactions = std::move(live); });
}

void StatisticsDashboardViewModel::setInvoiceItems(QList<InvoiceItem> items) {
  update([&items](StatisticsDashboardState& s) { s.invoiceItems = std::move(items); });
}

void StatisticsDashboardViewModel::setDunningSteps(QList<InvoiceDunningStep> steps) {
  // Stored with the deleted steps included; financeInputs skips those when it adds up the fees.
  update([&steps](StatisticsDashboardState& s) { s.dunningSteps = std::move(steps); });
}

void StatisticsDashboardViewModel::setOffice(std::optional<QString> zip, SchedulingMode mode) {
  update([&zip, mode](StatisticsDashboardState& s) {
    s.officeZip = std::move(zip);
    s.schedulingMode = mode;
  });
  // Must follow the update, since the zip is read back from the state. It runs even if neither
  // value changed.
  readPracticeLocation();
}

namespace {

// Any failure of the read counts as no row: the position stays.
QCoro::Task<Json> readGeocacheSilently(std::function<QCoro::Task<Json>(QString)> reader, QString code) {
  // `reader` and `code` are parameters by value and so live in the coroutine frame; the pending
  // read doesn't depend on the caller's variables or on geocacheReader_ being replaced meanwhile.
  try {
    co_return co_await reader(std::move(code));
  } catch (...) {
    co_return Json();
  }
}

}  // namespace

// Setting the reader starts no read by itself. It has to be in place before setOffice, which is
// what triggers the lookup.
void StatisticsDashboardViewModel::setGeocacheReader(std::function<QCoro::Task<Json>(QString)> reader) {
  geocacheReader_ = std::move(reader);
}

void StatisticsDashboardViewModel::readPracticeLocation() {
  // `location_` decides whether the zip calls for a read; without a code nothing is launched and
  // the position in the state stays.
  const std::optional<QString> code = location_.codeToRead(state().officeZip);
  if (!code || !geocacheReader_) return;
  launch(readGeocacheSilently(geocacheReader_, *code), this, [this](Json rows) {
    // `location_` takes in the answer first, then its position is copied into the state. If the
    // position is unchanged, `update` stops there and the memo survives.
    location_.answer(rows);
    update([this](StatisticsDashboardState& s) { s.location = location_.position(); });
  });
}

// Without a rule the utilization measures work with an empty set of holidays. The rule gets the
// first and last moment of the span and the office zip.
void StatisticsDashboardViewModel::setHolidayRule(
    std::function<QSet<QDate>(const DateTime&, const DateTime&, const std::optional<QString>&)> rule) {
  holidayRule_ = std::move(rule);
  notifyChanged();
}

void StatisticsDashboardViewModel::setReceivedCentsRule(std::function<QHash<qint64, qint64>(const QList<BankTransaction>&)> rule) {
  receivedCentsRule_ = std::move(rule);
  notifyChanged();
}

// Applies to the peak hours, prescription use, status counts, therapist utilization and the custom
// chart. The weekly utilization follows the filter bar's range instead.
void StatisticsDashboardViewModel::setOperationsRange(StatisticsTimeRange range) {
  update([range](StatisticsDashboardState& s) { s.operationsRange = range; });
}

// The open and overdue totals and the money paid in the last 30 days don't depend on this range;
// the payment days, monthly revenue and both bucket lists do.
void StatisticsDashboardViewModel::setFinanceRange(FinanceTimeRange range) {
  update([range](StatisticsDashboardState& s) { s.financeRange = range; });
}

// None lifts the filter; the same holds for gender and time range.
void StatisticsDashboardViewModel::setAgeGroup(std::optional<StatisticsAgeGroup> group) {
  update([group](StatisticsDashboardState& s) { s.filters.ageGroup = group; });
}

void StatisticsDashboardViewModel::setGender(std::optional<StatisticsGender> gender) {
  update([gender](StatisticsDashboardState& s) { s.filters.gender = gender; });
}

void StatisticsDashboardViewModel::setTimeRange(std::optional<StatisticsTimeRange> range) {
  update([range](StatisticsDashboardState& s) { s.filters.timeRange = range; });
}

// The measures below share one pass of all three filters; they are then
// asked with no filter left to apply.
AppointmentRefs StatisticsDashboardViewModel::filteredAppointments() {
  // Keys with a leading underscore hold intermediate results that other measures build on. A
  // measure may ask for another one while it is being computed, as filteredPatients does with this
  // one.
  return statisticsMeasure<AppointmentRefs>(QStringLiteral("_filteredAppointments"),
                                            [this] { return applyStatisticsFilters(state().active, state().filters, now()); });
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
    return ageBarsOfPatients(filteredPatients(), state().filters.ageGroup, now());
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
    return peakHoursData(state().active, timeRangeCutOff(state().operationsRange, now()));
  });
}

PrescriptionUtilizationSummary StatisticsDashboardViewModel::prescriptionUse() {
  return statisticsMeasure<PrescriptionUtilizationSummary>(QStringLiteral("prescriptionUtilization"), [this] {
    // One instant serves both the start of the range and the comparison with now. Two readings
    // could fall on either side of midnight and yield bounds that don't match.
    const DateTime at = now();
    return prescriptionUtilization(state().active, state().all, state().prescriptions, timeRangeCutOff(state().operationsRange, at), at);
  });
}

WaitlistSummary StatisticsDashboardViewModel::waitlistSummary() {
  return statisticsMeasure<WaitlistSummary>(QStringLiteral("waitlistStatistics"),
                                            [this] { return waitlistStatistics(state().waitlist, now()); });
}

// Built from the active appointments without filter or range. With old appointments cut off, a
// patient first seen years ago and again last week would look new.
QHash<qint64, DateTime> StatisticsDashboardViewModel::firstAppointments() {
  return statisticsMeasure<QHash<qint64, DateTime>>(QStringLiteral("_firstAppointmentByPatientId"),
                                                    [this] { return firstAppointmentByPatientId(state().active); });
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
    return appointmentStatusCounts(state().all, timeRangeCutOff(state().operationsRange, at), at);
  });
}

QList<TherapistUtilization> StatisticsDashboardViewModel::utilizations() {
  return statisticsMeasure<QList<TherapistUtilization>>(QStringLiteral("therapistUtilizations"), [this] {
    const DateTime at = now();
    const std::optional<DateTime> from = timeRangeCutOff(state().operationsRange, at);
    const DateTime twelve = subtractMonths(at, 12);
    // The later of the range start and twelve months ago. With now at 15 June 2025, a range start
    // of 16 May 2025 is taken as it is, while no start, or one in 2023, gives 15 June 2024. The
    // holidays have to cover the whole span that therapistUtilizations counts, or a holiday before
    // `first` would pass as working time.
    const DateTime first = from && from->isAfter(twelve) ? *from : twelve;
    const QSet<QDate> holidays = holidayRule_ ? holidayRule_(first, at, state().officeZip) : QSet<QDate>();
    return therapistUtilizations(state().therapists, state().active, holidays, state().schedulingMode, from, at);
  });
}

// ---- the finance tab ----

const FinanceInputs& StatisticsDashboardViewModel::financeInputs() {
  // Built at the first request after a change and then shared by the finance measures. The
  // returned reference holds until clearMemo resets the inputs, so callers use it at once and
  // don't keep it.
  if (!financeInputs_) {
    FinanceInputs in;
    in.invoices = state().invoices;
    in.bookings = state().bankTransactions;
    // The money per invoice is the model's rule unless a test hands in its own.
    in.receivedCents = receivedCentsRule_ ? receivedCentsRule_(state().bankTransactions) : receivedCentsByInvoice(state().bankTransactions);
    // Reads the bookings and invoices just copied into `in`, so those two have to be filled first.
    in.paymentDates = paymentDateByInvoice(in.bookings, in.invoices);
    in.cancellationIds = cancellationPairIds(in.invoices);
    // Sums the fees per invoice in cents. Two live steps of 500 and 750 and a deleted one of 1000
    // give 1250; an invoice whose steps carry no fee gets no entry.
    for (const InvoiceDunningStep& step : state().dunningSteps)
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
    return averagePaymentDays(financeInputs(), now(), state().financeRange);
  });
}

QList<MonthRevenue> StatisticsDashboardViewModel::revenueByMonth() {
  return statisticsMeasure<QList<MonthRevenue>>(QStringLiteral("monthlyRevenue"),
                                                [this] { return monthlyRevenue(financeInputs(), now(), state().financeRange); });
}

QList<ReceivablesBucket> StatisticsDashboardViewModel::receivablesBuckets() {
  return statisticsMeasure<QList<ReceivablesBucket>>(QStringLiteral("receivablesBreakdown"), [this] {
    return receivablesBreakdown(financeInputs(), now(), state().financeRange);
  });
}

QList<PaymentDurationBucket> StatisticsDashboardViewModel::paymentDurations() {
  return statisticsMeasure<QList<PaymentDurationBucket>>(QStringLiteral("paymentDurationBuckets"), [this] {
    return paymentDurationBuckets(financeInputs(), now(), state().financeRange);
  });
}

YearRevenue StatisticsDashboardViewModel::smallBusinessUsage() {
  return statisticsMeasure<YearRevenue>(QStringLiteral("smallBusinessUsage"), [this] {
    // The year is taken from local time: where the clock is an hour ahead of UTC, 31 December
    // 23:30 UTC already belongs to the new year. The chosen ranges play no part here.
    return yearRevenueWithoutPrescription(state().items, state().invoiceItems, state().invoices, state().prescriptions, now().toLocal().year());
  });
}

QList<WeeklyUtilizationPoint> StatisticsDashboardViewModel::weeklyUtilization() {
  return statisticsMeasure<QList<WeeklyUtilizationPoint>>(QStringLiteral("weeklyUtilizationPoints"), [this] {
    const DateTime at = now();
    // The span runs past now, so the holidays are asked for up to `end` and not just up to `at`.
    // weeklyUtilizationPoints is given the same range and the same `at`, which keeps its weeks in
    // line with these holidays. Of the filter bar's choices the time range alone counts; age and
    // gender are not applied.
    const auto [first, end] = weeklyUtilizationSpan(state().filters.timeRange, at);
    const QSet<QDate> holidays = holidayRule_ ? holidayRule_(first, end, state().officeZip) : QSet<QDate>();
    return weeklyUtilizationPoints(state().therapists, state().active, holidays, state().schedulingMode, state().filters.timeRange, at);
  });
}

// ---- the custom chart ----

void StatisticsDashboardViewModel::setPatients(QList<Patient> patients) {
  QList<Patient> live = keptStatisticsRows(std::move(patients), [](const Patient& p) { return !p.deleted; });
  update([&live](StatisticsDashboardState& s) { s.patients = std::move(live); });
}

// Not part of the state, so the page isn't told. With no service set, a question still runs and
// ends as a failed request.
void StatisticsDashboardViewModel::setChartService(std::function<QCoro::Task<Json>(QString)> ask) { chartService_ = std::move(ask); }

void StatisticsDashboardViewModel::setChartQuestionLog(std::function<void(QString)> log) { chartQuestionLog_ = std::move(log); }

namespace {

// Exactly one of two cases: an outcome, or none together with an error text. That text goes to the
// log, while the page shows a fixed message.
struct ChartAnswer {
  std::optional<ChartAnswerOutcome> outcome;  // none: the request failed
  QString error;
};

// Turns failures into an ordinary answer, so the continuation in generateCustomChart still runs
// and can clear the busy flag.
QCoro::Task<ChartAnswer> askChartService(std::function<QCoro::Task<Json>(QString)> ask, QString question) {
  ChartAnswer answer;
  try {
    // Caught by the handler below, so a missing service takes the same path as a failed request.
    if (!ask) throw std::runtime_error("no chart service");
    QCoro::Task<Json> asking = ask(std::move(question));  // named: GCC 12 frees co_await temporaries twice
    const Json data = co_await std::move(asking);
    // Inside the try on purpose: an exception while the answer is being interpreted also counts as
    // a failed request.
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
  // While a request is running further questions are ignored, so two answers can't overtake each
  // other.
  if (question.isEmpty() || state().chartBusy) return;
  // Has to happen before the launch. A request without a service finishes without suspending, and
  // a busy flag set after its answer could stay on and block later questions. The old message goes
  // at the same time.
  update([](StatisticsDashboardState& s) {
    s.chartBusy = true;
    s.chartMessage.reset();
  });
  callStored(chartQuestionLog_, question);
  launch(askChartService(chartService_, question), this, [this](ChartAnswer answer) {
    // A failed request leaves the current chart in place and changes the message alone.
    if (!answer.outcome) log(QStringLiteral("⚠️ generate_chart_spec fehlgeschlagen: ") + answer.error);
    update([&answer](StatisticsDashboardState& s) {
      if (!answer.outcome) {
        s.chartMessage = QString::fromUtf8(kChartFailedText);
      } else {
        // Removal comes before the new chart, so an answer that carries both ends with the new
        // chart. One with neither keeps the current chart and just replaces the message, which may
        // become none.
        if (answer.outcome->removeChart) s.customChart.reset();
        if (answer.outcome->chart) s.customChart = answer.outcome->chart;
        s.chartMessage = answer.outcome->message;
      }
      // Cleared in the same update as the result, so the page gets the chart or message and the
      // end of the wait together.
      s.chartBusy = false;
    });
  });
}

void StatisticsDashboardViewModel::removeCustomChart() {
  // The question is held outside the state, so clearing it tells nobody by itself. If there was
  // neither a chart nor a message, the update below changes nothing and stays silent too.
  chartQuestion_.clear();
  update([](StatisticsDashboardState& s) {
    s.customChart.reset();
    s.chartMessage.reset();
  });
}

QList<ChartEntry> StatisticsDashboardViewModel::customChartEntries() {
  return statisticsMeasure<QList<ChartEntry>>(QStringLiteral("customChartData"), [this] {
    // Without a chart the empty list is the result. Otherwise the chart draws on the complete
    // lists of the state: the filter bar has no effect here, but the operations range does.
    if (!state().customChart) return QList<ChartEntry>();
    return customChartData(*state().customChart, CustomChartInputs{state().patients, state().all, state().active, state().prescriptions, state().invoices},
                           state().operationsRange, now());
  });
}

}  // namespace tolvane::statistics
