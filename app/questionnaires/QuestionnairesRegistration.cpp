/*
 * Lists what the questionnaire area contributes to the application shell and builds its pages on
 * demand. questionnairesArea() registers nothing itself: it returns a list of offers, and a page,
 * tab slot, flow step or hook comes into being when the shell runs the closure inside its offer.
 * Those closures in turn register factories that get the service locator and a request each time a
 * page opens. The page functions for documents, personal data and anamnesis are used twice, as
 * route pages and as contents of flow steps. Starting from an appointment goes through the starter
 * hook, which asks for the mode and then launches one of two ways.
 */
#include "questionnaires/QuestionnairesRegistration.h"

#include "questionnaires/editor/AnamnesisFormEditorPage.h"
#include "questionnaires/anamnesis/PatientAnamnesePage.h"
#include "questionnaires/personaldata/PatientQuestionnairePage.h"
#include "questionnaires/signing/PatientDocumentsPage.h"
#include "core/ServiceLocator.h"
#include "shell/AreaRegistration.h"
#include "questionnaires/flow/FlowSteps.h"
#include "questionnaires/flow/PatientFormOverviewPage.h"
#include "questionnaires/flow/PatientSideGuard.h"
#include "questionnaires/flow/QuestionnaireLinkDialog.h"
#include "questionnaires/flow/QuestionnairePinCard.h"
#include "questionnaires/flow/QuestionnairePinLockView.h"
#include "hooks/QuestionnaireStart.h"
#include "ui/Launch.h"
#include "shell/page/TabSlots.h"

