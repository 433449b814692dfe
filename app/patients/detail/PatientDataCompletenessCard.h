#pragma once
// The card that tells which master-data fields of the patient are still
// empty (invoices and reminders need them) and leads into editing the
// missing one; once everything is filled it confirms that and goes.
//
// Visibility: a patient whose data were complete from the start never sees
// it. Once it has shown missing fields, complete data show the success
// form; outside edit mode a 2-second timer then lets it fade and collapse
// (ui::FadeCollapse); edit mode cancels that timer. Missing fields again
// bring it back. It follows the view model's state and the form's text
// controllers. The delayed focus after a tap (80 ms) and the clock of the
// fade are injectable. UI thread only.

#include "patients/detail/PatientDetailRules.h"

#include <QList>
#include <QTimer>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QLabel;
class QPushButton;

namespace tolvane::ui {
class CompletenessRing;
class FadeCollapse;
}  // namespace tolvane::ui

namespace tolvane::patients {

class PatientDetailViewModel;

struct CompletenessCardOptions {
  // Runs `task` `delayMs` later; unset: a single-shot timer on the card.
  std::function<void(int delayMs, std::function<void()> task)> later;
  // Milliseconds for the fade; unset: the wall clock.
  std::function<qint64()> nowMs;
};

// The form's texts and insurance type as the card reads them.
CompletenessInput completenessInputOf(const PatientDetailViewModel& viewModel);

class PatientDataCompletenessCard : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSuccessDelayMs = 2000;
  static constexpr int kFocusDelayMs = 80;
  static constexpr int kWideFrom = 700;

  explicit PatientDataCompletenessCard(PatientDetailViewModel& viewModel, CompletenessCardOptions options = {},
                                       QWidget* parent = nullptr);

  enum class Shown { nothing, incomplete, success, gone };
  Shown shown() const;
  const QList<RequiredFieldEntry>& entries() const { return entries_; }
  QTimer& successTimer() { return successTimer_; }
  ui::FadeCollapse* fade() const { return fade_; }
  // The chips of the missing entries, in order; the button (incomplete
  // outside edit mode only).
  QList<QWidget*> missingChips() const { return chips_; }
  QPushButton* completeButton() const { return button_; }
  // The success timer ran out (its timeout calls it).
  void successTimerElapsed();
  // A chip's or the button's tap: edit mode with the missing fields
  // marked, then the entry's field focused.
  void editMissing(RequiredField field);

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void refresh();
  void rebuildContent(int missing, int total);
  void arrange();

  PatientDetailViewModel& viewModel_;
  CompletenessCardOptions options_;
  QList<RequiredFieldEntry> entries_;
  bool wasIncomplete_ = false;
  QTimer successTimer_{this};
  ui::FadeCollapse* fade_ = nullptr;
  QWidget* content_ = nullptr;
  ui::CompletenessRing* ring_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* count_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QWidget* chipBox_ = nullptr;
  QBoxLayout* chipLayout_ = nullptr;
  QList<QWidget*> chips_;
  QPushButton* button_ = nullptr;
  QBoxLayout* main_ = nullptr;
  QBoxLayout* textRow_ = nullptr;
  bool wide_ = true;
};

}  // namespace tolvane::patients
