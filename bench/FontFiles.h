#pragma once
// Whether the assets folder holds the application's fonts, for the
// benchmarks that paint or start the program: without them every text is
// laid out in a fallback face and the figures measure another program. A
// file counts only when it begins as a font does (TrueType, OpenType, WOFF,
// WOFF2), so that an empty file or a large-file pointer left by a checkout
// is not taken for a face.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace tolvane::bench {

inline bool beginsAsAFont(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = file.read(4);
  return head == QByteArray("wOF2", 4) || head == QByteArray("wOFF", 4) || head == QByteArray("OTTO", 4) ||
         head == QByteArray("true", 4) || head == QByteArray("\x00\x01\x00\x00", 4);
}

// The font files of `folder` that begin as fonts do.
inline QStringList realFontFiles(const QString& folder) {
  QStringList real;
  const QDir dir(folder);
  for (const QString& name : dir.entryList({QStringLiteral("*.woff2"), QStringLiteral("*.woff"),
                                            QStringLiteral("*.ttf"), QStringLiteral("*.otf")},
                                           QDir::Files))
    if (beginsAsAFont(dir.filePath(name))) real << name;
  return real;
}

// False, with the reason on stderr, when `folder` holds no real font.
inline bool fontsPresent(const char* program, const QString& folder) {
  if (!realFontFiles(folder).isEmpty()) return true;
  std::fprintf(stderr,
               "%s: no application fonts in %s (no file there begins as a font does); the figures would measure "
               "fallback faces. Install them (scripts/install-deps) or point TOLVANE_ASSETS_DIR at an assets folder "
               "with fonts.\n",
               program, qPrintable(folder));
  return false;
}

}  // namespace tolvane::bench
