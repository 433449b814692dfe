/*
 * Shows a time entry inside the application dialog and hands the result back through a coroutine.
 * The confirm handler copies the time out of the body into a shared slot; once the dialog reports
 * finished, the coroutine returns that slot, which is still empty if nothing was confirmed.
 */
#include "ui/fields/TimePicker.h"

#include "ui/feedback/Dialog.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <memory>

namespace tolvane::ui {

TimePickerBody::TimePickerBody(const TimePickerParams& params, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  entry_ = new QTimeEdit(this);
  entry_->setObjectName(QStringLiteral("timeEntry"));
  entry_->setDisplayFormat(QStringLiteral("HH:mm"));
  // An invalid start time falls back to midnight.
  const QTime start = params.initial.isValid() ? params.initial : QTime(0, 0);
  entry_->setTime(QTime(start.hour(), start.minute()));
  entry_->setWrapping(true);
  QFont f = entry_->font();
  f.setPixelSize(28);
  entry_->setFont(f);
  column->addWidget(entry_);
  entry_->setFocus(Qt::OtherFocusReason);
}

QTime TimePickerBody::selectedTime() const {
  const QTime t = entry_->time();
  return QTime(t.hour(), t.minute());
}

QCoro::Task<std::optional<QTime>> showAppTimePicker(QWidget* context, TimePickerParams params) {
  if (!context || !context->window()) co_return std::nullopt;
  auto* body = new TimePickerBody(params, context->window());
  QPointer<TimePickerBody> bodyRef(body);
  // Shared by the handler and the coroutine, so the result does not depend on the body or the
  // dialog still existing.
  auto chosen = std::make_shared<std::optional<QTime>>();
  AppDialogParams p;
  p.title = QStringLiteral("Uhrzeit wählen");
  p.body = body;
  p.width = 280;
  p.confirmLabel = QStringLiteral("OK");
  p.cancelLabel = QStringLiteral("Abbrechen");
  p.backgroundColor = params.backgroundColor;
  p.buttonColor = params.buttonColor;
  // Read before the dialog deletes its body.
  p.onConfirm = [bodyRef, chosen] {
    if (bodyRef) *chosen = bodyRef->selectedTime();
  };
  QPointer<AppDialog> dialog = AppDialog::open(context, std::move(p));
  if (!dialog) {
    // No dialog has taken over the body, which would otherwise linger as a child of the window.
    delete body;
    co_return std::nullopt;
  }
  co_await qCoro(dialog.data(), &AppDialog::finished);
  co_return *chosen;
}

}  // namespace tolvane::ui
