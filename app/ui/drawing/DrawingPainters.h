#pragma once
// The painters of the drawing surfaces: the signing pad, the free-hand
// strokes on the body picture and on the drawing templates, and the
// clock-face aid under those strokes. Each is a value built anew on every
// rebuild of its owner with `paint(QPainter&, QSizeF)`; the owners keep the
// strokes and capture the pointer. Colours in comments are #AARRGGBB.
#include "model/StoredEnums.h"
#include "ui/theme/Theme.h"

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

class QPainter;

namespace tolvane::ui {

using StrokePoints = QList<QPointF>;
// One list of points in which a missing point ends a stroke.
using FlatStrokePoints = QList<std::optional<QPointF>>;

// The signing surface: a faint baseline, the hint while nothing is signed,
// and the ink. Points are in the pad's own logical pixels.
struct SignaturePadPainter {
  QList<StrokePoints> strokes;
  StrokePoints currentStroke;
  QColor inkBaseColor;  // baseline and hint are drawn from it
  bool showHint = true;

  static constexpr double kBaselineFraction = 0.62;
  static constexpr double kInset = 16;
  static constexpr double kInkWidth = 4.5;
  static QString hintText();  // "Hier unterschreiben"
  static QColor inkColor();   // #DD000000

  void paint(QPainter& p, const QSizeF& size) const;
  // The owner builds a new painter after every change of the lists.
  bool shouldRepaint(const SignaturePadPainter&) const { return true; }
};

// Erases the strokes out of what lies under it (blend mode clear): drawn on
// the upper of two tinted copies of the body picture, inside a layer of its
// own, the lower copy shows through where the user drew.
struct BodyMapStrokePainter {
  FlatStrokePoints points;  // pixels
  QColor color;             // no visible effect under the clear blend mode
  double strokeWidth = 18;

  void paint(QPainter& p, const QSizeF& size) const;
};

// Keeps the strokes only where the mask picture is opaque; without a mask
// the strokes are drawn unclipped. Many faint strokes make a heat map.
struct MaskedStrokePainter {
  static constexpr double kStrokeWidth = 18;
  FlatStrokePoints points;  // pixels
  QColor color;
  QImage mask;  // null when absent

  void paint(QPainter& p, const QSizeF& size) const;
};

// Strokes in relative coordinates (0..1), one colour per stroke.
struct DrawingStrokesPainter {
  // Shared and never changed: a new list is a new object, and the repaint
  // test compares the objects, not their content.
  std::shared_ptr<const QList<StrokePoints>> strokes;
  std::shared_ptr<const QList<QColor>> colors;

  static QColor fallbackColor();  // #FF111827, for strokes without a colour

  void paint(QPainter& p, const QSizeF& size) const;
  bool shouldRepaint(const DrawingStrokesPainter& previous) const;
};
// clamp(canvas width / 80, 3, 7).
double drawingStrokeWidth(double canvasWidth);

// The clock-face orientation aid of the examination templates.
struct TemplateOverlayCircle {
  QPointF centre;
  double radius = 0;
  bool operator==(const TemplateOverlayCircle&) const = default;
};
struct TemplateOverlayLabel {
  double fx = 0;  // share of the text's width left of the anchor
  double fy = 0;  // share of the text's height above the anchor
  QPointF anchor;
  bool emphasised = false;
  QString text;
  bool operator==(const TemplateOverlayLabel&) const = default;
};
struct TemplateOverlayLayout {
  QPointF centre;
  double radius = 0;
  QList<TemplateOverlayCircle> extraCircles;
  QList<QLineF> ticks;
  QList<TemplateOverlayLabel> labels;
};
// None for `body` (no overlay).
std::optional<TemplateOverlayLayout> templateOverlayLayout(AnamnesisDrawingTemplate tmpl, const QSizeF& size);
double templateOverlayLabelSize(double canvasWidth);   // max(9, w / 30); emphasised labels 1.3 times
double templateOverlayStrokeWidth(double canvasWidth);  // max(1.2, w / 260)

struct DrawingTemplateOverlayPainter {
  AnamnesisDrawingTemplate tmpl = AnamnesisDrawingTemplate::body;
  QColor color;
  TextStyle labelStyle;

  void paint(QPainter& p, const QSizeF& size) const;
  bool shouldRepaint(const DrawingTemplateOverlayPainter& previous) const;
};
// The label style at the label's size in the overlay colour (sizes rounded
// to whole pixels, the text style's unit).
TextStyle templateOverlayLabelStyle(const TextStyle& base, const QColor& color, double canvasWidth, bool emphasised);

}  // namespace tolvane::ui
