/*
 * Turns the process environment and an INI settings file into the values the start-up needs: the
 * backend choice, the AI options and the sign-in texts. Lookups go to the environment first and to
 * the file second, and the text is trimmed, so a blank value counts as unset. Settings that cannot
 * be used end in a StartupSettingsError whose German text carries the setting's name, which
 * startupSettingOf cuts out again. No state is kept between calls, but the folder functions depend
 * on setApplicationIdentity having run.
 */
#include "shell/StartupSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace tolvane::shell {

QString versionName() { return QStringLiteral(TOLVANE_VERSION_NAME); }

void setApplicationIdentity() {
  QCoreApplication::setOrganizationName(QStringLiteral("Tolvane"));
  QCoreApplication::setOrganizationDomain(QStringLiteral("de.velmor.praxis"));
  QCoreApplication::setApplicationName(QStringLiteral("tolvane"));
  QCoreApplication::setApplicationVersion(versionName());
  QGuiApplication::setDesktopFileName(QStringLiteral("tolvane"));
}

namespace {

// Both strings arrive trimmed, so empty covers unset and blank alike.
struct Pair {
  QString url;
  QString key;
};

// An address without its key is complete: the key is the server's public
// one, fetched from the server at the start (fetchServerPublicKey).
BackendChoice fromPair(const Pair& pair, const QString& urlName, const QString& keyName) {
  const QUrl url(pair.url, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
    throw StartupSettingsError(
        QStringLiteral("Die Einstellung %1 ist keine http- oder https-Adresse.").arg(urlName).toStdString());
  BackendChoice choice;
  choice.kind = BackendChoice::Kind::Configured;
  choice.url = url;
  choice.publicKey = pair.key;
  choice.keySetting = keyName;
  return choice;
}

}  // namespace

// Address and key come from one source and are never mixed: with TOLVANE_BACKEND_URL set alone, a
// backend_key in the file is ignored and publicKey stays empty.
BackendChoice resolveBackendChoice(const QProcessEnvironment& env, const QString& settingsFile) {
  const Pair fromEnv{env.value(QStringLiteral("TOLVANE_BACKEND_URL")).trimmed(),
                     env.value(QStringLiteral("TOLVANE_BACKEND_KEY")).trimmed()};
  if (!fromEnv.url.isEmpty())
    return fromPair(fromEnv, QStringLiteral("TOLVANE_BACKEND_URL"), QStringLiteral("TOLVANE_BACKEND_KEY"));
  // A lone key in the environment stops here even if the file holds a complete pair.
  if (!fromEnv.key.isEmpty())
    throw StartupSettingsError(
        "Die Einstellung TOLVANE_BACKEND_URL fehlt: TOLVANE_BACKEND_KEY ist gesetzt, aber ohne die Adresse des Servers.");

  Pair fromFile;
  if (!settingsFile.isEmpty() && QFileInfo::exists(settingsFile)) {
    QSettings settings(settingsFile, QSettings::IniFormat);
    fromFile.url = settings.value(QStringLiteral("backend_url")).toString().trimmed();
    fromFile.key = settings.value(QStringLiteral("backend_key")).toString().trimmed();
  }
  if (!fromFile.url.isEmpty()) return fromPair(fromFile, QStringLiteral("backend_url"), QStringLiteral("backend_key"));
  if (!fromFile.key.isEmpty())
    throw StartupSettingsError(
        "Die Einstellung backend_url fehlt: backend_key ist gesetzt, aber ohne die Adresse des Servers.");
  return BackendChoice{};
}

QString startupSettingOf(const QString& message) {
  // Relies on the wording of the messages thrown in this file: the word "Einstellung", one space,
  // then the name. The first match wins, so "Die Einstellung backend_url fehlt: backend_key ist
  // gesetzt" gives backend_url.
  static const QRegularExpression named(QStringLiteral("Einstellung ([A-Za-z0-9_]+)"));
  const QRegularExpressionMatch m = named.match(message);
  return m.hasMatch() ? m.captured(1) : QString();
}

QString settingValue(const QProcessEnvironment& env, const QString& settingsFile, const QString& key) {
  // For example ai_url is looked up as TOLVANE_AI_URL. A blank variable falls through to the file,
  // so it cannot switch off a value set there.
  const QString fromEnv = env.value(QStringLiteral("TOLVANE_") + key.toUpper()).trimmed();
  if (!fromEnv.isEmpty()) return fromEnv;
  if (settingsFile.isEmpty() || !QFileInfo::exists(settingsFile)) return {};
  QSettings settings(settingsFile, QSettings::IniFormat);
  return settings.value(key).toString().trimmed();
}

// The path contains the organisation and application names; changing either makes the embedded
// backend look in a different folder.
QString embeddedBackendFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("backend"));
}

