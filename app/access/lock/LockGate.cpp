/*
 * Turns the state of a LockGateViewModel into widgets. Each `changed` of the model runs apply(),
 * which compares the shown, locked and cover state with what the last run left in wasShown_,
 * wasLocked_ and covering_, and acts on the steps between them. Animation ticks take the shorter
 * way through updateLook() to the graphics effect. Input goes the other way: the lock screen's
 * actions and the PIN panel's callbacks call the model, which answers with `changed`, so apply()
 * can run inside such a call. Hooks left unset are filled here with functions working on the
 * application's navigator, menus and services.
 */
#include "access/lock/LockGate.h"

#include "access/AccessSessionService.h"
#include "access/Logout.h"
#include "access/lock/LockKey.h"
#include "access/lock/LockScreen.h"
#include "ui/fields/PinEntryPanel.h"
#include "core/ServiceLocator.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "data/services/UsageEvents.h"
#include "shell/AppRoot.h"
#include "shell/PreferenceStore.h"
#include "shell/ProcessState.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteObject.h"
#include "shell/scaffold/RecordNavigation.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/PointMenus.h"
#include "ui/feedback/Popovers.h"
#include "ui/feedback/ShareMenu.h"
#include "ui/fields/TherapistChip.h"
#include "ui/routes/Routes.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <chrono>

namespace tolvane::access {

namespace {

constexpr int kPinDialogMaxWidth = 520;
const QColor kPinBackdrop(0, 0, 0, 46);  // black at 18 %

// Every pointer and key input restarts the auto-lock timer (the access
// session decides whether it runs); nothing is consumed.
class LockActivityFilter : public QObject {
 public:
  LockActivityFilter(AccessSessionService& access, QObject* parent) : QObject(parent), access_(access) {}
  // Sits on qApp, so it sees the events of every widget. Returning false lets each event go on
  // unchanged.
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseMove:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease: access_.registerActivity(); break;
      default: break;
    }
    return false;
  }

 private:
  AccessSessionService& access_;
};

// While locked, keys for widgets outside the lock layer and its PIN entry
// do not arrive.
class LockKeyFilter : public QObject {
 public:
  explicit LockKeyFilter(LockGate* gate) : QObject(gate), gate_(gate) {}
  // Returning true ends the delivery of the event. ShortcutOverride and InputMethod belong to the
  // set because shortcuts and composed text reach a widget by these and not by KeyPress alone.
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::InputMethod: break;
      default: return false;
    }
    if (!gate_->isLockedNow()) return false;
    // Key events also pass through objects that are no widgets, such as the native window. These
    // go through; the event is judged when it arrives at the widget itself.
    auto* widget = qobject_cast<QWidget*>(watched);
    return widget && !gate_->ownsWidget(widget);
  }

 private:
  LockGate* gate_;
};

void closeOpenMenusAndPopovers() {
  ui::closeAllContextMenus();
  ui::closeAllShareMenus();
  // Any other Qt popup (a combo box's list, a plain QMenu).
  for (int guard = 0; guard < 32; ++guard) {
    // A popup may refuse to close and stay the active one; the bound of 32 rounds keeps the loop
    // from running forever.
    QWidget* popup = QApplication::activePopupWidget();
    if (!popup) break;
    popup->close();
  }
  ui::hideOpenPopovers();
}

void popRootToFirstPage() {
  shell::Navigator* navigator = shell::rootNavigator();
  if (!navigator) return;
  // A refused pop leaves the depth as it was, so the loop has to end there.
  while (navigator->depth() > 1)
    if (!navigator->pop()) break;
}

// The appointments of the first list, and the entry behind an opened one.
struct AppointmentLookup {
  // Kept because the detail route takes the read model's item, while the lock's model hands back
  // only the plain appointment.
  AppointmentItems items;
};

// Takes the lookup as a shared pointer by value, so it stays alive in the coroutine while the
// stream is awaited. The list is empty without a registered repository or when no first value
// came.
QCoro::Task<QList<Appointment>> firstAppointments(std::shared_ptr<AppointmentLookup> lookup) {
  ServiceLocator& locator = ServiceLocator::instance();
  if (!locator.isRegistered<AppointmentRepository>()) co_return QList<Appointment>{};
  Stream<AppointmentItems> stream = locator.get<AppointmentRepository>()->watchAppointments();
  const std::optional<AppointmentItems> first = co_await shell::firstValue(stream, std::chrono::milliseconds(15000));
  QList<Appointment> out;
  if (!first) co_return out;
  // Filled before the list is returned: openAppointmentDetail() searches these items for the
  // appointment chosen from that list.
  lookup->items = *first;
  out.reserve(first->size());
  for (const auto& item : *first) out << item->appointment;
  co_return out;
}

