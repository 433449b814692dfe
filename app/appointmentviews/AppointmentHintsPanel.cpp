/*
 * Builds the hints card in one pass inside the constructor: the visible hints are put in order,
 * the panel colour is taken from them, and that colour decides whether the card is urgent and so
 * how rows and surface are drawn. The free functions hold the colour, count and row rules, so
 * another view can build matching rows without the panel. The getters report what the constructor
 * worked out and do not change afterwards.
 */
#include "appointmentviews/AppointmentHintsPanel.h"

#include "ui/cards/DetailRows.h"
#include "ui/theme/Theme.h"

#include <QVBoxLayout>

#include <algorithm>

namespace tolvane {

namespace {

// These two repeat the values in appointmentHintRowColor; change them together, or the count pill
// and the rows drift apart.
const QColor kGreen{0x31, 0x88, 0x43};
const QColor kBlue{0x00, 0x8E, 0xA8};

// Translates the model's glyph description into the ui type; a style other than rounded becomes
// outlined.
ui::IconGlyph iconOf(AppointmentIndicatorKind kind) {
  const IndicatorGlyph g = glyphOf(kind);
  return ui::IconGlyph{g.codePoint, g.style == GlyphStyle::rounded ? ui::IconStyle::rounded : ui::IconStyle::outlined};
}

bool critical(const AppointmentIndicator& i) { return i.priority == AppointmentIndicatorPriority::critical; }

}  // namespace

QColor appointmentIndicatorsColor(const QList<AppointmentIndicator>& indicators, const AppointmentWithDetails& item,
                                  const IndicatorViewer& viewer, const QColor& errorColor) {
  // Two normal hints give green here. Once one hint is critical the result is blue, or errorColor
  // as soon as isUrgentIndicator holds for a hint.
  if (std::none_of(indicators.begin(), indicators.end(), critical)) return kGreen;
  for (const AppointmentIndicator& i : indicators)
    if (isUrgentIndicator(item, i, viewer)) return errorColor;
  return kBlue;
}

int appointmentIndicatorCount(const QList<AppointmentIndicator>& indicators, const AppointmentWithDetails& item,
                              const IndicatorViewer& viewer) {
  // The tile's counter: the card beside it shows the same number.
  return indicatorBadgeCount(indicators, item, viewer);
}

ui::NoticeRowParams appointmentHintRow(const AppointmentHintActions& actions, const AppointmentIndicator& indicator,
                                       const AppointmentWithDetails& item, const IndicatorViewer& viewer,
                                       bool onDark, const QColor& errorColor, std::optional<QString> subtitle) {
  const IndicatorLabels labels = indicatorLabels(indicator);
  ui::NoticeRowParams p;
  p.icon = iconOf(indicator.kind);
  p.color = appointmentHintRowColor(indicator, item, viewer, errorColor);
  // The short label names the task; the title says why.
  p.title = labels.title ? labels.shortLabel : indicator.text;
  // A subtitle passed in wins even when it is an empty string. Without one the reason is used, and
  // when there is no reason either the row has no second line, because indicator.text already
  // serves as its title.
  p.subtitle = subtitle ? subtitle : labels.title;
  p.actions = actions.actionsFor(indicator.kind, errorColor);
  p.inverted = onDark;
  p.bold = false;
  return p;
}

AppointmentHintsPanel::AppointmentHintsPanel(AppointmentHintsPanelParams params, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("appointment-hints-panel"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  indicators_ = orderedIndicators(visibleAppointmentIndicators(params.appointment, params.viewer.now));
  // With nothing to show the panel hides itself and keeps the defaults: an invalid colour, not
  // urgent, count 0. Callers can recognise this case by an empty indicators().
  if (indicators_.isEmpty()) {
    hide();
    return;
  }
  const QColor error = ui::errorColor(this);
  color_ = appointmentIndicatorsColor(indicators_, params.appointment, params.viewer, error);
  // Urgency is read back from the colour, so the fixed green and blue must stay different from the
  // theme's error colour. It has to be known before the rows are built, since they take their
  // light or dark text from it.
  urgent_ = color_ == error;
  count_ = appointmentIndicatorCount(indicators_, params.appointment, params.viewer);
  QList<QWidget*> rows;
  for (const AppointmentIndicator& i : indicators_)
    rows << new ui::DetailRow(appointmentHintRow(params.actions, i, params.appointment, params.viewer, !urgent_, error));
  auto* group = new ui::DetailRowGroup(rows, !urgent_);
  ui::TintedCardParams card;
  card.title = QStringLiteral("Hinweise");
  card.titleIcon = ui::IconGlyph{59534};
  card.padding = QMargins(16, 12, 16, 12);
  // An empty optional leaves the pill out, where a 0 would be a number to show.
  card.badgeCount = count_ > 0 ? std::optional<int>(count_) : std::nullopt;
  card.badgeColor = color_;
  if (urgent_) {
    // Something needs doing now: the opaque surface with dark text.
    card.glass = false;
    card.blur = false;
  } else {
    card.glass = true;
    card.color = QColor(Qt::white);
    card.alpha = 26;
  }
  auto* tinted = new ui::TintedCard(card, group);
  tinted->setObjectName(QStringLiteral("card_Hinweise"));
  layout->addWidget(tinted);
}

}  // namespace tolvane
