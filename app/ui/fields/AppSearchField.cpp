/*
 * Feeds typing, focus and keys of a text field into a completion state object, which answers
 * through onShownChanged by opening, refilling or closing a bubble. Text changes come from the
 * caller's controller, focus and key events from an event filter on the line edit. Enter goes
 * through submit(), which asks the state whether to take the offer, do nothing or call
 * onSubmitted. A tap on the bubble and an accepting key both end in acceptCompletion(), which
 * writes the text back to the controller. The bubble is a child of the window, so the field has to
 * close or delete it itself.
 */
#include "ui/fields/AppSearchField.h"

#include "ui/fields/FieldIcons.h"
#include "ui/fields/LabeledTextField.h"
#include "ui/guide/ExplainedArea.h"
#include "ui/keyboard/ShortcutRegistry.h"
#include "ui/motion/Fades.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace tolvane::ui {

namespace {

constexpr int kGapBelowField = 8;
constexpr int kUnsizedWidth = 300;
constexpr int kUnsizedHeight = 56;

// The one clickable row of the bubble: the completed text and the italic
// "Drück ↵" on a faint pill.
class CompletionRow : public QWidget {
 public:
  explicit CompletionRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("search_completion"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
  }
  QString text;
  std::function<void()> onTap;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (auto* bubble = qobject_cast<CompletionBubble*>(parentWidget())) p.setOpacity(bubble->opacity());
    const QColor ink = onPrimaryColor(this);
    QFont hintFont = themeOf(this).text.bodyMedium.font();
    hintFont.setItalic(true);
    const QString hint = QStringLiteral("Drück ↵");
    const int hintWidth = QFontMetrics(hintFont).horizontalAdvance(hint) + 20;
    // The row fills the 48 high bubble, so this pill starts at y = 10 and ends 12 short of the
    // right edge.
    const QRect hintRect(width() - hintWidth - 12, (height() - 28) / 2, hintWidth, 28);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(ink, 0.14));
    p.drawRoundedRect(hintRect, 14, 14);
    p.setPen(ink);
    p.setFont(hintFont);
    p.drawText(hintRect, Qt::AlignCenter, hint);
    const QFont textFont = themeOf(this).text.bodyLarge.font();
    p.setFont(textFont);
    // Leaves 8 between text and pill: with the pill at x = 300 the width is 272, so the text runs
    // from 20 to 292 before it is elided.
    const QRect textRect(20, 0, hintRect.left() - 28, height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(textFont).elidedText(text, Qt::ElideRight, textRect.width()));
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // A press that is dragged off the row and released there does nothing.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap) onTap();
  }
};

}  // namespace

// Width and height fall back together when either is zero. A 400 x 56 field at (10, 20) puts the
// bubble at (10, 84), 400 wide; at 400 x 0 it stands at the same place but 300 wide.
QRect completionBubbleGeometry(const QRect& fieldInWindow, int height) {
  const bool sized = fieldInWindow.width() > 0 && fieldInWindow.height() > 0;
  const int width = sized ? fieldInWindow.width() : kUnsizedWidth;
  const int fieldHeight = sized ? fieldInWindow.height() : kUnsizedHeight;
  return QRect(fieldInWindow.left(), fieldInWindow.top() + fieldHeight + kGapBelowField, width, height);
}

CompletionBubble::CompletionBubble(QWidget* field, QWidget* window)
    : QWidget(window), field_(field), row_(new CompletionRow(this)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(row_);
  // Looks up the bubble's onTap at the time of the tap, because the owner sets it only after
  // construction.
  static_cast<CompletionRow*>(row_)->onTap = [this] {
    if (onTap) onTap();
  };
  // Follow the field: its own moves and resizes and those of its parents.
  for (QWidget* w = field; w && w != window; w = w->parentWidget()) w->installEventFilter(this);
  // The loop above stops short of the window, which needs the filter as well.
  window->installEventFilter(this);
  reposition();
  // The bubble and its row paint at the fade's opacity themselves (an
  // opacity effect would also move the bubble in grabs of the window).
  fade_ = new QVariantAnimation(this);
  fade_->setEasingCurve(curves::easeOutCubic());
  connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setOpacity(v.toDouble()); });
  // The signal ends both fades, so closing_ tells the fade out from the fade in. deleteLater,
  // because the animation that is emitting is a child of the bubble.
  connect(fade_, &QVariantAnimation::finished, this, [this] {
    if (closing_) deleteLater();
  });
  fadeTo(1.0);
}

void CompletionBubble::setOpacity(double opacity) {
  opacity_ = opacity;
  update();
  row_->update();
}

