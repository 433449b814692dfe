/*
 * Looks the asset folder up anew on each call and joins relative names to it, without checking
 * that the file exists.
 */
#include "ui/theme/Assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tolvane::ui {

QString assetsDir() {
  const QString fromEnv = qEnvironmentVariable("TOLVANE_ASSETS_DIR");
  if (!fromEnv.isEmpty()) return QDir::cleanPath(fromEnv);
  // applicationDirPath() needs the application object; before that exists the source tree's folder
  // is returned.
  if (QCoreApplication::instance()) {
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/assets");
    if (QFileInfo(beside).isDir()) return beside;
  }
  return QStringLiteral(TOLVANE_SOURCE_ASSETS_DIR);
}

QString assetPath(const QString& relative) {
  QString rel = relative;
  if (rel.startsWith(QStringLiteral("assets/"))) rel = rel.mid(7);
  return assetsDir() + QLatin1Char('/') + rel;
}

}  // namespace tolvane::ui
