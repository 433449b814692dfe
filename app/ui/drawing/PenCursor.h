#pragma once
// The pen pointer of the drawing surfaces: the pen glyph of the outlined
// icon font in the ink's colour, 32 × 32 logical pixels with the tip (2, 29)
// as hot spot. Made once per colour and device pixel ratio and kept for the
// rest of the run; where it cannot be made, the surfaces keep the
// cross-hair.
#include "model/FeatureEnums.h"

#include <QColor>
#include <QCursor>
#include <QImage>
#include <QMap>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <optional>

class QWidget;
class QScreen;

namespace tolvane::ui {

struct PenCursorGeometry {
  int imageSize = 32;    // device pixels, square: floor(32 · r)
  QPoint hotSpot{2, 29};  // device pixels: (round(2r), round(29r)), halves away from zero
  bool operator==(const PenCursorGeometry&) const = default;
};
PenCursorGeometry penCursorGeometry(double devicePixelRatio);

// The glyph in `color` at floor(32 · r) device pixels, carrying the ratio.
// Null with `error` set when it cannot be drawn.
QImage renderPenCursorImage(const QColor& color, double devicePixelRatio, QString* error = nullptr);

// The cursor for `color` at `devicePixelRatio`, from the run's cache or made
// now. A failure logs "⚠️ Stift-Cursor nicht verfuegbar: " and the error and
// answers none.
std::optional<QCursor> loadPenCursor(const QColor& color, double devicePixelRatio);

// The kit's pen-cursor facility as drawing canvases call it: a cursor or none.
std::optional<QCursor> createPenCursor(const QColor& color, double devicePixelRatio);

// The cursors of a canvas's pens, prepared once when the canvas is first
// shown: normal first, then pain, each in its colour. A pen whose cursor
// cannot be made is left out, so it keeps the normal cursor.
using PenCursorFactory = std::function<std::optional<QCursor>(const QColor& color, double devicePixelRatio)>;
QMap<FormDrawingPen, QCursor> preparePenCursors(const QColor& normalColor, const QColor& painColor,
                                                double devicePixelRatio,
                                                const PenCursorFactory& create = createPenCursor);
// The cursor a canvas shows for a pen: its own, else the normal pen's.
std::optional<QCursor> cursorForPen(const QMap<FormDrawingPen, QCursor>& cursors, FormDrawingPen pen);

// Keeps a widget's pointer on the pen cursor of the current colour, and
// makes it again when the widget's window moves to a screen of another
// ratio. Until a cursor exists, and after a failure, the widget shows the
// cross-hair; a colour that failed once is not asked for again.
class PenCursorBinding : public QObject {
  Q_OBJECT
 public:
  PenCursorBinding(QWidget* widget, const QColor& color);
  // A pen switch: the cursor of that colour, from the cache when it exists.
  void setColor(const QColor& color);
  QColor color() const { return color_; }
  // Whether the widget shows the pen (false: the cross-hair).
  bool showsPen() const { return showsPen_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void apply();
  void watchScreen();

  QPointer<QWidget> widget_;
  QColor color_;
  QList<QRgb> failed_;
  QPointer<QScreen> screen_;
  bool windowWatched_ = false;
  bool showsPen_ = false;
};

}  // namespace tolvane::ui
