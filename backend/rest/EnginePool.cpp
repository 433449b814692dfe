#include "rest/EnginePool.h"

#include <chrono>

namespace tolvane::backend {

namespace {

// How long a thread waits for the next request before a large read's page
// cache goes (SqlDb::releaseCacheAfterLargeRead): the pages of a first
// load follow each other within milliseconds.
constexpr std::chrono::milliseconds kIdleBeforeCacheRelease{100};

}  // namespace

EnginePool::EnginePool(int threads, Opener open, Setup setup, std::vector<std::unique_ptr<SqlDb>> opened)
    : open_(std::move(open)), setup_(std::move(setup)), opened_(std::move(opened)) {
  for (int i = 0; i < threads; ++i) workers_.push_back(std::make_unique<Worker>());
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this, w = workers_[std::size_t(i)].get()] { run(*w); });
  // Every thread waits for work before the first job comes: which thread
  // takes a job never depends on how far the threads have started.
  std::unique_lock hold(mutex_);
  settled_.wait(hold, [&] { return idle_.size() == workers_.size(); });
}

EnginePool::~EnginePool() {
  {
    std::lock_guard hold(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  for (const auto& w : workers_) w->wake.notify_one();
  for (std::thread& t : threads_) t.join();
}

void EnginePool::post(Job job) {
  Worker* woken = nullptr;
  {
    std::lock_guard hold(mutex_);
    jobs_.push_back(std::move(job));
    if (jobs_.size() > takers_ && !idle_.empty()) {
      woken = idle_.back();
      idle_.pop_back();
      woken->called = true;
      ++takers_;
    }
  }
  if (woken) woken->wake.notify_one();
}

void EnginePool::run(Worker& me) {
  // The connection and the engine end on this thread.
  std::unique_ptr<SqlDb> db;
  std::unique_ptr<Engine> engine;
  std::unique_lock hold(mutex_);
  bool taker = false;  // counted in takers_
  for (;;) {
    if (taker) --takers_;
    taker = false;
    if (stopping_) break;
    if (jobs_.empty()) {
      me.called = false;
      idle_.push_back(&me);
      settled_.notify_all();
      const auto ready = [&] { return me.called || stopping_; };
      if (db && db->holdsCacheUntilIdle() && !me.wake.wait_for(hold, kIdleBeforeCacheRelease, ready)) {
        // Released outside the lock: a request posted meanwhile still finds
        // this thread among the idle ones and waits for nothing.
        hold.unlock();
        db->releaseIdleCache();
        hold.lock();
      }
      me.wake.wait(hold, ready);
      taker = me.called;
      continue;
    }
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    std::unique_ptr<SqlDb> ahead;
    if (!engine && !opened_.empty()) {
      ahead = std::move(opened_.back());
      opened_.pop_back();
    }
    hold.unlock();
    std::exception_ptr failure;
    if (!engine) {
      try {
        std::unique_ptr<SqlDb> opened = std::move(ahead);
        if (!opened) {
          opened = std::make_unique<SqlDb>();
          open_(*opened);
        }
        opened->setCacheReleasedWhenIdle(true);
        auto made = std::make_unique<Engine>(*opened);
        setup_(*made);
        db = std::move(opened);
        engine = std::move(made);
      } catch (...) {
        failure = std::current_exception();
      }
    }
    Then then = job(engine.get(), failure);
    job = nullptr;
    hold.lock();
    // Free again: a job posted from here on is this thread's.
    ++takers_;
    taker = true;
    if (then) {
      hold.unlock();
      then();
      then = nullptr;
      hold.lock();
    }
  }
  hold.unlock();
  engine.reset();
  db.reset();
}

}  // namespace tolvane::backend
