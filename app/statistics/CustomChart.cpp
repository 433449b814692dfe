/*
 * Computes a chart's entries from the dashboard's lists. customChartData() picks one of three
 * paths by dimension: monthSeries() fills a fixed row of calendar months, ageSeries() fixed age
 * buckets, and groupSeries() collects whatever labels the records yield. Each path works out its
 * own period, in which the description's monthsBack goes before the tab's time range. The source
 * then decides which list is read and which filters apply. Entries labelled kUnknown are built
 * like the others and removed at the end, so sums and percentages taken from the result leave them
 * out.
 */
#include "statistics/CustomChart.h"

#include "appointments/TherapistRoles.h"
#include "model/DomainRules.h"
#include "model/InvoiceTexts.h"
#include "model/Money.h"
#include "model/StoredEnums.h"
#include "statistics/StatisticsFilters.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace tolvane::statistics {

namespace {

// Doubles as a marker: customChartData() removes entries by comparing their label with this text,
// so the helpers must return exactly it for a missing value.
const QString kUnknown = QStringLiteral("Unbekannt");

// Only the first letter is raised, so `berlin` and `Berlin` share a group while `BERLIN` stays one
// of its own.
QString capitalisedOrUnknown(const std::optional<QString>& text) {
  const QString t = text.value_or(QString()).trimmed();
  if (t.isEmpty()) return kUnknown;
  return t.left(1).toUpper() + t.mid(1);
}

QString genderText(const std::optional<QString>& stored) {
  switch (genderTypeFromStored(stored).value_or(GenderType::notSpecified)) {
    case GenderType::male:
      return QStringLiteral("Männlich");
    case GenderType::female:
      return QStringLiteral("Weiblich");
    case GenderType::diverse:
      return QStringLiteral("Divers");
    case GenderType::notSpecified:
      break;
  }
  return kUnknown;
}

QString invoiceStatusText(const QString& status) {
  const QString s = status.trimmed().toLower();
  if (s == u"draft") return QStringLiteral("Entwurf");
  if (s == u"issued") return QStringLiteral("Gestellt");
  if (s == u"paid") return QStringLiteral("Bezahlt");
  if (s == u"cancelled" || s == u"canceled") return QStringLiteral("Storniert");
  return QStringLiteral("Sonstige");
}

// An empty filter lets everything through; when both are set, both must match. The record's texts
// are first mapped to the stored names that the filter lists hold.
bool matchesAppointmentFilters(const ChartSpec& chart, const Appointment& a) {
  if (!chart.statusFilter.isEmpty() && !chart.statusFilter.contains(storedName(appointmentStatusFromName(a))))
    return false;
  if (!chart.typeFilter.isEmpty() && !chart.typeFilter.contains(storedName(therapyKindFromText(a.type)))) return false;
  return true;
}

// Deleted invoices and those of type `storno` stay out whatever the filter says. The status is
// trimmed and lowered because the filter holds lower-case names.
bool invoiceCounts(const ChartSpec& chart, const Invoice& invoice) {
  if (invoice.deleted || invoice.type.trimmed().toLower() == u"storno") return false;
  return chart.statusFilter.isEmpty() || chart.statusFilter.contains(invoice.status.trimmed().toLower());
}

double invoiceValue(const ChartSpec& chart, const Invoice& invoice) {
  return chart.measure == u"sumEuro" ? double(invoice.totalCents) / 100.0 : 1.0;
}

bool isOrphan(const Prescription& p) { return p.type.value_or(QString()).trimmed().toLower() == u"orphan"; }

// Labels in first-seen order with their summed values and, for therapists,
// their own colour.
struct Groups {
  // Kept beside the hash because QHash has no dependable order; equal values in the later sort
  // fall back to this one.
  QList<QString> order;
  QHash<QString, double> values;
  QHash<QString, QColor> colours;
  void add(const QString& label, double value, const QColor& colour = QColor()) {
    if (!values.contains(label)) {
      order << label;
      if (colour.isValid()) colours.insert(label, colour);
    }
    values[label] += value;
  }
};

QList<ChartEntry> groupSeries(const ChartSpec& chart, const CustomChartInputs& in,
                              std::optional<StatisticsTimeRange> range, const DateTime& now) {
  const std::optional<DateTime> start =
      chart.monthsBack ? std::optional<DateTime>(subtractMonths(now, *chart.monthsBack)) : timeRangeCutOff(range, now);
  // Without a start nothing is too early. A record exactly at the start still counts, and there is
  // no upper bound, so later dates pass too.
  const auto before = [&start](const DateTime& d) { return start && d.isBefore(*start); };
  Groups groups;
  if (chart.source == u"patients") {
    for (const Patient& p : in.patients) {
      // A patient without a creation date counts for every period, unlike in monthSeries(), where
      // there is no month to put it in.
      if (p.deleted || (p.createdAt && before(*p.createdAt))) continue;
      if (chart.dimension == u"gender") groups.add(genderText(p.gender), 1);
      else if (chart.dimension == u"insurance") groups.add(capitalisedOrUnknown(p.insuranceType), 1);
      else if (chart.dimension == u"city") groups.add(capitalisedOrUnknown(p.city), 1);
    }
  } else if (chart.source == u"appointments") {
    static const char* const kDays[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
    for (const Shared<AppointmentWithDetails>& item : in.appointments) {
      const Appointment& a = item->appointment;
      if (before(a.start) || !matchesAppointmentFilters(chart, a)) continue;
      const DateTime local = a.start.toLocal();
      if (chart.dimension == u"therapist") {
        QString name;
        QColor colour;
        if (item->therapist) {
          name = (item->therapist->firstName + u' ' + item->therapist->lastName).trimmed();
          // The stored colour is an index into the palette; the clamp turns -1 into 0 and 12 into
          // 9, inside the ten entries.
          colour = chartPalette()[int(std::clamp<qint64>(item->therapist->color, 0, chartPalette().size() - 1))];
        }
        groups.add(name, 1, colour);
      } else if (chart.dimension == u"status") {
        groups.add(label(appointmentStatusFromName(a)), 1);
      } else if (chart.dimension == u"weekday") {
        groups.add(QString::fromLatin1(kDays[QDate(local.year(), local.month(), local.day()).dayOfWeek() - 1]), 1);
      } else if (chart.dimension == u"hour") {
        // The leading zero lets the plain text sort below follow the clock: `08:00` comes before
        // `10:00`.
        groups.add(QStringLiteral("%1:00").arg(local.hour(), 2, 10, QLatin1Char('0')), 1);
      } else if (chart.dimension == u"appointmentType") {
        groups.add(label(therapyKindFromText(a.type)), 1);
      }
    }
  } else if (chart.source == u"invoices") {
    for (const Invoice& invoice : in.invoices) {
      if (before(invoice.createdAt) || !invoiceCounts(chart, invoice)) continue;
      groups.add(invoiceStatusText(invoice.status), invoiceValue(chart, invoice));
    }
  }

  QList<QString> labels = groups.order;
  if (chart.dimension == u"weekday") {
    static const QStringList kWeek = {QStringLiteral("Mo"), QStringLiteral("Di"), QStringLiteral("Mi"),
                                      QStringLiteral("Do"), QStringLiteral("Fr"), QStringLiteral("Sa"),
                                      QStringLiteral("So")};
    std::sort(labels.begin(), labels.end(),
              [](const QString& a, const QString& b) { return kWeek.indexOf(a) < kWeek.indexOf(b); });
  } else if (chart.dimension == u"hour") {
    std::sort(labels.begin(), labels.end());
  } else {
    // Largest first, so the cut at 12 entries below folds the smallest groups together. The stable
    // sort leaves equal values in first-seen order.
    std::stable_sort(labels.begin(), labels.end(), [&groups](const QString& a, const QString& b) {
      return groups.values.value(a) > groups.values.value(b);
    });
  }
  QList<ChartEntry> out;
  double others = 0;
  for (int i = 0; i < labels.size(); ++i) {
    const double value = groups.values.value(labels[i]);
    // With 15 labels, positions 0 to 11 keep their own entries and the values of 12 to 14 are
    // summed into `Andere`.
    if (i >= 12) {
      others += value;
      continue;
    }
    out << ChartEntry{groups.colours.value(labels[i], chartColourCycle(i)), labels[i], value};
  }
  if (others > 0) out << ChartEntry{kOtherEntryGrey, QStringLiteral("Andere"), others};
  return out;
}

// The buckets are laid out before counting, one more than there are thresholds, so an age finds
// its bucket by index and empty buckets stay in the chart. Thresholds must be in rising order.
// With 18 and 65 the labels are `unter 18`, `18-64` and `65+`.
QList<ChartEntry> ageSeries(const ChartSpec& chart, const CustomChartInputs& in,
                            std::optional<StatisticsTimeRange> range, const DateTime& now) {
  const std::optional<DateTime> start =
      chart.monthsBack ? std::optional<DateTime>(subtractMonths(now, *chart.monthsBack)) : timeRangeCutOff(range, now);
  const QList<int> thresholds =
      chart.ageThresholds.isEmpty() ? QList<int>{10, 20, 30, 40, 50, 60, 70, 80, 90} : chart.ageThresholds;
  QList<ChartEntry> out;
  out << ChartEntry{chartColourCycle(0), QStringLiteral("unter %1").arg(thresholds.first()), 0};
  for (int i = 1; i < thresholds.size(); ++i)
    out << ChartEntry{chartColourCycle(i), QStringLiteral("%1-%2").arg(thresholds[i - 1]).arg(thresholds[i] - 1), 0};
  out << ChartEntry{chartColourCycle(int(thresholds.size())), QStringLiteral("%1+").arg(thresholds.last()), 0};
  double unknown = 0;
  for (const Patient& p : in.patients) {
    if (p.deleted || (p.createdAt && start && p.createdAt->isBefore(*start))) continue;
    if (!p.birthDate) {
      unknown += 1;
      continue;
    }
    const int age = ageInFullYears(*p.birthDate, now);
    // The number of thresholds reached is the bucket's index: with 18 and 65, age 17 reaches none
    // (0), 18 reaches one (1) and 70 reaches both (2).
    const auto bucket = std::count_if(thresholds.cbegin(), thresholds.cend(), [age](int t) { return t <= age; });
    out[int(bucket)].value += 1;
  }
  if (unknown > 0) out << ChartEntry{chartColourCycle(int(out.size())), kUnknown, unknown};
  return out;
}

// `all` has no length of its own, so it gets 12 months like the one-year range; `last30Days`
// becomes a single calendar month.
int monthCount(const ChartSpec& chart, std::optional<StatisticsTimeRange> range) {
  if (chart.monthsBack) return *chart.monthsBack;
  switch (range.value_or(StatisticsTimeRange::all)) {
    case StatisticsTimeRange::last6Months:
      return 6;
    case StatisticsTimeRange::last3Months:
      return 3;
    case StatisticsTimeRange::last30Days:
      return 1;
    case StatisticsTimeRange::all:
    case StatisticsTimeRange::last12Months:
      break;
  }
  return 12;
}

QList<ChartEntry> monthSeries(const ChartSpec& chart, const CustomChartInputs& in,
                              std::optional<StatisticsTimeRange> range, const DateTime& now) {
  const int n = monthCount(chart, range);
  const DateTime localNow = now.toLocal();
  // Slot n - 1 is the current local month and slot 0 the oldest. With n = 12 in March 2025, a date
  // in March 2025 gives 0 + 3 + 12 - 3 - 1 = 11, and one in April 2024 gives -12 + 4 + 12 - 3 - 1
  // = 0.
  const auto slotOf = [&](const DateTime& d) {
    const DateTime l = d.toLocal();
    return (l.year() - localNow.year()) * 12 + l.month() + n - localNow.month() - 1;
  };
  QList<double> values(n, 0);
  const auto add = [&](const DateTime& d, double v) {
    const int slot = slotOf(d);
    // Dates before the first month or after the current one fall outside the slots and are
    // dropped.
    if (slot >= 0 && slot < n) values[slot] += v;
  };
  // An appointment counts for the month of its prescription, not its own. Two March prescriptions
  // with 6 and 3 active appointments give 4.5; a prescription without appointments still lowers
  // the average.
  if (chart.measure == u"avgAppointments") {
    QHash<qint64, int> perPrescription;
    for (const Shared<AppointmentWithDetails>& item : in.active)
      if (item->appointment->prescriptionId) ++perPrescription[*item->appointment->prescriptionId];
    QList<int> counts(n, 0);
    QList<double> sums(n, 0);
    for (const Prescription& p : in.prescriptions) {
      if (p.deleted || !p.id || isOrphan(p)) continue;
      const int slot = slotOf(p.date.value_or(p.createdAt));
      if (slot < 0 || slot >= n) continue;
      counts[slot] += 1;
      sums[slot] += perPrescription.value(*p.id, 0);
    }
    for (int i = 0; i < n; ++i) values[i] = counts[i] > 0 ? sums[i] / counts[i] : 0;
  } else if (chart.source == u"appointments") {
    for (const Shared<AppointmentWithDetails>& item : in.appointments)
      if (matchesAppointmentFilters(chart, item->appointment)) add(item->appointment->start, 1);
  } else if (chart.source == u"prescriptions") {
    for (const Prescription& p : in.prescriptions)
      if (!p.deleted && !isOrphan(p)) add(p.date.value_or(p.createdAt), 1);
  } else if (chart.source == u"patients") {
    for (const Patient& p : in.patients)
      if (!p.deleted && p.createdAt) add(*p.createdAt, 1);
  } else if (chart.source == u"invoices") {
    for (const Invoice& invoice : in.invoices)
      if (invoiceCounts(chart, invoice)) add(invoice.createdAt, invoiceValue(chart, invoice));
  }
  QList<ChartEntry> out;
  // A running month number lets the steps back cross the start of a year: March 2025 is 24302, and
  // three months back is 24299, which splits into year 2024 and month 12, shown as `12/24`.
  const int nowIndex = localNow.year() * 12 + localNow.month() - 1;
  for (int j = n - 1; j >= 0; --j) {
    const int index = nowIndex - j;
    const int year = index / 12, month = index % 12 + 1;
    out << ChartEntry{chartPalette()[0],
                      QStringLiteral("%1/%2").arg(month, 2, 10, QLatin1Char('0')).arg(year % 100), values[n - 1 - j]};
  }
  return out;
}

}  // namespace

QList<ChartEntry> customChartData(const ChartSpec& chart, const CustomChartInputs& inputs,
                                  std::optional<StatisticsTimeRange> range, const DateTime& now) {
  QList<ChartEntry> entries;
  if (chart.dimension == u"month") entries = monthSeries(chart, inputs, range, now);
  else if (chart.dimension == u"age") entries = ageSeries(chart, inputs, range, now);
  else entries = groupSeries(chart, inputs, range, now);
  entries.removeIf([](const ChartEntry& e) { return e.label == kUnknown; });
  return entries;
}

QString chartValueText(double value, const QString& measure) {
  // Rounds instead of cutting, because a sum of euro doubles can land just below a whole cent.
  if (measure == u"sumEuro") return formatEuroCents(qint64(std::llround(value * 100)));
  if (measure == u"avgAppointments") return QString::number(value, 'f', 1);
  return QString::number(std::llround(value));
}

}  // namespace tolvane::statistics
