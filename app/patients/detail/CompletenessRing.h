#pragma once
// The completeness card's progress ring: 48 × 48, a stroke of 6, moving to
// a new share over 400 ms (ease-out cubic; at once under reduce motion); in
// its centre a check when complete, else the whole-number percentage.
// UI thread only.

#include <QWidget>

class QVariantAnimation;

namespace tolvane::patients {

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
  QVariantAnimation* animation() const { return animation_; }
  QSize sizeHint() const override { return {kSize, kSize}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  double target_ = 0;
  double shown_ = 0;
  bool first_ = true;
  QVariantAnimation* animation_;
};

}  // namespace tolvane::patients
