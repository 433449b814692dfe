/*
 * Shows one ticked checkbox row per candidate appointment and hands the rows still ticked to the
 * caller on confirmation. The dialog body keeps its choices, checkboxes and labels in parallel
 * lists indexed by candidate position; the row callbacks, toggle() and chosen() all rely on that
 * shared index. The opening function wires the body into the dialog and reads the choice only at
 * the moment of confirming.
 */
#include "printouts/ConfirmationPicker.h"

#include "appointments/TimeFormats.h"
#include "ui/feedback/Dialog.h"
#include "ui/fields/SelectField.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvane {

namespace {

QLabel* wrapped(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setWordWrap(true);
  return l;
}

QString trimmed(const std::optional<QString>& text) { return text ? text->trimmed() : QString(); }

}  // namespace

QString confirmationAppointmentLine(const AppointmentWithDetails& item) {
  static const char* const kDays[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
  const DateTime start = item.appointment->start;
  // The clamp keeps the index inside the seven names whatever weekday() returns: 7 gives index 6,
  // "So", and 1 gives index 0, "Mo".
  QString line = QString::fromLatin1(kDays[std::clamp(start.weekday(), 1, 7) - 1]) + QLatin1Char(' ') +
                 formatDate(start) + QStringLiteral(" · ") + formatHourMinute({start.hour(), start.minute()});
  QStringList names;
  for (const Treatment& t : item.treatments) {
    // A blank short name falls back to the full name, and a treatment with both blank is skipped
    // so that no empty item lands between the commas.
    const QString shortName = trimmed(t.shortName);
    const QString name = shortName.isEmpty() ? t.name.trimmed() : shortName;
    if (!name.isEmpty()) names << name;
  }
  if (!names.isEmpty()) line += QStringLiteral(" · ") + names.join(QStringLiteral(", "));
  return line;
}

TreatmentConfirmationDialogBody::TreatmentConfirmationDialogBody(TreatmentConfirmationDialogParams params,
                                                                 QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  column->addWidget(wrapped(QStringLiteral("Welche stattgefundenen Termine sollen auf der Bestätigung stehen?"), this));
  for (int i = 0; i < params_.candidates.size(); ++i) {
    // Has to agree with the `true` given to the checkbox below, since toggle() flips this stored
    // value.
    chosen_ << true;
    auto* line = new QWidget(this);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    auto* box = new ui::CheckboxRow(true, [this, i](bool) { toggle(i); }, false, std::nullopt, line);
    auto* text = new QLabel(confirmationAppointmentLine(params_.candidates[i]), line);
    row->addWidget(box);
    row->addWidget(text, 1);
    column->addWidget(line);
    lines_ << box;
    labels_ << text;
  }
  hint_ = new QLabel(QStringLiteral("Mindestens einen Termin auswählen."), this);
  hint_->setVisible(false);
  column->addWidget(hint_);
}

// Flips the stored choice instead of reading the checkbox, then writes the result back to it, so a
// direct call and a click end in the same state. A position outside the list is ignored.
void TreatmentConfirmationDialogBody::toggle(int position) {
  if (position < 0 || position >= chosen_.size()) return;
  chosen_[position] = !chosen_[position];
  lines_[position]->setValue(chosen_[position]);
  hint_->setVisible(!chosen_.contains(true));
}

QList<AppointmentWithDetails> TreatmentConfirmationDialogBody::chosen() const {
  QList<AppointmentWithDetails> out;
  for (int i = 0; i < chosen_.size(); ++i)
    if (chosen_[i]) out << params_.candidates[i];
  return out;
}

ui::AppDialog* openTreatmentConfirmationDialog(QWidget* context, TreatmentConfirmationDialogParams params) {
  auto* body = new TreatmentConfirmationDialogBody(params);
  // The confirm callback may outlive the body; once the body is destroyed this pointer is null and
  // confirming does nothing.
  QPointer<TreatmentConfirmationDialogBody> guard(body);
  ui::AppDialogParams dialog;
  dialog.title = QStringLiteral("Behandlungsbestätigung");
  dialog.kind = ui::DialogAlertKind::message;
  dialog.width = 440;
  dialog.body = body;
  dialog.confirmLabel = params.confirmLabel;
  dialog.confirmIcon = params.confirmIcon;
  dialog.onConfirm = [guard, confirm = params.onConfirm] {
    if (guard && confirm) confirm(guard->chosen());
  };
  return ui::AppDialog::open(context, std::move(dialog));
}

}  // namespace tolvane
