#pragma once
// The banner over the calendar while an appointment is held for a move:
// what is held and a button that drops it. UI thread only.

#include "model/Appointment.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace tolvane {

class MoveBanner : public QWidget {
  Q_OBJECT
 public:
  explicit MoveBanner(std::function<void()> onCancel, QWidget* parent = nullptr);
  void setHeld(const std::optional<AppointmentWithDetails>& held);
  QString text() const;

 private:
  QLabel* text_ = nullptr;
};

}  // namespace tolvane
