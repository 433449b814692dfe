#pragma once
// The notice over the whole window while a user is being logged out: it
// takes every input and shows "Sie werden ausgeloggt" with a spinner. One
// global slot holds it, so a second logout start adds none. UI thread only.
#include <QCoro/QCoroTask>
#include <QWidget>

namespace tolvane::shell {

inline constexpr const char* kLogoutOverlayTitle = "Sie werden ausgeloggt";

class LogoutOverlay : public QWidget {
  Q_OBJECT
 public:
  // Covers `host` and follows its size.
  explicit LogoutOverlay(QWidget* host);

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void paintEvent(QPaintEvent*) override;
};

// Shows the overlay over `host` (in the logout layer's place of the
// application's window: under the toasts and the caption buttons) unless
// one is shown; a null host shows none. Answers the overlay shown.
QWidget* showLogoutOverlay(QWidget* host);
// Removes the overlay of the slot, if any, and clears the slot.
void hideLogoutOverlay();
QWidget* logoutOverlay();

// Completes once the next frame of `window` has been painted (after one
// turn of the event loop without a window on screen).
QCoro::Task<void> waitForNextFrame(QWidget* window);

}  // namespace tolvane::shell
