/*
 * Shows one patient, or the form for a new one, inside a page frame that follows the view model.
 * render() condenses the state into a FrameShape and replaces the frame when that shape differs
 * from the last one; notices and examinations are updated in place. The tab contents are built on
 * demand, kept in contents_ and moved from frame to frame, so their inputs survive a rebuild. Page
 * actions travel as their German labels: shapeOf() collects them, the frame shows them, and
 * runAction() carries them out. Callbacks that can outlast the page hold it by QPointer.
 */
#include "patients/detail/PatientDetailPage.h"

#include "capture/dialog/PhotoCaptureDialog.h"

#include "core/ServiceLocator.h"
#include "data/services/UsageEvents.h"
#include "hooks/ExaminationCard.h"
#include "patients/detail/PatientDeletion.h"
#include "patients/detail/PatientMasterDataTab.h"
#include "patients/detail/PatientMerge.h"
#include "patients/detail/PatientPageRoutes.h"
#include "patients/detail/PatientPageTabs.h"
#include "patients/detail/QuestionnaireNotice.h"
#include "patients/planning/PatientPlanning.h"
#include "printouts/SendPrintMenu.h"
#include "hooks/SentMessageOpening.h"
#include "hooks/TherapistOpening.h"
#include "shell/PatientRecordViews.h"
#include "ui/components/ImageFilePicker.h"
#include "shell/scaffold/PatientMessaging.h"
#include "shell/ProcessState.h"
#include "ui/layout/Layout.h"
#include "shell/ViewLog.h"
#include "shell/page/PageFrame.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteObject.h"
#include "shell/routing/RoutePages.h"
#include "ui/cards/PatientHeaderCard.h"
#include "capture/dialog/PatientCardScanDialog.h"
#include "data/client/BackendClient.h"
#include "patients/detail/PatientCaptureHandlers.h"
#include "ui/feedback/Dialog.h"
#include "ui/routes/Routes.h"
#include "ui/feedback/Dialog.h"
#include "ui/fields/FormTextField.h"
#include "ui/routes/Routes.h"
#include "ui/Launch.h"

#include <QPushButton>
#include "ui/theme/Icons.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QApplication>

#include <algorithm>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvane::patients {

namespace {

constexpr ui::IconGlyph kEditIcon{0xE3C9};
constexpr ui::IconGlyph kPlannerIcon{0xEBCC};
constexpr ui::IconGlyph kMergeIcon{0xEA39};
constexpr ui::IconGlyph kScanIcon{0xE3AF};
constexpr ui::IconGlyph kAddIcon{0xE145};

// The strip draws a tab's badge on its icon.
ui::IconGlyph tabIcon(PatientDetailTab tab) {
  switch (tab) {
    case PatientDetailTab::stammdaten: return ui::icons::person;
    case PatientDetailTab::rezepte: return ui::IconGlyph{0xE873};
    case PatientDetailTab::anamnese: return ui::IconGlyph{0xE85D};
    case PatientDetailTab::bilder: return ui::IconGlyph{0xE413};
    case PatientDetailTab::nachrichten: return ui::icons::mail;
  }
  return ui::icons::person;
}

// Returned without a parent; the place that puts it into a layout becomes its owner.
QWidget* notBuiltNotice() {
  auto* box = new QWidget;
  auto* col = new QVBoxLayout(box);
  auto* text = new QLabel(QString::fromLatin1(shell::kNotBuiltText));
  text->setObjectName(QStringLiteral("notBuiltNotice"));
  text->setAlignment(Qt::AlignCenter);
  col->addStretch(1);
  col->addWidget(text);
  col->addStretch(1);
  return box;
}

// A tab's host: the content lives on beyond the frame, the host goes with
// it; the notice of submitted answers stands above the content.
QWidget* hostOf(QWidget* content, QWidget* notice) {
  auto* host = new QWidget;
  host->setAutoFillBackground(false);
  auto* l = new QVBoxLayout(host);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  if (notice) {
    auto* box = new QWidget(host);
    box->setAutoFillBackground(false);
    auto* b = new QVBoxLayout(box);
    b->setContentsMargins(16, 12, 16, 0);
    b->addWidget(notice);
    // Hidden with the notice, so no empty margin stays behind.
    box->setVisible(!notice->isHidden());
    // The cast is unchecked, so `notice` has to be a QuestionnaireNoticeBanner. With the box as
    // context object, the connection ends when the box is destroyed.
    QObject::connect(static_cast<QuestionnaireNoticeBanner*>(notice), &QuestionnaireNoticeBanner::shownChanged, box,
                     [box](bool shown) { box->setVisible(shown); });
    l->addWidget(box);
  }
  l->addWidget(content, 1);
  // rebuildFrame() hides the contents explicitly before it moves them, and a widget hidden that
  // way does not reappear with its new parent.
  content->show();
  return host;
}

// Scrolls the nearest scroll area around `target` until it is in view,
// over 300 ms with an ease-in-out curve (at once under reduce motion).
bool scrollIntoView(QWidget* target) {
  // False tells the caller that nothing was brought into view, for example because the target sits
  // on a tab that is not in front.
  if (!target || !target->isVisible()) return false;
  QScrollArea* area = nullptr;
  for (QWidget* w = target->parentWidget(); w && !area; w = w->parentWidget()) area = qobject_cast<QScrollArea*>(w);
  if (!area || !area->widget()) return false;
  QScrollBar* bar = area->verticalScrollBar();
  const int top = target->mapTo(area->widget(), QPoint(0, 0)).y();
  const int bottom = top + target->height();
  const int viewport = area->viewport()->height();
  // Moves as little as needed. With the bar at 100 and a viewport of 400, a target from 600 to 700
  // gives min(600, 300) = 300, which puts its lower edge at the bottom. A target from 600 to 1100
  // is taller than the viewport: min(600, 700) = 600 shows its top instead of its end.
  int wanted = bar->value();
  if (top < wanted) wanted = top;
  else if (bottom > wanted + viewport) wanted = std::min(top, bottom - viewport);
  wanted = std::clamp(wanted, bar->minimum(), bar->maximum());
  const int duration = ui::motionDuration(300);
  if (duration <= 0 || wanted == bar->value()) {
    bar->setValue(wanted);
    return true;
  }
  // The animation is a child of the bar, so it goes with the bar, and it deletes itself when it
  // has run to its end.
  auto* motion = new QVariantAnimation(bar);
  motion->setStartValue(bar->value());
  motion->setEndValue(wanted);
  motion->setDuration(duration);
  motion->setEasingCurve(ui::cubicCurve(0.42, 0, 0.58, 1));
  QPointer<QScrollBar> guarded(bar);
  QObject::connect(motion, &QVariantAnimation::valueChanged, bar, [guarded](const QVariant& v) {
    if (guarded) guarded->setValue(v.toInt());
  });
  motion->start(QAbstractAnimation::DeleteWhenStopped);
  return true;
}

}  // namespace

