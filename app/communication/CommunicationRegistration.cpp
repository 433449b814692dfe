/*
 * Connects the communication pages, dialogs and mail reviews to the shell, so that other areas
 * reach them by route name or hook without including them. communicationArea returns a list of
 * offers, each with a lambda that does one registration when it is run. What gets registered is
 * again a callback: it receives the request, a widget or a parent, and builds the page or opens
 * the dialog. The callbacks share the one service locator and ask it for services when they are
 * called, not when they are registered.
 */
#include "communication/CommunicationRegistration.h"

#include "communication/compose/ConsentRequestPreview.h"
#include "communication/compose/SelectionEmailDialog.h"
#include "communication/compose/SendMessageDialog.h"
#include "communication/held/HeldMailsPage.h"
#include "communication/page/CommunicationPage.h"
#include "communication/page/FailedMails.h"
#include "communication/preview/EmailPreviewCard.h"
#include "communication/requests/AppointmentRequestsPage.h"
#include "communication/templates/TemplateEditor.h"
#include "core/ServiceLocator.h"
#include "shell/AreaRegistration.h"
#include "data/repositories/CurrentPracticeService.h"
#include "hooks/SentMessageOpening.h"
#include "shell/ProcessState.h"
#include "shell/scaffold/PatientMessaging.h"
#include "shell/scaffold/RecordNavigation.h"
#include "ui/Launch.h"
#include "shell/routing/RoutePages.h"
#include "data/readmodels/AppointmentReadModel.h"

