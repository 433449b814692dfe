#include "shell/routing/RoutePages.h"

#include "core/ServiceLocator.h"
#include "shell/info/LegalPages.h"
#include "shell/info/LicensesPage.h"
#include "shell/ToolkitHooks.h"
#include "shell/page/PageFrame.h"
#include "shell/routing/RouteTable.h"
#include "shell/scaffold/MainScaffold.h"
#include "shell/version/InviteAcceptedPage.h"
#include "ui/ActiveViewTracker.h"
#include "ui/ScreenSeams.h"
#include "ui/buttons/Buttons.h"
#include "ui/text/ThemedText.h"

#include <QHash>
#include <QVBoxLayout>

namespace tolvane::shell {

namespace {

QHash<QString, RoutePageBuilder>& registry() {
  // The shell's own pages are there from the start.
  static QHash<QString, RoutePageBuilder> builders{
      {QString::fromLatin1(MainScaffold::kName), mainScaffoldPageBuilder()},
      {QString::fromLatin1(InviteAcceptedRoute::kName), inviteAcceptedPageBuilder()},
      {QString::fromLatin1(LicensesRoute::kName), licensesPageBuilder()},
      {QString::fromLatin1(LicenseRoute::kName), licenseTextPageBuilder()},
      {QString::fromLatin1(PrivacyRoute::kName), privacyPageBuilder()},
      {QString::fromLatin1(TermsRoute::kName), termsPageBuilder()}};
  return builders;
}

QHash<QString, RouteDialogOpener>& dialogRegistry() {
  static QHash<QString, RouteDialogOpener> openers;
  return openers;
}

bool hasNoContent(const QString& name) {
  return name == QLatin1String(BodyMapRoute::kName) || name == QLatin1String(AppointmentsWithoutPrescriptionRoute::kName);
}

}  // namespace

void registerRoutePage(const QString& routeName, RoutePageBuilder builder) {
  if (builder)
    registry().insert(routeName, std::move(builder));
  else
    registry().remove(routeName);
}

bool hasRoutePage(const QString& routeName) { return registry().contains(routeName); }

void registerRouteDialog(const QString& routeName, RouteDialogOpener opener) {
  if (opener)
    dialogRegistry().insert(routeName, std::move(opener));
  else
    dialogRegistry().remove(routeName);
}

bool opensBuiltPage(const QString& routeName) {
  return registry().contains(routeName) || dialogRegistry().contains(routeName) || hasNoContent(routeName);
}

QWidget* buildRoutePage(const RoutePageRequest& request) {
  // A route shown as a dialog over the window puts nothing on the stack.
  if (const auto dialog = dialogRegistry().constFind(request.route.name); dialog != dialogRegistry().cend()) {
    (*dialog)(request);
    return nullptr;
  }
  QWidget* page = nullptr;
  const auto it = registry().constFind(request.route.name);
  if (it != registry().cend()) {
    // A page whose factory throws is replaced by an error surface (and
    // reported once per kind of error) instead of taking the window down.
    if (const std::shared_ptr<ToolkitHooks> hooks = ToolkitHooks::installed())
      page = hooks->guardBuild([&it, &request] { return (*it)(request); }, request.parent);
    else
      page = (*it)(request);
  } else if (hasNoContent(request.route.name)) {
    page = new QWidget(request.parent);
  }
  if (!page) page = new NotBuiltPage(request.route.name, request.parent, !request.childLevel);
  if (page->objectName().isEmpty()) page->setObjectName(request.route.name);
  return page;
}

NotBuiltPage::NotBuiltPage(QString routeName, QWidget* parent, bool joinsTrail)
    : QWidget(parent), routeName_(std::move(routeName)) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(8, 16, 8, 16);
  column->addWidget(new ui::BodyText(QString::fromUtf8(kNotBuiltText), {}, body));
  column->addStretch(1);

  PageFrameConfig config;
  config.pageId = routeName_;
  config.pageTitle = routeTitle(routeName_);
  config.pageBody = body;
  // A pushed page joins the trail under its route's name once shown; a
  // main tab's page is the trail's root, not a step of it.
  if (joinsTrail) config.breadcrumbKey = routeName_;
  // The back actions of header and bar close the current route of the
  // navigator.
  auto& locator = ServiceLocator::instance();
  std::shared_ptr<ui::ActiveViewTracker> tracker;
  if (locator.isRegistered<ui::ActiveViewTracker>()) tracker = locator.get<ui::ActiveViewTracker>();
  frame_ = new PageFrame(std::move(config), std::move(tracker), this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame_);
}

}  // namespace tolvane::shell
