/*
 * Looks up the handler registered for a channel, runs it as a coroutine and brings its reply back
 * to the application's thread. A handler that throws is turned into an error reply, so the
 * awaiting caller still gets an answer. Handlers read their arguments through typed getters, which
 * check the stored type before they take a value.
 */
#include "core/NativeChannels.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QThread>

#include <coroutine>
#include <exception>

namespace tolvane {

namespace {

// Resumes the awaiting coroutine on the application's (UI) thread; a no-op
// when it already runs there.
struct ResumeOnUiThread {
  // Without an application object there is no thread to switch to, so the coroutine simply goes on
  // where it is.
  bool await_ready() const noexcept {
    auto* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
  }
  void await_suspend(std::coroutine_handle<> handle) const {
    // Queued, so the resume runs from the event loop of the application's thread; until that loop
    // runs, the coroutine stays suspended.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
  }
  void await_resume() const noexcept {}
};

}  // namespace

// The stored type must match exactly, with no QVariant conversion: an Int 1 asked for as Bool
// gives nothing.
std::optional<QVariant> ChannelCall::valueOf(const QString& key, int metaType) const {
  if (arguments.metaType().id() != QMetaType::QVariantMap) return std::nullopt;
  const QVariantMap map = arguments.toMap();
  auto it = map.constFind(key);
  if (it == map.constEnd() || it->metaType().id() != metaType) return std::nullopt;
  return *it;
}

std::optional<QString> ChannelCall::text(const QString& key) const {
  if (auto v = valueOf(key, QMetaType::QString)) return v->toString();
  return std::nullopt;
}

std::optional<QByteArray> ChannelCall::bytes(const QString& key) const {
  if (auto v = valueOf(key, QMetaType::QByteArray)) return v->toByteArray();
  return std::nullopt;
}

std::optional<bool> ChannelCall::boolean(const QString& key) const {
  if (auto v = valueOf(key, QMetaType::Bool)) return v->toBool();
  return std::nullopt;
}

std::optional<double> ChannelCall::number(const QString& key) const {
  if (arguments.metaType().id() != QMetaType::QVariantMap) return std::nullopt;
  const QVariantMap map = arguments.toMap();
  auto it = map.constFind(key);
  if (it == map.constEnd()) return std::nullopt;
  // Numeric types are listed because a sender may store 3 as Int or as Double; both give 3.0,
  // while the text "3" or a bool gives nothing.
  switch (it->metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
      return it->toDouble();
    default:
      return std::nullopt;
  }
}

std::optional<QVariantList> ChannelCall::list(const QString& key) const {
  if (auto v = valueOf(key, QMetaType::QVariantList)) return v->toList();
  return std::nullopt;
}

void NativeChannels::registerChannel(const QString& name, ChannelHandler handler) {
  handlers_.insert(name, std::move(handler));
}

// The parameters are values, so they live in the coroutine frame and `channel` is still valid for
// the log line after the wait.
QCoro::Task<ChannelReply> NativeChannels::invoke(QString channel, QString method, QVariant arguments) {
  auto it = handlers_.constFind(channel);
  if (it == handlers_.constEnd() || !*it) co_return ChannelReply::notImplemented();
  // A copy: a handler may replace its own registration while it runs.
  ChannelHandler handler = *it;
  ChannelReply reply;
  try {
    // A named task awaited with std::move: GCC 12 destroys the temporaries
    // of a co_await expression twice.
    auto task = handler(ChannelCall{std::move(method), std::move(arguments)});
    reply = co_await std::move(task);
  } catch (const std::exception& e) {
    logf(QStringLiteral("⚠️ Kanal %1: Aufruf fehlgeschlagen: %2"), channel, e.what());
    // The exception's text goes to the log only; the caller gets a fixed message.
    reply = ChannelReply::error(QStringLiteral("channel_failed"), QStringLiteral("Der Geraetedienst ist ausgefallen."));
  } catch (...) {
    reply = ChannelReply::error(QStringLiteral("channel_failed"), QStringLiteral("Der Geraetedienst ist ausgefallen."));
  }
  // Stands after the handlers because co_await is not allowed inside a catch block; this way
  // success and error replies both switch threads.
  co_await ResumeOnUiThread{};
  co_return reply;
}

}  // namespace tolvane
