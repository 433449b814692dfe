#pragma once
// The pill-shaped switch between a few exclusive options. A white
// indicator slides under the selected option: measured after layout,
// placed at once the first time, moved in 260 ms later; until it is
// measured the selected segment paints itself white. The control never
// changes its own value: a tap reports the index (also the selected one)
// and the caller sets the new selection. UI thread only.
#include "ui/theme/Icons.h"

#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;

namespace tolvane::ui {

struct SegmentOption {
  std::optional<QString> label;
  std::optional<IconGlyph> icon;
};

class SegmentButton : public QWidget {
  Q_OBJECT
 public:
  SegmentButton(SegmentOption option, bool iconsOnly, std::function<void()> onTap, QWidget* parent = nullptr);
  void setOption(SegmentOption option, bool iconsOnly);
  bool showsLabel() const;
  bool selected() const { return selected_; }
  void setSelected(bool selected, bool paintWhite);
  // Paints its own white stadium (before the indicator is measured).
  bool paintsSelection() const { return paintWhite_; }
  // The content colour now (it moves over 260 ms to the new one) and the
  // colour it moves to.
  QColor contentColor() const;
  QColor targetContentColor() const;
  // The width the label reserves: its width at weight 600, rounded up.
  int reservedLabelWidth() const;
  void tap();
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QFont labelFont(int weight) const;
  SegmentOption option_;
  bool iconsOnly_;
  std::function<void()> onTap_;
  bool selected_ = false;
  bool paintWhite_ = false;
  std::optional<QColor> shownColor_;
  QVariantAnimation* colorMove_;
};

class SegmentedChoice : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMoveMs = 260;
  SegmentedChoice(QList<SegmentOption> options, int selectedIndex, std::function<void(int)> onChanged,
                  bool iconsOnly = false, bool onPrimarySurface = false, QWidget* parent = nullptr);
  // The caller's rebuild with new parameters.
  void setOptions(QList<SegmentOption> options, int selectedIndex);
  void setSelectedIndex(int index);
  int selectedIndex() const { return selected_; }
  int segmentCount() const { return int(segments_.size()); }
  SegmentButton* segment(int i) const { return segments_.value(i); }
  // The measured place of the indicator (none until measured or when the
  // selection is outside the options) and where it is drawn now.
  std::optional<QRectF> indicatorRect() const { return target_; }
  std::optional<QRectF> shownIndicatorRect() const { return shown_; }
  bool placedOnce() const { return placedOnce_; }
  QVariantAnimation* indicatorAnimation() const { return move_; }
  // Measures again after the current layout pass.
  void scheduleMeasure();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void syncSegments();
  void measure();
  void refreshSelection();
  QList<SegmentOption> options_;
  int selected_;
  std::function<void(int)> onChanged_;
  bool iconsOnly_;
  bool onPrimarySurface_;
  QHBoxLayout* row_;
  QList<SegmentButton*> segments_;
  std::optional<QRectF> target_;
  std::optional<QRectF> shown_;
  bool placedOnce_ = false;
  bool measureQueued_ = false;
  QVariantAnimation* move_;
};

}  // namespace tolvane::ui
