#pragma once
// The calendar's start video, offered once per person and device after a
// set-up wizard was finished. The video and its dialog belong to the help
// centre: until it registers the dialog nothing is offered and the one-time
// flag stays unset, so the offer comes once the video exists.

#include <QCoro/QCoroTask>

#include <functional>

class QWidget;

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::onboarding {

// Shows the start-video dialog over `context` and ends when it closes.
using StartVideoDialog = std::function<QCoro::Task<void>(QWidget* context)>;
void registerStartVideoDialog(StartVideoDialog dialog);
const StartVideoDialog& startVideoDialog();

// Offers the video unless the acting person has had the offer; waits while
// the synchronisation card shows or the device is locked. Does nothing
// without a registered dialog.
QCoro::Task<void> offerStartVideo(ServiceLocator& locator);

}  // namespace tolvane::onboarding