PatientDetailPage::PatientDetailPage(ServiceLocator& locator, PatientDetailViewModel::Sources sources,
                                     PatientDetailArgs args, QWidget* parent, PatientDetailPageHooks hooks)
    : ViewModelPageOf(parent), locator_(&locator), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("PatientDetailRoute"));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  // The callbacks below are made before the view model exists and run after a save, when the page
  // may already be closed; they therefore check this pointer. A callback that `sources` already
  // brings is kept, and the page adds its own just where none is set.
  QPointer<PatientDetailPage> page(this);
  if (!sources.afterNewPatient) {
    // A new patient made from a scan that carried prescription data goes on
    // to the prescription page with it; any other is asked for its
    // prescription ("Rezept erstellen?") once the page shows the patient.
    sources.afterNewPatient = [page](std::shared_ptr<const PatientWithDetails> saved, std::optional<Json> scan) {
      if (!page || !saved) return;
      if (scan) {
        shell::PrescriptionDetailRouteArgs route;
        route.patient = std::move(saved);
        route.prefilledScanData = shell::JsonField{*scan};
        page->push(shell::PrescriptionDetailRoute(std::move(route)));
        return;
      }
      // Waits for a frame so that the page shows the saved patient before a dialog opens over it.
      // `saved` is moved into the callback, which keeps the record alive until then.
      ui::runAfterFrame(page, [page, saved = std::move(saved)] {
        if (page) page->offerQuickPrescription(*saved);
      });
    };
  }
  if (!sources.bookHandedSlot) {
    // The slot the wizard was opened for is booked for the patient now made.
    sources.bookHandedSlot = [page](std::shared_ptr<const PatientWithDetails> saved, DateTime start,
                                    std::optional<qint64> therapistId) {
      if (!page || !saved) return;
      PatientWizardOptions options;
      options.preSelectedStart = start;
      options.preSelectedTherapistId = therapistId;
      ui::runAfterFrame(page, [page, saved = std::move(saved), options] {
        if (page) ui::launch(openPatientWizard(page->planningSteps(), *saved, options), page);
      });
    };
  }
  // The lambda is mutable because it gives `sources` and `args` away by moving them; it can build
  // one view model and no second.
  build([&locator, sources = std::move(sources), args = std::move(args)]() mutable {
    return std::make_unique<PatientDetailViewModel>(std::move(args), std::move(sources), locator);
  });
  model().setRevealer([self = QPointer<PatientDetailPage>(this)](PatientDetailViewModel::RevealTarget target) {
    return self && self->reveal(target);
  });
  // The anamnesis card's edits change the page's actions and menu.
  connect(&model().anamnesisEditHolder(), &shell::AnamnesisEditHolder::changed, this, [this] { render(); });
  // Leaving the page (back, the trail, quick actions) asks while the form
  // holds changes.
  new ui::UnsavedChangesGuard(this, [this] { return model().hasUnsavedChanges(); });
  QPointer<PatientDetailPage> self(this);
  // The shell gets the same question as the guard above, plus a way to discard. Both callbacks
  // answer harmlessly once the page is gone: no changes, and nothing to discard.
  shell::UnsavedChangesCheck check;
  check.page = this;
  check.hasUnsavedChanges = [self] { return self && self->model().hasUnsavedChanges(); };
  check.discardChanges = [self] {
    if (self) self->model().discardChanges();
  };
  guardToken_ = shell::unsavedChangesGuard().store(std::move(check));
}

// Takes out the check that the constructor stored, so the shell does not keep asking on behalf of
// a closed page.
PatientDetailPage::~PatientDetailPage() { shell::unsavedChangesGuard().clear(guardToken_); }

DateTime PatientDetailPage::now() const { return hooks_.now ? hooks_.now() : DateTime::now(); }

bool PatientDetailPage::portrait() const { return hooks_.portrait ? hooks_.portrait(this) : ui::isPortrait(this); }

// Routes the page opens itself go through here, so the pushRoute hook can receive them in place of
// the navigator.
void PatientDetailPage::push(const shell::RouteObject& route) {
  if (hooks_.pushRoute) {
    hooks_.pushRoute(route);
    return;
  }
  [[maybe_unused]] auto pushed = shell::pushRouteFrom(this, route);
}

// Empty for a new patient, whose form is shown without a tab strip. The portrait setting can
// change the list, which is why resizeEvent() compares it.
QList<PatientDetailTab> PatientDetailPage::tabs() const {
  if (!state().patient) return {};
  return patientTabs(portrait());
}

QStringList PatientDetailPage::tabLabels() const {
  QStringList labels;
  for (PatientDetailTab t : tabs()) labels << patientTabLabel(t);
  return labels;
}

