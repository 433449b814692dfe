/*
 * Turns the day counts of one year into six tiles and shows them in a card with a year selection.
 * The free functions do the choosing and the arithmetic; the widget's constructor builds all
 * children from them once. Picking a year only calls the handler from the parameters: the widget
 * does not change its own selected year or tiles, so showing another year takes a new widget.
 */
#include "staff/AbsenceYearOverview.h"

#include "absences/AbsencePeriodPicker.h"
#include "ui/fields/SelectField.h"
#include "ui/layout/ResponsiveTileRows.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvane {

namespace {

namespace glyphs {
constexpr ui::IconGlyph calendarMonth{0xEBCC};  // calendar_month
constexpr ui::IconGlyph upcoming{0xF07E};       // upcoming
constexpr ui::IconGlyph document{0xE873};       // description
}  // namespace glyphs

// Gives the unit word without the number; 0 takes the plural.
QString days(int n) { return n == 1 ? QStringLiteral("Tag") : QStringLiteral("Tage"); }

// Shows one AbsenceTile. The child labels carry the text, and paintEvent draws only the rounded
// background behind them. The values are read once, in the constructor.
class Tile : public QWidget {
 public:
  Tile(const AbsenceTile& tile, QWidget* parent) : QWidget(parent), highlighted_(tile.highlighted) {
    // The text colour must match the fill chosen in paintEvent; both depend on highlighted_, so
    // change them together.
    const QColor text = highlighted_ ? ui::onPrimaryColor(this) : QColor(0x1F, 0x29, 0x37);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(4);
    auto* head = new QHBoxLayout();
    head->setSpacing(6);
    head->addWidget(new ui::AppIcon(tile.icon, 18, text, this));
    auto* label = new QLabel(tile.label, this);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; font-weight: 600;").arg(text.name()));
    head->addWidget(label, 1);
    column->addLayout(head);
    // The markup makes the label show rich text, so the unit is escaped to keep its characters
    // from being read as tags.
    auto* value = new QLabel(QStringLiteral("<b style='font-size:20px'>%1</b> %2")
                                 .arg(tile.value)
                                 .arg(tile.unit.toHtmlEscaped()),
                             this);
    value->setStyleSheet(QStringLiteral("color: %1;").arg(text.name()));
    value->setObjectName(QStringLiteral("value"));
    column->addWidget(value);
    auto* subtitle = new QLabel(tile.subtitle, this);
    subtitle->setWordWrap(true);
    subtitle->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(text.name()));
    column->addWidget(subtitle);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(highlighted_ ? ui::secondaryColor(this) : QColor(0xF3, 0xF4, 0xF6));
    p.drawRoundedRect(QRectF(rect()), 12, 12);
  }

 private:
  bool highlighted_;
};

}  // namespace

// The order of the tiles is fixed. With 20 vacation days, 5 of them upcoming, and an allowance of
// 30, the first tile reads 15 "/ 30 Tage" with "10 Tage Rest", and the second reads 5.
QList<AbsenceTile> absenceYearTiles(const AbsenceYearSummary& s) {
  // The map holds only reasons that have days, so a missing reason must read as 0.
  const int v = s.daysByReason.value(AbsenceReason::vacation, 0);
  const int u = s.upcomingVacationDays;
  const int a = s.vacationAllowance;
  const int taken = v - u;
  // Planned days already reduce the rest, since v includes them. The result is not clamped: 32
  // days against an allowance of 30 give -2.
  const int remaining = a - v;
  QList<AbsenceTile> tiles;
  AbsenceTile first;
  first.label = QStringLiteral("Urlaub genommen").toUpper();
  first.value = taken;
  first.icon = absenceReasonIcon(AbsenceReason::vacation);
  first.highlighted = true;
  // Without a positive allowance there is no rest to show, so the unit follows the days taken
  // instead of the allowance.
  if (a > 0) {
    first.unit = QStringLiteral("/ ") + QString::number(a) + QLatin1Char(' ') + days(a);
    first.subtitle = remaining == 1 ? QStringLiteral("1 Tag Rest") : QString::number(remaining) + QStringLiteral(" Tage Rest");
  } else {
    first.unit = days(taken);
    first.subtitle = QStringLiteral("Urlaubstage pro Jahr nicht hinterlegt");
  }
  tiles << first;
  // Appends a plain tile to the list captured by reference. The label is decoded as UTF-8 before
  // toUpper, so that the umlaut in "Zukünftig" is capitalised as one letter.
  auto tile = [&](const char* label, int value, const char* subtitle, ui::IconGlyph icon) {
    AbsenceTile t;
    t.label = QString::fromUtf8(label).toUpper();
    t.value = value;
    t.unit = days(value);
    t.subtitle = QString::fromUtf8(subtitle);
    t.icon = icon;
    tiles << t;
  };
  tile("Zukünftig", u, "geplant", glyphs::upcoming);
  tile("Krankheit", s.daysByReason.value(AbsenceReason::sickness, 0), "dieses Jahr",
       absenceReasonIcon(AbsenceReason::sickness));
  tile("Fortb. bezahlt", s.daysByReason.value(AbsenceReason::trainingPaid, 0), "bezahlt",
       absenceReasonIcon(AbsenceReason::trainingPaid));
  tile("Fortb. unbez.", s.daysByReason.value(AbsenceReason::trainingUnpaid, 0), "unbezahlt",
       absenceReasonIcon(AbsenceReason::trainingUnpaid));
  // The total comes from the summary rather than from adding up the tiles, which would leave out a
  // reason that has no tile of its own.
  tile("Gesamt", s.absenceDays, "alle Abwesenheiten", glyphs::document);
  return tiles;
}

