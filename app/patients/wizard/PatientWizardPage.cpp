/*
 * Shows the wizard as one page: header, progress bar, the current step and a bar of buttons,
 * redrawn by render() from the view model's state. Buttons and Enter either move the view model on
 * or call finish(), which runs finishPatientWizard and lets it replace this page by the next
 * route. The model's saving state and the page's own creatingAppointment_ together block leaving
 * meanwhile. Step pages come from a registry that is copied when a page is constructed, so later
 * registrations do not reach an open page.
 */
#include "patients/wizard/PatientWizardPage.h"

#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "db/TableDaos.h"
#include "model/EnumInfo.h"
#include "patients/FirstNameDirectory.h"
#include "patients/detail/PatientDetailRules.h"
#include "patients/wizard/PatientWizardFinish.h"
#include "shell/WindowCaptionBar.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RoutePages.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/components/Components.h"
#include "ui/feedback/Dialog.h"
#include "ui/fields/NameCompletion.h"
#include "ui/guide/TolObstruction.h"
#include "ui/keyboard/ShortcutRegistry.h"
#include "ui/layout/Layout.h"
#include "ui/routes/Routes.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Motion.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLayout>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QVBoxLayout>

#include <map>

namespace tolvane::patients {

namespace {

constexpr int kStepAreaMaxWidth = 680;
constexpr int kFadeMs = 250;

// The map is created on first use, so a registration works even if it runs during static
// initialisation, whatever the order of the source files.
std::map<PatientWizardStep, WizardStepPageBuilder>& stepPages() {
  static std::map<PatientWizardStep, WizardStepPageBuilder> pages;
  return pages;
}

// Buttons side by side, wrapped into further rows when the width is not
// enough, each row centred.
class CentredRowsLayout : public QLayout {
 public:
  CentredRowsLayout(int hGap, int vGap, QWidget* parent) : QLayout(parent), hGap_(hGap), vGap_(vGap) {
    setContentsMargins(0, 0, 0, 0);
  }
  // A QLayout subclass has to delete its own items. The loop ends because takeAt(0) gives null
  // once the list is empty.
  ~CentredRowsLayout() override {
    while (QLayoutItem* item = takeAt(0)) delete item;
  }
  void addItem(QLayoutItem* item) override { items_.append(item); }
  int count() const override { return int(items_.size()); }
  // QList::value gives null for an index outside the list, which is how Qt's own loops over a
  // layout find the end.
  QLayoutItem* itemAt(int i) const override { return items_.value(i); }
  QLayoutItem* takeAt(int i) override { return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr; }
  // The wish is one single row: widths 100, 80 and 60 with a gap of 12 give 100 + 92 + 72 = 264,
  // and the tallest item gives the height.
  QSize sizeHint() const override {
    int w = 0, h = 0;
    for (QLayoutItem* item : items_) {
      w += item->sizeHint().width() + (w > 0 ? hGap_ : 0);
      h = std::max(h, item->sizeHint().height());
    }
    return {w, h};
  }
  // Only the largest single item counts, so the bar can be narrowed until each button stands in a
  // row of its own.
  QSize minimumSize() const override {
    QSize s;
    for (QLayoutItem* item : items_) s = s.expandedTo(item->minimumSize());
    return s;
  }
  bool hasHeightForWidth() const override { return true; }
  // Runs the same arithmetic as setGeometry without moving anything, so the height asked for
  // matches the rows that are drawn later.
  int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
  void setGeometry(const QRect& r) override {
    QLayout::setGeometry(r);
    arrange(r, true);
  }

