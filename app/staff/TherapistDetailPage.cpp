/*
 * Shows one therapist, or the form for a new one, and redraws from the view model's state.
 * render() derives a FrameShape from that state: a changed shape makes rebuildFrame() replace
 * title, actions, header and tabs, while an equal one lets fillTab() exchange only the tab
 * contents. shape_, hosts_ and contents_ carry the last result between passes, the latter two
 * indexed by tab position. Input goes the other way: clicks reach the view model directly or
 * through a dialog coroutine, and the view model gets back to the widgets through its hooks.
 * Callbacks hold the page as a QPointer, since they can fire after it is gone.
 */
#include "staff/TherapistDetailPage.h"

#include "capture/dialog/PhotoCaptureDialog.h"
#include "access/pin/PinEntryDialog.h"
#include "slotgrid/TherapistFilterChip.h"
#include "appointments/TherapistSchedule.h"
#include "core/OwnedCoroutine.h"
#include "core/ServiceLocator.h"
#include "shell/scaffold/ChangeHistoryHooks.h"
#include "shell/ProcessState.h"
#include "shell/page/AreaLinks.h"
#include "shell/page/PageFlight.h"
#include "shell/page/PageFrame.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/RouteObject.h"
#include "shell/routing/RoutePages.h"
#include "shell/routing/Navigator.h"
#include "absences/HolidayService.h"
#include "absences/AbsencePeriodPicker.h"
#include "staff/AbsencesSection.h"
#include "staff/ShiftSchedule.h"
#include "staff/StaffIcons.h"
#include "staff/worktime/WorkingTimeView.h"
#include "staff/TherapistColorDialog.h"
#include "staff/TherapistsPage.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/components/ImageFilePicker.h"
#include "ui/feedback/AvatarDesigner.h"
#include "ui/feedback/ChoiceDialogs.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/TextController.h"
#include "ui/fields/AppSearchField.h"
#include "ui/fields/FormTextField.h"
#include "ui/fields/SelectField.h"
#include "staff/WeekPlanCard.h"
#include "staff/WorkingHoursEditor.h"
#include "staff/WorkingHoursPlan.h"
#include "ui/fields/TherapistChip.h"
#include "ui/images/SupabaseImage.h"
#include "ui/layout/Layout.h"
#include "ui/page/PageTabs.h"
#include "ui/routes/Routes.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QCoro/QCoroSignal>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvane::staff {

namespace {

// Key of the dynamic property in which button() stores its label. buttonLabels() and press() find
// the card buttons by it, so an AppButton made elsewhere stays out of their lists unless it sets
// the same property.
const char* const kButtonProperty = "staffButton";
// The state chips of rolesSection() use these two. QColor's QRgb constructor ignores the alpha
// byte, so the six-digit values give opaque colours.
const QColor kActiveGreen(0x318843);
const QColor kNeutralBlue(0x008EA8);

// The label is both the visible text and the key press() searches for, so rewording a button
// changes what press() must be given. The button starts without a parent; the layout it is added
// to gives it one.
ui::AppButton* button(const QString& label, std::optional<ui::IconGlyph> icon, std::function<void()> onPressed,
                      ui::ButtonKind kind = ui::ButtonKind::outline, bool destructive = false) {
  ui::ButtonParams p;
  p.label = label;
  p.icon = icon;
  p.onPressed = std::move(onPressed);
  p.destructive = destructive;
  auto* b = new ui::AppButton(kind, p);
  b->setProperty(kButtonProperty, label);
  return b;
}

// The title also makes the object name. fillTab() looks for "card_Stammdaten" to carry the master
// data fields over a redraw, so renaming that card's title without its lookup would lose focus on
// each state change.
QWidget* card(const QString& title, const QString& subtitle, std::optional<ui::IconGlyph> icon, QWidget* child,
              QWidget* trailing = nullptr) {
  ui::AppCardParams p;
  p.title = title;
  p.subtitle = subtitle;
  p.titleIcon = icon;
  p.padding = QMargins(16, 16, 16, 16);
  auto* c = new ui::AppCard(p, child, trailing);
  c->setObjectName(QStringLiteral("card_") + title);
  return c;
}

// Adding the items to the layout makes them children of the new widget, so the caller hands over
// ownership and must not delete them.
QWidget* column(QList<QWidget*> items, int spacing = 8) {
  auto* w = new QWidget;
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(spacing);
  for (QWidget* i : items) l->addWidget(i);
  return w;
}

// With stretchEnd the free space follows the items. A widget that a caller adds later through
// layout() lands behind that stretch, at the right edge; the role chips and the values in the
// admin card are placed this way. Such callers cast the layout to QHBoxLayout, so its type has to
// stay.
QWidget* row(QList<QWidget*> items, int spacing = 8, bool stretchEnd = true) {
  auto* w = new QWidget;
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(spacing);
  for (QWidget* i : items) l->addWidget(i);
  if (stretchEnd) l->addStretch(1);
  return w;
}

// The switch has no default, so a new enumerator can be reported by the compiler. The return after
// it yields an empty string for a value outside the enumerators.
QString genderLabel(GenderType g) {
  switch (g) {
    case GenderType::male: return QStringLiteral("männlich");
    case GenderType::female: return QStringLiteral("weiblich");
    case GenderType::diverse: return QStringLiteral("divers");
    case GenderType::notSpecified: return QStringLiteral("Keine Angabe");
  }
  return {};
}

// A rounded box in one colour; a click runs onTap when given.
class ColorSwatch : public QWidget {
 public:
  ColorSwatch(QColor color, int size, std::function<void()> onTap, QWidget* parent = nullptr)
      : QWidget(parent), color_(color), onTap_(std::move(onTap)) {
    setFixedSize(size, size);
    // Tests the member, because the onTap parameter was moved from in the initialiser list and no
    // longer tells whether a callback was given.
    if (onTap_) setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(path, color_);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && onTap_) onTap_();
  }

 private:
  QColor color_;
  std::function<void()> onTap_;
};

// The round avatar with its ring: the picture, else the initials.
class RingAvatar : public QWidget {
 public:
  // Ring colour, initials and picture address are taken from the therapist once. A changed
  // therapist needs a new avatar, which is why headerControl() builds one for each new frame.
  RingAvatar(const Therapist& t, int size, std::function<void()> onTap, QWidget* parent = nullptr)
      : QWidget(parent), ring_(staffTherapistColor(t.color)), initials_(therapistInitials(t)), onTap_(std::move(onTap)) {
    setFixedSize(size, size);
    // A therapist without an id gets the name therapist_0.
    setObjectName(QStringLiteral("therapist_%1").arg(t.id.value_or(0)));
    if (onTap_) setCursor(Qt::PointingHandCursor);
    if (t.imageUrl && !t.imageUrl->isEmpty()) {
      ui::SupabaseImageParams p;
      p.url = t.imageUrl;
      // The picture leaves 3 pixels on each side for the ring. At size 58 it is 52 wide, starts at
      // 3, and its corner radius of 26 turns the square into a circle.
      p.width = size - 6;
      p.height = size - 6;
      p.borderRadius = (size - 6) / 2.0;
      // No placeholder widget is supplied: paintEvent() draws the initials below for as long as
      // the image does not show a picture.
      p.placeholder = [](QWidget*) { return nullptr; };
      image_ = new ui::SupabaseImage(p, this);
      image_->setGeometry(3, 3, size - 6, size - 6);
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on the line it draws, so a 3 pixel ring needs an inset of 1.5 to stay
    // inside the widget. It then fills exactly the 3 pixel border the picture leaves free.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    p.setBrush(ui::secondaryColor(this));
    p.setPen(QPen(ring_, 3));
    p.drawEllipse(box);
    // The initials also stand in when an address is set but the image is not in its picture view,
    // for instance before it has loaded.
    if (!image_ || image_->view() != ui::SupabaseImage::View::picture) {
      QFont f = font();
      f.setBold(true);
      // The initials scale with the avatar: 58 pixels give a font of 18, the 220 pixel preview one
      // of 70, both rounded down.
      f.setPixelSize(int(width() * 0.32));
      p.setFont(f);
      p.setPen(ui::onPrimaryColor(this));
      p.drawText(box, Qt::AlignCenter, initials_);
    }
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && onTap_) onTap_();
  }

 private:
  QColor ring_;
  QString initials_;
  std::function<void()> onTap_;
  ui::SupabaseImage* image_ = nullptr;
};

// The whole page is where the therapist's card lands when it opens the
// page (and where it flies back from): tagged like the card of the shown
// therapist, or like the create button before one is saved.
void declareFlightEnd(QWidget* page, const TherapistDetailViewModel& m) {
  const Shared<TherapistWithDetails>& shown = m.state().therapist;
  // The null test comes before the pointer is read. Create mode, an absent therapist and a
  // therapist without an id all give the tag therapist_null; id 7 gives therapist_7, which has to
  // match the tag of the card at the other end.
  const std::optional<qint64> id = m.isCreateMode() || !shown ? std::nullopt : shown->therapist.id;
  shell::declareHeroEnd(page, QStringLiteral("therapist_") + (id ? QString::number(*id) : QStringLiteral("null")));
}

// Cards in 3 columns from 1100 wide, 2 from 700, else 1.
class CardColumns : public QWidget {
 public:
  // Starts with one column; the first resizeEvent() brings the real width and may arrange again.
  explicit CardColumns(QList<QWidget*> cards, QWidget* parent = nullptr) : QWidget(parent), cards_(std::move(cards)) {
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(16);
    // The cards are children of the grid itself, not of a column, so arrange() can delete and
    // renew the column layouts without touching them.
    for (QWidget* c : cards_) c->setParent(this);
    arrange(1);
  }
  // Hands the cards back before the grid goes (the kept ones live on).
  void release(QWidget* keep) {
    // Taking the card out of the grid's children spares it from the deletion of the grid. cards_
    // still lists it, so the grid must not be arranged again afterwards; fillTab() hides and
    // deletes it right after this call.
    if (keep && keep->parent() == this) keep->setParent(nullptr);
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    const int w = width();
    // Both limits are inclusive: 1100 gives three columns, 1099 and 700 give two, 699 gives one.
    const int n = w >= 1100 ? 3 : w >= 700 ? 2 : 1;
    // Only a crossed limit rebuilds the columns; other width changes are left to the existing
    // layouts.
    if (n != columns_) arrange(n);
  }

