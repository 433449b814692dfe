#include "shell/info/LogoutOverlay.h"

#include "shell/AppRoot.h"
#include "ui/images/CircularProgress.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvane::shell {

namespace {

QPointer<QWidget>& overlaySlot() {
  static QPointer<QWidget> slot;
  return slot;
}

// Emits `painted` after the watched window's next paint.
class FrameWatch : public QObject {
  Q_OBJECT
 public:
  explicit FrameWatch(QWidget* window) : window_(window) {
    window->installEventFilter(this);
    window->update();
  }
  ~FrameWatch() override {
    if (window_) window_->removeEventFilter(this);
  }

 Q_SIGNALS:
  void painted();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == window_ && e->type() == QEvent::Paint && !fired_) {
      fired_ = true;
      // After the paint has finished.
      QTimer::singleShot(0, this, [this] { Q_EMIT painted(); });
    }
    return false;
  }

 private:
  QPointer<QWidget> window_;
  bool fired_ = false;
};

}  // namespace

LogoutOverlay::LogoutOverlay(QWidget* host) : QWidget(host) {
  setObjectName(QStringLiteral("LogoutOverlay"));
  setFocusPolicy(Qt::StrongFocus);
  setGeometry(host->rect());
  host->installEventFilter(this);
  auto* column = new QVBoxLayout(this);
  column->addStretch(1);
  ui::TextOptions title;
  title.align = Qt::AlignHCenter;
  title.color = ui::onPrimaryColor(this);
  auto* text = new ui::TitleText(QString::fromUtf8(kLogoutOverlayTitle), title);
  auto* spinner = new ui::CircularProgress(24, ui::onPrimaryColor(this), 2);
  // The overlay itself is what every pointer hits.
  for (QWidget* w : {static_cast<QWidget*>(text), static_cast<QWidget*>(spinner)})
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
  column->addWidget(text);
  column->addSpacing(24);
  column->addWidget(spinner, 0, Qt::AlignHCenter);
  column->addStretch(1);
}

bool LogoutOverlay::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
      e->accept();
      return true;
    default:
      return QWidget::event(e);
  }
}

bool LogoutOverlay::eventFilter(QObject* watched, QEvent* e) {
  if (watched == parent() && e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return false;
}

void LogoutOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ui::primaryColor(this));
}

QWidget* showLogoutOverlay(QWidget* host) {
  if (overlaySlot()) return overlaySlot();
  if (!host) return nullptr;
  auto* overlay = new LogoutOverlay(host);
  QWidget* above = nullptr;
  if (auto* shell = qobject_cast<ShellApp*>(host)) {
    for (ShellLayer l : {ShellLayer::Toasts, ShellLayer::CaptionButtons})
      if ((above = shell->layer(l))) break;
  }
  if (above)
    overlay->stackUnder(above);
  else
    overlay->raise();
  overlay->show();
  overlay->setFocus(Qt::OtherFocusReason);
  overlaySlot() = overlay;
  return overlay;
}

void hideLogoutOverlay() {
  QPointer<QWidget> overlay = std::exchange(overlaySlot(), nullptr);
  if (!overlay) return;
  overlay->hide();
  overlay->deleteLater();
}

QWidget* logoutOverlay() { return overlaySlot(); }

QCoro::Task<void> waitForNextFrame(QWidget* window) {
  if (!window || !window->isVisible()) {
    QTimer turn;
    turn.setSingleShot(true);
    turn.setInterval(0);
    turn.start();
    co_await turn;
    co_return;
  }
  FrameWatch watch(window->window());
  co_await qCoro(&watch, &FrameWatch::painted);
}

}  // namespace tolvane::shell

#include "LogoutOverlay.moc"
