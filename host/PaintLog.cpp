#include "PaintLog.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMetaObject>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace tolvane::host {

namespace {

// The name among `names` of the widget or of the nearest widget around it;
// empty when none is.
QString watchedViewOf(const QWidget* widget, const QSet<QString>& names) {
  for (; widget; widget = widget->parentWidget())
    if (names.contains(widget->objectName())) return widget->objectName();
  return {};
}

// The nearest of Qt's own classes a widget is made of ("QLabel" for a label
// of the program's own): the program's classes live in its namespace.
const char* qtClassOf(const QObject* object) {
  const QMetaObject* meta = object->metaObject();
  while (meta && (meta->className()[0] != 'Q' || QByteArray(meta->className()).contains("::")))
    meta = meta->superClass();
  return meta ? meta->className() : "QWidget";
}

// One line per widget of the window, parents before their children: what a
// program of Qt's widgets alone needs to build a window of the same shape
// (the start-up benchmark's measure of Qt's own share of a first frame).
void writeWidgetTree(const QString& path, QWidget* window) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  std::function<void(QWidget*, int)> visit = [&](QWidget* widget, int depth) {
    QJsonObject line{{QStringLiteral("depth"), depth},
                     {QStringLiteral("class"), QLatin1String(qtClassOf(widget))},
                     {QStringLiteral("own"), QByteArray(widget->metaObject()->className()).contains("::")},
                     {QStringLiteral("name"), widget->objectName()},
                     {QStringLiteral("shown"), !widget->isHidden()},
                     {QStringLiteral("x"), widget->x()},
                     {QStringLiteral("y"), widget->y()},
                     {QStringLiteral("w"), widget->width()},
                     {QStringLiteral("h"), widget->height()},
                     {QStringLiteral("fill"), widget->autoFillBackground()},
                     {QStringLiteral("font"), widget->font().toString()}};
    if (!widget->styleSheet().isEmpty()) line.insert(QStringLiteral("style"), widget->styleSheet());
    if (const auto* label = qobject_cast<const QLabel*>(widget)) line.insert(QStringLiteral("text"), label->text());
    else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
      line.insert(QStringLiteral("text"), button->text());
    file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    for (QObject* child : widget->children())
      if (child->isWidgetType() && !static_cast<QWidget*>(child)->isWindow())
        visit(static_cast<QWidget*>(child), depth + 1);
  };
  visit(window, 0);
}

// Sees every event of the application while views are left to watch, and
// goes once the last one has painted, or with the application when one never
// paints (a session that never opens the calendar).
class PaintWatcher : public QObject {
 public:
  PaintWatcher(QString path, const QStringList& names, std::function<bool(const QString&)> ready)
      : QObject(QCoreApplication::instance()),
        path_(std::move(path)),
        names_(names.begin(), names.end()),
        ready_(std::move(ready)) {
    QCoreApplication::instance()->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
    const QString name = watchedViewOf(static_cast<QWidget*>(watched), names_);
    if (name.isEmpty() || checking_.contains(name)) return false;
    checking_.insert(name);
    QPointer<QWidget> window = static_cast<QWidget*>(watched)->window();
    // After this event: the frame the paint belongs to is done by then, and
    // `ready` answers for what that frame painted (a canvas counts its own
    // paints as they happen, after this filter has seen their event).
    QTimer::singleShot(0, this, [this, name, window] {
      checking_.remove(name);
      if (!names_.contains(name) || (ready_ && !ready_(name))) return;
      names_.remove(name);
      if (names_.isEmpty()) QCoreApplication::instance()->removeEventFilter(this);
      write(name);
      const QString png = qEnvironmentVariable("TOLVANE_FIRST_FRAME_PNG");
      if (!png.isEmpty() && window) window->grab().save(png);
      const QString tree = qEnvironmentVariable("TOLVANE_FIRST_FRAME_WIDGETS");
      if (!tree.isEmpty() && window) writeWidgetTree(tree, window);
      if (names_.isEmpty()) deleteLater();
    });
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
  // Views whose paint of this turn waits for its check.
  QSet<QString> checking_;
  const std::function<bool(const QString&)> ready_;
};

}  // namespace

void logFirstPaintOf(const QStringList& objectNames, std::function<bool(const QString& name)> ready) {
  const QString path = qEnvironmentVariable("TOLVANE_VIEW_LOG");
  if (path.isEmpty() || objectNames.isEmpty() || !QCoreApplication::instance()) return;
  new PaintWatcher(path, objectNames, std::move(ready));  // the application's child
}

}  // namespace tolvane::host
