#pragma once
// The page a route was opened over, as a page's tests see it: it counts how
// often the route on top asked to be closed or popped.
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

}  // namespace tolvane::ui::testing
