/*
 * Opens a fresh database in a temporary folder and turns the Qt event loop so that queued table
 * announcements reach the tests.
 */
#include "dao_fixture.h"

#include "db/OpenDatabase.h"
#include "keyfile_fixture.h"
#include "core/tests/EventDrain.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <stdexcept>

namespace tolvane::db::fixture {

TempDatabase::TempDatabase() {
  if (!dir_.isValid()) throw std::runtime_error("no temporary folder");
  db_ = std::make_unique<AppDatabase>(currentSchemaSource());
  db_->open(path(), kAppKey);
}

void drainEvents() {
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool runUntil(const std::function<bool()>& done, int limitMs) {
  return ::tolvane::testing::processEventsUntil(done, limitMs);
}

void runFor(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // processEvents can return at once when nothing is pending; the sleep keeps this loop from
    // spinning.
    QThread::msleep(1);
  }
  drainEvents();
}

AnnouncementCounter::AnnouncementCounter(AppDatabase& db, const QString& table) {
  // The listener holds the shared counter rather than `this`, so it does not depend on the address
  // of this object.
  auto c = count_;
  sub_ = db.tableChanges().listen([c, table](const QString& name) {
    if (name == table) ++*c;
  });
}

int AnnouncementCounter::count() {
  drainEvents();
  return *count_;
}

}  // namespace tolvane::db::fixture
