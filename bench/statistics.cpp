// The statistics page's first tab at full practice size: 20,000 patients,
// 200,000 appointments, 8,000 of them with a marked complaint. The line
// "STATISTICS open ms=… filter ms=… hit ms=… baseline_ms=…" gives opening
// the tab (taking the list and computing all its measures), one filter
// choice (memo emptied, measures again), a memo hit, and beside them a
// plain pass over the appointment list.
// The line "STATISTICS operations ms=… finance ms=… baseline_ms=…" gives
// the other two tabs' figures: the operations tab over the same
// appointments with 40 therapists (rotating working hours) and 2,000
// absences, and the finance tab over 60,000 invoices and 80,000 bank
// bookings, each from an emptied memo.
#include "BenchMain.h"
#include "model/Patient.h"
#include "statistics/StatisticsDashboardViewModel.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

namespace {

using namespace tolvane;
using namespace tolvane::statistics;

constexpr int kPatients = 20000;
constexpr int kAppointments = 200000;
constexpr int kComplaints = 8000;
constexpr int kTherapists = 40;
constexpr int kAbsences = 2000;
constexpr int kInvoices = 60000;
constexpr int kBookings = 80000;

// A fixed clock keeps windows such as the last 30 days on the same rows in every run. The
// generated dates lean on it: prescriptions end on 29 May, invoices on 21 May and bookings on 30
// May 2026, so moving it changes what falls inside those windows.
const DateTime kNow = DateTime::local(2026, 5, 31, 12);

// The list is built on the first call and shared afterwards. In printFigures the build can only
// fall into the first timed run, so keeping the fastest run leaves it out of the figure.
const AppointmentItems& practice() {
  static const AppointmentItems items = [] {
    QList<Shared<Patient>> patients;
    const char* genders[] = {"male", "female", "diverse", ""};
    for (int i = 1; i <= kPatients; ++i) {
      auto p = std::make_shared<Patient>();
      p->id = i;
      p->firstName = QStringLiteral("Vorname%1").arg(i);
      p->lastName = QStringLiteral("Nachname%1").arg(i);
      p->gender = QString::fromLatin1(genders[i % 4]);
      // Days stop at 28 so that every month can hold them, February included.
      p->birthDate = DateTime::local(1930 + i % 95, 1 + i % 12, 1 + i % 28);
      if (i % 3) p->email = QStringLiteral("p%1@example.org").arg(i);
      patients << p;
    }
    QList<Shared<AppointmentWithDetails>> list;
    list.reserve(kAppointments);
    const DateTime first = DateTime::local(2024, 1, 2, 8);
    for (int i = 0; i < kAppointments; ++i) {
      auto a = std::make_shared<AppointmentWithDetails>();
      Appointment& row = a->appointment.edit();
      row.id = i + 1;
      // Starts 450 seconds apart give 192 a day around the clock, with four half-hour appointments
      // overlapping. The last one starts in early November 2026, so about 169,000 lie before kNow
      // and 31,000 after it.
      row.start = first.addSeconds(qint64(i) * 450);
      row.status = i % 10 == 0 ? QStringLiteral("canceledByPatient") : QStringLiteral("planned");
      row.end = row.start.addSeconds(1800);
      // Since 40 is a multiple of 10, the cancellations at i % 10 == 0 all land on therapists 1,
      // 11, 21 and 31, who have no other appointments.
      row.therapistId = 1 + i % kTherapists;
      // The ids must stay within the 30,000 that prescriptions() makes. A third of those get no
      // appointment and the rest get 6 or 7, against 6 to 10 prescribed, so the bookings fall
      // short of, meet or exceed the number.
      if (i % 3) row.prescriptionId = 1 + i % 30000;
      a->patient = patients[i % kPatients];
      row.patientId = *a->patient->id;
      // The step is 200,000 / 8,000 = 25, giving ids 1 to 8,000. The count is exact only while
      // kComplaints divides kAppointments: 7,000 would give a step of 28 and 7,143 complaints.
      // They fall on 800 patients, ten each.
      if (i % (kAppointments / kComplaints) == 0) {
        Complaint c;
        c.id = i / (kAppointments / kComplaints) + 1;
        c.patientId = *a->patient->id;
        c.data = Json{{"strokes", Json::array({Json::array({Json{{"x", 200}, {"y", 300}}, Json{{"x", 220}, {"y", 320}}})})}};
        a->complaint = c;
      }
      list << a;
    }
    return AppointmentItems(list);
  }();
  return items;
}

QList<TherapistWithDetails> therapists() {
  QList<TherapistWithDetails> out;
  for (int t = 1; t <= kTherapists; ++t) {
    TherapistWithDetails d;
    d.therapist.id = t;
    d.therapist.firstName = QStringLiteral("T%1").arg(t);
    d.therapist.rotationWeeks = 1 + t % 3;
    d.therapist.rotationAnchorDate = DateTime::local(2024, 1, 1);
    // The loop must cover as many weeks as rotationWeeks says, with weekIndex counting from 0.
    // Therapist 2 has three weeks whose afternoons end at 17, 16 and 15, so 40, 35 and 30 hours.
    for (int week = 0; week < 1 + t % 3; ++week)
      for (int weekday = 0; weekday < 5; ++weekday)
        for (auto [from, to] : {std::pair{8, 12}, std::pair{13, 17 - week}}) {
          TherapistWorkingHours h;
          h.therapistId = t;
          h.weekday = weekday;
          h.weekIndex = week;
          h.startTime = TimeOfDay{from, 0};
          h.endTime = TimeOfDay{to, 0};
          d.workingHours << h;
        }
    for (int a = 0; a < kAbsences / kTherapists; ++a) {
      TherapistAbsence absence;
      absence.therapistId = t;
      // Each therapist gets 50 absences. From a = 28 on, the dates begin again a week later, so
      // some coincide: a = 7 and a = 28 both give 8 June 2025.
      absence.startDate = DateTime::local(2025, 6, 1 + a % 28, 8).addDays(7 * (a / 28));
      absence.endDate = absence.startDate.addSeconds(4 * 3600);
      d.absences << absence;
    }
    out << d;
  }
  return out;
}

QList<Prescription> prescriptions() {
  QList<Prescription> out;
  for (int i = 1; i <= 30000; ++i) {
    Prescription p;
    p.id = i;
    p.numberOfAppointments = 6 + i % 5;
    p.date = DateTime::local(2024, 1, 1).addDays(i % 880);
    out << p;
  }
  return out;
}

QList<Invoice> invoices() {
  QList<Invoice> out;
  const char* statuses[] = {"paid", "open", "issued", "paid", "draft"};
  for (int i = 1; i <= kInvoices; ++i) {
    Invoice inv;
    inv.id = i;
    inv.patientId = 1 + i % kPatients;
    inv.status = QString::fromLatin1(statuses[i % 5]);
    inv.type = i % 97 == 0 ? QStringLiteral("storno") : QStringLiteral("self_pay");
    inv.totalCents = 4000 + i % 9000;
    inv.createdAt = DateTime::local(2024, 6, 1).addDays(i % 720);
    if (i % 11 == 0) inv.notes = QStringLiteral(R"({"manual_payment_received_on":"2026-03-02"})");
    out << inv;
  }
  return out;
}

QList<BankTransaction> bookings() {
  QList<BankTransaction> out;
  for (int i = 0; i < kBookings; ++i) {
    BankTransaction t;
    t.id = i + 1;
    // Three in four bookings carry a match. Those from i = 60,000 on wrap round to the first
    // 20,000 invoices, which gives many of them a second payment.
    if (i % 4) t.matchedInvoiceId = 1 + i % kInvoices;
    t.amount = 40 + i % 90;
    t.bookingDate = DateTime::local(2024, 6, 10).addDays(i % 720);
    out << t;
  }
  return out;
}

// The sum means nothing in itself; it makes the result depend on each measure called here. A
// measure left out of it goes untimed.
qsizetype operationsMeasures(StatisticsDashboardViewModel& d) {
  return d.peakHours().maxMinutes + d.prescriptionUse().finished() + d.waitlistSummary().waitingCount +
         d.newPatientsByMonth().size() + d.newPatientsInLast30Days() + d.statusCounts().size() +
         d.utilizations().size();
}

qsizetype financeMeasures(StatisticsDashboardViewModel& d) {
  return qsizetype(d.openReceivableTotal().count + d.overdueReceivableTotal().count + d.paidLast30Days() % 7 +
                   d.averagePaymentDayCount().value_or(0) + d.revenueByMonth().size() + d.receivablesBuckets().size() +
                   d.paymentDurations().size());
}

qsizetype allMeasures(StatisticsDashboardViewModel& d) {
  return d.genderCounts().total() + d.ageBars().size() + d.painAreas().size() + d.emailSelection().size();
}

qsizetype plainPass() {
  qsizetype n = 0;
  for (const Shared<AppointmentWithDetails>& a : practice())
    if (!a->appointment->deleted && a->patient) ++n;
  return n;
}

// Returns the fastest run in milliseconds. Whatever f does counts, including destroying its
// locals, and state kept between runs is the caller's to reset. With runs at 0 the result is the
// starting 1e300.
template <class F>
double bestMs(F f, int runs) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer timer;
    timer.start();
    benchmark::DoNotOptimize(f());
    best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
  }
  return best;
}

