#pragma once
// The AI service an administrator of the practice sets in the program's
// window (the embedded backend only: on a server of many practices one
// practice must not send the others' data elsewhere, and its operator sets
// the service with --ai-… options). Kept in the backend's data folder, both
// files readable by the server's user only (0600), as its other secrets:
// "ai_service.json" with the address and the models ({"enabled": false}
// when switched off) and "ai_service.key" with the key. What is stored
// there wins over the settings file's ai_… lines; nothing stored leaves
// those in force.
//
// Functions (administrators of the practice only, checked by the server):
// - `ai_service_settings` with {} reads the settings: {"settable",
//   "enabled", "url", "text_model", "vision_model", "speech_model",
//   "key_set"} (never the key); with {"enabled": false} switches the
//   service off; with {"enabled": true, "url", "text_model", "vision_model",
//   "speech_model", "key"?} sets it (an absent key keeps the stored one, an
//   empty one removes it) and answers the new settings.
// - `test_ai_service` sends the service of the moment one short question
//   and answers {"ok": true, "host", "model"}, or the failure the AI
//   functions answer (unreachable, refused, …).
// The key is never written to the log nor into an answer.

#include "ai/AiFunctions.h"
#include "rest/Functions.h"

#include <QString>

#include <memory>
#include <optional>

namespace tolvane::backend {

// The stored service on top of `base` (its limits and time-out kept), or
// none when nothing is stored. Throws std::runtime_error naming the file
// when a stored file cannot be read, is not private to its owner or holds
// no valid settings.
std::optional<AiOptions> readStoredAiService(const QString& dataDir, const AiOptions& base);

// Registers both functions. `settable` false: they answer that the server's
// operator sets the service.
void installAiServiceSettings(FunctionRegistry& functions, std::shared_ptr<AiServiceSlot> slot, QString dataDir,
                              AiOptions base, bool settable);

}  // namespace tolvane::backend
