#pragma once
// The two tables of the patient's tab "Rezepte / Termine":
// `PatientPrescriptionList` (a prescription row opens the prescription
// page) and `PatientAppointmentList` (a row opens the appointment page).
// They take everything from the patient page and keep only their sort
// choice; every new input sorts and builds the rows again. UI thread only.

#include "prescriptionviews/PatientListRows.h"
#include "ui/theme/Icons.h"

#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace tolvane {
namespace shell {
struct RouteObject;
}
namespace ui {
class AppIcon;
class ListTableHeader;
class ListTableRow;
}  // namespace ui

// What the tables need from outside: the current time and the way to open a route.
struct PatientListHooks {
  std::function<DateTime()> now;                                  // default: DateTime::now
  std::function<void(const shell::RouteObject&)> pushRoute;       // default: the window's navigator
};

class PatientListTable : public QWidget {
  Q_OBJECT
 public:
  ui::ListTableHeader* header() const { return header_; }
  QList<ui::ListTableRow*> rowWidgets() const { return rowWidgets_; }
  const TableSort& sort() const { return sort_; }
  const PatientListInputs& inputs() const { return inputs_; }
  void setInputs(PatientListInputs inputs);

 protected:
  PatientListTable(PatientListHooks hooks, TableSort initial, QString emptyText, ui::IconGlyph emptyIcon,
                   QWidget* parent);
  DateTime now() const;
  void open(const shell::RouteObject& route);
  void setColumns(const QList<ListColumn>& columns);
  void setRows(const QList<QWidget*>& rows);
  // A thin divider between two rows (the appointment table's).
  void setDividedRows(bool divided) { dividedRows_ = divided; }
  virtual void rebuild() = 0;
  // The column set changes with the inputs (the prescription table's type column).
  virtual QList<ListColumn> columnsFor(const PatientListInputs& inputs) const = 0;

  PatientListInputs inputs_;
  TableSort sort_;

 private:
  PatientListHooks hooks_;
  QList<ListColumn> columns_;
  QVBoxLayout* layout_;
  ui::ListTableHeader* header_ = nullptr;
  QLabel* empty_;
  ui::AppIcon* emptyIcon_ = nullptr;
  QWidget* rowsBox_;
  QVBoxLayout* rowsLayout_;
  QList<ui::ListTableRow*> rowWidgets_;
  QList<QWidget*> dividers_;
  bool dividedRows_ = false;
};

class PatientPrescriptionList : public PatientListTable {
  Q_OBJECT
 public:
  explicit PatientPrescriptionList(PatientListHooks hooks = {}, QWidget* parent = nullptr);
  const QList<PrescriptionListRow>& rows() const { return rows_; }

 protected:
  void rebuild() override;
  QList<ListColumn> columnsFor(const PatientListInputs& inputs) const override;

 private:
  QList<PrescriptionListRow> rows_;
};

class PatientAppointmentList : public PatientListTable {
  Q_OBJECT
 public:
  explicit PatientAppointmentList(PatientListHooks hooks = {}, QWidget* parent = nullptr);
  const QList<AppointmentListRow>& rows() const { return rows_; }

 protected:
  void rebuild() override;
  QList<ListColumn> columnsFor(const PatientListInputs& inputs) const override;

 private:
  QList<AppointmentListRow> rows_;
};

}  // namespace tolvane
