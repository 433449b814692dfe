#pragma once
// The rules every page in a patient's hands keeps: it counts as an open
// patient-side page from its first show until it goes (the access session
// then locks behind the questionnaire PIN), and it offers no way back to
// the staff's screens. Back, Escape (which reach the page's pop check) and
// the window's close control never leave it; they run the page's exit
// handler instead (nothing on the overview and the finish page, the step's
// abort question on a step). A page removed from its navigator without
// having ended on its own terms locks the device at once.
//
// UI thread only.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::access {
class AccessSessionService;
}

namespace tolvane::questionnaires {

// Locks the device after a patient's run: the access session's auto-lock
// (behind the questionnaire PIN while a patient-side page is open and the
// practice has one); whether the device is locked now. False without a
// session.
bool lockDeviceAfterQuestionnaire(access::AccessSessionService* access);

// Whether `widget` lies on a page in a patient's hands.
bool isOnPatientSidePage(const QWidget* widget);
// While a patient-side page is open, toasts of anything else are held back
// (the staff's work names other patients); once, at start-up. A run is
// what the access session of `locator` says at the moment a toast shows.
void holdBackStaffToastsDuringRuns(ServiceLocator& locator);

class PatientSideGuard : public QObject {
  Q_OBJECT
 public:
  // `onExitAttempt` runs for back, Escape and the window's close (empty:
  // nothing happens); `onRemoved` runs once when the page leaves its
  // navigator or is destroyed without `markEnded` (empty: the lock).
  PatientSideGuard(QWidget* page, access::AccessSessionService* access, std::function<void()> onExitAttempt,
                   std::function<void()> onRemoved = {});
  ~PatientSideGuard() override;

  // The page leaves on its own terms: its removal locks nothing more.
  void markEnded() { ended_ = true; }
  bool ended() const { return ended_; }
  bool registered() const { return registered_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void removed();

  QPointer<QWidget> page_;
  QPointer<access::AccessSessionService> access_;
  QPointer<QWidget> window_;
  std::function<void()> onExitAttempt_;
  std::function<void()> onRemoved_;
  bool registered_ = false;
  bool ended_ = false;
  bool removedHandled_ = false;
};

}  // namespace tolvane::questionnaires
