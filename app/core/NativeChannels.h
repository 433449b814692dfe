#pragma once
// The registry of native channels: the host registers a handler per channel
// name ("de.velmor.praxis/scanner", …), the application's device clients
// call a method on a channel and get exactly one answer.
//
// An answer is one of three forms: success with a value (which may be
// null), an error with a snake_case code and a German message (never
// details), or "not implemented" for a channel or method nobody handles.
// Arguments are a QVariantMap with text keys; byte arrays travel as
// QByteArray (implicitly shared, so each side owns its copy on write). The
// readers treat a missing key, or a value of another type, as absent.
//
// UI thread only: calls are made there and every answer is delivered there,
// even when a handler finished its work on another thread.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace tolvane {

struct ChannelReply {
  enum class Kind { Success, Error, NotImplemented };
  Kind kind = Kind::NotImplemented;
  QVariant value;  // success only; a null QVariant is a null answer
  QString code;    // error only, e.g. "device_not_found"
  QString message; // error only, German

  static ChannelReply success(QVariant value = {}) { return {Kind::Success, std::move(value), {}, {}}; }
  static ChannelReply error(QString code, QString message) {
    return {Kind::Error, {}, std::move(code), std::move(message)};
  }
  static ChannelReply notImplemented() { return {}; }

  bool isSuccess() const { return kind == Kind::Success; }
  bool isError() const { return kind == Kind::Error; }
  bool isNotImplemented() const { return kind == Kind::NotImplemented; }
};

struct ChannelCall {
  QString method;
  QVariant arguments;  // normally a QVariantMap

  // Typed reads of one argument; absent when the arguments are no map, the
  // key is missing or the value has another type.
  std::optional<QString> text(const QString& key) const;
  std::optional<QByteArray> bytes(const QString& key) const;
  std::optional<bool> boolean(const QString& key) const;
  std::optional<double> number(const QString& key) const;
  std::optional<QVariantList> list(const QString& key) const;

 private:
  std::optional<QVariant> valueOf(const QString& key, int metaType) const;
};

using ChannelHandler = std::function<QCoro::Task<ChannelReply>(ChannelCall call)>;

class NativeChannels {
 public:
  // A second registration under the same name replaces the first handler.
  void registerChannel(const QString& name, ChannelHandler handler);
  bool hasChannel(const QString& name) const { return handlers_.contains(name); }

  // Answers once: the handler's reply, "not implemented" for a channel
  // without a handler, and an error "channel_failed" when the handler
  // throws (so a caller is never left without an answer).
  QCoro::Task<ChannelReply> invoke(QString channel, QString method, QVariant arguments = {});

 private:
  QHash<QString, ChannelHandler> handlers_;
};

}  // namespace tolvane
