/*
 * Shows the anamnesis step to a patient and saves the answers. Answers live in the view model:
 * widgets report edits to it, its changed signal calls render(), and render() either rebuilds the
 * scrolled body or updates a few widgets in place, depending on a key made from the state. The
 * primary button checks required fields, saves in a coroutine and closes the page; aborting asks
 * first, locks the device where a lock is given and closes without a result. Both ways end in
 * finish(), which acts once. The complaint cards come from makeComplaintEditorCard and are tied to
 * the view model by their index.
 */
#include "questionnaires/anamnesis/PatientAnamnesePage.h"
#include "questionnaires/anamnesis/ComplaintEditorCard.h"
#include "questionnaires/flow/FlowSteps.h"

#include "access/AccessSessionService.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/services/UsageEvents.h"
#include "records/anamnesis/AnamnesisFormRenderer.h"
#include "shell/page/PageFrame.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/RoutePages.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/drawing/DrawingControls.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/TextController.h"
#include "ui/feedback/Toast.h"
#include "ui/routes/Routes.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Icons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace tolvane::questionnaires {

PatientAnamnesePage::PatientAnamnesePage(PatientAnamnesePageArgs args, PatientAnamneseViewModel::Sources sources,
                                         std::shared_ptr<ui::ToastService> toast, Salutation salutation,
                                         QWidget* parent)
    : QWidget(parent), args_(std::move(args)), formal_(salutation == Salutation::formal) {
  setObjectName(QStringLiteral("patient-anamnese"));
  // Reads args_ and not args, which was already moved from in the initialiser list. The page
  // becomes the view model's parent, so the model is deleted along with the page.
  viewModel_ = new PatientAnamneseViewModel(args_.patient, args_.appointmentType, args_.prescriptionId, std::move(sources),
                                    std::move(toast));
  viewModel_->setParent(this);
  viewModel_->setContext(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea;
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setObjectName(QStringLiteral("patient-anamnese-scroll"));
  scroll_->viewport()->setAutoFillBackground(false);
  scroll_->setAutoFillBackground(false);

  // The frame's buttons hold the page through a QPointer, so a press that arrives after the page
  // is gone does nothing.
  QPointer<PatientAnamnesePage> self(this);
  shell::PageFrameConfig config = stepPageFrame(
      QStringLiteral("patient-anamnese"), title(), primaryLabel(),
      [self] {
        if (self) self->pressPrimary();
      },
      [self] {
        if (self) self->pressAbort();
      });
  // The arrow goes with the label "Weiter": it appears only if further pages follow this one.
  if (args_.pagesAfter > 0) config.primaryIcon = ui::icons::arrowForward;
  config.pageBody = scroll_;
  outer->addWidget(new shell::PageFrame(std::move(config), nullptr, this));
  // Connected before the first render() so that no change is missed in between. From here on the
  // signal is the one trigger for showing new state; resizing rebuilds separately.
  connect(viewModel_, &ui::ViewModelBase::changed, this, [this] { render(); });
  render();
}

// Runs before the base class deletes the children, so the view model still exists at this point.
PatientAnamnesePage::~PatientAnamnesePage() { viewModel_->dispose(); }

// Pages before this one, this one and those after it make up the total: with pageOffset 1 and
// pagesAfter 1 the title reads "2/3  Anamnese".
QString PatientAnamnesePage::title() const {
  return QStringLiteral("%1/%2  Anamnese").arg(args_.pageOffset + 1).arg(args_.pageOffset + args_.pagesAfter + 1);
}

QString PatientAnamnesePage::primaryLabel() const {
  return args_.pagesAfter == 0 ? QStringLiteral("Fertig") : QStringLiteral("Weiter");
}

ui::AppDialog* PatientAnamnesePage::abortDialog() const { return abortDialog_.data(); }

records::AnamnesisFormRenderer* PatientAnamnesePage::formRenderer() const { return renderer_.data(); }

// Empty while the body shows the built-in questions, since the progress bar exists only for a form
// with custom fields.
QString PatientAnamnesePage::answeredText() const { return progress_ ? progress_->text() : QString(); }

// Gives null for an index without a card, for instance when the complaints section is not shown.
ui::DrawingPad* PatientAnamnesePage::bodyMap(int index) const { return pads_.value(index).data(); }

// Anything a card or section fixes at build time has to be in this key, or it stays outdated on
// screen. Moving the pain level from 5 to 6 leaves the key the same and render() writes "6 / 10";
// choosing another duration changes it and the body is rebuilt. Typed texts are left out on
// purpose of the update path: their controllers carry them, so typing does not replace the field
// in use.
QString PatientAnamnesePage::structureKey() const {
  // What needs the body built again; the markings' points and the pain
  // levels are updated in place, so a stroke or a slider drag goes on.
  const PatientAnamneseState& s = viewModel_->state();
  QStringList parts;
  parts << QString::number(s.complaints.size()) << QString::number(s.showComplaints)
        << QString::number(s.customFields.size()) << s.formName << s.conditions.join(QLatin1Char(','))
        << s.activityLevel;
  for (const ComplaintEntry& c : s.complaints)
    parts << QString::number(c.strokes.isEmpty()) + c.duration + c.painCharacters.join(QLatin1Char(',')) +
                 QString::number(c.operated);
  return parts.join(QLatin1Char('\n'));
}

void PatientAnamnesePage::render() {
  // The key holds at least five line breaks and is never empty, so an empty structure_ always
  // leads to a build on the first call. It is stored before rebuilding, so a repeated call with
  // the same state takes the path below.
  const QString key = structureKey();
  if (key != structure_) {
    structure_ = key;
    rebuildBody();
    return;
  }
  const PatientAnamneseState& s = viewModel_->state();
  // Cards are matched by position. value(i) yields null where no card was built, so hidden
  // complaints are skipped.
  for (int i = 0; i < s.complaints.size(); ++i) {
    if (ui::DrawingPad* pad = pads_.value(i)) pad->setPoints(s.complaints[i].strokes);
    if (ui::AppText* value = painValues_.value(i)) value->setText(QString::number(s.complaints[i].painLevel) + " / 10");
  }
  if (renderer_) renderer_->setAnswers(s.customValues, s.missingCustomFieldIds);
  if (progress_) progress_->setAnswers(s.customValues);
}

// wide_ and narrow_ hold the layout of the last build, so a rebuild happens only when a limit is
// crossed: going from 850 to 920 px rebuilds, going on to 1000 px does not.
void PatientAnamnesePage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The complaint cards stand side by side from 900 px on.
  // Under 600 px the complaints' hint moves into the card's subtitle.
  if ((width() >= 900) != wide_ || (width() < 600) != narrow_) rebuildBody();
}

