#pragma once
// Fitting the application into the desktop:
//
// - setUpWindow: the window loses the system frame (the application draws
//   its own caption bar) and may not become smaller than 400 × 600. A
//   frameless window still moves from the caption bar's drag area and
//   resizes from a margin of a few pixels along its edges.
// - registerUrlProtocol: the sign-in links of the scheme de.velmor.praxis
//   open this executable — a desktop entry "tolvane.desktop" in the user's
//   applications folder, made the scheme's handler with xdg-mime. Written
//   at every start, so a moved installation is found again; failures are
//   ignored.
//
// UI thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QWidget;
class QWindow;

namespace tolvane::shell {

inline constexpr int kMinimumWindowWidth = 400;
inline constexpr int kMinimumWindowHeight = 600;
// Width of the band along the edges that resizes the frameless window.
inline constexpr int kResizeMargin = 6;

// Throws std::runtime_error without a window.
void setUpWindow(QWidget* window);

// Which edges a point lies on (none inside, or for a maximised or
// full-screen window).
Qt::Edges resizeEdgesAt(const QSize& windowSize, const QPoint& pos, int margin = kResizeMargin);

// Resizes the window from its edges through the window system.
class FramelessResizer : public QObject {
  Q_OBJECT
 public:
  explicit FramelessResizer(QWidget* window);
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> window_;
  bool cursorSet_ = false;
};

// The Exec value of the entry: the executable quoted and escaped by the
// Desktop Entry rules, followed by %u.
QString desktopEntryExec(const QString& executable);
// The whole entry.
QString desktopEntryText(const QString& executable);
// Writes <applicationsFolder>/tolvane.desktop; false when that fails.
bool writeDesktopEntry(const QString& applicationsFolder, const QString& executable);
// The argument list of the xdg-mime call.
QStringList xdgMimeArguments();

// Writes the entry for the running executable (its canonical path) into
// the user's applications folder and starts xdg-mime. Never fails.
void registerUrlProtocol();

}  // namespace tolvane::shell
