#include "core/ZipArchives.h"

#include "core/Log.h"
#include "core/ProgramModule.h"

#include "ZipModuleLocation.h"

namespace tolvane {

namespace {

const ZipArchives* loadZipArchives() {
  const auto entry = reinterpret_cast<ZipArchivesEntry>(
      programModuleEntry(TOLVANE_ZIP_MODULE_FILE, TOLVANE_ZIP_MODULE_BUILD_PATH, "tolvane_zip_archives"));
  if (!entry) return nullptr;
  const ZipArchives* archives = entry(kZipArchivesInterface);
  if (!archives) log(QStringLiteral("Modul " TOLVANE_ZIP_MODULE_FILE " nicht geladen: anderer Stand"));
  return archives;
}

}  // namespace

const ZipArchives* zipArchives() {
  static const ZipArchives* const archives = loadZipArchives();
  return archives;
}

}  // namespace tolvane
