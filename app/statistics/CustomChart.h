#pragma once
// The custom chart's figures: a checked chart description turned into the
// entries of one ring or bar chart, computed on this device from the lists
// the statistics dashboard holds. Only the question ever leaves the device.

#include "core/DateTime.h"
#include "data/readmodels/PatientReadModels.h"
#include "model/Invoice.h"
#include "model/Patient.h"
#include "model/Prescription.h"
#include "statistics/ChartSpec.h"
#include "statistics/StatisticsFilters.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace tolvane::statistics {

struct ChartEntry {
  QColor colour;
  QString label;
  double value = 0;
  bool operator==(const ChartEntry&) const = default;
};

// What the chart is computed over: the dashboard's lists as they stand.
struct CustomChartInputs {
  QList<Patient> patients;
  AppointmentRefs appointments;  // cancelled ones included
  AppointmentRefs active;        // without the cancelled ones
  QList<Prescription> prescriptions;
  QList<Invoice> invoices;
};

// The entries of the chart; `range` is the operations tab's time range.
QList<ChartEntry> customChartData(const ChartSpec& chart, const CustomChartInputs& inputs,
                                  std::optional<StatisticsTimeRange> range, const DateTime& now);

// A value as the legend and the tooltips read it: money for sumEuro, one
// decimal with a point for avgAppointments, else a whole number.
QString chartValueText(double value, const QString& measure);

// The trimmed question goes to the chart service; its decoded answer comes
// back. An empty question or one while another runs sends nothing.
inline constexpr const char* kChartQuestionExample = "Wie viele Patienten sind über 30?";
inline constexpr const char* kChartSubtitle = "KI-Auswertung — lokal berechnet";

}  // namespace tolvane::statistics