 private:
  // Splits the items into rows first and places them second, since a row can be centred only when
  // its full width is known. Example with width 200, gaps 12 and 8, items 100, 80 and 60 wide and
  // 30 high: the first two take 192, the third would need 264 and wraps. The rows start at 4 and
  // 70, and the returned height is 68.
  int arrange(const QRect& r, bool apply) const {
    QList<QList<QLayoutItem*>> rows{{}};
    int x = 0;
    for (QLayoutItem* item : items_) {
      // Items of hidden widgets report themselves as empty and take neither space nor a gap.
      if (item->isEmpty()) continue;
      const int w = item->sizeHint().width();
      // A break needs something in the row already, so an item wider than the whole area still
      // gets a row instead of leaving an empty one before it.
      if (!rows.last().isEmpty() && x + hGap_ + w > r.width()) {
        rows.append(QList<QLayoutItem*>());
        x = 0;
      }
      x += (rows.last().isEmpty() ? 0 : hGap_) + w;
      rows.last().append(item);
    }
    int y = r.y();
    for (const auto& row : rows) {
      if (row.isEmpty()) continue;
      int rowWidth = 0, rowHeight = 0;
      for (QLayoutItem* item : row) {
        rowWidth += item->sizeHint().width() + (rowWidth > 0 ? hGap_ : 0);
        rowHeight = std::max(rowHeight, item->sizeHint().height());
      }
      // A row wider than the area starts at the left edge rather than at a negative offset.
      int left = r.x() + std::max(0, (r.width() - rowWidth) / 2);
      for (QLayoutItem* item : row) {
        if (apply) item->setGeometry(QRect(QPoint(left, y), item->sizeHint()));
        left += item->sizeHint().width() + hGap_;
      }
      y += rowHeight + vGap_;
    }
    // Each row added a gap below itself, so the last one is taken off again. Without any visible
    // item this would be below zero, hence the max.
    return std::max(0, y - vGap_ - r.y());
  }

  QList<QLayoutItem*> items_;
  int hGap_;
  int vGap_;
};

// Takes a drawn widget out of the page at once (its layout slot and the
// child list); the object itself goes after the event that may still be
// running in it, such as the click that led here.
void dropWidget(QWidget* w) {
  if (!w) return;
  w->hide();
  w->setParent(nullptr);
  w->deleteLater();
}

// The question of a step whose page is not registered yet.
QWidget* questionPage(PatientWizardStep step, QWidget* parent) {
  auto* page = new QWidget(parent);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 24, 0, 24);
  ui::TextOptions centred;
  centred.align = Qt::AlignHCenter;
  layout->addWidget(new ui::ThemedText(ui::TextRole::headline, wizardStepQuestion(step), centred, page));
  return page;
}

// Turns the route's arguments into the view model's inputs. Without active prescriptions in the
// route it returns early with an empty list; without the two local tables the prescriptions are
// passed on with no treatments.
PatientWizardInputs inputsFrom(ServiceLocator& locator, const shell::PatientWizardRouteArgs& args) {
  PatientWizardInputs in;
  in.initialName = args.initialName;
  if (args.patient) {
    PatientWithDetails p;
    p.patient = *args.patient;
    in.patient = p;
  }
  in.preSelectedStart = args.preSelectedStart;
  in.preSelectedTherapistId = args.preSelectedTherapistId;
  if (!args.activePrescriptions) return in;
  // The route hands the prescriptions without their treatments: those come
  // from the local tables, so that an entry that has them skips the step.
  QList<PrescriptionTreatment> links;
  // Indexed by id, so that each link below finds its treatment without searching the list.
  QHash<qint64, Treatment> treatments;
  if (locator.isRegistered<db::PrescriptionTreatmentDao>() && locator.isRegistered<db::TreatmentDao>()) {
    links = locator.get<db::PrescriptionTreatmentDao>()->findAll();
    for (const Treatment& t : locator.get<db::TreatmentDao>()->findAll())
      if (t.id) treatments.insert(*t.id, t);
  }
  for (const Prescription& rx : *args.activePrescriptions) {
    PrescriptionWithDetails details;
    details.prescription = rx;
    for (const PrescriptionTreatment& link : links) {
      // A link whose treatment is not in the local table is skipped. A prescription with only such
      // links therefore counts as one without treatments.
      if (!rx.id || link.prescriptionId != *rx.id || !treatments.contains(link.treatmentId)) continue;
      details.treatments.append(treatments.value(link.treatmentId));
      details.treatmentCounts.insert(link.treatmentId, link.count);
    }
    in.activePrescriptions.append(details);
  }
  return in;
}

}  // namespace

// An empty builder removes the registration; pages constructed after that show the plain question
// for the step.
void registerPatientWizardStepPage(PatientWizardStep step, WizardStepPageBuilder builder) {
  if (builder)
    stepPages()[step] = std::move(builder);
  else
    stepPages().erase(step);
}

