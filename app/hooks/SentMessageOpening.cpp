/*
 * Keeps one registered opener and forwards messages to it.
 */
#include "hooks/SentMessageOpening.h"

namespace tolvane {

namespace {
SentMessageOpener& registeredOpener() {
  static SentMessageOpener opener;
  return opener;
}
}  // namespace

void registerSentMessageOpener(SentMessageOpener opener) { registeredOpener() = std::move(opener); }

bool openSentMessage(QWidget* context, const SentEmail& message, const QString& patientName) {
  const SentMessageOpener& opener = registeredOpener();
  if (!opener) return false;
  opener(context, message, patientName);
  // True says that an opener was called, not what it showed, as the opener returns nothing.
  return true;
}

}  // namespace tolvane
