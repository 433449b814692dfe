/*
 * Builds the page that lists a patient's complaints in two tabs and the page that enters a new
 * one, and registers both with the router. Control runs in a circle: a click calls the view model,
 * the view model signals a change, and render() draws the widgets again from its state. The list
 * page swaps its whole frame when the title or the presence of the patient changes, and otherwise
 * only hands new lists to its tabs. The entry page builds its widgets once and then only updates
 * them. Callbacks that may run late hold a QPointer to their page or card and do nothing once it
 * is gone.
 */
#include "records/ComplaintPages.h"

#include "core/ServiceLocator.h"
#include "shell/ViewLog.h"
#include "shell/page/PageFrame.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/RouteObject.h"
#include "shell/routing/RoutePages.h"
#include "ui/Launch.h"
#include "ui/cards/PatientHeaderCard.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/TextController.h"
#include "ui/feedback/Toast.h"
#include "ui/routes/Routes.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

namespace tolvane::records {

namespace {

constexpr ui::IconGlyph kRefreshIcon{0xE5D5};

// Uses the registered toast service, or makes a new one when none is registered, so the view
// models are always given a service.
std::shared_ptr<ui::ToastService> toastFrom(ServiceLocator& locator) {
  return locator.isRegistered<ui::ToastService>() ? locator.get<ui::ToastService>()
                                                  : std::shared_ptr<ui::ToastService>(std::make_shared<ui::AppToastService>());
}

QLabel* textLabel(const QString& text, const QString& style = {}) {
  auto* l = new QLabel(text);
  l->setWordWrap(true);
  // The extra style comes after the white colour, so a colour given in it wins, as with the dimmed
  // marking text and the numbered badge.
  l->setStyleSheet(QStringLiteral("color: white;") + style);
  return l;
}

QPushButton* chip(const QString& text, bool checked) {
  auto* b = new QPushButton(text);
  // A checkable button flips itself on a click before the handler runs.
  // CreateComplaintPage::render() sets the checked flag from the state again, so the state has the
  // last word.
  b->setCheckable(true);
  b->setChecked(checked);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral(
      "QPushButton { color: white; background: rgba(255,255,255,30); border-radius: 14px; padding: 5px 12px; }"
      "QPushButton:checked { background: white; color: #06675F; }"));
  return b;
}

QPushButton* actionButton(ui::IconGlyph icon, const QString& text) {
  auto* b = new QPushButton(ui::iconText(icon) + QStringLiteral("  ") + text);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral(
      "QPushButton { color: white; background: rgba(255,255,255,36); border-radius: 16px; padding: 6px 14px; }"));
  return b;
}

}  // namespace

// ---- cards

QStringList ComplaintCard::textLines(const PainArea& complaint) {
  QStringList lines;
  lines << (complaint.description.isEmpty() ? QStringLiteral("Ohne Beschreibung") : complaint.description);
  // A duration written as a phrase of its own ("seit einigen Wochen") is
  // not given a second "Seit".
  const QString duration = complaint.complaintDuration.trimmed();
  // "seit 3 Wochen" becomes "Seit 3 Wochen", while a bare "3 Wochen" becomes "Seit: 3 Wochen". The
  // text is trimmed first, so leading blanks do not hide the word.
  if (duration.startsWith(QLatin1String("seit "), Qt::CaseInsensitive))
    lines << QStringLiteral("Seit ") + duration.mid(5).trimmed();
  else if (!duration.isEmpty())
    lines << QStringLiteral("Seit: ") + duration;
  // Tests whether a level is present, not its value, so a stored level of 0 is shown as 0/10.
  if (complaint.painLevel) lines << QStringLiteral("Schmerzstärke: %1/10").arg(*complaint.painLevel);
  if (!complaint.painCharacter.isEmpty()) lines << complaint.painCharacter.join(QStringLiteral(", "));
  return lines;
}

