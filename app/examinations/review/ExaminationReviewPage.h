#pragma once
// The review page on its route: edit mode (the form with the AI's marks,
// "Speichern") and view mode (the summary, "Bearbeiten", printing).
// UI thread only.

#include "examinations/review/ExaminationReviewViewModel.h"
#include "ui/ViewModelPage.h"

class QLabel;

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::ui {
class UnsavedChangesGuard;
}

namespace tolvane::examinations {

class ExaminationFormView;

class ExaminationReviewPage : public ui::ViewModelPageOf<ExaminationReviewViewModel> {
  Q_OBJECT
 public:
  ExaminationReviewPage(shell::ExaminationReviewRouteArgs args, ExaminationReviewDependencies deps,
                        QWidget* parent = nullptr);
  ~ExaminationReviewPage() override;
  ExaminationFormView* formView() const { return form_; }
  bool showsSummary() const { return shownViewMode_ == 1; }
  QCoro::Task<void> recordMore();

 protected:
  void render() override;

 private:
  void rebuild();
  void rebuildContent();
  void rebuildActions();
  void leave();
  QWidget* body_ = nullptr;
  QWidget* content_ = nullptr;
  ExaminationFormView* form_ = nullptr;
  QWidget* actions_ = nullptr;
  QLabel* title_ = nullptr;
  int shownViewMode_ = -1;
  int shownSerial_ = -1;
  int serial_ = 0;
  ui::UnsavedChangesGuard* guard_ = nullptr;
};

ExaminationReviewDependencies examinationReviewDependencies(ServiceLocator& locator);

}  // namespace tolvane::examinations
