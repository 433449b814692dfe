/*
 * Stores explanation texts in a child object of a surface and answers for a point on it. attach()
 * reuses the region that of() finds among the direct children, so repeated calls do not pile up
 * regions.
 */
#include "ui/guide/TolExplainRegion.h"

#include <QWidget>

namespace tolvane::ui {

TolExplainRegion::TolExplainRegion(QWidget* surface, QString label, QString explanation, Resolver resolver)
    : QObject(surface), label_(std::move(label)), explanation_(std::move(explanation)), resolver_(std::move(resolver)) {
  setObjectName(QStringLiteral("tol_explain_region"));
}

TolExplainRegion* TolExplainRegion::attach(QWidget* surface, QString label, QString explanation, Resolver resolver) {
  if (!surface) return nullptr;
  if (TolExplainRegion* existing = of(surface)) {
    existing->label_ = std::move(label);
    existing->explanation_ = std::move(explanation);
    // Replaced even when the new resolver is empty, which returns the region to its fixed texts.
    existing->resolver_ = std::move(resolver);
    return existing;
  }
  return new TolExplainRegion(surface, std::move(label), std::move(explanation), std::move(resolver));
}

TolExplainRegion* TolExplainRegion::of(const QWidget* widget) {
  if (!widget) return nullptr;
  return widget->findChild<TolExplainRegion*>(QString(), Qt::FindDirectChildrenOnly);
}

QWidget* TolExplainRegion::surface() const { return qobject_cast<QWidget*>(parent()); }

std::optional<TolExplainAnswer> TolExplainRegion::answerAt(QPoint point) const {
  // A resolver's nullopt is passed on as it is; the region's own texts do not step in for it.
  if (resolver_) return resolver_(point);
  return TolExplainAnswer{explanation_, label_, std::nullopt};
}

}  // namespace tolvane::ui
