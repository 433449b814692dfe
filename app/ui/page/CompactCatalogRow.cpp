#include "ui/page/CompactCatalogRow.h"

#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/page/StyledText.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvane::ui {

CompactCatalogRow::CompactCatalogRow(CompactCatalogRowParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  setObjectName(params_.key);
  setAttribute(Qt::WA_Hover);
  if (params_.onTap) setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 8, 4, 8);
  row->setSpacing(8);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  const QColor text = onPrimaryColor(this);
  texts->addWidget(new StyledText(params_.title, bodyMediumStyleOf(this).withColor(text).withWeight(500), 1, Qt::AlignLeft | Qt::AlignVCenter, this));
  if (!params_.subtitle.isEmpty())
    texts->addWidget(new StyledText(params_.subtitle, themeSmallBodyStyle(this).withColor(text), 2, Qt::AlignLeft | Qt::AlignVCenter, this));
  row->addLayout(texts, 1);
  row->addWidget(new StyledText(params_.priceText, bodyMediumStyleOf(this).withColor(text), 1, Qt::AlignRight | Qt::AlignVCenter, this), 0,
                 Qt::AlignVCenter);
  IconButtonParams ip;
  ip.icon = icons::deleteIcon;
  ip.color = text;
  ip.tooltip = params_.deleteTitle;
  ip.onPressed = [this] { askDelete(); };
  delete_ = new IconActionButton(ip, this);
  // Hidden but still taking taps, like the data table's row actions.
  auto* fade = new QGraphicsOpacityEffect(delete_);
  fade->setOpacity(0);
  delete_->setGraphicsEffect(fade);
  row->addWidget(delete_, 0, Qt::AlignVCenter);
}

bool CompactCatalogRow::deleteShown() const {
  auto* fade = qobject_cast<QGraphicsOpacityEffect*>(delete_->graphicsEffect());
  return fade && fade->opacity() > 0;
}

void CompactCatalogRow::setHovered(bool hovered) {
  hovered_ = hovered;
  if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(delete_->graphicsEffect())) fade->setOpacity(hovered ? 1 : 0);
  update();
}

void CompactCatalogRow::askDelete() {
  AppDialogParams p = confirmDeleteDialogParams(params_.deleteTitle, params_.deleteMessage, params_.onDelete);
  if (params_.ask) {
    params_.ask(this, std::move(p));
    return;
  }
  launch(showAppDialog(this, std::move(p)), this);
}

void CompactCatalogRow::enterEvent(QEnterEvent*) { setHovered(true); }
void CompactCatalogRow::leaveEvent(QEvent*) { setHovered(false); }

void CompactCatalogRow::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && params_.onTap) params_.onTap();
}

void CompactCatalogRow::paintEvent(QPaintEvent*) {
  if (!hovered_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(onPrimaryTint(this));
  p.drawRoundedRect(rect().adjusted(2, 1, -2, -1), 8, 8);
}

}  // namespace tolvane::ui
