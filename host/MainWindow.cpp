#include "MainWindow.h"

#include "DeviceChannels.h"
#include "shell/ViewLog.h"
#include "shell/WindowSetup.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>

namespace tolvane::host {

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(QStringLiteral("Tolvane"));
  // A screen smaller than the first size (1280 wide with the origin 10 in)
  // would leave the caption's close button off it: the window is fitted
  // into the screen's available area.
  const QRect first(10, 10, 1280, 720);
  QScreen* screen = QGuiApplication::primaryScreen();
  setGeometry(screen ? shell::placeWithinScreen(first, screen->availableGeometry(), minimumSize()) : first);
  devices::registerDeviceChannels(channels_);
}

void MainWindow::putOnScreen(QWidget* view) {
  if (view_ && view_ != view) {
    if (view) {
      view_->deleteLater();
    } else {
      delete view_;  // the end: nothing runs the event loop any more
      // So what the view's pages told through the loop as they went (a page
      // still awaited hears "closed without a result") is delivered now,
      // while the services are still there: otherwise those waits never end
      // and their coroutines stay behind at exit.
      QCoreApplication::sendPostedEvents();
    }
  }
  view_ = view;
  if (view) {
    view->setParent(this);
    view->setGeometry(rect());
    view->show();
    shell::noteRootView(view);
  }
  if (view && !isVisible()) show();
}

void MainWindow::raiseToFront() {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (view_) view_->setGeometry(rect());
}

}  // namespace tolvane::host