// There is no default label, so a compiler with switch warnings on can point out a step that has
// no text yet. The empty text at the end serves only values outside the enum.
QString wizardStepQuestion(PatientWizardStep step) {
  switch (step) {
    case PatientWizardStep::name: return QStringLiteral("Wie heißt der Patient?");
    case PatientWizardStep::contact: return QStringLiteral("Wie erreichst du den Patienten?");
    case PatientWizardStep::noActivePrescription: return QStringLiteral("Kein aktives Rezept gefunden");
    case PatientWizardStep::prescriptionForm: return QStringLiteral("Was für ein Rezept ist das?");
    case PatientWizardStep::prescriptions: return QStringLiteral("Wie viele Termine hat das Rezept?");
    case PatientWizardStep::treatments: return QStringLiteral("Welche Behandlungen stehen darauf?");
    case PatientWizardStep::therapists: return QStringLiteral("Bei wem wird behandelt?");
    case PatientWizardStep::availability: return QStringLiteral("Wann kann der Patient?");
  }
  return {};
}

// For a new patient the preselected start changes only the label of the finish button; for a given
// patient it changes the titles too. The values have to stay in the member order of
// WizardCaseTexts.
WizardCaseTexts wizardCaseTexts(bool hasPatient, bool hasPreselectedStart) {
  if (!hasPatient)
    return {QStringLiteral("Patient erstellen"), QStringLiteral("Neuer Patient"),
            hasPreselectedStart ? QStringLiteral("Patient und Termin erstellen")
                                : QStringLiteral("Erstellen und Termine planen"),
            QStringLiteral("Wird erstellt …")};
  if (!hasPreselectedStart)
    return {QStringLiteral("Termine vorbereiten"), QStringLiteral("Termine planen"), QStringLiteral("Termine planen"),
            QStringLiteral("Wird übernommen …")};
  return {QStringLiteral("Termin erstellen"), QStringLiteral("Termin erstellen"), QStringLiteral("Termin erstellen"),
          QStringLiteral("Wird übernommen …")};
}

// The index counts from 0, so the first of four steps shows 0.25 and the last 1.0. No steps at all
// count as done; the clamp holds an index outside the list within the bar.
double wizardProgress(int stepIndex, qsizetype stepCount) {
  if (stepCount <= 0) return 1.0;
  return std::clamp(double(stepIndex + 1) / double(stepCount), 0.0, 1.0);
}