 private:
  void arrange(int n) {
    columns_ = n;
    auto* l = static_cast<QHBoxLayout*>(layout());
    // Empties the old columns before new ones are made. A column is itself a layout item, so
    // deleting the item deletes the column; the inner items go first. Deleting a layout item
    // leaves its widget alive, so the cards can be added again below.
    while (QLayoutItem* item = l->takeAt(0)) {
      if (QLayout* inner = item->layout()) {
        while (QLayoutItem* i = inner->takeAt(0)) delete i;
      }
      delete item;
    }
    QList<QVBoxLayout*> cols;
    for (int i = 0; i < n; ++i) {
      auto* c = new QVBoxLayout;
      c->setSpacing(16);
      l->addLayout(c, 1);
      cols << c;
    }
    // Deals the cards out in turn, so they read from left to right. Five cards in three columns
    // put cards 0 and 3 in the first, 1 and 4 in the second, and 2 in the third.
    for (int i = 0; i < cards_.size(); ++i) cols[i % n]->addWidget(cards_[i]);
    // The stretch takes the spare height, so cards in a shorter column stay at the top instead of
    // growing.
    for (auto* c : cols) c->addStretch(1);
  }
  QList<QWidget*> cards_;
  int columns_ = 0;
};

}  // namespace

// The search controller is a child of the page, not of the treatments card, so the typed filter
// outlives a rebuild of that card. The locator is kept by address and has to outlive the page.
TherapistDetailPage::TherapistDetailPage(ServiceLocator& locator, TherapistDetailViewModel::Sources sources, Args args,
                                         QWidget* parent)
    : ViewModelPageOf(parent), treatmentSearch_(new ui::TextController(QString(), this)) {
  setObjectName(QStringLiteral("TherapistDetailRoute"));
  // Creates the view model. Everything below calls model(), so this has to come first.
  build([&locator, sources, args] {
    return std::make_unique<TherapistDetailViewModel>(sources, args.therapist, args.existingTherapists, args.initialTab,
                                                  locator);
  });
  // The absences tab begins with the current year; later choices are stored here by its
  // onYearChanged callback.
  absenceYear_ = model().today().year();
  locator_ = &locator;
  QPointer<TherapistDetailPage> self(this);
  // The hooks carry the steps of the view model that need widgets or the desktop: questions, the
  // PIN dialog, the file pick, focus, the clipboard and closing the page.
  TherapistDetailViewModel::Hooks& h = model().hooks();
  h.confirmDiscard = [](QWidget* page) -> QCoro::Task<bool> {
    // Consent can arrive in two ways, through the callback or as the dialog's answer, and either
    // one counts. The flag is shared because the callback sits in the dialog while this coroutine
    // is suspended. A dialog closed without an answer gives false, so the typed values stay.
    auto discarded = std::make_shared<bool>(false);
    auto asking = ui::showAppDialog(page, ui::discardChangesDialogParams([discarded] { *discarded = true; }));
    const std::optional<bool> answer = co_await std::move(asking);
    co_return *discarded || (answer && *answer);
  };
  h.confirmDelete = [](QWidget* page, QString name) -> QCoro::Task<bool> {
    ui::AppDialogParams p;
    p.title = QStringLiteral("Soll der Therapeut ") + name + QStringLiteral(" wirklich gelöscht werden?");
    p.message = QStringLiteral("Der Therapeut bleibt weiterhin in bestehenden Terminen sichtbar.");
    p.confirmLabel = QStringLiteral("Löschen");
    p.cancelLabel = QStringLiteral("Abbrechen");
    p.destructive = true;
    auto asking = ui::showAppDialog(page, std::move(p));
    const std::optional<bool> answer = co_await std::move(asking);
    // No answer counts as no, so closing the dialog deletes nothing.
    co_return answer && *answer;
  };
  h.choosePin = [](QWidget* page, QString title, QString subtitle) {
    // The dialog takes the subtitle before the title, the reverse of the hook's parameters. Both
    // are strings, so the compiler would not notice a swap.
    return access::showSetPinDialog(page, 4, std::move(subtitle), std::move(title));
  };
  h.pickImage = [](QWidget* page) -> QCoro::Task<std::optional<std::pair<QByteArray, QString>>> {
    // The pick returns its result directly, so this coroutine ends without suspending. No chosen
    // file gives an empty optional rather than empty bytes.
    const std::optional<ui::PickedImageFile> file = ui::pickImageFile(page);
    if (!file) co_return std::nullopt;
    co_return std::make_pair(file->bytes, file->extension);
  };
  h.focusFirstName = [self] {
    // Waits for the next turn of the event loop, so that a redraw still under way can put its
    // field in place first. The field is looked up only then, by its label, and may be absent.
    QTimer::singleShot(0, self, [self] {
      if (!self) return;
      if (ui::FormTextField* f = self->field(QStringLiteral("Vorname"))) f->setFocus();
    });
  };
  h.closePage = [self] {
    if (self) ui::closeCurrentRoute(self);
  };
  h.copyText = [](QString text) {
    if (QClipboard* c = QGuiApplication::clipboard()) c->setText(text);
  };
  // Back and close ask before typed values are lost.
  new ui::UnsavedChangesGuard(this, [self] {
    // The order matters: the page may be gone, and the state may hold no therapist. In both cases,
    // and outside edit mode, the answer is false and leaving goes ahead without a question.
    return self && self->model().state().therapist && self->model().state().editMode && self->model().hasUnsavedChanges();
  });
  // rebuildFrame() adds the frame to this layout through layout(), so it has to exist before the
  // first render().
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  declareFlightEnd(this, model());
}

bool TherapistDetailPage::handleEscape() { return model().handleEscape(); }

// Collects what the frame is built from, without changing anything. render() compares the result
// with shape_, so a new detail that only rebuildFrame() draws has to be added to the shape, or a
// change of it will not appear on the page.
TherapistDetailPage::FrameShape TherapistDetailPage::shapeOf() const {
  const TherapistDetailViewModel& m = model();
  const TherapistDetailState& s = m.state();
  FrameShape shape;
  // Create mode returns early because the code further down reads the therapist of the state,
  // which need not exist yet. Outside create mode it has to be set.
  shape.createMode = m.isCreateMode();
  if (shape.createMode) {
    shape.title = QStringLiteral("Neuen Therapeuten erstellen");
    shape.actions = {QStringLiteral("Speichern")};
    return shape;
  }
  const Therapist& t = s.therapist->therapist;
  shape.title = fullName(t);
  shape.gender = t.gender;
  shape.tabs = m.tabs();
  // The state may hold an index from a longer tab list: index 5 with three tabs becomes 2. The
  // list needs at least one tab, since std::clamp requires that the lower bound is not above the
  // upper one.
  shape.selectedTab = std::clamp(s.selectedTab, 0, int(shape.tabs.size()) - 1);
  for (TherapistTab tab : shape.tabs) {
    // Working hours get the count 1 as a plain mark that none are entered; absences show the
    // number of open requests. Zero requests leave the badge empty instead of showing a 0. One
    // entry is added per tab, so badges and tabs share their index.
    std::optional<int> badge;
    if (tab == TherapistTab::workingHours && m.therapistHasNoWorkingTimes()) badge = 1;
    if (tab == TherapistTab::absences && m.pendingAbsenceRequestCount() > 0) badge = m.pendingAbsenceRequestCount();
    shape.badges << badge;
  }
  QStringList roleKeys;
  for (TherapistRole r : s.roles) roleKeys << therapistRoleKey(r);
  // Joins what headerControl() shows: name, picture, colour, roles and gender, plus a "p" when the
  // picture may be changed. The header is built only together with the frame, so this key is what
  // makes a new colour or role reach it. Whatever else the header comes to show belongs in here
  // too.
  shape.headerKey = QStringList{fullName(t), t.imageUrl.value_or(QString()), QString::number(t.color),
                                roleKeys.join(QLatin1Char(',')), t.gender.value_or(QString()),
                                m.mayEditPicture() ? QStringLiteral("p") : QString()}
                        .join(QLatin1Char('|'));
  const TherapistTab current = shape.tabs.value(shape.selectedTab, TherapistTab::masterData);
  // The first action becomes the frame's primary button, the others follow it. Working hours have
  // no entry here because their cards carry their own buttons.
  switch (current) {
    case TherapistTab::masterData:
      if (s.editMode)
        shape.actions = {QStringLiteral("Speichern"), QStringLiteral("Abbrechen")};
      else if (m.canManageThisTherapist())
        shape.actions = {QStringLiteral("Bearbeiten")};
      break;
    case TherapistTab::timeTracking:
      // On the first pass the state holder does not exist yet, as fillTab() creates it later, so
      // the list stays empty. The holder's changed signal then compares the shapes and brings the
      // month buttons in.
      if (workingTime_)
        for (const MonthActionButton& b : workingTime_->monthActions()) shape.actions << b.label;
      break;
    case TherapistTab::absences:
      // Managers enter an absence directly, others ask for one; runAction() opens the same dialog
      // for both labels.
      if (m.canManageThisTherapist())
        shape.actions = {m.canManageAbsences() ? QStringLiteral("Abwesenheit erstellen")
                                               : QStringLiteral("Abwesenheit beantragen")};
      break;
    case TherapistTab::treatments:
    case TherapistTab::heilpraktiker:
      // Treatments and Heilpraktiker share one edit flag, so switching between these two tabs
      // keeps the mode.
      if (m.canManageThisTherapist())
        shape.actions = {s.assignmentEditMode ? QStringLiteral("Fertig") : QStringLiteral("Bearbeiten")};
      break;
    default: break;
  }
  return shape;
}

