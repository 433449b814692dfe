/*
 * Puts together what the examinations area offers the shell: two hooks that supply widgets and
 * four pages found by route name. Each offer carries a function that does the actual registering,
 * so building the list registers nothing yet. The registered factories run later still, when a
 * page, card or preview is asked for, and the pages and the card then draw their dependencies from
 * the shared service locator.
 */
#include "examinations/ExaminationsRegistration.h"
#include "core/ServiceLocator.h"
#include "shell/AreaRegistration.h"
#include "hooks/ExaminationCard.h"
#include "hooks/ExaminationFormPreview.h"
#include "examinations/form/ExaminationFormView.h"
#include "examinations/ExaminationSummaryCard.h"

#include "examinations/recording/ExaminationRecordingPage.h"
#include "examinations/reports/ReportEditorPage.h"
#include "examinations/review/ExaminationReviewPage.h"
#include "examinations/reports/TherapyReportPage.h"
#include "shell/routing/RoutePages.h"

namespace tolvane::examinations {
namespace {

// The factory gives null when the route does not carry this page's type of arguments, because the
// constructor needs them by reference. The dependencies are gathered at each request and not at
// registration, so a service registered in between is still found. The three registrations below
// follow the same pattern and differ in route, arguments and page.
void registerExaminationReviewPage(ServiceLocator& locator) {
  shell::registerRoutePage(QString::fromLatin1(shell::ExaminationReviewRoute::kName),
                           [&locator](const shell::RoutePageRequest& r) -> QWidget* {
                             const auto* args = r.route.argsAs<shell::ExaminationReviewRouteArgs>();
                             if (!args) return nullptr;
                             return new ExaminationReviewPage(
                                 *args, examinationReviewDependencies(locator), r.parent);
                           });
}

void registerExaminationRecordingPage(ServiceLocator& locator) {
  shell::registerRoutePage(QString::fromLatin1(shell::ExaminationRecordingRoute::kName),
                           [&locator](const shell::RoutePageRequest& r) -> QWidget* {
                             const auto* args = r.route.argsAs<shell::ExaminationRecordingRouteArgs>();
                             if (!args) return nullptr;
                             return new ExaminationRecordingPage(
                                 *args, examinationRecordingDependencies(locator), r.parent);
                           });
}

void registerReportEditorPage(ServiceLocator& locator) {
  shell::registerRoutePage(QString::fromLatin1(shell::ReportRoute::kName),
                           [&locator](const shell::RoutePageRequest& r) -> QWidget* {
                             const auto* args = r.route.argsAs<shell::ReportRouteArgs>();
                             if (!args) return nullptr;
                             return new ReportEditorPage(*args, reportEditorDependencies(locator),
                                                         r.parent);
                           });
}

void registerTherapyReportPage(ServiceLocator& locator) {
  shell::registerRoutePage(QString::fromLatin1(shell::TherapyReportRoute::kName),
                           [&locator](const shell::RoutePageRequest& r) -> QWidget* {
                             const auto* args = r.route.argsAs<shell::TherapyReportRouteArgs>();
                             if (!args) return nullptr;
                             return new TherapyReportPage(*args, therapyReportDependencies(locator),
                                                          r.parent);
                           });
}

}  // namespace

shell::AreaRegistration examinationsArea() {
  using shell::OfferKind;
  // The lambdas below capture this by reference and run after the function has returned. That
  // works because it refers to the locator's shared instance; a locator local to this function
  // would leave them dangling.
  ServiceLocator& locator = ServiceLocator::instance();
  return {QStringLiteral("examinations"),
          {shell::offer(OfferKind::Hook, "examination card",
                        [&locator] {
                          registerExaminationCard([&locator](QWidget* context, Patient patient,
                                                             QList<Examination> examinations, QWidget* parent) -> QWidget* {
                            // A card is returned even for an empty list and then hides itself, so
                            // the caller gets a widget in either case. `context` is what the
                            // buttons act on, while `parent` owns the card.
                            return new ExaminationSummaryCard(
                                examinationCardActions(locator, context, std::move(patient), std::move(examinations)),
                                parent);
                          });
                        }),
           shell::offer(OfferKind::Hook, "examination form preview",
                        [] {
                          registerExaminationFormPreview([](ExaminationFormPreviewParams p) {
                            // The preview's parameters and the form's are separate types and are
                            // copied field by field. A field added to the preview has no effect on
                            // the form until it is copied here too.
                            ExaminationFormViewParams view;
                            view.formName = p.formName;
                            view.fields = p.fields;
                            view.textControllers = p.textControllers;
                            view.values = p.values;
                            view.onChange = p.onChange;
                            view.hint = p.hint;
                            // The form is created without a parent, so whoever receives
                            // `made.view` has to place it in a widget tree or delete it.
                            auto* form = new ExaminationFormView(std::move(view));
                            QPointer<ExaminationFormView> guarded(form);
                            ExaminationFormPreview made;
                            made.view = form;
                            // This function can be kept longer than the form lives. The guard
                            // turns null when the form is destroyed, and later calls are then
                            // ignored.
                            made.setValues = [guarded](QMap<QString, Json> values) {
                              if (guarded) guarded->setValues(std::move(values), {});
                            };
                            return made;
                          });
                        }),
           shell::offer(OfferKind::Page, "report editor", [&locator] { registerReportEditorPage(locator); }),
           shell::offer(OfferKind::Page, "therapy report", [&locator] { registerTherapyReportPage(locator); }),
           shell::offer(OfferKind::Page, "examination recording", [&locator] { registerExaminationRecordingPage(locator); }),
           shell::offer(OfferKind::Page, "examination review", [&locator] { registerExaminationReviewPage(locator); })}};
}

}  // namespace tolvane::examinations
