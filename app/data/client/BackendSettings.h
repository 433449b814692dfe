#pragma once
// Settings the backend client is created with (from the build or the
// runtime configuration; never written into the source).

#include <QString>
#include <QUrl>

#include <chrono>

namespace tolvane {

struct BackendSettings {
  // The project's base address, e.g. https://<project>.example or
  // http://127.0.0.1:<port> for the local backend.
  QUrl baseUrl;
  // The public client key (anonymous key): sent as `apikey` everywhere and
  // as bearer token while nobody is signed in. Not a secret, but never logged.
  QString publicKey;
  // Time limit of a request that sets none of its own; 0 = none.
  std::chrono::milliseconds requestTimeout{0};
};

}  // namespace tolvane
