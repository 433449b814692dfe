#pragma once
// The dialog "Behandlungsbestätigung" in which the user ticks which
// completed appointments a treatment confirmation lists; every page that
// makes the confirmation asks with it. UI thread only.

#include "model/Appointment.h"
#include "ui/theme/Icons.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace tolvane {

namespace ui {
class AppDialog;
class CheckboxRow;
}  // namespace ui

// "So 05.01.2025 · 08:30 · KG, Massage".
QString confirmationAppointmentLine(const AppointmentWithDetails& item);

struct TreatmentConfirmationDialogParams {
  QList<AppointmentWithDetails> candidates;
  QString confirmLabel;
  std::optional<ui::IconGlyph> confirmIcon;
  std::function<void(QList<AppointmentWithDetails>)> onConfirm;
};

class TreatmentConfirmationDialogBody : public QWidget {
  Q_OBJECT
 public:
  explicit TreatmentConfirmationDialogBody(TreatmentConfirmationDialogParams params, QWidget* parent = nullptr);
  QList<ui::CheckboxRow*> lines() const { return lines_; }
  QList<QLabel*> lineLabels() const { return labels_; }
  QLabel* hintLabel() const { return hint_; }
  void toggle(int position);
  // The chosen appointments in list order.
  QList<AppointmentWithDetails> chosen() const;

 private:
  TreatmentConfirmationDialogParams params_;
  QList<bool> chosen_;
  QList<ui::CheckboxRow*> lines_;
  QList<QLabel*> labels_;
  QLabel* hint_ = nullptr;
};
ui::AppDialog* openTreatmentConfirmationDialog(QWidget* context, TreatmentConfirmationDialogParams params);

}  // namespace tolvane
