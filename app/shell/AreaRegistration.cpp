/*
 * Applies an area's offers row by row and remembers the area's name in a process-wide set, so a
 * second call for the same name does nothing. Nested areas go through the same function and the
 * same set.
 */
#include "shell/AreaRegistration.h"

#include <QSet>

#include <memory>

namespace tolvane::shell {

namespace {

QSet<QString>& installedAreas() {
  static QSet<QString> areas;
  return areas;
}

}  // namespace

QString offerKindName(OfferKind kind) {
  switch (kind) {
    case OfferKind::Service: return QStringLiteral("service");
    case OfferKind::Page: return QStringLiteral("page");
    case OfferKind::Tab: return QStringLiteral("tab");
    case OfferKind::Section: return QStringLiteral("section");
    case OfferKind::Hook: return QStringLiteral("hook");
    case OfferKind::Cleanup: return QStringLiteral("clean-up");
    case OfferKind::Area: return QStringLiteral("area");
  }
  return {};
}

AreaOffer offer(OfferKind kind, const char* label, std::function<void()> apply) {
  AreaOffer row{kind, QString::fromUtf8(label), std::nullopt, std::move(apply)};
  return row;
}

AreaOffer areaOffer(AreaRegistration area) {
  // Copied first, because the next line moves the area away.
  const QString name = area.area;
  // Shared, so copies of the row's function refer to one table.
  auto held = std::make_shared<const AreaRegistration>(std::move(area));
  AreaOffer row{OfferKind::Area, name, std::nullopt, [held] { installArea(*held); }};
  return row;
}

void installArea(const AreaRegistration& area) {
  if (installedAreas().contains(area.area)) return;
  // Marked before its rows run, so areas that install each other come to an end instead of
  // recursing.
  installedAreas().insert(area.area);
  for (const AreaOffer& row : area.offers) {
    if (row.step)
      addAreaRegistrationSteps({*row.step});
    else if (row.apply)
      row.apply();
  }
}

}  // namespace tolvane::shell
