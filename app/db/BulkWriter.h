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
// life of the program. A write of the UI thread's connection meanwhile
// waits for the running job's transaction and then goes first (WriteTurns).
//
// The log's checkpoints (its pages copied into the file, with the syncs of
// both) do not run in the jobs' commits, where every job after them would
// wait: a commit that leaves the log at or beyond the connection's
// automatic checkpoint wakes a thread of the writer's own, which copies
// what the log holds over a connection of its own while the next jobs
// write. A checkpoint never waits for the writer nor holds it up; what a
// reader still needs stays in the log for the next one.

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

// Turns between the bulk writer and the writes of another connection to the
// same file. The writer's transactions follow one another with hardly a
// gap, and SQLite's own busy handler retries a waiting writer after sleeps
// that grow to 25 ms: a write of the UI thread's connection found the lock
// taken at nearly every retry and waited, its thread blocked, through many
// of the writer's transactions (33 ms for a load's stamp, more behind an
// index build). Here the waiting connection retries often and says that it
// waits; the writer, before its next job, lets it go first.
class WriteTurns {
 public:
  explicit WriteTurns(std::chrono::milliseconds timeout) : timeout_(timeout) {}

  // Installs the turn-taking busy handler on `c` in place of its busy
  // timeout: it retries every kRetry until the timeout, noting each retry.
  // `c` is used by one thread at a time; call uninstall() before this
  // object ends while `c` lives on.
  void install(Connection& c);
  void uninstall(Connection& c);

  // The writer's side, before each job: while a connection has noted a
  // retry within kFresh, waits for it to get the lock (at most kMostYield
  // a job, so that a connection waiting on something else holds nothing up).
  void letWaitingWriterGoFirst();

  static constexpr std::chrono::microseconds kRetry{200};
  static constexpr std::chrono::microseconds kFresh{2000};
  static constexpr std::chrono::milliseconds kMostYield{50};

 private:
  static int onBusy(void* self, int count);
  const std::chrono::milliseconds timeout_;
  std::atomic<qint64> lastRetryNs_{0};  // 0: none yet
  qint64 busySinceNs_ = 0;              // the waiting connection's thread only
};

class BulkWriter {
 public:
  // `setup` runs on every connection the writer opens, before its first job
  // (the key and the connection's pragmas); it carries the key: never log it.
  // `turns`: before each job, a write of the other connection that waits
  // goes first (none: the jobs follow one another).
  BulkWriter(QString path, std::function<void(Connection&)> setup, std::shared_ptr<WriteTurns> turns = nullptr);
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
  // it again); the checkpoint thread then copies what the log holds and
  // closes its own.
  void release();
  // Drops every job not yet started (their futures fail with
  // BulkJobDropped) and waits until the running one has ended.
  void cancelPending();

  // How many checkpoints the checkpoint thread has run since the writer
  // started (for tests and benchmarks).
  int checkpointsRun() const { return checkpointsRun_.load(); }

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
  void closeConnection();
  // The checkpoint thread's side.
  static int onCommit(void* self, sqlite3*, const char*, int frames);
  void wantCheckpoint(bool release);
  void checkpointLoop();

  const QString path_;
  const std::function<void(Connection&)> setup_;
  const std::shared_ptr<WriteTurns> turns_;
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
  int checkpointFrames_ = 0;  // the connection's automatic checkpoint, in frames (0: none)
  std::thread thread_;
  // The checkpoint thread's: woken by a commit, or to close its connection.
  std::mutex checkpointMutex_;
  std::condition_variable checkpointWake_;
  bool checkpointWanted_ = false;
  bool checkpointRelease_ = false;
  bool checkpointStopping_ = false;
  std::atomic<int> checkpointsRun_{0};
  Connection checkpointConnection_;  // the checkpoint thread's only
  std::thread checkpointThread_;
};

}  // namespace tolvane::db
