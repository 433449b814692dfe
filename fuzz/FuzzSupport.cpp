/*
 * Runs the process-wide setup in a static's initialiser, so later calls do nothing more.
 */
#include "FuzzSupport.h"

#include "model/FieldCipher.h"
#include "model/FileCipher.h"

#include <QCoreApplication>

#include <cstdlib>
#include <ctime>
#include <memory>

namespace tolvane::fuzz {

void initialise() {
  static const bool done = [] {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    // QCoreApplication keeps referring to argc and argv, so both must live as long as it.
    static int argc = 1;
    static char name[] = "tolvane-fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    FieldCipher::install(kFuzzKey);
    FileCipher::install(kFuzzKey);
    return true;
  }();
  (void)done;
}

}  // namespace tolvane::fuzz
