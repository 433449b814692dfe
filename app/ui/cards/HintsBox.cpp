/*
 * Builds a titled card that shows each hint as a row of warning icon, wrapping text and button;
 * the constructor does all the work, and the box afterwards only hands out the kept hint texts and
 * buttons.
 */
#include "ui/cards/HintsBox.h"

#include "ui/cards/Cards.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvane::ui {

namespace {
constexpr IconGlyph kHintsIcon{0xE0F0};  // lightbulb
}

HintsBox::HintsBox(QStringList hints, std::function<void()> onGoToPrescription, QWidget* parent)
    : QWidget(parent), hints_(std::move(hints)) {
  setObjectName(QStringLiteral("hintsBox"));
  setMaximumWidth(kMaxWidth);
  auto* body = new QWidget;
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  const QColor warning = tertiaryColorOf(this);
  // Reads the member, not the parameter: hints was moved into hints_ in the initialiser list and
  // can no longer be relied on.
  for (const QString& hint : hints_) {
    auto* row = new QWidget(body);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(new AppIcon(icons::warningRounded, 18, warning, row), 0, Qt::AlignTop);
    auto* text = new QLabel(hint, row);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: white;"));
    line->addWidget(text, 1);
    auto* go = new QPushButton(QStringLiteral("Zum Rezept"), row);
    go->setCursor(Qt::PointingHandCursor);
    // Each button holds its own copy of the same callback, which is not told which hint was
    // clicked. An empty callback makes the click do nothing.
    connect(go, &QPushButton::clicked, this, [onGoToPrescription] {
      if (onGoToPrescription) onGoToPrescription();
    });
    actions_.append(go);
    line->addWidget(go);
    col->addWidget(row);
  }
  AppCardParams card;
  card.title = QStringLiteral("Hinweise");
  card.titleIcon = kHintsIcon;
  card.badgeCount = int(hints_.size());
  card.padding = QMargins(16, 12, 16, 16);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new AppCard(card, body, nullptr, this));
}

}  // namespace tolvane::ui