// Draws the complaint once from its own copy and has no update path; a changed complaint gets a
// new card from ComplaintList::setComplaints().
ComplaintCard::ComplaintCard(PainArea complaint, Actions actions, QWidget* parent)
    : QWidget(parent), complaint_(std::move(complaint)), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("complaintCard"));
  // A QWidget subclass does not paint a style sheet background by itself; without this attribute
  // the rounded card would be missing.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#complaintCard { background: rgba(255,255,255,28); border-radius: 24px; }"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 16, 16, 16);
  auto* left = new QVBoxLayout;
  left->setSpacing(4);
  const QStringList lines = textLines(complaint_);
  for (int i = 0; i < lines.size(); ++i)
    left->addWidget(textLabel(lines[i], i == 0 ? QStringLiteral("font-weight: 600; font-size: 16px;") : QString()));
  left->addStretch(1);
  auto* buttons = new QVBoxLayout;
  buttons->setSpacing(8);
  auto* remove = actionButton(ui::icons::deleteIcon, QStringLiteral("Löschen"));
  remove->setObjectName(QStringLiteral("complaintDelete"));
  // Deleting goes through a confirmation first, whereas the toggle below acts at once, since it
  // can be undone with the same button.
  connect(remove, &QPushButton::clicked, this, &ComplaintCard::askDelete);
  auto* toggle = actionButton(complaint_.isCompleted ? kRefreshIcon : ui::icons::check,
                              complaint_.isCompleted ? QStringLiteral("Wieder aktivieren") : QStringLiteral("Abschließen"));
  toggle->setObjectName(QStringLiteral("complaintToggle"));
  shell::noteRootView(toggle);
  connect(toggle, &QPushButton::clicked, this, [this] {
    // Either action may be left unset, and calling an empty std::function would throw.
    if (actions_.toggleCompleted) actions_.toggleCompleted(complaint_);
  });
  buttons->addWidget(remove, 0, Qt::AlignLeft);
  buttons->addWidget(toggle, 0, Qt::AlignLeft);
  left->addLayout(buttons);
  row->addLayout(left, 1);
  const StrokePoints strokes = complaintStrokes(complaint_);
  // Looks for a real point, not just a non-empty list: strokes of [[], []] read as a single
  // separator, which would give a body picture without marks.
  if (std::any_of(strokes.begin(), strokes.end(), [](const StrokePoint& p) { return bool(p); })) {
    // The canvas stays read-only because editable keeps its default of false. With no points at
    // all picture_ stays null, which is what showsPicture() reports.
    BodyMapCanvas::Params p;
    p.points = strokes;
    p.strokeWidth = kCardStrokeWidth;
    p.height = 300;
    picture_ = new BodyMapCanvas(std::move(p));
    row->addWidget(picture_, 0, Qt::AlignTop);
  }
}

void ComplaintCard::askDelete() {
  // The list may replace this card while the dialog is open, so the confirmation checks that the
  // card still exists before it uses its action and complaint.
  QPointer<ComplaintCard> self(this);
  ui::AppDialog::open(this, ui::confirmDeleteDialogParams(QStringLiteral("Beschwerde löschen"),
                                                          QStringLiteral("Möchtest du diese Beschwerde wirklich löschen?"),
                                                          [self] {
                                                            if (self && self->actions_.remove)
                                                              self->actions_.remove(self->complaint_);
                                                          }));
}

