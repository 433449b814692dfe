#include "shell/WindowSetup.h"

#include "shell/DeepLinks.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QMouseEvent>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QWidget>
#include <QWindow>

#include <stdexcept>

namespace tolvane::shell {

void setUpWindow(QWidget* window) {
  if (!window) throw std::runtime_error("Kein Hauptfenster für die Einrichtung");
  // Before the first show: changing the flags of a shown window recreates it.
  window->setWindowFlag(Qt::FramelessWindowHint, true);
  window->setMinimumSize(kMinimumWindowWidth, kMinimumWindowHeight);
  // The native window exists from here on, so its events can be watched.
  window->winId();
  if (!window->windowHandle()) throw std::runtime_error("Das Fenstersystem hat kein Fenster angelegt");
  new FramelessResizer(window);
}

Qt::Edges resizeEdgesAt(const QSize& size, const QPoint& pos, int margin) {
  Qt::Edges edges;
  if (pos.x() < 0 || pos.y() < 0 || pos.x() >= size.width() || pos.y() >= size.height()) return edges;
  if (pos.x() < margin) edges |= Qt::LeftEdge;
  if (pos.x() >= size.width() - margin) edges |= Qt::RightEdge;
  if (pos.y() < margin) edges |= Qt::TopEdge;
  if (pos.y() >= size.height() - margin) edges |= Qt::BottomEdge;
  return edges;
}

namespace {

Qt::CursorShape cursorFor(Qt::Edges edges) {
  const bool l = edges & Qt::LeftEdge, r = edges & Qt::RightEdge, t = edges & Qt::TopEdge,
             b = edges & Qt::BottomEdge;
  if ((l && t) || (r && b)) return Qt::SizeFDiagCursor;
  if ((r && t) || (l && b)) return Qt::SizeBDiagCursor;
  if (l || r) return Qt::SizeHorCursor;
  return Qt::SizeVerCursor;
}

}  // namespace

FramelessResizer::FramelessResizer(QWidget* window) : QObject(window), window_(window) {
  window->windowHandle()->installEventFilter(this);
}

bool FramelessResizer::eventFilter(QObject* watched, QEvent* event) {
  QWidget* w = window_;
  if (!w || (event->type() != QEvent::MouseMove && event->type() != QEvent::MouseButtonPress))
    return QObject::eventFilter(watched, event);
  auto* mouse = static_cast<QMouseEvent*>(event);
  Qt::Edges edges;
  if (!w->isMaximized() && !w->isFullScreen()) edges = resizeEdgesAt(w->size(), mouse->position().toPoint());

  if (event->type() == QEvent::MouseMove && mouse->buttons() == Qt::NoButton) {
    if (edges) {
      w->setCursor(cursorFor(edges));
      cursorSet_ = true;
    } else if (cursorSet_) {
      w->unsetCursor();
      cursorSet_ = false;
    }
    return false;
  }
  if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && edges) {
    if (w->windowHandle()->startSystemResize(edges)) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------

QString desktopEntryExec(const QString& executable) {
  // Inside a quoted argument ", `, $ and \ take a backslash; a literal %
  // is written %%. The value is then a string of the entry, whose own rule
  // doubles every backslash (the Desktop Entry rules apply that one first
  // when reading).
  QString quoted;
  for (const QChar c : executable) {
    switch (c.unicode()) {
      case u'"':
      case u'`':
      case u'$':
      case u'\\':
        quoted += QLatin1Char('\\');
        quoted += c;
        break;
      case u'%': quoted += QLatin1String("%%"); break;
      default: quoted += c;
    }
  }
  QString value;
  for (const QChar c : quoted) {
    if (c == QLatin1Char('\\')) {
      value += QLatin1String("\\\\");
    } else if (c == QLatin1Char('\n')) {
      value += QLatin1String("\\n");
    } else if (c == QLatin1Char('\t')) {
      value += QLatin1String("\\t");
    } else if (c == QLatin1Char('\r')) {
      value += QLatin1String("\\r");
    } else {
      value += c;
    }
  }
  return QLatin1Char('"') + value + QLatin1String("\" %u");
}

QString desktopEntryText(const QString& executable) {
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=Tolvane\n"
             "Exec=%1\n"
             "Terminal=false\n"
             "NoDisplay=true\n"
             "MimeType=x-scheme-handler/%2;\n")
      .arg(desktopEntryExec(executable), QLatin1String(kUrlScheme));
}

bool writeDesktopEntry(const QString& applicationsFolder, const QString& executable) {
  if (!QDir().mkpath(applicationsFolder)) return false;
  QSaveFile file(QDir(applicationsFolder).filePath(QStringLiteral("tolvane.desktop")));
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(desktopEntryText(executable).toUtf8());
  return file.commit();
}

QStringList xdgMimeArguments() {
  return {QStringLiteral("default"), QStringLiteral("tolvane.desktop"),
          QStringLiteral("x-scheme-handler/") + QLatin1String(kUrlScheme)};
}

void registerUrlProtocol() {
  const QString executable = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
  if (executable.isEmpty() || folder.isEmpty()) return;
  if (!writeDesktopEntry(folder, executable)) return;
  // No shell: the program and its arguments as a list. Not awaited; its
  // outcome is not looked at.
  QProcess::startDetached(QStringLiteral("xdg-mime"), xdgMimeArguments());
}

}  // namespace tolvane::shell
