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
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QWidget;
class QWindow;

namespace tolvane::shell {

class PreferenceStore;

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

// The window's size and place across restarts, kept in the preference
// store as "x,y,width,height" plus ",maximised" for a maximised window (its
// normal rectangle is what is kept).
inline constexpr const char* kWindowPlaceKey = "window.place";
struct WindowPlace {
  QRect normal;
  bool maximised = false;
  bool operator==(const WindowPlace&) const = default;
};
QString windowPlaceText(const WindowPlace& place);
// None for a text that is not such a place (or an empty rectangle).
std::optional<WindowPlace> parseWindowPlace(const QString& text);
// The kept rectangle fitted into the screen's available area: no larger
// than it (and no smaller than the minimum), moved inside it.
QRect placeWithinScreen(const QRect& kept, const QRect& available, const QSize& minimum);
// Before the first show: the kept place, fitted into the screen it lies on
// (else the primary one); nothing when none is kept.
void restoreWindowPlace(QWidget* window, const PreferenceStore& store);
// From here on every move and resize of the window is kept.
void keepWindowPlace(QWidget* window, std::shared_ptr<PreferenceStore> store);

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