// Finds the item again by its id and pushes its page on the router's navigator, or on the root
// navigator if the router has none. An id not in the lookup opens nothing.
void openAppointmentDetail(const AppointmentLookup& lookup, const Appointment& appointment) {
  for (const auto& item : lookup.items) {
    if (item->appointment->id != appointment.id) continue;
    shell::Navigator* navigator = shell::appRouter().navigator();
    if (!navigator) navigator = shell::rootNavigator();
    if (!navigator) return;
    shell::AppointmentDetailRouteArgs args;
    args.appointment = item;
    auto pushing = navigator->push(shell::AppointmentDetailRoute(std::move(args)));
    Q_UNUSED(pushing);  // the page's result is not needed
    return;
  }
}

void trackUnlocked(const QString& role) {
  ServiceLocator& locator = ServiceLocator::instance();
  if (!locator.isRegistered<TrackingService>()) return;
  auto tracking = locator.get<TrackingService>()->track(QStringLiteral("unlocked"), Json{{"role", role.toStdString()}});
  Q_UNUSED(tracking);  // never fails
}

// Null on either side counts as outside. isAncestorOf() does not count the widget itself, hence
// the comparison, and it stops at window borders.
bool isInside(const QWidget* outer, const QWidget* w) {
  return outer && w && (outer == w || outer->isAncestorOf(w));
}

}  // namespace

// ---- the layer's look ----

void LockLayerEffect::setLook(const LockLayerLook& look) {
  // Apart from animation ticks, updateLook() also runs at the end of each apply(); an unchanged
  // look must not cause a repaint.
  if (look.opacity == look_.opacity && look.scale == look_.scale && look.opening == look_.opening) return;
  look_ = look;
  update();
}

void LockLayerEffect::draw(QPainter* painter) {
  // The layer at rest is drawn directly, without the detour over a pixmap, an image and the mask.
  if (look_.opacity >= 1 && look_.scale == 1 && look_.opening <= 0) {
    drawSource(painter);
    return;
  }
  if (look_.opacity <= 0) return;
  QPoint offset;
  // `offset` receives where the pixmap's top left corner lies in logical coordinates; the image
  // has to be drawn back at that place.
  const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
  if (source.isNull()) return;
  QImage layer = source.toImage();
  applyUnlockMask(layer, look_.opening);
  // The size in logical units, not in pixels: at a device pixel ratio of 2, a pixmap of 1600 ×
  // 1200 pixels gives a box of 800 × 600.
  const QRectF box(offset, source.deviceIndependentSize());
  painter->save();
  painter->setOpacity(look_.opacity);
  painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
  // Moving the centre to the origin and back makes the scale work about the centre. For a box of
  // 800 × 600 at the origin and scale 1.05, the corner (0, 0) lands at (-20, -15), and the
  // opposite one moves out by the same amount.
  painter->translate(box.center());
  painter->scale(look_.scale, look_.scale);
  painter->translate(-box.center());
  painter->drawImage(box.topLeft(), layer);
  painter->restore();
}

// ---- the gate ----

