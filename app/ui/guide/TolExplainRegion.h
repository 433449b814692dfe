#pragma once
// An area that explains itself to the guide figure when it is dropped on
// it: self-painted surfaces (calendar tiles, the time grid) have no
// controls for the figure to read, so they attach a region with a label,
// an explanation and, optionally, a resolver that names the part under a
// point. The region is a child object of the surface; it draws nothing and
// changes no layout. UI thread only.
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tolvane::ui {

struct TolExplainAnswer {
  QString explanation;
  QString label;
  std::optional<QRect> rect;  // the meant part, in the surface's coordinates
};

class TolExplainRegion : public QObject {
  Q_OBJECT
 public:
  using Resolver = std::function<std::optional<TolExplainAnswer>(QPoint)>;

  // Attaches a region to the surface (one per surface: a second call
  // replaces the first's texts and resolver).
  static TolExplainRegion* attach(QWidget* surface, QString label, QString explanation, Resolver resolver = {});
  // The region attached to the widget, or null.
  static TolExplainRegion* of(const QWidget* widget);

  QWidget* surface() const;
  QString label() const { return label_; }
  QString explanation() const { return explanation_; }
  // The answer for a point in the surface's coordinates: the resolver's,
  // or without one the region's own texts for the whole surface.
  std::optional<TolExplainAnswer> answerAt(QPoint point) const;

 private:
  TolExplainRegion(QWidget* surface, QString label, QString explanation, Resolver resolver);
  QString label_;
  QString explanation_;
  Resolver resolver_;
};

}  // namespace tolvane::ui
