#include "db/BulkWriter.h"

#include <sqlite3.h>

namespace tolvane::db {

namespace {

// SQLite's own automatic checkpoint starts at this many pages in the log.
constexpr int kCheckpointPages = 1000;

}  // namespace

BulkWriter::BulkWriter(QString path, std::function<void(Connection&)> setup)
    : path_(std::move(path)), setup_(std::move(setup)) {
  checkpointThread_ = std::thread([this] { checkpointLoop(); });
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
  {
    std::lock_guard lock(checkpointMutex_);
    checkpointStopping_ = true;
  }
  checkpointWake_.notify_all();
  checkpointThread_.join();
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
    // (the bind of every value of every row) is left out.
    Connection c = Connection::open(path_, false, Connection::ThreadUse::OwnThread);
    if (setup_) setup_(c);
    // In place of SQLite's automatic checkpoint, which would run in this
    // thread's commit (the hook is the one that automatic checkpoint uses).
    sqlite3_wal_hook(c.handle(), &BulkWriter::committed, this);
    connection_ = std::move(c);
  }
  return connection_;
}

int BulkWriter::committed(void* writer, sqlite3*, const char*, int pages) {
  if (pages < kCheckpointPages) return SQLITE_OK;
  auto* self = static_cast<BulkWriter*>(writer);
  {
    std::lock_guard lock(self->checkpointMutex_);
    self->checkpointWanted_ = true;
  }
  self->checkpointWake_.notify_one();
  return SQLITE_OK;
}

void BulkWriter::checkpoint(Connection& c) {
  try {
    if (!c.isOpen()) {
      Connection opened = Connection::open(path_, false, Connection::ThreadUse::OwnThread);
      if (setup_) setup_(opened);
      c = std::move(opened);
    }
    // Passive: it copies what no reader still needs and never waits for
    // the writer or a reader; what it leaves, the next one copies.
    (void)c.query(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
  } catch (const std::exception&) {
    // Nothing is lost: the pages stay in the log, where every reader finds
    // them, until a later checkpoint (this thread's or another connection's)
    // copies them.
  }
}

void BulkWriter::checkpointLoop() {
  Connection c;
  for (;;) {
    bool wanted = false, close = false;
    {
      std::unique_lock lock(checkpointMutex_);
      checkpointWake_.wait(lock, [this] { return checkpointStopping_ || checkpointWanted_ || checkpointClose_; });
      if (checkpointStopping_) break;
      wanted = std::exchange(checkpointWanted_, false);
      close = std::exchange(checkpointClose_, false);
    }
    if (wanted) checkpoint(c);
    if (close) c.close();
  }
  c.close();
}

void BulkWriter::loop() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      running_ = false;
      idle_.notify_all();
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) break;  // stopping, nothing left
      job = std::move(jobs_.front());
      jobs_.pop_front();
      running_ = true;
    }
    if (job.release) {
      connection_.close();
      {
        std::lock_guard lock(checkpointMutex_);
        checkpointClose_ = true;
      }
      checkpointWake_.notify_one();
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
