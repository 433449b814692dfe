#pragma once
// Short links into the application, "area:section" ("praxis:einstellungen"):
// parsing with the two rewrite tables, the main route of an area, and the
// application-wide pending link that the tab bars of the target screens
// read and consume. The pending link is also the kit's tab request source.
// UI thread only.
#include "ui/page/PageTabs.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane::shell {

struct AreaLink {
  QString area;
  QString section;
  bool operator==(const AreaLink&) const = default;
};

struct AreaLinkRewrite {
  QString text;
  AreaLink link;
};
// Older single-word links to tabs of the practice area.
const QList<AreaLinkRewrite>& legacyAreaAliases();
// Sections of the practice area that now live under a tab of their own.
const QList<AreaLinkRewrite>& movedAreaLinks();

struct AreaRoute {
  QString area;
  QString routeName;
};
// The main route of each area that has one.
const QList<AreaRoute>& areaRoutes();

// Parts split at ":", trimmed and lower-cased; parts after the second are
// ignored. A single word is looked up among the aliases (none when it is no
// alias); a listed moved link is rewritten.
std::optional<AreaLink> parseAreaLink(const QString& text);
// The link's area, with an alias key resolved to its alias's area.
QString areaOfLink(const QString& text);
// The route name of the link's area, or none.
std::optional<QString> routeForArea(const QString& text);

// A pending link, none at start; the process-wide one is pendingAreaLink()
// of ProcessState.h.
class PendingAreaLink : public ui::TabRequestSource {
  Q_OBJECT
 public:
  using ui::TabRequestSource::TabRequestSource;
  const std::optional<AreaLink>& link() const { return link_; }
  // Stores the parsed text, also none (which clears an earlier link).
  std::optional<AreaLink> setPendingAreaLink(const QString& text);
  void clearPendingAreaLink();

  std::optional<ui::TabRequest> pendingTabRequest() const override;
  void clearTabRequest() override { clearPendingAreaLink(); }

 private:
  void store(std::optional<AreaLink> link);
  std::optional<AreaLink> link_;
};

// The tab a bar with `areaKey` and its section keys selects for the
// pending link: the link's own section when the areas match, the alias's
// section when the link's area is an alias into this area; else none.
std::optional<int> tabIndexFor(const std::optional<AreaLink>& pending, const QString& areaKey,
                               const QStringList& sectionKeys);

}  // namespace tolvane::shell

namespace tolvane::shell {

class Navigator;

// Opens the link's area: when the area has a route, stores the link in
// `pending` and pushes the route on the application's navigator, or,
// before that exists, on the navigator `context` lies in. A link whose
// area has no route does nothing at all (the pending link stays).
void openAreaLink(const QWidget* context, const QString& text, PendingAreaLink& pending);
// The same with the process-wide pending link.
void openAreaLink(const QWidget* context, const QString& text);

}  // namespace tolvane::shell
