#pragma once
// The application's tooltip: a rounded box (corners 24) in a colour of the
// theme, opened after a wait while the pointer rests on its target, or at
// once by code (calendar badges ask for that). Attached to any widget.
#include "ui/theme/Theme.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace tolvane::ui {

inline constexpr qint64 kTooltipNeverMs = 365LL * 24 * 3600 * 1000;
inline constexpr int kTooltipDefaultWaitMs = 500;

struct TooltipOptions {
  std::optional<QColor> background;    // default primary
  std::optional<TextStyle> textStyle;  // default body-medium
  bool alternativeStyle = false;       // body-medium in the base colour
  qint64 waitMs = kTooltipDefaultWaitMs;
  int showMs = 0;  // 0: until the pointer leaves
  bool onlyWhenClipped = false;
  int radius = 24;
};

// With onlyWhenClipped: the message on one line in `font` fits the width
// (not wider than width + 0.5), or the width is not above 0, or the message
// is empty: never (365 days); else the given wait.
qint64 tooltipWaitMs(const QString& message, const QFont& font, double availableWidth, bool onlyWhenClipped,
                     qint64 waitMs);

// Where a tooltip of `size` goes, all in global coordinates: centred 4
// below the target, kept 8 inside `bounds` (the target's window), above the
// target when it does not fit below. A tooltip wider than the bounds starts
// at their left edge.
QPoint tooltipPosition(const QRect& target, const QSize& size, const QRect& bounds);

class AppTooltip : public QObject {
  Q_OBJECT
 public:
  // The tooltip of `target` (replaces one attached before).
  static AppTooltip* attach(QWidget* target, const QString& message, const TooltipOptions& options = {});
  static AppTooltip* of(const QWidget* target);
  // Closes every tooltip that is open now (a drag starting, say).
  static void hideAll();
  ~AppTooltip() override { hide(); }

  QString message() const { return message_; }
  const TooltipOptions& options() const { return options_; }
  // The wait that applies now, measured on the target's current width.
  qint64 effectiveWaitMs() const;
  // The pointer arrived: starts the wait (nothing when it is "never").
  void hoverStarted();
  void hoverEnded();
  void showNow();
  void hide();
  bool isShowing() const;
  QWidget* popup() const { return popup_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  AppTooltip(QWidget* target, QString message, TooltipOptions options);
  QFont measureFont() const;
  QPointer<QWidget> target_;
  QString message_;
  TooltipOptions options_;
  QTimer wait_{this};
  QTimer showFor_{this};
  QPointer<QWidget> popup_;
};

}  // namespace tolvane::ui