void PatientAnamnesePage::rebuildBody() {
  // Remembered because the new body would otherwise start at the top, throwing the patient back
  // after each chip or choice.
  const int offset = scroll_->verticalScrollBar()->value();
  wide_ = width() >= 900;
  narrow_ = width() < 600;
  // Cleared before the cards are built, as complaintCard() appends to both lists and the position
  // in them must equal the complaint's index.
  pads_.clear();
  painValues_.clear();
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(16);
  const PatientAnamneseState& s = viewModel_->state();
  if (s.showComplaints) column->addWidget(complaintsSection());
  // Custom fields replace the two built-in sections on conditions and lifestyle; the complaints
  // above depend on their own flag and can appear with either.
  if (!s.customFields.isEmpty()) {
    records::AnamnesisFormRendererParams params;
    params.title = s.formName;
    params.fields = s.customFields;
    params.textControllers = viewModel_->customTextControllers();
    params.answers = s.customValues;
    params.missingRequired = s.missingCustomFieldIds;
    QPointer<PatientAnamneseViewModel> viewModel(viewModel_);
    // Form callbacks go to the view model through a QPointer, as do those of the built-in
    // sections, so a late signal from an old widget does not reach a deleted model.
    params.onChanged = [viewModel](const QString& id, Json value) {
      if (viewModel) viewModel->setCustomValue(id, std::move(value));
    };
    // How far the form is answered, in its short wording.
    auto* progress = new records::AnswerProgressBar(s.customFields, viewModel_->customTextControllers(), s.customValues,
                                                    false);
    progress->setObjectName(QStringLiteral("anamnese-progress"));
    progress_ = progress;
    column->addWidget(progress);
    auto* renderer = new records::AnamnesisFormRenderer(std::move(params));
    renderer_ = renderer;
    column->addWidget(renderer);
  } else {
    // The former form widgets still exist until their deferred deletion. Without this reset,
    // render() and pressPrimary() could go on using widgets of the old body.
    renderer_ = nullptr;
    progress_ = nullptr;
    column->addWidget(conditionsSection());
    column->addWidget(lifestyleSection());
  }
  column->addStretch(1);
  // A rebuild can be started by a control inside the old body whose signal is still being handled,
  // so that body is deleted later and not at once. Taking it out first matters too: setWidget
  // would delete a widget still in place immediately.
  if (QWidget* old = scroll_->takeWidget()) old->deleteLater();
  scroll_->setWidget(content);
  content->setAutoFillBackground(false);  // setWidget turns it on
  // Comes after setWidget, once the new body has set the scroll range. The bar limits the value to
  // that range, so a body that became shorter ends at its bottom.
  scroll_->verticalScrollBar()->setValue(offset);
}

