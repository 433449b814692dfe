#pragma once
// The invoice history's rail beside each entry (InvoiceDetailPage).

#include "billing/detail/InvoiceDetailRules.h"

#include <QPainter>
#include <QWidget>

namespace tolvane {

// The history's left rail: the entry's dot and, except after the last
// entry, a connector of width 2 in its colour at 40 % down to the next.
class HistoryRail : public QWidget {
 public:
  HistoryRail(QColor color, bool connects, QWidget* parent) : QWidget(parent), color_(color), connects_(connects) {
    setFixedWidth(12);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (connects_) {
      QColor line = color_;
      line.setAlphaF(0.4);
      p.fillRect(QRectF(width() / 2.0 - 1, 14, 2, height() - 14), line);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(historyDotColor(color_));
    p.drawEllipse(QPointF(width() / 2.0, 8), 5, 5);
  }

 private:
  QColor color_;
  bool connects_;
};

}  // namespace tolvane