// Builds the frame that stays for the page's lifetime; the step page, "Abbrechen" and the action
// buttons are put in by render(). model() is used directly only after build() has been given the
// factory.
PatientWizardPage::PatientWizardPage(ServiceLocator& locator, const shell::PatientWizardRouteArgs& args,
                                     QWidget* parent)
    : ViewModelPageOf(parent), locator_(locator), args_(args) {
  setObjectName(QString::fromLatin1(shell::PatientWizardRoute::kName));
  for (const auto& [step, builder] : stepPages()) builders_.insert(step, builder);
  names_ = locator.isRegistered<ui::FirstNameSource>() ? locator.get<ui::FirstNameSource>()
                                                       : std::make_shared<FirstNameDirectory>();
  const WizardCaseTexts texts = wizardCaseTexts(args.patient != nullptr, args.preSelectedStart.has_value());

  auto* body = new QWidget;
  auto* outer = new QVBoxLayout(body);
  outer->setContentsMargins(16, 12, 16, 12);
  outer->setSpacing(12);

  header_ = new QWidget(body);
  auto* headerLayout = new QHBoxLayout(header_);
  // The window's caption controls lie over the top-right corner: the
  // header's "Abbrechen" ends left of them, or a click on it would move,
  // maximise or close the window.
  headerLayout->setContentsMargins(0, 0, shell::captionClearance(this, 16), 0);
  headerLayout->setSpacing(12);
  headerLayout->addWidget(new ui::AppIcon(ui::icons::person, 28, std::nullopt, header_));
  headerLayout->addWidget(new ui::ThemedText(ui::TextRole::title, texts.headerTitle, {}, header_), 1);
  outer->addWidget(header_);

  progress_ = new ui::AnimatedProgressBar(0, texts.progressLabel, body);
  outer->addWidget(progress_);

  auto* scroll = new QScrollArea(body);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->viewport()->setAutoFillBackground(false);
  // Has no parent yet: the scroll area takes ownership in setWidget below.
  auto* area = new QWidget;
  area->setAutoFillBackground(false);
  auto* areaLayout = new QHBoxLayout(area);
  areaLayout->setContentsMargins(0, 0, 0, 0);
  stepHost_ = new QWidget(area);
  stepHost_->setMaximumWidth(kStepAreaMaxWidth);
  stepLayout_ = new QVBoxLayout(stepHost_);
  stepLayout_->setContentsMargins(0, 0, 0, 0);
  areaLayout->addStretch(1);
  // The large stretch gives the step nearly all the width until it reaches its maximum; the rest
  // then goes evenly to both sides. At 1000 pixels that is 160, 680 and 160.
  areaLayout->addWidget(stepHost_, 100);
  areaLayout->addStretch(1);
  scroll->setWidget(area);
  area->setAutoFillBackground(false);  // setWidget turned it on
  outer->addWidget(scroll, 1);

  actionBar_ = new QWidget(body);
  // Passing the parent installs the layout on it, so no pointer is kept; renderActions gets it
  // back through actionBar_->layout().
  new CentredRowsLayout(12, 8, actionBar_);
  // A bottom bar: toasts stand above it instead of over its buttons.
  new ui::TolObstructionReporter(ui::TolObstructionKind::bottomBar, actionBar_);
  outer->addWidget(actionBar_);

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->addWidget(new ui::PageBackground(body, std::nullopt, true,
                                         QStringLiteral("assets/images/background/therapist_male.webp"), true, this));

  // Back, Escape, "Abbrechen" and the window's close ask before what was
  // typed is lost; the page's own check comes first (no leaving while the
  // finish runs).
  guard_ = new ui::UnsavedChangesGuard(this, [self = QPointer<PatientWizardPage>(this)] {
    return self && self->model().hasUnsavedInput();
  });
  // If the page is already gone, the check lets the pop through. The destructor takes the check
  // off again.
  ui::setPopCheck(this, [self = QPointer<PatientWizardPage>(this)] { return !self || self->allowPop(); });

  ui::ShortcutBinding enter;
  enter.activators = ui::enterActivators();
  enter.callback = [self = QPointer<PatientWizardPage>(this)] { return self && self->handleEnter(); };
  new ui::ShortcutScope(this, {enter});  // goes with the page

  std::optional<ui::FunctionInvoker> lookup;
  if (locator.isRegistered<BackendClient>()) lookup = ui::functionInvoker(locator.get<BackendClient>()->functions());
  const PatientWizardInputs inputs = inputsFrom(locator, args);
  auto names = names_;
  // The factory holds copies of the inputs and of the shared pointer to the names, but only a
  // reference to the locator, which therefore has to outlive the page.
  build([&locator, inputs, names, lookup] {
    auto vm = std::make_unique<PatientWizardViewModel>(locator, inputs, *names, lookup);
    if (locator.isRegistered<EntityRepository>() && locator.isRegistered<OfficeService>())
      vm->subscribe(*locator.get<EntityRepository>(), *locator.get<OfficeService>());
    return vm;
  });
  // The field is looked up by name at the moment of the call, because step pages come and go; if
  // it is not on the page, nothing happens.
  model().setFocusStreet([self = QPointer<PatientWizardPage>(this)] {
    if (!self) return;
    if (auto* street = self->findChild<QWidget*>(QString::fromLatin1(kWizardStreetFieldName))) street->setFocus();
  });
}

PatientWizardPage::~PatientWizardPage() { ui::clearPopCheck(this); }

// Two flags for two phases: saving covers the writes and is false again when they end,
// creatingAppointment_ covers the booking that may follow.
bool PatientWizardPage::mayLeave() const { return !model().state().saving && !creatingAppointment_; }

bool PatientWizardPage::allowPop() {
  // While the finish runs the page is not left at all; Escape, the back
  // arrow and "Abbrechen" ask before what was typed is lost.
  if (!mayLeave()) return false;
  return guard_->allowPop();
}

