#include "ui/feedback/Dialog.h"

#include "core/Stream.h"
#include "ui/ActiveViewTracker.h"
#include "ui/KitServices.h"
#include "ui/ScreenSeams.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Toast.h"
#include "ui/keyboard/ShortcutRegistry.h"
#include "ui/scopes/Scopes.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStyleHints>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace tolvane::ui {

namespace {
constexpr int kGap = 8;
}  // namespace

QList<DialogButtonSpec> dialogButtons(const AppDialogParams& p, const QWidget* ctx) {
  QList<DialogButtonSpec> out;
  if (p.hideButtons) return out;
  std::optional<QColor> outlineBorder;
  if (p.kind == DialogAlertKind::panel) outlineBorder = p.buttonColor.value_or(secondaryColor(ctx));
  if (!p.cancelLabel.isEmpty()) {
    out.append({DialogButtonRole::cancel, p.cancelLabel, p.cancelIcon.value_or(icons::close), false, {}, {},
                outlineBorder});
  }
  if (p.extraLabel && p.onExtra) {
    out.append({DialogButtonRole::extra, *p.extraLabel, p.extraIcon.value_or(icons::arrowForward), false, {}, {},
                outlineBorder});
  }
  if (p.secondExtraLabel) {
    out.append({DialogButtonRole::secondExtra, *p.secondExtraLabel, p.secondExtraIcon.value_or(icons::moreHoriz), false,
                {}, {}, outlineBorder});
  }
  if (p.showConfirm) {
    IconGlyph icon = icons::check;
    if (p.confirmIcon) icon = *p.confirmIcon;
    else if (p.destructive) icon = icons::deleteIcon;
    else if (dialogConfirmRole(p) == DialogConfirmRole::save) icon = icons::save;
    DialogButtonSpec confirm{DialogButtonRole::confirm, p.confirmLabel, icon, true, {}, {}, {}};
    if (p.destructive) confirm.background = errorColor(ctx);
    else confirm.background = p.buttonColor.value_or(primaryContainerOf(ctx));
    if (!p.destructive && !p.buttonColor) confirm.foreground = onPrimaryContainerOf(ctx);
    out.append(confirm);
  }
  return out;
}

int dialogContentWidth(DialogAlertKind kind, std::optional<int> width, int windowWidth) {
  if (kind == DialogAlertKind::panel) return std::clamp(windowWidth - 80, 0, std::max(0, width.value_or(460)));
  // The card stays 16 from the window's edges and pads its content by 20.
  return std::clamp(windowWidth - 32 - 40, 0, std::max(0, width.value_or(380)));
}

bool dialogButtonsStack(int available, const QList<int>& widths) {
  int total = 0;
  for (int w : widths) total += w;
  total += kGap * std::max<int>(0, int(widths.size()) - 1);
  return total > available;
}

bool dialogHasEnterBinding(const AppDialogParams& p) {
  return p.showConfirm && !p.hideButtons && !p.destructive && p.submitOnEnter;
}
DialogConfirmRole dialogConfirmRole(const AppDialogParams& p) {
  if (p.confirmRole) return *p.confirmRole;
  return p.confirmLabel == QLatin1String("Speichern") ? DialogConfirmRole::save : DialogConfirmRole::confirm;
}

bool dialogHasSaveBinding(const AppDialogParams& p) {
  return p.showConfirm && !p.hideButtons && dialogConfirmRole(p) == DialogConfirmRole::save;
}

namespace {
class DialogCard : public QWidget {
 public:
  DialogCard(QColor color, QWidget* parent) : QWidget(parent), color_(color) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TranslucentBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawRoundedRect(rect(), 36, 36);
  }

 private:
  QColor color_;
};

// The open dialogs of the process, innermost last, each with the widget that
// had the focus when it opened. A dialog that closes gives the focus back to
// its owner; one that closes under another hands its owner to the one above
// (its own card is gone), so after stacked dialogs the page's field gets
// the focus back.
struct FocusOwner {
  QPointer<AppDialog> dialog;
  QPointer<QWidget> owner;
};

QList<FocusOwner>& focusStack() {
  static QList<FocusOwner> stack;
  return stack;
}

