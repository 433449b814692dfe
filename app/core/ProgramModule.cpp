/*
 * Tries a module's places in order until one yields the requested entry, and logs why when none
 * does.
 */
#include "core/ProgramModule.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <dlfcn.h>

namespace tolvane {

void* programModuleEntry(const char* fileName, const char* buildPath, const char* entry) {
  QStringList places;
  // applicationDirPath() needs the application object; without one, only the build path is tried.
  if (QCoreApplication::instance())
    places.append(QCoreApplication::applicationDirPath() + QLatin1Char('/') + QString::fromUtf8(fileName));
  places.append(QString::fromUtf8(buildPath));
  // Holds the last failure; a missing file leaves an earlier cause standing.
  QString why = QStringLiteral("nicht gefunden");
  for (const QString& place : places) {
    if (!QFileInfo(place).isFile()) continue;
    void* module = dlopen(QFile::encodeName(place).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      why = QString::fromLocal8Bit(dlerror());
      continue;
    }
    // The handle stays open on success, since dlclose could unmap the returned function.
    if (void* function = dlsym(module, entry)) return function;
    why = QStringLiteral("ohne ") + QString::fromUtf8(entry);
    dlclose(module);
  }
  log(QStringLiteral("Modul %1 nicht geladen: %2").arg(QString::fromUtf8(fileName), why));
  return nullptr;
}

void logProgramModuleOfAnotherVersion(const char* fileName) {
  log(QStringLiteral("Modul %1 nicht geladen: anderer Stand").arg(QString::fromUtf8(fileName)));
}

}  // namespace tolvane
