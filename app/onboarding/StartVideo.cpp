#include "onboarding/StartVideo.h"

#include "access/AccessSessionService.h"
#include "access/OneTimeHints.h"
#include "access/session/CalendarVideoOffer.h"
#include "core/ServiceLocator.h"
#include "data/sync/SyncProgress.h"
#include "shell/PreferenceStore.h"
#include "ui/guide/FeatureHint.h"

#include <QApplication>
#include <QWidget>

namespace tolvane::onboarding {

namespace {
StartVideoDialog& dialogSlot() {
  static StartVideoDialog dialog;
  return dialog;
}

QWidget* rootWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->isWindow() && !w->parentWidget()) return w;
  return nullptr;
}
}  // namespace

void registerStartVideoDialog(StartVideoDialog dialog) { dialogSlot() = std::move(dialog); }
const StartVideoDialog& startVideoDialog() { return dialogSlot(); }

QCoro::Task<void> offerStartVideo(ServiceLocator& locator) {
  // No video yet: no offer, and the flag stays unset for the day it exists.
  if (!startVideoDialog() || !locator.isRegistered<shell::PreferenceStore>()) co_return;
  std::weak_ptr<access::AccessSessionService> session;
  if (locator.isRegistered<access::AccessSessionService>()) session = locator.get<access::AccessSessionService>();
  const std::shared_ptr<access::OneTimeHints> hints = access::oneTimeHintsOf(locator);
  std::weak_ptr<SyncProgressNotifier> progress;
  if (locator.isRegistered<SyncProgressNotifier>()) progress = locator.get<SyncProgressNotifier>();
  access::CalendarVideoOffer offer;
  offer.hints = hints.get();
  offer.blockerUp = [progress, session] {
    const auto p = progress.lock();
    const auto s = session.lock();
    return (p && p->isActive()) || (s && s->current().locked);
  };
  offer.rootContext = &rootWindow;
  // The wizard's hold on the guide's bubbles and cards ends with its page;
  // the offer keeps them back itself until its dialog has closed.
  offer.suspendGuideHints = [] { ui::FeatureHints::instance().suppress(); };
  offer.resumeGuideHints = [] { ui::FeatureHints::instance().release(); };
  offer.showDialog = startVideoDialog();
  co_await access::offerCalendarVideo(std::move(offer));  // `hints` held for the offer's length
}

}  // namespace tolvane::onboarding
