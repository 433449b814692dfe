#include "practice/catalogue/CatalogueTableParts.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvane::practice {

QScrollArea* makeCatalogueRowsArea(QWidget* parent, QVBoxLayout*& rows) {
  auto* scroll = new QScrollArea(parent);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* box = new QWidget();
  rows = new QVBoxLayout(box);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  rows->addStretch(1);
  scroll->setWidget(box);
  // The rows stand on the page's surface (the scroll area fills its widget otherwise).
  box->setAutoFillBackground(false);
  scroll->viewport()->setAutoFillBackground(false);
  return scroll;
}

QFrame* makeCatalogueRowDivider() {
  auto* divider = new QFrame();
  divider->setFrameShape(QFrame::HLine);
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("color: rgba(128,128,128,60); background: rgba(128,128,128,60);"));
  return divider;
}

}  // namespace tolvane::practice
