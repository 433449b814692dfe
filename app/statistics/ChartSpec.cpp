/*
 * Turns the chart service's decoded JSON into values the dashboard can act on.
 * chartAnswerOutcome() looks for a refusal first, then hands the description to parseChartSpec(),
 * which returns nothing unless source and dimension are an allowed pair. The other fields are
 * optional: list entries of the wrong kind are dropped, numbers are checked against a range and
 * the remaining choices fall back to defaults. The colour functions stand apart and serve the
 * entries computed from a checked description.
 */
#include "statistics/ChartSpec.h"

#include <QHash>

#include <algorithm>
#include <stdexcept>
#include <cmath>

namespace tolvane::statistics {

namespace {

// An unknown source gets an empty list from value(), so it fails the same test as a dimension that
// does not belong to its source.
bool allowedPair(const QString& source, const QString& dimension) {
  static const QHash<QString, QStringList> pairs{
      {QStringLiteral("patients"),
       {QStringLiteral("age"), QStringLiteral("gender"), QStringLiteral("insurance"), QStringLiteral("city"),
        QStringLiteral("month")}},
      {QStringLiteral("appointments"),
       {QStringLiteral("therapist"), QStringLiteral("status"), QStringLiteral("weekday"), QStringLiteral("hour"),
        QStringLiteral("month"), QStringLiteral("appointmentType")}},
      {QStringLiteral("prescriptions"), {QStringLiteral("month")}},
      {QStringLiteral("invoices"), {QStringLiteral("month"), QStringLiteral("status")}},
  };
  return pairs.value(source).contains(dimension);
}

std::optional<QString> textField(const Json& chart, const char* key) {
  const auto it = chart.find(key);
  if (it == chart.end() || !it->is_string()) return std::nullopt;
  return fromStd(it->get<std::string>());
}

void addOnce(QStringList& list, const QString& value) {
  if (!list.contains(value)) list << value;
}

}  // namespace

std::optional<ChartSpec> parseChartSpec(const Json& chart) {
  if (!chart.is_object()) return std::nullopt;
  const std::optional<QString> source = textField(chart, "source");
  const std::optional<QString> dimension = textField(chart, "dimension");
  if (!source || !dimension || !allowedPair(*source, *dimension)) return std::nullopt;
  ChartSpec out;
  out.source = *source;
  out.dimension = *dimension;

  if (const auto it = chart.find("ageThresholds"); it != chart.end() && it->is_array()) {
    for (const Json& v : *it) {
      if (!v.is_number()) continue;
      const double d = v.get<double>();
      // The range is tested before the cast to int, which is undefined for a number too large for
      // it. Fractions are cut afterwards: 17.9 becomes 17, while 0.5 and 120.5 are dropped.
      if (d < 1 || d > 120) continue;
      out.ageThresholds << int(std::trunc(d));
    }
    // ageSeries() labels its buckets from neighbouring thresholds, so they have to rise: [65, 18]
    // becomes 18, 65.
    std::sort(out.ageThresholds.begin(), out.ageThresholds.end());
  }

  if (const auto it = chart.find("statusFilter"); it != chart.end() && it->is_array()) {
    static const QStringList appointmentStatuses{QStringLiteral("planned"),          QStringLiteral("completed"),
                                                 QStringLiteral("didNotShowUp"),     QStringLiteral("canceledByOffice"),
                                                 QStringLiteral("canceledByPatient"), QStringLiteral("canceledLate")};
    static const QStringList invoiceStatuses{QStringLiteral("draft"), QStringLiteral("issued"), QStringLiteral("paid"),
                                             QStringLiteral("cancelled")};
    const bool appointments = out.source == u"appointments";
    const bool invoices = out.source == u"invoices";
    for (const Json& v : *it) {
      if (!v.is_string()) continue;
      const QString s = fromStd(v.get<std::string>());
      // `canceled` stands for one stored status of invoices but three of appointments. addOnce()
      // keeps an answer of `canceled` and `canceledLate` at three entries.
      if (s == u"canceled" && invoices) {
        addOnce(out.statusFilter, QStringLiteral("cancelled"));
      } else if (s == u"canceled" && appointments) {
        for (const char* c : {"canceledByOffice", "canceledByPatient", "canceledLate"})
          addOnce(out.statusFilter, QString::fromLatin1(c));
      } else if ((appointments && appointmentStatuses.contains(s)) || (invoices && invoiceStatuses.contains(s))) {
        addOnce(out.statusFilter, s);
      }
    }
  }

  if (const auto it = chart.find("typeFilter"); out.source == u"appointments" && it != chart.end() && it->is_array()) {
    for (const Json& v : *it) {
      if (!v.is_string()) continue;
      const QString s = fromStd(v.get<std::string>());
      if (s == u"physiotherapie" || s == u"sporttherapie" || s == u"heilpraktiker") addOnce(out.typeFilter, s);
    }
  }

  // The clamp works on the double, before the cast, so a huge number becomes 120. Anything below 1
  // becomes 1, which gives monthSeries() at least one slot.
  if (const auto it = chart.find("monthsBack"); it != chart.end() && it->is_number())
    out.monthsBack = int(std::clamp(std::trunc(it->get<double>()), 1.0, 120.0));

  // A measure that does not fit the source falls back to `count`, so `sumEuro` for patients just
  // counts them. The average also needs the month dimension, since only monthSeries() computes it.
  const QString measure = textField(chart, "measure").value_or(QString());
  if (measure == u"sumEuro" && out.source == u"invoices")
    out.measure = measure;
  else if (measure == u"avgAppointments" && out.source == u"prescriptions" && out.dimension == u"month")
    out.measure = measure;
  else
    out.measure = QStringLiteral("count");

  const QString title = textField(chart, "title").value_or(QString()).trimmed();
  out.title = title.isEmpty() ? QStringLiteral("KI-Chart") : title;

  // Relies on the measure settled above: averages are not shares of a whole, so they become bars
  // whatever the answer asks for. Otherwise anything but `bar` gives a pie.
  if (out.measure == u"avgAppointments")
    out.chartType = QStringLiteral("bar");
  else
    out.chartType = textField(chart, "chartType") == QStringLiteral("bar") ? QStringLiteral("bar") : QStringLiteral("pie");
  return out;
}

const QList<QColor>& chartPalette() {
  static const QList<QColor> palette{QColor(0x4F, 0xA5, 0x71), QColor(0x00, 0x72, 0x83), QColor(0x00, 0x7A, 0xA4),
                                     QColor(0x57, 0x7D, 0xBA), QColor(0x96, 0x7C, 0xBE), QColor(0xC9, 0x7A, 0x83),
                                     QColor(0xE0, 0xA2, 0x3C), QColor(0xE0, 0x7A, 0x5E), QColor(0x5D, 0x6B, 0xC0),
                                     QColor(0x9B, 0x5B, 0x8F)};
  return palette;
}

// C++ leaves a negative remainder for a negative position, hence the added 7: -1 becomes 6 and
// picks palette colour 9, while 7 starts again at colour 0.
QColor chartColourCycle(int position) {
  static const int order[] = {0, 6, 7, 2, 4, 5, 9};
  return chartPalette()[order[((position % 7) + 7) % 7]];
}

}  // namespace tolvane::statistics

namespace tolvane::statistics {

ChartAnswerOutcome chartAnswerOutcome(const Json& data) {
  ChartAnswerOutcome out;
  if (data.is_object()) {
    const auto unsupported = data.find("unsupported");
    // Only the boolean true is a refusal, and it wins over a description in the same answer.
    if (unsupported != data.end() && unsupported->is_boolean() && unsupported->get<bool>()) {
      QString reason;
      if (const auto r = data.find("reason"); r != data.end()) {
        if (!r->is_string()) throw std::invalid_argument("reason is not a text");
        reason = fromStd(r->get<std::string>()).trimmed();
      }
      out.removeChart = true;
      out.message = reason.isEmpty() ? QString::fromUtf8(kChartUnsupportedText) : reason;
      return out;
    }
    if (const auto s = data.find(kChartAnswerField); s != data.end() && s->is_object()) {
      out.chart = parseChartSpec(*s);
      if (out.chart) return out;
    }
  }
  // removeChart is still false here, so the current chart stays while this message is shown.
  out.message = QString::fromUtf8(kChartUnusableText);
  return out;
}

}  // namespace tolvane::statistics