ComplaintList::ComplaintList(bool completedTab, ComplaintCard::Actions actions, QWidget* parent)
    : QWidget(parent), completedTab_(completedTab), actions_(std::move(actions)) {
  setObjectName(completedTab ? QStringLiteral("complaintsCompleted") : QStringLiteral("complaintsOpen"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  // Together with the transparent style this lets the page background show through behind the
  // cards.
  scroll->viewport()->setAutoFillBackground(false);
  auto* inner = new QWidget;
  inner->setAutoFillBackground(false);
  column_ = new QVBoxLayout(inner);
  column_->setContentsMargins(16, 16, 16, 96);
  column_->setSpacing(16);
  scroll->setWidget(inner);
  outer->addWidget(scroll);
  // One label serves for the whole life of the list. It has no parent yet; the setComplaints({})
  // call below puts it into the column, which makes it a child of the inner widget.
  empty_ = textLabel(emptyText(), QStringLiteral("font-size: 16px;"));
  empty_->setAlignment(Qt::AlignCenter);
  setComplaints({});
}

QString ComplaintList::emptyText() const {
  return completedTab_ ? QStringLiteral("Keine abgeschlossenen Beschwerden") : QStringLiteral("Keine aktuellen Beschwerden");
}

// Goes by the list last handed in, so it is true from construction until the first complaints
// arrive.
bool ComplaintList::showsEmptyText() const { return shown_.isEmpty(); }

QList<ComplaintCard*> ComplaintList::cards() const { return findChildren<ComplaintCard*>(); }

void ComplaintList::setComplaints(const QList<PainArea>& complaints) {
  // The page calls this on every change of its view model, so an equal list must leave the cards
  // alone. built_ lets the constructor's first call through, as shown_ is empty then too and would
  // compare equal.
  if (built_ && complaints == shown_) return;
  built_ = true;
  shown_ = complaints;
  // takeAt() hands over the layout item but not the widget in it, so each needs its own cleanup.
  // Stretches have no widget, and the empty label is kept for reuse.
  while (QLayoutItem* item = column_->takeAt(0)) {
    // Deleted later and not at once, because a click on a button inside this very card can lead
    // here.
    if (QWidget* w = item->widget(); w && w != empty_) w->deleteLater();
    delete item;
  }
  if (complaints.isEmpty()) {
    // The stretches above and below the label centre it vertically.
    column_->addStretch(1);
    column_->addWidget(empty_);
    empty_->show();
    column_->addStretch(1);
    return;
  }
  // The label has left the layout but is still a child of the inner widget, so it would stay
  // visible over the cards.
  empty_->hide();
  for (const PainArea& c : complaints) {
    auto* card = new ComplaintCard(c, actions_);
    card->setMaximumWidth(760);
    shell::noteRootView(card);
    column_->addWidget(card, 0, Qt::AlignHCenter);
  }
  // Takes up the spare height, so that a few cards stay at the top at their own size.
  column_->addStretch(1);
}

// ---- complaints page

ComplaintsPage::ComplaintsPage(std::unique_ptr<ComplaintsViewModel> viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)) {
  setObjectName(QStringLiteral("complaints-%1").arg(viewModel_->state().patientId));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  viewModel_->setContext(this);
  connect(viewModel_.get(), &ui::ViewModelBase::changed, this, &ComplaintsPage::render);
  // Draws the state the view model has now; later changes arrive through the signal connected
  // above.
  rebuild();
}

ComplaintsPage::~ComplaintsPage() { viewModel_->dispose(); }

shell::PageFrame* ComplaintsPage::frame() const { return frame_.data(); }

QString ComplaintsPage::titleText() const { return complaintsPageTitle(viewModel_->state().patient.get()); }

// Passes on only the patient's id.
void ComplaintsPage::create() {
  shell::CreateComplaintRouteArgs args;
  args.patientId = viewModel_->state().patientId;
  ui::launch(shell::pushRouteFrom(this, shell::CreateComplaintRoute(std::move(args))), this);
}

// Builds the frame, both tabs and the patient header anew, since title and header are fixed when
// the frame is made. Runs once from the constructor and again whenever render() finds one of them
// out of date.
void ComplaintsPage::rebuild() {
  if (frame_) {
    // Hiding takes the old frame out of view and out of the layout's space at once. Its deletion
    // waits for the event loop, as the call may come from something inside it.
    frame_->hide();
    frame_->deleteLater();
  }
  QPointer<ComplaintsPage> self(this);
  ComplaintCard::Actions actions;
  // The page is checked at the time of the click and is also given to the launch as its context.
  // The card passes its own copy of the complaint.
  actions.toggleCompleted = [self](const PainArea& c) {
    if (self) ui::launch(self->viewModel_->toggleComplaintCompleted(c), self.data());
  };
  actions.remove = [self](const PainArea& c) {
    if (self) ui::launch(self->viewModel_->deleteComplaint(c), self.data());
  };
  const ComplaintsState& s = viewModel_->state();
  // Remembers what this frame was built from; render() compares against these two values.
  builtTitle_ = titleText();
  builtWithPatient_ = s.patient != nullptr;
  shell::PageFrameConfig config;
  config.pageId = QStringLiteral("complaints_%1").arg(s.patientId);
  config.pageTitle = builtTitle_;
  config.breadcrumbKey = config.pageId;
  config.breadcrumbLabel = QStringLiteral("Beschwerden");
  config.primaryLabel = QStringLiteral("Erstellen");
  config.primaryIcon = shell::pageicons::add;
  config.onPrimary = [self] {
    if (self) self->create();
  };
  config.pageTabs << shell::PageTab{QStringLiteral("Aktuell")} << shell::PageTab{QStringLiteral("Abgeschlossen")};
  // Makes one tab's content and sets the list pointer passed in. It captures locals by reference,
  // so it may only be called within this function; the handlers stored in the header capture self
  // by value for that reason.
  const auto tabView = [&](bool completed, QPointer<ComplaintList>& list) {
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    // Until the patient is there the tab holds only the list. When the patient arrives, render()
    // sees the difference and rebuilds with the header.
    if (s.patient) {
      ui::PatientHeaderCardParams header;
      header.patient = *s.patient;
      header.name = builtTitle_;
      header.hideTherapists = s.singleTherapistMode;
      header.onPhotoTap = [self] {
        // Reads the patient from the state at the time of the tap, because it may differ from the
        // one the header was built with.
        if (!self || !self->viewModel_->state().patient) return;
        shell::PatientDetailRouteArgs args;
        args.patientWithDetails = self->viewModel_->state().patient;
        ui::launch(shell::pushRouteFrom(self, shell::PatientDetailRoute(std::move(args))), self.data());
      };
      // The therapist chip opens the assigned therapist's page.
      header.onTherapist = [self] {
        if (!self) return;
        // Without a route for an assigned therapist the tap does nothing.
        if (std::optional<shell::TherapistDetailRouteArgs> route = assignedTherapistRoute(self->viewModel_->state(), self->viewModel_->therapists()))
          ui::launch(shell::pushRouteFrom(self, shell::TherapistDetailRoute(std::move(*route))), self.data());
      };
      auto* card = new ui::PatientHeaderCard(std::move(header));
      card->setObjectName(QStringLiteral("complaintsPatientHeader"));
      col->addWidget(card);
    }
    list = new ComplaintList(completed, actions);
    col->addWidget(list, 1);
    return box;
  };
  // The views must be in the same order as the tabs above, open first and completed second. These
  // calls also set open_ and completed_, which are used without a check further down.
  config.tabViews << tabView(false, open_) << tabView(true, completed_);
  frame_ = new shell::PageFrame(std::move(config), nullptr, this);
  layout()->addWidget(frame_);
  open_->setComplaints(s.open());
  completed_->setComplaints(s.completed());
}

// Takes the cheap path when it can. With title and patient presence unchanged it only updates the
// lists, which skip equal content, so frame, selected tab and cards stay as they are.
void ComplaintsPage::render() {
  const ComplaintsState& s = viewModel_->state();
  if (titleText() != builtTitle_ || (s.patient != nullptr) != builtWithPatient_) {
    rebuild();
    return;
  }
  if (open_) open_->setComplaints(s.open());
  if (completed_) completed_->setComplaints(s.completed());
}

// ---- new-complaint page

CreateComplaintPage::CreateComplaintPage(std::unique_ptr<CreateComplaintViewModel> viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)) {
  const qint64 patientId = viewModel_->patientId();
  setObjectName(QStringLiteral("create-complaint-%1").arg(patientId));
  viewModel_->setContext(this);
  // Asks the view model each time it is consulted, so the answer follows the current input and not
  // the state at construction.
  new ui::UnsavedChangesGuard(this, [this] { return viewModel_->hasUnsavedChanges(); });
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);

  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("complaintEditor"));
  body->setAttribute(Qt::WA_StyledBackground);
  body->setStyleSheet(QStringLiteral("#complaintEditor { background: rgba(255,255,255,46); border-radius: 32px; }"));
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(24, 24, 24, 24);
  col->setSpacing(12);
  auto* head = new QHBoxLayout;
  auto* number = textLabel(QStringLiteral("1"), QStringLiteral(
      "background: white; color: #06675F; border-radius: 14px; min-width: 28px; max-width: 28px; qproperty-alignment: AlignCenter; font-weight: 700;"));
  head->addWidget(number);
  auto* titleBox = new QVBoxLayout;
  titleBox->addWidget(textLabel(QStringLiteral("Beschwerde"), QStringLiteral("font-weight: 700; font-size: 18px;")));
  // Starts empty; the render() call at the end of the constructor fills it, as it does the pain
  // value and the text of the operated chip.
  marked_ = textLabel(QString(), QStringLiteral("color: rgba(255,255,255,190);"));
  marked_->setObjectName(QStringLiteral("complaintMarked"));
  titleBox->addWidget(marked_);
  head->addLayout(titleBox, 1);
  col->addLayout(head);

  col->addWidget(textLabel(QStringLiteral("1. Stelle am Körper markieren"), QStringLiteral("font-weight: 600;")));
  BodyMapCanvas::Params canvas;
  canvas.editable = true;
  canvas.height = 500;
  QPointer<CreateComplaintPage> self(this);
  // The canvas only reports a point. The view model adds it to the list, and render() hands the
  // list back through setPoints(), so a new mark appears by way of the state.
  canvas.onPoint = [self](const StrokePoint& p) {
    if (self) self->viewModel_->addPoint(p);
  };
  canvas_ = new BodyMapCanvas(std::move(canvas));
  col->addWidget(canvas_, 0, Qt::AlignHCenter);
  shell::noteRootView(canvas_);
  auto* sides = new QHBoxLayout;
  sides->addStretch(1);
  sides->addWidget(textLabel(QStringLiteral("Vorne")));
  sides->addSpacing(150);
  sides->addWidget(textLabel(QStringLiteral("Hinten")));
  sides->addStretch(1);
  col->addLayout(sides);
  reset_ = actionButton(kRefreshIcon, QStringLiteral("Zurücksetzen"));
  reset_->setObjectName(QStringLiteral("complaintReset"));
  connect(reset_, &QPushButton::clicked, this, [this] { viewModel_->clearDrawing(); });
  col->addWidget(reset_, 0, Qt::AlignHCenter);

  col->addWidget(textLabel(QStringLiteral("Was ist es? (z. B. Bandscheibenvorfall, Zerrung, Bruch)"), QStringLiteral("font-weight: 600;")));
  // Works directly on the view model's text controller, which is why render() does not touch the
  // description.
  auto* description = new ui::MirroredTextField(&viewModel_->description(), false);
  description->setObjectName(QStringLiteral("complaintDescription"));
  shell::noteRootView(description);
  col->addWidget(description);

  col->addWidget(textLabel(QStringLiteral("Seit wann bestehen die Beschwerden?"), QStringLiteral("font-weight: 600;")));
  auto* durations = new QHBoxLayout;
  durations->setSpacing(6);
  for (const QString& choice : complaintDurationChoices()) {
    auto* b = chip(choice, false);
    connect(b, &QPushButton::clicked, this, [this, choice] {
      // Clicking the chosen duration again clears it. The comparison uses the state, since the
      // chip's own checked flag has already been flipped by the click.
      viewModel_->setDuration(viewModel_->state().input.complaintDuration == choice ? std::nullopt : std::optional<QString>(choice));
    });
    durations_ << b;
    durations->addWidget(b);
  }
  durations->addStretch(1);
  col->addLayout(durations);

  auto* painHead = new QHBoxLayout;
  painHead->addWidget(textLabel(QStringLiteral("Schmerzstärke"), QStringLiteral("font-weight: 600;")));
  painHead->addStretch(1);
  painValue_ = textLabel(QString());
  painValue_->setObjectName(QStringLiteral("painValue"));
  painHead->addWidget(painValue_);
  col->addLayout(painHead);
  slider_ = new QSlider(Qt::Horizontal);
  slider_->setObjectName(QStringLiteral("painSlider"));
  // The range is set before the signal is connected, so setting up the slider sends no level to
  // the view model.
  slider_->setRange(0, 10);
  slider_->setPageStep(1);
  connect(slider_, &QSlider::valueChanged, this, [this](int v) { viewModel_->setPainLevel(v); });
  col->addWidget(slider_);
  auto* scale = new QHBoxLayout;
  scale->addWidget(textLabel(QStringLiteral("Keine")));
  scale->addStretch(1);
  scale->addWidget(textLabel(QStringLiteral("Mittel")));
  scale->addStretch(1);
  scale->addWidget(textLabel(QStringLiteral("Stark")));
  col->addLayout(scale);

  col->addWidget(textLabel(QStringLiteral("Schmerzcharakter"), QStringLiteral("font-weight: 600;")));
  auto* chars = new QHBoxLayout;
  chars->setSpacing(6);
  for (const QString& choice : painCharacterChoices()) {
    auto* b = chip(choice, false);
    // Several characters can be chosen together, unlike the durations, where a new choice replaces
    // the old one.
    connect(b, &QPushButton::clicked, this, [this, choice] { viewModel_->togglePainCharacter(choice); });
    characters_ << b;
    chars->addWidget(b);
  }
  chars->addStretch(1);
  col->addLayout(chars);

  col->addWidget(textLabel(QStringLiteral("Bereits operiert"), QStringLiteral("font-weight: 600;")));
  auto* opRow = new QHBoxLayout;
  opRow->addWidget(textLabel(QStringLiteral("Wurde die betroffene Stelle schon operiert?")), 1);
  operated_ = chip(QString(), false);
  operated_->setObjectName(QStringLiteral("complaintOperated"));
  // Negates the stored value and not the chip's checked flag, which the click has already changed.
  connect(operated_, &QPushButton::clicked, this, [this] { viewModel_->setOperated(!viewModel_->state().input.operated); });
  opRow->addWidget(operated_);
  col->addLayout(opRow);

  auto* outer = new QWidget;
  auto* outerCol = new QVBoxLayout(outer);
  outerCol->setContentsMargins(16, 16, 16, 16);
  outerCol->addWidget(body);
  // Keeps the editor at its natural height when the window is taller than the form.
  outerCol->addStretch(1);

  shell::PageFrameConfig config;
  config.pageId = QStringLiteral("create_complaint_%1").arg(patientId);
  config.pageTitle = QStringLiteral("Beschwerde erstellen");
  config.breadcrumbKey = config.pageId;
  config.breadcrumbLabel = config.pageTitle;
  config.pageBody = outer;
  config.scrollBody = true;
  config.primaryLabel = QStringLiteral("Speichern");
  config.primaryIcon = ui::icons::save;
  config.onPrimary = [self] {
    if (self) self->save();
  };
  config.onBack = [self] {
    if (self) ui::maybePopCurrentRoute(self);
  };
  frame_ = new shell::PageFrame(std::move(config), nullptr, this);
  l->addWidget(frame_);
  // Connected only after every widget exists, because render() uses the canvas, slider and chips
  // without null checks. The direct call then shows the initial state.
  connect(viewModel_.get(), &ui::ViewModelBase::changed, this, &CreateComplaintPage::render);
  render();
}

