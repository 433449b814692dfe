#include "shell/ViewLog.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace tolvane::shell {

namespace {

void writeLine(QWidget* view) {
  const QString path = qEnvironmentVariable("TOLVANE_VIEW_LOG");
  if (path.isEmpty() || !view) return;
  const QPoint origin = view->window() ? view->mapTo(view->window(), QPoint(0, 0)) : QPoint();
  QJsonObject line{{QStringLiteral("object"), view->objectName()},
                   {QStringLiteral("class"), QString::fromLatin1(view->metaObject()->className())},
                   {QStringLiteral("x"), origin.x()},
                   {QStringLiteral("y"), origin.y()},
                   {QStringLiteral("width"), view->width()},
                   {QStringLiteral("height"), view->height()}};
  QFile file(path);
  if (!file.open(QIODevice::Append | QIODevice::WriteOnly)) return;
  file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}

// Writes the line after the first show of the view, when its geometry is final.
class ShowWatcher : public QObject {
 public:
  explicit ShowWatcher(QWidget* view) : QObject(view) { view->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      QPointer<QWidget> view = static_cast<QWidget*>(watched);
      QTimer::singleShot(0, view, [view] { writeLine(view); });
      watched->removeEventFilter(this);
      deleteLater();
    }
    return false;
  }
};

// Writes a line after the first show and after each later move or resize,
// coalesced so that a layout pass moving the view several times writes once.
// A move of an ancestor counts too: a scrolled page moves its content, and
// with it the view's place in the window.
class PlaceWatcher : public QObject {
 public:
  explicit PlaceWatcher(QWidget* view) : QObject(view), view_(view) { view->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    const auto type = event->type();
    if (watched != view_) {
      if (type == QEvent::Move && view_->isVisible()) schedule();
      return false;
    }
    if (type == QEvent::Show) watchAncestors();
    if (type == QEvent::Show || ((type == QEvent::Move || type == QEvent::Resize) && view_->isVisible()))
      schedule();
    return false;
  }

 private:
  void schedule() {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
      pending_ = false;
      if (view_->isVisible()) writeLine(view_);
    });
  }
  // Once shown the view stands in its page; a filter installed again on the
  // same ancestor is not added twice.
  void watchAncestors() {
    for (QWidget* w = view_->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) w->installEventFilter(this);
  }
  QWidget* view_;
  bool pending_ = false;
};

// Output menus open and close at any time, anywhere: every showing, move
// and resize of their buttons, panels and entries (object names beginning
// "share_menu") writes a line, so that a test clicks them where they are.
class MenuWatcher : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    const auto type = event->type();
    if ((type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize) && watched->isWidgetType() &&
        watched->objectName().startsWith(QLatin1String("share_menu"))) {
      QPointer<QWidget> view = static_cast<QWidget*>(watched);
      QTimer::singleShot(0, view, [view] {
        if (view && view->isVisible()) writeLine(view);
      });
    }
    return false;
  }
};

void watchMenus() {
  static bool installed = false;
  if (installed || !qApp) return;
  installed = true;
  qApp->installEventFilter(new MenuWatcher(qApp));  // ends with the application
}

}  // namespace

void followViewPlace(QWidget* view) {
  if (!view || qEnvironmentVariableIsEmpty("TOLVANE_VIEW_LOG")) return;
  new PlaceWatcher(view);
  if (view->isVisible()) {
    QPointer<QWidget> guarded = view;
    QTimer::singleShot(0, view, [guarded] { writeLine(guarded); });
  }
}

void noteRootView(QWidget* view) {
  if (!view || qEnvironmentVariableIsEmpty("TOLVANE_VIEW_LOG")) return;
  watchMenus();
  if (view->isVisible()) {
    QPointer<QWidget> guarded = view;
    QTimer::singleShot(0, view, [guarded] { writeLine(guarded); });
  } else {
    new ShowWatcher(view);
  }
}

}  // namespace tolvane::shell
