#include "core/ErrorText.h"

namespace tolvane {

QString errorText(const std::exception_ptr& error) {
  if (error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what());
    } catch (...) {
      // Not a std::exception: it carries no text; the fallback below says so.
    }
  }
  return QStringLiteral("unbekannter Fehler");
}

}  // namespace tolvane
