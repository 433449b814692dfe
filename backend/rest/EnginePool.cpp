#include "rest/EnginePool.h"

#include <chrono>

namespace tolvane::backend {

namespace {

// How long a thread waits for the next request before a large read's page
// cache goes (SqlDb::releaseCacheAfterLargeRead): the pages of a first
// load follow each other within milliseconds.
constexpr std::chrono::milliseconds kIdleBeforeCacheRelease{100};

}  // namespace

EnginePool::EnginePool(int threads, Opener open, Setup setup) : open_(std::move(open)), setup_(std::move(setup)) {
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

EnginePool::~EnginePool() {
  {
    std::lock_guard hold(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void EnginePool::post(Job job) {
  {
    std::lock_guard hold(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void EnginePool::run() {
  // The connection and the engine live and end on this thread.
  std::unique_ptr<SqlDb> db;
  std::unique_ptr<Engine> engine;
  for (;;) {
    Job job;
    {
      std::unique_lock hold(mutex_);
      const auto ready = [this] { return stopping_ || !jobs_.empty(); };
      if (db && db->holdsCacheUntilIdle()) {
        if (!wake_.wait_for(hold, kIdleBeforeCacheRelease, ready)) {
          // Released outside the lock: a request posted meanwhile waits for nothing.
          hold.unlock();
          db->releaseIdleCache();
          continue;
        }
      } else {
        wake_.wait(hold, ready);
      }
      if (stopping_) break;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    std::exception_ptr failure;
    if (!engine) {
      try {
        auto opened = std::make_unique<SqlDb>();
        open_(*opened);
        opened->setCacheReleasedWhenIdle(true);
        auto made = std::make_unique<Engine>(*opened);
        setup_(*made);
        db = std::move(opened);
        engine = std::move(made);
      } catch (...) {
        failure = std::current_exception();
      }
    }
    job(engine.get(), failure);
  }
  engine.reset();
  db.reset();
}

}  // namespace tolvane::backend
