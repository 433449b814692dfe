#pragma once
// The recording screen: the examination form beside (or under) the
// dictation controls. Typing and tapping fill the form by hand; "Beenden"
// sends the dictation to the fill and moves on to the review with both.
// UI thread only.

#include "examinations/recording/ExaminationRecordingViewModel.h"
#include "shell/routing/RouteArgs.h"
#include "ui/ViewModelPage.h"

#include <QPointer>

class QLabel;

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::examinations {

class ExaminationFormHeader;
class ExaminationFormView;
class ExaminationRecordingControls;

// "mm:ss", from one hour on "h:mm:ss".
QString recordingTimeText(qint64 elapsedUs);
// "Höchstens 30 Minuten" while more than five minutes are left, then
// "Endet automatisch in m:ss".
QString recordingLimitText(qint64 elapsedUs, std::chrono::minutes maximum);

class ExaminationRecordingPage : public ui::ViewModelPageOf<ExaminationRecordingViewModel> {
  Q_OBJECT
 public:
  ExaminationRecordingPage(shell::ExaminationRecordingRouteArgs args, ExaminationRecordingDependencies deps,
                           QWidget* parent = nullptr);
  ~ExaminationRecordingPage() override;

  ExaminationRecordingControls* controls() const { return controls_; }
  // The leave question and, when confirmed, the way out.
  QCoro::Task<void> leave();
  QCoro::Task<void> finishAndGo();
  void continueWithoutAi();
  // Replaces closing the page and opening the review (tests).
  std::function<void(std::optional<shell::ExaminationReviewRouteArgs>)> onDone;

 protected:
  void render() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void goOn(std::optional<ExaminationFillResult> result);
  shell::ExaminationRecordingRouteArgs args_;
  ExaminationFormView* form_ = nullptr;
  ExaminationFormHeader* header_ = nullptr;
  ExaminationRecordingControls* controls_ = nullptr;
  QWidget* cancel_ = nullptr;
  bool fromReview_ = false;
};

ExaminationRecordingDependencies examinationRecordingDependencies(ServiceLocator& locator);

}  // namespace tolvane::examinations