// A summary that is found brings its own allowance; the argument is used only for the fallback.
AbsenceYearSummary summaryOfYear(const QList<AbsenceYearSummary>& summaries, int year, int allowance) {
  for (const AbsenceYearSummary& s : summaries)
    if (s.year == year) return s;
  AbsenceYearSummary empty;
  empty.year = year;
  // Keeps the allowance for a year without counts: with 30, the first tile shows 0 "/ 30 Tage" and
  // "30 Tage Rest" instead of saying that no allowance is recorded.
  empty.vacationAllowance = allowance;
  return empty;
}

QList<int> absenceOverviewYears(const QList<AbsenceYearSummary>& summaries, int currentYear,
                                const QList<TherapistAbsence>& absences) {
  QSet<int> years;
  for (const AbsenceYearSummary& s : summaries) years.insert(s.year);
  // Guarantees at least one year to choose, even without summaries or absences.
  years.insert(currentYear);
  for (const TherapistAbsence& a : absences) {
    if (a.deleted) continue;
    years.insert(a.startDate.toLocal().year());
    years.insert(a.endDate.toLocal().year());
  }
  QList<int> out(years.begin(), years.end());
  // A QSet has no defined order, so the years must be sorted after copying.
  std::sort(out.begin(), out.end(), std::greater<int>());
  return out;
}

AbsenceYearOverview::AbsenceYearOverview(Params params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  auto* header = new QHBoxLayout();
  header->setSpacing(10);
  header->addWidget(new ui::AppIcon(glyphs::calendarMonth, 24, ui::primaryColor(this), this));
  auto* titles = new QVBoxLayout();
  titles->setSpacing(0);
  auto* title = new QLabel(QStringLiteral("Jahresübersicht"), this);
  title->setObjectName(QStringLiteral("title"));
  QFont bold = title->font();
  bold.setBold(true);
  bold.setPixelSize(16);
  title->setFont(bold);
  title->setStyleSheet(QStringLiteral("color: #1F2937;"));
  auto* subtitle = new QLabel(QStringLiteral("Urlaub & Abwesenheiten · ") + QString::number(params_.selectedYear), this);
  subtitle->setObjectName(QStringLiteral("subtitle"));
  subtitle->setStyleSheet(QStringLiteral("color: #6B7280;"));
  titles->addWidget(title);
  titles->addWidget(subtitle);
  header->addLayout(titles, 1);
  ui::SelectField<int>::Params select;
  select.options.label = QStringLiteral("Jahr");
  select.items = absenceOverviewYears(params_.summaries, params_.currentYear, params_.absences);
  select.value = params_.selectedYear;
  select.itemLabel = [](const int& y) { return QString::number(y); };
  // Captures a copy of the handler, not the widget. A cleared selection or a missing handler does
  // nothing.
  select.onChanged = [cb = params_.onYearChanged](std::optional<int> y) {
    if (cb && y) cb(*y);
  };
  year_ = new ui::SelectField<int>(std::move(select), this);
  year_->setFixedWidth(110);
  header->addWidget(year_);
  column->addLayout(header);
  QList<QWidget*> tiles;
  // The local list hides the member function of the same name, hence the explicit this.
  for (const AbsenceTile& t : this->tiles()) tiles.append(new Tile(t, nullptr));
  rows_ = new ui::ResponsiveTileRows(tiles, 150, this);
  column->addWidget(rows_);
  // Takes up spare height below the tiles, so that the content stays at the top of the card.
  column->addStretch(1);
}

// Recomputed from the parameters on each call, which gives the same values as the tiles built in
// the constructor.
QList<AbsenceTile> AbsenceYearOverview::tiles() const {
  return absenceYearTiles(summaryOfYear(params_.summaries, params_.selectedYear, params_.vacationAllowance));
}

void AbsenceYearOverview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0xE5, 0xE7, 0xEB), 1));
  p.setBrush(Qt::white);
  // A pen of width 1 is centred on the path; the inset of half a pixel keeps the whole outline
  // inside the widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

}  // namespace tolvane