QString PatientWizardPage::headerTitle() const {
  return wizardCaseTexts(args_.patient != nullptr, args_.preSelectedStart.has_value()).headerTitle;
}

void PatientWizardPage::cancel() {
  if (!mayLeave()) return;
  ui::maybePopCurrentRoute(this);
}

// Returns whether Enter was used here. It is left alone when another route or page lies on top,
// when a text field has the focus, or when the step is not complete. During a save it is taken
// without effect.
bool PatientWizardPage::handleEnter() {
  if (!ui::isContextOnCurrentRoute(this)) return false;
  if (shell::Navigator* nav = shell::navigatorOf(this); nav && nav->topPage() != this) return false;
  if (ui::isEditableTextFocused()) return false;
  PatientWizardViewModel& vm = model();
  if (vm.state().saving) return true;
  // The last step is not held back by canProceed: the view model checks the personal data itself
  // and names the reason in a toast.
  if (vm.isLastStep()) {
    finish();
    return true;
  }
  if (!vm.canProceed()) return false;
  vm.next();
  return true;
}

void PatientWizardPage::finish() {
  if (finishRunning_) return;  // the running finish stands for this one
  // Covers the whole run, including the search for a prescription between the writes and the
  // booking, when neither saving nor creatingAppointment_ is set. Without it a second press in
  // that gap would start another finish.
  finishRunning_ = true;
  ui::launch(runFinish(), this);
}

QCoro::Task<void> PatientWizardPage::runFinish() {
  QPointer<PatientWizardPage> self(this);
  WizardFinish f;
  f.page = this;
  f.locator = &locator_;
  f.setCreatingAppointment = [self](bool on) {
    if (!self) return;
    self->creatingAppointment_ = on;
    // The flag belongs to the page and not to the view model's state, so setting it brings no
    // redraw by itself; "Abbrechen" would keep its old look.
    self->render();
  };
  f.replaceWizard = [self](const shell::RouteObject& route) {
    if (!self) return;
    shell::Navigator* nav = shell::navigatorOf(self);
    if (!nav) return;
    // pop() takes this page off the stack and may end its life, so after it only the guarded
    // navigator is used, no longer self or a member.
    QPointer<shell::Navigator> guard(nav);
    nav->pop();
    if (guard) ui::launch(guard->push(route), guard);
  };
  std::exception_ptr failure;
  try {
    co_await finishPatientWizard(std::move(f), QPointer<PatientWizardViewModel>(&model()));
  } catch (...) {
    failure = std::current_exception();
  }
  // Reset after a failure too, or finish() would do nothing from then on. The exception goes on to
  // ui::launch only afterwards.
  if (self) self->finishRunning_ = false;
  if (failure) std::rethrow_exception(failure);
}

// Leaves the wizard for the patient form without storing anything. With a given patient and a
// detail page already in the stack it goes back to that page. Otherwise the wizard is popped and a
// new detail route is pushed, carrying either the given patient or what was typed so far.
void PatientWizardPage::exitToFullForm() {
  PatientWizardViewModel& vm = model();
  if (vm.state().saving) return;
  const QString typed = vm.typedFullName();
  shell::Navigator* nav = shell::navigatorOf(this);
  if (!nav) return;
  shell::PatientDetailRouteArgs detail;
  if (vm.existingPatient()) detail.patientWithDetails = std::make_shared<const PatientWithDetails>(*vm.existingPatient());
  bool detailOpen = false;
  for (const shell::RouteObject& r : nav->routes())
    if (r.name == QLatin1String(shell::PatientDetailRoute::kName)) detailOpen = true;
  if (vm.existingPatient() && detailOpen) {
    nav->navigate(shell::PatientDetailRoute(detail));  // back to the open patient page
    return;
  }
  if (!vm.existingPatient()) {
    if (!typed.isEmpty()) detail.initialSearchName = typed;
    // Everything typed goes along (title, gender, birth date, address,
    // contact, insurance), and the slot the wizard was opened for, which the
    // form books once the patient is stored.
    WizardHandOver handOver;
    handOver.patient = vm.typedPatient();
    handOver.slotStart = args_.preSelectedStart;
    handOver.slotTherapistId = args_.preSelectedTherapistId;
    detail.prefilledScanData = shell::JsonField{withWizardHandOver(Json::object(), handOver)};
  }
  // The route's arguments must be complete by now: vm and args_ belong to the page and may be gone
  // after pop().
  QPointer<shell::Navigator> guard(nav);
  nav->pop();
  if (guard) ui::launch(guard->push(shell::PatientDetailRoute(detail)), guard);
}

