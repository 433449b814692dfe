#pragma once
// The reports of a prescription's treatments: first the treatments whose
// report is still missing (each opens the report editor), then one card per
// written report, or "Noch keine Berichte" with a way to write the first.
// Read-only; writing always goes through the report editor. UI thread only.

#include "core/DateTime.h"
#include "model/Appointment.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvane {

struct PrescriptionReportsListParams {
  QList<AppointmentWithDetails> appointments;
  // The appointment page's own appointment, marked in the list.
  std::optional<qint64> currentAppointmentId;
  // "Bericht für diesen Termin erstellen" (only on the appointment page).
  std::function<void()> createForCurrent;
  // Opens the report editor of one appointment.
  std::function<void(const AppointmentWithDetails&)> openReport;
  DateTime now = DateTime::now();
};

// "05.02.2025 09:00 · dieser Termin" for an entry of the missing reports.
QString missingReportEntryTitle(const AppointmentWithDetails& appointment, bool current);
// "Anna Alt · verfasst am 05.02.2025 10:15 · dieser Termin".
QString reportCardSubtitle(const AppointmentWithDetails& appointment, bool current);

class PrescriptionReportsList : public QWidget {
  Q_OBJECT
 public:
  explicit PrescriptionReportsList(PrescriptionReportsListParams params, QWidget* parent = nullptr);
  void setParams(PrescriptionReportsListParams params);

 private:
  void rebuild();
  PrescriptionReportsListParams params_;
  QVBoxLayout* column_ = nullptr;
};

}  // namespace tolvane
