#pragma once
// The German description of a screen that the help panel and the feedback
// carry: from the route name of the innermost active page. UI thread only.
#include <QString>

namespace tolvane::shell {

// The description of a route name: the table's text; else the name without
// its ending "Route"; else the name itself.
QString screenDescriptionFor(const QString& routeName);

// The description of the application router's innermost active page (the
// top page; inside the main scaffold its active tab's page); "unbekannt"
// when it cannot be read.
QString describeCurrentScreen();

}  // namespace tolvane::shell
