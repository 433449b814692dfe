#pragma once
// Painting helpers shared by the page frame's surfaces.
#include <QColor>
#include <QImage>
#include <QSize>

namespace tolvane::ui {

// The picture scaled into the area (never enlarged), its colours multiplied
// with the tint.
QImage tintedPicture(const QImage& image, const QSize& area, const QColor& tint);

}  // namespace tolvane::ui