QWidget* PatientAnamnesePage::complaintsSection() {
  auto* body = new QWidget;
  auto* l = new QVBoxLayout(body);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(12);
  const int count = int(viewModel_->state().complaints.size());
  for (int i = 0; i < count; ++i) l->addWidget(complaintCard(i, count));
  QPointer<PatientAnamneseViewModel> viewModel(viewModel_);
  auto* add = new QPushButton(QStringLiteral("Weitere Beschwerde erstellen"));
  add->setObjectName(QStringLiteral("complaint-add"));
  connect(add, &QPushButton::clicked, this, [viewModel] {
    if (viewModel) viewModel->addComplaint();
  });
  l->addWidget(add);
  const QString hint = formal_ ? QStringLiteral("Markieren Sie die betroffene Stelle am Körper")
                               : QStringLiteral("Markiere die betroffene Stelle am Körper");
  // On a narrow page the hint is the card's subtitle; otherwise it is inserted at position 0,
  // above the cards already added, and the section gets an empty hint so that it does not appear
  // twice.
  if (narrow_) return anamnesisSection(QStringLiteral("Beschwerden"), hint, body);
  // Wider, the hint is a dimmed line of text under the title.
  ui::TextOptions dimmed;
  dimmed.color = ui::withOpacity(ui::currentAppTheme().colors.onSurface, 0.7);
  auto* line = new ui::AppText(hint, dimmed);
  line->setObjectName(QStringLiteral("complaints-hint"));
  l->insertWidget(0, line);
  return anamnesisSection(QStringLiteral("Beschwerden"), QString(), body);
}

// The callbacks capture the index, not the entry. That holds because adding or removing a
// complaint changes the count in structureKey(), which rebuilds every card with its new index.
QWidget* PatientAnamnesePage::complaintCard(int i, int count) {
  QPointer<PatientAnamneseViewModel> viewModel(viewModel_);
  ComplaintEditorCardParams p;
  p.index = i;
  p.count = count;
  p.entry = viewModel_->state().complaints.at(i);
  p.description = viewModel_->description(i);
  p.wide = wide_;
  p.onPoint = [viewModel, i](std::optional<QPointF> point) {
    if (viewModel) viewModel->addBodyPoint(i, point);
  };
  p.onClear = [viewModel, i] {
    if (viewModel) viewModel->clearBodyMarking(i);
  };
  p.onDuration = [viewModel, i](const QString& v) {
    if (viewModel) viewModel->setDuration(i, v);
  };
  p.onPainLevel = [viewModel, i](int v) {
    if (viewModel) viewModel->setPainLevel(i, v);
  };
  p.onPainCharacter = [viewModel, i](const QString& o) {
    if (viewModel) viewModel->togglePainCharacter(i, o);
  };
  p.onOperated = [viewModel, i](bool on) {
    if (viewModel) viewModel->setOperated(i, on);
  };
  // The last remaining complaint cannot be deleted: without onDelete the card leaves out its
  // button.
  if (count >= 2)
    p.onDelete = [viewModel, i] {
      if (viewModel) viewModel->removeComplaint(i);
    };
  const ComplaintEditorCard made = makeComplaintEditorCard(std::move(p));
  // Appended in the order in which complaintsSection() builds the cards, which render() and
  // bodyMap() rely on.
  pads_ << made.bodyMap;
  painValues_ << made.painValue;
  return made.card;
}

QWidget* PatientAnamnesePage::conditionsSection() {
  QPointer<PatientAnamneseViewModel> viewModel(viewModel_);
  auto* body = new QWidget;
  auto* l = new QVBoxLayout(body);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(anamnesisLabel(QStringLiteral("Vorerkrankungen")));
  // The options depend on the patient, the pressed chips on the state. As the conditions are part
  // of structureKey(), a toggle that changes them rebuilds this section.
  l->addWidget(anamnesisChips(conditionOptions(viewModel_->patientIsFemale()), viewModel_->state().conditions,
                     QStringLiteral("condition"), [viewModel](const QString& o) {
                       if (viewModel) viewModel->toggleCondition(o);
                     }));
  l->addWidget(anamnesisTextField(viewModel_->otherConditions(), QStringLiteral("Sonstiges (optional)"),
                         QStringLiteral("conditions-other")));
  l->addWidget(anamnesisTextField(viewModel_->medications(), QStringLiteral("Medikamente (optional)"),
                         QStringLiteral("medications")));
  return anamnesisSection(QStringLiteral("Vorerkrankungen"), QStringLiteral("Mehrfachauswahl möglich"), body);
}