void pushFocusOwner(AppDialog* dialog, QWidget* owner) { focusStack().append({dialog, owner}); }

// Takes `dialog` off the stack; the widget to focus now (null: none, or the
// dialog was not the innermost).
QWidget* popFocusOwner(AppDialog* dialog) {
  QList<FocusOwner>& stack = focusStack();
  stack.removeIf([](const FocusOwner& f) { return f.dialog.isNull(); });
  for (qsizetype i = stack.size() - 1; i >= 0; --i) {
    if (stack[i].dialog != dialog) continue;
    QPointer<QWidget> owner = stack[i].owner;
    stack.removeAt(i);
    if (i < stack.size()) {
      // Closed under another dialog: that one returns to our owner when its
      // own owner was inside us.
      QPointer<QWidget>& above = stack[i].owner;
      if (!above || dialog->isAncestorOf(above)) above = owner;
      return nullptr;
    }
    return owner;
  }
  return nullptr;
}

// A click that closes a dialog is often the first of a double click (a
// habit, a shaky touch pad): its second press would land on whatever lay
// beneath the dialog (a free calendar slot, which opens "Patientenauswahl").
// The dialog notes the last release it saw; once it has closed, a press
// that makes a double click with that release still belongs to the dialog
// and goes nowhere, together with the rest of its click.
struct PointerRelease {
  ulong timestamp = 0;
  QPointF global;
  Qt::MouseButton button = Qt::NoButton;
};

class ClosingClickNote : public QObject {
 public:
  ClosingClickNote(QWidget* card, QObject* parent) : QObject(parent), card_(card) {
    setObjectName(kName);
    qApp->installEventFilter(this);
  }
  // The note of `dialog`, if any.
  static const ClosingClickNote* of(const QObject& dialog) {
    return static_cast<const ClosingClickNote*>(dialog.findChild<QObject*>(kName, Qt::FindDirectChildrenOnly));
  }
  const std::optional<PointerRelease>& last() const { return last_; }
  // Where the card stood (global) when the last press began: a click may
  // resize it before it closes the dialog.
  const std::optional<QRectF>& cardAtPress() const { return cardAtPress_; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress && card_)
      cardAtPress_ = QRectF(QRect(card_->mapToGlobal(QPoint(0, 0)), card_->size()));
    if (event->type() != QEvent::MouseButtonRelease) return false;
    const auto* m = static_cast<const QMouseEvent*>(event);
    // An event made by code carries no time and starts no double click.
    if (m->timestamp() != 0) last_ = PointerRelease{m->timestamp(), m->globalPosition(), m->button()};
    return false;
  }

 private:
  static constexpr QLatin1StringView kName{"closing_click_note"};
  QPointer<QWidget> card_;
  std::optional<PointerRelease> last_;
  std::optional<QRectF> cardAtPress_;
};

// A dialog that a choice in its body closes (a one-tap status) goes while
// the hand may already be on its way to the dialog's buttons: a press where
// the card stood, this soon after the closing release, was meant for the
// dialog and not for the page beneath.
constexpr ulong kFollowingClickMs = 2000;

// Takes the press after a dialog's closing release when the two make a
// double click (or, with a card area, when it lands inside the area soon
// enough), and the double click and release that follow it; any other press
// goes on and ends the watch.
class SecondPressCatcher : public QObject {
 public:
  SecondPressCatcher(const PointerRelease& release, std::optional<QRectF> cardArea, QObject* parent)
      : QObject(parent), release_(release), cardArea_(cardArea) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (done_) return false;
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        if (!catching_) {
          const auto& press = *static_cast<const QMouseEvent*>(event);
          if (!completesDoubleClick(press) && !followsIntoTheCard(press)) {
            finish();
            return false;
          }
          catching_ = true;
        }
        return true;
      case QEvent::MouseButtonRelease:
        if (!catching_) return false;
        finish();
        return true;
      default: return false;
    }
  }

 private:
  bool completesDoubleClick(const QMouseEvent& press) const {
    const QStyleHints* hints = QGuiApplication::styleHints();
    const QPointF moved = press.globalPosition() - release_.global;
    const int distance = hints->mouseDoubleClickDistance();
    return press.button() == release_.button && press.timestamp() >= release_.timestamp &&
           press.timestamp() - release_.timestamp <= ulong(hints->mouseDoubleClickInterval()) &&
           std::abs(moved.x()) <= distance && std::abs(moved.y()) <= distance;
  }
  bool followsIntoTheCard(const QMouseEvent& press) const {
    return cardArea_ && cardArea_->contains(press.globalPosition()) && press.timestamp() >= release_.timestamp &&
           press.timestamp() - release_.timestamp <= kFollowingClickMs;
  }
  void finish() {
    done_ = true;
    deleteLater();
  }

  PointerRelease release_;
  std::optional<QRectF> cardArea_;
  bool catching_ = false;
  bool done_ = false;
};

