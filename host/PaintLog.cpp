#include "PaintLog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTimer>

namespace tolvane::host {

namespace {

// Sees every event of the application while views are left to watch, and
// goes once the last one has painted.
class PaintWatcher : public QObject {
 public:
  PaintWatcher(QString path, const QStringList& names) : path_(std::move(path)), names_(names.begin(), names.end()) {
    QCoreApplication::instance()->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
    const QString name = watched->objectName();
    if (!names_.remove(name)) return false;
    // After this event: the frame the paint belongs to is done by then.
    QTimer::singleShot(0, this, [this, name] {
      write(name);
      if (names_.isEmpty()) deleteLater();
    });
    if (names_.isEmpty()) QCoreApplication::instance()->removeEventFilter(this);
    return false;
  }

 private:
  void write(const QString& name) const {
    QFile file(path_);
    if (!file.open(QIODevice::Append | QIODevice::WriteOnly)) return;
    const QJsonObject line{{QStringLiteral("object"), name}, {QStringLiteral("painted"), true}};
    file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
  }

  const QString path_;
  QSet<QString> names_;
};

}  // namespace

void logFirstPaintOf(const QStringList& objectNames) {
  const QString path = qEnvironmentVariable("TOLVANE_VIEW_LOG");
  if (path.isEmpty() || objectNames.isEmpty() || !QCoreApplication::instance()) return;
  new PaintWatcher(path, objectNames);  // parentless: ends itself after the last paint
}

}  // namespace tolvane::host
