#pragma once
// The therapists page (TherapistsRoute, "Therapeuten" of the main menu): the
// search header with the filter row and "Therapeut erstellen", and the
// therapists as cards (wide) or tiles (portrait, the search bar at the
// bottom). Opens the detail page of a therapist or of a new one.
// UI thread only.

#include "hooks/TherapistOpening.h"
#include "staff/TherapistsViewModel.h"
#include "ui/ViewModelPage.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class QVBoxLayout;

namespace tolvane::ui {
class AppButton;
class TextController;
}  // namespace tolvane::ui

namespace tolvane::staff {

// The detail page's target and its openers (scheduling/TherapistOpening.h),
// which the pages of other areas use too.
using tolvane::TherapistDetailTarget;
using tolvane::pushTherapistDetail;
using tolvane::showTherapistDetailById;

class TherapistsPage : public ui::ViewModelPageOf<TherapistsViewModel> {
  Q_OBJECT
 public:
  TherapistsPage(ServiceLocator& locator, TherapistsViewModel::Sources sources, QWidget* parent = nullptr);

  ui::TextController* searchText() const { return search_; }
  // The cards or tiles shown now, in order.
  QList<QWidget*> shownEntries() const;
  QString emptyText() const;
  bool offersCreate() const;
  bool filterRowShown() const;
  bool portrait() const { return portrait_; }
  void openNewTherapist();
  void openTherapist(const Shared<TherapistWithDetails>& therapist);
  // Where the pages go (tests record them); default: the navigator.
  std::function<void(const QWidget* from, const TherapistDetailTarget& target)> openDetail;

 protected:
  void render() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* buildGrid(const TherapistsState& s);
  ui::TextController* search_;
  QWidget* header_ = nullptr;
  QWidget* filterRow_ = nullptr;
  QWidget* bottomBar_ = nullptr;
  QList<QPointer<QWidget>> createButtons_;
  QVBoxLayout* bodyHost_ = nullptr;
  QPointer<QWidget> grid_;
  QList<QWidget*> entries_;
  QString emptyText_;
  bool portrait_ = false;
};

}  // namespace tolvane::staff
