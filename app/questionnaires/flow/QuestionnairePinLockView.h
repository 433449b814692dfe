#pragma once
// "Fragebogen beendet": what the lock shows in place of the staff list
// while the device waits for the practice's questionnaire PIN. It names
// nobody (neither the patient nor the team) and covers the whole lock
// layer. Four digits are checked as soon as they are typed; wrong PINs
// count and cool down (QuestionnairePinLockModel). The right PIN leaves
// the questionnaire lock, and the gate replaces this view by the staff's
// lock screen.
//
// UI thread only.

#include "questionnaires/flow/QuestionnairePin.h"
#include "questionnaires/flow/QuestionnairePinLock.h"

#include <QWidget>

#include <memory>
#include <optional>

class QLineEdit;

namespace tolvane::access {
class AccessSessionService;
class LockAttemptStore;
}  // namespace tolvane::access

namespace tolvane::ui {
class PinCells;
class ThemedText;
}  // namespace tolvane::ui

namespace tolvane::questionnaires {

class QuestionnairePinLockView : public QWidget {
  Q_OBJECT
 public:
  // `attempts` null: wrong PINs are not counted (nothing kept on the device).
  QuestionnairePinLockView(access::AccessSessionService& access, access::LockAttemptStore* attempts,
                           QWidget* parent = nullptr);
  ~QuestionnairePinLockView() override;

  QLineEdit* input() const { return input_; }
  std::optional<QString> errorText() const;
  // The check of four digits, as the entry runs it.
  void submit(const QString& pin);

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void mousePressEvent(QMouseEvent*) override;

 private:
  void onChanged();

  access::AccessSessionService& access_;
  std::shared_ptr<void> ownAttempts_;  // the records of a gate without them
  std::unique_ptr<QuestionnairePinLockModel> model_;
  QLineEdit* input_ = nullptr;
  ui::PinCells* cells_ = nullptr;
  ui::ThemedText* error_ = nullptr;
};

// The gate's view of the questionnaire lock (once, at start-up).
void registerQuestionnaireLockView();

}  // namespace tolvane::questionnaires