// Reads the labels from the buttons that are really there. Dropped buttons no longer count, even
// before they are deleted, because dropWidget has taken away their parent.
QStringList PatientWizardPage::actionLabels() const {
  QStringList labels;
  for (auto* b : actionBar_->findChildren<ui::AppButton*>(QString(), Qt::FindDirectChildrenOnly))
    labels << b->params().label;
  return labels;
}

// Can run at any time and as often as needed: "Abbrechen" and the action buttons are made anew on
// each call, while the step page is replaced only when the step changes.
void PatientWizardPage::render() {
  const PatientWizardViewModel& vm = model();
  // The header's "Abbrechen": rebuilt with or without its handler.
  dropWidget(cancelButton_);
  QPointer<PatientWizardPage> self(this);
  ui::ButtonParams cancelParams;
  cancelParams.label = QStringLiteral("Abbrechen");
  if (mayLeave()) cancelParams.onPressed = [self] {
    if (self) self->cancel();
  };
  auto* cancel = new ui::AppButton(ui::ButtonKind::textLink, cancelParams, header_);
  cancel->setObjectName(QStringLiteral("wizardCancel"));
  cancel->setEnabled(mayLeave());
  header_->layout()->addWidget(cancel);
  cancel->show();
  cancelButton_ = cancel;

  const auto steps = vm.steps();
  progress_->setFraction(wizardProgress(vm.stepIndex(), steps.size()));
  renderStepArea();
  renderActions();
  scheduleAutoFinish();
}

void PatientWizardPage::renderStepArea() {
  const PatientWizardViewModel& vm = model();
  const bool empty = vm.state().steps.isEmpty();
  const PatientWizardStep step = vm.state().step;
  // The same step stays untouched. Rebuilding it on each redraw would throw away the focus and
  // whatever else the step's widgets hold.
  if (stepPage_ && ((empty && shownEmpty_) || (!empty && !shownEmpty_ && shownStep_ == step))) return;
  // The first page appears at once: there is nothing yet to fade from.
  const bool animate = stepPage_ && hasRendered() && !ui::reduceMotion();
  QWidget* previous = stepPage_;
  QRect previousGeometry = previous ? previous->geometry() : QRect();
  if (previous && animate)
    stepLayout_->removeWidget(previous);  // stays drawn above the new page while it fades out
  else
    dropWidget(previous);
  QWidget* page = nullptr;
  if (empty) {
    // Stands in while the step list is empty, for instance until scheduleAutoFinish goes on
    // without any step.
    page = new QWidget(stepHost_);
    page->setContentsMargins(32, 32, 32, 32);
    page->setObjectName(QStringLiteral("patient-wizard-empty"));
  } else if (const auto it = builders_.constFind(step); it != builders_.cend() && *it) {
    page = (*it)(model(), stepHost_);
  } else {
    page = questionPage(step, stepHost_);
  }
  if (!empty) page->setObjectName(QStringLiteral("patient-wizard-") + enumText(step));
  stepLayout_->addWidget(page, 0, Qt::AlignTop);
  page->show();
  stepPage_ = page;
  shownStep_ = step;
  shownEmpty_ = empty;
  if (!animate) return;
  const auto fade = [](QWidget* w, double from, double to) {
    auto* effect = new QGraphicsOpacityEffect(w);
    effect->setOpacity(from);
    w->setGraphicsEffect(effect);
    // The animation is a child of the widget and also deletes itself when it stops, so it is freed
    // both after a full fade and when the widget goes earlier.
    auto* animation = new QPropertyAnimation(effect, "opacity", w);
    animation->setDuration(ui::motionDuration(kFadeMs));
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
  };
  QPropertyAnimation* in = fade(page, 0.0, 1.0);
  // With an effect set, Qt paints the widget through an off-screen image, so the effect is taken
  // off once the page is fully visible.
  QObject::connect(in, &QPropertyAnimation::finished, page, [page] { page->setGraphicsEffect(nullptr); });
  // The old page is out of the layout and has to be put in its former place by hand. It lies on
  // top while fading, so mouse events are let through to the new page beneath it.
  previous->setGeometry(previousGeometry);
  previous->raise();
  previous->setAttribute(Qt::WA_TransparentForMouseEvents);
  QPropertyAnimation* out = fade(previous, 1.0, 0.0);
  // Each fade drops the page it was started for, so pages from several quick steps can fade out
  // side by side.
  QObject::connect(out, &QPropertyAnimation::finished, previous, [previous] { dropWidget(previous); });
}

