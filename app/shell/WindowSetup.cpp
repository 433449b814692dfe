/*
 * Takes the system frame off the main window, keeps its place across restarts and makes the
 * program the handler of its link scheme. Two event filters owned by the widget do the running
 * work: one sits on the native window and turns presses near an edge into system resizes, the
 * other sits on the widget and stores its geometry as text. On the next start that text is parsed,
 * fitted to a screen and applied. The link part builds a desktop entry, writes it to disk and then
 * names it to xdg-mime.
 */
#include "shell/WindowSetup.h"

#include "shell/DeepLinks.h"
#include "shell/PreferenceStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QSaveFile>
#include <QStandardPaths>
#include <QWidget>
#include <QWindow>

#include <algorithm>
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
  // Owned by the window as its QObject parent, so the pointer is not kept. Its constructor uses
  // windowHandle() unchecked, which is why the check above comes first.
  new FramelessResizer(window);
}

// The bands are half-open ranges. For a 400 × 600 window and margin 6, x 0 to 5 is left and x 394
// to 399 is right, so (2, 597) gives left and bottom together, which is a corner.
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

// Corners come first, since a corner would also pass the single-edge test. The last return also
// catches an empty set, so callers ask only when there is an edge.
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
  // The filter sits on the QWindow rather than the widget: mouse events arrive there before they
  // are handed to ordinary child widgets, so the band also works where children cover the edge.
  window->windowHandle()->installEventFilter(this);
}

bool FramelessResizer::eventFilter(QObject* watched, QEvent* event) {
  QWidget* w = window_;
  if (!w || (event->type() != QEvent::MouseMove && event->type() != QEvent::MouseButtonPress))
    return QObject::eventFilter(watched, event);
  auto* mouse = static_cast<QMouseEvent*>(event);
  Qt::Edges edges;
  // Maximised and full-screen windows are sorted out here, because resizeEdgesAt knows only a size
  // and a point. Their edges stay empty, so a leftover resize cursor is dropped on the next move
  // and presses pass through.
  if (!w->isMaximized() && !w->isFullScreen()) edges = resizeEdgesAt(w->size(), mouse->position().toPoint());

  if (event->type() == QEvent::MouseMove && mouse->buttons() == Qt::NoButton) {
    if (edges) {
      w->setCursor(cursorFor(edges));
      cursorSet_ = true;
    } else if (cursorSet_) {
      // Guarded by cursorSet_, so moves inside the window do not keep clearing a cursor that this
      // filter has not set.
      w->unsetCursor();
      cursorSet_ = false;
    }
    return false;
  }
  if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && edges) {
    // True consumes the press, so the widget under the band gets no click. When the platform
    // cannot start a resize, the press goes on as an ordinary one.
    if (w->windowHandle()->startSystemResize(edges)) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------

QString windowPlaceText(const WindowPlace& place) {
  const QRect& r = place.normal;
  QString text = QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
  if (place.maximised) text += QStringLiteral(",maximised");
  return text;
}

// Spaces around a part are accepted and x and y may be negative, as on a screen left of the
// primary one. "10,20,800,600" is a place; "10,20,0,600" and a fifth part other than "maximised"
// are not.
std::optional<WindowPlace> parseWindowPlace(const QString& text) {
  const QStringList parts = text.split(QLatin1Char(','));
  if (parts.size() != 4 && parts.size() != 5) return std::nullopt;
  int values[4];
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    values[i] = parts[i].trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
  }
  WindowPlace place;
  place.normal = QRect(values[0], values[1], values[2], values[3]);
  if (place.normal.width() <= 0 || place.normal.height() <= 0) return std::nullopt;
  if (parts.size() == 5) {
    if (parts[4].trimmed() != QLatin1String("maximised")) return std::nullopt;
    place.maximised = true;
  }
  return place;
}

// With an available area of 1920 × 1040 at 0,0, a kept 800 × 600 at 1800,100 moves to 1120,100.
// The minimum is itself capped by the screen: at 360 available pixels a minimum of 400 gives w =
// 360. So w and h do not exceed the area, and the upper bound of std::clamp does not fall below
// the lower one, which it requires.
QRect placeWithinScreen(const QRect& kept, const QRect& available, const QSize& minimum) {
  if (available.isEmpty()) return kept;
  const int w = std::max(std::min(kept.width(), available.width()), std::min(minimum.width(), available.width()));
  const int h = std::max(std::min(kept.height(), available.height()), std::min(minimum.height(), available.height()));
  // Computed from left and width because QRect::right() is left + width - 1 and would be one pixel
  // short.
  const int x = std::clamp(kept.x(), available.left(), available.left() + available.width() - w);
  const int y = std::clamp(kept.y(), available.top(), available.top() + available.height() - h);
  return QRect(x, y, w, h);
}