void catchSecondPress(const PointerRelease& release, std::optional<QRectF> cardArea, QWidget* window) {
  static QPointer<SecondPressCatcher> current;
  delete current.data();
  current = new SecondPressCatcher(release, cardArea, window);
}

}  // namespace

AppDialog::AppDialog(QWidget* window, AppDialogParams params) : QWidget(window), params_(std::move(params)) {
  setAttribute(Qt::WA_TranslucentBackground);
  window->installEventFilter(this);
  build();
  if (params_.trailKey) {
    const KitServices& services = installedKitServices();
    if (std::shared_ptr<ActiveViewTracker> tracker = services.viewTracker.lock()) {
      new TrailRegistration(this, std::move(tracker), services.router.lock(), params_.trailKey,
                            params_.trailLabel.value_or(params_.title));
    }
  }
}

AppDialog* AppDialog::open(QWidget* context, AppDialogParams params) {
  QWidget* window = context ? context->window() : nullptr;
  if (!window) return nullptr;
  QWidget* owner = QApplication::focusWidget();
  auto* d = new AppDialog(window, std::move(params));
  new ClosingClickNote(d->card(), d);
  pushFocusOwner(d, owner);
  d->setGeometry(window->rect());
  d->show();
  d->raise();
  pushModalOverlay(d);
  d->relayout();
  // The card holds the focus, so no button takes Enter by being focused.
  d->card_->setFocus(Qt::OtherFocusReason);
  // Toasts stay visible above the dialog.
  if (ToastOverlay* toasts = ToastOverlay::existing(window)) toasts->keepOnTop();
  return d;
}