// Holds one entry for each tab in the order of tabs(), with an empty one for a tab without a
// badge. rebuildFrame() joins the two lists by index, so leaving an entry out would move the later
// badges to the wrong tabs.
QList<std::optional<PatientTabBadge>> PatientDetailPage::tabBadges() const {
  const PatientDetailViewModel& m = model();
  const PatientDetailState& s = state();
  QList<std::optional<PatientTabBadge>> badges;
  for (PatientDetailTab t : tabs()) {
    switch (t) {
      case PatientDetailTab::stammdaten: {
        // Counts from the form's texts, so the badge reflects what is typed and not yet saved.
        RequiredFieldInputs in;
        in.firstName = m.text(PatientTextField::firstName);
        in.lastName = m.text(PatientTextField::lastName);
        in.phoneNumber = m.text(PatientTextField::phoneNumber);
        in.email = m.text(PatientTextField::email);
        in.street = m.text(PatientTextField::street);
        in.houseNumber = m.text(PatientTextField::houseNumber);
        in.zip = m.text(PatientTextField::zip);
        in.city = m.text(PatientTextField::city);
        in.insuranceCompany = m.text(PatientTextField::insuranceCompany);
        in.insuranceNumber = m.text(PatientTextField::insuranceNumber);
        in.insuranceType = s.insuranceType;
        badges << masterDataTabBadge(missingRequiredFieldCount(in),
                                     questionnaireChangeCount(s.pendingProposals, s.pendingComplaintProposals,
                                                              m.storedPatient()),
                                     openConsentCount(s.signatures, s.officeDocuments, m.office(),
                                                      activeTreatmentIdsOf(s.allAppointments, now())));
        break;
      }
      case PatientDetailTab::rezepte:
        badges << prescriptionTabBadge(incompletePrescriptionCount(s.prescriptions, s.invoices, m.gkvEnabled(), now()),
                                       expiredPrescriptionCount(s.prescriptions, s.invoices, now()));
        break;
      case PatientDetailTab::anamnese: badges << std::nullopt; break;
      case PatientDetailTab::bilder: badges << mediaTabBadge(newPatientUploadCount(m.patientMedia())); break;
      case PatientDetailTab::nachrichten: badges << messagesTabBadge(undeliveredMessageCount(s.sentEmails)); break;
    }
  }
  return badges;
}

// A requested tab comes before the view model's selected one until the frame reports a tab change.
// A new patient has no tabs, so the landscape list stands in and the lookup still has a tab to
// return.
PatientDetailTab PatientDetailPage::shownTab() const {
  const int index = requestedTab_.value_or(model().selectedTab());
  return shownPatientTab(index, tabs().isEmpty() ? patientTabs(false) : tabs());
}

// Lists what the current frame offers, with the primary action first; before the first render
// there is no shape and the list is empty.
QStringList PatientDetailPage::actionLabels() const {
  if (!shape_) return {};
  QStringList labels;
  if (!shape_->actions.primary.isEmpty()) labels << shape_->actions.primary;
  labels << shape_->actions.others;
  return labels;
}

// Refuses a label the frame does not offer at the moment, so an action that is hidden in the
// current mode cannot be started this way.
bool PatientDetailPage::pressAction(const QString& label) {
  if (!actionLabels().contains(label)) return false;
  runAction(label);
  return true;
}

QString PatientDetailPage::frameTitle() const { return patientPageTitle(model().storedPatient()); }
QString PatientDetailPage::compactTitle() const { return patientCompactTitle(model().storedPatient()); }
QString PatientDetailPage::backgroundImage() const {
  return patientBackgroundImage(model().storedPatient() ? model().storedPatient()->gender : std::nullopt);
}

void PatientDetailPage::selectTab(int index) {
  model().selectTab(index);
  requestedTab_ = index;
}

// Gathers what the frame is built from. render() compares the result with the shape in use, so a
// value that influences the frame but is left out here would change without the frame following.
// Busy flags are included because they alter the menu.
PatientDetailPage::FrameShape PatientDetailPage::shapeOf() const {
  const PatientDetailViewModel& m = model();
  const PatientDetailState& s = state();
  FrameShape shape;
  shape.newPatient = !s.patient;
  shape.tabs = tabs();
  shape.badges = tabBadges();
  shape.initialTab = int(shape.tabs.indexOf(shownTab()));
  // indexOf() gives -1 when the shown tab is not in the list, as with the empty list of a new
  // patient; the first position is used then.
  if (shape.initialTab < 0) shape.initialTab = 0;
  shape.generation = m.tabBarGeneration();
  PatientPageActionInputs in;
  in.newPatient = shape.newPatient;
  in.editMode = s.patientEditMode;
  // Merging is done by a hook, so the action is not offered when that hook is not set.
  in.canMerge = canMergePatient(s, m.isTherapistAccess()) && bool(hooks_.mergeDuplicate);
  in.hasPatientId = m.patientId().has_value();
  in.canStartExamination = false;  // examinations are recorded elsewhere for now
  in.canSendMessage = shell::hasPatientMessageComposer();
  in.anamnesisEditing = m.anamnesisEditHolder().editing();
  in.canScan = true;  // "Ausweis oder Visitenkarte scannen"
  shape.actions = patientPageActions(shownTab(), in);
  shape.anamnesisSheet = shownTab() == PatientDetailTab::anamnese && m.offersAnamnesisSheet();
  shape.anamnesisSheetBusy = m.anamnesisPdfBusy();
  // The coming appointments go out from the master data, outside edit mode.
  shape.appointmentPapers = shownTab() == PatientDetailTab::stammdaten && !s.patientEditMode &&
                            !upcomingAppointments(s, now()).isEmpty();
  shape.appointmentPapersBusy = m.overviewBusy() || m.appointmentsMailBusy();
  shape.background = backgroundImage();
  if (const Patient* p = m.storedPatient()) {
    // Joins the values whose change has to bring a new header card. Anna Berg without picture or
    // insurance type, with therapist 7 and several therapists in the practice, gives
    // "Anna|Berg|||7|0". Empty places are kept, so a value moving from one field to the next still
    // changes the key.
    shape.headerKey = QStringList{p->firstName, p->lastName, p->imageUrl.value_or(QString()),
                                  p->insuranceType.value_or(QString()),
                                  s.patient->therapist && s.patient->therapist->id
                                      ? QString::number(*s.patient->therapist->id)
                                      : QString(),
                                  QString::number(m.hasSingleTherapist())}
                          .join(QLatin1Char('|'));
  }
  return shape;
}

