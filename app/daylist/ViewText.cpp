/*
 * Both helpers fill a parameter struct of the UI kit: the font family follows the context widget's
 * theme, and the panel keeps a fixed white with set alpha.
 */
#include "daylist/ViewText.h"

#include "ui/components/Components.h"
#include "ui/theme/Theme.h"

namespace tolvane {

QFont calendarViewFont(const QWidget* context, int pixelSize, int weight) {
  ui::TextStyle style;
  style.family = ui::themeOf(context).fonts.body;
  style.pixelSize = pixelSize;
  style.weight = weight;
  return style.font();
}

QWidget* frostedHeaderPanel(QWidget* row, QWidget* parent) {
  ui::FrostedPanelParams frost;
  frost.color = QColor(Qt::white);
  frost.alpha = 235;
  return new ui::FrostedPanel(frost, row, parent);
}

}  // namespace tolvane
