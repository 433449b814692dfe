/*
 * Builds the body once for a height of 0, then measures the panel on each resize or on request and
 * rebuilds the body when that height differs. The panel and body overlap, both starting at the top
 * edge.
 */
#include "ui/layout/MeasuredHeaderLayout.h"

#include "ui/components/Components.h"
#include "ui/theme/Theme.h"

#include <QLayout>

namespace tolvane::ui {

MeasuredHeaderLayout::MeasuredHeaderLayout(QWidget* panelContent, BodyBuilder buildBody, QWidget* parent)
    : QWidget(parent), build_(std::move(buildBody)) {
  FrostedPanelParams params;
  params.color = secondaryColor(this);
  params.darken = true;
  params.alpha = 200;
  params.blurRadius = 4;
  panel_ = new FrostedPanel(params, panelContent, this);
  if (build_) {
    body_ = build_(this, panelHeight_);
    ++builds_;
  }
}

void MeasuredHeaderLayout::remeasure() {
  // Brings pending content changes into the size hints read next.
  if (panel_->layout()) panel_->layout()->activate();
  const int height = panel_->hasHeightForWidth() ? panel_->heightForWidth(width()) : panel_->sizeHint().height();
  panel_->setGeometry(0, 0, width(), height);
  if (height != panelHeight_ && build_) {
    panelHeight_ = height;
    QWidget* next = build_(this, panelHeight_);
    ++builds_;
    if (next != body_) {
      delete body_;
      body_ = next;
    }
  }
  panelHeight_ = height;
  if (body_) body_->setGeometry(rect());
  // A body built later would otherwise be stacked above the panel.
  panel_->raise();
}

void MeasuredHeaderLayout::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  remeasure();
}

}  // namespace tolvane::ui
