#pragma once
// A fixed picture of one morning of the demo practice's calendar for the
// welcome page: two sample therapists and their appointments, built from
// constants and drawn with the calendar's tile painter. No state, no data.

#include "core/DateTime.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

namespace tolvane {
struct AppointmentWithDetails;
}

namespace tolvane::onboarding {

// The next working day after `now`'s date (local midnight): tomorrow, moved
// on over Saturday and Sunday.
DateTime demoPreviewDay(const DateTime& now);
// "Mo., 9. März" and the like ("EE, d. MMM" in German).
QString demoPreviewDayText(const DateTime& day);
// The sample appointments of the shown day, therapist by therapist.
QList<std::shared_ptr<const AppointmentWithDetails>> demoPreviewAppointments(const DateTime& day);
// The two column titles, in therapist order.
QStringList demoPreviewTherapistNames();

class DemoCalendarPreview : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTimeAxisWidth = 44;
  static constexpr int kGridHeight = 240;  // 08:00 to 12:00, 60 px per hour

  explicit DemoCalendarPreview(const DateTime& now, QWidget* parent = nullptr);
  DateTime shownDay() const { return day_; }
  // The grid's rectangle (without the time axis) in widget coordinates.
  QRect gridRect() const;
  // The rectangle of a therapist's column (0 or 1) inside the grid.
  QRectF columnRect(int column) const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DateTime day_;
  QList<std::shared_ptr<const AppointmentWithDetails>> items_;
};

}  // namespace tolvane::onboarding