void PatientWizardPage::renderActions() {
  const PatientWizardViewModel& vm = model();
  for (QWidget* w : actionBar_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) dropWidget(w);
  QLayout* row = actionBar_->layout();
  QPointer<PatientWizardPage> self(this);
  // Wraps an action so that a button's handler does nothing once the page is gone.
  const auto act = [self](std::function<void(PatientWizardPage&)> action) {
    return [self, action] {
      if (self) action(*self);
    };
  };
  const bool saving = vm.state().saving;
  const auto add = [&](ui::ButtonKind kind, const QString& label, std::function<void()> onPressed) {
    ui::ButtonParams p;
    p.label = label;
    p.onPressed = std::move(onPressed);
    auto* b = new ui::AppButton(kind, p, actionBar_);
    // An empty handler means a disabled button. The check reads p.onPressed, since the parameter
    // itself has been moved from.
    b->setEnabled(bool(p.onPressed));
    row->addWidget(b);
    b->show();
  };
  if (vm.canGoBack()) add(ui::ButtonKind::outline, QStringLiteral("Zurück"), act([](PatientWizardPage& p) { p.model().back(); }));
  if (vm.canSkipPrescription())
    add(ui::ButtonKind::outline, QStringLiteral("Ohne Rezept"), act([](PatientWizardPage& p) {
          p.model().continueWithoutPrescription();
          // Without a prescription there may be no step left, and so no last step with a finish
          // button; the finish is then started from here.
          if (p.model().state().steps.isEmpty()) p.finish();
        }));
  add(ui::ButtonKind::outline, QStringLiteral("Zur Patientenmaske"),
      saving ? std::function<void()>() : act([](PatientWizardPage& p) { p.exitToFullForm(); }));
  const WizardCaseTexts texts = wizardCaseTexts(args_.patient != nullptr, args_.preSelectedStart.has_value());
  if (vm.isLastStep()) {
    // During the save the button stays in place, disabled and with the saving text.
    add(ui::ButtonKind::filled, saving ? texts.savingLabel : texts.finishLabel,
        saving ? std::function<void()>() : act([](PatientWizardPage& p) { p.finish(); }));
  } else {
    add(ui::ButtonKind::filled, vm.nextButtonLabel(),
        vm.canProceed() ? act([](PatientWizardPage& p) { p.model().next(); }) : std::function<void()>());
  }
  // The new buttons may need a different number of rows, so the outer layout has to ask for the
  // height again.
  actionBar_->updateGeometry();
}

// Finishes by itself when there is nothing to ask. An empty step list counts only once the
// therapists and the practice row have arrived. The flag limits this to one time per page, so a
// finish that failed is not started again by the next redraw.
void PatientWizardPage::scheduleAutoFinish() {
  const PatientWizardViewModel& vm = model();
  if (autoFinishChecked_ || !vm.therapistsArrived() || !vm.practiceRowArrived() || !vm.state().steps.isEmpty()) return;
  autoFinishChecked_ = true;
  QPointer<PatientWizardPage> self(this);
  // render() is still running at this point, so the finish waits until the frame is done. By then
  // the page may be gone or hidden, and in that case nothing is started.
  ui::runAfterFrame(this, [self] {
    if (self && self->isVisible()) self->finish();
  });
}

}  // namespace tolvane::patients