// The anamnesis tab: the complaints card heads it, the answers card
// follows, then the patient's examinations; without the records' views the
// tab keeps its notice.
QWidget* PatientDetailPage::anamnesisTab() {
  if (!model().patientId() || !locator_->isRegistered<shell::PatientRecordViews>()) return notBuiltNotice();
  QPointer<PatientDetailPage> self(this);
  shell::PatientRecordViews& views = *locator_->get<shell::PatientRecordViews>();
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  scroll->viewport()->setAutoFillBackground(false);
  auto* box = new QWidget;
  box->setAutoFillBackground(false);
  auto* l = new QVBoxLayout(box);
  l->setContentsMargins(16, 16, 16, 96);
  l->setSpacing(16);
  shell::ComplaintsCardParams complaintsParams;
  complaintsParams.patientId = *model().patientId();
  complaintsParams.pushRoute = [self](const shell::RouteObject& r) {
    if (self) self->push(r);
  };
  QWidget* complaints = views.createComplaintsCard(std::move(complaintsParams));
  shell::AnamnesisCardParams p;
  p.patientId = *model().patientId();
  p.editHolder = &model().anamnesisEditHolder();
  p.save = [self](Json answers) -> QCoro::Task<bool> {
    // `save` is a plain lambda that returns a task and no coroutine itself, so the case of a
    // closed page needs a small coroutine of its own to yield false.
    if (!self) return []() -> QCoro::Task<bool> { co_return false; }();
    return self->model().saveAnamnesis(std::move(answers));
  };
  anamnesisCard_ = views.createAnamnesisCard(std::move(p));
  // The complaints and the answers side by side from 900 wide, else one
  // above the other.
  auto* pair = new ui::FormPageLayout(complaints, anamnesisCard_, 900, 16);
  pair->setObjectName(QStringLiteral("anamnesis-pair"));
  l->addWidget(pair);
  // The patient's examinations, latest as its summary; refilled when
  // the stream brings a change.
  auto* examinationsHost = new QWidget(box);
  examinationsHost->setObjectName(QStringLiteral("patient-examinations"));
  auto* hostLayout = new QVBoxLayout(examinationsHost);
  hostLayout->setContentsMargins(0, 0, 0, 0);
  examinationsHost_ = examinationsHost;
  // The new host is empty. If the list shown in an earlier host were still remembered,
  // fillExaminations() would take the rows for already shown and leave this one blank.
  shownExaminations_.reset();
  l->addWidget(examinationsHost);
  fillExaminations();
  l->addStretch(1);
  scroll->setWidget(box);
  return scroll;
}

// Builds a tab's content on its first use and returns the same widget afterwards. An entry whose
// widget was destroyed in the meantime reads as null and is built again.
QWidget* PatientDetailPage::contentFor(PatientDetailTab tab) {
  const int key = int(tab);
  if (contents_.value(key)) return contents_.value(key);
  QPointer<PatientDetailPage> self(this);
  QWidget* content = nullptr;
  switch (tab) {
    case PatientDetailTab::stammdaten: {
      PatientMasterDataTabHooks h;
      h.onDelete = [self] {
        if (!self) return;
        ui::launch(deletePatientAfterConfirmation(self.data(), &self->model()), self.data());
      };
      if (locator_->isRegistered<shell::PatientRecordViews>()) {
        // The tab keeps this hook, so it holds the views weakly and does not prolong their life;
        // once they are gone the hook returns no panel.
        const std::weak_ptr<shell::PatientRecordViews> views = locator_->get<shell::PatientRecordViews>();
        h.createReviewPanel = [views]() -> shell::ProposalReviewView* {
          const auto v = views.lock();
          return v ? v->createProposalReviewPanel() : nullptr;
        };
      }
      content = new PatientMasterDataTab(model(), h);
      break;
    }
    case PatientDetailTab::rezepte: {
      PatientListHooks h;
      h.now = [self] { return self ? self->now() : DateTime::now(); };
      h.pushRoute = [self](const shell::RouteObject& r) {
        if (self) self->push(r);
      };
      auto* box = new QWidget;
      auto* l = new QVBoxLayout(box);
      l->setContentsMargins(0, 16, 0, 16);
      l->addWidget(new PatientRecordsTabs(model(), h));
      content = box;
      break;
    }
    case PatientDetailTab::nachrichten:
      // A tap opens the message (the correction of one that did not
      // arrive, the review of one held for release) as the messages area
      // registered.
      content = new PatientMessagesTab(model(), [this](const SentEmail& message) {
        const QString name = state().patient ? patientDisplayName(&state().patient->patient) : QString();
        openSentMessage(this, message, name);
      });
      break;
    case PatientDetailTab::bilder:
      if (model().patientId() && locator_->isRegistered<shell::PatientRecordViews>()) {
        shell::PatientMediaTabParams p;
        p.patientId = *model().patientId();
        p.pushRoute = [self](const shell::RouteObject& r) {
          if (self) self->push(r);
        };
        content = locator_->get<shell::PatientRecordViews>()->createMediaTab(std::move(p));
      } else {
        content = notBuiltNotice();
      }
      break;
    case PatientDetailTab::anamnese:
      content = anamnesisTab();
      break;
  }
  // A name the content brought along stays; otherwise the name is made from the tab's label, such
  // as "tab_" and the label of the images tab.
  content->setObjectName(content->objectName().isEmpty() ? QStringLiteral("tab_") + patientTabLabel(tab)
                                                         : content->objectName());
  shell::noteRootView(content);  // the window test finds the tab by its name
  contents_[key] = content;
  return content;
}