void AppDialog::build() {
  card_ = new DialogCard(params_.backgroundColor.value_or(primaryColor(parentWidget())), this);
  auto* column = new QVBoxLayout(card_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const bool panel = params_.kind == DialogAlertKind::panel;

  auto* titleBox = new QWidget(card_);
  auto* titleLayout = new QVBoxLayout(titleBox);
  titleLayout->setContentsMargins(20, 16, 20, 0);
  TextOptions to;
  to.align = Qt::AlignHCenter;
  titleLayout->addWidget(new TitleText(params_.title, to, titleBox));
  column->addWidget(titleBox);

  content_ = new QWidget();
  content_->installEventFilter(this);
  auto* items = new QVBoxLayout(content_);
  items->setContentsMargins(0, 0, 0, 0);
  items->setSpacing(16);
  if (!params_.message.isEmpty()) items->addWidget(new BodyText(params_.message, {}, content_));
  if (params_.body) items->addWidget(params_.body);
  if (params_.inputController) {
    auto* section = new QWidget(content_);
    auto* sl = new QVBoxLayout(section);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->setSpacing(0);
    if (params_.inputLabel && !params_.inputLabel->isEmpty()) {
      sl->addWidget(new AppText(*params_.inputLabel, {}, section));
      sl->addSpacing(4);
    }
    input_ = new MirroredTextField(params_.inputController, params_.numericInput, section);
    input_->setFrame(false);
    input_->setMinimumHeight(48);
    input_->setTextMargins(16, 0, 16, 0);
    input_->setStyleSheet(QStringLiteral("QLineEdit { background: white; color: black; border: none; "
                                         "border-radius: 24px; selection-background-color: #088177; }"));
    QPalette pal = input_->palette();
    pal.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 97));
    input_->setPalette(pal);
    if (params_.inputHint) input_->setPlaceholderText(*params_.inputHint);
    connect(input_, &QLineEdit::returnPressed, this, [this] {
      if (!params_.destructive && params_.submitOnEnter && params_.showConfirm && !params_.hideButtons) confirm();
    });
    sl->addWidget(input_);
    items->addWidget(section);
  }

  const QList<DialogButtonSpec> specs = dialogButtons(params_, parentWidget());
  // Owned by the card from the start: a dialog without buttons never puts the
  // row into a layout, and a row without a parent would outlive the dialog.
  actionRow_ = new QWidget(card_);
  for (const DialogButtonSpec& s : specs) {
    ButtonParams bp;
    bp.label = s.label;
    bp.icon = s.icon;
    const DialogButtonRole role = s.role;
    bp.onPressed = [this, role] { runButton(role); };
    AppButton* b = nullptr;
    if (s.filled) {
      bp.backgroundColor = s.background;
      bp.foregroundColor = s.foreground;
      b = new AppButton(ButtonKind::filled, bp, actionRow_);
    } else {
      bp.borderColor = s.border;
      b = new AppButton(ButtonKind::outline, bp, actionRow_);
    }
    buttons_ << b;
    roles_ << role;
  }

  auto* contentBox = new QWidget(card_);
  auto* cl = new QVBoxLayout(contentBox);
  cl->setContentsMargins(panel ? 16 : 20, 16, panel ? 16 : 20, 16);
  if (panel) {
    if (!buttons_.isEmpty()) items->addWidget(actionRow_);
    cl->addWidget(content_);
  } else {
    auto* scroll = new QScrollArea(contentBox);
    scroll->setObjectName(QStringLiteral("dialogScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->setWidget(content_);
    cl->addWidget(scroll);
  }
  if (buttons_.isEmpty()) actionRow_->hide();
  column->addWidget(contentBox);
  if (!panel && !buttons_.isEmpty()) {
    auto* rowBox = new QWidget(card_);
    auto* rl = new QVBoxLayout(rowBox);
    rl->setContentsMargins(20, 0, 20, 16);
    rl->addWidget(actionRow_);
    column->addWidget(rowBox);
  }

  if (params_.showConfirm && !params_.hideButtons) {
    QList<ShortcutBinding> bindings;
    if (dialogHasEnterBinding(params_)) {
      ShortcutBinding enter;
      enter.activators = enterActivators();
      enter.callback = [this] {
        QWidget* focus = QApplication::focusWidget();
        if (focus && focus != card_ && focus != this) return false;  // the focused control takes it
        confirm();
        return true;
      };
      bindings << enter;
    }
    if (dialogHasSaveBinding(params_)) {
      ShortcutBinding save;
      save.activators = primaryModifierActivators(Qt::Key_S);
      save.allowedInTextFields = true;
      save.callback = [this] {
        confirm();
        return true;
      };
      bindings << save;
    }
    if (!bindings.isEmpty()) new ShortcutScope(card_, bindings);
  }
}

QWidget* AppDialog::buttonFor(DialogButtonRole role) const {
  for (int i = 0; i < roles_.size(); ++i)
    if (roles_[i] == role) return buttons_[i];
  return nullptr;
}

void AppDialog::relayout() {
  QWidget* window = parentWidget();
  if (!window) return;
  setGeometry(window->rect());
  const bool panel = params_.kind == DialogAlertKind::panel;
  const int contentW = dialogContentWidth(params_.kind, params_.width, window->width());
  const int side = panel ? 16 : 20;
  const int cardW = contentW + 2 * side;
  content_->setFixedWidth(contentW);

  // Buttons: panel lines wrap at the end; a message row stacks when needed.
  QList<int> widths;
  for (QWidget* b : buttons_) widths << b->sizeHint().width();
  const int rowW = contentW;
  int rowH = 0;
  stacked_ = !panel && dialogButtonsStack(rowW, widths);
  if (stacked_) {
    int y = 0;
    for (int i = int(buttons_.size()) - 1; i >= 0; --i) {  // confirm on top
      QWidget* b = buttons_[i];
      const QSize s(std::min(widths[i], rowW), b->sizeHint().height());
      b->setGeometry((rowW - s.width()) / 2, y, s.width(), s.height());
      y += s.height() + kGap;
    }
    rowH = std::max(0, y - kGap);
  } else {
    // Lines from the end: fill right to left, wrapping when full.
    QList<QList<int>> lines{{}};
    int used = 0;
    for (int i = 0; i < buttons_.size(); ++i) {
      const int need = widths[i] + (lines.last().isEmpty() ? 0 : kGap);
      if (!lines.last().isEmpty() && used + need > rowW) {
        lines.append(QList<int>());
        used = 0;
      }
      used += widths[i] + (lines.last().isEmpty() ? 0 : kGap);
      lines.last().append(i);
    }
    int y = 0;
    for (const QList<int>& line : lines) {
      if (line.isEmpty()) continue;
      int lineW = 0, lineH = 0;
      for (int i : line) {
        lineW += widths[i];
        lineH = std::max(lineH, buttons_[i]->sizeHint().height());
      }
      lineW += kGap * (int(line.size()) - 1);
      int x = std::max(0, rowW - lineW);
      for (int i : line) {
        buttons_[i]->setGeometry(x, y, std::min(widths[i], rowW), lineH);
        x += widths[i] + kGap;
      }
      y += lineH + kGap;
    }
    rowH = std::max(0, y - kGap);
  }
  actionRow_->setFixedSize(rowW, rowH);

  auto* scroll = card_->findChild<QScrollArea*>(QStringLiteral("dialogScroll"));
  const int contentH = content_->layout()->hasHeightForWidth() ? content_->layout()->heightForWidth(contentW)
                                                               : content_->sizeHint().height();
  const int maxCardH = std::max(0, window->height() - 32);
  if (scroll) {
    const int fixedParts = card_->layout()->itemAt(0)->sizeHint().height() + 32 + (buttons_.isEmpty() ? 0 : rowH + 16);
    scroll->setFixedHeight(std::max(0, std::min(contentH, maxCardH - fixedParts)));
  } else {
    content_->setFixedHeight(contentH);
  }
  card_->setFixedWidth(cardW);
  // Measured afresh: the content may have changed its size since the last
  // pass (a body that refits to the resized window), and the card's layout
  // would otherwise answer from its cache.
  for (QWidget* w = content_->parentWidget(); w && w != card_; w = w->parentWidget()) w->updateGeometry();
  card_->layout()->invalidate();
  card_->layout()->activate();
  const int cardH = std::min(card_->layout()->totalHeightForWidth(cardW) > 0 ? card_->layout()->totalHeightForWidth(cardW)
                                                                             : card_->sizeHint().height(),
                             maxCardH);
  card_->setFixedHeight(cardH);
  card_->move((width() - cardW) / 2, (height() - cardH) / 2);
}

void AppDialog::runButton(DialogButtonRole role) {
  if (closed_) return;
  std::function<void()> callback;
  std::optional<bool> result;
  switch (role) {
    case DialogButtonRole::cancel:
      callback = params_.onCancel;
      result = false;
      break;
    case DialogButtonRole::extra: callback = params_.onExtra; break;
    case DialogButtonRole::secondExtra: callback = params_.onSecondExtra; break;
    case DialogButtonRole::confirm:
      callback = params_.onConfirm;
      result = true;
      break;
  }
  if (callback) {
    // Nothing may throw through a click: the dialog stays open and the
    // error goes to the uncaught-error handler.
    QPointer<AppDialog> self(this);
    try {
      callback();
    } catch (...) {
      reportUncaughtError(std::current_exception());
      return;
    }
    if (!self) return;
  }
  closeAfterAction(result);
}

void AppDialog::confirm() {
  if (params_.showConfirm && !params_.hideButtons) runButton(DialogButtonRole::confirm);
}
void AppDialog::cancel() { runButton(DialogButtonRole::cancel); }

void AppDialog::closeAfterAction(std::optional<bool> result) {
  if (!params_.closeOnAction) return;
  if (params_.kind == DialogAlertKind::message) closeWith(result);
  else closeCurrentRoute(this);  // its own route: closes without a result
}

void AppDialog::closeWith(std::optional<bool> result) { closeCatching(result, false); }

void AppDialog::closeAfterChoice() { closeCatching(std::nullopt, true); }

void AppDialog::closeCatching(std::optional<bool> result, bool followingClickToo) {
  if (closed_) return;
  closed_ = true;
  const ClosingClickNote* note = ClosingClickNote::of(*this);
  std::optional<QRectF> cardArea;
  if (followingClickToo) {
    cardArea = QRectF(QRect(card_->mapToGlobal(QPoint(0, 0)), card_->size()));
    if (note && note->cardAtPress()) cardArea = cardArea->united(*note->cardAtPress());
  }
  removeModalOverlay(this);
  hide();
  if (note && note->last()) catchSecondPress(*note->last(), cardArea, window());
  if (QWidget* w = popFocusOwner(this); w && w->window() == window()) w->setFocus(Qt::OtherFocusReason);
  Q_EMIT finished(result ? (*result ? 1 : 0) : -1);
  deleteLater();
}

bool AppDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) relayout();
  // Content that changes its size (a message shown under a field) resizes
  // the card, so what fits the window is never hidden behind a scroll bar.
  // Deferred: the content's layout finishes its own pass first.
  if (watched == content_ && event->type() == QEvent::LayoutRequest && !relayoutPending_) {
    relayoutPending_ = true;
    QTimer::singleShot(0, this, [this] {
      relayoutPending_ = false;
      if (!closed_) relayout();
    });
  }
  return false;
}

void AppDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), params_.barrierColor.value_or(QColor(0, 0, 0, 138)));  // the dimmed backdrop
}

void AppDialog::dismiss() {
  if (askPopCheck(this)) closeWith(std::nullopt);
}

void AppDialog::mousePressEvent(QMouseEvent* e) {
  if (!card_->geometry().contains(e->position().toPoint()) && params_.barrierDismissible) {
    dismiss();
    return;
  }
  e->accept();  // nothing beneath the backdrop gets the press
}

void AppDialog::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    dismiss();
    e->accept();
    return;
  }
  e->accept();  // keys do not leak to the page beneath
}

QCoro::Task<std::optional<bool>> showAppDialog(QWidget* context, AppDialogParams params) {
  QPointer<AppDialog> dialog = AppDialog::open(context, std::move(params));
  if (!dialog) co_return std::nullopt;
  const int result = co_await qCoro(dialog.data(), &AppDialog::finished);
  if (result < 0) co_return std::nullopt;
  co_return result == 1;
}

AppDialogParams discardChangesDialogParams(std::function<void()> onDiscard, std::optional<QColor> backgroundColor) {
  AppDialogParams p;
  p.title = QStringLiteral("Änderungen verwerfen?");
  p.message = QStringLiteral("Es liegen ungespeicherte Änderungen vor. Möchtest du sie wirklich verwerfen?");
  p.kind = DialogAlertKind::message;
  p.confirmLabel = QStringLiteral("Verwerfen");
  p.cancelLabel = QStringLiteral("Abbrechen");
  p.onConfirm = std::move(onDiscard);
  p.destructive = true;
  p.backgroundColor = backgroundColor;
  return p;
}

