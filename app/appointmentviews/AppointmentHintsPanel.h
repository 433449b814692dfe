#pragma once
// The card "Hinweise" of an appointment: its hints in panel order as task
// rows with the buttons of the callbacks given, a count pill in the panel's
// colour (hidden at 0), opaque with dark text when something is urgent,
// else a light frosted layer on the coloured background. The calendar's
// quick view shows it; the appointment page builds its own rows with
// `appointmentHintRow`. It keeps no state: a new appointment builds a new
// panel. UI thread only.

#include "appointmentviews/AppointmentHintRules.h"
#include "appointments/AppointmentIndicators.h"

#include <QColor>
#include <QWidget>

#include <optional>

namespace tolvane {

// Green #318843 when no hint is critical; `errorColor` when one is urgent
// for the viewer; else #008EA8.
QColor appointmentIndicatorsColor(const QList<AppointmentIndicator>& indicators, const AppointmentWithDetails& item,
                                  const IndicatorViewer& viewer, const QColor& errorColor);
// The urgent hints when there are any, else the critical ones, else every
// hint but the note plus one for an appointment created in the last 180
// minutes that did not end before today.
int appointmentIndicatorCount(const QList<AppointmentIndicator>& indicators, const AppointmentWithDetails& item,
                              const IndicatorViewer& viewer);

// The task row of one hint: its icon and colour, the short label as the
// title with the reason below (or `subtitle`), and the buttons.
ui::NoticeRowParams appointmentHintRow(const AppointmentHintActions& actions, const AppointmentIndicator& indicator,
                                       const AppointmentWithDetails& item, const IndicatorViewer& viewer,
                                       bool onDark, const QColor& errorColor,
                                       std::optional<QString> subtitle = std::nullopt);

struct AppointmentHintsPanelParams {
  AppointmentWithDetails appointment;
  IndicatorViewer viewer;
  AppointmentHintActions actions;
};

class AppointmentHintsPanel : public QWidget {
  Q_OBJECT
 public:
  explicit AppointmentHintsPanel(AppointmentHintsPanelParams params, QWidget* parent = nullptr);
  const QList<AppointmentIndicator>& indicators() const { return indicators_; }
  QColor panelColor() const { return color_; }
  bool urgent() const { return urgent_; }
  int count() const { return count_; }

 private:
  QList<AppointmentIndicator> indicators_;
  QColor color_;
  bool urgent_ = false;
  int count_ = 0;
};

}  // namespace tolvane
