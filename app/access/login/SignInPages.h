#pragma once
// Registers the sign-in area's pages in the route table's page registry:
// the login page (LoginRoute, with its e-mail from the argument record or
// the query parameter "email"), the set-password page (SetPasswordRoute)
// and the no-practice page (NoOfficeRoute). Their settings are read when a
// page is built. UI thread only.

#include <optional>

#include <QString>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::shell {
struct RouteObject;
}

namespace tolvane::access {

void registerSignInPages(ServiceLocator& locator);

// The e-mail a LoginRoute carries: its record's, else its query parameter.
std::optional<QString> loginRouteEmail(const shell::RouteObject& route);

}  // namespace tolvane::access
