/*
 * Shows short messages as cards stacked at the bottom of a window and passes their text, masked,
 * to the log, and for errors also to the error reporter and the assistant's hints. The service
 * methods log first, then show nothing if the context is not on screen, else hand the content to
 * the window's one overlay. There each card sits in a slot with its shadow, fade and close timer;
 * timer, close button and action buttons all end in closeCard. A file-wide pointer replaces the
 * text meant for log, report and hint while a toast names a person.
 */
#include "ui/feedback/Toast.h"

#include "ui/feedback/ToastHoldBack.h"
#include "ui/feedback/NamedToast.h"
#include "ui/guide/TolObstruction.h"

#include "core/Log.h"
#include "data/client/BackendErrors.h"
#include "data/sync/ConnectivityWatch.h"
#include "ui/ErrorReporter.h"
#include "ui/ErrorText.h"
#include "ui/KitServices.h"
#include "ui/cards/Cards.h"
#include "ui/components/AppTooltip.h"
#include "ui/guide/TolHint.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cxxabi.h>

namespace tolvane::ui {

// Reading time at 200 words a minute, so 300 ms a word, plus a margin, held within 4 to 12
// seconds. Twenty words give 6000 + 1000 = 7000 ms, or 9000 ms with longDisplay; an empty text
// gets the minimum of 4000, and forty words (13000) are cut to 12000.
int toastDuration(const QString& text, bool longDisplay) {
  static const QRegularExpression spaces(QStringLiteral("\\s+"));
  const QString trimmed = text.trimmed();
  const int words = trimmed.isEmpty() ? 0 : int(trimmed.split(spaces, Qt::SkipEmptyParts).size());
  const int reading = words * 60000 / 200;
  const int shown = reading + (longDisplay ? 3000 : 1000);
  return std::clamp(shown, 4000, 12000);
}

namespace {

// A round icon button (IconActionButton's look): the close of a toast.
class RoundIconButton : public QWidget {
 public:
  RoundIconButton(IconGlyph icon, QColor color, int iconSize, int size, QString tooltip, std::function<void()> onPress,
                  QWidget* parent)
      : QWidget(parent), icon_(icon), color_(color), iconSize_(iconSize), onPress_(std::move(onPress)) {
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint on enter and leave; paintEvent relies on that to show and clear the tint it
    // draws under the mouse.
    setAttribute(Qt::WA_Hover);
    setAccessibleName(tooltip);
    AppTooltip::attach(this, tooltip);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
      p.setPen(Qt::NoPen);
      p.setBrush(withOpacity(color_, 0.08));
      p.drawEllipse(rect());
    }
    paintIcon(p, rect(), icon_, iconSize_, color_);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Fires on release inside the button, so dragging off before letting go cancels the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onPress_) onPress_();
  }

 private:
  IconGlyph icon_;
  QColor color_;
  int iconSize_;
  std::function<void()> onPress_;
};

// The outlined stadium button of a toast action.
class ToastActionButton : public QWidget {
 public:
  ToastActionButton(QString label, QColor fg, std::function<void()> onPress, QWidget* parent)
      : QWidget(parent), label_(std::move(label)), fg_(fg), onPress_(std::move(onPress)) {
    TextStyle s = themeOf(parent).text.bodySmall;
    s.pixelSize = 12;
    s.weight = 500;
    font_ = s.font();
    // The fixed width is the label's width plus 13 on either side. It is measured once with font_,
    // so the font must be set before this line.
    setFixedSize(QFontMetrics(font_).horizontalAdvance(label_) + 26, 32);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label_);
  }
  QString label() const { return label_; }
  void press() {
    if (onPress_) onPress_();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withOpacity(fg_, 0.5), 1));
    p.setBrush(Qt::NoBrush);
    // The half pixel inset centres the 1 pixel line on whole pixels. It leaves a height of 31, so
    // a radius of 15.5 makes the ends full half circles.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 15.5, 15.5);
    p.setFont(font_);
    p.setPen(fg_);
    p.drawText(rect(), Qt::AlignCenter, label_);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) press();
  }

 private:
  QString label_;
  QColor fg_;
  QFont font_;
  std::function<void()> onPress_;
};

}  // namespace

