#pragma once
// The calendar's list mode ("Alle Termine"): every coming appointment of
// the calendar's therapists and search, grouped by day, with the export of
// the shown list as a CSV file. Registered with the calendar as its list
// body; writes the listed count into the calendar's notifier after the
// frame and clears it when it goes. UI thread only.

#include "core/Stream.h"
#include <QCoro/QCoroTask>
#include "planning/list/AppointmentListRules.h"

#include <QWidget>
#include <functional>

class QPushButton;

namespace tolvane {

class AppointmentListView;
class CalendarListHost;

class AllAppointmentsPage : public QWidget {
  Q_OBJECT
 public:
  AllAppointmentsPage(CalendarListHost& calendar, Stream<SharedList<AppointmentWithDetails>> appointments,
                      QWidget* parent = nullptr);
  ~AllAppointmentsPage() override;
  const AppointmentRows& listed() const { return listed_; }
  QPushButton* exportButton() const { return export_; }
  // Saves the listed appointments; true when written.
  QCoro::Task<bool> exportCsv();

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void render();

  CalendarListHost& calendar_;
  Subscription appointments_;
  bool loaded_ = false;
  UpcomingAppointmentsMemo memo_;
  AppointmentRows listed_;  // the memo's rows, shared
  AppointmentListView* list_ = nullptr;
  QPushButton* export_ = nullptr;
};

// One listed appointment as the page shows it: times, patient, therapist,
// treatments and status on the therapist's colour.
QWidget* buildAllAppointmentsRow(const Shared<AppointmentWithDetails>& item, const DateTime& now);

void registerAllAppointmentsPage();

}  // namespace tolvane
