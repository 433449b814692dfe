#pragma once
// Toasts: the one way the application reports the outcome of an action. The
// ToastService hands a ToastCard to the ToastOverlay of the context's
// window: a stack at the bottom centre, 640 wide (less on a narrow window),
// each card entering and leaving in 600 ms (0 under reduce motion) and
// closing after its display time; the overlay stays above the kit's dialogs.
// Error toasts are also reported (ErrorReporter) and make the guide offer
// help. UI thread only.
#include "ui/theme/Icons.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvane::ui {

// Display time in ms: 300 ms per word plus 1 s (3 s when long), within 4-12 s.
int toastDuration(const QString& text, bool longDisplay = false);

struct ToastAction {
  QString label;
  std::function<void()> onPressed;
};

struct ToastContent {
  QString text;
  IconGlyph icon;
  QColor background;
  QColor foreground;
  QList<ToastAction> actions;
  int durationMs = 4000;
};

class ToastCard : public QWidget {
  Q_OBJECT
 public:
  ToastCard(ToastContent content, std::function<void()> onClose, QWidget* parent = nullptr);
  const ToastContent& content() const { return content_; }
  QList<QWidget*> actionButtons() const { return actionButtons_; }
  QWidget* closeButton() const { return close_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  ToastContent content_;
  QList<QWidget*> actionButtons_;
  QWidget* close_ = nullptr;
};

class ToastOverlay : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 640;
  static constexpr int kAnimationMs = 600;

  // The overlay of the context's window, created on first use.
  static ToastOverlay* of(QWidget* context);
  static ToastOverlay* existing(QWidget* window);

  ToastCard* show(ToastContent content);
  QList<ToastCard*> cards() const;
  void closeCard(ToastCard* card);
  // The stack's width in a window of the given width.
  static int stackWidth(int windowWidth);
  // Back on top of the window's other children (dialogs opened later).
  void keepOnTop();
  // Test hook: the close timer of a card.
  QTimer* closeTimerOf(ToastCard* card) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit ToastOverlay(QWidget* window);
  void relayout();
  QVBoxLayout* stack_;
};

class ToastService {
 public:
  virtual ~ToastService() = default;
  virtual void showInfo(QPointer<QWidget> context, const QString& text, std::optional<QColor> color = std::nullopt) = 0;
  virtual void showWarning(QPointer<QWidget> context, const QString& text) = 0;
  virtual void showError(QPointer<QWidget> context, const QString& text, std::exception_ptr cause = nullptr) = 0;
  virtual void showPermissionDenied(QPointer<QWidget> context, const QString& text) = 0;
  virtual void showInfoWithAction(QPointer<QWidget> context, const QString& text, const QString& actionLabel,
                                  std::function<void()> onAction, std::optional<QString> secondaryLabel = std::nullopt,
                                  std::function<void()> onSecondary = {}) = 0;
};

// The one implementation; holds no state.
class AppToastService : public ToastService {
 public:
  void showInfo(QPointer<QWidget> context, const QString& text, std::optional<QColor> color = std::nullopt) override;
  void showWarning(QPointer<QWidget> context, const QString& text) override;
  void showError(QPointer<QWidget> context, const QString& text, std::exception_ptr cause = nullptr) override;
  void showPermissionDenied(QPointer<QWidget> context, const QString& text) override;
  void showInfoWithAction(QPointer<QWidget> context, const QString& text, const QString& actionLabel,
                          std::function<void()> onAction, std::optional<QString> secondaryLabel = std::nullopt,
                          std::function<void()> onSecondary = {}) override;
};

// The error report of an error toast (skipped when the connectivity service
// knows the device is offline). Never throws, logs nothing.
void reportErrorToast(const QString& text, std::exception_ptr cause);
// The guide's offer of help after an error toast (hint service registered).
void offerAssistantHelpForError(const QString& text);
// The ToastService installed in the kit's services (`KitServices.h`), or null.
ToastService* toastServiceOrNull();
// Closes the open toasts of the context's window that say `text` (a
// progress toast whose work is done, so that it does not stay over the
// next screen); nothing when none is open.
void closeToastsSaying(QWidget* context, const QString& text);

}  // namespace tolvane::ui