ToastCard::ToastCard(ToastContent content, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), content_(std::move(content)) {
  setAttribute(Qt::WA_TranslucentBackground);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 10, 6, 10);
  row->setSpacing(0);
  const QColor fg = content_.foreground;

  auto* badge = new QWidget(this);
  badge->setFixedSize(36, 36);
  auto* badgeIcon = new AppIcon(content_.icon, 20, fg, badge);
  badgeIcon->move(8, 8);
  badge->setObjectName(QStringLiteral("toastIconBadge"));
  row->addWidget(badge, 0, Qt::AlignVCenter);
  row->addSpacing(12);

  TextOptions to;
  to.color = fg;
  to.fontWeight = 500;
  to.maxLines = 6;
  auto* text = new AppText(content_.text, to, this);
  text->setObjectName(QStringLiteral("toastText"));
  // Wraps an action so that its button also closes the toast: the action runs first, then onClose.
  // An action without a function still closes the card.
  auto closeThen = [onClose](std::function<void()> action) {
    return [onClose, action] {
      if (action) action();
      if (onClose) onClose();
    };
  };
  // Two or more buttons go in a row below the text; a single one stands to the right of it, before
  // the close button.
  if (content_.actions.size() >= 2) {
    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(8);
    column->addWidget(text);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    for (const ToastAction& a : content_.actions) {
      auto* b = new ToastActionButton(a.label, fg, closeThen(a.onPressed), this);
      actionButtons_ << b;
      buttons->addWidget(b);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    row->addLayout(column, 1);
  } else {
    auto* box = new QVBoxLayout();
    box->setContentsMargins(0, 4, 0, 4);
    box->addWidget(text);
    row->addLayout(box, 1);
    if (content_.actions.size() == 1) {
      row->addSpacing(8);
      auto* b = new ToastActionButton(content_.actions[0].label, fg, closeThen(content_.actions[0].onPressed), this);
      actionButtons_ << b;
      row->addWidget(b, 0, Qt::AlignVCenter);
    }
  }
  close_ = new RoundIconButton(icons::close, withOpacity(fg, 0.8), 18, 40, QStringLiteral("Schließen"), onClose, this);
  row->addWidget(close_, 0, Qt::AlignVCenter);
}

void ToastCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(content_.background);
  p.drawRoundedRect(rect(), 16, 16);
  // The badge widget only reserves the place and holds the icon. Its disc is painted here, on the
  // card beneath it, and found by the object name set in the constructor.
  if (QWidget* badge = findChild<QWidget*>(QStringLiteral("toastIconBadge"))) {
    p.setBrush(withOpacity(content_.foreground, 0.18));
    p.drawEllipse(badge->geometry());
  }
}

