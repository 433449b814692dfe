#pragma once
// The figure's hint bubble: a card in the primary colour with the hint's
// text, its action (when it has one) and the two ways out, "Nicht mehr
// fragen" and "Schließen". Tapping the card acts on the hint; the two
// buttons never do. It grows in from 0.7 with a small overshoot.
#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace tolvane::help {

// The bubble's scale and opacity at an animation value v (0..1, may
// overshoot): scale 0.7 + 0.3·v, opacity v clamped to 0..1.
double tolBubbleScale(double v);
double tolBubbleOpacity(double v);

class TolHintBubbleView : public QWidget {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void()> accept;
    std::function<void()> dismiss;
    std::function<void()> mute;
  };
  explicit TolHintBubbleView(QWidget* parent = nullptr);

  void setHint(const QString& text, const QString& actionLabel, Actions actions);
  // Lays the card out for the given width and gives its height.
  int heightForWidth(int width) const override;
  bool hasHeightForWidth() const override { return true; }
  QString text() const;
  // Grows the shown card in over 260 ms about the given point (its own
  // coordinates, the corner nearest the figure); at once with reduce motion.
  static constexpr int kGrowMs = 260;
  static constexpr int kShadow = 6;  // the shadow's room around the card
  void growIn(QPointF about);
  bool growing() const { return growth_.state() == QAbstractAnimation::Running; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QLabel* text_ = nullptr;
  QPushButton* action_ = nullptr;
  QPushButton* mute_ = nullptr;
  QPushButton* dismiss_ = nullptr;
  Actions actions_;
  // The card's own pieces: hidden while the grow-in paints their picture.
  QWidget* body_ = nullptr;
  QVariantAnimation growth_;
  QPixmap picture_;
  QPointF about_;
};

}  // namespace tolvane::help
