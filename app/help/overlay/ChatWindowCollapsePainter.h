#pragma once
// Draws the chat window's snapshot while it opens out of the figure or
// closes back into it: 36 horizontal strips, each squeezed towards the
// target point (the figure's centre in the window's coordinates) by its own
// amount, so the window pinches into the figure. At progress 1 the image is
// drawn whole.
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class QPainter;

namespace tolvane::help {

inline constexpr int kChatCollapseStrips = 36;

struct CollapseStrip {
  QRectF source;  // in image pixels
  QRectF target;  // in window units, before the window's offset
};

class ChatWindowCollapsePainter {
 public:
  ChatWindowCollapsePainter(double progress, QPointF target) : progress_(progress), target_(target) {}

  double progress() const { return progress_; }
  QPointF target() const { return target_; }
  double opacity() const;
  // The strips for a window of the given size and image; one whole strip at
  // progress 1.
  QList<CollapseStrip> strips(QSizeF window, QSize image) const;
  void paintFrame(QPainter& painter, QPointF offset, QSizeF window, const QImage& image) const;
  bool shouldRepaint(const ChatWindowCollapsePainter& previous) const {
    return previous.progress_ != progress_ || previous.target_ != target_;
  }

 private:
  double progress_ = 0;
  QPointF target_;
};

}  // namespace tolvane::help