// Finds the action by its visible label, so the texts here have to match those in shapeOf() and
// the month actions exactly. An unknown label does nothing.
void TherapistDetailPage::runAction(const QString& label) {
  TherapistDetailViewModel& m = model();
  // Create mode is asked first and skips the tab lookup. An index outside the tab list falls back
  // to the master data, which does not count as an assignment tab.
  const bool onAssignments = !m.isCreateMode() && [&] {
    const QList<TherapistTab> tabs = m.tabs();
    const TherapistTab t = tabs.value(m.state().selectedTab, TherapistTab::masterData);
    return t == TherapistTab::treatments || t == TherapistTab::heilpraktiker;
  }();
  if (label == QLatin1String("Speichern")) {
    // The form rule first: an empty first name is marked at the field.
    QWidget* root = m.isCreateMode() ? createHost_.data() : contents_.value(0).data();
    // Outside create mode the checked form is the content of the first tab, so the master data has
    // to stay at position 0. The save goes ahead unless this check fails.
    if (root && !ui::FieldForm(root).validate()) return;
    ui::launch(m.save(), this);
  } else if (label == QLatin1String("Abbrechen")) {
    ui::launch(m.cancelEditing(), this);
  } else if (workingTime_ && m.tabs().value(m.state().selectedTab) == TherapistTab::timeTracking) {
    // The buttons are fetched anew at the click, so the label is matched against the actions the
    // month offers now. On this tab the later branches are not reached, even if no action matches.
    for (const MonthActionButton& b : workingTime_->monthActions())
      if (b.label == label) ui::launch(workingTime_->runMonthAction(b.action), this);
  } else if (label == QLatin1String("Abwesenheit erstellen") || label == QLatin1String("Abwesenheit beantragen")) {
    ui::launch(openAbsenceDialog(std::nullopt), this);
  } else if (label == QLatin1String("Bearbeiten") || label == QLatin1String("Fertig")) {
    // "Bearbeiten" appears on the master data and on the assignment tabs; the selected tab decides
    // which edit mode it starts. "Fertig" is offered on the assignment tabs alone.
    if (onAssignments)
      m.toggleAssignmentEditMode();
    else
      m.startEditing();
  }
}

// Replaces the frame with all tabs and fills them at once. The old contents are dropped as well,
// so nothing is kept from them, not even the master data card.
void TherapistDetailPage::rebuildFrame(const FrameShape& shape) {
  // Stored before the tabs are filled, because the handler of the month view's state holder
  // compares against shape_ and would otherwise measure against the previous frame.
  shape_ = shape;
  if (frame_) {
    // The click that led here may come from a button inside this frame, so the deletion waits for
    // the event loop. Hiding it at once keeps the old and the new frame from showing together.
    frame_->hide();
    frame_->deleteLater();
    frame_ = nullptr;
  }
  // The layouts in hosts_ belong to the frame that is going away. Both lists are cleared together,
  // since fillTab() uses one index for them.
  hosts_.clear();
  contents_.clear();
  createHost_.clear();
  QPointer<TherapistDetailPage> self(this);
  shell::PageFrameConfig config;
  config.pageId = QStringLiteral("TherapistDetailRoute");
  config.pageTitle = shape.title;
  config.showBackgroundImage = true;
  config.backgroundImage = headerBackgroundPicture(shape.gender);
  config.breadcrumbKey = QStringLiteral("TherapistDetailRoute");
  config.breadcrumbLabel = shape.title;
  if (!shape.actions.isEmpty()) {
    const QString primary = shape.actions.first();
    config.primaryLabel = primary;
    // "Speichern" and "Fertig" have their own icons; every other primary label, month and absence
    // actions included, gets the edit icon.
    config.primaryIcon = primary == QLatin1String("Speichern")  ? ui::icons::save
                         : primary == QLatin1String("Fertig") ? ui::icons::check
                                                              : icons::edit;
    config.onPrimary = [self, primary] {
      if (self) self->runAction(primary);
    };
    // Starts at 1 because the first action already is the primary button. Each lambda keeps its
    // own copy of the label.
    for (int i = 1; i < shape.actions.size(); ++i) {
      const QString label = shape.actions[i];
      config.actions << shell::PageFrameAction{label, [self, label] {
                                                  if (self) self->runAction(label);
                                                },
                                               ui::icons::close};
    }
  }
  if (shape.createMode) {
    auto* body = new QWidget;
    auto* l = new QVBoxLayout(body);
    l->setContentsMargins(16, 72, 16, 16);
    auto* centred = new QWidget(body);
    // The form sits between two equal stretches and gets about six eighths of the width, up to 640
    // pixels. A body of 800 gives it roughly 600; on wider pages the rest goes to the sides.
    centred->setMaximumWidth(640);
    centred->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* c = new QVBoxLayout(centred);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(16);
    auto* middle = new QHBoxLayout;
    middle->addStretch(1);
    middle->addWidget(centred, 6);
    middle->addStretch(1);
    l->addLayout(middle);
    l->addStretch(1);
    // The create form is a single host at index 0, matching fillTab(0) below. Its contents_ entry
    // stays null, so runAction() finds the form to check through createHost_.
    createHost_ = centred;
    hosts_ << c;
    contents_ << nullptr;
    config.pageBody = body;
    config.scrollBody = true;
  } else {
    for (int i = 0; i < shape.tabs.size(); ++i) {
      shell::PageTab tab;
      tab.label = therapistTabLabel(shape.tabs[i]);
      if (shape.badges[i]) {
        ui::NavBadge badge;
        badge.count = *shape.badges[i];
        // Only the absences badge has a text of its own; the one on working hours carries just its
        // count.
        if (shape.tabs[i] == TherapistTab::absences) badge.message = openRequestsBadgeText(*shape.badges[i]);
        tab.badge = badge;
      }
      config.pageTabs << tab;
      // Each tab scrolls on its own: the cards keep their height in a low window.
      auto* view = new QScrollArea;
      // The inner widget follows the width of the viewport. That is what gives CardColumns the
      // resize events by which it chooses its columns.
      view->setWidgetResizable(true);
      view->setFrameShape(QFrame::NoFrame);
      view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      view->viewport()->setAutoFillBackground(false);
      // The tab's surface with its picture shows through.
      view->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
      view->viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
      auto* inner = new QWidget;
      inner->setAutoFillBackground(false);
      auto* l = new QVBoxLayout(inner);
      l->setContentsMargins(16, 16, 16, 16);
      l->setSpacing(16);
      view->setWidget(inner);
      config.tabViews << view;
      // One host and one empty content per tab, in the order of shape.tabs, so that fillTab() can
      // use the tab's position for both.
      hosts_ << l;
      contents_ << nullptr;
    }
    config.initialTab = shape.selectedTab;
    // The selection is kept in the view model, from which shapeOf() derives the actions that
    // belong to the chosen tab.
    config.onTabChanged = [self](int index) {
      if (self) self->model().selectTab(index);
    };
    config.headerTrailing = headerControl();
  }
  frame_ = new shell::PageFrame(std::move(config), nullptr, this);
  layout()->addWidget(frame_);
  if (shape.createMode) {
    fillTab(0, TherapistTab::masterData);
  } else {
    // All tabs are filled, not just the selected one, so the month view's state holder is also
    // created when its tab is not in front.
    for (int i = 0; i < shape.tabs.size(); ++i) fillTab(i, shape.tabs[i]);
  }
}

void TherapistDetailPage::render() {
  // Repeated on each pass, because a new therapist has no id until the save; after it the tag
  // changes from therapist_null to the one with the id.
  declareFlightEnd(this, model());
  const FrameShape shape = shapeOf();
  // shape_ is empty before the first pass, so that one takes this branch and builds the frame.
  if (!shape_ || shape != *shape_) {
    rebuildFrame(shape);
    return;
  }
  if (shape.createMode) {
    // The form stays (it holds the focus); the roles below it follow the state.
    if (createHost_ && hosts_.value(0)) {
      QVBoxLayout* host = hosts_[0];
      // Item 0 is the master data form and item 1 the roles card. Only the second is taken out and
      // built anew, so the order in fillTab() must stay as it is. Deleting the layout item does
      // not delete the card, hence the separate deleteLater().
      if (QLayoutItem* item = host->count() > 1 ? host->takeAt(1) : nullptr) {
        if (QWidget* w = item->widget()) {
          w->hide();
          w->deleteLater();
        }
        delete item;
      }
      host->addWidget(rolesSection(true));
      // The form is not rebuilt, so a new suggestion has to be pushed into the existing field. An
      // empty list removes an outdated one.
      if (auto* f = field(QStringLiteral("Vorname")))
        f->setSuggestions(model().state().firstNameSuggestion ? QStringList{*model().state().firstNameSuggestion}
                                                              : QStringList());
    }
    return;
  }
  for (int i = 0; i < shape.tabs.size(); ++i) fillTab(i, shape.tabs[i]);
}

