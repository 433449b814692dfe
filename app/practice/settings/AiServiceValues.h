#pragma once
// The AI service as the practice's settings show it and an administrator
// changes it.
#include <QString>

#include <functional>
#include <optional>

namespace tolvane::practice {

// Whether the backend's AI functions go to an outside service, and its
// host ("ai_status").
struct AiServiceStatus {
  bool enabled = false;
  QString host;
  // What an administrator may change in the window ("ai_service_settings";
  // the embedded backend only): the service's address and models, and
  // whether a key is stored (the key itself never comes back).
  bool settable = false;
  QString url;
  QString textModel;
  QString visionModel;
  QString speechModel;
  bool keySet = false;
  bool operator==(const AiServiceStatus&) const = default;
};

// The service an administrator sets: no key keeps the stored one, an empty
// one removes it.
struct AiServiceChoice {
  QString url;
  QString textModel;
  QString visionModel;
  QString speechModel;
  std::optional<QString> key;
};

struct AiServiceCallbacks {
  std::function<void(AiServiceChoice)> save;
  std::function<void()> test;
  std::function<void()> switchOff;
};

}  // namespace tolvane::practice