AppDialogParams confirmDeleteDialogParams(QString title, QString message, std::function<void()> onConfirm) {
  AppDialogParams p;
  p.title = std::move(title);
  p.message = std::move(message);
  p.kind = DialogAlertKind::message;
  p.confirmLabel = QStringLiteral("Löschen");
  p.cancelLabel = QStringLiteral("Abbrechen");
  p.onConfirm = std::move(onConfirm);  // runs before the dialog closes
  p.destructive = true;
  return p;
}

namespace {

// What the window's close asks of one guard: whether its page has changes,
// and what goes with them when they are discarded. A child of the guard, so
// the window finds it among its descendants.
class GuardCloseCheck : public QObject {
 public:
  static constexpr QLatin1StringView kName{"unsaved_changes_close_check"};
  GuardCloseCheck(QObject* guard, std::function<bool()> changes, std::function<void()> discard)
      : QObject(guard), hasChanges(std::move(changes)), onDiscard(std::move(discard)) {
    setObjectName(kName);
  }
  std::function<bool()> hasChanges;
  std::function<void()> onDiscard;
};

// The window's close control (the caption's ×, the window manager's close)
// asks before the unsaved changes of any guarded page in the window go:
// "Abbrechen" keeps the window open, "Verwerfen" discards each page's
// changes and closes it. One gate per window, made when the first guarded
// page shows in it; it looks the guards up at each close, so pages come and
// go as they like, and a page further down a stack counts as well.
class WindowCloseGate : public QObject {
 public:
  static constexpr QLatin1StringView kName{"unsaved_changes_window_gate"};
  static void ensureOn(QWidget* window) {
    if (!window || window->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly)) return;
    new WindowCloseGate(window);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_ || event->type() != QEvent::Close) return false;
    if (passing_) {
      passing_ = false;  // the confirmed close goes through, once
      return false;
    }
    if (question_ && !question_->isClosed()) {
      event->ignore();  // already asking
      return true;
    }
    QList<QPointer<GuardCloseCheck>> changed;
    for (QObject* o : window_->findChildren<QObject*>(kCheckName)) {
      auto* check = dynamic_cast<GuardCloseCheck*>(o);
      if (check && check->hasChanges && check->hasChanges()) changed << check;
    }
    if (changed.isEmpty()) return false;
    event->ignore();
    question_ = AppDialog::open(window_, discardChangesDialogParams([changed] {
      for (const QPointer<GuardCloseCheck>& check : changed)
        if (check && check->onDiscard) check->onDiscard();
    }));
    if (question_) {
      QPointer<WindowCloseGate> self(this);
      connect(question_, &AppDialog::finished, this, [self](int result) {
        if (result != 1 || !self || !self->window_) return;
        self->passing_ = true;
        self->window_->close();
      });
    }
    return true;
  }

 private:
  static constexpr QLatin1StringView kCheckName = GuardCloseCheck::kName;
  explicit WindowCloseGate(QWidget* window) : QObject(window), window_(window) {
    setObjectName(kName);
    window->installEventFilter(this);
  }

  QPointer<QWidget> window_;
  QPointer<AppDialog> question_;
  bool passing_ = false;
};