// Replaces the content of one tab and leaves the frame alone. Two things survive: the month view,
// which is left untouched, and the master data card, which moves into the new grid.
void TherapistDetailPage::fillTab(int position, TherapistTab tab) {
  QVBoxLayout* host = hosts_.value(position);
  if (!host) return;
  const TherapistDetailViewModel& m = model();
  const bool create = m.isCreateMode();
  if (create) {
    // The create form is built once, while the host is empty. Later changes to it are made by
    // render().
    if (host->count() == 0) {
      host->addWidget(masterDataCard());
      host->addWidget(rolesSection(true));
    }
    return;
  }
  // The month view follows its own state holder.
  if (tab == TherapistTab::timeTracking && qobject_cast<WorkingTimeView*>(contents_.value(position).data())) return;
  QWidget* keep = nullptr;
  // Reusing the card does not freeze it in its read or edit form: starting or ending the edit on
  // this tab changes the actions, so rebuildFrame() runs, clears contents_ and a fresh card is
  // made.
  if (tab == TherapistTab::masterData && contents_.value(position)) {
    // The master data card keeps its fields (and the focus) across states.
    keep = contents_[position]->findChild<QWidget*>(QStringLiteral("card_Stammdaten"));
    // The kept field was built for an earlier state, so its suggestion is refreshed here.
    if (auto* first = keep ? keep->findChild<ui::FormTextField*>(QStringLiteral("field_Vorname")) : nullptr)
      first->setSuggestions(m.state().firstNameSuggestion ? QStringList{*m.state().firstNameSuggestion} : QStringList());
  }
  // A kept card has to leave the grid before the grid is scheduled for deletion, or it would go
  // with it. The cast relies on the master data tab holding a CardColumns whenever keep is set.
  if (QWidget* old = contents_.value(position)) {
    if (keep) static_cast<CardColumns*>(old)->release(keep);
    old->hide();
    old->deleteLater();
  }
  QWidget* content = nullptr;
  switch (tab) {
    case TherapistTab::masterData: {
      // Only the first card can be carried over; the others are new on each pass and show the
      // current state.
      QList<QWidget*> cards{keep ? keep : masterDataCard(), rolesSection(m.state().facts.isAdmin), colorCard()};
      // The room card needs both the feature and at least one room, since without rooms there
      // would be nothing to choose.
      if (m.state().roomManagementEnabled && !m.state().rooms->isEmpty()) cards << defaultRoomCard();
      if (m.state().facts.isAdmin) cards << adminCard();
      content = new CardColumns(cards);
      break;
    }
    case TherapistTab::workingHours: {
      // A practice on roster plans dated shifts, the others a week plan.
      QWidget* hours = m.state().schedulingMode == SchedulingMode::roster ? shiftRosterCard() : weekPlanCard();
      QList<QWidget*> items{hours};
      if (m.seesPrivateSections()) items << calendarFeedCard();
      content = column(items, 16);
      break;
    }
    case TherapistTab::timeTracking: content = new WorkingTimeView(workingTime()); break;
    // Without the right to see the section an empty widget takes its place, because the code below
    // adds and remembers a widget in every case.
    case TherapistTab::absences: content = m.seesPrivateSections() ? absencesSection() : new QWidget; break;
    case TherapistTab::treatments: content = treatmentsSection(); break;
    case TherapistTab::heilpraktiker: content = heilpraktikerSection(); break;
  }
  while (QLayoutItem* item = host->takeAt(0)) delete item;
  host->addWidget(content);
  host->addStretch(1);
  // The next pass looks here for the card to keep and for the widget to replace.
  contents_[position] = content;
}

// ---- cards ----

QWidget* TherapistDetailPage::headerControl() {
  const Therapist& t = model().state().therapist->therapist;
  QPointer<TherapistDetailPage> self(this);
  std::function<void()> onTap;
  // Without the right to change the picture onTap stays empty, and the avatar then has neither a
  // hand cursor nor a reaction to clicks.
  if (model().mayEditPicture())
    onTap = [self] {
      if (self) self->openPictureSheet();
    };
  // The avatar of the card's flight into this page (the flight draws its
  // own moving copy); its box is the avatar's, not the row's.
  auto* avatar = new ui::HideInScopeChild(new RingAvatar(t, 58, onTap), 0, true);
  avatar->setFixedSize(58, 58);
  auto* name = new ui::TitleText(fullName(t), ui::textOptions(std::nullopt, std::nullopt, 2));
  QList<QWidget*> chips;
  // The saved gender decides the wording of the chips here; rolesSection() uses the one being
  // edited, so the header keeps its words until the change is saved.
  const bool female = parseGenderType(t.gender) == GenderType::female;
  for (TherapistRole r : model().state().roles) {
    ui::Pill* chip = ui::makeStatusChip(therapistRoleLabel(r, t.gender), staffTherapistColor(t.color, true),
                                        icons::roleIcon(r), false, false,
                                        female ? QStringLiteral("Rolle der Therapeutin") : QStringLiteral("Rolle des Therapeuten"));
    chips << chip;
  }
  auto* text = column({name, row(chips, 6)}, 4);
  // No stretch at the end, so the name column takes the width left beside the avatar.
  auto* w = row({avatar, text}, 12, false);
  w->setObjectName(QStringLiteral("therapistHeader"));
  return w;
}

// The text fields work on controllers owned by the view model, so a newly built card shows what
// was typed before. Whether a field can be edited is fixed at this moment from editMode.
QWidget* TherapistDetailPage::masterDataCard() {
  TherapistDetailViewModel& m = model();
  const bool editing = m.state().editMode;
  QPointer<TherapistDetailPage> self(this);
  const auto startEditing = [self] {
    if (self) self->model().startEditing();
  };
  const auto textField = [&](const QString& label, ui::TextController* controller, ui::ContactKind kind,
                             bool locked = false) {
    ui::FormTextFieldParams p;
    p.label = label;
    p.controller = controller;
    // A locked field stays in its display form even during an edit; the e-mail field uses this for
    // people who manage just their own row.
    p.displayMode = !editing || locked;
    p.contactKind = kind;
    p.textColor = ui::onPrimaryColor(this);
    p.cursorColor = ui::onPrimaryColor(this);
    // A tap on a field that is only displayed starts the edit, but only for those who may manage
    // this therapist or are creating one.
    if (m.canManageThisTherapist() || m.isCreateMode()) p.onTap = startEditing;
    auto* f = new ui::FormTextField(p);
    f->setObjectName(QStringLiteral("field_") + label);
    return f;
  };
  ui::FormTextFieldParams first;
  first.label = QStringLiteral("Vorname");
  first.controller = m.firstName();
  first.displayMode = !editing;
  first.required = true;
  first.textColor = ui::onPrimaryColor(this);
  first.cursorColor = ui::onPrimaryColor(this);
  first.autofocus = m.isCreateMode();
  // This rule is what the form check in runAction() meets before a save: an empty first name
  // returns the message and the save does not start.
  first.validator = [](const QString& text) -> std::optional<QString> {
    if (text.isEmpty()) return QStringLiteral("Vorname ist ein Pflichtfeld");
    return std::nullopt;
  };
  if (m.state().firstNameSuggestion) first.suggestions = {*m.state().firstNameSuggestion};
  first.onSubmitted = [self](const QString&) {
    if (!self) return;
    // Enter moves on to the last name, but after the submit event has been handled. The field is
    // searched again at that time, since a redraw may have replaced or removed it.
    QTimer::singleShot(0, self, [self] {
      if (!self) return;
      if (ui::FormTextField* f = self->field(QStringLiteral("Nachname"))) f->setFocus();
    });
  };
  if (m.canManageThisTherapist() || m.isCreateMode()) first.onTap = startEditing;
  auto* firstField = new ui::FormTextField(first);
  firstField->setObjectName(QStringLiteral("field_Vorname"));

  ui::SelectField<GenderType>::Params g;
  g.options.label = QStringLiteral("Geschlecht");
  g.options.readOnly = !editing;
  g.options.onDarkSurface = true;
  // During an edit the tap has to open the choices, so the shortcut that starts the edit is set in
  // the read-only case alone.
  if (!editing && (m.canManageThisTherapist() || m.isCreateMode())) g.options.onTap = startEditing;
  // notSpecified has a label but is not offered: a stored value of that kind can be displayed, yet
  // not picked here.
  g.items = {GenderType::male, GenderType::female, GenderType::diverse};
  g.value = m.state().gender;
  g.itemLabel = genderLabel;
  g.selectedLabel = genderLabel;
  g.onChanged = [self](std::optional<GenderType> v) {
    if (self) self->model().setGender(v);
  };
  auto* gender = new ui::SelectField<GenderType>(g);
  gender->setObjectName(QStringLiteral("field_Geschlecht"));

  auto* body = column({firstField, textField(QStringLiteral("Nachname"), m.lastName(), ui::ContactKind::none), gender,
                       new ui::WeightedDivider(),
                       // The address links the row to its account: the own row keeps it.
                       textField(QStringLiteral("E-Mail"), m.email(), ui::ContactKind::email, m.managesOwnRowOnly()),
                       textField(QStringLiteral("Telefon"), m.phone(), ui::ContactKind::phone)});
  return card(QStringLiteral("Stammdaten"), QStringLiteral("Name & Kontakt"), ui::icons::person, body);
}