// Call it after setUpWindow: the minimum is read back from the window, and without one a small
// kept size would stay small.
void restoreWindowPlace(QWidget* window, const PreferenceStore& store) {
  if (!window) return;
  const auto text = store.text(QString::fromLatin1(kWindowPlaceKey));
  const auto place = text ? parseWindowPlace(*text) : std::nullopt;
  if (!place) return;
  // The centre decides the screen, so a window across two screens goes to the one holding its
  // middle. A centre on no screen, as after unplugging a monitor, falls back to the primary one.
  QScreen* screen = QGuiApplication::screenAt(place->normal.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect available = screen ? screen->availableGeometry() : QRect();
  // The normal rectangle is set before the maximised state, so that it is the one the window
  // returns to when it is restored.
  window->setGeometry(placeWithinScreen(place->normal, available, window->minimumSize()));
  if (place->maximised) window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

namespace {

// Only observes: the filter returns false for every event. It shares ownership of the store, so
// the store lives at least as long as the window's filter.
class WindowPlaceKeeper : public QObject {
 public:
  WindowPlaceKeeper(QWidget* window, std::shared_ptr<PreferenceStore> store)
      : QObject(window), window_(window), store_(std::move(store)) {
    window->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_ || !store_) return false;
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::WindowStateChange: keep(); break;
      default: break;
    }
    return false;
  }

 private:
  void keep() {
    // A minimised or hidden window keeps the place it had.
    if (!window_->isVisible() || window_->isMinimized() || window_->isFullScreen()) return;
    WindowPlace place;
    place.maximised = window_->isMaximized();
    // A maximised window's geometry() is the screen-filling rectangle; storing that would lose the
    // size to go back to.
    place.normal = place.maximised ? window_->normalGeometry() : window_->geometry();
    if (place.normal.isEmpty()) return;
    const QString text = windowPlaceText(place);
    // One user action can raise several events with the same outcome, such as a resize and a state
    // change; only a changed text is written. last_ starts empty, so the first usable place is
    // stored.
    if (text == last_) return;
    last_ = text;
    store_->setText(QString::fromLatin1(kWindowPlaceKey), text);
  }

  QWidget* window_;
  std::shared_ptr<PreferenceStore> store_;
  QString last_;
};

}  // namespace

void keepWindowPlace(QWidget* window, std::shared_ptr<PreferenceStore> store) {
  if (window) new WindowPlaceKeeper(window, std::move(store));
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
  // Must run after the first pass, because it also doubles the backslashes added there. /opt/a$b
  // becomes /opt/a\$b and then /opt/a\\$b; a backslash in the path itself ends up as four.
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
  // %u is added last and outside the quotes: it is a field code that the launcher replaces with
  // the link, so its % must not be doubled.
  return QLatin1Char('"') + value + QLatin1String("\" %u");
}

QString desktopEntryText(const QString& executable) {
  // Both values go into one arg call, which fills the markers in a single pass. With chained
  // calls, a path containing %2 would have the scheme inserted into it.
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
  // The result is not checked here, because QSaveFile remembers a write error and commit() then
  // returns false. An existing entry is replaced only by a successful commit.
  file.write(desktopEntryText(executable).toUtf8());
  return file.commit();
}

QStringList xdgMimeArguments() {
  // The file name must stay the one writeDesktopEntry uses, and the scheme the one in the entry's
  // MimeType line.
  return {QStringLiteral("default"), QStringLiteral("tolvane.desktop"),
          QStringLiteral("x-scheme-handler/") + QLatin1String(kUrlScheme)};
}

void registerUrlProtocol() {
  const QString executable = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
  // canonicalFilePath() is empty when the file does not exist.
  if (executable.isEmpty() || folder.isEmpty()) return;
  if (!writeDesktopEntry(folder, executable)) return;
  // No shell: the program and its arguments as a list. Not awaited; its
  // outcome is not looked at.
  QProcess::startDetached(QStringLiteral("xdg-mime"), xdgMimeArguments());
}

}  // namespace tolvane::shell
