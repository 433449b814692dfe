#include "db/BulkWriter.h"

#include "db/MemoryTempFiles.h"

#include <sqlite3.h>

#include <pthread.h>

#include <utility>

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

void WriteTurns::install(Connection& c) {
  busySinceNs_ = 0;
  sqlite3_busy_handler(c.handle(), &WriteTurns::onBusy, this);
}

void WriteTurns::uninstall(Connection& c) {
  // As the connection was opened: its busy timeout (which also takes the
  // handler off).
  sqlite3_busy_timeout(c.handle(), int(timeout_.count()));
}

int WriteTurns::onBusy(void* self, int count) {
  auto* turns = static_cast<WriteTurns*>(self);
  const qint64 now = steadyNs();
  if (count == 0) turns->busySinceNs_ = now;
  if (now - turns->busySinceNs_ >= std::chrono::nanoseconds(turns->timeout_).count()) return 0;
  turns->lastRetryNs_.store(now);
  std::this_thread::sleep_for(kRetry);
  return 1;
}

void WriteTurns::letWaitingWriterGoFirst() {
  const qint64 start = steadyNs();
  for (;;) {
    const qint64 now = steadyNs();
    const qint64 last = lastRetryNs_.load();
    if (last == 0 || now - last > std::chrono::nanoseconds(kFresh).count() ||
        now - start >= std::chrono::nanoseconds(kMostYield).count())
      return;
    std::this_thread::sleep_for(kRetry);
  }
}

BulkWriter::BulkWriter(QString path, std::function<void(Connection&)> setup, std::shared_ptr<WriteTurns> turns)
    : path_(std::move(path)), setup_(std::move(setup)), turns_(std::move(turns)) {
  thread_ = std::thread([this] { loop(); });
  checkpointThread_ = std::thread([this] { checkpointLoop(); });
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
  // The writer's last commits are copied by the checkpoint thread's last
  // checkpoint, which closing the writer's connection asked for.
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
    // (the bind of every value of every row) is left out. Its temporary
    // files stay in memory, so that an index build may sort in them.
    Connection c = Connection::open(path_, false, Connection::ThreadUse::OwnThread, memoryTempFilesVfsName());
    if (setup_) setup_(c);
    // The automatic checkpoint the set-up leaves moves to the checkpoint
    // thread: the commit hook takes its place on this connection.
    const QList<Row> rows = c.query(QStringLiteral("PRAGMA wal_autocheckpoint"));
    const qint64* frames = rows.isEmpty() ? nullptr : std::get_if<qint64>(&rows.first().at(0));
    checkpointFrames_ = frames && *frames > 0 ? int(*frames) : 0;
    if (checkpointFrames_ > 0) sqlite3_wal_hook(c.handle(), &BulkWriter::onCommit, this);
    connection_ = std::move(c);
  }
  return connection_;
}

int BulkWriter::onCommit(void* self, sqlite3*, const char*, int frames) {
  auto* writer = static_cast<BulkWriter*>(self);
  if (frames >= writer->checkpointFrames_) writer->wantCheckpoint(false);
  return SQLITE_OK;
}

void BulkWriter::wantCheckpoint(bool release) {
  {
    std::lock_guard lock(checkpointMutex_);
    checkpointWanted_ = true;
    checkpointRelease_ = checkpointRelease_ || release;
  }
  checkpointWake_.notify_one();
}

void BulkWriter::checkpointLoop() {
  pthread_setname_np(pthread_self(), "bulk checkpoint");
  for (;;) {
    bool release = false;
    {
      std::unique_lock lock(checkpointMutex_);
      checkpointWake_.wait(lock, [this] { return checkpointStopping_ || checkpointWanted_; });
      if (!checkpointWanted_) break;  // stopping, nothing asked for
      checkpointWanted_ = false;
      release = std::exchange(checkpointRelease_, false);
    }
    try {
      if (!checkpointConnection_.isOpen()) {
        Connection c = Connection::open(path_, false, Connection::ThreadUse::OwnThread);
        if (setup_) setup_(c);
        checkpointConnection_ = std::move(c);
      }
      // Passive: it copies what no reader still needs, waits for no one,
      // and answers busy while another connection checkpoints (that one
      // copies the same frames). What it leaves is the next one's.
      const int rc = sqlite3_wal_checkpoint_v2(checkpointConnection_.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE,
                                               nullptr, nullptr);
      if (rc == SQLITE_OK) ++checkpointsRun_;
    } catch (const std::exception&) {
      // The file could not be opened here: the log stays as it is, and the
      // next connection's automatic checkpoint copies it.
    }
    if (release) checkpointConnection_.close();
  }
  checkpointConnection_.close();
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
      closeConnection();
      continue;
    }
    std::exception_ptr failed;
    if (turns_) turns_->letWaitingWriterGoFirst();
    try {
      Connection& c = connection();
      job.run(c);
    } catch (...) {
      // Only the opening throws here: the job catches its own errors.
      failed = std::current_exception();
    }
    if (failed && job.fail) job.fail(failed);
  }
  closeConnection();
}

void BulkWriter::closeConnection() {
  if (!connection_.isOpen()) return;
  connection_.close();
  // What the last commits left in the log is copied before the checkpoint
  // thread's connection goes too: left there, it would be the next
  // automatic checkpoint's, on whichever thread commits next.
  if (checkpointFrames_ > 0) wantCheckpoint(true);
}

}  // namespace tolvane::db
