/*
 * Compares route objects by value, renders their text form, and builds the three routes whose
 * constructors also fill query parameters or child routes.
 */
#include "shell/routing/RouteObject.h"

namespace tolvane::shell {

bool RouteObject::operator==(const RouteObject& other) const {
  if (name != other.name || pathParams != other.pathParams || queryParams != other.queryParams ||
      fragment != other.fragment || initialChildren != other.initialChildren)
    return false;
  // Two routes without a record match, one with and one without do not; past here both handles can
  // be dereferenced.
  if (!args || !other.args) return !args && !other.args;
  // A shared handle skips the field comparison; records of different types are unequal.
  return args == other.args || args->equals(*other.args);
}

QString RouteObject::toString() const {
  return args ? name + QLatin1Char('(') + args->toString() + QLatin1Char(')') : name;
}

LoginRoute::LoginRoute(std::optional<QString> initialEmail)
    : RouteObject(QLatin1String(kName), shareRouteArgs(LoginRouteArgs{{}, initialEmail})) {
  // A present but empty string still inserts the key; only nullopt leaves the map empty.
  if (initialEmail) queryParams.insert(QStringLiteral("email"), *initialEmail);
}

InviteAcceptedRoute::InviteAcceptedRoute(std::optional<QString> email)
    : RouteObject(QLatin1String(kName), shareRouteArgs(InviteAcceptedRouteArgs{{}, email})) {
  if (email) queryParams.insert(QStringLiteral("email"), *email);
}

MainScaffold::MainScaffold(QList<RouteObject> children) : RouteObject(QLatin1String(kName)) {
  initialChildren = std::move(children);
}

}  // namespace tolvane::shell
