#pragma once
// Which backend the application talks to, decided once at start-up: a
// configured backend (TOLVANE_BACKEND_URL with TOLVANE_BACKEND_KEY, else
// `backend_url` with `backend_key` in the settings file), or, with neither,
// the local backend embedded in the process. The address alone will do:
// the start then fetches the server's public key from the server. A key
// without its address, or an address that is not http or https, is a
// start-up error, never a silent fall-back.
//
// Also the application's identity: names, version, the data folders.

#include "ai/AiProvider.h"

#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

#include <stdexcept>

namespace tolvane::shell {

// The version name of the build ("1.2.9").
QString versionName();

// Organisation, application and desktop names and the version, set before
// any folder is resolved. The data, config and secure-store folders follow
// from these names.
void setApplicationIdentity();

class StartupSettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct BackendChoice {
  enum class Kind { Configured, Embedded };
  Kind kind = Kind::Embedded;
  QUrl url;           // configured only
  QString publicKey;  // configured only; empty: fetched from the server at the start
  QString keySetting;  // configured only: where the key would be set (backend_key or TOLVANE_BACKEND_KEY)
};

// Throws StartupSettingsError with a German text naming the setting.
BackendChoice resolveBackendChoice(const QProcessEnvironment& env, const QString& settingsFile);

// The setting a StartupSettingsError's text says to mend: every such text
// names it first ("Die Einstellung backend_url fehlt: …"); empty for a
// text that names none.
QString startupSettingOf(const QString& message);

// Other settings-file keys (the environment variable of the same name in
// capitals with the prefix TOLVANE_ wins): nothing when unset or empty.
QString settingValue(const QProcessEnvironment& env, const QString& settingsFile, const QString& key);

// <app data folder>/backend
QString embeddedBackendFolder();

// The AI service of the embedded backend, from the settings `ai_url`,
// `ai_key_file`, `ai_text_model`, `ai_vision_model`, `ai_speech_model`,
// `ai_timeout_seconds`, `ai_max_image_kb`, `ai_max_audio_minutes` and
// `ai_concurrent_calls` (read like settingValue: TOLVANE_AI_URL … win),
// checked as the standalone server checks its --ai-… options; the key file
// must be private to its owner (mode 0600). None without `ai_url`. Throws
// StartupSettingsError with a German text naming the setting at fault,
// never the key.
backend::AiOptions embeddedAiOptions(const QProcessEnvironment& env, const QString& settingsFile);

// The sign-in pages' settings, read like settingValue.
struct SignInSettings {
  // test_account_email: the address that gets password sign-in on the login
  // page's first step (it grants nothing else); empty: none.
  QString testAccountEmail;
  // provider_website: the provider's site named on the no-practice page;
  // empty leaves that sentence out.
  QString providerWebsite;
  // developer_firm, developer_address: named in the built-in privacy policy.
  QString developerFirm;
  QString developerAddress;
  // The embedded backend's outbox (<embedded backend folder>/outbox), where
  // its mails are; empty when a backend is configured.
  QString outboxFolder;
};
SignInSettings signInSettings(const QProcessEnvironment& env, const QString& settingsFile);

}  // namespace tolvane::shell
