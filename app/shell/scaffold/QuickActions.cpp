/*
 * Runs the shortcuts that work from any screen. Those that change the screen first ask the page's
 * unsaved-changes guard and navigate only when it allows leaving. Help takes another path: it
 * leaves the page where it is, collects the screen's description, role and picture, and hands them
 * to the registered opener.
 */
#include "shell/scaffold/QuickActions.h"

#include "core/ServiceLocator.h"
#include "data/services/UsageEvents.h"
#include "shell/ProcessState.h"
#include "shell/routing/Navigator.h"
#include "ui/feedback/Dialog.h"

#include <QBuffer>
#include <QImage>
#include <QPointer>

namespace tolvane::shell {

// Can still return null when neither navigator exists, so callers check the result.
Navigator* quickActionRouter() {
  if (Navigator* navigator = appRouter().navigator()) return navigator;
  return rootNavigator();
}

QCoro::Task<bool> confirmLeaveUnsavedChanges() {
  const auto& slot = unsavedChangesGuard().current();
  if (!slot) co_return true;
  // A copy, because the slot may be changed while the callback or the dialog runs.
  const UnsavedChangesCheck check = *slot;
  if (!check.hasUnsavedChanges || !check.hasUnsavedChanges()) co_return true;
  if (!check.page) co_return true;
  ui::AppDialogParams params = ui::discardChangesDialogParams(check.discardChanges);
  auto question = ui::showAppDialog(check.page, std::move(params));
  const std::optional<bool> answer = co_await std::move(question);
  // A dialog closed without an answer counts as staying on the page.
  co_return answer.value_or(false);
}

namespace {

// Leaves the current screen when allowed, then navigates.
QCoro::Task<bool> leaveAndNavigate(RouteObject route) {
  auto check = confirmLeaveUnsavedChanges();
  const bool allowed = co_await std::move(check);
  if (!allowed) co_return false;
  // Looked up only after the wait, since the navigator may have changed while the question was
  // open.
  Navigator* navigator = quickActionRouter();
  if (!navigator) co_return false;
  navigator->navigate(std::move(route));
  co_return true;
}

QCoro::Task<void> toTab(RouteObject child) {
  auto task = leaveAndNavigate(MainScaffold({std::move(child)}));
  co_await std::move(task);
}

QCoro::Task<void> toRoute(RouteObject route) {
  auto task = leaveAndNavigate(std::move(route));
  co_await std::move(task);
}

}  // namespace

QCoro::Task<void> openAiScanner() { return toRoute(AiScannerRoute()); }
QCoro::Task<void> openPatients() { return toTab(PatientsRoute()); }
QCoro::Task<void> openWaitlist() { return toRoute(WaitlistRoute()); }

QCoro::Task<void> openCalendarToday() {
  auto task = leaveAndNavigate(MainScaffold({CalendarRoute()}));
  const bool went = co_await std::move(task);
  if (!went) co_return;
  // Counting up makes each request a new value, for example 4 becomes 5, so asking again with the
  // calendar already open is still a change.
  calendarTodayRequests().emit(calendarTodayRequests().state() + 1);
}

QCoro::Task<void> openAppointmentPlanner() {
  auto check = confirmLeaveUnsavedChanges();
  const bool allowed = co_await std::move(check);
  if (!allowed) co_return;
  // The source is set after leaving was allowed, so a refused leave does not mark a later action,
  // and before navigating, so it is already in place when the selection page opens.
  auto& locator = ServiceLocator::instance();
  if (locator.isRegistered<TrackingService>())
    locator.get<TrackingService>()->setPendingSource(QStringLiteral("calendar_planner"));
  if (Navigator* navigator = quickActionRouter()) navigator->navigate(PatientSelectionRoute());
}

QCoro::Task<void> openHelp() {
  // A panel the user set aside comes back; an open one stays as it is.
  const HelpPanelPresence& panel = helpPanelPresence();
  const bool panelOpen = panel.open && panel.open();
  if (panelOpen && panel.hidden && panel.hidden() && panel.showAgain) panel.showAgain();
  if (auto* access = scaffoldAccessSource(); access && access->isLocked()) co_return;
  // The flag covers the time in which the opener is still running and no panel reports itself
  // open; a second call then ends here.
  if (panelOpen || helpOpening()) co_return;
  QPointer<QWidget> context = quickActionRouter();
  if (!context) co_return;
  helpOpening() = true;
  // Clears the flag on every way out, including an exception; otherwise help could not be opened
  // again.
  struct ClearOnExit {
    ~ClearOnExit() { helpOpening() = false; }
  } clear;
  auto task = openHelpWithContext(context);
  co_await std::move(task);
}

QCoro::Task<void> openHelpWithContext(QWidget* contextWidget, HelpOptions options) {
  QPointer<QWidget> context = contextWidget;
  HelpOpenRequest request;
  request.screenDescription = currentScreenDescription();
  auto* access = scaffoldAccessSource();
  request.roleText = roleText(access ? access->role() : UserRole::therapist);
  // Taken before the opener runs, so the picture shows the screen the user asked about and not the
  // help itself.
  request.screenshotPng = captureScreenPng();
  if (!context) co_return;
  const HelpAssistantOpener opener = helpAssistantOpener();
  if (!opener) co_return;
  request.context = context;
  request.initialEntry = std::move(options.initialEntry);
  request.primaryColor = options.primaryColor;
  request.secondaryColor = options.secondaryColor;
  request.flag = options.flag;
  request.followUp = std::move(options.followUp);
  auto task = opener(std::move(request));
  co_await std::move(task);
}

std::optional<QByteArray> captureScreenPng(QWidget* root) {
  try {
    if (!root) {
      Navigator* navigator = quickActionRouter();
      root = navigator ? navigator->window() : nullptr;
    }
    if (!root || root->width() <= 0 || root->height() <= 0) return std::nullopt;
    constexpr double kRatio = 1.5;
    // A window of 800 x 600 gives an image of 1200 x 900 pixels; the ratio set below lets the
    // widget draw in its own coordinates and still fill it.
    QImage image(root->size() * kRatio, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return std::nullopt;
    image.setDevicePixelRatio(kRatio);
    // A new QImage holds uninitialised pixels, which would show wherever the widget paints
    // nothing.
    image.fill(Qt::transparent);
    root->render(&image);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return std::nullopt;
    return bytes;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace tolvane::shell
