#pragma once
// The list of a prescription's appointments under the quick view and in the
// dialog "Termine des Rezepts": one row per live appointment by start, the
// viewed one marked with an arrow and an extra-bold date, cancelled ones
// struck through, the therapist's chip, the status circle and the badge
// "Doppeltermin". Tapping a row opens its appointment (after `beforeOpen`),
// its circle changes the status. After every build the viewed row is
// handed to `revealRow`, which scrolls it to 30 % of the visible height.
// UI thread only.

#include "appointments/StatusCircleLook.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Appointment.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace tolvane {

namespace ui {
class IconActionButton;
class Pill;
class TherapistChip;
}  // namespace ui

struct PrescriptionAppointmentListParams {
  AppointmentWithDetails viewed;
  PrescriptionWithDetails prescription;
  QList<Therapist> therapists;  // for names (`therapistsForNames`)
  std::function<void(const AppointmentWithDetails&)> onOpen;
  std::function<void(const AppointmentWithDetails&)> onStatus;
  std::function<void()> beforeOpen;
  // Asked after the frame of every build, with the viewed row.
  std::function<void(QWidget* row)> revealRow;
  StatusCircleFacts circleFacts;  // `clickable` is set by the list
  bool onDarkSurface = false;     // light text on the quick view's tint
};

class PrescriptionAppointmentRow : public QWidget {
  Q_OBJECT
 public:
  PrescriptionAppointmentRow(const Appointment& row, const PrescriptionAppointmentListParams& params,
                             QWidget* parent = nullptr);
  const AppointmentWithDetails& item() const { return item_; }
  bool isViewed() const { return viewed_; }
  QLabel* dateLabel() const { return date_; }
  ui::TherapistChip* chip() const { return chip_; }
  ui::IconActionButton* statusCircle() const { return circle_; }
  QWidget* doubleBadge() const { return badge_; }
  // What a tap on the row does.
  void open();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  AppointmentWithDetails item_;
  std::function<void(const AppointmentWithDetails&)> onOpen_;
  std::function<void()> beforeOpen_;
  bool viewed_ = false;
  bool hovered_ = false;
  bool onDark_ = false;
  QLabel* date_ = nullptr;
  ui::TherapistChip* chip_ = nullptr;
  ui::IconActionButton* circle_ = nullptr;
  QWidget* badge_ = nullptr;
};

class PrescriptionAppointmentList : public QWidget {
  Q_OBJECT
 public:
  explicit PrescriptionAppointmentList(PrescriptionAppointmentListParams params, QWidget* parent = nullptr);
  // Rebuilds with new inputs (the prescription's stream, a switch).
  void setParams(PrescriptionAppointmentListParams params);
  const PrescriptionAppointmentListParams& params() const { return params_; }
  QList<PrescriptionAppointmentRow*> rows() const { return rows_; }
  PrescriptionAppointmentRow* viewedRow() const;
  QLabel* emptyLabel() const { return empty_; }

 private:
  void rebuild();

  PrescriptionAppointmentListParams params_;
  QVBoxLayout* layout_ = nullptr;
  QList<PrescriptionAppointmentRow*> rows_;
  QLabel* empty_ = nullptr;
};

}  // namespace tolvane