QWidget* PatientAnamnesePage::lifestyleSection() {
  QPointer<PatientAnamneseViewModel> viewModel(viewModel_);
  auto* body = new QWidget;
  auto* l = new QVBoxLayout(body);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(anamnesisTextField(viewModel_->occupation(), QStringLiteral("Beruf"), QStringLiteral("occupation")));
  l->addWidget(anamnesisLabel(QStringLiteral("Überwiegende Tätigkeit")));
  l->addWidget(anamnesisChoice(activityLevelOptions(), viewModel_->state().activityLevel, QStringLiteral("Bitte auswählen"),
                      QStringLiteral("activity-level"), [viewModel](const QString& v) {
                        if (viewModel) viewModel->setActivityLevel(v);
                      }));
  l->addWidget(anamnesisTextField(viewModel_->sport(), QStringLiteral("Sport / Freizeitaktivitäten (optional)"),
                         QStringLiteral("sport")));
  return anamnesisSection(QStringLiteral("Beruf & Lebensweise"), QString(), body);
}

void PatientAnamnesePage::pressPrimary() {
  // With answers missing, nothing is saved. The page scrolls to the first open question, keeping
  // 80 px of vertical margin around it, and the toast states how many are missing. The built-in
  // questions have no renderer, hence the test.
  const QStringList missing = viewModel_->checkRequiredFields();
  if (!missing.isEmpty()) {
    if (renderer_)
      if (QWidget* first = renderer_->questionWidget(missing.first())) scroll_->ensureWidgetVisible(first, 0, 80);
    viewModel_->toasts().showPermissionDenied(this, missingRequiredToast(int(missing.size())));
    return;
  }
  ui::launch(saveAndClose(QPointer<PatientAnamnesePage>(this)), this);
}

// Takes the page as a QPointer because it can be closed while the save is awaited; page and view
// model are therefore tested again afterwards. Without an outcome the coroutine ends and leaves
// the page as it is.
QCoro::Task<void> PatientAnamnesePage::saveAndClose(QPointer<PatientAnamnesePage> page) {
  if (!page || page->closing_) co_return;
  QPointer<PatientAnamneseViewModel> viewModel(page->viewModel_);
  QCoro::Task<std::optional<AnamnesisSaver::Outcome>> saving = viewModel->save();
  const std::optional<AnamnesisSaver::Outcome> outcome = co_await std::move(saving);
  if (!outcome || !page) co_return;
  ui::ToastService* toast = viewModel ? &viewModel->toasts() : nullptr;
  switch (*outcome) {
    // The page stays open with its answers, so the patient can press the button again.
    case AnamnesisSaver::Outcome::failed:
      if (toast) toast->showError(page.data(), QStringLiteral("Speichern fehlgeschlagen. Bitte erneut versuchen."));
      co_return;
    // The answers themselves are stored, so this warns and then closes the page as completed.
    case AnamnesisSaver::Outcome::savedWithoutPrescriptionMark:
      if (toast)
        toast->showWarning(page.data(), QStringLiteral("Anamnese gespeichert; die Verordnung wurde nicht gefunden."));
      break;
    case AnamnesisSaver::Outcome::saved:
    case AnamnesisSaver::Outcome::busy: break;
  }
  page->finish(true);
}

void PatientAnamnesePage::pressAbort() {
  // Keeps a second press from stacking another dialog while one exists.
  if (abortDialog_) return;
  QPointer<PatientAnamnesePage> self(this);
  abortDialog_ = ui::AppDialog::open(this, stepAbortDialog(formal_, [self] {
    if (!self) return;
    // The device is locked before the page closes, so the lock is requested while the page and its
    // arguments still exist.
    if (self->args_.lockDevice) self->args_.lockDevice();
    self->finish(false);
  }));
}

// closing_ makes the first call win. If the patient confirms the abort while a save is still
// running, the later finish(true) has no effect and finished is emitted once. Completion passes
// true as the page's result, an abort an invalid QVariant.
void PatientAnamnesePage::finish(bool completed) {
  if (closing_) return;
  closing_ = true;
  Q_EMIT finished(completed);
  closeStepPage(this, completed ? QVariant(true) : QVariant());
}

// Serves both the route and the flow step. A patient who is not stored gets a substitute page and
// no view model is created. The device lock is added here from the locator, as it is not taken
// from the route's arguments.
QWidget* patientAnamnesePageFor(ServiceLocator& locator, const shell::RoutePageRequest& r) {
  auto args = stepPageArgsOf<PatientAnamnesePageArgs>(r.route.argsAs<shell::PatientAnamneseRouteArgs>());
  if (!isStoredPatient(args.patient))
    return pageWithoutStoredPatient(r.parent,
                                    QStringLiteral("❌ Anamnese ohne gespeicherten Patienten: Seite nicht geöffnet"));
  args.lockDevice = stepDeviceLockOf(locator);
  StepPageServices services = StepPageServices::from(locator);
  return new PatientAnamnesePage(std::move(args), PatientAnamneseViewModel::Sources::from(locator), std::move(services.toast),
                                services.salutation, r.parent);
}

}  // namespace tolvane::questionnaires
