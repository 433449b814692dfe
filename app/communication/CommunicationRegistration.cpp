#include "communication/CommunicationRegistration.h"

#include "communication/preview/EmailPreviewCard.h"
#include "scheduling/SentMessageOpening.h"

namespace tolvane::communication {

void installCommunicationRegistrations() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  registerSentMessageOpener([](QWidget* context, const SentEmail& message, const QString& patientName) {
    SentEmailDetailDialog::open(context, message, patientName);
  });
}

}  // namespace tolvane::communication
