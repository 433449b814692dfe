#pragma once
// The calendar's list mode ("Alle Termine"): every coming appointment of
// the calendar's therapists and search, grouped by day, with the export of
// the shown list as a CSV file. Registered with the calendar as its list
// body; writes the listed count into the calendar's notifier after the
// frame and clears it when it goes. UI thread only.

#include "core/Stream.h"
#include <QCoro/QCoroTask>
#include "model/StoredEnums.h"
#include "planning/list/AppointmentListRules.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QPushButton;

namespace tolvane {
class ServiceLocator;
}

namespace tolvane {

class AppointmentListView;
class AppointmentPrintService;
class CalendarListHost;

class AllAppointmentsPage : public QWidget {
  Q_OBJECT
 public:
  // Without a print service the list offers no "Drucken".
  AllAppointmentsPage(CalendarListHost& calendar, Stream<SharedList<AppointmentWithDetails>> appointments,
                      QWidget* parent = nullptr, std::shared_ptr<AppointmentPrintService> printer = nullptr);
  ~AllAppointmentsPage() override;
  const AppointmentRows& listed() const { return listed_; }
  QPushButton* exportButton() const { return export_; }
  QPushButton* printButton() const { return print_; }  // none without a print service
  QWidget* actionBar() const { return bar_; }
  bool isPrinting() const { return printing_; }
  // Saves the listed appointments; true when written.
  QCoro::Task<bool> exportCsv();
  // Prints the listed appointments with the calendar's search and
  // therapists; a second start while one runs does nothing.
  QCoro::Task<void> printList();

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void render();
  void placeButtons();

  CalendarListHost& calendar_;
  Subscription appointments_;
  Subscription insuranceScope_;
  bool loaded_ = false;
  UpcomingAppointmentsMemo memo_;
  AppointmentRows listed_;  // the memo's rows, shared
  AppointmentListView* list_ = nullptr;
  QWidget* bar_ = nullptr;  // the frosted panel that holds the buttons
  QPushButton* export_ = nullptr;
  std::shared_ptr<AppointmentPrintService> printer_;
  QPushButton* print_ = nullptr;
  bool printing_ = false;
};

// One listed appointment as the page shows it: the time block ("09:00 –
// 09:30" over "30 Min.") and, on the therapist's colour, the patient, the
// treatments (short names and the full ones as tooltip when compact; "Keine
// Behandlung hinterlegt" in italics without any), the therapist and the
// appointment's state badge. Compact: the time above the card, the card's
// lines one under the other; else side by side in fixed columns. In a
// practice that treats both statutory and private patients, a white circle
// with the insurance letter stands before the name of every patient who is
// not statutory ("P", "?"), its label as tooltip.
// The time block tells the help assistant the day, the times and the length;
// the card says what `cardHelp` gives (the calendar's description).
QWidget* buildAllAppointmentsRow(const Shared<AppointmentWithDetails>& item, const DateTime& now, bool compact,
                                 std::optional<InsuranceScope> scope = std::nullopt, const QString& cardHelp = QString());

}  // namespace tolvane
