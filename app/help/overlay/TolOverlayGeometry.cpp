/*
 * Turns sizes, safe-area insets and bar rectangles into places for the figure, its bubble and its
 * panel; each function depends on its arguments alone and keeps no state. A resting place comes
 * either from a corner or from remembered fractions, and both paths end in the same clamp to the
 * overlay. A drop runs the other way, from a point back to fractions or to none. The quadrant of
 * the placed figure then decides to which side the bubble and the wide panel open, so the figure
 * has to be placed before them.
 */
#include "help/overlay/TolOverlayGeometry.h"

#include <QLineF>

#include <algorithm>

namespace tolvane::help {

bool tolCompact(double overlayWidth) { return overlayWidth < kTolCompactWidth; }

double tolFigureEdge(QSizeF window) { return std::min(window.width(), window.height()) >= 600 ? 56 : 48; }

// The inner std::max keeps the upper bound from falling below 0, which std::clamp requires; in an
// overlay smaller than the figure the result is 0 on that axis.
QPointF tolClampFigure(QPointF p, QSizeF overlay, double edge) {
  return {std::clamp(p.x(), 0.0, std::max(overlay.width() - edge, 0.0)),
          std::clamp(p.y(), 0.0, std::max(overlay.height() - edge, 0.0))};
}

QPointF tolCornerPosition(TolCorner corner, const TolPlacementInput& in) {
  const double d = in.edge;
  const double W = in.overlay.width();
  const double H = in.overlay.height();
  // The docked case centres the figure on the dock and returns early, so insets and obstacles play
  // no part in it.
  if (corner == TolCorner::bottomLeft && in.dock) {
    const QPointF c = in.dock->center();
    return tolClampFigure({c.x() - d / 2, c.y() - d / 2}, in.overlay, d);
  }
  double x = 0;
  if (tolIsLeft(corner))
    x = (corner == TolCorner::topLeft && in.dock) ? in.dock->right() + kTolMargin : in.insets.left + kTolMargin;
  else
    x = W - in.insets.right - kTolMargin - d;
  double y = 0;
  if (tolIsTop(corner)) {
    y = in.insets.top + kTolTopCornerDrop;
  } else {
    y = H - in.insets.bottom - kTolMargin - d;
    // Lifts the figure above bars in its column. With H 800, no insets and edge 56, y starts at
    // 732; a bar whose top is 740 moves it to 672. The smallest y wins, so the order of the bars
    // does not matter.
    for (const QRectF& o : in.obstacles) {
      if (o.left() < x + d && x < o.right() && o.top() < y + d + kTolMargin) y = std::min(y, o.top() - kTolMargin - d);
    }
  }
  return tolClampFigure({x, y}, in.overlay, d);
}

QPointF tolPositionFromFractions(QPointF f, const TolPlacementInput& in) {
  const double d = in.edge;
  const TolInsets& s = in.insets;
  // When the insets leave no room, the range shrinks to its start instead of turning negative, and
  // every fraction gives the same place.
  const double right = std::max(s.left, in.overlay.width() - s.right - d);
  const double bottom = std::max(s.top, in.overlay.height() - s.bottom - d);
  const double x = s.left + (right - s.left) * f.x();
  double y = s.top + (bottom - s.top) * f.y();
  for (const QRectF& o : in.obstacles) {
    // Unlike in the corner case, a bar counts only if the figure overlaps it, so a remembered
    // place clear above a bar stays put.
    if (o.left() < x + d && x < o.right() && o.top() < y + d && y < o.bottom()) y = std::min(y, o.top() - kTolMargin - d);
  }
  return tolClampFigure({x, y}, in.overlay, d);
}

// Inverse of tolPositionFromFractions before bars and clamping: 400 wide, no insets and edge 48
// leave 352 of room, so x 176 gives 0.5. Without room the fraction is 0, which avoids dividing by
// zero.
QPointF tolFractionsFromPoint(QPointF p, QSizeF overlay, TolInsets s, double edge) {
  const double roomX = overlay.width() - (s.left + s.right) - edge;
  const double roomY = overlay.height() - (s.top + s.bottom) - edge;
  const double fx = roomX > 0 ? std::clamp((p.x() - s.left) / roomX, 0.0, 1.0) : 0.0;
  const double fy = roomY > 0 ? std::clamp((p.y() - s.top) / roomY, 0.0, 1.0) : 0.0;
  return {fx, fy};
}

TolCorner tolQuadrant(QRectF figure, QSizeF overlay) {
  const QPointF c = figure.center();
  const bool left = c.x() < overlay.width() / 2;
  const bool bottom = c.y() >= overlay.height() / 2;
  if (bottom) return left ? TolCorner::bottomLeft : TolCorner::bottomRight;
  return left ? TolCorner::topLeft : TolCorner::topRight;
}

std::optional<QPointF> tolDropFractions(QPointF drag, QPointF corner, QSizeF overlay, TolInsets insets, double edge) {
  if (QLineF(drag, corner).length() <= kTolHomeSnapDistance) return std::nullopt;
  return tolFractionsFromPoint(drag, overlay, insets, edge);
}

QPointF tolFreePlace(QPointF wanted, double d, QRectF bounds, const QList<QRectF>& occupied) {
  const double g = kTolRoomGap;
  auto isFree = [&](QPointF at) {
    // QRectF::intersects ignores rectangles that merely touch, so a candidate exactly one gap away
    // counts as free. For a label starting at 300 with edge 56, that is x 240.
    const QRectF square(at.x() - g, at.y() - g, d + 2 * g, d + 2 * g);
    return std::none_of(occupied.cbegin(), occupied.cend(), [&](const QRectF& r) { return r.intersects(square); });
  };
  if (isFree(wanted)) return wanted;
  // The places beside every rectangle, along both axes and combined: the
  // free room next to a label lies on one of these lines.
  QList<double> xs{wanted.x(), bounds.left(), bounds.right() - d};
  QList<double> ys{wanted.y(), bounds.top(), bounds.bottom() - d};
  for (const QRectF& r : occupied) {
    xs << r.left() - g - d << r.right() + g;
    ys << r.top() - g - d << r.bottom() + g;
  }
  std::optional<QPointF> best;
  // Starting at the reach lets one comparison enforce both the limit and the nearest place. It
  // also runs before isFree, which scans all rectangles.
  double bestDistance = kTolRoomReach;
  for (const double x : xs) {
    if (x < bounds.left() || x + d > bounds.right()) continue;
    for (const double y : ys) {
      if (y < bounds.top() || y + d > bounds.bottom()) continue;
      const double distance = QLineF(wanted, QPointF(x, y)).length();
      if (distance > bestDistance || !isFree({x, y})) continue;
      bestDistance = distance;
      best = QPointF(x, y);
    }
  }
  return best.value_or(wanted);
}

QPointF tolHeadTip(QPointF topLeft, double edge) { return topLeft + QPointF(edge / 2, edge * 5.0 / 64.0 - 2); }

TolBubblePlacement tolBubblePlacement(QPointF f, double d, QSizeF overlay, TolCorner quadrant) {
  const double W = overlay.width();
  const double H = overlay.height();
  TolBubblePlacement b;
  b.width = std::clamp(W - 16, 160.0, 300.0);
  b.alignLeft = tolIsLeft(quadrant);
  b.alignTop = tolIsTop(quadrant);
  double left = 0;
  if (b.alignLeft) {
    b.left = f.x();
    left = f.x();
  } else {
    b.rightDistance = std::clamp(W - f.x() - d, 0.0, W);
    left = std::clamp(f.x() + d - b.width, 0.0, W);
  }
  if (b.alignTop) {
    b.top = f.y() + d + 6;
    b.reserved = QRectF(left, f.y() + d, b.width, kTolBubbleReservedHeight);
  } else {
    b.bottomDistance = H - f.y() + 6;
    // The reserved area starts at the figure's edge and has a fixed height; the bubble itself
    // stands 6 further off.
    b.reserved = QRectF(left, f.y() - kTolBubbleReservedHeight, b.width, kTolBubbleReservedHeight);
  }
  return b;
}

QSizeF tolWidePanelSize(QSizeF overlay) {
  return {std::clamp(overlay.width() - 24, 280.0, 420.0), std::clamp(overlay.height() - 24, 320.0, 640.0)};
}

QRectF tolPanelRect(const TolPanelInput& in) {
  const double W = in.overlay.width();
  const double H = in.overlay.height();
  if (in.compact) {
    // The ratio applies to the height left above the keyboard: 800 high, keyboard 300 and ratio
    // 0.62 give a sheet from 190 to 500.
    const double v = H - in.keyboardInset;
    const double h = in.ratio * v;
    return QRectF(0, v - h, W, h);
  }
  const QSizeF size = tolWidePanelSize(in.overlay);
  QPointF tl;
  if (in.ownPosition) {
    tl = *in.ownPosition;
  } else {
    tl.setX(tolIsLeft(in.quadrant) ? in.figure.left() : in.figure.right() - size.width());
    tl.setY(tolIsTop(in.quadrant) ? in.figure.bottom() + 12 : in.figure.top() - 12 - size.height());
  }
  tl = QPointF(std::clamp(tl.x(), 0.0, std::max(W - size.width(), 0.0)),
               std::clamp(tl.y(), 0.0, std::max(H - size.height(), 0.0)));
  QRectF r(tl, size);
  // The card moves up first and shrinks only when it reaches the top inset plus 8. At 800 high
  // with a 300 keyboard and no insets, a 640 card ends up from 8 to 500. The outer std::min keeps
  // its height from going negative.
  if (in.keyboardInset >= kTolKeyboardInsetMin && r.bottom() > H - in.keyboardInset) {
    const double bottom = H - in.keyboardInset;
    const double top = std::min(std::max(in.insets.top + 8, bottom - size.height()), bottom);
    r = QRectF(QPointF(r.left(), top), QPointF(r.right(), bottom));
  }
  return r;
}

double tolClampDockRatio(double ratio) { return std::clamp(ratio, 0.35, 0.92); }

bool tolKeyboardCovers(const TolVisibilityInput& in) {
  return in.panelOpen && !in.panelHidden && in.keyboardInset >= kTolKeyboardInsetMin;
}

bool tolFigureVisible(const TolVisibilityInput& in) {
  if (!in.hostPresent || in.hideCount > 0 || tolKeyboardCovers(in)) return false;
  // In the compact layout an open panel replaces the figure, which returns while the panel is
  // hidden.
  if (in.compact && in.panelOpen) return in.panelHidden;
  return true;
}

// The order sets the priority: dragging or reduced motion makes even a celebration's move instant.
int tolMoveDurationMs(bool dragging, bool reduceMotion, bool celebrating, bool hasTarget) {
  if (dragging || reduceMotion) return 0;
  if (celebrating) return 1200;
  if (hasTarget) return 600;
  return 300;
}

std::optional<bool> tolScrollHidden(double overlayWidth, double delta, double remainingExtent) {
  if (overlayWidth <= 0 || overlayWidth >= kTolCompactWidth) return std::nullopt;
  if (delta > 0) return true;
  // Scrolling back shows the figure only while some extent remains; otherwise the flag stays as it
  // was.
  if (delta < 0 && remainingExtent > 0) return false;
  return std::nullopt;
}

}  // namespace tolvane::help
