/*
 * Turns gender counts and age bars into input for the chart kit's ring and bar views. One section
 * list drives the whole gender widget: the ring, its legend and the choice between ring and
 * no-data text. Both widgets keep the data they were last given for their accessors.
 */
#include "statistics/StatisticsCharts.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvane::statistics {

namespace {

const QColor kMale(0x4A, 0x90, 0xD9);
const QColor kFemale(0xE0, 0x6C, 0x9F);

// Integer mean per channel, fractions cut. For kMale and kFemale: red (74 + 224) / 2 = 149, green
// (144 + 108) / 2 = 126, blue (217 + 159) / 2 = 188.
QColor halfway(const QColor& a, const QColor& b) {
  return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

}  // namespace

QList<RingSection> genderRingSections(const GenderCounts& counts) {
  const int total = counts.total();
  QList<RingSection> out;
  if (total < 1) return out;
  const struct {
    const char* name;
    int count;
    QColor colour;
  } rows[] = {{"Männlich ", counts.male, kMale},
              {"Weiblich ", counts.female, kFemale},
              {"Divers ", counts.diverse, halfway(kMale, kFemale)}};
  for (const auto& row : rows) {
    // Shares are rounded one by one, so the labels need not add up to 100: three equal counts read
    // 33 % each.
    const int percent = roundedPercent(row.count, total);
    if (percent == 0) continue;
    out << RingSection{QString::fromUtf8(row.name) + QString::number(percent) + u'%', row.count, row.colour};
  }
  return out;
}

GenderRingChart::GenderRingChart(QWidget* parent) : QWidget(parent) {
  setMinimumHeight(368);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 0, 0, 0);
  ring_ = new RingChartWithLegend({}, this);
  auto* noData = new QLabel(QString::fromUtf8(kNoDataText), this);
  noData->setObjectName(QStringLiteral("chart-no-data"));
  noData->setAlignment(Qt::AlignCenter);
  noData_ = noData;
  layout->addWidget(ring_, 1);
  layout->addWidget(noData_, 1);
  // Comes last because setCounts uses both ring_ and noData_; it settles which of the two shows
  // before any data arrive.
  setCounts({});
}

void GenderRingChart::setCounts(const GenderCounts& counts) {
  sections_ = genderRingSections(counts);
  RingChartParams params;
  params.sections = sections_;
  for (const RingSection& s : sections_) params.legend << LegendEntry{s.colour, s.title, {}};
  params.size = 240;
  params.holeRadius = 70;
  ring_->setParams(std::move(params));
  // Opposite conditions on the same list, so exactly one of the two takes up the layout's space.
  ring_->setVisible(!sections_.isEmpty());
  noData_->setVisible(sections_.isEmpty());
}

AgeBarChart::AgeBarChart(QWidget* parent) : QWidget(parent) {
  setMinimumHeight(368);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  chart_ = new BarChartView(this);
  chart_->setObjectName(QStringLiteral("statistics-age-bars"));
  layout->addWidget(chart_);
}

void AgeBarChart::setBars(const QList<AgeBar>& bars) {
  bars_ = bars;
  QList<BarEntry> entries;
  for (const AgeBar& b : bars_) entries << BarEntry{b.label, double(b.count), QColor(0x4F, 0xA5, 0x71)};
  chart_->setEntries(std::move(entries));
}

}  // namespace tolvane::statistics
