#pragma once
// The card of a one-time feature hint: title (with an optional icon), text
// and "Verstanden" with a close icon, in the primary colour with a soft
// shadow, at most 280 wide, with an arrow on the side that faces the
// element it explains (none when centred on it).
#include "model/FeatureEnums.h"
#include "ui/theme/Icons.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace tolvane::help {

using HintBubbleSide = ::tolvane::HintBubbleSide;

// The arrow's box for a side: 10 × 18 beside the element, 18 × 10 above or
// below it, nothing when centred.
QSize hintBubbleArrowSize(HintBubbleSide side);
// Where the tail stands beside the card (within the bubble): before it for
// right and below, after it for left and above, at the card's middle; empty
// for the centre.
QRectF hintBubbleTailRect(HintBubbleSide side, const QRectF& card);

class HintBubble : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 280;

  HintBubble(const QString& title, const QString& text, std::optional<ui::IconGlyph> icon, HintBubbleSide side,
             std::function<void()> onDismiss, QWidget* parent = nullptr);

  HintBubbleSide side() const { return side_; }
  bool hasIcon() const;
  // The card without its arrow, in this widget's coordinates.
  QRect cardRect() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  HintBubbleSide side_;
  QWidget* card_ = nullptr;
  QWidget* icon_ = nullptr;
};

}  // namespace tolvane::help
