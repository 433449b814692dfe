// The communication area's widgets as they come: built, the preview card,
// the preview view, the safe HTML view, the sent message dialog, the
// messages page, the review of a held mail, the settings cards, the
// template editor, the two dialogs that write to patients and the consent
// preview ask nothing of the backend (a listener records every
// request) and run no timer.

#include "communication/compose/ConsentRequestPreview.h"
#include "communication/compose/SelectionEmailDialog.h"
#include "communication/compose/SendMessageDialog.h"
#include "communication/preview/BrandedEmailView.h"
#include "communication/preview/EmailPreviewCard.h"
#include "communication/preview/SafeMailBrowser.h"
#include "communication/page/MailLogAvatar.h"
#include "communication/held/HeldMailsPage.h"
#include "communication/letters/LetterDispatchDialog.h"
#include "communication/page/CommunicationPage.h"
#include "communication/requests/AppointmentRequestsPage.h"
#include "communication/settings/MessageSettingsCards.h"
#include "communication/templates/TemplateEditor.h"
#include "core/ServiceLocator.h"
#include "ui/feedback/Toast.h"
#include "ui/tests/support/RecordingToasts.h"

#include "../../data/tests/RequestRecorder.h"

#include <QFile>

#include "CommunicationTestRows.h"

#include <gtest/gtest.h>

