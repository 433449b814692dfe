/*
 * Puts a new widget in an old one's layout slot and sets the shared title font.
 */
#include "examinations/reports/ReportPageKit.h"

#include <QFont>
#include <QLabel>
#include <QLayout>
#include <QWidget>

namespace tolvane::examinations {

QWidget* replaceButton(QWidget* old, QWidget* replacement) {
  replacement->setObjectName(old->objectName());
  if (QLayout* layout = old->parentWidget() ? old->parentWidget()->layout() : nullptr) {
    if (QLayoutItem* item = layout->replaceWidget(old, replacement, Qt::FindChildrenRecursively)) delete item;
  }
  old->hide();
  // The old button's own click may still be running, so it is hidden at once and deleted from the
  // event loop.
  old->deleteLater();
  return replacement;
}

void setPageTitleFont(QLabel* label) {
  QFont f = label->font();
  if (f.pointSizeF() > 0)
    f.setPointSizeF(f.pointSizeF() * 1.4);
  else
    f.setPixelSize(int(f.pixelSize() * 1.4));
  f.setWeight(QFont::DemiBold);
  label->setFont(f);
}

}  // namespace tolvane::examinations
