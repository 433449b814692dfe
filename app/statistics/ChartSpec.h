#pragma once
// The custom chart's description as the chart service answers it, checked
// against the allowed sources and dimensions before anything is computed
// from it, and the chart colours.

#include "core/Json.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane::statistics {

struct ChartSpec {
  QString title;
  QString chartType;  // pie, bar
  QString source;     // patients, appointments, prescriptions, invoices
  QString dimension;
  QString measure;  // count, sumEuro, avgAppointments
  QList<int> ageThresholds;
  QStringList statusFilter;
  QStringList typeFilter;
  std::optional<int> monthsBack;
  bool operator==(const ChartSpec&) const = default;
};

// None when the chart answer is not a usable one (not an object, or a source and
// dimension that do not form an allowed pair).
std::optional<ChartSpec> parseChartSpec(const Json& chart);

// The ten chart colours by position.
const QList<QColor>& chartPalette();
// The colour of the i-th entry without a colour of its own.
QColor chartColourCycle(int position);
inline const QColor kOtherEntryGrey{0x8C, 0x8C, 0x8C};

// The card's texts.
inline constexpr const char* kChartUnusableText = "Die KI-Antwort war nicht verwertbar — bitte noch einmal versuchen.";
inline constexpr const char* kChartFailedText = "Das Chart konnte nicht erstellt werden — bitte später erneut versuchen.";
inline constexpr const char* kChartUnsupportedText =
    "Dazu lässt sich aus den Praxisdaten kein Chart bauen — bitte anders formulieren.";

}  // namespace tolvane::statistics

namespace tolvane::statistics {

// What an answer of the chart service does to the card: a new chart, or a
// message (with the current chart removed or kept).
struct ChartAnswerOutcome {
  std::optional<ChartSpec> chart;  // replaces the current one
  bool removeChart = false;
  std::optional<QString> message;
  bool operator==(const ChartAnswerOutcome&) const = default;
};
// The decoded answer: an object whose `unsupported` is the boolean true
// (its `reason` a text or absent), or an object whose chart description
// (under the exchange's field name kChartAnswerField) is usable; anything
// else is not usable. Throws std::invalid_argument for a
// `reason` that is neither text nor absent.
// The field of the chart service's answer that holds the chart's description.
inline constexpr const char* kChartAnswerField = "description";
ChartAnswerOutcome chartAnswerOutcome(const Json& data);

}  // namespace tolvane::statistics
