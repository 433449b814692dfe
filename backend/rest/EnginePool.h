#pragma once
// Threads that answer requests of tables and procedures each with an engine
// (Engine.h) and a database connection of its own, beside the server's
// main thread: one slow request (a large insert, a write waiting for a
// practice's lock) then holds up its own thread only, and other practices'
// requests go on. Jobs wait in one queue. A job goes to the thread freed
// last, whose connection is open, and a fresh thread is woken only when
// every thread with work in hand is still busy with it: requests one after
// another share one connection instead of each opening its own (which reads
// the file's schema anew and keeps a page cache of its own).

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
  // What is left of a job once its work is done (the answer's delivery):
  // run after the thread counts as free again, so that a request that this
  // answer prompts comes to the same thread.
  using Then = std::function<void()>;
  using Job = std::function<Then(Engine* engine, const std::exception_ptr& failure)>;

  // `opened`: connections opened ahead (on another thread, with `open`),
  // taken by the first threads that need one.
  EnginePool(int threads, Opener open, Setup setup, std::vector<std::unique_ptr<SqlDb>> opened = {});
  // Waits for the jobs that run; those still waiting are dropped.
  ~EnginePool();
  EnginePool(const EnginePool&) = delete;
  EnginePool& operator=(const EnginePool&) = delete;

  // Runs `job` on a free thread, with its engine, or with the reason its
  // connection could not be made (then `engine` is null; the next job
  // tries again).
  void post(Job job);

 private:
  struct Worker {
    std::condition_variable wake;
    bool called = false;
  };
  void run(Worker& me);

  Opener open_;
  Setup setup_;
  std::mutex mutex_;
  std::condition_variable settled_;  // a thread began to wait for work
  std::deque<Job> jobs_;
  std::vector<std::unique_ptr<SqlDb>> opened_;
  // The threads waiting for work, the one freed last at the back.
  std::vector<Worker*> idle_;
  // Threads that look at the queue before they wait again: each takes one
  // job waiting there, so a job beyond them wakes an idle thread.
  std::size_t takers_ = 0;
  bool stopping_ = false;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::vector<std::thread> threads_;
};

}  // namespace tolvane::backend