// Makes the gate of the page's window each time the page shows.
class GateOnShow : public QObject {
 public:
  explicit GateOnShow(QWidget* page) : QObject(page) {
    page->installEventFilter(this);
    if (page->isVisible()) WindowCloseGate::ensureOn(page->window());
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* page = qobject_cast<QWidget*>(watched)) WindowCloseGate::ensureOn(page->window());
    return false;
  }
};

}  // namespace

UnsavedChangesGuard::UnsavedChangesGuard(QWidget* page, std::function<bool()> hasChanges,
                                         std::function<void()> onDiscard)
    : QObject(page), page_(page), hasChanges_(std::move(hasChanges)), onDiscard_(std::move(onDiscard)) {
  setPopCheck(page, [this] { return allowPop(); });
  new GuardCloseCheck(this, hasChanges_, onDiscard_);
  new GateOnShow(page);
}

UnsavedChangesGuard::~UnsavedChangesGuard() {
  if (page_) clearPopCheck(page_);
}

bool UnsavedChangesGuard::allowPop() {
  if (!hasChanges_ || !hasChanges_()) return true;
  if (question_ && !question_->isClosed()) return false;  // already asking
  QPointer<UnsavedChangesGuard> self(this);
  question_ = AppDialog::open(page_, discardChangesDialogParams([self] {
    if (self && self->onDiscard_) self->onDiscard_();
  }));
  if (question_) {
    QPointer<QWidget> page = page_;
    connect(question_, &AppDialog::finished, page_, [page](int result) {
      if (result != 1 || !page) return;
      // Discarded: close the page without asking its pop check again.
      if (RouteContainer* c = nearestRouteContainer(page)) c->closeTopRoute();
    });
  }
  return false;
}

}  // namespace tolvane::ui
