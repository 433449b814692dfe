/*
 * Lets an administrator view, change and test the AI service while the server runs, and reads the
 * stored choice back from the data directory. Two registered functions share one Settings object:
 * handle() checks a request, writes the private files and then puts a new provider into the slot,
 * while test() sends one small chat through the provider found there. readStoredAiService() reads
 * the same files and applies the same address check. The slot changes only after the files are
 * written, so a failed save leaves the running service as it was.
 */
#include "ai/AiServiceSettings.h"

#include "base/PrivateFiles.h"
#include "core/Log.h"
#include "rest/FunctionArgs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <mutex>
#include <stdexcept>

namespace tolvane::backend {

namespace {

using functionargs::ok;
using functionargs::textOf;

// The key has a file of its own, so the settings JSON does not contain it.
const QString kSettingsFile = QStringLiteral("ai_service.json");
const QString kKeyFile = QStringLiteral("ai_service.key");

HttpReply refusedWith(int status, const char* code, const QString& message) {
  return FunctionRegistry::errorReply(status, QString::fromLatin1(code), message);
}

// The owner's rights do not count: 0640 gives true, 0600 false.
bool readableByOthers(const QString& path) {
  const QFileDevice::Permissions shared =
      QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
  return (QFile(path).permissions() & shared) != 0;
}

QByteArray readPrivate(const QString& path) {
  if (readableByOthers(path))
    throw std::runtime_error(
        QStringLiteral("Die Datei %1 dürfen auch andere lesen oder ändern: sie muss nur für ihren Besitzer lesbar sein "
                       "(chmod 600 %1).")
            .arg(path)
            .toStdString());
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error(QStringLiteral("Die Datei %1 lässt sich nicht lesen.").arg(path).toStdString());
  return file.readAll();
}

// Written whole or not at all, 0600 before the first byte.
bool writePrivate(const QString& path, const QByteArray& content) {
  // The bytes go to a temporary file that commit() moves over the old one; if a step of the chain
  // fails, commit() is not reached and the old file stays.
  QSaveFile file(path);
  return file.open(QIODevice::WriteOnly) && makePrivate(int(file.handle())) && file.write(content) == content.size() &&
         file.commit();
}

// The stored settings without the key.
struct Stored {
  bool enabled = false;
  QString url, textModel, visionModel, speechModel;
};

Json storedJson(const Stored& s) {
  // Switching off stores the flag alone, so address and models must be sent again to switch on.
  if (!s.enabled) return Json{{"enabled", false}};
  return Json{{"enabled", true},
              {"url", toStd(s.url)},
              {"text_model", toStd(s.textModel)},
              {"vision_model", toStd(s.visionModel)},
              {"speech_model", toStd(s.speechModel)}};
}

AiOptions optionsOf(const Stored& s, const QByteArray& key, const AiOptions& base) {
  // Limits such as the time-out and the picture size are not stored here and come from base. When
  // the service is off, the empty url is what makes enabled() false.
  AiOptions o = base;
  o.url = s.enabled ? s.url : QString();
  o.key = s.enabled ? key : QByteArray();
  o.textModel = s.enabled ? s.textModel : QString();
  o.visionModel = s.enabled ? s.visionModel : QString();
  o.speechModel = s.enabled ? s.speechModel : QString();
  return o;
}

class Settings {
 public:
  Settings(std::shared_ptr<AiServiceSlot> slot, QString dataDir, AiOptions base, bool settable)
      : slot_(std::move(slot)), dir_(std::move(dataDir)), base_(std::move(base)), settable_(settable) {}