// Shows checkboxes during an edit and status chips otherwise. Without adminFlag, and outside
// create mode, the checkboxes get no callback, so they only show the roles.
QWidget* TherapistDetailPage::rolesSection(bool adminFlag) {
  const TherapistDetailViewModel& m = model();
  const TherapistDetailState& s = m.state();
  // Taken from the edited state, not from the saved therapist, so the role titles follow the
  // gender chosen in the form before it is saved.
  const std::optional<QString> gender = genderText(s.gender);
  const bool female = s.gender == GenderType::female;
  const bool mayChange = m.isCreateMode() || adminFlag;
  QPointer<TherapistDetailPage> self(this);
  QList<QWidget*> rows;
  for (TherapistRole r : {TherapistRole::physiotherapist, TherapistRole::heilpraktiker, TherapistRole::sportTherapist}) {
    const bool has = s.roles.contains(r);
    const QString title = therapistRoleLabel(r, gender);
    // Adds a divider before each row but the first, so none is left over at the end.
    if (!rows.isEmpty()) rows << new ui::WeightedDivider();
    if (s.editMode) {
      std::function<void(bool)> onChanged;
      if (mayChange)
        onChanged = [self, r](bool on) {
          if (self) ui::launch(self->model().setRole(r, on), self);
        };
      auto* box = new ui::CheckboxRow(has, onChanged, true, title);
      box->setObjectName(QStringLiteral("role_") + therapistRoleKey(r));
      rows << box;
    } else {
      auto* chip = ui::makeStatusChip(
          has ? QStringLiteral("Aktiv") : QStringLiteral("Inaktiv"), has ? kActiveGreen : kNeutralBlue,
          has ? std::optional<ui::IconGlyph>(ui::icons::check) : std::nullopt, false, false,
          (female ? QStringLiteral("Die Therapeutin") : QStringLiteral("Der Therapeut")) +
              (has ? QStringLiteral(" hat diese Rolle.") : QStringLiteral(" hat diese Rolle nicht.")));
      auto* texts = column({new ui::SmallTitleText(title), new ui::SmallText(therapistRoleDescription(r))}, 2);
      auto* line = row({new ui::AppIcon(icons::roleIcon(r), 22, ui::primaryColor(this)), texts}, 12, true);
      // The row already ends with a stretch, so the chip added behind it moves to the right edge.
      static_cast<QHBoxLayout*>(line->layout())->addWidget(chip);
      line->setObjectName(QStringLiteral("role_") + therapistRoleKey(r));
      rows << line;
    }
  }
  return card(QStringLiteral("Rollen"), QStringLiteral("Funktionen in der Praxis"), icons::physiotherapy, column(rows));
}

QWidget* TherapistDetailPage::colorCard() {
  const TherapistDetailViewModel& m = model();
  const Therapist& t = m.state().therapist->therapist;
  const bool admin = m.state().facts.isAdmin;
  QPointer<TherapistDetailPage> self(this);
  // Swatch and button share this callback. It stays empty for others than admins, who then see the
  // swatch without a hand cursor and get no button.
  std::function<void()> open;
  if (admin)
    open = [self] {
      if (self) self->openColorDialog();
    };
  const QColor color = staffTherapistColor(t.color);
  auto* swatch = new ColorSwatch(color, 56, open);
  swatch->setObjectName(QStringLiteral("colorSwatch"));
  auto* name = new ui::SmallTitleText(therapistColorName(t.color));
  auto* hex = new ui::SmallText(colorHexText(color) + QStringLiteral(" · kennzeichnet ") + t.firstName +
                                    QStringLiteral(" in allen Ansichten"),
                                ui::textOptions(std::nullopt, std::nullopt, 4));
  QList<QWidget*> items{swatch, column({name, hex}, 4)};
  auto* line = row(items, 12, false);
  // Index 1 is the text column. Giving it the free width keeps the swatch at its size and pushes
  // the button to the right.
  static_cast<QHBoxLayout*>(line->layout())->setStretch(1, 1);
  if (admin) static_cast<QHBoxLayout*>(line->layout())->addWidget(button(QStringLiteral("Ändern"), icons::palette, open));
  return card(QStringLiteral("Kennfarbe"), QStringLiteral("In Kalender & Patientenliste"), icons::palette, line);
}

QWidget* TherapistDetailPage::defaultRoomCard() {
  const TherapistDetailViewModel& m = model();
  const Therapist& t = m.state().therapist->therapist;
  // The lambdas below hold their own copy of this handle, so labels and choices refer to the list
  // shown here even if the state receives another one in the meantime.
  const auto rooms = m.state().rooms;
  QPointer<TherapistDetailPage> self(this);
  ui::SelectField<qint64>::Params p;
  p.options.label = QStringLiteral("Raum");
  p.options.readOnly = !m.state().facts.isAdmin;
  p.options.onDarkSurface = true;
  // 0 stands for no default room. Rooms with the ids 4 and 9 give the choices 0, 4 and 9; no room
  // matches 0, so its label falls through to "Kein Standardraum".
  p.items = {0};
  for (const Room& r : *rooms)
    if (r.id) p.items << *r.id;
  p.value = t.defaultRoomId.value_or(0);
  p.itemLabel = [rooms](const qint64& id) {
    for (const Room& r : *rooms)
      if (r.id == id) return r.name;
    return QStringLiteral("Kein Standardraum");
  };
  p.onChanged = [self, rooms](std::optional<qint64> id) {
    if (!self) return;
    // Choosing 0 finds no room and leaves this empty, which passes "no default room" to the view
    // model instead of an id.
    std::optional<Room> chosen;
    for (const Room& r : *rooms)
      if (id && r.id == *id) chosen = r;
    ui::launch(self->model().setDefaultRoom(chosen), self);
  };
  auto* field = new ui::SelectField<qint64>(p);
  field->setObjectName(QStringLiteral("therapist-default-room"));
  field->setEnabled(m.state().facts.isAdmin);
  return card(QStringLiteral("Standardraum"), QStringLiteral("Für neue Termine"), icons::room, field);
}

QWidget* TherapistDetailPage::adminCard() {
  TherapistDetailViewModel& m = model();
  const TherapistDetailState& s = m.state();
  const Therapist& t = s.therapist->therapist;
  QPointer<TherapistDetailPage> self(this);
  QList<QWidget*> items;
  // During an edit the card holds just the vacation days; PIN, history, activation and deletion
  // return with the read view.
  if (s.editMode) {
    ui::FormTextFieldParams p;
    p.label = QStringLiteral("Urlaubstage pro Jahr");
    p.controller = m.vacationDays();
    p.digitsOnly = true;
    p.textColor = ui::onPrimaryColor(this);
    p.cursorColor = ui::onPrimaryColor(this);
    auto* f = new ui::FormTextField(p);
    f->setObjectName(QStringLiteral("field_Urlaubstage pro Jahr"));
    items << f;
  } else {
    // Read from the controller the edit field uses, so both views show the same text; an empty one
    // appears as a dash.
    const QString days = m.vacationDays()->text().isEmpty() ? QStringLiteral("–") : m.vacationDays()->text();
    auto* daysText = new ui::SmallTitleText(days);
    auto* daysRow = row({new ui::BodyText(QStringLiteral("Urlaubstage pro Jahr"))}, 8, true);
    static_cast<QHBoxLayout*>(daysRow->layout())->addWidget(daysText);
    // A PIN counts as set only when hash and salt are both present and not empty. The dots are a
    // fixed text and say nothing about the PIN itself.
    const bool hasPin = t.unlockPinHash && !t.unlockPinHash->isEmpty() && t.unlockPinSalt && !t.unlockPinSalt->isEmpty();
    const QString pinText = s.facts.isDemoPractice ? m.demoPin()
                            : hasPin              ? QStringLiteral("• • • •")
                                                  : QStringLiteral("Noch kein PIN");
    auto* pinRow = row({new ui::BodyText(QStringLiteral("PIN-Code"))}, 8, true);
    static_cast<QHBoxLayout*>(pinRow->layout())->addWidget(new ui::SmallTitleText(pinText));
    items << daysRow << new ui::WeightedDivider() << pinRow;
    QList<QWidget*> buttons;
    // The record's change history goes with its administration.
    if (QWidget* history = shell::changeHistoryButton(QStringLiteral("therapist"), t.id)) buttons << history;
    // A demo practice shows its PIN in the row above and gets no button to change it.
    if (!s.facts.isDemoPractice)
      buttons << button(hasPin ? QStringLiteral("PIN ändern") : QStringLiteral("PIN vergeben"), ui::icons::password,
                        [self] {
                          if (self) ui::launch(self->model().setPin(), self);
                        });
    // Copied into the callback, so a click does what the label says, even if the record has
    // changed since the button was built.
    const bool active = t.active;
    buttons << button(active ? QStringLiteral("Therapeut deaktivieren") : QStringLiteral("Therapeut aktivieren"),
                      icons::inactive, [self, active] {
                        if (self) ui::launch(self->model().setActive(!active), self);
                      });
    buttons << button(QStringLiteral("Therapeut löschen"), ui::icons::deleteIcon,
                      [self] {
                        if (self) ui::launch(self->model().deleteTherapist(), self);
                      },
                      ui::ButtonKind::filled, true);
    auto* wrap = new QWidget;
    auto* l = new QVBoxLayout(wrap);
    l->setContentsMargins(0, 8, 0, 0);
    l->setSpacing(8);
    // Left alignment keeps each button at its natural width instead of stretching it over the
    // card.
    for (QWidget* b : buttons) l->addWidget(b, 0, Qt::AlignLeft);
    items << wrap;
  }
  return card(QStringLiteral("Admin-Bereich"), QStringLiteral("Verwaltung"), icons::admin, column(items));
}

QWidget* TherapistDetailPage::weekPlanCard() {
  const TherapistDetailViewModel& m = model();
  // Without the right to manage, this stays null and the card is built without a trailing button.
  QWidget* edit = nullptr;
  if (m.canManageThisTherapist()) {
    QPointer<TherapistDetailPage> self(this);
    edit = button(QStringLiteral("Bearbeiten"), icons::edit, [self] {
      if (self) ui::launch(self->openWorkingHoursEditor(), self);
    });
    edit->setObjectName(QStringLiteral("editWorkingHours"));
  }
  return card(QStringLiteral("Arbeitszeiten"), weekPlanSubtitle(m.state().therapist->therapist.rotationWeeks), std::nullopt,
              new WeekPlanBody(*m.state().therapist, m.state().showWeekends, m.today()), edit);
}

