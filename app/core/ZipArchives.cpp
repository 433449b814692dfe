/*
 * Gets the ZIP module's interface through the program-module loader and hands every caller the
 * same pointer.
 */
#include "core/ZipArchives.h"

#include "core/ProgramModule.h"

#include "ZipModuleLocation.h"

namespace tolvane {

namespace {

const ZipArchives* loadZipArchives() {
  return programModuleInterface<ZipArchives>(TOLVANE_ZIP_MODULE_FILE, TOLVANE_ZIP_MODULE_BUILD_PATH,
                                             "tolvane_zip_archives", kZipArchivesInterface);
}

}  // namespace

const ZipArchives* zipArchives() {
  // Initialised once even when threads race on the first call; a null is kept too, so a failed
  // load is not retried until restart.
  static const ZipArchives* const archives = loadZipArchives();
  return archives;
}

}  // namespace tolvane