// A new view model per iteration means no memo carries over from the one before.
void BM_StatisticsOpen(benchmark::State& state) {
  for (auto _ : state) {
    StatisticsDashboardViewModel d([] { return kNow; });
    d.setAppointments(practice());
    benchmark::DoNotOptimize(allMeasures(d));
  }
}
BENCHMARK(BM_StatisticsOpen)->Unit(benchmark::kMillisecond);

void printFigures() {
  const double open = bestMs(
      [] {
        StatisticsDashboardViewModel d([] { return kNow; });
        d.setAppointments(practice());
        return allMeasures(d);
      },
      5);
  StatisticsDashboardViewModel d([] { return kNow; });
  d.setAppointments(practice());
  allMeasures(d);
  int choice = 0;
  const double filter = bestMs(
      [&] {
        // Alternating the range means no two runs in a row ask for the same one. The fastest run
        // counts, whichever range it used, and the fifth leaves six months set.
        d.setTimeRange(++choice % 2 ? StatisticsTimeRange::last6Months : StatisticsTimeRange::last12Months);
        return allMeasures(d);
      },
      5);
  // This relies on the last filter run having filled the memo, so nothing that empties it may come
  // between.
  const double hit = bestMs([&] { return allMeasures(d); }, 5);
  const double baseline = bestMs(plainPass, 5);
  std::printf("STATISTICS open ms=%.2f filter ms=%.2f hit ms=%.4f baseline_ms=%.2f%s\n", open, filter, hit, baseline,
              qPrintable(tolvane::bench::verdict(QStringLiteral("a tab opened under 100 ms"), open < 100,
                                                 QStringLiteral("%1 ms").arg(open, 0, 'f', 2))));
  std::fflush(stdout);

  // Set only now, so the first tab's figures are taken without this data, and outside the timed
  // runs, so building it is not counted.
  d.setTherapists(therapists());
  d.setPrescriptions(prescriptions());
  d.setInvoices(invoices());
  d.setBankTransactions(bookings());
  const double operations = bestMs(
      [&] {
        // Without this the second and third runs would be answered from the memo, and the fastest
        // run would report a hit.
        d.notifyChanged();
        return operationsMeasures(d);
      },
      3);
  const double finance = bestMs(
      [&] {
        d.notifyChanged();
        return financeMeasures(d);
      },
      3);
  // One verdict covers both tabs, so either one reaching 100 ms fails it. The baseline is the one
  // measured above.
  std::printf("STATISTICS operations ms=%.2f finance ms=%.2f baseline_ms=%.2f%s\n", operations, finance, baseline,
              qPrintable(tolvane::bench::verdict(QStringLiteral("a tab opened under 100 ms"),
                                                 operations < 100 && finance < 100,
                                                 QStringLiteral("operations %1 ms, finance %2 ms")
                                                     .arg(operations, 0, 'f', 2)
                                                     .arg(finance, 0, 'f', 2))));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) { return tolvane::bench::runBenchmarks(argc, argv, {}, printFigures); }
