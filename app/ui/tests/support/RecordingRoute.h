#pragma once
// The page a route was opened over, as a page's tests see it: it counts how
// often the route on top asked to be closed or popped. AskingRoute stands in
// for the navigator holding `page`: its pop asks the page's check first, as
// the real one does.
#include "ui/routes/Routes.h"

#include <QWidget>

namespace tolvane::ui::testing {

class RecordingRoute : public QWidget, public RouteContainer {
 public:
  void closeTopRoute() override { ++closed; }
  bool maybePopTopRoute() override {
    ++popped;
    return true;
  }
  int closed = 0;
  int popped = 0;
};

class AskingRoute : public QWidget, public RouteContainer {
 public:
  void closeTopRoute() override { ++closed; }
  bool maybePopTopRoute() override {
    if (!askPopCheck(page)) return false;
    ++closed;
    return true;
  }
  QWidget* page = nullptr;
  int closed = 0;
};

}  // namespace tolvane::ui::testing
