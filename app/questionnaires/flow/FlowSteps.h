#pragma once
// The step pages of a patient's questionnaire run and how they join the
// chain: documents to sign, personal data, anamnesis. Each kind is one
// route (PatientDocumentsRoute, PatientQuestionnaireRoute,
// PatientAnamneseRoute); this file registers those routes' pages, so a step
// page never registers its route itself. A step page plugs in with one line
// at start-up:
//
//   registerFlowStep(FlowStepKind::personalData, [](const FlowStepRequest& r) -> QWidget* {
//     return new MyPersonalDataPage(r.args, *r.host);  // built for r.args' patient only
//   });
//
// The content is placed inside a FlowStepHost, which keeps the patient-side
// rules for it (counted as open from its first show, no way back to the
// staff's screens, the window's close and Escape ask the abort question, a
// removal that is not a completion locks the device); the content counts
// nothing itself and builds its title with `args.title(...)`. The content ends
// the step through its host: `finish(true)` once it and the steps after it
// completed, `finish(false)` after its abort was confirmed; `askAbort` runs
// the abort question (the content may put its own in place with
// `setAbortQuestion`). A page that chains on opens the next step with
// `openFlowStep` and waits for it, passing a result that is not true on
// unchanged.
//
// A kind without a registered page opens the "not built" page inside the
// run; leaving it counts as an abort.
//
// UI thread only.

#include "model/Patient.h"
#include "model/StoredEnums.h"
#include "shell/page/PageFrameConfig.h"
#include "shell/routing/RouteObject.h"
#include "ui/feedback/Dialog.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane {
class SalutationService;
class ServiceLocator;
}  // namespace tolvane

namespace tolvane::access {
class AccessSessionService;
}

namespace tolvane::ui {
class ToastService;
}

namespace tolvane::questionnaires {

class PatientSideGuard;

enum class FlowStepKind { documents, personalData, anamnesis };

// The route of a kind.
QString flowStepRouteName(FlowStepKind kind);

// What every step page gets: the patient (the only one whose rows it may
// hold), its place in the run and the visit's facts.
struct FlowStepArgs {
  std::shared_ptr<const PatientWithDetails> patient;
  qint64 patientId = 0;
  int pageOffset = 1;  // flow pages before this one (the overview is the first)
  int pagesAfter = 0;  // step pages that still follow
  std::optional<QString> appointmentType;
  std::optional<qint64> prescriptionId;
  // "N/M  <text>" for this page.
  QString title(const QString& text) const;
};

class FlowStepHost;

struct FlowStepRequest {
  FlowStepArgs args;
  FlowStepHost* host = nullptr;  // the content's parent and way out
};
using FlowStepFactory = std::function<QWidget*(const FlowStepRequest& request)>;

// Registers (or, with an empty factory, removes) the page of a kind.
void registerFlowStep(FlowStepKind kind, FlowStepFactory factory);
bool hasFlowStep(FlowStepKind kind);

// The route a step of `kind` opens under.
shell::RouteObject flowStepRoute(FlowStepKind kind, const FlowStepArgs& args);

// Opens the step on the navigator of `from` and waits for it: true only
// when the step closed as completed.
QCoro::Task<bool> openFlowStep(QWidget* from, FlowStepKind kind, FlowStepArgs args);

class FlowStepHost : public QWidget {
  Q_OBJECT
 public:
  // `access` may be null (nothing counted, no lock), `salutation` too
  // (informal texts).
  FlowStepHost(FlowStepKind kind, FlowStepArgs args, access::AccessSessionService* access,
               std::shared_ptr<SalutationService> salutation = nullptr, QWidget* parent = nullptr);
  ~FlowStepHost() override;

  FlowStepKind kind() const { return kind_; }
  const FlowStepArgs& args() const { return args_; }
  QWidget* content() const { return content_; }
  // Whether the content is the "not built" page.
  bool showsNotBuilt() const { return notBuilt_; }

  // Closes the step with its result; an incomplete one locks the device
  // first.
  void finish(bool completed);
  // The content's own abort question; unset: "Fragebogen abbrechen".
  void setAbortQuestion(std::function<void()> ask) { abortQuestion_ = std::move(ask); }
  void askAbort();

 private:
  QCoro::Task<void> askDefaultAbort();

  FlowStepKind kind_;
  FlowStepArgs args_;
  QPointer<access::AccessSessionService> access_;
  std::shared_ptr<SalutationService> salutation_;
  PatientSideGuard* guard_ = nullptr;
  QWidget* content_ = nullptr;
  bool notBuilt_ = false;
  bool finished_ = false;
  bool asking_ = false;
  std::function<void()> abortQuestion_;
};

// Ends the step whose host holds `content` (through the host, which keeps
// the run's rules); false when `content` stands in no step host.
bool finishFlowStepOf(QWidget* content, bool completed);

// Ends a step page: through its host inside a run (completed only for the
// result true), else by leaving its own route with the result.
void closeStepPage(QWidget* page, const QVariant& result);
// What stands in for a step page opened without a stored patient (its rows
// would be written for patient 0): logs `logLine` and leaves its route
// after the frame.
QWidget* pageWithoutStoredPatient(QWidget* parent, const QString& logLine);

// Whether `patient` has a row of its own (a step page holds rows of it).
bool isStoredPatient(const std::shared_ptr<const PatientWithDetails>& patient);

// A step page's arguments from its route's (none: the defaults): the
// patient, the visit's facts and, where the page shows it, its place in
// the run.
template <class PageArgs, class RouteArgs>
PageArgs stepPageArgsOf(const RouteArgs* route) {
  PageArgs args;
  if (!route) return args;
  args.patient = route->patientWithDetails;
  if constexpr (requires { args.pageOffset; }) args.pageOffset = route->pageOffset;
  args.pagesAfter = route->pagesAfter;
  args.appointmentType = route->appointmentType;
  args.prescriptionId = route->prescriptionId;
  return args;
}

// What a step page shows its texts and messages with, read from `locator`
// as the page opens: the salutation in effect (informal without one) and
// the toasts (none without them).
struct StepPageServices {
  Salutation salutation = Salutation::informal;
  std::shared_ptr<ui::ToastService> toast;
  static StepPageServices from(ServiceLocator& locator);
};
// Locks the device as a step page's abort does.
// (the access session of `locator` when the page opens; none: no lock).
std::function<void()> stepDeviceLockOf(ServiceLocator& locator);

// A step page's frame: its id and title, facing the patient; "Abbrechen"
// and the way back ask `onAbort`, the primary action is `primaryLabel`.
shell::PageFrameConfig stepPageFrame(const QString& pageId, const QString& title, const QString& primaryLabel,
                                     std::function<void()> onPrimary, std::function<void()> onAbort);
// A step page's question before it aborts the questionnaire; `onConfirm`
// runs on "Ja, abbrechen".
ui::AppDialogParams stepAbortDialog(bool formal, std::function<void()> onConfirm);

// The texts of the run's abort question, in the effective salutation.
QString abortQuestionText(const SalutationService* salutation);

// Registers the pages of the three step routes (once, at start-up).
void registerFlowStepRoutes(ServiceLocator& locator);

}  // namespace tolvane::questionnaires
