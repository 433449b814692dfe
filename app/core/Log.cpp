/*
 * Encodes each line as UTF-8, then under one mutex appends it to the living captures and, where
 * they allow it, writes it to stderr. A capture joins a shared list when built and leaves it when
 * destroyed. The same mutex guards that list and the lines each capture holds.
 */
#include "core/Log.h"

#include <QByteArray>
#include <QLocale>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

namespace tolvane {

struct LogCapture::State {
  bool passThrough = false;
  QStringList lines;
};

namespace {

// Not recursive: code that holds it must not call log() or a LogCapture method, or it deadlocks.
std::mutex& logMutex() {
  static std::mutex m;
  return m;
}

std::vector<std::shared_ptr<LogCapture::State>>& captures() {
  static std::vector<std::shared_ptr<LogCapture::State>> list;
  return list;
}

}  // namespace

QString detail::logNumber(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }

void log(const QString& line) {
  QByteArray bytes = line.toUtf8();
  bytes.append('\n');
  std::lock_guard lock(logMutex());
  // One passThrough capture is enough: with two captures, false and true, the line is still
  // written.
  bool write = captures().empty();
  for (const auto& c : captures()) {
    c->lines.append(line);
    write = write || c->passThrough;
  }
  if (write) {
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    std::fflush(stderr);
  }
}

LogCapture::LogCapture(bool passThrough) : state_(std::make_shared<State>()) {
  state_->passThrough = passThrough;
  std::lock_guard lock(logMutex());
  captures().push_back(state_);
}

LogCapture::~LogCapture() {
  std::lock_guard lock(logMutex());
  auto& list = captures();
  list.erase(std::remove(list.begin(), list.end(), state_), list.end());
}

QStringList LogCapture::lines() const {
  std::lock_guard lock(logMutex());
  return state_->lines;
}

bool LogCapture::contains(const QString& part) const {
  std::lock_guard lock(logMutex());
  return std::any_of(state_->lines.cbegin(), state_->lines.cend(),
                     [&](const QString& l) { return l.contains(part); });
}

void LogCapture::clear() {
  std::lock_guard lock(logMutex());
  state_->lines.clear();
}

}  // namespace tolvane