LockGate::LockGate(AccessSessionService& access, std::shared_ptr<LockAttemptStore> store, LockGateOptions options,
                   QWidget* parent)
    : QWidget(parent), access_(access), store_(std::move(store)), logout_(std::move(options.logout)) {
  setObjectName(QStringLiteral("LockGate"));
  setFocusPolicy(Qt::StrongFocus);
  LockGateHooks hooks = std::move(options.hooks);
  if (!hooks.popToFirstPage) hooks.popToFirstPage = &popRootToFirstPage;
  // These two are filled as a pair only, since the default opener searches what the default loader
  // stored. If the caller sets either one, the other stays as given.
  if (!hooks.appointments && !hooks.openAppointment) {
    auto lookup = std::make_shared<AppointmentLookup>();
    hooks.appointments = [lookup] { return firstAppointments(lookup); };
    hooks.openAppointment = [lookup](const Appointment& a) { openAppointmentDetail(*lookup, a); };
  }
  if (!hooks.closeOpenMenus) hooks.closeOpenMenus = &closeOpenMenusAndPopovers;
  if (!hooks.afterFrame) hooks.afterFrame = [this](std::function<void()> work) { ui::runAfterFrame(this, std::move(work)); };
  if (!hooks.trackUnlocked) hooks.trackUnlocked = &trackUnlocked;
  if (!hooks.therapistColor) hooks.therapistColor = [](qint64 index, bool dark) { return ui::therapistColor(index, dark); };
  // Copied before the hooks are moved into the model, so the lock screen and the model read the
  // same clock.
  now_ = hooks.now ? hooks.now : std::function<DateTime()>([] { return DateTime::now(); });
  if (!logout_)
    logout_ = [] {
      auto running = logout(&ServiceLocator::instance());
      Q_UNUSED(running);  // reports its own failures
    };

  model_ = std::make_unique<LockGateViewModel>(access_, store_.get(), std::move(hooks));
  connect(model_.get(), &LockGateViewModel::changed, this, &LockGate::apply);
  connect(model_->animation(), &QVariantAnimation::valueChanged, this, &LockGate::updateLook);

  // Both filters are children of the gate. They go with it, and Qt drops a destroyed filter from
  // the application by itself.
  qApp->installEventFilter(new LockActivityFilter(access_, this));
  qApp->installEventFilter(new LockKeyFilter(this));

  // Both start as false even if the model is locked already, so that the first apply() sees a
  // change to shown and locked and builds the layer as at any later locking.
  wasShown_ = false;
  wasLocked_ = false;
  apply();
}

LockGate::~LockGate() {
  // Cut first, so that nothing the panel's closing sets off can run apply() or updateLook() on a
  // gate being destroyed.
  disconnect(model_.get(), nullptr, this, nullptr);
  disconnect(model_->animation(), nullptr, this, nullptr);
  // The PIN entry lives on the window, not in this layer.
  if (dialog_) {
    // Without this, finish() would reach the `finished` handler, which calls closePinEntry() on
    // the model.
    disconnect(dialog_, nullptr, this, nullptr);
    dialog_->finish(std::nullopt);
  }
}

ui::PinEntryPanel* LockGate::pinDialog() const { return dialog_.data(); }

// The questionnaire lock's view is a child of the gate and covered by the first test; the PIN
// panel sits on the window and has to be asked for separately.
bool LockGate::ownsWidget(const QWidget* widget) const {
  if (isInside(this, widget)) return true;
  return dialog_ && isInside(dialog_->dialog(), widget);
}

// Builds the screen once; later calls return at once. Its actions only call the model, and what
// they change comes back through apply(). The effect belongs to the screen after
// setGraphicsEffect(), so effect_ is never deleted here.
void LockGate::ensureScreen() {
  if (screen_) return;
  LockScreenActions actions;
  actions.selectAccount = [this] { model_->selectAccount(); };
  actions.selectLocalUser = [this](const UserProfile& u) { model_->selectLocalUser(u); };
  actions.selectTherapist = [this](const Therapist& t) { model_->selectTherapist(t); };
  actions.logout = [this] {
    if (logout_) logout_();
  };
  screen_ = new LockScreen(std::move(actions), now_, this);
  screen_->setFocusPolicy(Qt::StrongFocus);
  effect_ = new LockLayerEffect(screen_);
  screen_->setGraphicsEffect(effect_);
  screen_->setGeometry(rect());
  // Beneath a questionnaire lock's view that may lie over the layer already.
  screen_->lower();
  screen_->show();
}

void LockGate::setCovering(bool covering) {
  if (covering == covering_) return;
  covering_ = covering;
  // Opaque while covering: the application beneath is neither seen nor painted.
  setAttribute(Qt::WA_OpaquePaintEvent, covering);
  update();
}

void LockGate::paintEvent(QPaintEvent*) {
  if (!covering_) return;
  QPainter p(this);
  p.fillRect(rect(), ui::themeOf(this).colors.surface);
}

void LockGate::resizeEvent(QResizeEvent*) {
  if (screen_) screen_->setGeometry(rect());
  if (questionnaireView_) questionnaireView_->setGeometry(rect());
}

void LockGate::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // A new parent hides a widget; the layer keeps following the lock.
  if (e->type() == QEvent::ParentChange && model_) setVisible(model_->overlayShown());
}

