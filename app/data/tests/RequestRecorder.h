#pragma once
// A listener on a loopback port that records the request line of every
// request a backend client sends to it and never answers: the creation
// tests give it to the client of their locator to see that building a
// page asks the backend nothing. Also counts what is left running: the
// active timers below a widget.

#include "data/client/BackendClient.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace tolvane::testing {

class RequestRecorder : public QObject {
 public:
  RequestRecorder() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        ++connections_;
        socket->setParent(this);
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
          while (socket->canReadLine()) {
            const QByteArray line = socket->readLine().trimmed();
            if (line.contains(" HTTP/")) requests_ << QString::fromLatin1(line);
          }
        });
      }
    });
  }

  QUrl baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort())); }
  std::shared_ptr<BackendClient> client() const {
    return std::make_shared<BackendClient>(BackendSettings{baseUrl(), QStringLiteral("anon-key"), {}});
  }

  // Lets queued work run (a request a page starts on the next turn of
  // the loop included) before reading.
  QStringList requests() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
    return requests_;
  }
  int connections() {
    requests();
    return connections_;
  }

 private:
  QTcpServer server_;
  QStringList requests_;
  int connections_ = 0;
};

// "Class/objectName" of every active timer below `root`, and of those owned
// by the view models of the pages there (a page names its view model in the
// property "viewModel": the model is no child of the page, its timers would
// escape a search of the children).
inline QStringList activeTimers(const QObject* root) {
  QStringList out;
  QList<const QObject*> owners{root};
  for (const QObject* child : root->findChildren<QObject*>()) owners << child;
  QList<const QObject*> scanned;
  for (const QObject* owner : owners) {
    if (const auto* model = owner->property("viewModel").value<QObject*>()) scanned << model;
  }
  scanned.prepend(root);
  for (const QObject* base : scanned) {
    for (const QTimer* timer : base->findChildren<QTimer*>())
      if (timer->isActive())
        out << QString::fromLatin1(timer->parent()->metaObject()->className()) + QLatin1Char('/') +
                   timer->objectName();
  }
  return out;
}

}  // namespace tolvane::testing
