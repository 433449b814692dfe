/*
 * Reads one platform's version row from the backend and derives two flags by comparing version
 * texts. check() is the one place that writes the record's fields, and it emits changed() once
 * they are set. After watchVersionRecord(), each change on the channel runs checkFromRealtime(),
 * which awaits check() and turns its exceptions into log lines; a direct caller of check()
 * receives them instead.
 */
#include "shell/version/AppVersionService.h"

#include "core/Json.h"
#include "core/Log.h"
#include "data/client/BackendClient.h"
#include "data/client/RealtimeClient.h"
#include "data/services/UsageEvents.h"
#include "shell/version/VersionRules.h"
#include "ui/Launch.h"

#include <QCoreApplication>

#include <stdexcept>
#include <utility>

namespace tolvane::shell {

namespace {

std::optional<QString> textOf(const Json& row, const char* column) {
  const auto it = row.find(column);
  if (it == row.end() || !it->is_string()) return std::nullopt;
  return fromStd(it->get<std::string>());
}

std::optional<QString> trimmedTextOf(const Json& row, const char* column) {
  auto text = textOf(row, column);
  if (text) text = text->trimmed();
  return text;
}

}  // namespace

// section() keeps the part before the first "+", so "1.4.2+87" gives "1.4.2"; a version without
// one passes whole.
QString runningAppVersion() { return QCoreApplication::applicationVersion().section(QLatin1Char('+'), 0, 0).trimmed(); }

AppVersionService::AppVersionService(BackendClient* client, QString platform, QString runningVersion, QObject* parent)
    : QObject(parent),
      client_(client),
      platform_(platform.isEmpty() ? buildPlatformName() : std::move(platform)),
      runningVersion_(std::move(runningVersion)) {}

AppVersionService::~AppVersionService() = default;

QCoro::Task<void> AppVersionService::check() {
  QPointer<AppVersionService> self(this);
  if (!client_) throw std::runtime_error("no backend client");
  const Json rows = co_await client_->from(QStringLiteral("app_version"))
                        .select(QStringLiteral("latest_version,min_version,download_url,message"))
                        .eq(QStringLiteral("platform"), platform_)
                        .limit(1)
                        .execute();
  // The service may be destroyed while the query is awaited, so self is tested before any member
  // is touched.
  if (!self || !rows.is_array() || rows.empty()) co_return;
  const Json& row = rows.front();
  const std::optional<QString> latest = trimmedTextOf(row, "latest_version");
  const std::optional<QString> minimum = trimmedTextOf(row, "min_version");
  message_ = textOf(row, "message");
  latestVersion_ = latest;
  const QString running = runningVersion_.isEmpty() ? runningAppVersion() : runningVersion_;
  // A missing or blank version gives false, which also clears a true left by an earlier check.
  // With 1.4.0 running, minimum 1.3.0 and latest 1.5.0, only updateAvailable_ becomes true.
  updateRequired_ = minimum && !minimum->isEmpty() && isVersionOlder(running, *minimum);
  updateAvailable_ = latest && !latest->isEmpty() && isVersionOlder(running, *latest);
  Q_EMIT changed();
}

void AppVersionService::watchVersionRecord() {
  if (channel_ || !client_) return;
  RealtimeChannel* channel = client_->realtime().channel(QStringLiteral("public:app_version"));
  ChangeFilter filter;
  filter.table = QStringLiteral("app_version");
  filter.filter = QStringLiteral("platform=eq.") + platform_;
  QPointer<AppVersionService> self(this);
  channel->onPostgresChanges(filter, [self](const RealtimeChange&) {
    checkFromRealtime(self);  // not awaited: the task runs on by itself
  });
  channel->subscribe();
  channel_ = channel;
}

void AppVersionService::stopWatchingVersionRecord() {
  // The member is emptied before the removal starts, so isWatching() turns false at once and a
  // second call finds nothing to remove.
  const QPointer<RealtimeChannel> channel = std::exchange(channel_, nullptr);
  if (!channel || !client_) return;
  ui::launch(client_->realtime().removeChannel(channel), this);
}

// Static, with the pointer passed by value: the coroutine frame holds its own copy, so a service
// that is already gone is noticed here.
QCoro::Task<void> AppVersionService::checkFromRealtime(QPointer<AppVersionService> self) {
  if (!self) co_return;
  try {
    co_await self->check();
  } catch (const std::exception& e) {
    log(QStringLiteral("app_version-Realtime-Check fehlgeschlagen: ") + QString::fromUtf8(e.what()));
  }
}

}  // namespace tolvane::shell
