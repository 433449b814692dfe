#pragma once
// The page of `PatientsRoute` (the "patienten" area): the practice's
// patients as a sortable table on landscape windows and as a compact
// two-column list on portrait ones, with the search bar that also creates
// ("Patient erstellen", Ctrl+N, Enter without a match), the filter bar and
// the attention badges. A click opens the patient page on the tab that needs
// attention. Everything it shows comes from PatientsViewModel. UI thread only.

#include "patients/list/PatientListWidgets.h"
#include "patients/list/PatientsViewModel.h"
#include "shell/routing/RouteObject.h"
#include "ui/ViewModelPage.h"

#include <QPointer>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace tolvane::ui {
class FloatingHeaderPage;
class ListTableHeader;
class SearchAddBar;
class SearchAddRow;
}  // namespace tolvane::ui

namespace tolvane::patients {

class PatientFilterBar;
class EmptyListNotice;
class PatientRowsView;

class PatientsPage : public ui::ViewModelPageOf<PatientsViewModel> {
  Q_OBJECT
 public:
  PatientsPage(ServiceLocator& locator, PatientsViewModel::Sources sources, QWidget* parent = nullptr);
  ~PatientsPage() override;

  // "Patient erstellen", Ctrl+N: the wizard with the search text as typed,
  // then the field is cleared.
  void createPatientFromSearch();
  // Enter in the search field: creates only when the list has arrived,
  // nothing matches and the text is not blank.
  void submitSearch();
  // A row or tile: the tab that needs attention, then the patient page.
  void openPatientFromList(const Shared<PatientWithDetails>& patient);
  // The three counts of a patient's badge and click.
  PatientAttention attentionOf(const PatientWithDetails& patient) const;

  bool portrait() const { return portrait_; }
  ui::ListTableHeader* tableHeader() const { return header_; }
  PatientRowsView* rowsView() const;
  PatientFilterBar* filterBar() const { return filterBar_; }
  QWidget* searchBar() const;
  QString emptyText() const;
  int panelHeight() const { return panelHeight_; }

  // Where the routes go (tests record them); default: the navigator.
  std::function<void(const shell::RouteObject&)> openRoute;

 protected:
  void render() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void renderLandscape(const PatientsState& s);
  void renderPortrait(const PatientsState& s);
  PatientFilterBarInputs filterInputs(const PatientsState& s, bool withClose);
  void measurePanel();
  QWidget* buildEntry(int index, QWidget* parent, bool tile);

  QWidget* landscape_ = nullptr;
  ui::SearchAddRow* searchRow_ = nullptr;
  QVBoxLayout* filterHost_ = nullptr;
  ui::FloatingHeaderPage* tableFrame_ = nullptr;
  QWidget* tableBody_ = nullptr;
  ui::ListTableHeader* header_ = nullptr;
  std::optional<bool> headerWithTherapist_;
  EmptyListNotice* empty_ = nullptr;
  PatientRowsView* rows_ = nullptr;

  QWidget* portraitBox_ = nullptr;
  QWidget* portraitHeader_ = nullptr;
  EmptyListNotice* portraitEmpty_ = nullptr;
  PatientRowsView* tiles_ = nullptr;
  QWidget* panel_ = nullptr;
  QVBoxLayout* panelFilterHost_ = nullptr;
  ui::SearchAddBar* compactSearch_ = nullptr;
  int panelHeight_ = 0;

  PatientFilterBar* filterBar_ = nullptr;
  bool portrait_ = false;
  bool withTherapist_ = false;
};

}  // namespace tolvane::patients
