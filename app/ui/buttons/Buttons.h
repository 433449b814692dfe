#pragma once
// The action buttons of the screens and the locked form that says why an
// action is refused. Colours follow AppSurface: on a light surface the
// outline button's accent is the primary colour, on a dark one there is
// none. Buttons take no keyboard shortcut of their own; they are no
// QPushButton, so no default or auto-default button exists in a dialog.
#include "ui/guide/TolHint.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;

namespace tolvane::ui {

// What a button draws.
struct ButtonLook {
  QColor background;             // transparent for outline buttons
  QColor foreground;
  std::optional<QColor> border;  // 1 wide
  QColor pressedFill;            // outline: while pressed; hovered at 50 %
  bool operator==(const ButtonLook&) const = default;
};

struct ButtonParams {
  QString label;
  std::function<void()> onPressed;
  bool alignEnd = false;
  std::optional<QColor> backgroundColor;  // filled
  std::optional<QColor> borderColor;      // outline
  std::optional<QColor> foregroundColor;
  std::optional<IconGlyph> icon;
  bool compact = false;
  bool destructive = false;  // filled
  std::optional<QString> lockReason;
};

enum class ButtonKind { outline, filled, secondaryFilled, colored, textLink, icon };

ButtonLook outlineButtonLook(const ButtonParams& p, const QWidget* context);
// enabled = a handler and no lock reason.
ButtonLook filledButtonLook(const ButtonParams& p, const QWidget* context, bool enabled);
// Text and icon in the given colour, else the primary colour on a light
// surface and on-primary on a dark one; no fill.
ButtonLook textLinkButtonLook(const ButtonParams& p, const QWidget* context);

// The drawn button itself (no lock wrapper).
class AppButton : public QWidget {
  Q_OBJECT
 public:
  AppButton(ButtonKind kind, ButtonParams params, QWidget* parent = nullptr);
  ButtonKind kind() const { return kind_; }
  const ButtonParams& params() const { return params_; }
  ButtonLook look() const;
  // A choice among buttons shows the chosen one filled in `fill` and the
  // others outlined.
  void setChosen(bool chosen, const QColor& fill);
  // A new label (a running action names itself: "Sendet...").
  void setLabel(const QString& label);
  // Runs the handler as a click does; a throwing handler is handed to the
  // uncaught-error handler (nothing may throw through an event handler).
  void click();
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // The label as it is drawn at the button's width: whole in the label
  // font, else whole one font step smaller, else cut in that smaller font.
  QFont shownLabelFont() const;
  QString shownLabel() const;
  // The narrowest width at which the label still shows whole (in the
  // smaller font step).
  int wholeLabelWidth() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  QFont labelFont() const;
  // Room for the label beside the icon at the current width.
  int labelRoom() const;
  int iconSize() const;
  QMargins padding() const;
  int gap() const;
  ButtonKind kind_;
  ButtonParams params_;
  bool pressed_ = false;
  bool hovered_ = false;
};

// The button as a caller places it: locked inside a LockedButton when it
// carries a lock reason, in a full-width row aligned right with alignEnd.
QWidget* makeOutlineButton(ButtonParams params, QWidget* parent = nullptr);
QWidget* makeFilledButton(ButtonParams params, QWidget* parent = nullptr);
QWidget* makeSecondaryFilledButton(ButtonParams params, QWidget* parent = nullptr);
// A link-like text button: icon 18 and a body-medium label in one colour,
// at least 32 high, 8 of padding left and right.
AppButton* makeTextLinkButton(QString label, std::function<void()> onPressed,
                              std::optional<IconGlyph> icon = std::nullopt, std::optional<QColor> color = std::nullopt,
                              QWidget* parent = nullptr);

// Buttons side by side from the start edge, each at least as wide as its
// label needs to show whole; where the row is too narrow for that, one
// under the other. Its minimum is the widest button's.
class ButtonRow : public QWidget {
  Q_OBJECT
 public:
  explicit ButtonRow(int spacing, QWidget* parent = nullptr);
  void addButton(QWidget* button);
  QList<QWidget*> buttons() const { return buttons_; }
  bool stacked() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Side by side, at least each button's whole width.
  int rowWidth() const;
  void arrange();
  QBoxLayout* box_;
  QList<QWidget*> buttons_;
};

// The square icon button; the clickable cursor only with a handler.
struct IconButtonParams {
  IconGlyph icon;
  std::function<void()> onPressed;
  std::optional<QColor> color;  // default on-secondary
  std::optional<int> iconSize;  // default 24
  std::optional<QString> tooltip;
  bool outlined = false;
  int size = 40;
  std::optional<QColor> fillColor;
};
class IconActionButton : public QWidget {
  Q_OBJECT
 public:
  explicit IconActionButton(IconButtonParams params, QWidget* parent = nullptr);
  const IconButtonParams& params() const { return params_; }
  void click();

 protected:
  void setOnPressed(std::function<void()> onPressed) { params_.onPressed = std::move(onPressed); }
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  IconButtonParams params_;
  bool hovered_ = false;
};

// The back button of page headers: without a handler it pops the current
// route through the kit's route interface when the page allows it (an
// editor with unsaved changes asks first).
class BackIconButton : public IconActionButton {
  Q_OBJECT
 public:
  explicit BackIconButton(std::function<void()> onPressed = {}, QWidget* parent = nullptr);
};

// The decision on a tap of a locked button, given the shared list of recent
// taps (changed in place): taps older than 5 s dropped, the tap added; two
// taps with the same reason offer the explanation and empty the list.
struct LockedTapOutcome {
  bool offerExplanation = false;
  QString hintText;
  QString bubbleText;
  QString assistantContext;
};
inline constexpr qint64 kLockedTapWindowMs = 5000;
LockedTapOutcome recordLockedTap(QList<LockedTap>& recent, qint64 nowMs, const QString& reason,
                                 const std::optional<QString>& label,
                                 const std::function<QString(const QString&, const QString&)>& addressed);

// The disabled child at 45 %, taking no input; a tap shows the reason as a
// tooltip and is recorded with the hint service when one is registered.
class LockedButton : public QWidget {
  Q_OBJECT
 public:
  LockedButton(QString reason, std::optional<QString> label, QWidget* child, QWidget* parent = nullptr);
  QString reason() const { return reason_; }
  QWidget* child() const { return child_; }
  // The clock of the tap window (tests set their own).
  static void setClock(std::function<qint64()> nowMs);
  void tap();

 protected:
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QString reason_;
  std::optional<QString> label_;
  QWidget* child_;
};

}  // namespace tolvane::ui
