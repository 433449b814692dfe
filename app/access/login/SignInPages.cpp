/*
 * Connects the sign-in pages to the shell, which knows them only by route name. Registration
 * stores one factory for each route and a renderer for the legal texts; a factory runs when its
 * route needs a page and returns a new one under the requested parent. The login and no-practice
 * factories read the settings afresh on each run, so a changed configuration reaches the next page
 * built, not one already open.
 */
#include "access/login/SignInPages.h"

#include "access/login/LegalDocument.h"
#include "access/login/LoginPage.h"
#include "access/login/NoOfficePage.h"
#include "access/login/SetPasswordPage.h"
#include "core/SecureKeyStore.h"
#include "core/ServiceLocator.h"
#include "shell/StartupSettings.h"
#include "shell/info/LegalPages.h"
#include "shell/routing/RoutePages.h"

#include <QProcessEnvironment>

namespace tolvane::access {

namespace {
shell::SignInSettings currentSettings() {
  return shell::signInSettings(QProcessEnvironment::systemEnvironment(), SecureKeyStore::defaultConfigFile());
}
}  // namespace

std::optional<QString> loginRouteEmail(const shell::RouteObject& route) {
  // A record that carries an address wins even if that address is an empty text; the query is
  // consulted only when the record or its address is absent.
  if (const auto* args = route.argsAs<shell::LoginRouteArgs>(); args && args->initialEmail) return args->initialEmail;
  const auto query = route.queryParams.find(QStringLiteral("email"));
  if (query != route.queryParams.end()) return *query;
  return std::nullopt;
}

// The login and set-password factories keep a reference to the locator, so it must live as long as
// they can be called.
void registerSignInPages(ServiceLocator& locator) {
  shell::setLegalTextRenderer([](shell::LegalText which) {
    return renderDocumentBlocks(which == shell::LegalText::privacy ? privacyPolicyBlocks() : termsOfUseBlocks());
  });
  shell::registerRoutePage(QString::fromLatin1(shell::LoginRoute::kName), [&locator](const shell::RoutePageRequest& r) {
    const shell::SignInSettings settings = currentSettings();
    LoginViewModelOptions options;
    options.initialEmail = loginRouteEmail(r.route);
    options.testAccountEmail = settings.testAccountEmail;
    options.outboxFolder = settings.outboxFolder;
    return new LoginPage(locator, options, r.parent);
  });
  shell::registerRoutePage(QString::fromLatin1(shell::SetPasswordRoute::kName), [&locator](const shell::RoutePageRequest& r) {
    return new SetPasswordPage(locator, r.parent);
  });
  shell::registerRoutePage(QString::fromLatin1(shell::NoOfficeRoute::kName), [](const shell::RoutePageRequest& r) {
    // The empty braces pass no logout of its own, which selects the view model's default.
    return new NoOfficePage(currentSettings().providerWebsite, {}, r.parent);
  });
}

}  // namespace tolvane::access