  HttpReply handle(const FunctionCall& call) {
    if (!settable_)
      return refusedWith(403, "ai_service_not_settable",
                         QStringLiteral("Der KI-Dienst dieses Servers wird in seinen Einstellungen eingerichtet."));
    const Json& body = call.body;
    if (!body.is_null() && !body.is_object())
      return refusedWith(400, "invalid_request", QStringLiteral("The body must be a JSON object"));
    // Held to the end, so two saves at once cannot leave one's key beside the other's settings or
    // provider.
    std::lock_guard lock(mutex_);
    // Without enabled the call is a plain query: other fields are ignored and the current state is
    // returned.
    if (!body.is_object() || !body.contains("enabled")) return ok(answer());
    if (!body["enabled"].is_boolean()) return refusedWith(400, "invalid_request", QStringLiteral("enabled must be a boolean"));
    const qint64 office = call.caller.officeId.value_or(0);
    if (!body["enabled"].get<bool>()) {
      // Stored before anything else changes: if this fails, key file and slot are untouched. Once
      // it is stored, readStoredAiService() no longer opens the key file.
      if (!writePrivate(path(kSettingsFile), jsonText(storedJson(Stored{})).toUtf8()))
        return refusedWith(500, "not_stored", QStringLiteral("Die Einstellung ließ sich nicht speichern."));
      QFile::remove(path(kKeyFile));
      slot_->set(nullptr);
      logf(QStringLiteral("🤖 AI service switched off by an administrator of practice %1"), office);
      return ok(answer());
    }
    Stored next;
    next.enabled = true;
    next.url = textOf(body, "url").trimmed();
    next.textModel = textOf(body, "text_model").trimmed();
    next.visionModel = textOf(body, "vision_model").trimmed();
    next.speechModel = textOf(body, "speech_model").trimmed();
    // null passes, a number or a list is refused. The checks on the request all come before the
    // first write, so a refused one changes nothing.
    for (const char* name : {"url", "text_model", "vision_model", "speech_model"})
      if (body.contains(name) && !body[name].is_string() && !body[name].is_null())
        return refusedWith(400, "invalid_request", QStringLiteral("%1 must be a text").arg(QString::fromLatin1(name)));
    if (body.contains("key") && !body["key"].is_string() && !body["key"].is_null())
      return refusedWith(400, "invalid_request", QStringLiteral("key must be a text"));
    if (next.url.isEmpty())
      return refusedWith(400, "ai_url_missing", QStringLiteral("Bitte die Adresse des KI-Dienstes angeben."));
    for (const QString* text : {&next.url, &next.textModel, &next.visionModel, &next.speechModel})
      if (text->size() > 500) return refusedWith(400, "invalid_request", QStringLiteral("A setting is too long"));
    // An absent key keeps the stored one.
    const bool newKey = body.contains("key") && body["key"].is_string();
    // A text replaces the key, an empty text deletes it further down, and null or no field takes
    // the stored one. Trimming removes a pasted line break at the end; one in the middle is
    // refused next, as it would split the Authorization header.
    const QByteArray key = newKey ? QByteArray::fromStdString(body["key"].get<std::string>()).trimmed() : storedKey();
    if (key.size() > 4096 || key.contains('\n') || key.contains('\r'))
      return refusedWith(400, "invalid_request", QStringLiteral("The key is not one line"));
    bool withoutTls = false;
    // Judged with the key that will be in force, so a stored key also rules out plain http to
    // another machine.
    switch (aiAddressProblem(next.url, !key.isEmpty(), withoutTls)) {
      case AiSettingsRead::Problem::BadUrl:
        return refusedWith(400, "ai_url_invalid", QStringLiteral("Die Adresse ist keine http- oder https-Adresse."));
      case AiSettingsRead::Problem::KeyOverPlainHttp:
        return refusedWith(400, "ai_key_over_http",
                           QStringLiteral("Ein Schlüssel wird nur über https:// (oder an diesen Rechner) gesendet."));
      default: break;
    }
    if (newKey) {
      // QFile::remove() reports failure for a missing file, so deleting a key that was not there
      // is counted as done first.
      const bool stored = key.isEmpty() ? (!QFileInfo::exists(path(kKeyFile)) || QFile::remove(path(kKeyFile)))
                                        : writePrivate(path(kKeyFile), key);
      if (!stored) return refusedWith(500, "not_stored", QStringLiteral("Der Schlüssel ließ sich nicht speichern."));
    }
    if (!writePrivate(path(kSettingsFile), jsonText(storedJson(next)).toUtf8()))
      return refusedWith(500, "not_stored", QStringLiteral("Die Einstellung ließ sich nicht speichern."));
    // Reached only with the files stored. A test under way keeps the old provider through its
    // shared pointer.
    slot_->set(std::make_shared<const AiProvider>(optionsOf(next, key, base_)));
    logf(QStringLiteral("🤖 AI service set by an administrator of practice %1: %2%3"), office,
         slot_->current()->options().host(), withoutTls ? QStringLiteral(" (plain http)") : QString());
    return ok(answer());
  }

  HttpReply test() const {
    if (!settable_)
      return refusedWith(403, "ai_service_not_settable",
                         QStringLiteral("Der KI-Dienst dieses Servers wird in seinen Einstellungen eingerichtet."));
    // Taken without the mutex, so a slow test does not hold up saving; the pointer keeps the
    // provider, and the options referred to below, alive meanwhile.
    const std::shared_ptr<const AiProvider> provider = slot_->current();
    if (!provider || !provider->options().enabled())
      return refusedWith(409, "ai_off", QStringLiteral("Es ist kein KI-Dienst eingerichtet."));
    const AiOptions& o = provider->options();
    // A speech model cannot answer a chat, so a service with that alone ends in ai_model_missing.
    const QString model = !o.textModel.isEmpty() ? o.textModel : !o.visionModel.isEmpty() ? o.visionModel : QString();
    if (model.isEmpty())
      return refusedWith(409, "ai_model_missing", QStringLiteral("Bitte ein Text- oder Bildmodell angeben."));
    AiChatRequest request;
    request.model = model;
    request.system = QStringLiteral("Answer with the single word OK.");
    request.user = QStringLiteral("OK?");
    request.maxTokens = 8;
    request.temperature = 0;
    QElapsedTimer timer;
    timer.start();
    try {
      // The text is dropped: an answer that chat() accepts counts as success, whether or not it
      // says OK.
      provider->chat(request);
    } catch (const AiError& e) {
      logf(QStringLiteral("⚠️ AI service test via %1 failed after %2 ms"), o.host(), timer.elapsed());
      return aiFailureReply(e);
    }
    logf(QStringLiteral("🤖 AI service test via %1: answered in %2 ms"), o.host(), timer.elapsed());
    return ok(Json{{"ok", true}, {"host", toStd(o.host())}, {"model", toStd(model)}});
  }