QWidget* TherapistDetailPage::shiftRosterCard() {
  const TherapistDetailViewModel& m = model();
  // Counted from the model's today; the number goes into the text and decides whether the button
  // speaks of opening or of creating a roster.
  const int upcoming = upcomingShiftCount(m.state().therapist->shifts, m.today());
  QList<QWidget*> items{new ui::BodyText(upcomingShiftsText(upcoming))};
  if (m.canManageThisTherapist()) {
    QPointer<TherapistDetailPage> self(this);
    auto* open = button(upcoming > 0 ? QStringLiteral("Dienstplan öffnen") : QStringLiteral("Dienstplan erstellen"),
                        icons::edit, [self] {
                          // The click can come after the state has lost its therapist, so page and
                          // therapist are both tested before the dereference.
                          if (!self || !self->model().state().therapist) return;
                          ui::launch(showShiftSchedule(self, self->model().shiftScheduleSources(),
                                                       *self->model().state().therapist, *self->locator_),
                                     self);
                        });
    open->setObjectName(QStringLiteral("openRoster"));
    items << row({open});
  }
  return card(QStringLiteral("Dienstplan"), QStringLiteral("Schichten nach Datum"), std::nullopt, column(items, 12));
}

// Gathers everything the editor needs, then waits for it. Saving runs through the callback in the
// parameters, so nothing is left to do once the editor closes.
QCoro::Task<void> TherapistDetailPage::openWorkingHoursEditor() {
  QPointer<TherapistDetailPage> self(this);
  TherapistDetailViewModel& m = model();
  if (!m.state().therapist) co_return;
  // This refers into the state, which may be replaced while the editor is open. All values are
  // therefore taken before the co_await.
  const Therapist& t = m.state().therapist->therapist;
  const QDate today = m.today();
  WorkingHoursEditorParams p;
  p.fullName = fullName(t);
  p.color = staffTherapistColor(t.color);
  p.darkColor = staffTherapistColor(t.color, true);
  p.showWeekends = m.state().showWeekends;
  // Brings the stored number into the editor's range: none, 0 or a negative one becomes 1, and
  // anything above kMaxRotationWeeks becomes that limit.
  p.rotationWeeks = int(std::clamp<qint64>(t.rotationWeeks.value_or(1), 1, kMaxRotationWeeks));
  p.plan = planFromRows(m.state().therapist->workingHours);
  p.currentWeekIndex = rotationWeekIndex(DateTime::local(today.year(), today.month(), today.day()),
                                         t.rotationAnchorDate, t.rotationWeeks.value_or(1));
  // The callbacks watch the view model instead of the page, as that is the object they call.
  QPointer<TherapistDetailViewModel> model(&m);
  // The captures of a coroutine lambda live in the lambda object, not in the coroutine's frame, so
  // that object has to stay alive until the awaited save returns. If the view model is gone, the
  // answer is false and counts as not saved.
  p.save = ownedCoroutine([model](WorkingHoursPlan plan, int weeks) -> QCoro::Task<bool> {
    if (!model) co_return false;
    co_return co_await model->saveWorkingHours(std::move(plan), weeks);
  });
  p.logInput = [model](QString source, QString input) {
    if (model) model->logInput(source, input);
  };
  // Noon of the day on which the editor was opened. It does not move on, so the editor keeps the
  // same day past midnight, in step with currentWeekIndex above.
  p.now = [today] { return DateTime::local(today.year(), today.month(), today.day(), 12, 0); };
  const auto warn = [model](QString text) {
    if (model) model->showWarning(text);
  };
  co_await showWorkingHoursEditor(this, std::move(p), warn);
}

// Defined here, where the type held by workingTime_ is complete, which its deletion requires.
TherapistDetailPage::~TherapistDetailPage() = default;

// Creates the month view's state holder when first needed and returns the same one afterwards. The
// page owns it, so callers must not delete it; without a shown id the result is null.
WorkingTimeViewModel* TherapistDetailPage::workingTime() {
  const std::optional<qint64> id = model().shownId();
  if (!id) return nullptr;
  // One state holder per shown therapist, bound to that therapist.
  if (!workingTime_ || workingTimeFor_ != *id) {
    WorkingTimeViewModel::Sources sources = WorkingTimeViewModel::sourcesFrom(*locator_);
    sources.access = model().accessStream();
    // The holder asks for the day each time instead of storing it. The system date steps in if the
    // page is gone.
    sources.today = [self = QPointer<TherapistDetailPage>(this)] {
      return self ? self->model().today() : QDate::currentDate();
    };
    workingTime_ = std::make_unique<WorkingTimeViewModel>(std::move(sources), therapistPersonKey(*id), *locator_);
    workingTimeFor_ = *id;
    workingTime_->setContext(this);
    // The month buttons sit in the page's frame.
    connect(workingTime_.get(), &WorkingTimeViewModel::changed, this, [this] {
      if (shape_ && shapeOf() != *shape_) render();
    });
  }
  return workingTime_.get();
}

QWidget* TherapistDetailPage::absencesSection() {
  TherapistDetailViewModel& m = model();
  const TherapistWithDetails& t = *m.state().therapist;
  const QDate today = m.today();
  QPointer<TherapistDetailPage> self(this);
  // Shared with the lambda below, which asks it day by day; the postal code goes along because
  // holidays differ between regions.
  auto holidays = std::make_shared<HolidayService>();
  const std::optional<QString> zip = m.state().postalCode;
  AbsencesSectionParams p;
  p.absences = t.absences;
  p.summaries = m.absenceYearSummaries(
      [holidays, zip](const QDate& d) { return holidays->isHoliday(DateTime::local(d.year(), d.month(), d.day()), zip); });
  p.vacationAllowance = int(t.therapist.vacationDays.value_or(0));
  p.workingWeekdays = workingWeekdaysOf(t);
  p.canEdit = m.canManageThisTherapist();
  // Two sides of one right: managers can take over requests, the others work in request mode.
  // canEdit is a separate question.
  p.requestMode = !m.canManageAbsences();
  p.offersTakeOver = m.canManageAbsences();
  p.todayMidnight = DateTime::local(today.year(), today.month(), today.day());
  // The year is kept in the page because this section is thrown away on each redraw.
  p.selectedYear = absenceYear_;
  p.currentYear = today.year();
  p.onYearChanged = [self](int year) {
    // Choosing the year already shown ends here, so it does not cause a redraw.
    if (!self || year == self->absenceYear_) return;
    self->absenceYear_ = year;
    // The year field sits in the content being replaced: rebuild after its click.
    QTimer::singleShot(0, self, [self] {
      if (self) self->render();
    });
  };
  p.onEdit = [self](TherapistAbsence a) {
    if (self) ui::launch(self->openAbsenceDialog(a), self);
  };
  p.onDelete = [self](TherapistAbsence a) {
    if (self) ui::launch(self->askDeleteAbsence(a), self);
  };
  p.onTakeOver = [self](TherapistAbsence a) {
    if (self) ui::launch(self->model().takeOverAbsenceRequest(a), self);
  };
  return new AbsencesSection(std::move(p));
}

// Without an absence the dialog creates one, otherwise it edits the one given. The parameter is a
// copy, so it stays valid while the dialog is open and the list behind it changes.
QCoro::Task<void> TherapistDetailPage::openAbsenceDialog(std::optional<TherapistAbsence> absence) {
  QPointer<TherapistDetailPage> self(this);
  TherapistDetailViewModel& m = model();
  // Asked again here, because rights or state may have changed since the button was built.
  if (!m.state().therapist || !m.canManageThisTherapist()) co_return;
  const bool manager = m.canManageAbsences();
  AbsencePeriodPicker::Params form;
  if (absence) {
    // The picker is filled in local time, so stored moments are converted first; otherwise a start
    // near midnight could show the neighbouring day.
    form.initialPeriod = std::make_pair(absence->startDate.toLocal(), absence->endDate.toLocal());
    form.initialReason = absence->reason;
  }
  form.cancelColor = ui::primaryColor(this);
  form.accentColor = ui::secondaryColor(this);
  form.today = [self] { return self ? self->model().today() : QDate::currentDate(); };
  auto* picker = new AbsencePeriodPicker(std::move(form));
  // Filled by the picker's saved signal and read after the dialog has finished. It stays empty
  // when the dialog closes without a save. Sharing it keeps it valid for the connection, whichever
  // of the two ends first.
  auto answer = std::make_shared<std::optional<std::tuple<DateTime, DateTime, QString>>>();
  QObject::connect(picker, &AbsencePeriodPicker::saved, picker, [answer](DateTime s, DateTime e, QString reason) {
    *answer = std::make_tuple(s, e, reason);
  });
  ui::AppDialogParams params;
  if (absence)
    params.title = isAbsenceRequest(*absence) ? QStringLiteral("Antrag bearbeiten") : QStringLiteral("Abwesenheit bearbeiten");
  else
    params.title = manager ? QStringLiteral("Abwesenheit erstellen") : QStringLiteral("Abwesenheit beantragen");
  params.kind = ui::DialogAlertKind::panel;
  // The result comes from the picker's own signal, so the dialog's standard buttons would have no
  // answer to give.
  params.hideButtons = true;
  params.body = picker;
  params.width = 460;
  QPointer<ui::AppDialog> dialog = ui::AppDialog::open(this, std::move(params));
  if (!dialog) co_return;
  dialog->setObjectName(QStringLiteral("absence_dialog"));
  co_await qCoro(dialog.data(), &ui::AppDialog::finished);
  // The page may have been closed while the dialog was open, and an empty answer means nothing was
  // saved. Either one ends the flow here.
  if (!self || !*answer) co_return;
  // The names refer into the shared answer, which this coroutine holds until it ends, so they stay
  // valid across the co_await below.
  const auto& [start, end, reason] = **answer;
  if (absence) {
    // Starts from a copy, so id and all other values stay as they were; only period and reason are
    // replaced.
    TherapistAbsence edited = *absence;
    edited.startDate = start;
    edited.endDate = end;
    edited.reason = reason;
    co_await self->model().updateAbsence(edited);
  } else {
    co_await self->model().createAbsence(start, end, reason);
  }
}

