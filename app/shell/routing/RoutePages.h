#pragma once
// The page registry: each area registers the page of its routes by route
// name when it lands, so nobody edits the route table to plug a page in.
// A route whose page is not registered yet opens a NotBuiltPage: the
// area's German name (routeTitle), "Diese Ansicht ist noch nicht gebaut." and a back action,
// drawn in the common page frame.
// `BodyMapRoute` and `AppointmentsWithoutPrescriptionRoute` have no page
// content at all and open an empty page.
//
// UI thread only.

#include "shell/routing/RouteObject.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace tolvane::shell {

class PageFrame;

// Builds the page of a matched route (its record already defaulted where
// the record is optional). `childLevel` tells a main-scaffold tab from the
// root-level route of the same name (StatisticsRoute is both).
struct RoutePageRequest {
  const RouteObject& route;
  bool childLevel = false;
  QWidget* parent = nullptr;
};
using RoutePageBuilder = std::function<QWidget*(const RoutePageRequest& request)>;

// Registers (or replaces) the page of a route name; an empty builder
// removes it.
void registerRoutePage(const QString& routeName, RoutePageBuilder builder);
bool hasRoutePage(const QString& routeName);

// A route whose page is a dialog over the window: opening it runs the
// opener and puts nothing on the navigator's stack (buildRoutePage answers
// none). An empty opener removes it.
using RouteDialogOpener = std::function<void(const RoutePageRequest& request)>;
void registerRouteDialog(const QString& routeName, RouteDialogOpener opener);

// The page of `request.route`: the registered one, the empty page of the
// two routes without content, else a NotBuiltPage. The page's object name
// is the route's name unless the builder gave it one.
QWidget* buildRoutePage(const RoutePageRequest& request);
// Whether opening the route shows something built: a registered page or
// dialog, or one of the two routes without content (never a NotBuiltPage).
bool opensBuiltPage(const QString& routeName);

inline constexpr const char* kNotBuiltText = "Diese Ansicht ist noch nicht gebaut.";

class NotBuiltPage : public QWidget {
  Q_OBJECT
 public:
  // A main-scaffold tab (`joinsTrail` false) is the trail's root, not a
  // step of it.
  explicit NotBuiltPage(QString routeName, QWidget* parent = nullptr, bool joinsTrail = true);
  const QString& routeName() const { return routeName_; }
  PageFrame* frame() const { return frame_; }

 private:
  QString routeName_;
  PageFrame* frame_ = nullptr;
};

}  // namespace tolvane::shell
