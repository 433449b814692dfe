#pragma once
// The onboarding gate: a shell layer above the routed content that lays the
// first-start wizard over the application while the practice still has to
// be set up or this device has not accepted the current privacy text.
//
// OnboardingGateViewModel keeps the gate's fields (its state record) current
// from its sources (practice row, therapists, the synchronisation's two
// flags, sign-in events, the restart counter) and marks a practice that
// already works with therapists as set up; every decision is a rule of
// OnboardingGateRules.h. The gate is told only of changed fields.
// OnboardingGate only listens and rebuilds: a new page (and controller)
// whenever the page key changes. Subscriptions start at the first show.
// UI thread only.

#include "core/StateHolder.h"
#include "core/Stream.h"
#include "model/Office.h"
#include "onboarding/OnboardingGateRules.h"
#include "ui/BaseViewModel.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace tolvane {
class ServiceLocator;
}  // namespace tolvane

namespace tolvane::onboarding {

class OnboardingGateViewModel : public ui::BaseViewModel<GateFields> {
  Q_OBJECT

 public:
  struct Sources {
    Stream<std::optional<Office>> office = Stream<std::optional<Office>>::empty();
    // Whether the practice's therapist list is not empty, per delivery.
    Stream<bool> hasTherapists = Stream<bool>::empty();
    // Whether the local therapist table holds a therapist now: read when
    // the first load ends, since the list above follows the table only
    // after its debounce and would tell a practice with therapists that it
    // has none for that moment.
    std::function<bool()> therapistsStored;
    // The synchronisation's flags; null: not followed.
    StateHolder<bool>* initialLoadFinished = nullptr;
    StateHolder<bool>* newPractice = nullptr;
    // Sign-in events (true for a sign-in, false for any other event).
    Stream<bool> authEvents = Stream<bool>::empty();
    std::function<bool()> signedIn;
    std::function<bool()> privacyNeeded;
    // Marks the practice as set up; errors are ignored.
    std::function<QCoro::Task<void>()> markCompleted;
    // Opens the calendar after a fresh demo seeding.
    std::function<void()> openCalendar;
    // Reads the practice's start mode into the demo flag; run when the
    // practice row first arrives after a start or a sign-in.
    std::function<void()> readStartMode;
    // Clears the demo flag at a sign-in, until the new practice's mode is read.
    std::function<void()> clearDemoFlag;
    // Offers the calendar's start video after a finished set-up wizard.
    std::function<void()> offerStartVideo;
  };
  static Sources sourcesFrom(ServiceLocator& locator);

  explicit OnboardingGateViewModel(Sources sources, QObject* parent = nullptr);
  ~OnboardingGateViewModel() override;

  // Subscribes and asks the privacy consent once; later calls, and calls
  // after dispose, do nothing.
  void start();
  const GateFields& fields() const { return state(); }
  // The wizard reported its end.
  // `setUp`: the ended page held the set-up steps (then the start video is
  // offered); none: read from the current fields.
  void onOnboardingFinished(std::optional<bool> setUp = std::nullopt);
  int marksWritten() const { return marks_; }

 private:
  void checkAutoCompletion();
  // `f` with the therapists of the local table, once the first load ended.
  GateFields withStoredTherapists(GateFields f) const;
  void onRestart();

  Sources sources_;
  // Beside the state, as nothing draws them.
  bool started_ = false;
  bool startModeRead_ = false;
  int marks_ = 0;
};

class OnboardingGate : public QWidget {
  Q_OBJECT

 public:
  // Builds the page for the inputs; it calls `onFinished` at the wizard's end.
  using PageFactory = std::function<QWidget*(const PageInputs& inputs, std::function<void()> onFinished, QWidget* parent)>;

  OnboardingGate(OnboardingGateViewModel::Sources sources, PageFactory pages, QWidget* parent = nullptr);

  OnboardingGateViewModel& model() { return *model_; }
  QWidget* page() const { return page_; }
  QString pageKey() const { return key_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();

  OnboardingGateViewModel* model_;
  PageFactory pages_;
  QPointer<QWidget> page_;
  QString key_;
  // The shown page reported its end: the completion run that follows it
  // (it holds onboardingSaving too) no longer keeps the page.
  bool pageFinished_ = false;
  Subscription savingSub_;
};

// Registers the gate as the shell's onboarding layer (once).
void installOnboardingGate();

}  // namespace tolvane::onboarding
