#pragma once
// The route table: every screen the application can navigate to, in one
// ordered list. Each entry names its route, its path (derived from the name
// unless given), its guards in the order they run, whether it is the
// initial route of its level, and for `MainScaffold` its nine children.
//
// Paths match in table order; a path that matches nothing lands on "/"
// (the last entry, "*"). The guards are shared by every entry of one table:
// `AuthGuard` (signed in), `OfficeGuard` (belongs to a practice) and
// `RouteArgsGuard` (a detail page got its record). They read the current
// session at each navigation. Role rights are no guard's business: each
// screen checks them and the backend enforces them.
//
// UI thread only.

#include "shell/routing/RouteObject.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane {
class AuthClient;
}

namespace tolvane::shell {

// "PatientDetailRoute" → "patient-detail-route": split before each capital
// that follows another character, joined with "-", lower case.
QString routePathSegment(const QString& routeName);
// The path of a route: "/" + segment at root level, the bare segment as a
// child; an initial route answers "/" at root and "" as a child.
QString derivedRoutePath(const QString& routeName, bool rootLevel, bool initial);

// What a guard decides: go on, or open `redirect` instead.
struct GuardDecision {
  std::optional<RouteObject> redirect;
  static GuardDecision proceed() { return {}; }
  static GuardDecision redirectTo(RouteObject route) { return {std::move(route)}; }
};

class RouteGuard {
 public:
  virtual ~RouteGuard() = default;
  // One letter for the table's listing: "A", "O" or "R".
  virtual QString letter() const = 0;
  virtual GuardDecision onNavigation(const RouteObject& route) const = 0;
};

// Where the guards read the session; null counts as signed out.
using AuthSource = std::function<const AuthClient*()>;

// No current session → LoginRoute without an e-mail.
class AuthGuard : public RouteGuard {
 public:
  explicit AuthGuard(AuthSource auth) : auth_(std::move(auth)) {}
  QString letter() const override { return QStringLiteral("A"); }
  GuardDecision onNavigation(const RouteObject& route) const override;

 private:
  AuthSource auth_;
};

// No session → LoginRoute; a session whose server-set app metadata has no
// `office_id` → NoOfficeRoute. The user-editable metadata never counts.
class OfficeGuard : public RouteGuard {
 public:
  explicit OfficeGuard(AuthSource auth) : auth_(std::move(auth)) {}
  QString letter() const override { return QStringLiteral("O"); }
  GuardDecision onNavigation(const RouteObject& route) const override;

 private:
  AuthSource auth_;
};

// No argument record → MainScaffold on its calendar tab.
class RouteArgsGuard : public RouteGuard {
 public:
  QString letter() const override { return QStringLiteral("R"); }
  GuardDecision onNavigation(const RouteObject& route) const override;
};

// The German name of a route's area ("WaitlistRoute" → "Warteliste"),
// shown as the title of a page that is not built yet; "Ansicht" for a name
// the table does not know.
QString routeTitle(const QString& routeName);

struct RouteEntry {
  QString name;                       // empty for the "*" entry
  std::optional<QString> explicitPath;
  QList<const RouteGuard*> guards;
  bool initial = false;
  bool redirectsToRoot = false;       // the "*" entry
  QList<RouteEntry> children;
  // The record a route with an optional record carries when it is opened
  // without one (by path), from the path's query parameters.
  std::function<std::shared_ptr<const RouteArgsHandle>(const QMap<QString, QString>& query)> defaultArgs;

  QString path(bool rootLevel) const;
  // "A, O, R", "" without guards.
  QString guardLetters() const;
};

class RouteTable {
 public:
  explicit RouteTable(AuthSource auth);
  RouteTable(const RouteTable&) = delete;
  RouteTable& operator=(const RouteTable&) = delete;

  const QList<RouteEntry>& routes() const { return routes_; }
  // The root entry of that name, or null.
  const RouteEntry* find(const QString& name) const;
  // The child of MainScaffold of that name, or null.
  const RouteEntry* findChild(const QString& name) const;

  // The route object a path opens (with its query parameters), before the
  // guards. Root entries are tried in order; "/" + a child's path opens
  // MainScaffold on that child; anything else is "/".
  RouteObject matchPath(const QString& pathWithQuery) const;

  // Runs the guards of the route's entry in order; the first redirect wins
  // and the redirect target is checked in turn. Returns the route that
  // opens. `visited`, when given, receives every route name on the way.
  RouteObject resolve(RouteObject route, QStringList* visited = nullptr) const;

  // The route as its page gets it: an optional record that is missing is
  // built by default; LicenseRoute without its record shows the licence list.
  RouteObject withDefaults(RouteObject route) const;

 private:
  AuthGuard auth_;
  OfficeGuard office_;
  RouteArgsGuard args_;
  QList<RouteEntry> routes_;
};

// The table of the running application: built on first use, its guards
// reading the session of the backend client in the service locator.
const RouteTable& appRouteTable();

}  // namespace tolvane::shell
