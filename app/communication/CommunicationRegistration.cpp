#include "communication/CommunicationRegistration.h"

#include "communication/held/HeldMailsPage.h"
#include "communication/page/CommunicationPage.h"
#include "communication/preview/EmailPreviewCard.h"
#include "communication/requests/AppointmentRequestsPage.h"
#include "communication/templates/TemplateEditor.h"
#include "core/ServiceLocator.h"
#include "scheduling/SentMessageOpening.h"
#include "shell/ProcessState.h"
#include "ui/Launch.h"

namespace tolvane::communication {

void installCommunicationRegistrations() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  registerSentMessageOpener([](QWidget* context, const SentEmail& message, const QString& patientName) {
    SentEmailDetailDialog::open(context, message, patientName);
  });
  registerEmailTemplateEditorPage();
  registerCommunicationPage();
  registerAppointmentRequestsPage();
  shell::heldMailOpener() = [](QWidget* context, qint64 sentEmailId, PendingMailMode mode) {
    if (!context) return;
    ui::launch(openHeldMailById(context, ServiceLocator::instance(), sentEmailId, mode), context);
  };
}

}  // namespace tolvane::communication
