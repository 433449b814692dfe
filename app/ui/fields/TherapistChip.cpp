/*
 * Builds the therapist pill from a name, a palette colour and an optional role icon, and paints a
 * one-pixel divider line. The chip is configured once in its constructor and then left to its Pill
 * child; the optional form wraps such a chip or stays empty. The divider works out its geometry
 * and colour anew at each paint: lineRect places the line, lineColor picks the colour, and
 * paintEvent fills it plainly or with a gradient.
 */
#include "ui/fields/TherapistChip.h"

#include "ui/cards/Cards.h"
#include "ui/fields/FieldIcons.h"
#include "ui/scopes/Scopes.h"
#include "ui/theme/TherapistPalette.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>

#include <array>

namespace tolvane::ui {


// The trim also removes the joining blank when one of the names is empty.
QString therapistFullName(const Therapist& t) { return (t.firstName + QLatin1Char(' ') + t.lastName).trimmed(); }

QColor therapistColor(qint64 index, bool strong) {
  // The range is checked on the 64-bit value before the cast, so a huge index cannot wrap round to
  // a valid one.
  return therapistPaletteColor(index >= 0 && index < kTherapistPaletteSize ? int(index) : 0, strong);
}

QString treatingRoleTitle(const std::optional<QString>& gender) {
  return gender && *gender == QStringLiteral("female") ? QStringLiteral("Behandelnde Therapeutin")
                                                       : QStringLiteral("Behandelnder Therapeut");
}

TherapistChip::TherapistChip(const Therapist& t, bool showTreatingRole, bool shrinkable, bool strongColours,
                             QWidget* parent)
    : QWidget(parent) {
  PillParams p;
  p.label = therapistFullName(t);
  p.chipColor = therapistColor(t.color, strongColours);
  p.maxLines = 1;
  p.ellipsis = shrinkable;
  if (showTreatingRole) {
    p.icon = fieldicons::treatingRole;
    p.tooltip = treatingRoleTitle(t.gender);
  }
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  pill_ = new Pill(p, this);
  row->addWidget(pill_);
  if (!shrinkable) row->addStretch(0);
  setSizePolicy(shrinkable ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

OptionalTherapistChip::OptionalTherapistChip(const std::optional<Therapist>& therapist, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  if (therapist) {
    chip_ = new TherapistChip(*therapist, false, false, false, this);
    row->addWidget(chip_);
  }
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Callers of chip() must expect null as well, since without a therapist no child is created.
QSize OptionalTherapistChip::sizeHint() const { return chip_ ? chip_->sizeHint() : QSize(0, 0); }

DividerLineBox dividerLineBox(DividerWeight weight) {
  const DividerMetrics m = dividerMetrics(weight);
  return {int(m.height), int(m.inset)};
}

double dividerFadeFraction(double width) {
  if (width <= 0) return 0;
  // A width of 320 gives 0.05, so each fade is 16 pixels long. A width of 20 would give 0.8 and is
  // capped at 0.5, where both fades meet in the middle instead of crossing.
  return std::clamp(16.0 / width, 0.0, 0.5);
}

QColor dividerColor(DividerWeight weight, bool onLight, const QColor& primary, const QColor& onPrimary,
                    const QColor& onPrimaryContainer) {
  if (weight == DividerWeight::light) return onLight ? withOpacity(primary, 0.20) : withOpacity(onPrimary, 0.12);
  return onLight ? withOpacity(onPrimaryContainer, 0.15) : withOpacity(onPrimary, 0.09);
}

WeightedDivider::WeightedDivider(DividerWeight weight, std::optional<QColor> color, std::optional<int> indent, bool faded,
                                 bool fixedHeight, QWidget* parent)
    : QWidget(parent), weight_(weight), color_(color), indent_(indent), faded_(faded), fixedHeight_(fixedHeight) {
  setAttribute(Qt::WA_TranslucentBackground);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QColor WeightedDivider::lineColor() const {
  // An explicit colour wins over weight and surface alike.
  if (color_) return *color_;
  const bool onLight = AppSurface(this) == Surface::light && !isInPaperForm(this);
  return dividerColor(weight_, onLight, primaryColor(this), onPrimaryColor(this), onPrimaryContainerOf(this));
}

// An unfaded line runs the full width, even when an indent was passed in.
int WeightedDivider::indent() const { return faded_ ? indent_.value_or(dividerLineBox(weight_).defaultIndent) : 0; }

QSize WeightedDivider::sizeHint() const { return {0, fixedHeight_ ? dividerLineBox(weight_).lineBoxHeight : 1}; }

QRectF WeightedDivider::lineRect() const {
  // Rounding down keeps the line on whole pixels: a height of 16 gives 7.5, so the line fills row
  // 7.
  const double top = (height() - 1) / 2.0;
  // When the two indents exceed the width, the line gets width 0 rather than a negative one.
  return QRectF(indent(), std::floor(top), std::max(0, width() - 2 * indent()), 1);
}

void WeightedDivider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF line = lineRect();
  const QColor c = lineColor();
  if (!faded_) {
    p.fillRect(line, c);
    return;
  }
  const double d = dividerFadeFraction(line.width());
  QLinearGradient g(line.left(), 0, line.right(), 0);
  // The ends keep the line's own red, green and blue and drop only the alpha, so the fade does not
  // shift in hue.
  QColor clear = c;
  clear.setAlpha(0);
  g.setColorAt(0, clear);
  g.setColorAt(d, c);
  g.setColorAt(1 - d, c);
  g.setColorAt(1, clear);
  p.fillRect(line, g);
}

}  // namespace tolvane::ui
