#pragma once
// The way a card leaves when its task is done: it fades out over 500 ms
// (ease-out), then gives its space back over 400 ms (ease-in-out), and is
// hidden. `restore` brings it back whole at once. Under reduce motion it
// goes at once. The time comes from an injectable clock (milliseconds);
// frames run on an owned timer only while it leaves. UI thread only.

#include <QTimer>
#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;

namespace tolvane::ui {

struct FadeCollapseFrame {
  double opacity = 1;
  double heightFactor = 1;
  bool done = false;
  bool operator==(const FadeCollapseFrame&) const = default;
};
// The look `elapsedMs` after the start of the leave.
FadeCollapseFrame fadeCollapseAt(qint64 elapsedMs);

class FadeCollapse : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kFadeMs = 500;
  static constexpr int kCollapseMs = 400;

  explicit FadeCollapse(QWidget* child, QWidget* parent = nullptr);

  // Starts the leave (nothing when it runs or is done).
  void dismiss();
  // Whole and shown again; a running leave stops.
  void restore();
  bool leaving() const { return frames_.isActive(); }
  bool collapsed() const { return collapsed_; }
  FadeCollapseFrame frame() const { return frame_; }
  QWidget* child() const { return child_; }

  void setClock(std::function<qint64()> nowMs) { nowMs_ = std::move(nowMs); }
  // Moves the leave on to the clock's time (the frame timer calls it).
  void tick();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 Q_SIGNALS:
  void collapsedNow();

 private:
  void apply(const FadeCollapseFrame& f);
  qint64 now() const;

  QWidget* child_;
  QGraphicsOpacityEffect* opacity_;
  QTimer frames_{this};
  std::function<qint64()> nowMs_;
  qint64 startMs_ = 0;
  int fullHeight_ = 0;
  bool collapsed_ = false;
  FadeCollapseFrame frame_;
};

}  // namespace tolvane::ui
