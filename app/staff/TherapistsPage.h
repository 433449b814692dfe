#pragma once
// The therapists page (TherapistsRoute, "Therapeuten" of the main menu): the
// search header with the filter row and "Therapeut erstellen", and the
// therapists as cards (wide) or tiles (portrait, the search bar at the
// bottom). Opens the detail page of a therapist or of a new one.
// UI thread only.

#include "staff/TherapistsCubit.h"
#include "ui/ViewModelPage.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class QVBoxLayout;

namespace tolvane::ui {
class AppButton;
class TextController;
}  // namespace tolvane::ui

namespace tolvane::staff {

struct TherapistDetailTarget {
  Shared<TherapistWithDetails> therapist;  // none: a new therapist
  QList<Shared<TherapistWithDetails>> existingTherapists;
  int initialTab = 0;
};

class TherapistsPage : public ui::ViewModelPageOf<TherapistsCubit> {
  Q_OBJECT
 public:
  TherapistsPage(ServiceLocator& locator, TherapistsCubit::Sources sources, QWidget* parent = nullptr);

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

// Pushes TherapistDetailRoute from `from`.
void pushTherapistDetail(const QWidget* from, const TherapistDetailTarget& target);

// Opens the page of the therapist with `therapistId` from the first list of
// therapists that arrives within 5 seconds; nothing without one, nothing
// for an id the list does not hold, nothing once `context` is gone.
QCoro::Task<void> showTherapistDetailById(QPointer<QWidget> context, qint64 therapistId);
// The same over a given list, opening through `open`.
QCoro::Task<void> showTherapistDetailById(QPointer<QWidget> context, qint64 therapistId, Stream<TherapistItems> therapists,
                                          std::function<void(const QWidget*, const TherapistDetailTarget&)> open,
                                          std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

}  // namespace tolvane::staff
