#pragma once
// The appointments of one prescription ("Termine" of the prescription
// page): the header with the booked units, the warnings and the summary,
// one row per appointment (the cancelled ones struck through) with its
// status, "Doppeltermin" and "Bericht fehlt", the selection while the
// prescription is not billed, the empty state "Noch keine Termine" and the
// button that plans the missing appointments. Sorting lives here and starts
// by date, ascending. UI thread only.

#include "prescriptions/PrescriptionDetailViewModel.h"
#include "prescriptions/PrescriptionPageRules.h"

#include <QWidget>

#include <functional>
#include <optional>

class QColor;
class QLabel;
class QVBoxLayout;

namespace tolvane::shell {
struct RouteObject;
}
namespace tolvane::ui {
class CheckboxRow;
class ListTableHeader;
class ListTableRow;
}  // namespace tolvane::ui

namespace tolvane {

struct PrescriptionAppointmentsOptions {
  // The appointment the page was opened from (its row is marked).
  std::optional<qint64> currentAppointmentId;
  std::function<void()> onCurrentAppointment;
  // None: pushed from the section's place.
  std::function<void(const shell::RouteObject&)> pushRoute;
  // The table's width rule for the therapist column (the window's width).
  std::function<int()> windowWidth;
};

class PrescriptionAppointmentsSection : public QWidget {
  Q_OBJECT
 public:
  PrescriptionAppointmentsSection(PrescriptionDetailViewModel& viewModel, PrescriptionAppointmentsOptions options = {},
                                  QWidget* parent = nullptr);

  // The rows in the shown order.
  QList<Shared<AppointmentWithDetails>> sortedRows() const;
  QList<ui::ListTableRow*> rows() const { return rows_; }
  QLabel* titleLabel() const { return title_; }
  QLabel* summaryLabel() const { return summary_; }
  QLabel* emptyLabel() const { return empty_; }
  QWidget* planButton() const { return plan_; }
  ui::CheckboxRow* selectAllBox() const { return selectAll_; }
  RxSortColumn sortColumn() const { return sortColumn_; }
  bool ascending() const { return ascending_; }
  void sortBy(RxSortColumn column, bool ascending);
  // "Fehlende Termine planen": the finder for this prescription.
  void planMissingAppointments();
  void openReport(const Appointment& appointment);
  void refresh();

 private:
  void open(const shell::RouteObject& route);
  QWidget* buildHeader(const RxAppointmentsSummary& summary, const QList<Shared<AppointmentWithDetails>>& rows,
                       AppointmentSelection* selection, bool showTherapist, const QColor& calm);
  ui::ListTableRow* buildRow(const Shared<AppointmentWithDetails>& item, const DateTime& now,
                             AppointmentSelection* selection, bool showTherapist);
  QWidget* statusPills(const Appointment& appointment, const DateTime& now);
  PrescriptionDetailViewModel& viewModel_;
  PrescriptionAppointmentsOptions options_;
  QVBoxLayout* column_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* summary_ = nullptr;
  QLabel* empty_ = nullptr;
  QWidget* plan_ = nullptr;
  ui::CheckboxRow* selectAll_ = nullptr;
  QList<ui::ListTableRow*> rows_;
  RxSortColumn sortColumn_ = RxSortColumn::date;
  bool ascending_ = true;
};

}  // namespace tolvane