namespace {
// The card's shadow: black at 20 %, 8 down, blur 24. Its slot leaves room
// for all of it around the card (12 beside, 4 above, 20 below): a shadow
// cut at the slot's edges shows as a dark rectangle under the card.
constexpr double kShadowOffset = 8;
constexpr double kShadowBlur = 24;
constexpr int kShadowSide = int(kShadowBlur / 2);
constexpr int kShadowAbove = int(kShadowBlur / 2 - kShadowOffset);
constexpr int kShadowBelow = int(kShadowBlur / 2 + kShadowOffset);

// One entry of the stack: the card with its shadow's room, fading in and out.
class ToastSlot : public QWidget {
 public:
  // The margins are the shadow's room. The slot becomes the card's parent, so deleting the slot
  // also deletes the card, the effect and the timer.
  ToastSlot(ToastCard* card, QWidget* parent) : QWidget(parent), card_(card) {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(kShadowSide, kShadowAbove, kShadowSide, kShadowBelow);
    card->setParent(this);
    l->addWidget(card);
    opacity_ = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(opacity_);
    timer.setSingleShot(true);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // A widget has only one graphics effect, and the fade uses it. The shadow is therefore painted
    // by hand on the slot, where it fades together with the card.
    paintSoftShadow(p, QRectF(card_->geometry()), 16, QColor(0, 0, 0, 51), kShadowOffset, kShadowBlur);
  }
  // Fades from the current opacity, so a card closed while still fading in does not jump to full
  // first. With motion off, done runs before this method returns; otherwise it runs when the
  // animation finishes, and not at all once the slot is destroyed.
  void animateTo(double to, std::function<void()> done) {
    const int ms = motionDuration(ToastOverlay::kAnimationMs);
    if (ms == 0) {
      opacity_->setOpacity(to);
      if (done) done();
      return;
    }
    auto* a = new QPropertyAnimation(opacity_, "opacity", this);
    a->setDuration(ms);
    a->setStartValue(opacity_->opacity());
    a->setEndValue(to);
    a->setEasingCurve(curves::easeOutCubic());
    if (done) QObject::connect(a, &QPropertyAnimation::finished, this, done);
    a->start(QAbstractAnimation::DeleteWhenStopped);
  }
  ToastCard* card_;
  QGraphicsOpacityEffect* opacity_;
  QTimer timer;
  bool closing = false;
};
}  // namespace

ToastOverlay::ToastOverlay(QWidget* window) : QWidget(window) {
  setObjectName(QStringLiteral("toastOverlay"));
  setAttribute(Qt::WA_TranslucentBackground);
  stack_ = new QVBoxLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  stack_->setSpacing(0);
  // The window's events drive the placing and the stacking order, see eventFilter. The overlay
  // stays hidden until show() adds a first card.
  window->installEventFilter(this);
  hide();
}

ToastOverlay* ToastOverlay::existing(QWidget* window) {
  if (!window) return nullptr;
  // Looks among direct children only, by the name the constructor sets; the two strings must stay
  // equal, or of() would make a new overlay for every toast.
  return window->findChild<ToastOverlay*>(QStringLiteral("toastOverlay"), Qt::FindDirectChildrenOnly);
}

// Creates the overlay on first use. The window is its parent and deletes it. Returns null only
// without a context.
ToastOverlay* ToastOverlay::of(QWidget* context) {
  if (!context) return nullptr;
  QWidget* window = context->window();
  if (ToastOverlay* o = existing(window)) return o;
  return new ToastOverlay(window);
}

// Leaves 16 free on either side of a narrow window and never goes negative: a window 20 wide gives
// 0, not -12.
int ToastOverlay::stackWidth(int windowWidth) { return std::max(0, std::min(kWidth, windowWidth - 32)); }

ToastCard* ToastOverlay::show(ToastContent content) {
  // Read before the content is moved into the card below.
  const int duration = content.durationMs;
  // The close callback is needed to build the card, yet has to know that card. The shared holder
  // solves this: it is filled right after construction, and being a QPointer it reads null once
  // the card is deleted.
  auto holder = std::make_shared<QPointer<ToastCard>>();
  auto closeThis = [this, holder] {
    if (*holder) closeCard(*holder);
  };
  auto* card = new ToastCard(std::move(content), closeThis);
  *holder = card;
  auto* slot = new ToastSlot(card, this);
  stack_->addWidget(slot);
  // Set before the overlay is shown, so the card does not flash at full opacity ahead of its fade.
  slot->opacity_->setOpacity(0);
  connect(&slot->timer, &QTimer::timeout, this, closeThis);
  // The time counts from here, so the fade in is part of it.
  slot->timer.start(duration);
  QWidget::show();
  relayout();
  keepOnTop();
  slot->animateTo(1.0, {});
  return card;
}

