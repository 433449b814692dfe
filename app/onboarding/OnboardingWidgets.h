#pragma once
// Small pieces the onboarding's views share: the plain-text label in a
// text style, an icon as a label, and the light card with rounded corners
// and a thin outline.

#include "ui/theme/Icons.h"

#include <QWidget>

class QColor;
class QLabel;
class QString;

namespace tolvane::ui {
struct TextStyle;
}

namespace tolvane::onboarding {

QLabel* textLabel(const QString& text, const ui::TextStyle& style, QWidget* parent, bool wrap = true);
// The glyph at `size` in `color`, centred in a square 4 px larger.
QLabel* iconLabel(ui::IconGlyph glyph, int size, const QColor& color, QWidget* parent);

// The kit's controls inside take their light-surface colours.
class LightCard : public QWidget {
 public:
  explicit LightCard(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace tolvane::onboarding