backend::AiOptions embeddedAiOptions(const QProcessEnvironment& env, const QString& settingsFile) {
  const auto key = [](const QString& name) { return QStringLiteral("ai_") + name; };
  // The reader asks by short name and reports the faulty setting the same way, so the prefix is
  // added both for the lookup and for the error text.
  const backend::AiSettingsRead read = backend::readAiSettings(
      [&](const QString& name) { return settingValue(env, settingsFile, key(name)); }, true);
  using Problem = backend::AiSettingsRead::Problem;
  const QString setting = key(read.setting);
  // A problem without a case here would reach the return below and pass as success.
  switch (read.problem) {
    case Problem::None: break;
    case Problem::BadUrl:
      throw StartupSettingsError(
          QStringLiteral("Die Einstellung %1 ist keine http- oder https-Adresse.").arg(setting).toStdString());
    case Problem::UnreadableKeyFile:
      throw StartupSettingsError(
          QStringLiteral("Die Datei der Einstellung %1 lässt sich nicht lesen.").arg(setting).toStdString());
    case Problem::KeyFileNotPrivate: {
      // Which file, and the command that mends it.
      const QString file = QFileInfo(settingValue(env, settingsFile, setting)).absoluteFilePath();
      // Both arguments go into one arg call, so a "%2" inside the file path is not itself
      // replaced.
      throw StartupSettingsError(
          QStringLiteral("Die Schlüsseldatei %1 (Einstellung %2) dürfen auch andere lesen oder ändern. Sie muss nur für "
                         "ihren Besitzer lesbar sein: „chmod 600 %1“ ausführen und Tolvane erneut öffnen.")
              .arg(file, setting)
              .toStdString());
    }
    case Problem::KeyOverPlainHttp:
      throw StartupSettingsError(
          QStringLiteral("Der Schlüssel der Einstellung %1 wird nur über https:// (oder an diesen Rechner) gesendet.")
              .arg(setting)
              .toStdString());
    case Problem::NotPositive:
      throw StartupSettingsError(
          QStringLiteral("Die Einstellung %1 erwartet eine positive ganze Zahl.").arg(setting).toStdString());
  }
  return read.options;
}

SignInSettings signInSettings(const QProcessEnvironment& env, const QString& settingsFile) {
  SignInSettings s;
  s.testAccountEmail = settingValue(env, settingsFile, QStringLiteral("test_account_email"));
  s.providerWebsite = settingValue(env, settingsFile, QStringLiteral("provider_website"));
  s.developerFirm = settingValue(env, settingsFile, QStringLiteral("developer_firm"));
  s.developerAddress = settingValue(env, settingsFile, QStringLiteral("developer_address"));
  bool embedded = false;
  // Resolving can throw on a bad address; catching it keeps the four texts read above and leaves
  // outboxFolder empty.
  try {
    embedded = resolveBackendChoice(env, settingsFile).kind == BackendChoice::Kind::Embedded;
  } catch (const StartupSettingsError&) {
    embedded = false;  // the start-up has said so already
  }
  if (embedded) s.outboxFolder = QDir(embeddedBackendFolder()).filePath(QStringLiteral("outbox"));
  return s;
}

}  // namespace tolvane::shell