QList<ToastCard*> ToastOverlay::cards() const {
  QList<ToastCard*> out;
  for (int i = 0; i < stack_->count(); ++i) {
    if (auto* s = dynamic_cast<ToastSlot*>(stack_->itemAt(i)->widget())) {
      // Cards that are fading out are left out, although their slots stay in the layout until the
      // fade ends.
      if (!s->closing) out << s->card_;
    }
  }
  return out;
}

// The timer belongs to the slot and goes with it, so callers must not keep the pointer. Null when
// no slot holds the card; a card that is fading out is still found, with its timer stopped.
QTimer* ToastOverlay::closeTimerOf(ToastCard* card) const {
  for (int i = 0; i < stack_->count(); ++i) {
    if (auto* s = dynamic_cast<ToastSlot*>(stack_->itemAt(i)->widget()); s && s->card_ == card) return &s->timer;
  }
  return nullptr;
}

void ToastOverlay::closeCard(ToastCard* card) {
  for (int i = 0; i < stack_->count(); ++i) {
    auto* s = dynamic_cast<ToastSlot*>(stack_->itemAt(i)->widget());
    // A second close of the same card, such as a click during the fade out, ends here without
    // effect, as does an unknown card.
    if (!s || s->card_ != card || s->closing) continue;
    s->closing = true;
    s->timer.stop();
    QPointer<ToastSlot> guard(s);
    s->animateTo(0.0, [this, guard] {
      if (!guard) return;
      // Taken out of the layout before relayout(), which would otherwise still count this slot and
      // could not hide an emptied overlay.
      stack_->removeWidget(guard);
      guard->hide();
      // Deferred because, with motion off, this runs inside the click handler of a button that is
      // a child of the slot; deleting at once would destroy that button under its own call.
      guard->deleteLater();
      relayout();
    });
    return;
  }
}

// Sets the overlay's geometry from the slots' heights, the window's size and the bars at its
// bottom. With cards 400 wide in a window 1000 wide, w is 424 and x is 288, so the cards
// themselves start at 300.
void ToastOverlay::relayout() {
  QWidget* window = parentWidget();
  if (!window) return;
  // The slots are wider than their cards by their shadows' room.
  const int w = stackWidth(window->width()) + 2 * kShadowSide;
  int h = 0;
  for (int i = 0; i < stack_->count(); ++i) {
    QWidget* s = stack_->itemAt(i)->widget();
    if (s && s->isVisibleTo(this)) h += s->hasHeightForWidth() ? s->heightForWidth(w) : s->sizeHint().height();
  }
  if (stack_->count() == 0) {
    hide();
    return;
  }
  const int x = (window->width() - w) / 2;
  const int cards = w - 2 * kShadowSide;
  // The stack stands above the bars at the window's bottom (an editor's
  // action bar, the dock) that lie under it, so it never covers their
  // buttons; a bar in the upper half is no bottom bar.
  int bottom = window->height() - 16;
  for (const TolObstructionReporter* r : window->findChildren<TolObstructionReporter*>()) {
    QWidget* bar = r->bar();
    // mapTo() below needs the window to be an ancestor of the bar, so bars of other windows are
    // skipped.
    if (!bar || bar->window() != window) continue;
    // A bar shown, hidden or moved later (a page builds its bar anew after
    // a save, while the save's toast shows) places the stack again.
    bar->installEventFilter(this);
    // Tested after the filter is installed, so a hidden bar is watched too and its later Show
    // event moves the stack. Installing the same filter again does not make it run twice.
    if (!bar->isVisible()) continue;
    const QRect area(bar->mapTo(window, QPoint(0, 0)), bar->size());
    // Compares with the cards' edges, not the slots': a bar that only reaches into the shadow's
    // room at the side does not push the stack up.
    if (area.right() < x + kShadowSide || area.left() >= x + kShadowSide + cards || area.top() < window->height() / 2)
      continue;
    // With several bars the highest one decides.
    bottom = std::min(bottom, area.top() - 16);
  }
  setGeometry(x, bottom - h, w, h);
}

