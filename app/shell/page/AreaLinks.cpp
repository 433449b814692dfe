#include "shell/page/AreaLinks.h"

#include "shell/ProcessState.h"
#include "shell/routing/Navigator.h"

namespace tolvane::shell {

namespace {

AreaLinkRewrite rewrite(const char* text, const char* area, const char* section) {
  return AreaLinkRewrite{QString::fromUtf8(text), AreaLink{QString::fromUtf8(area), QString::fromUtf8(section)}};
}

std::optional<AreaLink> lookUp(const QList<AreaLinkRewrite>& table, const QString& text) {
  for (const auto& entry : table)
    if (entry.text == text) return entry.link;
  return std::nullopt;
}

QStringList partsOf(const QString& text) {
  QStringList parts = text.split(QLatin1Char(':'));
  for (auto& part : parts) part = part.trimmed().toLower();
  return parts;
}

}  // namespace

const QList<AreaLinkRewrite>& legacyAreaAliases() {
  static const QList<AreaLinkRewrite> table{
      rewrite("dokumente", "praxis", "dokumente"),
      rewrite("vertrag", "praxis", "vertrag"),
      rewrite("praxiseinstellungen", "praxis", "einstellungen"),
      rewrite("benutzer", "praxis", "benutzer"),
      rewrite("leistungen", "praxis", "leistungen"),
  };
  return table;
}

const QList<AreaLinkRewrite>& movedAreaLinks() {
  static const QList<AreaLinkRewrite> table{
      rewrite("praxis:druckvorlagen", "dokumente", "druckvorlagen"),
      rewrite("praxis:einwilligungen", "dokumente", "einwilligungen"),
      rewrite("praxis:anamnesebogen", "dokumente", "anamnesebogen"),
      rewrite("praxis:historie", "praxiseinstellungen", "historie"),
      rewrite("praxis:berufsgenossenschaften", "leistungen", "berufsgenossenschaften"),
      rewrite("praxis:einladungen", "benutzer", "einladungen"),
      rewrite("praxis:geraete", "benutzer", "geraete"),
      rewrite("praxis:rechte", "benutzer", "rechte"),
  };
  return table;
}

const QList<AreaRoute>& areaRoutes() {
  static const QList<AreaRoute> table{
      {QStringLiteral("termine"), QStringLiteral("CalendarRoute")},
      {QStringLiteral("patienten"), QStringLiteral("PatientsRoute")},
      {QStringLiteral("therapeuten"), QStringLiteral("TherapistsRoute")},
      {QStringLiteral("abrechnung"), QStringLiteral("InvoiceRoute")},
      {QStringLiteral("statistik"), QStringLiteral("StatisticsRoute")},
      {QStringLiteral("praxis"), QStringLiteral("OfficeRoute")},
      {QStringLiteral("nachrichten"), QStringLiteral("CommunicationRoute")},
      {QStringLiteral("profil"), QStringLiteral("ProfileRoute")},
  };
  return table;
}

std::optional<AreaLink> parseAreaLink(const QString& text) {
  const QStringList parts = partsOf(text);
  const QString area = parts.value(0);
  const QString section = parts.value(1);
  if (section.isEmpty()) return lookUp(legacyAreaAliases(), area);
  if (auto moved = lookUp(movedAreaLinks(), area + QLatin1Char(':') + section)) return moved;
  return AreaLink{area, section};
}

QString areaOfLink(const QString& text) {
  const auto link = parseAreaLink(text);
  QString area = link ? link->area : partsOf(text).value(0);
  if (const auto alias = lookUp(legacyAreaAliases(), area)) area = alias->area;
  return area;
}

std::optional<QString> routeForArea(const QString& text) {
  const QString area = areaOfLink(text);
  for (const auto& entry : areaRoutes())
    if (entry.area == area) return entry.routeName;
  return std::nullopt;
}

std::optional<AreaLink> PendingAreaLink::setPendingAreaLink(const QString& text) {
  auto link = parseAreaLink(text);
  store(link);
  return link;
}

void PendingAreaLink::clearPendingAreaLink() { store(std::nullopt); }

void PendingAreaLink::store(std::optional<AreaLink> link) {
  if (link == link_) return;
  link_ = std::move(link);
  Q_EMIT tabRequestChanged();
}

std::optional<ui::TabRequest> PendingAreaLink::pendingTabRequest() const {
  if (!link_) return std::nullopt;
  return ui::TabRequest{link_->area, link_->section};
}

std::optional<int> tabIndexFor(const std::optional<AreaLink>& pending, const QString& areaKey,
                               const QStringList& sectionKeys) {
  if (!pending || areaKey.isEmpty() || sectionKeys.isEmpty()) return std::nullopt;
  QString wanted;
  if (pending->area == areaKey) {
    wanted = pending->section;
  } else if (const auto alias = lookUp(legacyAreaAliases(), pending->area); alias && alias->area == areaKey) {
    wanted = alias->section;
  } else {
    return std::nullopt;
  }
  const qsizetype index = sectionKeys.indexOf(wanted);
  if (index < 0) return std::nullopt;
  return int(index);
}

void openAreaLink(const QWidget* context, const QString& text, PendingAreaLink& pending) {
  const auto route = routeForArea(text);
  if (!route) return;
  Navigator* navigator = appRouter().navigator();
  for (const QWidget* w = context; !navigator && w; w = w->parentWidget())
    navigator = qobject_cast<Navigator*>(const_cast<QWidget*>(w));
  pending.setPendingAreaLink(text);
  if (!navigator) return;
  auto pushed = navigator->push(RouteObject(*route));
}

void openAreaLink(const QWidget* context, const QString& text) { openAreaLink(context, text, pendingAreaLink()); }

}  // namespace tolvane::shell
