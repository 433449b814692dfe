#pragma once
// Draws one frame of the guide figure from its pose and animation values on a
// 64-unit design canvas scaled to the shorter side of the area. Keeps no
// state: the figure control builds one for every frame.
#include "help/figure/TolPose.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>

#include <optional>

class QPainter;
class QPainterPath;

namespace tolvane::help {

// The figure's own colours, in one place.
namespace tolColours {
inline const QColor white{0xFF, 0xFF, 0xFF};
inline const QColor pupil{0x1B, 0x24, 0x21};
inline const QColor massagePupil{0x1D, 0x2B, 0x28};
inline const QColor cheek{0xFF, 0x8F, 0xA3};  // drawn at alpha 0.7
inline const QColor tear{0x9F, 0xD8, 0xFF};
inline const QColor heart{0xFF, 0x5A, 0x7A};
inline const QColor badgeGrey{0x5D, 0x6E, 0x6A};
inline const QColor badgeRed{0xC3, 0x4A, 0x36};
inline const QColor badgeGreen{0x2F, 0x9E, 0x6A};
inline const QColor bulbYellow{0xFF, 0xD4, 0x5F};
inline const QColor bulbBase{0x9A, 0xA8, 0xA5};
inline const QColor puff{0xC9, 0xD3, 0xD1};
inline const QColor dot{0xE5, 0x48, 0x4D};
inline const QColor confetti[6] = {QColor(0xFF, 0xC7, 0x5F), QColor(0xE0, 0x56, 0x6B), QColor(0x7C, 0xC4, 0xB2),
                                   QColor(0x6C, 0x8B, 0xE0), QColor(0xFF, 0xC7, 0x5F), QColor(0x6C, 0x8B, 0xE0)};
}  // namespace tolColours

struct TolMassageScene {
  TolMassageStyle style = TolMassageStyle::knead;
  bool rightSide = true;  // the massaged point lies right of the figure
  double progress = 0;    // 0..1 over the whole massage
  bool operator==(const TolMassageScene&) const = default;
};

struct TolMassageRing {
  double opacity = 0;
  double scale = 1;
  double x = 0;  // centre y is always 62
  bool operator==(const TolMassageRing&) const = default;
};

struct TolMassageFrame {
  QPointF farHandScale{1, 1};
  QPointF nearHandScale{1, 1};
  bool farHandVisible = true;
  QList<TolMassageRing> rings;
  double handShiftX = 0;
  double farHandDy = 0;
  double nearHandDy = 0;
  double bodyTilt = 0;  // radians
  double bodyDy = 0;
  double bodySquash = 1;
  bool eyeShut = false;
  bool operator==(const TolMassageFrame&) const = default;
};

TolMassageFrame massageFrame(const TolMassageScene& scene);

// The drop-shaped body on the design canvas.
QPainterPath tolBodyPath();

struct TolFigurePainter {
  QColor fillColor{0x06, 0x67, 0x5F};
  QColor outlineColor{0x08, 0x81, 0x77};
  double bob = 0;
  TolPose pose;
  std::optional<TolMassageScene> massage;
  double wink = 0;
  double blink = 0;
  double talk = 0;
  QPointF look;
  bool showDot = false;
  QColor dotColor = tolColours::dot;

  void paint(QPainter& p, const QSizeF& size) const;
  // Every frame differs: the figure repaints on each tick of its clocks.
  bool shouldRepaint(const TolFigurePainter&) const { return true; }

  // Draws the massage scene at factor s (part of paint; open for the bench).
  void paintMassageScene(QPainter& p, double s, const TolMassageScene& scene) const;
};

}  // namespace tolvane::help
