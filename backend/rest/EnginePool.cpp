#include "rest/EnginePool.h"

namespace tolvane::backend {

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
      wake_.wait(hold, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) break;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    std::exception_ptr failure;
    if (!engine) {
      try {
        auto opened = std::make_unique<SqlDb>();
        open_(*opened);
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
