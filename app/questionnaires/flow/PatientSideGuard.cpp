#include "questionnaires/flow/PatientSideGuard.h"

#include "access/AccessSessionService.h"
#include "core/ServiceLocator.h"
#include "ui/feedback/Popovers.h"
#include "ui/feedback/ToastHoldBack.h"
#include "ui/routes/Routes.h"

#include <QCloseEvent>
#include <QEvent>
#include <QStackedWidget>
#include <QTimer>

namespace tolvane::questionnaires {

bool lockDeviceAfterQuestionnaire(access::AccessSessionService* access) {
  if (!access) return false;
  access->autoLock();
  return access->current().locked;
}

namespace {
constexpr const char* kPatientSideProperty = "tolPatientSide";
}  // namespace

bool isOnPatientSidePage(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (w->property(kPatientSideProperty).toBool()) return true;
  return false;
}

void holdBackStaffToastsDuringRuns(ServiceLocator& locator) {
  ui::setToastHoldBack([&locator](const QWidget* context) {
    if (!locator.isRegistered<access::AccessSessionService>()) return false;
    if (!locator.get<access::AccessSessionService>()->current().questionnaireActive) return false;
    return !isOnPatientSidePage(context);
  });
}

PatientSideGuard::PatientSideGuard(QWidget* page, access::AccessSessionService* access,
                                   std::function<void()> onExitAttempt, std::function<void()> onRemoved)
    : QObject(page),
      page_(page),
      access_(access),
      onExitAttempt_(std::move(onExitAttempt)),
      onRemoved_(std::move(onRemoved)) {
  page->installEventFilter(this);
  page->setProperty(kPatientSideProperty, true);
  // Back and Escape reach the page through its pop check: it never lets go.
  QPointer<PatientSideGuard> self(this);
  ui::setPopCheck(page, [self] {
    if (self && self->onExitAttempt_) {
      // After the refusal: the exit handler may open a dialog of its own.
      QTimer::singleShot(0, self, [self] {
        if (self && self->onExitAttempt_ && !self->ended_) self->onExitAttempt_();
      });
    }
    return false;
  });
}

PatientSideGuard::~PatientSideGuard() {
  if (!ended_ && !removedHandled_) {
    removedHandled_ = true;
    // The page is being destroyed: only the lock is safe to run now.
    if (access_ && registered_) lockDeviceAfterQuestionnaire(access_);
  }
  if (registered_ && access_) access_->updateIfRegistered(false);
}

bool PatientSideGuard::eventFilter(QObject* watched, QEvent* event) {
  if (watched == page_ && event->type() == QEvent::Show && !registered_) {
    registered_ = true;
    if (access_) access_->updateIfRegistered(true);
    // Whatever the staff had open stays out of the patient's sight.
    ui::hideOpenPopovers();
    window_ = page_->window();
    if (window_ && window_ != page_) window_->installEventFilter(this);
  } else if (watched == page_ && event->type() == QEvent::Hide) {
    // A navigator that removes its top page hides it after taking it out.
    if (auto* stack = qobject_cast<QStackedWidget*>(page_->parentWidget()); stack && stack->indexOf(page_) < 0)
      removed();
  } else if (watched == window_ && event->type() == QEvent::Close && page_ && page_->isVisible() && !ended_) {
    // The window's close control does not end a patient's run.
    event->ignore();
    if (onExitAttempt_) onExitAttempt_();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void PatientSideGuard::removed() {
  if (removedHandled_) return;
  removedHandled_ = true;
  if (ended_) return;
  if (onRemoved_) {
    onRemoved_();
  } else {
    lockDeviceAfterQuestionnaire(access_);
  }
}

}  // namespace tolvane::questionnaires
