#pragma once
// The writes of bulk loads (the first load into empty tables) on a thread of
// their own, over a connection of their own to the same file: the UI
// thread's connection goes on reading beside it (write-ahead logging lets
// readers run beside the one writer), and its event loop keeps the pages
// coming in while rows are written and indexes built.
//
// Jobs run one after the other in the order they were given, each answers
// through its future (its value or its error). The connection is opened
// for the first job with the statements of every opening (key, write-ahead
// logging, busy timeout), with a page cache sized for bulk writes, and
// closed again by release(), so that a load's cache does not stay for the
// life of the program. Writes of the UI thread's connection meanwhile wait
// for the running job's transaction (the busy timeout), as any second
// writer does.

#include "db/Sqlite.h"

#include <QFuture>
#include <QPromise>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

namespace tolvane::db {

// The error of a job that was dropped before it ran (cancelPending, or the
// writer ended).
class BulkJobDropped : public std::runtime_error {
 public:
  BulkJobDropped() : std::runtime_error("bulk write dropped before it ran") {}
};

class BulkWriter {
 public:
  // `setup` runs on every connection the writer opens, before its first job
  // (the key and the connection's pragmas); it carries the key: never log it.
  BulkWriter(QString path, std::function<void(Connection&)> setup);
  // Drops the jobs not yet started and waits for the running one.
  ~BulkWriter();
  BulkWriter(const BulkWriter&) = delete;
  BulkWriter& operator=(const BulkWriter&) = delete;

  // Runs `job` on the writer's thread after every job given before it.
  template <class R>
  QFuture<R> run(std::function<R(Connection&)> job) {
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    enqueue(Job{[promise, job = std::move(job)](Connection& c) {
                  try {
                    if constexpr (std::is_void_v<R>) {
                      job(c);
                    } else {
                      promise->addResult(job(c));
                    }
                  } catch (...) {
                    promise->setException(std::current_exception());
                  }
                  promise->finish();
                },
                [promise](std::exception_ptr error) {
                  promise->setException(error);
                  promise->finish();
                }});
    return future;
  }

  // Closes the connection after the jobs given before (the next job opens
  // it again).
  void release();
  // Drops every job not yet started (their futures fail with
  // BulkJobDropped) and waits until the running one has ended.
  void cancelPending();

  // How long the thread has waited for jobs since it started (what a
  // profile of the writer tells from its time blocked on the disk).
  std::chrono::nanoseconds timeWaitingForJobs() const;
  // Since when the thread waits for a job (none while one runs): the end
  // of the last job it ran, as a benchmark's clock takes it.
  std::optional<std::chrono::steady_clock::time_point> waitingSince() const;

 private:
  struct Job {
    std::function<void(Connection&)> run;
    // Ends the job's future with the error when it cannot run (the
    // connection did not open, the job was dropped).
    std::function<void(std::exception_ptr)> fail;
    bool release = false;
  };
  void enqueue(Job job);
  void loop();
  Connection& connection();

  const QString path_;
  const std::function<void(Connection&)> setup_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Job> jobs_;
  bool running_ = false;  // a job is running
  bool stopping_ = false;
  std::atomic<qint64> waitedNs_{0};
  std::atomic<qint64> waitingSinceNs_{0};  // 0: not waiting
  // Used on the writer's thread only.
  Connection connection_;
  std::thread thread_;
};

}  // namespace tolvane::db
