/*
 * Builds the labels and the rounded card that the step views are put together from. Both labels
 * take their colour through the palette's WindowText role and belong to the parent passed in, so
 * Qt deletes them with it.
 */
#include "onboarding/OnboardingWidgets.h"

#include "ui/scopes/Scopes.h"
#include "ui/theme/Theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace tolvane::onboarding {

QLabel* textLabel(const QString& text, const ui::TextStyle& style, QWidget* parent, bool wrap) {
  auto* label = new QLabel(text, parent);
  label->setFont(style.font());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, style.color);
  label->setPalette(palette);
  label->setWordWrap(wrap);
  // QLabel by default guesses whether a text is rich text; a typed value containing tags would
  // then be rendered and not shown as written.
  label->setTextFormat(Qt::PlainText);
  return label;
}

QLabel* iconLabel(ui::IconGlyph glyph, int size, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(ui::iconText(glyph), parent);
  label->setFont(ui::iconFont(glyph.style, size));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  label->setFixedSize(size + 4, size + 4);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

LightCard::LightCard(QWidget* parent) : QWidget(parent) { new ui::SurfaceCard(this, ui::Surface::light); }

void LightCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // Half a pixel inwards on each side puts the middle of the 1 px outline on pixel centres, so it
  // isn't cut off at the widget's edge.
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
  p.fillPath(path, ui::primaryContainerOf(this));
  p.setPen(QPen(ui::themeOf(this).colors.outlineVariant, 1));
  p.drawPath(path);
}

}  // namespace tolvane::onboarding