// Receives the page as a guarded pointer by value, which the coroutine keeps in its own frame
// across the wait for the camera dialog.
QCoro::Task<void> PatientDetailPage::takePatientPhoto(QPointer<PatientDetailPage> page) {
  if (!page) co_return;
  QPointer<PatientDetailPage> self = page;
  // Without a camera the dialog says so and offers the file instead.
  auto picked = std::make_shared<bool>(false);
  QCoro::Task<std::optional<QByteArray>> taking = capture::takePhoto(
      page.data(), capture::cameraFacilityOf(*page->locator_), QStringLiteral("Fotografieren"),
      [picked] { *picked = true; });
  const std::optional<QByteArray> photo = co_await std::move(taking);
  if (!self) co_return;
  if (*picked) {
    self->pickAvatar();
    co_return;
  }
  // The dialog is closed; a page without a stored patient uploads nothing.
  if (!photo || photo->isEmpty() || !self->model().patientId()) co_return;
  co_await self->model().setAvatar(*photo);
}

void PatientDetailPage::pickAvatar() {
  if (!model().patientId()) return;
  const std::optional<ui::PickedImageFile> picked = ui::pickImageFile(this);
  // No result means the user cancelled, which stays silent. A result without bytes means that the
  // chosen file gave no content, and that is reported.
  if (!picked) return;
  if (picked->bytes.isEmpty()) {
    model().showErrorToast(QStringLiteral("Datei konnte nicht gelesen werden."));
    return;
  }
  ui::launch(model().setAvatar(picked->bytes), this);
}

// Each tab host gets a banner of its own. They are remembered in banners_ so that render() can
// update them without a new frame, and pointers whose banner went with an earlier frame are
// dropped on the way.
QuestionnaireNoticeBanner* PatientDetailPage::noticeBanner() {
  QPointer<PatientDetailPage> self(this);
  auto* banner = new QuestionnaireNoticeBanner([self](const QString& label) {
    if (!self) return;
    if (label == kReviewChangesLabel) ui::launch(self->model().reviewProposals(), self.data());
    else if (label == kShowAnamnesisLabel) self->model().showAnamnesis();
    else if (label == kSeenLabel) ui::launch(self->model().acknowledgeSubmissions(), self.data());
  });
  // The inputs have to be set before hostOf() receives the banner, because hostOf() reads from
  // isHidden() whether the box around it starts visible.
  banner->setInputs(questionnaireNoticeInputs(state()));
  banners_.removeAll(nullptr);
  banners_ << banner;
  return banner;
}

// Does not switch tabs or build contents: the result is false while the target's tab has not been
// built or is not visible.
bool PatientDetailPage::reveal(PatientDetailViewModel::RevealTarget target) {
  if (target == PatientDetailViewModel::RevealTarget::anamnesis) return scrollIntoView(anamnesisCard_);
  PatientMasterDataTab* tab = masterDataTab();
  return tab && scrollIntoView(tab->reviewPanel());
}

QuestionnaireNoticeBanner* PatientDetailPage::shownNoticeBanner() const {
  // There is one banner for each tab, so the visible one is searched. Banners of a replaced frame
  // that still await deletion are passed over, because that frame was hidden. The window
  // comparison comes first since isVisibleTo() expects an ancestor.
  for (const QPointer<QuestionnaireNoticeBanner>& banner : banners_)
    if (banner && banner->window() == window() && banner->isVisibleTo(window())) return banner;
  return nullptr;
}

// Looks up the content without building it; null until the master-data tab has been made.
PatientMasterDataTab* PatientDetailPage::masterDataTab() const {
  return qobject_cast<PatientMasterDataTab*>(contents_.value(int(PatientDetailTab::stammdaten)).data());
}

QWidget* PatientDetailPage::tabContent(PatientDetailTab tab) const { return contents_.value(int(tab)).data(); }

// A new patient has no header. The card is made anew with each frame, so the callbacks take the
// therapist's id by value and reach the page through a guarded pointer.
QWidget* PatientDetailPage::headerCard() {
  const PatientDetailState& s = state();
  if (!s.patient) return nullptr;
  ui::PatientHeaderCardParams p;
  p.patient = *s.patient;
  p.hideTherapists = model().hasSingleTherapist();
  if (s.patient->therapist && s.patient->therapist->id) {
    const qint64 therapistId = *s.patient->therapist->id;
    QPointer<PatientDetailPage> self(this);
    p.onTherapist = [self, therapistId] {
      if (self) ui::launch(showTherapistDetailById(self.data(), therapistId), self.data());
    };
  }
  // The photo's dialog offers the records' profile picture: "Fotografieren"
  // (where the program has cameras to ask), "Hochladen" and, with a
  // picture, "Löschen".
  if (model().avatarActionsOffered() && s.patient->patient.id) {
    QPointer<PatientDetailPage> self(this);
    p.image = model().avatarBytes();
    if (capture::photoCaptureOffered(*locator_))
      p.onTakePhoto = [self] {
        if (self) ui::launch(takePatientPhoto(self), self.data());
      };
    p.onUploadPhoto = [self] {
      if (self) self->pickAvatar();
    };
    if (!s.patient->patient.imageUrl.value_or(QString()).isEmpty())
      p.onDeletePhoto = [self] {
        if (self) ui::launch(self->model().deleteAvatar(), self.data());
      };
  }
  auto* card = new ui::PatientHeaderCard(p);
  shell::noteRootView(card);
  return card;
}

// "Senden / Drucken" of the anamnesis sheet.
shell::PageMenu PatientDetailPage::anamnesisSheetMenu(bool busy) {
  QPointer<PatientDetailPage> self(this);
  shell::PageMenu menu;
  menu.label = QStringLiteral("Senden / Drucken");
  menu.icon = ui::IconGlyph{0xE8AD};
  menu.busy = busy;
  shell::PageMenuSection sheet;
  sheet.title = QStringLiteral("Anamnesebogen");
  shell::PageMenuEntry print;
  print.icon = ui::IconGlyph{0xE8AD};
  print.label = QStringLiteral("Drucken");
  print.subtitle = QStringLiteral("Anamnesebogen ausdrucken");
  print.printMark = true;
  print.onPressed = [self] {
    if (self) ui::launch(self->model().printAnamnesisPdf(), self);
  };
  shell::PageMenuEntry save;
  save.icon = ui::IconGlyph{0xF090};
  save.label = QStringLiteral("Herunterladen");
  save.subtitle = QStringLiteral("Als PDF speichern");
  save.onPressed = [self] {
    if (self) ui::launch(self->model().saveAnamnesisPdf(), self);
  };
  sheet.entries << print << save;
  menu.sections << sheet;
  return menu;
}

