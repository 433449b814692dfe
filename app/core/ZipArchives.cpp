#include "core/ZipArchives.h"

#include "core/Log.h"

#include "ZipModuleLocation.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <dlfcn.h>

namespace tolvane {

namespace {

// Beside the program first (the program's own folder), then where the
// build put it (the tests' and benchmarks' binaries stand in other
// folders): two fixed places, neither from a user, a file or the
// environment.
QStringList zipModulePlaces() {
  QStringList places;
  if (QCoreApplication::instance())
    places.append(QCoreApplication::applicationDirPath() + QStringLiteral("/" TOLVANE_ZIP_MODULE_FILE));
  places.append(QStringLiteral(TOLVANE_ZIP_MODULE_BUILD_PATH));
  return places;
}

const ZipArchives* loadZipArchives() {
  QString why = QStringLiteral("nicht gefunden");
  for (const QString& place : zipModulePlaces()) {
    if (!QFileInfo(place).isFile()) continue;
    void* module = dlopen(QFile::encodeName(place).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      why = QString::fromLocal8Bit(dlerror());
      continue;
    }
    // Kept open until the process ends: its archives are handed out.
    const auto entry = reinterpret_cast<ZipArchivesEntry>(dlsym(module, "tolvane_zip_archives"));
    if (const ZipArchives* archives = entry ? entry(kZipArchivesInterface) : nullptr) return archives;
    why = QStringLiteral("anderer Stand");
    dlclose(module);
  }
  log(QStringLiteral("ZIP-Modul nicht geladen: ") + why);
  return nullptr;
}

}  // namespace

const ZipArchives* zipArchives() {
  static const ZipArchives* const archives = loadZipArchives();
  return archives;
}

}  // namespace tolvane
