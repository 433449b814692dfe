#pragma once
// Small pieces the onboarding's views share: the plain-text label in a
// text style and the light card with rounded corners and a thin outline.

#include <QWidget>

class QLabel;
class QString;

namespace tolvane::ui {
struct TextStyle;
}

namespace tolvane::onboarding {

QLabel* textLabel(const QString& text, const ui::TextStyle& style, QWidget* parent, bool wrap = true);

// The kit's controls inside take their light-surface colours.
class LightCard : public QWidget {
 public:
  explicit LightCard(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace tolvane::onboarding