void ToastOverlay::keepOnTop() {
  if (isVisible()) raise();
}

// Serves two kinds of watched objects: the bars that relayout() registered, and the window itself.
// It returns false throughout, so no event is withheld from its receiver.
bool ToastOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched != parentWidget()) {
    const QEvent::Type t = event->type();
    if (isVisible() && (t == QEvent::Show || t == QEvent::Hide || t == QEvent::Move || t == QEvent::Resize))
      QTimer::singleShot(0, this, [this] { relayout(); });
    return false;
  }
  if (event->type() == QEvent::Resize) relayout();
  if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ZOrderChange ||
      event->type() == QEvent::ChildPolished) {
    // A dialog opened after the toast must not cover it.
    QMetaObject::invokeMethod(this, &ToastOverlay::keepOnTop, Qt::QueuedConnection);
  }
  return false;
}

namespace {

// Holds the hook set by setToastHoldBack. It starts empty, which holds nothing back.
std::function<bool(const QWidget*)>& toastHoldBack() {
  static std::function<bool(const QWidget*)> holdBack;
  return holdBack;
}

bool isShownContext(const QPointer<QWidget>& context) {
  // The hook is asked before the context is checked, so it must cope with a null widget.
  if (toastHoldBack() && toastHoldBack()(context.data())) return false;
  return context && context->window() && context->window()->isVisible();
}

void countWarning() {
  if (TolHintService* hints = tolHintServiceOrNull()) hints->countWarning();
}

// Builds the content and gives it to the overlay of the context's window. The duration follows the
// text as shown, and the foreground is the on-primary colour for every kind, error toasts
// included.
void showToast(const QPointer<QWidget>& context, const QColor& background, IconGlyph icon, const QString& text,
               QList<ToastAction> actions = {}, bool longDisplay = false) {
  ToastContent c;
  c.text = text;
  c.icon = icon;
  c.background = background;
  c.foreground = onPrimaryColor(context);
  c.actions = std::move(actions);
  c.durationMs = toastDuration(text, longDisplay);
  if (ToastOverlay* overlay = ToastOverlay::of(context)) overlay->show(std::move(c));
}

// The text logged, reported and handed to the guide in place of the shown
// one while a toast naming a person is on its way (showToastNamingPerson).
const QString* loggedInstead = nullptr;

// Everything that leaves the screen must take its text through this function; the parameter itself
// may contain a person's name.
const QString& beyondTheScreen(const QString& text) { return loggedInstead ? *loggedInstead : text; }

// Nothing personal goes to the log: the text is masked first.
void logToast(const QString& prefix, const QString& text) { log(prefix + sanitizeErrorForAssistant(beyondTheScreen(text))); }

QString demangled(const char* name) {
  int status = 0;
  char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  QString out = QString::fromUtf8(status == 0 && d ? d : name);
  // __cxa_demangle allocates its result with malloc, so it is released with free, which also
  // accepts the null of a failed call. In that case the raw type name is returned.
  std::free(d);
  return out;
}

QString cut300(const QString& text) {
  // Masked before it is cut, so the cut cannot split something the masking would have recognised.
  // The result has at most 301 characters, the ellipsis included.
  const QString s = sanitizeErrorForAssistant(text);
  return s.size() > 300 ? s.left(300) + QString(QChar(0x2026)) : s;
}

bool shouldReport() {
  const std::shared_ptr<ConnectivityService> connectivity = installedKitServices().connectivity.lock();
  if (!connectivity) return true;
  const std::optional<bool> online = connectivity->isOnline();
  // Only a known offline state stops the report. No service or an unknown state counts as online.
  return !online || *online;
}

}  // namespace

