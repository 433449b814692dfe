#include "ui/theme/Fonts.h"

#include "core/Log.h"
#include "ui/theme/Assets.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QSet>

namespace tolvane::ui {

namespace {
// "montserrat-latin-ext-500-normal.woff2" → "Montserrat"; other names: "".
QString familyFromFileName(const QString& file) {
  const int cut = int(file.indexOf(QStringLiteral("-latin")));
  if (cut <= 0) return {};
  QStringList words = file.left(cut).split(QLatin1Char('-'), Qt::SkipEmptyParts);
  for (QString& w : words) w[0] = w[0].toUpper();
  return words.join(QLatin1Char(' '));
}
}  // namespace

QStringList loadApplicationFonts() {
  static const QStringList families = [] {
    QSet<QString> found;
    const QDir dir(assetPath(QStringLiteral("fonts")));
    const QStringList files =
        dir.entryList({QStringLiteral("*.woff2"), QStringLiteral("*.woff"), QStringLiteral("*.ttf"),
                       QStringLiteral("*.otf")},
                      QDir::Files, QDir::Name);
    if (files.isEmpty()) {
      logf(QStringLiteral("⚠️ Schriften fehlen in %1 (scripts/install-deps installiert sie)"), dir.path());
    }
    for (const QString& file : files) {
      const int id = QFontDatabase::addApplicationFont(dir.filePath(file));
      if (id < 0) {
        logf(QStringLiteral("⚠️ Schrift nicht ladbar: %1"), file);
        continue;
      }
      // The static files of a variable font may name their family after its
      // default instance ("Montserrat Thin", "Newsreader 16pt 16pt"): the
      // file's own name says which family the theme asks for.
      const QString wanted = familyFromFileName(file);
      for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
        found.insert(family);
        if (!wanted.isEmpty() && family != wanted && !QFont::substitutes(wanted).contains(family)) {
          QFont::insertSubstitution(wanted, family);
        }
      }
    }
    QStringList list(found.begin(), found.end());
    list.sort();
    return list;
  }();
  return families;
}

}  // namespace tolvane::ui
