/*
 * Lays a titled card over a section widget and hands back the empty column inside it for the
 * caller to fill.
 */
#include "patients/detail/SectionCard.h"

#include "ui/cards/Cards.h"

#include <QVBoxLayout>
#include <QWidget>

namespace tolvane::patients {

QVBoxLayout* addSectionCard(QWidget* section, const QString& title, const QString& subtitle, ui::IconGlyph icon) {
  // The section must not have a layout yet: Qt refuses a second one on the same widget.
  auto* outer = new QVBoxLayout(section);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* inner = new QWidget;
  auto* body = new QVBoxLayout(inner);
  body->setContentsMargins(0, 0, 0, 0);
  ui::AppCardParams card;
  card.title = title;
  card.subtitle = subtitle;
  card.titleIcon = icon;
  card.padding = QMargins(16, 12, 16, 16);
  outer->addWidget(new ui::AppCard(card, inner, nullptr, section));
  return body;
}

}  // namespace tolvane::patients