// Sends the masked text and, if there is a cause, its type and details to the reporter. No
// exception leaves this function, so callers can go on to show the toast.
void reportErrorToast(const QString& text, std::exception_ptr cause) {
  try {
    if (!shouldReport()) return;
    const std::shared_ptr<ErrorReporter> reporter = installedErrorReporter();
    if (!reporter) return;
    const QString message = sanitizeErrorForAssistant(text);
    ReportScope scope;
    scope.tags.insert(QStringLiteral("source"), QStringLiteral("error_toast"));
    scope.fingerprint = {QStringLiteral("error_toast"), message};
    if (cause) {
      QVariantMap ctx;
      QString type;
      try {
        // Rethrowing is the way to learn what an exception_ptr holds. Handlers are tried in order,
        // so the specific types must stay ahead of std::exception, which would take whatever
        // derives from it.
        std::rethrow_exception(cause);
      } catch (const PostgrestException& e) {
        type = demangled(typeid(e).name());
        ctx.insert(QStringLiteral("message"), cut300(e.message()));
        ctx.insert(QStringLiteral("code"), e.code());
      } catch (const AuthException& e) {
        type = demangled(typeid(e).name());
        ctx.insert(QStringLiteral("message"), cut300(QString::fromUtf8(e.what())));
        if (!e.code().isEmpty()) ctx.insert(QStringLiteral("code"), e.code());
        if (e.status()) ctx.insert(QStringLiteral("status"), e.statusText());
      } catch (const std::exception& e) {
        // For a polymorphic type, typeid on the reference names the thrown class, not the base: a
        // runtime_error caught here is reported as std::runtime_error.
        type = demangled(typeid(e).name());
        ctx.insert(QStringLiteral("message"), cut300(QString::fromUtf8(e.what())));
      } catch (...) {
        type = QStringLiteral("unknown");
        ctx.insert(QStringLiteral("message"), QString());
      }
      ctx.insert(QStringLiteral("type"), type);
      scope.tags.insert(QStringLiteral("cause_type"), type);
      scope.contexts.insert(QStringLiteral("cause"), ctx);
    }
    reporter->captureMessage(message, ReportLevel::Error, scope);
  } catch (...) {
    // Nothing is lost: the user sees the toast already; a report that fails has nobody to tell.
  }
}

void offerAssistantHelpForError(const QString& text) {
  TolHintService* hints = tolHintServiceOrNull();
  if (!hints) return;
  // Trimmed again after masking, which may leave blanks at the ends; if nothing remains, no help
  // is offered.
  const QString s = sanitizeErrorForAssistant(text.trimmed()).trimmed();
  if (s.isEmpty()) return;
  const QString shortText = truncateWithEllipsis(s, 300);
  TolHint hint;
  hint.kind = TolHintKind::error;
  // Both forms of address are passed in, the informal one first, then the formal one.
  hint.text = hints->addressed(QStringLiteral("Soll ich dir zeigen, wie es weitergeht?"),
                               QStringLiteral("Soll ich Ihnen zeigen, wie es weitergeht?"));
  TolHintFollowUp explanation;
  explanation.question = QString::fromUtf8("Es kam die Meldung „") + shortText + QStringLiteral("\". Was kann ich tun?");
  explanation.context = QStringLiteral("Fehlermeldung in der App: ") + shortText;
  hint.followUp = explanation;
  // Two minutes, far longer than the 12 seconds a toast can stay.
  hint.displayMs = 120000;
  hints->show(hint);
}

// The temporary shared_ptr ends with this line, so the result does not keep the service alive: use
// it at once and do not store it.
ToastService* toastServiceOrNull() { return installedKitServices().toasts.lock().get(); }

void closeToastsSaying(QWidget* context, const QString& text) {
  ToastOverlay* overlay = context ? ToastOverlay::existing(context->window()) : nullptr;
  if (!overlay) return;
  // cards() returns a copy, so closing a card, which may take its slot out of the layout at once,
  // does not disturb the loop. The match is on the exact shown text; a toast naming a person
  // matches only with the name filled in.
  for (ToastCard* card : overlay->cards())
    if (card->content().text == text) overlay->closeCard(card);
}

void setToastHoldBack(std::function<bool(const QWidget* context)> holdBack) { toastHoldBack() = std::move(holdBack); }

