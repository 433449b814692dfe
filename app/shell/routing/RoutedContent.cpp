#include "shell/routing/RoutedContent.h"

#include "core/ServiceLocator.h"
#include "shell/DeepLinks.h"
#include "shell/ProcessState.h"
#include "shell/ViewLog.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteTable.h"
#include "ui/routes/Routes.h"

#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

#include <memory>

namespace tolvane::shell {

namespace {

QPointer<Navigator>& newestNavigator() {
  static QPointer<Navigator> navigator;
  return navigator;
}

QString& lastFollowedLink() {
  static QString link;
  return link;
}

// Keeps the navigator's deep-link subscription as long as the navigator lives.
class LinkFollower : public QObject {
 public:
  explicit LinkFollower(Navigator* navigator) : QObject(navigator) {
    QPointer<Navigator> target = navigator;
    subscription_ = deepLinks().listen([this, target](const QString& link) {
      const bool replayed = first_;
      first_ = false;
      if (!target || (replayed && link == lastFollowedLink())) return;
      lastFollowedLink() = link;
      if (const auto path = deepLinkRoutePath(link)) target->navigatePath(*path);
    });
  }

 private:
  bool first_ = true;
  Subscription subscription_;
};

}  // namespace

std::optional<QString> deepLinkRoutePath(const QString& link) {
  if (!isDeepLink(link)) return std::nullopt;
  const QUrl url(link);
  QString path = url.host() + url.path();
  while (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
  while (path.endsWith(QLatin1Char('/'))) path.chop(1);
  if (path == QLatin1String("login-callback")) return std::nullopt;
  if (path == QLatin1String("set-password")) return QStringLiteral("/set-password");
  // Reachable by its link only, until the billing screens link to it.
  if (path == QLatin1String("gkv-stammdaten-import-route")) return QStringLiteral("/gkv-stammdaten-import-route");
  if (path == QLatin1String("invite-accepted")) {
    const QUrlQuery query(url);
    if (!query.hasQueryItem(QStringLiteral("email"))) return QStringLiteral("/invite-accepted");
    const QString email = query.queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded);
    return QStringLiteral("/invite-accepted?email=") + QString::fromLatin1(QUrl::toPercentEncoding(email));
  }
  return QStringLiteral("/");
}

QWidget* buildRoutedContent(QWidget* parent) {
  auto* navigator = new Navigator(appRouteTable(), &rootRouteObservers, parent);
  navigator->setObjectName(QStringLiteral("RoutedContent"));
  newestNavigator() = navigator;
  QObject::connect(navigator, &Navigator::topChanged, navigator, [navigator] { noteRootView(navigator->topPage()); });
  navigator->replaceAll(MainScaffold());
  new LinkFollower(navigator);
  // The process-wide router slot holds the navigator of the current view
  // tree: a rebuild (restart) empties it with the old tree and fills it
  // with the new one.
  QObject::connect(navigator, &QObject::destroyed, [navigator] { appRouter().release(navigator); });
  QPointer<Navigator> guarded = navigator;
  ui::runAfterFrame(navigator, [guarded] {
    if (!guarded) return;
    setRootNavigator(guarded);
    if (appRouter().navigator() == guarded) return;
    // The tree this one replaces may not have gone yet (it is deleted later).
    if (Navigator* previous = appRouter().navigator()) appRouter().release(previous);
    initialiseAppRouter(guarded, ServiceLocator::instance());
  });
  return navigator;
}

Navigator* routedContentNavigator() { return newestNavigator().data(); }

}  // namespace tolvane::shell
