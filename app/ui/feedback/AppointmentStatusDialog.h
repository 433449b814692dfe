#pragma once
// The appointment status dialog ("Status ändern"): one tile per offered
// status and, for a status other than planned or completed, the reason
// field "Grund". A tap on planned or completed delivers that status at once
// and closes (a click that follows soon where the card stood, meant for
// "Speichern", stays with the dialog); "Speichern" delivers the selected
// status with the field's text (untrimmed) when the field is shown.
// "Abbrechen", the backdrop and Escape deliver nothing. The caller keeps what `onChanged` delivered and
// acts when the dialog has closed. UI thread only.

#include "core/DateTime.h"
#include "model/Appointment.h"
#include "model/StoredEnums.h"
#include "ui/feedback/Dialog.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;

namespace tolvane::ui {

class FormTextField;

struct AppointmentStatusDialogParams {
  Appointment appointment;
  std::function<void(AppointmentStatus, std::optional<QString>)> onChanged;
  QString message = QStringLiteral("Wähle den neuen Status für diesen Termin:");
  std::optional<AppointmentStatus> initialStatus;
  // Unset: whether the appointment starts after `now`.
  std::optional<bool> startsInFuture;
  DateTime now = DateTime::now();
};

// planned, completed, the three cancellations and didNotShowUp, in that
// order; without completed and didNotShowUp for a future appointment.
QList<AppointmentStatus> offeredAppointmentStatuses(bool startsInFuture);
// The reason field shows for every status but planned and completed.
bool statusAsksForReason(AppointmentStatus status);

// The body's height limit: the window height minus the bottom inset minus
// 260, within 160 … 560; inside it the content scrolls.
int appointmentStatusBodyHeight(int windowHeight, int bottomInset);

// The dialog's body: the message, the tiles and the reason field.
class AppointmentStatusBody : public QWidget {
  Q_OBJECT
 public:
  AppointmentStatusBody(const AppointmentStatusDialogParams& params, QWidget* parent = nullptr);

  AppointmentStatus selected() const { return selected_; }
  QPushButton* tileFor(AppointmentStatus status) const;
  QList<AppointmentStatus> offered() const { return offered_; }
  // The reason field while shown, else null.
  FormTextField* reasonField() const;
  QString reasonText() const;
  // What a tap on the tile does.
  void choose(AppointmentStatus status);
  // Whether the tile of `status` shows the selection (none when not offered).
  bool tileSelected(AppointmentStatus status) const;
  // The height the body takes now (at most the window's limit).
  int bodyHeight() const;
  void fitToWindow(int windowHeight, int bottomInset);

 Q_SIGNALS:
  // A one-tap status (planned, completed) was chosen.
  void decided(AppointmentStatus status);

 protected:
  void showEvent(QShowEvent*) override;
  // The window's resizes refit the body to its new limit.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void refit();

  AppointmentStatus selected_;
  QList<AppointmentStatus> offered_;
  QList<QPushButton*> tiles_;
  FormTextField* reason_ = nullptr;
  QWidget* reasonGap_ = nullptr;
  TextController* reasonController_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QPointer<QWidget> watchedWindow_;
};

// Opens the dialog and answers the status of a one-tap choice, or none
// (after "Speichern" as well: its choice went to onChanged).
QCoro::Task<std::optional<AppointmentStatus>> showAppointmentStatusDialog(QWidget* context,
                                                                          AppointmentStatusDialogParams params);

}  // namespace tolvane::ui
