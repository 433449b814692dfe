#pragma once
// The switch dialog of a plan card: the card's prescription (highlighted,
// with a check mark, not choosable) and the other prescriptions of its kind
// with open appointments; a tap on another closes the dialog, then hands
// that prescription to the card. "OK" and "Abbrechen" change nothing.
// UI thread only.

#include "planning/finder/AddAppointmentState.h"

#include <QWidget>

#include <functional>

namespace tolvane {

namespace ui {
class AppDialog;
}

// One option box of the dialog.
class PrescriptionOption : public QWidget {
  Q_OBJECT
 public:
  PrescriptionOption(QString label, bool own, std::function<void()> onTap, QWidget* parent = nullptr);
  bool isOwn() const { return own_; }
  QString label() const { return label_; }
  void tap();
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QString label_;
  bool own_;
  std::function<void()> onTap_;
};

ui::AppDialog* openSwitchPrescriptionDialog(QWidget* context, SharedPrescription own,
                                            const QList<SharedPrescription>& choices,
                                            std::function<void(SharedPrescription)> onSwitch);

}  // namespace tolvane
