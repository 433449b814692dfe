#include "db/BulkWriter.h"

#include "db/MemoryTempFiles.h"

#include <pthread.h>

namespace tolvane::db {

namespace {

qint64 steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::chrono::nanoseconds BulkWriter::timeWaitingForJobs() const {
  const qint64 since = waitingSinceNs_.load();
  return std::chrono::nanoseconds(waitedNs_.load() + (since > 0 ? steadyNs() - since : 0));
}

std::optional<std::chrono::steady_clock::time_point> BulkWriter::waitingSince() const {
  const qint64 since = waitingSinceNs_.load();
  if (since <= 0) return std::nullopt;
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(since));
}

BulkWriter::BulkWriter(QString path, std::function<void(Connection&)> setup)
    : path_(std::move(path)), setup_(std::move(setup)) {
  thread_ = std::thread([this] { loop(); });
}

BulkWriter::~BulkWriter() {
  std::deque<Job> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(jobs_);
  }
  wake_.notify_all();
  for (Job& job : dropped)
    if (job.fail) job.fail(std::make_exception_ptr(BulkJobDropped()));
  thread_.join();
}

void BulkWriter::enqueue(Job job) {
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      jobs_.push_back(std::move(job));
      job = Job{};
    }
  }
  if (job.fail) {
    job.fail(std::make_exception_ptr(BulkJobDropped()));
    return;
  }
  wake_.notify_one();
}

void BulkWriter::release() {
  Job job;
  job.release = true;
  enqueue(std::move(job));
}

void BulkWriter::cancelPending() {
  std::deque<Job> dropped;
  std::unique_lock lock(mutex_);
  dropped.swap(jobs_);
  idle_.wait(lock, [this] { return !running_; });
  lock.unlock();
  for (Job& job : dropped)
    if (job.fail) job.fail(std::make_exception_ptr(BulkJobDropped()));
}

Connection& BulkWriter::connection() {
  if (!connection_.isOpen()) {
    // Only this thread ever uses it: SQLite's own locking of each call
    // (the bind of every value of every row) is left out. Its temporary
    // files stay in memory, so that an index build may sort in them.
    Connection c = Connection::open(path_, false, Connection::ThreadUse::OwnThread, memoryTempFilesVfsName());
    if (setup_) setup_(c);
    connection_ = std::move(c);
  }
  return connection_;
}

void BulkWriter::loop() {
  // Named, so that a profile or the threads' list tells it from the others.
  pthread_setname_np(pthread_self(), "bulk writer");
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      running_ = false;
      idle_.notify_all();
      if (!stopping_ && jobs_.empty()) {
        waitingSinceNs_ = steadyNs();
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        waitedNs_ += steadyNs() - waitingSinceNs_.exchange(0);
      }
      if (jobs_.empty()) break;  // stopping, nothing left
      job = std::move(jobs_.front());
      jobs_.pop_front();
      running_ = true;
    }
    if (job.release) {
      connection_.close();
      continue;
    }
    std::exception_ptr failed;
    try {
      Connection& c = connection();
      job.run(c);
    } catch (...) {
      // Only the opening throws here: the job catches its own errors.
      failed = std::current_exception();
    }
    if (failed && job.fail) job.fail(failed);
  }
  connection_.close();
}

}  // namespace tolvane::db