// "Senden / Drucken" with the coming appointments: the same "Termine"
// section as the other pages that send or print them.
shell::PageMenu PatientDetailPage::appointmentPapersMenu(bool busy) {
  QPointer<PatientDetailPage> self(this);
  shell::PageMenu menu;
  menu.label = QStringLiteral("Senden / Drucken");
  menu.icon = ui::IconGlyph{0xE8AD};
  menu.busy = busy;
  const std::optional<sendprint::MenuSection> termine = sendprint::appointmentsMenuSection(state().allAppointments);
  // Without a section the menu goes back with its label and no entries.
  if (!termine) return menu;
  shell::PageMenuSection section;
  section.title = termine->title;
  for (const sendprint::MenuEntry& entry : termine->entries) {
    shell::PageMenuEntry e;
    e.label = entry.title;
    e.subtitle = entry.subtitle;
    switch (entry.kind) {
      case sendprint::MenuEntryKind::send:
        e.icon = ui::IconGlyph{0xE0BE};
        e.onPressed = [self] {
          if (self) ui::launch(self->model().sendAppointmentsEmail(), self);
        };
        break;
      case sendprint::MenuEntryKind::download:
        e.icon = ui::IconGlyph{0xF090};
        e.onPressed = [self] {
          if (self) ui::launch(self->model().saveAppointmentOverview(), self);
        };
        break;
      case sendprint::MenuEntryKind::print:
        e.icon = ui::IconGlyph{0xE8AD};
        e.printMark = true;
        e.onPressed = [self] {
          if (self) ui::launch(self->model().printAppointmentOverview(), self);
        };
        break;
    }
    section.entries << e;
  }
  menu.sections << section;
  return menu;
}

// Replaces the frame in a fixed order: save the contents, drop the old frame, describe the new
// one, put the contents into it, restore the focus.
void PatientDetailPage::rebuildFrame(const FrameShape& shape) {
  // Stored before anything is built, so a render() entered meanwhile with the same shape does not
  // start a second rebuild.
  shape_ = shape;
  // The contents outlive the frame; the focus stays where it was.
  QPointer<QWidget> focused = QApplication::focusWidget();
  // When a new patient becomes a stored one, the contents are thrown away, because some were built
  // for the state without a patient id, such as a notice in place of a record view. Later rebuilds
  // for the same patient keep them.
  if (contentsForNewPatient_ != shape.newPatient) {
    for (auto& c : contents_)
      if (c) c->deleteLater();
    contents_.clear();
    contentsForNewPatient_ = shape.newPatient;
  }
  // The contents are children of hosts inside the old frame and would be destroyed with it; making
  // the page their parent saves them for the next frame.
  for (auto& c : contents_)
    if (c) {
      c->hide();
      c->setParent(this);
    }
  if (frame_) {
    frame_->hide();
    // Deleted later because the rebuild can start from a button of this very frame: a press runs
    // runAction(), the state changes, and render() arrives here before the click handler has
    // returned.
    frame_->deleteLater();
    frame_ = nullptr;
  }
  QPointer<PatientDetailPage> self(this);
  shell::PageFrameConfig config;
  config.pageId = QStringLiteral("patient_") +
                  (model().patientId() ? QString::number(*model().patientId()) : QString());
  config.pageTitle = frameTitle();
  config.showBackgroundImage = true;
  config.backgroundImage = shape.background;
  config.breadcrumbKey = QStringLiteral("PatientDetailRoute");
  config.breadcrumbLabel = shape.newPatient ? frameTitle() : compactTitle();
  config.onBack = [self] {
    if (self) self->closePatientPage();
  };
  if (!shape.actions.primary.isEmpty()) {
    const QString primary = shape.actions.primary;
    config.primaryLabel = primary;
    // The icon is chosen by comparing the label, so a renamed action falls back to the last icon
    // of the chain. The same holds for the other actions below.
    config.primaryIcon = primary == QLatin1String("Speichern") ? ui::icons::save
                         : primary == QLatin1String("Bearbeiten") ? kEditIcon
                                                                  : kAddIcon;
    config.onPrimary = [self, primary] {
      if (self) self->runAction(primary);
    };
  }
  for (const QString& label : shape.actions.others) {
    const ui::IconGlyph icon = label == QLatin1String("Abbrechen") ? ui::icons::close
                               : label == QLatin1String("Dublette") ? kMergeIcon
                               : label == QLatin1String("Scannen")  ? kScanIcon
                                                                    : kPlannerIcon;
    config.actions << shell::PageFrameAction{label, [self, label] {
                                               if (self) self->runAction(label);
                                             },
                                             icon};
  }
  // The two menus share one place but do not meet: the sheet is offered on the anamnesis tab, the
  // appointment papers on the master-data tab.
  if (shape.anamnesisSheet) config.pageMenu = anamnesisSheetMenu(shape.anamnesisSheetBusy);
  if (shape.appointmentPapers) config.pageMenu = appointmentPapersMenu(shape.appointmentPapersBusy);
  if (shape.newPatient) {
    auto* body = new QWidget;
    auto* l = new QVBoxLayout(body);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(contentFor(PatientDetailTab::stammdaten));
    contentFor(PatientDetailTab::stammdaten)->show();
    config.pageBody = body;
  } else {
    for (int i = 0; i < shape.tabs.size(); ++i) {
      shell::PageTab tab;
      tab.label = patientTabLabel(shape.tabs[i]);
      tab.icon = tabIcon(shape.tabs[i]);
      // value(i) yields an empty badge when the list is shorter than the tabs. The tone is carried
      // over by its number, so both enums have to keep the same order of values.
      if (const auto& b = shape.badges.value(i)) tab.badge = ui::NavBadge{static_cast<ui::MainNavBadgeTone>(b->tone), b->count, b->tooltip};
      config.pageTabs << tab;
      config.tabViews << hostOf(contentFor(shape.tabs[i]), noticeBanner());
    }
    config.initialTab = shape.initialTab;
    // The generation is part of the key, so a tab requested through selectTab() gives the strip a
    // new scope instead of the one remembered for the former frame.
    config.tabScopeKey = QStringLiteral("patient_detail_tabs_") + QString::number(shape.generation);
    config.onTabChanged = [self](int index) {
      if (!self) return;
      // The user's choice ends the request. It is cleared before the view model is told, because
      // that call can lead to render(), where shownTab() would still prefer the old request.
      self->requestedTab_.reset();
      self->model().setSelectedTab(index);
    };
    config.headerTrailing = headerCard();
  }
  frame_ = new shell::PageFrame(std::move(config), nullptr, this);
  layout()->addWidget(frame_);
  // A focused button of the old frame goes with it: the focus stays where
  // hiding that frame moved it.
  if (focused && isAncestorOf(focused) && focused->isVisibleTo(this))
    focused->setFocus(Qt::OtherFocusReason);
}

