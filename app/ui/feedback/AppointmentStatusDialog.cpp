#include "ui/feedback/AppointmentStatusDialog.h"

#include "model/DomainRules.h"
#include "ui/fields/FormTextField.h"
#include "ui/theme/Theme.h"

#include <QCoro/QCoroSignal>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace tolvane::ui {

QList<AppointmentStatus> offeredAppointmentStatuses(bool startsInFuture) {
  QList<AppointmentStatus> out{AppointmentStatus::planned, AppointmentStatus::completed,
                               AppointmentStatus::canceledByOffice, AppointmentStatus::canceledByPatient,
                               AppointmentStatus::canceledLate, AppointmentStatus::didNotShowUp};
  if (startsInFuture) {
    out.removeAll(AppointmentStatus::completed);
    out.removeAll(AppointmentStatus::didNotShowUp);
  }
  return out;
}

bool statusAsksForReason(AppointmentStatus status) {
  return status != AppointmentStatus::planned && status != AppointmentStatus::completed;
}

AppointmentStatusBody::AppointmentStatusBody(const AppointmentStatusDialogParams& params, QWidget* parent)
    : QWidget(parent),
      selected_(params.initialStatus.value_or(appointmentStatusFromName(params.appointment))),
      offered_(offeredAppointmentStatuses(params.startsInFuture.value_or(params.now.isBefore(params.appointment.start)))) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* message = new QLabel(params.message, this);
  message->setWordWrap(true);
  column->addWidget(message);
  column->addSpacing(16);
  for (AppointmentStatus status : offered_) {
    auto* tile = new QPushButton(label(status), this);
    tile->setObjectName(QStringLiteral("statusTile_") + storedName(status));
    tile->setCursor(Qt::PointingHandCursor);
    tile->setMinimumHeight(44);
    connect(tile, &QPushButton::clicked, this, [this, status] { choose(status); });
    tiles_.append(tile);
    column->addWidget(tile);
    column->addSpacing(8);
  }
  reasonController_ = new TextController(params.appointment.statusReason.value_or(QString()), this);
  FormTextFieldParams field;
  field.label = QStringLiteral("Grund");
  field.controller = reasonController_;
  field.multiLine = true;
  field.minLines = 2;
  field.maxLines = 4;
  field.autofocus = true;
  reason_ = new FormTextField(std::move(field), this);
  column->addSpacing(8);
  column->addWidget(reason_);
  refresh();
}

QPushButton* AppointmentStatusBody::tileFor(AppointmentStatus status) const {
  const qsizetype i = offered_.indexOf(status);
  return i < 0 ? nullptr : tiles_[i];
}

FormTextField* AppointmentStatusBody::reasonField() const {
  return statusAsksForReason(selected_) ? reason_ : nullptr;
}

QString AppointmentStatusBody::reasonText() const { return reasonController_->text(); }

void AppointmentStatusBody::choose(AppointmentStatus status) {
  if (!statusAsksForReason(status)) {
    selected_ = status;
    refresh();
    Q_EMIT decided(status);
    return;
  }
  const bool wasShown = statusAsksForReason(selected_);
  selected_ = status;
  refresh();
  if (!wasShown) reason_->setFocus(Qt::OtherFocusReason);
}

void AppointmentStatusBody::refresh() {
  const QColor primary = primaryColor(this);
  const QColor secondary = secondaryColor(this);
  const QColor onPrimary = onPrimaryColor(this);
  for (qsizetype i = 0; i < offered_.size(); ++i) {
    const bool on = offered_[i] == selected_;
    QPushButton* tile = tiles_[i];
    tile->setText(on ? label(offered_[i]) + QStringLiteral("  ✓") : label(offered_[i]));
    tile->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 12px; border-radius: 22px; "
                                       "border: 1px solid %1; background: %2; color: %3; }")
                            .arg(on ? primary.name() : secondary.name(), on ? secondary.name() : QStringLiteral("transparent"),
                                 onPrimary.name()));
  }
  reason_->setVisible(statusAsksForReason(selected_));
}

QCoro::Task<std::optional<AppointmentStatus>> showAppointmentStatusDialog(QWidget* context,
                                                                          AppointmentStatusDialogParams params) {
  auto* body = new AppointmentStatusBody(params);
  auto oneTap = std::make_shared<std::optional<AppointmentStatus>>();
  auto onChanged = params.onChanged;
  AppDialogParams dialog;
  dialog.title = QStringLiteral("Status ändern");
  dialog.kind = DialogAlertKind::panel;
  dialog.body = body;
  dialog.confirmLabel = QStringLiteral("Speichern");
  dialog.cancelLabel = QStringLiteral("Abbrechen");
  QPointer<AppointmentStatusBody> guard(body);
  dialog.onConfirm = [guard, onChanged] {
    if (!guard || !onChanged) return;
    const AppointmentStatus status = guard->selected();
    onChanged(status, statusAsksForReason(status) ? std::optional<QString>(guard->reasonText()) : std::nullopt);
  };
  QPointer<AppDialog> opened = AppDialog::open(context, std::move(dialog));
  if (!opened) co_return std::nullopt;
  QObject::connect(body, &AppointmentStatusBody::decided, opened.data(), [opened, oneTap, onChanged](AppointmentStatus s) {
    if (onChanged) onChanged(s, std::nullopt);
    *oneTap = s;
    if (opened) opened->closeWith(std::nullopt);
  });
  co_await qCoro(opened.data(), &AppDialog::finished);
  co_return *oneTap;
}

}  // namespace tolvane::ui
