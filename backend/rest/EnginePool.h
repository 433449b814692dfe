#pragma once
// Threads that answer requests of tables and procedures each with an engine
// (Engine.h) and a database connection of its own, beside the server's
// main thread: one slow request (a large insert, a write waiting for a
// practice's lock) then holds up its own thread only, and other practices'
// requests go on. Jobs wait in one queue that the first free thread takes
// from.

#include "rest/Engine.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tolvane::backend {

class EnginePool {
 public:
  // Opens a thread's connection (on that thread); throws when it cannot.
  using Opener = std::function<void(SqlDb& db)>;
  // Makes a thread's engine as the server's own is made (on that thread).
  using Setup = std::function<void(Engine& engine)>;
  using Job = std::function<void(Engine* engine, const std::exception_ptr& failure)>;

  EnginePool(int threads, Opener open, Setup setup);
  // Waits for the jobs that run; those still waiting are dropped.
  ~EnginePool();
  EnginePool(const EnginePool&) = delete;
  EnginePool& operator=(const EnginePool&) = delete;

  // Runs `job` on the first free thread, with its engine, or with the
  // reason its connection could not be made (then `engine` is null; the
  // next job tries again).
  void post(Job job);

 private:
  void run();

  Opener open_;
  Setup setup_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tolvane::backend