 private:
  QString path(const QString& name) const { return QDir(dir_).filePath(name); }
  QByteArray storedKey() const {
    if (!QFileInfo::exists(path(kKeyFile))) return {};
    try {
      return readPrivate(path(kKeyFile)).trimmed();
    } catch (const std::exception&) {
      return {};
    }
  }
  // Reads the slot and not the files, so it shows what is in force. Of the key it tells only
  // whether one is set.
  Json answer() const {
    const std::shared_ptr<const AiProvider> p = slot_->current();
    const bool on = p && p->options().enabled();
    const AiOptions o = on ? p->options() : AiOptions{};
    return Json{{"settable", settable_},         {"enabled", on},
                {"url", toStd(o.url)},           {"text_model", toStd(o.textModel)},
                {"vision_model", toStd(o.visionModel)}, {"speech_model", toStd(o.speechModel)},
                {"key_set", !o.key.isEmpty()}};
  }

  std::shared_ptr<AiServiceSlot> slot_;
  QString dir_;
  AiOptions base_;
  bool settable_;
  std::mutex mutex_;
};

}  // namespace

// No settings file gives nullopt, while a stored off gives options with an empty url, so the
// caller can tell the two apart. A shared, unreadable or malformed file throws instead.
std::optional<AiOptions> readStoredAiService(const QString& dataDir, const AiOptions& base) {
  const QString settingsPath = QDir(dataDir).filePath(kSettingsFile);
  if (!QFileInfo::exists(settingsPath)) return std::nullopt;
  const QByteArray text = readPrivate(settingsPath);
  Json j;
  try {
    j = Json::parse(text.toStdString());
  } catch (const std::exception&) {
    // A parse error becomes a null value, which the object test below refuses with the same
    // message as a wrong form.
    j = Json();
  }
  const auto bad = [&] {
    return std::runtime_error(QStringLiteral("Die Datei %1 enthält keine gültige Einstellung des KI-Dienstes.")
                                  .arg(settingsPath)
                                  .toStdString());
  };
  if (!j.is_object() || !j.contains("enabled") || !j["enabled"].is_boolean()) throw bad();
  Stored s;
  s.enabled = j["enabled"].get<bool>();
  s.url = textOf(j, "url").trimmed();
  s.textModel = textOf(j, "text_model").trimmed();
  s.visionModel = textOf(j, "vision_model").trimmed();
  s.speechModel = textOf(j, "speech_model").trimmed();
  QByteArray key;
  // Opened only for a service that is on, so a shared or unreadable key file causes no error for
  // one that is off.
  if (const QString keyPath = QDir(dataDir).filePath(kKeyFile); s.enabled && QFileInfo::exists(keyPath))
    key = readPrivate(keyPath).trimmed();
  bool withoutTls = false;
  // The file may have been changed outside handle(), so the address is checked again; an empty url
  // fails here as BadUrl.
  if (s.enabled && aiAddressProblem(s.url, !key.isEmpty(), withoutTls) != AiSettingsRead::Problem::None) throw bad();
  return optionsOf(s, key, base);
}

void installAiServiceSettings(FunctionRegistry& functions, std::shared_ptr<AiServiceSlot> slot, QString dataDir,
                              AiOptions base, bool settable) {
  // Both handlers hold this pointer, so the object and its mutex live as long as either of them.
  auto settings = std::make_shared<Settings>(std::move(slot), std::move(dataDir), std::move(base), settable);
  FunctionEntry read;
  read.adminOnly = true;
  read.handler = [settings](const FunctionCall& call) { return settings->handle(call); };
  functions.add(QStringLiteral("ai_service_settings"), std::move(read));
  FunctionEntry test;
  test.adminOnly = true;
  // chat() blocks until the answer or the time-out, so this entry needs a thread of its own; the
  // settings entry makes no call to the service.
  test.outside = true;
  test.handler = [settings](const FunctionCall&) { return settings->test(); };
  functions.add(QStringLiteral("test_ai_service"), std::move(test));
}

}  // namespace tolvane::backend