CreateComplaintPage::~CreateComplaintPage() { viewModel_->dispose(); }

shell::PageFrame* CreateComplaintPage::frame() const { return frame_.data(); }

QString CreateComplaintPage::markedText() const {
  const StrokePoints& s = viewModel_->state().input.strokes;
  // Separators alone do not count as a mark, the same test the card uses for its picture.
  return std::any_of(s.begin(), s.end(), [](const StrokePoint& p) { return bool(p); })
             ? QStringLiteral("Stelle am Körper markiert")
             : QStringLiteral("Noch keine Stelle markiert");
}

void CreateComplaintPage::save() {
  QPointer<CreateComplaintPage> self(this);
  // The page closes only when the result is true; otherwise it stays open with the input as it
  // was. The page may be gone by the time the result arrives, hence the check on self.
  ui::launch(viewModel_->save(), this, [self](bool stored) {
    if (stored && self) ui::closeCurrentRoute(self);
  });
}

void CreateComplaintPage::render() {
  const ComplaintInput& in = viewModel_->state().input;
  canvas_->setPoints(in.strokes);
  marked_->setText(markedText());
  // Goes by the list being non-empty, so it can also show when only separators are left, while the
  // marking text then says that nothing is marked.
  reset_->setVisible(!in.strokes.isEmpty());
  painValue_->setText(QString::number(in.painLevel) + QStringLiteral(" / 10"));
  if (slider_->value() != in.painLevel) {
    // Without the blocker setValue() would emit valueChanged and send the level back to the view
    // model in the middle of drawing its state.
    const QSignalBlocker block(slider_);
    slider_->setValue(in.painLevel);
  }
  // A chip's label is also the stored value, so changing the label of a choice changes what is
  // saved and compared here. With no duration chosen every chip is unchecked.
  for (QPushButton* b : durations_) b->setChecked(b->text() == in.complaintDuration);
  for (QPushButton* b : characters_) b->setChecked(in.painCharacters.contains(b->text()));
  operated_->setChecked(in.operated);
  operated_->setText(in.operated ? QStringLiteral("Operiert") : QStringLiteral("Nicht operiert"));
}

