#include "MainWindow.h"

#include "DeviceChannels.h"
#include "shell/ViewLog.h"

#include <QCoreApplication>
#include <QResizeEvent>

namespace tolvane::host {

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(QStringLiteral("Tolvane"));
  setGeometry(10, 10, 1280, 720);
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
