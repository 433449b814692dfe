#pragma once
// The quick view of one appointment beside the calendar grid (a frosted
// panel in the primary colour that stays open while the user goes on
// working) and, on compact layouts, the dialog "Termine des Rezepts". Both
// show the patient, the prescription's summary line and the prescription's
// appointment list; the quick view adds the appointment's hints and the
// buttons for the next steps. The calendar page decides what is shown and
// carries the actions out. UI thread only.

#include "appointmentviews/AppointmentHintRules.h"
#include "appointments/AppointmentIndicators.h"
#include "appointmentviews/PrescriptionAppointmentList.h"
#include "core/Stream.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tolvane {

namespace ui {
class AppButton;
class AppDialog;
class IconActionButton;
}  // namespace ui

// One hint of the appointment: title (may be empty), short label, and
// whether it is critical (drawn in the warning tone).
struct QuickViewHintRow {
  QString title;
  QString shortLabel;
  bool critical = false;
  bool operator==(const QuickViewHintRow&) const = default;
};

struct AppointmentQuickViewParams {
  AppointmentWithDetails appointment;
  PrescriptionWithDetails prescription;
  QList<Therapist> therapists;
  QList<QuickViewHintRow> hints;
  StatusCircleFacts circleFacts;
  std::function<void(const AppointmentWithDetails&)> openAppointment;
  std::function<void(const AppointmentWithDetails&)> changeStatus;
  std::function<void()> close;
  // Unset: no "Termin verschieben".
  std::function<void(const AppointmentWithDetails&)> moveAppointment;
  std::function<void(QWidget* row)> revealRow;
  // With the buttons' callbacks the hints stand as the card "Hinweise"
  // (AppointmentHintsPanel) for this viewer, in place of `hints`.
  std::optional<AppointmentHintActions> hintActions;
  IndicatorViewer viewer;
  // Unset: no "Termine drucken". While a print runs the button reads
  // "Druckt..." and does nothing.
  std::function<void()> printAppointments;
  bool printInProgress = false;
};

class AppointmentQuickView : public QWidget {
  Q_OBJECT
 public:
  explicit AppointmentQuickView(AppointmentQuickViewParams params, QWidget* parent = nullptr);
  void setParams(AppointmentQuickViewParams params);
  const AppointmentQuickViewParams& params() const { return params_; }

  QLabel* nameLabel() const { return name_; }
  QLabel* summaryLabel() const { return summary_; }
  ui::IconActionButton* closeButton() const { return close_; }
  QWidget* hintsBox() const { return hints_; }
  PrescriptionAppointmentList* list() const { return list_; }
  QScrollArea* scrollArea() const { return scroll_; }
  ui::AppButton* statusButton() const { return status_; }
  ui::AppButton* moveButton() const { return move_; }
  ui::AppButton* openButton() const { return open_; }
  // "Termine drucken"; null without the print action.
  ui::AppButton* printButton() const { return print_; }
  // "Status ändern" and "Termin verschieben" stand side by side only where
  // both keep their whole labels; else each takes a row of its own.
  bool buttonsStacked() const { return buttonsStacked_; }
  // At least as wide as the scrolling content asks (the hints' rows with
  // their buttons), with its scroll bar and the panel's padding.
  QSize minimumSizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  void fill();
  void rebuildHints();
  void arrangeButtons();
  void refreshPrintButton();

  AppointmentQuickViewParams params_;
  QLabel* name_ = nullptr;
  QLabel* summary_ = nullptr;
  ui::IconActionButton* close_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* hints_ = nullptr;
  QVBoxLayout* hintsLayout_ = nullptr;
  QWidget* gap_ = nullptr;
  PrescriptionAppointmentList* list_ = nullptr;
  QWidget* buttonRow_ = nullptr;
  ui::AppButton* status_ = nullptr;
  ui::AppButton* move_ = nullptr;
  ui::AppButton* open_ = nullptr;
  ui::AppButton* print_ = nullptr;
  std::optional<bool> printShownBusy_;
  QList<QuickViewHintRow> shownHints_;
  bool buttonsStacked_ = false;
  std::optional<bool> arrangedStacked_;
  bool arrangedWithMove_ = false;
};

// ---- the dialog "Termine des Rezepts" ----

// Carries the prescription's latest copy (replaying it to a new listener).
using PrescriptionNotifier = StreamController<PrescriptionWithDetails>;

struct PrescriptionAppointmentsDialogParams {
  AppointmentWithDetails appointment;
  // The prescription's latest copy; while it carries none (or is unset), `initial`.
  std::shared_ptr<PrescriptionNotifier> latest;
  PrescriptionWithDetails initial;
  QList<Therapist> therapists;
  StatusCircleFacts circleFacts;
  std::function<void(const AppointmentWithDetails&)> openAppointment;
  std::function<void(const AppointmentWithDetails&)> changeStatus;
  std::function<void(const AppointmentWithDetails&)> moveAppointment;  // unset: no third button
  std::function<void(QWidget* row)> revealRow;
};

// The dialog's body: the patient in bold, the summary line, 8 px, the list.
class PrescriptionAppointmentsBody : public QWidget {
  Q_OBJECT
 public:
  PrescriptionAppointmentsBody(PrescriptionAppointmentsDialogParams params, std::function<void()> closeDialog,
                               QWidget* parent = nullptr);
  ~PrescriptionAppointmentsBody() override;
  QLabel* nameLabel() const { return name_; }
  QLabel* summaryLabel() const { return summary_; }
  PrescriptionAppointmentList* list() const { return list_; }

 private:
  void fill(const PrescriptionWithDetails& prescription);

  PrescriptionAppointmentsDialogParams params_;
  std::function<void()> closeDialog_;
  QLabel* name_ = nullptr;
  QLabel* summary_ = nullptr;
  PrescriptionAppointmentList* list_ = nullptr;
  Subscription latest_;
};

// Opens the panel dialog over the context's window; answers it.
ui::AppDialog* openPrescriptionAppointmentsDialog(QWidget* context, PrescriptionAppointmentsDialogParams params);

// "Termin öffnen" 59550, "Termin verschieben" 57678 (rounded), "Status
// ändern" 61317, the person 58902 and the close icon 58829.
QString quickViewPatientName(const AppointmentWithDetails& appointment);

}  // namespace tolvane
