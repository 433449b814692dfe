#pragma once
// The progress ring of the completeness cards: 48 × 48, a stroke of 6,
// moving to a new share over 400 ms (ease-out cubic; at once under reduce
// motion); in its centre a check when complete, else the whole-number
// percentage or the caller's text ("15/18"). UI thread only.

#include <QColor>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace tolvane::ui {

class CompletenessRing : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSize = 48;
  static constexpr int kStroke = 6;
  static constexpr int kDurationMs = 400;

  explicit CompletenessRing(QWidget* parent = nullptr);
  // The share of filled entries, 0 … 1.
  void setShare(double share);
  double share() const { return target_; }
  double shownShare() const { return shown_; }
  QString centreText() const;
  // The text while incomplete; none: the percentage.
  void setCountText(std::optional<QString> text);
  // The arc's colour while incomplete; none: amber.
  void setOpenColor(std::optional<QColor> color);
  QVariantAnimation* animation() const { return animation_; }
  QSize sizeHint() const override { return {kSize, kSize}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  double target_ = 0;
  double shown_ = 0;
  bool first_ = true;
  std::optional<QString> countText_;
  std::optional<QColor> openColor_;
  QVariantAnimation* animation_;
};

}  // namespace tolvane::ui
