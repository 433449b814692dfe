#pragma once
// The page of `PatientSelectionRoute` ("Patientenauswahl"): the patient
// table of the list page without badges, with a back button, and a row
// leads on: to the manual invoice, the waitlist entry, planning for the
// patient, or the booking of the preselected calendar slot (one booking at
// a time). "Patient erstellen" opens the new-patient wizard with the slot.
// UI thread only.

#include "patients/list/PatientListWidgets.h"
#include "patients/list/PatientSelectionViewModel.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/RouteObject.h"
#include "ui/ViewModelPage.h"

#include <QCoro/QCoroTask>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace tolvane::ui {
class AppSearchField;
class ListTableHeader;
}  // namespace tolvane::ui

namespace tolvane::patients {

class EmptyListNotice;

class PatientSelectionPage : public ui::ViewModelPageOf<PatientSelectionViewModel> {
  Q_OBJECT
 public:
  PatientSelectionPage(ServiceLocator& locator, shell::PatientSelectionRouteArgs args,
                       PatientSelectionViewModel::Sources sources, QWidget* parent = nullptr);

  // A row: by the mode the page was opened in.
  void selectPatient(const Shared<PatientWithDetails>& patient);
  // "Patient erstellen" and Enter without a match.
  void createPatientForSlot();
  void submitSearch();

  ui::ListTableHeader* tableHeader() const { return header_; }
  PatientRowsView* rowsView() const { return rows_; }
  ui::AppSearchField* searchField() const { return search_; }
  PatientFilterBar* filterBar() const { return filterBar_; }
  QString emptyText() const;

  // Where the page goes (tests record them); defaults: the navigator.
  std::function<void(const shell::RouteObject&)> pushRoute;
  std::function<void(const shell::RouteObject&)> replaceRoute;
  // The slot booking; default: startBookingForPatient.
  std::function<QCoro::Task<void>(const Patient&, DateTime start, qint64 therapistId)> bookSlot;
  // Planning without a slot; default: openPatientWizard.
  std::function<void(const PatientWithDetails&)> planFor;

 protected:
  void render() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<void> bookOnce(Shared<PatientWithDetails> patient);
  QWidget* buildEntry(int index, QWidget* parent);

  ServiceLocator& locator_;
  shell::PatientSelectionRouteArgs args_;
  ui::AppSearchField* search_ = nullptr;
  QWidget* createTop_ = nullptr;
  QWidget* createBottom_ = nullptr;
  QVBoxLayout* filterHost_ = nullptr;
  QVBoxLayout* headerHost_ = nullptr;
  ui::ListTableHeader* header_ = nullptr;
  std::optional<bool> headerWithTherapist_;
  EmptyListNotice* empty_ = nullptr;
  PatientRowsView* rows_ = nullptr;
  PatientFilterBar* filterBar_ = nullptr;
  bool withTherapist_ = false;
};

}  // namespace tolvane::patients