// When fadeTowards returns false, the target is applied at once, and a closing bubble is deleted
// here instead of by the finished handler.
void CompletionBubble::fadeTo(double target) {
  if (fadeTowards(fade_, opacity_, target, kFadeMs)) return;
  setOpacity(target);
  if (closing_) deleteLater();
}

void CompletionBubble::close() {
  if (closing_) return;
  // Set before fadeTo, which reads it, as the finished handler does, to decide on deletion. It
  // also makes a second close() do nothing.
  closing_ = true;
  onTap = nullptr;
  // Clicks during the fade out reach whatever lies under the bubble.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  row_->setAttribute(Qt::WA_TransparentForMouseEvents);
  fadeTo(0.0);
}

void CompletionBubble::setText(const QString& completion) {
  text_ = completion;
  static_cast<CompletionRow*>(row_)->text = completion;
  row_->update();
}

// The field must be a descendant of the bubble's parent, as mapTo requires. Once the field is
// destroyed, field_ is null and the bubble stays where it is.
void CompletionBubble::reposition() {
  if (!field_ || !parentWidget()) return;
  const QRect fieldRect(field_->mapTo(parentWidget(), QPoint(0, 0)), field_->size());
  setGeometry(completionBubbleGeometry(fieldRect, kHeight));
  // Widgets added to the window since the last call would otherwise cover the bubble.
  raise();
}

bool CompletionBubble::eventFilter(QObject*, QEvent* event) {
  if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)
    reposition();
  // Only watches: the field and its parents still handle their own events.
  return false;
}

void CompletionBubble::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(opacity_);
  // The inset keeps room for the shadow: a 400 x 48 bubble gets a 396 x 44 pill with radius 22,
  // and the lowest shadow, moved down by 3, ends exactly at the bottom edge.
  const QRectF box = QRectF(rect()).adjusted(2, 1, -2, -3);
  const double radius = std::min(32.0, box.height() / 2);
  // Elevation 4: a soft shadow below the pill.
  for (int i = 3; i >= 1; --i) {
    p.setPen(Qt::NoPen);
    // The three faint layers overlap, so the shadow is darkest next to the pill and thins out
    // downwards.
    p.setBrush(QColor(0, 0, 0, 18));
    p.drawRoundedRect(box.translated(0, i), radius, radius);
  }
  p.setBrush(secondaryColor(this));
  p.drawRoundedRect(box, radius, radius);
}

// The initialisers rely on the order of the members in the header: clock_ reads params_, and
// state_ reads both.
AppSearchField::AppSearchField(AppSearchFieldParams params, QWidget* parent)
    : QWidget(parent),
      params_(std::move(params)),
      clock_(params_.nowMs ? params_.nowMs : [] { return QDateTime::currentMSecsSinceEpoch(); }),
      state_(params_.completer, clock_) {
  if (params_.key) setObjectName(*params_.key);
  LabeledTextFieldParams fp;
  fp.hint = params_.hint;
  fp.autofocus = params_.autofocus;
  fp.controller = params_.controller;
  fp.fillColor = primaryContainerOf(this);
  fp.cornerRadius = 32;
  fp.clearButton = true;
  fp.emptyStateActionMode = params_.emptyStateActionMode;
  fp.emptyStateAction = params_.emptyStateAction;
  fp.emptyStateActionWrapper = params_.emptyStateActionWrapper;
  fp.leadingIcon = fieldicons::search;
  // The passed text is ignored, as submit() reads the controller's.
  fp.onSubmitted = [this](const QString&) { submit(); };
  field_ = new LabeledTextField(std::move(fp));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (params_.explanation)
    layout->addWidget(new ExplainedArea(params_.hint, *params_.explanation, field_, this));
  else
    layout->addWidget(field_);
  // Giving this widget the focus puts the cursor in the line edit.
  setFocusProxy(field_->lineEdit());
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

  new ShortcutScope(this, {ShortcutBinding{primaryModifierActivators(Qt::Key_F),
                                           [this] {
                                             focusAndSelectAll();
                                             return true;
                                           },
                                           true}});

  // Caught on the line edit itself: Tab would otherwise move the focus
  // before a key handler of the field sees it.
  field_->lineEdit()->installEventFilter(this);
  state_.onShownChanged = [this](const std::optional<QString>& c) { showBubble(c); };
  focusLoss_.setSingleShot(true);
  focusLoss_.setInterval(CompletionFieldState::kFocusLossDelayMs);
  connect(&focusLoss_, &QTimer::timeout, this, &AppSearchField::focusLossDelayElapsed);
  searchHintTimer_.setSingleShot(true);
  searchHintTimer_.setInterval(RepeatedSearchCheck::kDelayMs);
  connect(&searchHintTimer_, &QTimer::timeout, this, &AppSearchField::searchHintDelayElapsed);
  if (params_.controller) connect(params_.controller, &TextController::changed, this, &AppSearchField::onTextChanged);
}