QString namedToastLoggedText(const QString& text) {
  QString logged = text;
  // Removes every placeholder and leaves the blanks around it: "Termin für %1 gespeichert" becomes
  // "Termin für  gespeichert" with two spaces.
  return logged.remove(QStringLiteral("%1"));
}

// Shows the text with the name filled in, while log, report and hint get the text without it. This
// works only for a service that reads the replacement before its call returns, because the pointer
// is reset on leaving.
void showToastNamingPerson(ToastService& toasts, QPointer<QWidget> context, NamedToastKind kind, const QString& text,
                           const QString& name, std::exception_ptr cause) {
  const QString logged = namedToastLoggedText(text);
  // Resets the pointer on every way out, an exception included, and to the previous value, so
  // nested calls work. It is declared after logged and so destroyed before it; the pointer never
  // outlives the string.
  struct Restore {
    const QString* previous;
    ~Restore() { loggedInstead = previous; }
  } restore{loggedInstead};
  loggedInstead = &logged;
  const QString shown = QString(text).replace(QStringLiteral("%1"), name);
  switch (kind) {
    case NamedToastKind::info:
      toasts.showInfo(std::move(context), shown);
      break;
    case NamedToastKind::warning:
      toasts.showWarning(std::move(context), shown);
      break;
    case NamedToastKind::error:
      toasts.showError(std::move(context), shown, std::move(cause));
      break;
    case NamedToastKind::permissionDenied:
      toasts.showPermissionDenied(std::move(context), shown);
      break;
  }
}

void AppToastService::showInfo(QPointer<QWidget> context, const QString& text, std::optional<QColor> color) {
  // Logged before the context is checked, so a toast that is not shown still leaves a trace. The
  // other methods keep this order too.
  logToast(QStringLiteral("show info toast: "), text);
  if (!isShownContext(context)) return;
  showToast(context, color.value_or(primaryColor(context)), icons::check, text);
}

void AppToastService::showWarning(QPointer<QWidget> context, const QString& text) {
  logToast(QStringLiteral("show warning toast: "), text);
  if (!isShownContext(context)) return;
  showToast(context, errorColor(context), icons::warning, text);
  countWarning();
}

void AppToastService::showError(QPointer<QWidget> context, const QString& text, std::exception_ptr cause) {
  logToast(QStringLiteral("❌ "), text);
  // Reported before the context check as well: an error whose page has closed in the meantime
  // still reaches the reporter.
  reportErrorToast(beyondTheScreen(text), cause);
  if (!isShownContext(context)) return;
  showToast(context, errorColor(context), icons::warningRounded, text);
  // The hint carries its text on to the assistant, so it gets the replacement text, not the shown
  // one.
  if (tolHintServiceOrNull()) offerAssistantHelpForError(beyondTheScreen(text));
  countWarning();
}

void AppToastService::showPermissionDenied(QPointer<QWidget> context, const QString& text) {
  logToast(QStringLiteral("🚫 "), text);
  if (!isShownContext(context)) return;
  showToast(context, errorColor(context), icons::block, text);
  countWarning();
}

void AppToastService::showInfoWithAction(QPointer<QWidget> context, const QString& text, const QString& actionLabel,
                                         std::function<void()> onAction, std::optional<QString> secondaryLabel,
                                         std::function<void()> onSecondary) {
  logToast(QStringLiteral("show info toast with action: "), text);
  if (!isShownContext(context)) return;
  QList<ToastAction> actions{{actionLabel, std::move(onAction)}};
  // The second button needs both a label and a function; with only one of them it is left out.
  if (secondaryLabel && onSecondary) actions.append({*secondaryLabel, std::move(onSecondary)});
  // The last argument asks for the longer display, 2 seconds more before the limits apply, as
  // there is a choice to make.
  showToast(context, primaryColor(context), icons::check, text, std::move(actions), true);
}

}  // namespace tolvane::ui
