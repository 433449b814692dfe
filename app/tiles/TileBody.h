#pragma once
// The inside of an appointment tile by size class: the patient's name in
// the form that fits, times, room, the place in the prescription, the
// status circle or the two buttons of an online request, and a free slot's
// label. Built with the tile model: every text is already cut to its box,
// so that painting only draws. Hit tests read the buttons and the tooltip
// regions.

#include "ui/theme/Icons.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane {

enum class TileBodyKind { large, medium, small, tiny, freeSlot };

struct TileBodyText {
  QRectF rect;
  QStringList lines;  // already cut, one entry per line
  QFont font;
  QColor color;
  double opacity = 1;
  Qt::Alignment alignment = Qt::AlignCenter;
};

struct TileBodyGlyph {
  QString key;  // "appointment_time_icon", "appointment_prescription_icon" or empty
  QRectF rect;
  ui::IconGlyph glyph;
  int pixelSize = 11;
  QColor color;
};

// The round button of the status circle and of a request's two buttons:
// 24 × 24, an icon of 14 px or, while busy, a spinner.
struct TileCircleButton {
  QString key;  // "status_circle", "appointment_request_decline", "appointment_request_accept"
  QRectF rect;
  std::optional<ui::IconGlyph> icon;
  QColor iconColor;
  std::optional<QColor> background;  // none: black at alpha 30, 75 while hovered
  bool busy = false;
  QColor spinnerColor{Qt::white};
  bool tappable = false;  // given an action and not busy
  QString tooltip;
  QString helpName;
  QString helpText;
};

// A part of the tile that explains itself in a tooltip.
struct TileTooltipRegion {
  QString key;
  QRectF rect;
  QString text;
  QColor background;
  QString helpName;
  QString helpText;
};

struct TileBody {
  TileBodyKind kind = TileBodyKind::large;
  QList<TileBodyText> texts;
  QList<TileBodyGlyph> glyphs;
  QList<TileCircleButton> buttons;
  QList<TileTooltipRegion> tooltips;  // the buttons' own tooltips not included
  // Where the texts, glyphs and buttons can leave ink (empty: nowhere). The painter leaves out the tile's rounded clip
  // when this lies inside the tile's shape.
  QRectF inkBounds;

  bool isEmpty() const { return texts.isEmpty() && glyphs.isEmpty() && buttons.isEmpty(); }
  const TileCircleButton* buttonAt(const QPointF& position) const;
};

// Glyphs of the bodies (Material Symbols code points).
inline constexpr ui::IconGlyph kRoomGlyph{60239};
inline constexpr ui::IconGlyph kClockGlyph{61398, ui::IconStyle::rounded};
inline constexpr ui::IconGlyph kPrescriptionGlyph{61631, ui::IconStyle::rounded};
inline constexpr ui::IconGlyph kDeclineGlyph{58829};
inline constexpr ui::IconGlyph kAcceptGlyph{58984};

}  // namespace tolvane
