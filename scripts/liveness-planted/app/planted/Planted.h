#pragma once
// The planted tree of scripts/check-liveness-test: the forms the check must
// flag carry a comment "planted:" on their line in Planted.cpp, the guarded
// forms carry none.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace tolvane {

class ServiceLocator;

struct PlantedParams {
  std::function<void()> print;
  std::function<void(int)> open;
  int count = 0;
};

class PlantedPage : public QWidget {
  Q_OBJECT
 public:
  explicit PlantedPage(ServiceLocator& locator);
  QCoro::Task<void> bookAndForget(int id);
  QCoro::Task<void> guardedForms(int id);
  QCoro::Task<void> loops();
  QCoro::Task<bool> writes();
  QCoro::Task<void> lambdas();
  QCoro::Task<void> exempted();
  void render();

 private:
  ServiceLocator& locator_;
  int count_ = 0;
  std::shared_ptr<bool> alive_;
};

// liveness: the planted singleton lives until the process ends.
class PlantedService : public QObject {
  Q_OBJECT
 public:
  QCoro::Task<void> poll();

 private:
  int polls_ = 0;
};

// Not a QObject: nothing to check by QPointer.
class PlantedPlain {
 public:
  QCoro::Task<void> run();

 private:
  int runs_ = 0;
};

class PlantedView : public QWidget {
  Q_OBJECT
 public:
  void setParams(PlantedParams params);
  void press();

 private:
  PlantedParams params_;
  std::function<void()> onTap_;
};

}  // namespace tolvane