// Takes the absence by value, since it is needed after the dialog. Someone who cannot manage
// absences gets the question worded for their case.
QCoro::Task<void> TherapistDetailPage::askDeleteAbsence(TherapistAbsence absence) {
  QPointer<TherapistDetailPage> self(this);
  const AbsenceQuestion q = absenceDeleteQuestion(absence, !model().canManageAbsences());
  ui::AppDialogParams p;
  p.title = q.title;
  p.message = q.text;
  p.confirmLabel = q.confirm;
  p.destructive = true;
  const std::optional<bool> confirmed = co_await ui::showAppDialog(this, std::move(p));
  // Closing the dialog gives no value, which counts as no.
  if (!self || !confirmed.value_or(false)) co_return;
  co_await self->model().deleteAbsence(absence);
}

QWidget* TherapistDetailPage::calendarFeedCard() {
  TherapistDetailViewModel& m = model();
  QPointer<TherapistDetailPage> self(this);
  QList<QWidget*> items;
  items << new ui::BodyText(QStringLiteral(
      "Abonniere deine Termine in deinem privaten Kalender (Apple, Google, Outlook) – ohne Login. Der Link ist persönlich "
      "und geheim. Termine werden anonymisiert angezeigt (Initialen + Behandlung). Änderungen können im abonnierten "
      "Kalender 1–2 Stunden verzögert erscheinen."));
  const std::optional<QString> url = m.calendarFeedUrl();
  // The link is a column of the therapist's row: only whoever may change
  // the row makes, renews or ends it.
  const bool writes = m.canManageThisTherapist();
  // Without a link, only those who may change the row get the button to create one; for the others
  // the card ends after the explanation.
  if (!url) {
    if (writes)
      items << row({button(QStringLiteral("Feed-Link erstellen"), icons::link, [self] {
      if (self) ui::launch(self->model().createCalendarFeedToken(), self);
    }, ui::ButtonKind::filled)});
  } else {
    auto* link = new QLabel(*url);
    link->setObjectName(QStringLiteral("calendarFeedLink"));
    link->setWordWrap(true);
    link->setTextInteractionFlags(Qt::TextSelectableByMouse);
    link->setStyleSheet(QStringLiteral("QLabel { border: 1px solid rgba(0,0,0,50); border-radius: 8px; padding: 8px; }"));
    // Room for two lines of text plus 18 pixels: 8 of padding and 1 of border, each at top and
    // bottom. A line spacing of 16 gives 50.
    link->setMaximumHeight(link->fontMetrics().lineSpacing() * 2 + 18);
    items << link;
    QList<QWidget*> actions{button(QStringLiteral("Link kopieren"), ui::icons::copy, [self] {
      if (self) self->model().copyCalendarFeedLink();
    })};
    // Copying is open to whoever sees the card, while renewing and ending the link need the right
    // to change the row.
    if (writes)
      actions << button(QStringLiteral("Neu generieren"), icons::refresh,
                        [self] {
                          if (self) ui::launch(self->model().createCalendarFeedToken(), self);
                        })
              << button(QStringLiteral("Deaktivieren"), icons::linkOff, [self] {
                   if (self) ui::launch(self->model().disableCalendarFeed(), self);
                 });
    items << row(actions);
  }
  return card(QStringLiteral("Kalender-Feed"), QStringLiteral("Termine im privaten Kalender abonnieren"), icons::link,
              column(items, 12));
}

// Builds the whole card and remembers its rows in treatmentRows_, so that typing in the search can
// exchange the rows alone.
QWidget* TherapistDetailPage::treatmentsSection() {
  TherapistDetailViewModel& m = model();
  const TherapistDetailState& s = m.state();
  QPointer<TherapistDetailPage> self(this);
  auto* w = new QWidget;
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(8);
  // Made with an empty search text. It decides whether a search field appears at all, and it tells
  // "nothing created yet" apart from "nothing matches" further down.
  const QList<OfferedTreatment> all = offeredTreatments(*s.treatments, s.roles, QString());
  if (!all.isEmpty()) {
    ui::AppSearchFieldParams sp;
    sp.controller = treatmentSearch_;
    sp.hint = QStringLiteral("Suchen");
    sp.explanation =
        QStringLiteral("Filtert die Behandlungen, die dieser Therapeut durchführen kann, nach ihrem Namen.");
    l->addWidget(new ui::AppSearchField(sp, w));
    // The controller lives as long as the page, while this card is rebuilt often. Without the
    // disconnect each rebuild would add a connection, and one keystroke would renew the rows
    // several times. It removes every connection from the controller to the page, so no other may
    // be made between these two.
    disconnect(treatmentSearch_, nullptr, this, nullptr);
    connect(treatmentSearch_, &ui::TextController::changed, this, [self] {
      if (!self) return;
      const QList<TherapistTab> tabs = self->model().tabs();
      const int at = int(tabs.indexOf(TherapistTab::treatments));
      // Nothing to renew when the tab is not offered or no rows have been built yet.
      if (at < 0 || !self->treatmentRows_) return;
      // Only the rows follow the search text: the field keeps its focus.
      QWidget* old = self->treatmentRows_;
      QWidget* parent = old->parentWidget();
      // Builds a complete second card and uses just its rows. That call also renews this
      // connection and sets treatmentRows_, which is why the old rows were read before it.
      auto* rows = self->treatmentsSection();
      QWidget* fresh = rows->findChild<QWidget*>(QStringLiteral("treatmentRows"));
      if (!fresh || !parent) {
        rows->deleteLater();
        return;
      }
      // The new rows have to leave the helper card before it is deleted, or they would go with it.
      fresh->setParent(parent);
      // replaceWidget() returns the layout item of the old widget, and the caller has to delete
      // it. The old widget is not part of that and is deleted on its own.
      delete static_cast<QVBoxLayout*>(parent->layout())->replaceWidget(old, fresh);
      old->deleteLater();
      rows->deleteLater();
      self->treatmentRows_ = fresh;
    });
  }
  // The kind of therapy is worth a column only when both roles can bring treatments into the list.
  const bool both = s.roles.contains(TherapistRole::physiotherapist) && s.roles.contains(TherapistRole::sportTherapist);
  auto* rowsBox = new QWidget(w);
  rowsBox->setObjectName(QStringLiteral("treatmentRows"));
  auto* rl = new QVBoxLayout(rowsBox);
  rl->setContentsMargins(0, 0, 0, 0);
  rl->setSpacing(4);
  const auto headerCell = [](const QString& t) { return new ui::SmallTitleText(t); };
  auto* header = new QWidget(rowsBox);
  auto* hl = new QHBoxLayout(header);
  hl->setContentsMargins(8, 0, 8, 0);
  hl->addWidget(headerCell(QStringLiteral("Behandlung")), 3);
  if (both) hl->addWidget(headerCell(QStringLiteral("Therapie")), 2);
  auto* doneHeader = headerCell(QStringLiteral("Führt durch"));
  // The same 110 pixels as the checkbox in each line. With equal margins and the stretches 3 and 2
  // this keeps header and lines aligned although they are separate layouts.
  doneHeader->setFixedWidth(110);
  hl->addWidget(doneHeader);
  rl->addWidget(header);
  const QString search = treatmentSearch_->text();
  // The same list narrowed by the search text. If all has entries but this one is empty, the
  // message names the search instead of claiming that there are no treatments.
  const QList<OfferedTreatment> shown = offeredTreatments(*s.treatments, s.roles, search);
  if (all.isEmpty()) {
    rl->addWidget(new ui::BodyText(QStringLiteral("Es wurden noch keine Behandlungen erstellt")));
    rl->addWidget(button(QStringLiteral("Zu den Leistungen"), std::nullopt,
                         [self] {
                           if (!self) return;
                           // The practice page opens its treatments section for this link.
                           shell::pendingAreaLink().setPendingAreaLink(QStringLiteral("leistungen:behandlungen"));
                           // The link is stored before the page is opened, so that it is already
                           // there when that page looks for it.
                           ui::launch(shell::pushRouteFrom(self, shell::RouteObject(QStringLiteral("OfficeRoute"))), self);
                         }),
                  0, Qt::AlignLeft);
  } else if (shown.isEmpty()) {
    rl->addWidget(new ui::BodyText(QStringLiteral("Keine Behandlung passt zu „") + search.trimmed() +
                                   QStringLiteral("\".")));
  } else {
    // A set of ids makes the test per line cheap. Treatments without an id are left out, as they
    // could not be matched.
    QSet<qint64> assigned;
    for (const Treatment& t : s.therapist->treatments)
      if (t.id) assigned.insert(*t.id);
    // Needs the right and the edit mode. Otherwise onChanged stays empty and the checkbox only
    // shows the assignment.
    const bool enabled = m.canManageThisTherapist() && s.assignmentEditMode;
    for (const OfferedTreatment& o : shown) {
      auto* line = new QWidget(rowsBox);
      line->setObjectName(QStringLiteral("therapist_treatment_%1").arg(o.treatment.id.value_or(0)));
      auto* ll = new QHBoxLayout(line);
      ll->setContentsMargins(8, 0, 8, 0);
      ll->addWidget(new ui::BodyText(o.treatment.name), 3);
      if (both) ll->addWidget(new ui::BodyText(label(o.kind)), 2);
      std::function<void(bool)> onChanged;
      if (enabled) {
        // A copy for the callback, as the list this loop runs over is gone when the click comes.
        const Treatment t = o.treatment;
        onChanged = [self, t](bool on) {
          if (self) ui::launch(self->model().setTreatment(t, on), self);
        };
      }
      // An entry without an id is shown unchecked; the id is tested before it is read.
      auto* box = new ui::CheckboxRow(o.treatment.id && assigned.contains(*o.treatment.id), onChanged, true);
      box->setFixedWidth(110);
      ll->addWidget(box);
      rl->addWidget(line);
    }
  }
  l->addWidget(rowsBox);
  // Points at the rows now on their way into the tab, where the search handler will look for them.
  treatmentRows_ = rowsBox;
  return card(QStringLiteral("Behandlungen"), QString(), icons::physiotherapy, w);
}

