#pragma once
// The routed content of ShellApp: the root navigator on the route table of
// the running application, opened on "/" (its guards decide: a signed-out
// start shows LoginRoute), following the sign-in links of the deep-link
// stream, and the root navigator once its first frame is on screen.
//
// A link may open only "/set-password" and "/invite-accepted" (with its
// `email`); the sign-in callback is the accounts area's, and every other
// link lands on "/" and its guards. So pages that are reachable by path
// only (the bank link's diagnostics, the insurers' import) open from
// inside the application and nowhere else.
//
// UI thread only.

#include <QString>

#include <optional>

class QWidget;

namespace tolvane::shell {

class Navigator;

// The path a link opens, or none for links the navigator leaves alone
// (the sign-in callback).
std::optional<QString> deepLinkRoutePath(const QString& link);

// Builds the root navigator as the routed-content layer (ShellApp's
// factory). Each build follows the deep links from then on; a link that
// an earlier build already followed is not followed again.
QWidget* buildRoutedContent(QWidget* parent);

// The navigator of the newest routed content while it lives, from its
// construction on (rootNavigator() only once its first frame is on
// screen): a start that already knows its page replaces the first page
// before that page is laid out and drawn.
Navigator* routedContentNavigator();

}  // namespace tolvane::shell
