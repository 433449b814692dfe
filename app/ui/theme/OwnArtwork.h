#pragma once
// The project's own pictures, drawn in code: the logo mark and the calm page
// backgrounds. They stand in for the picture files the pages name
// ("images/velmorlogo.webp", "images/background/*.webp") whenever such a file
// is not in the assets folder, so a checkout without artwork still shows a
// logo and backgrounds. The pictures are grey on transparent: the pages tint
// them with the theme's colours.
#include <QImage>
#include <QString>
#include <QStringList>

namespace tolvane::ui {

// The drawn picture for an asset name ("images/…" or "assets/images/…"),
// or a null image when the project draws none under that name.
QImage ownArtwork(const QString& asset);

// The asset names the project draws itself (for the licence page).
QStringList ownArtworkNames();

}  // namespace tolvane::ui