// Brings the page in line with the state and may run often. A pending tab is read first, then the
// shape is compared, and the parts that live inside an unchanged frame are updated last.
void PatientDetailPage::render() {
  // A tab asked for by the screen that opened the page, read once.
  if (!pendingTabRead_) {
    pendingTabRead_ = true;
    if (const std::optional<int> pending = takePendingPatientTab(); pending && state().patient) {
      const int wanted = requestedPatientTabIndex(*pending, patientTabs(portrait()));
      if (wanted != model().selectedTab()) {
        QPointer<PatientDetailPage> self(this);
        // Postponed to the event loop, because selectTab() publishes a new state and would
        // otherwise enter render() again in the middle of this run.
        QTimer::singleShot(0, this, [self, wanted] {
          if (self) self->selectTab(wanted);
        });
      }
    }
  }
  if (model().requestedTab() && model().requestedTab() != requestedTab_) requestedTab_ = model().requestedTab();
  const FrameShape shape = shapeOf();
  // Typing that alters neither a badge nor an action leaves the shape equal, so the frame and the
  // field being edited stay untouched.
  if (!shape_ || shape != *shape_) rebuildFrame(shape);
  const QuestionnaireNoticeInputs notice = questionnaireNoticeInputs(state());
  for (const QPointer<QuestionnaireNoticeBanner>& banner : banners_)
    if (banner) banner->setInputs(notice);
  fillExaminations();
  watchEditWarning();
}

void PatientDetailPage::fillExaminations() {
  if (!examinationsHost_ || !state().patient) return;
  const QList<Examination>& rows = state().examinations;
  QList<std::pair<qint64, qint64>> shown;
  // Id and time of change stand for a row's content. Rows {(5, t1), (8, t2)} are left alone on the
  // next run, while a new time for row 8, another order or one more row fills the host again.
  for (const Examination& e : rows) shown.append({e.id.value_or(0), e.updatedAt.microsecondsSinceEpoch()});
  if (shownExaminations_ && *shownExaminations_ == shown) return;
  shownExaminations_ = shown;
  QLayout* host = examinationsHost_->layout();
  // takeAt() hands over the layout item but not its widget, so both are released separately; the
  // loop ends when the layout is empty and null comes back.
  while (QLayoutItem* item = host->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  if (rows.isEmpty()) return;
  if (QWidget* card = makeExaminationCard(this, state().patient->patient, rows, examinationsHost_))
    host->addWidget(card);
}

// The state keeps editWarning set while the dialog is open, and render() calls this on each run;
// editWarningOpen_ stops a second dialog.
void PatientDetailPage::watchEditWarning() {
  if (!state().editWarning || editWarningOpen_) return;
  editWarningOpen_ = true;
  QPointer<PatientDetailPage> self(this);
  // Opening is put off until render() has returned, as answering the dialog changes the state that
  // render() is working from.
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    ui::AppDialog* dialog = ui::AppDialog::open(self, ui::discardChangesDialogParams([self] {
                                                  if (self) self->model().discardChanges();
                                                }));
    // Runs after either answer and also when no dialog could be opened; otherwise editWarningOpen_
    // would stay set and later warnings would not appear. After a discard the flag in the state is
    // already down, so clearEditWarning() publishes nothing.
    const auto closed = [self] {
      if (!self) return;
      self->editWarningOpen_ = false;
      self->model().clearEditWarning();
    };
    if (!dialog) {
      closed();
      return;
    }
    connect(dialog, &ui::AppDialog::finished, self, [closed](int) { closed(); });
  });
}

void PatientDetailPage::closePatientPage() {
  if (!model().hasUnsavedChanges()) {
    ui::closeCurrentRoute(this);
    return;
  }
  QPointer<PatientDetailPage> self(this);
  ui::AppDialog::open(this, ui::discardChangesDialogParams([self] {
                        if (!self) return;
                        // Discarding comes before closing, since the page's own guard asks again
                        // as long as hasUnsavedChanges() is true.
                        self->model().discardChanges();
                        ui::closeCurrentRoute(self);
                      }));
}

// True means that Escape was used up here: editing was left, the warning was raised, or the form
// belongs to a new patient.
bool PatientDetailPage::handleEscape() { return model().requestLeaveEditMode(); }

void PatientDetailPage::resizeEvent(QResizeEvent* event) {
  ViewModelPageOf::resizeEvent(event);
  // A new size matters just when it changes the list of tabs, as turning to portrait can; before
  // the first render there is nothing to compare.
  if (shape_ && shape_->tabs != tabs()) render();
}

void PatientDetailPage::openPlanner() {
  if (locator_->isRegistered<TrackingService>())
    locator_->get<TrackingService>()->setPendingSource(QStringLiteral("patient"));
  // The wizard needs a stored patient with an id, so a form for a new patient ends here.
  if (!state().patient || !state().patient->patient.id) return;
  ui::launch(openPatientWizard(planningSteps(), *state().patient), this);
}