QWidget* TherapistDetailPage::heilpraktikerSection() {
  TherapistDetailViewModel& m = model();
  const TherapistDetailState& s = m.state();
  QPointer<TherapistDetailPage> self(this);
  QList<QWidget*> items;
  items << new ui::SmallTitleText(QStringLiteral("Heilpraktiker-Leistungen"));
  // Without any blocks the section explains this and leads to the practice page, where no section
  // is preselected, unlike on the treatments tab.
  if (s.serviceBlocks->isEmpty()) {
    items << new ui::BodyText(QStringLiteral("Es wurden noch keine Leistungsblöcke erstellt"));
    items << row({button(QStringLiteral("Zur Praxis"), std::nullopt, [self] {
      if (self) ui::launch(shell::pushRouteFrom(self, shell::RouteObject(QStringLiteral("OfficeRoute"))), self);
    })});
  } else {
    const bool enabled = s.assignmentEditMode && m.canManageThisTherapist();
    for (const auto& b : *s.serviceBlocks) {
      // A block is assigned by its id, so one without an id cannot be offered.
      if (!b.id) continue;
      const qint64 id = *b.id;
      std::function<void(bool)> onChanged;
      if (enabled)
        onChanged = [self, id](bool on) {
          if (self) ui::launch(self->model().setServiceBlock(id, on), self);
        };
      auto* box = new ui::CheckboxRow(s.assignedServiceBlockIds.contains(id), onChanged, true, b.name);
      box->setObjectName(QStringLiteral("service_block_%1").arg(id));
      items << box;
    }
  }
  return card(QStringLiteral("Heilpraktiker"), QString(), icons::heilpraktiker, column(items));
}

// ---- dialogs ----

void TherapistDetailPage::openColorDialog() {
  // Tested again, because state or rights may have changed between drawing the card and the click.
  if (!model().state().therapist || !model().state().facts.isAdmin) return;
  const Therapist t = model().state().therapist->therapist;
  QPointer<TherapistDetailPage> self(this);
  // Turns the stored colour into the dialog's palette index. It may be empty, and then the dialog
  // opens without a current choice.
  const std::optional<int> current = paletteIndexOf(staffTherapistColor(t.color));
  // Takes its values as parameters and captures nothing. Parameters are copied into the
  // coroutine's frame, whereas captures would vanish with this lambda at the end of the function,
  // while the dialog is still open.
  auto flow = [](QPointer<TherapistDetailPage> page, std::optional<int> current, QString name) -> QCoro::Task<void> {
    auto asking = showTherapistColorDialog(page, current, name);
    const std::optional<int> chosen = co_await std::move(asking);
    // Ends if the page has gone or the dialog gave no colour, so the stored one stays.
    if (!page || !chosen) co_return;
    co_await page->model().setColor(*chosen);
  };
  ui::launch(flow(self, current, fullName(t)), this);
}

namespace {
// The accepted avatar becomes the therapist's picture.
QCoro::Task<void> uploadTherapistAvatar(QPointer<TherapistDetailPage> page, QByteArray picture) {
  // The page may have been closed between opening the designer and accepting the picture. The
  // bytes were passed by value, so they do not depend on the caller.
  if (!page) co_return;
  auto uploading = page->model().uploadImageBytes(std::move(picture), QStringLiteral("png"));
  co_await std::move(uploading);
}
}  // namespace

void TherapistDetailPage::openPictureSheet() {
  if (!model().state().therapist) return;
  // A copy, since the sheet and the dialogs after it may outlast the state it comes from.
  const Therapist t = model().state().therapist->therapist;
  QPointer<TherapistDetailPage> self(this);
  // Like the colour flow, this lambda captures nothing and gets its values as parameters, so it
  // may be destroyed while the coroutine waits.
  auto flow = [](QPointer<TherapistDetailPage> page, Therapist t) -> QCoro::Task<void> {
    // What was pressed on the sheet: 1 upload, 2 delete, 3 take a photo, 4 create an avatar. 0
    // remains when it closes without a choice. The callbacks only note the number; the work starts
    // after the sheet has ended, so no second dialog opens above it.
    auto choice = std::make_shared<int>(0);
    ui::PhotoActionSheetParams p;
    p.title = fullName(t);
    p.preview = new RingAvatar(t, 220, {});
    p.hasPicture = t.imageUrl && !t.imageUrl->isEmpty();
    p.onUpload = [choice] { *choice = 1; };
    // Deleting is offered only when there is a picture. In the same way, photo and avatar need a
    // camera facility and a designer.
    if (p.hasPicture) p.onDelete = [choice] { *choice = 2; };
    const std::shared_ptr<capture::CameraFacility> cameras =
        page ? capture::cameraFacilityOf(*page->locator_) : nullptr;
    if (cameras) p.onTakePhoto = [choice] { *choice = 3; };
    if (ui::avatarDesigner()) p.onCreateAvatar = [choice] { *choice = 4; };
    auto showing = ui::showPhotoActionSheet(page, std::move(p));
    co_await std::move(showing);
    if (!page || *choice == 0) co_return;
    if (*choice == 4) {
      ui::AvatarDesignRequest design;
      design.accentColor = ui::avatarAccentText(ui::therapistColor(t.color % 10, true));
      // The upload happens while the designer is still open, from its own callback, so nothing is
      // left to do once it returns.
      design.onApply = [page](QByteArray picture) { return uploadTherapistAvatar(page, std::move(picture)); };
      auto designing = ui::avatarDesigner()(page, std::move(design));
      co_await std::move(designing);
      co_return;
    }
    if (*choice == 3) {
      // Without a camera the dialog offers the file pick instead, which
      // opens once the camera's dialog is closed.
      auto picked = std::make_shared<bool>(false);
      auto taking =
          capture::takePhoto(page.data(), cameras, QStringLiteral("Fotografieren"), [picked] { *picked = true; });
      const std::optional<QByteArray> photo = co_await std::move(taking);
      // A request for the file pick goes before a photo. If there is neither, the dialog was left
      // without a result and the picture stays as it is.
      if (page && *picked) {
        co_await page->model().pickAndUploadImage();
      } else if (page && photo) {
        co_await page->model().uploadImageBytes(*photo, QStringLiteral("jpg"));
      }
    } else if (*choice == 2) {
      co_await page->model().deleteImage();
    } else {
      // What remains is choice 1, the upload from a file.
      co_await page->model().pickAndUploadImage();
    }
  };
  ui::launch(flow(self, t), this);
}

// ---- for tests and the screen reader ----

QString TherapistDetailPage::title() const { return shape_ ? shape_->title : QString(); }

// Labels, actions and title come from the stored shape, so they tell what was last drawn, not what
// the state would give now.
QStringList TherapistDetailPage::tabLabels() const {
  QStringList out;
  if (shape_)
    for (TherapistTab t : shape_->tabs) out << therapistTabLabel(t);
  return out;
}

QStringList TherapistDetailPage::actionLabels() const { return shape_ ? shape_->actions : QStringList(); }

// Accepts only labels the frame offers at the moment and then takes the same path as a click on
// the frame's button. The result says whether the label was found, not whether the action
// succeeded.
bool TherapistDetailPage::pressAction(const QString& label) {
  if (!actionLabels().contains(label)) return false;
  runAction(label);
  return true;
}

// Lists the buttons inside the cards; the frame's own actions are in actionLabels(). isVisibleTo()
// asks whether a button would show if the frame did, so the answer does not depend on the window
// being open.
QStringList TherapistDetailPage::buttonLabels() const {
  QStringList out;
  if (!frame_) return out;
  for (auto* b : frame_->findChildren<ui::AppButton*>())
    if (b->property(kButtonProperty).isValid() && b->isVisibleTo(frame_)) out << b->property(kButtonProperty).toString();
  return out;
}

// Clicks the first match and, unlike buttonLabels(), does not ask whether it is visible, so a
// button on a tab in the background is reached as well. It returns right after the click, because
// the click may replace the very buttons the loop runs over.
bool TherapistDetailPage::press(const QString& label) {
  if (!frame_) return false;
  for (auto* b : frame_->findChildren<ui::AppButton*>()) {
    if (b->property(kButtonProperty).toString() != label) continue;
    b->click();
    return true;
  }
  return false;
}

// Collects in two passes, first the themed texts and then the labels, so the order is not the one
// on the screen. Texts on hidden tabs are included.
QStringList TherapistDetailPage::contentTexts() const {
  QStringList out;
  if (!frame_) return out;
  for (auto* t : frame_->findChildren<ui::ThemedText*>()) out << t->text();
  for (auto* l : frame_->findChildren<QLabel*>()) out << l->text();
  return out;
}

// Relies on the object names "field_" plus label given when the fields are built. The search
// covers the current frame only, so a replaced frame that still waits for deletion is not found.
// Null before the first frame or without such a field.
ui::FormTextField* TherapistDetailPage::field(const QString& label) const {
  if (!frame_) return nullptr;
  return frame_->findChild<ui::FormTextField*>(QStringLiteral("field_") + label);
}

void TherapistDetailPage::showTab(int index) { model().selectTab(index); }

// ---- registration ----

}  // namespace tolvane::staff
