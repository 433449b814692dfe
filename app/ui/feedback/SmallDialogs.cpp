/*
 * Builds a dialog with one title field and runs a modal overlay that covers its whole parent
 * window. openTitleInputDialog makes the text model, binds the field to it and ties its life to
 * the opened dialog. The overlay is a child widget that follows the window's size through an event
 * filter. Size changes run through place(), which jumps or animates to the new insets, and each
 * animation step calls place() again to lay out the content. Escape, the route calls and a close
 * event all end in close(), which acts only once.
 */
#include "ui/feedback/SmallDialogs.h"

#include "ui/buttons/Buttons.h"
#include "ui/feedback/Toast.h"
#include "ui/fields/FormTextField.h"
#include "ui/routes/Routes.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace tolvane::ui {

AppDialogParams titleInputDialogParams(TitleInputDialogParams params, TextController* controller) {
  AppDialogParams d;
  d.kind = DialogAlertKind::panel;
  d.title = params.title;
  d.message = QString();
  FormTextFieldParams field;
  field.label = QStringLiteral("Titel");
  field.controller = controller;
  field.autofocus = true;
  d.body = new FormTextField(field);
  d.cancelLabel = QStringLiteral("Abbrechen");
  if (params.extraLabel) {
    d.secondExtraLabel = params.extraLabel;
    d.secondExtraIcon = params.extraIcon;
    d.onSecondExtra = params.onExtra;
  }
  d.confirmLabel = QStringLiteral("Speichern");
  d.confirmRole = DialogConfirmRole::save;
  d.destructive = false;
  d.submitOnEnter = true;
  // The callback holds the controller weakly: if it is gone when the button fires, nothing is
  // saved.
  QPointer<TextController> text = controller;
  auto onSave = params.onSave;
  d.onConfirm = [text, onSave] {
    if (text && onSave) onSave(text->text());
  };
  return d;
}

AppDialog* openTitleInputDialog(QWidget* context, TitleInputDialogParams params) {
  auto* controller = new TextController(params.initialText);
  // The controller has no parent yet, because the field needs it before a dialog exists. If no
  // dialog opens, it must be deleted here; otherwise the dialog owns it from setParent on.
  AppDialog* dialog = AppDialog::open(context, titleInputDialogParams(std::move(params), controller));
  if (!dialog) {
    delete controller;
    return nullptr;
  }
  controller->setParent(dialog);
  return dialog;
}

// FullWindowDialog ------------------------------------------------------------

FullWindowDialog* FullWindowDialog::open(QWidget* context, QWidget* content) {
  QWidget* window = context ? context->window() : nullptr;
  if (!window) return nullptr;
  // Read before the dialog is shown, since setFocus() below moves the focus and close() needs the
  // earlier holder.
  QWidget* owner = QApplication::focusWidget();
  auto* dialog = new FullWindowDialog(content, window);
  dialog->focusBefore_ = owner;
  dialog->setGeometry(window->rect());
  window->installEventFilter(dialog);
  dialog->show();
  dialog->raise();
  pushModalOverlay(dialog);
  dialog->setFocus();
  // Toasts stay visible above the dialog.
  if (ToastOverlay* toasts = ToastOverlay::existing(window)) toasts->keepOnTop();
  return dialog;
}

// Covers a dialog that is destroyed without close(), for example together with its window, so no
// dangling overlay entry stays behind.
FullWindowDialog::~FullWindowDialog() { removeModalOverlay(this); }

FullWindowDialog::FullWindowDialog(QWidget* content, QWidget* parent)
    : QWidget(parent), content_(content), move_(new QVariantAnimation(this)) {
  setFocusPolicy(Qt::StrongFocus);
  if (content_) content_->setParent(this);
  move_->setEasingCurve(QEasingCurve::OutCubic);  // decelerating
  connect(move_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    // The rectangle is only a carrier for four insets that the animation can interpolate: its
    // width and height are the right and bottom inset, not a size.
    const QRectF r = v.toRectF();  // left, top, right, bottom as x, y, w, h
    shown_ = QMarginsF(r.x(), r.y(), r.width(), r.height());
    place(false);
  });
  frame_ = fullWindowDialogFrame(width());
  shown_ = QMarginsF(frame_.insetLeftRight, frame_.insetTopBottom, frame_.insetLeftRight, frame_.insetTopBottom);
}

// Insets of 16 in a window of 1200 x 800 give a card at (16, 16) of 1168 x 768.
QRect FullWindowDialog::cardRect() const {
  return QRectF(rect()).marginsRemoved(shown_).toAlignedRect();
}

void FullWindowDialog::close() {
  // hide(), a close event and a route call can all lead here again; the flag keeps finished() to
  // one emission.
  if (closed_) return;
  closed_ = true;
  removeModalOverlay(this);
  hide();
  // Focus goes back only to a widget that still lives in this same window. The overlay is hidden
  // first, so it no longer covers that widget.
  if (focusBefore_ && focusBefore_->window() == window()) focusBefore_->setFocus(Qt::OtherFocusReason);
  Q_EMIT finished();
  deleteLater();
}

bool FullWindowDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

void FullWindowDialog::resizeEvent(QResizeEvent*) { place(true); }

// A resize passes true and may start an animation; an animation step passes false and only lays
// out what shown_ says.
void FullWindowDialog::place(bool animate) {
  if (animate) {
    const FullWindowDialogFrame next = fullWindowDialogFrame(width());
    const QMarginsF target(next.insetLeftRight, next.insetTopBottom, next.insetLeftRight, next.insetTopBottom);
    const bool changed = !(next == frame_);
    frame_ = next;
    if (changed && isVisible() && motionDuration(100) > 0) {
      move_->stop();
      move_->setDuration(motionDuration(100));
      move_->setStartValue(QRectF(shown_.left(), shown_.top(), shown_.right(), shown_.bottom()));
      move_->setEndValue(QRectF(target.left(), target.top(), target.right(), target.bottom()));
      move_->start();
      // No layout here: the steps of the animation do it through valueChanged.
      return;
    }
    // A resize that keeps the same frame must not cut a running animation short, so shown_ jumps
    // only when none runs.
    if (move_->state() != QAbstractAnimation::Running) shown_ = target;
  }
  const QRect card = cardRect();
  if (content_) {
    content_->setGeometry(card);
    if (frame_.contentRadius > 0) {
      // The mask is in the content's own coordinates, hence the origin at 0, 0, and it has to be
      // rebuilt for each new card size.
      QPainterPath path;
      path.addRoundedRect(QRectF(0, 0, card.width(), card.height()), frame_.contentRadius, frame_.contentRadius);
      content_->setMask(QRegion(path.toFillPolygon().toPolygon()));
    } else {
      content_->clearMask();
    }
  }
  update();
}

void FullWindowDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Alpha 0x66 is 102 of 255, so the window behind is dimmed by 40 %.
  p.fillRect(rect(), QColor(0, 0, 0, 0x66));
  p.setPen(Qt::NoPen);
  p.setBrush(secondaryColor(this));
  p.drawRoundedRect(QRectF(cardRect()), 44, 44);
}

void FullWindowDialog::closeEvent(QCloseEvent* e) {
  close();
  QWidget::closeEvent(e);
}

void FullWindowDialog::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(e);
}

}  // namespace tolvane::ui