// Lends the planning flow the page's clock and navigation, so the hooks for time and routes apply
// there as well. The callbacks fall back to the wall clock or to doing nothing when the page has
// closed.
PlanningSteps PatientDetailPage::planningSteps() {
  QPointer<PatientDetailPage> self(this);
  PlanningSteps steps;
  steps.context = this;
  steps.locator = locator_;
  steps.now = [self] { return self ? self->now() : DateTime::now(); };
  steps.openRoute = [self](const shell::RouteObject& route) {
    if (self) self->push(route);
  };
  return steps;
}

void PatientDetailPage::offerQuickPrescription(const PatientWithDetails& saved) {
  // The qualified name reaches the free function; inside the class the plain name would find this
  // method.
  ui::launch(patients::offerQuickPrescription(planningSteps(), saved), this);
}

// The labels act as keys and have to equal the texts from patientPageActions() exactly; an unknown
// label does nothing. During anamnesis editing save and cancel are taken by the first block, while
// other labels pass on to the chain below.
void PatientDetailPage::runAction(const QString& label) {
  PatientDetailViewModel& m = model();
  // While the anamnesis card edits, the page's save and cancel are its.
  if (shownTab() == PatientDetailTab::anamnese && m.anamnesisEditHolder().editing()) {
    if (label == QLatin1String("Speichern")) {
      m.anamnesisEditHolder().runSave();
      return;
    }
    if (label == QLatin1String("Abbrechen")) {
      m.anamnesisEditHolder().runDiscard();
      return;
    }
  }
  if (label == QLatin1String("Bearbeiten")) {
    m.startEditing();
  } else if (label == QLatin1String("Abbrechen")) {
    m.requestLeaveEditMode();
  } else if (label == QLatin1String("Speichern")) {
    // A second press while a save is running is ignored. The form is validated before saving_ is
    // set, so a rejected form can be corrected and saved again.
    if (saving_) return;
    if (QWidget* form = contents_.value(int(PatientDetailTab::stammdaten)); form && !ui::FieldForm(form).validate())
      return;
    saving_ = true;
    QPointer<PatientDetailPage> self(this);
    // The page is passed as a parameter and not captured: parameters are copied into the
    // coroutine's frame, whereas captures would vanish with the temporary lambda at the first
    // wait.
    ui::launch(
        [](QPointer<PatientDetailPage> page) -> QCoro::Task<void> {
          if (!page) co_return;
          co_await page->model().saveGuarded();
          if (page) page->saving_ = false;
        }(self),
        this);
  } else if (label == QLatin1String("Terminplaner") || label == QLatin1String("Termin ohne Rezept")) {
    openPlanner();
  } else if (label == QLatin1String("Dublette")) {
    if (hooks_.mergeDuplicate) hooks_.mergeDuplicate(this);
  } else if (label == QLatin1String("Rezept erstellen")) {
    if (!state().patient) return;
    shell::PrescriptionDetailRouteArgs args;
    args.patient = state().patient;
    push(shell::PrescriptionDetailRoute(std::move(args)));
  } else if (label == QLatin1String("Detailansicht")) {
    if (const auto id = m.patientId()) push(shell::ComplaintsRoute(shell::ComplaintsRouteArgs{{}, *id}));
  } else if (label == QLatin1String("Nachricht senden")) {
    if (state().patient && m.patientId()) shell::composePatientMessage(this, state().patient->patient);
  } else if (label == QLatin1String("Beschwerde erstellen")) {
    if (const auto id = m.patientId()) push(shell::CreateComplaintRoute(shell::CreateComplaintRouteArgs{{}, *id}));
  } else if (label == QLatin1String("Scannen")) {
    openCardScan();
  }
}

namespace {
// An ended task for callbacks that have to return one although the page is gone.
QCoro::Task<void> noPatientCardCapture() { co_return; }
}  // namespace

// The dialog is a guarded pointer, because the user can close it while the card is being read; a
// card that was read is in the form even then.
QCoro::Task<void> PatientDetailPage::readCardFromDialog(QPointer<PatientDetailPage> page, QPointer<QWidget> dialog) {
  if (!page) co_return;
  QPointer<PatientDetailViewModel> viewModel(&page->model());
  QCoro::Task<bool> reading =
      readCardIntoPatientForm(viewModel, patientCapturePartsFrom(*page->locator_), QPointer<QWidget>(page.data()));
  const bool applied = co_await std::move(reading);
  // The dialog closes only after a card was read; a failure leaves it open.
  if (applied && dialog) ui::closeCurrentRoute(dialog);
}

void PatientDetailPage::openCardScan() {
  // One scan dialog at a time; a further press while it is open has no effect.
  if (cardScan_) return;
  QPointer<PatientDetailPage> self(this);
  // The callbacks are made before the dialog exists, so they share this box, which is filled right
  // after opening. They read it when they run, not when they are created; a dialog pointer copied
  // into them here would stay null.
  auto dialogOf = std::make_shared<QPointer<QWidget>>();
  capture::PatientCardScanDialog::Params params;
  params.parts = capture::capturePartsFrom(*locator_);
  // Without a registered backend client the dialog opens with params.ai left at its default.
  if (locator_->isRegistered<BackendClient>())
    params.ai = capture::functionCallerOf(locator_->get<BackendClient>().get());
  params.onCaptured = [self, dialogOf](QByteArray bytes) -> QCoro::Task<void> {
    if (!self) return noPatientCardCapture();
    return scanPatientDocumentIntoForm(QPointer<PatientDetailViewModel>(&self->model()), std::move(bytes), *dialogOf,
                                       patientCapturePartsFrom(*self->locator_), QPointer<QWidget>(self.data()));
  };
  params.onHealthCard = [self, dialogOf]() -> QCoro::Task<void> { return readCardFromDialog(self, *dialogOf); };
  cardScan_ = capture::openPatientCardScanDialog(this, std::move(params));
  *dialogOf = cardScan_.data();
}

}  // namespace tolvane::patients
