/*
 * Turns the steps of a patient's questionnaire run into routes and hosts their pages. Start-up
 * fills two tables: registerFlowStep keeps a content factory per kind here, and
 * registerFlowStepRoutes hands the shell one builder per route. openFlowStep packs a step's
 * arguments into a route and suspends; the builder unpacks them into a FlowStepHost, whose
 * constructor calls the factory. The result travels back through finish, which pops the host's
 * route with a bool for the waiting opener. Content that knows just its own widget reaches the
 * host through finishFlowStepOf or closeStepPage.
 */
#include "questionnaires/flow/FlowSteps.h"

#include "access/AccessSessionService.h"
#include "core/ServiceLocator.h"
#include "questionnaires/flow/FlowRules.h"
#include "questionnaires/flow/FlowServices.h"
#include "questionnaires/flow/PatientSideGuard.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RoutePages.h"
#include "ui/Launch.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"

#include <QHash>
#include <QVBoxLayout>

namespace tolvane::questionnaires {

namespace {

QHash<int, FlowStepFactory>& factories() {
  // Built on first use, so a registration finds the table ready however early in start-up it runs.
  static QHash<int, FlowStepFactory> table;
  return table;
}

template <class RouteArgs>
FlowStepArgs stepArgsOf(const RouteArgs& a) {
  FlowStepArgs args = stepPageArgsOf<FlowStepArgs>(&a);
  // A patient without an id leaves patientId at 0.
  if (a.patientWithDetails && a.patientWithDetails->patient.id) args.patientId = *a.patientWithDetails->patient.id;
  return args;
}

template <class RouteArgs>
RouteArgs routeArgsOf(const FlowStepArgs& args) {
  RouteArgs a;
  a.patientWithDetails = args.patient;
  a.pageOffset = args.pageOffset;
  a.pagesAfter = args.pagesAfter;
  a.appointmentType = args.appointmentType;
  a.prescriptionId = args.prescriptionId;
  return a;
}

shell::RouteObject stepRouteOf(FlowStepKind kind, const FlowStepArgs& args) {
  switch (kind) {
    case FlowStepKind::documents: {
      auto a = routeArgsOf<shell::PatientDocumentsRouteArgs>(args);
      // The documents route is the one that carries the id beside the patient, so it is set on top
      // of the shared fields.
      a.patientId = args.patientId;
      return shell::PatientDocumentsRoute(std::move(a));
    }
    case FlowStepKind::personalData:
      return shell::PatientQuestionnaireRoute(routeArgsOf<shell::PatientQuestionnaireRouteArgs>(args));
    case FlowStepKind::anamnesis:
      return shell::PatientAnamneseRoute(routeArgsOf<shell::PatientAnamneseRouteArgs>(args));
  }
  // Reached just for a value outside the enum, since each case above returns.
  return shell::PatientQuestionnaireRoute(routeArgsOf<shell::PatientQuestionnaireRouteArgs>(args));
}

}  // namespace

shell::RouteObject flowStepRoute(FlowStepKind kind, const FlowStepArgs& args) { return stepRouteOf(kind, args); }

QString flowStepRouteName(FlowStepKind kind) {
  switch (kind) {
    case FlowStepKind::documents: return QString::fromLatin1(shell::PatientDocumentsRoute::kName);
    case FlowStepKind::personalData: return QString::fromLatin1(shell::PatientQuestionnaireRoute::kName);
    case FlowStepKind::anamnesis: return QString::fromLatin1(shell::PatientAnamneseRoute::kName);
  }
  return {};
}

QString FlowStepArgs::title(const QString& text) const { return flowStepTitle(pageOffset, pagesAfter, text); }

void registerFlowStep(FlowStepKind kind, FlowStepFactory factory) {
  if (factory) {
    factories().insert(int(kind), std::move(factory));
  } else {
    // Removing the entry, rather than storing an empty factory, keeps hasFlowStep a plain key
    // lookup.
    factories().remove(int(kind));
  }
}

bool hasFlowStep(FlowStepKind kind) { return factories().contains(int(kind)); }

QCoro::Task<bool> openFlowStep(QWidget* from, FlowStepKind kind, FlowStepArgs args) {
  auto pushed = shell::pushRouteFrom(from, stepRouteOf(kind, args));
  const QVariant result = co_await pushed;
  // The type is checked first because QVariant::toBool also converts other types: an int 1 would
  // otherwise count as completed. An invalid result gives false.
  co_return result.typeId() == QMetaType::Bool && result.toBool();
}

QString abortQuestionText(const SalutationService* salutation) {
  const QString informal =
      QStringLiteral("Möchtest du den Fragebogen wirklich abbrechen? Alle Eingaben werden verworfen.");
  const QString formal = QStringLiteral("Möchten Sie den Fragebogen wirklich abbrechen? Alle Eingaben werden verworfen.");
  return salutation ? salutation->pick(informal, formal) : informal;
}

FlowStepHost::FlowStepHost(FlowStepKind kind, FlowStepArgs args, access::AccessSessionService* access,
                           std::shared_ptr<SalutationService> salutation, QWidget* parent)
    : QWidget(parent), kind_(kind), args_(std::move(args)), access_(access), salutation_(std::move(salutation)) {
  setObjectName(flowStepRouteName(kind));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The guard's callback holds a QPointer, so a call after the host is gone does nothing.
  QPointer<FlowStepHost> self(this);
  guard_ = new PatientSideGuard(this, access, [self] {
    if (self) self->askAbort();
  });
  // The factory receives a host still under construction: guard_ is set by now, but content() is
  // null until the factory returns.
  FlowStepRequest request{args_, this};
  const auto it = factories().constFind(int(kind));
  // A factory may also return null; that ends in the "not built" page just like an unregistered
  // kind.
  if (it != factories().constEnd() && *it) content_ = (*it)(request);
  if (!content_) {
    // Inside the run, like any step: leaving it is an abort.
    content_ = new shell::NotBuiltPage(flowStepRouteName(kind), this);
    notBuilt_ = true;
  }
  // Takes ownership even when the factory built the page under another parent.
  content_->setParent(this);
  layout->addWidget(content_);
}

FlowStepHost::~FlowStepHost() = default;

// The first call decides the result: finished_ is set before anything else, so a second call, or
// an abort question answered late, changes nothing. Both branches tell the guard that the run has
// ended before the route is popped.
void FlowStepHost::finish(bool completed) {
  if (finished_) return;
  finished_ = true;
  if (completed) {
    guard_->markEnded();
  } else {
    // Locked before the pages of the run close in turn.
    lockDeviceAfterQuestionnaire(access_);
    guard_->markEnded();
  }
  shell::Navigator* navigator = shell::navigatorOf(this);
  // Pops while this step is the top page and at no other time, so a page lying above it is not
  // closed in its place.
  if (navigator && navigator->topPage() == this) navigator->pop(QVariant(completed));
}

// Tries three ways out in order: the surrounding host, the navigator when this page is on top,
// then the general close, which passes no result on. Inside a host the result is reduced to a
// bool, so anything but a true bool ends the step as aborted.
void closeStepPage(QWidget* page, const QVariant& result) {
  if (finishFlowStepOf(page, result.typeId() == QMetaType::Bool && result.toBool())) return;
  if (shell::Navigator* navigator = shell::navigatorOf(page); navigator && navigator->topPage() == page)
    navigator->pop(result);
  else
    ui::closeCurrentRoute(page);
}

QWidget* pageWithoutStoredPatient(QWidget* parent, const QString& logLine) {
  log(logLine);
  auto* empty = new QWidget(parent);
  // Leaving waits for the frame because the widget must first be returned to the caller and placed
  // before it has a route to leave.
  ui::runAfterFrame(empty, [empty] { ui::closeCurrentRoute(empty); });
  return empty;
}

bool isStoredPatient(const std::shared_ptr<const PatientWithDetails>& patient) {
  return patient && patient->patient.id && *patient->patient.id > 0;
}

StepPageServices StepPageServices::from(ServiceLocator& locator) {
  StepPageServices services;
  // The salutation is copied as a value here, so a page keeps the one in effect when it opened.
  // Unregistered services leave the defaults.
  if (locator.isRegistered<SalutationService>()) services.salutation = locator.get<SalutationService>()->salutation();
  if (locator.isRegistered<ui::ToastService>()) services.toast = locator.get<ui::ToastService>();
  return services;
}

std::function<void()> stepDeviceLockOf(ServiceLocator& locator) {
  // An empty callable instead of a null function lets callers invoke the result without a check.
  if (!locator.isRegistered<access::AccessSessionService>()) return [] {};
  // A weak pointer, so a page holding the callback does not keep the session alive; once the
  // session is gone the call does nothing.
  std::weak_ptr<access::AccessSessionService> weak = locator.get<access::AccessSessionService>();
  return [weak] {
    if (auto access = weak.lock()) access->autoLock();
  };
}

// Climbs the parents and ends the nearest host. The search starts above `content`, so passing the
// host itself does not find it. True means that a host was found, even if it had already finished.
bool finishFlowStepOf(QWidget* content, bool completed) {
  for (QWidget* w = content ? content->parentWidget() : nullptr; w; w = w->parentWidget())
    if (auto* host = qobject_cast<FlowStepHost*>(w)) {
      host->finish(completed);
      return true;
    }
  return false;
}

void FlowStepHost::askAbort() {
  // asking_ is raised by the default question alone; a question set with setAbortQuestion runs
  // again on each call until the step is finished and has to handle repeats itself.
  if (finished_ || asking_) return;
  if (abortQuestion_) {
    abortQuestion_();
    return;
  }
  ui::launch(askDefaultAbort(), this);
}

QCoro::Task<void> FlowStepHost::askDefaultAbort() {
  QPointer<FlowStepHost> self(this);
  asking_ = true;
  ui::AppDialogParams params;
  params.title = QStringLiteral("Fragebogen abbrechen");
  params.message = abortQuestionText(salutation_.get());
  params.confirmLabel = QStringLiteral("Ja, abbrechen");
  params.cancelLabel = QStringLiteral("Weitermachen");
  params.destructive = true;
  auto shown = ui::showAppDialog(this, std::move(params));
  const std::optional<bool> answer = co_await shown;
  // The host can be destroyed while the dialog is open, so no member may be touched before this
  // check.
  if (!self) co_return;
  asking_ = false;
  // Dismissing the dialog gives no answer and counts like "Weitermachen". asking_ is already
  // cleared, so the question can be asked again.
  if (answer == true) finish(false);
}

void registerFlowStepRoutes(ServiceLocator& locator) {
  // Holds the locator by reference: it must outlive the registered builders. Session and
  // salutation are looked up anew for each page.
  const auto build = [&locator](FlowStepKind kind, FlowStepArgs args, QWidget* parent) -> QWidget* {
    return new FlowStepHost(kind, std::move(args), accessOf(locator), salutationOf(locator), parent);
  };
  shell::registerRoutePage(QString::fromLatin1(shell::PatientDocumentsRoute::kName),
                           [build](const shell::RoutePageRequest& r) -> QWidget* {
                             FlowStepArgs args;
                             if (const auto* a = r.route.argsAs<shell::PatientDocumentsRouteArgs>()) {
                               args = stepArgsOf(*a);
                               // The route's own id replaces the one taken from the patient, so
                               // the step has an id even when the route carries no patient
                               // details.
                               args.patientId = a->patientId;
                             }
                             return build(FlowStepKind::documents, std::move(args), r.parent);
                           });
  shell::registerRoutePage(QString::fromLatin1(shell::PatientQuestionnaireRoute::kName),
                           [build](const shell::RoutePageRequest& r) -> QWidget* {
                             FlowStepArgs args;
                             if (const auto* a = r.route.argsAs<shell::PatientQuestionnaireRouteArgs>())
                               args = stepArgsOf(*a);
                             return build(FlowStepKind::personalData, std::move(args), r.parent);
                           });
  shell::registerRoutePage(QString::fromLatin1(shell::PatientAnamneseRoute::kName),
                           [build](const shell::RoutePageRequest& r) -> QWidget* {
                             FlowStepArgs args;
                             if (const auto* a = r.route.argsAs<shell::PatientAnamneseRouteArgs>())
                               args = stepArgsOf(*a);
                             return build(FlowStepKind::anamnesis, std::move(args), r.parent);
                           });
}

shell::PageFrameConfig stepPageFrame(const QString& pageId, const QString& title, const QString& primaryLabel,
                                     std::function<void()> onPrimary, std::function<void()> onAbort) {
  shell::PageFrameConfig config;
  config.pageId = pageId;
  config.pageTitle = title;
  config.patientFacing = true;
  // Copies onAbort into the action; this has to come before the move into onBack below, which
  // leaves onAbort unspecified.
  config.actions << shell::PageFrameAction{QStringLiteral("Abbrechen"), onAbort, ui::icons::close};
  config.primaryLabel = primaryLabel;
  config.onPrimary = std::move(onPrimary);
  config.onBack = std::move(onAbort);
  return config;
}

// Words the question as abortQuestionText does, but picks by a flag, for pages that hold a
// Salutation value instead of the service.
ui::AppDialogParams stepAbortDialog(bool formal, std::function<void()> onConfirm) {
  ui::AppDialogParams params;
  params.title = QStringLiteral("Fragebogen abbrechen");
  params.message = formal
                       ? QStringLiteral("Möchten Sie den Fragebogen wirklich abbrechen? Alle Eingaben werden verworfen.")
                       : QStringLiteral("Möchtest du den Fragebogen wirklich abbrechen? Alle Eingaben werden verworfen.");
  params.confirmLabel = QStringLiteral("Ja, abbrechen");
  params.cancelLabel = QStringLiteral("Weitermachen");
  params.onConfirm = std::move(onConfirm);
  return params;
}

}  // namespace tolvane::questionnaires
