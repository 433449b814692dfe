#include "core/OwnedCoroutine.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

using namespace tolvane;
using namespace std::chrono_literals;

namespace {

// A held value that tells whether it is still alive when it is read.
struct Capture {
  std::shared_ptr<int> value = std::make_shared<int>(41);
};

QCoro::Task<void> shortWait() {
  auto sleep = QCoro::sleepFor(1ms);
  co_await std::move(sleep);
}

// The function that started the coroutine is gone before the coroutine
// resumes, as when a page drops its hooks while a save waits.
TEST(OwnedCoroutine, CapturesOutliveTheFunctionThatStartedTheCall) {
  Capture held;
  std::weak_ptr<int> watch = held.value;
  int result = 0;
  {
    QCoro::Task<int> running = [&] {
      std::function<QCoro::Task<int>(int)> call = ownedCoroutine([held](int add) -> QCoro::Task<int> {
        co_await shortWait();
        co_return *held.value + add;
      });
      held = Capture{};  // only the function's copy holds the value now
      return call(1);
    }();
    result = QCoro::waitFor(std::move(running));
  }
  EXPECT_EQ(result, 42);
  // The copy in the finished call's frame went with it.
  EXPECT_TRUE(watch.expired());
}

TEST(OwnedCoroutine, KeepsReferenceAndValueParameters) {
  int out = 0;
  auto value = std::make_shared<int>(5);
  std::weak_ptr<int> watch = value;
  QCoro::Task<void> running = [&] {
    std::function<QCoro::Task<void>(int&, std::shared_ptr<int>)> call =
        ownedCoroutine([](int& target, std::shared_ptr<int> v) -> QCoro::Task<void> {
          co_await shortWait();
          target = *v;
        });
    return call(out, std::move(value));
  }();
  QCoro::waitFor(std::move(running));
  EXPECT_EQ(out, 5);  // written through the reference
  EXPECT_TRUE(watch.expired());
}

TEST(OwnedCoroutine, EachCallRunsOnItsOwnCopy) {
  auto counter = std::make_shared<int>(0);
  std::function<QCoro::Task<int>()> call = ownedCoroutine([counter]() mutable -> QCoro::Task<int> {
    co_await shortWait();
    co_return ++*counter;
  });
  QCoro::Task<int> first = call();
  QCoro::Task<int> second = call();
  call = nullptr;
  EXPECT_EQ(QCoro::waitFor(std::move(first)) + QCoro::waitFor(std::move(second)), 3);
  EXPECT_EQ(*counter, 2);
}

TEST(OwnedCoroutine, AnErrorReachesTheCaller) {
  std::function<QCoro::Task<void>()> call = ownedCoroutine([tag = QStringLiteral("x")]() -> QCoro::Task<void> {
    co_await shortWait();
    throw std::runtime_error(tag.toStdString());
  });
  QCoro::Task<void> running = call();
  call = nullptr;
  // Caught inside a coroutine: QCoro's waitFor never returns from a task
  // that throws.
  const auto caught = [](QCoro::Task<void> task) -> QCoro::Task<bool> {
    try {
      co_await std::move(task);
    } catch (const std::runtime_error&) {
      co_return true;
    }
    co_return false;
  };
  EXPECT_TRUE(QCoro::waitFor(caught(std::move(running))));
}

}  // namespace