namespace tolvane::communication {
namespace {

// The factory makes a new page for each request and passes the request's parent on to it; the
// route's name constant is the key under which the shell finds it.
void registerCommunicationPage(ServiceLocator& locator) {
  shell::registerRoutePage(QString::fromLatin1(shell::CommunicationRoute::kName),
                           [&locator](const shell::RoutePageRequest& r) -> QWidget* {
                             return new CommunicationPage(locator, r.parent);
                           });
}

void registerEmailTemplateEditorPage(ServiceLocator& locator) {
  shell::registerRoutePage(QString::fromLatin1(shell::EmailTemplateDetailRoute::kName),
                           [&locator](const shell::RoutePageRequest& r) -> QWidget* {
                             // Both stay empty when the route carries no arguments of this type,
                             // and the editor then opens with an empty title and default text.
                             QString title, text;
                             if (const auto* a = r.route.argsAs<shell::EmailTemplateDetailRouteArgs>()) {
                               title = a->title;
                               text = a->defaultText;
                             }
                             return new EmailTemplateEditorPage(locator, title, text, r.parent);
                           });
}

void registerAppointmentRequestsPage(ServiceLocator& locator) {
  shell::registerRoutePage(QString::fromLatin1(shell::AppointmentRequestsRoute::kName),
                           [&locator](const shell::RoutePageRequest& r) -> QWidget* {
                             // Decided each time the page is opened: without a registered
                             // appointment repository the page gets an empty stream, so it can
                             // still be built.
                             Stream<AppointmentItems> appointments =
                                 locator.isRegistered<AppointmentRepository>()
                                     ? locator.get<AppointmentRepository>()->watchAppointments()
                                     : Stream<AppointmentItems>::empty();
                             return new AppointmentRequestsPage(locator, appointments,
                                                                booking::BookingDecisionServices::from(locator),
                                                                r.parent);
                           });
}

// A row of a patient's messages: one that did not reach the patient opens
// its correction, one that waits for the practice's release its review, any
// other the message as it went out.
void openPatientMessage(QWidget* context, ServiceLocator& locator, const SentEmail& message,
                        const QString& patientName) {
  // The order matters: a message that is both undelivered and held goes to the address correction,
  // because this test comes first and returns.
  if (isUndeliveredPatientMessage(message)) {
    openAddressCorrectionDialog(context, locator, message, defaultFailedMailPorts(locator));
    return;
  }
  // Opens in approval mode, while the "held mail review" hook below opens the same page in review
  // mode.
  if (message.isHeldForRelease()) {
    HeldMailsPage::open(context, locator, message, patientName, PendingMailMode::approval);
    return;
  }
  // What is left needs no action from the practice, so this dialog gets neither the locator nor
  // any ports.
  SentEmailDetailDialog::open(context, message, patientName);
}

}  // namespace

// Building the list registers nothing by itself; that happens when the offers' lambdas are run. A
// new page or hook of this area needs an entry here to be reachable.
shell::AreaRegistration communicationArea() {
  using shell::OfferKind;
  // A reference to the shared instance. The lambdas below outlive this function and capture the
  // locator by reference, which holds because it is not a local object.
  ServiceLocator& locator = ServiceLocator::instance();
  return {QStringLiteral("communication"),
          {shell::offer(OfferKind::Hook, "sent message opener",
                        [&locator] {
                          registerSentMessageOpener([&locator](QWidget* context, const SentEmail& message,
                                                               const QString& patientName) {
                            openPatientMessage(context, locator, message, patientName);
                          });
                        }),
           shell::offer(OfferKind::Page, "e-mail template editor", [&locator] { registerEmailTemplateEditorPage(locator); }),
           shell::offer(OfferKind::Page, "communication", [&locator] { registerCommunicationPage(locator); }),
           shell::offer(OfferKind::Page, "appointment requests", [&locator] { registerAppointmentRequestsPage(locator); }),
           shell::offer(OfferKind::Hook, "held mail opener",
                        [&locator] {
                          // Assigns to the one opener the shell keeps, so a later assignment would
                          // replace this one.
                          shell::heldMailOpener() = [&locator](QWidget* context, qint64 sentEmailId, PendingMailMode mode) {
                            // The lookup by id runs as a launched task tied to this widget;
                            // without a widget there is nothing to tie it to or to open over, so
                            // the call does nothing.
                            if (!context) return;
                            ui::launch(openHeldMailById(context, locator, sentEmailId, mode), context);
                          };
                        }),
           // A held mail found elsewhere (a resent invoice, an appointment's
           // changes) opens the same review; without the patient's name the row is
           // read again by its id, which also finds the name.
           shell::offer(OfferKind::Hook, "held mail review",
                        [&locator] {
                          shell::setHeldMailReviewOpener(
                              [&locator](QWidget* context, const SentEmail& email, const QString& patientName) {
                                if (!context) return;
                                // With no name and id 42 the row is read again by that id. With no
                                // name and no id there is nothing to look up, so the mail opens as
                                // passed, with the empty name. With a name it opens directly,
                                // whether or not it has an id.
                                if (patientName.isEmpty() && email.id)
                                  ui::launch(openHeldMailById(context, locator, *email.id, PendingMailMode::review),
                                             context);
                                else
                                  HeldMailsPage::open(context, locator, email, patientName, PendingMailMode::review);
                              });
                        }),
           shell::offer(OfferKind::Hook, "patient message composer",
                        [&locator] {
                          // The ports are made anew for each dialog, from what the locator holds
                          // at that moment.
                          shell::registerPatientMessageComposer([&locator](QWidget* context, const Patient& patient) {
                            SendMessageDialog::open(context, patient, defaultSendMessagePorts(locator));
                          });
                        }),
           shell::offer(OfferKind::Hook, "selection mail composer",
                        [&locator] {
                          shell::registerSelectionMailComposer(
                              [&locator](QWidget* context, const shell::SelectionMailOrder& order) {
                                SelectionMailInput input;
                                // Patients without an id are left out of the ids but stay in
                                // `patients`. Of three patients with one lacking an id, two ids
                                // are collected, and the labels below get the count 2.
                                for (const Patient& p : order.patients)
                                  if (p.id) input.patientIds << *p.id;
                                input.patients = order.patients;
                                // Has to follow the loop, as it takes its count from the ids
                                // collected there, and has to precede the std::move of `input`.
                                input.labels = SelectionLabels{int(input.patientIds.size()), order.ageGroupLabel,
                                                               order.genderLabel, order.periodLabel};
                                SelectionEmailDialog::open(context, std::move(input),
                                                           defaultSelectionMailPorts(locator));
                              });
                        }),
           shell::offer(OfferKind::Hook, "consent preview", [&locator] {
             shell::registerConsentPreviewShower([&locator](QWidget* context, Json samples) {
               // Stays empty when no office service is registered; the preview is shown all the
               // same, without an office.
               std::optional<Office> office;
               if (locator.isRegistered<OfficeService>()) office = locator.get<OfficeService>()->currentOffice();
               return showConsentRequestPreview(context, consentSamplesOf(samples), std::move(office));
             });
           })}};
}

}  // namespace tolvane::communication
