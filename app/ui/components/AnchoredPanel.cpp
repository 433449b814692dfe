/*
 * Opens a layer over the anchor's whole window, with a rounded panel under the anchor that holds
 * the caller's content in a scroll area. open() shows the layer and then registers it as a modal
 * overlay; close() takes it off again. A press beside the panel and Escape both end in close(),
 * which emits closed() while the layer still exists.
 */
#include "ui/components/AnchoredPanel.h"

#include "ui/routes/Routes.h"
#include "ui/theme/Theme.h"

#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvane::ui {

namespace {

class PanelSurface : public QWidget {
 public:
  explicit PanelSurface(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 16, 16);
    p.fillPath(shape, primaryContainerOf(this));
  }
};

}  // namespace

QRect anchoredPanelGeometry(const QRect& anchor, int contentHeight, std::optional<int> maxHeight) {
  const int height = maxHeight ? std::min(contentHeight, *maxHeight) : contentHeight;
  // QRect::bottom() is top + height - 1, hence the extra 1 before the gap of 4. An anchor at (20,
  // 100) of 300 × 40 has bottom 139, so the panel starts at 144; content of 500 with a maxHeight
  // of 320 gives 300 × 320.
  return {anchor.left(), anchor.bottom() + 1 + 4, anchor.width(), std::max(0, height)};
}

AnchoredPanelLayer* AnchoredPanelLayer::open(QWidget* anchor, QWidget* content, std::optional<int> maxHeight) {
  QWidget* window = anchor ? anchor->window() : nullptr;
  if (!window) {
    // The content was handed over, so it is deleted here when there is nothing to open over.
    delete content;
    return nullptr;
  }
  auto* layer = new AnchoredPanelLayer(window, anchor, content, maxHeight);
  layer->show();
  layer->raise();
  layer->setFocus(Qt::PopupFocusReason);
  pushModalOverlay(layer);
  return layer;
}

AnchoredPanelLayer::AnchoredPanelLayer(QWidget* window, QWidget* anchor, QWidget* content, std::optional<int> maxHeight)
    : QWidget(window) {
  setGeometry(window->rect());
  setFocusPolicy(Qt::StrongFocus);
  panel_ = new PanelSurface(this);
  auto* shadow = new QGraphicsDropShadowEffect(panel_);
  shadow->setBlurRadius(20);
  shadow->setOffset(0, 4);
  shadow->setColor(QColor(0, 0, 0, 80));
  panel_->setGraphicsEffect(shadow);
  auto* column = new QVBoxLayout(panel_);
  column->setContentsMargins(0, 8, 0, 8);
  auto* scroll = new QScrollArea(panel_);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setWidget(content);
  content->setAutoFillBackground(false);  // setWidget turned it on
  column->addWidget(scroll);
  const QRect anchorRect(anchor->mapTo(window, QPoint(0, 0)), anchor->size());
  content->setFixedWidth(anchorRect.width());
  // The 16 are the column's margins, 8 above and 8 below.
  const int wanted = content->sizeHint().height() + 16;
  panel_->setGeometry(anchoredPanelGeometry(anchorRect, wanted, maxHeight));
}

void AnchoredPanelLayer::close() {
  removeModalOverlay(this);
  hide();
  Q_EMIT closed();
  // Deletion is deferred because close() runs inside the layer's own event handlers.
  deleteLater();
}

void AnchoredPanelLayer::mousePressEvent(QMouseEvent* e) {
  if (!panel_->geometry().contains(e->position().toPoint())) close();
}

void AnchoredPanelLayer::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) close();
  // Accepting the other keys too keeps them from passing on to the window below.
  e->accept();
}

}  // namespace tolvane::ui