namespace tolvane::communication {
namespace {

// Widgets are built on a plain parent window, and the tests then look from outside for two side
// effects: traffic at a local RequestRecorder and timers running in what was built. The recorder
// is created first in both tests, so it is already there while the widgets are constructed. The
// locator is given a recording toast service and nothing else. One mail, its body read from a
// fixture file, feeds the preview, the message group, the sent message dialog and, as a changed
// copy, the held mail.
SentEmail brandedMail() { return testrows::brandedMail(QStringLiteral(TOLVANE_TEST_DATA "/branded_email.html")); }

// The test itself calls neither show nor an event loop before its checks, so they cover what
// building, setMailHtml and open do at once.
TEST(CommunicationLifecycle, BuiltTheyAskNothingAndRunNoTimer) {
  tolvane::testing::RequestRecorder recorder;
  // The fixture has to parse as a branded mail, since the card and the view below dereference this
  // result. Both are built from the same preview.
  const auto preview = parseBrandedEmail(brandedMail().body);
  QWidget window;
  auto* card = new EmailPreviewCard({QStringLiteral("Eva Roth"), QString(), QString(), preview, QString(),
                                     preview->toPlainText(), false, {}},
                                    &window);
  auto* view = new BrandedEmailPreviewView(*preview, &window);
  SentMessageGroup group;
  group.messages << brandedMail();
  group.rows << SentRecipientRow{QStringLiteral("Eva Roth"), QString(), std::nullopt, QString()};
  auto* avatar = new MailLogAvatar(group, &window);
  auto* html = new SafeMailBrowser(&window);
  // The image address is the recorder's own, so a browser that fetched remote images would turn to
  // the recorder and not to some outside host.
  html->setMailHtml(QStringLiteral("<img src=\"%1/x.png\">").arg(recorder.baseUrl().toString()));
  QWidget* dialog = SentEmailDetailDialog::open(&window, brandedMail(), QStringLiteral("Eva Roth"));
  // The messages page, the review of a held mail, the settings cards and
  // the template editor, over a locator without a backend.
  ServiceLocator locator;
  // Registered under the ToastService type, because services are looked up by the type they were
  // registered with and not by the type of the recording object.
  locator.registerSingleton<ui::ToastService>(std::make_shared<testing::RecordingToasts>());
  SentEmail heldMail = brandedMail();
  heldMail.id = 5;
  heldMail.status = QStringLiteral("pending");
  // The copy keeps the branded body but becomes a pending mail with a hold kind and a plain
  // body_text of its own, which is what the review page is built over.
  heldMail.metadata = Json{{"hold_kind", "invoice"}, {"body_text", "Text"}};
  auto* review = new HeldMailsPage(locator,
                                   std::make_shared<HeldMailViewModel>(locator, heldMail, QStringLiteral("Eva Roth"),
                                                                       HeldMailPorts{}),
                                   PendingMailMode::approval, std::nullopt, std::nullopt, &window);
  auto* page = new CommunicationPage(locator, &window);
  auto* cards = new MessageSettingsCards(locator, &window);
  auto* editor = new EmailTemplateEditorPage(locator, QStringLiteral("Geburtstagsgruß"), QStringLiteral("Hallo"), &window);
  // A letter travels in the same SentEmail type as a mail; provider and the invoice id in the
  // metadata set it apart.
  SentEmail letter;
  letter.id = 8;
  letter.provider = QStringLiteral("letter");
  letter.status = QStringLiteral("pending");
  letter.metadata = Json{{"invoice_id", 3}};
  auto* dispatch = new LetterDispatchView(letter, QStringLiteral("Eva Roth"), QStringLiteral("Rechnung"),
                                          defaultLetterDispatchPorts(locator), &window);
  // The two dialogs that write to patients, and the consent preview.
  Patient patient;
  patient.id = 3;
  patient.firstName = QStringLiteral("Eva");
  auto* message = new SendMessageDialog(patient, defaultSendMessagePorts(locator), &window);
  // The id list and the patient list name the same patient, id 3, so the selection is consistent
  // in itself.
  auto* selection = new SelectionEmailDialog(SelectionMailInput{{3}, {patient}, SelectionLabels{1, {}, {}, {}}},
                                             defaultSelectionMailPorts(locator), &window);
  auto* consent = new ConsentRequestPreviewDialog(
      consentSamplesOf(Json::array({Json{{"form", "formal"}, {"count", 1}, {"subject", "S"}, {"body_text", "T"}}})),
      std::nullopt, &window);
  EXPECT_TRUE(recorder.requests().isEmpty());
  // Connections are counted apart from requests, because a connection can be opened without a
  // request following on it.
  EXPECT_EQ(recorder.connections(), 0);
  // The casts give the pointers one common type, without which the braced list has no element type
  // to deduce. The class name in the message tells which widget holds a timer.
  for (const QObject* built : {static_cast<QObject*>(card), static_cast<QObject*>(view), static_cast<QObject*>(html),
                               static_cast<QObject*>(dialog), static_cast<QObject*>(avatar), static_cast<QObject*>(review),
                               static_cast<QObject*>(page), static_cast<QObject*>(cards), static_cast<QObject*>(editor),
                               static_cast<QObject*>(dispatch), static_cast<QObject*>(message),
                               static_cast<QObject*>(selection), static_cast<QObject*>(consent)})
    EXPECT_TRUE(tolvane::testing::activeTimers(built).isEmpty()) << built->metaObject()->className();
}

TEST(CommunicationLifecycle, TheBookingRequestsPageAsksNothingAndRunsNoTimer) {
  tolvane::testing::RequestRecorder recorder;
  QWidget window;
  ServiceLocator locator;
  locator.registerSingleton<ui::ToastService>(std::make_shared<testing::RecordingToasts>());
  StreamController<AppointmentItems> appointments;
  // Nothing is added to the appointment stream, so the page is checked in the state it has before
  // a first list arrives.
  auto* page = new AppointmentRequestsPage(locator, appointments.stream(), booking::BookingDecisionServices::from(locator),
                                           &window);
  // Showing the window also shows the page inside it, so work that starts with the first show
  // event is covered here too, not just the constructor.
  window.show();
  EXPECT_TRUE(recorder.requests().isEmpty());
  EXPECT_TRUE(tolvane::testing::activeTimers(page).isEmpty());
  // The view model is checked by itself, so the result does not depend on whether it is a child
  // object of the page.
  EXPECT_TRUE(tolvane::testing::activeTimers(page->viewModel()).isEmpty());
}

}  // namespace
}  // namespace tolvane::communication
