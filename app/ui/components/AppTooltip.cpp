/*
 * Attaches a tooltip to a widget as a child object that filters the widget's events. Enter starts
 * a wait, whose end calls showNow(); leaving, hiding or pressing the target stops the wait and
 * closes the popup. The popup is a separate top-level window that deletes itself on closing, so it
 * is held through a QPointer. Two free functions decide how long to wait and where the popup goes.
 */
#include "ui/components/AppTooltip.h"

#include "ui/text/ThemedText.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QScreen>

namespace tolvane::ui {

qint64 tooltipWaitMs(const QString& message, const QFont& font, double width, bool onlyWhenClipped, qint64 waitMs) {
  if (!onlyWhenClipped) return waitMs;
  // Written as !(width > 0) so that NaN is caught along with zero and negative widths: without a
  // usable width, clipping cannot be judged.
  if (!(width > 0) || !std::isfinite(width) || message.isEmpty()) return kTooltipNeverMs;
  const QFontMetricsF fm(font);
  // A line break counts as clipped however short the text is, because the measure is for one line.
  const bool fits = fm.horizontalAdvance(message) <= width + 0.5 && !message.contains(QLatin1Char('\n'));
  return fits ? kTooltipNeverMs : waitMs;
}

QPoint tooltipPosition(const QRect& target, const QSize& size, const QRect& bounds) {
  constexpr int kInset = 8;
  constexpr int kGap = 4;
  const QRect inside = bounds.adjusted(kInset, kInset, -kInset, -kInset);
  int x = target.left() + target.width() / 2 - size.width() / 2;
  // The left edge is applied last and so wins for a popup wider than the bounds. In bounds 0 to
  // 800 wide, a popup of 200 may start between 8 and 592.
  x = std::max(std::min(x, inside.right() + 1 - size.width()), inside.left());
  int y = target.bottom() + 1 + kGap;
  // It flips above only if there is room there, else it stays below. In bounds 600 high, a target
  // at top 560 and 30 high gives y = 594; a popup of 30 would end at 624, past 592, so it moves to
  // 526.
  if (y + size.height() > inside.bottom() + 1 && target.top() - kGap - size.height() >= inside.top())
    y = target.top() - kGap - size.height();
  return {x, y};
}

namespace {
class TooltipPopup : public QWidget {
 public:
  TooltipPopup(QString text, TextStyle style, QColor background, int radius)
      : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint),
        text_(std::move(text)),
        style_(std::move(style)),
        background_(background),
        radius_(radius) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The popup has no parent to delete it, so closing it must do so.
    setAttribute(Qt::WA_DeleteOnClose);
    const QFontMetrics fm(style_.font());
    const QRect textBox = fm.boundingRect(QRect(0, 0, 360, 10000), Qt::TextWordWrap, text_);
    // Room for the padding paintEvent takes off again: 16 at either side, 6 above and 8 below.
    resize(textBox.width() + 32, textBox.height() + 14);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(background_);
    const qreal r = std::min<qreal>(radius_, height() / 2.0);
    p.drawRoundedRect(rect(), r, r);
    p.setFont(style_.font());
    p.setPen(style_.color);
    p.drawText(rect().adjusted(16, 6, -16, -8), Qt::TextWordWrap | Qt::AlignCenter, text_);
  }

 private:
  QString text_;
  TextStyle style_;
  QColor background_;
  int radius_;
};
}  // namespace

AppTooltip::AppTooltip(QWidget* target, QString message, TooltipOptions options)
    : QObject(target), target_(target), message_(std::move(message)), options_(std::move(options)) {
  wait_.setSingleShot(true);
  showFor_.setSingleShot(true);
  connect(&wait_, &QTimer::timeout, this, &AppTooltip::showNow);
  connect(&showFor_, &QTimer::timeout, this, &AppTooltip::hide);
  target->installEventFilter(this);
  target->setAttribute(Qt::WA_Hover);
}

AppTooltip* AppTooltip::attach(QWidget* target, const QString& message, const TooltipOptions& options) {
  if (!target) return nullptr;
  // of() returns the first tooltip among the children, so the old one has to go before a new one
  // is added.
  delete of(target);
  return new AppTooltip(target, message, options);
}

AppTooltip* AppTooltip::of(const QWidget* target) {
  if (!target) return nullptr;
  for (QObject* c : target->children()) {
    if (auto* t = qobject_cast<AppTooltip*>(c)) return t;
  }
  return nullptr;
}

void AppTooltip::hideAll() {
  for (QWidget* w : QApplication::allWidgets())
    if (AppTooltip* t = of(w)) t->hide();
}

QFont AppTooltip::measureFont() const {
  // A ThemedText is measured in its effective style rather than in its widget font.
  if (auto* text = qobject_cast<const ThemedText*>(target_.data())) return text->effectiveStyle().font();
  return target_ ? target_->font() : QFont();
}

qint64 AppTooltip::effectiveWaitMs() const {
  const double width = target_ ? target_->width() : 0;
  return tooltipWaitMs(message_, measureFont(), width, options_.onlyWhenClipped, options_.waitMs);
}

void AppTooltip::hoverStarted() {
  const qint64 wait = effectiveWaitMs();
  // This must come before the cast below, as the "never" value does not fit an int.
  if (wait >= kTooltipNeverMs) return;
  if (wait <= 0) {
    showNow();
    return;
  }
  wait_.start(int(wait));
}

void AppTooltip::hoverEnded() {
  wait_.stop();
  hide();
}

void AppTooltip::showNow() {
  if (!target_ || message_.isEmpty()) return;
  // Closes a popup still open and stops its timer, so that a repeated call leaves one popup.
  hide();
  const QWidget* ctx = target_;
  TextStyle style = options_.textStyle ? *options_.textStyle : bodyMediumStyleOf(ctx);
  if (!options_.textStyle && options_.alternativeStyle) style = style.withColor(onPrimaryContainerOf(ctx));
  auto* popup = new TooltipPopup(message_, style, options_.background.value_or(primaryColor(ctx)), options_.radius);
  const QRect target(target_->mapToGlobal(QPoint(0, 0)), target_->size());
  const QWidget* window = target_->window();
  popup->move(tooltipPosition(target, popup->size(), QRect(window->mapToGlobal(QPoint(0, 0)), window->size())));
  popup->show();
  popup_ = popup;
  if (options_.showMs > 0) showFor_.start(options_.showMs);
}

void AppTooltip::hide() {
  showFor_.stop();
  if (popup_) popup_->close();
  popup_ = nullptr;
}

bool AppTooltip::isShowing() const { return popup_ && popup_->isVisible(); }

bool AppTooltip::eventFilter(QObject* watched, QEvent* event) {
  if (watched == target_) {
    switch (event->type()) {
      case QEvent::Enter: hoverStarted(); break;
      case QEvent::Leave:
      case QEvent::Hide:
      case QEvent::MouseButtonPress: hoverEnded(); break;
      // Swallowing the event keeps Qt's own tooltip from opening as well.
      case QEvent::ToolTip: return true;  // ours, not Qt's
      default: break;
    }
  }
  return false;
}

}  // namespace tolvane::ui