void LockGate::mousePressEvent(QMouseEvent* e) {
  // Nothing beneath the layer gets the pointer.
  e->accept();
}

// Brings the widgets in line with the model and may run any number of times for the same state.
// Work to be done once hangs on a comparison with the last run, so the was… fields must be written
// only after those comparisons.
void LockGate::apply() {
  const bool shown = model_->overlayShown();
  const bool locked = model_->shownAccess().locked;
  const bool cover = shown && model_->coverOnly();
  const bool wasCover = covering_;
  if (shown && !wasShown_) {
    hide();
    // The picture of the application is taken once, before the layer covers it.
    if (!cover) {
      ensureScreen();
      screen_->setBackdrop(grabLockBackdrop(this));
    }
    // Comes after the picture was taken, so the hiding has no influence on it. It is done for the
    // plain cover too.
    hideOpenOverlays();
    // Remembers whose dialogs were just hidden; the comparison at the end of the unlock relies on
    // it.
    lockedBy_ = model_->lastUnlockedPerson();
  } else if (shown && wasCover && !cover) {
    // The cover turns into the lock screen: the picture is taken now, under the cover.
    ensureScreen();
    screen_->setBackdrop(grabLockBackdrop(this));
  }
  if (locked && !wasLocked_ && wasShown_) {
    // Locked again during the unlock: the layer stays; the overlays that came back go again.
    hideOpenOverlays();
  }
  if (screen_) screen_->setInputs(model_->shownAccess(), model_->attempts());
  // During the unlock the layer lets the pointer through to the application.
  setAttribute(Qt::WA_TransparentForMouseEvents, !locked);
  if (screen_) screen_->setAttribute(Qt::WA_TransparentForMouseEvents, !locked);
  setCovering(cover);
  // The layer keeps its place among the shell's layers (toasts stay above it).
  setVisible(shown);
  // Focus moves only at locking and when the cover gives way, not at each change, or it would be
  // pulled out of an open PIN entry. screen_ is set in the else branch, because a layer without
  // the cover has passed ensureScreen().
  if (shown && locked && (!wasLocked_ || (wasCover && !cover))) {
    if (cover) setFocus(Qt::OtherFocusReason);
    else screen_->setFocus(Qt::OtherFocusReason);
  }
  // Reached when the opening has finished, not at the unlock itself, since the model keeps the
  // overlay shown until then.
  if (!shown && wasShown_) {
    // The application's picture is taken again at the next lock: the one
    // of this lock (the window's size) need not stay for the rest of the run.
    if (screen_) screen_->setBackdrop({});
    // The dialogs return only if the key noted at locking equals the present one. With no key
    // noted they are closed, and for a therapist they are closed even when the keys are equal.
    const std::optional<QString> key = accessIdentityKey(model_->shownAccess());
    const bool samePerson = lockedBy_ && key == lockedBy_ && roleOfAccess(model_->shownAccess()) != UserRole::therapist;
    returnHiddenOverlays(samePerson);
  }
  // Recorded before the calls below: they work on the panel, and an apply() nested in them has to
  // compare with the state just set.
  wasShown_ = shown;
  wasLocked_ = locked;
  updateLook();
  syncPinDialog();
  syncQuestionnaireView();
}

namespace {
// A static inside the function exists from the first call on, so registering does not depend on
// the order of static initialisation.
QuestionnaireLockViewFactory& questionnaireLockViewFactory() {
  static QuestionnaireLockViewFactory factory;
  return factory;
}
}  // namespace

// Only stores the factory; a gate that is locked already asks for it at its next apply().
void setQuestionnaireLockViewFactory(QuestionnaireLockViewFactory factory) {
  questionnaireLockViewFactory() = std::move(factory);
}

void LockGate::syncQuestionnaireView() {
  const ActiveAccess& shown = model_->shownAccess();
  const bool wanted = shown.locked && shown.questionnaireLocked && questionnaireLockViewFactory();
  if (wanted && !questionnaireView_) {
    // The factory may return null. The staff list then stays in sight and the next apply() asks
    // again.
    questionnaireView_ = questionnaireLockViewFactory()(access_, store_.get(), this);
    if (questionnaireView_) {
      questionnaireView_->setGeometry(rect());
      questionnaireView_->show();
      questionnaireView_->raise();
      questionnaireView_->setFocus(Qt::OtherFocusReason);
    }
  } else if (!wanted && questionnaireView_) {
    // The member is emptied first and the view deleted later, because the unlock that leads here
    // may come from one of the view's own handlers.
    QPointer<QWidget> going = std::exchange(questionnaireView_, nullptr);
    going->hide();
    going->deleteLater();
  }
}