namespace tolvane::questionnaires {
namespace {

// The factory keeps a reference to the locator and runs long after this function has returned, so
// the locator must outlive the registered route. The same holds for the other register functions
// below.
void registerPatientDocumentsPage(ServiceLocator& locator) {
  shell::registerRoutePage(QString::fromLatin1(shell::PatientDocumentsRoute::kName),
                           [&locator](const shell::RoutePageRequest& r) { return patientDocumentsPageFor(locator, r); });
}

void registerAnamnesisFormEditorPage(ServiceLocator& locator) {
  shell::registerRoutePage(QString::fromLatin1(shell::AnamnesisFormEditorRoute::kName),
                           [&locator](const shell::RoutePageRequest& r) -> QWidget* {
                             // argsAs gives a pointer that is tested before use, so a route
                             // without arguments of this type opens the editor with default
                             // arguments. The form is copied into the optional; without one the
                             // editor receives an empty optional together with the form kind.
                             shell::AnamnesisFormEditorRouteArgs args;
                             if (const auto* a = r.route.argsAs<shell::AnamnesisFormEditorRouteArgs>()) args = *a;
                             std::optional<AnamnesisForm> form;
                             if (args.form) form = *args.form;
                             return new AnamnesisFormEditorPage(form, args.formKind,
                                                                FormEditorStore::from(locator),
                                                                r.parent);
                           });
}

void registerPatientAnamnesePage(ServiceLocator& locator) {
  shell::registerRoutePage(QString::fromLatin1(shell::PatientAnamneseRoute::kName),
                           [&locator](const shell::RoutePageRequest& r) { return patientAnamnesePageFor(locator, r); });
}

// Registers the tab slot (once, at start-up).
void registerQuestionnairePinSettingsCard(ServiceLocator& locator) {
  shell::registerTabSlot(QStringLiteral("settings.questionnaire-pin"),
                         [&locator](QWidget* parent) { return buildQuestionnairePinSettingsCard(locator, parent); });
}

void registerPatientQuestionnairePage(ServiceLocator& locator) {
  shell::registerRoutePage(QString::fromLatin1(shell::PatientQuestionnaireRoute::kName),
                           [&locator](const shell::RoutePageRequest& r) { return patientQuestionnairePageFor(locator, r); });
}

// "Fragebogen" of an appointment: how the patient fills it in, then that.
void startFromAppointment(ServiceLocator& locator, QPointer<QWidget> context, QuestionnaireStartRequest request) {
  // Patient and id may both be absent: the id then becomes 0 and the name stays empty. The trim
  // removes the joining space when one name part is missing, so "Anna" with no last name gives
  // "Anna" and not "Anna ".
  const auto patient = request.patient;
  const qint64 patientId = patient && patient->patient.id ? *patient->patient.id : 0;
  const QString name = patient ? (patient->patient.firstName + QLatin1Char(' ') + patient->patient.lastName).trimmed()
                               : QString();
  // Runs after the mode dialog has been answered, when the widget that asked may be gone. The
  // QPointer is therefore tested again here, and the request is held by copy because the
  // function's own parameter no longer exists by then.
  const auto inApp = [context, request] {
    if (context)
      ui::launch(openQuestionnaireOnDevice(context, request.patient, request.appointmentType, request.prescriptionId,
                                           request.needsAnamnese),
                 context.data());
  };
  // The link needs a definite appointment type, so a missing one becomes "physiotherapie" here,
  // while the way on the device passes the optional on unchanged. Id and name were worked out
  // beforehand, as this way takes them instead of the patient.
  const auto byQr = [&locator, context, request, patientId, name] {
    if (context)
      ui::launch(startQrQuestionnaire(context, patientId, name,
                                      request.appointmentType.value_or(QStringLiteral("physiotherapie")),
                                      request.prescriptionId, LinkPorts::from(locator)),
                 context.data());
  };
  ui::launch(askQuestionnaireMode(context, inApp, byQr), context.data());
}
}  // namespace

shell::AreaRegistration questionnairesArea() {
  using shell::OfferKind;
  // The pages take their services from here as they open.
  ServiceLocator& locator = ServiceLocator::instance();
  // The run's step hosts own the three step routes; the device pages are
  // their contents.
  const auto step = [&locator](FlowStepKind kind, QWidget* (*page)(ServiceLocator&, const shell::RoutePageRequest&)) {
    // Kind and page function are copied into the returned closure because it outlives the call to
    // step(). Capturing locator by reference refers to the instance behind it and not to the local
    // name, so it stays valid after questionnairesArea() has returned.
    return [&locator, kind, page] {
      registerFlowStep(kind, [&locator, kind, page](const FlowStepRequest& r) -> QWidget* {
        // Turns a step request into an ordinary route request with the step's host as parent, so a
        // page function needs no separate variant for the flow. The request is a temporary: a page
        // must copy what it needs from it before returning.
        const shell::RouteObject route = flowStepRoute(kind, r.args);
        return page(locator, shell::RoutePageRequest{route, false, r.host});
      });
    };
  };
  // The step() calls run while this list is built, but they just yield closures. The registration
  // inside them waits, like that of the other entries, until the offer is carried out.
  return {QStringLiteral("questionnaires"),
          {shell::offer(OfferKind::Page, "anamnesis form editor", [&locator] { registerAnamnesisFormEditorPage(locator); }),
           shell::offer(OfferKind::Page, "patient documents", [&locator] { registerPatientDocumentsPage(locator); }),
           shell::offer(OfferKind::Page, "patient anamnesis", [&locator] { registerPatientAnamnesePage(locator); }),
           shell::offer(OfferKind::Page, "patient questionnaire", [&locator] { registerPatientQuestionnairePage(locator); }),
           shell::offer(OfferKind::Page, "questionnaire flow", [&locator] { registerQuestionnaireFlowRoutes(locator); }),
           shell::offer(OfferKind::Section, "flow step documents",
                        step(FlowStepKind::documents, &patientDocumentsPageFor)),
           shell::offer(OfferKind::Section, "flow step personal data",
                        step(FlowStepKind::personalData, &patientQuestionnairePageFor)),
           shell::offer(OfferKind::Section, "flow step anamnesis",
                        step(FlowStepKind::anamnesis, &patientAnamnesePageFor)),
           shell::offer(OfferKind::Page, "questionnaire lock view", &registerQuestionnaireLockView),
           shell::offer(OfferKind::Tab, "questionnaire PIN settings card",
                        [&locator] { registerQuestionnairePinSettingsCard(locator); }),
           shell::offer(OfferKind::Hook, "questionnaire starter",
                        [&locator] {
                          // Both arguments arrive by value and are moved on, since
                          // startFromAppointment keeps its own copies for the time the mode dialog
                          // is open.
                          registerQuestionnaireStarter([&locator](QPointer<QWidget> context,
                                                                  QuestionnaireStartRequest request) {
                            startFromAppointment(locator, std::move(context), std::move(request));
                          });
                        }),
           shell::offer(OfferKind::Hook, "staff toasts held back during runs",
                        [&locator] { holdBackStaffToastsDuringRuns(locator); })}};
}

}  // namespace tolvane::questionnaires