// The callback goes first, so that cancelling cannot call showBubble() on a half-destroyed field.
// The bubble is deleted without a fade; if the window has already destroyed it, the pointer is
// null. One that is already fading out is no longer in bubble_ and ends by itself.
AppSearchField::~AppSearchField() {
  state_.onShownChanged = nullptr;
  state_.cancelListener();
  if (bubble_) delete bubble_.data();
}

QLineEdit* AppSearchField::lineEdit() const { return field_->lineEdit(); }

// Reads as empty once the caller has destroyed the controller.
QString AppSearchField::currentText() const { return params_.controller ? params_.controller->text() : QString(); }

bool AppSearchField::fieldFocused() const { return lineEdit()->hasFocus(); }

void AppSearchField::onTextChanged() {
  state_.updateHint(currentText(), fieldFocused());
  // Each change cancels the running wait, so the check sees only a text that has rested for the
  // whole delay.
  searchHintTimer_.stop();
  if (searchCheck_.restartsTimer(currentText())) searchHintTimer_.start();
}

void AppSearchField::onFocusChanged(bool focused) {
  // When the focus returns within the delay, the pending loss is dropped and the offer is not
  // withdrawn by it.
  focusLoss_.stop();
  if (focused)
    state_.updateHint(currentText(), true);
  else
    focusLoss_.start();
}

void AppSearchField::focusLossDelayElapsed() {
  // Asks for the focus again, since this method is public and can run without the timer.
  if (!fieldFocused()) state_.updateHint(currentText(), false);
}

void AppSearchField::searchHintDelayElapsed() {
  searchCheck_.fired(currentText(), tolHintServiceOrNull(), clock_());
}

void AppSearchField::acceptCompletion() {
  const std::optional<QString> text = state_.accept();
  // Without an offer to take, the text stays as it is.
  if (!text || !params_.controller) return;
  params_.controller->setText(*text);
  // An empty selection behind the last character: a text of 4 characters gives {4, 4}, so typing
  // goes on after the completed name.
  params_.controller->setSelection({int(text->size()), int(text->size())});
  params_.controller->setComposing({});
  lineEdit()->setCursorPosition(int(text->size()));
}

void AppSearchField::dismissCompletion() { state_.dismiss(currentText()); }

// An Enter that takes the offer ends there: onSubmitted is not called, and the search needs
// another Enter.
void AppSearchField::submit() {
  switch (state_.submitAction()) {
    case CompletionFieldState::SubmitAction::accept:
      acceptCompletion();
      return;
    case CompletionFieldState::SubmitAction::ignore:
      return;
    case CompletionFieldState::SubmitAction::submit:
      if (params_.onSubmitted) params_.onSubmitted(currentText());
      return;
  }
}

void AppSearchField::focusAndSelectAll() {
  lineEdit()->setFocus(Qt::ShortcutFocusReason);
  // With the old search selected, the next character typed replaces it.
  lineEdit()->selectAll();
}

void AppSearchField::showBubble(const std::optional<QString>& completion) {
  if (!completion) {
    if (bubble_) bubble_->close();
    // Dropped at once, while the bubble is still fading: an offer made meanwhile gets a new bubble
    // instead of the closing one.
    bubble_ = nullptr;
    return;
  }
  if (!bubble_) {
    // A child of the window rather than of the field, whose bounds would clip anything below it.
    // Later offers reuse it and change only the text, without a new fade.
    bubble_ = new CompletionBubble(this, window());
    bubble_->onTap = [this] { acceptCompletion(); };
    bubble_->show();
  }
  bubble_->setText(*completion);
  bubble_->reposition();
}

bool AppSearchField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lineEdit()) {
    switch (event->type()) {
      case QEvent::FocusIn:
        onFocusChanged(true);
        break;
      case QEvent::FocusOut:
        onFocusChanged(false);
        break;
      case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (state_.keyAction(key->key(), true)) {
          case CompletionFieldState::KeyAction::accept:
            acceptCompletion();
            // Swallows the key, so that Tab does not move the focus and Enter does not also
            // submit.
            return true;
          case CompletionFieldState::KeyAction::dismiss:
            dismissCompletion();
            return true;
          case CompletionFieldState::KeyAction::pass:
            break;
        }
        break;
      }
      case QEvent::ShortcutOverride: {
        // While an offer is shown, Escape and Enter belong to the field,
        // not to a dialog's or page's binding.
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepting the override makes Qt deliver the key as a normal KeyPress, and the case above
        // then acts on it. Nothing is taken or hidden here, or the key press would find no offer
        // left.
        if (state_.keyAction(key->key(), true) != CompletionFieldState::KeyAction::pass) event->accept();
        break;
      }
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace tolvane::ui