// The animation runs from 0 to 1 at locking and back to 0 at the unlock; the locked flag tells
// lockLayerLook() which of the two it is.
void LockGate::updateLook() {
  if (!effect_) return;
  const double t = model_->animation()->currentValue().toDouble();
  effect_->setLook(lockLayerLook(t, model_->shownAccess().locked));
}

void LockGate::syncPinDialog() {
  const std::optional<PinEntryRequest>& request = model_->pinRequest();
  if (!request) {
    if (dialog_) {
      // dialog_ is emptied before finish(), so the `finished` handler finds another panel than its
      // own and leaves the model alone.
      QPointer<ui::PinEntryPanel> closing = std::exchange(dialog_, nullptr);
      closing->finish(std::nullopt);
    }
    return;
  }
  // The attempt key tells whether the open panel still belongs to the request. If so it stays,
  // with what was typed, and only a changed error is passed on.
  if (dialog_ && dialogKey_ == request->attemptKey) {
    if (request->error != dialogError_) {
      dialogError_ = request->error;
      dialog_->setError(request->error);
    }
    return;
  }
  if (dialog_) std::exchange(dialog_, nullptr)->finish(std::nullopt);
  ui::PinEntryParams params;
  params.title = request->title;
  params.subtitle = request->hint;
  params.error = request->error;
  params.accent = request->accent;
  params.secondaryAccent = request->secondaryAccent;
  params.length = request->length;
  params.shortLength = request->shortLength;
  if (request->shortLength) params.onEarlyCheck = [this](const QString& pin) { model_->submitShortPin(pin); };
  params.onCompleted = [this](const QString& pin) {
    // The model's `changed` arrives during this call, so after an accepted PIN dialog_ and the
    // request may be gone; both are tested again below.
    model_->submitPin(pin);
    // The same error again still empties the entry for the next try.
    if (dialog_ && model_->pinRequest() && model_->pinRequest()->error) {
      dialog_->setError(std::nullopt);
      dialog_->setError(model_->pinRequest()->error);
    }
  };
  params.onEntryChanged = [this](const QString& entry) { model_->entryChanged(entry); };
  params.showCancel = true;
  params.maxWidth = kPinDialogMaxWidth;
  params.barrierColor = kPinBackdrop;
  dialogKey_ = request->attemptKey;
  dialogError_ = request->error;
  dialog_ = ui::PinEntryPanel::open(this, std::move(params));
  if (!dialog_) return;
  // "Abbrechen", a click on the dimmed area and Escape end the request.
  QPointer<ui::PinEntryPanel> opened = dialog_;
  // The handler remembers its own panel: a late `finished` of one already replaced must not end
  // the request of its successor. dialog_ is emptied before closePinEntry(), so the sync this sets
  // off has nothing left to finish.
  connect(dialog_, &ui::PinEntryPanel::finished, this, [this, opened](bool accepted, const QString&) {
    if (accepted || dialog_ != opened) return;
    dialog_ = nullptr;
    model_->closePinEntry();
  });
}

// Notes only what was visible, so an overlay hidden for other reasons does not appear at the
// unlock. The PIN panel is left out, and entries are added to those already noted.
void LockGate::hideOpenOverlays() {
  for (QWidget* overlay : ui::modalOverlays()) {
    if (!overlay->isVisible() || (dialog_ && overlay == dialog_->dialog())) continue;
    overlay->hide();
    hiddenOverlays_ << overlay;
  }
}

void LockGate::returnHiddenOverlays(bool samePerson) {
  // The list is taken over before any overlay is shown or closed, so each is handled once. An
  // entry is null if its widget was deleted while locked.
  const QList<QPointer<QWidget>> hidden = std::exchange(hiddenOverlays_, {});
  for (const QPointer<QWidget>& overlay : hidden) {
    if (!overlay) continue;
    if (samePerson) {
      overlay->show();
      overlay->raise();
      continue;
    }
    // The next person must not find the previous person's dialog.
    if (auto* dialog = qobject_cast<ui::AppDialog*>(overlay.data())) dialog->closeWith(std::nullopt);
    else overlay->close();
  }
}

}  // namespace tolvane::access