// The stored factories hold the locator by reference, so it must outlive the registrations.
// Sources and toast service are looked up when a page is requested, not here, so they may be
// registered later than the pages.
void registerComplaintPages(ServiceLocator& locator) {
  shell::registerRoutePage(QString::fromLatin1(shell::ComplaintsRoute::kName),
                           [&locator](const shell::RoutePageRequest& r) -> QWidget* {
                             shell::ComplaintsRouteArgs args;
                             // With arguments of another type or none, the page still opens, using
                             // the default arguments.
                             if (const auto* a = r.route.argsAs<shell::ComplaintsRouteArgs>()) args = *a;
                             return new ComplaintsPage(std::make_unique<ComplaintsViewModel>(
                                                           args.patientId, complaintSourcesFrom(locator), toastFrom(locator)),
                                                       r.parent);
                           });
  shell::registerRoutePage(QString::fromLatin1(shell::CreateComplaintRoute::kName),
                           [&locator](const shell::RoutePageRequest& r) -> QWidget* {
                             shell::CreateComplaintRouteArgs args;
                             if (const auto* a = r.route.argsAs<shell::CreateComplaintRouteArgs>()) args = *a;
                             // The page takes ownership of its view model, so each request starts
                             // with an empty form of its own.
                             return new CreateComplaintPage(std::make_unique<CreateComplaintViewModel>(
                                                                args.patientId, complaintSourcesFrom(locator), toastFrom(locator)),
                                                            r.parent);
                           });
}

}  // namespace tolvane::records
