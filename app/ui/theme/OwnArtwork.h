#pragma once
// The project's own pictures, drawn in code: the Tolvane mark beside the
// name, and the calm page backgrounds. The backgrounds stand in for the
// picture files the pages name ("images/background/*.webp") whenever such a
// file is not in the assets folder, so a checkout without artwork still
// shows them; they are grey on transparent and the pages tint them with the
// theme's colours. The mark names no file: it is always drawn.
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace tolvane::ui {

// The mark: a rounded square in `tile` with a "T" in `glyph` whose right arm
// is a leaf, filling `box` (square).
void paintTolvaneMark(QPainter& p, const QRectF& box, const QColor& tile, const QColor& glyph);
// The mark as a picture of side × side device-independent pixels at the
// given device pixel ratio.
QImage tolvaneMark(int side, qreal devicePixelRatio, const QColor& tile, const QColor& glyph);

// The drawn picture for an asset name ("images/…" or "assets/images/…"),
// or a null image when the project draws none under that name.
QImage ownArtwork(const QString& asset);

// The asset names the project draws itself (the licence page lists them
// beside the mark).
QStringList ownArtworkNames();

}  // namespace tolvane::ui
