#pragma once
// The two dialogs of a day header: the day's cancelled appointments (a
// message dialog whose rows open the appointment) and the day note editor
// (a panel with the holiday's name, the text field and its two buttons).

#include "core/DateTime.h"
#include "shell/ProcessState.h"

#include <QWidget>

#include <functional>
#include <optional>

class QPlainTextEdit;

namespace tolvane {

namespace ui {
class AppDialog;
}

// One row of the cancelled dialog: the time, the patient, and therapist ·
// status (· reason) under it, with a chevron at the end.
class CancelledAppointmentRow : public QWidget {
  Q_OBJECT
 public:
  CancelledAppointmentRow(shell::SharedAppointment item, std::function<void()> onClick, QWidget* parent = nullptr);
  const shell::SharedAppointment& item() const { return item_; }
  QSize sizeHint() const override { return {480, 52}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  shell::SharedAppointment item_;
  std::function<void()> onClick_;
};

// The dialog; a row's click closes it and opens the appointment's detail page.
ui::AppDialog* openCancelledAppointmentsDialog(QWidget* context, const QList<shell::SharedAppointment>& items,
                                               const DateTime& day);

// The day note editor: "Feiertag" and the holiday's name when there is one,
// the note field, "Abbrechen" and "Speichern".
class DayNoteEditor : public QWidget {
  Q_OBJECT
 public:
  DayNoteEditor(const QString& note, const std::optional<QString>& holiday, QWidget* parent = nullptr);
  QPlainTextEdit* field() const { return field_; }

 Q_SIGNALS:
  void cancelled();
  void saved(const QString& text);

 private:
  QPlainTextEdit* field_;
};

// Calls `onResult` with the entered text, or none when the dialog closed without saving.
ui::AppDialog* openDayNoteDialog(QWidget* context, const DateTime& day, const QString& note,
                                 const std::optional<QString>& holiday,
                                 std::function<void(const std::optional<QString>&)> onResult);

}  // namespace tolvane
