#pragma once
// Where the guide figure, its hint bubble and its help panel stand over the
// window. Plain arithmetic over the overlay's size, the window's safe-area
// insets and the bars reported to the assistant controller, so the overlay
// widget and the chat window frame share one set of rules and tests can
// feed them numbers directly.
#include "model/FeatureEnums.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace tolvane::help {

inline constexpr double kTolMargin = 12;
inline constexpr double kTolTopCornerDrop = 128;
inline constexpr double kTolHomeSnapDistance = 96;
inline constexpr double kTolCompactWidth = 600;
inline constexpr double kTolKeyboardInsetMin = 120;
inline constexpr double kTolBubbleReservedHeight = 120;
inline constexpr int kTolBubbleWindowMs = 12000;

struct TolInsets {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};

// What the figure's place depends on, in overlay coordinates.
struct TolPlacementInput {
  QSizeF overlay;
  TolInsets insets;
  double edge = 56;
  std::optional<QRectF> dock;
  QList<QRectF> obstacles;
};

// The layout is compact below 600 wide.
bool tolCompact(double overlayWidth);
// 56 when the shorter side of the window is at least 600, else 48.
double tolFigureEdge(QSizeF window);
// A top-left clamped so the figure's square stays inside the overlay.
QPointF tolClampFigure(QPointF topLeft, QSizeF overlay, double edge);
QPointF tolCornerPosition(TolCorner corner, const TolPlacementInput& in);
QPointF tolPositionFromFractions(QPointF fractions, const TolPlacementInput& in);
QPointF tolFractionsFromPoint(QPointF topLeft, QSizeF overlay, TolInsets insets, double edge);
// The quarter of the overlay the figure's centre lies in.
TolCorner tolQuadrant(QRectF figure, QSizeF overlay);
inline bool tolIsLeft(TolCorner c) { return c == TolCorner::topLeft || c == TolCorner::bottomLeft; }
inline bool tolIsTop(TolCorner c) { return c == TolCorner::topLeft || c == TolCorner::topRight; }

// A drop: none when it lands within 96 of home (back to the corner), else
// the fractions to remember.
std::optional<QPointF> tolDropFractions(QPointF dragTopLeft, QPointF corner, QSizeF overlay, TolInsets insets,
                                        double edge);
// The figure's place at rest kept off the page's labels and inputs: the
// place itself when its square (with a gap of kTolRoomGap around it) meets
// none of the `occupied` rectangles, else the nearest place beside them
// whose square meets none and lies inside `bounds` and within
// kTolRoomReach of the place; the place itself when there is no such room.
inline constexpr double kTolRoomGap = 4;
inline constexpr double kTolRoomReach = 240;
QPointF tolFreePlace(QPointF wanted, double edge, QRectF bounds, const QList<QRectF>& occupied);

// The tip of the figure's head, the point an explanation asks about.
QPointF tolHeadTip(QPointF topLeft, double edge);

// The hint bubble beside the figure: its width, its left or right edge,
// its top or bottom edge, and the rectangle kept free for clicks.
struct TolBubblePlacement {
  double width = 0;
  bool alignLeft = true;
  double left = 0;          // when alignLeft
  double rightDistance = 0; // from the overlay's right edge otherwise
  bool alignTop = false;
  double top = 0;            // when alignTop
  double bottomDistance = 0; // from the overlay's bottom otherwise
  QRectF reserved;
};
TolBubblePlacement tolBubblePlacement(QPointF figureTopLeft, double edge, QSizeF overlay, TolCorner quadrant);

// The help panel: a bottom sheet in the compact layout, else a card next
// to the figure (or at its own dragged place), lifted above a keyboard.
struct TolPanelInput {
  QSizeF overlay;
  TolInsets insets;
  bool compact = false;
  double ratio = 0.62;
  double keyboardInset = 0;
  std::optional<QPointF> ownPosition;
  QRectF figure;
  TolCorner quadrant = TolCorner::bottomLeft;
};
QRectF tolPanelRect(const TolPanelInput& in);
QSizeF tolWidePanelSize(QSizeF overlay);
// The docked panel's height share of the window.
double tolClampDockRatio(double ratio);

// Whether the figure shows at all.
struct TolVisibilityInput {
  bool hostPresent = false;
  int hideCount = 0;
  bool panelOpen = false;
  bool panelHidden = false;
  double keyboardInset = 0;
  bool compact = false;
};
bool tolKeyboardCovers(const TolVisibilityInput& in);
bool tolFigureVisible(const TolVisibilityInput& in);

// The length of the figure's move to a new place.
int tolMoveDurationMs(bool dragging, bool reduceMotion, bool celebrating, bool hasTarget);

// Scroll hiding in narrow windows: the new hidden flag after a vertical
// scroll step, or none when the step changes nothing.
std::optional<bool> tolScrollHidden(double overlayWidth, double delta, double remainingExtent);

}  // namespace tolvane::help
